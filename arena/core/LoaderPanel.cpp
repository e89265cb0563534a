// The loading card: logo, welcome, the gate scene with its rising portcullis,
// loading dots, icon row, lore, progress bar, status line and view toggle.
#include "arena/core/LoaderScreen.h"

#include "arena/core/LoaderPaint.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

using loader::rgb;
using loader::Stops;

namespace {

constexpr const char* kLogo = "assets/images/newlogo.webp";
constexpr const char* kGateBack = "assets/images/loader/eingangarena.webp";
constexpr const char* kPortcullis = "assets/images/loader/portcullis.svg";
constexpr const char* kGateArch = "assets/images/loader/eingang.png";
constexpr const char* kIcons[3] = {"assets/images/items/silber.webp", "assets/images/items/gold.webp",
                                   "assets/images/items/jackpot.webp"};
constexpr const char* kViews[3] = {"Auto", "Desktop", "Tablet"};

// Moves y down one step per line and leaves it below the last one, so the caller can keep stacking
// from there; an empty list leaves y unchanged. Widths come from the font active now, so the
// caller has to push its font first. The shadow goes down before the text, one pixel right and
// below, so the text covers all but its edge.
void centredLines(ImDrawList* dl, const std::vector<std::string>& lines, float cx, float& y, float step, ImU32 colour,
                  bool shadow) {
    for (const std::string& line : lines) {
        const float x = cx - textWidth(line) * 0.5f;
        if (shadow) drawText(dl, ImVec2(x + 1.0f, y + 1.0f), IM_COL32(0, 0, 0, 200), line);
        drawText(dl, ImVec2(x, y), colour, line);
        y += step;
    }
}

}  // namespace

