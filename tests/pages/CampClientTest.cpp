// The camp end to end against the stand-in, after a real login: equipping by
// double click in the main frame, and the whole client's window at 1920x1080
// in both skins with every picture downloaded.
#include "app/App.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/DrawnText.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/LogIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::DrawnText;
using testing_support::findDrawnText;
using testing_support::HeadlessImGui;

// Bounds both waits in the file: drawUntil in the first test, and the elapsed-time check inside
// the frame hook of the second.
constexpr auto kGiveUpAfter = std::chrono::seconds(60);
const char* const kDataPath = "/public/api/arena_client_lager.php";
const char* const kExtraPath = "/public/api/client/lager_extra.php";
const char* const kActionPath = "/public/index.php";

class LoggedInCamp : public ::testing::Test {
protected:
    LoggedInCamp() : backEnd(VLM_STANDIN_FIXTURES) {
        // Kept in a member because ASSERT_* returns from its function and so can't stand in a
        // constructor; the test asserts it first.
        started = backEnd.start();
        standin::addLoginRoutes(backEnd);
        desk = standin::addCampRoutes(backEnd);
        // Without the login's session cookie the camp stays shut.
        backEnd.requireSession(kDataPath);
        backEnd.requireSession(kExtraPath);
        Http::init();
    }
    ~LoggedInCamp() override { Http::shutdown(); }

    ClientConfig config() const {
        ClientConfig c;
        c.api_base = backEnd.baseUrl() + "/public/api/";
        c.web_base = backEnd.baseUrl() + "/public/";
        return c;
    }
    // Counts exact path matches since the last clearRequests, each match adding its bool as 1. The
    // query string is a field of its own, so it plays no part here.
    std::size_t countRequests(const std::string& path) const {
        std::size_t n = 0;
        for (const standin::Request& r : backEnd.requests()) n += r.path == path;
        return n;
    }

    standin::Server backEnd;
    bool started = false;
    std::shared_ptr<standin::CampDesk> desk;
};

