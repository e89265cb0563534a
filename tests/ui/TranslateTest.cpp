/*
 * Checks the translation tables and the lookups built on them. The table tests read the rows
 * directly and hold the translations to the German column: same printf conversions, same outer
 * blanks, unique keys, sorted German texts. The lookup tests first select a language with
 * setLanguage, which is state shared by the whole process, and then compare results with table
 * cells or literal texts. They go from exact matches by key or German text up to server texts,
 * which are put together from numbers, labels and prefixes. The helpers in the first namespace
 * pick a row's column and take a text apart for these comparisons.
 */
#include "ui/TextTables.h"
#include "ui/Translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Every test starts and ends in German, the process's starting language.
class TranslateTest : public ::testing::Test {
protected:
    // Plain TEST cases do without this fixture because they do not depend on the current language;
    // a test that calls setLanguage belongs on TEST_F, or its language leaks into the next test.
    void SetUp() override { setLanguage("de"); }
    void TearDown() override { setLanguage("de"); }
};

// German is left out because it is the column the others are measured against, and because
// findTranslation gives nullptr while German is set.
const char* const translatedCodes[] = {"en", "es", "tr"};

// A code other than the three translated ones yields the German column, the same fallback that
// setLanguage has for unknown codes.
const char* uiCellFor(const UiTextRow& row, const std::string& code) {
    if (code == "en") return row.en;
    if (code == "es") return row.es;
    if (code == "tr") return row.tr;
    return row.de;
}

const char* germanCellFor(const GermanTextRow& row, const std::string& code) {
    if (code == "en") return row.en;
    if (code == "es") return row.es;
    if (code == "tr") return row.tr;
    return row.de;
}

// Compares characters directly: the texts hold UTF-8 bytes, which may be negative as char, and
// std::isdigit is undefined for negative values other than EOF.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The printf conversions of a text in order ("%d", "%.1f", "%%", ...). A percent sign that
// printf would not take as a conversion ("10% Rabatt", "25 %)") is listed as "%", so a
// translation that drops or adds one shows up too. The blank flag is not recognised, since
// "% Bonus" is a plain percent sign in these texts.
std::vector<std::string> conversions(const char* text) {
    std::vector<std::string> found;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '%') continue;
        const char* q = p + 1;
        // Must be tested before flags and widths are skipped, so that "%%" counts as one entry and
        // its second percent sign does not start another. Setting p to that second sign lets the
        // loop's ++p step past it.
        if (*q == '%') {
            found.emplace_back("%%");
            p = q;
            continue;
        }
        while (*q != '\0' && std::strchr("-+#0", *q) != nullptr) ++q;
        while (isDigit(*q)) ++q;
        // The digits behind the dot are optional, as in printf, so "%.f" is read as a conversion
        // too.
        if (*q == '.') {
            ++q;
            while (isDigit(*q)) ++q;
        }
        while (*q != '\0' && std::strchr("hlLqjzt", *q) != nullptr) ++q;
        // The check for the end of the text is needed because strchr also finds the terminating
        // NUL of its set; without it a text ending in "%" would count as a conversion and the copy
        // would run over the end.
        if (*q != '\0' && std::strchr("diouxXeEfFgGaAcspn", *q) != nullptr) {
            // Takes everything from the percent sign to the conversion letter, so width and
            // precision are compared as well: "%.1f" and "%.2f" differ.
            found.emplace_back(p, q + 1);
            p = q;
        } else {
            // p stays on the percent sign, so the characters skipped by q are scanned again and a
            // further percent sign among them is still found. For "10% Rabatt" q stops at the
            // blank and "%" is listed.
            found.emplace_back("%");
        }
    }
    return found;
}

// Covers four ASCII characters; a no-break space in UTF-8 counts as text.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns the blanks themselves rather than their number, so a line break replaced by a space is
// noticed.
std::string leadingBlanks(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(0, i);
}

// For a text made of blanks alone this and leadingBlanks both return the whole text.
std::string trailingBlanks(const std::string& s) {
    std::size_t i = s.size();
    while (i > 0 && isBlank(s[i - 1])) --i;
    return s.substr(i);
}

