// The arena's 3D scene, drawn once per frame: floor, decor, crates, coins,
// pickups, creatures, other players, the local player with its marks, the
// effects, the weather; then the scene is closed and tinted.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/world/ModelNaming.h"
#include "arena/world/SceneObjects.h"
#include "config/LauncherSettings.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"
#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
// Shown in place of the figure for any transformed player, the local one included.
constexpr const char* kTreeForm = "assets/modele/objekte/Meshy_AI_fir_tree_0301081633_texture.glb";

// GLM multiplies each new transform on the right, so in the nested calls below the outermost acts
// on the model first: scaled(rotateY(translate(...))) scales, then turns, then moves into place.
glm::mat4 translate(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }
glm::mat4 rotateX(const glm::mat4& m, float a) { return glm::rotate(m, a, glm::vec3(1.0f, 0.0f, 0.0f)); }
glm::mat4 rotateY(const glm::mat4& m, float a) { return glm::rotate(m, a, glm::vec3(0.0f, 1.0f, 0.0f)); }
glm::mat4 scaled(const glm::mat4& m, glm::vec3 s) { return glm::scale(m, s); }

// Whether text holds part (given in lower case) in any case, without a lowered copy.
bool containsNoCase(const std::string& text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size()) {
            const char c = text[i + k];
            // Folds only the letters A to Z. Other bytes, such as those of umlauts in UTF-8, have
            // to match exactly.
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != part[k]) break;
            ++k;
        }
        if (k == part.size()) return true;
    }
    return false;
}

// What find() says of the texts, kept in found while they stay those it was found in.
template <typename Find>
bool wordsFound(WordsFound& found, std::initializer_list<const std::string*> texts, Find find) {
    // The comparison with the stored copies spares a repeated search for texts that rarely change
    // between frames. The record must have a slot for each text handed in; the callers pass three
    // and two.
    bool same = true;
    std::size_t i = 0;
    // After the first difference the short circuit also stops i from advancing. That does no harm,
    // because i is reset before the copies are written.
    for (const std::string* text : texts) same = same && found.texts[i++] == *text;
    if (same) return found.found;
    i = 0;
    for (const std::string* text : texts) found.texts[i++] = *text;
    found.found = find();
    return found.found;
}

}  // namespace

// Turns a scale text into a vector and returns true on every path: empty, unreadable, zero or
// out-of-range text gives the default of 2.3. Negative numbers mirror the model along x, and for
// folder creatures they also act as a divisor.
bool parseModelScale(const std::string& text, bool folderCreature, glm::vec3& out) {
    float v = std::numeric_limits<float>::quiet_NaN();
    if (!text.empty()) {
        std::string copy = text;
        // Allows a decimal comma, so "1,5" reads as 1.5. Text after the number is ignored.
        std::replace(copy.begin(), copy.end(), ',', '.');
        errno = 0;
        char* end = nullptr;
        const float read = std::strtof(copy.c_str(), &end);
        // When nothing could be read, or the value left the float range, v stays not-a-number and
        // falls into the default below.
        if (end != copy.c_str() && errno != ERANGE) v = read;
    }
    if (std::isnan(v) || std::isinf(v) || v == 0.0f) {
        out = glm::vec3(2.3f);
        return true;
    }
    if (!folderCreature) {
        const float c = std::clamp(std::fabs(v), 0.05f, 10000.0f);
        // Only x takes the sign: -1.5 becomes (-1.5, 1.5, 1.5). The size is limited before the
        // sign is put back, so a tiny negative value ends at -0.05 in x.
        out = glm::vec3(v < 0.0f ? -c : c, c, c);
    } else if (v > 0.0f) {
        out = glm::vec3(std::clamp(v, 0.05f, 10000.0f));
    } else {
        // Here a larger negative number makes a smaller figure: -2 gives 2.3 / 2 = 1.15, hence
        // (-1.15, 1.15, 1.15).
        const float c = std::clamp(2.3f / std::fabs(v), 0.05f, 10000.0f);
        out = glm::vec3(-c, c, c);
    }
    return true;
}

// Expired effects may still be in the list, so the end time is compared on each call instead of
// trusting mere presence.
bool ArenaScreen::isEnemyBlinded(int32_t enemyId) const {
    const double now = arenaNow();
    for (const StatusEffect& effect : statusEffects)
        if (effect.kind == 3 && effect.enemyId == enemyId && effect.endAt > now) return true;
    return false;
}

