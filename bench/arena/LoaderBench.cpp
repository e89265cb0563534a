// CPU time of one loading-screen frame at 1920 x 1080, headless (new frame,
// LoaderScreen::draw, Render; no GPU): the backdrop with its 64 x 64 vignette
// grid, 30 embers, the gilded card with its grids, the gate with its glow grid
// and pictures, the dots, icons, texts and the progress bar at 40 %. Beside it
// the same grids and shapes emitted with bare ImDrawList code. Targets: at most
// 1.3x the bare frame and under 1 ms.
#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "bench/support/HeadlessUi.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Picture {
    const char* path;
    int w, h;
};
// The order is fixed by bareFrame, which draws by index: 0 is the logo, 1 to 3 are the layers of
// the gate, 4 to 7 the icons. The count must stay at 8, the size of Bench::ids and the bound of
// the loop that fills it.
const Picture pictures[] = {
    {"assets/images/newlogo.webp", 550, 150},          {"assets/images/loader/eingangarena.webp", 512, 512},
    {"assets/images/loader/portcullis.svg", 512, 512}, {"assets/images/loader/eingang.png", 512, 512},
    {"assets/images/items/kiste.webp", 128, 128},      {"assets/images/items/silber.webp", 128, 128},
    {"assets/images/items/gold.webp", 128, 128},       {"assets/images/items/jackpot.webp", 128, 128},
};

// The screen is built from *app, so the app is declared first and destroyed last.
struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<LoaderScreen> screen;
    ImTextureID ids[8] = {};
};