// The Turkish percent fragments move the percent sign in front of the number, so these
// cells differ from the German in their percent signs (and the second part gains a blank).
const std::set<std::string> turkishPercentRows = {
    "arena.silverPre", "arena.silverPost", "arena.bonusPre",
    "arena.bonusPost", "arena.tipPre",     "arena.tipPost",
};
// A subset of turkishPercentRows: the first halves of the pairs must still keep the German blanks.
const std::set<std::string> turkishBlankExceptions = {
    "arena.silverPost",
    "arena.bonusPost",
    "arena.tipPost",
};

}  // namespace

// --- table invariants ---

TEST(TextTables, ConversionExtractorReadsPrintfFormats) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // In the first text "%.1f%%" splits into "%.1f" and "%%", since the scan resumes right behind
    // the f. The three texts with a lone "%" have a blank or a colon after it, and neither is a
    // conversion letter.
    const Case cases[] = {
        {"Haltbarkeit: %.1f%% – Reparaturkosten: %s Gold (+%.1f %%)", {"%.1f", "%%", "%s", "%.1f", "%%"}},
        {"Aktuelle Angriffsstärke (Level %d) beträgt %s Angriffspunkte.", {"%d", "%s"}},
        {"%-5s %02d %lld %zu", {"%-5s", "%02d", "%lld", "%zu"}},
        {"10% Rabatt auf Reparaturen", {"%"}},
        {"FEINWAHL 1–100 %:", {"%"}},
        {"% Bonus):", {"%"}},
        {"Gladius", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conversions(c.text), c.expected) << c.text;
    }
}

// Strictly ascending also rules out duplicates, so a German text names exactly one row. strcmp
// compares bytes as unsigned values, which puts a text starting with an umlaut (lead byte 0xC3)
// behind those starting with an ASCII letter; a new row has to be placed by that order, not by the
// dictionary's.
TEST(TextTables, GermanTableIsStrictlyAscendingInByteOrder) {
    for (std::size_t i = 1; i < germanTextTableSize; ++i) {
        EXPECT_LT(std::strcmp(germanTextTable[i - 1].de, germanTextTable[i].de), 0)
            << "row " << i << ": \"" << germanTextTable[i - 1].de << "\" before \"" << germanTextTable[i].de << "\"";
    }
}

TEST(TextTables, NoCellIsEmpty) {
    for (const UiTextRow& row : uiTextTable) {
        for (const char* cell : {row.key, row.de, row.en, row.es, row.tr}) {
            // ASSERT ends the test at a null cell; the other table tests build strings from these
            // cells and would read through the null.
            ASSERT_NE(cell, nullptr) << row.key;
            EXPECT_STRNE(cell, "") << row.key;
        }
    }
    for (const GermanTextRow& row : germanTextTable) {
        for (const char* cell : {row.de, row.en, row.es, row.tr}) {
            ASSERT_NE(cell, nullptr);
            EXPECT_STRNE(cell, "") << row.de;
        }
    }
}

TEST(TextTables, KeysAreUniqueAndGroupedByScreen) {
    std::set<std::string> keys;
    std::map<std::string, int> groups;
    for (const UiTextRow& row : uiTextTable) {
        // insert reports false in second when the key is already in the set.
        EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key " << row.key;
        const std::string key = row.key;
        // support.t.* rows belong to the support group: the group is the text before the first dot.
        groups[key.substr(0, key.find('.'))]++;
    }
    // Comparing the whole map checks names and counts together: a new row needs its count raised
    // here, and a mistyped group shows up as an extra entry. A key without a dot would form a
    // group of its own, because substr then takes the whole key.
    const std::map<std::string, int> expected = {
        {"login", 17}, {"support", 22}, {"nav", 9}, {"hdr", 8}, {"arena", 108},
    };
    EXPECT_EQ(groups, expected);
}

