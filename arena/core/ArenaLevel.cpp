// The level description from get_level.php, applied in one frame, and the
// walk-block overlay; with the small helpers the level's readers share.
//
// [SECTION] Helpers
// [SECTION] Applying the level reply
// [SECTION] Walk-block overlay
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "arena/world/ModelNaming.h"
#include "gfx/WorkerPool.h"
#include "services/AssetFetcher.h"
#include "services/ImageHeader.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using nlohmann::json;

// Limits how much of an unusable level reply is copied into the warning of pollLevelLoad. The
// whole body may be far longer than a log line should be.
constexpr std::size_t kLoggedBodyBytes = 300;

// ---- [SECTION] Helpers

// A number of the level; one that is not finite (texts like "nan" or "inf") counts as absent.
double levelNumber(const json& object, const char* key, double def) {
    // The finite check comes after the read, so it covers a text the reader turned into a number
    // too. The default is handed back as it is, so callers must pass a finite one; every clamp in
    // applyLevel relies on that, because std::clamp lets a NaN through.
    const double v = jsonNumber(object, key, def);
    return std::isfinite(v) ? v : def;
}

float levelFloat(const json& object, const char* key, float def) {
    const float v = jsonFloat(object, key, def);
    return std::isfinite(v) ? v : def;
}

// A path made only of slashes gives an empty string, as does an empty path.
std::string withoutLeadingSlashes(const std::string& path) {
    const std::size_t first = path.find_first_not_of('/');
    return first == std::string::npos ? std::string() : path.substr(first);
}

std::string lowerCopy(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // and the bytes of a UTF-8 name are negative where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    // The length is compared first. Without that, the subtraction would wrap around for a text
    // shorter than the suffix, and compare would throw.
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The hole pictures by the end of their name, in any case. Plain string code
// like the other path tests: the level's paths come from the server.
bool isHoleImage(const std::string& modelPath) {
    const std::string lower = lowerCopy(modelPath);
    for (const char* name : {"lochzu.png", "lochzu.svg", "lochoffen.png", "lochoffen.svg"})
        if (endsWith(lower, name)) return true;
    return false;
}

// The member's name as a decimal integer from its leading characters; false when
// it does not begin with a number or the number does not fit an int.
bool leadingInt(const std::string& text, int32_t& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol reports an overflow only through errno and never resets it, so a stale ERANGE from an
    // earlier call would reject a good number.
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    // The INT_MIN and INT_MAX tests matter where long is wider than int; where both have the same
    // size, ERANGE catches the overflow. Text after the digits is ignored: "3abc" gives 3, while
    // "abc" leaves end at begin and fails.
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Upper limit of the hits one weapon slot may hold. applyLevel lets only the four known types
// through before it asks, so the last return is reached by fire and poison alone.
int32_t alloyCap(const std::string& type) {
    if (type == "tin") return 12;
    if (type == "gold") return 8;
    return 10;  // fire and poison
}

// The walk mask of a blocking image; empty unless its size is sane and the data covers it.
std::vector<uint8_t> readWalkMask(const json& mask, int32_t& width, int32_t& height) {
    // Width and height are written even when the mask is then rejected, so a caller must go by the
    // returned cells and not by the sizes.
    width = toInt32(levelNumber(mask, "w", 0.0), 0);
    height = toInt32(levelNumber(mask, "h", 0.0), 0);
    if (width < 1 || height < 1 || width > ArenaScreen::kMaxMaskSide || height > ArenaScreen::kMaxMaskSide) return {};
    // The product is formed in 64 bits so that the comparison with the data size does not depend
    // on how large the side limit is.
    const int64_t cells = int64_t{width} * int64_t{height};
    std::vector<uint8_t> data = decodeBase64(jsonText(mask, "data"));
    // Data longer than the mask is accepted and kept whole; only too little data is refused, since
    // reading a cell by its index would run past the end.
    if (static_cast<int64_t>(data.size()) < cells) return {};
    return data;
}

// Accepts three shapes: an array of lines, an object with a "lines" array, or a string holding
// either one as JSON. Each line is in turn an array of points or an object with a "points" array.
// Any other shape yields an empty list, not an error.
std::vector<SpawnLine> readSpawnLines(const json& value) {
    std::vector<SpawnLine> out;
    json parsed;
    // A pointer, so that a value which is already structured is read in place; only the text form
    // needs the local parsed, which therefore has to outlive the loop below.
    const json* source = &value;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // To the reply around it this text is just one string, so its own nesting is checked
        // before it is parsed. Text that is too deep leaves parsed null, and parsing without
        // exceptions marks bad JSON as discarded; both end as no lines.
        if (!jsonTextDeeperThan(text, ArenaScreen::kMaxReplyDepth)) parsed = json::parse(text, nullptr, false);
        if (parsed.is_discarded()) parsed = nullptr;
        source = &parsed;
    }
    const json* lines = nullptr;
    if (source->is_object()) {
        auto it = source->find("lines");
        if (it != source->end() && it->is_array()) lines = &*it;
    } else if (source->is_array()) {
        lines = source;
    }
    if (!lines) return out;
    for (const json& line : *lines) {
        const json* points = nullptr;
        if (line.is_object()) {
            auto it = line.find("points");
            if (it != line.end() && it->is_array()) points = &*it;
        } else if (line.is_array()) {
            points = &line;
        }
        if (!points) continue;
        SpawnLine spawn;
        // Entries that are not objects are skipped, while a missing or non-finite coordinate
        // becomes 0.
        for (const json& point : *points)
            if (point.is_object()) spawn.emplace_back(levelFloat(point, "x", 0.0f), levelFloat(point, "z", 0.0f));
        // A line needs two points to have a length. For example, a line whose three entries
        // include two non-objects keeps one point and is dropped.
        if (spawn.size() >= 2) out.push_back(std::move(spawn));
    }
    return out;
}

}  // namespace

