#pragma once
// The stand-in's bank, with a memory per PHPSESSID:
//   GET|POST /public/api/client/page.php?page=bank&client_snapshot=1&lang=..
//       -> {"ok", "balance", "gift", "exchange_rate":100, the section flags,
//           six pack lists}: balances covering each BALANCE card's cases, a pack
//           with a bonus, one bought this month, one that cannot be bought, one
//           with id 0, one without a picture, five gold packs, and doppler and
//           sp packs sharing ids. Form actions (POST):
//             exchange_gold_silver + gold_amount: gold to silver at the rate;
//               an amount that cannot be read or paid is refused (success false)
//             redeem_gift_code + gift_code: pays once, then success false
//             save_name_color + name_color | name_color_reset: stored, reset
//   POST /stripe_checkout.php, stripe_silver_checkout.php, stripe_premium_checkout.php,
//        stripe_advantage_checkout.php, stripe_mercenary_checkout.php (the site root)
//       -> {"success":true,"checkout_url":"https://127.0.0.1/pay/<endpoint>/<pack>"},
//          or the bad answer a test chose (BankBackEnd::setCheckout).
// The wallet is the market's (and so the camp data's) when a market desk is
// given, so the header and BALANCE agree. Other page.php requests go on to
// what was routed before.
// Switches for tests: the "json" envelope, a "redirect" member, a refusal
// without message, any reply in place of the snapshot (non-JSON, any status),
// replies held back until released; Server::delay for a slow back end.
// Fixtures only: the values are canned, never game rules.

#include "tests/standin/StandIn.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class MarketDesk;

// The gift code that pays once per session, and what it pays in gold.
inline constexpr const char* kBankGiftCode = "VELMORA-GIFT";
inline constexpr double kBankGiftGold = 50;

extern const char* const kBankPath;  // the snapshot and its actions
// The five checkout endpoints' paths at the site root.
extern const std::vector<std::string> kCheckoutPaths;

// How the checkout endpoints answer.
enum class CheckoutAnswer {
    Address,         // success and an https address
    EmptyAddress,    // success with an empty checkout_url
    RefusedMessage,  // success false with a message
    RefusedSilent,   // success false, no message
    Http,            // an http:// address
    File,            // file:///etc/passwd
    Script,          // javascript:alert(1)
    LineFeed,        // an https address with a line feed inside
    Relative,        // a path without scheme
    NotJson,         // an HTML page with status 500
};

class BankBackEnd {
public:
    virtual ~BankBackEnd() = default;
    virtual void setEnvelope(bool wrapped) = 0;
    // The snapshot and action replies carry "redirect" (the login is gone).
    virtual void setRedirect(bool redirect) = 0;
    // {"ok":false} with no message instead of the snapshot.
    virtual void setRefused(bool refused) = 0;
    // From now on this reply instead of the snapshot; nullopt ends that.
    virtual void replaceReply(std::optional<Reply> reply) = 0;
    virtual void setCheckout(CheckoutAnswer answer) = 0;
    // Snapshot, action and checkout replies wait until released (or the server stops).
    virtual void hold(bool held) = 0;
    // The session's wallet as the bank sees it.
    virtual double gold(const std::string& session) const = 0;
    virtual double silver(const std::string& session) const = 0;
    virtual std::string nameColour(const std::string& session) const = 0;
};

// market: the desk whose wallet the bank shares, or null for a wallet of its own.
std::shared_ptr<BankBackEnd> addBankRoutes(Server& server, std::shared_ptr<MarketDesk> market = nullptr);

}  // namespace standin
