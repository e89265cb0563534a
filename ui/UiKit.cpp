// The kit's state, the font atlas and style, and the font stack.
//
// [SECTION] State
// [SECTION] Font files
// [SECTION] Atlas and style
// [SECTION] Font stack (the 1.86 adaptation)
#include "ui/UiKit.h"

#include "app/ClientConfig.h"
#include "app/Log.h"
#include "platform/Fonts.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

// [SECTION] State

namespace {

struct BakedSize {
    float pixels;
    ImFont* font;
};

struct PushedFont {
    ImFont* font;
    float pixels;
};

struct KitState {
    float uiScale = 1.0f;
    float contentScale = 1.0f;
    bool darkSkin = false;
    App* app = nullptr;
    UiFonts fonts;
    // Every baked size of the regular and the bold face, smallest first.
    std::vector<BakedSize> regularLadder;
    std::vector<BakedSize> boldLadder;
    // Mirrors ImGui's font stack with the pixel size of each push.
    std::vector<PushedFont> pushed;
    // File contents the atlas points into; replaced on every rebuild.
    std::map<std::string, std::vector<unsigned char>> fontData;
};

KitState& kit() {
    static KitState state;
    return state;
}

}  // namespace

UiFonts& uiFonts() { return kit().fonts; }
float uiScale() { return kit().uiScale; }
float contentScale() { return kit().contentScale; }
void setContentScale(float scale) { kit().contentScale = scale; }
void setDarkSkin(bool dark) { kit().darkSkin = dark; }
bool darkSkin() { return kit().darkSkin; }
void setUiApp(App& app) { kit().app = &app; }
void clearUiApp(const App& app) {
    if (kit().app == &app) kit().app = nullptr;
}
App* uiApp() { return kit().app; }

ImU32 rgbColor(uint32_t rgb, int alpha) {
    const uint32_t r = (rgb >> 16) & 0xFFu;
    const uint32_t g = (rgb >> 8) & 0xFFu;
    const uint32_t b = rgb & 0xFFu;
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
    return (a << 24) | (b << 16) | (g << 8) | r;
}

bool functionKeyPressed(int n, bool repeat) {
    if (n < 1 || n > 12) return false;
    // The window backend fills io.KeysDown by GLFW key code; F1..F12 are consecutive there.
    return ImGui::IsKeyPressed(GLFW_KEY_F1 + n - 1, repeat);
}

std::string firstExistingFile(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        if (p.empty()) continue;
        std::error_code ec;
        // symlink_status: a link counts even when its target is gone.
        if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return p;
    }
    return {};
}

// [SECTION] Font files

UiFontFiles uiFontCandidates(const ClientConfig& config) {
    using platform::FontRole;
    UiFontFiles files;
    files.regular.push_back(resolvePublicPath(config, "assets/fonts/Cinzel-Regular.ttf"));
    for (auto& p : platform::fontCandidates(FontRole::Serif)) files.regular.push_back(p);
    files.bold.push_back(resolvePublicPath(config, "assets/fonts/Cinzel-Bold.ttf"));
    for (auto& p : platform::fontCandidates(FontRole::SerifBold)) files.bold.push_back(p);
    files.symbols = platform::fontCandidates(FontRole::Symbols);
    files.verdana = platform::fontCandidates(FontRole::Sans);
    files.verdanaBold = platform::fontCandidates(FontRole::SansBold);
    return files;
}

namespace {

// Static storage: the atlas keeps pointers to these.
// Latin-1 and Latin Extended-A carry the letters of German, English, Spanish and
// Turkish (ı ş ğ İ are in the latter); then punctuation, arrows, the minus sign and symbols.
const ImWchar textGlyphRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2212, 0x2212, 0x2600, 0x26FF, 0};
const ImWchar symbolGlyphRanges[] = {0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2600, 0x27BF, 0};

// Design sizes the two faces are also baked at (times the UI scale), so that
// pushUiFont only ever scales a baked size down by a small step.
const float ladderSizes[] = {8, 10, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48};
// Larger requests scale the largest baked size up. Both limits keep the atlas
// (about 980 glyphs per size with the symbols) within 4096 x 4096 at UI scale 2.
constexpr float largestBakedPixels = 64.0f;
// Horizontal oversampling only pays off for small text.
constexpr float oversampledBelowPixels = 20.0f;

