// The loading screen's frame: flow and smoothing, layout scale, the dark red
// backdrop with its embers, and the gilded card that holds the loading panel
// or the brief.
#include "arena/core/LoaderScreen.h"

#include "app/App.h"
#include "arena/core/LoaderPaint.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

using loader::rgb;
using loader::Stops;

namespace {

constexpr const char* kBriefModel = "assets/models/neu/neu_idle.glb";
// Seconds between completeTime and the switch from the loading panel to the brief.
constexpr double kBriefDelay = 3.0;

// One period of the backdrop's stripes: two red peaks at 0.20 and 0.60 on black. It is black at
// both ends, so neighbouring periods join without a seam. Positions must ascend, because
// drawBackdrop paints one band between each stop and the next.
const Stops& stripeStops() {
    static const Stops stops = {{0.00f, rgb(0, 0, 0)},  {0.04f, rgb(21, 2, 2)}, {0.12f, rgb(53, 4, 4)},
                                {0.20f, rgb(85, 7, 7)}, {0.28f, rgb(53, 4, 4)}, {0.36f, rgb(21, 2, 2)},
                                {0.40f, rgb(0, 0, 0)},  {0.44f, rgb(21, 2, 2)}, {0.52f, rgb(53, 4, 4)},
                                {0.60f, rgb(85, 7, 7)}, {0.68f, rgb(53, 4, 4)}, {0.76f, rgb(21, 2, 2)},
                                {0.80f, rgb(0, 0, 0)},  {1.00f, rgb(0, 0, 0)}};
    return stops;
}

// ImGui takes the corner colours clockwise from the upper left, so the left colour goes first and
// last.
void fillGradientH(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 left, ImU32 right) {
    dl->AddRectFilledMultiColor(min, max, left, right, right, left);
}

}  // namespace

