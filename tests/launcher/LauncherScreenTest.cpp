// The launcher screen in headless frames against the in-process stand-in:
// headings, news columns and pictures, progress rows and main button, the
// client start, the language menu, the top bar and the window drag.
#include "launcher/LauncherScreen.h"

#include "launcher/LauncherWidgets.h"
#include "platform/Process.h"
#include "tests/launcher/LauncherHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using launcher_testing::LauncherHarness;
using testing_support::LogCapture;
using testing_support::RecordedText;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kGermanLead = "Frische Kunde aus der Arena von Velmora \xE2\x80\x93 f\xC3\xBCr alle K\xC3\xA4mpfer.";
const char* const kEnglishLead = "Fresh word from the arena of Velmora \xE2\x80\x93 for every fighter.";

// Bounding boxes of what the last frame drew with a texture other than the font atlas.
std::vector<ImVec4> pictureRects() {
    // Reads ImGui's draw data, so call it only after a frame has been rendered. ImGui joins
    // neighbouring draws that share a texture and clip rectangle into one command, so a box stands
    // for a command, not strictly for one picture.
    std::vector<ImVec4> out;
    const ImDrawData* data = ImGui::GetDrawData();
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // A callback command draws no triangles of its own. Everything drawn with the font
            // atlas, text and plain shapes alike, is skipped, which leaves the pictures.
            if (cmd.UserCallback || cmd.TextureId == font || cmd.ElemCount == 0) continue;
            // Starts inside out (min above max), so the first vertex always replaces all four
            // sides.
            ImVec4 box(1e9f, 1e9f, -1e9f, -1e9f);
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                // An index counts from the command's own VtxOffset, and the command's indices
                // start at IdxOffset. Leaving out either would read another command's vertices.
                const ImVec2 p = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])].pos;
                box = ImVec4(std::min(box.x, p.x), std::min(box.y, p.y), std::max(box.z, p.x), std::max(box.w, p.y));
            }
            out.push_back(box);
        }
    }
    return out;
}

// Compares all four edges to within half a pixel, so rounding in the layout doesn't fail a test
// but a shift of a whole pixel does.
bool hasRect(const std::vector<ImVec4>& rects, ImVec4 want) {
    for (const ImVec4& r : rects)
        if (std::abs(r.x - want.x) < 0.5f && std::abs(r.y - want.y) < 0.5f && std::abs(r.z - want.z) < 0.5f &&
            std::abs(r.w - want.w) < 0.5f)
            return true;
    return false;
}

// The progress rows' captions of the last frame.
std::vector<std::string> rowCaptions(const LauncherHarness& h) {
    // Keeps the order of drawing and any duplicates, which lets the progress test compare the
    // whole list at once. rfind with position 0 is a "starts with" check.
    std::vector<std::string> out;
    for (const RecordedText& t : h.ui.recorder().texts())
        if (t.text.rfind("Aktuelle Datei: ", 0) == 0 || t.text.rfind("Fortschritt: ", 0) == 0) out.push_back(t.text);
    return out;
}

