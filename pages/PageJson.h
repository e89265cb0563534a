#pragma once
// The lenient readers the native pages read server replies with. They never
// throw and never fail: a value that is not an object, a missing key, a null
// or a member of an unexpected kind gives the default, so a page always has
// something to draw.
//
// The pages differ in how they turn numbers into integers and text, and the
// player sees the difference (the integer 1500 reads "1500.000000" on the bank
// and "1500" in the ranking). So each page file picks its rules below and
// declares its own file-local set of readers under the common names
// (pageJsonArray, pageJsonBool, pageJsonInt, pageJsonIntOr,
// pageJsonIntFromString, pageJsonDouble, pageJsonDoubleOr, pageJsonString):
//
//   namespace {
//   const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) {
//       return PageJson<kBankJson>::array(v, k);
//   }
//   ...
//   }  // namespace
//
// Out-of-range and NaN numbers are clamped before they are cast, since a cast
// of them would be undefined.

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

struct PageJsonRules {
    enum class Integers : uint8_t {
        Clamped,        // integers and truncated floats clamped to 32 bits
        LowBits,        // integers keep their low 32 bits; floats truncated and clamped
        ThroughDouble,  // every number through double, truncated and clamped
    };
    enum class Text : uint8_t {
        IntegersDecimal,   // integers in decimal, other numbers as "%f"
        EveryNumberFixed,  // every number through double as "%f"
        TruncatedInteger,  // every number through double, truncated to 32 bits, in decimal
    };
    Integers integers = Integers::LowBits;
    bool booleanIsInteger = false;  // true gives 1 and false 0 to the integer reader
    bool numericStrings = false;    // the number readers also parse a text's leading number
    Text text = Text::IntegersDecimal;
};

// The rules of each page file.
inline constexpr PageJsonRules kMarketJson{PageJsonRules::Integers::Clamped, true, false,
                                           PageJsonRules::Text::IntegersDecimal};
inline constexpr PageJsonRules kLeagueJson{PageJsonRules::Integers::LowBits, false, false,
                                           PageJsonRules::Text::IntegersDecimal};
inline constexpr PageJsonRules kBankJson{PageJsonRules::Integers::ThroughDouble, false, false,
                                         PageJsonRules::Text::EveryNumberFixed};
inline constexpr PageJsonRules kCatacombsJson{PageJsonRules::Integers::LowBits, false, false,
                                              PageJsonRules::Text::IntegersDecimal};
inline constexpr PageJsonRules kRankingJson{PageJsonRules::Integers::ThroughDouble, false, false,
                                            PageJsonRules::Text::TruncatedInteger};
inline constexpr PageJsonRules kEditorJson{PageJsonRules::Integers::ThroughDouble, false, true,
                                           PageJsonRules::Text::EveryNumberFixed};

namespace pagejson {

// Toward zero; NaN gives 0, values beyond 32 bits the nearest end.
inline int32_t truncateToInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(d);
}

inline int32_t lowBits(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFFu)); }

inline int32_t clampToInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The standard string-to-int reading: white space, a sign, the longest run of
// digits; no digits or a value beyond 32 bits give 0.
inline int32_t leadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
    const uint64_t limit = negative ? 2147483648u : 2147483647u;
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        if (v > limit) return 0;
    }
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
}

// The standard string-to-double reading: the longest valid prefix after white
// space; no number, or one out of a double's range, gives 0.
inline double leadingDouble(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return 0.0;
    return v;
}

// printf's "%f": six decimals, a point, no grouping.
inline std::string fixed(double v) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%f", v);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%f", v);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The member, or null when value is no object, has no such key or holds null there.
inline const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace pagejson

template <PageJsonRules Rules>
struct PageJson {
    // The member when it is an array, else a static empty array; either can be iterated in place.
    static const nlohmann::json& array(const nlohmann::json& value, const char* key) {
        static const nlohmann::json empty = nlohmann::json::array();
        const nlohmann::json* m = pagejson::member(value, key);
        return m && m->is_array() ? *m : empty;
    }

    // A boolean as it is, a number unless it is zero (NaN counts as true); texts never.
    static bool boolean(const nlohmann::json& value, const char* key) {
        const nlohmann::json* m = pagejson::member(value, key);
        if (!m) return false;
        switch (m->type()) {
        case nlohmann::json::value_t::boolean:
            return m->get<bool>();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return m->get<double>() != 0.0;
        default:
            return false;
        }
    }

    static int32_t integer(const nlohmann::json& value, const char* key, int32_t fallback) {
        const nlohmann::json* m = pagejson::member(value, key);
        if (!m) return fallback;
        switch (m->type()) {
        case nlohmann::json::value_t::boolean:
            if constexpr (Rules.booleanIsInteger) return m->get<bool>() ? 1 : 0;
            return fallback;
        case nlohmann::json::value_t::number_integer: {
            const int64_t v = m->get<int64_t>();
            if constexpr (Rules.integers == PageJsonRules::Integers::LowBits) return pagejson::lowBits(static_cast<uint64_t>(v));
            if constexpr (Rules.integers == PageJsonRules::Integers::Clamped) return pagejson::clampToInt32(v);
            return pagejson::truncateToInt32(static_cast<double>(v));
        }
        case nlohmann::json::value_t::number_unsigned: {
            const uint64_t v = m->get<uint64_t>();
            if constexpr (Rules.integers == PageJsonRules::Integers::LowBits) return pagejson::lowBits(v);
            if constexpr (Rules.integers == PageJsonRules::Integers::Clamped)
                return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                      : static_cast<int32_t>(v);
            return pagejson::truncateToInt32(static_cast<double>(v));
        }
        case nlohmann::json::value_t::number_float:
            return pagejson::truncateToInt32(m->get<double>());
        case nlohmann::json::value_t::string:
            if constexpr (Rules.numericStrings) return pagejson::leadingInt(m->get_ref<const std::string&>());
            return fallback;
        default:
            return fallback;
        }
    }

    static double number(const nlohmann::json& value, const char* key, double fallback) {
        const nlohmann::json* m = pagejson::member(value, key);
        if (!m) return fallback;
        if (m->is_number()) return m->get<double>();
        if constexpr (Rules.numericStrings)
            if (m->is_string()) return pagejson::leadingDouble(m->get_ref<const std::string&>());
        return fallback;
    }

    // A text as it is, a number by the rules; anything else (true too) gives "".
    static std::string text(const nlohmann::json& value, const char* key) {
        const nlohmann::json* m = pagejson::member(value, key);
        if (!m) return {};
        switch (m->type()) {
        case nlohmann::json::value_t::string:
            return m->get<std::string>();
        case nlohmann::json::value_t::number_integer:
            if constexpr (Rules.text == PageJsonRules::Text::IntegersDecimal) return std::to_string(m->get<int64_t>());
            return numberText(m->get<double>());
        case nlohmann::json::value_t::number_unsigned:
            if constexpr (Rules.text == PageJsonRules::Text::IntegersDecimal) return std::to_string(m->get<uint64_t>());
            return numberText(m->get<double>());
        case nlohmann::json::value_t::number_float:
            return numberText(m->get<double>());
        default:
            return {};
        }
    }

private:
    static std::string numberText(double v) {
        if constexpr (Rules.text == PageJsonRules::Text::TruncatedInteger) return std::to_string(pagejson::truncateToInt32(v));
        return pagejson::fixed(v);
    }
};
