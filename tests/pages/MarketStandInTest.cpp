// The market against the stand-in's camp and market routes, as the main frame
// hosts it: each click posts once with its fields in order, the page reloads,
// the camp refetches its two replies, and the header's silver and gold follow.
#include "pages/camp/MarketPage.h"

#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "services/Http.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/PageHarness.h"
#include "tests/support/StandInBackEnd.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::PageHarness;

constexpr const char* kCampData = "/public/api/arena_client_lager.php";
constexpr const char* kCampExtra = "/public/api/client/lager_extra.php";

struct Flow {
    Flow() : server(VLM_STANDIN_FIXTURES) {
        standin::addCampRoutes(server);
        desk = standin::addMarketRoutes(server);
        started = server.start();
        Http::init();
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        app = std::make_unique<App>(c);
        // Both callbacks do nothing here, since no test in this table depends on what the camp
        // reports through them.
        camp = std::make_unique<CampPage>(*app, [] {}, [](const std::string&) {});
        market = std::make_unique<MarketPage>(*app);
    }
    // Members are destroyed only after this body has run, so without the resets the pages and the
    // app would outlive the server and Http. The pages were built on *app and therefore go before
    // it.
    ~Flow() {
        market.reset();
        camp.reset();
        app.reset();
        server.stop();
        Http::shutdown();
    }

    // What the main frame does each frame while the market is shown.
    float drawFrame(ImVec2 o, float w) {
        const float h = market->draw(o, w);
        // Asked after the draw, so a camp reload that the draw has made due starts in this same
        // frame. The camp is polled by hand because its own draw is never called here.
        if (market->takeCampStale()) camp->load();
        camp->poll();
        return h;
    }
    // Says only that nothing is out at this moment, not that an action has run its course. A test
    // that expects requests has to count them as well.
    bool idle() { return !market->pending && !camp->dataRequest && !camp->extraRequest; }
    // The market first, so that the camp's requests carry the session it was handed.
    bool open(const std::string& target) {
        market->open(target);
        if (!ui.frameUntil(draw, [&] { return market->loaded && !market->pending; })) return false;
        camp->load();
        // Both camp requests must be back, not just the data. A late one could otherwise land
        // behind the mark a test takes next and be counted with the click's own requests.
        return ui.frameUntil(draw, [&] { return camp->dataLoaded && idle(); });
    }
    // Every request since `from`, as "METHOD path" with the body for posts.
    std::vector<std::string> log(size_t from) const {
        std::vector<std::string> out;
        const std::vector<standin::Request> all = server.requests();
        for (size_t i = from; i < all.size(); ++i) {
            const standin::Request& r = all[i];
            // Pictures are fetched as the page comes to draw them. Counted, they would make the
            // number of lines depend on what is in view rather than on the click.
            if (r.path.find(".webp") != std::string::npos || r.path.find(".png") != std::string::npos) continue;
            std::string line = r.method + " " + r.path;
            if (!r.query.empty()) line += "?" + r.query;
            // A purchase reads "POST /public/api/client/page.php?page=markt&cat=silber_waffen |
            // action=buy&item_id=501&amount=1". The checks below cut the body off at the " | ".
            if (r.method == "POST") line += " | " + r.body;
            out.push_back(line);
        }
        return out;
    }
    // Counts the unfiltered list, because log() uses the number as an index into it. The size of
    // log(0) would be too small once a picture has been fetched, and earlier requests would slip
    // in.
    size_t mark() const { return server.requests().size(); }

    standin::Server server;
    std::shared_ptr<standin::MarketDesk> desk;
    bool started = false;
    std::unique_ptr<App> app;
    std::unique_ptr<CampPage> camp;
    std::unique_ptr<MarketPage> market;
    PageHarness ui{ImVec2(1920.0f, 1080.0f), ImVec2(20.0f, 10.0f), 1200.0f, 1.0f};
    // Captures this, which holds because a Flow can be neither copied nor moved: its unique_ptrs
    // and its own destructor rule out both.
    PageHarness::Draw draw = [this](ImVec2 o, float w) { return drawFrame(o, w); };
};

