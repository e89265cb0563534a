// The login screen's animated background (blood on the blade, dust, falling
// stones) and the editor that places the blood on a new picture (F8).
#include "frontend/LoginBackground.h"
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "config/ClientConfig.h"
#include "config/SettingsFile.h"
#include "services/AssetFetcher.h"
#include "services/Sfx.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace loginbg {

// Works from six fractions of the drawn picture. loadBlade reads the blade file over the screen's
// members, pictureRect turns them into pixels, and drawBackground and the editor both take their
// positions from that. drawBackground moves and paints particles and stones in one pass, so a
// second call in a frame would run the animation twice as fast. Timers, lists and random state are
// members and carry over between frames. The editor writes dragged points into the same members,
// so the blood follows at the next background pass, and saveBlade stores them.
std::string formatBladeFile(const BladePoints& p) {
    nlohmann::json doc = nlohmann::json::object();
    doc["hiltX"] = static_cast<double>(p.hiltX);
    doc["hiltY"] = static_cast<double>(p.hiltY);
    doc["tipX"] = static_cast<double>(p.tipX);
    doc["tipY"] = static_cast<double>(p.tipY);
    doc["poolX"] = static_cast<double>(p.poolX);
    doc["poolY"] = static_cast<double>(p.poolY);
    return withCrLf(doc.dump(2));
}

void applyBladeFile(const std::string& text, BladePoints& p) {
    // With exceptions off, broken text gives a discarded value, which is no object, so the points
    // stay as they were.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return;
    const std::pair<const char*, float*> keys[] = {{"hiltX", &p.hiltX}, {"hiltY", &p.hiltY}, {"tipX", &p.tipX},
                                                   {"tipY", &p.tipY},   {"poolX", &p.poolX}, {"poolY", &p.poolY}};
    // A key that is absent or holds a string or boolean leaves its float alone: "tipY": "0.5"
    // changes nothing, while "hiltX": 1.7 is stored as 1.
    for (const auto& [key, value] : keys) {
        const auto it = doc.find(key);
        if (it == doc.end() || !it->is_number()) continue;
        *value = static_cast<float>(std::clamp(it->get<double>(), 0.0, 1.0));  // 1e300 does not fit a float
    }
}

}  // namespace loginbg

namespace {

using loginbg::kWallSpots;

constexpr float kTwoPi = 6.28318530718f;

// The alphas come from fades and sums. Without the clamp 256 would wrap round to fully
// transparent.
ImU32 rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, std::clamp(a, 0, 255)); }

// Where the picture lies this frame and the three points on it.
struct PictureRect {
    float left = 0, top = 0, dw = 0, dh = 0;
    ImVec2 hilt, tip, pool;
    // Turns fractions of the picture into screen pixels: (0, 0) is its top left corner, (0.5, 0.5)
    // its middle.
    ImVec2 at(float fx, float fy) const { return ImVec2(left + dw * fx, top + dh * fy); }
};

// Gives nullopt until the picture has a texture and a usable size, and callers then skip their
// whole frame. The offsets move the rectangle and the three points together, which is how the
// shake reaches the blade and the pool.
std::optional<PictureRect> pictureRect(const LoginScreen& screen, float W, float H, float offsetX, float offsetY) {
    const UiTexture& bg = loadTexture(landingImagePath(screen.app.config, "bg_login.webp"));
    if (!bg.id || bg.width <= 0 || bg.height <= 0 || W < 1.0f || H < 1.0f) return std::nullopt;
    const float w = static_cast<float>(bg.width), h = static_cast<float>(bg.height);
    // The larger ratio would cover the window, and 0.78 then shrinks that. A 2000x1000 picture in
    // a 1600x900 window gives max(0.8, 0.9) * 0.78 = 0.702, so 1404x702 pixels with left at 800 -
    // 702 = 98.
    const float scale = 0.78f * std::max(W / w, H / h);
    PictureRect r;
    r.dw = w * scale;
    r.dh = h * scale;
    // The editor divides by dw and dh to turn the mouse position back into fractions, so neither
    // may be near zero.
    if (r.dw <= 1.0f || r.dh <= 1.0f) return std::nullopt;
    r.left = W / 2 - r.dw / 2 + offsetX;
    r.top = H / 2 - r.dh / 2 - 2.0f * uiScale() + offsetY;
    r.hilt = r.at(screen.hiltX, screen.hiltY);
    r.tip = r.at(screen.tipX, screen.tipY);
    r.pool = r.at(screen.poolX, screen.poolY);
    return r;
}

