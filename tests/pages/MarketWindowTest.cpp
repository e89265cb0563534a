// The market's request log after a real login in the client's real 1920x1080
// window: every click, drag and double click made with the X server's pointer
// and every field typed with its keyboard, as the player would, and the back
// end's log read as a table.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/support/GlContext.h"
#include "tests/pages/PageWindow.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"
#include "ui/UiKit.h"

#include "tests/pages/LoggedInWalk.h"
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
using page_window::typeInto;
using page_window::wheel;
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

const std::string kAction = "POST /public/api/client/page.php?page=markt&cat=";

// An action's log: its POST, the page's reload, then the camp's two GETs.
std::vector<std::string> reloaded(const std::string& cat, const std::string& body, const std::string& view) {
    return {kAction + cat + " | " + body, "GET /public/api/client/markt.php?" + view, kCampGet, kCampExtraGet};
}

std::optional<Gesture> none() { return Gesture{}; }

// Gestures one after the other, once all of them can be made.
std::optional<Gesture> then(std::optional<Gesture> a, std::optional<Gesture> b) {
    if (!a || !b) return std::nullopt;
    a->insert(a->end(), b->begin(), b->end());
    return a;
}

enum Answer { Confirm, Cancel };

// What a walk's rows look at and act on: the client after its real login, the
// stand-in behind it and the texts the kit drew in the last frame.
struct Walker {
    App& app;
    standin::Server& backEnd;
    std::shared_ptr<standin::MarketDesk> desk;
    testing_support::TextRecorder& recorder;
    std::string holding;  // the action whose replies a row holds on purpose
    std::vector<std::string> wrong;  // rows whose state was not what a check expected

    // A row's end: once `settled` holds, `check` judges that state and a wrong one
    // is reported with the row's name, so a wrong request fails its row at once
    // instead of leaving the walk waiting for a state that will not come.
    std::function<bool()> endsWhen(std::function<bool()> settled, std::string row, std::function<bool()> check) {
        return [this, settled = std::move(settled), row = std::move(row), check = std::move(check)] {
            if (!settled()) return false;
            if (!check()) wrong.push_back(row);
            return true;
        };
    }
    std::function<bool()> postedThen(std::string row, std::function<bool()> check) {
        return endsWhen([this] { return posted(); }, std::move(row), std::move(check));
    }