// Lays the card out from top to bottom in one pass, with y or a value derived from it carrying the
// next free position. Sizes are design pixels times s, and the wide parts are also capped by a
// share of w so that a narrow card still holds them. Besides drawing, it handles clicks on the
// view buttons.
float LoaderScreen::drawLoadingPanel(ImDrawList* dl, ImVec2 topLeft, float w) {
    const float s = contentScale();
    const float cx = topLeft.x + w * 0.5f;

    // With s = 1 and w = 400 the share wins: 0.78 * 400 = 312 instead of 340. The height follows
    // from the texture's height-to-width ratio, so the logo isn't distorted.
    const float logoW = std::min(340.0f * s, 0.78f * w);
    const float logoH = logoW * loader::textureAspect(kLogo, 0.42f);
    const float logoTop = topLeft.y + 18.0f * s;
    drawImage(dl, assetPath(kLogo), ImVec2(cx - logoW * 0.5f, logoTop), ImVec2(cx + logoW * 0.5f, logoTop + logoH));
    float y = logoTop + logoH + 8.0f * s;

    pushUiFont(13.0f, false);
    centredLines(dl, loader::wrapText(welcomeText, w), cx, y, 18.85f * s, loader::pack(rgb(240, 230, 208)), true);
    popFont();

    y += 14.0f * s;
    // The gate is square, so this one side length is also the height by which the dots below it
    // move down.
    const float gate = std::min(380.0f * s, 0.88f * w);
    drawGate(dl, ImVec2(cx - gate * 0.5f, y), gate);

    // Four dots in a travelling wave, each 0.15 s behind its left neighbour, every 1.2 s.
    const float dots = y + gate + 8.0f * s;
    const double elapsed = nowSeconds() - startTime;
    for (int i = 0; i < 4; ++i) {
        double u = std::fmod(elapsed - 0.15 * i, 1.2);
        // fmod keeps the sign of its first argument, so the later dots start with a negative
        // phase. At 0.15 s the last dot has 0.15 - 0.45 = -0.30, which becomes 0.90 here and 0.75
        // after the division.
        if (u < 0.0) u += 1.2;
        u /= 1.2;
        // Folds the phase into a triangle that is 0 at both ends and 1 in the middle, so the wave
        // has no jump where it repeats. A phase of 0.75 gives 2 * 0.25 = 0.5.
        const auto p = static_cast<float>(2.0 * std::min(u, 1.0 - u));
        const float v = loader::cubicBezierEase(0.42f, 0.0f, 0.58f, 1.0f, p);
        // v blends from a faint cream (240, 230, 208, alpha 0.25) to full gold (212, 175, 55,
        // alpha 1).
        const ImVec4 colour((240.0f - 28.0f * v) / 255.0f, (230.0f - 55.0f * v) / 255.0f,
                            (208.0f - 153.0f * v) / 255.0f, 0.25f + 0.75f * v);
        // The centres fall at -21, -7, 7 and 21 times s around cx, which keeps the row symmetric.
        // The radius swells from 85 to 100 percent of 3.5 * s.
        dl->AddCircleFilled(ImVec2(cx - 24.5f * s + 3.5f * s + 14.0f * s * static_cast<float>(i), dots + 5.0f * s),
                            3.5f * s * (0.85f + 0.15f * v), loader::pack(colour), 16);
    }

    // Crate, silver, gold, jackpot: 52 wide, 70 apart, the row centred.
    const float rowTop = dots + 22.0f * s;
    // Returns a reference, so the three fixed paths are static strings that outlive the call. Slot
    // 0 is the crate, whose path the loader reply can replace, hence the shift by one for the
    // others.
    auto iconPath = [this](int i) -> const std::string& {
        static const std::string fixed[3] = {kIcons[0], kIcons[1], kIcons[2]};
        return i == 0 ? crateIcon : fixed[i - 1];
    };
    // Heights are collected in a pass of their own because the tallest icon must be known before
    // any of them can be centred vertically.
    float heights[4];
    float rowHeight = 0.0f;
    for (int i = 0; i < 4; ++i) {
        heights[i] = 52.0f * s * loader::textureAspect(iconPath(i), 1.0f);
        rowHeight = std::max(rowHeight, heights[i]);
    }
    for (int i = 0; i < 4; ++i) {
        // Three steps of 70 plus one icon of 52 make 262, so the row starts half of that, 131,
        // left of the centre.
        const ImVec2 min(cx - 131.0f * s + 70.0f * s * static_cast<float>(i), rowTop + (rowHeight - heights[i]) * 0.5f);
        drawImage(dl, assetPath(iconPath(i)), min, ImVec2(min.x + 52.0f * s, min.y + heights[i]));
    }

    y = rowTop + rowHeight + 10.0f * s;
    pushUiFont(12.0f, false);
    centredLines(dl, loader::wrapText(loreText, w - 12.0f * s), cx, y, 18.6f * s, loader::pack(rgb(201, 184, 150)),
                 false);
    popFont();
    y += 10.0f * s;

    const float bar = std::min(420.0f * s, 0.88f * w);
    const ImVec2 barMin(cx - bar * 0.5f, y), barMax(cx + bar * 0.5f, y + 6.0f * s);
    dl->AddRectFilled(barMin, barMax, IM_COL32(0, 0, 0, 140), 4.0f * s);
    dl->AddRect(barMin, barMax, loader::pack(rgb(122, 94, 26, 0.4f)), 4.0f * s, 0, 1.0f);
    // progressShown is a percentage. The 2 pixels taken off leave one on each side for the
    // outline: a 420 pixel bar at 50 percent gets a fill of 209.
    const float fill = (bar - 2.0f) * progressShown / 100.0f;
    if (fill > 0.5f) {
        const ImVec2 clipMin(barMin.x + 1.0f, barMin.y + 1.0f), clipMax(barMin.x + 1.0f + fill, barMax.y - 1.0f);
        dl->PushClipRect(clipMin, clipMax, true);
        // A multi-colour rectangle blends only between its corners, so three colour stops need two
        // rectangles that meet in gold at the middle. Both are sized from the fill, not the bar,
        // so the pale end stays at the leading edge as it grows.
        const float mid = clipMin.x + fill * 0.5f;
        const ImU32 dark = loader::pack(rgb(107, 78, 18)), gold = loader::pack(rgb(212, 175, 55)),
                    pale = loader::pack(rgb(240, 216, 120));
        // The corner colours go clockwise from the upper left; equal first and last colours, and
        // equal middle ones, make the blend purely horizontal.
        dl->AddRectFilledMultiColor(clipMin, ImVec2(mid, clipMax.y), dark, gold, gold, dark);
        dl->AddRectFilledMultiColor(ImVec2(mid, clipMin.y), clipMax, gold, pale, pale, gold);
        dl->PopClipRect();
    }

    y = barMin.y + 12.0f * s;
    pushUiFont(10.0f, false);
    // An error outranks both the progress text and the finished state, in wording as well as
    // colour, and stays until refreshEntryGrant clears errorText.
    const bool failed = !errorText.empty();
    // Upper-casing comes before the measuring below, since the capitals have other widths and the
    // line would sit off centre otherwise.
    const std::string status = toUpperUtf8(failed ? errorText : statusText);
    const ImU32 statusColour = failed     ? loader::pack(rgb(255, 138, 128))
                               : complete ? loader::pack(rgb(143, 212, 160))
                                          : loader::pack(rgb(201, 184, 150, 0.75f));
    loader::drawSpacedText(
        dl, ImVec2(cx - loader::spacedTextWidth(status, 0.8f) * 0.5f, y + (16.0f * s - fontSize()) * 0.5f),
        statusColour, status, 0.8f);
    popFont();

    // "Ansicht:" and three view buttons; the choice only changes which one is lit.
    const float toggleTop = y + 16.0f * s + 10.0f * s;
    pushUiFont(10.0f, false);
    const float bh = fontSize() + 8.0f * s + 2.0f;
    float buttonWidths[3];
    // The sum takes one gap before each button and none after the last, matching how x advances
    // below, so label and buttons are centred as one group.
    float total = textWidth("Ansicht:");
    for (int i = 0; i < 3; ++i) {
        buttonWidths[i] = textWidth(kViews[i]) + 20.0f * s + 2.0f;
        total += buttonWidths[i] + 4.0f * s;
    }
    const float start = cx - total * 0.5f;
    drawText(dl, ImVec2(start, toggleTop + (bh - fontSize()) * 0.5f), loader::pack(rgb(201, 184, 150, 0.75f)),
             "Ansicht:");
    float x = start + textWidth("Ansicht:") + 4.0f * s;
    for (int i = 0; i < 3; ++i) {
        const ImVec2 min(x, toggleTop), max(x + buttonWidths[i], toggleTop + bh);
        bool hovered = false;
        // The click is evaluated before the colours are picked, so the pressed button is already
        // drawn as selected in the same frame.
        if (invisibleButtonAt(kViews[i], min, ImVec2(buttonWidths[i], bh), &hovered, true)) deviceChoice = i;
        const bool selected = deviceChoice == i;
        const ImU32 fillColour = selected ? loader::pack(rgb(212, 175, 55, 0.22f)) : IM_COL32(0, 0, 0, 102);
        const ImU32 outline = selected  ? loader::pack(rgb(212, 175, 55))
                              : hovered ? loader::pack(rgb(122, 94, 26, 0.8f))
                                        : loader::pack(rgb(122, 94, 26, 0.45f));
        dl->AddRectFilled(min, max, fillColour, 3.0f * s);
        dl->AddRect(min, max, outline, 3.0f * s, 0, 1.0f);
        drawTextCentered(dl, min, max, selected ? loader::pack(rgb(240, 216, 120)) : loader::pack(rgb(201, 184, 150)),
                         kViews[i]);
        x += buttonWidths[i] + 4.0f * s;
    }
    popFont();
    // Measured from the top edge and including the 16 * s margin below the buttons; the value is
    // in scaled pixels.
    return toggleTop + bh + 16.0f * s - topLeft.y;
}

