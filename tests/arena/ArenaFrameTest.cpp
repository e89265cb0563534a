// The arena screen in a real 1920x1080 window against both stand-ins: the
// status line while the arena loads and while the link is lost, and the notice
// that ends a visit; pixels read back.
#include "services/TextureCache.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

using testing_support::GlContext;

// Pixels of the top band where the display's notices sit that differ from the
// same pixels of a picture of the scene alone.
// From y = 50: the top bar and the stand-in logo's letters end above it, the notice box starts below.
int inkInTopBand(const GlContext& gl, const std::vector<uint8_t>& shot, const std::vector<uint8_t>& sceneAlone) {
    int ink = 0;
    for (int y = 50; y < 200; ++y)
        for (int x = 560; x < 1360; ++x)
            if (gl.pixel(shot, x, y) != gl.pixel(sceneAlone, x, y)) ++ink;
    return ink;
}

// Bright pixels over the dark window: the letters of the status line.
int brightInTopBand(const GlContext& gl, const std::vector<uint8_t>& shot) {
    int bright = 0;
    for (int y = 30; y < 200; ++y)
        for (int x = 560; x < 1360; ++x) {
            const uint32_t p = gl.pixel(shot, x, y);
            if ((p >> 24) + ((p >> 16) & 0xff) + ((p >> 8) & 0xff) > 400) ++bright;
        }
    return bright;
}

class ArenaFrame : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(nullptr);
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(web.started);
        ASSERT_TRUE(arenaServer.start());
        ClientConfig c;
        c.api_base = web.server.baseUrl() + "/public/api/";
        c.web_base = web.server.baseUrl() + "/public/";
        c.public_root = web.publicRoot();
        c.arena_ws_url = arenaServer.url();
        app.config = c;
        setUiApp(app);
        testing_support::useGameFonts(app.config);
    }
    void TearDown() override {
        screen.reset();
        clearUiApp(app);
    }

    // Frames until no picture is on its way, and one more: a window that sizes
    // itself to its text is hidden in its first.
    std::vector<uint8_t> frame() {
        const auto once = [&] {
            gl.beginFrame(1.0f / 60.0f);
            screen->draw(1.0f / 60.0f);
            gl.endFrame();
        };
        EXPECT_TRUE(testing_support::drawUntilSettled("the arena's pictures", once, testing_support::picturesIdle));
        once();
        return gl.readPixels();
    }

    GlContext gl{1920, 1080};
    const testing_support::TextureCacheGuard textures;
    arena_test::TestClock clock;
    arena_test::WebBackEnd web;
    standin::ArenaServer arenaServer;
    App app{ClientConfig{}};
    std::unique_ptr<ArenaScreen> screen;
};

TEST_F(ArenaFrame, StatusLineWhileLoadingAndWhileTheLinkIsLost) {
    arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
    screen = std::make_unique<ArenaScreen>(app);
    std::promise<HttpResponse> level;
    screen->levelRequest = level.get_future();

    const std::vector<uint8_t> loading = frame();
    EXPECT_EQ(screen->statusText, "Lade Arena 7 ...");
    EXPECT_TRUE(testing_support::saveScreenshot("arena_status_loading", loading, gl.width(), gl.height()));
    EXPECT_GT(brightInTopBand(gl, loading), 150);

    // Nothing to say: the display draws nothing over the scene below the top
    // bar. The scene alone is the same frame without the display's windows.
    screen->statusText.clear();
    const std::vector<uint8_t> quiet = frame();
    gl.beginFrame(1.0f / 60.0f);
    screen->drawScene(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize);
    gl.endFrame();
    const std::vector<uint8_t> sceneAlone = gl.readPixels();
    EXPECT_EQ(inkInTopBand(gl, quiet, sceneAlone), 0);
    EXPECT_GT(inkInTopBand(gl, loading, sceneAlone), 150);

    // The lost link's text is longer than the loading text: more letters.
    screen->statusText = "Verbindung zum Arena-Server getrennt \xE2\x80\x94 neuer Versuch ...";
    const std::vector<uint8_t> lost = frame();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_status_link_lost", lost, gl.width(), gl.height()));
    EXPECT_GT(brightInTopBand(gl, lost), brightInTopBand(gl, loading));
}

TEST_F(ArenaFrame, JoinRefusalShowsItsNotice) {
    arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
    // No link: a refused join never reconnects, and a new link would empty the world.
    app.config.arena_ws_url = arena_test::deadWsUrl();
    screen = std::make_unique<ArenaScreen>(app);
    screen->statusText.clear();
    screen->world.joinDeniedText = "Arena voll \xE2\x80\x94 versuche es sp\xC3\xA4ter.";
    const std::vector<uint8_t> shot = frame();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_join_refused", shot, gl.width(), gl.height()));
    EXPECT_GT(brightInTopBand(gl, shot), 100);

    EXPECT_NE(ImGui::FindWindowByName("##notice"), nullptr);
}

}  // namespace