    MarketPage& market() const { return *app.mainFrame->marketPage; }
    CampPage& camp() const { return *app.mainFrame->campPage; }
    // The login's session: the one the camp's data is fetched with.
    std::string session() const {
        std::string cookie;
        for (const standin::Request& r : backEnd.requests())
            if (r.path == kCampData) cookie = r.sessionCookie;
        return cookie;
    }
    std::pair<double, double> wallet() const {
        return desk->withSession(session(), 0, 0, [](standin::MarketDesk::Session& s) { return std::make_pair(s.silver, s.gold); });
    }
    void setWallet(double silver, double gold) const { desk->setWallet(session(), silver, gold); }
    void hold(const std::string& action) {
        holding = action;
        desk->hold(action, true);
    }
    void release() {
        if (!holding.empty()) desk->hold(holding, false);
        holding.clear();
    }
    bool campIdle() const { return camp().dataLoaded && !camp().dataRequest && !camp().extraRequest; }
    bool idle() const { return market().loaded && !market().pending; }
    // The header's silver and gold are the back end's wallet.
    bool headerFollows() const {
        const auto [silver, gold] = wallet();
        return app.session.silver == silver && app.session.gold == gold;
    }
    // The page and the camp both reloaded: the next action's camp reload is not skipped.
    bool posted() const { return idle() && campIdle() && headerFollows(); }
    std::function<void()> navigateTo(std::string target) const {
        return [this, target] { app.mainFrame->navigate(target); };
    }
    const RecordedText* text(const std::string& shown, size_t nth = 0) const {
        const auto all = recorder.all(shown);
        return all.size() > nth ? all[nth] : nullptr;
    }
    std::optional<ImVec2> at(const std::string& shown, size_t nth = 0) const { return page_window::clickPoint(text(shown, nth)); }
    // A point dx (in unscaled pixels) to the side of the first drawn `shown`: a
    // text field beside a button.
    std::optional<ImVec2> besideText(const std::string& shown, float dx) const {
        const std::optional<ImVec2> c = at(shown);
        if (!c) return std::nullopt;
        return ImVec2(c->x + dx * contentScale(), c->y);
    }
    // The dialog's buttons in ImGui's own labels: the first confirms, the last
    // cancels (or closes a notice).
    std::optional<Gesture> dialogAnswer(const char* question, Answer answer) const {
        if (!recorder.findContaining(question)) return std::nullopt;
        const std::vector<ImVec2> buttons = page_window::plainButtons("##markt-confirm");
        if (buttons.empty()) return std::nullopt;
        return click(answer == Confirm ? buttons.front() : buttons.back());
    }
    // The own-auction dialog's plain buttons from the top: the recipe combo's
    // arrow, "Auktion starten", "Schließen".
    std::optional<ImVec2> auctionDialogButton(size_t fromTop) const {
        std::vector<ImVec2> buttons = page_window::plainButtons("##start-auction");
        if (buttons.size() != 3) return std::nullopt;
        std::sort(buttons.begin(), buttons.end(), [](ImVec2 a, ImVec2 b) { return a.y < b.y; });
        return buttons[fromTop];
    }
    // The own-auction dialog's start price field: as wide as the recipe combo above
    // it, halfway between the combo and "Auktion starten".
    std::optional<ImVec2> startPriceField() const {
        const RecordedText* preview = text("Rezept: Eisenhaut");
        const std::optional<ImVec2> start = auctionDialogButton(1);
        if (!preview || !start) return std::nullopt;
        const float comboLeft = preview->min.x - ImGui::GetStyle().FramePadding.x;
        return ImVec2(comboLeft + 150.0f * contentScale(), (preview->centre().y + start->y) * 0.5f);
    }
    // The middle of belt slot k (1 to 9): above its label "Ik".
    std::optional<ImVec2> beltSlot(int k) const {
        const RecordedText* label = text("I" + std::to_string(k));
        if (!label) return std::nullopt;
        return ImVec2(label->centre().x, label->min.y - 24.0f * contentScale());
    }
    // The middle of the nth depot item whose quantity reads `quantity`, inside the depot panel.
    std::optional<ImVec2> depotItem(const std::string& quantity, size_t nth = 0) const {
        const RecordedText* panel = text("MARKTPLATZ-DEPOT:");
        const RecordedText* info = text("ITEM-INFO");
        const RecordedText* belt = text("ITEM-LEISTE:");
        if (!panel || !info || !belt) return std::nullopt;
        for (const RecordedText* t : recorder.all(quantity)) {
            if (t->min.y <= panel->max.y || t->max.x >= info->min.x || t->max.y >= belt->min.y || !page_window::clickPoint(t)) continue;
            if (nth-- == 0) return ImVec2(t->centre().x, t->min.y - 14.0f * contentScale());
        }
        return std::nullopt;
    }
    // The inventory id in belt slot k (1 to 9) of the market's page and of the camp's data; 0 when empty.
    int64_t pageBelt(size_t k) const {
        const nlohmann::json& page = market().page;
        const auto belt = page.find("belt");
        if (belt == page.end() || !belt->is_array() || belt->size() < k) return 0;
        return (*belt)[k - 1].value("inv_id", 0);
    }
    int64_t campBelt(size_t k) const {
        const CampBeltSlot& slot = camp().data.belt[k - 1];
        return slot.filled ? slot.inventory_id : 0;
    }
    bool inDepot(int32_t inventoryId) const {
        const nlohmann::json& page = market().page;
        const auto depot = page.find("depot");
        if (depot == page.end() || !depot->is_array()) return false;
        return std::any_of(depot->begin(), depot->end(), [&](const nlohmann::json& i) { return i.value("inv_id", 0) == inventoryId; });
    }
};

