#pragma once
// The few answers the arena stand-in gives to what a client sends, shared by
// the program and the in-process server: a coin pickup is broadcast with its
// crate id and credited to the sender; a taken special-skill pickup and a bird
// swarm go to the other links, the swarm with the sender's user id. Fixtures
// only: no game is played, nothing is checked.

#include "tests/standin/ArenaStandIn.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

class ArenaRules {
public:
    // Called from the server's handler for every received text; what it
    // returns goes back to the sender, the rest is pushed to the other links.
    std::vector<ArenaPush> answer(ArenaServer& server, int connection, const std::string& text);

private:
    std::mutex mutex_;
    std::map<int, nlohmann::json> userIds_;  // by connection, from its join, as sent
    int credits_ = 0;
};

}  // namespace standin