Bench& bench() {
    static Bench b = [] {
        Bench out;
        ClientConfig config;
        config.public_root = "/bench";
        // Http is not initialised here, so the loader request tries no transfer; it is dropped below.
        config.api_base = "http://127.0.0.1/bench/";
        // The context and the texture backend are set up before the app, the textures and the
        // screen are made, and the order should be kept.
        benchui::createHeadlessContext(config);
        setTextureBackend(&benchui::noGpu);
        out.app = std::make_unique<App>(config);
        setUiApp(*out.app);
        for (int i = 0; i < 8; ++i) {
            // Four bytes per pixel, all 200, so the pictures are grey and slightly transparent. A
            // 512 x 512 picture takes 1,048,576 bytes.
            std::vector<uint8_t> px(static_cast<size_t>(pictures[i].w) * static_cast<size_t>(pictures[i].h) * 4, 200);
            out.ids[i] = setNamedTexture(assetPath(pictures[i].path), px.data(), pictures[i].w, pictures[i].h).id;
        }
        // Set before the screen is constructed, so that its constructor already sees the fixed
        // times.
        LoaderScreen::setClocks([] { return 100.0; }, [] { return int64_t{1'700'000'000}; });
        out.screen = std::make_unique<LoaderScreen>(*out.app, 0);
        LoaderScreen& s = *out.screen;
        // Mid-preload with nothing left to poll: five assets, two done.
        s.loaderRequest.reset();
        s.bootAssets = {"a", "b", "c", "d", "e"};
        // Two of five assets is 40 percent, the value given to progressShown below, so the bar
        // already stands at its goal. The bare frame fills 0.4 of its bar to match.
        s.doneCount = 2;
        s.progressShown = 40.0f;
        // Matches the 0.432 of the gate's height by which bareFrame raises its portcullis.
        s.gateLift = 43.2f;
        s.loreText =
            "in denen nur die Tapfersten bestehen. Sammle Silber, Gold und Ruhm und kehre lebend ins Lager zurueck.";
        s.statusText = "Lade Asset 2 / 5";
        // Starts from an empty list, so there are exactly thirty embers whatever the constructor
        // left. bareFrame walks this same list, which gives both benchmarks the same positions,
        // sizes and kinds.
        s.embers.clear();
        for (int i = 0; i < 30; ++i) s.spawnEmber();
        for (LoaderScreen::Ember& e : s.embers) {
            e.life = 10.0f;
            e.age = 0.8f;
        }
        s.emberTimer = 1e9f;
        return out;
    }();
    return b;
}

// Frame time 0: the embers, the bar and the portcullis stay as they are.
void loaderFrame(LoaderScreen& screen) {
    ImGui::NewFrame();
    screen.draw(0.0f);
    ImGui::Render();
}

// ---- The bare frame

struct BareStop {
    // Colour components run from 0 to 1, as ImVec4 colours do in ImGui. A stop array must be
    // sorted by rising pos for mix() to work.
    float pos;
    ImVec4 c;
};

// Finds the first stop at or beyond t and blends it with the one before; outside the range the end
// colours hold. With the vignette stops 0 and 0.85, t = 0.425 gives k = 0.5 and an alpha of 0.6,
// halfway between 0.4 and 0.8. Needs at least one stop.
ImVec4 mix(const BareStop* stops, int n, float t) {
    if (t <= stops[0].pos) return stops[0].c;
    for (int i = 1; i < n; ++i)
        if (t <= stops[i].pos) {
            const float k = (t - stops[i - 1].pos) / std::max(stops[i].pos - stops[i - 1].pos, 1e-6f);
            const ImVec4 &a = stops[i - 1].c, &b = stops[i].c;
            return ImVec4(a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k, a.w + (b.w - a.w) * k);
        }
    return stops[n - 1].c;
}

// Red, green and blue are given as 0 to 255, but alpha is already a fraction from 0 to 1. Nothing
// is clamped here.
ImVec4 c255(int r, int g, int b, float a = 1.0f) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a);
}

// Fills the rectangle a..b with n x n cells, calling colour(x, y) once per corner and leaving the
// blend inside a cell to the rasteriser. For n = 64 that makes 4,225 vertices and 24,576 indices.
// With 16-bit indices n may not exceed 255, as 256 x 256 vertices use up the whole range.
template <class F>
void grid(ImDrawList* dl, ImVec2 a, ImVec2 b, int n, F colour) {
    // Takes the index count first, then the vertex count. The loops below must write exactly these
    // amounts, or the draw command covers entries that were never set.
    dl->PrimReserve(n * n * 6, (n + 1) * (n + 1));
    // The white texel of the font atlas leaves the vertex colour unchanged, so the grid needs no
    // texture switch.
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    // Must be read after PrimReserve, which may restart the numbering at 0, and before the first
    // PrimWriteVtx, which moves it on.
    const auto base = static_cast<unsigned>(dl->_VtxCurrentIdx);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = a.x + (b.x - a.x) * static_cast<float>(i) / static_cast<float>(n);
            const float y = a.y + (b.y - a.y) * static_cast<float>(j) / static_cast<float>(n);
            dl->PrimWriteVtx(ImVec2(x, y), uv, ImGui::ColorConvertFloat4ToU32(colour(x, y)));
        }
    const auto w = static_cast<unsigned>(n + 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The upper left corner of cell (i, j), with w vertices to a row. For n = 64, cell i =
            // 2, j = 1 gives base + 67, and its two triangles are 67, 68, 133 and 67, 133, 132
            // from the base.
            const unsigned k = base + static_cast<unsigned>(j) * w + static_cast<unsigned>(i);
            for (unsigned v : {k, k + 1, k + w + 1, k, k + w + 1, k + w}) dl->PrimWriteIdx(static_cast<ImDrawIdx>(v));
        }
}

// Measures the distance from c in units of rx and ry, so 1 lies on the ellipse with those radii,
// and looks it up in the stops. N is deduced from the array, so the stop count cannot be passed
// wrongly.
template <int N>
void radialGrid(ImDrawList* dl, ImVec2 a, ImVec2 b, ImVec2 c, float rx, float ry, const BareStop (&stops)[N], int n,
                float alpha) {
    grid(dl, a, b, n, [&](float x, float y) {
        const float u = (x - c.x) / rx, v = (y - c.y) / ry;
        ImVec4 col = mix(stops, N, std::sqrt(u * u + v * v));
        col.w *= alpha;
        return col;
    });
}

