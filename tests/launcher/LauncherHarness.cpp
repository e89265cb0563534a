/*
 * Runs the launcher's state and drawing code headless against an in-process server, for tests that
 * read and click the screen. The constructor fills a temporary site folder, starts the server and
 * loads the fonts; open() then writes the config and builds the state, and startWork() sets off
 * the news request and the patch run, so they have to be called in that order. Each frame polls
 * the news and draws with operations that write into the window recorder. Text lookups read what
 * the page harness recorded, joining letter-spaced characters first.
 */
#include "tests/launcher/LauncherHarness.h"

#include "launcher/LauncherWidgets.h"
#include "platform/Paths.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/support/FakeTextures.h"

#include <cmath>
#include <sstream>

namespace launcher_testing {

using testing_support::RecordedText;

namespace {

// The lead byte tells how long the character is, so a two-byte Ü counts as one character; empty
// text does not.
bool singleCharacter(const std::string& text) {
    return !text.empty() && utf8CharLength(static_cast<unsigned char>(text[0])) >= text.size();
}

}  // namespace

// Walks the texts in drawing order and extends the last run while each character sits just right
// of the one before.
std::vector<RecordedText> spacedRuns(const testing_support::TextRecorder& recorder) {
    std::vector<RecordedText> runs;
    const RecordedText* previous = nullptr;
    for (const RecordedText& t : recorder.texts()) {
        // The gap may reach a fifth of the text size plus one pixel: at size 13 that is 3.6
        // pixels. Half a pixel of overlap is let through for rounding.
        const bool continues = previous && singleCharacter(t.text) && !runs.empty() && t.min.y == previous->min.y &&
                               t.colour == previous->colour && t.size == previous->size && t.min.x >= previous->max.x - 0.5f &&
                               t.min.x - previous->max.x <= 0.2f * t.size + 1.0f;
        if (continues) {
            runs.back().text += t.text;
            runs.back().max = ImVec2(t.max.x, std::max(runs.back().max.y, t.max.y));
        } else if (singleCharacter(t.text)) {
            runs.push_back(t);
        }
        // A longer text in between clears this, so the next character opens a new run.
        previous = singleCharacter(t.text) ? &t : nullptr;
    }
    return runs;
}

// The callbacks hold this recorder's address, so it must outlive them and stay where it is.
LauncherWindowOps WindowRecorder::ops() {
    LauncherWindowOps ops;
    ops.iconify = [this] { ++iconified; };
    ops.toggleMaximize = [this] { ++maximizeToggles; };
    ops.close = [this] { ++closeRequests; };
    ops.windowPos = [this](int& wx, int& wy) {
        wx = x;
        wy = y;
    };
    // The pointer as the window reports it: where ImGui sees the mouse.
    ops.cursorPos = [](double& cx, double& cy) {
        cx = ImGui::GetIO().MousePos.x;
        cy = ImGui::GetIO().MousePos.y;
    };
    ops.moveWindow = [this](int wx, int wy) {
        // Stored so that the next windowPos call reports the moved position, as a dragged window
        // would.
        x = wx;
        y = wy;
        moves.emplace_back(wx, wy);
    };
    return ops;
}

LauncherHarness::LauncherHarness(std::vector<std::pair<std::string, std::string>> siteFiles, ImVec2 display)
    : ui(display) {
    Http::init();
    for (const auto& [path, bytes] : siteFiles) dir.write("site/public/" + path, bytes);
    // News and pictures come from the stand-in's fixture tree; the patch run serves the site.
    server = std::make_unique<standin::Server>(VLM_STANDIN_FIXTURES);
    desk = standin::addLauncherRoutes(*server, (dir.path() / "site" / "public").string());
    server->start();
    loadLauncherFonts(display.x / 1080.0f);
    setTextureBackend(&testing_support::fakeTextureBackend);
}

// The work stops while the server member is still alive, and the texture cache is emptied before
// its backend is taken away.
LauncherHarness::~LauncherHarness() {
    stopLauncherWork(state);
    assets::shutdown();
    clearTextureCache();
    setTextureBackend(nullptr);
}

void LauncherHarness::open(const std::optional<std::string>& launcherSettings) {
    const std::string base = server->baseUrl();
    dir.write("launcher/config/client_settings.json",
              R"({"api_base":")" + base + R"(/public/api/","web_base":")" + base + R"(/public/"})");
    if (launcherSettings) dir.write("launcher/config/launcher_settings.json", *launcherSettings);
    // Made only after both files are in place; without an argument no settings file is written.
    state = makeLauncherState(dir.path() / "launcher");
    const std::string install = platform::pathToUtf8(state.installDir);
    assets::configure(install, state.config.web_base, install);
}

// Needs open() first: the patcher is used without a null check.
void LauncherHarness::startWork() {
    requestNews(state);
    state.patcher->start();
}

std::function<void()> LauncherHarness::screen() {
    return [this] {
        pollNews(state);
        drawLauncherFrame(state, window.ops());
    };
}

void LauncherHarness::frame() { ui.frame(screen()); }

bool LauncherHarness::frameUntil(const std::function<bool()>& done, std::chrono::seconds deadline) {
    return ui.frameUntil(screen(), done, deadline);
}

// As a player's pointer does: it arrives in one frame, then presses and lets go.
void LauncherHarness::click(ImVec2 at) {
    ImGui::GetIO().MousePos = at;
    frame();
    ui.click(at, screen());
}

// Draws a frame first so that positions are current. A text drawn whole wins over a letter-spaced
// one.
bool LauncherHarness::clickText(const std::string& text) {
    frame();
    if (const RecordedText* t = ui.find(text)) {
        click(t->centre());
        return true;
    }
    if (const std::optional<RecordedText> t = findSpaced(text)) {
        click(t->centre());
        return true;
    }
    return false;
}

bool LauncherHarness::shows(const std::string& text) const {
    if (ui.shows(text)) return true;
    // Joined runs count only when visible, whereas findSpaced() also returns hidden ones.
    for (const RecordedText& t : spaced())
        if (t.text == text && t.visible()) return true;
    return false;
}

std::optional<RecordedText> LauncherHarness::findSpaced(const std::string& text) const {
    for (const RecordedText& t : spaced())
        if (t.text == text) return t;
    return std::nullopt;
}

std::string LauncherHarness::dump() const {
    std::ostringstream out;
    out << ui.dump() << "-- spaced --\n";
    for (const RecordedText& t : spaced()) out << t.text << "\n";
    return out.str();
}

std::vector<standin::Request> LauncherHarness::newsRequests() const {
    std::vector<standin::Request> out;
    for (const standin::Request& r : server->requests())
        if (r.path == "/public/api/client/launcher.php" && r.query.find("action=news") != std::string::npos) out.push_back(r);
    return out;
}

std::string LauncherHarness::settingsFile() const { return dir.read("launcher/config/launcher_settings.json"); }

bool LauncherHarness::patchFinished() const {
    // Before open() there is no patcher, which reads as Idle and so as not finished. A failed run
    // does count as finished, so callers wanting success must check further.
    const PatchState s = state.patcher ? state.patcher->currentState() : PatchState::Idle;
    return s == PatchState::UpToDate || s == PatchState::Failed;
}

}  // namespace launcher_testing