// A format receives the same arguments in each language, so the lists must agree in order as well
// as in content: a translation that swaps "%d" and "%s" would make printf read the wrong argument
// types.
TEST(TextTables, TranslationsKeepTheGermanPrintfConversions) {
    for (const UiTextRow& row : uiTextTable) {
        const auto german = conversions(row.de);
        for (const char* code : translatedCodes) {
            // The exemption holds for Turkish alone; English and Spanish cells of these rows are
            // still compared. The percent signs skipped here are checked on the joined pairs
            // further down.
            if (std::string(code) == "tr" && turkishPercentRows.count(row.key) != 0) continue;
            EXPECT_EQ(conversions(uiCellFor(row, code)), german) << row.key << " [" << code << "]";
        }
    }
    for (const GermanTextRow& row : germanTextTable) {
        const auto german = conversions(row.de);
        for (const char* code : translatedCodes) {
            EXPECT_EQ(conversions(germanCellFor(row, code)), german) << "\"" << row.de << "\" [" << code << "]";
        }
    }
}

// Texts such as " hits" are fragments set next to a number or another text, so a lost outer blank
// would glue the two together on screen.
TEST(TextTables, TranslationsKeepTheGermanLeadingAndTrailingBlanks) {
    for (const UiTextRow& row : uiTextTable) {
        for (const char* code : translatedCodes) {
            if (std::string(code) == "tr" && turkishBlankExceptions.count(row.key) != 0) continue;
            const std::string cell = uiCellFor(row, code);
            EXPECT_EQ(leadingBlanks(cell), leadingBlanks(row.de)) << row.key << " [" << code << "]";
            EXPECT_EQ(trailingBlanks(cell), trailingBlanks(row.de)) << row.key << " [" << code << "]";
        }
    }
    // The rows of this table have no exceptions in any of the three languages.
    for (const GermanTextRow& row : germanTextTable) {
        for (const char* code : translatedCodes) {
            const std::string cell = germanCellFor(row, code);
            EXPECT_EQ(leadingBlanks(cell), leadingBlanks(row.de)) << "\"" << row.de << "\" [" << code << "]";
            EXPECT_EQ(trailingBlanks(cell), trailingBlanks(row.de)) << "\"" << row.de << "\" [" << code << "]";
        }
    }
}

TEST_F(TranslateTest, PercentFragmentPairsPutThePercentSignOnTheLanguagesSide) {
    const char* const pairs[][2] = {
        {"arena.silverPre", "arena.silverPost"},
        {"arena.bonusPre", "arena.bonusPost"},
        {"arena.tipPre", "arena.tipPost"},
    };
    for (const char* code : {"de", "en", "es", "tr"}) {
        setLanguage(code);
        // Turkish writes the percent sign before the number.
        const std::string number = std::string(code) == "tr" ? "%10" : "10%";
        for (const auto& pair : pairs) {
            // The number 10 stands between the halves as it would on screen. In Turkish "Toplam
            // gümüş (+%" followed by "10" gives "%10"; in the other languages the sign has to come
            // from the start of the second half to give "10%".
            const std::string joined = std::string(translateKey(pair[0])) + "10" + translateKey(pair[1]);
            EXPECT_NE(joined.find(number), std::string::npos) << joined << " [" << code << "]";
            // Exactly one percent sign may remain, so a pair carrying it in both halves fails even
            // though the search above succeeds. For "%10" the digits are read as a width, so the
            // second half must not begin with a conversion letter or a length letter leading to
            // one.
            EXPECT_EQ(conversions(joined.c_str()), std::vector<std::string>{"%"}) << joined << " [" << code << "]";
        }
    }
}

// --- setLanguage / languageCode ---

TEST_F(TranslateTest, OnlyTheExactLowerCaseCodesSelectALanguage) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // The match is on the whole code and on case: "t" is too short, "tr " and "en-US" are too
    // long, "TR" differs in case, and all of them select German instead of keeping the previous
    // language.
    const Case cases[] = {
        {"de", "de"}, {"en", "en"}, {"es", "es"},      {"tr", "tr"},  {"TR", "de"},  {"turkish", "de"},
        {"", "de"},   {"EN", "de"}, {"fr", "de"},      {"t", "de"},   {"tr ", "de"}, {"en-US", "de"},
    };
    for (const Case& c : cases) {
        // Start from a different language, so a code that falls back to German must really reset it.
        setLanguage(std::strcmp(c.expected, "en") == 0 ? "tr" : "en");
        setLanguage(c.code);
        EXPECT_STREQ(languageCode(), c.expected) << "setLanguage(\"" << c.code << "\")";
    }
}

// --- translateKey ---

