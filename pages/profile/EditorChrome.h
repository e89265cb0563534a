#pragma once
// The arena editor's own button kinds and field styles, shared by its header and panel.

#include <imgui.h>

#include <cstdint>
#include <string_view>

namespace editor_chrome {

// Pushed around a text field or combo and popped when it goes: light for name
// and password, dark for every other field.
class FieldStyle {
public:
    explicit FieldStyle(bool dark);
    ~FieldStyle();
    FieldStyle(const FieldStyle&) = delete;
    FieldStyle& operator=(const FieldStyle&) = delete;

private:
    int colours = 0;
};

struct BarColours {
    uint32_t top, bottom, border, text;
};

// Gradient, border and bold label; grey and never clicked while disabled.
bool barButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, const BarColours& colours, bool enabled);
// Drawn on the foreground list, for the dialogs.
bool dialogButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label);
bool panButton(const char* id, ImVec2 pos, const char* arrow);

}  // namespace editor_chrome
