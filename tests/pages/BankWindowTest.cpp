// The bank's request log after a real login in the client's real 1920x1080
// window: the pointer moved and pressed through the window system's calls, as
// the player's mouse would, and the back end's log read as a table.
#include "app/App.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "pages/league/BankPage.h"
#include "services/Http.h"
#include "tests/pages/PageWindow.h"
#include "tests/standin/BankRoutes.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr auto kGiveUpAfter = std::chrono::seconds(90);

// One step of the walk: what to click (a text the kit drew, its nth match)
// after an optional set-up, and the state to wait for before the next step.
struct Step {
    std::string click;
    size_t nth;
    std::function<void(BankPage&)> before;
    std::function<bool(BankPage&)> done;
    bool besideText = false;  // the box left of the text (the consent row), not the text
};

const std::string kConsent = "Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.";

TEST(BankWindow, RequestLogAfterARealLoginInTheClientsWindow) {
    testing_support::TempDir dir;
    testing_support::FakeOpener opener(dir);
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    const auto market = standin::addMarketRoutes(backEnd);
    standin::addBankRoutes(backEnd, market);
    Http::init();
    {
        ClientConfig base;
        base.api_base = backEnd.baseUrl() + "/public/api/";
        base.web_base = backEnd.baseUrl() + "/public/";
        page_window::Window window(base, backEnd.baseUrl());
        App app(window.config);
        testing_support::TextRecorder recorder;

        const auto idle = [](BankPage& b) { return b.loaded && !b.pending; };
        std::vector<Step> steps = {
            {"BANK", 0, nullptr, idle},
            {"BANK", 0, nullptr, idle},  // again: nothing
            {"OK", 0, [](BankPage& b) { b.goldAmountText = "2,5"; }, idle},
            {"EINLÖSEN", 0, [](BankPage& b) { b.giftCodeText = standin::kBankGiftCode; }, idle},
            {"EINLÖSEN", 0, nullptr, [idle](BankPage& b) { return idle(b) && !b.messageOk; }},
            {"AUSWÄHLEN", 1, nullptr, [](BankPage& b) { return b.selectedSection == "premium"; }},
            {"SPEICHERN", 0, [](BankPage& b) { b.nameColorText = "#00ff00"; }, idle},
            {"ZURÜCKSETZEN", 0, nullptr, idle},
            {"AUSWÄHLEN", 2, nullptr, [](BankPage& b) { return b.selectedSection == "doppler"; }},
            {kConsent, 1, nullptr, [](BankPage& b) { return b.consentGiven; }, true},
            {"JETZT KAUFEN", 2, nullptr, [idle](BankPage& b) { return idle(b) && b.messageOk && !b.consentGiven; }},
        };
        nlohmann::json balanceBefore;
        // Where the pointer is held while a click is under way. The pointer is the
        // display's, which another window test may move: it is put back before
        // every frame, and the window is told that the pointer is inside it, so
        // the click does not depend on which window has the focus.
        std::optional<ImVec2> pointer;
        size_t current = 0;
        int phase = 0;  // 0 wait for the text, 1 pointer over it, 2 pressed, 3 wait for done
        bool loggingIn = false;
        const auto start = std::chrono::steady_clock::now();
        app.frameHook = [&] {
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            if (!loggingIn && app.loginScreen) {
                loggingIn = true;
                testing_support::typeStandInCredentials(*app.loginScreen);
                app.loginScreen->submitLogin();
            }
            if (app.currentScreen != ScreenId::MainFrame || !app.mainFrame) return;
            if (current >= steps.size()) {
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            BankPage& bank = *app.mainFrame->bankPage;
            Step& step = steps[current];
            const auto pointAt = [&](ImVec2 at) {
                pointer = at;
                ImGui_ImplGlfw_CursorEnterCallback(app.window, GLFW_TRUE);
                glfwSetCursorPos(app.window, at.x, at.y);
            };
            switch (phase) {
            case 0: {
                if (current > 0 && (bank.pending || !bank.loaded)) return;
                const auto found = recorder.all(step.click);
                if (found.size() <= step.nth) return;
                if (!found[step.nth]->whole()) {
                    // Below the window's edge: the wheel scrolls the stage.
                    pointAt(ImVec2(960.0f, 600.0f));
                    ImGui_ImplGlfw_ScrollCallback(app.window, 0.0, -1.0);
                    break;
                }
                if (step.before) step.before(bank);
                if (step.click == "JETZT KAUFEN") balanceBefore = bank.snapshot["balance"];
                const testing_support::RecordedText& text = *found[step.nth];
                const ImVec2 at = step.besideText ? ImVec2(text.min.x - 14.0f, text.min.y + 8.0f) : text.centre();
                pointAt(at);
                phase = 1;
                break;
            }
            case 1:
                pointAt(*pointer);
                ImGui_ImplGlfw_MouseButtonCallback(app.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
                phase = 2;
                break;
            case 2:
                pointAt(*pointer);
                ImGui_ImplGlfw_MouseButtonCallback(app.window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
                phase = 3;
                break;
            case 3:
                if (!step.done(bank)) return;
                ++current;
                phase = 0;
                break;
            }
            recorder.clear();
        };
        EXPECT_EQ(app.run(), 0);
        if (app.mainFrame) {
            EXPECT_EQ(app.mainFrame->bankPage->messageText, "Zahlungsseite wurde geöffnet.");
            EXPECT_EQ(app.mainFrame->bankPage->snapshot["balance"], balanceBefore) << "the balance as it was";
        }
        EXPECT_EQ(current, steps.size()) << "stopped before clicking " << (current < steps.size() ? steps[current].click : "");
        window.finish();
    }
    std::vector<std::string> log;
    std::set<std::string> cookies;
    for (const standin::Request& r : backEnd.requests()) {
        const bool checkout = std::find(standin::kCheckoutPaths.begin(), standin::kCheckoutPaths.end(), r.path) != standin::kCheckoutPaths.end();
        if (!checkout && !(r.path == standin::kBankPath && r.query.rfind("page=bank", 0) == 0)) continue;
        log.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + (r.body.empty() ? "" : " " + r.body));
        cookies.insert(r.sessionCookie);
    }
    EXPECT_EQ(cookies.size(), 1u) << "one session throughout";
    EXPECT_EQ(cookies.count(""), 0u) << "the login's cookie on every request";
    const std::string post = "POST /public/api/client/page.php?page=bank&client_snapshot=1&lang=de ";
    EXPECT_EQ(log, (std::vector<std::string>{
                       "GET /public/api/client/page.php?page=bank&client_snapshot=1&lang=de",
                       post + "exchange_gold_silver=1&gold_amount=2%2C5&client_snapshot=1",
                       post + "redeem_gift_code=1&gift_code=VELMORA-GIFT&client_snapshot=1",
                       post + "redeem_gift_code=1&gift_code=VELMORA-GIFT&client_snapshot=1",
                       post + "save_name_color=1&name_color=%2300ff00&client_snapshot=1",
                       post + "save_name_color=1&name_color_reset=1&client_snapshot=1",
                       "POST /stripe_advantage_checkout.php ajax=1&pack_id=31&widerruf_verzicht=1",
                   }));
    EXPECT_EQ(opener.calls(1), std::vector<std::string>{"https://127.0.0.1/pay/stripe_advantage_checkout/31"});
    backEnd.stop();
    Http::shutdown();
}

}  // namespace