std::string readFile(const fs::path& p) {
    // A file that cannot be opened gives an empty string rather than an error.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline drops the line ends, and a final newline adds no empty last entry, so the number of
    // lines can be checked exactly.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = Clock::now() + limit;
    // Draws no frames, so it suits only conditions met elsewhere, such as by the started client or
    // the news requests. The condition is tested before the clock, so it is tried at least once
    // even with a limit of zero.
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

TEST(LauncherScreen, ShowsHeadingsBothColumnsAndThePicturesOnceTheNewsArrive) {
    LauncherHarness h;
    h.open();
    // Set before the work starts, so the reply cannot arrive before the first frame and the
    // loading state can be checked.
    h.desk->delayNews("de", std::chrono::milliseconds(2000));
    h.startWork();
    h.frame();
    EXPECT_TRUE(h.shows("Letzte News"));
    EXPECT_TRUE(h.shows("SERVER VELMORA"));
    // The board's own lead until the reply replaces it; no columns yet.
    EXPECT_TRUE(h.shows("Neuigkeiten und \xC3\x84nderungen \xE2\x80\x94 eine Tafel.")) << h.dump();
    EXPECT_TRUE(h.shows("Lade News \xE2\x80\xA6")) << h.dump();
    // NEWS is what an empty news heading falls back to, so finding it here would mean the columns
    // were drawn before any board had come.
    EXPECT_FALSE(h.findSpaced("NEWS"));

    ASSERT_TRUE(h.frameUntil([&] { return h.shows(kGermanLead); })) << h.dump();
    EXPECT_FALSE(h.shows("Lade News \xE2\x80\xA6"));
    // The literals are split after an escape where the next letter is a hex digit: in one piece,
    // \x9F followed by E would be read as a single, longer escape.
    for (const char* text : {"NEUIGKEITEN", "\xC3\x84NDERUNGEN", "GRO\xC3\x9F" "E \xC3\x96" "FFNUNG DER NORDARENA", "VERSION 0.1.4"})
        EXPECT_TRUE(h.shows(text)) << text << "\n" << h.dump();
    EXPECT_TRUE(h.shows("Die Tore der Nordarena stehen offen."));
    EXPECT_TRUE(h.shows("Schnellere Ladezeiten der Arena."));
    ASSERT_EQ(h.newsRequests().size(), 1u);
    EXPECT_EQ(h.newsRequests()[0].query, "action=news&lang=de");

    // The columns split the news area at the design size: 1080 x 640 is one pixel per unit.
    const std::optional<RecordedText> news = h.findSpaced("NEUIGKEITEN");
    const std::optional<RecordedText> changes = h.findSpaced("\xC3\x84NDERUNGEN");
    ASSERT_TRUE(news && changes);
    // The news area runs from x 58 to 626.4 with a gap of 8 between the columns, and text is inset
    // by 10. Each column is (626.4 - 58 - 8) / 2 = 280.2 wide, so the headings start at 68 and at
    // 58 + 280.2 + 8 + 10 = 356.2.
    EXPECT_FLOAT_EQ(news->min.x, 58 + 10);
    EXPECT_NEAR(changes->min.x, 58 + (626.4f - 58 - 8) / 2 + 8 + 10, 0.01f);

    // The logo (720 x 200) fills its box; the gladiator (360 x 600) stands above it.
    ASSERT_TRUE(h.frameUntil([&] { return pictureRects().size() >= 2; })) << "pictures never drawn";
    const auto rects = pictureRects();
    // 720 x 200 at half size is 360 x 100, which is this box exactly.
    EXPECT_TRUE(hasRect(rects, ImVec4(634, 516, 994, 616))) << "logo";
    // 294 x 490 keeps the 360 : 600 proportion. Both pictures are centred on x 814: (634 + 994) /
    // 2 and (667 + 961) / 2.
    EXPECT_TRUE(hasRect(rects, ImVec4(667, 78, 961, 568))) << "gladiator";
}

TEST(LauncherScreen, AnEmptyColumnHeadingFallsBackAndEmptyColumnsSaySo) {
    LauncherHarness h;
    h.open();
    // The board is put in place directly and the work is never started, so no reply can replace
    // it.
    h.state.board = parseNewsBoard(R"({"news_h":"","changelog_h":"","lead":""})");
    h.frame();
    h.frame();
    EXPECT_TRUE(h.shows("NEWS")) << h.dump();
    EXPECT_TRUE(h.shows("CHANGELOG"));
    // One notice for each of the two columns.
    EXPECT_EQ(h.ui.all("Keine Eintr\xC3\xA4ge.").size(), 2u);
    EXPECT_TRUE(h.shows("Neuigkeiten und Ereignisse auf dem Server."));
}

TEST(LauncherScreen, NewsThatCannotBeLoadedSaySo) {
    LauncherHarness h;
    h.open(R"({"language":"tr"})");  // the stand-in has no Turkish news: 404
    h.startWork();
    ASSERT_TRUE(h.frameUntil([&] { return h.shows("News nicht ladbar."); })) << h.dump();
    EXPECT_EQ(h.newsRequests().back().query, "action=news&lang=tr");
}

TEST(LauncherScreen, FrenchSettingsNameTheButtonAndAskForFrenchNews) {
    LauncherHarness h;
    h.open(R"({"language":"fr"})");
    h.startWork();
    h.frame();
    EXPECT_TRUE(h.shows("Francais"));
    ASSERT_TRUE(h.frameUntil([&] { return h.shows("NOUVELLES"); })) << h.dump();
    EXPECT_EQ(h.newsRequests().back().query, "action=news&lang=fr");
    // É and è are raised too; the long title wraps, so its first line starts with the word.
    bool raised = false;
    for (const RecordedText& t : h.spaced()) raised = raised || t.text.rfind("\xC3\x89V\xC3\x89NEMENT : ", 0) == 0;
    EXPECT_TRUE(raised) << h.dump();
}

TEST(LauncherScreen, ProgressRowsAndMainButtonFollowThePatchState) {
    // One patch state with its counters, and what the screen must make of them: the text both rows
    // share, the percentage of the first and second row, and the button's label.
    struct Case {
        PatchState state;
        int total, checked, toLoad, done, failed;
        long long bytesToLoad, bytesDone;
        const char* text;
        const char* first;
        const char* second;
        const char* button;
    };
    // The first row counts files: 3 of 4 checked is 75%, and while loading, failed files count as
    // handled, so (1 + 1) / 4 is 50%. The second row goes by bytes, 300 / 1000 = 30%, and follows
    // the file count when no byte total is known. A total of zero gives 0% instead of a division
    // by zero.
    const Case cases[] = {
        {PatchState::Idle, 0, 0, 0, 0, 0, 0, 0, "\xE2\x80\xA6", "0%", "0%", "BITTE WARTEN"},
        {PatchState::Connecting, 0, 0, 0, 0, 0, 0, 0, "\xE2\x80\xA6", "0%", "0%", "BITTE WARTEN"},
        {PatchState::Checking, 4, 3, 0, 0, 0, 0, 0, "Pr\xC3\xBC" "fe Dateien", "75%", "75%", "BITTE WARTEN"},
        {PatchState::Checking, 0, 3, 0, 0, 0, 0, 0, "Pr\xC3\xBC" "fe Dateien", "0%", "0%", "BITTE WARTEN"},
        {PatchState::Downloading, 9, 9, 4, 1, 1, 1000, 300, "Update", "50%", "30%", "BITTE WARTEN"},
        {PatchState::Downloading, 9, 9, 4, 3, 0, 0, 0, "Update", "75%", "75%", "BITTE WARTEN"},
        {PatchState::Downloading, 9, 9, 0, 0, 0, 0, 0, "Update", "0%", "0%", "BITTE WARTEN"},
        {PatchState::UpToDate, 9, 9, 0, 0, 0, 0, 0, platform::kClientExecutableName, "100%", "100%", "SPIELEN"},
        {PatchState::Failed, 9, 9, 4, 2, 2, 0, 0, "", "0%", "0%", "ERNEUT PR\xC3\x9C" "FEN"},
    };
    LauncherHarness h;
    h.open();  // the patch run is made but never started: its counters are set by hand
    Patcher& p = *h.state.patcher;
    for (const Case& c : cases) {
        p.state = static_cast<std::int32_t>(c.state);
        p.filesTotal = c.total;
        p.filesChecked = c.checked;
        p.filesToLoad = c.toLoad;
        p.filesDone = c.done;
        p.failures = c.failed;
        p.bytesToLoad = c.bytesToLoad;
        p.bytesDone = c.bytesDone;
        h.frame();
        const std::string label = std::to_string(static_cast<int>(c.state)) + " " + c.text;
        const std::string caption = std::string("Aktuelle Datei: ") + c.text;
        // Comparing the full list pins the order as well as the texts: each row draws its
        // percentage before its caption, and nothing else may draw such a line.
        EXPECT_EQ(rowCaptions(h), (std::vector<std::string>{std::string("Fortschritt: ") + c.first, caption,
                                                             std::string("Fortschritt: ") + c.second, caption}))
            << label;
        EXPECT_TRUE(h.shows(c.button)) << label << "\n" << h.dump();

        // A failed client start replaces the text in every state.
        h.state.startError = "Client konnte nicht gestartet werden (Fehler 13).";
        h.frame();
        EXPECT_EQ(h.ui.all("Aktuelle Datei: Client konnte nicht gestartet werden (Fehler 13).").size(), 2u) << label;
        // Cleared so that the next case shows its own text again.
        h.state.startError.clear();
    }

    // While the run works the button ignores clicks: an enabled one would clear
    // the start error and ask for a new run (which start() would refuse unseen).
    p.state = static_cast<std::int32_t>(PatchState::Checking);
    h.state.startError = "VlmOrdelClient nicht gefunden.";
    ASSERT_TRUE(h.clickText("BITTE WARTEN"));
    EXPECT_EQ(h.state.startError, "VlmOrdelClient nicht gefunden.");
    EXPECT_EQ(p.currentState(), PatchState::Checking);
    EXPECT_EQ(h.window.closeRequests, 0);
}

TEST(LauncherScreen, AFailedRunOffersAnotherCheckThatStartsAFreshRun) {
    LauncherHarness h;
    h.open();
    h.desk->setManifest("{}", 500);
    h.startWork();
    ASSERT_TRUE(h.frameUntil([&] { return h.patchFinished(); }));
    // The run can finish after the last frame was drawn, so one more frame is needed to show the
    // result.
    h.frame();
    EXPECT_EQ(h.state.patcher->currentState(), PatchState::Failed);
    EXPECT_EQ(h.ui.all("Aktuelle Datei: Patch-Server nicht erreichbar: HTTP 500").size(), 2u) << h.dump();

    h.desk->resetManifest();
    // Planted so the click has something to clear: a new check must also remove the message of an
    // earlier failed start.
    h.state.startError = "VlmOrdelClient nicht gefunden.";
    ASSERT_TRUE(h.clickText("ERNEUT PR\xC3\x9C" "FEN")) << h.dump();
    EXPECT_EQ(h.state.startError, "");
    ASSERT_TRUE(h.frameUntil([&] { return h.shows("SPIELEN"); })) << h.dump();
    // The button's label alone could come from the state. The file on disk shows that the second
    // run really loaded something.
    EXPECT_TRUE(fs::exists(h.state.installDir / "assets/data/a.txt"));
}

TEST(LauncherScreen, SpielenWritesTheSettingsStartsTheClientBesideItAndClosesTheWindow) {
    LauncherHarness h;
    // Holds German level names and a volume as a fraction. The checks below expect them as medium,
    // quality and 50, both in the client's arguments and in the file written back.
    h.open(R"({"graphics":"mittel","dlss":"qualit\u00e4t","fullscreen":true,"show_fps":true,"renderer":"opengl","music_volume":0.5,
               "ostrum_skin":"dark"})");
    fs::copy_file(VLM_FAKE_CLIENT, h.state.directory / platform::kClientExecutableName);
    // Must exist before the click, because the line about the started client is logged during it.
    LogCapture log;
    h.startWork();
    ASSERT_TRUE(h.frameUntil([&] { return h.shows("SPIELEN"); })) << h.dump();
    ASSERT_TRUE(h.clickText("SPIELEN"));
    EXPECT_EQ(h.window.closeRequests, 1);
    EXPECT_EQ(h.state.startError, "");

    const fs::path record = h.state.directory / "client_start.txt";
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); })) << "the client never started";
    const std::vector<std::string> started = lines(readFile(record));
    // Resolves symbolic links, for instance in the temporary folder's path, so it matches the
    // folder the client reports.
    const std::string folder = fs::canonical(h.state.directory).string();
    // The working directory, the program's path and five arguments.
    ASSERT_EQ(started.size(), 7u) << readFile(record);
    EXPECT_EQ(started[0], folder);  // its working directory
    EXPECT_EQ(started[1], (fs::path(folder) / platform::kClientExecutableName).string());
    EXPECT_EQ(std::vector<std::string>(started.begin() + 2, started.end()),
              (std::vector<std::string>{"--fullscreen", "--renderer=opengl", "--gfx=medium", "--dlss=quality", "--fps"}))
        << readFile(record);

    const nlohmann::json written = nlohmann::json::parse(h.settingsFile());
    EXPECT_EQ(written["graphics"], "medium");
    EXPECT_EQ(written["dlss"], "quality");
    EXPECT_EQ(written["music_volume"], 50);
    // The settings given above name no language; the default is written out with the rest.
    EXPECT_EQ(written["language"], "de");
    EXPECT_EQ(written["ostrum_skin"], "dark");  // the client's own key stays
    EXPECT_TRUE(log.contains("INFO  [launcher] Client gestartet grafik=medium fps (Vollbild)")) << log.all();
}