// Collects 6 bits per character and gives out a byte as soon as 8 are there. It takes both the
// standard and the URL-safe alphabet and never fails: damaged text just yields fewer or other
// bytes, so callers must check the size. Example "TQ==": T is 19 and Q is 16, so bits is 19 * 64 +
// 16 = 1232 with count 12; shifted right by 4 that is 77, the letter M.
std::vector<uint8_t> decodeBase64(const std::string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+' || c == '-') v = 62;
        else if (c == '/' || c == '_') v = 63;
        // Skips the padding signs, line breaks and every other character outside the alphabet.
        if (v < 0) continue;
        // Old bits run off the top of the 32-bit value. That does no harm, as at most 6 bits are
        // still waiting when a new character comes in.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>((bits >> count) & 0xFFu));
        }
    }
    // Up to 6 bits left over at the end are padding and are dropped.
    return out;
}

// Judged by the extension alone, so a path with anything after it, such as "a.png?v=2", is not an
// image.
bool isImagePath(const std::string& path) {
    const std::string lower = lowerCopy(path);
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp"})
        if (endsWith(lower, ext)) return true;
    return false;
}

std::string normaliseAssetPath(const std::string& path) {
    // Cuts off whatever stands before the first "assets/", so "../game/assets/a.png" becomes
    // "assets/a.png". Without that folder only the leading slashes go: "/img/a.png" becomes
    // "img/a.png".
    const std::size_t at = path.find("assets/");
    return at != std::string::npos ? path.substr(at) : withoutLeadingSlashes(path);
}

// A linear congruential generator that relies on the wrap-around of unsigned arithmetic. The low 8
// bits, the weakest of such a generator, are dropped; the 24 bits left fit a float exactly, so the
// result lies in 0 to just under 1 and never rounds up to 1.
float ArenaScreen::nextRandom() {
    rngState = rngState * 1664525u + 1013904223u;
    return static_cast<float>(rngState >> 8) / 16777216.0f;
}

// ---- [SECTION] Applying the level reply

void ArenaScreen::pollLevelLoad() {
    // Returns at once while the reply is still on its way, so the caller never waits for the
    // network.
    if (!isFutureReady(levelRequest)) return;
    const HttpResponse response = levelRequest->get();
    levelRequest.reset();
    // Set before the reply is examined, so an unreadable one also ends the loading. applyLevel
    // takes it back when the arena asks for a password first.
    levelLoaded = true;
    const json level = parseJsonObject(response.body, kMaxReplyDepth);
    if (!level.is_object()) {
        // The arena runs on with its defaults: no decor, no spawn lines, default bounds.
        levelError = "get_level.php: ung\xC3\xBCltige Antwort (HTTP " + std::to_string(response.status) + ")";
        logWarn(levelError + " " + response.body.substr(0, kLoggedBodyBytes));
        return;
    }
    applyLevel(level);
}

