// The built-in effect textures.
//
// Every formula runs in single precision in the order it is written, so the
// bytes are the same on every machine (this file is built without
// floating-point contraction). x is the column, y the row; u and v are pixel
// centres in [0, 1], X and Y the centred coordinates in [-1, 1].
#include "gfx/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gfx {

namespace {

// Computes RGBA images from arithmetic alone. A maker takes a transparent canvas from blank, then
// either visits the pixels through eachPixel, where a formula turns the position into a coverage
// and a colour, or stamps ellipses and pixel rows over one another. The result enters the image
// through write, which replaces the pixel, or through Image::blend, which takes a colour and an
// alpha. builtinTextureMaker maps a name to its maker without running it. No mutable state is
// shared, so the makers do not depend on the order of their calls.
constexpr float kPi = 3.1415925f;

// NaN counts as 0, so no formula can hand a NaN to an integer conversion.
float clamp01(float t) {
    // The negated test is what catches NaN: comparisons with NaN are false, so a plain t <= 0
    // would let it fall through and be returned.
    if (!(t > 0.0f)) return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

// Smoothstep: flat at both ends, sm(0.25) = 0.0625 * 2.5 = 0.15625. It does not clamp, and sm(2)
// is -4, so arguments must already lie in [0, 1].
float sm(float t) { return t * t * (3.0f - 2.0f * t); }

float hyp(float a, float b) { return std::sqrt(a * a + b * b); }

// Truncates instead of rounding: 0.5 gives 127, and only a fraction of 1 or more gives 255.
int byteOf(float fraction) { return static_cast<int>(clamp01(fraction) * 255.0f); }

// The zero fill makes the canvas transparent black, which is what a painter leaves behind wherever
// it returns early.
Image blank(int32_t width, int32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return image;
}

// Does no bounds check, so x and y must lie inside the image. The channels must be 0..255 already,
// because the casts wrap: 256 would be stored as 0.
void write(Image& image, int x, int y, int r, int g, int b, int a) {
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
    p[3] = static_cast<uint8_t>(a);
}

struct Pixel {
    int x, y;
    float u, v;  // pixel centres in [0, 1]
    float X, Y;  // centred, in [-1, 1]
};

// Sampling at pixel centres keeps u and v strictly between 0 and 1: in a 256-wide image column 0
// has u = 0.5 / 256 = 0.00195 and X = -0.996. With an even size no pixel falls exactly on X = 0 or
// Y = 0.
template <class Paint>
void eachPixel(Image& image, Paint paint) {
    const float w = static_cast<float>(image.width);
    const float h = static_cast<float>(image.height);
    for (int y = 0; y < image.height; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / h;
        for (int x = 0; x < image.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / w;
            paint(Pixel{x, y, u, v, 2.0f * u - 1.0f, 2.0f * v - 1.0f});
        }
    }
}

// A circle, in whatever coordinates its user measures: X and Y for the pool and the hit, u and v
// for the mist.
struct Droplet {
    float x, y, radius;
};

// f is a field that is positive inside the shape and 0 on its edge. A droplet offers radius minus
// distance, so one of radius 0.20 offers 0.20 at its centre, and the maximum merges it with the
// body without a seam.
template <size_t N>
float raiseByDroplets(float f, float X, float Y, const Droplet (&droplets)[N]) {
    for (const Droplet& d : droplets) f = std::max(f, d.radius - hyp(X - d.x, Y - d.y));
    return f;
}

// The rows and columns an ellipse and its one-pixel margin cover, inside the image.
struct Span {
    // Both ends are included; first > last means nothing to draw.
    int first, last;
};

// Centre 16 and radius 14 in a size of 64 give 1..31. An ellipse wholly outside gives an empty
// span: centre -10 and radius 2 give 0..-7, and the loops over it do not run.
Span spanOf(float centre, float radius, int size) {
    return {std::max(0, static_cast<int>(std::floor(centre - radius - 1.0f))),
            std::min(size - 1, static_cast<int>(std::ceil(centre + radius + 1.0f)))};
}

// Hands alphaOf the squared distance q, scaled so that the centre is 0 and the rim 1; pixels
// beyond the rim are left alone. Centres and radii are in pixels, and the radii must be above 0
// because they divide.
template <class Alpha>
void ellipse(Image& image, float cx, float cy, float rx, float ry, int r, int g, int b, Alpha alphaOf) {
    const Span rows = spanOf(cy, ry, image.height);
    const Span columns = spanOf(cx, rx, image.width);
    for (int y = rows.first; y <= rows.last; ++y) {
        for (int x = columns.first; x <= columns.last; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
            const float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            const float q = dx * dx + dy * dy;
            if (q > 1.0f) continue;
            image.blend(x, y, r, g, b, alphaOf(q));
        }
    }
}

// Opaque up to q = 0.8, about 89 % of the radius, then fading to 0 at the rim: q = 0.9 gives an
// alpha of 127.
void softEllipse(Image& image, float cx, float cy, float rx, float ry, int r, int g, int b) {
    ellipse(image, cx, cy, rx, ry, r, g, b, [](float q) { return static_cast<int>(clamp01((1.0f - q) / 0.2f) * 255.0f); });
}

// opacity is on the byte scale, 0..255, not a fraction, and is not clamped. The fade starts at q =
// 0.82, so opacity 235 at q = 0.91 gives 117.
void softEllipseAlpha(Image& image, float cx, float cy, float rx, float ry, int r, int g, int b, float opacity) {
    ellipse(image, cx, cy, rx, ry, r, g, b,
            [opacity](float q) { return static_cast<int>(opacity * clamp01((1.0f - q) / 0.18f)); });
}

// One tongue of flame: 1 on its core, falling to 0 at the half width.
float tongue(float u, float v, float p, float centre, float width, float start, float ramp) {
    // t climbs from 0 at v = start to 1 at start + ramp; the lower bound on ramp prevents a
    // division by zero.
    const float t = clamp01((v - start) / std::max(ramp, 0.0001f));
    // Below start the tongue keeps 5 % of its width, so it begins as a thin thread instead of
    // appearing abruptly.
    const float hw = p * width * (0.05f + 0.95f * sm(t));
    // With hw = 0.1 the core reaches 0.042 from the centre line, the value is one half at 0.071
    // and 0 from 0.1 on.
    const float k = clamp01((std::fabs(u - centre) - 0.42f * hw) / std::max(hw - 0.42f * hw, 0.0001f));
    return 1.0f - sm(k);
}

// Works out the same widening p and the same sideways sway as makeBrandBlaze, so a tongue made
// here bends along with the outer ones.
float flameTongue(float u, float v, float cx, float w, float s) {
    const float p = std::pow(std::max(v, 0.001f), 0.58f);
    // (s + 0.28f) - s is not the same as 0.28f: the rounding of the sum stays in the result, and
    // shortening the expression can change the bytes.
    return tongue(u, v, p, cx + 0.035f * std::sin(5.2f * v), w, s, (s + 0.28f) - s);
}

// floor() as an int; values beyond int's range (never reached by the textures) are held at its ends.
int floorToInt(float value) {
    const float f = std::floor(value);
    // NaN is the one value that differs from itself; it must be caught before the cast, whose
    // result would be undefined.
    if (!(f == f)) return 0;
    if (f <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    // 2147483520 is the largest float below 2^31. Comparing with int's maximum would round that up
    // to 2^31, which does not fit an int. It also leaves room for the ix + 1 and iy + 1 in
    // latticeNoise.
    if (f >= 2147483520.0f) return 2147483520;
    return static_cast<int>(f);
}

// Hashes a lattice point to one of 256 levels in [0, 1]. Unsigned arithmetic makes the overflow
// well defined and lets negative coordinates wrap. (0, 0) gives 0; (1, 0) gives 194 / 255, about
// 0.76.
float latticeValue(int i, int j) {
    uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u;
    h = ((h ^ (h >> 13)) * 97u) & 255u;
    return static_cast<float>(h) / 255.0f;
}

}  // namespace

// Blends the four surrounding lattice values. Passing the fractions through sm flattens the slope
// at lattice lines, so no creases show between cells. At (0.5, 0) the corners 0 and 194 / 255 mix
// half and half to about 0.38.
float latticeNoise(float x, float y) {
    const int ix = floorToInt(x);
    const int iy = floorToInt(y);
    const float fx = clamp01(x - static_cast<float>(ix));
    const float fy = clamp01(y - static_cast<float>(iy));
    const float a = latticeValue(ix, iy);
    const float b = latticeValue(ix + 1, iy);
    const float c = latticeValue(ix, iy + 1);
    const float d = latticeValue(ix + 1, iy + 1);
    const float s = sm(fx);
    const float t = sm(fy);
    // Bilinear interpolation multiplied out: s = t = 1 leaves exactly d in real arithmetic. The
    // order of terms decides the rounding, so regrouping them can alter pixels.
    return a + (b - a) * s + (c - a) * t + (a - b - c + d) * s * t;
}

// The sum is not normalised and can exceed 1, so callers clamp or leave headroom.
float valueNoise(float x, float y) {
    float sum = 0.0f;
    float frequency = 1.0f;
    float amplitude = 0.55f;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * latticeNoise(frequency * x, frequency * y);
        // A factor that is not a whole number keeps the octaves' lattice lines from lining up,
        // which would show as a grid.
        frequency *= 2.07f;
        amplitude *= 0.5f;
    }
    return sum;
}

Image makeBloodPool() {
    Image image = blank(256, 256);
    static const Droplet droplets[] = {{0.34f, -0.16f, 0.20f}, {-0.30f, 0.22f, 0.16f}, {0.06f, 0.40f, 0.13f},
                                       {-0.46f, -0.10f, 0.09f}, {0.22f, 0.28f, 0.07f}, {-0.12f, -0.46f, 0.06f}};
    eachPixel(image, [&](const Pixel& p) {
        const float theta = std::atan2(p.Y, p.X);
        const float nw = valueNoise(5.5f * p.X + 1.7f, 5.5f * p.Y + 0.4f);
        // Noise read along a circle, and sines of whole multiples of theta, return to the same
        // value after a full turn. Reading the noise by theta itself would leave a seam where
        // atan2 jumps from pi to -pi.
        const float nr = valueNoise(2.6f * std::cos(theta) + 4.0f, 2.6f * std::sin(theta));
        // The terms before hyp are the pool's radius in this direction; subtracting the distance
        // gives the depth inside the edge, negative outside.
        float f = 0.16f * nr + 0.58f + 0.1f * std::sin(3.0f * theta) + 0.05f * std::sin(8.0f * theta + 1.4f) - hyp(p.X, p.Y);
        f = raiseByDroplets(f, p.X, p.Y, droplets);
        f = f + 0.04f * (nw - 0.5f);
        // The edge is 0.09 wide: a depth of 0.045 gives a = 0.5.
        const float a = clamp01(f / 0.09f);
        if (a < 0.015f) return;
        // Depth for shading, full from f = 0.3125 inwards. It darkens the middle and raises the
        // opacity from 150 towards 240.
        const float d = clamp01(3.2f * f);
        const float ng = valueNoise(14.0f * p.X + 2.0f, 14.0f * p.Y);
        const float gx = p.X - 0.08f;
        const float gy = p.Y + 0.04f;
        // A soft gleam around X = 0.08, Y = -0.04; the factor d keeps it off the rim.
        const float e = std::exp(-10.0f * (gx * gx + gy * gy)) * d;
        const int red = std::min(255, static_cast<int>(88.0f * (1.0f - d) + 36.0f + 14.0f * ng) + static_cast<int>(28.0f * e));
        const int green = std::min(255, static_cast<int>(12.0f * (1.0f - d) + 4.0f + 4.0f * ng) + static_cast<int>(6.0f * e));
        const int blue = static_cast<int>(8.0f * (1.0f - d) + 5.0f);
        image.blend(p.x, p.y, red, green, blue, static_cast<int>(sm(a) * (90.0f * d + 150.0f)));
    });
    return image;
}

Image makeBloodHit() {
    Image image = blank(256, 256);
    static const Droplet droplets[] = {{0.46f, -0.12f, 0.08f}, {-0.40f, 0.22f, 0.06f}, {0.08f, 0.50f, 0.045f},
                                       {-0.18f, -0.42f, 0.04f}, {0.55f, 0.28f, 0.035f}, {-0.52f, -0.16f, 0.03f}};
    eachPixel(image, [&](const Pixel& p) {
        const float theta = std::atan2(p.Y, p.X);
        const float n = valueNoise(3.4f * std::cos(theta) + 2.0f, 3.4f * std::sin(theta) + 1.2f);
        // Five arms from sin(5 theta), shifted by the noise so that they are uneven. The bracket
        // runs from 0.34 to 0.62 before the noise scales it, and the 11-fold sine adds small
        // teeth.
        float f = ((0.5f * std::sin(4.0f * n + 5.0f * theta) + 0.5f) * 0.28f + 0.34f) * (0.25f * n + 0.75f) +
                  0.06f * std::sin(11.0f * theta) - hyp(p.X, p.Y);
        f = raiseByDroplets(f, p.X, p.Y, droplets);
        const float a = clamp01(f / 0.07f);
        if (a < 0.02f) return;
        // 1 at the rim and 0 from a depth of 0.2, so the red falls from 142 at the edge to 52
        // inside.
        const float s = 1.0f - clamp01(5.0f * f);
        image.blend(p.x, p.y, static_cast<int>(90.0f * s + 52.0f), static_cast<int>(16.0f * s + 6.0f), 8,
                    static_cast<int>(sm(a) * 230.0f));
    });
    return image;
}

Image makeBloodMist() {
    Image image = blank(128, 128);
    static const Droplet blobs[] = {{0.50f, 0.48f, 0.22f}, {0.30f, 0.62f, 0.09f},  {0.68f, 0.36f, 0.07f},
                                    {0.42f, 0.28f, 0.045f}, {0.74f, 0.66f, 0.04f}, {0.22f, 0.34f, 0.03f}};
    eachPixel(image, [&](const Pixel& p) {
        float coverage = 0.0f;
        float shade = 0.0f;
        for (const Droplet& blob : blobs) {
            // Distance in units of the blob's radius: 0 at its centre, 1 at its rim.
            const float q = hyp((p.u - blob.x) / blob.radius, (p.v - blob.y) / blob.radius);
            const float c = sm(clamp01(1.0f - q));
            // Taking the maximum instead of a sum keeps overlapping blobs at 1 or less, so the
            // alpha stays within 220.
            coverage = std::max(coverage, c);
            shade = std::max(shade, c * clamp01(1.2f - q));
        }
        if (coverage < 0.02f) return;
        image.blend(p.x, p.y, static_cast<int>(70.0f * (1.0f - shade) + 70.0f), static_cast<int>(14.0f * (1.0f - shade) + 8.0f),
                    10, static_cast<int>(220.0f * coverage));
    });
    return image;
}

Image makeBloodDrop() {
    Image image = blank(96, 256);
    eachPixel(image, [&](const Pixel& p) {
        const float h = p.u - 0.5f;
        const float v = p.v;
        // Position along the tail: 0 at v = 0.1, 1 at v = 0.88.
        const float t = clamp01((v - 0.1f) / 0.78f);
        const float n = latticeNoise(8.0f * h, 6.0f * v);
        const float hv = (v - 0.2f) / 0.075f;
        const float hh = h / 0.145f;
        // Distance from the round head, an ellipse centred on v = 0.2, with 1 on its rim.
        const float r = std::sqrt(hv * hv + hh * hh);
        // 4 switches the tail off outside its rows: any q of 1.1 or more gives no coverage, so
        // there only the head can show.
        float a = 4.0f;
        if (v >= 0.16f && v <= 0.9f) {
            // Sideways distance in units of the tail's half width, which shrinks as t grows and
            // wobbles with the noise. The lower bound of 0.01 keeps the divisor above 0.
            a = std::fabs(h) /
                std::max((0.14f * std::sin(2.0f * n + 19.0f * t) + 0.86f) * (0.155f * std::pow(1.0f - t, 0.55f) + 0.018f), 0.01f);
        }
        // The smaller distance wins, joining head and tail into one outline; both are scaled so
        // that 1 is the edge.
        const float q = std::min(a, r);
        const float c = sm(1.0f - clamp01((q - 0.55f) / 0.55f));
        if (c < 0.02f) return;
        // 0 in the core up to q = 0.15 and growing outwards, which makes the rim brighter than the
        // middle.
        const float m = 1.0f - clamp01(1.15f - q);
        const float ev = v - 0.19f;
        const float eh = h + 0.03f;
        const float e = std::exp(-(220.0f * (ev * ev) + 90.0f * (eh * eh)));
        const float w = valueNoise(22.0f * h + 3.0f, 14.0f * v);
        const int red = std::min(255, static_cast<int>(16.0f * w + 78.0f * m + 58.0f) + static_cast<int>(70.0f * e));
        const int green = std::min(255, static_cast<int>(10.0f * m + 6.0f) + static_cast<int>(18.0f * e));
        const int blue = std::min(255, static_cast<int>(8.0f * m + 7.0f) + static_cast<int>(14.0f * e));
        image.blend(p.x, p.y, red, green, blue, static_cast<int>(235.0f * c));
    });
    return image;
}

Image makeBrandBlaze() {
    Image image = blank(512, 768);
    eachPixel(image, [&](const Pixel& px) {
        const float u = px.u;
        const float v = px.v;
        // Leaves a transparent border, so the flame cannot be cut off visibly at the image's edge.
        if (u < 0.06f || u > 0.94f || v < 0.04f || v > 0.96f) return;
        // Widens the tongues with v, quickly at first: v = 0.25 already gives about 0.45.
        const float p = std::pow(std::max(v, 0.001f), 0.58f);
        const float o = 0.035f * std::sin(5.2f * v);
        // The ramps are (start + 0.28) - start as single precision gives them.
        const float main = tongue(u, v, p, 0.5f + o, 0.34f, 0.04f, 0.28f);
        const float left = tongue(u, v, p, 0.38f + o, 0.16f, 0.22f, 0.28f);
        const float right = tongue(u, v, p, 0.64f + o, 0.15f, 0.30f, 0.28000003f);
        // The side tongues are held to 0.72 and 0.62 of full strength, so they stay fainter than
        // the main one.
        const float m = std::max(std::max(main, 0.72f * left), 0.62f * right);
        if (m <= 0.004f) return;
        // A narrow inner tongue that adds no shape of its own; it only raises the heat along the
        // middle.
        const float k = flameTongue(u, v, 0.5f, 0.13f, 0.38f);
        // Heat picks the colour: 0 is nearly pure red, 0.5 gives green 136 and blue 57, and 1 is
        // close to white.
        const float heat = clamp01(std::pow(v, 0.75f) * (0.78f * k + 0.22f) + 0.35f * k);
        // Two overlapping ramps, over v = 0.05..0.28 and 0.04..0.20, fade the flame in at its
        // low-v end.
        const float alpha = std::min(0.9f, std::max(0.0f, (0.18f + 0.82f * sm(clamp01((v - 0.05f) / 0.23f))) * m *
                                                             (0.2f + 0.8f * sm(clamp01((v - 0.04f) / 0.16f)))));
        write(image, px.x, px.y, 255, byteOf(0.93f * heat + 0.07f), byteOf(0.9f * (heat * heat)), byteOf(alpha));
    });
    return image;
}

Image makeBrandFlame() {
    Image image = blank(64, 128);
    eachPixel(image, [&](const Pixel& p) {
        const float t = clamp01((p.v - 0.02f) / 0.94f);
        // Half width of the flame at t: the sine closes it towards both ends, and 0.028 keeps a
        // thin line there. kPi lies just below pi, so the sine does not turn negative at t = 1.
        const float w = std::sin(std::pow(t, 0.62f) * kPi) * (0.3f * std::pow(t, 0.8f) + 0.09f) + 0.028f;
        const float d = std::fabs(p.u - 0.5f);
        const float edge = clamp01((w - d) / 0.04f);
        if (edge <= 0.001f) return;
        // Heat along the flame: 1 at t = 0, gone from t = 0.83 on. Together with c, the closeness
        // to the axis, it turns the colour from near white to dark red.
        const float k = clamp01(1.0f - 1.2f * t);
        const float c = clamp01(1.0f - d / std::max(w, 0.02f));
        const float green = std::min(1.0f, (k + 0.3f) * 0.45f * c + 0.78f * k + 0.16f);
        const float blue = std::min(1.0f, 0.7f * (c * c) * k + 0.82f * (k * k) + 0.015f);
        // Over the last 16 % of v the alpha drops to 30 %, not to 0.
        const float alpha = (0.78f * std::sin(kPi * t) + 0.22f) * edge * (0.3f + 0.7f * clamp01((1.0f - p.v) / 0.16f));
        write(image, p.x, p.y, 255, byteOf(green), byteOf(blue), byteOf(alpha));
    });
    return image;
}

Image makeBrandGlow() {
    Image image = blank(256, 256);
    eachPixel(image, [&](const Pixel& p) {
        const float g = clamp01(1.0f - 2.0f * hyp(p.u - 0.5f, p.v - 0.5f));
        // The colour is written even where the alpha is 0, so filtering between neighbouring
        // pixels does not pull in black. Halfway out g is 0.5, giving green 160 and alpha 54.
        write(image, p.x, p.y, 255, static_cast<int>(80.0f * g + 120.0f), 24, byteOf(0.85f * (g * g)));
    });
    return image;
}

Image makeBrandSmoke() {
    Image image = blank(256, 256);
    eachPixel(image, [&](const Pixel& p) {
        const float r = hyp(p.u - 0.5f, p.v - 0.5f);
        const float g = clamp01(1.0f - 2.0f * r);
        // Alpha is 140 for r = 0 and 26 at r = 0.25; from r = 0.5 on, corners included, g is 0.
        write(image, p.x, p.y, 78, 72, 66, byteOf((0.55f - 0.56f * r) * (g * g)));
    });
    return image;
}

Image makeGroundRing() {
    Image image = blank(256, 256);
    eachPixel(image, [&](const Pixel& p) {
        const float r = hyp(p.X, p.Y);
        // Solid from r = 0.78 to 0.96, fading inwards to 0.72 and outwards to 1. The divisors are
        // 0.78 - 0.72 and 1 - 0.96 in single precision; rounder numbers can change the bytes.
        const float c = (1.0f - sm(clamp01((r - 0.96f) / 0.04000002f))) * sm(clamp01((r - 0.72f) / 0.059999943f));
        if (c >= 0.01f) image.blend(p.x, p.y, 255, 255, 255, static_cast<int>(255.0f * c));
    });
    return image;
}

Image makeGroundSpike() {
    Image image = blank(128, 256);
    eachPixel(image, [&](const Pixel& p) {
        const float f = sm(clamp01(p.v / 0.06f));
        // Half width: nearly a point at v = 0, almost the full image at v = 1, where it is 0.48.
        const float w = 0.48f * std::pow(p.v, 0.85f);
        const float c = (1.0f - sm(clamp01((std::fabs(p.u - 0.5f) - (w - 0.02f)) / ((w + 0.015f) - (w - 0.02f))))) * f;
        if (c >= 0.01f) image.blend(p.x, p.y, 255, 255, 255, static_cast<int>(255.0f * c));
    });
    return image;
}

Image makePoisonBubble() {
    Image image = blank(64, 64);
    eachPixel(image, [&](const Pixel& p) {
        const float r = hyp(p.X, p.Y);
        const float body = 0.55f * sm(1.0f - clamp01((r - 0.15f) / 0.85f));
        const float ring = r - 0.72f;
        const float rim = 0.9f * std::exp(-40.0f * (ring * ring));
        // The faint filling and the bright rim at r = 0.72 are joined by the stronger of the two,
        // so they do not add up past 0.9.
        const float e = std::max(body, rim);
        if (e < 0.02f) return;
        const float f = clamp01(1.0f - 1.4f * r);
        image.blend(p.x, p.y, static_cast<int>(115.0f * f + 140.0f), 255, static_cast<int>(40.0f * f + 150.0f),
                    static_cast<int>(230.0f * e));
    });
    return image;
}

Image makeNetMesh() {
    Image image = blank(256, 256);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Distance to the nearest multiple of 32: y = 30 gives 2. As 256 is a multiple of 32,
            // the pattern continues across the image's edges when tiled.
            const int dy = std::min(y % 32, 32 - y % 32);
            const int dx = std::min(x % 32, 32 - x % 32);
            const bool odd = (x / 32 + y / 32) % 2 == 1;
            // In every other cell of a checkerboard the upright strand is thinner: at dx = 0 its
            // alpha is 158 instead of 240.
            const float s = 1.0f - clamp01((static_cast<float>(dx) + (odd ? 0.6f : 0.0f)) / 3.2f);
            if (s > 0.02f) image.blend(x, y, 92, 64, 36, static_cast<int>(240.0f * (s * s)));
            const float e = 1.0f - clamp01(static_cast<float>(dy) / 3.2f);
            if (e > 0.02f) image.blend(x, y, 168, 132, 78, static_cast<int>(240.0f * (e * e)));
            // Blended last, so the knots, 9 pixels square, cover both strands where they cross.
            if (dx < 5 && dy < 5) image.blend(x, y, 210, 176, 110, 230);
        }
    }
    return image;
}

