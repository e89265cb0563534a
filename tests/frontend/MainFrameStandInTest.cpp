// The main frame against the stand-in back end: header values from the camp's
// replies, the skin choice in the settings file and at the server, and the
// whole client ending after a logout from the main frame.
#include "frontend/MainFrame.h"
#include "frontend/WebPage.h"

#include "app/App.h"
#include "config/SettingsFile.h"
#include "pages/camp/CampPage.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/StandInBackEnd.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::TempDir;

constexpr auto kGiveUpAfter = std::chrono::seconds(60);

// Owns the back end and brackets it with Http::init and Http::shutdown. Tests declare it before
// App and MainFrame: locals are destroyed in reverse order, so both are gone before Http is shut
// down.
class StandInSession {
public:
    StandInSession() : backEnd(VLM_STANDIN_FIXTURES) {
        // ASSERT_TRUE returns from its function and cannot be used in a constructor, so the result
        // is kept in a member and each test asserts it first.
        started = backEnd.start();
        Http::init();
    }
    // The destructor's body runs before the members are destroyed, so Http shuts down while
    // backEnd still exists.
    ~StandInSession() { Http::shutdown(); }
    StandInSession(const StandInSession&) = delete;
    StandInSession& operator=(const StandInSession&) = delete;

    ClientConfig config() const { return testing_support::standInConfig(backEnd); }
    // Matches the whole path exactly and keeps the order of the request log. The size of the
    // result is therefore the number of requests to that path, and comparing the vector checks
    // their order as well.
    std::vector<std::string> queriesOf(const std::string& path) const {
        std::vector<std::string> out;
        for (const standin::Request& r : backEnd.requests())
            if (r.path == path) out.push_back(r.query);
        return out;
    }

    standin::Server backEnd;
    bool started = false;
};