// Copies the reply into the screen field by field. Fields differ in what a missing member means:
// some keep their present value, some fall back to a fixed default, and lists such as the fire
// zones become empty. A demand for a password returns early, with only the potion ranges applied;
// the full level is then applied when it is requested again after the right password.
void ArenaScreen::applyLevel(const json& level) {
    SessionState& session = app->session;
    applyPotionRanges(level);

    // Only the boolean true asks for a password.
    if (auto it = level.find("arena_password_required"); it != level.end() && it->is_boolean() && it->get<bool>()) {
        // Starts from a blank entry so that nothing of an arena picked from the list earlier stays
        // in the dialog.
        passwordTarget = ArenaListEntry{};
        passwordTarget.id = toInt32(levelNumber(level, "arena_id", session.arena_id), session.arena_id);
        passwordTarget.name = jsonText(level, "arena_name");
        passwordTarget.passwordRequired = true;
        passwordInput[0] = '\0';
        passwordError.clear();
        passwordDialogOpen = true;
        // With this flag requestSwitch skips the switch lock and the full-arena test, and
        // applyPasswordReply requests the level again instead of switching.
        entryPasswordRequired = true;
        levelLoaded = false;
        return;
    }

    const auto error = level.find("error");
    const auto success = level.find("success");
    // Any "error" other than null or false counts, even an empty text. "success" counts only as
    // the boolean false; a missing one is no error.
    const bool reportsError =
        (error != level.end() && !error->is_null() && !(error->is_boolean() && !error->get<bool>())) ||
        (success != level.end() && success->is_boolean() && !success->get<bool>());
    // Only the text is set here and nothing returns: whatever else the reply holds is still
    // applied below.
    if (reportsError) {
        levelError = jsonText(level, "message");
        if (levelError.empty()) levelError = jsonText(level, "error");
        if (levelError.empty()) levelError = "Arena nicht ladbar";
    }

    if (auto it = level.find("floor_texture"); it != level.end() && it->is_string())
        floorTexture = withoutLeadingSlashes(it->get<std::string>());

    weather = lowerCopy(jsonText(level, "weather_effect"));
    windDir = jsonText(level, "weather_wind_dir") == "left" ? -1 : 1;
    // Effects are reset only when the weather changes, so a level applied again with the same
    // weather leaves running particles and the strike timer alone.
    if (weather != weatherShown) {
        weatherParticles.clear();
        rainSplashes.clear();
        lightningBolts.clear();
        strikeFires.clear();
        weatherShown = weather;
        lightningFlash = 0.0f;
        strikeTimer = 0.0f;
        // The first strike falls between 30 and just under 60 on the strike timer; a random value
        // of 0.5 gives 45.
        nextStrikeAt = 30.0f + 30.0f * nextRandom();
    }

    std::string name = jsonText(level, "arena_name");
    if (name.empty()) name = jsonText(level, "name");
    if (!name.empty()) {
        arenaName = name;
        session.arena_name = name;
    } else if (!session.arena_name.empty()) {
        // The reply brought no name, so the one the session remembers, for example from the arena
        // list, is used.
        arenaName = session.arena_name;
    } else {
        const int32_t id = toInt32(levelNumber(level, "arena_id", session.arena_id), session.arena_id);
        // The numbered name is a stopgap and never replaces a name already there. When the list
        // arrives, applyArenaList overwrites it if it finds this arena with a name.
        if (id > 0 && arenaName.empty()) arenaName = "Arena " + std::to_string(id);
        // The list's answer can name the arena.
        if (!arenaListLoading) loadArenaList();
    }

    if (const std::string label = jsonText(level, "level_label"); !label.empty()) levelLabel = label;

    fireZones.clear();
    if (auto it = level.find("fire_zones"); it != level.end() && it->is_array()) {
        for (const json& zone : *it) {
            FireZone fire;
            fire.x = levelFloat(zone, "pos_x", 0.0f);
            fire.z = levelFloat(zone, "pos_z", 0.0f);
            // A missing radius counts as 4, and a given one is raised to at least 1: 0.2 becomes
            // 1, and so does a negative value.
            fire.radius = std::max(levelFloat(zone, "radius", 4.0f), 1.0f);
            fireZones.push_back(fire);
        }
    }

    // The present value serves as the default, so a member without a usable number keeps it.
    if (level.contains("damage_flame_pct"))
        flameDamagePct = static_cast<float>(std::clamp(levelNumber(level, "damage_flame_pct", flameDamagePct), 0.0, 100.0));
    crateScale = static_cast<float>(std::clamp(levelNumber(level, "crate_scale", crateScale), 0.05, 5.0));
    crateRotationDeg = static_cast<float>(levelNumber(level, "crate_rotation_y_deg", crateRotationDeg));

    json player = json::object();
    if (auto bounds = level.find("bounds"); bounds != level.end() && bounds->is_object())
        if (auto p = bounds->find("player"); p != bounds->end() && p->is_object()) player = *p;
    // These are distances from the centre, not coordinates, so all four are positive in the usual
    // case.
    const double playerLeft = levelNumber(player, "left", 70.0);
    const double playerRight = levelNumber(player, "right", 70.0);
    const double playerTop = levelNumber(player, "top", 60.0);
    const double playerBottom = levelNumber(player, "bottom", 60.0);
    // Stands in for each edge that safe_zone_bounds does not name; with neither given, all four
    // edges lie at 65.
    const double limit = levelNumber(level, "safe_zone_limit", 65.0);
    json edges = json::object();
    if (auto it = level.find("safe_zone_bounds"); it != level.end() && it->is_object()) edges = *it;
    const auto readBoundEdge = [&](const char* edge) {
        return static_cast<float>(std::clamp(levelNumber(edges, edge, limit), 0.0, 75.0));
    };
    fightRect.left = readBoundEdge("left");
    fightRect.right = readBoundEdge("right");
    fightRect.top = readBoundEdge("top");
    fightRect.bottom = readBoundEdge("bottom");
    // The walkable area reaches at least 2 beyond the fight rectangle on each side, however small
    // the player bounds are. With the defaults, left is max(65 + 2, 70) = 70, so minX is -70,
    // while top is max(65 + 2, 60) = 67, so maxZ is 67. Left and bottom are negated because they
    // lie on the negative side of the centre.
    walkBounds.minX = -static_cast<float>(std::max(fightRect.left + 2.0, playerLeft));
    walkBounds.maxX = static_cast<float>(std::max(fightRect.right + 2.0, playerRight));
    walkBounds.minZ = -static_cast<float>(std::max(fightRect.bottom + 2.0, playerBottom));
    walkBounds.maxZ = static_cast<float>(std::max(fightRect.top + 2.0, playerTop));

    if (auto trees = level.find("trees"); trees != level.end() && trees->is_array()) {
        for (const json& tree : *trees) {
            DecorObject object;
            object.modelPath = jsonText(tree, "model_path");
            if (object.modelPath.empty()) continue;
            object.x = levelFloat(tree, "pos_x", 0.0f);
            object.z = levelFloat(tree, "pos_z", 0.0f);
            object.scale = levelFloat(tree, "scale", 1.0f);
            object.rotation = levelFloat(tree, "rotation", 0.0f);
            object.stretch = std::clamp(levelFloat(tree, "stretch", 1.0f), 0.1f, 20.0f);
            object.y = levelFloat(tree, "pos_y", -1.0f);
            object.isImage = isImagePath(object.modelPath);
            // Upright needs exactly 1, whereas any value other than 0 blocks walking.
            object.upright = levelNumber(tree, "upright", 0.0) == 1.0;
            object.blocksWalk = levelNumber(tree, "blocks_walk", 0.0) != 0.0;
            object.isHole = object.isImage && isHoleImage(object.modelPath);
            object.vegetation = isVegetationModel(object.modelPath);
            if (object.isImage && object.blocksWalk) {
                if (auto mask = tree.find("walk_mask"); mask != tree.end() && mask->is_object()) {
                    object.maskCells = readWalkMask(*mask, object.maskWidth, object.maskHeight);
                    // Stays false when readWalkMask refused the mask, even though the mask's sizes
                    // may have been filled in.
                    object.maskResolved = !object.maskCells.empty();
                }
            }
            decor.push_back(std::move(object));
        }
    }

    // The overlay comes either as plain text or as an object with a "url"; the text form is tried
    // first.
    std::string overlay = jsonText(level, "walk_block_overlay");
    if (overlay.empty())
        if (auto it = level.find("walk_block_overlay"); it != level.end() && it->is_object()) overlay = jsonText(*it, "url");
    if (!overlay.empty()) loadWalkOverlay(overlay);

    if (auto enemies = level.find("enemies"); enemies != level.end() && enemies->is_array()) {
        for (const json& enemy : *enemies) {
            const int32_t id = toInt32(levelNumber(enemy, "id", 0.0), 0);
            // Ids start at 1; an entry without a usable id could not be looked up and is skipped.
            if (id <= 0) continue;
            LevelEnemy entry;
            entry.modelPath = jsonText(enemy, "model_path");
            // A path that is too long is emptied rather than cut, since a shortened path would
            // name a different file. The texts below are only for labels and types and go through
            // boundedText.
            if (entry.modelPath.size() > kMaxPathBytes) entry.modelPath.clear();
            entry.scale = boundedText(jsonText(enemy, "scale"), kMaxNameBytes);
            entry.type = boundedText(jsonText(enemy, "type"), kMaxNameBytes);
            entry.name = boundedText(jsonText(enemy, "name"), kMaxNameBytes);
            entry.difficulty = boundedText(jsonText(enemy, "difficulty"), kMaxNameBytes);
            entry.elefantNewFile = toInt32(levelNumber(enemy, "elefant_new_file", 0.0), 0) == 1;
            entry.loeweNewFile = toInt32(levelNumber(enemy, "loewe_new_file", 0.0), 0) == 1;
            // Prefers "enemy_level", then "level", then 1. The line below raises 0 and negative
            // levels to 1.
            const double enemyLevel = levelNumber(enemy, "enemy_level", levelNumber(enemy, "level", 1.0));
            entry.level = std::max(toInt32(enemyLevel, 1), 1);
            // The flag records that an offset was given, which yawOffset alone cannot show when
            // its value is 0.
            if (!jsonText(enemy, "model_yaw_offset").empty()) {
                entry.hasYawOffset = true;
                entry.yawOffset = levelFloat(enemy, "model_yaw_offset", 0.0f);
            }
            // An id that appears again replaces the entry before it.
            levelEnemies[id] = std::move(entry);
        }
    }

    spawnLines.clear();
    if (auto it = level.find("player_spawn_lines"); it != level.end() && !it->is_null()) spawnLines = readSpawnLines(*it);

    if (auto slots = level.find("arena_alloy_slots"); slots != level.end() && slots->is_object()) {
        // Cleared only when the reply has a slot object, so a reply without one leaves the charges
        // as they are.
        alloyBySlot.clear();
        for (auto member = slots->begin(); member != slots->end(); ++member) {
            int32_t slot = 0;
            // Keys are read by their leading digits, so "3" and "03" both mean slot 3 and the
            // later one wins. Only slots 1 to 9 are taken.
            if (!leadingInt(member.key(), slot) || slot < 1 || slot > 9 || !member->is_object()) continue;
            const std::string type = jsonText(*member, "type");
            if (type != "tin" && type != "fire" && type != "poison" && type != "gold") continue;
            const int32_t hits = toInt32(levelNumber(*member, "hits_left", 0.0), 0);
            if (hits <= 0) continue;
            // The server's count is capped by type: 20 hits left become 12 for tin, 8 for gold and
            // 10 for fire.
            alloyBySlot[slot] = AlloyCharge{type, std::min(hits, alloyCap(type))};
        }
        // The table was just rebuilt, so the weapon in hand has to take over its new charge, or
        // lose the old one.
        applyAlloyForSlot(activeWeaponSlot);
    }

    logInfo("Arena geladen: floor=" + floorTexture + " decor=" + std::to_string(decor.size()) +
            " spawnLines=" + std::to_string(spawnLines.size()));
}