struct ClickCase {
    const char* name;
    const char* target;
    // An ASSERT in one of these functions leaves only that function. The loop still goes on to its
    // waits and log checks afterwards.
    std::function<void(Flow&)> act;
    std::string posted;  // "" : nothing may be posted
    // The query of the page's reload. It may be null only where posted is empty, since the loop
    // moves on to the next case before it would build a string from it.
    const char* reloaded;
    // Null when the log alone decides the case.
    std::function<void(Flow&)> check;
    std::function<void(Flow&)> prepare = nullptr;  // before the log is looked at
};

TEST(MarketStandIn, EachClickPostsOnceThenThePageAndTheCampReload) {
    const std::vector<ClickCase> cases = {
        {"buy now", "page=markt&cat=silber_waffen", [](Flow& f) { ASSERT_TRUE(f.ui.clickText("JETZT ERWERBEN", f.draw)); },
         "action=buy&item_id=501&amount=1", "view=merchant&cat=silber_waffen",
         [](Flow& f) {
             // A refused purchase is still posted and still followed by all three reloads, so the
             // four-line log applies to it too. Only the unchanged silver and the error status
             // tell it apart.
             EXPECT_DOUBLE_EQ(f.app->session.silver, 1234.5 - 0.0) << "too poor: refused";
             EXPECT_EQ(f.market->status, "Nicht genug Silber.");
             EXPECT_TRUE(f.market->statusIsError);
         }},
        {"gold drop confirmed", "page=markt&cat=gold_waffen",
         [](Flow& f) {
             // Changes the server's wallet only; the page is not told. The 3500 gold expected
             // afterwards, 1500 less than this 5000, can therefore only have come from the replies
             // to the purchase.
             f.desk->setWallet(f.server.sessions().front(), 10, 5000);
             ASSERT_TRUE(f.ui.clickText("JETZT ERWERBEN", f.draw, 1));
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.ui.find("Gold wird abgezogen") != nullptr; }));
             ASSERT_TRUE(f.ui.clickButton("##markt-confirm", "Bestätigen", f.draw));
         },
         "action=buy&item_id=104&amount=1&confirm_gold_drop=1", "view=merchant&cat=gold_waffen",
         [](Flow& f) {
             EXPECT_EQ(f.market->status, "Schwert des Sturms gekauft.");
             EXPECT_DOUBLE_EQ(f.app->session.gold, 3500);
         }},
        {"buy again confirmed", "page=markt&cat=gold_waffen",
         [](Flow& f) {
             f.desk->setWallet(f.server.sessions().front(), 500000, 50000);
             ASSERT_TRUE(f.ui.clickText("ERNEUT KAUFEN", f.draw));
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.ui.find("Erneut kaufen?") != nullptr; }));
             ASSERT_TRUE(f.ui.clickButton("##markt-confirm", "Bestätigen", f.draw));
         },
         "action=buy&item_id=103&amount=1&confirm_repurchase=1", "view=merchant&cat=gold_waffen",
         [](Flow& f) {
             EXPECT_EQ(f.market->status, "Zweiter Schwert gekauft.");
             EXPECT_DOUBLE_EQ(f.app->session.gold, 50000 - 700);
         }},
        {"gladiator", "page=markt&cat=gladiatoren",
         [](Flow& f) { ASSERT_TRUE(f.ui.clickText("KAUFEN", f.draw)); }, "action=buy_gladiator&char_id=4",
         "view=merchant&cat=gladiatoren",
         [](Flow& f) {
             // The 300000 set in this case's prepare step less the 250000 the gladiator costs.
             EXPECT_DOUBLE_EQ(f.app->session.silver, 50000);
             EXPECT_EQ(f.ui.all("IM BESITZ").size(), 1u);
         },
         [](Flow& f) {
             f.desk->setWallet(f.server.sessions().front(), 300000, 10);
             // Here the page takes in the new wallet before the click. Its GET comes before the
             // mark and so stays out of the compared log.
             f.market->load();
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.idle() && f.app->session.silver == 300000; }));
         }},
        {"bid", "page=auktionshaus",
         [](Flow& f) {
             f.desk->setWallet(f.server.sessions().front(), 900, 100);
             f.market->bidText(3101, 0) = "12abc";
             // Two fields are filled to show that each auction reads its own. The third button
             // belongs to 3103, and "900x" is posted as 900, its leading digits; that uses up the
             // whole 900 silver.
             f.market->bidText(3103, 0) = "900x";
             ASSERT_TRUE(f.ui.clickText("BIETEN", f.draw, 2));
         },
         "action=bid&auction_id=3103&bid_amount=900&return_page=auktionshaus", "view=auction&cat=items",
         [](Flow& f) {
             EXPECT_EQ(f.market->status, "Gebot auf Heiltrank-Kiste abgegeben.");
             EXPECT_DOUBLE_EQ(f.app->session.silver, 0);
         }},
        {"belt double click", "page=inventar",
         [](Flow& f) {
             f.ui.frame(f.draw);
             const testing_support::RecordedText* label = f.ui.find("I1");
             ASSERT_NE(label, nullptr);
             // The slot is aimed at through its label, 20 pixels above the label's top edge. Belt
             // slots count from 1, so the slot=0 in the post means no slot: the item goes back to
             // the depot.
             f.ui.doubleClick(ImVec2(label->centre().x, label->min.y - 20.0f), f.draw);
         },
         "ajax_action=update_slot&inventory_id=5001&slot=0", "view=merchant&cat=items",
         [](Flow& f) { EXPECT_EQ(f.market->status, "Heiltrank liegt im Depot."); }},
        {"depot item onto belt slot 3", "page=inventar",
         [](Flow& f) {
             f.ui.frame(f.draw);
             const testing_support::RecordedText* qty = f.ui.find("2");  // Netz: two in the depot
             const testing_support::RecordedText* slot = f.ui.find("I3");
             ASSERT_TRUE(qty && slot);
             f.ui.drag(ImVec2(qty->centre().x, qty->min.y - 14.0f), ImVec2(slot->centre().x, slot->min.y - 20.0f), f.draw);
         },
         "ajax_action=update_slot&inventory_id=5003&slot=3", "view=merchant&cat=items",
         [](Flow& f) { EXPECT_EQ(f.market->status, "Netz liegt auf Platz 3."); }},
        {"own auction, second recipe, price emptied", "page=auktionshaus",
         [](Flow& f) {
             f.market->recipeIndex = 1;
             ASSERT_TRUE(f.ui.clickText("EIGENE AUKTION", f.draw));
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.ui.find("Rezept: Eisenhaut") != nullptr; }));
             // Emptied only once the dialog is up. The post still carries 1500000, so an empty
             // price is filled in before it is sent.
             f.market->auctionStartPrice.clear();
             ASSERT_TRUE(f.ui.clickButton("##start-auction", "Auktion starten", f.draw));
         },
         "action=start_player_auction&player_auction_inv_id=7102&player_auction_start_price=1500000&return_page=auktionshaus",
         "view=auction&cat=items", [](Flow& f) { EXPECT_EQ(f.market->status, "Rezept: Eisenhaut wird versteigert."); }},
        {"discard confirmed", "page=inventar",
         [](Flow& f) {
             // The index counts from 0 in the depot's order, so 2 is the net with inventory id
             // 5003, the id expected in the post.
             f.market->selectedDepotIndex = 2;
             ASSERT_TRUE(f.ui.clickText("ENTSORGEN", f.draw));
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.ui.find("Netz wirklich dauerhaft entsorgen?") != nullptr; }));
             ASSERT_TRUE(f.ui.clickButton("##markt-confirm", "Bestätigen", f.draw));
         },
         "ajax_action=delete_inventory_item&inventory_id=5003", "view=merchant&cat=items",
         [](Flow& f) { EXPECT_EQ(f.market->status, "Netz entsorgt."); }},
        {"depot purchase of 25000", "page=inventar",
         [](Flow& f) {
             f.market->selectedDepotIndex = 0;
             // The amount is cut to 10000 before posting. At 250 silver each that comes to
             // 2500000, far beyond the starting silver, hence the refusal.
             f.market->buyAmountText = "25000";
             ASSERT_TRUE(f.ui.clickText("KAUFEN", f.draw));
         },
         "action=buy&item_id=901&amount=10000", "view=merchant&cat=items",
         [](Flow& f) { EXPECT_EQ(f.market->status, "Nicht genug Silber."); }},
        {"double click on a buy button posts once", "page=markt&cat=silber_waffen",
         [](Flow& f) {
             f.ui.frame(f.draw);
             const testing_support::RecordedText* button = f.ui.find("JETZT ERWERBEN");
             ASSERT_NE(button, nullptr);
             // A second post would bring further lines and break the check for exactly four.
             f.ui.doubleClick(button->centre(), f.draw);
         },
         "action=buy&item_id=501&amount=1", "view=merchant&cat=silber_waffen", nullptr},
        {"discard cancelled", "page=inventar",
         [](Flow& f) {
             f.market->selectedDepotIndex = 0;
             ASSERT_TRUE(f.ui.clickText("ENTSORGEN", f.draw));
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.ui.find("Heiltrank wirklich dauerhaft entsorgen?") != nullptr; }));
             ASSERT_TRUE(f.ui.clickButton("##markt-confirm", "Abbrechen", f.draw));
         },
         "", nullptr, nullptr},
        {"belt item onto its own slot", "page=inventar",
         [](Flow& f) {
             f.ui.frame(f.draw);
             const testing_support::RecordedText* slot = f.ui.find("I1");
             ASSERT_NE(slot, nullptr);
             const ImVec2 at(slot->centre().x, slot->min.y - 20.0f);
             // Press and release at the same point make the slot both source and target, which
             // must not count as a move.
             f.ui.drag(at, at, f.draw);
         },
         "", nullptr, nullptr},
        {"double click on an empty belt slot", "page=inventar",
         [](Flow& f) {
             f.ui.frame(f.draw);
             const testing_support::RecordedText* slot = f.ui.find("I2");
             ASSERT_NE(slot, nullptr);
             f.ui.doubleClick(ImVec2(slot->centre().x, slot->min.y - 20.0f), f.draw);
         },
         "", nullptr, nullptr},
        {"gate notice", "page=markt&cat=platin_waffen",
         [](Flow& f) {
             ASSERT_TRUE(f.ui.clickText("JETZT ERWERBEN", f.draw, 2));
             ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.ui.find("Stufe zu niedrig") != nullptr; }));
             ASSERT_TRUE(f.ui.clickButton("##markt-confirm", "Schließen", f.draw));
         },
         "", nullptr, nullptr},
        {"bid abc", "page=auktionshaus",
         [](Flow& f) {
             // Unlike "12abc" this has no leading digits, so there is no amount to bid and nothing
             // is sent.
             f.market->bidText(3101, 0) = "abc";
             ASSERT_TRUE(f.ui.clickText("BIETEN", f.draw, 0));
         },
         "", nullptr, nullptr},
        {"click while an action is held", "page=markt&cat=silber_ruestung",
         [](Flow& f) {
             // Holding the reply keeps the first purchase pending while the second button is
             // clicked, so only item 601 may be posted. The hold has to end here, or the loop's
             // wait for idle would never be met.
             f.desk->hold("buy", true);
             ASSERT_TRUE(f.ui.clickText("JETZT ERWERBEN", f.draw, 0));
             ASSERT_TRUE(f.ui.clickText("JETZT ERWERBEN", f.draw, 1));
             f.desk->hold("buy", false);
         },
         "action=buy&item_id=601&amount=1", "view=merchant&cat=silber_ruestung", nullptr},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server, session and wallet for each case, so no purchase or belt move carries over
        // into the next.
        Flow f;
        ASSERT_TRUE(f.started);
        ASSERT_TRUE(f.open(c.target)) << f.ui.dump();
        if (c.prepare) c.prepare(f);
        const size_t from = f.mark();
        c.act(f);
        ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.idle(); }));
        // Being idle does not prove that the chain has run, so a posting case also waits for its
        // four lines: the POST, the page's GET and the camp's two. Where nothing may be posted the
        // bound is 0 and idle is enough.
        ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.idle() && f.log(from).size() >= (c.posted.empty() ? 0u : 4u); }));
        // One more frame, so that checks on drawn texts, such as the count of "IM BESITZ", see the
        // state after the last reply.
        f.ui.frame(f.draw);
        const std::vector<std::string> log = f.log(from);
        if (c.posted.empty()) {
            // The message is evaluated only when the check fails, so front() is never called on an
            // empty log.
            EXPECT_TRUE(log.empty()) << log.front();
            continue;
        }
        // Has to be an ASSERT, as the lines below index up to log[3]. It also catches a surplus
        // request.
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0].rfind("POST /public/api/client/page.php?page=markt&cat=", 0), 0u) << log[0];
        EXPECT_EQ(log[0].substr(log[0].find(" | ") + 3), c.posted);
        EXPECT_EQ(log[1], std::string("GET /public/api/client/markt.php?") + c.reloaded);
        std::vector<std::string> campGets = {log[2], log[3]};
        // The two replies may be asked for in either order. Sorted, the arena_client_lager.php
        // line comes before the client/lager_extra.php one, which is how the expected pair is
        // written.
        std::sort(campGets.begin(), campGets.end());
        EXPECT_EQ(campGets, (std::vector<std::string>{std::string("GET ") + kCampData, std::string("GET ") + kCampExtra}));
        if (c.check) c.check(f);
    }
}

