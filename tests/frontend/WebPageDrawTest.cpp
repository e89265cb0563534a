// The node page drawn in a real GL window: the colours a player sees.
#include "frontend/WebPage.h"

#include "app/App.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"
#include "services/TextureCache.h"
#include "tests/support/DrawData.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using testing_support::GlContext;

int countColour(const std::vector<uint8_t>& rgba, uint8_t r, uint8_t g, uint8_t b) {
    int n = 0;
    // Four bytes make one pixel. Testing i + 3 against the size, rather than i against size() - 3,
    // keeps an empty buffer from wrapping the unsigned subtraction, and leaves out an incomplete
    // last pixel.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b) ++n;
    return n;
}

TEST(WebPageDraw, CardsTableHeaderAndRulesShowInTheirColours) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    {
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        App app(config);
        GlContext gl(900, 700);
        ASSERT_TRUE(gl.ok()) << gl.error();
        WebPage page(app, nullptr);
        page.navigate("page=wp_nodes");
        auto frame = [&] {
            gl.beginFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            // Without a window background the page's own fills lie directly on the cleared frame,
            // which the exact colour counts below depend on.
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            page.draw(ImGui::GetContentRegionAvail().x);
            ImGui::End();
            gl.endFrame();
        };
        const auto start = std::chrono::steady_clock::now();
        // Frames go on while the reply is pending. The loop also ends on timeout, so isLoaded()
        // has to be asserted again after it.
        while (!page.isLoaded() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(page.isLoaded());
        // Card backdrops follow the height their content had one frame earlier: read a frame that holds still.
        ASSERT_TRUE(testing_support::drawUntilStill("the page laid out", frame, testing_support::picturesIdle, [] {
            return testing_support::drawDataFingerprint(ImGui::GetDrawData());
        }));
        const std::vector<uint8_t> rgba = gl.readPixels();
        EXPECT_TRUE(testing_support::saveScreenshot("webpage", rgba, gl.width(), gl.height()));
        // Opaque fills over black: the table's header row and the card grid's frame.
        EXPECT_GT(countColour(rgba, 74, 41, 18), 500) << "header row";
        EXPECT_GT(countColour(rgba, 122, 94, 26), 200) << "rules, heading underline and card frames";
        // The card grid's backdrop (28, 15, 8) at alpha 235 over black.
        EXPECT_GT(countColour(rgba, 26, 14, 7) + countColour(rgba, 26, 14, 8), 2000) << "card grid backdrop";
    }
    Http::shutdown();
}

// A word of 17,000 letters fits one 1920 x 1080 window in ImGui's small font;
// drawn in one piece it overflowed ImGui's 16-bit vertex index and ended the
// client. Every node kind that shows server text gets one here.
TEST(WebPageDraw, AWordOfSeventeenThousandLettersDrawsInEveryNodeKind) {
    // ImGui draws a visible letter as a quad of 4 vertices: 17,000 letters need 68,000, more than
    // the 65,536 a 16-bit index can tell apart.
    const std::string word(17000, 'w');
    // A brace list becomes an object only when its elements are all pairs that begin with a
    // string, otherwise an array. The extra pair of braces after "r" therefore makes an array
    // holding one run.
    const nlohmann::json text = {{"t", "text"}, {"r", {{{"x", word}}}}};
    nlohmann::json doc = nlohmann::json::array();
    doc.push_back(text);
    doc.push_back({{"t", "h"}, {"l", 1}, {"text", word}});
    doc.push_back({{"t", "a"}, {"q", "page=x"}, {"c", {text}}});
    // Read from the inside out, the braces are the "c" pair, the cell object, the row and the list
    // of rows: a single row with a single cell.
    doc.push_back({{"t", "table"}, {"rows", {{{{"c", {text}}}}}}});
    doc.push_back({{"t", "form"},
                   {"c",
                    {{{"t", "in"}, {"name", "a"}, {"v", word}},
                     {{"t", "sel"}, {"name", "b"}, {"o", {{{"l", word}, {"v", "1"}}}}},
                     {{"t", "btn"}, {"label", word}, {"sub", true}}}}});
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    standin::Reply reply;
    reply.body = nlohmann::json({{"ok", true}, {"doc", doc}}).dump();
    // This is the path under api_base that navigate() asks for, so the document built above
    // arrives as an ordinary reply.
    backEnd.route("GET", "/public/api/client/page.php", reply);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    {
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        App app(config);
        GlContext gl(1920, 1080);
        ASSERT_TRUE(gl.ok()) << gl.error();
        WebPage page(app, nullptr);
        page.navigate("page=long");
        auto frame = [&] {
            gl.beginFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1920, 1080));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            page.draw(ImGui::GetContentRegionAvail().x);
            ImGui::End();
            gl.endFrame();
        };
        const auto start = std::chrono::steady_clock::now();
        while (!page.isLoaded() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(page.isLoaded());
        ASSERT_TRUE(testing_support::drawUntilStill("the page laid out", frame, testing_support::picturesIdle, [] {
            return testing_support::drawDataFingerprint(ImGui::GetDrawData());
        }));
        // The draw data belongs to the last frame drawn and is valid only until the next one
        // begins, so it is checked before anything else is drawn.
        EXPECT_FALSE(testing_support::indicesWrap(ImGui::GetDrawData()));
        const std::vector<uint8_t> rgba = gl.readPixels();
        EXPECT_TRUE(testing_support::saveScreenshot("webpage_long_word", rgba, gl.width(), gl.height()));
        // The text colour (0xFFA0D5E8: 232, 213, 160) covers much of the screen.
        int lit = 0;
        // The limits lie below the text colour in each channel, so partly covered edge pixels of
        // the letters count too. Each pixel adds 0 or 1; the 100,000 asked for are about 5% of the
        // 2,073,600 on screen.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] > 150 && rgba[i + 1] > 140 && rgba[i + 2] > 100;
        EXPECT_GT(lit, 100000);
    }
    Http::shutdown();
}

