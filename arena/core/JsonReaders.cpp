/*
 * Turns loosely typed JSON fields into plain C++ values and builds JSON objects from text under a
 * nesting limit. The keyed readers look a field up through member, which folds a missing key, a
 * null and a non-object into one nullptr, and then convert by the type actually stored. The
 * readers ending in At do the same for a member the caller already holds, so they test for null
 * themselves. Parsing goes through a SAX handler that can stop the library's parser at the first
 * container too deep. Nothing is kept between calls.
 */
#include "arena/core/JsonReaders.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The member under key, or null when value is not an object, the key is absent or the member is null.
const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    if (!value.is_object() || !key) return nullptr;
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return nullptr;
    return &*it;
}

// Like std::stod/std::stof: leading white space, the longest numeric prefix;
// no number or a range error gives false.
template <class T>
bool parseNumber(const std::string& text, T& out) {
    // " 3.5x" gives 3.5, "x3.5" leaves end at begin and gives false, and "1e999" sets ERANGE and
    // gives false. errno is cleared first because strtod and strtof set it on a range error but do
    // not reset it on success.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const T v = [&] {
        if constexpr (std::is_same_v<T, float>) return std::strtof(begin, &end);
        else return std::strtod(begin, &end);
    }();
    if (end == begin || errno == ERANGE) return false;
    out = v;
    return true;
}

// Unsigned values need their own branch: one above the int64 maximum, such as
// 18446744073709551615, would come out negative if read as long long.
std::string integerText(const nlohmann::json& v) {
    return v.is_number_unsigned() ? std::to_string(v.get<unsigned long long>()) : std::to_string(v.get<long long>());
}

}  // namespace

double jsonNumber(const nlohmann::json& value, const char* key, double def) {
    return jsonNumberAt(member(value, key), def);
}

double jsonNumberAt(const nlohmann::json* v, double def) {
    if (!v || v->is_null()) return def;
    if (v->is_number()) return v->get<double>();
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    if (v->is_string()) {
        double d = def;
        return parseNumber(v->get_ref<const std::string&>(), d) ? d : def;
    }
    return def;
}

double msgNumber(const nlohmann::json& value, const char* key, double def) { return jsonNumber(value, key, def); }

// Text is parsed directly as float, so "1e39", which a double could hold, is a range error here
// and gives def.
float jsonFloat(const nlohmann::json& value, const char* key, float def) {
    const nlohmann::json* v = member(value, key);
    if (!v) return def;
    if (v->is_number()) return static_cast<float>(v->get<double>());
    if (v->is_boolean()) return v->get<bool>() ? 1.0f : 0.0f;
    if (v->is_string()) {
        float f = def;
        return parseNumber(v->get_ref<const std::string&>(), f) ? f : def;
    }
    return def;
}

std::string jsonString(const nlohmann::json& value, const char* key, const std::string& def) {
    const nlohmann::json* v = member(value, key);
    if (!v) return def;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return integerText(*v);
    // dump writes the short form, so 1.5 becomes "1.5", where msgStringAt gives "1.500000".
    // Booleans, arrays and objects fall through to def.
    if (v->is_number_float()) return v->dump();
    return def;
}

std::string jsonText(const nlohmann::json& value, const char* key) {
    const nlohmann::json* v = member(value, key);
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number()) return v->dump();
    return {};
}

std::string msgString(const nlohmann::json& value, const char* key, const std::string& def) {
    return msgStringAt(member(value, key), def);
}

// A string member is copied straight into out without a temporary. Everything else goes through
// msgStringAt, so an absent member empties out instead of leaving its old text.
void assignMsgString(std::string& out, const nlohmann::json* v) {
    if (v && v->is_string())
        out = v->get_ref<const std::string&>();
    else
        out = msgStringAt(v, std::string());
}

namespace {

// The longest prefix of at most maxBytes that ends on a character boundary.
std::size_t cutAtCharacter(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[n] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx), the cut
    // would split a character, so n steps back to that character's lead byte. For the bytes 61 C3
    // BC and maxBytes 2, text[2] is BC, n becomes 1, and only "a" is kept.
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void assignBounded(std::string& out, std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        out.assign(text);
        return;
    }
    out.assign(text.substr(0, cutAtCharacter(text, maxBytes)));
    // The ellipsis comes on top of the limit, so a shortened text can take up to maxBytes + 3
    // bytes.
    out += "\xE2\x80\xA6";  // …
}

}  // namespace

std::string boundedText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    assignBounded(out, text, maxBytes);
    return out;
}

std::string msgBoundedString(const nlohmann::json& value, const char* key, const std::string& def,
                             std::size_t maxBytes) {
    const nlohmann::json* v = member(value, key);
    if (v && v->is_string()) return boundedText(v->get_ref<const std::string&>(), maxBytes);
    return boundedText(msgStringAt(v, def), maxBytes);
}

void assignMsgBounded(std::string& out, const nlohmann::json* v, std::size_t maxBytes) {
    if (v && v->is_string())
        assignBounded(out, v->get_ref<const std::string&>(), maxBytes);
    else
        assignBounded(out, msgStringAt(v, std::string()), maxBytes);
}