// The header follows the camp's reload: its data carries the market session's wallet and gladiators.
TEST(MarketStandIn, TheCampReloadShowsTheWalletAndTheNewGladiator) {
    Flow f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(f.open("page=markt&cat=gladiatoren"));
    f.desk->setWallet(f.server.sessions().front(), 300000, 77);
    f.market->load();
    ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.idle() && f.app->session.silver == 300000; }));
    ASSERT_TRUE(f.ui.clickText("KAUFEN", f.draw));
    ASSERT_TRUE(f.ui.frameUntil(f.draw, [&] { return f.idle() && f.app->session.silver == 50000 && f.camp->dataLoaded; }));
    // The camp's own reply says the same.
    const standin::Request probe{"GET", kCampData, "", {}, "", f.server.sessions().front(), f.server.sessions().front()};
    // Calls the route's handler directly instead of through the client, so the answer shows the
    // server's state and owes nothing to what the pages have kept.
    const standin::Reply reply = f.server.routed("GET", kCampData)(probe);
    const nlohmann::json data = nlohmann::json::parse(reply.body);
    EXPECT_DOUBLE_EQ(data["frame"]["silver"].get<double>(), 50000);
    EXPECT_DOUBLE_EQ(data["frame"]["gold"].get<double>(), 77);
    // Starts as false, so a gladiator 4 absent from the list fails the test just as an unowned one
    // does.
    bool quenariOwned = false;
    for (const nlohmann::json& g : data["all_chars"])
        if (g["id"] == 4) quenariOwned = g["is_owned"].get<bool>();
    EXPECT_TRUE(quenariOwned);
}