// Picture sizes from the server are clamped before they become floats: 1e39
// would be infinite, 1e30 a page that tall.
TEST(WebPageDraw, HugePictureSizesStayWithinAScreenful) {
    // The three nodes share one file, so waiting for a single texture covers them all.
    const char* picture = "assets/images/screen1.png";
    nlohmann::json doc = nlohmann::json::array();
    doc.push_back({{"t", "img"}, {"src", picture}, {"w", 1e39}, {"h", 1e39}});
    doc.push_back({{"t", "img"}, {"src", picture}, {"w", 10}, {"h", 1e30}});
    // Only the width is given here, so the height has to be derived from the picture's
    // proportions, with a text following in the same row.
    doc.push_back({{"t", "box"}, {"row", true}, {"c", {{{"t", "img"}, {"src", picture}, {"w", 1e300}}, {{"t", "text"}, {"r", {{{"x", "Ende"}}}}}}}});
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    standin::Reply reply;
    reply.body = nlohmann::json({{"ok", true}, {"doc", doc}}).dump();
    backEnd.route("GET", "/public/api/client/page.php", reply);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    {
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        // resolvePublicPath() needs this root to turn the picture's "assets/..." path into the
        // local file that the wait below asks for.
        config.public_root = std::string(VLM_STANDIN_FIXTURES) + "/public";
        App app(config);
        GlContext gl(900, 700);
        ASSERT_TRUE(gl.ok()) << gl.error();
        // Declared after the GL context and before the page, so it is destroyed after the page but
        // while the context still exists.
        const testing_support::TextureCacheGuard textures;
        WebPage page(app, nullptr);
        page.navigate("page=pictures");
        float contentHeight = 0.0f;
        auto frame = [&] {
            gl.beginFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 700));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            page.draw(ImGui::GetContentRegionAvail().x);
            // After the page is drawn the cursor stands below its last node, which gives the
            // content's height even where it runs past the window. It has to be read before End(),
            // while this window is still the current one.
            contentHeight = ImGui::GetCursorPosY();
            ImGui::End();
            gl.endFrame();
        };
        const std::string local = resolvePublicPath(config, picture);
        const auto start = std::chrono::steady_clock::now();
        // The texture can arrive later than the document, so the loop polls for both;
        // loadTexture() has no id to give until the picture is ready.
        while ((!page.isLoaded() || !loadTexture(local).id) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(page.isLoaded());
        ASSERT_NE(loadTexture(local).id, nullptr);
        // The texture may have become ready only after the loop's last frame. One more frame makes
        // sure that contentHeight and the draw data come from a layout with the picture in it.
        frame();
        // ImGui keeps positions as whole pixels through int: beyond its range they wrap negative.
        EXPECT_TRUE(std::isfinite(contentHeight));
        EXPECT_GT(contentHeight, 0.0f);
        // The bound is 12,388: 3 * 4096 for the pictures and 100 for the spacing around them.
        EXPECT_LT(contentHeight, 3 * 4096.0f + 100.0f) << "three pictures of at most 4096 pixels";
        EXPECT_FALSE(testing_support::indicesWrap(ImGui::GetDrawData()));
    }
    Http::shutdown();
}

}  // namespace
