#pragma once

// Form bodies and query texts (application/x-www-form-urlencoded) as the back
// end reads them, for every stand-in route.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// '+' is a space and "%XX" a byte; a '%' without two hex digits stays as it came.
std::string formDecode(std::string_view text);

// Every "name=value" piece in order, decoded; a piece without '=' is a name with
// an empty value, empty pieces are skipped.
FormPairs formPairs(std::string_view text);

// The first value of each name.
std::map<std::string, std::string> formMap(std::string_view text);

// The first value of name, if the text has it.
std::optional<std::string> formField(std::string_view text, std::string_view name);

}  // namespace standin
