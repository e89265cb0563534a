// The arena list window, the password dialog and the leave box in a real
// 1920x1080 window against the stand-in back end; pixels read back and kept as
// screenshots.
#include "services/TextureCache.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::GlContext;

uint32_t red(uint32_t p) { return p >> 24; }
uint32_t green(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t blue(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t brightness(uint32_t p) { return red(p) + green(p) + blue(p); }

class ArenaListFrame : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(nullptr);
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(web.started);
        ClientConfig c;
        c.api_base = web.server.baseUrl() + "/public/api/";
        c.web_base = web.server.baseUrl() + "/public/";
        c.public_root = web.publicRoot();
        // No arena server: only the back end matters here.
        c.arena_ws_url = arena_test::deadWsUrl();
        app.config = c;
        setUiApp(app);
        testing_support::useGameFonts(app.config);
        arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
        screen = std::make_unique<ArenaScreen>(app);
    }
    void TearDown() override {
        screen.reset();
        clearUiApp(app);
    }

    void draw() {
        gl.beginFrame(1.0f / 60.0f);
        screen->draw(1.0f / 60.0f);
        gl.endFrame();
    }
    // Frames until no picture is on its way, and one more, so that windows that
    // size themselves have their size; then the pixels.
    std::vector<uint8_t> shot() {
        screen->statusText.clear();
        EXPECT_TRUE(testing_support::drawUntilSettled("the arena's pictures", [&] { draw(); }, testing_support::picturesIdle));
        draw();
        return gl.readPixels();
    }
    bool framesUntil(const std::function<bool()>& done) { return arena_test::waitFor(done, [&] { draw(); }); }

    // Distinct colours in a rectangle: a picture has many, a plain fill one or two.
    std::size_t colours(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1) const {
        std::set<uint32_t> seen;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) seen.insert(gl.pixel(pixels, x, y));
        return seen.size();
    }
    // Pixels of letters over the dark fills: far brighter than any of them.
    int bright(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += brightness(gl.pixel(pixels, x, y)) > 300;
        return n;
    }

    GlContext gl{1920, 1080};
    const testing_support::TextureCacheGuard textures;
    arena_test::TestClock clock;
    arena_test::WebBackEnd web;
    App app{ClientConfig{}};
    std::unique_ptr<ArenaScreen> screen;
};

TEST_F(ArenaListFrame, ListWindowPasswordDialogAndLeaveBox) {
    ArenaScreen& s = *screen;
    s.loadArenaList();
    ASSERT_TRUE(framesUntil([&] { return s.arenaListAnswered && !s.arenaListLoading; }));
    ASSERT_EQ(s.arenaList.size(), 31u);
    for (const char* picture : {"assets/images/liga/ostrum.webp", "assets/images/liga/festung.webp",
                                "assets/images/liga/sandgrube.webp", "assets/images/liga/wald.webp"})
        EXPECT_NE(testing_support::waitForTexture(assetPath(picture)).id, nullptr) << picture;
    // The arena's own picture, before any window is open.
    const std::vector<uint8_t> bare = shot();
    s.arenaListOpen = true;
    s.arenaListSelected = 1;

    // The window spans 620..1300 x 320..760; rows start at y 404, 30 apart; pictures end at x 678.
    const std::vector<uint8_t> list = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_list_window", list, gl.width(), gl.height()));
    // The gilded frame on the left, the selected row's red, the dark unselected rows.
    const uint32_t frame = gl.pixel(list, 622, 540);
    EXPECT_GT(red(frame), blue(frame) + 60) << std::hex << frame;
    const uint32_t selected = gl.pixel(list, 1280, 434 + 4);
    EXPECT_GT(red(selected), green(selected) + 40) << std::hex << selected;
    const uint32_t plain = gl.pixel(list, 1280, 464 + 4);
    EXPECT_LT(brightness(plain), 120u) << std::hex << plain;
    // Arena 1's and arena 7's pictures fill their cells; arena 2 has none.
    EXPECT_GT(colours(list, 640, 407, 676, 429), 20u);
    EXPECT_GT(colours(list, 640, 587, 676, 609), 20u);
    EXPECT_LT(colours(list, 640, 437, 676, 459), 4u);
    // Names in the first rows, and the title bar's text.
    EXPECT_GT(bright(list, 690, 404, 860, 432), 20);
    EXPECT_GT(bright(list, 630, 326, 800, 352), 20);

    // The password dialog dims everything behind it.
    s.requestSwitch(s.arenaList[13], "");
    ASSERT_TRUE(s.passwordDialogOpen);
    const std::vector<uint8_t> dialog = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_password_dialog", dialog, gl.width(), gl.height()));
    EXPECT_LT(brightness(gl.pixel(dialog, 622, 540)), brightness(frame));
    // Its own frame at 780..1140 x 465..615 is not dimmed.
    const uint32_t dialogFrame = gl.pixel(dialog, 782, 540);
    EXPECT_GT(red(dialogFrame), blue(dialogFrame) + 60) << std::hex << dialogFrame;
    EXPECT_GT(bright(dialog, 790, 500, 1000, 520), 10);

    // The leave box over the arena.
    s.passwordDialogOpen = false;
    s.arenaListOpen = false;
    s.requestLeave();
    const std::vector<uint8_t> leave = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_leave_box", leave, gl.width(), gl.height()));
    // The box spans 740..1180 x 470..610.
    const uint32_t boxFrame = gl.pixel(leave, 742, 540);
    EXPECT_GT(red(boxFrame), blue(boxFrame) + 60) << std::hex << boxFrame;
    EXPECT_GT(bright(leave, 760, 510, 1160, 540), 20);
    // Nothing of the list is left: the arena shows there as it did before the list opened.
    EXPECT_EQ(gl.pixel(leave, 622, 400), gl.pixel(bare, 622, 400));
    EXPECT_EQ(gl.pixel(leave, 1290, 700), gl.pixel(bare, 1290, 700));
}

}  // namespace
