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
using page_window::Drop;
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
        const auto session = [&] { return backEnd.sessions().front(); };
        const auto wallet = [&] {
            return desk->withSession(session(), 0, 0, [](standin::MarketDesk::Session& s) { return std::make_pair(s.silver, s.gold); });
        };
        const auto campIdle = [&] { return camp().dataLoaded && !camp().dataRequest && !camp().extraRequest; };
        const auto idle = [&] { return market().loaded && !market().pending && campIdle(); };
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

        const auto dragItem = [](std::optional<ImVec2> from, std::optional<ImVec2> to, Drop drop = Drop::Takes) {
            return page_window::drag(from, to, "VLM_INV", drop);
        };
        // The depot panel's slots, found by their quantities and the belt's labels.
        const auto depotSlot = [&](const std::string& quantity) -> std::optional<ImVec2> {
            const RecordedText* depot = recorder.find("MARKTPLATZ-DEPOT:");
            const RecordedText* info = recorder.find("ITEM-INFO");
            const RecordedText* belt = recorder.find("I1");
            if (!depot || !info || !belt) return std::nullopt;
            for (const RecordedText* q : recorder.all(quantity))
                if (q->min.y > depot->max.y && q->max.x < info->min.x && q->max.y < belt->min.y && page_window::clickPoint(q))
                    return ImVec2(q->centre().x, q->min.y - 14.0f * contentScale());
            return std::nullopt;
        };
        const auto beltSlot = [&](int k) -> std::optional<ImVec2> {
            const RecordedText* label = recorder.find("I" + std::to_string(k));
            if (!page_window::clickPoint(label)) return std::nullopt;
            return ImVec2(label->centre().x, label->min.y - 20.0f * contentScale());
        };
        const auto dialogAnswer = [&](const char* question, const char* answer) -> std::optional<Gesture> {
            if (!recorder.find(question)) return std::nullopt;
            return click(shownAt(text(answer)));
        };
        const auto none = [] { return std::optional<Gesture>(Gesture{}); };
        const auto posted = [&] { return idle() && headerFollows(); };
        const auto navigateTo = [&](std::string target) {
            return [&, target] { app.mainFrame->navigate(target); };
        };
        const std::string action = "POST /public/api/client/page.php?page=markt&cat=";
        const auto reloaded = [&](const std::string& cat, const std::string& body, const std::string& view) {
            return std::vector<std::string>{action + cat + " | " + body, "GET /public/api/client/markt.php?" + view, "GET " + std::string(kCampData),
                                            "GET " + std::string(kCampExtra)};
        };
        const std::string shop = "view=merchant&cat=gold_waffen";

        std::vector<WalkRow> rows = {
            {"to the gold weapons, rich", [&] { desk->setWallet(session(), 500000, 50000); app.mainFrame->navigate("page=markt&cat=gold_waffen"); }, none,
             [&] { return idle() && market().category == "gold_waffen" && market().page.contains("items") && headerFollows(); },
             {"GET /public/api/client/markt.php?" + shop}},
            {"gold drop: the dialog first", nullptr, [&] { return click(shownAt(text("JETZT ERWERBEN", 1))); },
             [&] { return recorder.find("Gold wird abgezogen") != nullptr; }, {}},
            {"gold drop confirmed", nullptr, [&] { return dialogAnswer("Gold wird abgezogen", "Bestätigen"); }, posted,
             reloaded("gold_waffen", "action=buy&item_id=104&amount=1&confirm_gold_drop=1", shop)},
            {"buy again: the dialog first", nullptr, [&] { return click(shownAt(text("ERNEUT KAUFEN"))); },
             [&] { return recorder.find("Erneut kaufen?") != nullptr; }, {}},
            {"buy again confirmed", nullptr, [&] { return dialogAnswer("Erneut kaufen?", "Bestätigen"); }, posted,
             reloaded("gold_waffen", "action=buy&item_id=103&amount=1&confirm_repurchase=1", shop)},
            {"buy now", nullptr, [&] { return click(shownAt(text("JETZT ERWERBEN", 0))); }, posted,
             reloaded("gold_waffen", "action=buy&item_id=101&amount=1", shop)},
            {"the gate's notice", nullptr, [&] { return click(shownAt(text("JETZT ERWERBEN", 0))); },
             [&] { return recorder.find("Stufe zu niedrig") != nullptr; }, {}},
            {"the gate's notice closed", nullptr, [&] { return dialogAnswer("Stufe zu niedrig", "Schließen"); },
             [&] { return !market().confirmOpen && idle(); }, {}},
            // Held, so that the second click surely comes while the first one's post is out.
            {"a buy button double clicked", [&] { desk->hold("buy", true); }, [&] { return doubleClick(shownAt(text("JETZT ERWERBEN", 2))); },
             [&] {
                 desk->hold("buy", false);
                 return posted();
             },
             reloaded("gold_waffen", "action=buy&item_id=108&amount=1", shop)},
            // The strip's unowned gladiator opens the market's gladiators.
            {"the strip's Quenari", [&] { desk->setWallet(session(), 300000, 10); },
             [&]() -> std::optional<Gesture> {
                 const RecordedText* tag = nullptr;  // the strip's smallest text: "MARKT" over the unowned one
                 for (const RecordedText* t : recorder.all("MARKT"))
                     if (!tag || t->size < tag->size) tag = t;
                 return click(shownAt(tag));
             },
             [&] { return idle() && market().category == "gladiatoren" && headerFollows(); },
             {"GET /public/api/client/markt.php?view=merchant&cat=gladiatoren"}},
            {"Quenari bought", nullptr, [&] { return click(shownAt(text("KAUFEN"))); },
             [&] {
                 if (!posted()) return false;
                 for (const CampGladiator& g : camp().data.all_chars)
                     if (g.id == 4) return g.is_owned;
                 return false;
             },
             reloaded("gladiatoren", "action=buy_gladiator&char_id=4", "view=merchant&cat=gladiatoren")},
            {"to the auction house", navigateTo("page=auktionshaus"), none,
             [&] { return idle() && market().auctionMode && recorder.find("EIGENE AUKTION"); },
             {"GET /public/api/client/markt.php?view=auction&cat=items"}},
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
             reloaded("items", "action=bid&auction_id=3101&bid_amount=12&return_page=auktionshaus", "view=auction&cat=items")},
            {"own auction: the dialog", nullptr, [&] { return click(shownAt(text("EIGENE AUKTION"))); },
             [&] { return market().startAuctionOpen && recorder.find("Auktion starten"); }, {}},
            {"own auction: the recipe list", nullptr, [&] { return click(shownAt(text("Rezept: Feuerklinge"))); },
             [&] { return recorder.find("Rezept: Eisenhaut") != nullptr; }, {}},
            {"own auction: the second recipe", nullptr, [&] { return click(shownAt(text("Rezept: Eisenhaut"))); },
             [&] { return market().recipeIndex == 1; }, {}},
            {"own auction started, price emptied", [&] { market().auctionStartPrice.clear(); },
             [&] { return click(shownAt(text("Auktion starten"))); }, [&] { return posted() && !market().startAuctionOpen; },
             reloaded("items", "action=start_player_auction&player_auction_inv_id=7102&player_auction_start_price=1500000&return_page=auktionshaus",
                      "view=auction&cat=items")},
            {"to the depot", navigateTo("page=inventar"), none,
             [&] { return idle() && !market().auctionMode && depotSlot("2") && beltSlot(3); },
             {"GET /public/api/client/markt.php?view=merchant&cat=items"}},
            {"the net onto belt slot 3", nullptr, [&] { return dragItem(depotSlot("2"), beltSlot(3)); }, posted,
             reloaded("items", "ajax_action=update_slot&inventory_id=5003&slot=3", "view=merchant&cat=items")},
            {"a belt item dropped on its own slot", nullptr, [&] { return dragItem(beltSlot(3), beltSlot(3), Drop::Carried); }, [&] { return idle(); }, {}},
            {"a double click on an empty belt slot", nullptr, [&] { return doubleClick(beltSlot(2)); }, [&] { return idle(); }, {}},
            {"a double click takes the potion off the belt", nullptr, [&] { return doubleClick(beltSlot(1)); }, posted,
             reloaded("items", "ajax_action=update_slot&inventory_id=5001&slot=0", "view=merchant&cat=items")},
            {"discard: the dialog", [&] { market().selectedDepotIndex = 2; }, [&] { return click(shownAt(text("ENTSORGEN"))); },
             [&] { return recorder.find("Netz wirklich dauerhaft entsorgen?") != nullptr; }, {}},
            {"discard cancelled", nullptr, [&] { return dialogAnswer("Netz wirklich dauerhaft entsorgen?", "Abbrechen"); },
             [&] { return !market().confirmOpen && idle(); }, {}},
            {"discard again", nullptr, [&] { return click(shownAt(text("ENTSORGEN"))); },
             [&] { return recorder.find("Netz wirklich dauerhaft entsorgen?") != nullptr; }, {}},
            {"discard confirmed", nullptr, [&] { return dialogAnswer("Netz wirklich dauerhaft entsorgen?", "Bestätigen"); }, posted,
             reloaded("items", "ajax_action=delete_inventory_item&inventory_id=5003", "view=merchant&cat=items")},
            {"25000 potions bought", [&] {
                 market().selectedDepotIndex = 0;
                 market().buyAmountText = "25000";
             },
             [&] { return click(shownAt(text("KAUFEN"))); }, [&] { return posted() && market().statusIsError; },
             reloaded("items", "action=buy&item_id=901&amount=10000", "view=merchant&cat=items")},
            {"a click and a drop while an action is held",
             [&] {
                 desk->hold("buy", true);
                 market().buyAmountText = "1";
             },
             [&]() -> std::optional<Gesture> {
                 std::optional<Gesture> buy = click(shownAt(text("KAUFEN")));
                 std::optional<Gesture> move = dragItem(depotSlot("10"), beltSlot(4), Drop::Blind);
                 if (!buy || !move) return std::nullopt;
                 Gesture all = *buy;
                 all.insert(all.end(), move->begin(), move->end());
                 all.insert(all.end(), buy->begin(), buy->end());
                 return all;
             },
             [&] { return market().pending.has_value(); }, {action + "items | action=buy&item_id=901&amount=1"}},
            {"the held purchase answered", [&] { desk->hold("buy", false); }, none, posted,
             {"GET /public/api/client/markt.php?view=merchant&cat=items", "GET " + std::string(kCampData), "GET " + std::string(kCampExtra)}},
        };

        // A row starts once the camp is in and no market request is out (but one held on purpose).
        walk.emplace(
            std::move(rows), [&] { return campIdle() && (!market().pending || desk->held("buy")); },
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