// Draws frames until the condition holds or the time is up.
bool drawUntil(HeadlessImGui& ui, MainFrame& frame, const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    // The condition is tested before the first frame and before the clock: if it already holds,
    // nothing is drawn, and one that came true in the last frame still counts after the time is
    // up.
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
        ui.frame([&] { frame.draw(1.0f / 60.0f); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits for the notice without pollApplication, then drops it, so the frame does not act on the
// reply. It needs a notice in flight. A failed ASSERT here leaves only this helper, and the
// calling test goes on.
void finishNotice(MainFrame& frame) {
    ASSERT_TRUE(frame.skinRequest.has_value());
    frame.skinRequest->wait();
    frame.skinRequest.reset();
}

// Repeats the frame's layout to find the middle of tab i of n. It reads the display and the style,
// so the ImGui context must exist. With a width of 1920 and a scroll bar of 14, S is 1906 * 0.72 /
// 1135 = 1.209, the column is 1270.8 wide and starts at 317, and tab 7 of 9 has its centre at
// about x = 1376, y = 107.6.
ImVec2 tabCentre(int i, int n) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float scrollbar = ImGui::GetStyle().ScrollbarSize;
    const float S = mainFrameContentScale(display.x, scrollbar);
    const float contentWidth = 1051.0f * S;
    const float contentLeft = std::floor((display.x - scrollbar - contentWidth) * 0.5f);
    return ImVec2(contentLeft + (static_cast<float>(i) + 0.5f) * contentWidth / static_cast<float>(n), 89.0f * S);
}

TEST(MainFrameStandIn, HeaderShowsTheCampRepliesInGermanNumbers) {
    StandInSession server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    app.session.user_id = 31;
    // Differs from the name in the reply, so "marcus" further down can only come from the server.
    app.session.username = "login-name";
    MainFrame frame(app);
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    // The header and the extra data come from two requests that may return in either order, so
    // both are awaited. The unread count is 0 until the extra reply is in.
    ASSERT_TRUE(drawUntil(ui, frame, [&] {
        return app.session.headerLoaded && frame.campPage->extra.unread_messages != 0;
    }));

    const SessionState& s = app.session;
    EXPECT_EQ(s.username, "marcus");
    EXPECT_EQ(s.rank, 12);
    EXPECT_DOUBLE_EQ(s.silver, 1234.5);
    EXPECT_DOUBLE_EQ(s.gold, 1234.6);
    EXPECT_EQ(s.clan_tag, "VLM");
    EXPECT_TRUE(s.is_admin);
    EXPECT_EQ(s.character_id, 4711);
    EXPECT_EQ(s.character_name, "Versus");
    EXPECT_EQ(s.level, 7);
    EXPECT_EQ(s.training_tier, 2);
    EXPECT_EQ(frame.campPage->data.footer_registered, 15230);
    EXPECT_EQ(frame.campPage->data.footer_online, 87);

    // Silver and the jackpot keep two decimals, while gold is rounded to a whole number: 1234.6
    // becomes "1.235".
    const HeaderTexts texts = headerTexts(s, frame.campPage->extra);
    EXPECT_EQ(texts.userLine, "User: marcus  |  Rang: 12");
    EXPECT_EQ(texts.silver, "1.234,50");
    EXPECT_EQ(texts.gold, "1.235");
    EXPECT_EQ(texts.jackpot, "98.765,43");
    EXPECT_EQ(texts.messages, "3 neue Nachrichten");

    // The reply made the player an administrator: nine tabs, the eighth is "ADMIN".
    ui.click(tabCentre(7, 9), [&] { frame.draw(0.0f); });
    // With eight tabs the same point would lie at 7.5 / 9 * 8 = 6.67, inside tab 6, the editor.
    // Page 7 thus also proves that the flag from the reply reached the navigation bar.
    EXPECT_EQ(frame.pageIndex, 7);
    EXPECT_EQ(frame.webPage->currentPageKey(), "admin");

    // Loaded once; drawing more frames starts no further request.
    for (int i = 0; i < 5; ++i) ui.frame([&] { frame.draw(0.0f); });
    EXPECT_EQ(server.queriesOf("/public/api/arena_client_lager.php").size(), 1u);
    EXPECT_EQ(server.queriesOf("/public/api/client/lager_extra.php").size(), 1u);
}

// Calls headerTexts directly on default data, the state before a reply has arrived; it needs
// neither an App nor a server.
TEST(MainFrameStandIn, HeaderTextsWithoutCampData) {
    SessionState session;
    session.username = "marcus";
    CampExtraData extra;
    struct Case {
        int32_t rank;
        const char* rankText;
    };
    // Ranks of zero and below both show a dash, only positive ones show their number.
    for (const Case& c : {Case{0, "–"}, Case{-3, "–"}, Case{12, "12"}}) {
        session.rank = c.rank;
        EXPECT_EQ(headerTexts(session, extra).userLine, std::string("User: marcus  |  Rang: ") + c.rankText);
    }
    EXPECT_EQ(headerTexts(session, extra).jackpot, "0,00");
    EXPECT_EQ(headerTexts(session, extra).messages, "Keine Nachrichten");
    // Only zero has a sentence of its own; one message uses the same wording as three.
    extra.unread_messages = 1;
    EXPECT_EQ(headerTexts(session, extra).messages, "1 neue Nachrichten");
}

TEST(MainFrameStandIn, SkinSwitchIsSavedKeepingOtherKeysAndRestoredAfterARestart) {
    StandInSession server;
    ASSERT_TRUE(server.started);
    TempDir dir;
    // The line comment and the block comment are not strict JSON. The reader has to accept them,
    // or the keys beside them could not be kept.
    const std::string path = dir.write("config/launcher_settings.json",
                                       "// written by the launcher\n"
                                       "{\"fullscreen\": true, \"graphics\": \"ultra\", \"language\": \"de\",\n"
                                       " /* volumes */ \"music_volume\": 40, \"sfx_volume\": 75}");
    ClientConfig config = server.config();
    config.launcherSettingsPath = path;
    {
        App app(config);
        MainFrame frame(app);
        EXPECT_FALSE(frame.useDarkSkin) << "no choice stored: gold";
        frame.toggleSkin();
        EXPECT_TRUE(frame.useDarkSkin);
        // The notice must have reached the server before its requests are compared below, and
        // before this App goes.
        finishNotice(frame);
    }
    const SettingsDocument saved = readSettingsFile(path);
    ASSERT_EQ(saved.state, SettingsRead::Ok);
    // Compares parsed values, so the order of the keys and the layout of the written file do not
    // matter.
    EXPECT_EQ(saved.value, nlohmann::json::parse(R"({"fullscreen": true, "graphics": "ultra", "language": "de",
        "music_volume": 40, "sfx_volume": 75, "ostrum_skin": "dark"})"));
    // Exactly one notice: creating the frame sends none, the single switch sends the new skin.
    EXPECT_EQ(server.queriesOf("/public/index.php"), std::vector<std::string>{"page=lager&ostrum_skin=dark"});

    // The next main frame (the client's restart, or after a logout) reads it back.
    {
        App app(config);
        MainFrame frame(app);
        // The constructor has already read the choice. The pages' own flag is checked only after a
        // frame, because drawing passes it on.
        EXPECT_TRUE(frame.useDarkSkin);
        HeadlessImGui ui;
        ui.frame([&] { frame.draw(0.0f); });
        EXPECT_TRUE(darkSkin());
        frame.toggleSkin();
        finishNotice(frame);
    }
    const SettingsDocument back = readSettingsFile(path);
    EXPECT_EQ(back.value.value("ostrum_skin", ""), "gold");
    // Five keys from the start plus ostrum_skin: the second switch replaced the value and added
    // nothing.
    EXPECT_EQ(back.value.size(), 6u);
    App app(config);
    EXPECT_FALSE(MainFrame(app).useDarkSkin);
}

// The footer's design item, found by hovering along the footer row.
std::optional<ImVec2> findDesignItem(HeadlessImGui& ui, MainFrame& frame) {
    auto draw = [&] { frame.draw(0.0f); };
    // One frame first, so that the stage window exists and footerRowTop has its value.
    ui.frame(draw);
    ImGuiWindow* stage = ImGui::FindWindowByName("##ostrum-stage");
    if (stage == nullptr) return std::nullopt;
    const int item = 6;
    // Rebuilds the ID as Dear ImGui does for an integer pushed on the ID stack and then a label:
    // the window's ID seeds the hash of the integer, and that seeds the hash of "##flink". If the
    // footer changes its label, its numbering or the nesting, no position matches and the search
    // returns nothing.
    const ImGuiID id = ImHashStr("##flink", 0, ImHashData(&item, sizeof(item), stage->ID));
    const float y = frame.footerRowTop + 3.0f;
    // HoveredId is set while a frame is drawn, so each position costs one frame, 427 of them at
    // most for a width of 1280. The first hit lies within three pixels of the item's left edge.
    for (float x = 0.0f; x < ImGui::GetIO().DisplaySize.x; x += 3.0f) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        ui.frame(draw);
        if (GImGui->HoveredId == id) return ImVec2(x, y);
    }
    return std::nullopt;
}

TEST(MainFrameStandIn, FooterDesignItemSwitchesTheSkin) {
    StandInSession server;
    ASSERT_TRUE(server.started);
    TempDir dir;
    ClientConfig config = server.config();
    // The unrelated key must still be there after the switch, as the comparison below checks.
    config.launcherSettingsPath = dir.write("launcher_settings.json", R"({"show_fps": true})");
    App app(config);
    MainFrame frame(app);
    // Tall enough that the footer stays on the display below the loaded camp.
    HeadlessImGui ui(ImVec2(1280.0f, 2400.0f));
    auto draw = [&] { frame.draw(0.0f); };
    // The camp grows when its reply arrives and moves the footer: searched for after that.
    ASSERT_TRUE(drawUntil(ui, frame, [&] { return frame.campPage->dataLoaded && !frame.campPage->extraRequest; }));

    const std::optional<ImVec2> item = findDesignItem(ui, frame);
    ASSERT_TRUE(item.has_value());
    ui.click(*item, draw);
    EXPECT_TRUE(frame.useDarkSkin);
    ui.frame(draw);
    EXPECT_TRUE(darkSkin()) << "the pages' skin flag follows at the next frame";
    // The file already holds the choice here, although the notice to the server may still be under
    // way.
    EXPECT_EQ(readSettingsFile(dir.file("launcher_settings.json")).value,
              nlohmann::json::parse(R"({"show_fps": true, "ostrum_skin": "dark"})"));

    // The item's text changed ("DESIGN: GOLD" is shorter), so it is found anew.
    const std::optional<ImVec2> again = findDesignItem(ui, frame);
    ASSERT_TRUE(again.has_value());
    ui.click(*again, draw);
    EXPECT_FALSE(frame.useDarkSkin);
    EXPECT_EQ(readSettingsFile(dir.file("launcher_settings.json")).value.value("ostrum_skin", ""), "gold");
    EXPECT_FALSE(app.logoutReply.has_value());
    EXPECT_EQ(frame.pageIndex, 0) << "no other footer item was clicked";
    // The notices in flight finish before the stand-in goes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The second switch may have come while the first notice was pending. pollApplication then
    // sends another one when that returns and fills skinRequest again, so the loop waits for both.
    while (frame.skinRequest.has_value() && std::chrono::steady_clock::now() < deadline) {
        frame.pollApplication();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(frame.skinRequest.has_value()) << "the skin notice never came back";
}

// Only the exact string "dark" selects the dark skin. Another case, a number, a missing key, an
// array at the top level and unreadable text all fall back to gold without an error.
TEST(MainFrameStandIn, StoredSkinValuesThatAreNotDarkGiveGold) {
    TempDir dir;
    struct Case {
        const char* file;
        bool dark;
    };
    for (const Case& c : {Case{R"({"ostrum_skin": "dark"})", true}, Case{R"({"ostrum_skin": "Dark"})", false},
                          Case{R"({"ostrum_skin": "gold"})", false}, Case{R"({"ostrum_skin": 1})", false},
                          Case{R"({})", false}, Case{R"(["dark"])", false}, Case{"{broken", false}}) {
        SCOPED_TRACE(c.file);
        ClientConfig config;
        // Written anew for each case, before the App and the frame that read it are created.
        config.launcherSettingsPath = dir.write("launcher_settings.json", c.file);
        App app(config);
        EXPECT_EQ(MainFrame(app).useDarkSkin, c.dark);
    }
}

TEST(MainFrameStandIn, ABrokenSettingsFileIsNotOverwritten) {
    StandInSession server;
    ASSERT_TRUE(server.started);
    TempDir dir;
    const std::string broken = "{\"graphics\": \"ultra\", ";
    ClientConfig config = server.config();
    config.launcherSettingsPath = dir.write("launcher_settings.json", broken);
    App app(config);
    MainFrame frame(app);
    frame.toggleSkin();
    finishNotice(frame);
    EXPECT_TRUE(frame.useDarkSkin) << "the session still switches";
    // The text is compared byte for byte: a file that cannot be parsed stays as it is, so the
    // user's other settings are not replaced by a single key.
    EXPECT_EQ(dir.read("launcher_settings.json"), broken);
    // The server is told all the same, since the notice does not depend on saving the file.
    EXPECT_EQ(server.queriesOf("/public/index.php").size(), 1u);
}

TEST(MainFrameStandIn, ASwitchDuringAPendingNoticeIsSentWhenItReturns) {
    StandInSession server;
    ASSERT_TRUE(server.started);
    struct Case {
        int switches;
        std::vector<std::string> sent;
    };
    // Two switches: the server must end with gold. Three: dark was already sent.
    for (const Case& c : {Case{2, {"page=lager&ostrum_skin=dark", "page=lager&ostrum_skin=gold"}},
                          Case{3, {"page=lager&ostrum_skin=dark"}}}) {
        SCOPED_TRACE(c.switches);
        // Both cases share one server, so the first one's requests must not count for the second.
        server.backEnd.clearRequests();
        // The switches all come while the first one is pending.
        server.backEnd.delay("/public/index.php", standin::kHeldUntilReleased);
        App app(server.config());
        MainFrame frame(app);
        // The first switch sends dark and the others only flip useDarkSkin. When the notice
        // returns, the current skin is compared with the one sent: after two switches it is gold
        // and a second notice follows, after three it is dark again and nothing is left to send.
        for (int i = 0; i < c.switches; ++i) frame.toggleSkin();
        EXPECT_TRUE(frame.skinRequest.has_value());
        // Ends the hold. Without this the first notice would stay pending and the loop below would
        // run until its time is up.
        server.backEnd.delay("/public/index.php", std::chrono::milliseconds(0));
        const auto start = std::chrono::steady_clock::now();
        while (frame.skinRequest.has_value() && std::chrono::steady_clock::now() - start < kGiveUpAfter) {
            frame.pollApplication();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(server.queriesOf("/public/index.php"), c.sent);
    }
}

// The whole client against the stand-in: the main frame at 1920x1080, then its
// logout, which ends the client with 0.
struct SkinCase {
    // Goes unchanged into the settings file, the screenshot's name and the test's name, so it may
    // hold only letters, digits and underscores.
    const char* skin;
    std::vector<int> band;  // the outer left band at its left edge
    std::vector<int> fill;  // the stage left of the page
};

class MainFrameClientTest : public ::testing::TestWithParam<SkinCase> {};

// App::run owns the loop and the test acts from frameHook: the first call enters the main frame, a
// later one takes the picture and logs out, and the logout has to make run() return. The checks on
// the result and the pixels follow after that.
TEST_P(MainFrameClientTest, ShowsTheMainFrameAndEndsAfterItsLogout) {
    const SkinCase& c = GetParam();
    StandInSession server;
    ASSERT_TRUE(server.started);
    TempDir dir;
    ClientConfig config = server.config();
    config.launcherSettingsPath =
        dir.write("launcher_settings.json", std::string(R"({"ostrum_skin": ")") + c.skin + "\"}");
    config.window_width = 1920;
    config.window_height = 1080;
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    App app(std::move(config));

    std::vector<uint8_t> shot;
    int width = 0;
    int height = 0;
    int frame = 0;
    testing_support::SettledFrame settled;
    bool loggedOut = false;
    const auto start = std::chrono::steady_clock::now();
    // Captures the locals by reference, which holds because run() returns before they go out of
    // scope.
    app.frameHook = [&] {
        ++frame;
        if (frame == 1) {
            // Sets the session directly and thereby skips the login screen.
            app.session.loggedIn = true;
            app.session.user_id = 31;
            app.requestScreen(ScreenId::MainFrame);
        }
        // A frame drawn wholly after the replies, the camp's records and every picture are in.
        const CampPage* camp = app.currentScreen == ScreenId::MainFrame && app.mainFrame ? app.mainFrame->campPage.get() : nullptr;
        // The requests are checked besides the loaded flags, because the camp's data and its extra
        // data arrive separately and either can still change the picture.
        const bool ready = app.session.headerLoaded && camp && camp->dataLoaded && !camp->dataRequest && !camp->extraRequest &&
                           testing_support::picturesIdle();
        // settled stands first in the condition so that it is called in every frame, also after
        // the logout; it needs the unbroken sequence to tell when a ready frame is complete.
        if (settled(ready) && !loggedOut) {
            // The picture must be taken before the logout, which takes the main frame away.
            shot = testing_support::readBackBuffer(app.window, width, height);
            ASSERT_TRUE(app.mainFrame->navigate("page=logout"));
            loggedOut = true;
        }
        // Closes the window so that run() returns and the checks below can report the failure.
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(loggedOut);
    // Tells an end by the logout from the forced close in the hook.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGiveUpAfter) << "the logout did not end the client";
    EXPECT_FALSE(app.session.loggedIn) << "a fresh session after the logout";
    // The stored skin is only read at the start and causes no notice, so the logout is the one
    // request here.
    EXPECT_EQ(server.queriesOf("/public/index.php"), std::vector<std::string>{"page=logout"});

    // Both stay 0 if no picture was taken. These assertions then stop the test before pixel()
    // indexes an empty buffer.
    ASSERT_EQ(width, 1920);
    ASSERT_EQ(height, 1080);
    EXPECT_TRUE(testing_support::saveScreenshot(std::string("mainframe-") + c.skin, shot, width, height));
    // Four bytes per pixel, row after row, with the fourth byte left out. At a width of 1920,
    // pixel(1, 540) starts at byte (540 * 1920 + 1) * 4 = 4147204.
    auto pixel = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return std::vector<int>{shot[i], shot[i + 1], shot[i + 2]};
    };
    const std::vector<int> band = pixel(1, 540);
    // The band may differ by 2 per channel, while the fill below has to match exactly.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(band[i], c.band[i], 2) << i;
    // Beside the page: the camp with its alloy shop reaches below the window.
    EXPECT_EQ(pixel(300, 1060), c.fill);
}

INSTANTIATE_TEST_SUITE_P(Skins, MainFrameClientTest,
                         ::testing::Values(SkinCase{"gold", {0x14, 0x03, 0x06}, {0x26, 0x07, 0x04}},
                                           SkinCase{"dark", {0x05, 0x07, 0x0c}, {0x12, 0x18, 0x20}}),
                         [](const ::testing::TestParamInfo<SkinCase>& param) { return std::string(param.param.skin); });

}  // namespace