TEST_F(TranslateTest, TranslateKeyGivesTheCurrentLanguagesCellOrTheKey) {
    struct Case {
        const char* code;
        const char* key;
        const char* expected;
    };
    // Keys have a German cell of their own, so German is looked up like the other languages. Outer
    // blanks come back untouched, and an unknown key is its own result in German as well as in a
    // translated language.
    const Case cases[] = {
        {"de", "login.pass", "Passwort"},
        {"tr", "login.pass", "Şifre"},
        {"en", "login.pass", "Password"},
        {"es", "nav.logout", "SALIR"},
        {"tr", "nav.logout", "ÇIKIŞ"},
        {"en", "arena.hits", " hits"},
        {"es", "arena.discSec", " s."},
        {"tr", "arena.silverPre", "Toplam gümüş (+%"},
        {"de", "arena.restart", "  (Schatten/MSAA gelten nach Neustart)"},
        {"de", "foo.bar", "foo.bar"},
        {"tr", "foo.bar", "foo.bar"},
        {"en", "login.use", "login.use"},       // a key's prefix is not the key
        {"en", "login.userX", "login.userX"},   // nor is a longer text
        {"en", "LOGIN.USER", "LOGIN.USER"},
        {"en", "", ""},
    };
    for (const Case& c : cases) {
        setLanguage(c.code);
        EXPECT_STREQ(translateKey(c.key), c.expected) << c.key << " [" << c.code << "]";
    }
}

TEST_F(TranslateTest, TranslateKeyHandsBackTheCallersKeyWhenUnknown) {
    const char* key = "foo.bar";
    // EXPECT_EQ on two char pointers compares addresses. The result is the caller's own buffer
    // here, so it lives no longer than the key that was passed in.
    EXPECT_EQ(translateKey(key), key);
    setLanguage("es");
    EXPECT_EQ(translateKey(key), key);
}

TEST_F(TranslateTest, TranslateKeyFindsEveryRowInEveryLanguage) {
    for (const char* code : {"de", "en", "es", "tr"}) {
        setLanguage(code);
        for (const UiTextRow& row : uiTextTable) {
            // A copy of the key: the match must be by content, not by pointer.
            const std::string key = row.key;
            // Also an address comparison: the result is the table's cell, not a copy. It relies on
            // unique keys, since of two rows with the same key one could not be reached.
            EXPECT_EQ(translateKey(key.c_str()), uiCellFor(row, code)) << row.key << " [" << code << "]";
        }
    }
}

// --- findTranslation / translateText / translateToString ---

TEST_F(TranslateTest, FindTranslationFindsEveryGermanRowInEveryLanguage) {
    for (const char* code : translatedCodes) {
        setLanguage(code);
        for (const GermanTextRow& row : germanTextTable) {
            const std::string german = row.de;
            // The copy in german has a different address from row.de, so a hit shows that the
            // contents were compared, while the result must be the very cell of the table.
            EXPECT_EQ(findTranslation(german.c_str()), germanCellFor(row, code)) << "\"" << row.de << "\" [" << code << "]";
        }
    }
}

TEST_F(TranslateTest, FindTranslationGivesNothingInGermanOrForUnknownTexts) {
    struct Case {
        const char* code;
        const char* text;
    };
    // No fallback happens at this level: German, an unknown text, an empty text and a null pointer
    // all give nullptr, and translateText is what turns that into the argument. Case, spelling and
    // outer blanks must match exactly.
    const Case cases[] = {
        {"de", "Schließen"},
        {"en", "Schliessen"},
        {"en", "Schließen "},  // a trailing blank is part of the text
        {"en", "schließen"},
        {"en", "für "},        // the table's text starts with a line break
        {"tr", " Gold,"},
        {"es", ""},
        {"en", nullptr},
        {"en", "\xff"},        // above every row
        {"en", "\x01"},        // below every row
    };
    for (const Case& c : cases) {
        setLanguage(c.code);
        EXPECT_EQ(findTranslation(c.text), nullptr) << (c.text ? c.text : "(null)") << " [" << c.code << "]";
    }
}

