// The arena vendor: a purchase booked with the back end, its answer as the
// vendor window's foot line, a bought dust counted at once, and the arena
// server told.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"

#include <cstdint>
#include <string>

using nlohmann::json;

namespace {

constexpr uint32_t kBoughtColour = 0xFF9FE89Fu;
constexpr uint32_t kRefusedColour = 0xFF6B6BFFu;

}  // namespace

void ArenaScreen::vendorBuy(const VendorOffer& offer) {
    // One purchase at a time: a second click while the first is booked would buy twice.
    if (vendorBuyPending) return;
    vendorBuyPending = true;
    vendorStatus.clear();
    post("gameloop.php", {{"action", "arena_vendor_buy"}, {"offer", offer.offer}},
         [this, offer](const json& reply, const HttpResponse&) { onVendorBuyReply(reply, offer); });
}

bool ArenaScreen::vendorBuyInFlight() const { return vendorBuyPending; }

void ArenaScreen::onVendorBuyReply(const json& reply, const VendorOffer& offer) {
    vendorBuyPending = false;
    if (!jsonBool(reply, "success")) {
        vendorStatus = jsonString(reply, "message", "Kauf fehlgeschlagen");
        vendorStatusColour = kRefusedColour;
        return;
    }
    vendorStatus = jsonString(reply, "message", "Gekauft.");
    vendorStatusColour = kBoughtColour;
    const std::string dust = jsonString(reply, "dust_type", "");
    const int kind = dust == "tin" ? 0 : dust == "fire" ? 1 : dust == "poison" ? 2 : -1;
    if (kind >= 0 && dustCounts[kind] < INT32_MAX) ++dustCounts[kind];
    if (socket.state.load() == ArenaSocket::Open)
        socket.send({{"t", "arena_vendor_bought"}, {"offer", offer.offer}, {"arena", app->session.arena_id}});
}