// The market as the main frame hosts it, camp and header included.
struct Hosted {
    Hosted() : server(VLM_STANDIN_FIXTURES) {
        standin::addCampRoutes(server);
        desk = standin::addMarketRoutes(server);
        started = server.start();
        Http::init();
        app = std::make_unique<App>(testing_support::standInConfig(server));
        frame = std::make_unique<MainFrame>(*app);
    }
    ~Hosted() {
        // A failed ASSERT can leave the test while the camp's reply is still held, so the hold is
        // lifted before anything is torn down.
        desk->hold(standin::kCampDataPacing, false);
        frame.reset();
        app.reset();
        server.stop();
        Http::shutdown();
    }
    MarketPage& market() { return *frame->marketPage; }
    CampPage& camp() { return *frame->campPage; }
    bool campIdle() { return !camp().dataRequest && !camp().extraRequest; }
    bool until(const std::function<bool()>& done) { return ui.frameUntil(draw, done); }
    // The market first, so that its reply hands out the one session the camp's requests carry too.
    bool open() {
        frame->navigate("page=inventar");
        if (!until([&] { return market().loaded && !market().pending; })) return false;
        camp().load();
        // More than one session counts as a failure to open, because the tests reach the wallet
        // through sessions().front() and would otherwise risk changing one the camp does not use.
        return until([&] { return camp().dataLoaded && campIdle(); }) && server.sessions().size() == 1;
    }
    size_t campGets() const {
        size_t n = 0;
        // Counts the camp's data route only, since that is the reply the test holds back; the
        // extra request is left out.
        for (const standin::Request& r : server.requests()) n += r.method == "GET" && r.path == kCampData;
        return n;
    }
    standin::MarketDesk::Session serverSide() {
        // The lambda returns its session by value, so the caller gets a snapshot that later
        // requests cannot change.
        return desk->withSession(server.sessions().front(), 0, 0, [](standin::MarketDesk::Session& s) { return s; });
    }