// ---- [SECTION] Walk-block overlay

void ArenaScreen::loadWalkOverlay(const std::string& url) {
    // A job still decoding the previous picture is dropped (that never waits).
    overlayDecode.reset();
    // The old cells and sizes go at once, so the previous picture no longer applies while the new
    // one is loading, nor if it fails.
    overlayCells.clear();
    overlayWidth = 0;
    overlayHeight = 0;
    overlayPath.clear();
    overlayPending = false;
    if (url.empty()) return;
    // Only notes what to load; pollWalkOverlay does the fetching and decoding in later steps.
    overlayPath = assetPath(normaliseAssetPath(url));
    overlayPending = true;
}

namespace {

bool isSvgFile(const std::string& path) {
    // The length test guards the subtraction, which would wrap around for shorter names and make
    // substr throw.
    return path.size() >= 4 && lowerCopy(path.substr(path.size() - 4)) == ".svg";
}

}  // namespace

// The size from the header first, so a picture over the cap is never decoded;
// then the pixels, of which only the alpha is kept. An SVG drawing has no size
// header, but its raster is bounded far below the cap.
OverlayPicture decodeWalkOverlay(const std::string& file, int32_t maxSide) {
    // Every early return below hands this back before ok is set, which pollWalkOverlay takes as a
    // failure.
    OverlayPicture picture;
    int width = 0;
    int height = 0;
    if (!isSvgFile(file) && (!readImageHeader(file, width, height) || width > maxSide || height > maxSide))
        return picture;
    std::vector<uint8_t> rgba;
    if (!decodeImageFile(file, width, height, rgba)) return picture;
    // Checked again after decoding, because an SVG has skipped the header test and the decoder may
    // report another size than the header did.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide) return picture;
    const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (rgba.size() < cells * 4) return picture;
    picture.cells.resize(cells);
    // Four bytes per pixel with alpha last: cell 2 takes byte 4 * 2 + 3 = 11.
    for (std::size_t i = 0; i < cells; ++i) picture.cells[i] = rgba[4 * i + 3];
    picture.width = width;
    picture.height = height;
    picture.ok = true;
    return picture;
}