// Paints strictly from back to front: glow, background picture, portcullis, gladiator, arch,
// optional paint, outline. The figure therefore stands before the portcullis but behind the arch,
// and changing the order changes what hides what.
void LoaderScreen::drawGate(ImDrawList* dl, ImVec2 p, float g) {
    const float s = contentScale();
    const ImVec2 end(p.x + g, p.y + g);
    const Stops glow = {{0.0f, loader::hexColor(colorInner, rgb(26, 20, 16))},
                        {0.58f, loader::hexColor(colorMid, rgb(16, 12, 9))},
                        {1.0f, loader::hexColor(colorOuter, rgb(10, 8, 6))}};

    dl->PushClipRect(p, end, true);
    // Position and size of the glow are percentages of the gate's side: with g = 380 the default
    // position 50 / 42 lies 190 right of and 159.6 below the corner.
    loader::radial(dl, p, end, ImVec2(p.x + g * gradPosX / 100.0f, p.y + g * gradPosY / 100.0f), g * gradSizeW / 100.0f,
                   g * gradSizeH / 100.0f, glow, 32, 1.0f);
    drawImageCover(dl, assetPath(kGateBack), p, end);
    // gateLift is a percentage too. At 100 the picture has moved up by a whole side and is
    // entirely outside the clip rectangle. Both corners move together, so it slides without being
    // stretched.
    const float lift = gateLift / 100.0f * g;
    drawImageCover(dl, assetPath(kPortcullis), ImVec2(p.x, p.y - lift), ImVec2(end.x, end.y - lift));

    const std::string modelPath = idleModel.empty() ? std::string() : assetPath(idleModel);
    if (!modelPath.empty()) {
        const std::shared_ptr<gfx::Model> model = gfx::getModel(modelPath);
        // A model that is still loading is simply left out of this frame. Its bounds and animation
        // length are read only once it is ready.
        if (model->ready()) {
            // The insets can be negative. The default bottom of -9.5 puts the viewport's lower
            // edge 36.1 pixels below a 380 pixel gate, where the clip rectangle cuts it off.
            const float left = p.x + g * charLeft / 100.0f, top = p.y + g * charTop / 100.0f;
            const float right = end.x - g * charRight / 100.0f, bottom = end.y - g * charBottom / 100.0f;
            gfx::SceneSetup setup;
            // The insets come from the reply and may add up to more than the gate, which makes
            // width or height zero or negative. The two lower limits keep the projection from
            // dividing by such a value.
            const float aspect = std::max((right - left) / std::max(bottom - top, 1.0f), 0.1f);
            setup.projection = glm::perspective(glm::radians(48.0f), aspect, 0.1f, 50.0f);
            setup.view =
                glm::lookAt(glm::vec3(0.0f, 0.82f, -2.85f), glm::vec3(0.0f, 0.06f, 0.48f), glm::vec3(0.0f, 1.0f, 0.0f));
            setup.ambient = gfx::hexToLinear(0xFFF8EE, 1.45f);
            setup.lights = {{glm::normalize(glm::vec3(0.5f, 2.6f, 3.8f)), gfx::hexToLinear(0xFFF0D0, 2.2f)},
                            {glm::normalize(glm::vec3(-1.4f, 2.0f, -2.2f)), gfx::hexToLinear(0xFFE4B8, 1.1f)},
                            {glm::normalize(glm::vec3(0.9f, 1.1f, -3.2f)), gfx::hexToLinear(0xFFC878, 0.9f)}};
            const glm::mat4 transform = loader::gateModelTransform(model->boundsMin(), model->boundsMax(), charTargetH,
                                                                   trainingTier, charModelY, charModelZ);
            const float length = model->animationLength();
            // Loops the animation: 6 s into a 2.5 s clip gives 1.0 s. A clip of length 0 stays at
            // time 0, because fmod by zero would give NaN.
            const float time =
                length > 0.0f ? static_cast<float>(std::fmod(nowSeconds() - startTime, static_cast<double>(length)))
                              : 0.0f;
            gfx::beginScene(gateScene, setup, ImVec2(left, top), ImVec2(right, bottom));
            // The layer holds a bare pointer, which the shared_ptr above keeps valid through this
            // call.
            gfx::drawModel(gateScene, model, transform, {gfx::AnimLayer{model.get(), time, 1.0f, false}},
                           glm::vec4(1.0f), glm::vec3(0.0f));
            gfx::endScene(gateScene, dl);
        }
    }

    drawImageCover(dl, assetPath(kGateArch), p, end);
    if (!paintUrl.empty()) drawImageCover(dl, assetPath(paintUrl), p, end);
    dl->PopClipRect();
    // Red, green and blue are stored as 0 to 255 and divided here, while alpha already runs from 0
    // to 1. Drawn after the clip is lifted, so the outline lies over all the layers.
    dl->AddRect(p, end, loader::pack(ImVec4(borderR / 255.0f, borderG / 255.0f, borderB / 255.0f, borderA)), 2.0f * s,
                0, 1.0f);
}
