#pragma once
// The user-interface kit's shared state: fonts, the UI and content scales,
// the page skin and the App registered for asset paths. Main thread only.
//
// Dear ImGui 1.86 has no per-push font size. The kit hides that: it bakes the
// regular and bold faces at a ladder of sizes and scales the nearest larger
// one around each push, so pushUiFont/pushFont/popFont/fontSize behave as if
// any pixel size could be pushed. Callers never touch ImFont::Scale.

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class App;
struct ClientConfig;

struct UiFonts {
    ImFont* regular = nullptr;      // regular face, 14
    ImFont* bold = nullptr;         // bold face, 13
    ImFont* title = nullptr;        // bold face, 20
    ImFont* small = nullptr;        // regular face, 11.5
    ImFont* verdana = nullptr;      // 10
    ImFont* verdanaBold = nullptr;  // 10
};

// The current ImGui context's fonts: each context has its own, gone with it.
UiFonts& uiFonts();
// The base name of the file a font of the current context was baked from
// ("ProggyClean.ttf" for ImGui's built-in one), "" for a font not the kit's.
std::string uiFontFile(const ImFont* font);

float uiScale();
float contentScale();
// No clamping here: callers clamp.
void setContentScale(float scale);

void setDarkSkin(bool dark);
bool darkSkin();

// Registers the App whose configuration maps asset paths. Defined by the shell
// (app/App.cpp), which hands registerUiApp the App and its configuration, so
// that the kit never needs the App's definition.
void setUiApp(App& app);
void registerUiApp(App& app, const ClientConfig& config);
// Forgets the App when it is the registered one (the App's destructor calls it).
void clearUiApp(const App& app);
// The registered App, or null before setUiApp.
App* uiApp();
// The registered App's configuration, or null before setUiApp.
const ClientConfig* uiConfig();

// Pushes the bold or regular face at max(6, content scale x size) pixels.
void pushUiFont(float designSize, bool bold);
// Pushes the font at the size it was added with; null keeps the current font
// and size, so the matching popFont stays balanced.
void pushFont(ImFont* font);
// Pushes the font scaled to exactly pixels (at least 1); null scales the
// current font. Paired with popFont.
void pushFontAt(ImFont* font, float pixels);
void popFont();
// The current font size in pixels, as pushed.
float fontSize();

// ---- Faces baked at chosen sizes: a program's own font set (the launcher's)
// beside the kit's ladder, pushed through the same 1.86 adaptation.

struct BakedFace {
    std::string file;  // "" for ImGui's built-in font
    // Baked pixel sizes, smallest first; empty when nothing could be baked.
    std::vector<std::pair<float, ImFont*>> sizes;
};

// Empties the font atlas and forgets every font the kit handed out (outside a frame).
void clearFontAtlas();
// Adds file ("" = the built-in font) to the atlas at each pixel size; the
// caller builds the atlas afterwards. ranges (static storage) defaults to the
// kit's text ranges. False, with nothing added, when the file is missing or
// not a usable font.
bool bakeFace(BakedFace& face, const std::string& file, const std::vector<float>& pixels,
              const ImWchar* ranges = nullptr);
// Pushes the smallest baked size at or above pixels (else the largest),
// scaled to exactly that size; a face without sizes pushes the current font.
// Paired with popFont.
void pushFaceAt(const BakedFace& face, float pixels);

// 0xRRGGBB and alpha 0..255 to ImGui's packed colour (alpha in the top byte, then blue, green, red).
ImU32 rgbColor(uint32_t rgb, int alpha = 255);

// F1..F12 (n = 1..12) went down this frame; with repeat, held keys repeat at
// ImGui's rate. Other n give false.
bool functionKeyPressed(int n, bool repeat = true);

// The first path that exists (file, folder or link), else "".
std::string firstExistingFile(const std::vector<std::string>& paths);

// Candidate font files per role, best first. An empty list (after the
// fallbacks below) means ImGui's built-in font.
struct UiFontFiles {
    std::vector<std::string> regular;
    std::vector<std::string> bold;         // falls back to the regular choice
    std::vector<std::string> symbols;      // none found: no symbol font
    std::vector<std::string> verdana;      // falls back to the regular choice
    std::vector<std::string> verdanaBold;  // falls back to the bold choice
};

// The game's own fonts under the asset root first, then this system's fonts.
UiFontFiles uiFontCandidates(const ClientConfig& config);

// Rebuilds the font atlas and the ImGui style at the UI scale (outside an
// ImGui frame) and logs the font choice. The caller re-uploads the atlas
// texture to its renderer afterwards.
void rebuildUiFonts(float uiScale, const ClientConfig& config);
void rebuildUiFonts(float uiScale, const UiFontFiles& files);

// An atlas built away from any ImGui context: the App builds it on a worker
// while the window opens. The thread that started it makes no ImGui calls until
// the worker is done (ImGui counts its allocations in the current context).
struct PreparedUiFonts;
struct PreparedUiFontsDeleter {
    void operator()(PreparedUiFonts* fonts) const;
};
using PreparedUiFontsPtr = std::unique_ptr<PreparedUiFonts, PreparedUiFontsDeleter>;
// The atlas is built in parts on `threads` threads (0: as the machine's cores allow).
PreparedUiFontsPtr prepareUiFonts(float uiScale, const UiFontFiles& files, int threads = 0);
float preparedUiScale(const PreparedUiFonts& fonts);
// Makes a prepared atlas the current context's, as rebuildUiFonts would have
// built it (outside an ImGui frame; the caller uploads the atlas texture).
void adoptUiFonts(PreparedUiFontsPtr fonts);