TEST_F(LoggedInCamp, DoubleClickingARowEquipsItAndReloadsTheCamp) {
    ASSERT_TRUE(started);
    App app(config());
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    ASSERT_TRUE(testing_support::logIn(app));
    MainFrame frame(app);
    CampPage& camp = *frame.campPage;
    const auto draw = [&] { frame.draw(1.0f / 60.0f); };
    const auto drawUntil = [&](const std::function<bool()>& done) { return ui.frameUntil(draw, done, kGiveUpAfter); };
    // dataLoaded stays true while a reload is under way, so after the first load it is the three
    // empty requests that tell that a click's work has ended.
    const auto settled = [&] { return camp.dataLoaded && !camp.dataRequest && !camp.extraRequest && !camp.actionRequest; };
    ASSERT_TRUE(drawUntil(settled)) << camp.loadError;
    ASSERT_EQ(camp.loadError, "");
    EXPECT_EQ(app.session.username, "marcus");

    // Draws one frame with the mouse far outside the window, so that no hover left over from a
    // click affects it, and returns that frame's texts.
    const auto textsNow = [&] {
        ImGui::GetIO().MousePos = ImVec2(-1e6f, -1e6f);
        ui.frame(draw);
        return testing_support::drawnTexts();
    };
    {
        // Both columns' rows, the info panel and the cards, as the main frame shows them.
        const std::vector<DrawnText> texts = textsNow();
        for (const char* shown : {"Eisenhelm", "Level 12", "Haltbarkeit:", "100%", "Gladius des Marcus", "Taste:", "Stärke:",
                                  "Wurfspeer", "Anzahl:", "Dein Titel:", "Veteran", "GLADIATOREN TRAINIEREN", "TRAINIERT",
                                  "TRAINIEREN", "Jackpot-Battle:"})
            EXPECT_NE(findDrawnText(texts, shown), nullptr) << shown;
    }
    // Finds the row by its drawn name and clicks 10 pixels right of the text's left edge and 10
    // below its bottom. Both clicks use the same point, since ImGui takes two clicks as a double
    // click only when they are close in place and time. Returns false, without clicking, when the
    // name isn't drawn.
    const auto doubleClickRowOf = [&](const std::string& name) {
        const std::vector<DrawnText> texts = textsNow();
        const DrawnText* run = findDrawnText(texts, name);
        if (run == nullptr) return false;
        const ImVec2 at(run->min.x + 10, run->max.y + 10);
        ui.click(at, draw);
        ui.click(at, draw);
        return true;
    };
    struct Case {
        const char* name;
        const char* row;
        const char* id;
        standin::Reply reply;
        const char* notice;
        ImU32 colour;
    };
    // The first two cases get the same reply but expect different notices, so the item's kind
    // decides the notice too. The third expects the 302 itself in the notice, so the redirect must
    // not be followed. Colours are in ImGui's default packing, red in the lowest byte: 0xff7ad09a
    // is RGB (154, 208, 122), a green, and 0xff6060ff is (255, 96, 96), a red.
    const Case cases[] = {
        {"armour, sent back to the camp", "Beinschienen", "1004", standin::campRedirectBack(), "Ausgerüstet.", 0xff7ad09a},
        {"a weapon", "Kriegsaxt", "2002", standin::campRedirectBack(),
         "Waffen werden in der Arena über die Tasten 1–9 ausgerüstet.", 0xff6060ff},
        {"the session is gone", "Lederstiefel", "1005", standin::campRedirectToLogin(), "Aktion nicht ausgeführt (HTTP 302).",
         0xff6060ff},
    };
    // The cases share one App and one page, so each starts from the state the one before it left,
    // its notice included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk->answer("equip", c.reply);
        // Cleared before the click, so the counts of exactly one below cover this case's traffic
        // alone.
        backEnd.clearRequests();
        ASSERT_TRUE(doubleClickRowOf(c.row));
        // A quick reply may already be applied in the click's last frame.
        ASSERT_TRUE(camp.actionRequest.has_value() || countRequests(kActionPath) > 0) << "the double click posted";
        ASSERT_TRUE(drawUntil(settled));
        const std::vector<standin::Request> requests = backEnd.requests();
        std::vector<std::string> posts;
        for (const standin::Request& r : requests)
            if (r.path == kActionPath) posts.push_back(r.query + " " + r.body);
        // Comparing the whole vector fails on a second post as well as on a wrong one. For the
        // first case the only entry is "page=lager
        // action=equip&inventory_id=1004&client_snapshot=1", query and body joined by a space.
        EXPECT_EQ(posts, std::vector<std::string>{std::string("page=lager action=equip&inventory_id=") + c.id + "&client_snapshot=1"});
        EXPECT_EQ(countRequests(kDataPath), 1u) << "the data reloaded";
        EXPECT_EQ(countRequests(kExtraPath), 1u) << "the extras reloaded";
        EXPECT_EQ(camp.loadError, "") << "the reload went through with the session";
        const std::vector<DrawnText> texts = textsNow();
        // ImGui's own font has no dash: the text is compared up to it.
        const std::string shown = std::string(c.notice).substr(0, std::string(c.notice).find("–"));
        const DrawnText* notice = nullptr;
        // rfind with position 0 can match only at the start, so this is a prefix test. A notice
        // without a dash makes find return npos, and substr then keeps all of it.
        for (const DrawnText& run : texts)
            if (run.text.rfind(shown, 0) == 0) notice = &run;
        ASSERT_NE(notice, nullptr) << shown;
        // The page's own string is compared in full, which covers what follows the dash.
        EXPECT_EQ(camp.actionStatus, c.notice);
        EXPECT_EQ(notice->colour, c.colour);
    }
}

// ---- The whole client

struct SkinCase {
    // Goes into the settings file, selects the picture folder and names the test, so it may hold
    // only characters gtest accepts in a test name.
    const char* skin;
    // The camp's header bar (its top colour) and the page panel's fill, as RGB.
    std::vector<int> headerTop;
};

class CampClientTest : public ::testing::TestWithParam<SkinCase> {};

// Counts RGBA pixels whose red, green and blue each lie within the tolerance, limits included;
// alpha is ignored. With 210 and 16, red may run from 194 to 226. The bytes are promoted to int
// before the subtraction, so a negative difference doesn't wrap. An empty buffer gives 0.
int countNear(const std::vector<uint8_t>& rgba, int r, int g, int b, int tolerance) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        n += std::abs(rgba[i] - r) <= tolerance && std::abs(rgba[i + 1] - g) <= tolerance && std::abs(rgba[i + 2] - b) <= tolerance;
    return n;
}