// Looks for the same effect kind as the enemy test, but matches on the victim's user id.
bool ArenaScreen::isPlayerBlinded(int64_t userId) const {
    const double now = arenaNow();
    for (const StatusEffect& effect : statusEffects)
        if (effect.kind == 3 && effect.victimUserId == userId && effect.endAt > now) return true;
    return false;
}

// Keeps the per-figure tables from growing as players and enemies come and go. An enemy that is
// merely streamed out keeps its entry, since it is still in the world table.
void ArenaScreen::pruneAnimStates() {
    // Figures that left the world drop their clip state, at most once a second.
    const double now = arenaNow();
    // A negative time means no pruning has happened yet, so the first call goes straight through.
    if (animStatesPrunedAt >= 0.0 && now - animStatesPrunedAt < 1.0) return;
    animStatesPrunedAt = now;
    const auto prunePlayers = [&](std::unordered_map<int64_t, AnimState>& states) {
        // The loop has no step of its own: erase returns the following iterator, and advancing
        // once more would skip an entry.
        for (auto it = states.begin(); it != states.end();)
            it = world.players.count(it->first) ? std::next(it) : states.erase(it);
    };
    prunePlayers(playerAnimStates);
    prunePlayers(lionAnimStates);
    prunePlayers(bearAnimStates);
    for (auto it = enemyAnimStates.begin(); it != enemyAnimStates.end();)
        it = world.enemies.count(it->first) ? std::next(it) : enemyAnimStates.erase(it);
    for (auto it = enemyElephants.begin(); it != enemyElephants.end();)
        it = world.enemies.count(it->first) ? std::next(it) : enemyElephants.erase(it);
    for (auto it = playerSpears.begin(); it != playerSpears.end();)
        it = world.players.count(it->first) ? std::next(it) : playerSpears.erase(it);
}

