// The kit's state, the font atlas and style, and the font stack.
//
// [SECTION] State
// [SECTION] Font files
// [SECTION] Atlas and style
// [SECTION] Font stack (the 1.86 adaptation)
#include "ui/UiKit.h"
#include "ui/LetterKeys.h"

#include "config/ClientConfig.h"
#include "config/Log.h"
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
#include <map>
#include <thread>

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

// The fonts of one ImGui context: they live in its atlas and die with it.
struct FontSet {
    UiFonts fonts;
    // Every baked size of the regular and the bold face, smallest first.
    std::vector<BakedSize> regularLadder;
    std::vector<BakedSize> boldLadder;
    // Mirrors ImGui's font stack with the pixel size of each push.
    std::vector<PushedFont> pushed;
    // The file each font was baked from (its base name), kept past the build.
    std::map<const ImFont*, std::string> sources;
    ImFont* defaultFont = nullptr;
    std::string regularFile;  // for the log line
};

struct KitState {
    float uiScale = 1.0f;
    float contentScale = 1.0f;
    bool darkSkin = false;
    App* app = nullptr;
    const ClientConfig* config = nullptr;  // the App's
    std::map<ImGuiContext*, FontSet> fontSets;
    // The last context asked for and its fonts: every font push and pop asks,
    // many times a frame. Map nodes stay put, so the pointer holds until erased.
    ImGuiContext* lastContext = nullptr;
    FontSet* lastSet = nullptr;
};

// Never destroyed: an ImGui context that outlives the program's statics still
// reports its end here.
KitState& kit() {
    static KitState* state = new KitState;
    return *state;
}

void forgetContext(ImGuiContext* context, ImGuiContextHook*) {
    KitState& k = kit();
    if (k.lastContext == context) {
        k.lastContext = nullptr;
        k.lastSet = nullptr;
    }
    k.fontSets.erase(context);
}

// The current context's fonts; the context tells the kit when it is destroyed,
// so a later context (even at the same address) starts with none.
FontSet& fontSet() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) {
        static FontSet none;
        none = FontSet{};
        return none;
    }
    KitState& k = kit();
    if (context == k.lastContext) return *k.lastSet;
    auto [it, added] = k.fontSets.try_emplace(context);
    if (added) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = forgetContext;
        ImGui::AddContextHook(context, &hook);
    }
    k.lastContext = context;
    k.lastSet = &it->second;
    return it->second;
}

}  // namespace

UiFonts& uiFonts() { return fontSet().fonts; }

std::string uiFontFile(const ImFont* font) {
    const FontSet& set = fontSet();
    const auto it = set.sources.find(font);
    return it == set.sources.end() ? std::string() : it->second;
}
float uiScale() { return kit().uiScale; }
float contentScale() { return kit().contentScale; }
void setContentScale(float scale) { kit().contentScale = scale; }
void setDarkSkin(bool dark) { kit().darkSkin = dark; }
bool darkSkin() { return kit().darkSkin; }
void registerUiApp(App& app, const ClientConfig& config) {
    kit().app = &app;
    kit().config = &config;
}
void clearUiApp(const App& app) {
    if (kit().app != &app) return;
    kit().app = nullptr;
    kit().config = nullptr;
}
App* uiApp() { return kit().app; }
const ClientConfig* uiConfig() { return kit().config; }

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

bool letterKeyPressed(char letter, bool repeat) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    // GLFW's letter codes are the upper-case ASCII codes.
    return ImGui::IsKeyPressed(GLFW_KEY_A + (letter - 'A'), repeat);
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
// Turkish (ı ş ğ İ are in the latter); then punctuation, the euro sign (the bank's prices),
// arrows, the minus sign and symbols.
const ImWchar textGlyphRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190, 0x21FF, 0x2212, 0x2212, 0x221E, 0x221E, 0x2600, 0x26FF, 0};
const ImWchar symbolGlyphRanges[] = {0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2600, 0x27BF, 0};

// Design sizes the two faces are also baked at (times the UI scale), so that
// pushUiFont only ever scales a baked size down by a small step.
const float ladderSizes[] = {8, 10, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48};
// Larger requests scale the largest baked size up. Both limits keep the atlas
// (about 980 glyphs per size with the symbols) within 4096 x 4096 at UI scale 2.
constexpr float largestBakedPixels = 64.0f;
// Horizontal oversampling only pays off for small text.
constexpr float oversampledBelowPixels = 20.0f;