// Runs the real App loop and steers it from frameHook: log in on the first frame, ask for the
// pictures once the camp is shown, take one shot when all is settled, then close the window so
// that run returns. The pixels are judged only after the App is gone.
TEST_P(CampClientTest, TheCampAfterLoginWithEveryPicture) {
    const SkinCase& c = GetParam();
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    backEnd.requireSession(kDataPath);
    Http::init();
    testing_support::TempDir dir;
    ClientConfig config;
    config.api_base = backEnd.baseUrl() + "/public/api/";
    config.web_base = backEnd.baseUrl() + "/public/";
    // The test puts nothing under this folder, so no picture is there beforehand.
    config.public_root = dir.file("public");
    config.launcherSettingsPath = dir.write("launcher_settings.json", std::string(R"({"ostrum_skin": ")") + c.skin + "\"}");
    config.window_width = 1920;
    config.window_height = 1080;
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    assets::configure(config.public_root, config.web_base, dir.file("store"));

    std::vector<uint8_t> shot;
    int width = 0, height = 0;
    {
        // The inner scope ends the App before the asset settings are reset and Http is shut down.
        App app(config);
        int frame = 0;
        bool shotTaken = false;
        testing_support::SettledFrame settled;
        const auto start = std::chrono::steady_clock::now();
        // Every picture the camp shows in this skin, downloaded and decoded.
        const std::vector<std::string> pictures = {
            "assets/images/chars/versus/full_ordel.webp", "assets/images/chars/versusstufe2.png",
            "assets/images/items/helm.webp", "assets/images/chars/versus/char.webp",
            std::string("assets/ordel-reference/") + (std::strcmp(c.skin, "dark") == 0 ? "dark/" : "") + "lager.webp",
            std::string("assets/ordel-reference/") + (std::strcmp(c.skin, "dark") == 0 ? "dark/" : "") + "item-row.webp",
        };
        app.frameHook = [&] {
            ++frame;
            if (frame == 1) {
                testing_support::typeStandInCredentials(*app.loginScreen);
                app.loginScreen->submitLogin();
            }
            // The order of the conditions matters: mainFrame is tested before it is dereferenced.
            const bool campShown = app.currentScreen == ScreenId::MainFrame && app.mainFrame && app.mainFrame->campPage->dataLoaded &&
                                   !app.mainFrame->campPage->extraRequest;
            bool picturesIn = campShown;
            // Once picturesIn is false the && skips loadTexture, so nothing is asked for until the
            // camp is shown, and the first picture still missing holds back those after it until a
            // later frame.
            for (const std::string& p : pictures) picturesIn = picturesIn && loadTexture(assetPath(p)).id != nullptr;
            // The gladiator's model in the info panel's box, in place of its still picture.
            picturesIn = picturesIn && app.mainFrame->campPage->viewer.ready();
            // A frame drawn wholly with them in and nothing else downloading or decoding.
            if (settled(picturesIn && testing_support::picturesIdle()) && !shotTaken) {
                shotTaken = true;
                shot = testing_support::readBackBuffer(app.window, width, height);
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            }
            // Closing the window on timeout lets run return, so the failure shows as shotTaken
            // being false and not as a hang.
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        };
        EXPECT_EQ(app.run(), 0);
        EXPECT_TRUE(shotTaken) << "the camp or its pictures never arrived";
    }
    // These settings are shared by the whole process; the next skin's run must not inherit this
    // one's temporary folders.
    assets::configure("", "", "");
    Http::shutdown();

    // The pixel counts below hold only for this size. Without a shot both values are still 0 and
    // the test stops here.
    ASSERT_EQ(width, 1920);
    ASSERT_EQ(height, 1080);
    // Saved before the colours are counted, so a failed count leaves a picture to look at. The
    // counts are lower bounds: 6.2 bars of 43 x 4 pixels make about 1066 green ones, and more than
    // 600 are asked for.
    EXPECT_TRUE(testing_support::saveScreenshot(std::string("camp-") + c.skin, shot, width, height));
    // The durability bars' green (76, 175, 80): ten bars of about 43 x 4 pixels at this
    // size, each filled as far as its item holds (6.2 bars' worth in the fixture).
    EXPECT_GT(countNear(shot, 76, 175, 80, 0), 600);
    // The camp's header bar at its top.
    EXPECT_GT(countNear(shot, c.headerTop[0], c.headerTop[1], c.headerTop[2], 3), 1000);
    // The portrait's crest red (210, 40, 30), drawn where it does not fade.
    EXPECT_GT(countNear(shot, 210, 40, 30, 16), 300);
}

// The header colours are (90, 32, 16) for gold and (26, 36, 56) for dark, far enough apart that
// the tolerance of 3 can't take one skin for the other.
INSTANTIATE_TEST_SUITE_P(Skins, CampClientTest,
                         ::testing::Values(SkinCase{"gold", {0x5a, 0x20, 0x10}}, SkinCase{"dark", {0x1a, 0x24, 0x38}}),
                         [](const ::testing::TestParamInfo<SkinCase>& param) { return std::string(param.param.skin); });

}  // namespace
