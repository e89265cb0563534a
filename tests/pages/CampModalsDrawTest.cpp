// The camp's modals and panels as the player sees them: the alloy clip playing
// in the info modal under OpenGL (pixels that move, a click that pauses, a
// close that stops it), every modal of the whole client at 1920x1080 in both
// skins with its pictures downloaded, and "ZUR ARENA" opening the loading
// screen from the main frame.
#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/DrawnText.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::TempDir;

// The longest any single wait may take. frameUntil, each step of the client test and the arena
// test's loading loop start their own count, so a whole test may run longer than this.
constexpr auto kGiveUpAfter = std::chrono::seconds(90);
const char* const kDataPath = "/public/api/arena_client_lager.php";
const char* const kExtraPath = "/public/api/client/lager_extra.php";

// A condition to poll: it asks the texture cache again on each call and counts a null id as not
// there yet.
bool pictureReady(const std::string& serverPath) { return loadTexture(assetPath(serverPath)).id != nullptr; }

// A frame read back from OpenGL, four bytes to a pixel and row after row, so rgba holds width *
// height * 4 bytes.
struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;

    // Counts the pixels whose red, green and blue each lie within tolerance of the wanted colour,
    // both ends included. Alpha is ignored. For example, red 0x7A with tolerance 2 takes 0x78 to
    // 0x7C. An empty shot gives 0.
    int count(int r, int g, int b, int tolerance = 0) const {
        int n = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += std::abs(rgba[i] - r) <= tolerance && std::abs(rgba[i + 1] - g) <= tolerance && std::abs(rgba[i + 2] - b) <= tolerance;
        return n;
    }
    // The RGB bytes of a rectangle, for comparing two frames.
    std::vector<uint8_t> area(int x0, int y0, int x1, int y1) const {
        // x1 and y1 are exclusive, and alpha is dropped, so the result has three bytes a pixel.
        // Nothing clips the rectangle: the caller must keep it inside the frame. At a width of
        // 1280, the pixel at x 2, y 1 starts at byte (1 * 1280 + 2) * 4 = 5128.
        std::vector<uint8_t> out;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) out.push_back(rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)]);
        return out;
    }
};

// ---- The alloy clip under OpenGL

class CampVideo : public ::testing::Test {
protected:
    CampVideo() : backEnd(VLM_STANDIN_FIXTURES) {
        // Only remembered here, because gtest's ASSERT macros cannot be used in a constructor; the
        // test asserts it first thing.
        started = backEnd.start();
        standin::addCampRoutes(backEnd);
        Http::init();
        assets::configure(local.file("public"), backEnd.baseUrl() + "/public", local.file("store"));
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        config.public_root = local.file("public");
        app = std::make_unique<App>(config);
        setUiApp(*app);
        setContentScale(1.0f);
        setDarkSkin(false);
        // Both callbacks stay empty, as this test clicks nothing but the media box in the modal.
        camp = std::make_unique<CampPage>(*app, nullptr, nullptr);
    }
    ~CampVideo() override {
        // Taken down in reverse: the page before the App it refers to, then the textures while the
        // OpenGL context still exists, and the asset and HTTP services last, when nothing is left
        // that could ask them for anything.
        camp.reset();
        clearTextureCache();
        clearUiApp(*app);
        app.reset();
        assets::shutdown();
        assets::configure("", "", "");
        Http::shutdown();
    }