// One atlas being built, possibly in parts on several threads. Each font file
// is read once and every font entry points into that copy (1.86 would copy the
// whole file per entry); the entries never own the data, the build frees it.
struct AtlasBuild {
    FontSet& set;
    // The parts: fonts go to the least loaded one; the first is the atlas kept.
    std::vector<ImFontAtlas*> parts;
    std::vector<double> load;
    struct File {
        std::vector<unsigned char> bytes;  // empty: unreadable, or not a font
    };
    std::map<std::string, File> files;

    ImFontAtlas* partFor(float px, int oversampleH) {
        const size_t i = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        load[i] += static_cast<double>(px) * px * oversampleH;  // glyph area to rasterise
        return parts[i];
    }
};

// A file that is not a font makes 1.86 fail the whole atlas build (or abort on
// an assertion), so each file is checked here and refused like an unreadable one.
AtlasBuild::File& fontFileData(AtlasBuild& build, const std::string& path) {
    auto [it, added] = build.files.try_emplace(path);
    AtlasBuild::File& file = it->second;
    if (!added) return file;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return file;
    const std::streamoff size = in.tellg();
    if (size < 12 || size > (std::streamoff{1} << 30)) return file;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return file;
    const unsigned char* b = bytes.data();
    const bool knownTag = (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || std::memcmp(b, "true", 4) == 0 ||
                          std::memcmp(b, "OTTO", 4) == 0 || std::memcmp(b, "ttcf", 4) == 0;
    const int offset = knownTag ? stbtt_GetFontOffsetForIndex(b, 0) : -1;
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, b, offset)) return file;
    file.bytes = std::move(bytes);
    return file;
}

// Adds one entry pointing into the shared file data.
ImFont* addFromFile(ImFontAtlas* atlas, AtlasBuild::File& file, float px, ImFontConfig cfg, const ImWchar* ranges) {
    cfg.FontData = file.bytes.data();
    cfg.FontDataSize = static_cast<int>(file.bytes.size());
    cfg.SizePixels = px;
    cfg.GlyphRanges = ranges;
    cfg.FontDataOwnedByAtlas = true;  // false would make 1.86 copy the whole file
    ImFont* font = atlas->AddFont(&cfg);
    atlas->ConfigData.back().FontDataOwnedByAtlas = false;  // the build's, never ImGui's to free
    return font;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One font at pixel size px: the file (with the symbol file merged in), or
// ImGui's built-in font for an empty path. Null when the file cannot be used.
ImFont* addFont(AtlasBuild& build, const std::string& path, const std::string& symbolPath, float px,
                int oversampleH = 2, const ImWchar* ranges = textGlyphRanges) {
    if (path.empty()) {
        ImFontConfig cfg;
        cfg.SizePixels = px;
        ImFont* font = build.partFor(px, 1)->AddFontDefault(&cfg);
        build.set.sources[font] = "ProggyClean.ttf";
        return font;
    }
    AtlasBuild::File& file = fontFileData(build, path);
    if (file.bytes.empty()) return nullptr;
    ImFontAtlas* atlas = build.partFor(px, oversampleH);
    ImFontConfig cfg;
    cfg.OversampleH = oversampleH;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s, %.1fpx", baseName(path).c_str(), static_cast<double>(px));
    ImFont* font = addFromFile(atlas, file, px, cfg, ranges);
    build.set.sources[font] = baseName(path);
    if (!symbolPath.empty()) {
        AtlasBuild::File& symbols = fontFileData(build, symbolPath);
        if (!symbols.bytes.empty()) {
            ImFontConfig merge;
            merge.MergeMode = true;
            merge.OversampleH = oversampleH;
            addFromFile(atlas, symbols, px, merge, symbolGlyphRanges);
        }
    }
    return font;
}

// The face's named fonts plus the ladder sizes not already close to one of them.
std::vector<BakedSize> bakeLadder(AtlasBuild& build, const std::string& path, const std::string& symbolPath,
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
        if (ImFont* f = addFont(build, path, symbolPath, px, px < oversampledBelowPixels ? 2 : 1)) ladder.push_back({px, f});
    }
    std::sort(ladder.begin(), ladder.end(), [](const BakedSize& a, const BakedSize& b) { return a.pixels < b.pixels; });
    return ladder;
}