const UiTexture& assetTexture(const LoginScreen& screen, const char* path) {
    return loadTexture(resolvePublicPath(screen.app.config, path));
}

// Scales both axes so that the ellipse becomes the unit circle. The radii must not be zero; the
// callers pass shares of a window at least one pixel wide and high.
bool insideEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

// Projects p on the line and clamps the result to the ends. For a = (0, 0), b = (10, 0) and p =
// (13, 4), t is 1.3, cut to 1, and the distance to b is 5. The points must differ, as len2 is a
// divisor; drawBackground tests the blade's length before it calls.
float distanceToSegment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Five short strokes, 72 degrees apart, start inside the rim of the hole and run outwards. Their
// lengths come from j and their turn from index, with no random draw, so the cracks hold still
// between frames and differ from hole to hole.
void drawHoleCracks(ImDrawList* dl, ImVec2 spot, int32_t index, float hw, float hh) {
    for (int j = 0; j < 5; ++j) {
        const float a = static_cast<float>(j) * 1.2566f + static_cast<float>(index) * 0.4f;
        const float inner = 0.55f + 0.12f * static_cast<float>(j % 2);
        // For j = 1 the stroke runs from 0.67 to 1.03 of the half size, for j = 3 from 0.67 to
        // 0.95.
        const float outer = inner + 0.28f + 0.08f * static_cast<float>(j % 3);
        const float c = std::cos(a), s = std::sin(a);
        dl->AddLine(ImVec2(spot.x + c * hw * inner, spot.y + s * hh * inner),
                    ImVec2(spot.x + c * hw * outer, spot.y + s * hh * outer), rgba(28, 18, 12, 150), 1.15f);
    }
}

}  // namespace

void drawRotatedImage(ImDrawList* dl, const UiTexture& texture, float centerX, float centerY, float halfWidth,
                      float halfHeight, float angle, float alpha) {
    if (!texture.id || halfWidth < 0.5f || halfHeight < 0.5f || alpha <= 0.01f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    // u and v are the picture's half axes after the turn, and the corners are the centre plus or
    // minus each. At angle 0 they are (halfWidth, 0) and (0, halfHeight), so the first corner is
    // the top left, matching texture coordinate (0, 0).
    const ImVec2 u(c * halfWidth, s * halfWidth), v(-s * halfHeight, c * halfHeight);
    const int a = static_cast<int>(255.0f * std::clamp(alpha, 0.0f, 1.0f));
    dl->AddImageQuad(texture.id, ImVec2(centerX - u.x - v.x, centerY - u.y - v.y),
                     ImVec2(centerX + u.x - v.x, centerY + u.y - v.y), ImVec2(centerX + u.x + v.x, centerY + u.y + v.y),
                     ImVec2(centerX - u.x + v.x, centerY - u.y + v.y), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1),
                     ImVec2(0, 1), IM_COL32(255, 255, 255, a));
}

void LoginScreen::loadBlade() {
    // Set before the read, so a missing file counts as loaded too and the current points stay in
    // use.
    bladeLoaded = true;
    const std::optional<std::string> text = readTextFile(resolvePublicPath(app.config, loginbg::kBladeFile));
    if (!text) return;
    // Starts from the current points, so a file with just some of the keys changes just those.
    loginbg::BladePoints p{hiltX, hiltY, tipX, tipY, poolX, poolY};
    loginbg::applyBladeFile(*text, p);
    hiltX = p.hiltX;
    hiltY = p.hiltY;
    tipX = p.tipX;
    tipY = p.tipY;
    poolX = p.poolX;
    poolY = p.poolY;
}

