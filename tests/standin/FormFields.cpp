/*
 * Splits urlencoded text at '&' and at the first '=' of each piece, and only then decodes names
 * and values, so an encoded "%26" or "%3D" stays inside its value; the map and single-field
 * lookups are built on that list.
 */
#include "tests/standin/FormFields.h"

namespace standin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // The output is not scanned again, so "%2B" yields a plain '+' and "%2541" yields
            // "%41".
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

FormPairs formPairs(std::string_view text) {
    FormPairs pairs;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            // Without '=' eq is npos and substr takes the whole piece; "a=b=c" gives the name "a"
            // and the value "b=c".
            pairs.emplace_back(formDecode(piece.substr(0, eq)),
                               eq == std::string_view::npos ? std::string() : formDecode(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

std::map<std::string, std::string> formMap(std::string_view text) {
    std::map<std::string, std::string> fields;
    // emplace leaves an existing entry alone, which is what makes the first value win.
    for (auto& [name, value] : formPairs(text)) fields.emplace(std::move(name), std::move(value));
    return fields;
}

std::optional<std::string> formField(std::string_view text, std::string_view name) {
    for (auto& [key, value] : formPairs(text))
        if (key == name) return std::move(value);
    return std::nullopt;
}

}  // namespace standin
