#pragma once
// Request slots: how screens and pages keep the requests they have in flight.
// A slot is empty while no request of its kind runs; a request starts only into
// an empty slot, and its reply is taken (emptying the slot) in the frame in
// which isFutureReady reports it.

#include "services/Http.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <optional>
#include <utility>

using RequestSlot = std::optional<std::future<HttpResponse>>;

// False for an empty slot; otherwise true only when the reply is there now.
inline bool isFutureReady(const RequestSlot& slot) {
    return slot.has_value() && slot->valid() && slot->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A reply's success flag: true only for the JSON value true. A text "true" or a
// number is a reply of the wrong shape, never a success.
inline bool replyOkFlag(const nlohmann::json& reply, const char* key = "ok") {
    if (!reply.is_object()) return false;
    const auto it = reply.find(key);
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// A reply object whose member "json" is an object stands for that member.
// Taken and given by value, so a temporary reply cannot leave a dangling result.
inline nlohmann::json unwrapJsonReply(nlohmann::json reply) {
    if (reply.is_object()) {
        auto it = reply.find("json");
        if (it != reply.end() && it->is_object()) return std::move(*it);
    }
    return reply;
}