// Opens the scene, queues everything between the floor and the weather, and closes it on one of
// two paths, DLSS or the ordinary one. Besides drawing it advances spins and clip states and
// refreshes handPosition, so it belongs in a frame once.
void ArenaScreen::drawScene(ImDrawList* drawList, ImVec2 displaySize) {
    const ClientConfig& config = app->config;
    const float dt = ImGui::GetIO().DeltaTime;
    // Poses and spins follow the scene clock, so a held clock stills the figures;
    // effects and weather keep the frame time.
    const float poseDt = gfx::sceneClockHeld() ? 0.0f : dt;
    const double now = arenaNow();
    pruneAnimStates();

    // Goes into the draw list before the scene picture and so lies behind it.
    drawList->AddRectFilled(ImVec2(0.0f, 0.0f), displaySize, rgbColor(0x453020, 255), 0.0f);
    const std::string mode = dlss::resolveMode(config.dlss, config.graphics);
    dlss::configure(std::max(1, static_cast<int>(displaySize.x)), std::max(1, static_cast<int>(displaySize.y)), mode);

    gfx::SceneSetup setup;
    setup.view = cameraView;
    setup.projection = cameraProj;
    setup.ambient = gfx::hexToLinear(0xFFF8F0, 0.72f);
    setup.hemiSky = gfx::hexToLinear(0xFFF4E6, 0.32f);
    setup.hemiGround = gfx::hexToLinear(0x6B5038, 0.32f);
    setup.lights.push_back({glm::normalize(glm::vec3(55.0f, 95.0f, 40.0f)), gfx::hexToLinear(0xFFF6EA, presetKeyLightIntensity(config))});
    setup.lights.push_back({glm::normalize(glm::vec3(-55.0f, 70.0f, -45.0f)), gfx::hexToLinear(0xFFEED8, 0.38f)});
    setup.exposure = 1.05f;
    setup.aces = true;
    setup.shadows = presetShadowsEnabled(config);
    setup.shadowMapSize = presetShadowMapSize(config);
    // The shadow area travels with the player, so its limited extent is spent on his surroundings.
    setup.shadowCenter = glm::vec3(playerX, 0.0f, playerZ);
    setup.shadowExtent = presetShadowRange(config);
    gfx::beginScene(scene, setup, sceneViewportMin, sceneViewportMax);

    // Floor.
    {
        // The quarter turn about x lays the upright quad flat. The scale acts in the quad's own x
        // and y, which become the floor's width and depth.
        const glm::mat4 floor = scaled(rotateX(glm::mat4(1.0f), -kHalfPi), glm::vec3(150.0f, 150.0f, 1.0f));
        // An empty path or a web address gets a plain colour, as assetPath is used only for local
        // files here.
        if (floorTexture.empty() || floorTexture.rfind("http", 0) == 0 || floorTexture.rfind("//", 0) == 0) {
            gfx::drawQuad(scene, "", floor, glm::vec2(1.0f), glm::vec4(gfx::hexToLinear(0x3D5C28, 1.0f), 1.0f), false, false);
        } else {
            const glm::vec2 uv = isTiledFloorTexture(floorTexture) ? glm::vec2(10.0f) : glm::vec2(1.0f);
            gfx::drawQuad(scene, assetPath(floorTexture), floor, uv,
                          glm::vec4(floorBrightness, floorBrightness, floorBrightness, 1.0f), false, false);
        }
    }

    // Decor.
    if (decorDraw.size() != decor.size()) decorDraw.resize(decor.size());
    // Built once and kept, so that no path strings are put together for each hole in each frame.
    if (holePictureOpen.empty()) {
        holePictureOpen = assetPath("assets/textures/lochoffen.svg");
        holePictureClosed = assetPath("assets/textures/lochzu.svg");
    }
    for (std::size_t i = 0; i < decor.size(); ++i) {
        const DecorObject& d = decor[i];
        DecorDrawInfo& info = decorDraw[i];
        // Paths and models are resolved again only when the source changes or the entry holds
        // neither a result nor a skip mark. A skipped object therefore costs one string comparison
        // per frame.
        if (info.source != d.modelPath || (!info.skip && !info.model && info.picture.empty())) {
            // Cleared as a whole first, so that no offset, picture or skip mark of the former
            // source survives.
            info = DecorDrawInfo{};
            info.source = d.modelPath;
            if (d.isImage) {
                const std::string p = stripLeadingSlashes(d.modelPath);
                info.skip = p.rfind("http", 0) == 0;
                if (!info.skip) info.picture = assetPath(p);
            } else {
                const std::string path = decorModelPath(d.modelPath);
                info.skip = path.empty();
                if (!info.skip) {
                    info.model = gfx::getModel(assetPath(path));
                    info.offset = decorGroundOffset(path, info.offsetFound);
                }
            }
        }
        if (info.skip) continue;
        if (d.isImage) {
            const UiTexture& texture = loadTexture(info.picture, false);
            // Height over width: 200 wide by 400 high gives 2.0. Until the picture has a size the
            // object is treated as square, and the clamp below keeps extreme formats from becoming
            // slivers.
            float aspect = texture.id && texture.width > 0
                               ? static_cast<float>(texture.height) / static_cast<float>(texture.width)
                               : 1.0f;
            aspect = std::clamp(aspect, 0.35f, 2.8f);
            const float s = d.scale > 0.0f ? d.scale : 1.0f;
            // A scale of zero or below counts as 1, and no picture gets smaller than 0.5.
            const float m = std::max(s, 0.5f);
            if (d.isHole) {
                // Holes lie at 0.06 and flat pictures at 0.02, so neither shares a plane with the
                // floor or with the other, which would make the surfaces flicker.
                const glm::mat4 t = scaled(rotateX(translate(d.x, 0.06f, d.z), -kHalfPi), glm::vec3(m, m, 1.0f));
                gfx::drawQuad(scene, holesOpen ? holePictureOpen : holePictureClosed, t, glm::vec2(1.0f), glm::vec4(1.0f), true, true);
            } else if (d.upright) {
                // A y of zero or more is used as the height, up to 40. A negative y asks for half
                // the picture's own height: m = 2 and aspect 1.5 give 2 * 1.5 * 0.5 = 1.5.
                const float h = d.y >= 0.0f ? std::clamp(d.y, 0.0f, 40.0f) : std::max(m * aspect * 0.5f, 0.5f);
                const glm::mat4 t = scaled(rotateY(translate(d.x, h, d.z), d.rotation), glm::vec3(m * d.stretch, m * aspect, 1.0f));
                gfx::drawQuad(scene, info.picture, t, glm::vec2(1.0f), glm::vec4(1.0f), true, true);
            } else {
                const glm::mat4 t = scaled(rotateY(rotateX(translate(d.x, 0.02f, d.z), -kHalfPi), d.rotation),
                                           glm::vec3(m * d.stretch, m, 1.0f));
                gfx::drawQuad(scene, info.picture, t, glm::vec2(1.0f), glm::vec4(1.0f), true, true);
            }
            continue;
        }
        const std::shared_ptr<gfx::Model>& model = info.model;
        if (!model->ready()) continue;
        const float s = d.scale == 0.0f ? 1.0f : d.scale;
        // Without a known offset the model is raised until its lowest point touches the ground: s
        // = 2 and a lowest y of -0.4 give 0.8.
        const float h = info.offsetFound ? info.offset : -s * model->boundsMin().y;
        const glm::mat4 t = scaled(rotateY(translate(d.x, h, d.z), d.rotation), glm::vec3(s * d.stretch, s, s));
        // A model without animation reports no usable length, and fmod by zero would yield
        // not-a-number.
        const float length = std::max(model->animationLength(), 0.001f);
        // The remainder is taken in double and only then narrowed, so the clip stays smooth when
        // the arena clock has grown large. Objects sharing a model move in step.
        decorLayers.assign(1, {model.get(), static_cast<float>(std::fmod(now, static_cast<double>(length))), 1.0f, false});
        gfx::drawModel(scene, model, t, decorLayers, glm::vec4(1.0f), glm::vec3(0.0f));
    }

    // Crates: the two models are looked up once per screen.
    if (!world.crates.empty()) {
        if (!crateModelOdd) crateModelOdd = gfx::getModel(assetPath("assets/models/kiste2.glb"));
        if (!crateModelEven) crateModelEven = gfx::getModel(assetPath("assets/models/kiste.glb"));
    }
    for (const auto& [id, c] : world.crates) {
        if (c.hp <= 0.0 && c.max > 0.0) continue;
        const bool odd = (c.id % 2) != 0;
        const std::shared_ptr<gfx::Model>& wanted = odd ? crateModelOdd : crateModelEven;
        // If the wanted crate model failed to load, the other one takes its place. A model that is
        // merely still loading is not replaced; the crate just waits.
        const std::shared_ptr<gfx::Model>& model = wanted->failed() ? (odd ? crateModelEven : crateModelOdd) : wanted;
        if (!model->ready()) continue;
        const glm::mat4 t = scaled(rotateY(translate(c.x, crateScale * 0.75f, c.z), crateRotationDeg * kPi / 180.0f), glm::vec3(crateScale));
        gfx::drawModel(scene, model, t, {}, glm::vec4(1.0f), glm::vec3(0.0f));
    }

    // Coins.
    for (auto& [id, k] : world.coins) {
        // Three radians per second, a full turn in about 2.1 seconds. Under a held scene clock
        // poseDt is 0 and the coin stands still.
        k.spin += poseDt * 3.0f;
        auto found = coinModels.find(k.kind);
        if (found == coinModels.end()) {
            // Kinds are the server's words, but only three models stand behind them:
            // a stream of made-up kinds must not grow the table.
            if (coinModels.size() >= 16) coinModels.clear();
            found = coinModels.emplace(k.kind, gfx::getModel(assetPath(coinModelPath(k.kind)))).first;
        }
        const std::shared_ptr<gfx::Model>& model = found->second;
        if (model->ready()) {
            // Subtracting the scaled lowest point puts the bottom of the coin 0.1 above the floor,
            // whatever origin the model has.
            const glm::mat4 t = scaled(rotateY(translate(k.x, 0.1f - 0.95f * model->boundsMin().y, k.z), k.spin), glm::vec3(0.95f));
            gfx::drawModel(scene, model, t, {}, glm::vec4(1.0f), glm::vec3(0.0f));
        } else {
            // A tinted quad marks the coin while its model is not ready, so the coin can be seen
            // from the first frame.
            const glm::mat4 t = rotateX(rotateY(translate(k.x, 0.5f, k.z), k.spin), -kHalfPi);
            gfx::drawQuad(scene, "", t, glm::vec2(1.0f), glm::vec4(gfx::hexToLinear(static_cast<int>(coinTint(k.kind)), 1.0f), 1.0f),
                          false, false);
        }
        gfx::drawBlobShadow(scene, glm::vec3(k.x, 0.0f, k.z), 0.55f, 0.38f);
    }

    // Skill pickups.
    for (auto& [uid, u] : world.skillPickups) {
        const char* modelPath = nullptr;
        float modelScale = 1.45f;
        bool drawn = false;
        if (pickupModel(u.name, modelPath, modelScale)) {
            u.spin += poseDt * 3.0f;
            const std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(modelPath));
            if (model->ready()) {
                const glm::vec3 lo = model->boundsMin();
                const glm::vec3 extent = model->boundsMax() - lo;
                // The small last value guards the division below against a model without extent.
                const float largest = std::max({extent.x, extent.y, extent.z, 0.001f});
                // Brings models of any size to a common one. A largest side of 2.2 with a model
                // scale of 1.45 gives 1.1 / 2.2 * 1.45 = 0.725.
                const float k = 1.1f / largest * modelScale;
                const glm::mat4 t = scaled(rotateY(translate(u.x, 0.08f - k * lo.y, u.z), u.spin), glm::vec3(k));
                gfx::drawModel(scene, model, t, {}, glm::vec4(1.0f), glm::vec3(0.0f));
                drawn = true;
            }
        } else {
            u.spin += poseDt * 1.2f;
        }
        // The icon serves two cases: a skill without a model, and one whose model is still
        // loading.
        if (!drawn) {
            const float q = std::max(u.scale, 0.6f);
            const glm::mat4 t = scaled(rotateX(rotateY(translate(u.x, 0.55f, u.z), u.spin), -kHalfPi), glm::vec3(q, q, 1.0f));
            gfx::drawQuad(scene, assetPath(pickupIcon(u.name)), t, glm::vec2(1.0f), glm::vec4(1.0f), true, true);
        }
        gfx::drawBlobShadow(scene, glm::vec3(u.x, 0.0f, u.z), 0.85f, 0.4f);
    }

    // Creatures.
    const float threshold = presetSceneThreshold(config);
    for (const auto& [id, e] : world.enemies) {
        if (e.streamedOut) continue;
        // Pointers, not copies: the record and its level template outlive the frame.
        const std::string* modelPath = &e.modelPath;
        const std::string* scaleText = &e.scaleText;
        const std::string* type = &e.type;
        const std::string* name = &e.name;
        bool elefantNewFile = e.elefantNewFile;
        bool loeweNewFile = e.loeweNewFile;
        bool hasYawOffset = e.hasYawOffset;
        float yawOffset = e.yawOffset;
        // The level entry fills gaps left by the record: path, type and name only where empty, the
        // yaw only where none is set. Scale is the exception, as a non-empty level scale replaces
        // the record's.
        if (const auto t = levelEnemies.find(id); t != levelEnemies.end()) {
            const LevelEnemy& level = t->second;
            if (modelPath->empty()) modelPath = &level.modelPath;
            if (!level.scale.empty()) scaleText = &level.scale;
            if (type->empty()) type = &level.type;
            if (name->empty()) name = &level.name;
            elefantNewFile = elefantNewFile || level.elefantNewFile;
            loeweNewFile = loeweNewFile || level.loeweNewFile;
            if (!hasYawOffset && level.hasYawOffset) {
                hasYawOffset = true;
                yawOffset = level.yawOffset;
            }
        }
        // One match in type, name or path is enough. The result is remembered per enemy id, and
        // the path compared is the one from before the replacement below, so the stored texts stay
        // equal from frame to frame.
        const bool elephant =
            wordsFound(enemyElephants[id], {type, name, modelPath}, [&] {
                return containsNoCase(*type, "elefant") || containsNoCase(*type, "elephant") ||
                       containsNoCase(*name, "elefant") || containsNoCase(*name, "elephant") ||
                       containsNoCase(*name, "elephas") || containsNoCase(*modelPath, "elefant") ||
                       containsNoCase(*modelPath, "elephant");
            });
        // Static because modelPath is a pointer and may be set to this string; it must not point
        // to a temporary.
        static const std::string kElefantFolder = "assets/models/elefant";
        if (elefantNewFile || elephant) modelPath = &kElefantFolder;
        if (modelPath->empty()) continue;

        AnimModels& models = animModelsFor(*modelPath);
        glm::vec3 scale(2.3f);
        parseModelScale(*scaleText, models.folderCreature, scale);
        // An explicit offset in degrees comes first, so 90 becomes about 1.571 radians. Failing
        // that, loeweNewFile means no correction, and otherwise the model set brings its own.
        const float correction = hasYawOffset ? yawOffset * kPi / 180.0f : loeweNewFile ? 0.0f : models.yawOffset;
        const glm::mat4 transform = scaled(rotateY(translate(e.x, 0.0f, e.z), correction + e.ry), scale);

        AnimState& state = enemyAnimStates[id];
        // Lets an attack play once: the mark holds as long as the record still says attack and is
        // released when it says something else, so the next attack starts afresh.
        if (e.anim != "attack") state.attackDone = false;
        const bool moving = std::hypot(e.targetX - e.x, e.targetZ - e.z) > 0.05f;
        // Death overrides the reported clip, but only when max is known to be above zero. The
        // branches below reduce whatever remains to idle, walk, attack or dead, with unknown names
        // decided by movement.
        std::string clip = e.hp <= 0.0 && e.max > 0.0 ? std::string("dead") : e.anim.empty() ? std::string("idle") : e.anim;
        if (clip == "run")
            clip = "walk";
        else if (clip == "attack" && state.attackDone)
            clip = moving ? "walk" : "idle";
        else if (clip != "idle" && clip != "walk" && clip != "attack" && clip != "dead")
            clip = moving ? "walk" : "idle";

        if (threshold > 0.0f) gfx::drawBlobShadow(scene, glm::vec3(e.x, 0.0f, e.z), std::fabs(scale.y) * 0.55f, threshold);
        glm::vec4 tint(1.0f);
        // Blindness is tested first, so a blinded creature is black even when it also carries the
        // red tint.
        if (isEnemyBlinded(id))
            tint = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        else if (e.redTint)
            tint = glm::vec4(gfx::hexToLinear(0xFF4444, 1.0f), 1.0f);
        drawBlendedModel(models, state, clip, poseDt, transform, tint, nullptr, models.inPlace);
    }

    // Other players.
    std::vector<gfx::AnimLayer> layers;
    for (const auto& [id, r] : world.players) {
        if (!r.hasPosition) continue;
        AnimState& state = playerAnimStates[id];
        const bool blinded = isPlayerBlinded(id);
        if (threshold > 0.0f) gfx::drawBlobShadow(scene, glm::vec3(r.x, 0.0f, r.z), 1.0f, threshold);
        // The continue below leaves out more than the figure: a transformed player also shows no
        // weapon, spear mark or companions.
        if (epochMillis() < r.transformedUntil) {
            const std::shared_ptr<gfx::Model> tree = gfx::getModel(assetPath(kTreeForm));
            if (tree->ready())
                gfx::drawModel(scene, tree, scaled(translate(r.x, 6.3f, r.z), glm::vec3(6.5f)), {}, glm::vec4(1.0f), glm::vec3(0.0f));
            continue;
        }
        AnimModels& models = gladiatorAnimModels(r.character, r.trainingTier);
        const glm::mat4 body = scaled(rotateY(translate(r.x, 0.0f, r.z), r.ry), glm::vec3(2.3f));
        if (r.anim != "attack") state.attackDone = false;
        std::string clip = "idle";
        if (r.hp <= 0.0 && r.maxHp > 0.0)
            clip = "dead";
        else if (r.anim == "attack" && !state.attackDone)
            clip = "attack";
        else if (r.isMoving || std::hypot(r.targetX - r.x, r.targetZ - r.z) > 0.1f)
            clip = "walk";
        const glm::vec4 tint = blinded ? glm::vec4(0.0f, 0.0f, 0.0f, 1.0f) : glm::vec4(1.0f);
        const std::shared_ptr<gfx::Model> mesh = drawBlendedModel(models, state, clip, poseDt, body, tint, &layers, false);
        // Has to follow drawBlendedModel, which supplies the mesh and the layers of this very
        // frame; the weapon is attached using both.
        if (mesh && !r.weaponModel.empty() && clip != "dead")
            attachWeaponModel(mesh, layers, body, r.weaponModel, r.weaponX, r.weaponY, r.weaponZ, r.weaponRx, r.weaponRy,
                              r.weaponRz, r.weaponScale, r.weaponBone, r.dust, r.weaponName, !r.hasWeaponTransform);
        // Name and model searched apart: none of the words holds the space that joined them.
        const auto looks = [&player = r](std::string_view word) { return containsNoCase(player.weaponName, word) || containsNoCase(player.weaponModel, word); };
        const bool spear = wordsFound(playerSpears[id], {&r.weaponName, &r.weaponModel},
                                      [&] { return looks("speer") || looks("lanze") || looks("cornu"); });
        if (spear && clip != "attack" && clip != "dead") {
            const glm::vec3 right(std::cos(r.ry), 0.0f, -std::sin(r.ry));
            const glm::vec3 forward(std::sin(r.ry), 0.0f, std::cos(r.ry));
            glm::mat4 quad(1.0f);
            // The matrix is written column by column: the quad's x runs sideways, its y along the
            // facing direction and its normal upwards. The spike thus lies flat and turns with the
            // player, centred 5.06 units ahead of him.
            quad[0] = glm::vec4(right * 1.15f, 0.0f);
            quad[1] = glm::vec4(forward * 1.955f, 0.0f);
            quad[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
            quad[3] = glm::vec4(r.x + 5.06f * forward.x, 0.06f, r.z + 5.06f * forward.z, 1.0f);
            gfx::drawQuad(scene, ":ground_spike", quad, glm::vec2(1.0f), glm::vec4(gfx::hexToLinear(0x00CC44, 1.0f), 0.92f), true, true);
        }
        drawCompanion(r, r.lionActive, r.lionUntil, true, poseDt, threshold);
        drawCompanion(r, r.bearActive, r.bearUntil, false, poseDt, threshold);
    }

    // The local player.
    const bool localDead = world.localHp <= 0.0 && world.localMaxHp > 0.0;
    if (spawned) {
        // Declared outside the branch because models may point to it until the figure has been
        // drawn.
        AnimModels ownClips;
        AnimModels* models = nullptr;
        // Clip files chosen for the local player take precedence over the set for his character
        // and tier. The idle file also serves as the mesh, and an empty path for another clip
        // leaves a null pointer.
        if (!idleClipFile.empty()) {
            const auto load = [](const std::string& path) {
                return path.empty() ? std::shared_ptr<gfx::Model>() : gfx::getModel(assetPath(path));
            };
            ownClips.mesh = ownClips.idle = load(idleClipFile);
            ownClips.walk = load(walkClipFile);
            ownClips.attack = load(attackClipFile);
            ownClips.dead = load(deadClipFile);
            models = &ownClips;
        } else {
            models = &gladiatorAnimModels(app->session.character_name, app->session.training_tier, false);
        }
        const glm::mat4 body = scaled(rotateY(translate(playerX, 0.0f, playerZ), playerYaw), glm::vec3(2.3f));
        // Death outranks an attack and an attack outranks walking. movedThisFrame is what update
        // left behind in its latest step.
        const std::string clip = localDead ? "dead" : localAttacking ? "attack" : movedThisFrame ? "walk" : "idle";
        if (fireAimShown)
            for (float a : {kPi / 4.0f, -kPi / 4.0f}) {
                // Two thin strips, turned 45 degrees either way, form the cross at the aim point,
                // slightly above the floor so that it stays visible.
                const glm::mat4 t = scaled(rotateX(rotateY(translate(fireAimX, 0.08f, fireAimZ), a), -kHalfPi), glm::vec3(1.7f, 0.14f, 1.0f));
                gfx::drawQuad(scene, "", t, glm::vec2(1.0f), glm::vec4(1.0f, 0.32f, 0.05f, 0.92f), true, true);
            }
        // When blob shadows are on, the local player's is never weaker than 0.42. Other players
        // get the bare threshold.
        if (threshold > 0.0f) gfx::drawBlobShadow(scene, glm::vec3(playerX, 0.0f, playerZ), 1.2f, std::max(0.42f, threshold));
        std::shared_ptr<gfx::Model> mesh;
        // The vector still holds the layers of the last other player drawn, and the transformed
        // branch below would not overwrite them.
        layers.clear();
        const bool transformed = isTransformed();
        if (transformed) {
            const std::shared_ptr<gfx::Model> tree = gfx::getModel(assetPath(kTreeForm));
            if (tree->ready())
                gfx::drawModel(scene, tree, scaled(translate(playerX, 6.3f, playerZ), glm::vec3(6.5f)), {}, glm::vec4(1.0f), glm::vec3(0.0f));
        } else {
            const glm::vec4 tint = now < blindUntil ? glm::vec4(0.0f, 0.0f, 0.0f, 1.0f) : glm::vec4(1.0f);
            mesh = drawBlendedModel(*models, localAnimState, clip, poseDt, body, tint, &layers, false);
        }
        int64_t invId = 0;
        std::string weaponName;
        for (const WeaponEntry& w : weapons)
            if (w.slot == activeWeaponSlot) {
                invId = w.invId;
                weaponName = w.name;
            }
        const bool potionInHand = fireThrowArmed || fireReleasePending;
        // Evaluated every frame, so handFound falls back to false as soon as the potion is gone,
        // the player is transformed or no mesh was drawn. handPosition is to be read only while it
        // is true.
        handFound = potionInHand && !transformed && mesh ? handPoint(mesh, layers, body, handPosition) : false;
        // A potion in the hand hides the weapon. The alloy type is passed on only while at least
        // one alloy hit is left; otherwise an empty text goes in its place.
        if (mesh && clip != "dead" && !potionInHand)
            if (const WeaponVisual* visual = findWeaponVisual(invId, weaponName))
                attachWeaponModel(mesh, layers, body, visual->model, visual->x, visual->y, visual->z, visual->rx, visual->ry,
                                  visual->rz, visual->scale, visual->bone, activeAlloyHits >= 1 ? activeAlloyType : std::string(),
                                  visual->name, true, false);
    }

    // Own companions disappear during a transformation, just as those of other players do above.
    if (!isTransformed()) {
        drawOwnCompanion(lionCompanion, "lionm", poseDt, threshold);
        drawOwnCompanion(bearCompanion, "bear", poseDt, threshold);
    }

    if (spawned && !localDead) {
        const glm::vec4 ring(gfx::hexToLinear(0xDD5599, 1.0f), 0.38f);
        const glm::mat4 t = scaled(rotateX(translate(playerX, 0.045f, playerZ), -kHalfPi), glm::vec3(2.53f, 2.53f, 1.0f));
        gfx::drawQuad(scene, ":ground_ring", t, glm::vec2(1.0f), ring, true, true);
        drawGroundMarker(1.656f, 0.69f, 0.552f, glm::vec4(glm::vec3(ring), 0.7f));
        bool spearFlying = false;
        // Fire projectiles do not count here: only an active spear in flight hides the throw
        // marker, which returns once the spear is no longer active.
        for (const Projectile& p : projectiles)
            if (p.active && !p.fire) spearFlying = true;
        if (hasSpearEquipped() && !localAttacking && !spearFlying)
            drawGroundMarker(5.06f, 1.955f, 1.15f, glm::vec4(gfx::hexToLinear(0x00CC44, 1.0f), 0.92f));
    }

    // Uses the frame time, so effects go on under a held scene clock. A frame of zero length skips
    // the pass altogether.
    if (dt > 0.0f) drawEffectPass(dt);
    drawWeather(dt);

    const int w = std::max(1, static_cast<int>(sceneViewportMax.x - sceneViewportMin.x));
    const int h = std::max(1, static_cast<int>(sceneViewportMax.y - sceneViewportMin.y));
    bool drawnByDlss = false;
    // The order of the tests matters: the pass is begun only if configuring for the viewport size
    // succeeded. Whatever fails from here on leaves drawnByDlss false.
    if (dlss::configure(w, h, mode) && dlss::beginScenePass()) {
        gfx::commitScene(scene);
        const bool ok = gfx::renderSceneDlss(scene);
        // Set before evaluate, with the same view and projection the scene was opened with, plus
        // the near and far distances.
        dlss::setCamera(&cameraView, &cameraProj, 1.0f, 1000.0f);
        if (ok && dlss::evaluate() && vkr::submitAndWait()) {
            if (ImTextureID output = dlss::outputTexture()) {
                drawList->AddImage(output, sceneViewportMin, sceneViewportMax, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), 0xFFFFFFFF);
                drawnByDlss = true;
            } else {
                gfx::uncommitScene(scene);
            }
        } else {
            dlss::endScenePass();
            // Undoes the commit made above, so that endScene below can still draw the queued scene
            // the ordinary way in this same frame.
            gfx::uncommitScene(scene);
        }
    }
    // Exactly one of the two paths puts the picture into the draw list; running both would draw
    // the scene twice.
    if (!drawnByDlss) gfx::endScene(scene, drawList);
    // Comes last so that it lies over the finished picture, whichever path produced it.
    drawWeatherOverlay(drawList);
}