// Flow state is advanced first, then the scale is set, then painting runs from back to front. The
// scale has to come before the backdrop and embers, since both read contentScale().
void LoaderScreen::draw(float dt) {
    setUiApp(app);  // asset paths map under this App's root
    pollData();
    pollPreload();
    updateEmbers(dt);

    const float target = loader::progressTarget(complete, static_cast<int32_t>(bootAssets.size()), doneCount);
    // Closes a share of the remaining gap per frame: at dt 0.016 that is 20%, so a bar at 0 with
    // target 50 moves to 10. The cap of 1 makes a long frame land on the target instead of
    // overshooting.
    progressShown += (target - progressShown) * std::min(dt / 0.08f, 1.0f);
    // Same smoothing, a little slower, towards 1.08 times the target: 54 for a target of 50, 108
    // when complete.
    gateLift += (std::min(target * 1.08f, 108.0f) - gateLift) * std::min(dt / 0.11f, 1.0f);

    const double now = nowSeconds();
    // The briefShown test lets this block run once, so briefStart stays fixed as the start of the
    // brief's fade-in time.
    if (complete && !briefShown && now - completeTime >= kBriefDelay) {
        briefShown = true;
        briefStart = now;
        gfx::getModel(assetPath(kBriefModel));  // starts loading the brief's gladiator
    }

    // The window backend reports keys by GLFW key code.
    if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, true)) app.requestScreen(ScreenId::MainFrame);

    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const float W = screen.x, H = screen.y;
    // cardHeight was measured while painting an earlier frame, so a change in the panel's content
    // reaches the scale and the card one frame later.
    const float s = loader::layoutScale(H, cardHeight, briefShown);
    setContentScale(s);

    // Without padding or border the window covers the display exactly. Both style variables stay
    // pushed until the PopStyleVar(2) after End.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(screen);
    ImGui::Begin("##loader", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    drawBackdrop(dl, screen);
    drawEmbers(dl, screen);

    // The width cap is 96% of the display, written in unscaled units. At 1920 x 1080 the scale is
    // about 1.143, so the loading card is about 823 pixels wide, well below the cap of 1843.
    const float cw = s * std::min(briefShown ? 500.0f : 720.0f, W / s * 0.96f);
    // layoutScale does not shrink the brief's card, so its height is capped here. At a height of
    // 400 the scale is 0.5, and 860 units would take 430 pixels; the cap gives 376.
    const float ch = briefShown ? s * std::min(860.0f, H / s * 0.94f) : s * cardHeight;
    const float left = std::floor((W - cw) * 0.5f), top = std::floor((H - ch) * 0.5f);
    const float right = left + cw, bottom = top + ch;

    // Twelve overlapping translucent rings: a soft shadow below the card.
    for (int i = 0; i < 12; ++i) {
        // Each ring reaches 4 units further out than the one before. Where all twelve overlap,
        // alpha 18 builds up to about 58% black, thinning to a single faint layer at the rim.
        const float grow = 4.0f * s * static_cast<float>(i);
        dl->AddRectFilled(ImVec2(left - grow, top + 14.0f * s - grow), ImVec2(right + grow, bottom + 14.0f * s + grow),
                          IM_COL32(0, 0, 0, 18), 4.0f * s + grow);
    }
    // The gilt starts 3 units further in, so this colour remains visible as a thin outer edge.
    dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), loader::pack(rgb(90, 64, 16)));

    static const Stops gilt = {{0.00f, rgb(160, 128, 72)}, {0.18f, rgb(212, 184, 120)}, {0.42f, rgb(232, 213, 168)},
                               {0.68f, rgb(201, 168, 98)}, {0.88f, rgb(139, 104, 48)},  {1.00f, rgb(106, 80, 32)}};
    static const Stops sheen = {{0.0f, rgb(255, 248, 220, 0.15f)},
                                {0.18f, rgb(0, 0, 0, 0.0f)},
                                {0.82f, rgb(0, 0, 0, 0.0f)},
                                {1.0f, rgb(80, 50, 20, 0.2f)}};
    const ImVec2 frameMin(left + 3.0f * s, top + 3.0f * s), frameMax(right - 3.0f * s, bottom - 3.0f * s);
    loader::linearDeg(dl, frameMin, frameMax, 135.0f, gilt, 24);
    loader::fillVerticalStops(dl, frameMin, frameMax, sheen, 1.0f);

    // The gap between frame and panel is what shows of the gilt.
    const float inset = (briefShown ? 8.0f : 10.0f) * s;
    const ImVec2 panelMin(frameMin.x + inset, frameMin.y + inset), panelMax(frameMax.x - inset, frameMax.y - inset);
    if (briefShown) {
        dl->AddRectFilled(panelMin, panelMax, loader::pack(rgb(18, 4, 4)));
        // Runs from 0 to 1 over 0.55 seconds; in the frame of the switch now equals briefStart, so
        // it begins at exactly 0.
        drawBrief(dl, panelMin, panelMax, static_cast<float>(std::min((now - briefStart) / 0.55, 1.0)));
    } else {
        static const Stops depth = {{0.0f, rgb(26, 8, 8)}, {0.45f, rgb(13, 4, 4)}, {1.0f, rgb(18, 6, 6)}};
        static const Stops glow = {{0.0f, rgb(80, 20, 20, 0.35f)}, {0.55f, rgb(0, 0, 0, 0.0f)}};
        const float pw = panelMax.x - panelMin.x, ph = panelMax.y - panelMin.y;
        loader::fillVerticalStops(dl, panelMin, panelMax, depth, 1.0f);
        // Centred on the middle of the top edge. The glow is transparent from 0.55 of the radii
        // on, so it reaches about half the panel's width to either side and a third of its height
        // down.
        loader::radial(dl, panelMin, panelMax, ImVec2(panelMin.x + pw * 0.5f, panelMin.y), 0.9f * pw, 0.6f * ph, glow,
                       32, 1.0f);
        // Ten nested outlines darken the panel's rim, their alpha falling from 14 to 1. The stroke
        // width equals the step between them, so they leave no gaps.
        for (int i = 0; i < 10; ++i) {
            const float d = 2.8f * s * static_cast<float>(i);
            dl->AddRect(ImVec2(panelMin.x + d, panelMin.y + d), ImVec2(panelMax.x - d, panelMax.y - d),
                        IM_COL32(0, 0, 0, (140 - 14 * i) / 10), 0.0f, 0, 2.8f * s);
        }
        const float used = drawLoadingPanel(dl, ImVec2(panelMin.x + 18.0f * s, panelMin.y), pw - 36.0f * s);
        // Stored unscaled, so it stays valid when the scale changes. The 26 units are the frame's
        // 3 and the inset's 10 on both sides: content of 400 units is raised to 480 and gives a
        // card of 506.
        cardHeight = std::max(used / s, 480.0f) + 26.0f;
    }

    ImGui::End();
    ImGui::PopStyleVar(2);
}