    // One frame with the mouse where the test puts it (the platform backend
    // would take it from the hidden window).
    void frame(float dt = 1.0f / 60.0f) {
        // The order of the calls matters. The mouse and the time step are written after the
        // platform backend has filled in its own values and before ImGui::NewFrame reads them;
        // earlier they would be overwritten, later they would count only for the next frame.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = pressed;
        io.DeltaTime = dt;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##camp-video", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
        camp->draw(ImVec2(10, 10), 1000);
        ImGui::End();
        gl.endFrame();
    }
    // Tests the condition before drawing, so one that already holds costs no frame. The short
    // sleep leaves the download and decoding work real time to get on; false means that the
    // deadline passed.
    bool frameUntil(const std::function<bool()>& done) {
        const auto start = Clock::now();
        while (!done()) {
            if (Clock::now() - start > kGiveUpAfter) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Press and release need a frame each, since ImGui finds clicks by comparing the button's
    // state with that of the frame before. The pointer stays at the clicked place afterwards.
    void click(ImVec2 at) {
        mouse = at;
        pressed = true;
        frame();
        pressed = false;
        frame();
    }
    Shot shot() {
        Shot s;
        s.rgba = testing_support::readBackBuffer(gl.window(), s.width, s.height);
        return s;
    }

    // Declared first and therefore destroyed last: the context has to outlive the App and the
    // page, which own things drawn with it.
    testing_support::GlContext gl{1280, 800, true};
    standin::Server backEnd;
    bool started = false;
    TempDir local;
    std::unique_ptr<App> app;
    std::unique_ptr<CampPage> camp;
    // Far outside the window, so nothing is hovered until a test moves the pointer.
    ImVec2 mouse{-1e6f, -1e6f};
    bool pressed = false;
};

TEST_F(CampVideo, TheAlloyClipPlaysPausesOnAClickAndStopsWithItsModal) {
    ASSERT_TRUE(gl.ok()) << gl.error();
    ASSERT_TRUE(started);
    // All three conditions are needed: the data has arrived, and neither the camp request nor the
    // one for the extras is still out and able to change the page.
    ASSERT_TRUE(frameUntil([&] { return camp->dataLoaded && !camp->dataRequest && !camp->extraRequest; }));
    camp->openAlloyInfo("tin", "Zinn");
    ASSERT_TRUE(frameUntil([&] { return camp->infoVideo.aspect() > 0.0f && camp->infoVideo.isPlaying(); })) << "the clip never played";
    // The aspect is height over width, 0.5625 for this clip; the box's height below uses the same
    // factor.
    EXPECT_FLOAT_EQ(camp->infoVideo.aspect(), 180.0f / 320.0f);

    // The media box: 12 inside the window's frame and header, 0.52 of the content wide.
    const ImGuiWindow* w = ImGui::FindWindowByName("##info-modal");
    ASSERT_NE(w, nullptr);
    // A window 640 wide, for example, gives 0.52 * 600 = 312.
    const float mw = 0.52f * (w->Size.x - 4 - 24 - 12);
    const int x0 = static_cast<int>(w->Pos.x + 2 + 12 + 2), y0 = static_cast<int>(w->Pos.y + 2 + 36 + 13 + 2);
    // The rectangle keeps 2 pixels inside the box's left, top and right edges and leaves out a
    // strip at the bottom. With mw at 312 the box is 175 high in whole pixels, so y1 is y0 + 145.
    const int x1 = static_cast<int>(w->Pos.x + 2 + 12 + mw - 2), y1 = y0 + static_cast<int>(mw * 0.5625f) - 30;
    const Shot first = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("camp-info-video", first.rgba, first.width, first.height));
    // Frost blue: the clip's cells.
    int blue = 0;
    const std::vector<uint8_t> box = first.area(x0, y0, x1, y1);
    // The box has three bytes a pixel: i is red and i + 2 is blue. A pixel counts when its blue is
    // above 120 and more than 40 above its red, which leaves out greys and browns.
    for (std::size_t i = 0; i + 2 < box.size(); i += 3) blue += box[i + 2] > 120 && box[i + 2] > box[i] + 40;
    EXPECT_GT(blue, 200) << "the clip is in the box";
    ASSERT_TRUE(frameUntil([&] { return shot().area(x0, y0, x1, y1) != first.area(x0, y0, x1, y1); })) << "the picture moves";

    // A click on the box pauses: the picture and the position hold still, well
    // before the 6-second clip could have reached its end by itself. On a slow
    // machine the clip may be near its end by now, and a click after the end
    // starts it again: let it end, start it afresh, and pause that run early.
    const ImVec2 boxCentre(static_cast<float>(x0 + x1) * 0.5f, static_cast<float>(y0 + y1) * 0.5f);
    if (camp->infoVideo.progress() > 0.5f || !camp->infoVideo.isPlaying()) {
        ASSERT_TRUE(frameUntil([&] { return !camp->infoVideo.isPlaying(); })) << "the clip never ended";
        click(boxCentre);
        ASSERT_TRUE(frameUntil([&] { return camp->infoVideo.isPlaying() && camp->infoVideo.progress() < 0.5f; }))
            << "the clip never started again";
    }
    click(boxCentre);
    EXPECT_FALSE(camp->infoVideo.isPlaying());
    // With the pointer gone, nothing that is drawn only while hovering can change the pixels
    // compared below.
    mouse = ImVec2(-1e6f, -1e6f);
    // A frame already decoded may still arrive just after the pause: wait until it stays put.
    std::vector<uint8_t> held = shot().area(x0, y0, x1, y1);
    // Five comparisons in a row must match. One that differs sets the count back to 0, and the
    // newer picture becomes the one to hold, so a late frame only lengthens the wait.
    int unchanged = 0;
    ASSERT_TRUE(testing_support::waitUntil(
        "the paused picture holding still", [&] { return unchanged >= 5; },
        [&] {
            for (int i = 0; i < 10; ++i) frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::vector<uint8_t> now = shot().area(x0, y0, x1, y1);
            unchanged = now == held ? unchanged + 1 : 0;
            held = std::move(now);
        },
        std::chrono::duration_cast<std::chrono::seconds>(kGiveUpAfter)));
    const float pausedAt = camp->infoVideo.progress();
    // Measured in real time: a 6-second clip that went on playing would advance by a quarter of
    // its length in these 1.5 seconds, far too much to be missed.
    const auto pausedSince = Clock::now();
    while (Clock::now() - pausedSince < std::chrono::milliseconds(1500)) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shot().area(x0, y0, x1, y1), held) << "the picture moved while paused";
    EXPECT_EQ(camp->infoVideo.progress(), pausedAt);
    // A clip that had run to its end would hold still as well; a position below 0.9 shows that it
    // was the click that stopped it.
    EXPECT_LT(pausedAt, 0.9f);
    EXPECT_FALSE(camp->infoVideo.isPlaying());

