// Draws the camp's pictures for the stand-in's fixture tree, so no binary image
// is committed: both skins' panels, row and slot plates, buttons and camp
// backgrounds, the gladiators' portraits, still pictures and training emblems,
// the item, belt and ability icons the camp fixtures name, the three alloys'
// ingots and the repair modal's two forge scenes.
//   vlm_standin_make_camp <public/assets folder>

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtureart::grain;
using fixtureart::mix;
using fixtureart::Rgba;

// Scales the colour and leaves alpha alone. Factors above 1 brighten and may pass 255;
// Image::bytes cuts that off at the end.
Rgba shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
// Replaces the alpha, from 0 to 1, and does not multiply it with the one the colour had.
Rgba alpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// Kept in floats until written, so the many soft-edged layers of a picture
// round only once.
struct Image {
    int w, h;
    std::vector<float> px;  // straight RGBA, 0..255 colour, 0..1 alpha
    // Starts with every pixel at alpha 0, so whatever no layer touches stays transparent.
    Image(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, 0.0f) {}
    float fw() const { return static_cast<float>(w); }
    float fh() const { return static_cast<float>(h); }

    // Lays a colour over the pixel with straight alpha. White at 0.5 over black at 0.5 gives alpha
    // 0.5 + 0.5 * 0.5 = 0.75 and colour 255 * 0.5 / 0.75 = 170. Points outside the picture are
    // ignored, so shapes may hang over its edge.
    void blend(int x, int y, Rgba c, float coverage = 1.0f) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        float* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
        const float under = p[3];
        const float out = a + under * (1.0f - a);
        for (int i = 0; i < 3; ++i) {
            const float src = i == 0 ? c.r : i == 1 ? c.g : c.b;
            // The weighted sum is divided by the new alpha to get back to straight colour; where
            // both layers are fully transparent that alpha is 0 and the division must be skipped.
            p[i] = out > 0 ? (src * a + p[i] * under * (1.0f - a)) / out : 0.0f;
        }
        p[3] = out;
    }

    // Every pixel whose centre's signed distance (negative inside) is below 0.5.
    template <typename Sdf, typename Colour>
    void shape(float x0, float y0, float x1, float y1, Sdf sdf, Colour colour) {
        // The box passed in only limits the pixels tested, and the distance function decides the
        // shape. It is widened by a pixel so the soft edge is not cut off, then clipped to the
        // picture. A box too small for its shape would crop it.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1), iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
        const int ix1 = std::min(w, static_cast<int>(std::ceil(x1)) + 1), iy1 = std::min(h, static_cast<int>(std::ceil(y1)) + 1);
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                // Turns distance into edge smoothing: half a pixel inside or deeper gives 1, right
                // on the outline 0.5, a quarter pixel outside 0.25, and from half a pixel outside
                // nothing.
                const float coverage = std::clamp(0.5f - sdf(fx, fy), 0.0f, 1.0f);
                if (coverage > 0.0f) blend(x, y, colour(fx, fy), coverage);
            }
    }

    // Overwrites colour and alpha instead of blending, so it has to come before any other layer of
    // a picture. Grain can push a channel outside 0 to 255, which the float buffer holds until
    // bytes clamps it.
    void fill(Rgba top, Rgba bottom, float grainAmount = 0.0f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgba c = mix(top, bottom, (static_cast<float>(y) + 0.5f) / fh());
                const float g = grain(x, y) * grainAmount;
                c.r += g, c.g += g, c.b += g;
                float* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
    }

    // Colour is already on the 0 to 255 scale, but alpha, each fourth value, must be scaled up
    // from 0 to 1. The clamp catches what shade and grain pushed out of range, which would
    // otherwise wrap around in a byte.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            const float v = (i % 4 == 3) ? px[i] * 255.0f : px[i];
            out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
        return out;
    }
};

// ---- Signed distances

