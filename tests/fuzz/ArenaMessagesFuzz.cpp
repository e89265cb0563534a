// Any bytes as arena server texts, one per line, through the same gate as the
// link's poll and into one world, which must stay within its bounds.
#include "arena/core/ArenaWorld.h"
#include "arena/core/JsonReaders.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void checkWorld(const ArenaWorld& world, int64_t own) {
    check(world.chatLines.size() <= ArenaWorld::kMaxChatLines);
    check(world.killFeed.size() <= ArenaWorld::kMaxKillFeed);
    check(world.seenChatIds.size() <= ArenaWorld::kMaxSeenChatIds);
    for (const auto& [id, p] : world.players) {
        check(id > 0 && id != own && p.id == id);
        check(p.trainingTier >= 1 && p.trainingTier <= 3);
        check(std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(p.ry) && std::isfinite(p.hp) &&
              std::isfinite(p.maxHp));
    }
    for (const auto& [id, e] : world.enemies) {
        check(id > 0 && e.id == id && e.level >= 1);
        check(std::isfinite(e.x) && std::isfinite(e.z) && std::isfinite(e.hp) && std::isfinite(e.max));
    }
    for (const auto& [id, c] : world.coins) check(id > 0 && c.crateId == id && isCoinKind(c.kind));
    for (const auto& [key, s] : world.skillPickups) check(s.scale >= 0.6f && !key.empty());
    for (const auto& [id, c] : world.crates) check(id > 0);
    for (const nlohmann::json& e : world.events) check(e.is_object() && !jsonDeeperThan(e, 256));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t own = 7;
    ArenaWorld world;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const nlohmann::json message = parseJsonObject(line, 256);
        if (!message.is_object()) continue;
        world.applyMessage(message, own);
        world.update(1.0f / 60.0f);
    }
    checkWorld(world, own);
    return 0;
}
