// [SECTION] State and news
// [SECTION] Background, pictures and headings
// [SECTION] Progress rows and main button
// [SECTION] Top bar and window drag
// [SECTION] Frame
#include "launcher/LauncherScreen.h"

#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "launcher/ClientStart.h"
#include "launcher/LauncherWidgets.h"
#include "launcher/SettingsDialog.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

// [SECTION] State and news

LauncherState makeLauncherState(const fs::path& directory) {
    LauncherState state;
    state.directory = directory;
    // Comes first because the settings read and the patcher below both take values from
    // state.config.
    state.config = loadClientConfig(platform::pathToUtf8(directory / "config" / "client_settings.json"));
    state.installDir = directory / "data" / "public";
    std::error_code ignored;
    fs::create_directories(state.installDir, ignored);
    state.settingsPath = directory / "config" / "launcher_settings.json";
    state.indexPath = directory / "data" / "patch_index.json";
    state.settings = readLauncherSettings(state.settingsPath, state.config.language);
    // Gives the board its default content, so the frames drawn before pollNews() has a reply have
    // something to show.
    defaultNewsBoard(state.board);
    // Built last because it takes the addresses and paths set above. Nothing runs yet:
    // runLauncher() calls start() once the window is up.
    state.patcher = std::make_unique<Patcher>(state.config.api_base, state.config.web_base, state.installDir, state.indexPath);
    return state;
}

// The language is read at the moment of the call, so a later change of language needs another
// request to reach the news. The reply is picked up by pollNews().
void requestNews(LauncherState& state) { state.newsRequest = Http::getAsync(newsUrl(state.config.api_base, state.settings.language)); }

void pollNews(LauncherState& state) {
    // The future is valid only from requestNews() until get() below, so each reply is handled
    // once. drawNewsArea() uses the same test to tell that news is still loading.
    if (!state.newsRequest.valid()) return;
    // A wait of zero seconds only asks whether the reply is there; a longer one would hold up the
    // frame loop, which calls this on every pass.
    if (state.newsRequest.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    HttpResponse reply;
    try {
        // get() rethrows whatever the request's task threw. The catch turns that into a reply with
        // an error text, so it takes the same path as a failed request.
        reply = state.newsRequest.get();
    } catch (...) {
        reply.error = "Anfrage fehlgeschlagen";
    }
    // Only a 2xx status without an error counts: 200 is parsed, while 304 or 404 leads to the
    // default board with a notice.
    if (reply.error.empty() && reply.status >= 200 && reply.status <= 299) {
        state.board = parseNewsBoard(reply.body);
    } else {
        defaultNewsBoard(state.board);
        // Set after the defaults are filled in, so that they cannot overwrite it.
        state.board.notice = "News nicht ladbar.";
    }
}

void stopLauncherWork(LauncherState& state) {
    // From here on the patcher is null, which readProgress() and the main button both check for.
    state.patcher.reset();
    // Waits without get(), so the reply or a stored exception is simply dropped. runLauncher()
    // calls Http::cancelAll() beforehand so that this wait does not last until the request's time
    // limit.
    if (state.newsRequest.valid()) state.newsRequest.wait();
    state.newsRequest = {};
}

const char* languageName(const std::string& code) {
    if (code == "en") return "English";
    if (code == "fr") return "Francais";
    if (code == "es") return "Espanol";
    // Every other code ends here, "de" as well as an empty or unknown one, so the result is never
    // null.
    return "Deutsch";
}

namespace {

// [SECTION] Background, pictures and headings

// Screen geometry of one frame, in pixels.
struct Layout {
    // s is pixels per design unit, W and H the display size, L, T, R and B the edges of the framed
    // panel, and N the right edge of the news column.
    float s, W, H, L, T, R, B, N;
    float column;  // left edge of the news column and the progress rows
};

Layout layoutFor(ImVec2 display) {
    Layout g{};
    // drawLauncherFrame() must have set the scale for this display size before, or the edges would
    // mix two sizes.
    g.s = launcherUiScale;
    g.W = display.x;
    g.H = display.y;
    g.L = 22 * g.s;
    g.T = 18 * g.s;
    g.R = g.W - 22 * g.s;
    g.B = g.H - 16 * g.s;
    // The smaller bound wins. At 1080 pixels and scale 1, R is 1058, the bounds are 758 and 626.4,
    // and the news ends at 626.4.
    g.N = std::min(g.R - 300 * g.s, 0.58f * g.W);
    g.column = g.L + 36 * g.s;
    return g;
}

void drawBackdrop(ImDrawList* dl, const Layout& g) {
    const float s = g.s;
    // The draw list paints in call order, so the base fill comes first and the translucent layers
    // tint what lies below them.
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(g.W, g.H), rgbToColor(0x120804));
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(g.W, g.H), rgbToColor(0x3A1408, 0.35f));
    dl->AddCircleFilled(ImVec2(0.78f * g.W, 0.42f * g.H), 280 * s, rgbToColor(0x6A3010, 0.28f), 64);
    dl->AddRectFilled(ImVec2(g.L, g.T), ImVec2(g.R, g.B), rgbToColor(0x140806, 0.82f), 6 * s);
    // The lower bound keeps the frame one pixel thick once the scale falls below about 0.83.
    dl->AddRect(ImVec2(g.L, g.T), ImVec2(g.R, g.B), rgbToColor(0x8A6844), 6 * s, 0, std::max(1.2f * s, 1.0f));
    dl->AddRect(ImVec2(g.L + 4 * s, g.T + 4 * s), ImVec2(g.R - 4 * s, g.B - 4 * s), rgbToColor(0xC4A46A, 0.28f), 4 * s, 0, 1.0f);
}

