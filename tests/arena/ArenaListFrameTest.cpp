// The arena list window, the password dialog and the leave dialog in a real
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

#include <cmath>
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
    // The rectangle of one shot is the other's under black at alpha 0x5A: its
    // mean brightness 165 / 255 of the other's. Rain moves between the shots,
    // so whole rectangles are compared, with some room.
    bool dimmedFrom(const std::vector<uint8_t>& dimmed, const std::vector<uint8_t>& plain, int x0, int y0, int x1,
                    int y1) const {
        double a = 0.0, b = 0.0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                a += brightness(gl.pixel(dimmed, x, y));
                b += brightness(gl.pixel(plain, x, y));
            }
        const double ratio = b > 0.0 ? a / b : 0.0;
        EXPECT_NEAR(ratio, 165.0 / 255.0, 0.06) << x0 << "," << y0 << " " << x1 << "," << y1;
        return std::fabs(ratio - 165.0 / 255.0) <= 0.06;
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

    // The leave dialog over the arena.
    s.passwordDialogOpen = false;
    s.arenaListOpen = false;
    s.requestLeave();
    const std::vector<uint8_t> leave = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_leave_box", leave, gl.width(), gl.height()));
    // The dialog spans 700..1220 x 390..690.
    const uint32_t boxFrame = gl.pixel(leave, 702, 540);
    EXPECT_GT(red(boxFrame), blue(boxFrame) + 60) << std::hex << boxFrame;
    EXPECT_GT(bright(leave, 720, 430, 1090, 560), 20);
    // Nothing of the list is left: where its frame was, the arena shows as it
    // did before the list opened, under the dialog's dimming.
    EXPECT_TRUE(dimmedFrom(leave, bare, 618, 320, 640, 760));
    EXPECT_TRUE(dimmedFrom(leave, bare, 1280, 320, 1302, 760));
}

// The dialog alive and dead: its sums, its countdown and button, and the
// picture of each case in the column on the right.
TEST_F(ArenaListFrame, LeaveDialogAliveAndDead) {
    ArenaScreen& s = *screen;
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.crates = 2;
    totals.sp = 12.5;
    totals.gold = 4.0;
    totals.silver = 100.0;
    // The bonus comes with the head-up display's reply, which would overwrite it.
    ASSERT_TRUE(framesUntil([&] { return s.hudApplied; }));
    s.killSilverBonusPct = 5.0;
    // The arena without the dialog, once its floor is in.
    ASSERT_NE(testing_support::waitForTexture(assetPath("assets/images/arena/floor_sand.webp")).id, nullptr);
    const std::vector<uint8_t> bare = shot();
    s.requestLeave();
    ASSERT_TRUE(s.leavePending);
    ASSERT_NE(testing_support::waitForTexture(assetPath("assets/images/verlassenimg.webp")).id, nullptr);
    const std::vector<uint8_t> alive = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_leave_dialog_alive", alive, gl.width(), gl.height()));

    s.cancelLeave();
    ASSERT_FALSE(s.leavePending);
    s.world.localMaxHp = 60.0;
    s.world.localHp = 0.0;
    s.lastKnownHp = 0.0;
    s.deathBooked = true;
    s.pvpDeath = true;
    s.lostSp = 30.0;
    s.requestLeave();
    ASSERT_TRUE(s.dead);
    ASSERT_NE(testing_support::waitForTexture(assetPath("assets/images/tod.webp")).id, nullptr);
    const std::vector<uint8_t> dead = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_leave_dialog_dead", dead, gl.width(), gl.height()));

    for (const std::vector<uint8_t>* shown : {&alive, &dead}) {
        // The panel's gilded frame, the title and the rows of sums, the button's grey.
        const uint32_t frame = gl.pixel(*shown, 702, 540);
        EXPECT_GT(red(frame), blue(frame) + 60) << std::hex << frame;
        EXPECT_GT(bright(*shown, 716, 396, 1000, 420), 20);
        EXPECT_GT(bright(*shown, 720, 480, 1090, 560), 100);
        EXPECT_GT(bright(*shown, 1076, 652, 1206, 676), 20);
        // A picture fills the column right of x 1104.
        EXPECT_GT(colours(*shown, 1112, 470, 1200, 590), 30u);
    }
    // Outside the dialog the arena is dimmed (a dead player's scene darkens on its own).
    EXPECT_TRUE(dimmedFrom(alive, bare, 200, 200, 500, 500));
    // Each case its own picture: above the shield the death's is dark red, the
    // leave's an evening sky.
    const auto average = [&](const std::vector<uint8_t>& shown, uint32_t (*channel)(uint32_t)) {
        uint64_t sum = 0;
        for (int y = 458; y < 500; ++y)
            for (int x = 1116; x < 1200; ++x) sum += channel(gl.pixel(shown, x, y));
        return sum / (42 * 84);
    };
    EXPECT_GT(average(dead, red), average(dead, blue) + 20);
    EXPECT_GT(average(alive, brightness), average(dead, brightness) + 60);
}

}  // namespace