Image makeWhipLash() {
    Image image = blank(512, 128);
    eachPixel(image, [&](const Pixel& p) {
        const float u = p.u;
        // Centre line of the lash, two waves of different length along u.
        const float c = 0.5f + 0.045f * std::sin(18.0f * u) + 0.03f * std::sin(7.0f * u);
        const float w = 0.085f * (1.0f - u) + 0.012f;
        const float q = std::fabs(p.v - c) / w;
        // Solid to 55 % of the half width, gone at 110 %, and faded in over the first 4 % of u.
        const float k = sm(1.0f - clamp01((q - 0.55f) / 0.55f)) * clamp01(u / 0.04f);
        if (k < 0.02f) return;
        const float qc = clamp01(q);
        image.blend(p.x, p.y, static_cast<int>(92.0f - 40.0f * qc + 30.0f * (1.0f - u)),
                    static_cast<int>(58.0f - 28.0f * qc + 12.0f * (1.0f - u)), static_cast<int>(28.0f - 12.0f * qc),
                    static_cast<int>(245.0f * k));
    });
    return image;
}

// Order is depth: each ellipse goes over those before it, so the light eye must follow the head
// and the pupil must follow the eye. Centres and radii are in pixels of the 64 x 40 canvas.
Image makeBirdFly() {
    Image image = blank(64, 40);
    softEllipse(image, 16.0f, 11.0f, 14.0f, 6.0f, 90, 70, 54);
    softEllipse(image, 16.0f, 25.0f, 13.0f, 5.0f, 58, 46, 36);
    softEllipse(image, 30.0f, 19.0f, 11.0f, 6.0f, 74, 58, 46);
    softEllipse(image, 42.0f, 16.0f, 5.0f, 4.6f, 90, 70, 54);
    softEllipse(image, 48.0f, 18.0f, 4.2f, 1.3f, 232, 150, 58);
    softEllipse(image, 43.4f, 15.0f, 1.1f, 1.1f, 255, 255, 255);
    softEllipse(image, 43.7f, 14.9f, 0.45f, 0.45f, 17, 17, 17);
    return image;
}

