// The whole client at 1920x1080 against the stand-in: the bank while it loads,
// BANKING with each section chosen, BALANCE, and the status line green and red,
// in both skins, drawn with OpenGL and read back as the player sees it.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/league/BankPage.h"
#include "services/TextureCache.h"
#include "tests/pages/BankFixture.h"
#include "tests/pages/PageWindow.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Draw.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using bank_test::BackEnd;
using page_window::Shot;

constexpr auto kGiveUpAfter = std::chrono::seconds(120);

bool pictureReady(const char* serverPath) { return loadTexture(assetPath(serverPath)).id != nullptr; }

struct Step {
    std::string name;                   // the screenshot's name
    std::function<void(BankPage&)> set;  // what the step changes before its frame
    std::function<bool(BankPage&)> ready;
};

TEST(BankDraw, EveryViewInBothSkinsAsThePlayerSeesIt) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    server.routes->hold(true);
    page_window::Window window(server.config(), server.server.baseUrl());
    App app(window.config);

    const auto loaded = [](BankPage& b) { return b.loaded && !b.pending; };
    const auto section = [&](const char* key) {
        return [key](BankPage& b) {
            b.showBalance = false;
            b.selectedSection = key;
        };
    };
    std::vector<Step> steps = {
        {"loading", [](BankPage&) {}, [](BankPage& b) { return !b.loaded && b.pending.has_value(); }},
        {"banking",
         [&](BankPage& b) {
             server.routes->hold(false);
             b.selectedSection.clear();
             b.showBalance = false;
             b.messageText.clear();
             b.consentGiven = false;
         },
         loaded},
        {"gold", section("gold"), loaded},
        {"premium", section("premium"), loaded},
        {"doppler", section("doppler"), loaded},
        {"mercenary", section("mercenary"), loaded},
        {"balance", [](BankPage& b) { b.showBalance = true; }, loaded},
        {"green",
         [](BankPage& b) {
             b.showBalance = false;
             b.selectedSection = "doppler";
             b.consentGiven = true;
             b.messageText = "Zahlungsseite wurde geöffnet.";
             b.messageOk = true;
         },
         loaded},
        {"red",
         [](BankPage& b) {
             b.messageText = "Zahlung konnte nicht gestartet werden.";
             b.messageOk = false;
         },
         loaded},
    };
    // The same views once more on the other stage.
    const size_t firstSkin = steps.size();
    for (const char* again : {"banking", "gold", "premium", "doppler", "mercenary", "balance", "green", "red"}) {
        Step s = *std::find_if(steps.begin(), steps.end(), [&](const Step& x) { return x.name == again; });
        s.name += "-dark";
        steps.push_back(s);
    }

    std::map<std::string, Shot> shots;
    size_t current = 0;
    bool entered = false;
    testing_support::SettledFrame settled;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!entered) {
            entered = page_window::enterPage(app, "page=bank");
            if (entered) steps[0].set(*app.mainFrame->bankPage);
            return;
        }
        if (current >= steps.size()) return;
        BankPage& bank = *app.mainFrame->bankPage;
        const bool pictures = current == 0 || (pictureReady("assets/images/p1.png") && pictureReady("assets/images/p2.png") &&
                                                pictureReady("assets/images/p3.png") && pictureReady("assets/images/bank/gold1.png") &&
                                                pictureReady("assets/images/bank/sp.png"));
        if (!settled(steps[current].ready(bank) && pictureReady("assets/ordel-reference/panel-header.webp") && pictures &&
                     testing_support::picturesIdle()))
            return;
        shots[steps[current].name].take(app.window);
        settled.reset();
        if (++current == steps.size()) {
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        if (current == firstSkin) app.mainFrame->useDarkSkin = !app.mainFrame->useDarkSkin;
        steps[current].set(bank);
    };
    const int result = app.run();
    window.finish();

    EXPECT_EQ(result, 0);
    ASSERT_EQ(current, steps.size()) << "stopped at " << (current < steps.size() ? steps[current].name : "");
    for (auto& [name, shot] : shots) {
        ASSERT_EQ(shot.width, 1920) << name;
        ASSERT_EQ(shot.height, 1080) << name;
        EXPECT_TRUE(shot.save("bank-" + name));
    }
    // Panels everywhere once loaded; the loading view has none.
    EXPECT_LT(shots["loading"].count(49, 33, 20), 100);
    EXPECT_GT(shots["banking"].count(49, 33, 20), 50000) << "the panels";
    // The chosen tile's light frame and the pack prices in gold.
    EXPECT_GT(shots["gold"].count(240, 208, 144), 400) << "the chosen tile";
    EXPECT_LT(shots["banking"].count(240, 208, 144), 50);
    EXPECT_GT(shots["gold"].count(255, 204, 0, 10), shots["banking"].count(255, 204, 0, 10)) << "prices";
    // The ticked box and the green line; then the red one (1-pixel borders, blended at their ends).
    EXPECT_GT(shots["green"].count(201, 169, 106), 200) << "the doppler list's box ticked";
    EXPECT_LT(shots["doppler"].count(201, 169, 106), 20) << "not ticked before";
    // The status line's band under the header: green text and frame, then red ones.
    const auto band = [](const Shot& shot, bool green) {
        int n = 0;
        for (int y = 175; y < 225; ++y)
            for (int x = 320; x < 1600; ++x) {
                const uint8_t* p = &shot.rgba[(static_cast<size_t>(y) * static_cast<size_t>(shot.width) + static_cast<size_t>(x)) * 4];
                n += green ? p[1] > p[0] + 40 : p[0] > p[1] + 80;
            }
        return n;
    };
    EXPECT_GT(band(shots["green"], true), 500) << "green";
    EXPECT_LT(band(shots["green"], false), 20);
    EXPECT_GT(band(shots["red"], false), 500) << "red";
    EXPECT_LT(band(shots["red"], true), 20);
    // One colour set for both skins: the panels' fill in the same amount inside the page.
    for (const char* name : {"banking", "gold", "premium", "doppler", "mercenary", "balance", "green", "red"}) {
        const Shot& gold = shots[name];
        const Shot& dark = shots[std::string(name) + "-dark"];
        const int here = gold.countIn(330, 140, 1580, 1000, 49, 33, 20);
        EXPECT_GT(here, 10000) << name;
        EXPECT_NEAR(dark.countIn(330, 140, 1580, 1000, 49, 33, 20), here, here / 50 + 50) << name;
    }
}

}  // namespace
