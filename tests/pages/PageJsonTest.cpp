// The pages' JSON readers, variant by variant: what a member of each kind reads
// as on the market (and the league's texts), the league, the bank, the
// catacombs, the ranking and the arena editor. Also built with the undefined
// behaviour sanitizer, so a cast of an out-of-range number fails the run.
#include "pages/PageJson.h"
#include "pages/camp/PageText.h"
#include "pages/league/LeagueDraw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using nlohmann::json;

// Expected results are written as these bounds wherever a reader clamps to the ends of int32_t
// instead of casting an out-of-range number.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// No row's member reads as -99, so a result of -99 can only be the fallback and is never confused
// with a number taken from the document.
constexpr int32_t kFallback = -99;

// The member is spliced in as raw JSON source, so a text must bring its own quotes: R"("7")" gives
// {"v":"7"}, while 7 gives a number. The literal's spelling also picks the stored kind: 12 is an
// integer, 12.9 and 1e20 are floating point, and 18446744073709551615 is unsigned 64-bit.
// Malformed source throws from the parser and fails the test.
json holding(const char* member) { return json::parse(std::string(R"({"v":)") + member + "}"); }

// ---- Integers

struct IntRow {
    const char* member;
    // The last four are called with 0, so a 0 in their columns does not tell a default from a
    // member that was read as zero.
    int32_t market, league, bank, catacombs, ranking, editor;  // market and league with the fallback -99
};

// 4294967297 is 2^32 + 1, so its low 32 bits are 1 for the league and the catacombs, while the
// others clamp to kMax. 18446744073709551615 has all bits set, which gives -1 the same way. 1e20
// is stored as a double, so there even those two clamp. The editor alone reads texts, taking the
// leading number: "42abc" is 42. A text out of range is not clamped but gives 0, as "2147483648"
// shows, one past the maximum.
const IntRow kIntRows[] = {
    {"null", kFallback, kFallback, 0, 0, 0, 0},
    {"12", 12, 12, 12, 12, 12, 12},
    {"7.9", 7, 7, 7, 7, 7, 7},
    {"-7.9", -7, -7, -7, -7, -7, -7},
    {"12.9", 12, 12, 12, 12, 12, 12},
    {"-12.9", -12, -12, -12, -12, -12, -12},
    {"true", 1, kFallback, 0, 0, 0, 0},
    {"false", 0, kFallback, 0, 0, 0, 0},
    {R"("7")", kFallback, kFallback, 0, 0, 0, 7},
    {R"("12")", kFallback, kFallback, 0, 0, 0, 12},
    {R"("42abc")", kFallback, kFallback, 0, 0, 0, 42},
    {R"("3.7")", kFallback, kFallback, 0, 0, 0, 3},
    {R"(" \t-12")", kFallback, kFallback, 0, 0, 0, -12},
    {R"("+5")", kFallback, kFallback, 0, 0, 0, 5},
    {R"("+-5")", kFallback, kFallback, 0, 0, 0, 0},
    {R"("abc")", kFallback, kFallback, 0, 0, 0, 0},
    {R"("")", kFallback, kFallback, 0, 0, 0, 0},
    {R"("2147483647")", kFallback, kFallback, 0, 0, 0, kMax},
    {R"("2147483648")", kFallback, kFallback, 0, 0, 0, 0},
    {R"("-2147483648")", kFallback, kFallback, 0, 0, 0, kMin},
    {R"("99999999999999999999999")", kFallback, kFallback, 0, 0, 0, 0},
    // Beyond 32 bits: the integer-exact readers keep the low bits; where that is open, the end of the range.
    {"4294967297", kMax, 1, kMax, 1, kMax, kMax},
    {"-4294967297", kMin, -1, kMin, -1, kMin, kMin},
    {"18446744073709551615", kMax, -1, kMax, -1, kMax, kMax},
    {"2147483647.9", kMax, kMax, kMax, kMax, kMax, kMax},
    {"-2147483648.9", kMin, kMin, kMin, kMin, kMin, kMin},
    {"1e20", kMax, kMax, kMax, kMax, kMax, kMax},
    {"-1e300", kMin, kMin, kMin, kMin, kMin, kMin},
    {"[12]", kFallback, kFallback, 0, 0, 0, 0},
    {"{}", kFallback, kFallback, 0, 0, 0, 0},
};

