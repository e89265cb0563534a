// Decor classes and capsules, image footprints, the walk-block overlay, and
// pushing the player out of what it still overlaps after a step.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/world/ModelNaming.h"
#include "arena/world/SceneObjects.h"
#include "arena/world/WorldRules.h"
#include "gfx/WorkerPool.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace {

// The cast matters because isalnum is undefined for negative values, which a plain char of a
// non-ASCII name can have.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool hasPart(const std::string& lower, const char* part) { return lower.find(part) != std::string::npos; }

// "wall" standing as a word of its own ("stone_wall", not "wallnut").
bool hasWallWord(const std::string& lower) {
    for (std::size_t at = lower.find("wall"); at != std::string::npos; at = lower.find("wall", at + 1)) {
        const bool startOk = at == 0 || !isWordChar(lower[at - 1]);
        const bool endOk = at + 4 >= lower.size() || !isWordChar(lower[at + 4]);
        if (startOk && endOk) return true;
    }
    return false;
}

bool anyPart(const std::string& lower, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (hasPart(lower, p)) return true;
    return false;
}

// On a worker: the local file only, which the frame thread got from the asset
// fetcher (whose maps belong to the frame thread).
FootprintPicture decodeFootprint(const std::string& localFile) {
    // The result is 1 for a decoded picture and -1 for a failed one; footprintBlocks reads the
    // size and alpha only after a 1.
    FootprintPicture out;
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    // The buffer length is checked against the reported size, since the copy below reads four
    // bytes per pixel without further tests.
    if (!decodeImageFile(localFile, w, h, rgba) || w <= 0 || h <= 0 ||
        rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
        out.result = -1;
        return out;
    }
    out.result = 1;
    out.width = w;
    out.height = h;
    out.alpha.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Only the alpha byte of each pixel is kept, as it alone decides what blocks, at a quarter of
    // the memory.
    for (std::size_t i = 0; i < out.alpha.size(); ++i) out.alpha[i] = rgba[i * 4 + 3];
    return out;
}

constexpr int32_t kFootprintSide = 128;
// Seconds on the arena clock between two questions about a file that is still downloading.
constexpr double kFootprintRetry = 0.25;

}  // namespace

// A circle around half the wider ground side plus a margin, always between 1.19 and 2.54. Without
// a ready model the sides count as 1.2 unscaled, which ends at the minimum of 1.19, so an object
// has a usable radius while its model loads.
float decorRadius(const std::shared_ptr<gfx::Model>& model, float scale) {
    float w = 1.2f;
    float d = 1.2f;
    if (model && model->ready()) {
        const glm::vec3 lo = model->boundsMin();
        const glm::vec3 hi = model->boundsMax();
        w = (hi.x - lo.x) * scale;
        d = (hi.z - lo.z) * scale;
    }
    return std::clamp(std::max(w, d) * 0.5f + 0.2f, 1.05f, 2.4f) + 0.14f;
}

// Judges by parts of the lower-cased path, and the first group that matches wins: a name with both
// "bush" and "tree" in it is a Bush. The shape decides how much of the model's box
// buildDecorCapsule makes solid.
DecorShape decorShapeOf(const std::string& path) {
    if (path.size() > kMaxPatternPath) return DecorShape::Plain;
    const std::string p = toLowerCopy(path);
    if (anyPart(p, {"busch", "bush", "shrub", "strauch", "hecke", "berry", "foliage", "grass", "fern", "alan"}))
        return DecorShape::Bush;
    if (anyPart(p, {"baum", "tree", "fir", "tanne", "pine", "spruce", "stumpf", "nadel"})) return DecorShape::Tree;
    if (hasPart(p, "steinwand") || hasPart(p, "mauer") || hasPart(p, "wand") || hasWallWord(p)) return DecorShape::Wall;
    return DecorShape::Plain;
}