// Logs in through the login screen, then walks the rows with the display's
// pointer in the client's real window and compares each row's request log.
void walkTheMarket(const std::function<std::vector<WalkRow>(Walker&)>& rowsOf) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    const std::shared_ptr<standin::MarketDesk> desk = standin::addMarketRoutes(backEnd);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    std::optional<page_window::PointerWalk> walk;
    std::string failure;
    std::vector<std::string> wrong;
    {
        ClientConfig base;
        base.api_base = backEnd.baseUrl() + "/public/api/";
        base.web_base = backEnd.baseUrl() + "/public/";
        page_window::Window window(base, backEnd.baseUrl());
        App app(window.config);
        testing_support::TextRecorder recorder;
        Walker w{app, backEnd, desk, recorder, {}, {}};

        // A row starts once the camp is in and no market request is out (but one held on purpose).
        walk.emplace(
            rowsOf(w), [&] { return w.camp().dataLoaded && (!w.market().pending || !w.holding.empty()); },
            [&](size_t from) { return marketLog(backEnd, from); }, [&] { return backEnd.requests().size(); });

        const int result = page_window::runLoggedInWalk(app, *walk, recorder, failure, kGiveUpAfter, [] {
            // A slow software-drawn frame must not split a double click in two.
            ImGui::GetIO().MouseDoubleClickTime = 2.0f;
        });
        EXPECT_EQ(result, 0);
        w.release();
        wrong = w.wrong;
        window.finish();
    }
    backEnd.stop();
    Http::shutdown();

    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(walk->finished()) << "stopped at " << walk->where();
    for (const std::string& row : wrong) ADD_FAILURE() << "after \"" << row << "\" the page or the camp shows another state";
    // The rows that ended, also when a later one stalled.
    for (size_t i = 0; i < walk->seen().size(); ++i) {
        const WalkRow& row = walk->rows()[i];
        SCOPED_TRACE(row.name);
        std::vector<std::string> got = walk->seen()[i];
        // The camp's two replies come in either order: the last two when both are the camp's.
        const auto camps = [](const std::string& line) { return line == kCampGet || line == kCampExtraGet; };
        if (got.size() >= 2 && camps(got[got.size() - 2]) && camps(got.back())) std::sort(got.end() - 2, got.end());
        EXPECT_EQ(got, row.logged);
    }
}