// A file that is not a font makes 1.86 fail the whole atlas build (or abort on
// an assertion), so each file is checked here and refused like an unreadable one.
std::vector<unsigned char>* fontFileData(const std::string& path) {
    auto& cache = kit().fontData;
    if (auto it = cache.find(path); it != cache.end()) return it->second.empty() ? nullptr : &it->second;
    std::vector<unsigned char>& data = cache[path];
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.size() > (1u << 30)) return nullptr;
    const unsigned char* b = bytes.data();
    const bool knownTag = (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || std::memcmp(b, "true", 4) == 0 ||
                          std::memcmp(b, "OTTO", 4) == 0 || std::memcmp(b, "ttcf", 4) == 0;
    if (!knownTag) return nullptr;
    const int offset = stbtt_GetFontOffsetForIndex(b, 0);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, b, offset)) return nullptr;
    data = std::move(bytes);
    return &data;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One font at pixel size px: the file (with the symbol file merged in), or
// ImGui's built-in font for an empty path. Null when the file cannot be used.
ImFont* addFont(const std::string& path, const std::string& symbolPath, float px, int oversampleH = 2,
                const ImWchar* ranges = textGlyphRanges) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (path.empty()) {
        ImFontConfig cfg;
        cfg.SizePixels = px;
        return atlas->AddFontDefault(&cfg);
    }
    std::vector<unsigned char>* data = fontFileData(path);
    if (!data) return nullptr;
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = oversampleH;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.1fpx", baseName(path).c_str(), static_cast<double>(px));
    ImFont* font = atlas->AddFontFromMemoryTTF(data->data(), static_cast<int>(data->size()), px, &cfg, ranges);
    if (font && !symbolPath.empty()) {
        if (std::vector<unsigned char>* symbols = fontFileData(symbolPath)) {
            ImFontConfig merge;
            merge.FontDataOwnedByAtlas = false;
            merge.MergeMode = true;
            merge.OversampleH = oversampleH;
            atlas->AddFontFromMemoryTTF(symbols->data(), static_cast<int>(symbols->size()), px, &merge, symbolGlyphRanges);
        }
    }
    return font;
}

// The face's named fonts plus the ladder sizes not already close to one of them.
std::vector<BakedSize> bakeLadder(const std::string& path, const std::string& symbolPath,
                                  std::initializer_list<BakedSize> named, float scale) {
    std::vector<BakedSize> ladder;
    for (const BakedSize& b : named)
        if (b.font) ladder.push_back(b);
    if (ladder.empty()) return ladder;  // the file is unusable: nothing to bake
    for (float design : ladderSizes) {
        const float px = design * scale;
        if (px > largestBakedPixels) break;
        const bool taken = std::any_of(ladder.begin(), ladder.end(), [&](const BakedSize& b) { return std::abs(b.pixels - px) < 0.5f; });
        if (taken) continue;
        if (ImFont* f = addFont(path, symbolPath, px, px < oversampledBelowPixels ? 2 : 1)) ladder.push_back({px, f});
    }
    std::sort(ladder.begin(), ladder.end(), [](const BakedSize& a, const BakedSize& b) { return a.pixels < b.pixels; });
    return ladder;
}