TEST(LauncherScreen, WithoutAClientBothRowsSayNotFoundAndTheLauncherStaysOpen) {
    LauncherHarness h;
    h.open();
    LogCapture log;
    h.startWork();
    ASSERT_TRUE(h.frameUntil([&] { return h.shows("SPIELEN"); })) << h.dump();
    ASSERT_TRUE(h.clickText("SPIELEN"));
    h.frame();
    const std::string missing = std::string(platform::kClientExecutableName) + " nicht gefunden.";
    // The start error takes the place of the file name in both rows, hence two.
    EXPECT_EQ(h.ui.all("Aktuelle Datei: " + missing).size(), 2u) << h.dump();
    EXPECT_TRUE(log.contains("WARN  [launcher] " + missing)) << log.all();
    EXPECT_EQ(h.window.closeRequests, 0);
    EXPECT_TRUE(fs::exists(h.state.settingsPath)) << "written before the start was tried";
    // It can be clicked again.
    ASSERT_TRUE(h.clickText("SPIELEN"));
    EXPECT_EQ(h.window.closeRequests, 0);
}

TEST(LauncherScreen, ChoosingEnglishWhileTheGermanNewsAreDelayedShowsOnlyTheEnglish) {
    LauncherHarness h;
    h.open();
    // The German reply goes out while the English one is still held back.
    h.desk->delayNews("de", std::chrono::milliseconds(1500));
    // Leaves about a second in which the German reply has landed and the English one has not. A
    // screen that accepted any reply would show the wrong board in that time.
    h.desk->delayNews("en", std::chrono::milliseconds(2500));
    h.startWork();
    h.frame();
    ASSERT_TRUE(h.clickText("Deutsch"));
    ASSERT_TRUE(h.state.languageMenuOpen);
    ASSERT_TRUE(h.clickText("English")) << h.dump();
    EXPECT_FALSE(h.state.languageMenuOpen);
    // The choice is saved by the click itself, without waiting for the client to be started.
    EXPECT_EQ(nlohmann::json::parse(h.settingsFile())["language"], "en");
    h.frame();
    EXPECT_TRUE(h.shows("English"));
    EXPECT_TRUE(h.shows("Lade News \xE2\x80\xA6")) << h.dump();
    ASSERT_TRUE(waitFor([&] { return h.newsRequests().size() == 2; })) << h.newsRequests().size();
    // The two requests may reach the server in either order, so only the presence of the English
    // one is checked.
    EXPECT_TRUE(h.newsRequests()[0].query == "action=news&lang=en" || h.newsRequests()[1].query == "action=news&lang=en");

    // From the click on, the German board never shows: not when its reply lands, not later.
    bool german = false;
    // Runs after every frame and remembers a German board even if it showed for a single frame. It
    // reports done only when the English lead is visible and both delayed replies have gone out.
    auto watch = [&] {
        german = german || h.shows(kGermanLead) || h.shows("NEUIGKEITEN");
        return h.shows(kEnglishLead) && h.desk->delayedNewsSent() >= 2;
    };
    ASSERT_TRUE(h.frameUntil(watch)) << h.dump();
    // Keeps drawing for half a second more, in case a reply that was already sent is taken up
    // late. Only the remembered flag matters here, not what watch returns.
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < until) {
        h.frame();
        watch();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(german);
    EXPECT_TRUE(h.shows(kEnglishLead));
    EXPECT_TRUE(h.shows("CHANGES"));
}