TEST(PageJsonReaders, IntegersByPage) {
    for (const IntRow& r : kIntRows) {
        // Names the row in a failure message, since all rows share the same expectation lines.
        SCOPED_TRACE(r.member);
        const json v = holding(r.member);
        EXPECT_EQ(PageJson<kMarketJson>::integer(v, "v", kFallback), r.market);
        EXPECT_EQ(league::pageJsonIntOr(v, "v", kFallback), r.league);
        EXPECT_EQ(PageJson<kBankJson>::integer(v, "v", 0), r.bank);
        EXPECT_EQ(PageJson<kCatacombsJson>::integer(v, "v", 0), r.catacombs);
        EXPECT_EQ(PageJson<kRankingJson>::integer(v, "v", 0), r.ranking);
        EXPECT_EQ(PageJson<kEditorJson>::integer(v, "v", 0), r.editor);
    }
}

// ---- Doubles

struct DoubleRow {
    const char* member;
    // No row holds 7.5 itself, so this value in the column means the member was not taken as a
    // number. That includes true, which the market's integer reader does accept, as 1.
    double market;  // with the fallback 7.5; the league's number reader is the same
    double plain;   // bank and catacombs
    // Texts count here too, by their leading number: "1.5m" reads as 1.5. One too large for a
    // double, "1e999", gives 0 rather than infinity.
    double editor;
};

// The largest unsigned 64-bit value has no exact double. The expected literal rounds to 2^64 just
// as the reader's conversion does, so the two still match.
const DoubleRow kDoubleRows[] = {
    {"null", 7.5, 0.0, 0.0},
    {"true", 7.5, 0.0, 0.0},
    {"2.5", 2.5, 2.5, 2.5},
    {"1500", 1500.0, 1500.0, 1500.0},
    {"-3", -3.0, -3.0, -3.0},
    {"18446744073709551615", 18446744073709551615.0, 18446744073709551615.0, 18446744073709551615.0},
    {R"("7")", 7.5, 0.0, 7.0},
    {R"("1.5m")", 7.5, 0.0, 1.5},
    {R"("  2.25")", 7.5, 0.0, 2.25},
    {R"("x")", 7.5, 0.0, 0.0},
    {R"("1e999")", 7.5, 0.0, 0.0},
    {"[1]", 7.5, 0.0, 0.0},
    {"{}", 7.5, 0.0, 0.0},
};

TEST(PageJsonReaders, DoublesByPage) {
    for (const DoubleRow& r : kDoubleRows) {
        SCOPED_TRACE(r.member);
        const json v = holding(r.member);
        EXPECT_DOUBLE_EQ(PageJson<kMarketJson>::number(v, "v", 7.5), r.market);
        EXPECT_DOUBLE_EQ(league::pageJsonDoubleOr(v, "v", 7.5), r.market);
        EXPECT_DOUBLE_EQ(PageJson<kBankJson>::number(v, "v", 0.0), r.plain);
        EXPECT_DOUBLE_EQ(PageJson<kCatacombsJson>::number(v, "v", 0.0), r.plain);
        EXPECT_DOUBLE_EQ(PageJson<kEditorJson>::number(v, "v", 0.0), r.editor);
    }
}

// ---- Texts

struct TextRow {
    const char* member;
    // Whole numbers print without decimals, and fractions with six: 42 stays "42", 2.5 becomes
    // "2.500000".
    const char* market;  // also what the league shows
    // Every number goes through a double and prints six decimals, so 18446744073709551615 comes
    // out as 18446744073709551616.000000.
    const char* bank;    // and the editor
    const char* catacombs;
    // Numbers are first cut to a 32-bit integer: 12.9 prints "12", and values beyond the range
    // print its nearest end.
    const char* ranking;
};

