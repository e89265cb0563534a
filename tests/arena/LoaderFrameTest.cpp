// The loading screen in a real 1920x1080 window against the stand-in: the card
// mid-preload with its portcullis partly up, and the brief panel; pixels read back.
#include "arena/core/LoaderPaint.h"
#include "services/TextureCache.h"
#include "tests/arena/LoaderTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/Textures.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using loader_test::BackEnd;
using loader_test::TestClock;
using loader_test::waitFor;
using testing_support::GlContext;

using loader_test::kHeld;

// The pictures the card shows, all downloaded from the stand-in.
const char* const kCardPictures[] = {
    "assets/images/newlogo.webp",       "assets/images/loader/eingangarena.webp", "assets/images/loader/portcullis.svg",
    "assets/images/loader/eingang.png", "assets/images/items/kiste.webp",         "assets/images/items/silber.webp",
    "assets/images/items/gold.webp",    "assets/images/items/jackpot.webp",
};
const char* const kBriefPictures[] = {
    "assets/images/newlogo.webp",
    "assets/images/loader/controls/icon_mouse.svg",
    "assets/images/loader/controls/icon_crystal_red.svg",
    "assets/images/loader/controls/ui_guard_bar.svg",
    "assets/images/loader/controls/icon_map_scroll.svg",
};

template <size_t N>
bool picturesLoaded(const char* const (&paths)[N]) {
    for (const char* p : paths)
        if (!loadTexture(assetPath(p)).id) return false;
    return true;
}

struct Rgb {
    int r, g, b;
};
// Reads the shot directly: asking the window for its size per pixel would be slow.
uint32_t rgbaAt(const GlContext& gl, const std::vector<uint8_t>& shot, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(gl.width()) + static_cast<size_t>(x)) * 4;
    return (uint32_t{shot[i]} << 24) | (uint32_t{shot[i + 1]} << 16) | (uint32_t{shot[i + 2]} << 8) | shot[i + 3];
}
Rgb pixelAt(const GlContext& gl, const std::vector<uint8_t>& shot, int x, int y) {
    const uint32_t p = rgbaAt(gl, shot, x, y);
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff)};
}
bool differs(const GlContext& gl, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y) {
    return rgbaAt(gl, a, x, y) != rgbaAt(gl, b, x, y);
}

class LoaderFrame : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(nullptr);
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(back.started);
        testing_support::useGameFonts(back.config());
    }

    void frame(LoaderScreen& screen, float dt = 1.0f / 60.0f) {
        gl.beginFrame(1.0f / 60.0f);
        screen.draw(dt);
        gl.endFrame();
    }

    GlContext gl{1920, 1080};
    const testing_support::TextureCacheGuard textures;
    BackEnd back;
    TestClock clock;
};