float circleSdf(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// An approximation that is exact on the outline and scaled by the smaller radius elsewhere. With
// radii 22 and 28, a point 10 percent beyond the long end is 2.8 pixels away but yields 2.2, so
// the edge is a little softer there.
float ellipseSdf(float x, float y, float cx, float cy, float rx, float ry) {
    const float k = std::hypot((x - cx) / rx, (y - cy) / ry);
    return (k - 1.0f) * std::min(rx, ry);
}

// Measures against the box shrunk by the radius, then subtracts the radius, which rounds the
// corners; radius 0 keeps them sharp. For the box 0, 0, 72, 80 with radius 6, the point (0.5, 40)
// gives qx 5.5 and qy -34, so 5.5 - 6 = -0.5: half a pixel inside.
float boxSdf(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float qx = std::fabs(x - cx) - ((x1 - x0) * 0.5f - radius);
    const float qy = std::fabs(y - cy) - ((y1 - y0) * 0.5f - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float capsuleSdf(float x, float y, float ax, float ay, float bx, float by, float r) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // Finds the nearest point on the segment as a fraction of its length. The clamp gives the line
    // round ends, and the lower bound on the divisor keeps a segment of length zero from dividing
    // by zero; it then acts as a circle.
    const float t = std::clamp((px * dx + py * dy) / std::max(dx * dx + dy * dy, 1e-6f), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t) - r;
}

struct Pt {
    float x, y;
};

// The size of the result is the distance to the nearest edge and its sign comes from counting
// crossings. The points may run in either direction, and the last is joined to the first by
// starting j at the end.
float polygonSdf(float x, float y, const std::vector<Pt>& poly) {
    float d = 1e9f;
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt a = poly[j], b = poly[i];
        const float ex = b.x - a.x, ey = b.y - a.y, wx = x - a.x, wy = y - a.y;
        const float t = std::clamp((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-6f), 0.0f, 1.0f);
        d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
        // Counts the edges crossed by a ray running right from the point; an odd number means
        // inside. The first test rejects horizontal edges, so b.y - a.y is not zero when the
        // division is reached.
        if (((a.y > y) != (b.y > y)) && (x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)) inside = !inside;
    }
    return inside ? -d : d;
}

// ---- Helpers over an image

void disc(Image& img, float cx, float cy, float r, Rgba c) {
    img.shape(cx - r, cy - r, cx + r, cy + r, [&](float x, float y) { return circleSdf(x, y, cx, cy, r); },
              [&](float, float) { return c; });
}
// The band is centred on r and reaches half its width to either side: r 28 with width 3 covers the
// radii 26.5 to 29.5.
void ring(Image& img, float cx, float cy, float r, float width, Rgba c) {
    img.shape(cx - r - width, cy - r - width, cx + r + width, cy + r + width,
              [&](float x, float y) { return std::fabs(circleSdf(x, y, cx, cy, r)) - width * 0.5f; }, [&](float, float) { return c; });
}
void ellipse(Image& img, float cx, float cy, float rx, float ry, Rgba c) {
    img.shape(cx - rx, cy - ry, cx + rx, cy + ry, [&](float x, float y) { return ellipseSdf(x, y, cx, cy, rx, ry); },
              [&](float, float) { return c; });
}
void box(Image& img, float x0, float y0, float x1, float y1, float radius, Rgba c) {
    img.shape(x0, y0, x1, y1, [&](float x, float y) { return boxSdf(x, y, x0, y0, x1, y1, radius); }, [&](float, float) { return c; });
}
// The gradient runs over the box's own height, not the picture's. Heights under one pixel are
// treated as one to avoid a division by zero.
void boxGradient(Image& img, float x0, float y0, float x1, float y1, float radius, Rgba top, Rgba bottom) {
    img.shape(x0, y0, x1, y1, [&](float x, float y) { return boxSdf(x, y, x0, y0, x1, y1, radius); },
              [&](float, float y) { return mix(top, bottom, (y - y0) / std::max(y1 - y0, 1.0f)); });
}
void frame(Image& img, float x0, float y0, float x1, float y1, float radius, float width, Rgba c) {
    img.shape(x0, y0, x1, y1,
              [&](float x, float y) {
                  const float d = boxSdf(x, y, x0, y0, x1, y1, radius);
                  // Keeps the strip between the outline and a depth of width, so the frame lies
                  // wholly inside the box. With width 3, a depth of 1.5 is the middle of the strip
                  // and a depth of 4 gives 1, which is outside.
                  return std::max(d, -d - width);
              },
              [&](float, float) { return c; });
}
// The radius r is half the line's thickness. The ends may come in any order, since the bounds take
// the smaller and larger of each coordinate.
void stroke(Image& img, float ax, float ay, float bx, float by, float r, Rgba c) {
    img.shape(std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
              [&](float x, float y) { return capsuleSdf(x, y, ax, ay, bx, by, r); }, [&](float, float) { return c; });
}
// Works out its own bounds from the points, which also set where the gradient starts and ends: top
// is the colour at the highest point, bottom at the lowest.
void polygon(Image& img, const std::vector<Pt>& poly, Rgba top, Rgba bottom) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Pt& p : poly) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    img.shape(x0, y0, x1, y1, [&](float x, float y) { return polygonSdf(x, y, poly); },
              [&](float, float y) { return mix(top, bottom, (y - y0) / std::max(y1 - y0, 1.0f)); });
}

