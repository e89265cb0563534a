/*
 * Plays the server side of a market for tests: for each session it keeps a wallet, goods, auctions
 * and recipes, shows them as JSON and changes them on POST. addMarketRoutes() installs three
 * routes that share one MarketDesk. The GET page goes through pageOf(), an action through act(),
 * and the camp data is an earlier or fixture reply overlaid with the session's state. A test
 * steers this through the desk, which can fix a reply, delay it or hold it back; paced() applies
 * the last two. Routes to be wrapped must be registered before addMarketRoutes() runs.
 */
#include "tests/standin/MarketRoutes.h"

#include "tests/standin/FormFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>

namespace standin {

const char* const kMarktPath = "/public/api/client/markt.php";
const char* const kMarktActionPath = "/public/api/client/page.php";
// The two pacing names are the keys under which delay() and hold() reach the GET routes; a POST is
// paced under the name of its action.
const char* const kCampDataPacing = "camp_data";
const char* const kMarktPagePacing = "markt_page";

namespace {

using nlohmann::json;

const char* const kDataPath = "/public/api/arena_client_lager.php";

std::optional<std::string> field(const std::string& pairs, const std::string& name) { return formField(pairs, name); }

// A whole decimal number, else nothing.
std::optional<long long> number(const std::optional<std::string>& text) {
    // The limit of 15 characters, sign included, keeps std::stoll within range, so it cannot
    // throw. "-12" gives -12, while "", "-", "+5" and "1.5" give nothing.
    if (!text || text->empty() || text->size() > 15) return std::nullopt;
    std::size_t i = (*text)[0] == '-' ? 1 : 0;
    if (i == text->size()) return std::nullopt;
    for (std::size_t k = i; k < text->size(); ++k)
        if ((*text)[k] < '0' || (*text)[k] > '9') return std::nullopt;
    return std::stoll(*text);
}

Reply jsonAnswer(const json& body) {
    Reply reply;
    reply.body = body.dump();
    return reply;
}

const char* const kShopCategories[] = {"gold_waffen", "gold_ruestung", "platin_waffen", "platin_ruestung", "silber_waffen",
                                       "silber_ruestung"};

// What act() decides on is kept in fields of its own; look is copied to the page as it stands.
struct Row {
    int32_t id;
    std::string category;
    json look;  // what the page shows besides ownership
    double price;
    // The default currency. A "gold" key in look overrides it, both on the page and when paying.
    bool gold;
    std::string confirm;  // "", "repurchase", "gold_drop", "gate"
    bool canBuy;
    bool buyAgain;
};

// Every equipment row: per category one of each button case.
const std::vector<Row>& catalogue() {
    // Built once on first use and never changed, so sessions can share it and pointers from
    // findRow() stay valid.
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        int index = 0;
        for (const char* cat : kShopCategories) {
            const std::string c = cat;
            // Platinum categories are paid in gold too; silver is for the two silber_ ones.
            const bool gold = c.rfind("silber", 0) != 0;
            const bool weapon = c.find("waffen") != std::string::npos;
            // Ids are the category's base plus the case number: 101 to 108 for the first category,
            // 601 to 608 for the sixth. seed() relies on this when it picks rows by id % 100.
            const int32_t base = (index + 1) * 100;
            const std::string kind = weapon ? "Schwert" : "Panzer";
            const std::string metal = c.rfind("gold", 0) == 0 ? "Gold" : c.rfind("platin", 0) == 0 ? "Platin" : "Silber";
            const std::string image = weapon ? "assets/images/items/gladius.webp" : "assets/images/items/brustpanzer.webp";
            auto row = [&](int32_t n, const std::string& name, double price, std::string confirm, bool canBuy, bool buyAgain,
                           json extra) {
                json look{{"id", base + n}, {"name", name}, {"image", image}, {"desc", metal + "-" + kind + " aus der Schmiede."}};
                // Keys in extra win over the defaults, which is how case 8 gets an empty image and
                // a long description.
                look.update(extra);
                out.push_back(Row{base + n, c, look, price, gold, std::move(confirm), canBuy, buyAgain});
            };
            const json stat = weapon ? json{{"strength", 40 + index}, {"range", 2}} : json{{"defense", 30 + index}};
            json first = stat;
            first.update(json{{"stars", 5}, {"stars_lit", 3}, {"price_base", gold ? 1200 : 12000}});
            // Case 1 is a plain purchase at a reduced price: 900 against a base price of 1200, or
            // 9000 against 12000 in silver.
            row(1, metal + "-" + kind, gold ? 900 : 9000, "", true, false, first);
            // Cases 2 and 3 are owned from the start. Case 2 cannot be bought a second time, case
            // 3 can once the request confirms it.
            row(2, "Alter " + kind, gold ? 500 : 5000, "", true, false, stat);
            row(3, "Zweiter " + kind, gold ? 700 : 7000, "repurchase", true, true,
                json{{"confirm_title", "Erneut kaufen?"}, {"confirm_text", "Du besitzt diesen Gegenstand bereits. Noch einmal kaufen?"}});
            // Costs 1500 gold in the silver categories as well, because the "gold" key in look
            // overrides the row's own currency.
            row(4, kind + " des Sturms", 1500, "gold_drop", true, false,
                json{{"gold", true},
                     {"confirm_title", "Gold wird abgezogen"},
                     {"confirm_text", "Der Kauf kostet Gold, das nicht erstattet wird. Fortfahren?"}});
            // Cases 5 and 6 are refused whatever the wallet holds. Case 6 has no confirm_title, so
            // a client meets a gate without a heading.
            row(5, "Königs-" + kind, gold ? 3000 : 30000, "gate", false, false,
                json{{"confirm_title", "Stufe zu niedrig"}, {"confirm_text", "Erst ab Stufe 40 kaufbar."}});
            row(6, "Titel-" + kind, gold ? 3500 : 35000, "gate", false, false, json{{"confirm_text", "Nur mit dem Titel Champion."}});
            // Not for sale and without a confirm reason, so the page carries can_buy false and no
            // "confirm" key.
            row(7, "Verkauftes " + kind, gold ? 100 : 1000, "", false, false, json::object());
            row(8, "Uraltes " + kind + " mit einem sehr langen Namen, der nicht in die Zeile passt", gold ? 50 : 500, "", true, false,
                json{{"image", ""},
                     {"desc", "Ein Stück aus alten Zeiten. Es trägt Spuren vieler Kämpfe, und wer es führt, spürt das Gewicht der "
                              "Geschichte in jedem Schlag. Die Händler reden ungern darüber, woher es stammt."}});
            ++index;
        }
        return out;
    }();
    return rows;
}

// Null for an unknown id, which makes act() go on to look among the depot items. Their seeded ids,
// 901 to 906, lie outside the equipment's 101 to 608.
const Row* findRow(int32_t id) {
    for (const Row& r : catalogue())
        if (r.id == id) return &r;
    return nullptr;
}

struct Gladiator {
    int32_t id;
    const char* name;
    const char* image;
    std::string ability;
};

// These ids start at 4 and seed() grants 1 to 3, so a new session can buy each of them.
const std::vector<Gladiator>& gladiators() {
    // Quenari is the camp fixture's unowned gladiator; her ability text has 111 bytes.
    static const std::vector<Gladiator> list = {
        {4, "Quenari", "assets/images/chars/quenari/char.webp",
         "Giftklinge: Jeder dritte Treffer vergiftet den Gegner fuer acht Sekunden und senkt seine Ruestung deutlich."},
        {5, "Doran", "assets/images/chars/versus/char.webp", "Schildwall: blockt den ersten Treffer jeder Runde."},
        {6, "Ysra", "assets/images/chars/belrok/char.webp", "Pfeilhagel."},
        {7, "Malgor", "assets/images/chars/torvan/char.webp", ""},
        {8, "Tessa", "", "Schnelle Füße: läuft schneller."},
    };
    return list;
}

// pageOf() shows this price and act() charges it, in silver.
constexpr double kGladiatorPrice = 250000.0;

// Gives a new session its starting state, chosen to cover many cases: goods in the depot, on the
// belt, in both or in neither, a disabled item, and items without a picture.
void seed(MarketDesk::Session& s, double silver, double gold) {
    s.silver = silver;
    s.gold = gold;
    s.depot = {
        {5001, 901, "Heiltrank", "assets/images/items/heiltrank.webp", 7, 3, 250, false},
        {5002, 902, "Fackel", "assets/images/items/fackel.webp", 0, 1, 400, false},
        {5003, 903, "Netz", "assets/images/items/netz.webp", 2, 0, 1200, false},
        {5004, 904, "Alte Rune", "", 1, 0, 5, true},
        {5005, 905, "Leerer Beutel", "assets/images/items/schild.webp", 0, 0, 10, false},
        {5006, 906, "Goldenes Elixier", "assets/images/items/elixier.webp", 1, 0, 3, false},
    };
    // Nine slots holding inventory ids, with 0 for an empty one. An id must also be in the depot
    // list, or the slot is shown as empty.
    s.belt = {5001, 0, 5002, 0, 0, 0, 0, 0, 0};
    // Picks cases 2 and 3 of each category: 102, 103, 202, 203 and so on, twelve rows in all.
    for (const Row& r : catalogue())
        if (r.id % 100 == 2 || r.id % 100 == 3) s.ownedItems.insert(r.id);
    s.ownedGladiators = {1, 2, 3};
    // One auction has no bidder, one is led by somebody else and one by the player. 3104 is the
    // player's own and 3105 has no time left, so act() refuses bids on both.
    s.auctions = {
        {3101, "Runenhelm", "assets/images/items/brustpanzer.webp", true, false, "", 5400, 1, "", 50, false, 60},
        {3102, "Drachenklinge", "assets/images/items/gladius.webp", true, true, "Tarek", 1800, 1, "Ilva", 20000, false, 20500},
        {3103, "Heiltrank-Kiste", "assets/images/items/heiltrank.webp", false, false, "", 45, 10, "marcus", 0, false, 800},
        {3104, "Eigenes Rezept", "", true, true, "marcus", 7200, 1, "", 1500000, true, 1500000},
        {3105, "Altes Schild", "", false, false, "", 0, 1, "Ilva", 0, false, 300},
    };
    // Leads are auction names, not ids, and a new bid compares names to avoid listing one twice.
    s.leads = {"Heiltrank-Kiste"};
    s.recipes = {{"Rezept: Feuerklinge", 2, 7101}, {"Rezept: Eisenhaut", 1, 7102}};
}

json itemJson(const MarketDesk::Item& i) {
    return json{{"inv_id", i.invId}, {"id", i.id},     {"name", i.name},   {"image", i.image}, {"depot", i.depot},
                {"belt", i.belt},    {"price", i.price}, {"disabled", i.disabled}, {"desc", i.name + " aus deinem Depot."}};
}

// The view decides first: "auction" ignores cat. Otherwise cat chooses between depot, gladiators
// and equipment, and an unknown cat gives an empty items list. The session is only read here; the
// route clears the message afterwards.
json pageOf(const MarketDesk::Session& s, const std::string& view, const std::string& cat, bool history, int beltLength) {
    json page{{"ok", true}, {"silver", s.silver}, {"gold", s.gold}};
    if (!s.message.empty()) {
        page["message"] = s.message;
        page["message_error"] = s.messageError;
    }
    if (view == "auction") {
        // A fixed number: nothing here runs a clock, so the countdown is the same on each request.
        page["countdown_sec"] = 3725;
        page["recipes_enabled"] = true;
        // Must stay equal to the lowest start price that act() accepts for a recipe.
        page["recipe_min_gold"] = 1500000;
        json leads = json::array();
        for (const std::string& l : s.leads) leads.push_back(l);
        leads.push_back(12);  // a number among the names
        page["leads"] = leads;
        json auctions = json::array();
        for (const MarketDesk::Auction& a : s.auctions)
            auctions.push_back(json{{"id", a.id},        {"name", a.name},     {"image", a.image},     {"gold", a.gold},
                                    {"player", a.player}, {"seller", a.seller}, {"seconds_left", a.secondsLeft},
                                    {"amount", a.amount}, {"bidder", a.bidder}, {"start", a.start},    {"own", a.own},
                                    {"min_bid", a.minBid}});
        page["auctions"] = auctions;
        if (history)
            page["history"] = json::array({json{{"when", "14.12. 20:00"}, {"who", "Ilva"}, {"what", "Runenschwert für 4.000 Gold"}},
                                           json{{"when", "14.12. 20:00"}, {"who", "marcus"}, {"what", "10 Heiltränke"}},
                                           json{{"when", "14.12. 19:58"}, {"who", "Tarek"}, {"what", "Rezept: Sturmaxt"}}});
        json recipes = json::array();
        for (const MarketDesk::Recipe& r : s.recipes) recipes.push_back(json{{"name", r.name}, {"qty", r.qty}, {"inv_id", r.invId}});
        page["recipes"] = recipes;
        return page;
    }
    if (cat == "items") {
        json depot = json::array();
        for (const MarketDesk::Item& i : s.depot) depot.push_back(itemJson(i));
        page["depot"] = depot;
        json belt = json::array();
        // The page's belt length is independent of the nine stored slots: 12 adds three empty ones
        // at the end, 5 leaves out the last four.
        for (int k = 0; k < beltLength; ++k) {
            const int32_t id = k < static_cast<int>(s.belt.size()) ? s.belt[static_cast<size_t>(k)] : 0;
            const auto it = std::find_if(s.depot.begin(), s.depot.end(), [&](const MarketDesk::Item& i) { return i.invId == id; });
            if (id == 0 || it == s.depot.end()) belt.push_back(json{{"inv_id", 0}});
            else belt.push_back(json{{"inv_id", id}, {"name", it->name}, {"image", it->image}, {"qty", it->belt}});
        }
        page["belt"] = belt;
        return page;
    }
    if (cat == "gladiatoren") {
        json cards = json::array();
        for (const Gladiator& g : gladiators())
            cards.push_back(json{{"id", g.id}, {"name", g.name}, {"image", g.image}, {"ability", g.ability},
                                 {"owned", s.ownedGladiators.count(g.id) > 0}});
        page["gladiators"] = cards;
        page["gladiator_price"] = kGladiatorPrice;
        return page;
    }
    if (cat == "silber_ruestung") page["doppler"] = "Heute doppelte Händlerpunkte auf Silberrüstungen!";
    json items = json::array();
    for (const Row& r : catalogue()) {
        if (r.category != cat) continue;
        json row = r.look;
        row["price"] = r.price;
        // Set only if look has not already chosen a currency, so case 4 stays a gold price among
        // silver goods.
        if (!row.contains("gold")) row["gold"] = r.gold;
        row["owned"] = s.ownedItems.count(r.id) > 0;
        row["buy_again"] = r.buyAgain;
        row["can_buy"] = r.canBuy;
        if (!r.confirm.empty()) row["confirm"] = r.confirm;
        items.push_back(row);
    }
    page["items"] = items;
    return page;
}

// Two shapes of failure: refuse() has ok false at the top, while softError() has ok true and puts
// the error status in a nested "json" object. A client has to look at both places.
json refuse(const std::string& message) { return json{{"ok", false}, {"message", message}}; }
json softError(const std::string& message) { return json{{"ok", true}, {"json", {{"status", "error"}, {"message", message}}}}; }

// Takes the amount or leaves the wallet untouched. The small tolerance lets a balance that equals
// the price pass despite rounding. Callers change goods only after this returns true.
bool pay(MarketDesk::Session& s, double amount, bool gold) {
    double& wallet = gold ? s.gold : s.silver;
    if (amount > wallet + 1e-9) return false;
    wallet -= amount;
    return true;
}

// The text goes into the session and not into this reply; the next market page shows it. Here ok
// is the number 1, where the other answers use a boolean.
json taken(MarketDesk::Session& s, const std::string& message) {
    s.message = message;
    s.messageError = false;
    return json{{"ok", 1}};
}

// Carries out one action on the session. Each branch makes its checks before it pays or moves
// anything, so a refused request leaves the session as it was.
json act(MarketDesk::Session& s, const std::string& body) {
    const std::string action = field(body, "action").value_or(field(body, "ajax_action").value_or(""));
    if (action == "buy") {
        const std::optional<long long> id = number(field(body, "item_id"));
        // A missing, malformed or smaller amount counts as 1. It matters for depot items;
        // equipment is bought one piece at a time.
        const long long amount = std::max(1LL, number(field(body, "amount")).value_or(1));
        if (!id) return refuse("Unbekannter Gegenstand.");
        if (const Row* r = findRow(static_cast<int32_t>(*id))) {
            const bool gold = r->look.value("gold", r->gold);
            // The order is gate, ownership, confirmation, payment, so asking for a confirmation
            // costs nothing. Row 103 first answers with a soft error, and with
            // confirm_repurchase=1 it takes 700 gold.
            if (r->confirm == "gate" || !r->canBuy) return refuse("Dieser Gegenstand ist nicht kaufbar.");
            if (s.ownedItems.count(r->id) && !r->buyAgain) return refuse("Du besitzt diesen Gegenstand bereits.");
            if (r->confirm == "repurchase" && s.ownedItems.count(r->id) && field(body, "confirm_repurchase") != "1")
                return softError("Bitte den erneuten Kauf bestätigen.");
            if (r->confirm == "gold_drop" && field(body, "confirm_gold_drop") != "1") return softError("Bitte den Goldabzug bestätigen.");
            if (!pay(s, r->price, gold)) return refuse(gold ? "Nicht genug Gold." : "Nicht genug Silber.");
            s.ownedItems.insert(r->id);
            return taken(s, r->look.value("name", std::string()) + " gekauft.");
        }
        // Matches the item id, such as 901, not the inventory id 5001 that the belt and the depot
        // actions use. Three of item 901 cost 3 * 250 = 750 silver.
        for (MarketDesk::Item& i : s.depot) {
            if (i.id != *id) continue;
            if (i.disabled) return refuse("Derzeit nicht kaufbar.");
            if (!pay(s, i.price * static_cast<double>(amount), false)) return refuse("Nicht genug Silber.");
            i.depot += static_cast<int32_t>(amount);
            return taken(s, std::to_string(amount) + "x " + i.name + " gekauft.");
        }
        return refuse("Unbekannter Gegenstand.");
    }
    if (action == "bid") {
        const std::optional<long long> id = number(field(body, "auction_id"));
        const std::optional<long long> bid = number(field(body, "bid_amount"));
        for (MarketDesk::Auction& a : s.auctions) {
            // Without a readable id each auction is passed over, and the request ends as an
            // unknown auction.
            if (!id || a.id != *id) continue;
            if (a.own) return refuse("Auf die eigene Auktion kann nicht geboten werden.");
            if (a.secondsLeft < 1) return refuse("Die Auktion ist beendet.");
            if (!bid || *bid < a.minBid) return refuse("Gebot zu niedrig.");
            if (!pay(s, static_cast<double>(*bid), a.gold)) return refuse(a.gold ? "Nicht genug Gold." : "Nicht genug Silber.");
            // The next bid must be higher by at least 1: after 60 on auction 3101 the minimum is
            // 61.
            a.minBid = static_cast<int32_t>(*bid) + 1;
            a.bidder = "marcus";
            if (std::find(s.leads.begin(), s.leads.end(), a.name) == s.leads.end()) s.leads.push_back(a.name);
            return taken(s, "Gebot auf " + a.name + " abgegeben.");
        }
        return refuse("Unbekannte Auktion.");
    }
    if (action == "start_player_auction") {
        const std::optional<long long> inv = number(field(body, "player_auction_inv_id"));
        const std::optional<long long> price = number(field(body, "player_auction_start_price"));
        for (auto it = s.recipes.begin(); it != s.recipes.end(); ++it) {
            if (!inv || it->invId != *inv) continue;
            if (!price || *price < 1500000) return refuse("Startpreis zu niedrig.");
            // Nothing in act() removes an auction, so the growing count keeps these ids distinct:
            // 9005 after the five seeded ones, then 9006. The new auction is marked as the
            // player's own, which blocks bids on it.
            s.auctions.push_back({static_cast<int32_t>(9000 + s.auctions.size()), it->name, "", true, true, "marcus", 86400, 1, "",
                                  static_cast<int32_t>(*price), true, static_cast<int32_t>(*price)});
            // Copied first, because erasing the recipe ends the life of it->name. The return below
            // leaves the loop before the erased iterator could be used again.
            const std::string name = it->name;
            if (--it->qty <= 0) s.recipes.erase(it);
            return taken(s, name + " wird versteigert.");
        }
        return refuse("Unbekanntes Rezept.");
    }
    if (action == "update_slot") {
        const std::optional<long long> inv = number(field(body, "inventory_id"));
        const std::optional<long long> slot = number(field(body, "slot"));
        auto item = std::find_if(s.depot.begin(), s.depot.end(), [&](const MarketDesk::Item& i) { return inv && i.invId == *inv; });
        if (item == s.depot.end()) return softError("Unbekannter Gegenstand.");
        // Slot 0 means back to the depot. Slots 1 to 9 index the belt as slot - 1, so this range
        // has to fit the number of slots that seed() creates.
        if (!slot || *slot < 0 || *slot > 9) return softError("Unbekannter Platz.");
        // Clearing the old slot first keeps an item in one slot at most: moving 5001 from slot 1
        // to 4 empties the first before filling the fourth.
        for (int32_t& b : s.belt)
            if (b == item->invId) b = 0;
        if (*slot == 0) {
            // The whole stock moves, never a part: 7 in the depot and 3 on the belt become 10 and
            // 0.
            item->depot += item->belt;
            item->belt = 0;
            return taken(s, item->name + " liegt im Depot.");
        }
        // Adds instead of assigning, so moving an item between slots keeps what is already on the
        // belt: 3 + 7 gives 10, and a second move adds 0.
        item->belt += item->depot;
        item->depot = 0;
        s.belt[static_cast<size_t>(*slot - 1)] = item->invId;
        return taken(s, item->name + " liegt auf Platz " + std::to_string(*slot) + ".");
    }
    if (action == "delete_inventory_item") {
        const std::optional<long long> inv = number(field(body, "inventory_id"));
        auto item = std::find_if(s.depot.begin(), s.depot.end(), [&](const MarketDesk::Item& i) { return inv && i.invId == *inv; });
        if (item == s.depot.end()) return softError("Unbekannter Gegenstand.");
        // Frees the slots while the item can still be read; the name is copied for the same
        // reason, since erase() invalidates the iterator.
        for (int32_t& b : s.belt)
            if (b == item->invId) b = 0;
        const std::string name = item->name;
        s.depot.erase(item);
        return taken(s, name + " entsorgt.");
    }
    if (action == "buy_gladiator") {
        const std::optional<long long> id = number(field(body, "char_id"));
        for (const Gladiator& g : gladiators()) {
            if (!id || g.id != *id) continue;
            if (s.ownedGladiators.count(g.id)) return refuse("Diesen Gladiator besitzt du bereits.");
            if (!pay(s, kGladiatorPrice, false)) return refuse("Nicht genug Silber.");
            s.ownedGladiators.insert(g.id);
            return taken(s, std::string(g.name) + " kämpft jetzt für dich.");
        }
        return refuse("Unbekannter Gladiator.");
    }
    return refuse("Unbekannte Aktion.");
}

// Delays the body, not the action: act() has already changed the session when this runs. With
// neither a wait nor a hold the reply goes back as it came.
Reply paced(Reply reply, std::shared_ptr<MarketDesk> desk, std::string action) {
    const std::chrono::milliseconds wait = desk->delayOf(action);
    if (wait.count() <= 0 && !desk->held(action)) return reply;
    std::string body = std::move(reply.body);
    // Measured before the body is moved into the stream callback below.
    reply.streamLength = static_cast<std::int64_t>(body.size());
    // The callback holds its own share of the desk, which therefore lives until the stream is
    // done.
    reply.stream = [desk, action = std::move(action), body = std::move(body), wait](ReplyStream& out) {
        // If pause() returns false, the callback ends without writing the body.
        if (wait.count() > 0 && !out.pause(wait)) return;
        // Asks again every 10 milliseconds, so a hold set during the wait still counts and a
        // release is soon noticed. held() locks the desk just for the question, leaving it free
        // for hold() in between.
        while (desk->held(action))
            if (!out.pause(std::chrono::milliseconds(10))) return;
        out.write(body);
    };
    return reply;
}

// The camp fixture's wallet, which every session starts with.
std::pair<double, double> fixtureWallet(const Server& server) {
    const Request fixture{"GET", kDataPath, "", {}, "", "", ""};
    const json data = json::parse(server.fixtureReply(fixture).body, nullptr, false);
    if (!data.is_object() || !data.contains("frame") || !data["frame"].is_object()) return {0.0, 0.0};
    return {data["frame"].value("silver", 0.0), data["frame"].value("gold", 0.0)};
}

}  // namespace