void applyStyle(float s) {
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    style.WindowPadding = ImVec2(10, 8);
    style.WindowRounding = 3;
    style.WindowBorderSize = 1;
    style.ChildRounding = 3;
    style.FramePadding = ImVec2(8, 5);
    style.FrameRounding = 3;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(6, 6);
    style.ScrollbarRounding = 3;
    style.GrabRounding = 3;
    style.ScaleAllSizes(s);

    struct Colour {
        ImGuiCol id;
        ImU32 packed;
    };
    static const Colour colours[] = {
        {ImGuiCol_Text, 0xFFA0D5E8},
        {ImGuiCol_TextDisabled, 0xFF6080A0},
        {ImGuiCol_WindowBg, 0xEB080F1C},
        {ImGuiCol_ChildBg, 0x8C000000},
        {ImGuiCol_PopupBg, 0xF5080F1C},
        {ImGuiCol_Border, 0x4827A2C9},
        {ImGuiCol_FrameBg, 0x96000000},
        {ImGuiCol_FrameBgHovered, 0xDC0A162B},
        {ImGuiCol_FrameBgActive, 0xE612294A},
        {ImGuiCol_TitleBg, 0xFF12294A},
        {ImGuiCol_TitleBgActive, 0xFF1C3D6E},
        {ImGuiCol_ScrollbarBg, 0x64000000},
        {ImGuiCol_ScrollbarGrab, 0xFF1A5E7A},
        {ImGuiCol_ScrollbarGrabHovered, 0xFF27A2C9},
        {ImGuiCol_ScrollbarGrabActive, 0xFF00D7FF},
        {ImGuiCol_CheckMark, 0xFF00D7FF},
        {ImGuiCol_SliderGrab, 0xFF27A2C9},
        {ImGuiCol_SliderGrabActive, 0xFF00D7FF},
        {ImGuiCol_Button, 0xFF10203D},
        {ImGuiCol_ButtonHovered, 0xFF18325C},
        {ImGuiCol_ButtonActive, 0xFF2C588A},
        {ImGuiCol_Header, 0xFF12294A},
        {ImGuiCol_HeaderHovered, 0xFF18325C},
        {ImGuiCol_HeaderActive, 0xFF2C588A},
        {ImGuiCol_Separator, 0x4827A2C9},
        {ImGuiCol_TextSelectedBg, 0x5A27A2C9},
    };
    for (const Colour& c : colours) style.Colors[c.id] = ImGui::ColorConvertU32ToFloat4(c.packed);
}

}  // namespace

// [SECTION] Atlas and style

void rebuildUiFonts(float scale, const ClientConfig& config) { rebuildUiFonts(scale, uiFontCandidates(config)); }

