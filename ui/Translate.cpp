#include "ui/Translate.h"

#include "ui/TextTables.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// 0 German, 1 English, 2 Spanish, 3 Turkish. Main thread only, hence no lock.
int currentLanguage = 0;

constexpr const char* languageCodes[] = {"de", "en", "es", "tr"};

const char* uiCell(const UiTextRow& row) {
    switch (currentLanguage) {
        case 1: return row.en;
        case 2: return row.es;
        case 3: return row.tr;
        default: return row.de;
    }
}

const char* germanRowCell(const GermanTextRow& row) {
    switch (currentLanguage) {
        case 2: return row.es;
        case 3: return row.tr;
        default: return row.en;
    }
}

bool isScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads text the way sscanf(text, format, &n) == 1 would, for a format holding one "%d":
// a blank in the format eats any run of white space (also none), other bytes must agree,
// and once the number is read the rest is not compared. A number outside int is not read,
// so a wrong, clamped number never reaches the screen.
bool scanOneNumber(const std::string& text, const char* format, int& n) {
    std::size_t t = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        if (isScanSpace(*f)) {
            while (t < text.size() && isScanSpace(text[t])) ++t;
            continue;
        }
        if (f[0] == '%' && f[1] == 'd') {
            while (t < text.size() && isScanSpace(text[t])) ++t;
            bool negative = false;
            if (t < text.size() && (text[t] == '+' || text[t] == '-')) {
                negative = text[t] == '-';
                ++t;
            }
            if (t >= text.size() || text[t] < '0' || text[t] > '9') return false;
            const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
            long long value = 0;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9') {
                value = value * 10 + (text[t] - '0');
                if (value > limit) return false;
                ++t;
            }
            n = static_cast<int>(negative ? -value : value);
            return true;
        }
        if (t >= text.size() || text[t] != *f) return false;
        ++t;
    }
    return false;  // the format had no number
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

void setLanguage(const std::string& code) {
    if (code == "en") {
        currentLanguage = 1;
    } else if (code == "es") {
        currentLanguage = 2;
    } else if (code == "tr") {
        currentLanguage = 3;
    } else {
        currentLanguage = 0;
    }
}

const char* languageCode() {
    return languageCodes[currentLanguage];
}

const char* translateKey(const char* key) {
    if (key == nullptr) return key;
    for (const UiTextRow& row : uiTextTable) {
        if (std::strcmp(row.key, key) == 0) {
            const char* cell = uiCell(row);
            return (cell == nullptr || cell[0] == '\0') ? key : cell;
        }
    }
    return key;
}

namespace {

// The whole text against the German column: every byte counts, an embedded NUL included.
const char* findTranslationOf(std::string_view german) {
    if (german.empty() || currentLanguage == 0) return nullptr;
    int low = 0;
    int high = static_cast<int>(germanTextTableSize) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        // char_traits<char> orders bytes as unsigned, like strcmp.
        const int order = std::string_view(germanTextTable[mid].de).compare(german);
        if (order == 0) {
            const char* cell = germanRowCell(germanTextTable[mid]);
            return (cell == nullptr || cell[0] == '\0') ? nullptr : cell;
        }
        if (order > 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return nullptr;
}

// The longest German text of the table: a longer text cannot be one of them.
std::size_t longestGermanText() {
    static const std::size_t longest = [] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < germanTextTableSize; ++i) n = std::max(n, std::strlen(germanTextTable[i].de));
        return n;
    }();
    return longest;
}

}  // namespace

const char* findTranslation(const char* german) {
    return german == nullptr ? nullptr : findTranslationOf(german);
}

const char* translateText(const char* german) {
    const char* found = findTranslation(german);
    return found != nullptr ? found : german;
}

std::string translateToString(const char* german) {
    const char* text = translateText(german);
    return text != nullptr ? std::string(text) : std::string();
}

std::string translateLabelPrefix(const std::string& text, const char* prefix, const char* word) {
    if (!startsWith(text, prefix)) return std::string();
    const std::size_t prefixLength = std::strlen(prefix);
    const std::size_t wordLength = std::min(std::strlen(word), prefixLength);
    std::string result = translateToString(word);
    result.append(prefix + wordLength, prefixLength - wordLength);
    result.append(text, prefixLength, std::string::npos);
    return result;
}