TEST(MarketWindow, RequestLogAfterARealLoginInTheClientsWindow) {
    walkTheMarket([](Walker& w) {
        const std::string shop = "view=merchant&cat=gold_waffen";
        // The auction house keeps the category last chosen (the gladiators') in its addresses.
        const std::string auctionCategory = "gladiatoren";
        const std::string auction = "view=auction&cat=" + auctionCategory;
        auto stripTag = std::make_shared<RecordedText>();  // the "MARKT" over the unowned gladiator's thumbnail
        return std::vector<WalkRow>{
            {"to the gold weapons, rich",
             [&w] {
                 w.setWallet(500000, 50000);
                 w.app.mainFrame->navigate("page=markt&cat=gold_waffen");
             },
             none, [&w] { return w.idle() && w.market().category == "gold_waffen" && w.market().page.contains("items") && w.headerFollows(); },
             {"GET /public/api/client/markt.php?" + shop}},
            {"gold drop: the dialog first", nullptr, [&w] { return click(w.at("JETZT ERWERBEN", 1)); },
             [&w] { return w.recorder.find("Gold wird abgezogen") != nullptr; }, {}},
            {"gold drop confirmed", nullptr, [&w] { return w.dialogAnswer("Gold wird abgezogen", Confirm); }, [&w] { return w.posted(); },
             reloaded("gold_waffen", "action=buy&item_id=104&amount=1&confirm_gold_drop=1", shop)},
            {"buy again: the dialog first", nullptr, [&w] { return click(w.at("ERNEUT KAUFEN")); },
             [&w] { return w.recorder.find("Erneut kaufen?") != nullptr; }, {}},
            {"buy again confirmed", nullptr, [&w] { return w.dialogAnswer("Erneut kaufen?", Confirm); }, [&w] { return w.posted(); },
             reloaded("gold_waffen", "action=buy&item_id=103&amount=1&confirm_repurchase=1", shop)},
            {"buy now", nullptr, [&w] { return click(w.at("JETZT ERWERBEN", 0)); }, [&w] { return w.posted(); },
             reloaded("gold_waffen", "action=buy&item_id=101&amount=1", shop)},
            {"the gate's notice", nullptr, [&w] { return click(w.at("JETZT ERWERBEN", 0)); },
             [&w] { return w.recorder.find("Stufe zu niedrig") != nullptr; }, {}},
            {"the gate's notice closed", nullptr, [&w] { return w.dialogAnswer("Stufe zu niedrig", Cancel); },
             [&w] { return !w.market().confirmOpen && w.idle(); }, {}},
            {"to the silver weapons", w.navigateTo("page=markt&cat=silber_waffen"), none,
             [&w] { return w.idle() && w.market().category == "silber_waffen"; }, {"GET /public/api/client/markt.php?view=merchant&cat=silber_waffen"}},
            // Held, so that the second click surely comes while the first one's post is out.
            {"a buy button double clicked", [&w] { w.hold("buy"); }, [&w] { return doubleClick(w.at("JETZT ERWERBEN", 0)); },
             [&w] {
                 w.release();
                 return w.posted();
             },
             reloaded("silber_waffen", "action=buy&item_id=501&amount=1", "view=merchant&cat=silber_waffen")},
            // The camp's strip: its unowned gladiator opens the market's gladiators.
            {"to the camp, with the silver for a gladiator",
             [&w] {
                 w.setWallet(300000, 10);
                 w.app.mainFrame->navigate("page=lager");
             },
             none, [&w] { return w.campIdle() && w.headerFollows() && w.app.session.silver == 300000 && w.recorder.find("MARKT"); },
             {kCampGet, kCampExtraGet}},
            {"the strip's unowned Quenari", nullptr,
             [&w, stripTag]() -> std::optional<Gesture> {
                 const RecordedText* tag = nullptr;  // the strip's smallest text: "MARKT" over the unowned one
                 for (const RecordedText* t : w.recorder.all("MARKT"))
                     if (!tag || t->size < tag->size) tag = t;
                 if (tag) *stripTag = *tag;
                 return click(page_window::clickPoint(tag));
             },
             [&w] { return w.idle() && w.market().category == "gladiatoren" && w.headerFollows(); },
             {"GET /public/api/client/markt.php?view=merchant&cat=gladiatoren"}},
            {"Quenari bought", nullptr, [&w] { return click(w.at("KAUFEN")); }, [&w] { return w.posted(); },
             reloaded("gladiatoren", "action=buy_gladiator&char_id=4", "view=merchant&cat=gladiatoren")},
            {"the strip shows her owned", w.navigateTo("page=lager"), none,
             [&w, stripTag] {
                 if (!w.campIdle() || !w.headerFollows()) return false;
                 for (const CampGladiator& g : w.camp().data.all_chars)
                     if (g.id == 4) {
                         // No "MARKT" over a thumbnail where hers was.
                         for (const RecordedText* t : w.recorder.all("MARKT"))
                             if (t->min.x == stripTag->min.x && t->min.y == stripTag->min.y) return false;
                         return g.is_owned;
                     }
                 return false;
             },
             {kCampGet, kCampExtraGet}},
            {"to the auction house", w.navigateTo("page=auktionshaus"), none,
             [&w] { return w.idle() && w.market().auctionMode && w.recorder.find("EIGENE AUKTION"); },
             {"GET /public/api/client/markt.php?" + auction}},
            {"a bid typed \"abc\"", nullptr,
             [&w] {
                 return then(typeInto(w.besideText("BIETEN", -113.0f), "abc", [&w] { return w.market().bidText(3101, 0) == "abc"; }),
                             click(w.at("BIETEN", 0)));
             },
             [&w] { return w.idle(); }, {}},
            {"a bid typed \"12abc\"",
             [&w] {
                 w.setWallet(50000, 50000);
                 w.desk->withSession(w.session(), 0, 0, [](standin::MarketDesk::Session& s) { s.auctions[0].minBid = 10; });
             },
             [&w] {
                 return then(typeInto(w.besideText("BIETEN", -113.0f), "12abc", [&w] { return w.market().bidText(3101, 0) == "12abc"; }),
                             click(w.at("BIETEN", 0)));
             },
             w.postedThen("a bid typed \"12abc\"",
                          [&w] {
                              return w.market().page["auctions"][0].value("min_bid", 0) == 13 &&
                                     w.recorder.find("Du führst bei: Heiltrank-Kiste  Runenhelm  ") &&
                                     w.recorder.find("Menge: 1    Höchstbietender: marcus    Ende in 90 min");
                          }),
             reloaded(auctionCategory, "action=bid&auction_id=3101&bid_amount=12&return_page=auktionshaus", auction)},
            {"own auction: the dialog", nullptr, [&w] { return click(w.at("EIGENE AUKTION")); },
             [&w] { return w.market().startAuctionOpen && w.auctionDialogButton(2); }, {}},
            {"own auction: the recipes listed", nullptr, [&w] { return click(w.at("Rezept: Feuerklinge")); },
             [&w] { return w.recorder.find("Rezept: Eisenhaut (1x)") != nullptr; }, {}},
            {"own auction: the second recipe chosen", nullptr, [&w] { return click(w.at("Rezept: Eisenhaut (1x)")); },
             [&w] { return w.market().recipeIndex == 1 && w.recorder.find("Rezept: Eisenhaut") && w.auctionDialogButton(1); }, {}},
            // Emptied with the keyboard (the field still being edited); the page fills the server's minimum in again.
            {"own auction: the price emptied, started", nullptr,
             [&w] {
                 const auto emptied = [&w] {
                     const std::string& price = w.market().auctionStartPrice;
                     return ImGui::IsAnyItemActive() && (price.empty() || price == "1500000");
                 };
                 return then(typeInto(w.startPriceField(), "", emptied),
                             click(w.auctionDialogButton(1)));
             },
             // Listed among the auctions (the last, below the list's view), no longer among the recipes.
             w.postedThen("own auction: the price emptied, started",
                          [&w] {
                              const nlohmann::json& auctions = w.market().page["auctions"];
                              return !w.market().startAuctionOpen && auctions.size() == 6 &&
                                     auctions.back().value("name", "") == "Rezept: Eisenhaut" && w.market().page["recipes"].size() == 1;
                          }),
             reloaded(auctionCategory,
                      "action=start_player_auction&player_auction_inv_id=7102&player_auction_start_price=1500000&return_page=auktionshaus",
                      auction)},
            // Only the rows in view are drawn: a notch of the wheel over the list brings the new one.
            {"own auction: scrolled into view", nullptr, [&w] { return wheel(w.at("BIETEN", 0), true); },
             [&w] { return w.recorder.find("Rezept: Eisenhaut") != nullptr; }, {}},
            // Why the auction house keeps the category: the merchant's tab goes back to where the player left.
            {"back to the merchant's gladiators", nullptr, [&w] { return click(w.at("HÄNDLER")); },
             [&w] { return w.idle() && !w.market().auctionMode && w.market().category == "gladiatoren" && w.recorder.find("Quenari"); },
             {"GET /public/api/client/markt.php?view=merchant&cat=gladiatoren"}},
        };
    });
}