void LoginScreen::saveBlade() {
    const std::string path = resolvePublicPath(app.config, loginbg::kBladeFile);
    if (path.empty()) return;
    std::error_code ec;
    // An error here is not looked at: without the folder the write below fails and bladeSavedAt
    // stays unchanged.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const loginbg::BladePoints p{hiltX, hiltY, tipX, tipY, poolX, poolY};
    // Through a temporary file: a failed write keeps the old points whole.
    if (writeFileAtomically(path, loginbg::formatBladeFile(p))) bladeSavedAt = ImGui::GetTime();
}

// Paints back to front: blood on the blade, particles, pool, holes, stones. A later block covers
// an earlier one, so moving a block changes what hides what. The picture itself is not drawn here.
void LoginScreen::drawBackground(float frameDt, float W, float H) {
    const float dt = loginbg::animationStep(frameDt);
    const std::optional<PictureRect> rect = pictureRect(*this, W, H, shakeX, shakeY);
    // Without the picture no timer advances either, so no particles or stones pile up while it
    // loads.
    if (!rect) return;
    const PictureRect& pic = *rect;
    const float s = uiScale();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Draws from the member state, so the sequence goes on from frame to frame. An added or
    // removed call shifts all the values after it.
    auto r = [this] { return loginbg::nextRandom(rngState); };

    const ImVec2 hilt = pic.hilt, tip = pic.tip, pool = pic.pool;
    const ImVec2 d(tip.x - hilt.x, tip.y - hilt.y);
    const float L = std::sqrt(d.x * d.x + d.y * d.y);
    // The unit normal of the blade. When hilt and tip lie within a pixel of each other a fixed
    // direction stands in, which avoids a division by zero.
    const ImVec2 n = L > 1.0f ? ImVec2(-d.y / L, d.x / L) : ImVec2(0.0f, 1.0f);

    // Blood along the blade, thicker at the hilt end, brighter towards the tip.
    for (int i = 0; i <= 15; ++i) {
        const float t = static_cast<float>(i) / 15.0f;
        const ImVec2 P(hilt.x + t * d.x, hilt.y + t * d.y);
        // Sixteen overlapping discs form the streak. At the hilt (t = 0) the radius is 7.1 and
        // alpha 36, at the tip (t = 1) 1.6 and 186, the radii times the interface scale.
        const float radius = ((1.0f - t) * 5.5f + 1.6f) * s;
        const int a = static_cast<int>(36.0f + 150.0f * t * t);
        // A wider, darker disc, pushed a little along the normal, gives the streak a soft edge on
        // one side.
        dl->AddCircleFilled(ImVec2(P.x - 0.15f * radius * n.x, P.y - 0.15f * radius * n.y), 1.15f * radius,
                            rgba(90, 0, 0, a / 4), 12);
        dl->AddCircleFilled(P, radius, rgba(148, 10, 12, a), 12);
        if (t > 0.62f) dl->AddCircleFilled(P, 0.42f * radius, rgba(186, 24, 22, a / 2), 8);
    }

    // Spawning.
    dustTimer += dt;
    dropTimer += dt;
    // About twenty grains a second. Dust stops at 70 particles while drops may go on to 100, so
    // dust alone cannot keep the drops from falling.
    while (dustTimer > 0.05f && particles.size() < 70) {
        dustTimer -= 0.05f;
        BackgroundParticle p;
        p.kind = 0;
        p.x = (r() * 0.24f + 0.22f) * W;
        p.y = (r() * 0.08f + 0.08f) * H;
        p.vx = (r() - 0.35f) * W * 0.015f;
        p.vy = (r() * 0.035f + 0.03f) * H;
        p.life = r() * 3.0f + 5.0f;
        // Grains start up to a fifth into their life, so those born together do not fade together.
        p.age = r() * p.life * 0.2f;
        p.size = (r() * 1.5f + 0.7f) * s;
        particles.push_back(p);
    }
    // A drop leaves the tip about every 0.72 seconds. The rest stays in the timer, so the pace
    // does not depend on the frame rate.
    while (dropTimer > 0.72f && particles.size() < 100) {
        dropTimer -= 0.72f;
        BackgroundParticle p;
        p.kind = 1;
        p.x = tip.x + (r() - 0.5f) * 1.5f * s;
        p.y = tip.y + s;
        p.vx = (r() - 0.5f) * 4.0f;
        p.vy = r() * 10.0f + 12.0f;
        p.age = 0.0f;
        p.life = 9.0f;
        p.size = (r() * 1.1f + 1.3f) * s;
        particles.push_back(p);
    }

    // Particles; a removed one is replaced by the last, handled in the same place.
    for (std::size_t i = 0; i < particles.size();) {
        BackgroundParticle& p = particles[i];
        p.age += dt;
        bool removed = false;
        if (p.kind == 1) {
            p.vy += 0.045f * H * dt;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            if (p.y >= pool.y) {
                // The first drop makes the pool visible at once, later ones add little: from 0 it
                // goes to 0.28, then 0.33, and fifteen drops after the first reach the limit of 1.
                poolGrowth = std::min(1.0f, poolGrowth + (poolGrowth < 0.08f ? 0.28f : 0.05f));
                removed = true;
            }
        } else {
            // The sideways sway depends on both place and age, so neighbouring grains do not swing
            // in step.
            p.x += (std::sin((p.x + p.age) * 1.4f) * W * 0.008f + p.vx) * dt;
            p.y += p.vy * dt;
        }
        if (removed || p.age / p.life >= 1.0f || p.y > H || p.x < -20.0f || p.x > W + 20.0f) {
            // Nothing may read p as the old particle after this copy. When p is itself the last
            // one, the copy changes nothing and pop_back removes it.
            p = particles.back();
            particles.pop_back();
            continue;
        }
        // The shake is added for drawing and not stored, so it cannot build up in the positions.
        const ImVec2 at(p.x + shakeX, p.y + shakeY);
        if (p.kind == 1) {
            // A drop pales on its way down, from alpha 220 at the tip to no less than 77. The
            // floor of 40 pixels keeps the divisor positive even when the pool is placed above the
            // tip.
            const float fade = 1.0f - (p.y - tip.y) / std::max(pool.y - tip.y, 40.0f);
            const int A = static_cast<int>(220.0f * std::clamp(fade, 0.35f, 1.0f));
            dl->AddLine(ImVec2(at.x, at.y - 1.3f * p.size), at, rgba(96, 4, 6, A), std::max(0.35f * p.size, 1.0f));
            dl->AddCircleFilled(at, 0.7f * p.size, rgba(150, 8, 10, A), 8);
        } else {
            // Dust stays off the login card's area, the figures and the blade.
            const bool hidden = insideEllipse(p.x, p.y, 0.63f * W, 0.46f * H, 0.13f * W, 0.3f * H) ||
                                insideEllipse(p.x, p.y, 0.64f * W, 0.3f * H, 0.07f * W, 0.08f * H) ||
                                insideEllipse(p.x, p.y, 0.66f * W, 0.74f * H, 0.12f * W, 0.15f * H) ||
                                (L * L > 1.0f && distanceToSegment(ImVec2(p.x, p.y), hilt, tip) <= 18.0f * s);
            if (!hidden) {
                const float f = p.age / p.life;
                // Fades in over the first 12 percent of life and out over the rest: f = 0.06 and f
                // = 0.56 both give half strength, an alpha of about 32.
                const int A = static_cast<int>(64.0f * (f < 0.12f ? f / 0.12f : 1.0f - (f - 0.12f) / 0.88f));
                dl->AddCircleFilled(at, 2.2f * p.size, rgba(170, 150, 120, A / 3), 8);
                dl->AddCircleFilled(at, p.size, rgba(206, 188, 156, A), 8);
            }
        }
        ++i;
    }

    // The pool: the same pattern every frame from a fixed seed, scaled by its growth.
    if (poolGrowth > 0.02f) {
        // Even the smallest visible pool has almost half the full size. g goes into R and into the
        // blob radius again, so blobs shrink faster than the pool's outline.
        const float g = 0.45f + 0.55f * poolGrowth;
        const float R = std::min(W, H) * 0.055f * g;
        // Has its own state: taking the draws from rngState would make the pool flicker. Both
        // loops below share it, so a changed number of draws in the first also rearranges the
        // splashes of the second.
        uint32_t seed = 20261004u;
        auto q = [&seed] { return loginbg::nextRandom(seed); };
        for (int i = 0; i < 90; ++i) {
            const float angle = q() * kTwoPi;
            // The power 0.42 pushes blobs outwards, so they do not crowd the middle: a draw of
            // 0.25 lands at about 0.56 of R. Alpha falls from 190 in the centre to 70 at the rim.
            const float dist = std::pow(q(), 0.42f) * R;
            const float radius = (std::pow(q(), 2.2f) * R * 0.16f + 0.8f) * g;
            const int a = static_cast<int>(70.0f + 120.0f * (1.0f - dist / std::max(R, 1.0f)));
            dl->AddCircleFilled(ImVec2(pool.x + std::cos(angle) * dist * 1.2f, pool.y + std::sin(angle) * dist * 0.7f),
                                radius, rgba(155, 8, 10, a), 8);
        }
        for (int i = 0; i < 48; ++i) {
            const float angle = q() * kTwoPi;
            // Small splashes lie between 0.75 and 1.6 of R, so some fall outside the pool.
            const float dist = (q() * 0.85f + 0.75f) * R;
            const float radius = q() * 2.4f + 0.6f;
            dl->AddCircleFilled(ImVec2(pool.x + std::cos(angle) * dist, pool.y + std::sin(angle) * dist * 0.75f), radius,
                                rgba(168, 12, 14, 150), 6);
        }
    }

    // Stones: one starts cracking every 10 to 20 seconds, eight in all.
    const float hw = pic.dw * 0.0625f * 0.5f, hh = pic.dh * 0.07031f * 0.5f;
    // Zero or less stands for a delay not drawn yet.
    if (nextPieceDelay <= 0.0f) nextPieceDelay = r() * 10.0f + 10.0f;
    pieceTimer += dt;
    // The count test also guards the index into kWallSpots below. With 24 pieces about, the timer
    // is not reset, so the next stone starts as soon as there is room.
    if (pieceTimer >= nextPieceDelay && piecesStarted < loginbg::kWallSpotCount && wallPieces.size() < 24) {
        pieceTimer = 0.0f;
        nextPieceDelay = r() * 10.0f + 10.0f;
        WallPiece stone;
        stone.index = piecesStarted;
        const ImVec2 spot = pic.at(kWallSpots[piecesStarted].x, kWallSpots[piecesStarted].y);
        stone.x = spot.x;
        stone.y = spot.y;
        wallPieces.push_back(stone);
        ++piecesStarted;
    }

    // Holes are drawn anew each frame and before the loose pieces, so a falling stone passes in
    // front of them.
    for (const int32_t index : fallenPieces) {
        if (index < 0 || index >= loginbg::kWallSpotCount) continue;
        const ImVec2 spot = pic.at(kWallSpots[index].x, kWallSpots[index].y);
        drawRotatedImage(dl, assetTexture(*this, kWallSpots[index].hole), spot.x, spot.y, hw, hh, 0.0f, 1.0f);
        drawHoleCracks(dl, spot, index, hw, hh);
    }

    // New pieces wait here, because push_back on wallPieces could move its storage and leave the
    // reference piece dangling.
    std::vector<WallPiece> made;
    const float floorY = 0.82f * H;
    for (std::size_t i = 0; i < wallPieces.size();) {
        WallPiece& piece = wallPieces[i];
        const int32_t index = std::clamp(piece.index, 0, loginbg::kWallSpotCount - 1);
        const ImVec2 spot = pic.at(kWallSpots[index].x, kWallSpots[index].y);
        bool removed = false;
        if (!piece.falling) {
            // The crack takes 0.7 seconds to go from 0 to 1, and the stone trembles more as it
            // grows. The position is taken from the spot again each frame, so the trembling does
            // not make the stone drift.
            piece.crack = std::min(piece.crack + dt / 0.7f, 1.0f);
            piece.x = spot.x + std::sin(piece.crack * 46.0f) * piece.crack * 1.6f * s;
            piece.y = spot.y;
            if (piece.crack >= 1.0f) {
                piece.falling = true;
                ++pendingImpactSounds;
                // Reached once per stone: falling is set now, and chunks and fragments are made
                // with it set.
                fallenPieces.push_back(piece.index);
                // The holes of this frame were painted before this one was added, so it is drawn
                // here once to leave no gap.
                drawRotatedImage(dl, assetTexture(*this, kWallSpots[index].hole), spot.x, spot.y, hw, hh, 0.0f, 1.0f);
                piece.vy = r() * 6.0f + 6.0f;
                piece.vx = (r() - 0.5f) * 8.0f;
                piece.spin = (r() - 0.5f) * 0.7f;
                for (int c = 0; c < 2; ++c) {
                    // Copied after the stone got its speed, so both chunks share its picture,
                    // place and motion and then stray from it. They start 2 to 6 slower downwards
                    // than the stone.
                    WallPiece chunk = piece;
                    chunk.falling = true;
                    chunk.chunk = true;
                    chunk.scale = r() * 0.12f + 0.28f;
                    chunk.vx = piece.vx + (r() - 0.5f) * 14.0f;
                    chunk.vy = piece.vy - (r() * 4.0f + 2.0f);
                    chunk.spin = (r() - 0.5f) * 1.4f;
                    chunk.x += (r() - 0.5f) * 6.0f * s;
                    made.push_back(chunk);
                }
            }
        } else {
            piece.vy += H * (piece.fragment ? 0.09f : 0.052f) * dt;
            piece.x += piece.vx * dt;
            piece.y += piece.vy * dt;
            piece.angle += piece.spin * dt;
            // Fragments fade out in about 1.2 seconds, since alpha drops by 0.85 a second from 1.
            if (piece.fragment) piece.alpha -= 0.85f * dt;
            // Fragments are left out here, which ends the chain: a stone bursts into 9 and each of
            // its two chunks into 4, so 17 fragments in all.
            if (!piece.fragment && piece.y >= floorY) {
                // A chunk landing just after its stone does not restart the shake; a new one
                // starts once shakeTime is below 0.12.
                if (shakeTime < 0.12f) {
                    shakeTime = 0.52f;
                    shakeStrength = 8.0f * s;
                }
                const int count = piece.chunk ? 4 : 9;
                for (int k = 0; k < count; ++k) {
                    WallPiece fragment = piece;
                    fragment.falling = fragment.chunk = fragment.fragment = true;
                    fragment.alpha = 1.0f;
                    fragment.scale = r() * 0.18f + 0.1f;
                    // Two draws in this order: the operands of * are not sequenced.
                    const float heading = r() * kTwoPi;
                    fragment.vx = std::cos(heading) * (r() * 46.0f + 18.0f);
                    fragment.vy = -16.0f - r() * 38.0f;
                    fragment.spin = (r() - 0.5f) * 6.0f;
                    fragment.x += (r() - 0.5f) * hw * 0.6f;
                    // Placed just above the floor line, from where the upward speed of 16 to 54
                    // throws them into view.
                    fragment.y = floorY - 2.0f;
                    made.push_back(fragment);
                }
                removed = true;
            }
        }
        // Fragments made from this piece are copies in made already, so overwriting it loses
        // nothing.
        if (removed || piece.y > H + 40.0f || piece.alpha <= 0.0f) {
            piece = wallPieces.back();
            wallPieces.pop_back();
            continue;
        }
        // A stone still in the wall follows its spot, which has the shake in it; a falling one
        // moves freely and gets it here.
        const float ox = piece.falling ? shakeX : 0.0f, oy = piece.falling ? shakeY : 0.0f;
        drawRotatedImage(dl, assetTexture(*this, kWallSpots[index].stone), piece.x + ox, piece.y + oy, piece.scale * hw,
                         piece.scale * hh, piece.angle, piece.alpha);
        if (!piece.falling) {
            const int A = static_cast<int>(30.0f + 170.0f * piece.crack);
            dl->AddLine(ImVec2(piece.x - 0.42f * hw, piece.y - 0.08f * hh), ImVec2(piece.x + 0.36f * hw, piece.y + 0.22f * hh),
                        rgba(18, 10, 6, A), 1.5f);
            dl->AddLine(ImVec2(piece.x - 0.08f * hw, piece.y - 0.36f * hh), ImVec2(piece.x + 0.12f * hw, piece.y + 0.28f * hh),
                        rgba(10, 6, 4, A), 1.2f);
        }
        ++i;
    }
    // Added after the loop, so new pieces are first moved and drawn in the next frame.
    wallPieces.insert(wallPieces.end(), made.begin(), made.end());

    // The impact sound, once the file is at hand.
    if (pendingImpactSounds > 0) {
        std::string local;
        switch (assets::request(resolvePublicPath(app.config, "assets/audio/stein.mp3"), local)) {
        case assets::Code::Available:
            for (int32_t k = 0; k < pendingImpactSounds; ++k) sfx::playSound(local);
            pendingImpactSounds = 0;
            break;
        case assets::Code::Pending: break;
        case assets::Code::Missing: pendingImpactSounds = 0; break;
        }
    }
}