    // Escape closes the modal and stops the clip.
    const int slot = 400 + ImGuiKey_Escape;
    // ImGui looks its named keys up through KeyMap. Pointing Escape at a slot of its own, above
    // the key codes GLFW uses, keeps the platform backend from overwriting the press.
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = slot;
    ImGui::GetIO().KeysDown[slot] = true;
    frame();
    ImGui::GetIO().KeysDown[slot] = false;
    frame();
    EXPECT_FALSE(camp->infoHasVideo);
    EXPECT_EQ(camp->infoVideo.state(), VideoPlayer::None);
    EXPECT_EQ(camp->infoVideo.aspect(), 0.0f) << "its frame is freed";
}

// ---- Every modal in the whole client, both skins

struct SkinCase {
    // Goes into the launcher settings, the screenshot names and the test's name. "dark" also picks
    // the dark picture folder; any other value uses the plain one.
    const char* skin;
};

class CampModalsClient : public ::testing::TestWithParam<SkinCase> {};

// Runs the real App with its own loop and steers it from frameHook, which works as a small state
// machine: reach the main frame, wait for the camp, then for each step open it, wait until it has
// settled, photograph it and clean up. The colours are checked after the App is gone.
TEST_P(CampModalsClient, EachModalAsThePlayerSeesIt) {
    const std::string skin = GetParam().skin;
    const std::string folder = skin == "dark" ? "assets/ordel-reference/dark/" : "assets/ordel-reference/";
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    standin::addCampRoutes(backEnd);
    Http::init();
    TempDir dir;
    ClientConfig config;
    config.api_base = backEnd.baseUrl() + "/public/api/";
    config.web_base = backEnd.baseUrl() + "/public/";
    config.public_root = dir.file("public");
    // The pieces join to a complete JSON object, for example {"ostrum_skin": "dark"}. It is
    // written before the App is built from this config.
    config.launcherSettingsPath = dir.write("launcher_settings.json", R"({"ostrum_skin": ")" + skin + "\"}");
    config.window_width = 1920;
    config.window_height = 1080;
    // A port on which nothing listens, so the client reaches no arena server during the test.
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    assets::configure(config.public_root, backEnd.baseUrl() + "/public", dir.file("store"));

    // Each step opens one thing, waits for what it shows, and is photographed.
    struct Step {
        // open runs once, when the step begins. ready is asked again each frame while the step's
        // window is shown, and may also act on the page, as the curtain's does.
        std::string name;
        std::function<void(CampPage&)> open;
        std::function<bool(CampPage&)> ready;
        const char* window;  // the modal, or null for a panel of the page
    };
    const std::vector<Step> steps = {
        {"upgrade",
         [](CampPage& c) {
             // The fields are set directly, as if the item's button had been pressed. The request
             // flag only asks for the modal; the page opens it when it next draws.
             c.upgradeItemId = 1002;
             c.upgradeIsWeapon = false;
             c.upgradeTargetLevel = 105;
             c.upgradeStatus.clear();
             c.upgradeModalRequested = true;
         },
         [](CampPage&) { return pictureReady("assets/images/items/brustpanzer.webp"); }, "##upgrade-modal"},
        {"upgrade-premium",
         [](CampPage& c) {
             // Changes the loaded extras for this one step; the hook sets the flag back once the
             // picture is taken.
             c.extra.upgrade_premium = true;
             c.upgradeItemId = 2001;
             c.upgradeIsWeapon = true;
             c.upgradeTargetLevel = 30;
             c.upgradeModalRequested = true;
         },
         [](CampPage&) { return pictureReady("assets/images/items/gladius.webp"); }, "##upgrade-modal"},
        {"repair",
         [](CampPage& c) {
             c.repairItemId = 1005;
             c.repairIsWeapon = false;
             c.repairTitle = "Lederstiefel";
             c.repairDurability = 35;
             c.setRepairPercent(50);
             c.repairPhase = 0;
             c.repairStatus = "Bitte Reparatur-Anteil wählen, dann OK.";
             c.repairModalRequested = true;
         },
         [](CampPage&) { return pictureReady("assets/images/repair/repair2.webp"); }, "##repair-modal"},
        {"ammo",
         [](CampPage& c) {
             c.ammoItemId = 2003;
             c.ammoPriceGold = 30;
             c.ammoTitle = "Wurfspeer";
             c.ammoAmountText = "10";
             c.ammoModalRequested = true;
         },
         [](CampPage&) { return true; }, "##ammo-modal"},
        {"info", [](CampPage& c) { c.openAlloyInfo("tin", "Zinn-Legierung"); },
         [](CampPage& c) { return c.infoVideo.aspect() > 0.0f; }, "##info-modal"},
        {"confirm",
         [](CampPage& c) {
             c.confirmTitle = "AUSBILDUNG STARTEN";
             c.confirmText = "Möchtest du das Training zum Robustus\nfür 320.000 Gold absolvieren?";
             c.confirmHasAction = true;
             c.confirmFields = {{"action", "train_char"}, {"target_level", "3"}};
             c.confirmModalRequested = true;
         },
         [](CampPage&) { return true; }, "##lager-modal"},
        // Closed a second ago, so its text shows; held closed until its picture is in,
        // and held as while the gladiator's model still loads.
        {"curtain",
         [](CampPage& c) {
             c.modelReady = [] { return false; };
             c.curtainPhase = 2;
             // One second falls inside the window in which the text can be seen: it appears 0.6
             // seconds after closing, and a model that is not ready holds the curtain for only 3
             // seconds.
             c.curtainPhaseStart = ImGui::GetTime() - 1.0;
         },
         [&](CampPage& c) {
             // While the picture is missing, each call sets the closed phase back to one second
             // old, so a slow download cannot use up the 3 seconds after which the curtain would
             // open by itself.
             if (pictureReady(folder + "lager-curtain-panel.webp")) return true;
             c.curtainPhase = 2;
             c.curtainPhaseStart = ImGui::GetTime() - 1.0;
             return false;
         },
         nullptr},
    };

    std::vector<Shot> shots(steps.size());
    std::size_t step = 0;
    // Whether the frame before this one already ended in the awaited state, and where the modal was then.
    bool settledBefore = false;
    ImVec2 placedBefore, sizedBefore;
    bool opened = false;
    bool done = false;
    {
        // The App lives in a block of its own so that it is destroyed before the asset and HTTP
        // services are shut down.
        App app(config);
        auto start = Clock::now();  // of the current step: each has the whole deadline
        app.frameHook = [&] {
            // Closing the window ends app.run() with done still false, and the assertion after the
            // block then names the step that was stuck.
            if (Clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            if (app.currentScreen != ScreenId::MainFrame) {
                // Skips the login. The change of screen is only requested here, so the hook
                // returns and looks at currentScreen again in a later frame, before it touches
                // mainFrame.
                app.session.loggedIn = true;
                app.requestScreen(ScreenId::MainFrame);
                return;
            }
            CampPage& camp = *app.mainFrame->campPage;
            const bool campIn = camp.dataLoaded && !camp.dataRequest && !camp.extraRequest && pictureReady(folder + "lager.webp") &&
                                pictureReady(folder + "panel-header.webp") && pictureReady("assets/images/items/alloys/tin2.png");
            // The hook may still be called after the last step has asked the window to close; step
            // is then equal to steps.size() and must not be used as an index.
            if (!campIn || done) return;
            const Step& s = steps[step];
            if (!opened) {
                s.open(camp);
                opened = true;
                // Forgets what the step before had reached, so that its settled state cannot count
                // for this one. The hook returns because the page first has to draw what was just
                // opened.
                settledBefore = false;
                return;
            }
            // A frame is photographed once it was drawn wholly in the awaited state:
            // the modal shown where and as large as in the frame before, what the
            // step waits for there, and no picture downloading or decoding.
            const ImGuiWindow* w = s.window ? ImGui::FindWindowByName(s.window) : nullptr;
            // Active alone is not enough: ImGui keeps a window hidden while it works out its size
            // for the first time. A step without a window counts as shown.
            const bool shown = s.window == nullptr || (w != nullptr && w->Active && !w->Hidden);
            const ImVec2 placed = w ? w->Pos : ImVec2(), sized = w ? w->Size : ImVec2();
            const bool still = placed.x == placedBefore.x && placed.y == placedBefore.y && sized.x == sizedBefore.x &&
                               sized.y == sizedBefore.y;
            placedBefore = placed;
            sizedBefore = sized;
            const bool settledNow = shown && s.ready(camp) && testing_support::picturesIdle();
            // Needs two frames in a row. If the state is first reached in frame 10, that frame
            // only sets settledBefore; frame 11 is photographed if it is still settled and the
            // window has neither moved nor changed size.
            const bool photograph = settledBefore && settledNow && still;
            settledBefore = settledNow;
            if (!photograph) return;
            shots[step].rgba = testing_support::readBackBuffer(app.window, shots[step].width, shots[step].height);
            // Closed from outside the frame, as a click outside would.
            if (s.window) ImGui::ClosePopupToLevel(0, false);
            if (s.name == "upgrade-premium") camp.extra.upgrade_premium = false;
            if (s.name == "curtain") {
                camp.curtainPhase = 0;
                camp.modelReady = nullptr;
            }
            camp.infoVideo.stop();
            camp.infoHasVideo = false;
            opened = false;
            start = Clock::now();
            if (++step == steps.size()) {
                done = true;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            }
        };
        EXPECT_EQ(app.run(), 0);
    }
    assets::shutdown();
    assets::configure("", "", "");
    Http::shutdown();
    ASSERT_TRUE(done) << "stopped at " << steps[std::min(step, steps.size() - 1)].name;

    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        // The pixel counts below are meant for this size, so a shot that is missing or of another
        // width ends the test here.
        ASSERT_EQ(shots[i].width, 1920);
        EXPECT_TRUE(testing_support::saveScreenshot("camp-" + steps[i].name + "-" + skin, shots[i].rgba, shots[i].width, shots[i].height));
    }
    // What each one must show, by its colours.
    EXPECT_GT(shots[0].count(0x7A, 0x5E, 0x1A, 2), 400) << "the upgrade table's frame and lines";
    EXPECT_GT(shots[0].count(0x5C, 0x2B, 0x12, 12), 1000) << "the table's header band";
    EXPECT_GT(shots[1].count(0x4A, 0x1C, 0x10, 12), 2000) << "the premium level panel";
    EXPECT_GT(shots[1].count(0x1A, 0x0D, 0x07, 2), 500) << "the level field";
    EXPECT_GT(shots[2].count(0x2E, 0x7D, 0x32, 30), 300) << "the durability bar after the repair";
    EXPECT_GT(shots[2].count(0xFF, 0xD7, 0x00, 8), 100) << "the slider's knob and the chosen preset";
    EXPECT_GT(shots[3].count(0xC9, 0xA2, 0x27, 6), 500) << "the ammunition modal's border";
    EXPECT_GT(shots[4].count(0x31, 0x21, 0x14, 2), 20000) << "the info modal's panel";
    EXPECT_GT(shots[5].count(0xC9, 0xA2, 0x27, 6), 500) << "the confirm modal's border";
    EXPECT_GT(shots[6].count(0xF0, 0xD9, 0xA0, 12), 50) << "the curtain's text";
}