void replaceAllText(std::string& text, const std::string& find, const std::string& repl) {
    if (find.empty()) return;  // would match everywhere and never advance
    std::size_t at = text.find(find);
    while (at != std::string::npos) {
        text.replace(at, find.size(), repl);
        at = text.find(find, at + repl.size());
    }
}

namespace {

// Every step but the "Rezept: " and "Neue " prefixes.
std::string translateServerTextBody(const std::string& text) {
    if (text.empty()) return text;

    if (const char* whole = findTranslationOf(text)) return whole;

    const auto T = [](const char* german) { return translateToString(german); };
    int n = 0;
    if (scanOneNumber(text, "Zerstöre %d Kisten", n)) {
        return T("Zerstöre") + " " + std::to_string(n) + " " + T("Kisten");
    }
    if (scanOneNumber(text, "Besiege %d Gegner", n)) {
        return T("Besiege") + " " + std::to_string(n) + " " + T("Gegner");
    }
    if (scanOneNumber(text, "Zeitlimit: %d Minuten", n)) {
        return T("Zeitlimit") + ": " + std::to_string(n) + " " + T("Minuten");
    }
    if (scanOneNumber(text, "NUR TOP 100 (Du bist #%d)", n)) {
        return T("NUR TOP 100") + " (#" + std::to_string(n) + ")";
    }
    if (scanOneNumber(text, "AB LEVEL %d", n)) {
        return T("AB LEVEL") + " " + std::to_string(n);
    }
    // From here on the whole text must be the plain German form, so "LIGA 05" or
    // "Liga 3 Nord" are left for the later steps.
    if (scanOneNumber(text, "LIGA %d", n) && text == "LIGA " + std::to_string(n)) {
        return T("LIGA") + " " + std::to_string(n);
    }
    if (scanOneNumber(text, "Liga %d", n) && text == "Liga " + std::to_string(n)) {
        return T("Liga") + " " + std::to_string(n);
    }
    if (scanOneNumber(text, "%d Tage", n) && text == std::to_string(n) + " Tage") {
        return std::to_string(n) + T(" Tage");
    }
    if (scanOneNumber(text, "%d MIN", n) && text == std::to_string(n) + " MIN") {
        return std::to_string(n) + " " + T("MIN");
    }

    std::string labelled = translateLabelPrefix(text, "Belohnung: ", "Belohnung");
    if (!labelled.empty()) {
        replaceAllText(labelled, " SILBER", " " + T("SILBER"));
        replaceAllText(labelled, " GOLD", " " + T("GOLD"));
        return labelled;
    }
    static constexpr const char* labels[][2] = {
        {"Start: ", "Start"},
        {"Preispool: ", "Preispool"},
        {"Gebühr: ", "Gebühr"},
        {"Angemeldet ", "Angemeldet"},
    };
    for (const auto& label : labels) {
        labelled = translateLabelPrefix(text, label[0], label[1]);
        if (!labelled.empty()) return labelled;
    }

    return text;
}

}  // namespace

std::string translateServerText(const std::string& text) {
    if (text.empty() || currentLanguage == 0) return text;
    // "Rezept: " and "Neue " are translated and the rest goes through every step again.
    // A loop, not a call per prefix: a server text of many prefixes must not exhaust the stack.
    // No other step matches a text that starts with either prefix, except a whole German text.
    const std::string_view all(text);
    std::string translated;
    std::size_t at = 0;
    for (;;) {
        const std::string_view rest = all.substr(at);
        const bool recipe = rest.substr(0, 8) == "Rezept: ";
        if (!recipe && rest.substr(0, 5) != "Neue ") break;
        if (rest.size() <= longestGermanText() && findTranslationOf(rest)) break;
        translated += recipe ? translateToString("Rezept:") + " " : translateToString("Neue ");
        at += recipe ? 8 : 5;
    }
    if (at == 0) return translateServerTextBody(text);
    return translated + translateServerTextBody(text.substr(at));
}