// Builds every part, the first on this thread and the others each on one of
// its own; false when any fails.
bool buildParts(AtlasBuild& build) {
    std::vector<char> ok(build.parts.size(), 0);
    std::vector<std::thread> workers;
    for (size_t i = 1; i < build.parts.size(); ++i) {
        try {
            workers.emplace_back([&build, &ok, i] { ok[i] = build.parts[i]->Build() ? 1 : 0; });
        } catch (const std::exception&) {
            ok[i] = build.parts[i]->Build() ? 1 : 0;  // no thread to be had: here, after all
        }
    }
    ok[0] = build.parts[0]->Build() ? 1 : 0;
    for (std::thread& w : workers) w.join();
    return std::all_of(ok.begin(), ok.end(), [](char b) { return b != 0; });
}

// Stacks the other parts' pixels under the first one's and moves their fonts
// over, with every texture coordinate moved to where its pixels now lie. The
// parts keep nothing.
bool mergeParts(AtlasBuild& build) {
    ImFontAtlas* into = build.parts[0];
    int height = 0;
    for (ImFontAtlas* part : build.parts) {
        if (!part->TexPixelsAlpha8 || part->TexWidth != into->TexWidth) return false;
        height += part->TexHeight;
    }
    const size_t width = static_cast<size_t>(into->TexWidth);
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(width * static_cast<size_t>(height)));
    int top = 0;
    const auto moveV = [&](float v, int partHeight) {
        return (v * static_cast<float>(partHeight) + static_cast<float>(top)) / static_cast<float>(height);
    };
    for (ImFontAtlas* part : build.parts) {
        std::memcpy(pixels + width * static_cast<size_t>(top), part->TexPixelsAlpha8, width * static_cast<size_t>(part->TexHeight));
        for (ImFont* font : part->Fonts) {
            for (ImFontGlyph& g : font->Glyphs) {
                g.V0 = moveV(g.V0, part->TexHeight);
                g.V1 = moveV(g.V1, part->TexHeight);
            }
            font->ContainerAtlas = into;
            if (part != into) into->Fonts.push_back(font);
        }
        if (part == into) {
            into->TexUvWhitePixel.y = moveV(into->TexUvWhitePixel.y, part->TexHeight);
            for (ImVec4& uv : into->TexUvLines) {
                uv.y = moveV(uv.y, part->TexHeight);
                uv.w = moveV(uv.w, part->TexHeight);
            }
        } else {
            part->Fonts.clear();  // the fonts are the first part's now
        }
        top += part->TexHeight;
    }
    IM_FREE(into->TexPixelsAlpha8);
    into->TexPixelsAlpha8 = pixels;
    into->TexHeight = height;
    into->TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    return true;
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