const TextRow kTextRows[] = {
    {R"("7")", "7", "7", "7", "7"},
    {R"("Gladius")", "Gladius", "Gladius", "Gladius", "Gladius"},
    {"42", "42", "42.000000", "42", "42"},
    {"-7", "-7", "-7.000000", "-7", "-7"},
    {"1500", "1500", "1500.000000", "1500", "1500"},
    {"12", "12", "12.000000", "12", "12"},
    {"2.5", "2.500000", "2.500000", "2.500000", "2"},
    {"-3", "-3", "-3.000000", "-3", "-3"},
    {"12.9", "12.900000", "12.900000", "12.900000", "12"},
    {"-7.9", "-7.900000", "-7.900000", "-7.900000", "-7"},
    {"18446744073709551615", "18446744073709551615", "18446744073709551616.000000", "18446744073709551615", "2147483647"},
    {"-1e20", "-100000000000000000000.000000", "-100000000000000000000.000000", "-100000000000000000000.000000",
     "-2147483648"},
    {"true", "", "", "", ""},
    {"false", "", "", "", ""},
    {"null", "", "", "", ""},
    {"[1]", "", "", "", ""},
    {"{}", "", "", "", ""},
};

TEST(PageJsonReaders, TextsByPage) {
    for (const TextRow& r : kTextRows) {
        SCOPED_TRACE(r.member);
        const json v = holding(r.member);
        EXPECT_EQ(pageJsonString(v, "v"), r.market);
        EXPECT_EQ(PageJson<kBankJson>::text(v, "v"), r.bank);
        EXPECT_EQ(PageJson<kEditorJson>::text(v, "v"), r.bank);
        EXPECT_EQ(PageJson<kCatacombsJson>::text(v, "v"), r.catacombs);
        EXPECT_EQ(PageJson<kRankingJson>::text(v, "v"), r.ranking);
    }
}

TEST(PageJsonReaders, AHugeNumberPrintsWhole) {
    const json v = holding("1e300");
    const std::string text = PageJson<kBankJson>::text(v, "v");
    // 1e300 has 301 digits before the point, and ".000000" adds 7. The check is fatal because the
    // substr below would throw on a text shorter than 7 characters.
    ASSERT_EQ(text.size(), 301u + 7u);
    EXPECT_EQ(text.substr(0, 2), "10");
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
}

// ---- Flags (one rule on every page)

TEST(PageJsonReaders, FlagsAreBooleansOrNumbersNeverTexts) {
    struct Row {
        const char* member;
        bool flag;
    };
    // A number is true when it differs from zero, compared without a cast to integer: -0.5 and
    // 1e-300 would both be cut to 0. Negative zero equals zero, so it is false.
    const Row rows[] = {
        {"true", true},  {"false", false}, {"0", false},     {"0.0", false},  {"-0.0", false},
        {"2", true},     {"-0.5", true},   {"1e-300", true}, {R"("true")", false}, {R"("1")", false},
        {"[1]", false},  {"{}", false},    {"null", false},  {"18446744073709551615", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.member);
        const json v = holding(r.member);
        EXPECT_EQ(PageJson<kMarketJson>::boolean(v, "v"), r.flag);
        EXPECT_EQ(league::pageJsonBool(v, "v"), r.flag);
        EXPECT_EQ(PageJson<kBankJson>::boolean(v, "v"), r.flag);
        EXPECT_EQ(PageJson<kCatacombsJson>::boolean(v, "v"), r.flag);
        EXPECT_EQ(PageJson<kRankingJson>::boolean(v, "v"), r.flag);
        EXPECT_EQ(PageJson<kEditorJson>::boolean(v, "v"), r.flag);
    }
}

