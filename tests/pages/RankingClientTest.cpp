// The ranking end to end against the stand-in, after a real login: the main
// frame's "RANGLISTE", paging with the buttons and the wheel, the type and
// gladiator lists, a name and a start, and the requests the back end saw, each
// with the login's session.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/RankingPage.h"
#include "services/Http.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/RankingRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DrawnText.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/LogIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::DrawnText;
using testing_support::findDrawnText;
using testing_support::HeadlessImGui;

// The limit for one wait in drawUntil, not for the whole test; each step that waits for a reply
// starts a new one.
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

// Everything up to the filters is driven through drawn text, as a player would: a click looks the
// caption up in the current frame and presses at its centre. The page's members are read to tell
// when a reply is in, and the requests recorded by the back end are compared in one go at the end.
TEST(RankingClient, PagingAfterARealLoginAsTheBackEndSeesIt) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    standin::addLoginRoutes(backEnd);
    standin::addRankingRoutes(backEnd);
    Http::init();
    {
        // The block ends before backEnd.stop() and Http::shutdown(), so the page, the frame and
        // the app are destroyed while the server and the HTTP layer they use still exist.
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        App app(config);
        HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
        ASSERT_TRUE(testing_support::logIn(app));
        MainFrame frame(app);
        RankingPage& ranking = *frame.rankingPage;
        const auto draw = [&] { frame.draw(1.0f / 60.0f); };
        const auto drawUntil = [&](const std::function<bool()>& done) { return ui.frameUntil(draw, done, kGiveUpAfter); };
        // Moves the pointer far outside the window before drawing, so that no hover changes what
        // the frame shows, and returns the texts of exactly that frame.
        const auto textsNow = [&] {
            ImGui::GetIO().MousePos = ImVec2(-1e6f, -1e6f);
            ui.frame(draw);
            return testing_support::drawnTexts();
        };
        // Returns false when the text is not drawn, so the ASSERT around the call names the
        // missing caption. The centre is copied out first because run points into the local
        // vector. One frame with the pointer in place comes before the click, so that the item is
        // already hovered when the button goes down.
        const auto clickText = [&](const std::string& shown) {
            const std::vector<DrawnText> texts = textsNow();
            const DrawnText* run = findDrawnText(texts, shown);
            if (run == nullptr) return false;
            const ImVec2 at = run->centre();
            ImGui::GetIO().MousePos = at;
            ui.frame(draw);
            ui.click(at, draw);
            ImGui::GetIO().MousePos = ImVec2(-1e6f, -1e6f);
            return true;
        };
        // Both halves are needed: loaded stays true while a later page is fetched, and pageRequest
        // is also empty before anything was asked for.
        const auto idle = [&] { return ranking.loaded && !ranking.pageRequest; };

        ASSERT_TRUE(clickText("RANGLISTE"));
        ASSERT_TRUE(drawUntil(idle)) << ranking.errorText;
        ASSERT_TRUE(findDrawnText(textsNow(), "Gladiator 1"));
        ASSERT_TRUE(clickText(">>"));
        ASSERT_TRUE(drawUntil(idle));
        {
            const std::vector<DrawnText> texts = textsNow();
            const DrawnText* place = findDrawnText(texts, "Gladiator 60");
            ASSERT_TRUE(place);
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = place->centre();
            ui.frame(draw);
            // One notch down asks for the next window: the list stands at 51, the step is 50, so
            // 101 is requested. "<<" then goes back to 51.
            io.MouseWheel = -1.0f;
            ui.frame(draw);
            io.MouseWheel = 0.0f;
        }
        ASSERT_TRUE(drawUntil(idle));
        ASSERT_TRUE(clickText("<<"));
        ASSERT_TRUE(drawUntil(idle));
        EXPECT_EQ(ranking.start, 51);
        EXPECT_TRUE(ranking.errorText.empty());

        // A gladiator type, then the clan ranking, which drops it and its list.
        ASSERT_TRUE(clickText("Alle Typen"));
        ASSERT_TRUE(clickText("Retiarius"));
        ASSERT_TRUE(drawUntil(idle));
        ASSERT_TRUE(clickText("Beste Spieler"));
        ASSERT_TRUE(clickText("Bester Clan"));
        ASSERT_TRUE(drawUntil(idle));
        {
            const std::vector<DrawnText> texts = textsNow();
            EXPECT_TRUE(findDrawnText(texts, "Clan 1"));
            EXPECT_FALSE(findDrawnText(texts, "Alle Typen")) << "no gladiator list for clans";
            EXPECT_FALSE(findDrawnText(texts, "Retiarius"));
        }
        ASSERT_TRUE(clickText("Bester Clan"));
        ASSERT_TRUE(clickText("Beste Spieler"));
        ASSERT_TRUE(drawUntil(idle));
        // A name and a start as typed, sent by the update button.
        ranking.playerSearch = "Mära x";
        ASSERT_TRUE(clickText("NEU LADEN"));
        ASSERT_TRUE(drawUntil(idle));
        // The start is read up to the first character that is not a digit, so "12x" becomes 12.
        // The name set before stays in place and goes out again with it.
        ranking.startText = "12x";
        ASSERT_TRUE(clickText("NEU LADEN"));
        ASSERT_TRUE(drawUntil(idle));

        std::vector<std::string> queries;
        std::vector<std::string> cookies;
        // Keeps only the ranking's GETs; rfind with position 0 is a prefix test. The login's own
        // traffic therefore does not disturb the exact comparison below.
        for (const standin::Request& r : backEnd.requests())
            if (r.method == "GET" && r.path == standin::kRankingPath && r.query.rfind("page=rank&", 0) == 0) {
                queries.push_back(r.query);
                cookies.push_back(r.sessionCookie);
            }
        const std::string base = "page=rank&client_snapshot=1&lang=de&type=bester&start=";
        const std::string query = "page=rank&client_snapshot=1&lang=de&type=";
        // In order: opening, ">>", the wheel, "<<", the gladiator type, the clans, back to the
        // players, the name, the start. Each new filter begins again at 1, and the gladiator type
        // does not come back after the clans.
        EXPECT_EQ(queries, (std::vector<std::string>{base + "1", base + "51", base + "101", base + "51", base + "1&glad_type=3",
                                                     query + "clan&start=1", base + "1", base + "1&player=M%C3%A4ra%20x",
                                                     base + "12&player=M%C3%A4ra%20x"}));
        const std::vector<std::string> sessions = backEnd.sessions();
        // front() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(sessions.empty());
        for (const std::string& cookie : cookies) EXPECT_EQ(cookie, sessions.front()) << "the login's session";
    }
    backEnd.stop();
    Http::shutdown();
}

}  // namespace