// Creates the missing parent folders first, so callers can name files in folders that do not exist
// yet. The float picture is rounded to bytes only here.
bool writeWebp(const std::string& path, const Image& img) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<std::uint8_t> rgba = img.bytes();
    return fixtureart::writeWebp(path, rgba.data(), img.w, img.h, 88.0f);
}

bool writePng(const std::string& path, const Image& img) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<std::uint8_t> rgba = img.bytes();
    return fixtureart::writePng(path, rgba.data(), img.w, img.h);
}

// ---- The two skins

struct Skin {
    // The colours that tell the two skins apart. The drawing functions below take a Skin, so both
    // skins share the same shapes and sizes.
    Rgba base, light, dark, rim, glow;
};
const Skin kGold{{150, 104, 52}, {236, 196, 120}, {54, 30, 12}, {201, 162, 39}, {255, 170, 60}};
const Skin kDark{{70, 78, 92}, {170, 182, 200}, {20, 24, 32}, {106, 122, 144}, {120, 170, 255}};

// A thin textured plate that lets the gradient drawn under it show through.
Image panelHeader(const Skin& s) {
    Image img(512, 48);
    img.fill(alpha(s.light, 0.30f), alpha(s.dark, 0.10f), 14.0f);
    box(img, 0, 0, 512, 2, 0, alpha(s.light, 0.75f));
    box(img, 0, 45, 512, 48, 0, alpha(s.dark, 0.85f));
    // Sets six studs, at x = 24, 120, 216, 312, 408 and 504; the plate's width ends the row.
    for (float x = 24; x < 512; x += 96) disc(img, x, 24, 3.5f, alpha(s.rim, 0.8f));
    return img;
}

Image itemRow(const Skin& s) {
    Image img(512, 96);
    img.fill(alpha(s.base, 0.9f), alpha(s.dark, 0.9f), 26.0f);
    for (int i = 0; i < 14; ++i) {
        // Fourteen slanted scratches, from x = 20 to x = 501. The last one ends at 523, beyond the
        // 512 pixel plate, and is clipped.
        const float x = 20.0f + static_cast<float>(i) * 37.0f;
        stroke(img, x, 4, x + 22, 92, 0.8f, alpha(s.light, 0.10f));
    }
    frame(img, 1, 1, 511, 95, 3, 2, alpha(s.rim, 0.6f));
    return img;
}

Image itemSlot(const Skin& s) {
    Image img(72, 80);
    boxGradient(img, 0, 0, 72, 80, 6, shade(s.dark, 0.8f), shade(s.dark, 0.4f));
    frame(img, 0, 0, 72, 80, 6, 3, s.rim);
    // The outer frame takes the first 3 pixels and this one starts at 4, which leaves a one pixel
    // line of the plate between them.
    frame(img, 4, 4, 68, 76, 4, 1, alpha(s.light, 0.5f));
    return img;
}

Image buttonPlate(const Skin& s, bool hover) {
    Image img(256, 64);
    // Hovering changes only the brightness: the light factor goes from 0.8 to 1.0 and the base
    // factor from 0.7 to 0.875, while shape and transparency stay the same.
    const float lift = hover ? 1.25f : 1.0f;
    boxGradient(img, 0, 0, 256, 64, 8, alpha(shade(s.light, 0.8f * lift), 0.55f), alpha(shade(s.base, 0.7f * lift), 0.55f));
    frame(img, 0, 0, 256, 64, 8, 2, s.dark);
    box(img, 10, 6, 246, 9, 2, alpha(s.light, 0.45f));
    return img;
}

Image alloyPanel(const Skin& s) {
    Image img(1024, 200);
    img.fill(alpha(s.base, 0.35f), alpha(s.dark, 0.55f), 20.0f);
    for (int i = 0; i < 3; ++i) {
        const float cx = 170.0f + 342.0f * static_cast<float>(i);
        // Ten faint discs of shrinking radius add up to a soft glow. The centre lies under all ten
        // and reaches 1 - 0.975^10, about 22 percent, while the rim gets a single 2.5 percent
        // layer.
        for (float r = 80; r > 0; r -= 8) disc(img, cx, 110, r, alpha(s.glow, 0.025f));
    }
    return img;
}