// The reply stays in force for later requests with this action until another replaces it. While it
// does, act() is not called, so the session does not change.
void MarketDesk::answer(const std::string& action, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[action] = std::move(reply);
}

// Returns a copy, so the route can move from it and the stored reply remains for the next request.
std::optional<Reply> MarketDesk::chosenReply(const std::string& action) const {
    std::lock_guard lock(mutex_);
    const auto it = replies_.find(action);
    if (it == replies_.end()) return std::nullopt;
    return it->second;
}

// Holds are not counted: a single release ends any number of holds on the same action.
void MarketDesk::hold(const std::string& action, bool held) {
    std::lock_guard lock(mutex_);
    if (held) held_.insert(action);
    else held_.erase(action);
}

bool MarketDesk::held(const std::string& action) const {
    std::lock_guard lock(mutex_);
    return held_.count(action) > 0;
}

void MarketDesk::delay(const std::string& action, std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    delays_[action] = wait;
}

std::chrono::milliseconds MarketDesk::delayOf(const std::string& action) const {
    std::lock_guard lock(mutex_);
    const auto it = delays_.find(action);
    return it == delays_.end() ? std::chrono::milliseconds(0) : it->second;
}

// Remembered for a session that does not exist yet, and also applied at once to one that does. The
// rest of an existing session is kept.
void MarketDesk::setWallet(const std::string& session, double silver, double gold) {
    std::lock_guard lock(mutex_);
    wallets_[session] = {silver, gold};
    const auto it = sessions_.find(session);
    if (it != sessions_.end()) {
        it->second.silver = silver;
        it->second.gold = gold;
    }
}