Image makeBrandBottle() {
    Image image = blank(64, 128);
    softEllipseAlpha(image, 32.0f, 96.0f, 18.0f, 26.0f, 92, 28, 12, 235.0f);
    softEllipseAlpha(image, 32.0f, 100.0f, 12.0f, 16.0f, 210, 72, 18, 180.0f);
    softEllipseAlpha(image, 26.0f, 90.0f, 4.0f, 14.0f, 255, 176, 110, 90.0f);
    for (int y = 58; y <= 78; ++y) {  // shoulder
        // The half width grows from 5 at y = 58, matching the neck's columns 27..37, to 17 at y =
        // 78, where it spans 15..49.
        const float e = static_cast<float>(y - 58) / 20.0f * 12.0f + 5.0f;
        for (int x = static_cast<int>(32.0f - e); x <= static_cast<int>(32.0f + e); ++x) image.blend(x, y, 110, 36, 14, 230);
    }
    for (int y = 40; y <= 62; ++y)  // neck
        for (int x = 27; x <= 37; ++x) image.blend(x, y, 122, 42, 16, 235);
    for (int y = 42; y <= 60; ++y)  // gleam
        for (int x = 28; x <= 30; ++x) image.blend(x, y, 230, 150, 90, 120);
    softEllipseAlpha(image, 32.0f, 36.0f, 7.0f, 6.0f, 196, 164, 106, 245.0f);
    softEllipseAlpha(image, 30.0f, 35.0f, 2.2f, 2.0f, 230, 206, 150, 160.0f);
    for (int y = 4; y <= 30; ++y) {  // wick flame
        const float b = static_cast<float>(y - 4) / 26.0f;
        // The flame's half width in pixels: 1.2 at its first row and about that again at its last,
        // wider between.
        const float w = std::sin(std::pow(b, 0.6f) * kPi) * (6.0f * b + 2.0f) + 1.2f;
        for (int x = static_cast<int>(32.0f - w); x <= static_cast<int>(32.0f + w); ++x) {
            const float q = std::fabs(static_cast<float>(x) - 32.0f) / std::max(w, 0.5f);
            const int alpha = static_cast<int>((1.0f - 0.35f * q) * 210.0f);
            if (alpha <= 0) continue;
            const float fade = 1.0f - b;
            // The cap is needed: on the axis at b = 0 the sum is 180 + 40 + 40 = 260, which does
            // not fit a byte.
            image.blend(x, y, 255, std::min(255, static_cast<int>(180.0f * fade + 40.0f + 40.0f * (1.0f - q))),
                        std::min(255, static_cast<int>(180.0f * (fade * fade))), alpha);
        }
    }
    return image;
}

BuiltinTextureMaker builtinTextureMaker(std::string_view name) {
    struct Entry {
        std::string_view name;
        BuiltinTextureMaker make;
    };
    static constexpr Entry table[] = {
        {":brand_flame", makeBrandFlame},   {":brand_blaze", makeBrandBlaze},     {":brand_smoke", makeBrandSmoke},
        {":brand_glow", makeBrandGlow},     {":brand_bottle", makeBrandBottle},   {":blood_drop", makeBloodDrop},
        {":blood_mist", makeBloodMist},     {":blood_hit", makeBloodHit},         {":blood_pool", makeBloodPool},
        {":ground_ring", makeGroundRing},   {":ground_spike", makeGroundSpike},   {":poison_bubble", makePoisonBubble},
        {":net_mesh", makeNetMesh},         {":whip_lash", makeWhipLash},         {":bird_fly", makeBirdFly},
    };
    // A linear search, so a new maker can be reached by name only once it has a row in the table.
    for (const Entry& entry : table)
        if (entry.name == name) return entry.make;
    return nullptr;
}

}  // namespace gfx
