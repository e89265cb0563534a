/*
 * Keeps the user id of each link from its join and stamps it on every later swarm, replacing an id
 * the sender wrote itself.
 */
#include "tests/standin/ArenaSwarmRelay.h"

#include <nlohmann/json.hpp>

namespace standin {

void ArenaSwarmRelay::handle(int connection, const std::string& text) {
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return;
    const nlohmann::json type = message.value("t", nlohmann::json());
    if (type == "join") {
        const nlohmann::json id = message.value("user_id", nlohmann::json());
        std::lock_guard lock(mutex_);
        // A later join on the same link overwrites the id.
        userIds_[connection] = id.is_number() ? id.get<int64_t>() : 0;
        return;
    }
    if (type != "bird_swarm") return;
    // Stays 0 for a link that has not joined.
    int64_t sender = 0;
    {
        // Released before the pushes, so mutex_ is not held while sending.
        std::lock_guard lock(mutex_);
        if (auto it = userIds_.find(connection); it != userIds_.end()) sender = it->second;
    }
    nlohmann::json relayed = message;
    relayed["id"] = sender;
    const std::string out = relayed.dump();
    for (const ArenaConnection& other : server_.connections())
        if (other.id != connection && other.upgraded && !other.ended) server_.push(other.id, out);
}

}  // namespace standin
