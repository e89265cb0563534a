#pragma once
// The built-in translation tables. Every cell is a filled UTF-8 text; leading and
// trailing blanks belong to the text, since callers join fragments without adding their own.

#include <cstddef>

struct UiTextRow {
    const char* key;
    const char* de;
    const char* en;
    const char* es;
    const char* tr;
};

struct GermanTextRow {
    const char* de;
    const char* en;
    const char* es;
    const char* tr;
};

inline constexpr std::size_t uiTextTableSize = 164;
inline constexpr std::size_t germanTextTableSize = 542;

// Addressed by key; scanned linearly, keys are unique.
extern const UiTextRow uiTextTable[uiTextTableSize];

// Addressed by the German text; binary-searched, so the rows must stay strictly
// ascending in byte order of the German text (strcmp order).
extern const GermanTextRow germanTextTable[germanTextTableSize];