TEST(MarketWindow, DepotAndBeltByDragDoubleClickAndDialogsInTheClientsWindow) {
    walkTheMarket([](Walker& w) {
        const std::string depot = "view=merchant&cat=items";
        // The stand-in's depot in order, with its quantities: Heiltrank 7 (5001, also
        // on belt slot 1), Fackel -- (on slot 3), Netz 2 (5003), Alte Rune 1 (not
        // buyable), Leerer Beutel --, Goldenes Elixier 1 (5006).
        return std::vector<WalkRow>{
            {"to the depot", w.navigateTo("page=inventar"), none,
             [&w] { return w.idle() && w.market().category == "items" && w.beltSlot(9) && w.depotItem("7"); },
             {"GET /public/api/client/markt.php?" + depot}},
            {"an empty belt slot double clicked", nullptr, [&w] { return doubleClick(w.beltSlot(5)); }, [&w] { return w.idle(); }, {}},
            // ImGui itself takes no drop on the item the drag started from ...
            {"a belt item dropped on its own slot", nullptr,
             [&w] { return page_window::drag(w.beltSlot(1), w.beltSlot(1), "VLM_INV", page_window::Drop::Carried); },
             w.endsWhen([&w] { return w.idle(); }, "a belt item dropped on its own slot", [&w] { return w.pageBelt(1) == 5001; }), {}},
            // ... but the depot's Heiltrank is another source with the same inventory id as slot 1's.
            {"the depot's Heiltrank dropped on the belt slot it fills", nullptr,
             [&w] { return page_window::drag(w.depotItem("7"), w.beltSlot(1), "VLM_INV"); },
             w.endsWhen([&w] { return w.idle(); }, "the depot's Heiltrank dropped on the belt slot it fills",
                        [&w] { return w.pageBelt(1) == 5001 && w.depotItem("7"); }),
             {}},
            {"a depot item onto belt slot 3", nullptr, [&w] { return page_window::drag(w.depotItem("2"), w.beltSlot(3), "VLM_INV"); },
             w.postedThen("a depot item onto belt slot 3", [&w] { return w.pageBelt(3) == 5003 && w.campBelt(3) == 5003; }),
             reloaded("items", "ajax_action=update_slot&inventory_id=5003&slot=3", depot)},
            // A picture of the window once the net's picture is in (a frame after, so it is drawn).
            {"the belt as drawn", nullptr, none,
             [&w, frames = std::make_shared<int>(0)] {
                 const auto ready = [](const char* path) { return loadTexture(assetPath(path)).id != nullptr; };
                 if (!ready("assets/images/items/netz.webp") || !ready("assets/ordel-reference/item-slot.webp")) return false;
                 if ((*frames)++ < 1) return false;
                 page_window::Shot shot;
                 shot.take(w.app.window);
                 EXPECT_TRUE(shot.save("market-window-net-on-belt-slot-3"));
                 return true;
             },
             {}},
            {"belt slot 3 double clicked", nullptr, [&w] { return doubleClick(w.beltSlot(3)); },
             w.postedThen("belt slot 3 double clicked", [&w] { return w.pageBelt(3) == 0 && w.campBelt(3) == 0 && w.depotItem("2"); }),
             reloaded("items", "ajax_action=update_slot&inventory_id=5003&slot=0", depot)},
            // The first drop's reply is held, so the second one surely comes while it is out.
            {"a drop while a move is held", [&w] { w.hold("update_slot"); },
             [&w] {
                 return then(page_window::drag(w.depotItem("2"), w.beltSlot(4), "VLM_INV"),
                             page_window::drag(w.depotItem("1", 1), w.beltSlot(6), "VLM_INV"));
             },
             w.endsWhen(
                 [&w] {
                     w.release();
                     return w.posted();
                 },
                 "a drop while a move is held", [&w] { return w.pageBelt(4) == 5003 && w.pageBelt(6) == 0 && w.campBelt(4) == 5003 && w.campBelt(6) == 0; }),
             reloaded("items", "ajax_action=update_slot&inventory_id=5003&slot=4", depot)},
            {"the Heiltrank chosen", nullptr, [&w] { return click(w.depotItem("7")); },
             [&w] { return w.market().selectedDepotIndex == 0 && w.text("KAUFEN") && w.text("ENTSORGEN"); }, {}},
            {"KAUFEN with 25000 typed", [&w] { w.setWallet(3000000, 100); },
             [&w] {
                 return then(typeInto(w.besideText("KAUFEN", -93.0f), "25000", [&w] { return w.market().buyAmountText == "25000"; }),
                             click(w.at("KAUFEN")));
             },
             // 10000 at 250 silver each.
             w.postedThen("KAUFEN with 25000 typed", [&w] { return w.app.session.silver == 500000 && w.depotItem("10007"); }),
             reloaded("items", "action=buy&item_id=901&amount=10000", depot)},
            {"discard: the dialog", nullptr, [&w] { return click(w.at("ENTSORGEN")); },
             [&w] { return w.recorder.findContaining("Heiltrank wirklich dauerhaft entsorgen?") != nullptr; }, {}},
            {"discard cancelled", nullptr, [&w] { return w.dialogAnswer("wirklich dauerhaft entsorgen?", Cancel); },
             w.endsWhen([&w] { return !w.market().confirmOpen && w.idle(); }, "discard cancelled", [&w] { return w.inDepot(5001); }), {}},
            {"discard: the dialog again", nullptr, [&w] { return click(w.at("ENTSORGEN")); },
             [&w] { return w.recorder.findContaining("Heiltrank wirklich dauerhaft entsorgen?") != nullptr; }, {}},
            {"discard confirmed", nullptr, [&w] { return w.dialogAnswer("wirklich dauerhaft entsorgen?", Confirm); },
             w.postedThen("discard confirmed", [&w] { return !w.inDepot(5001) && w.pageBelt(1) == 0 && w.campBelt(1) == 0; }),
             reloaded("items", "ajax_action=delete_inventory_item&inventory_id=5001", depot)},
        };
    });
}

}  // namespace