struct Pictures {
    const UiTexture* logo = nullptr;  // null while the picture has no texture
    ImVec2 logoMin, logoMax;
    const UiTexture* gladiator = nullptr;
    ImVec2 gladiatorMin, gladiatorMax;
};

const UiTexture* usable(const UiTexture& texture) {
    // The pointer refers to the caller's texture, not to a copy, so that texture must outlive its
    // use. Refusing zero sizes also keeps the aspect divisions in placePictures() and
    // drawContained() from dividing by zero.
    return texture.id && texture.width > 0 && texture.height > 0 ? &texture : nullptr;
}

Pictures placePictures(const LauncherState& state, const Layout& g) {
    const float s = g.s;
    Pictures p;
    p.logo = usable(loadTexture(platform::pathToUtf8(state.installDir / "assets/images/newlogo.png")));
    p.gladiator = usable(loadTexture(platform::pathToUtf8(state.installDir / "assets/ordel-reference/gladiator-torvan.png")));

    const float boxW = 360 * s;
    const float boxX = g.R - 64 * s - boxW;
    // The box is 360 units wide and takes the logo's aspect: a 720 x 360 picture gives a height of
    // 180. Without a logo, 160 units stay reserved.
    const float boxH = p.logo ? boxW * static_cast<float>(p.logo->height) / static_cast<float>(p.logo->width) : 160 * s;
    const float boxTop = g.B - 8 * s - boxH;
    p.logoMin = ImVec2(boxX, boxTop);
    p.logoMax = ImVec2(boxX + boxW, boxTop + boxH);

    // The height is what the logo box leaves free above it, but at least 80 units. At 1080 x 640
    // without a logo, boxTop is 456 and T is 18, so h is 430.
    const float h = std::max(boxTop - (g.T + 8 * s), 80 * s);
    // A width is worked out even without a picture, because drawLauncherFrame() places its fade by
    // gladiatorMin.x either way.
    const float w = p.gladiator ? h * static_cast<float>(p.gladiator->width) / static_cast<float>(p.gladiator->height) : 0.66f * h;
    const float x = boxX + (boxW - w) * 0.5f;
    p.gladiatorMin = ImVec2(x, g.T + 60 * s);
    // The top sits 60 units below T but h allowed for only 8, so the picture normally reaches 52
    // units into the logo box; the logo is drawn later and lies over it.
    p.gladiatorMax = ImVec2(x + w, g.T + 60 * s + h);
    return p;
}

