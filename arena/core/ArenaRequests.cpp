// The arena's bookings with the web back end: one queue, started when due (a
// few at a time) and finished without ever waiting, callbacks on the main
// thread after the walk; and the App's outbox, which sends on what a closed
// screen left.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "arena/core/RequestQueue.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Both the screen and the App's outbox drive their queues through the same walk, which collects
// the finished requests, then fills the free slots. The screen hands each result to its callback.
// The outbox has no callbacks left and goes by the retry rule carried in the request, queueing a
// fresh copy when that asks for another attempt. A request moves from the first queue to the
// second through adopt, even while its reply is still under way.
constexpr std::size_t kLoggedRequestBytes = 400;
constexpr std::size_t kLoggedReplyBytes = 600;

// The zero timeout makes this a poll, so a slow back end costs the frame nothing.
bool futureReady(const std::future<HttpResponse>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A 2xx status is not enough: 200 with success false counts as failed, while a reply without that
// field passes.
bool failed(const HttpResponse& response, const json& reply) {
    if (!response.error.empty() || response.status < 200 || response.status > 299) return true;
    return reply.is_object() && reply.contains("success") && !jsonBool(reply, "success");
}

}  // namespace

// Finished requests are returned in queue order, not in the order their replies came in.
std::vector<arena_requests::Finished> arena_requests::walk(std::deque<PendingRequest>& queue, double now) {
    std::vector<Finished> finished;
    std::size_t inFlight = 0;
    for (auto it = queue.begin(); it != queue.end();) {
        if (!it->started) {
            ++it;
            continue;
        }
        if (!futureReady(it->future)) {
            ++inFlight;
            ++it;
            continue;
        }
        Finished done;
        done.callback = std::move(it->callback);
        done.response = it->future.get();
        // An unreadable or non-object body leaves this empty object, so callbacks can look up keys
        // without checking the type first.
        done.reply = json::object();
        json parsed = parseJsonObject(done.response.body, ArenaScreen::kMaxReplyDepth);
        if (parsed.is_object()) done.reply = std::move(parsed);
        if (failed(done.response, done.reply))
            logWarn("POST fehlgeschlagen " + it->url + " HTTP " + std::to_string(done.response.status) +
                    " req=" + it->body.substr(0, kLoggedRequestBytes) +
                    " resp=" + done.response.body.substr(0, kLoggedReplyBytes));
        // Moved only after the log line above has read them, and before erase destroys the
        // request.
        done.url = std::move(it->url);
        done.body = std::move(it->body);
        done.retry = it->retry;
        finished.push_back(std::move(done));
        it = queue.erase(it);
    }

    // Started after the finished ones have left, so that a slot freed behind a
    // waiting request cannot go to one queued after it.
    for (PendingRequest& request : queue) {
        // A request not yet due is passed over without holding up those behind it.
        if (request.started || request.dueAt > now) continue;
        // Way-out requests skip the bound but still count towards it, so the count can exceed it;
        // hence the comparison is not for equality.
        if (inFlight >= kMaxInFlight && !request.wayOut) continue;
        request.future =
            request.body.empty() ? Http::getAsync(request.url) : Http::postJsonAsync(request.url, request.body);
        request.started = true;
        ++inFlight;
    }
    return finished;
}

void RequestOutbox::adopt(std::deque<PendingRequest>& queue) {
    for (PendingRequest& request : queue) {
        if (request.diesWithScreen) continue;
        // The callback belongs to the screen that is going away and must not run after it.
        request.callback = nullptr;
        requests.push_back(std::move(request));
    }
    queue.clear();
}

void RequestOutbox::pump() {
    if (requests.empty()) return;
    const double now = arenaNow();
    for (arena_requests::Finished& done : arena_requests::walk(requests, now)) {
        if (!retryBooking(done.retry, done.reply, done.response)) continue;
        PendingRequest again;
        // With now at 100 and a delay of 2, the copy starts in the first walk at 102 or later.
        again.dueAt = now + done.retry.delay;
        again.url = std::move(done.url);
        again.body = std::move(done.body);
        again.retry = done.retry;
        requests.push_back(std::move(again));
    }
}

PendingRequest& ArenaScreen::queueRequest(const std::string& path, const json& body, RequestCallback callback,
                                          double delay) {
    PendingRequest request;
    request.callback = std::move(callback);
    request.dueAt = arenaNow() + delay;
    request.url = app->config.api_base + path;
    if (body.is_null()) request.diesWithScreen = true;
    else request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    requests.push_back(std::move(request));
    // Further requests appended to the deque leave this reference valid; an erase in the walk does
    // not.
    return requests.back();
}

PendingRequest& ArenaScreen::post(const std::string& path, const json& body, RequestCallback callback) {
    return queueRequest(path, body, std::move(callback), 0.0);
}

PendingRequest& ArenaScreen::queueWayOut(const std::string& path, const json& body, RequestCallback callback,
                                         double delay) {
    PendingRequest& request = queueRequest(path, body, std::move(callback), delay);
    request.wayOut = true;
    return request;
}

void ArenaScreen::pumpRequests() {
    pumped = true;
    std::vector<arena_requests::Finished> finished = arena_requests::walk(requests, arenaNow());

    // Callbacks may queue new requests: those wait for the next frame's walk.
    for (arena_requests::Finished& done : finished)
        if (done.callback) done.callback(done.reply, done.response);

    if (isFutureReady(deathLockRead)) {
        const HttpResponse response = deathLockRead->get();
        // Cleared before the booking begins, so that the next frame does not start it again. The
        // booking follows whatever the HTTP status was.
        deathLockRead.reset();
        logInfo("Todes-Sperre gelesen HTTP " + std::to_string(response.status));
        beginDeathBook();
    }
}
