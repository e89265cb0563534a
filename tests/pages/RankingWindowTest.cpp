// The ranking after a real login in the client's real window (1920x1080, and
// a low one): the main frame's "RANGLISTE", paging with the buttons and the
// wheel, the type and gladiator lists, a name and a start, all with the X
// server's pointer as the player's mouse; and the requests the back end saw,
// each with the login's session.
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

#include "tests/pages/LoggedInWalk.h"
#include "tests/pages/PointerWalk.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <functional>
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

// What a walk's rows may look at: the page, the drawn texts, the stand-in.
struct Walker {
    std::function<RankingPage&()> page;
    std::function<bool()> idle;  // a reply taken and none out
    std::function<std::optional<ImVec2>(const std::string&)> at;
    std::function<std::function<std::optional<Gesture>()>(std::string)> press;
    std::function<std::function<bool()>(std::string)> drawn;
    std::function<void(bool)> hold;  // the stand-in holds its replies back, or releases them
    std::function<void(const std::string&)> photograph;  // the frame just drawn, saved under the name
    testing_support::TextRecorder* recorder = nullptr;
};

// Logs in with a real window of the given size, walks the rows made for it, and
// checks what the back end logged per row and that every ranking request carried
// the login's session.
void walkRanking(int windowWidth, int windowHeight, const std::function<std::vector<WalkRow>(Walker&)>& rowsFor) {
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
        window.config.window_width = windowWidth;
        window.config.window_height = windowHeight;
        App app(window.config);
        testing_support::TextRecorder recorder;
        bool holding = false;  // the stand-in holds its replies back

        const auto page = [&]() -> RankingPage& { return *app.mainFrame->rankingPage; };
        const auto idle = [&] { return page().loaded && !page().pageRequest; };
        const auto campIdle = [&] {
            const CampPage& camp = *app.mainFrame->campPage;
            return camp.dataLoaded && !camp.dataRequest && !camp.extraRequest;
        };
        Walker walker;
        walker.page = page;
        walker.idle = idle;
        walker.at = [&](const std::string& shown) -> std::optional<ImVec2> { return page_window::clickPoint(recorder.find(shown)); };
        walker.press = [&](std::string shown) -> std::function<std::optional<Gesture>()> {
            return [&, shown] { return click(walker.at(shown)); };
        };
        walker.drawn = [&](std::string shown) -> std::function<bool()> {
            return [&, shown] { return idle() && recorder.find(shown) != nullptr; };
        };
        walker.hold = [&](bool on) { ranking->hold(holding = on); };
        walker.recorder = &recorder;
        walker.photograph = [&](const std::string& name) {
            page_window::Shot shot;
            shot.take(app.window);
            EXPECT_TRUE(shot.save(name)) << name;
        };

        std::vector<WalkRow> rows = rowsFor(walker);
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

        EXPECT_EQ(page_window::runLoggedInWalk(app, *walk, recorder, failure, kGiveUpAfter), 0);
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

TEST(RankingWindow, PagingAndFiltersAfterARealLoginAsTheBackEndSeesThem) {
    walkRanking(1920, 1080, [](Walker& w) {
        const auto press = w.press;
        const auto drawn = w.drawn;
        const auto none = [] { return std::optional<Gesture>(Gesture{}); };
        const std::string base = "page=rank&client_snapshot=1&lang=de&type=bester&start=";
        const std::string clan = "page=rank&client_snapshot=1&lang=de&type=clan&start=";
        std::vector<WalkRow> rows = {
            {"RANGLISTE", nullptr, press("RANGLISTE"), drawn("Gladiator 1"), {base + "1"}},
            {">>", nullptr, press(">>"), drawn("Gladiator 51"), {base + "51"}},
            {"the wheel down over the list", nullptr,
             [w] { return page_window::wheel(w.at("Gladiator 60"), true); },
             drawn("Gladiator 101"),
             {base + "101"}},
            {"<<", nullptr, press("<<"), drawn("Gladiator 51"), {base + "51"}},
            {"<< again", nullptr, press("<<"), drawn("Gladiator 1"), {base + "1"}},
            {"<< at the first place", nullptr, press("<<"), drawn("Gladiator 1"), {base + "1"}},
            // Held: paging and both lists wait while a reply is out.
            {"a reply held", [w] { w.hold(true); }, press(">>"), [w] { return static_cast<bool>(w.page().pageRequest); }, {base + "51"}},
            {">> while held", nullptr, press(">>"), [w] { return static_cast<bool>(w.page().pageRequest); }, {}},
            {"the type list while held", nullptr, press("Beste Spieler"),
             [w] { return w.page().pageRequest && !w.recorder->find("Bester Clan"); }, {}},
            {"the held reply released", [w] { w.hold(false); }, none, drawn("Gladiator 51"), {}},
            {"the gladiator list", nullptr, press("Alle Typen"), drawn("Retiarius"), {}},
            {"Retiarius", nullptr, press("Retiarius"), [w] { return w.idle() && w.page().gladType == 3; }, {base + "1&glad_type=3"}},
            {"the type list", nullptr, press("Beste Spieler"), drawn("Bester Clan"), {}},
            {"Bester Clan", nullptr, press("Bester Clan"),
             [w] { return w.idle() && w.recorder->find("Clan 1") && !w.recorder->find("Retiarius") && !w.recorder->find("Alle Typen"); },
             {clan + "1"}},
            {"the type list again", nullptr, press("Bester Clan"), drawn("Beste Spieler"), {}},
            {"Beste Spieler", nullptr, press("Beste Spieler"), drawn("Gladiator 1"), {base + "1"}},
            {"a name", [w] { w.page().playerSearch = "Mära x"; }, press("NEU LADEN"), drawn("Mära xl"), {base + "1&player=M%C3%A4ra%20x"}},
            {"a start", [w] { w.page().startText = "12x"; }, press("NEU LADEN"), [w] { return w.idle() && w.page().start == 12; },
             {base + "12&player=M%C3%A4ra%20x"}},
        };
        return rows;
    });
}

// The client takes any window size from 320 x 240 in its settings; in a wide,
// low one the stage is taller than the window and scrolls. The wheel over the
// list pages it and leaves the stage where it was; the same notch over the
// list's title bar (no list there) scrolls the stage, so the test sees a scroll
// when there is one.
TEST(RankingWindow, TheWheelOverTheListPagesItAndLeavesAStageTallerThanTheWindowWhereItWas) {
    struct Stage {
        float scrollMax = -1.0f;        // before the wheel
        float scrollAfterList = -1.0f;  // once the page the wheel asked for is drawn
        int startAfterStage = -1;       // once the wheel over the title bar has scrolled the stage
    };
    const auto seen = std::make_shared<Stage>();
    // The stage window's scroll and how far it can scroll.
    const auto stage = [] {
        const ImGuiWindow* s = ImGui::FindWindowByName("##ostrum-stage");
        return s ? ImVec2(s->Scroll.y, s->ScrollMax.y) : ImVec2(-1.0f, -1.0f);
    };
    walkRanking(1920, 720, [seen, stage](Walker& w) {
        const std::string base = "page=rank&client_snapshot=1&lang=de&type=bester&start=";
        return std::vector<WalkRow>{
            {"RANGLISTE", nullptr, w.press("RANGLISTE"), w.drawn("Gladiator 1"), {base + "1"}},
            {">>", nullptr, w.press(">>"), w.drawn("Gladiator 51"), {base + "51"}},
            {"the wheel down over the list", [seen, stage] { seen->scrollMax = stage().y; },
             [w] { return page_window::wheel(w.at("Gladiator 60"), true); }, w.drawn("Gladiator 101"), {base + "101"}},
            {"the wheel down over the list's title bar",
             [seen, stage, w] {
                 seen->scrollAfterList = stage().x;
                 w.photograph("ranking-low-window-wheel-over-the-list");
             },
             [w] { return page_window::wheel(w.at("Die Besten"), true); }, [stage] { return stage().x > 0.0f; }, {}},
            {"the stage scrolled",
             [seen, w] {
                 seen->startAfterStage = w.page().start;
                 w.photograph("ranking-low-window-wheel-over-the-title-bar");
             },
             [] { return std::optional<Gesture>(Gesture{}); }, [] { return true; }, {}},
        };
    });
    EXPECT_GT(seen->scrollMax, 0.0f) << "the stage is taller than the window";
    EXPECT_EQ(seen->scrollAfterList, 0.0f) << "the wheel over the list left the stage where it was";
    EXPECT_EQ(seen->startAfterStage, 101) << "the notch that scrolled the stage did not page the list";
}

}  // namespace
