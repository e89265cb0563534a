// The market's request log after a real login in the client's real 1920x1080
// window: every click, drag and double click made with the X server's pointer
// as the player's mouse would make it, and the back end's log read as a table.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "services/Http.h"
#include "tests/pages/PageWindow.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"
#include "ui/UiKit.h"

#include "tests/pages/PointerWalk.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using page_window::click;
using page_window::doubleClick;
using page_window::Gesture;
using page_window::WalkRow;
using page_window::XPointer;
using testing_support::RecordedText;

constexpr auto kGiveUpAfter = std::chrono::seconds(240);
constexpr const char* kCampData = "/public/api/arena_client_lager.php";
constexpr const char* kCampExtra = "/public/api/client/lager_extra.php";
const std::string kCampGet = std::string("GET ") + kCampData;
const std::string kCampExtraGet = std::string("GET ") + kCampExtra;

// Requests to the market's and the camp's routes since index `from`.
std::vector<std::string> marketLog(const standin::Server& server, size_t from) {
    std::vector<std::string> out;
    const std::vector<standin::Request> all = server.requests();
    for (size_t i = from; i < all.size(); ++i) {
        const standin::Request& r = all[i];
        const bool market = r.path == standin::kMarktPath || (r.path == standin::kMarktActionPath && r.query.find("page=markt") == 0);
        if (!market && r.path != kCampData && r.path != kCampExtra) continue;
        std::string line = r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query);
        if (r.method == "POST") line += " | " + r.body;
        out.push_back(line);
    }
    return out;
}