TEST(LauncherScreen, ClickingTheCurrentLanguageOnlyClosesTheMenu) {
    LauncherHarness h;
    h.open();
    h.startWork();
    // The first request has to be over, or the checks below could not tell it from a second one.
    ASSERT_TRUE(h.frameUntil([&] { return h.shows(kGermanLead); }));
    ASSERT_TRUE(h.clickText("Deutsch"));
    ASSERT_TRUE(h.state.languageMenuOpen);
    // The menu's row, not the button: the second "Deutsch" drawn.
    h.frame();
    const auto names = h.ui.all("Deutsch");
    ASSERT_EQ(names.size(), 2u);
    h.click(names[1]->centre());
    EXPECT_FALSE(h.state.languageMenuOpen);
    // Gives a request started by mistake some frames in which to show up.
    for (int i = 0; i < 20; ++i) h.frame();
    EXPECT_EQ(h.newsRequests().size(), 1u);
    EXPECT_FALSE(h.state.newsRequest.valid());
    // The harness was opened without settings, so a file here could only come from the click, and
    // an unchanged language must not write one.
    EXPECT_FALSE(fs::exists(h.state.settingsPath));
    EXPECT_TRUE(h.shows(kGermanLead));
}

TEST(LauncherScreen, TopBarAsksTheWindowToIconifyMaximiseAndClose) {
    LauncherHarness h;
    h.open();
    h.frame();
    // At 1080 x 640 the top bar's row is at y 32: minimise at x 950, maximise 982, close 1014, the gear 808.
    h.click(ImVec2(963, 42));
    EXPECT_EQ(h.window.iconified, 1);
    h.click(ImVec2(995, 42));
    EXPECT_EQ(h.window.maximizeToggles, 1);
    EXPECT_EQ(h.window.closeRequests, 0);
    h.click(ImVec2(1027, 42));
    EXPECT_EQ(h.window.closeRequests, 1);
    EXPECT_EQ(h.window.iconified, 1);

    h.click(ImVec2(819, 43));
    EXPECT_TRUE(h.state.settingsOpen);
    EXPECT_TRUE(h.shows("EINSTELLUNGEN"));
    // Under the open dialog the top bar cannot be reached: a click there closes the dialog.
    h.click(ImVec2(963, 42));
    EXPECT_EQ(h.window.iconified, 1);
    EXPECT_FALSE(h.state.settingsOpen);
}