// A NaN cannot come from the parser, but a value built in code can hold one.
TEST(PageJsonReaders, NotANumberIsTrueAndReadsAsZero) {
    const json v = {{"v", std::nan("")}};
    // NaN compares unequal to zero, so the nonzero rule makes it true.
    EXPECT_TRUE(league::pageJsonBool(v, "v"));
    // The fallback of 5 shows that NaN is accepted as a number and turned into 0, not treated as a
    // missing member.
    EXPECT_EQ(PageJson<kMarketJson>::integer(v, "v", 5), 0);
    EXPECT_EQ(league::pageJsonIntOr(v, "v", 5), 0);
    EXPECT_EQ(PageJson<kBankJson>::integer(v, "v", 0), 0);
    EXPECT_EQ(PageJson<kEditorJson>::integer(v, "v", 0), 0);
    // The ranking prints numbers through its integer reading, hence "0" and not "nan".
    EXPECT_EQ(PageJson<kRankingJson>::text(v, "v"), "0");
}

// ---- Shapes that are not objects, and arrays

TEST(PageJsonReaders, AValueThatIsNoObjectGivesEveryDefault) {
    // Here the text is the whole document, not a member. The string "v" equals the key looked up,
    // and must still not count as a member of that name.
    for (const char* text : {"[1,2]", R"("v")", "null", "12", "true"}) {
        SCOPED_TRACE(text);
        const json v = json::parse(text);
        EXPECT_TRUE(league::pageJsonArray(v, "v").is_array());
        EXPECT_TRUE(league::pageJsonArray(v, "v").empty());
        EXPECT_FALSE(league::pageJsonBool(v, "v"));
        EXPECT_EQ(league::pageJsonIntOr(v, "v", 5), 5);
        EXPECT_EQ(PageJson<kMarketJson>::integer(v, "v", 5), 5);
        EXPECT_DOUBLE_EQ(PageJson<kMarketJson>::number(v, "v", 7.0), 7.0);
        EXPECT_EQ(pageJsonString(v, "v"), "");
        EXPECT_EQ(PageJson<kBankJson>::integer(v, "v", 0), 0);
        EXPECT_EQ(PageJson<kEditorJson>::text(v, "v"), "");
        EXPECT_DOUBLE_EQ(PageJson<kEditorJson>::number(v, "v", 0.0), 0.0);
    }
}

TEST(PageJsonReaders, ArraysAreReadInPlaceAndAnythingElseIsTheEmptyArray) {
    const json reply = json::parse(R"({"cards":[{"name":"A"},{"name":"B"}],"chars":{},"n":3,"nil":null})");
    const json& cards = league::pageJsonArray(reply, "cards");
    // Comparing addresses proves that the reference points into the reply, so it is valid only as
    // long as the reply lives.
    EXPECT_EQ(&cards, &reply["cards"]) << "no copy";

    const json& empty = league::pageJsonArray(reply, "chars");
    EXPECT_TRUE(empty.is_array());
    EXPECT_TRUE(empty.empty());
    // A wrong kind, a null and an absent key all yield the same empty array object, so the
    // returned reference does not depend on a temporary.
    for (const char* key : {"n", "nil", "missing"}) EXPECT_EQ(&league::pageJsonArray(reply, key), &empty) << key;

    int visited = 0;
    // Any item visited would add 1 or 2, so even a single null element would show up in the sum.
    for (const json& item : PageJson<kBankJson>::array(reply, "missing")) visited += item.is_null() ? 1 : 2;
    EXPECT_EQ(visited, 0);
    EXPECT_TRUE(PageJson<kMarketJson>::array(reply, "n").empty());
    EXPECT_TRUE(PageJson<kEditorJson>::array(reply, "chars").is_array());
}

TEST(PageJsonReaders, KeysAreComparedExactly) {
    // The keys differ from "gold" only by a capital and by a trailing space, so folding case or
    // trimming would make the first lookup find a value instead of -1.
    const json v = json::parse(R"({"Gold":5,"gold ":6})");
    EXPECT_EQ(league::pageJsonIntOr(v, "gold", -1), -1);
    EXPECT_EQ(league::pageJsonIntOr(v, "Gold", -1), 5);
    EXPECT_EQ(PageJson<kBankJson>::integer(v, "gold ", 0), 6);
}

}  // namespace
