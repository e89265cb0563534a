// The ranking after a real login in the client's real 1920x1080 window: the
// main frame's "RANGLISTE", paging with the buttons and the wheel, the type
// and gladiator lists, a name and a start, all with the X server's pointer as
// the player's mouse; and the requests the back end saw, each with the
// login's session.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "pages/profile/RankingPage.h"
#include "services/Http.h"
#include "tests/pages/PageWindow.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/RankingRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"

#include "tests/pages/PointerWalk.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using page_window::click;
using page_window::Gesture;
using page_window::WalkRow;
using page_window::XPointer;
using testing_support::RecordedText;

constexpr auto kGiveUpAfter = std::chrono::seconds(180);

TEST(RankingWindow, PagingAndFiltersAfterARealLoginAsTheBackEndSeesThem) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    const std::shared_ptr<standin::RankingBackEnd> ranking = standin::addRankingRoutes(backEnd);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    std::optional<page_window::PointerWalk> walk;
    std::string failure;
    {
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        page_window::Window window(config, backEnd.baseUrl());
        App app(window.config);
        testing_support::TextRecorder recorder;
        std::unique_ptr<XPointer> pointer;
        bool holding = false;  // the stand-in holds its replies back

        const auto page = [&]() -> RankingPage& { return *app.mainFrame->rankingPage; };
        const auto idle = [&] { return page().loaded && !page().pageRequest; };
        const auto campIdle = [&] {
            const CampPage& camp = *app.mainFrame->campPage;
            return camp.dataLoaded && !camp.dataRequest && !camp.extraRequest;
        };
        const auto at = [&](const std::string& shown) -> std::optional<ImVec2> {
            return page_window::clickPoint(recorder.find(shown));
        };
        const auto press = [&](std::string shown) { return [&, shown] { return click(at(shown)); }; };
        const auto none = [] { return std::optional<Gesture>(Gesture{}); };
        const auto drawn = [&](std::string shown) { return [&, shown] { return idle() && recorder.find(shown) != nullptr; }; };
        const std::string base = "page=rank&client_snapshot=1&lang=de&type=bester&start=";
        const std::string clan = "page=rank&client_snapshot=1&lang=de&type=clan&start=";

        std::vector<WalkRow> rows = {
            {"RANGLISTE", nullptr, press("RANGLISTE"), drawn("Gladiator 1"), {base + "1"}},
            {">>", nullptr, press(">>"), drawn("Gladiator 51"), {base + "51"}},
            {"the wheel down over the list", nullptr,
             [&] { return page_window::wheel(at("Gladiator 60"), true); },
             drawn("Gladiator 101"),
             {base + "101"}},
            {"<<", nullptr, press("<<"), drawn("Gladiator 51"), {base + "51"}},
            {"<< again", nullptr, press("<<"), drawn("Gladiator 1"), {base + "1"}},
            {"<< at the first place", nullptr, press("<<"), drawn("Gladiator 1"), {base + "1"}},
            // Held: paging and both lists wait while a reply is out.
            {"a reply held", [&] { ranking->hold(holding = true); }, press(">>"), [&] { return static_cast<bool>(page().pageRequest); }, {base + "51"}},
            {">> while held", nullptr, press(">>"), [&] { return static_cast<bool>(page().pageRequest); }, {}},
            {"the type list while held", nullptr, press("Beste Spieler"),
             [&] { return page().pageRequest && !recorder.find("Bester Clan"); }, {}},
            {"the held reply released", [&] { ranking->hold(holding = false); }, none, drawn("Gladiator 51"), {}},
            {"the gladiator list", nullptr, press("Alle Typen"), drawn("Retiarius"), {}},
            {"Retiarius", nullptr, press("Retiarius"), [&] { return idle() && page().gladType == 3; }, {base + "1&glad_type=3"}},
            {"the type list", nullptr, press("Beste Spieler"), drawn("Bester Clan"), {}},
            {"Bester Clan", nullptr, press("Bester Clan"),
             [&] { return idle() && recorder.find("Clan 1") && !recorder.find("Retiarius") && !recorder.find("Alle Typen"); },
             {clan + "1"}},
            {"the type list again", nullptr, press("Bester Clan"), drawn("Beste Spieler"), {}},
            {"Beste Spieler", nullptr, press("Beste Spieler"), drawn("Gladiator 1"), {base + "1"}},
            {"a name", [&] { page().playerSearch = "Mära x"; }, press("NEU LADEN"), drawn("Mära xl"), {base + "1&player=M%C3%A4ra%20x"}},
            {"a start", [&] { page().startText = "12x"; }, press("NEU LADEN"), [&] { return idle() && page().start == 12; },
             {base + "12&player=M%C3%A4ra%20x"}},
        };
        walk.emplace(
            // The header and the navigation take their places once the camp is in.
            std::move(rows), [&] { return campIdle() && (!page().pageRequest || holding); },
            [&](size_t from) {
                std::vector<std::string> queries;
                const std::vector<standin::Request> all = backEnd.requests();
                for (size_t i = from; i < all.size(); ++i)
                    if (all[i].method == "GET" && all[i].path == standin::kRankingPath && all[i].query.rfind("page=rank&", 0) == 0)
                        queries.push_back(all[i].query);
                return queries;
            },
            [&] { return backEnd.requests().size(); });

        bool loggingIn = false;
        const auto start = std::chrono::steady_clock::now();
        app.frameHook = [&] {
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
                failure = "gave up";
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            if (!loggingIn && app.loginScreen) {
                loggingIn = true;
                testing_support::typeStandInCredentials(*app.loginScreen);
                app.loginScreen->submitLogin();
            }
            if (app.currentScreen != ScreenId::MainFrame || !app.mainFrame) return;
            if (!pointer) {
                pointer = std::make_unique<XPointer>(app.window);
                if (!pointer->usable()) {
                    failure = "no XTest on this display";
                    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                    return;
                }
            }
            if (walk->step(*pointer)) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            recorder.clear();
        };
        EXPECT_EQ(app.run(), 0);
        if (pointer) pointer->button(false);
        pointer.reset();
        window.finish();
    }
    // The login's session: the one the camp's data was fetched with after it.
    std::string login;
    std::set<std::string> cookies;
    for (const standin::Request& r : backEnd.requests()) {
        if (r.path == "/public/api/arena_client_lager.php") login = r.sessionCookie;
        if (r.path == standin::kRankingPath && r.query.rfind("page=rank&", 0) == 0) cookies.insert(r.sessionCookie);
    }
    backEnd.stop();
    Http::shutdown();

    EXPECT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(walk->finished()) << "stopped at " << walk->where();
    for (size_t i = 0; i < walk->rows().size(); ++i) {
        SCOPED_TRACE(walk->rows()[i].name);
        EXPECT_EQ(walk->seen()[i], walk->rows()[i].logged);
    }
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(cookies, std::set<std::string>{login}) << "every ranking request with the login's session";
}

}  // namespace