TEST(MarketWindow, RequestLogAfterARealLoginInTheClientsWindow) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    const std::shared_ptr<standin::MarketDesk> desk = standin::addMarketRoutes(backEnd);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    std::optional<page_window::PointerWalk> walk;
    std::string failure;
    {
        ClientConfig base;
        base.api_base = backEnd.baseUrl() + "/public/api/";
        base.web_base = backEnd.baseUrl() + "/public/";
        page_window::Window window(base, backEnd.baseUrl());
        App app(window.config);
        testing_support::TextRecorder recorder;
        std::unique_ptr<XPointer> pointer;

        const auto market = [&]() -> MarketPage& { return *app.mainFrame->marketPage; };
        const auto camp = [&]() -> CampPage& { return *app.mainFrame->campPage; };
        // The login's session: the one the camp's data is fetched with.
        const auto session = [&] {
            std::string cookie;
            for (const standin::Request& r : backEnd.requests())
                if (r.path == kCampData) cookie = r.sessionCookie;
            return cookie;
        };
        const auto wallet = [&] {
            return desk->withSession(session(), 0, 0, [](standin::MarketDesk::Session& s) { return std::make_pair(s.silver, s.gold); });
        };
        const auto campIdle = [&] { return camp().dataLoaded && !camp().dataRequest && !camp().extraRequest; };
        const auto idle = [&] { return market().loaded && !market().pending; };
        // The header's silver and gold are the back end's wallet.
        const auto headerFollows = [&] {
            const auto [silver, gold] = wallet();
            return app.session.silver == silver && app.session.gold == gold;
        };
        const auto shownAt = [](const RecordedText* t) { return page_window::clickPoint(t); };
        const auto text = [&](const std::string& shown, size_t nth = 0) -> const RecordedText* {
            const auto all = recorder.all(shown);
            return all.size() > nth ? all[nth] : nullptr;
        };
        // The dialog's buttons in ImGui's own labels: the first confirms, the last
        // cancels (or closes a notice).
        enum Answer { Confirm, Cancel };
        const auto dialogAnswer = [&](const char* question, Answer answer) -> std::optional<Gesture> {
            if (!recorder.find(question)) return std::nullopt;
            const std::vector<ImVec2> buttons = page_window::plainButtons("##markt-confirm");
            if (buttons.empty()) return std::nullopt;
            return click(answer == Confirm ? buttons.front() : buttons.back());
        };
        RecordedText stripTag;  // the "MARKT" over the unowned gladiator's thumbnail
        const auto none = [] { return std::optional<Gesture>(Gesture{}); };
        // The page and the camp both reloaded: the next action's camp reload is not skipped.
        const auto posted = [&] { return idle() && campIdle() && headerFollows(); };
        const auto navigateTo = [&](std::string target) {
            return [&, target] { app.mainFrame->navigate(target); };
        };
        const std::string action = "POST /public/api/client/page.php?page=markt&cat=";
        const auto reloaded = [&](const std::string& cat, const std::string& body, const std::string& view) {
            return std::vector<std::string>{action + cat + " | " + body, "GET /public/api/client/markt.php?" + view, "GET " + std::string(kCampData),
                                            "GET " + std::string(kCampExtra)};
        };
        const std::string shop = "view=merchant&cat=gold_waffen";
        // The auction house keeps the category last chosen (the gladiators') in its addresses.
        const std::string auctionCategory = "gladiatoren";

        std::vector<WalkRow> rows = {
            {"to the gold weapons, rich", [&] { desk->setWallet(session(), 500000, 50000); app.mainFrame->navigate("page=markt&cat=gold_waffen"); }, none,
             [&] { return idle() && market().category == "gold_waffen" && market().page.contains("items") && headerFollows(); },
             {"GET /public/api/client/markt.php?" + shop}},
            {"gold drop: the dialog first", nullptr, [&] { return click(shownAt(text("JETZT ERWERBEN", 1))); },
             [&] { return recorder.find("Gold wird abgezogen") != nullptr; }, {}},
            {"gold drop confirmed", nullptr, [&] { return dialogAnswer("Gold wird abgezogen", Confirm); }, posted,
             reloaded("gold_waffen", "action=buy&item_id=104&amount=1&confirm_gold_drop=1", shop)},
            {"buy again: the dialog first", nullptr, [&] { return click(shownAt(text("ERNEUT KAUFEN"))); },
             [&] { return recorder.find("Erneut kaufen?") != nullptr; }, {}},
            {"buy again confirmed", nullptr, [&] { return dialogAnswer("Erneut kaufen?", Confirm); }, posted,
             reloaded("gold_waffen", "action=buy&item_id=103&amount=1&confirm_repurchase=1", shop)},
            {"buy now", nullptr, [&] { return click(shownAt(text("JETZT ERWERBEN", 0))); }, posted,
             reloaded("gold_waffen", "action=buy&item_id=101&amount=1", shop)},
            {"the gate's notice", nullptr, [&] { return click(shownAt(text("JETZT ERWERBEN", 0))); },
             [&] { return recorder.find("Stufe zu niedrig") != nullptr; }, {}},
            {"the gate's notice closed", nullptr, [&] { return dialogAnswer("Stufe zu niedrig", Cancel); },
             [&] { return !market().confirmOpen && idle(); }, {}},
            {"to the silver weapons", navigateTo("page=markt&cat=silber_waffen"), none,
             [&] { return idle() && market().category == "silber_waffen"; }, {"GET /public/api/client/markt.php?view=merchant&cat=silber_waffen"}},
            // Held, so that the second click surely comes while the first one's post is out.
            {"a buy button double clicked", [&] { desk->hold("buy", true); }, [&] { return doubleClick(shownAt(text("JETZT ERWERBEN", 0))); },
             [&] {
                 desk->hold("buy", false);
                 return posted();
             },
             reloaded("silber_waffen", "action=buy&item_id=501&amount=1", "view=merchant&cat=silber_waffen")},
            // The camp's strip: its unowned gladiator opens the market's gladiators.
            {"to the camp, with the silver for a gladiator",
             [&] {
                 desk->setWallet(session(), 300000, 10);
                 app.mainFrame->navigate("page=lager");
             },
             none, [&] { return campIdle() && headerFollows() && app.session.silver == 300000 && recorder.find("MARKT"); },
             {"GET " + std::string(kCampData), "GET " + std::string(kCampExtra)}},
            {"the strip's unowned Quenari", nullptr,
             [&]() -> std::optional<Gesture> {
                 const RecordedText* tag = nullptr;  // the strip's smallest text: "MARKT" over the unowned one
                 for (const RecordedText* t : recorder.all("MARKT"))
                     if (!tag || t->size < tag->size) tag = t;
                 if (tag) stripTag = *tag;
                 return click(shownAt(tag));
             },
             [&] { return idle() && market().category == "gladiatoren" && headerFollows(); },
             {"GET /public/api/client/markt.php?view=merchant&cat=gladiatoren"}},
            {"Quenari bought", nullptr, [&] { return click(shownAt(text("KAUFEN"))); }, posted,
             reloaded("gladiatoren", "action=buy_gladiator&char_id=4", "view=merchant&cat=gladiatoren")},
            {"the strip shows her owned", navigateTo("page=lager"), none,
             [&] {
                 if (!campIdle() || !headerFollows()) return false;
                 for (const CampGladiator& g : camp().data.all_chars)
                     if (g.id == 4) {
                         // No "MARKT" over a thumbnail where hers was.
                         for (const RecordedText* t : recorder.all("MARKT"))
                             if (t->min.x == stripTag.min.x && t->min.y == stripTag.min.y) return false;
                         return g.is_owned;
                     }
                 return false;
             },
             {"GET " + std::string(kCampData), "GET " + std::string(kCampExtra)}},
            {"to the auction house", navigateTo("page=auktionshaus"), none,
             [&] { return idle() && market().auctionMode && recorder.find("EIGENE AUKTION"); },
             {"GET /public/api/client/markt.php?view=auction&cat=" + auctionCategory}},
            {"a bid typed \"abc\"", [&] { market().bidText(3101, 0) = "abc"; }, [&] { return click(shownAt(text("BIETEN", 0))); },
             [&] { return idle(); }, {}},
            {"a bid typed \"12abc\"",
             [&] {
                 desk->setWallet(session(), 50000, 50000);
                 desk->withSession(session(), 0, 0, [](standin::MarketDesk::Session& s) { s.auctions[0].minBid = 10; });
                 market().bidText(3101, 0) = "12abc";
             },
             [&] { return click(shownAt(text("BIETEN", 0))); },
             [&] {
                 return posted() && market().page["auctions"][0].value("min_bid", 0) == 13 &&
                        recorder.find("Du führst bei: Heiltrank-Kiste  Runenhelm  ") &&
                        recorder.find("Menge: 1    Höchstbietender: marcus    Ende in 90 min");
             },
             reloaded(auctionCategory, "action=bid&auction_id=3101&bid_amount=12&return_page=auktionshaus", "view=auction&cat=" + auctionCategory)},
            {"own auction: the dialog", nullptr, [&] { return click(shownAt(text("EIGENE AUKTION"))); },
             [&] { return market().startAuctionOpen && page_window::plainButton("##start-auction", 1); }, {}},
        };

        // A row starts once the camp is in and no market request is out (but one held on purpose).
        walk.emplace(
            std::move(rows), [&] { return camp().dataLoaded && (!market().pending || desk->held("buy")); },
            [&](size_t from) { return marketLog(backEnd, from); }, [&] { return backEnd.requests().size(); });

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
                // A slow software-drawn frame must not split a double click in two.
                ImGui::GetIO().MouseDoubleClickTime = 2.0f;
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
    backEnd.stop();
    Http::shutdown();

    EXPECT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(walk->finished()) << "stopped at " << walk->where();
    for (size_t i = 0; i < walk->rows().size(); ++i) {
        const WalkRow& row = walk->rows()[i];
        SCOPED_TRACE(row.name);
        std::vector<std::string> got = walk->seen()[i];
        // The camp's two replies come in either order: the last two when both are the camp's.
        const auto camps = [](const std::string& line) { return line == kCampGet || line == kCampExtraGet; };
        if (got.size() >= 2 && camps(got[got.size() - 2]) && camps(got.back())) std::sort(got.end() - 2, got.end());
        EXPECT_EQ(got, row.logged);
    }
}

}  // namespace
