/*
 * Turns one received text into replies by its "t" field: pushes to other links go out at once
 * through the server, while the sender's own replies are returned to the caller. A join only
 * records the user id that a later bird_swarm from the same connection is stamped with.
 */
#include "tests/standin/ArenaRules.h"

#include <nlohmann/json.hpp>

namespace standin {

namespace {

using nlohmann::json;

void pushToOthers(ArenaServer& server, int sender, const std::string& text) {
    for (const ArenaConnection& c : server.connections())
        if (c.upgraded && !c.ended && c.id != sender) server.push(c.id, text);
}

}  // namespace

std::vector<ArenaPush> ArenaRules::answer(ArenaServer& server, int connection, const std::string& text) {
    // With exceptions off, malformed text gives a discarded value, which fails the object test and
    // gets no reply.
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object()) return {};
    const std::string t = message.value("t", json()).is_string() ? message["t"].get<std::string>() : std::string();
    if (t == "join") {
        std::lock_guard lock(mutex_);
        const json id = message.value("user_id", json());
        userIds_[connection] = id.is_number() ? id : json(0);
        return {};
    }
    if (t == "coin_pickup") {
        const json crate = message.value("crate_id", json(0));
        const std::string broadcast = json{{"t", "coin_pickup"}, {"crate_id", crate}}.dump();
        pushToOthers(server, connection, broadcast);
        int serial = 0;
        {
            // The lock covers only the counter, shared by all connections, so the first credit is
            // coin-token-1 with coin-uid-1.
            std::lock_guard lock(mutex_);
            serial = ++credits_;
        }
        const json credit{{"t", "coin_pickup_credit"},
                          {"crate_id", crate},
                          {"type", message.value("type", json("silver"))},
                          {"event_token", "coin-token-" + std::to_string(serial)},
                          {"event_uid", "coin-uid-" + std::to_string(serial)}};
        // pushToOthers skipped the sender, so its copy of the broadcast is returned here, ahead of
        // the credit.
        return {ArenaPush{{}, broadcast}, ArenaPush{{}, credit.dump()}};
    }
    if (t == "skill_taken") {
        pushToOthers(server, connection, message.dump());
        return {};
    }
    if (t == "bird_swarm") {
        json out = message;
        {
            std::lock_guard lock(mutex_);
            const auto it = userIds_.find(connection);
            // Overwrites any id the client sent; without an earlier join it is 0.
            out["id"] = it == userIds_.end() ? json(0) : it->second;
        }
        pushToOthers(server, connection, out.dump());
        return {};
    }
    return {};
}

}  // namespace standin