// Paints from back to front in a single window. It reads the embers and texture ids from the
// shared Bench, so that must be built first.
void bareFrame(const Bench& b) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::Begin("##bare", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The layout lengths multiplied by s are meant for a height of 945. At 1080 the factor is 8/7,
    // about 1.143, so a card width of 720 becomes about 823.
    const float s = 1080.0f / 945.0f, W = 1920, H = 1080;

    // Backdrop: fill, stripes, vignette grid.
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(11, 2, 2, 255));
    static const float pos[14] = {0,     0.04f, 0.12f, 0.20f, 0.28f, 0.36f, 0.40f,
                                  0.44f, 0.52f, 0.60f, 0.68f, 0.76f, 0.80f, 1.0f};
    static const ImU32 cols[14] = {IM_COL32(0, 0, 0, 255),  IM_COL32(21, 2, 2, 255), IM_COL32(53, 4, 4, 255),
                                   IM_COL32(85, 7, 7, 255), IM_COL32(53, 4, 4, 255), IM_COL32(21, 2, 2, 255),
                                   IM_COL32(0, 0, 0, 255),  IM_COL32(21, 2, 2, 255), IM_COL32(53, 4, 4, 255),
                                   IM_COL32(85, 7, 7, 255), IM_COL32(53, 4, 4, 255), IM_COL32(21, 2, 2, 255),
                                   IM_COL32(0, 0, 0, 255),  IM_COL32(0, 0, 0, 255)};
    // A stripe period is about 366 pixels, so six start within 1920 and the last is clipped at the
    // right edge. Fourteen stops make 13 bands each, 78 rectangles in all.
    const float period = 320 * s;
    for (float x0 = 0; x0 < W; x0 += period)
        for (int k = 0; k < 13; ++k)
            dl->AddRectFilledMultiColor(ImVec2(x0 + period * pos[k], 0), ImVec2(x0 + period * pos[k + 1], H), cols[k],
                                        cols[k + 1], cols[k + 1], cols[k]);
    static const BareStop vignette[2] = {{0, c255(139, 10, 10, 0.4f)}, {0.85f, c255(0, 0, 0, 0.8f)}};
    // The distance from the vignette's centre, at half the width and 0.3 of the height, to a lower
    // corner: the root of 756 squared plus 960 squared, about 1222. The farthest corners thus land
    // at t = 1, past the last stop at 0.85.
    const float r = std::sqrt(0.49f * H * H + 0.25f * W * W);
    radialGrid(dl, ImVec2(0, 0), ImVec2(W, H), ImVec2(0.5f * W, 0.3f * H), r, r, vignette, 64, 1.0f);

    // The same thirty embers: streaks as two gradient rectangles, glows as 6 halo, 4 inner and 8 core circles.
    for (const LoaderScreen::Ember& e : b.screen->embers) {
        const ImVec2 p(W * e.x + 0.3f * e.vx * s, H * e.y + 0.3f * e.vy * s);
        const float t = 0.28f, c = e.size * s * 0.5f * t;
        if (e.kind == 1) {
            // With s * t = 0.32 the streak is 0.64 wide and 3.2 long. Its two rectangles meet just
            // above the middle in the same colour, so no seam shows.
            const float half = s * t, l = 10 * s * t;
            dl->AddRectFilledMultiColor(ImVec2(p.x - half, p.y - l / 2), ImVec2(p.x + half, p.y - 0.05f * l), 0, 0,
                                        IM_COL32(255, 210, 90, 90), IM_COL32(255, 210, 90, 90));
            dl->AddRectFilledMultiColor(ImVec2(p.x - half, p.y - 0.05f * l), ImVec2(p.x + half, p.y + l / 2),
                                        IM_COL32(255, 210, 90, 90), IM_COL32(255, 210, 90, 90),
                                        IM_COL32(255, 90, 10, 100), IM_COL32(255, 90, 10, 100));
            continue;
        }
        // The circles overlap, so their low alphas add up towards the centre and form a glow. Kind
        // 2 reaches 22 * 0.32, about 7 pixels beyond the core, the others about 3.8.
        const float reach = e.kind == 2 ? 22.0f : 12.0f;
        for (int k = 6; k >= 1; --k)
            dl->AddCircleFilled(p, c + static_cast<float>(k) / 6.0f * reach * s * t, IM_COL32(255, 140, 0, 10), 20);
        for (int k = 4; k >= 1; --k)
            dl->AddCircleFilled(p, c + 0.25f * static_cast<float>(k) * 5 * s * t, IM_COL32(255, 204, 68, 20), 20);
        for (int k = 8; k >= 1; --k)
            dl->AddCircleFilled(p, static_cast<float>(k) / 8.0f * c, IM_COL32(255, 208, 96, 60), 16);
    }

    // The card: shadow rings, base, gilded frame grid and sheen, panel, glow grid, vignette.
    const float cw = 720 * s, ch = 760 * s, left = std::floor((W - cw) / 2), top = std::floor((H - ch) / 2);
    // Twelve stacked rectangles, each about 4.6 pixels larger on every side than the last. Near
    // the card all of them overlap and the shadow is darkest; further out fewer do. The shift of
    // 14 * s moves the shadow down by 16 pixels.
    for (int i = 0; i < 12; ++i) {
        const float g = 4 * s * static_cast<float>(i);
        dl->AddRectFilled(ImVec2(left - g, top + 14 * s - g), ImVec2(left + cw + g, top + ch + 14 * s + g),
                          IM_COL32(0, 0, 0, 18), 4 * s + g);
    }
    dl->AddRectFilled(ImVec2(left, top), ImVec2(left + cw, top + ch), IM_COL32(90, 64, 16, 255));
    const ImVec2 fa(left + 3 * s, top + 3 * s), fb(left + cw - 3 * s, top + ch - 3 * s);
    static const BareStop gilt[6] = {{0, c255(160, 128, 72)},      {0.18f, c255(212, 184, 120)},
                                     {0.42f, c255(232, 213, 168)}, {0.68f, c255(201, 168, 98)},
                                     {0.88f, c255(139, 104, 48)},  {1, c255(106, 80, 32)}};
    // A diagonal gradient: len is the frame's extent along the 45 degree direction. Projecting a
    // point from the middle m, dividing by len and adding 0.5 gives 0 at the upper left corner and
    // 1 at the lower right.
    const float d = 0.7071f, len = (fb.x - fa.x + fb.y - fa.y) * d;
    const ImVec2 m((fa.x + fb.x) / 2, (fa.y + fb.y) / 2);
    grid(dl, fa, fb, 24, [&](float x, float y) { return mix(gilt, 6, ((x - m.x) * d + (y - m.y) * d) / len + 0.5f); });
    const float fh = fb.y - fa.y;
    dl->AddRectFilledMultiColor(fa, ImVec2(fb.x, fa.y + 0.18f * fh), IM_COL32(255, 248, 220, 38),
                                IM_COL32(255, 248, 220, 38), 0, 0);
    dl->AddRectFilledMultiColor(ImVec2(fa.x, fa.y + 0.18f * fh), ImVec2(fb.x, fa.y + 0.82f * fh), 0, 0, 0, 0);
    dl->AddRectFilledMultiColor(ImVec2(fa.x, fa.y + 0.82f * fh), fb, 0, 0, IM_COL32(80, 50, 20, 51),
                                IM_COL32(80, 50, 20, 51));
    const ImVec2 pa(fa.x + 10 * s, fa.y + 10 * s), pb(fb.x - 10 * s, fb.y - 10 * s);
    const float ph = pb.y - pa.y, pw = pb.x - pa.x;
    dl->AddRectFilledMultiColor(pa, ImVec2(pb.x, pa.y + 0.45f * ph), IM_COL32(26, 8, 8, 255), IM_COL32(26, 8, 8, 255),
                                IM_COL32(13, 4, 4, 255), IM_COL32(13, 4, 4, 255));
    dl->AddRectFilledMultiColor(ImVec2(pa.x, pa.y + 0.45f * ph), pb, IM_COL32(13, 4, 4, 255), IM_COL32(13, 4, 4, 255),
                                IM_COL32(18, 6, 6, 255), IM_COL32(18, 6, 6, 255));
    static const BareStop glow[2] = {{0, c255(80, 20, 20, 0.35f)}, {0.55f, c255(0, 0, 0, 0)}};
    // Centred on the panel's top edge. The stops reach zero alpha at 0.55, so the glow ends 0.55 *
    // 0.6 = 0.33 of the panel's height below that edge.
    radialGrid(dl, pa, pb, ImVec2(pa.x + pw / 2, pa.y), 0.9f * pw, 0.6f * ph, glow, 32, 1.0f);
    for (int i = 0; i < 10; ++i) {
        const float g = 2.8f * s * static_cast<float>(i);
        // Step and thickness are both 3.2 pixels, so the outlines join without gaps. The integer
        // division gives alphas of 14, 12, 11, 9 and so on down to 1 for the innermost.
        dl->AddRect(ImVec2(pa.x + g, pa.y + g), ImVec2(pb.x - g, pb.y - g), IM_COL32(0, 0, 0, (140 - 14 * i) / 10), 0,
                    0, 2.8f * s);
    }

    // Logo, welcome, the gate (glow grid, three pictures, outline), dots, icons, lore.
    const float cx = pa.x + pw / 2;
    // From here y is the top of the next item, and each section adds its own height and gap.
    // Changing one of these steps moves everything below it.
    float y = pa.y + 18 * s;
    dl->AddImage(b.ids[0], ImVec2(cx - 170 * s, y), ImVec2(cx + 170 * s, y + 93 * s));
    y += 101 * s;
    ImFont* font = ImGui::GetFont();
    dl->AddText(font, 13 * s, ImVec2(cx - 200, y + 1), IM_COL32(0, 0, 0, 200),
                "Willkommen, Gladiator, in einer Welt voller Arenen,");
    dl->AddText(font, 13 * s, ImVec2(cx - 201, y), IM_COL32(240, 230, 208, 255),
                "Willkommen, Gladiator, in einer Welt voller Arenen,");
    y += 33 * s;
    const float g = 380 * s;
    const ImVec2 ga(cx - g / 2, y), gb(cx + g / 2, y + g);
    // The raised portcullis sticks out about 188 pixels above the gate, and this clip cuts that
    // part off. The matching PopClipRect must come before the outline and the rest of the card.
    dl->PushClipRect(ga, gb, true);
    static const BareStop gate[3] = {{0, c255(58, 36, 20)}, {0.58f, c255(28, 18, 10)}, {1, c255(10, 8, 6)}};
    radialGrid(dl, ga, gb, ImVec2(ga.x + 0.5f * g, ga.y + 0.42f * g), 0.88f * g, 0.72f * g, gate, 32, 1.0f);
    dl->AddImage(b.ids[1], ga, gb);
    dl->AddImage(b.ids[2], ImVec2(ga.x, ga.y - 0.432f * g), ImVec2(gb.x, gb.y - 0.432f * g));
    dl->AddImage(b.ids[3], ga, gb);
    dl->PopClipRect();
    dl->AddRect(ga, gb, IM_COL32(212, 175, 55, 115), 2 * s, 0, 1);
    y += g + 8 * s;
    for (int i = 0; i < 4; ++i)
        dl->AddCircleFilled(ImVec2(cx - 21 * s + 14 * s * static_cast<float>(i), y + 5 * s), 3.5f * s,
                            IM_COL32(230, 200, 150, 200), 16);
    y += 22 * s;
    // Icons 52 wide at steps of 70 span -131 to 131 around cx before scaling, so the row is
    // centred.
    for (int i = 0; i < 4; ++i)
        dl->AddImage(b.ids[4 + i], ImVec2(cx - 131 * s + 70 * s * static_cast<float>(i), y),
                     ImVec2(cx - 79 * s + 70 * s * static_cast<float>(i), y + 52 * s));
    y += 62 * s;
    dl->AddText(font, 12 * s, ImVec2(cx - 300, y), IM_COL32(201, 184, 150, 255),
                "in denen nur die Tapfersten bestehen. Sammle Silber,");
    dl->AddText(font, 12 * s, ImVec2(cx - 280, y + 18.6f * s), IM_COL32(201, 184, 150, 255),
                "Gold und Ruhm und kehre lebend ins Lager zurueck.");
    y += 47 * s;

    // The bar at 40 %, the status line glyph by glyph, the view toggle.
    const float bw = 420 * s;
    dl->AddRectFilled(ImVec2(cx - bw / 2, y), ImVec2(cx + bw / 2, y + 6 * s), IM_COL32(0, 0, 0, 140), 4 * s);
    dl->AddRect(ImVec2(cx - bw / 2, y), ImVec2(cx + bw / 2, y + 6 * s), IM_COL32(122, 94, 26, 102), 4 * s, 0, 1);
    // The track is 480 wide. Less a pixel of border on either side, 40 percent of it is 191.2,
    // filled as two gradients that meet in one colour.
    const float f = (bw - 2) * 0.4f, x0 = cx - bw / 2 + 1;
    dl->PushClipRect(ImVec2(x0, y + 1), ImVec2(x0 + f, y + 6 * s - 1), true);
    dl->AddRectFilledMultiColor(ImVec2(x0, y + 1), ImVec2(x0 + f / 2, y + 6 * s - 1), IM_COL32(107, 78, 18, 255),
                                IM_COL32(212, 175, 55, 255), IM_COL32(212, 175, 55, 255), IM_COL32(107, 78, 18, 255));
    dl->AddRectFilledMultiColor(ImVec2(x0 + f / 2, y + 1), ImVec2(x0 + f, y + 6 * s - 1), IM_COL32(212, 175, 55, 255),
                                IM_COL32(240, 216, 120, 255), IM_COL32(240, 216, 120, 255),
                                IM_COL32(212, 175, 55, 255));
    dl->PopClipRect();
    y += 12 * s;
    const char* status = "LADE ASSET 2 / 5";
    float sx = cx - 60;
    for (const char* c = status; *c; ++c) {
        // Passing c and c + 1 draws one character per call, which allows the extra letter spacing.
        // It works by bytes, so the status must stay plain ASCII.
        dl->AddText(font, 10 * s, ImVec2(sx, y), IM_COL32(201, 184, 150, 191), c, c + 1);
        // Scales the advance from the font's own size to 10 * s and adds the spacing. An advance
        // of 7 in a 13 pixel font becomes about 6.15 + 0.91 = 7.07.
        sx += font->GetCharAdvance(static_cast<ImWchar>(*c)) * 10 * s / font->FontSize + 0.8f * s;
    }
    y += 26 * s;
    const char* views[3] = {"Auto", "Desktop", "Tablet"};
    float vx = cx - 120;
    dl->AddText(font, 10 * s, ImVec2(vx, y + 4), IM_COL32(201, 184, 150, 191), "Ansicht:");
    vx += 50;
    for (int i = 0; i < 3; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(vx, y));
        // The label doubles as the ImGui id, so the three labels must differ. Buttons 60 wide at
        // steps of 64 leave a gap of 4 pixels.
        ImGui::InvisibleButton(views[i], ImVec2(60, 22));
        dl->AddRectFilled(ImVec2(vx, y), ImVec2(vx + 60, y + 22), IM_COL32(0, 0, 0, 102), 3 * s);
        dl->AddRect(ImVec2(vx, y), ImVec2(vx + 60, y + 22), IM_COL32(122, 94, 26, 115), 3 * s, 0, 1);
        dl->AddText(font, 10 * s, ImVec2(vx + 10, y + 4), IM_COL32(201, 184, 150, 255), views[i]);
        vx += 64;
    }
    ImGui::End();
    ImGui::Render();
}

void BM_LoaderFrame(benchmark::State& state) {
    Bench& b = bench();
    loaderFrame(*b.screen);  // the card's measured height settles
    loaderFrame(*b.screen);
    for (auto _ : state) {
        loaderFrame(*b.screen);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // Taken from the last frame, whose draw data stays valid until the next NewFrame. Comparing it
    // with the bare frame's count shows whether both still emit a similar amount of geometry.
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_LoaderFrame)->Unit(benchmark::kMicrosecond);

// Needs no settling frames, since the positions in bareFrame come from constants and the fixed
// embers, not from an earlier frame.
void BM_BareDrawListFrame(benchmark::State& state) {
    const Bench& b = bench();
    for (auto _ : state) {
        bareFrame(b);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_BareDrawListFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
