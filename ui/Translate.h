#pragma once
// The client's texts are German at their source; these lookups turn them into
// the player's language when they are drawn. A text without a translation comes
// back unchanged. Main thread only: the current language is a plain global.

#include <string>

// "en", "es" and "tr" select that language; any other code (also "EN" or "") selects German.
void setLanguage(const std::string& code);

// "de", "en", "es" or "tr".
const char* languageCode();

// The current language's text for a dotted key such as "login.user"; the key itself when unknown.
// The result points into a static table or is the argument.
const char* translateKey(const char* key);

// The current language's text for a German text, or nullptr when there is none
// (null or empty argument, German current language, unknown text).
const char* findTranslation(const char* german);

// findTranslation's result, or the argument itself.
const char* translateText(const char* german);

// Like translateText, as a new string.
std::string translateToString(const char* german);

// Translates a German text from the server; also the few server texts that carry a number
// ("Zerstöre 5 Kisten", "LIGA 3", "Belohnung: 500 SILBER", "Rezept: ..."). Unknown texts come back unchanged.
std::string translateServerText(const std::string& text);

// When text begins with prefix (a German word and its separator, such as "Start: " and "Start"):
// the translated word, the separator and the rest of the text. Otherwise an empty string.
std::string translateLabelPrefix(const std::string& text, const char* prefix, const char* word);

// Replaces every occurrence of find, left to right, resuming behind each inserted replacement.
void replaceAllText(std::string& text, const std::string& find, const std::string& repl);