// Fitted inside the box with its aspect kept, centred.
void drawContained(ImDrawList* dl, const UiTexture& texture, ImVec2 min, ImVec2 max) {
    const float boxW = max.x - min.x, boxH = max.y - min.y;
    // The smaller ratio makes both sides fit. A 200 x 100 picture in a 360 x 300 box gets min(1.8,
    // 3) = 1.8, is drawn 360 x 180 and leaves 60 pixels above and below.
    const float scale = std::min(boxW / static_cast<float>(texture.width), boxH / static_cast<float>(texture.height));
    const float w = static_cast<float>(texture.width) * scale, h = static_cast<float>(texture.height) * scale;
    const ImVec2 at(min.x + (boxW - w) * 0.5f, min.y + (boxH - h) * 0.5f);
    dl->AddImage(texture.id, at, ImVec2(at.x + w, at.y + h));
}

// Heading, sub-heading and lead; returns the top of the news area.
float drawHeadings(ImDrawList* dl, const LauncherState& state, const Layout& g) {
    const float s = g.s;
    pushLauncherFont(headingFont(), 34);
    // Read while the font is pushed and kept, because the next line's position needs it after
    // popFont().
    const float headingSize = fontSize();
    drawText(dl, ImVec2(g.column, g.T + 46 * s), rgbToColor(0xF4EADC), "Letzte News");
    popFont();

    const float y1 = g.T + 46 * s + headingSize + 14 * s;
    pushLauncherFont(fontBold, 11);
    const float subSize = fontSize();
    drawText(dl, ImVec2(g.column, y1), rgbToColor(0xD7B56A), "SERVER VELMORA");
    const float ruleY = y1 + 0.55f * subSize;
    // Has to come before popFont(): textWidth() must measure with the font the text was drawn in,
    // or the rule would start at the wrong place.
    dl->AddLine(ImVec2(g.column + textWidth("SERVER VELMORA") + 12 * s, ruleY), ImVec2(g.N, ruleY), rgbToColor(0x8A6840, 0.7f), 1.0f);
    popFont();

    const float y2 = y1 + subSize + 10 * s;
    pushLauncherFont(fontRegular, 14);
    const float leadSize = fontSize();
    drawText(dl, ImVec2(g.column, y2), rgbToColor(0xD7C6AE),
             state.board.lead.empty() ? std::string("Neuigkeiten und Ereignisse auf dem Server.") : state.board.lead);
    popFont();

    const float y3 = y2 + leadSize + 10 * s;
    dl->AddLine(ImVec2(g.column, y3), ImVec2(g.N, y3), rgbToColor(0xC9A962, 0.45f), 1.0f);
    // With font sizes of 34, 11 and 14 at scale 1 and T at 18, y1 is 112, y2 is 133, y3 is 157 and
    // the news starts at 167.
    return y3 + 10 * s;
}

void drawNewsArea(ImDrawList* dl, const LauncherState& state, const Layout& g, float top) {
    const float s = g.s;
    // The progress rows start 148 units above B, so this leaves a gap of 8 units.
    const float bottom = g.B - 156 * s;
    const NewsBoard& board = state.board;
    if (!board.loaded) {
        pushLauncherFont(fontRegular, 13);
        // A running request comes before an old notice; once pollNews() has taken the reply, the
        // notice or the plain line shows.
        const std::string line = state.newsRequest.valid() ? "Lade News …" : board.notice.empty() ? "Keine News." : board.notice;
        drawText(dl, ImVec2(g.column, top), rgbToColor(0xA89078), line);
        popFont();
        return;
    }
    // Two equal columns with 8 units between them. With column at 58 and N at 626.4, each is 280.2
    // wide: 58 to 338.2 and 346.2 to 626.4.
    const float width = (g.N - g.column - 8 * s) * 0.5f;
    drawNewsEntries("##news", board.news_h.empty() ? std::string("News") : board.news_h, board.news, ImVec2(g.column, top),
                    ImVec2(g.column + width, bottom));
    drawNewsEntries("##changelog", board.changelog_h.empty() ? std::string("Changelog") : board.changelog_h, board.changelog,
                    ImVec2(g.column + width + 8 * s, top), ImVec2(g.N, bottom));
}

// [SECTION] Progress rows and main button