void clearFontAtlas() {
    KitState& k = kit();
    if (!ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    // Every ImFont* died with Clear(); so does the file data the atlas pointed into.
    k.fonts = UiFonts{};
    k.regularLadder.clear();
    k.boldLadder.clear();
    k.pushed.clear();
    k.fontData.clear();
    atlas->TexDesiredWidth = 4096;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
}

bool bakeFace(BakedFace& face, const std::string& file, const std::vector<float>& pixels, const ImWchar* ranges) {
    face = BakedFace{};
    if (!ImGui::GetCurrentContext()) return false;
    // Checked once before anything is added, so a refused file leaves the atlas as it was.
    if (!file.empty() && !fontFileData(file)) return false;
    face.file = file;
    for (float px : pixels) {
        if (!(px > 0.0f)) continue;
        const bool taken = std::any_of(face.sizes.begin(), face.sizes.end(),
                                       [&](const std::pair<float, ImFont*>& s) { return std::abs(s.first - px) < 0.01f; });
        if (taken) continue;
        if (ImFont* f = addFont(file, "", px, px < oversampledBelowPixels ? 2 : 1, ranges ? ranges : textGlyphRanges))
            face.sizes.emplace_back(px, f);
    }
    std::sort(face.sizes.begin(), face.sizes.end(),
              [](const std::pair<float, ImFont*>& a, const std::pair<float, ImFont*>& b) { return a.first < b.first; });
    return !face.sizes.empty();
}

void rebuildUiFonts(float scale, const UiFontFiles& files) {
    KitState& k = kit();
    k.uiScale = scale;
    if (!ImGui::GetCurrentContext()) return;

    clearFontAtlas();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;

    const std::string regularFile = firstExistingFile(files.regular);
    std::string boldFile = firstExistingFile(files.bold);
    if (boldFile.empty()) boldFile = regularFile;
    const std::string symbolFile = firstExistingFile(files.symbols);
    std::string verdanaFile = firstExistingFile(files.verdana);
    if (verdanaFile.empty()) verdanaFile = regularFile;
    std::string verdanaBoldFile = firstExistingFile(files.verdanaBold);
    if (verdanaBoldFile.empty()) verdanaBoldFile = boldFile;

    UiFonts& f = k.fonts;
    f.regular = addFont(regularFile, symbolFile, 14.0f * scale);
    f.bold = addFont(boldFile, symbolFile, 13.0f * scale);
    f.title = addFont(boldFile, symbolFile, 20.0f * scale);
    f.small = addFont(regularFile, symbolFile, 11.5f * scale);
    f.verdana = addFont(verdanaFile, symbolFile, 10.0f * scale);
    f.verdanaBold = addFont(verdanaBoldFile, symbolFile, 10.0f * scale);
    k.regularLadder = bakeLadder(regularFile, symbolFile, {{14.0f * scale, f.regular}, {11.5f * scale, f.small}}, scale);
    k.boldLadder = bakeLadder(boldFile, symbolFile, {{13.0f * scale, f.bold}, {20.0f * scale, f.title}}, scale);
    ImGui::GetIO().FontDefault = f.regular;

    if (!atlas->Build()) {
        logError("Schriftatlas konnte nicht erstellt werden - ImGui-Default");
        atlas->Clear();
        k.fonts = UiFonts{};
        k.regularLadder.clear();
        k.boldLadder.clear();
        ImFontConfig cfg;
        cfg.SizePixels = 14.0f * scale;
        ImGui::GetIO().FontDefault = atlas->AddFontDefault(&cfg);
        atlas->Build();
    }

    applyStyle(scale);
    logInfo("Ordel-Schrift: " + (regularFile.empty() ? std::string("ImGui-Default") : regularFile));
}

// [SECTION] Font stack (the 1.86 adaptation)
//
// 1.86 computes the current font size from ImFont::Scale when a font becomes
// current (push, pop, NewFrame) and never reads Scale again while drawing. So
// a push sets Scale just for the moment of the push, and a pop re-applies the
// size of the push below it, because PopFont recomputes from Scale 1.

namespace {

void syncPushed() {
    KitState& k = kit();
    const size_t imguiDepth = static_cast<size_t>(GImGui->FontStack.Size);
    if (k.pushed.size() > imguiDepth) k.pushed.resize(imguiDepth);
}

void makeCurrentAt(ImFont* font, float pixels, bool push) {
    const float saved = font->Scale;
    font->Scale = pixels / font->FontSize;
    if (push) ImGui::PushFont(font);
    else ImGui::SetCurrentFont(font);
    font->Scale = saved;
}

void pushAt(ImFont* font, float pixels) {
    syncPushed();
    if (!font) font = ImGui::GetFont();
    makeCurrentAt(font, pixels, true);
    kit().pushed.push_back({font, pixels});
}

ImFont* ladderFont(const std::vector<BakedSize>& ladder, float pixels) {
    if (ladder.empty()) return nullptr;
    for (const BakedSize& b : ladder)
        if (b.pixels >= pixels - 0.01f) return b.font;
    return ladder.back().font;
}

float currentPixels() { return GImGui->FontBaseSize / std::max(ImGui::GetIO().FontGlobalScale, 1e-6f); }

}  // namespace

void pushUiFont(float designSize, bool bold) {
    KitState& k = kit();
    const float pixels = std::max(6.0f, k.contentScale * designSize);
    pushAt(ladderFont(bold ? k.boldLadder : k.regularLadder, pixels), pixels);
}

void pushFaceAt(const BakedFace& face, float pixels) {
    pixels = std::max(1.0f, pixels);
    ImFont* font = nullptr;
    for (const auto& [px, f] : face.sizes) {
        font = f;
        if (px >= pixels - 0.01f) break;
    }
    pushAt(font, pixels);
}

void pushFont(ImFont* font) {
    if (font) pushAt(font, font->FontSize);
    else pushAt(nullptr, currentPixels());
}

void pushFontAt(ImFont* font, float pixels) { pushAt(font, std::max(1.0f, pixels)); }

void popFont() {
    KitState& k = kit();
    syncPushed();
    // A plain ImGui::PushFont on top of ours is popped without touching our record.
    const bool topIsOurs = !k.pushed.empty() && k.pushed.size() == static_cast<size_t>(GImGui->FontStack.Size);
    ImGui::PopFont();
    if (topIsOurs) k.pushed.pop_back();
    const ImGuiContext& g = *GImGui;
    if (k.pushed.empty() || g.FontStack.Size != static_cast<int>(k.pushed.size())) return;
    const PushedFont& below = k.pushed.back();
    if (g.FontStack.back() == below.font && std::abs(currentPixels() - below.pixels) > 1e-4f)
        makeCurrentAt(below.font, below.pixels, false);
}

float fontSize() { return ImGui::GetFontSize(); }
