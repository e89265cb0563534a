#pragma once
// An arena screen drawn into a real 1920x1080 OpenGL window against the
// stand-in back end (its link to the arena server never opens), on the test
// clock and a fixed wall clock: for tests that read pixels back.

#include "arena/core/ArenaClock.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace arena_test {

inline int redOf(uint32_t p) { return static_cast<int>(p >> 24); }
inline int greenOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int blueOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

class ArenaFrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(nullptr);
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(web.started);
        ClientConfig c;
        c.api_base = web.server.baseUrl() + "/public/api/";
        c.web_base = web.server.baseUrl() + "/public/";
        c.public_root = web.publicRoot();
        c.arena_ws_url = deadWsUrl();
        app.config = c;
        setUiApp(app);
        testing_support::useGameFonts(app.config);
        setEpochClock([] { return int64_t{1'700'000'000'000}; });
        fillSession(app.session, 7, loaderFixture());
        beforeScreen();
        screen = std::make_unique<ArenaScreen>(app);
    }
    void TearDown() override {
        screen.reset();
        // The arena's music thread ends here, not unjoined at the program's exit.
        sfx::shutdown();
        setEpochClock(nullptr);
        clearUiApp(app);
    }
    // Files a test serves before the screen asks for them.
    virtual void beforeScreen() {}

    // A round disc picture of the given colour at a path under the public root.
    void writeDisc(const std::string& relativePath, const std::string& colour) {
        const std::filesystem::path file = std::filesystem::path(web.publicRoot()) / relativePath;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                               "<circle cx=\"16\" cy=\"16\" r=\"15\" fill=\""
                            << colour << "\"/></svg>";
    }

    void draw() {
        gl.beginFrame(1.0f / 60.0f);
        screen->draw(1.0f / 60.0f);
        gl.endFrame();
    }
    // A frame once every picture asked for is in, without the status line.
    std::vector<uint8_t> shot() {
        screen->statusText.clear();
        EXPECT_TRUE(testing_support::drawUntilSettled("the arena's pictures", [&] { draw(); }, testing_support::picturesIdle));
        draw();
        return gl.readPixels();
    }
    // Pixels in the rectangle for which pick holds.
    int count(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1,
              const std::function<bool(uint32_t)>& pick) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, gl.height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, gl.width()); ++x) n += pick(gl.pixel(pixels, x, y));
        return n;
    }

    testing_support::GlContext gl{1920, 1080};
    const testing_support::TextureCacheGuard textures;
    TestClock clock;
    WebBackEnd web;
    App app{ClientConfig{}};
    std::unique_ptr<ArenaScreen> screen;
};

}  // namespace arena_test