TEST_F(TranslateTest, TranslateTextGivesTheTranslationOrItsArgument) {
    struct Case {
        const char* code;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"en", "Schließen", "Close"},
        {"en", "Schliessen", "Schliessen"},
        {"en", "", ""},
        {"de", "Schließen", "Schließen"},
        {"es", "SILBER", "PLATA"},
        {"tr", "GOLD", "ALTIN"},
        {"en", " Tage", " days"},
        {"tr", "AB LEVEL", "MİN SEVİYE"},
    };
    for (const Case& c : cases) {
        setLanguage(c.code);
        // Both functions must agree; the first result is a char pointer and needs a comparison by
        // content, the second is compared as a string.
        EXPECT_STREQ(translateText(c.text), c.expected) << c.text << " [" << c.code << "]";
        EXPECT_EQ(translateToString(c.text), c.expected) << c.text << " [" << c.code << "]";
    }
}

TEST_F(TranslateTest, TranslateTextHandsBackTheCallersPointerWhenUntranslated) {
    const std::string german = "Schließen";
    // The result may be the argument itself, so a caller must not keep it beyond the life of the
    // string it passed in.
    EXPECT_EQ(translateText(german.c_str()), german.c_str());  // German: always the argument
    setLanguage("en");
    const char* unknown = "Schliessen";
    EXPECT_EQ(translateText(unknown), unknown);
    const char* empty = "";
    EXPECT_EQ(translateText(empty), empty);
    // A null pointer passes through unchanged, so callers have to expect null back if they hand it
    // in.
    EXPECT_EQ(translateText(nullptr), nullptr);
    // With a hit the result no longer points into the caller's buffer.
    EXPECT_NE(translateText(german.c_str()), german.c_str());
}

// --- translateServerText ---

struct ServerCase {
    const char* code;
    // A C string ends at its first NUL, so a text containing one cannot be written as a row here
    // and is tested separately.
    const char* text;
    const char* expected;
};

// Taking the array by reference keeps its length, which the range loop needs; as a plain pointer
// it would be lost.
template <size_t N>
void expectServerTexts(const ServerCase (&cases)[N]) {
    for (const ServerCase& c : cases) {
        setLanguage(c.code);
        EXPECT_EQ(translateServerText(c.text), c.expected) << c.text << " [" << c.code << "]";
    }
}

TEST_F(TranslateTest, TranslateServerTextComposesNumberedTexts) {
    // The number is read as an int and written anew, which is why "007" comes out as 7 and "+3" as
    // 3. The words around it come from the target language's pattern, so the number can move, as
    // in "Yok et 12 sandık", and there is no singular form: 1 still gives "düşman" or "boxes" as
    // any other number would.
    const ServerCase cases[] = {
        {"en", "Zerstöre 12 Kisten", "Destroy 12 boxes"},
        {"en", "Zerstöre -3 Kisten", "Destroy -3 boxes"},
        {"en", "Zerstöre +3 Kisten", "Destroy 3 boxes"},
        {"en", "Zerstöre 5 Fässer", "Destroy 5 boxes"},     // nothing after the number is compared
        {"en", "Zerstöre   7Kisten", "Destroy 7 boxes"},    // a blank matches any run, also none
        {"en", "Zerstöre8 Kisten", "Destroy 8 boxes"},
        {"en", "Zerstöre 007 Kisten", "Destroy 7 boxes"},
        {"en", "Besiege 4 Gegner", "Defeat 4 enemies"},
        {"en", "Zeitlimit: 30 Minuten", "Time limit: 30 minutes"},
        {"en", "NUR TOP 100 (Du bist #7)", "TOP 100 ONLY (#7)"},
        {"en", "NUR TOP 100 (Du bist # 7)", "TOP 100 ONLY (#7)"},
        {"en", "NUR  TOP\t100 (Du bist#7)", "TOP 100 ONLY (#7)"},
        {"en", "Zeitlimit:30 Minuten", "Time limit: 30 minutes"},
        {"en", "AB LEVEL 20", "MIN LEVEL 20"},
        {"en", "5 Tage", "5 days"},
        {"en", "10 MIN", "10 MIN"},
        {"en", "-2 MIN", "-2 MIN"},
        {"en", "LIGA 3", "LEAGUE 3"},
        {"en", "LIGA -1", "LEAGUE -1"},
        {"en", "Liga 2", "League 2"},
        {"es", "Zerstöre 12 Kisten", "Destruye 12 cajas"},
        {"es", "Zeitlimit: 5 Minuten", "Límite de tiempo: 5 minutos"},
        {"es", "LIGA 3", "LIGA 3"},
        {"tr", "Zerstöre 12 Kisten", "Yok et 12 sandık"},
        {"tr", "Besiege 1 Gegner", "Alt et 1 düşman"},
        {"tr", "AB LEVEL 5", "MİN SEVİYE 5"},
        {"tr", "5 Tage", "5 gün"},
        {"tr", "10 MIN", "10 DK"},
        {"tr", "Liga 4", "Lig 4"},
        {"tr", "NUR TOP 100 (Du bist #12)", "SADECE İLK 100 (#12)"},
    };
    expectServerTexts(cases);
}

