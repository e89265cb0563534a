#pragma once
// What the stand-in arena server passes between players, in the program and in
// the tests alike: a "bird_swarm" a player sends goes to every other link,
// with the sender's user id (taken from that link's join) as "id".

#include "tests/standin/ArenaStandIn.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

class ArenaSwarmRelay {
public:
    explicit ArenaSwarmRelay(ArenaServer& server) : server_(server) {}

    // Looks at one received text; relays it when it is a swarm. Nothing goes
    // back to the sender.
    void handle(int connection, const std::string& text);

private:
    ArenaServer& server_;
    std::mutex mutex_;
    std::map<int, int64_t> userIds_;  // by link, from its join
};

}  // namespace standin