struct Progress {
    float first = 0.0f;
    float second = 0.0f;
    std::string text;
    // The defaults describe a launcher at work, so the phases before the end leave the button as
    // it is, labelled to wait and disabled.
    const char* button = "Bitte warten";
    bool enabled = false;
};

// A whole below 1 gives 0 instead of a division by zero, as long as the totals are not known yet.
// The result is not capped at 1.
float ratio(double part, double whole) { return whole < 1.0 ? 0.0f : static_cast<float>(part / whole); }

std::string fileNamePart(const std::string& path) {
    // Both separators count, so "maps/a.bin" and "maps\a.bin" each give "a.bin".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Progress readProgress(const LauncherState& state) {
    Progress p;
    const Patcher* patcher = state.patcher.get();
    // A missing patcher counts as Idle, so the later cases can use the pointer unchecked; only the
    // Idle and Connecting branch has to test it.
    const PatchState phase = patcher ? patcher->currentState() : PatchState::Idle;
    switch (phase) {
    case PatchState::Idle:
    case PatchState::Connecting:
        p.text = patcher ? patcher->status() : std::string();
        if (p.text.empty()) p.text = "…";
        break;
    case PatchState::Checking:
        p.first = p.second = ratio(patcher->filesChecked.load(), patcher->filesTotal.load());
        p.text = "Prüfe Dateien";
        break;
    case PatchState::Downloading: {
        // Failed files count as dealt with, so the bar still reaches its end: 6 done and 2 failed
        // of 10 gives 0.8.
        p.first = ratio(patcher->filesDone.load() + patcher->failures.load(), patcher->filesToLoad.load());
        const auto toLoad = static_cast<double>(patcher->bytesToLoad.load());
        // With no byte total to divide by, the second bar follows the file count.
        p.second = toLoad < 1.0 ? p.first : static_cast<float>(static_cast<double>(patcher->bytesDone.load()) / toLoad);
        p.text = "Update";
        break;
    }
    case PatchState::UpToDate:
        p.first = p.second = 1.0f;
        p.text = platform::kClientExecutableName;
        p.button = "Spielen";
        p.enabled = true;
        break;
    case PatchState::Failed:
        p.text = patcher->status();
        p.button = "Erneut prüfen";
        p.enabled = true;
        break;
    }
    if (patcher) {
        // These two overrides go from weak to strong: the current file replaces the phase's text,
        // and a start error replaces both.
        if (const std::string file = patcher->currentFile(); !file.empty()) p.text = fileNamePart(file);
    }
    if (!state.startError.empty()) p.text = state.startError;
    return p;
}

void play(LauncherState& state, const LauncherWindowOps& window) {
    const LauncherSettings& s = state.settings;
    // Saved before the start because the client gets volumes and language only through the file,
    // not through its switches.
    writeLauncherSettings(s, state.settingsPath);
    std::string error;
    if (!startClient(state.directory, s.fullscreen, s.vulkan, s.graphics, s.dlss, s.showFps, error)) {
        // readProgress() shows this in the progress rows. The window stays open, so the player can
        // try again.
        state.startError = error;
        logWarn("[launcher] " + error);
        return;
    }
    std::string line = "[launcher] Client gestartet grafik=" + normalizePreset(s.graphics);
    if (s.showFps) line += " fps";
    if (s.fullscreen) line += " (Vollbild)";
    if (s.vulkan) line += " (Vulkan)";
    logInfo(line);
    // The handler from glfwWindowOps() only sets GLFW's close flag, so this frame is still drawn
    // to its end before the loop stops.
    if (window.close) window.close();
}

