// The brief panel that replaces the loading card: logo, title, six rows of
// controls with their drawn pictures, and the "ZUR ARENA" button, the only way
// on into the arena. The texts are German constants, shown as they stand.
#include "arena/core/LoaderScreen.h"

#include "arena/core/LoaderPaint.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

using loader::fadeColor;
using loader::pack;
using loader::rgb;
using loader::Stops;

namespace {

constexpr const char* kLogo = "assets/images/newlogo.webp";
constexpr const char* kMouse = "assets/images/loader/controls/icon_mouse.svg";
constexpr const char* kCrystal = "assets/images/loader/controls/icon_crystal_red.svg";
constexpr const char* kGuardBar = "assets/images/loader/controls/ui_guard_bar.svg";
constexpr const char* kMapScroll = "assets/images/loader/controls/icon_map_scroll.svg";
constexpr const char* kBriefModel = "assets/models/neu/neu_idle.glb";

// Draws (draw true) or only measures a row's picture with its left edge at x; returns its width.
using HintIcon = std::function<float(float x, bool draw)>;

// One line of instructions and the height of its picture. iconH is the least height of the row;
// wrapped text can make the row taller.
struct Row {
    const char* text;
    float iconH;  // unscaled
};

// The index decides which picture a row gets: drawBriefRows switches on it and treats rows 1 and 3
// separately, so reordering the texts means changing those cases too. Row 1 is 95 high because its
// caption starts 84 units below the top of the picture.
constexpr Row kRows[6] = {
    {"Du kannst dich mit der Tastatur oder der Maus bewegen", 38.0f},
    {"Angriff mit den STRG-Tasten links und rechts", 95.0f},
    {"Waffen wechseln mit den Tasten 1 bis 9", 26.0f},
    {"Spezialwaffe mit der Leertaste aktivieren", 26.0f},
    {"Schutzbalken durch Klick auf Reparieren auff\xC3\xBCllen", 26.0f},
    {"Leistung durch Klick auf Einstellungen optimieren", 32.0f},
};

// The width a key cap would take, without drawing it.
float keyCapWidth(std::string_view text, float minWidth, float fontUnits) {
    pushUiFont(fontUnits, true);
    // Twelve units of padding around the text, but never narrower than minWidth. At scale 1 with
    // minWidth 24, a text 10 wide gives 24 and one 20 wide gives 32.
    const float width = std::max(textWidth(text) + 12.0f * contentScale(), minWidth * contentScale());
    popFont();
    return width;
}

// Measures in a font other than the current one and restores the current one afterwards, so a
// picture can be laid out without disturbing its caller's font.
float textWidthIn(std::string_view text, float fontUnits, bool bold) {
    pushUiFont(fontUnits, bold);
    const float width = textWidth(text);
    popFont();
    return width;
}

}  // namespace

