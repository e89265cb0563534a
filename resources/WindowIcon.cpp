#include "resources/WindowIcon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace resources {

namespace {

struct Rgba {
    float r, g, b, a;
};

// The game's palette: the arena's near-black red, a deeper shield red, gold and steel.
constexpr Rgba kOutline{0.09f, 0.02f, 0.02f, 1.0f};
constexpr Rgba kShieldTop{0.55f, 0.07f, 0.06f, 1.0f};
constexpr Rgba kShieldBottom{0.30f, 0.03f, 0.03f, 1.0f};
constexpr Rgba kGold{0.86f, 0.66f, 0.24f, 1.0f};
constexpr Rgba kGoldDark{0.60f, 0.42f, 0.12f, 1.0f};
constexpr Rgba kSteel{0.88f, 0.87f, 0.83f, 1.0f};
constexpr Rgba kSteelEdge{0.58f, 0.58f, 0.60f, 1.0f};

Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Source-over of a covering colour on what is below.
Rgba over(Rgba top, Rgba below) {
    const float a = top.a + below.a * (1.0f - top.a);
    if (a <= 0.0f) return {0, 0, 0, 0};
    auto ch = [&](float t, float b) { return (t * top.a + b * below.a * (1.0f - top.a)) / a; };
    return {ch(top.r, below.r), ch(top.g, below.g), ch(top.b, below.b), a};
}

// Half width of the shield at height v (0 top, 1 bottom), or negative outside it.
float shieldHalfWidth(float v, float inset) {
    const float top = 0.10f + inset, shoulder = 0.48f, point = 0.93f - inset * 1.4f;
    const float half = 0.34f - inset;
    if (v < top || v > point) return -1.0f;
    if (v <= shoulder) return half;
    const float t = (v - shoulder) / (point - shoulder);
    return half * std::sqrt(std::max(0.0f, 1.0f - t * t * t * 0.98f)) * (1.0f - t * 0.35f);
}

bool insideShield(float u, float v, float inset) {
    const float h = shieldHalfWidth(v, inset);
    return h > 0.0f && std::fabs(u - 0.5f) <= h;
}

// Distance from p to the segment a-b and the position t (0 at a, 1 at b) along it.
float segment(float px, float py, float ax, float ay, float bx, float by, float& t) {
    const float dx = bx - ax, dy = by - ay;
    t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + dx * t), py - (ay + dy * t));
}

// One sword from the pommel (hx, hy) to the tip (tx, ty); returns the colour covering (u, v).
Rgba sword(float u, float v, float hx, float hy, float tx, float ty) {
    const float len = std::hypot(tx - hx, ty - hy);
    const float dx = (tx - hx) / len, dy = (ty - hy) / len;
    const float guard = 0.22f;  // crossguard position along the sword
    const float gx = hx + dx * len * guard, gy = hy + dy * len * guard;
    float t = 0.0f;
    Rgba c{0, 0, 0, 0};

    // Blade from the guard to a tapered tip.
    const float bd = segment(u, v, gx, gy, tx, ty, t);
    const float bw = 0.042f * (t < 0.85f ? 1.0f : (1.0f - t) / 0.15f);
    if (bd < bw + 0.022f) c = kOutline;
    if (bd < bw) c = bd < bw * 0.35f ? kSteelEdge : kSteel;

    // Crossguard, grip and pommel in gold.
    const float cd = segment(u, v, gx - dy * 0.13f, gy + dx * 0.13f, gx + dy * 0.13f, gy - dx * 0.13f, t);
    const float grip = segment(u, v, hx, hy, gx, gy, t);
    const float pommel = std::hypot(u - hx, v - hy);
    const float gold = std::min({cd - 0.030f, grip - 0.026f, pommel - 0.045f});
    if (gold < 0.022f && c.a == 0.0f) c = kOutline;
    if (gold < 0.0f) c = (grip < 0.012f && pommel > 0.045f) ? kGoldDark : kGold;
    return c;
}

Rgba sample(float u, float v) {
    Rgba c{0, 0, 0, 0};
    if (insideShield(u, v, 0.0f)) {
        c = kOutline;
        if (insideShield(u, v, 0.025f)) c = kGold;
        if (insideShield(u, v, 0.075f)) c = mix(kShieldTop, kShieldBottom, std::clamp((v - 0.15f) / 0.75f, 0.0f, 1.0f));
    }
    // Two swords crossing over the shield, hilts at the bottom.
    c = over(sword(u, v, 0.17f, 0.83f, 0.86f, 0.14f), c);
    c = over(sword(u, v, 0.83f, 0.83f, 0.14f, 0.14f), c);
    return c;
}

}  // namespace

std::vector<uint8_t> windowIconPixels(int size) {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(size, 0)) * std::max(size, 0) * 4, 0);
    constexpr int kSub = 4;  // 4 x 4 samples per pixel for smooth edges
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const float u = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub) / static_cast<float>(size);
                    const float v = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub) / static_cast<float>(size);
                    const Rgba s = sample(u, v);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            }
            uint8_t* p = &out[(static_cast<size_t>(y) * size + x) * 4];
            auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
            if (a > 0.0f) {
                p[0] = byte(r / a);
                p[1] = byte(g / a);
                p[2] = byte(b / a);
            }
            p[3] = byte(a / (kSub * kSub));
        }
    }
    return out;
}

}  // namespace resources