// Moves the overlay one step further per call without waiting: first the file has to be available,
// then a worker decodes it, then the result is taken over. overlayPending stays set across the
// calls and is cleared on success and on every failure, so a failed picture is not tried again
// until loadWalkOverlay asks for one.
void ArenaScreen::pollWalkOverlay() {
    if (!overlayPending) return;
    if (!overlayDecode) {
        std::string local;
        switch (assets::request(overlayPath, local)) {
        case assets::Code::Pending: return;
        case assets::Code::Missing:
            overlayPending = false;
            logWarn("Laufsperre-Overlay nicht ladbar: " + overlayPath);
            return;
        case assets::Code::Available: break;
        }
        try {
            // The path and the limit are captured by value and the screen is not, because the job
            // may still run after loadWalkOverlay has dropped its future.
            overlayDecode = gfx::workerPool().submit([local, maxSide = kMaxMaskSide] { return decodeWalkOverlay(local, maxSide); });
        } catch (const std::exception&) {
            overlayPending = false;
            logWarn("Laufsperre-Overlay nicht ladbar: " + overlayPath);
        }
        return;
    }
    // A wait of zero only asks for the state; the picture is collected by a later call if it is
    // not ready.
    if (overlayDecode->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    OverlayPicture picture;
    try {
        picture = overlayDecode->get();
    } catch (const std::exception&) {
        // The pool dropped the job at exit: nothing was decoded.
    }
    // get() can be called only once on a future, so it is released here whether or not it threw.
    overlayDecode.reset();
    overlayPending = false;
    if (!picture.ok) {
        logWarn("Laufsperre-Overlay nicht ladbar: " + overlayPath);
        return;
    }
    // Sizes and cells are replaced together, so the width always fits the cells it is used to
    // index.
    overlayWidth = picture.width;
    overlayHeight = picture.height;
    overlayCells = std::move(picture.cells);
}