void LoginScreen::drawBladeEditor(float W, float H) {
    if (functionKeyPressed(8)) bladeEditorOpen = !bladeEditorOpen;
    if (!bladeEditorOpen) return;
    // Without the shake, so the handles hold still under the mouse.
    const std::optional<PictureRect> rect = pictureRect(*this, W, H, 0.0f, 0.0f);
    if (!rect) return;
    const PictureRect& pic = *rect;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddLine(pic.hilt, pic.tip, rgba(255, 220, 120, 180), 2.0f);

    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 points[3] = {pic.hilt, pic.tip, pic.pool};
    // Letting go of the button ends the drag. Until then the chosen point stays, even when the
    // mouse leaves its circle.
    if (!io.MouseDown[0]) dragPoint = -1;
    if (ImGui::IsMouseClicked(0) && dragPoint < 0) {
        for (int i = 0; i < 3; ++i) {
            const float dx = io.MousePos.x - points[i].x, dy = io.MousePos.y - points[i].y;
            // Squared lengths save the root; the reach is 16 pixels. The loop goes on after a hit,
            // so of overlapping handles the later wins: pool before tip before hilt.
            if (dx * dx + dy * dy <= 16.0f * 16.0f) dragPoint = i;
        }
    }
    if (dragPoint >= 0 && dragPoint < 3) {
        // The reverse of PictureRect::at. The margin of 0.02 keeps a handle from being dragged off
        // the picture.
        const float fx = std::clamp((io.MousePos.x - pic.left) / pic.dw, 0.02f, 0.98f);
        const float fy = std::clamp((io.MousePos.y - pic.top) / pic.dh, 0.02f, 0.98f);
        // Same order as points, marks, labels and colours: hilt, tip, pool. dragPoint indexes it.
        float* targets[3][2] = {{&hiltX, &hiltY}, {&tipX, &tipY}, {&poolX, &poolY}};
        *targets[dragPoint][0] = fx;
        *targets[dragPoint][1] = fy;
    }

    // Markers at this frame's points, after a drag moved one.
    const ImVec2 marks[3] = {pic.at(hiltX, hiltY), pic.at(tipX, tipY), pic.at(poolX, poolY)};
    const char* labels[3] = {"Ansatz", "Spitze", "Pfütze"};
    const ImU32 colours[3] = {rgba(240, 210, 120, 230), rgba(220, 40, 40, 240), rgba(160, 16, 16, 230)};
    for (int i = 0; i < 3; ++i) {
        fg->AddCircle(marks[i], 11.0f, colours[i], 16, 2.0f);
        fg->AddText(ImVec2(marks[i].x + 14.0f, marks[i].y - 8.0f), colours[i], labels[i]);
    }

    ImGui::SetNextWindowPos(ImVec2(W - 230.0f, 36.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(210.0f, 88.0f), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##blade-edit", nullptr, flags)) {
        // The small face: the hint fits the fixed 210-pixel window in one line.
        pushFont(uiFonts().small);
        ImGui::TextUnformatted("Klinge ziehen, dann speichern");
        if (ImGui::Button("Speichern", ImVec2(-1.0f, 0.0f))) saveBlade();
        // The note stays for 2.5 seconds after a successful write; a negative bladeSavedAt shows
        // none.
        if (bladeSavedAt >= 0.0 && ImGui::GetTime() - bladeSavedAt < 2.5) ImGui::TextUnformatted("Gespeichert");
        popFont();
    }
    // ImGui needs End after each Begin, even when Begin returned false, so it stays outside the
    // branch.
    ImGui::End();
}