    standin::Server server;
    std::shared_ptr<standin::MarketDesk> desk;
    bool started = false;
    std::unique_ptr<App> app;
    std::unique_ptr<MainFrame> frame;
    PageHarness ui{ImVec2(1920.0f, 1080.0f)};
    PageHarness::Screen draw = [this] { frame->draw(1.0f / 60.0f); };
};

// Two actions in a row while the camp's reload after the first is still out:
// that reply, made before the second action, must not be what the header, the
// belt or the gladiator strip end with.
TEST(MarketStandIn, ACampReplyOlderThanTheLastActionIsNotWhatStays) {
    const MarketFields buyPotion{{"action", "buy"}, {"item_id", "901"}, {"amount", "1"}};  // 250 silver
    struct Case {
        const char* name;
        MarketFields second;
        std::function<void(Hosted&)> prepare;
    };
    const Case cases[] = {
        {"a second purchase", buyPotion, nullptr},
        {"a belt move", {{"ajax_action", "update_slot"}, {"inventory_id", "5001"}, {"slot", "3"}}, nullptr},
        {"a gladiator bought", {{"action", "buy_gladiator"}, {"char_id", "4"}},
         [](Hosted& h) { h.desk->setWallet(h.server.sessions().front(), 300000, 77); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hosted h;
        ASSERT_TRUE(h.started);
        ASSERT_TRUE(h.open()) << h.ui.dump();
        if (c.prepare) c.prepare(h);
        h.desk->hold(standin::kCampDataPacing, true);
        // Taken before the action, so that the wait below recognises the camp request this action
        // causes and not the one from opening.
        const size_t gets = h.campGets();
        h.market().postAction(buyPotion);
        // The first action's page asked for the camp's reload; the stand-in has made its reply and holds it.
        ASSERT_TRUE(h.until([&] { return !h.market().pending && h.campGets() > gets; }));
        // Without a camp request still out at this point the two actions would not overlap, and
        // the test would pass without having tried anything.
        ASSERT_TRUE(h.camp().dataRequest.has_value());
        h.market().postAction(c.second);
        // Waits for the market alone, as the camp cannot become idle while its reply is held.
        ASSERT_TRUE(h.until([&] { return !h.market().pending; }));
        // If the second action were refused, the older reply would match the server after all and
        // the comparison would prove nothing.
        ASSERT_FALSE(h.market().statusIsError) << h.market().status;
        h.desk->hold(standin::kCampDataPacing, false);
        ASSERT_TRUE(h.until([&] { return h.campIdle(); }));
        h.ui.frame(h.draw);

        const standin::MarketDesk::Session server = h.serverSide();
        const SessionState& session = h.app->session;
        // In the gladiator case the held reply knows only the potion, 300000 - 250 = 299750
        // silver, while the server has also taken 250000 and stands at 49750. A stale reply left
        // in place shows up as that difference.
        EXPECT_DOUBLE_EQ(session.silver, server.silver);
        EXPECT_DOUBLE_EQ(session.gold, server.gold);
        EXPECT_NE(h.ui.find(formatNumber(server.silver, 2)), nullptr) << "the header's silver\n" << h.ui.dump();
        const CampData& data = h.camp().data;
        for (size_t k = 0; k < server.belt.size(); ++k) {
            // An inventory id of 0 on the server means an empty slot. The ids are compared only
            // for filled slots, so what the camp keeps in an empty one does not matter.
            EXPECT_EQ(data.belt[k].filled, server.belt[k] != 0) << "belt slot " << k + 1;
            if (server.belt[k] != 0) {
                EXPECT_EQ(data.belt[k].inventory_id, server.belt[k]) << "belt slot " << k + 1;
            }
        }
        // An empty list would let the loop below pass without comparing a single gladiator.
        ASSERT_FALSE(data.all_chars.empty());
        for (const CampGladiator& g : data.all_chars) EXPECT_EQ(g.is_owned, server.ownedGladiators.count(g.id) > 0) << g.name;
    }
}

}  // namespace