// Draws the panel for one frame and handles its button. A single cursor, y, runs downward through
// logo, title and rows, with drawBriefRows moving it on by reference; the button is then placed
// from the bottom edge. appear is eased into a, which drives size, position and most opacities.
void LoaderScreen::drawBrief(ImDrawList* dl, ImVec2 panelMin, ImVec2 panelMax, float appear) {
    const float s = contentScale();
    const float a = loader::cubicBezierEase(0.0f, 0.0f, 0.58f, 1.0f, appear);
    // Leaves before the clip rectangle is pushed, so the push and pop stay balanced. The button is
    // not submitted either while the panel is this faint.
    if (a <= 0.01f) return;

    // Grows from 98 % about its centre and rises by up to 8 s while it fades in.
    const float k = 0.98f + 0.02f * a;
    // With a at 0.5 the panel has 99 % of its size and sits 4 s low. With a at 1 it matches
    // panelMin and panelMax exactly. All later positions derive from min and max, so the content
    // moves with the panel.
    const ImVec2 centre((panelMin.x + panelMax.x) * 0.5f, (panelMin.y + panelMax.y) * 0.5f);
    const float halfW = (panelMax.x - panelMin.x) * 0.5f * k, halfH = (panelMax.y - panelMin.y) * 0.5f * k;
    const float drop = 8.0f * s * (1.0f - a);
    const ImVec2 min(centre.x - halfW, centre.y - halfH + drop), max(centre.x + halfW, centre.y + halfH + drop);
    const float w = max.x - min.x, h = max.y - min.y, cx = centre.x;

    dl->PushClipRect(min, max, true);
    dl->AddRectFilled(min, max, fadeColor(pack(rgb(20, 4, 6)), a));
    static const Stops glow = {{0.0f, rgb(92, 24, 32)}, {0.55f, rgb(40, 8, 12)}, {1.0f, rgb(18, 4, 4)}};
    loader::radial(dl, min, max, ImVec2(cx, min.y + 0.4f * h), 0.9f * w, 0.7f * h, glow, 32, a);

    const float left = min.x + 12.0f * s, right = max.x - 12.0f * s, innerW = w - 24.0f * s;
    float y = min.y + 10.0f * s;

    // The logo is 320 units wide unless that exceeds 92 % of the inner width: a panel 300 units
    // wide has 276 inside and gets a logo of about 254. The aspect is height over width, so 0.42
    // would make a 320 wide logo 134.4 high.
    const float logoW = std::min(320.0f * s, 0.92f * innerW);
    const float logoH = logoW * loader::textureAspect(kLogo, 0.42f);
    drawImage(dl, assetPath(kLogo), ImVec2(cx - logoW * 0.5f, y), ImVec2(cx + logoW * 0.5f, y + logoH),
              fadeColor(IM_COL32_WHITE, a));
    y += logoH + 8.0f * s;

    pushUiFont(13.0f, true);
    const char* title = "Die wichtigsten Spielfunktionen";
    const float titleX = cx - textWidth(title) * 0.5f;
    drawText(dl, ImVec2(titleX + 1.0f, y + 1.0f), fadeColor(IM_COL32(0, 0, 0, 220), a), title);
    drawText(dl, ImVec2(titleX, y), fadeColor(pack(rgb(255, 248, 236)), a), title);
    // fontSize() reads the current font, so the cursor has to move on before popFont.
    y += fontSize() + 10.0f * s;
    popFont();

    drawBriefRows(dl, left, right, y, a);

    // ---- The "ZUR ARENA" button
    pushUiFont(15.0f, true);
    // The font pushed above stays current until the label is drawn, since both the button's height
    // and the label's centring depend on its size.
    const float bh = fontSize() + 24.0f * s;
    // The button normally ends 12 s above the panel's bottom edge, but it keeps at least 10 s
    // below the rows. At scale 1 with max.y 600 and bh 40 it starts at 548; if the rows end at
    // 545, it starts at 555.
    const float bt = std::max(max.y - 12.0f * s - bh, y + 10.0f * s);
    const float buttonMidY = bt + bh * 0.5f;
    const float rx = 0.5f * std::min(280.0f * s, 0.92f * innerW), ry = 21.0f * s;
    static const Stops halo = {{0.0f, rgb(255, 255, 255, 0.42f)}, {0.72f, rgb(255, 255, 255, 0.0f)}};
    loader::radial(dl, ImVec2(cx - rx, buttonMidY - ry), ImVec2(cx + rx, buttonMidY + ry), ImVec2(cx, buttonMidY), rx,
                   ry, halo, 24, a);

    bool hovered = false;
    // Clicks count only once the panel has fully appeared.
    if (invisibleButtonAt("##enter", ImVec2(left, bt), ImVec2(right - left, bh), &hovered, !enterBusy) &&
        appear >= 1.0f)
        refreshEntryGrant();

    // Breathes between full and 72 % opacity every 1.1 s.
    const double phase = std::fmod(nowSeconds() - briefStart, 1.1) / 1.1;
    // v rises from 0 to 0.5 and falls back within one period, so 2 v goes from 0 to 1 and back
    // without a jump. At 0.55 s the eased value is 1 and b is 0.72 a; at 0 s and 1.1 s b equals a.
    const auto v = static_cast<float>(phase < 0.5 ? phase : 1.0 - phase);
    const float b = (1.0f - 0.28f * loader::cubicBezierEase(0.42f, 0.0f, 0.58f, 1.0f, 2.0f * v)) * a;
    // Four faint rectangles, each reaching one pixel further to the sides than the one before, add
    // up to a soft shadow: the middle is covered four times, the outermost rim once.
    for (int i = 0; i < 4; ++i) {
        const auto fi = static_cast<float>(i);
        dl->AddRectFilled(ImVec2(left - fi, bt + 4.0f * s - 0.5f * fi), ImVec2(right + fi, bt + bh + 4.0f * s + fi),
                          IM_COL32(0, 0, 0, static_cast<int>(28.0f * b)), 3.0f * s + fi);
    }
    // This fill shows only as a border, because the face drawn next is inset by 2 s on each side.
    dl->AddRectFilled(ImVec2(left, bt), ImVec2(right, bt + bh), pack(rgb(168, 152, 112, b)), 3.0f * s);
    const ImVec2 innerMin(left + 2.0f * s, bt + 2.0f * s), innerMax(right - 2.0f * s, bt + bh - 2.0f * s);
    static const Stops face = {{0.0f, rgb(245, 237, 216)}, {0.45f, rgb(220, 204, 168)}, {1.0f, rgb(200, 180, 136)}};
    dl->PushClipRect(innerMin, innerMax, true);
    loader::fillVerticalStops(dl, innerMin, innerMax, face, b);
    if (hovered) dl->AddRectFilled(innerMin, innerMax, IM_COL32(255, 255, 255, static_cast<int>(25.0f * b)));
    dl->PopClipRect();
    dl->AddLine(innerMin, ImVec2(innerMax.x, innerMin.y), IM_COL32(255, 255, 255, static_cast<int>(166.0f * b)), 1.0f);

    const char* label = enterBusy ? "BITTE WARTEN..." : "ZUR ARENA";
    // The spacing of 1.2 has to be the same for measuring and drawing, or the label sits off
    // centre. Vertically, bt 100, bh 40 and a font size of 16 put it at 112, with 12 left above
    // and below.
    loader::drawSpacedText(dl,
                           ImVec2(cx - loader::spacedTextWidth(label, 1.2f) * 0.5f, (bt + bt + bh - fontSize()) * 0.5f),
                           pack(rgb(17, 17, 17, b)), label, 1.2f);
    popFont();

    // The message has its own font, pushed after the button's font is popped, and stands just
    // above the button. Its colour does not pass through a, so it shows at full strength even
    // while the panel fades in.
    if (!errorText.empty()) {
        pushUiFont(10.0f, true);
        drawText(dl, ImVec2(cx - textWidth(errorText) * 0.5f, bt - fontSize() - 4.0f * s), pack(rgb(255, 138, 128)),
                 errorText);
        popFont();
    }
    dl->PopClipRect();
}

