/*
 * Turns a font role into full paths to try in order, one per known folder for each font file; no
 * path is checked for existence here.
 */
#include "platform/Fonts.h"

namespace platform {

namespace {
// Debian/Ubuntu, then Fedora, then Arch keep DejaVu in these folders.
const char* const dejaVuFolders[] = {
    "/usr/share/fonts/truetype/dejavu/",
    "/usr/share/fonts/dejavu/",
    "/usr/share/fonts/TTF/",
};

std::vector<std::string> inDejaVuFolders(const char* file) {
    std::vector<std::string> out;
    for (const char* folder : dejaVuFolders) out.push_back(std::string(folder) + file);
    return out;
}
}  // namespace

std::vector<std::string> fontCandidates(FontRole role) {
    switch (role) {
    case FontRole::Serif: return inDejaVuFolders("DejaVuSerif.ttf");
    case FontRole::SerifBold: return inDejaVuFolders("DejaVuSerif-Bold.ttf");
    case FontRole::Sans: return inDejaVuFolders("DejaVuSans.ttf");
    case FontRole::SansBold: return inDejaVuFolders("DejaVuSans-Bold.ttf");
    case FontRole::Symbols: return inDejaVuFolders("DejaVuSans.ttf");
    case FontRole::Script: {
        // Debian's fonts-dancingscript; any bold DejaVu face when it is missing.
        std::vector<std::string> out{"/usr/share/fonts/opentype/dancingscript/DancingScript-Bold.otf"};
        // Serif is listed in all three folders before sans, so the result holds 1 + 2 * 3 = 7
        // paths.
        for (const char* file : {"DejaVuSerif-Bold.ttf", "DejaVuSans-Bold.ttf"})
            for (auto& path : inDejaVuFolders(file)) out.push_back(std::move(path));
        return out;
    }
    }
    // A value outside the cases above yields no candidates.
    return {};
}

}  // namespace platform