void drawProgressAndButton(ImDrawList* dl, LauncherState& state, const Layout& g, const LauncherWindowOps& window) {
    const float s = g.s;
    Progress p = readProgress(state);
    WidgetContext context;
    context.drawList = dl;
    context.textColour = rgbToColor(0xA89078);
    // Only the text is moved out; p.button and p.enabled are still needed below.
    context.rowText = std::move(p.text);
    context.left = g.column;
    context.right = g.N;
    float y = g.B - 148 * s;
    drawProgressPanel(context, &y, p.first, 0x6B4E12, 0xC4A05A);
    drawProgressPanel(context, &y, p.second, 0x8A6418, 0xF0D48A);

    // Centred between column and N: with 58 and 626.4 at scale 1, the 210 wide button starts at
    // 237.2.
    const ImVec2 at(g.column + (g.N - g.column - 210 * s) * 0.5f, g.B - 58 * s);
    if (!drawMainButton(p.button, at, ImVec2(210 * s, 42 * s), p.enabled)) return;
    // The label decides the action, so it must match the one readProgress() sets for UpToDate; any
    // other enabled label starts a new patch run. The string_view compares the characters, where
    // two plain pointers would compare addresses.
    if (std::string_view(p.button) == "Spielen") {
        play(state, window);
    } else if (state.patcher) {
        // Left in place, the old error would hide the texts of the new run.
        state.startError.clear();
        state.patcher->start();
    }
}

// [SECTION] Top bar and window drag

void drawTopBar(ImDrawList* dl, LauncherState& state, const Layout& g, const LauncherWindowOps& window, float& gearX) {
    const float s = g.s;
    const float y = g.T + 14 * s;

    // Handed back to the caller as well: dragWindow() takes it as the right end of the area the
    // window can be dragged by.
    gearX = g.R - 250 * s;
    // Shared by the gear, language and close buttons, so each one's colour has to be taken before
    // the next button's call.
    bool hovered = false;
    if (invisibleButtonAt("##gear", ImVec2(gearX, y), ImVec2(22 * s, 22 * s), &hovered)) state.settingsOpen = !state.settingsOpen;
    const ImU32 gearColour = hovered ? rgbToColor(0xF0D48A) : rgbToColor(0xD7C6AE);
    dl->AddCircle(ImVec2(gearX + 11 * s, y + 11 * s), 7 * s, gearColour, 12, 1.4f * s);
    dl->AddCircleFilled(ImVec2(gearX + 11 * s, y + 11 * s), 2.2f * s, gearColour);

    const float x = gearX + 30 * s;
    pushLauncherFont(fontRegular, 13);
    const char* name = languageName(state.settings.language);
    // Measured with the font pushed above. The 44 extra units hold the globe to the left of the
    // text and the arrow to its right.
    const float w = textWidth(name) + 44 * s;
    if (invisibleButtonAt("##lang", ImVec2(x, y), ImVec2(w, 22 * s), &hovered)) state.languageMenuOpen = !state.languageMenuOpen;
    const ImU32 globe = rgbToColor(0xD7C6AE);
    dl->AddCircle(ImVec2(x + 9 * s, y + 11 * s), 6 * s, globe, 16, 1.1f * s);
    dl->AddLine(ImVec2(x + 3 * s, y + 11 * s), ImVec2(x + 15 * s, y + 11 * s), globe, 1.1f * s);
    drawText(dl, ImVec2(x + 22 * s, y + (22 * s - fontSize()) * 0.5f), hovered ? rgbToColor(0xF0D48A) : rgbToColor(0xF4EADC), name);
    dl->AddTriangleFilled(ImVec2(x + w - 10 * s, y + 9 * s), ImVec2(x + w - 4 * s, y + 9 * s), ImVec2(x + w - 7 * s, y + 14 * s),
                          rgbToColor(0xA89078));
    popFont();

    WidgetContext context;
    context.drawList = dl;
    context.textColour = rgbToColor(0xF4EADC);
    // The button call stands first in the condition, so the button is drawn even when no handler
    // is set.
    if (drawTitleBarButton(context, "##min", ImVec2(g.R - 108 * s, y), "—") && window.iconify) window.iconify();
    if (drawTitleBarButton(context, "##max", ImVec2(g.R - 76 * s, y), "□") && window.toggleMaximize) window.toggleMaximize();

    const float cx = g.R - 44 * s;
    if (invisibleButtonAt("##close", ImVec2(cx, y), ImVec2(26 * s, 20 * s), &hovered) && window.close) window.close();
    const ImU32 cross = hovered ? rgbToColor(0xF0D48A) : rgbToColor(0xF4EADC);
    const ImVec2 c(cx + 13 * s, y + 10 * s);
    const float h = 5 * s;
    dl->AddLine(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), cross, 1.6f * s);
    dl->AddLine(ImVec2(c.x - h, c.y + h), ImVec2(c.x + h, c.y - h), cross, 1.6f * s);

    if (state.languageMenuOpen) drawLanguageMenu(state, ImVec2(x, y));
}

