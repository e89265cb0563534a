#pragma once
// The stand-in's market, with a memory per PHPSESSID:
//   GET  /public/api/client/markt.php?view=merchant|auction&cat=KEY[&history=1]
//        -> the page: six equipment categories whose rows cover every button
//           case, five gladiators, the depot ("items") with its belt, the
//           auction round, its last round and two recipes; the wallet; a
//           "doppler" notice on "silber_ruestung"; the message of the last
//           action taken comes with the next page
//   POST /public/api/client/page.php?page=markt&cat=KEY with form fields
//        -> buy, bid, start_player_auction, update_slot, delete_inventory_item,
//           buy_gladiator, remembered for the session: purchases pay and fill
//           the depot or mark ownership, bids pay and raise the minimum, an own
//           auction takes a recipe; refusals as {"ok":false,"message"} or an
//           accepted reply with json.status "error". {"ok":1} when taken.
//   GET  /public/api/arena_client_lager.php
//        -> the camp's data (from the route before) with the session's wallet,
//           belt and owned gladiators, so the camp's reload shows each change
// Other page.php requests go on to the route before, or to the fixture tree.
// MarketDesk::answer, hold and delay choose what an action is answered with, when;
// hold and delay under kCampDataPacing pace the camp data GET the same way: its
// reply is made when the request arrives, with the wallet, belt and gladiators
// of that moment, and goes out late; under kMarktPagePacing the market's page GET.

#include "tests/standin/StandIn.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

extern const char* const kMarktPath;
extern const char* const kMarktActionPath;
// The name the camp data GET is held and delayed under.
extern const char* const kCampDataPacing;
// The name the market's page GET is held and delayed under.
extern const char* const kMarktPagePacing;

class MarketDesk {
public:
    // From now on the action ("buy", "bid", "update_slot", ...) is answered with reply.
    void answer(const std::string& action, Reply reply);
    std::optional<Reply> chosenReply(const std::string& action) const;
    // While held, the action's replies wait until released (or the server stops).
    void hold(const std::string& action, bool held);
    bool held(const std::string& action) const;
    // Every reply to the action waits this long first.
    void delay(const std::string& action, std::chrono::milliseconds wait);
    std::chrono::milliseconds delayOf(const std::string& action) const;
    // The session's wallet, from the camp fixture's frame until set.
    void setWallet(const std::string& session, double silver, double gold);
    // How many belt elements the page lists (9 unless set; 12 and 3 are the odd variants).
    void setBeltLength(int length);
    int beltLength() const;

    struct Item {
        int32_t invId = 0;
        int32_t id = 0;
        std::string name;
        std::string image;
        int32_t depot = 0;
        int32_t belt = 0;
        double price = 0;
        bool disabled = false;
    };
    struct Auction {
        int32_t id = 0;
        std::string name;
        std::string image;
        bool gold = false;
        bool player = false;
        std::string seller;
        int32_t secondsLeft = 0;
        int32_t amount = 1;
        std::string bidder;
        int32_t start = 0;
        bool own = false;
        int32_t minBid = 0;
    };
    struct Recipe {
        std::string name;
        int32_t qty = 0;
        int32_t invId = 0;
    };
    struct Session {
        double silver = 0;
        double gold = 0;
        std::vector<Item> depot;
        std::vector<int32_t> belt;  // nine inventory ids, 0 for an empty slot
        std::set<int32_t> ownedItems;
        std::set<int32_t> ownedGladiators;
        std::vector<Auction> auctions;
        std::vector<std::string> leads;
        std::vector<Recipe> recipes;
        std::string message;  // the last action's, for the next page
        bool messageError = false;
    };
    // The session's state (made on first use); under the desk's lock.
    template <class F>
    auto withSession(const std::string& session, double fixtureSilver, double fixtureGold, F&& f) {
        std::lock_guard lock(mutex_);
        return f(sessionLocked(session, fixtureSilver, fixtureGold));
    }

private:
    Session& sessionLocked(const std::string& session, double fixtureSilver, double fixtureGold);
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::set<std::string> held_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::map<std::string, Session> sessions_;
    std::map<std::string, std::pair<double, double>> wallets_;
    int beltLength_ = 9;
};

std::shared_ptr<MarketDesk> addMarketRoutes(Server& server);

}  // namespace standin