INSTANTIATE_TEST_SUITE_P(Skins, CampModalsClient, ::testing::Values(SkinCase{"gold"}, SkinCase{"dark"}),
                         [](const ::testing::TestParamInfo<SkinCase>& param) { return std::string(param.param.skin); });

// ---- "ZUR ARENA" in the main frame

TEST(CampArenaButton, OpensTheLoadingScreen) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    standin::addCampRoutes(backEnd);
    Http::init();
    {
        // The block ends the frame, the headless ImGui and the App, in that order, before
        // Http::shutdown.
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        App app(config);
        app.session.loggedIn = true;
        // Taller than the 1080 of the client test, to leave room for the buttons at the bottom of
        // the page.
        testing_support::HeadlessImGui ui(ImVec2(1920.0f, 2400.0f));
        MainFrame frame(app);
        CampPage& camp = *frame.campPage;
        const auto draw = [&] { frame.draw(1.0f / 60.0f); };
        const auto start = Clock::now();
        // Leaves on success and on the deadline alike; the assertion below tells which it was.
        while (!(camp.dataLoaded && !camp.dataRequest && !camp.extraRequest) && Clock::now() - start < kGiveUpAfter) {
            ui.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(camp.dataLoaded);
        ImGui::GetIO().MousePos = ImVec2(-1e6f, -1e6f);
        ui.frame(draw);
        // Kept in a variable because arena points into it and is used again for the click.
        const auto runs = testing_support::drawnTexts();
        const testing_support::DrawnText* arena = testing_support::findDrawnText(runs, "ZUR ARENA");
        ASSERT_NE(arena, nullptr);
        EXPECT_FALSE(app.pendingLoader);
        ui.click(arena->centre(), draw);
        EXPECT_TRUE(app.pendingLoader) << "the loading screen waits for the next frame";
        EXPECT_EQ(app.requestedScreen, ScreenId::Loader);
        // The loader is dropped unopened while the App and ImGui still exist.
        app.pendingLoader.reset();
    }
    Http::shutdown();
}

}  // namespace