// The screen position of the cursor: the window's position plus GLFW's cursor position in it.
bool screenCursor(const LauncherWindowOps& window, int& wx, int& wy, int& cx, int& cy) {
    if (!window.windowPos || !window.cursorPos) return false;
    double x = 0.0, y = 0.0;
    window.windowPos(wx, wy);
    window.cursorPos(x, y);
    // Converting an infinite or NaN value to int is undefined, so such a position counts as
    // unknown.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // floor() rather than a plain cast, which rounds towards zero: a cursor at -0.5, just outside
    // the left edge, must give -1 and not 0.
    cx = wx + static_cast<int>(std::floor(x));
    cy = wy + static_cast<int>(std::floor(y));
    return true;
}

void dragWindow(LauncherState& state, const Layout& g, const LauncherWindowOps& window, float gearX) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    int wx = 0, wy = 0, cx = 0, cy = 0;
    // A drag starts only on the click itself, above T + 42 units, left of the gear and on no
    // widget. The hover test knows only widgets already submitted, so this runs after the rest of
    // the layer is drawn.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() && mouse.y < g.T + 42 * g.s &&
        mouse.x < gearX && screenCursor(window, wx, wy, cx, cy)) {
        state.dragging = true;
        // The grip point inside the window stays fixed. With the window at (400, 250) and the
        // cursor at (500, 300) the offset is (100, 50); a cursor at (520, 310) then puts the
        // window at (420, 260).
        state.dragOffsetX = cx - wx;
        state.dragOffsetY = cy - wy;
    }
    if (!state.dragging) return;
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        state.dragging = false;
        return;
    }
    // Works in screen coordinates because the cursor's position inside the window shifts with
    // every move of the window itself.
    if (screenCursor(window, wx, wy, cx, cy) && window.moveWindow) window.moveWindow(cx - state.dragOffsetX, cy - state.dragOffsetY);
}

}  // namespace

// [SECTION] Frame

void drawLauncherFrame(LauncherState& state, const LauncherWindowOps& window) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The width alone sets the scale, and a display without width gets 1. It must be set before
    // layoutFor() and the drawing below, which all read it.
    launcherUiScale = display.x > 0.0f ? display.x / 1080.0f : 1.0f;
    ImGui::GetStyle().ScrollbarSize = 8 * launcherUiScale;
    const Layout g = layoutFor(display);

    // The flag keeps a click on this full-size layer from raising it above other windows such as
    // the settings dialog.
    ImDrawList* dl = beginDisplayLayer("##launcher", ImGuiWindowFlags_NoBringToFrontOnFocus);

    drawBackdrop(dl, g);
    const Pictures pictures = placePictures(state, g);
    if (pictures.gladiator) dl->AddImage(pictures.gladiator->id, pictures.gladiatorMin, pictures.gladiatorMax);
    // Fades the picture's left edge into the panel: the panel's colour on the left corners runs
    // out to full transparency 70 units further right.
    dl->AddRectFilledMultiColor(ImVec2(pictures.gladiatorMin.x, g.T + 6 * g.s), ImVec2(pictures.gladiatorMin.x + 70 * g.s, g.B - 6 * g.s),
                                rgbToColor(0x140806, 0.82f), rgbToColor(0x140806, 0.0f), rgbToColor(0x140806, 0.0f),
                                rgbToColor(0x140806, 0.82f));
    const float newsTop = drawHeadings(dl, state, g);
    drawNewsArea(dl, state, g, newsTop);
    drawProgressAndButton(dl, state, g, window);
    if (pictures.logo) drawContained(dl, *pictures.logo, pictures.logoMin, pictures.logoMax);
    float gearX = 0.0f;
    drawTopBar(dl, state, g, window, gearX);
    dragWindow(state, g, window, gearX);
    ImGui::End();

    // Runs after End(), so the dialog is not nested in the launcher's layer, and after the top
    // bar, so a click on the gear takes effect in the same frame.
    if (state.settingsOpen) drawSettingsDialog(state);
}