TEST_F(TranslateTest, TranslateServerTextTranslatesLabelsAndPrefixes) {
    // After "Belohnung: " each " GOLD" and " SILBER" in the rest is replaced, so "3 GOLD, 4 GOLD"
    // changes twice, while the "Gold" after "Preispool: " stays. The other labels swap their word
    // and keep what follows. "Rezept: " and "Neue " can be stacked: "Neue Neue Zerstöre 1 Kisten"
    // gives "New ", "New " and then the numbered text.
    const ServerCase cases[] = {
        {"en", "Belohnung: 500 SILBER", "Reward: 500 SILVER"},
        {"es", "Belohnung: 10 GOLD und 5 SILBER", "Recompensa: 10 ORO und 5 PLATA"},
        {"tr", "Belohnung: 3 GOLD, 4 GOLD", "Ödül: 3 ALTIN, 4 ALTIN"},
        {"en", "Start: 18:00", "Start: 18:00"},
        {"es", "Start: 18:00", "Inicio: 18:00"},
        {"en", "Preispool: 1000 Gold", "Prize pool: 1000 Gold"},
        {"tr", "Gebühr: 5", "Ücret: 5"},
        {"es", "Angemeldet 3/10", "Inscrito 3/10"},
        {"en", "Angemeldet", "Registered"},                  // the whole text is a row
        {"en", "Schließen", "Close"},
        {"en", "Rezept: Gladius", "Recipe: Gladius"},
        {"es", "Rezept: Neue Arena", "Receta: Nueva arena"},  // the rest goes through every step again
        {"en", "Rezept: Zerstöre 2 Kisten", "Recipe: Destroy 2 boxes"},
        {"en", "Neue Arena", "New Arena"},
        {"tr", "Neue Ära", "Yeni Ära"},
        {"en", "Neue Neue Zerstöre 1 Kisten", "New New Destroy 1 boxes"},
    };
    expectServerTexts(cases);
}

TEST_F(TranslateTest, TranslateServerTextLeavesUncoveredTextsUnchanged) {
    // The forms "LIGA n", "Liga n", "n Tage" and "n MIN" are stricter than "Zerstöre n": a leading
    // zero, a plus sign or text behind them leaves the whole text as it was. In German nothing is
    // composed at all; otherwise "Zerstöre 5 Fässer" would turn into boxes and "# 7" would lose
    // its blank.
    const ServerCase cases[] = {
        {"en", "LIGA 05", "LIGA 05"},
        {"en", "LIGA +3", "LIGA +3"},
        {"en", "Liga 3 Nord", "Liga 3 Nord"},
        {"en", "5 Tage frei", "5 Tage frei"},
        {"en", "05 MIN", "05 MIN"},
        {"en", "Zerstöre viele Kisten", "Zerstöre viele Kisten"},
        {"en", "Zerstöre 99999999999 Kisten", "Zerstöre 99999999999 Kisten"},  // beyond int: not read
        {"en", "Belohnung 5 GOLD", "Belohnung 5 GOLD"},
        {"en", "Unbekannter Text", "Unbekannter Text"},
        {"en", "", ""},
        {"de", "Zerstöre 12 Kisten", "Zerstöre 12 Kisten"},
        {"de", "Zerstöre 5 Fässer", "Zerstöre 5 Fässer"},
        {"de", "NUR TOP 100 (Du bist # 7)", "NUR TOP 100 (Du bist # 7)"},
        {"de", "Schließen", "Schließen"},
        {"de", "Belohnung: 5 GOLD", "Belohnung: 5 GOLD"},
        {"de", "LIGA 3", "LIGA 3"},
        {"de", "Rezept: Neue Arena", "Rezept: Neue Arena"},
    };
    expectServerTexts(cases);
}