// Lays a flat capsule along the longer ground side of the model's box. Its sizes are in model
// units; points are brought to it through the inverse matrix, so rotation, scale and stretch need
// no handling in the tests.
DecorCapsule buildDecorCapsule(const DecorObject& object, const std::string& path, glm::vec3 lo, glm::vec3 hi) {
    DecorCapsule c;
    // A scale of 0 is read as 1, because a zero scale would leave a matrix that cannot be
    // inverted.
    const float s = object.scale == 0.0f ? 1.0f : object.scale;
    bool known = false;
    const float offset = decorGroundOffset(path, known);
    // Without a known offset the model's lowest point is set on the ground: lo.y = -0.5 at scale 2
    // lifts it by 1.
    const float y = known ? offset : -s * lo.y;
    c.model = glm::translate(glm::mat4(1.0f), glm::vec3(object.x, y, object.z));
    c.model = glm::rotate(c.model, object.rotation, glm::vec3(0.0f, 1.0f, 0.0f));
    c.model = glm::scale(c.model, glm::vec3(s * object.stretch, s, s));
    c.inverse = glm::inverse(c.model);
    c.centerX = (lo.x + hi.x) * 0.5f;
    c.centerZ = (lo.z + hi.z) * 0.5f;
    // The minimum of 0.1 keeps a flat or empty box from making the ratio below divide by zero.
    const float hx = std::max((hi.x - lo.x) * 0.5f, 0.1f);
    const float hz = std::max((hi.z - lo.z) * 0.5f, 0.1f);
    c.alongX = hx >= hz ? 1 : 0;
    const float big = std::max(hx, hz);
    const float small = std::min(hx, hz);
    float p = big * 0.72f;
    float q = small * 0.62f;
    // Long thin objects get a narrower capsule still. Half sides of 3 and 1 give a ratio of 3, so
    // q falls from 0.62 to about 0.446 while p stays 2.16.
    if (big / small >= 2.5f) q *= 0.72f;
    switch (decorShapeOf(path)) {
    case DecorShape::Wall: q *= 0.55f; break;
    // Bush and Tree replace both values, dropping the thinning above, so one can walk into the
    // leaves; Wall only narrows what was worked out.
    case DecorShape::Bush:
        q = small * 0.26f;
        p = big * 0.30f;
        break;
    case DecorShape::Tree:
        q = small * 0.32f;
        p = big * 0.38f;
        break;
    case DecorShape::Plain: break;
    }
    c.halfExtent = p;
    c.radiusBase = q;
    // The 0.14 is a margin in world units, turned into model units by the larger scale: at scale 2
    // it becomes 0.07. The lower bounds avoid a division by zero and a capsule too thin to hit.
    c.radius = 0.14f / std::max(std::max(std::fabs(s * object.stretch), std::fabs(s)), 0.0001f) + std::max(q, 0.08f);
    // The straight part ends q before p, since the round cap adds that length again: 2.16 and
    // 0.446 leave about 1.714. A capsule as wide as it is long becomes a circle.
    c.halfLength = std::max(p - q, 0.0f);
    return c;
}

// Measures from the point to the nearest spot on the capsule's middle line, in model space. The
// height passed in does not matter, as the model is turned about the vertical axis only.
bool capsuleContains(const DecorCapsule& c, float x, float z) {
    const glm::vec4 local = c.inverse * glm::vec4(x, 0.0f, z, 1.0f);
    const float dx = local.x - c.centerX;
    const float dz = local.z - c.centerZ;
    const float along = c.alongX ? dx : dz;
    const float across = c.alongX ? dz : dx;
    const float clamped = std::clamp(along, -c.halfLength, c.halfLength);
    return c.radius * c.radius >= (along - clamped) * (along - clamped) + across * across;
}

// Gives each decor object a class: 0 is undecided, 1 has a capsule, 2 has none. Both isBlocked and
// resolveOverlaps call it before reading capsules, so a model that becomes ready between two tests
// is picked up by the next one.
void ArenaScreen::classifyDecor() {
    // The lists run parallel to decor by index. When the count changes every index may mean
    // another object, so all classes are worked out anew and running footprint jobs are dropped.
    if (decorCapsules.size() != decor.size() || decorClass.size() != decor.size()) {
        decorCapsules.assign(decor.size(), DecorCapsule{});
        decorClass.assign(decor.size(), 0);
        dropFootprintJobs();
        footprintJobs.resize(decor.size());
        footprintTickets.resize(decor.size());
        footprintRetryAt.assign(decor.size(), 0.0);
    }
    for (std::size_t i = 0; i < decor.size(); ++i) {
        if (decorClass[i] != 0) continue;
        const DecorObject& object = decor[i];
        if (object.isImage) {
            // Images never get a capsule; footprintBlocks tests them by their alpha instead.
            decorClass[i] = 2;
            continue;
        }
        const std::string path = decorModelPath(object.modelPath.empty() ? std::string("baum.glb") : object.modelPath);
        // A model named by a web address gets no capsule and therefore does not block.
        if (path.rfind("http", 0) == 0 || path.rfind("//", 0) == 0) {
            decorClass[i] = 2;
            continue;
        }
        const std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(path));
        // Class 2 is final until the lists are rebuilt, so a failed model is not asked for again
        // at each test.
        if (!model || model->failed()) {
            decorClass[i] = 2;
            continue;
        }
        if (!model->ready()) continue;  // tried again at the next test
        decorCapsules[i] = buildDecorCapsule(object, path, model->boundsMin(), model->boundsMax());
        decorClass[i] = 1;
    }
}