Image curtain(const Skin& s) {
    Image img(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // A sine across x makes the folds, one about every 70 pixels. It runs from 0.1 to 1.0,
            // so the brightness factor below runs from 0.65 to 1.1.
            const float fold = 0.55f + 0.45f * std::sin(static_cast<float>(x) * 0.09f);
            Rgba c = shade(mix(s.dark, s.base, 0.6f), 0.6f + 0.5f * fold);
            c.r += grain(x, y) * 8, c.g += grain(x, y) * 8, c.b += grain(x, y) * 8;
            img.blend(x, y, c);
        }
    box(img, 0, 0, 512, 20, 0, s.rim);
    return img;
}

// The camp at night: a sky, tents, a fire and its glow.
Image campBackground(const Skin& s, bool dark) {
    // Painted from back to front: sky, glow, tents, ground, fire. The order decides what hides
    // what, and the sky must come first because fill overwrites the whole picture.
    Image img(1600, 900);
    const Rgba skyTop = dark ? Rgba{8, 10, 18} : Rgba{18, 10, 6};
    const Rgba skyBottom = dark ? Rgba{34, 40, 56} : Rgba{70, 36, 14};
    img.fill(skyTop, skyBottom, 6.0f);
    for (float r = 520; r > 0; r -= 20) disc(img, 800, 700, r, alpha(s.glow, 0.012f));
    // Each entry is a centre x, a height mark and half the width at the foot. The tip lies 0.9
    // half widths above the mark: 640 - 0.9 * 190 = 469 for the first tent.
    const float tents[5][3] = {{180, 640, 190}, {520, 600, 230}, {1080, 610, 220}, {1400, 650, 170}, {820, 560, 150}};
    for (const auto& t : tents) {
        polygon(img, {{t[0] - t[2], 900}, {t[0], t[1] - t[2] * 0.9f}, {t[0] + t[2], 900}}, shade(s.base, 0.55f), shade(s.dark, 0.8f));
        stroke(img, t[0], t[1] - t[2] * 0.9f, t[0], 900, 2.5f, alpha(s.dark, 0.9f));
    }
    // The tents reach down to 900, so the ground drawn over them hides their lowest 80 pixels.
    box(img, 0, 820, 1600, 900, 0, shade(s.dark, 0.7f));
    polygon(img, {{770, 810}, {800, 700}, {830, 810}}, {255, 220, 120}, {230, 90, 20});
    polygon(img, {{785, 810}, {800, 745}, {815, 810}}, {255, 250, 200}, {255, 170, 60});
    return img;
}

// A gladiator in its armour, standing; the kind picks colours and weapon.
struct Gladiator {
    // The kind also becomes part of the file names written in main, so changing it moves that
    // gladiator's pictures.
    const char* kind;
    Rgba armour, cloth, crest, skin;
    int weapon;  // 0 sword and shield, 1 axe, 2 spear, 3 trident
};
const Gladiator kGladiators[] = {
    {"versus", {176, 150, 110}, {150, 34, 28}, {210, 40, 30}, {222, 170, 130}, 0},
    {"belrok", {96, 96, 104}, {60, 80, 50}, {40, 40, 40}, {190, 140, 100}, 1},
    {"torvan", {150, 110, 60}, {40, 60, 130}, {230, 190, 60}, {210, 160, 120}, 2},
    {"quenari", {120, 150, 150}, {110, 40, 120}, {120, 220, 210}, {232, 190, 150}, 3},
};

