#pragma once
// The walk over a queue of bookings with the web back end, shared by the arena
// screen's queue and the App's outbox, which sends on what a closed arena
// screen left queued or in flight.

#include "arena/core/ArenaTypes.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace arena_requests {

// Requests of one queue in flight at once: each runs on a thread of its own,
// and a burst of credits against a slow back end would otherwise open one per
// credit. Those due meanwhile wait their turn in queue order; a way out's
// bookings start past the bound.
constexpr std::size_t kMaxInFlight = 6;

struct Finished {
    RequestCallback callback;
    HttpResponse response;
    nlohmann::json reply;  // the body as a JSON object, empty when it was none
    std::string url;
    std::string body;
    BookingRetry retry;
};

// One pass: takes the finished requests out of the queue (a failure logged with
// "POST fehlgeschlagen "), then starts the due ones, finished ones first, the
// rest in queue order, never blocking. The callbacks are the caller's to run.
std::vector<Finished> walk(std::deque<PendingRequest>& queue, double now);

}  // namespace arena_requests

// The one rule by which a credit's booking (a kill, a player kill, a crate, a
// coin's loot) is posted again, followed by the screen's reply handler and,
// once the screen is gone, by the outbox: true when the answer calls for
// another post (retry.attempts is then raised by one), which is due
// retry.delay seconds later on the arena clock.
bool retryBooking(BookingRetry& retry, const nlohmann::json& reply, const HttpResponse& response);

// Owned by the App and pumped in every frame whatever screen is shown: the
// bookings an arena screen still had when it went (credits queued behind the
// bound, the alloy batch, wear, a coin's loot asked again) reach the back end
// once each. Their answers are read by nobody, the screen their callbacks
// belonged to is gone, except for what a credit's retry rule reads in them: a
// credit refused for now, or a coin the back end does not know yet, is posted
// again as its screen would have. Main thread only, like the screens.
class RequestOutbox {
public:
    // Takes every request that books something (not those that die with the
    // screen: reads and its position); clears the queue.
    void adopt(std::deque<PendingRequest>& queue);
    void pump();
    const std::deque<PendingRequest>& pending() const { return requests; }

private:
    std::deque<PendingRequest> requests;
};