TEST(LauncherScreen, DraggingTheTopStripMovesTheWindowWithThePointer) {
    LauncherHarness h;
    h.open();
    h.frame();
    ImGuiIO& io = ImGui::GetIO();
    // The pointer is at a screen position; the window reports it relative to itself.
    auto pointAt = [&](int screenX, int screenY) {
        io.MousePos = ImVec2(static_cast<float>(screenX - h.window.x), static_cast<float>(screenY - h.window.y));
    };
    pointAt(240, 140);  // (40, 20) in the window: in the strip, left of the gear
    // A frame with the button still up, so that the press in the next frame counts as a fresh
    // click at this spot.
    h.frame();
    io.MouseDown[0] = true;
    h.frame();
    EXPECT_TRUE(h.state.dragging);
    pointAt(270, 150);
    h.frame();
    // The window began at (200, 120) and was grabbed at (40, 20). It keeps that point under the
    // pointer: 270 - 40 = 230 and 150 - 20 = 130.
    EXPECT_EQ(std::make_pair(h.window.x, h.window.y), std::make_pair(230, 130));
    pointAt(1000, 700);
    h.frame();
    // The same screen position, worked out again from the window's new place. The pointer is back
    // at (40, 20) inside it, so the window must stay put and not drift or jump back.
    pointAt(1000, 700);
    h.frame();
    EXPECT_EQ(std::make_pair(h.window.x, h.window.y), std::make_pair(960, 680));
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_FALSE(h.state.dragging);
    // Were the drag still active, this would move the window to (1060, 700).
    pointAt(1100, 720);
    h.frame();
    EXPECT_EQ(std::make_pair(h.window.x, h.window.y), std::make_pair(960, 680));

    // Below the strip, or right of the gear, nothing moves.
    const size_t moves = h.window.moves.size();
    for (ImVec2 inWindow : {ImVec2(40, 70), ImVec2(900, 20)}) {
        io.MousePos = inWindow;
        h.frame();
        io.MouseDown[0] = true;
        h.frame();
        io.MousePos = ImVec2(inWindow.x + 50, inWindow.y + 50);
        h.frame();
        io.MouseDown[0] = false;
        h.frame();
    }
    EXPECT_EQ(h.window.moves.size(), moves);
    EXPECT_FALSE(h.state.dragging);
}