void LoaderScreen::drawBackdrop(ImDrawList* dl, ImVec2 screen) {
    const float W = screen.x, H = screen.y, s = contentScale();
    dl->AddRectFilled(ImVec2(0.0f, 0.0f), screen, loader::pack(rgb(11, 2, 2)));

    const Stops& stops = stripeStops();
    const float period = 320.0f * s;
    // With a period of 0, x0 would not advance and the loop would not end.
    if (period > 0.0f)
        for (float x0 = 0.0f; x0 < W; x0 += period)
            for (size_t i = 0; i + 1 < stops.size(); ++i) {
                const float a = x0 + period * stops[i].pos, b = x0 + period * stops[i + 1].pos;
                if (a < b)
                    fillGradientH(dl, ImVec2(a, 0.0f), ImVec2(b, H), loader::pack(stops[i].colour),
                                  loader::pack(stops[i + 1].colour));
            }

    static const Stops vignette = {{0.0f, rgb(139, 10, 10, 0.4f)}, {0.85f, rgb(0, 0, 0, 0.8f)}};
    // The distance from the centre to the lower corners, the farthest points: about 1222 pixels at
    // 1920 x 1080. The last stop at 0.85 therefore lies inside the screen, and those corners get
    // the full darkness.
    const float r = std::sqrt((0.7f * H) * (0.7f * H) + (0.5f * W) * (0.5f * W));
    loader::radial(dl, ImVec2(0.0f, 0.0f), screen, ImVec2(0.5f * W, 0.3f * H), r, r, vignette, 64, 1.0f);
}

// Positions are shares of the display and velocities are unscaled units, so live embers follow a
// resize; drawEmbers converts both.
void LoaderScreen::spawnEmber() {
    Ember e;
    // The draws go in this order: kind, x, y, vx, vy, size, life.
    const float k = random01();
    // Kind 1 is drawn as a streak, 2 as a bright spark and 0 as a dimmer one.
    e.kind = k > 0.88f ? 2 : k > 0.58f ? 1 : 0;
    e.x = random01();
    e.y = 0.62f + 0.38f * random01();
    e.vx = (random01() - 0.5f) * 90.0f;
    // Negative is upwards, as y grows downwards: the full rise is between 55 and 190 units.
    e.vy = -(135.0f * random01() + 55.0f);
    e.size = 2.0f + 4.5f * random01();
    e.life = 1.4f + 2.8f * random01();
    e.age = 0.0f;
    embers.push_back(e);
}

// Ageing and removal come before spawning, so a new ember is first drawn at age 0.
void LoaderScreen::updateEmbers(float dt) {
    for (Ember& e : embers) e.age += dt;
    embers.erase(std::remove_if(embers.begin(), embers.end(), [](const Ember& e) { return e.age >= e.life; }),
                 embers.end());
    // The timer is reset rather than added to, so one call starts at most one burst, however long
    // the frame was.
    emberTimer -= dt;
    if (emberTimer <= 0.0f) {
        const int burst = std::uniform_int_distribution<int>(1, 5)(rng);
        for (int i = 0; i < burst; ++i) spawnEmber();
        emberTimer = 0.42f + 0.48f * random01();
    }
}