// Draws the figure around the vertical line cx, from top downwards, each part over the ones before
// it. All sizes scale with u: a height of 570 gives 5.7 pixels per unit, so with top 20 the ends
// of the legs at 96 units lie at y = 567. Nothing is cleared, so a background drawn earlier stays
// visible around it.
void drawGladiator(Image& img, const Gladiator& g, float cx, float top, float height) {
    const float u = height / 100.0f;  // the figure is 100 units tall
    // Maps figure units to pixels: x counts from the centre line, negative to the left, and y
    // counts down from the top of the figure.
    auto P = [&](float x, float y) { return Pt{cx + x * u, top + y * u}; };
    const Rgba steel = g.armour, dark = shade(g.armour, 0.55f);
    // Legs and greaves.
    stroke(img, P(-7, 58).x, P(-7, 58).y, P(-9, 96).x, P(-9, 96).y, 4.2f * u, shade(g.skin, 0.85f));
    stroke(img, P(7, 58).x, P(7, 58).y, P(9, 96).x, P(9, 96).y, 4.2f * u, shade(g.skin, 0.85f));
    // The greaves come after the legs so that they cover the shins.
    box(img, P(-13, 78).x, P(-13, 78).y, P(-5, 97).x, P(-5, 97).y, 2 * u, dark);
    box(img, P(5, 78).x, P(5, 78).y, P(13, 97).x, P(13, 97).y, 2 * u, dark);
    // Skirt and torso.
    polygon(img, {P(-14, 48), P(14, 48), P(17, 64), P(-17, 64)}, g.cloth, shade(g.cloth, 0.6f));
    polygon(img, {P(-16, 22), P(16, 22), P(12, 50), P(-12, 50)}, steel, dark);
    stroke(img, P(-10, 30).x, P(-10, 30).y, P(10, 30).x, P(10, 30).y, 0.8f * u, alpha(shade(steel, 1.3f), 0.7f));
    stroke(img, P(-9, 38).x, P(-9, 38).y, P(9, 38).x, P(9, 38).y, 0.8f * u, alpha(shade(steel, 1.3f), 0.7f));
    // Arms.
    stroke(img, P(-17, 25).x, P(-17, 25).y, P(-24, 48).x, P(-24, 48).y, 3.6f * u, g.skin);
    stroke(img, P(17, 25).x, P(17, 25).y, P(24, 46).x, P(24, 46).y, 3.6f * u, g.skin);
    // The shoulder plates hide where the arms join the torso, so they must follow both.
    ellipse(img, P(-17, 24).x, P(-17, 24).y, 6 * u, 4.5f * u, steel);
    ellipse(img, P(17, 24).x, P(17, 24).y, 6 * u, 4.5f * u, steel);
    // Head, helmet and crest.
    disc(img, P(0, 13).x, P(0, 13).y, 7 * u, g.skin);
    // The outline has a notch between x = -3 and 3 below y = 12, through which the head drawn
    // before it shows as the face.
    polygon(img, {P(-8, 6), P(8, 6), P(9, 16), P(3, 18), P(3, 12), P(-3, 12), P(-3, 18), P(-9, 16)}, steel, dark);
    polygon(img, {P(-2, 0), P(2, 0), P(10, 6), P(-10, 6)}, g.crest, shade(g.crest, 0.7f));
    // Weapon in the right hand, shield or free left hand.
    const Pt hand = P(24, 47);
    // The weapons are placed relative to this point, just below the end of the right arm at (24,
    // 46). Moving the arm means moving this too.
    switch (g.weapon) {
    case 0:
        stroke(img, hand.x, hand.y, hand.x + 5 * u, hand.y - 30 * u, 1.3f * u, {225, 225, 235});
        stroke(img, hand.x - 3 * u, hand.y - 1 * u, hand.x + 3 * u, hand.y + 1 * u, 1.0f * u, {160, 120, 60});
        ellipse(img, P(-26, 44).x, P(-26, 44).y, 9 * u, 13 * u, g.cloth);
        ring(img, P(-26, 44).x, P(-26, 44).y, 8.5f * u, 1.4f * u, g.crest);
        break;
    case 1:
        stroke(img, hand.x, hand.y + 6 * u, hand.x + 2 * u, hand.y - 26 * u, 1.1f * u, {110, 70, 35});
        polygon(img, {{hand.x + 2 * u, hand.y - 26 * u}, {hand.x + 13 * u, hand.y - 31 * u}, {hand.x + 13 * u, hand.y - 16 * u}, {hand.x + 2 * u, hand.y - 20 * u}},
                {210, 210, 220}, {140, 140, 150});
        break;
    case 2:
        stroke(img, hand.x, hand.y + 40 * u, hand.x + 4 * u, hand.y - 44 * u, 0.9f * u, {120, 80, 40});
        // The tip lies 52 units above the hand at 47, so 5 units above top; whatever leaves the
        // picture is clipped. A height of 296 makes that 14.8 pixels.
        polygon(img, {{hand.x + 4 * u, hand.y - 52 * u}, {hand.x + 6.5f * u, hand.y - 43 * u}, {hand.x + 1.5f * u, hand.y - 43 * u}},
                {225, 225, 235}, {170, 170, 180});
        break;
    // Takes 3 and any other number. The three prongs stand at -1, 3 and 7 units from the hand, and
    // the crossbar spans exactly that range.
    default:
        stroke(img, hand.x, hand.y + 40 * u, hand.x + 3 * u, hand.y - 40 * u, 0.9f * u, {120, 120, 130});
        for (int p = -1; p <= 1; ++p)
            stroke(img, hand.x + 3 * u + static_cast<float>(p) * 4 * u, hand.y - 40 * u, hand.x + 3 * u + static_cast<float>(p) * 4 * u,
                   hand.y - 50 * u, 0.8f * u, {200, 230, 230});
        stroke(img, hand.x - 1 * u, hand.y - 40 * u, hand.x + 7 * u, hand.y - 40 * u, 0.8f * u, {200, 230, 230});
        break;
    }
}

