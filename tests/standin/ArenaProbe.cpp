// vlm_arena_probe <url> <join.json> [--seconds N]
// --seconds counts from the first join, so a slow start does not eat into the
// watch; a link that never opens gives up a minute later than that.
// A headless arena client for trying a server: connects, sends the join once
// the link is open, takes up to 32 texts 60 times a second into an ArenaWorld
// and prints a summary line a second, plus each chat and kill-feed line as it
// arrives. Reconnects 3 s after the link is lost, as the arena screen does.

#include "arena/core/ArenaSocket.h"
#include "arena/core/ArenaWorld.h"
#include "arena/core/JsonReaders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

const char* stateName(int32_t state) {
    switch (state) {
    case ArenaSocket::Idle: return "idle";
    case ArenaSocket::Connecting: return "connecting";
    case ArenaSocket::Open: return "open";
    case ArenaSocket::Closed: return "closed";
    default: return "error";
    }
}

std::string summary(double elapsed, int32_t state, const ArenaWorld& world) {
    char head[256];
    std::snprintf(head, sizeof head, "[%4.0fs] link=%s players=%zu enemies=%zu crates=%zu coins=%zu pickups=%zu chat=%zu feed=%zu",
                  elapsed, stateName(state), world.players.size(), world.enemies.size(), world.crates.size(),
                  world.coins.size(), world.skillPickups.size(), world.chatLines.size(), world.killFeed.size());
    std::string line = head;
    std::vector<const RemotePlayer*> players;
    for (const auto& [id, p] : world.players) players.push_back(&p);
    std::sort(players.begin(), players.end(), [](auto* a, auto* b) { return a->id < b->id; });
    for (const RemotePlayer* p : players) {
        char part[160];
        std::snprintf(part, sizeof part, " | %lld %s (%.1f, %.1f) %s", static_cast<long long>(p->id), p->name.c_str(),
                      static_cast<double>(p->x), static_cast<double>(p->z), p->anim.c_str());
        line += part;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--seconds")) {
        std::fprintf(stderr, "usage: %s <ws-or-wss-url> <join.json> [--seconds N]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    std::ifstream joinFile(argv[2], std::ios::binary);
    std::ostringstream joinText;
    joinText << joinFile.rdbuf();
    const nlohmann::json join = nlohmann::json::parse(joinText.str(), nullptr, false);
    if (!joinFile || !join.is_object()) {
        std::fprintf(stderr, "%s holds no JSON object\n", argv[2]);
        return 2;
    }
    const double runFor = argc == 5 ? std::atof(argv[4]) : 0.0;
    const int64_t ownUserId = toInt64(jsonNumber(join, "user_id", 0.0), 0);

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    ArenaSocket socket;
    ArenaWorld world;
    socket.connect(url);
    double reconnectAt = 0.0;
    double nextSummary = 1.0;
    double joinedAt = -1.0;
    auto watching = [&] {
        if (runFor <= 0.0) return true;
        return joinedAt < 0.0 ? elapsed() < runFor + 60.0 : elapsed() - joinedAt < runFor;
    };
    Clock::time_point tick = Clock::now();
    const auto frame = std::chrono::microseconds(16667);
    while (!stopRequested && watching()) {
        if (socket.takeConnected()) {
            world.reset();
            socket.send(join);
            if (joinedAt < 0.0) joinedAt = elapsed();
        }
        const int32_t state = socket.state.load();
        if ((state == ArenaSocket::Closed || state == ArenaSocket::Error) && world.joinDeniedText.empty() &&
            world.sessionEndText.empty() && !world.forceLogout) {
            if (reconnectAt == 0.0) {
                reconnectAt = elapsed() + 3.0;
            } else if (elapsed() >= reconnectAt) {
                reconnectAt = 0.0;
                socket.connect(url);
            }
        }
        for (const nlohmann::json& message : socket.poll(32)) {
            const std::string t = jsonText(message, "t");
            const std::size_t chatBefore = world.chatLines.size();
            const ChatLine* lastBefore = world.chatLines.empty() ? nullptr : &world.chatLines.back();
            world.applyMessage(message, ownUserId);
            // A line was added when the count grew or, with a full ring, the last line is another one.
            const bool chatAdded = (t == "chat" || t == "system_notice") && !world.chatLines.empty() &&
                                   (world.chatLines.size() > chatBefore || &world.chatLines.back() != lastBefore);
            if (chatAdded)
                std::printf("chat: %s: %s\n", world.chatLines.back().name.c_str(), world.chatLines.back().text.c_str());
            if (t == "kill_feed" && !world.killFeed.empty()) std::printf("feed: %s\n", world.killFeed.back().c_str());
        }
        world.events.clear();  // nobody here acts on them
        world.update(1.0f / 60.0f);
        if (elapsed() >= nextSummary) {
            std::printf("%s\n", summary(elapsed(), socket.state.load(), world).c_str());
            std::fflush(stdout);
            nextSummary += 1.0;
        }
        tick += frame;
        std::this_thread::sleep_until(tick);
    }
    socket.close();
    std::fflush(stdout);
    return 0;
}