void LoaderScreen::drawEmbers(ImDrawList* dl, ImVec2 screen) {
    const float s = contentScale();
    static const Stops brightCore = {{0.0f, rgb(255, 255, 255)},
                                     {0.25f, rgb(255, 208, 96)},
                                     {0.55f, rgb(255, 85, 0)},
                                     {0.85f, rgb(255, 85, 0, 0.0f)}};
    static const Stops glowCore = {{0.0f, rgb(255, 248, 200)},
                                   {0.38f, rgb(255, 170, 48)},
                                   {0.72f, rgb(255, 70, 0, 0.45f)},
                                   {1.0f, rgb(255, 70, 0, 0.0f)}};
    for (const Ember& e : embers) {
        // Eased age over 2.2 seconds, which drives position, brightness and size together. An
        // ember with a longer life stays at g = 1, where the envelope is 0 and it is skipped.
        const float g = loader::cubicBezierEase(0.0f, 0.0f, 0.58f, 1.0f, std::min(e.age / 2.2f, 1.0f));
        // Rises to 1 at g = 0.1, sinks to 0.8 at 0.65, then fades to 0 at 1. The pieces meet at
        // their borders, so brightness does not jump.
        const float envelope = g < 0.1f    ? g / 0.1f
                               : g < 0.65f ? 1.0f - (g - 0.1f) / 0.55f * 0.2f
                                           : (1.0f - (g - 0.65f) / 0.35f) * 0.8f;
        const float u = 0.45f * envelope;
        if (u <= 0.002f) continue;
        const float t = 0.35f - 0.25f * g;
        const ImVec2 p(screen.x * e.x + g * e.vx * s, screen.y * e.y + g * e.vy * s);

        if (e.kind == 1) {
            const float half = s * t, length = 10.0f * s * t;
            const float top = p.y - length * 0.5f, split = top + 0.45f * length, bottom = p.y + length * 0.5f;
            // The transparent end keeps the yellow of the split, so the tip fades without
            // darkening; both halves share the split's colour, which hides the join.
            fillGradientV(dl, ImVec2(p.x - half, top), ImVec2(p.x + half, split), loader::pack(rgb(255, 210, 90, 0.0f)),
                          loader::pack(rgb(255, 210, 90, 0.85f * u)));
            fillGradientV(dl, ImVec2(p.x - half, split), ImVec2(p.x + half, bottom),
                          loader::pack(rgb(255, 210, 90, 0.85f * u)), loader::pack(rgb(255, 90, 10, 0.95f * u)));
            continue;
        }

        const bool bright = e.kind == 2;
        const float c = e.size * s * 0.5f * t;
        const int haloGreen = bright ? 140 : 100;
        const float strength = bright ? 0.95f : 0.55f;
        const float reach = bright ? 22.0f : 12.0f;
        const ImVec4 inner = bright ? rgb(255, 204, 68) : rgb(255, 119, 0);
        const float innerReach = (bright ? 10.0f : 5.0f) * s * t;
        // Discs run from large to small and add up, so the halo is densest around the core.
        for (int k = 6; k >= 1; --k) {
            const float f = static_cast<float>(k) / 6.0f;
            dl->AddCircleFilled(p, c + f * reach * s * t,
                                loader::pack(rgb(255, haloGreen, 0, strength * u * 0.18f * (1.0f - 0.7f * f))), 20);
        }
        for (int k = 4; k >= 1; --k) {
            const float q = 0.25f * static_cast<float>(k);
            dl->AddCircleFilled(p, c + q * innerReach,
                                loader::pack(ImVec4(inner.x, inner.y, inner.z, 0.22f * u * (1.0f - 0.6f * q))), 20);
        }
        const Stops& core = bright ? brightCore : glowCore;
        // Large discs first: each smaller one covers the middle of the last with the colour for
        // its own radius, forming a radial gradient.
        for (int k = 8; k >= 1; --k) {
            const float f = static_cast<float>(k) / 8.0f;
            ImVec4 colour = loader::sampleStops(core, f);
            colour.w *= u;
            dl->AddCircleFilled(p, f * c, loader::pack(colour), 16);
        }
    }
}