Image portrait(const Gladiator& g) {
    Image img(480, 600);
    // A glow in the crest colour behind the figure, built from stacked faint discs; it is
    // strongest in the middle, and the corners beyond it stay transparent.
    for (float r = 230; r > 0; r -= 10) disc(img, 240, 300, r, alpha(g.crest, 0.018f));
    drawGladiator(img, g, 240, 20, 570);
    return img;
}

Image stillPicture(const Gladiator& g) {
    Image img(240, 320);
    drawGladiator(img, g, 120, 16, 296);
    return img;
}

// A round emblem: the gladiator's crest colour and one to three pips for the tier.
Image tierEmblem(const Gladiator& g, int tier) {
    Image img(64, 64);
    disc(img, 32, 32, 30, shade(g.cloth, 0.6f));
    ring(img, 32, 32, 28, 3, g.crest);
    polygon(img, {{32, 10}, {44, 30}, {32, 40}, {20, 30}}, shade(g.armour, 1.2f), g.armour);
    // Spreads the pips evenly around x = 32, 11 pixels apart: one sits at 32, two at 26.5 and
    // 37.5, three at 21, 32 and 43.
    for (int i = 0; i < tier; ++i) disc(img, 32 + (static_cast<float>(i) - (static_cast<float>(tier) - 1) * 0.5f) * 11.0f, 50, 4, {255, 215, 0});
    return img;
}

// ---- Item icons on a transparent ground

Image icon(int kind, Rgba metal, Rgba accent) {
    // The kind picks the shape, and the two colours are used as that shape needs them. The sword
    // takes only the accent, the spear only the metal, and the torch neither.
    Image img(64, 64);
    const Rgba dark = shade(metal, 0.55f);
    switch (kind) {
    case 0:  // helmet
        polygon(img, {{14, 34}, {20, 14}, {44, 14}, {50, 34}, {50, 52}, {38, 52}, {38, 36}, {26, 36}, {26, 52}, {14, 52}}, metal, dark);
        polygon(img, {{28, 4}, {36, 4}, {46, 14}, {18, 14}}, accent, shade(accent, 0.6f));
        break;
    case 1:  // breastplate
        polygon(img, {{12, 12}, {52, 12}, {46, 56}, {18, 56}}, metal, dark);
        stroke(img, 32, 16, 32, 52, 1.2f, alpha(shade(metal, 1.3f), 0.8f));
        ellipse(img, 14, 14, 8, 6, accent);
        ellipse(img, 50, 14, 8, 6, accent);
        break;
    case 2:  // shield
        ellipse(img, 32, 32, 22, 28, accent);
        ring(img, 32, 32, 21, 3, metal);
        disc(img, 32, 32, 6, metal);
        break;
    case 3:  // greaves
        box(img, 14, 8, 28, 56, 5, metal);
        box(img, 36, 8, 50, 56, 5, metal);
        box(img, 14, 26, 28, 30, 1, accent);
        box(img, 36, 26, 50, 30, 1, accent);
        break;
    case 4:  // boots
        polygon(img, {{10, 10}, {26, 10}, {28, 44}, {40, 48}, {40, 56}, {10, 56}}, metal, dark);
        // The second boot is a slightly darker copy moved 24 pixels right, with a shorter toe that
        // ends at 60 to stay inside the icon. It overlaps the first boot's toe.
        polygon(img, {{34, 10}, {50, 10}, {52, 44}, {60, 48}, {60, 56}, {34, 56}}, shade(metal, 0.9f), dark);
        break;
    case 5:  // sword
        stroke(img, 14, 50, 46, 10, 2.6f, {225, 225, 235});
        stroke(img, 12, 42, 22, 54, 2.0f, accent);
        stroke(img, 8, 56, 14, 50, 2.4f, {110, 70, 35});
        break;
    case 6:  // axe
        stroke(img, 18, 58, 36, 8, 2.0f, {110, 70, 35});
        polygon(img, {{30, 10}, {54, 4}, {56, 30}, {34, 24}}, metal, dark);
        break;
    case 7:  // spear
        stroke(img, 8, 60, 50, 14, 1.6f, {120, 80, 40});
        polygon(img, {{58, 4}, {52, 20}, {44, 12}}, metal, dark);
        break;
    case 8:  // trident
        stroke(img, 32, 62, 32, 18, 1.6f, {120, 120, 130});
        for (int p = -1; p <= 1; ++p) stroke(img, 32 + static_cast<float>(p) * 10, 4, 32 + static_cast<float>(p) * 10, 20, 1.6f, metal);
        stroke(img, 21, 19, 43, 19, 1.6f, metal);
        break;
    case 9:  // potion
        ellipse(img, 32, 40, 16, 18, accent);
        box(img, 27, 8, 37, 24, 2, alpha({200, 230, 240}, 0.8f));
        box(img, 25, 4, 39, 9, 2, {120, 80, 40});
        break;
    case 10:  // torch
        stroke(img, 24, 60, 36, 24, 2.4f, {110, 70, 35});
        polygon(img, {{30, 26}, {40, 2}, {46, 24}}, {255, 220, 100}, {230, 80, 20});
        break;
    // Any kind without a case of its own ends here, so a mistyped number yields a rune and no
    // error.
    default:  // a rune for the special ability
        disc(img, 32, 32, 28, shade(accent, 0.5f));
        ring(img, 32, 32, 26, 3, metal);
        polygon(img, {{32, 10}, {40, 30}, {34, 30}, {38, 54}, {24, 28}, {30, 28}}, {255, 200, 80}, {230, 90, 20});
        break;
    }
    return img;
}