TEST_F(LoaderFrame, CardMidPreloadShowsTheGateHalfOpenAndTheCount) {
    // Five assets: one that leaves the asset root and a model are done at once,
    // the other two and the floor texture stay pending.
    nlohmann::json reply = nlohmann::json::parse(back.loaderFixture());
    reply["boot_assets"] = {"../../escape/outside.webp", "assets/models/neu/neu_idle.glb",
                            "assets/images/loader/held_a.webp", "assets/images/loader/banner_slow.webp"};
    back.server.route("GET", loader_test::kLoaderPath, loader_test::reply(200, reply.dump()));
    back.server.delay("/public/assets/images/loader/held_a.webp", kHeld);
    back.server.delay(standin::kLoaderSlowAsset, kHeld);
    back.server.delay(standin::kLoaderFloorTexture, kHeld);

    App app(back.config());
    // The held downloads fail at the client's 30 s limit for a request, which a
    // loaded machine reaches while it draws full frames: the card's pictures are
    // in before the screen asks for its boot assets, and the frames that only
    // move the bar are not rendered.
    setUiApp(app);  // asset paths map under its root, as the screen's frames would have it
    for (const char* p : kCardPictures) ASSERT_NE(testing_support::waitForTexture(assetPath(p)).id, nullptr) << p;
    LoaderScreen screen(app, 0);
    ASSERT_TRUE(
        waitFor([&] { return screen.doneCount == 2 && picturesLoaded(kCardPictures); }, [&] { frame(screen); }));
    // The bar and the portcullis settle on 40 % (43.2 % lift).
    for (int i = 0; i < 60; ++i) {
        gl.beginFrame(1.0f / 60.0f);
        screen.draw(0.05f);
        ImGui::EndFrame();
    }
    frame(screen);
    EXPECT_EQ(screen.bootAssets.size(), 5u);
    EXPECT_EQ(screen.statusText, "Lade Asset 2 / 5");
    EXPECT_NEAR(screen.progressShown, 40.0f, 0.01f);
    EXPECT_NEAR(screen.gateLift, 43.2f, 0.01f);
    EXPECT_FALSE(screen.complete);

    const std::vector<uint8_t> shot = gl.readPixels();
    EXPECT_TRUE(testing_support::saveScreenshot("loader_card_mid_preload", shot, gl.width(), gl.height()));

    // The same frame with the gate closed and the bar empty (a frame time of 0 keeps both):
    // what differs is the portcullis and the bar's fill.
    screen.progressShown = 0.0f;
    screen.gateLift = 0.0f;
    frame(screen, 0.0f);
    const std::vector<uint8_t> closed = gl.readPixels();
    int barRow = -1, fillLeft = -1, fillRight = -1;
    for (int y = gl.height() - 1; y >= 0 && barRow < 0; --y)
        for (int x = 0; x < gl.width(); ++x)
            if (differs(gl, shot, closed, x, y)) {
                barRow = y;
                break;
            }
    ASSERT_GE(barRow, 0) << "nothing changed";
    for (int x = 0; x < gl.width(); ++x)
        if (differs(gl, shot, closed, x, barRow)) {
            if (fillLeft < 0) fillLeft = x;
            fillRight = x;
        }
    // 40 % of the bar (420 s wide, less its 1-pixel borders) is gold.
    const float s = contentScale();
    EXPECT_NEAR(static_cast<float>(fillRight - fillLeft + 1), (420.0f * s - 2.0f) * 0.4f, 2.0f);
    const Rgb gold = pixelAt(gl, shot, (fillLeft + fillRight) / 2, barRow);
    EXPECT_GT(gold.r, 150);
    EXPECT_GT(gold.r, gold.b + 80) << "gold, not grey";
    // Above the bar, the portcullis moved: many pixels of the gate changed.
    int gateChanges = 0;
    for (int y = 0; y < barRow - 40; ++y)
        for (int x = fillLeft - 200; x < fillLeft + 600; ++x)
            if (x >= 0 && x < gl.width() && differs(gl, shot, closed, x, y)) ++gateChanges;
    EXPECT_GT(gateChanges, 5000);
}

TEST_F(LoaderFrame, BriefPanelShowsTheEntryButton) {
    App app(back.config());
    LoaderScreen screen(app, 0);
    ASSERT_TRUE(waitFor([&] { return screen.complete; }, [&] { frame(screen); }));
    clock.now = screen.completeTime + 3.0;
    frame(screen);
    ASSERT_TRUE(screen.briefShown);
    clock.now = screen.briefStart + 1.1;  // fully appeared, the button at the top of its pulse
    ASSERT_TRUE(waitFor([&] { return picturesLoaded(kBriefPictures); }, [&] { frame(screen); }));
    frame(screen);
    const std::vector<uint8_t> shot = gl.readPixels();
    EXPECT_TRUE(testing_support::saveScreenshot("loader_brief", shot, gl.width(), gl.height()));

    // The button's light face near the bottom, left of its label, then the dark label across its middle.
    const int x = gl.width() / 2 - 150;
    int faceBottom = -1, faceTop = -1;
    for (int y = gl.height() - 1; y > gl.height() / 2; --y) {
        const Rgb p = pixelAt(gl, shot, x, y);
        const bool face = p.r > 190 && p.g > 170 && p.b > 120 && p.r >= p.b;
        if (face && faceBottom < 0) faceBottom = y;
        if (face) faceTop = y;
        if (!face && faceBottom >= 0) break;
    }
    ASSERT_GE(faceBottom, 0) << "no button face found";
    EXPECT_GT(faceBottom - faceTop, 20) << "a tall button";
    int dark = 0;
    for (int px = gl.width() / 2 - 100; px < gl.width() / 2 + 100; ++px) {
        const Rgb p = pixelAt(gl, shot, px, (faceTop + faceBottom) / 2);
        if (p.r < 90 && p.g < 90 && p.b < 90) ++dark;
    }
    EXPECT_GT(dark, 8) << "the label is drawn";
    EXPECT_FALSE(screen.enterBusy);
}

}  // namespace