namespace {

// Fills an empty atlas with the kit's fonts at the UI scale and builds it, in
// `parts` pieces on as many threads; ImGui's built-in font when the files give
// none or the build fails. Touches no ImGui context, so it may run on a worker.
// False when the files' build failed.
bool buildAtlas(ImFontAtlas* atlas, FontSet& set, float scale, const UiFontFiles& files, int parts) {
    std::vector<ImFontAtlas*> extra;
    for (int i = 1; i < parts; ++i) extra.push_back(IM_NEW(ImFontAtlas)());
    AtlasBuild build{set, {atlas}, {}, {}};
    build.parts.insert(build.parts.end(), extra.begin(), extra.end());
    build.load.assign(build.parts.size(), 0.0);
    for (ImFontAtlas* part : build.parts) {
        part->TexDesiredWidth = 4096;
        part->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        // The mouse cursors and the line textures are baked once, in the atlas kept.
        if (part != atlas) part->Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
    }

    const std::string regularFile = firstExistingFile(files.regular);
    std::string boldFile = firstExistingFile(files.bold);
    if (boldFile.empty()) boldFile = regularFile;
    const std::string symbolFile = firstExistingFile(files.symbols);
    std::string verdanaFile = firstExistingFile(files.verdana);
    if (verdanaFile.empty()) verdanaFile = regularFile;
    std::string verdanaBoldFile = firstExistingFile(files.verdanaBold);
    if (verdanaBoldFile.empty()) verdanaBoldFile = boldFile;

    UiFonts& f = set.fonts;
    f.regular = addFont(build, regularFile, symbolFile, 14.0f * scale);
    f.bold = addFont(build, boldFile, symbolFile, 13.0f * scale);
    f.title = addFont(build, boldFile, symbolFile, 20.0f * scale);
    f.small = addFont(build, regularFile, symbolFile, 11.5f * scale);
    f.verdana = addFont(build, verdanaFile, symbolFile, 10.0f * scale);
    f.verdanaBold = addFont(build, verdanaBoldFile, symbolFile, 10.0f * scale);
    set.regularLadder = bakeLadder(build, regularFile, symbolFile, {{14.0f * scale, f.regular}, {11.5f * scale, f.small}}, scale);
    set.boldLadder = bakeLadder(build, boldFile, symbolFile, {{13.0f * scale, f.bold}, {20.0f * scale, f.title}}, scale);
    set.regularFile = regularFile.empty() ? "ImGui-Default" : regularFile;
    // Parts left without a font would only add an empty strip.
    for (size_t i = build.parts.size(); i-- > 1;)
        if (build.parts[i]->ConfigData.empty()) build.parts.erase(build.parts.begin() + static_cast<std::ptrdiff_t>(i));

    bool built = buildParts(build);
    // The glyphs are in the parts' pixels now: the font files and the per-font
    // settings are not needed again (a rebuild reads the files anew).
    for (ImFontAtlas* part : build.parts) part->ClearInputData();
    if (built && build.parts.size() > 1) built = mergeParts(build);
    for (ImFontAtlas* part : extra) IM_DELETE(part);  // with its fonts unless they moved
    build.files.clear();

    if (!built) {
        atlas->Clear();
        set = FontSet{};
        ImFontConfig cfg;
        cfg.SizePixels = 14.0f * scale;
        ImFont* fallback = atlas->AddFontDefault(&cfg);
        set.sources[fallback] = "ProggyClean.ttf";
        set.defaultFont = fallback;
        set.regularFile = "ImGui-Default";
        atlas->Build();
        atlas->ClearInputData();
    } else {
        set.defaultFont = f.regular;
    }
    return built;
}

// The fonts of a built atlas become the current context's (outside a frame).
void installFonts(FontSet&& set, float scale, bool built) {
    if (!built) logError("Schriftatlas konnte nicht erstellt werden - ImGui-Default");
    ImGui::GetIO().FontDefault = set.defaultFont;
    const std::string chosen = set.regularFile;
    fontSet() = std::move(set);
    applyStyle(scale);
    logInfo("Ordel-Schrift: " + chosen);
}

}  // namespace