// Sets each row's text at the left and its picture at the right edge, both centred vertically in
// the taller of the two. y enters as the top of the first row and leaves 4 s below the last one.
void LoaderScreen::drawBriefRows(ImDrawList* dl, float left, float right, float& y, float a) {
    const float s = contentScale();
    for (int row = 0; row < 6; ++row) {
        const float iconH = kRows[row].iconH * s;
        pushUiFont(11.0f, false);
        const float lineH = 14.85f * s;
        // 210 units of the width are kept free for the picture, whatever its real width; longer
        // text wraps into more lines.
        const std::vector<std::string> lines = loader::wrapText(kRows[row].text, right - left - 210.0f * s);
        const float textH = static_cast<float>(lines.size()) * lineH;
        const float rowH = std::max(iconH, textH);
        // At scale 1, two lines are 29.7 high; beside a picture of 26 the text starts at y and the
        // picture 1.85 lower. One line beside a picture of 38 starts 11.575 below y.
        float lineTop = y + (rowH - textH) * 0.5f;
        for (const std::string& line : lines) {
            drawText(dl, ImVec2(left, lineTop + (lineH - fontSize()) * 0.5f), fadeColor(pack(rgb(232, 200, 120)), a),
                     line);
            lineTop += lineH;
        }
        popFont();

        const float pt = y + (rowH - iconH) * 0.5f;
        // The row's picture as a function that is called twice, first to measure and then to draw.
        // Both modes must advance x by the same amounts, or the picture misses the right edge. It
        // captures this iteration's locals by reference and must not outlive the iteration. Rows 1
        // and 3 leave it empty.
        HintIcon icon;
        switch (row) {
            case 0:
                icon = [&](float x, bool draw) {
                    const float start = x;
                    for (const char* key : {"\xE2\x86\x90", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x91"}) {
                        // The key caps are 24 units high in a picture 38 high, so they are lowered
                        // by 7 units to line up with the middle of the mouse.
                        const float cw = draw ? loader::drawKeyCap(dl, ImVec2(x, pt + (38.0f * s - 24.0f * s) * 0.5f),
                                                                   key, 24.0f, 11.0f)
                                              : keyCapWidth(key, 24.0f, 11.0f);
                        x += cw + 4.0f * s;
                    }
                    x += 2.0f * s;
                    if (draw) loader::drawHintLabel(dl, ImVec2(x, pt), 38.0f * s, "oder", 9.0f, 0xD8C8A8, false);
                    x += textWidthIn("oder", 9.0f, false) + 2.0f * s + 4.0f * s;
                    if (draw) drawImage(dl, assetPath(kMouse), ImVec2(x, pt), ImVec2(x + 28.0f * s, pt + 38.0f * s));
                    return x + 28.0f * s - start;
                };
                break;
            case 2:
                icon = [&](float x, bool draw) {
                    const float start = x;
                    for (const char* key : {"1", "2"}) {
                        x += (draw ? loader::drawKeyCap(dl, ImVec2(x, pt), key, 24.0f, 11.0f)
                                   : keyCapWidth(key, 24.0f, 11.0f)) +
                             4.0f * s;
                    }
                    // Pushed in both modes, because the advance after the ellipsis is measured in
                    // this font even when nothing is drawn.
                    pushUiFont(12.0f, false);
                    if (draw)
                        drawText(dl, ImVec2(x + 2.0f * s, pt + (26.0f * s - fontSize()) * 0.5f),
                                 fadeColor(pack(rgb(200, 184, 152)), a), "\xE2\x80\xA6");
                    x += textWidth("\xE2\x80\xA6") + 8.0f * s;
                    popFont();
                    x += draw ? loader::drawKeyCap(dl, ImVec2(x, pt), "9", 24.0f, 11.0f)
                              : keyCapWidth("9", 24.0f, 11.0f);
                    return x - start;
                };
                break;
            case 4:
                icon = [&](float x, bool draw) {
                    const float start = x;
                    // step moves x past its number itself, whereas button below only returns its
                    // width and leaves x to the caller. Both work on the same captured x.
                    auto step = [&](const char* number) {
                        if (draw) loader::drawHintLabel(dl, ImVec2(x, pt), 26.0f * s, number, 9.0f, 0xD8C8A8, true);
                        x += textWidthIn(number, 9.0f, true) + 4.0f * s;
                    };
                    auto button = [&](const char* text, int top, int bottom, int border, int colour) {
                        if (draw)
                            return loader::drawHintButton(dl, ImVec2(x, pt), text, top, bottom, border, colour, 0.0f,
                                                          26.0f * s);
                        pushUiFont(8.0f, true);
                        // The measuring twin of drawHintButton. Its padding, font and minimum
                        // width have to agree with what that function returns, since the drawing
                        // pass places the following parts by the returned width.
                        const float bw = std::max(textWidth(text) + 12.0f * s + 2.0f, 0.0f);
                        popFont();
                        return bw;
                    };
                    step("1.");
                    if (draw)
                        drawImage(dl, assetPath(kGuardBar), ImVec2(x, pt + (26.0f * s - 12.0f * s) * 0.5f),
                                  ImVec2(x + 56.0f * s, pt + (26.0f * s - 12.0f * s) * 0.5f + 12.0f * s));
                    x += 56.0f * s + 4.0f * s;
                    step("2.");
                    x += button("EXIT", 0xE8D8B8, 0xC8B088, 0x8A7858, 0x2A2010) + 4.0f * s;
                    step("3.");
                    return x + button("REPAIR", 0x5A4030, 0x3A2818, 0x6A5040, 0xEEEEEE) - start;
                };
                break;
            case 5:
                icon = [&](float x, bool draw) {
                    if (draw)
                        drawImage(dl, assetPath(kMapScroll), ImVec2(x, pt), ImVec2(x + 40.0f * s, pt + 32.0f * s));
                    x += 44.0f * s;
                    float bw = 0.0f;
                    if (draw) {
                        bw = loader::drawHintButton(dl, ImVec2(x, pt), "SETTINGS", 0x6A5848, 0x4A3828, 0x666666,
                                                    0xEEEEEE, 58.0f, 32.0f * s);
                    } else {
                        pushUiFont(8.0f, true);
                        // The 58 is the same minimum that the drawing call passes. At scale 1, a
                        // label 40 wide needs 54 and is widened to 58, while one 50 wide takes 64.
                        bw = std::max(textWidth("SETTINGS") + 12.0f * s + 2.0f, 58.0f * s);
                        popFont();
                    }
                    return 44.0f * s + bw;
                };
                break;
            default:
                break;
        }

        if (icon) {
            // Measuring from 0 gives the width, and drawing then starts that far left of the right
            // edge: with right at 400 and a width of 150, the picture runs from 250 to 400.
            const float width = icon(0.0f, false);
            icon(right - width, true);
        } else if (row == 3) {
            const float cw = keyCapWidth("SPACE", 88.0f, 9.0f);
            loader::drawKeyCap(dl, ImVec2(right - cw, pt), "SPACE", 88.0f, 9.0f);
        } else if (row == 1) {
            drawAttackRow(dl, right, pt, a);
        }

        y += rowH;
        // The separator lies in the middle of a 14 s gap. The last row has none and adds only 4 s,
        // so the gaps of all six rows come to 74 s.
        if (row < 5) {
            dl->AddLine(ImVec2(left, y + 7.0f * s), ImVec2(right, y + 7.0f * s), pack(rgb(255, 255, 255, 0.06f * a)),
                        1.0f);
            y += 14.0f * s;
        } else {
            y += 4.0f * s;
        }
    }
}

// Row 1: the "Ctrl" key, the gladiator shown in red under the target crystal, and its caption.
void LoaderScreen::drawAttackRow(ImDrawList* dl, float right, float pt, float a) {
    const float s = contentScale();
    const float kw = keyCapWidth("Ctrl", 34.0f, 9.0f);
    // The key stands 6 s left of the 74 s wide model box. Its top is at pt + 56 s, so with a
    // height of 24 s it ends 2 s above the bottom of the box.
    loader::drawKeyCap(dl, ImVec2(right - (74.0f * s + kw + 6.0f * s), pt + 82.0f * s - 24.0f * s - 2.0f * s), "Ctrl",
                       34.0f, 9.0f);

    const ImVec2 boxMin(right - 74.0f * s, pt + 16.0f * s), boxMax(right, pt + 82.0f * s);
    const std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(kBriefModel));
    // Until the model is ready only the gladiator is left out; the key, the crystal and the
    // caption are drawn regardless.
    if (model->ready()) {
        gfx::SceneSetup setup;
        // The inner max prevents a division by zero for a flat box, and the outer one keeps the
        // projection from getting too narrow. The box of 74 by 66 units gives about 1.12.
        const float aspect = std::max((boxMax.x - boxMin.x) / std::max(boxMax.y - boxMin.y, 1.0f), 0.35f);
        // The angle is in radians and equals 42 degrees.
        setup.projection = glm::perspective(0.733038f, aspect, 0.05f, 20.0f);
        setup.view =
            glm::lookAt(glm::vec3(0.0f, 0.72f, 1.65f), glm::vec3(0.0f, 0.42f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        setup.ambient = gfx::hexToLinear(0xFFF4E8, 1.35f);
        setup.lights = {{glm::normalize(glm::vec3(1.2f, 2.4f, 2.8f)), gfx::hexToLinear(0xFFF0D0, 1.9f)},
                        {glm::normalize(glm::vec3(-1.6f, 1.6f, -1.2f)), gfx::hexToLinear(0xFFD8B0, 0.85f)}};
        const float length = model->animationLength();
        // The animation loops by the remainder of the time since briefStart. A length of 0 is
        // handled apart, because fmod by zero gives NaN.
        const float time = length > 0.0f
                               ? static_cast<float>(std::fmod(nowSeconds() - briefStart, static_cast<double>(length)))
                               : 0.0f;
        gfx::beginScene(briefScene, setup, boxMin, boxMax);
        gfx::drawModel(briefScene, model, loader::briefModelTransform(model->boundsMin(), model->boundsMax()),
                       {gfx::AnimLayer{model.get(), time, 1.0f, false}}, glm::vec4(gfx::hexToLinear(0xFF4444, 1.0f), a),
                       gfx::hexToLinear(0x551111, 0.38f));
        gfx::endScene(briefScene, dl);
    }

    const float boxCx = (boxMin.x + boxMax.x) * 0.5f;
    // Drawn after the scene so that it lies on top: the crystal reaches down to pt + 24 s, while
    // the model box already begins at pt + 16 s.
    drawImage(dl, assetPath(kCrystal), ImVec2(boxCx - 10.0f * s, pt), ImVec2(boxCx + 10.0f * s, pt + 24.0f * s),
              fadeColor(IM_COL32_WHITE, a));
    pushUiFont(8.0f, true);
    // Aligned by its right end, because the caption may be wider than the model box and then
    // extends to the left, below the key.
    drawTextRight(dl, ImVec2(right, pt + 82.0f * s + 2.0f * s), fadeColor(pack(rgb(192, 24, 24)), a),
                  "Rote Markierung = kann angegriffen werden");
    popFont();
}
