#pragma once
// System font files the user-interface kit falls back on when the game's own
// fonts are missing. One implementation per OS.

#include <string>
#include <vector>

namespace platform {

enum class FontRole {
    Serif,      // text face (Georgia on Windows)
    SerifBold,  // bold text face (Georgia bold)
    Sans,       // small labels (Verdana)
    SansBold,   // small bold labels (Verdana bold)
    Symbols,    // arrows, shapes and dingbats merged into the text faces (Segoe UI Symbol)
    Script,     // handwriting-style bold face for the captcha letters (Segoe Script bold)
};

// Candidate files for the role, best first; none of them need exist.
std::vector<std::string> fontCandidates(FontRole role);

}  // namespace platform
