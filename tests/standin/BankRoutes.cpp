/*
 * Plays the bank page and the checkout endpoints of a test server. addBankRoutes installs the
 * handlers; a page request goes through snapshotReply, which carries out a posted form in act and
 * then builds the whole page state from the wallet and the fixed pack lists. The wallet lives in
 * the market desk when there is one, so both see the same money, and otherwise in the bank's own
 * sessions. Tests change the answers through switches guarded by the same mutex as the sessions,
 * and every reply passes heldBack, which can delay it.
 */
#include "tests/standin/BankRoutes.h"

#include "tests/standin/FormFields.h"
#include "tests/standin/MarketRoutes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace standin {

const char* const kBankPath = "/public/api/client/page.php";
const std::vector<std::string> kCheckoutPaths = {"/stripe_checkout.php", "/stripe_silver_checkout.php", "/stripe_premium_checkout.php",
                                                 "/stripe_advantage_checkout.php", "/stripe_mercenary_checkout.php"};

namespace {

using nlohmann::json;

// Silver paid for one gold. act() converts with it and snapshot() reports it, so the client's
// preview and the result agree.
constexpr int kRate = 100;

// Leaves out image and bonus when they are empty or zero, so the client meets packs without these
// keys. amount and days are sent even when they are 0.
json pack(int id, const std::string& image, double amount, int days, int bonus, double eur) {
    json p{{"id", id}, {"amount", amount}, {"days", days}, {"eur", eur}};
    if (!image.empty()) p["image"] = image;
    if (bonus > 0) p["bonus"] = bonus;
    return p;
}

// The six lists: every card case among them.
json packLists() {
    json gold = json::array();
    gold.push_back(pack(1, "assets/images/bank/gold1.png", 100, 0, 0, 4.99));
    gold.push_back(pack(2, "assets/images/bank/gold2.png", 500, 0, 50, 19.99));
    json bought = pack(3, "assets/images/bank/gold2.png", 1200, 0, 200, 39.99);
    bought["bought_month"] = true;
    gold.push_back(bought);
    json locked = pack(4, "assets/images/bank/gold1.png", 2500, 0, 0, 79.99);
    locked["can_buy"] = false;
    gold.push_back(locked);
    // The id is still sent, as 0; only the image key is missing.
    gold.push_back(pack(0, "", 5000, 0, 0, 149.99));  // no id, no picture

    json silver = json::array({pack(11, "assets/images/bank/silver.png", 10000, 0, 0, 2.99),
                               pack(12, "assets/images/bank/silver.png", 60000, 0, 5000, 9.99)});
    json premium = json::array({pack(21, "assets/images/bank/premium.png", 0, 30, 0, 9.99),
                                pack(22, "assets/images/bank/premium.png", 0, 90, 10, 24.99)});
    premium[0]["title"] = "Premium Monat";
    premium[1]["title"] = "Premium Quartal";
    // Doppler and SP packs share the checkout endpoint and their ids.
    json doppler = json::array({pack(31, "assets/images/bank/doppler.png", 0, 7, 0, 3.99), pack(32, "assets/images/bank/doppler.png", 0, 30, 0, 9.99)});
    // Same ids as the doppler packs but other prices, so an id alone does not name a pack.
    json sp = json::array({pack(31, "assets/images/bank/sp.png", 0, 7, 0, 2.99), pack(32, "assets/images/bank/sp.png", 0, 30, 0, 7.99)});
    json mercenary = json::array({pack(41, "assets/images/bank/mercenary.png", 0, 14, 0, 4.99)});
    // Day packs name themselves; one doppler pack does not, and shows its amount line.
    doppler[1]["title"] = "Doppler 30";
    sp[0]["title"] = "SP-Verdoppler 7";
    sp[1]["title"] = "SP-Verdoppler 30";
    mercenary[0]["title"] = "Söldner 14 Tage";
    return json{{"gold_packs", gold}, {"silver_packs", silver}, {"premium", premium}, {"doppler", doppler}, {"sp", sp}, {"mercenary", mercenary}};
}

// The decimal prefix a form field starts with, as the back end reads it; none when there is none.
std::optional<double> leadingAmount(const std::string& text) {
    // "12abc" gives 12, and "abc" gives nothing because end stays at begin. strtod also reads
    // "inf" and "nan" and turns "1e999" into infinity; the isfinite check refuses these.
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Holds the wallets, the gift and colour state and the test switches. mutex_ is not recursive, so
// a method that holds it must not call wallet(), move(), nameColour() or held(), which lock it
// themselves.
class Bank final : public BankBackEnd {
public:
    // market may be null; the bank then keeps the money in sessions_. fixtureWallet is silver
    // first, then gold, like every wallet pair here.
    Bank(std::shared_ptr<MarketDesk> market, std::pair<double, double> fixtureWallet)
        : market_(std::move(market)), fixture_(fixtureWallet) {}

    void setEnvelope(bool wrapped) override { set(envelope_, wrapped); }
    void setRedirect(bool redirect) override { set(redirect_, redirect); }
    void setRefused(bool refused) override { set(refused_, refused); }
    void replaceReply(std::optional<Reply> reply) override {
        std::lock_guard lock(mutex_);
        replacement_ = std::move(reply);
    }
    void setCheckout(CheckoutAnswer answer) override {
        std::lock_guard lock(mutex_);
        checkout_ = answer;
    }
    void hold(bool held) override { set(held_, held); }
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    double gold(const std::string& session) const override { return wallet(session).second; }
    double silver(const std::string& session) const override { return wallet(session).first; }
    std::string nameColour(const std::string& session) const override {
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(session);
        // A session not seen yet gets the same colour that a new Session starts with.
        return it == sessions_.end() ? std::string("#c9a96a") : it->second.nameColour;
    }

    Reply snapshotReply(const Request& request) {
        {
            std::lock_guard lock(mutex_);
            // Returns before act(), so a POST answered by a replacement changes no wallet, gift or
            // colour.
            if (replacement_) return *replacement_;
        }
        // Stays null for a GET and for a form act() does not know; the body then carries neither
        // message nor success.
        json message;
        bool success = false;
        if (request.method == "POST") act(request, message, success);
        // Taken after act(), so the balance already shows the exchange or gift. mutex_ is free
        // here because the calls inside lock it.
        json body = snapshot(request.session);
        if (!message.is_null()) {
            body["message"] = message;
            body["success"] = success;
        }
        std::lock_guard lock(mutex_);
        // These switches change only the body; a posted form has already taken effect. With both
        // set, the redirect wins, and the envelope wraps whichever body is left.
        if (refused_) body = json{{"ok", false}};
        if (redirect_) body = json{{"redirect", "index.php?page=login"}};
        Reply reply;
        reply.body = (envelope_ ? json{{"json", body}} : body).dump();
        return reply;
    }

    Reply checkoutReply(const Request& request) const {
        CheckoutAnswer answer;
        {
            std::lock_guard lock(mutex_);
            answer = checkout_;
        }
        // Cuts out the name between the slash and the dot: in "/stripe_checkout.php" the dot is at
        // 16, so 15 characters from 1 give "stripe_checkout".
        const std::string endpoint = request.path.substr(1, request.path.find('.') - 1);
        const std::string packId = formField(request.body, "pack_id").value_or("");
        // Built from endpoint and pack id, so a test can tell from the address which pack was
        // posted where. A missing pack_id leaves it ending in a slash.
        const std::string address = "https://127.0.0.1/pay/" + endpoint + "/" + packId;
        json body{{"success", true}, {"checkout_url", address}};
        switch (answer) {
        case CheckoutAnswer::Address: break;
        case CheckoutAnswer::EmptyAddress: body["checkout_url"] = ""; break;
        case CheckoutAnswer::RefusedMessage: body = json{{"success", false}, {"message", "Paket nicht verfügbar."}}; break;
        case CheckoutAnswer::RefusedSilent: body = json{{"success", false}}; break;
        case CheckoutAnswer::Http: body["checkout_url"] = "http://127.0.0.1/pay/" + endpoint + "/" + packId; break;
        case CheckoutAnswer::File: body["checkout_url"] = "file:///etc/passwd"; break;
        case CheckoutAnswer::Script: body["checkout_url"] = "javascript:alert(1)"; break;
        // dump() escapes the line break, so the reply is still valid JSON and the break reappears
        // when the client parses it.
        case CheckoutAnswer::LineFeed: body["checkout_url"] = "https://127.0.0.1/pay\n--new-window file:///etc/passwd"; break;
        case CheckoutAnswer::Relative: body["checkout_url"] = "pay/" + endpoint + "/" + packId; break;
        // Returns early because the common end below would send JSON with the default status.
        case CheckoutAnswer::NotJson: return Reply{500, "<html>Fehler</html>", "text/html", {}, {}, -1};
        }
        Reply reply;
        reply.body = body.dump();
        return reply;
    }

private:
    struct Session {
        bool giftUsed = false;
        std::string nameColour = "#c9a96a";
        std::pair<double, double> wallet;  // silver, gold; when no market desk keeps it
        // False while wallet still holds plain zeros. A gift code or colour can create the session
        // before any money moves, so its mere presence does not mean the wallet is valid.
        bool seeded = false;
    };

    void set(bool& flag, bool value) {
        std::lock_guard lock(mutex_);
        flag = value;
    }

    std::pair<double, double> wallet(const std::string& session) const {
        if (market_)
            return market_->withSession(session, fixture_.first, fixture_.second,
                                        [](MarketDesk::Session& s) { return std::pair<double, double>(s.silver, s.gold); });
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(session);
        // Reading never creates or seeds a session; until money moves, the fixture amounts are the
        // answer.
        return it == sessions_.end() || !it->second.seeded ? fixture_ : it->second.wallet;
    }
    // Adds to silver and gold (negative: pays).
    void move(const std::string& session, double silver, double gold) {
        if (market_) {
            market_->withSession(session, fixture_.first, fixture_.second, [&](MarketDesk::Session& s) {
                s.silver += silver;
                s.gold += gold;
                return 0;
            });
            return;
        }
        std::lock_guard lock(mutex_);
        Session& s = sessions_[session];
        // The first movement starts from the fixture amounts. With a fixture of 300 silver and 5
        // gold, exchanging 2 gold leaves 500 and 3; without the seed it would start from zero.
        if (!s.seeded) s.wallet = fixture_, s.seeded = true;
        s.wallet.first += silver;
        s.wallet.second += gold;
    }

    // Carries out at most one action per form, the first whose field is "1", and reports through
    // message and success. success stays false on a refusal.
    void act(const Request& request, json& message, bool& success) {
        const std::map<std::string, std::string> form = formMap(request.body);
        const auto has = [&](const char* key) { return form.count(key) > 0; };
        // A missing field reads as empty text, so the comparisons below need no separate check.
        const auto value = [&](const char* key) { return has(key) ? form.at(key) : std::string(); };
        if (value("exchange_gold_silver") == "1") {
            const std::optional<double> amount = leadingAmount(value("gold_amount"));
            // Only whole gold is exchanged: "3.9" takes 3 gold and gives 300 silver. "0.5", a
            // negative amount and text without a number all end below 1 and are refused.
            const double gold = amount ? std::floor(*amount) : 0.0;
            if (gold < 1) {
                message = "Ungültige Menge.";
            } else if (gold > wallet(request.session).second) {
                message = "Nicht genug Gold.";
            } else {
                move(request.session, gold * kRate, -gold);
                message = "Getauscht.";
                success = true;
            }
        } else if (value("redeem_gift_code") == "1") {
            bool pays = false;
            {
                // Checking and marking the gift happen under one lock, so two posts of the code at
                // once pay only once. The lock ends before move(), which may take mutex_ itself.
                std::lock_guard lock(mutex_);
                Session& s = sessions_[request.session];
                pays = value("gift_code") == kBankGiftCode && !s.giftUsed;
                // A wrong code leaves the gift available, and a used one stays used.
                s.giftUsed = s.giftUsed || pays;
            }
            if (pays) {
                move(request.session, 0, kBankGiftGold);
                message = "Gutschein eingelöst.";
                success = true;
            } else {
                message = "Gutschein ungültig.";
            }
        } else if (value("save_name_color") == "1") {
            std::lock_guard lock(mutex_);
            Session& s = sessions_[request.session];
            // The colour is stored as posted, without a check of its form; a reset brings back the
            // default.
            s.nameColour = value("name_color_reset") == "1" ? std::string("#c9a96a") : value("name_color");
            message = "Namensfarbe gespeichert.";
            success = true;
        }
    }

    json snapshot(const std::string& session) {
        const std::pair<double, double> w = wallet(session);
        // Only gold, silver and name_color follow the session; the rest of the balance is fixed.
        json balance{{"gold", w.second},
                     {"silver", w.first},
                     {"premium_active", true},
                     {"premium_days", 12},
                     {"doppler_active", true},
                     {"doppler_via_premium", false},
                     {"doppler_days", 5},
                     {"crafting_active", false},
                     {"crafting_days", 0},
                     {"mercenary_active", true},
                     {"mercenary_label", "Söldner bis 31.12."},
                     {"can_color", true},
                     {"name_color", nameColour(session)}};
        json body{{"ok", true},
                  {"balance", balance},
                  {"gift", true},
                  {"exchange_rate", kRate},
                  {"exchange_enabled", true},
                  {"gold_enabled", true},
                  {"silver_enabled", true},
                  {"mercenary_enabled", true}};
        // Puts the six lists beside balance at the top level, not in an object of their own.
        body.update(packLists());
        return body;
    }

    std::shared_ptr<MarketDesk> market_;
    std::pair<double, double> fixture_;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    bool envelope_ = false;
    bool redirect_ = false;
    bool refused_ = false;
    bool held_ = false;
    std::optional<Reply> replacement_;
    CheckoutAnswer checkout_ = CheckoutAnswer::Address;
    std::map<std::string, Session> sessions_;
};

// The reply goes out once the bank lets it (or not at all when the server stops).
Reply heldBack(Reply reply, std::shared_ptr<Bank> bank) {
    // The reply is already built at this point, so holding delays only its delivery; a posted form
    // has taken effect.
    if (!bank->held()) return reply;
    std::string body = std::move(reply.body);
    // The size is taken before body moves into the lambda, as the length has to be known while the
    // content still waits.
    reply.streamLength = static_cast<std::int64_t>(body.size());
    reply.stream = [bank, body = std::move(body)](ReplyStream& out) {
        // Asks again every 10 ms. The captured shared_ptr keeps the bank alive for as long as a
        // reply is waiting.
        while (bank->held())
            if (!out.pause(std::chrono::milliseconds(10))) return;
        out.write(body);
    };
    return reply;
}

// The camp fixture's wallet (silver, gold), which every session starts with.
std::pair<double, double> campWallet(const Server& server) {
    const Request fixture{"GET", "/public/api/arena_client_lager.php", "", {}, "", "", ""};
    const json data = json::parse(server.fixtureReply(fixture).body, nullptr, false);
    // A fixture that is no JSON or has no frame object gives an empty wallet instead of an
    // exception.
    if (!data.is_object() || !data.contains("frame") || !data["frame"].is_object()) return {0.0, 0.0};
    return {data["frame"].value("silver", 0.0), data["frame"].value("gold", 0.0)};
}

}  // namespace

// Call this after other routes on the same path are in place, since it wraps the handler it finds.
// The start wallet is read from the fixture once, here.
std::shared_ptr<BankBackEnd> addBankRoutes(Server& server, std::shared_ptr<MarketDesk> market) {
    auto bank = std::make_shared<Bank>(std::move(market), campWallet(server));
    for (const char* method : {"GET", "POST"}) {
        // Looked up before route() replaces it, once per method, so GET and POST each keep their
        // own earlier handler.
        auto before = server.routed(method, kBankPath);
        server.route(method, kBankPath, [bank, before, &server](const Request& request) {
            // The page name is read from the query, for a POST too. Other pages go to the earlier
            // handler, or to the fixture when there was none.
            if (formField(request.query, "page") != "bank") return before ? before(request) : server.fixtureReply(request);
            return heldBack(bank->snapshotReply(request), bank);
        });
    }
    for (const std::string& path : kCheckoutPaths)
        server.route("POST", path, [bank](const Request& request) { return heldBack(bank->checkoutReply(request), bank); });
    return bank;
}

}  // namespace standin