void MarketDesk::setBeltLength(int length) {
    std::lock_guard lock(mutex_);
    // Limits the length to between 0 and 64: -3 becomes 0 and 100 becomes 64.
    beltLength_ = std::clamp(length, 0, 64);
}

int MarketDesk::beltLength() const {
    std::lock_guard lock(mutex_);
    return beltLength_;
}

// Takes no lock itself, so the caller must hold mutex_. The first request creates and seeds the
// session; a wallet from setWallet() goes before the fixture's amounts, and later calls ignore
// both.
MarketDesk::Session& MarketDesk::sessionLocked(const std::string& session, double fixtureSilver, double fixtureGold) {
    auto it = sessions_.find(session);
    if (it != sessions_.end()) return it->second;
    Session& s = sessions_[session];
    const auto wallet = wallets_.find(session);
    if (wallet != wallets_.end()) seed(s, wallet->second.first, wallet->second.second);
    else seed(s, fixtureSilver, fixtureGold);
    return s;
}

std::shared_ptr<MarketDesk> addMarketRoutes(Server& server) {
    auto desk = std::make_shared<MarketDesk>();
    // Read once at installation; sessions created later start from these amounts.
    const std::pair<double, double> start = fixtureWallet(server);

    server.route("GET", kMarktPath, [desk, start](const Request& request) {
        const std::string view = field(request.query, "view").value_or("merchant");
        const std::string cat = field(request.query, "cat").value_or("items");
        const bool history = field(request.query, "history") == "1";
        // beltLength() locks the desk's mutex itself, so it is called here, before the session
        // callback runs.
        const int beltLength = desk->beltLength();
        return paced(jsonAnswer(desk->withSession(request.session, start.first, start.second, [&](MarketDesk::Session& s) {
                         json page = pageOf(s, view, cat, history, beltLength);
                         s.message.clear();  // a message comes with one page
                         return page;
                     })),
                     desk, kMarktPagePacing);
    });

    // Fetched before the new route is registered, so that requests for other pages still reach the
    // earlier handler, or the fixture if there was none.
    auto before = server.routed("POST", kMarktActionPath);
    // The handler keeps a reference to the server, which must outlive it.
    server.route("POST", kMarktActionPath, [desk, before, start, &server](const Request& request) {
        if (field(request.query, "page") != "markt") return before ? before(request) : server.fixtureReply(request);
        const std::string action = field(request.body, "action").value_or(field(request.body, "ajax_action").value_or(""));
        Reply reply;
        if (std::optional<Reply> chosen = desk->chosenReply(action)) reply = std::move(*chosen);
        else
            reply = jsonAnswer(desk->withSession(request.session, start.first, start.second,
                                                 [&](MarketDesk::Session& s) { return act(s, request.body); }));
        return paced(std::move(reply), desk, action);
    });

    auto beforeData = server.routed("GET", kDataPath);
    server.route("GET", kDataPath, [desk, beforeData, start, &server](const Request& request) {
        // Starts from the earlier reply and replaces just the parts the market can change. A body
        // that is not a JSON object goes back unchanged and without pacing.
        Reply reply = beforeData ? beforeData(request) : server.fixtureReply(request);
        json data = json::parse(reply.body, nullptr, false);
        if (!data.is_object()) return reply;
        desk->withSession(request.session, start.first, start.second, [&](MarketDesk::Session& s) {
            if (data.contains("frame") && data["frame"].is_object()) {
                data["frame"]["silver"] = s.silver;
                data["frame"]["gold"] = s.gold;
            }
            // Entries without an integer id keep the ownership flag they came with.
            if (data.contains("all_chars") && data["all_chars"].is_array())
                for (json& g : data["all_chars"])
                    if (g.is_object() && g.contains("id") && g["id"].is_number_integer())
                        g["is_owned"] = s.ownedGladiators.count(g["id"].get<int32_t>()) > 0;
            // Unlike the market page, this belt uses null for an empty slot and other key names,
            // and it lists the stored slots whatever setBeltLength() says.
            json belt = json::array();
            for (int32_t id : s.belt) {
                const auto it = std::find_if(s.depot.begin(), s.depot.end(), [&](const MarketDesk::Item& i) { return i.invId == id; });
                if (id == 0 || it == s.depot.end()) belt.push_back(nullptr);
                else belt.push_back(json{{"inventory_id", id}, {"quantity", it->belt}, {"name", it->name}, {"image_path", it->image}});
            }
            data["belt_items"] = belt;
            // The result has no meaning; the callback works by changing data.
            return 0;
        });
        reply.body = data.dump();
        return paced(std::move(reply), desk, kCampDataPacing);
    });
    return desk;
}

}  // namespace standin