// A server text is outside input: a long run of prefixes must not exhaust the
// stack, and a NUL inside it must not cut the whole-text match short.
TEST_F(TranslateTest, TranslateServerTextTakesAnyRunOfPrefixesAndEveryByte) {
    setLanguage("en");
    std::string text, expected;
    // Builds 100000 prefixes of each kind, about 1.3 MB. One nested call per prefix would need
    // 200000 stack frames, and copying the remaining text at each prefix would move some 130 GB,
    // so the prefixes have to be worked off in a loop over positions.
    for (int i = 0; i < 200000; ++i) {
        text += i % 2 ? "Rezept: " : "Neue ";
        expected += i % 2 ? "Recipe: " : "New ";
    }
    EXPECT_EQ(translateServerText(text + "Zerstöre 3 Kisten"), expected + "Destroy 3 boxes");
    // The run ends in "Rezept: ", so the text behind it is matched as a whole row after all the
    // prefixes are gone.
    EXPECT_EQ(translateServerText(text + "Neue Arena"), expected + "New Arena");

    // The literal is split because "\x9f" followed by e would be read as one longer hex escape.
    // The length is given since the plain constructor would stop at the NUL: 10 bytes of
    // "Schließen", the NUL and the x make 12.
    const std::string withNul("Schlie\xc3\x9f" "en\0x", 12);
    // If the lookup stopped at the NUL, it would see "Schließen" and return "Close", dropping the
    // x.
    EXPECT_EQ(translateServerText(withNul), withNul);
    EXPECT_EQ(translateServerText(std::string("Schlie\xc3\x9f" "en")), "Close");
}

// --- helpers behind translateServerText ---

TEST_F(TranslateTest, TranslateLabelPrefixSwapsOnlyTheWord) {
    struct Case {
        const char* code;
        const char* text;
        const char* prefix;
        const char* word;
        const char* expected;
    };
    // The text must begin with the whole prefix, but just the word at its front is exchanged:
    // "Start: 18:00" becomes "Inicio" plus ": 18:00". An empty result means that the prefix did
    // not match, so a caller must not show it as a translation. In German a match returns the text
    // unchanged, which keeps it distinct from a mismatch.
    const Case cases[] = {
        {"es", "Start: 18:00", "Start: ", "Start", "Inicio: 18:00"},
        {"es", "Start: ", "Start: ", "Start", "Inicio: "},
        {"es", "Angemeldet 5", "Angemeldet ", "Angemeldet", "Inscrito 5"},
        {"de", "Start: 18:00", "Start: ", "Start", "Start: 18:00"},
        {"es", "Star", "Start: ", "Start", ""},
        {"es", "Gebühr 5", "Gebühr: ", "Gebühr", ""},
        {"es", " Start: 1", "Start: ", "Start", ""},
    };
    for (const Case& c : cases) {
        setLanguage(c.code);
        EXPECT_EQ(translateLabelPrefix(c.text, c.prefix, c.word), c.expected) << c.text << " [" << c.code << "]";
    }
}

TEST(ReplaceAllText, ReplacesLeftToRightAndResumesBehindTheReplacement) {
    struct Case {
        const char* text;
        const char* find;
        const char* repl;
        const char* expected;
    };
    // For "aaaa" the search finds "aa" at 0, resumes behind the inserted "a" and finds the second
    // pair, giving "aa"; starting over from the front would shrink it to "a". An empty search text
    // changes nothing, although it would match at every position.
    const Case cases[] = {
        {"10 GOLD und 5 GOLD", " GOLD", " ORO", "10 ORO und 5 ORO"},
        {"x GOLD", " GOLD", " GOLD GOLD", "x GOLD GOLD"},  // the inserted text is not searched again
        {"aaaa", "aa", "a", "aa"},
        {"aaa", "a", "bb", "bbbbbb"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        // replaceAllText edits its argument in place, so each case works on a string of its own.
        std::string text = c.text;
        replaceAllText(text, c.find, c.repl);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.find;
    }
}