void clearFontAtlas() {
    if (!ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    fontSet() = FontSet{};  // every ImFont* died with Clear(), and the file data the atlas owned
    atlas->TexDesiredWidth = 4096;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
}

bool bakeFace(BakedFace& face, const std::string& file, const std::vector<float>& pixels, const ImWchar* ranges) {
    face = BakedFace{};
    if (!ImGui::GetCurrentContext()) return false;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    AtlasBuild build{fontSet(), {atlas}, {0.0}, {}};
    // Checked once before anything is added, so a refused file leaves the atlas as it was.
    if (!file.empty() && fontFileData(build, file).bytes.empty()) return false;
    const int firstEntry = atlas->ConfigData.Size;
    face.file = file;
    for (float px : pixels) {
        if (!(px > 0.0f)) continue;
        const bool taken = std::any_of(face.sizes.begin(), face.sizes.end(),
                                       [&](const std::pair<float, ImFont*>& s) { return std::abs(s.first - px) < 0.01f; });
        if (taken) continue;
        if (ImFont* f = addFont(build, file, "", px, px < oversampledBelowPixels ? 2 : 1, ranges ? ranges : textGlyphRanges))
            face.sizes.emplace_back(px, f);
    }
    std::sort(face.sizes.begin(), face.sizes.end(),
              [](const std::pair<float, ImFont*>& a, const std::pair<float, ImFont*>& b) { return a.first < b.first; });
    // The caller builds the atlas later, so the atlas takes one copy of the file:
    // owned by the face's first entry, shared by the others.
    if (!file.empty() && atlas->ConfigData.Size > firstEntry) {
        const std::vector<unsigned char>& bytes = build.files[file].bytes;
        void* owned = IM_ALLOC(bytes.size());
        std::memcpy(owned, bytes.data(), bytes.size());
        for (int i = firstEntry; i < atlas->ConfigData.Size; ++i) {
            atlas->ConfigData[i].FontData = owned;
            atlas->ConfigData[i].FontDataOwnedByAtlas = i == firstEntry;
        }
    }
    return !face.sizes.empty();
}

void rebuildUiFonts(float scale, const UiFontFiles& files) {
    kit().uiScale = scale;
    if (!ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    clearFontAtlas();
    FontSet set;
    // One thread: other threads' allocations would race on the context's counters.
    const bool built = buildAtlas(atlas, set, scale, files, 1);
    installFonts(std::move(set), scale, built);
}

struct PreparedUiFonts {
    float scale = 1.0f;
    ImFontAtlas* atlas = nullptr;  // ours until adopted
    FontSet set;
    bool built = false;
    ~PreparedUiFonts() {
        if (atlas) IM_DELETE(atlas);
    }
};

void PreparedUiFontsDeleter::operator()(PreparedUiFonts* fonts) const { delete fonts; }

PreparedUiFontsPtr prepareUiFonts(float scale, const UiFontFiles& files, int threads) {
    PreparedUiFontsPtr fonts(new PreparedUiFonts);
    fonts->scale = scale;
    fonts->atlas = IM_NEW(ImFontAtlas)();
    // Parts on up to four threads; the window opens on another meanwhile.
    const int parts = threads > 0 ? threads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 4);
    fonts->built = buildAtlas(fonts->atlas, fonts->set, scale, files, parts);
    return fonts;
}

float preparedUiScale(const PreparedUiFonts& fonts) { return fonts.scale; }

void adoptUiFonts(PreparedUiFontsPtr fonts) {
    if (!fonts) return;
    kit().uiScale = fonts->scale;
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return;
    // The context owns its atlas and deletes it at its end: the prepared one takes its place.
    if (context->FontAtlasOwnedByContext) IM_DELETE(context->IO.Fonts);
    context->IO.Fonts = fonts->atlas;
    context->FontAtlasOwnedByContext = true;
    fonts->atlas = nullptr;
    installFonts(std::move(fonts->set), fonts->scale, fonts->built);
}

// [SECTION] Font stack (the 1.86 adaptation)
//
// 1.86 computes the current font size from ImFont::Scale when a font becomes
// current (push, pop, NewFrame) and never reads Scale again while drawing. So
// a push sets Scale just for the moment of the push, and a pop re-applies the
// size of the push below it, because PopFont recomputes from Scale 1.

namespace {

void syncPushed() {
    FontSet& set = fontSet();
    const size_t imguiDepth = static_cast<size_t>(GImGui->FontStack.Size);
    if (set.pushed.size() > imguiDepth) set.pushed.resize(imguiDepth);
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
    fontSet().pushed.push_back({font, pixels});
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
    const FontSet& set = fontSet();
    const float pixels = std::max(6.0f, kit().contentScale * designSize);
    pushAt(ladderFont(bold ? set.boldLadder : set.regularLadder, pixels), pixels);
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
    std::vector<PushedFont>& pushed = fontSet().pushed;
    syncPushed();
    // A plain ImGui::PushFont on top of ours is popped without touching our record.
    const bool topIsOurs = !pushed.empty() && pushed.size() == static_cast<size_t>(GImGui->FontStack.Size);
    ImGui::PopFont();
    if (topIsOurs) pushed.pop_back();
    const ImGuiContext& g = *GImGui;
    if (pushed.empty() || g.FontStack.Size != static_cast<int>(pushed.size())) return;
    const PushedFont& below = pushed.back();
    if (g.FontStack.back() == below.font && std::abs(currentPixels() - below.pixels) > 1e-4f)
        makeCurrentAt(below.font, below.pixels, false);
}

float fontSize() { return ImGui::GetFontSize(); }