// An alloy ingot: a bevelled bar in the alloy's colour with a glint.
Image alloyIngot(Rgba light, Rgba dark) {
    Image img(96, 128);
    // The shadow goes first so the bar covers its upper part. The bar is two faces that share the
    // edge at y = 60, the upper one lighter, which gives the bevel.
    ellipse(img, 48, 112, 40, 10, alpha({0, 0, 0}, 0.45f));
    polygon(img, {{14, 100}, {82, 100}, {70, 60}, {26, 60}}, light, dark);
    polygon(img, {{26, 60}, {70, 60}, {62, 50}, {34, 50}}, mix(light, {255, 255, 255}, 0.4f), light);
    stroke(img, 36, 56, 52, 56, 1.6f, alpha({255, 255, 255}, 0.85f));
    disc(img, 64, 30, 6, alpha(mix(light, {255, 255, 255}, 0.6f), 0.8f));
    return img;
}

// The repair modal's wide picture: an anvil under a forge glow, with the
// weapon's blade or the armour's breastplate on it.
Image forgeScene(bool weapon) {
    Image img(400, 200);
    img.fill({60, 28, 12}, {18, 10, 6}, 10.0f);
    disc(img, 200, 150, 120, alpha({255, 140, 40}, 0.25f));
    disc(img, 200, 150, 60, alpha({255, 190, 80}, 0.30f));
    polygon(img, {{120, 120}, {290, 120}, {270, 140}, {230, 145}, {240, 175}, {160, 175}, {170, 145}, {140, 140}},
            {90, 94, 104}, {40, 42, 48});
    box(img, 150, 175, 250, 190, 3, {30, 30, 34});
    // Only the object on the anvil differs; glow, anvil and sparks are the same in both scenes.
    if (weapon) {
        polygon(img, {{130, 112}, {280, 104}, {290, 108}, {280, 112}}, {225, 228, 236}, {150, 154, 164});
        box(img, 112, 106, 132, 116, 2, {150, 100, 50});
    } else {
        polygon(img, {{165, 60}, {235, 60}, {245, 80}, {230, 118}, {170, 118}, {155, 80}}, {200, 170, 110}, {120, 90, 50});
        ring(img, 200, 88, 14, 3, {240, 200, 70});
    }
    for (int i = 0; i < 14; ++i) {
        const float a = static_cast<float>(i) * 0.45f;
        // Taking the absolute value of the sine folds the circle upwards, so the sparks fly only
        // above y = 100, up to about y = 50, between x = 170 and 290.
        disc(img, 230 + 60 * std::cos(a), 100 - 50 * std::fabs(std::sin(a)), 2.2f, {255, 220, 120});
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public/assets folder>\n", argv[0]);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    bool ok = true;
    // After the first failure ok stays false and nothing more is written. The picture is an
    // argument, so it is still drawn before the check.
    auto webp = [&](const std::string& rel, const Image& img) { ok = ok && writeWebp(root + rel, img); };
    auto png = [&](const std::string& rel, const Image& img) { ok = ok && writePng(root + rel, img); };

    for (const bool dark : {false, true}) {
        const Skin& s = dark ? kDark : kGold;
        const std::string folder = dark ? "ordel-reference/dark/" : "ordel-reference/";
        webp(folder + "panel-header.webp", panelHeader(s));
        webp(folder + "item-row.webp", itemRow(s));
        webp(folder + "item-slot.webp", itemSlot(s));
        webp(folder + "alloy-panel.webp", alloyPanel(s));
        webp(folder + "lager-curtain-panel.webp", curtain(s));
        webp(folder + "lager.webp", campBackground(s, dark));
        // The gold skin's buttons come with the UI kit's fixtures.
        if (dark) {
            webp(folder + "button-normal.webp", buttonPlate(s, false));
            webp(folder + "button-hover.webp", buttonPlate(s, true));
        }
    }
    // This figure is not in kGladiators, so it gets a portrait but no still picture and no
    // emblems.
    webp("ordel-reference/gladiator-main.webp", portrait({"main", {140, 140, 140}, {90, 30, 24}, {160, 30, 24}, {200, 160, 130}, 0}));

    for (const Gladiator& g : kGladiators) {
        const std::string kind = g.kind;
        webp("images/chars/" + kind + "/full_ordel.webp", portrait(g));
        webp("images/chars/" + kind + "/char.webp", stillPicture(g));
        // The emblems lie beside the gladiator's folder, not in it, as in
        // images/chars/versusstufe2.png.
        for (int tier = 1; tier <= 3; ++tier) png("images/chars/" + kind + "stufe" + std::to_string(tier) + ".png", tierEmblem(g, tier));
    }

    const Rgba iron{170, 172, 180}, bronze{205, 150, 80}, goldMetal{240, 200, 70}, red{170, 40, 30}, blue{40, 80, 170};
    webp("images/items/helm.webp", icon(0, iron, red));
    webp("images/items/brustpanzer.webp", icon(1, goldMetal, red));
    webp("images/items/schild.webp", icon(2, bronze, blue));
    webp("images/items/beinschienen.webp", icon(3, iron, bronze));
    webp("images/items/stiefel.webp", icon(4, {120, 80, 50}, bronze));
    webp("images/items/gladius.webp", icon(5, iron, bronze));
    webp("images/items/kriegsaxt.webp", icon(6, iron, bronze));
    webp("images/items/speer.webp", icon(7, iron, bronze));
    webp("images/items/dreizack.webp", icon(8, {180, 220, 220}, blue));
    webp("images/items/heiltrank.webp", icon(9, iron, {200, 30, 40}));
    webp("images/items/fackel.webp", icon(10, iron, bronze));
    // The market's auction tab and the depot's other items.
    webp("images/items/auktion.webp", icon(2, goldMetal, red));
    // Some items share a shape and differ only in colour: this one uses the trident's, the next
    // the potion's.
    webp("images/items/netz.webp", icon(8, {150, 130, 90}, bronze));
    webp("images/items/elixier.webp", icon(9, goldMetal, {240, 200, 40}));
    // 11 has no case in icon and so selects the rune.
    webp("images/abilities/blutrausch.webp", icon(11, goldMetal, red));

    const Image tin = alloyIngot({190, 215, 235}, {90, 120, 150});
    // Drawn once and written in both formats, so the two files show the same picture.
    png("images/items/alloys/tin2.png", tin);
    webp("images/items/alloys/tin2.webp", tin);
    png("images/items/alloys/gift.png", alloyIngot({120, 230, 110}, {30, 110, 40}));
    webp("images/items/alloys/fire1.webp", alloyIngot({255, 120, 80}, {150, 30, 20}));
    webp("images/repair/repair.webp", forgeScene(true));
    webp("images/repair/repair2.webp", forgeScene(false));

    if (!ok) {
        std::fprintf(stderr, "could not write the camp pictures to %s\n", root.c_str());
        return 1;
    }
    return 0;
}