std::string msgStringAt(const nlohmann::json* v, const std::string& def) {
    if (!v || v->is_null()) return def;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return integerText(*v);
    if (v->is_number_float()) {
        // The largest double prints as 309 digits before the point and six after it, so with the
        // sign and the terminator it fits in this buffer.
        char buf[512];
        std::snprintf(buf, sizeof buf, "%f", v->get<double>());
        return buf;
    }
    return def;
}

bool jsonBool(const nlohmann::json& value, const char* key) { return jsonBoolAt(member(value, key)); }

bool jsonBoolAt(const nlohmann::json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) {
        const double d = v->get<double>();
        // NaN counts as true. Numbers and texts differ here: the number 2 is true, but the text
        // "2" is false, as is "TRUE".
        return d != 0.0 || std::isnan(d);
    }
    if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        return s == "1" || s == "true";
    }
    return false;
}

bool jsonHas(const nlohmann::json& value, const char* key) {
    const nlohmann::json* v = member(value, key);
    if (!v) return false;
    return !(v->is_string() && v->get_ref<const std::string&>().empty());
}

bool msgHas(const nlohmann::json& value, const char* key) { return member(value, key) != nullptr; }

namespace {

template <class Int>
Int truncated(double value, Int def) {
    if (std::isnan(value)) return def;
    // Compared as doubles: the ends of int64 round to 2^63, which no int64 reaches.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
    // Both comparisons include the end value, so the cast below only sees values strictly inside
    // the range; casting a double outside it would be undefined. For int32, 3e9 returns
    // 2147483647.
    if (value <= low) return std::numeric_limits<Int>::min();
    if (value >= high) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace

int32_t toInt32(double value, int32_t def) { return truncated<int32_t>(value, def); }
int64_t toInt64(double value, int64_t def) { return truncated<int64_t>(value, def); }

bool jsonDeeperThan(const nlohmann::json& value, std::size_t limit) {
    if (!value.is_structured()) return false;
    if (limit == 0) return true;
    // One open container per level: the stack never grows past limit.
    std::vector<std::pair<nlohmann::json::const_iterator, nlohmann::json::const_iterator>> open;
    open.emplace_back(value.cbegin(), value.cend());
    while (!open.empty()) {
        auto& [next, end] = open.back();
        if (next == end) {
            open.pop_back();
            continue;
        }
        const nlohmann::json& child = *next;
        // next is a reference into the stack's last entry. It has to advance before emplace_back,
        // which may move the entries; child refers to the JSON value itself and stays valid.
        ++next;
        if (!child.is_structured()) continue;
        // An empty container counts as a level too: for [{}] and limit 1 the outer array is open
        // when {} is met, which gives true.
        if (open.size() >= limit) return true;
        open.emplace_back(child.cbegin(), child.cend());
    }
    return false;
}

bool jsonTextDeeperThan(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string and a bracket after it is
            // not counted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps a stray closing bracket from wrapping the unsigned
            // counter.
            --depth;
        }
    }
    return false;
}

namespace {

// Builds the value as nlohmann::json::parse does, but refuses at the first
// array or object that opens deeper than limit levels, before building it:
// one pass over the text instead of a depth scan and then a parse.
class BoundedDomBuilder {
public:
    using json = nlohmann::json;

    BoundedDomBuilder(json& root, std::size_t limit) : root_(root), limit_(limit) {}

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(json::number_integer_t v) { return add(v); }
    bool number_unsigned(json::number_unsigned_t v) { return add(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return add(v); }
    // Copied: the lexer keeps reusing its buffer.
    bool string(json::string_t& v) { return add(v); }
    bool binary(json::binary_t& v) { return add(std::move(v)); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool key(json::string_t& k) {
        // Reserves the slot that the next value fills. A duplicate key finds the same slot, so the
        // later value replaces the earlier one.
        element_ = &open_.back()->get_ref<json::object_t&>()[k];
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    // Returning false ends the parse without an exception, and parseJsonObject turns that into
    // null.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Puts a value where the parser currently stands: the root, the end of the open array, or the
    // slot chosen by key. Growing an array may move its elements, but only the innermost container
    // grows, so no pointer in open_ refers to an element being moved.
    template <class Value>
    json* place(Value&& v) {
        if (open_.empty()) {
            root_ = json(std::forward<Value>(v));
            return &root_;
        }
        if (open_.back()->is_array()) {
            auto& array = open_.back()->get_ref<json::array_t&>();
            array.emplace_back(std::forward<Value>(v));
            return &array.back();
        }
        *element_ = json(std::forward<Value>(v));
        return element_;
    }
    template <class Value>
    bool add(Value&& v) {
        place(std::forward<Value>(v));
        return true;
    }
    bool open(json::value_t type) {
        // open_ holds one pointer per open container. With limit 1, {"a":1} is accepted, while
        // {"a":[]} is refused at the inner bracket.
        if (open_.size() >= limit_) return false;
        open_.push_back(place(type));
        return true;
    }

    json& root_;
    std::size_t limit_;
    std::vector<json*> open_;
    json* element_ = nullptr;
};

}  // namespace

nlohmann::json parseJsonObject(std::string_view text, std::size_t maxDepth) {
    nlohmann::json value;
    BoundedDomBuilder builder(value, maxDepth);
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return nullptr;
    // Valid JSON that is not an object, such as [1] or 5, is refused as well. Text after the
    // object, as in "{} x", already fails in sax_parse.
    if (!value.is_object()) return nullptr;
    return value;
}
