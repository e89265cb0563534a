#pragma once
// Reading one name=value pair out of a navigation target or page query.

#include <string>

// The value of the first "&"-separated piece whose name (the part before its
// first "=") equals `name` exactly; empty when none does. Nothing is decoded,
// a piece without "=" never matches, and the whole text counts as the query,
// so "page.php?page=x" has the pair "page.php?page" = "x".
std::string queryParam(const std::string& query, const std::string& name);