// Tests a point against the opaque part of a ground or upright picture. The mask is built over
// several calls: file requested, decoded on a worker, sampled into cells. Until then, and for good
// if a stage fails, the picture blocks nothing.
bool ArenaScreen::footprintBlocks(std::size_t index, float x, float z) {
    if (index >= decor.size()) return false;
    DecorObject& object = decor[index];
    if (!object.isImage || !object.blocksWalk || object.isHole) return false;
    if (object.maskCells.empty()) {
        // Resolved with no cells means the picture failed earlier; this is what ends the attempts.
        if (object.maskResolved) return false;
        // The file is asked for here, on the frame thread, and decoded on a
        // worker: a large picture must not stall a step. Pending blocks nothing.
        if (footprintJobs.size() != decor.size()) footprintJobs.resize(decor.size());
        if (footprintTickets.size() != decor.size()) footprintTickets.resize(decor.size());
        if (footprintRetryAt.size() != decor.size()) footprintRetryAt.resize(decor.size(), 0.0);
        std::optional<std::future<FootprintPicture>>& job = footprintJobs[index];
        if (!job) {
            if (arenaNow() < footprintRetryAt[index]) return false;
            std::string local;
            switch (assets::request(assetPath(stripLeadingSlashes(object.modelPath)), local)) {
            case assets::Code::Pending:
                // Still downloading: asked again a little later, not at every test.
                footprintRetryAt[index] = arenaNow() + kFootprintRetry;
                return false;
            case assets::Code::Missing: object.maskResolved = true; return false;
            case assets::Code::Available: break;
            }
            try {
                // The path is captured by value because the worker may run after this call has
                // returned. The ticket is kept so that dropFootprintJobs can cancel the job.
                job = gfx::workerPool().submit([local] { return decodeFootprint(local); }, &footprintTickets[index]);
            } catch (const std::exception&) {
                // If the pool refuses the job, the picture is given up rather than submitted again
                // at every step.
                object.maskResolved = true;
            }
            return false;
        }
        // A wait of zero only asks whether the worker is done, so the frame thread never stands
        // still here.
        if (job->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        FootprintPicture picture;
        try {
            // An exception thrown during decoding comes out of get() here and is treated like an
            // unreadable picture.
            picture = job->get();
        } catch (const std::exception&) {
            picture.result = -1;
        }
        // A future can be read only once, so the slot is emptied at once; maskResolved then keeps
        // a new job from being started.
        job.reset();
        footprintTickets[index].reset();
        object.maskResolved = true;
        if (picture.result != 1) return false;
        object.maskWidth = kFootprintSide;
        object.maskHeight = kFootprintSide;
        object.maskCells.assign(static_cast<std::size_t>(kFootprintSide) * kFootprintSide, 0);
        // Each cell takes the one nearest source pixel, whatever the picture's size: with a height
        // of 512, cell row 10 reads pixel row 40. A picture smaller than the grid has its pixels
        // repeated.
        for (int32_t i = 0; i < kFootprintSide; ++i) {
            const int32_t row = std::min(i * picture.height / kFootprintSide, picture.height - 1);
            for (int32_t j = 0; j < kFootprintSide; ++j) {
                const int32_t col = std::min(j * picture.width / kFootprintSide, picture.width - 1);
                // An alpha of 19 or less counts as open, so faint edges and soft shadows do not
                // stop the player.
                object.maskCells[static_cast<std::size_t>(i) * kFootprintSide + j] =
                    picture.alpha[static_cast<std::size_t>(row) * picture.width + col] > 19 ? 1 : 0;
            }
        }
    }
    if (object.maskWidth <= 0 || object.maskHeight <= 0 ||
        object.maskCells.size() < static_cast<std::size_t>(object.maskWidth) * object.maskHeight)
        return false;
    const float s = object.scale > 0.0f ? object.scale : 1.0f;
    const float m = std::max(s, 0.5f);
    // Far from the picture no probe can land on it: skip the picture's look-up.
    const float reach = 0.5f * std::hypot(m * object.stretch, object.upright ? m * 2.8f : m) + 0.15f;
    // The reach assumes 2.8, the tallest aspect allowed below, since the real one is known only
    // after the texture look-up this test is there to avoid.
    if (std::hypot(x - object.x, z - object.z) > reach) return false;
    float aspect = 1.0f;
    if (object.upright) {
        const UiTexture& texture = loadTexture(assetPath(stripLeadingSlashes(object.modelPath)));
        // While the texture reports no width, the picture counts as square.
        if (texture.width > 0) aspect = static_cast<float>(texture.height) / static_cast<float>(texture.width);
        aspect = std::clamp(aspect, 0.35f, 2.8f);
    }
    const float width = m * object.stretch;
    const float depth = object.upright ? m * aspect : m;
    const float sr = std::sin(object.rotation);
    const float cr = std::cos(object.rotation);
    // The point stands for a small area: one probe on a solid cell is enough to block, and a probe
    // beside the picture just passes to the next.
    for (const auto& probe : kProbeOffsets) {
        const float px = x + probe[0] - object.x;
        const float pz = z + probe[1] - object.z;
        // Turns the probe into the picture's own axes, with v pointing against z: at rotation 0, u
        // is px and v is -pz.
        const float u = sr * pz + cr * px;
        const float v = sr * px - cr * pz;
        // Must come before the clamping below, which would otherwise pull a point outside onto an
        // edge cell and make the border block too far out.
        if (std::fabs(u) > width / 2.0f || std::fabs(v) > depth / 2.0f) continue;
        const int32_t col = std::clamp(static_cast<int32_t>(std::floor((u / width + 0.5f) * static_cast<float>(object.maskWidth - 1))), 0,
                                       object.maskWidth - 1);
        // The row counts from the other end of v: at rotation 0 and depth 2, pz = -1 gives v = 1
        // and row 0, the first row of the picture.
        const int32_t row =
            std::clamp(static_cast<int32_t>(std::floor((1.0f - (v / depth + 0.5f)) * static_cast<float>(object.maskHeight - 1))), 0,
                       object.maskHeight - 1);
        if (object.maskCells[static_cast<std::size_t>(row) * object.maskWidth + col] != 0) return true;
    }
    return false;
}

// As a dropped model load: a job still queued never runs, one a worker has
// begun ends there with its result thrown away; nothing waits.
void ArenaScreen::dropFootprintJobs() {
    for (const std::shared_ptr<gfx::JobTicket>& ticket : footprintTickets)
        if (ticket) ticket->cancel();
    // The lists are left empty; classifyDecor sizes them again right after its call, and
    // footprintBlocks does so when it finds them too short.
    footprintJobs.clear();
    footprintTickets.clear();
}

// The overlay covers the square from -75 to 75 on both axes, whatever its resolution: with 300
// columns, x = 0 falls in column 150. Probes outside it do not block.
bool ArenaScreen::overlayBlocks(float x, float z) const {
    if (overlayCells.empty() || overlayWidth <= 0 || overlayHeight <= 0) return false;
    for (const auto& probe : kProbeOffsets) {
        // Truncation towards zero: a point just outside -75 still reads column 0.
        const float fc = (x + probe[0] + 75.0f) / 150.0f * static_cast<float>(overlayWidth);
        const float fr = (z + probe[1] + 75.0f) / 150.0f * static_cast<float>(overlayHeight);
        // The range is tested before the conversion, because turning a float that does not fit
        // into an integer is undefined. The negated form also skips NaN.
        if (!(fc > -1.0f && fc < static_cast<float>(overlayWidth)) || !(fr > -1.0f && fr < static_cast<float>(overlayHeight)))
            continue;
        const int32_t col = static_cast<int32_t>(fc);
        const int32_t row = static_cast<int32_t>(fr);
        if (col < 0 || col >= overlayWidth || row < 0 || row >= overlayHeight) continue;
        if (overlayCells[static_cast<std::size_t>(row) * overlayWidth + col] > 40) return true;
    }
    return false;
}

namespace {

// A crate with no maximum counts as standing even at 0 health; the two tests below likewise take a
// figure as dead only when its maximum is above 0.
bool crateStanding(const Crate& crate) { return crate.hp > 0.0 || crate.max <= 0.0; }
bool enemyAlive(const Enemy& e) { return !e.streamedOut && !(e.hp <= 0.0 && e.max > 0.0); }
// Without a received position the player's coordinates mean nothing, so such a player neither
// blocks nor pushes.
bool playerAlive(const RemotePlayer& p) { return p.hasPosition && !(p.hp <= 0.0 && p.maxHp > 0.0); }

}  // namespace

// Tests the fixed obstacles only: crates, capsules, pictures and the overlay. Figures and the walk
// bounds are added by isMoveBlocked. It is not const because it loads crate models and advances
// decor classes and footprint jobs on the way.
bool ArenaScreen::isBlocked(float x, float z) {
    if (!world.crates.empty()) {
        if (!crateModelOdd) crateModelOdd = gfx::getModel(assetPath("assets/models/kiste2.glb"));
        if (!crateModelEven) crateModelEven = gfx::getModel(assetPath("assets/models/kiste.glb"));
        for (const auto& [id, crate] : world.crates) {
            if (!crateStanding(crate)) continue;
            // The parity of the id picks the model, here and in resolveOverlaps alike; both must
            // agree, or a crate would block at one radius and push at another.
            const float r = decorRadius((crate.id % 2 != 0) ? crateModelOdd : crateModelEven, crateScale);
            if (r > std::hypot(crate.x - x, crate.z - z)) return true;
        }
    }
    classifyDecor();
    // Class 0 is passed over, so decor whose model is still loading can be walked through.
    for (std::size_t i = 0; i < decor.size(); ++i)
        if (decorClass[i] == 1 && capsuleContains(decorCapsules[i], x, z)) return true;
    for (std::size_t i = 0; i < decor.size(); ++i)
        if (decor[i].isImage && footprintBlocks(i, x, z)) return true;
    return overlayBlocks(x, z);
}

// Judges the point a step would lead to, with playerX and playerZ still holding the point it
// starts from; the figure tests compare the two.
bool ArenaScreen::isMoveBlocked(float x, float z) {
    if (x < walkBounds.minX || x > walkBounds.maxX || z < walkBounds.minZ || z > walkBounds.maxZ) return true;
    if (isBlocked(x, z)) return true;
    // Moving away from a figure one already overlaps stays allowed.
    for (const auto& [id, e] : world.enemies) {
        if (!enemyAlive(e)) continue;
        const float d = std::hypot(e.x - x, e.z - z);
        // Blocks only a step that ends inside the circle and closer than before: from a distance
        // of 1.2, going to 1.3 is allowed and going to 1.1 is not.
        if (d < 1.5f && d < std::hypot(e.x - playerX, e.z - playerZ)) return true;
    }
    for (const auto& [id, p] : world.players) {
        if (!playerAlive(p)) continue;
        const float d = std::hypot(p.x - x, p.z - z);
        if (d < 1.0f && d < std::hypot(p.x - playerX, p.z - playerZ)) return true;
    }
    return false;
}

// Moves the player out of each kind of obstacle in turn, each stage working on the position the
// one before it left. Nothing is tested again afterwards, so a late push into an earlier obstacle
// is left to the next call.
void ArenaScreen::resolveOverlaps(bool moved) {
    if (!spawned) return;
    if (!world.crates.empty()) {
        if (!crateModelOdd) crateModelOdd = gfx::getModel(assetPath("assets/models/kiste2.glb"));
        if (!crateModelEven) crateModelEven = gfx::getModel(assetPath("assets/models/kiste.glb"));
        for (const auto& [id, crate] : world.crates) {
            if (!crateStanding(crate)) continue;
            const float r = decorRadius((crate.id % 2 != 0) ? crateModelOdd : crateModelEven, crateScale);
            const float dx = playerX - crate.x;
            const float dz = playerZ - crate.z;
            const float d = std::hypot(dx, dz);
            if (d >= r) continue;
            // Ends just past the edge: a radius of 1.19 and a distance of 1.0 push by 0.23, to
            // 1.23. Without the extra 0.04 rounding could leave the player still inside.
            const float push = r - d + 0.04f;
            // Exactly at the centre there is no direction to push in and the division would fail,
            // so +z is taken.
            if (d <= 0.00001f) {
                playerZ += push;
            } else {
                playerX += dx / d * push;
                playerZ += dz / d * push;
            }
        }
    }
    classifyDecor();
    // Leaving one capsule can lead into a neighbour that was already tested; the second pass
    // catches that, and the fixed count keeps two close capsules from bouncing the player forever.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < decor.size(); ++i) {
            if (decorClass[i] != 1) continue;
            const DecorCapsule& c = decorCapsules[i];
            if (!capsuleContains(c, playerX, playerZ)) continue;
            const glm::vec4 local = c.inverse * glm::vec4(playerX, 0.0f, playerZ, 1.0f);
            const float dx = local.x - c.centerX;
            const float dz = local.z - c.centerZ;
            const float along = c.alongX ? dx : dz;
            const float across = c.alongX ? dz : dx;
            const float clamped = std::clamp(along, -c.halfLength, c.halfLength);
            const float b = along - clamped;
            const float n = std::hypot(b, across);
            float dirAlong = 0.0f;
            // Used as it stands when the player is on the middle line itself, where no direction
            // exists: out sideways, to the side the sign of across names.
            float dirAcross = across >= 0.0f ? 1.0f : -1.0f;
            if (n >= 0.00001f) {
                dirAlong = b / n;
                dirAcross = across / n;
            }
            // The new spot lies 0.05 model units past the capsule's edge, straight out from the
            // nearest point of the middle line.
            const float newAlong = clamped + (c.radius + 0.05f) * dirAlong;
            const float newAcross = (c.radius + 0.05f) * dirAcross;
            const float lx = c.centerX + (c.alongX ? newAlong : newAcross);
            const float lz = c.centerZ + (c.alongX ? newAcross : newAlong);
            // The local height is carried along so that the way back through the matrix returns to
            // the same ground plane.
            const glm::vec4 back = c.model * glm::vec4(lx, local.y, lz, 1.0f);
            playerX = back.x;
            playerZ = back.z;
        }
    }
    // Searches rings from 0.12 to 1.44 around the player, 16 directions each, and takes the first
    // open spot, so the shift stays small. If none is open the player stays put.
    if (overlayBlocks(playerX, playerZ)) {
        bool found = false;
        for (int k = 1; k <= 12 && !found; ++k) {
            const float radius = 0.12f * static_cast<float>(k);
            for (int j = 0; j < 16; ++j) {
                const float a = static_cast<float>(j) * 3.14159265f / 8.0f;
                const float cx = playerX + std::cos(a) * radius;
                const float cz = playerZ + std::sin(a) * radius;
                if (!overlayBlocks(cx, cz)) {
                    playerX = cx;
                    playerZ = cz;
                    found = true;
                    break;
                }
            }
        }
    }
    // Out of a figure's circle, a little past its edge; a figure on the very spot pushes nowhere.
    const auto pushOut = [this](float x, float z, float radius) {
        const float dx = playerX - x;
        const float dz = playerZ - z;
        const float d = std::hypot(dx, dz);
        if (d < 0.00001f || d >= radius) return;
        const float push = radius - d + 0.02f;
        playerX += dx / d * push;
        playerZ += dz / d * push;
    };
    // Enemies push only after a step of the player's own, so one that walks up does not shove a
    // standing player; other players push in either case.
    if (moved)
        for (const auto& [id, e] : world.enemies)
            if (enemyAlive(e)) pushOut(e.x, e.z, 1.5f);
    for (const auto& [id, p] : world.players)
        if (playerAlive(p)) pushOut(p.x, p.z, 1.0f);
    // Comes last because any push above may have carried the player over the edge.
    playerX = std::clamp(playerX, walkBounds.minX, walkBounds.maxX);
    playerZ = std::clamp(playerZ, walkBounds.minZ, walkBounds.maxZ);
}
