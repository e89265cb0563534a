// The stage behind the main frame's pages: background bands, fill, curtains,
// logo, and the two painters the header shares.
#include "frontend/MainFrame.h"

#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

namespace {


// Blends across x only: ImGui takes the corners as upper left, upper right, lower right, lower
// left, so l, r, r, l gives both corners of a side the same colour. The band starts at the top of
// the display.
void gradientH(ImDrawList* dl, float x0, float x1, float height, uint32_t left, uint32_t right) {
    // An empty or reversed band draws nothing, so callers need not check for a margin without
    // width.
    if (x1 <= x0) return;
    const ImU32 l = rgbColor(left);
    const ImU32 r = rgbColor(right);
    dl->AddRectFilledMultiColor(ImVec2(x0, 0.0f), ImVec2(x1, height), l, r, r, l);
}

}  // namespace

std::string ordelAssetPath(const std::string& name) {
    return assetPath((darkSkin() ? "assets/ordel-reference/dark/" : "assets/ordel-reference/") + name);
}

// sourceWidth and sourceOffset are measured in units of which the box is 78 wide. The offset is
// where the image's left edge lies relative to the box, so a negative one moves the visible window
// into the image.
void drawCurtainSlice(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float sourceWidth,
                      float sourceOffset) {
    const UiTexture& tex = loadTexture(path, false);
    if (!tex.id) return;
    ImVec2 uv0(0.0f, 0.0f);
    ImVec2 uv1(1.0f, 1.0f);
    // With width 387 and offset -153 the window runs from 153/387 = 0.395 to 231/387 = 0.597. A
    // texture narrower than 400 pixels is shown whole.
    if (tex.width >= 400) {
        uv0.x = -sourceOffset / sourceWidth;
        uv1.x = (78.0f - sourceOffset) / sourceWidth;
    }
    dl->AddImage(tex.id, min, max, uv0, uv1);
}

void drawPanelBox(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    const bool dark = darkSkin();
    fillGradientV(dl, min, max, rgbColor(dark ? 0x1a2230 : 0x3a2818), rgbColor(dark ? 0x0c1018 : 0x24150e));
    strokeRect(dl, min, max, rgbColor(dark ? 0x4a5568 : 0x6b4a22), 0.0f, 0, 1.0f);
    // Only the light skin gets this highlight, one pixel inside the border so that the stroke
    // stays visible.
    if (!dark)
        dl->AddLine(ImVec2(min.x + 1.0f, min.y + 1.0f), ImVec2(max.x - 1.0f, min.y + 1.0f), rgbColor(0xb48c50, 46), 1.0f);
}

void drawStageBackground(ImVec2 display, float stageLeft, float S) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const bool dark = darkSkin();
    dl->AddRectFilled(ImVec2(0.0f, 0.0f), display, rgbColor(dark ? 0x05070c : 0x000000));
    // Without a side margin there are no bands to draw, and the plain fill is enough.
    if (stageLeft <= 0.0f) return;
    const float W = display.x;
    const float H = display.y;
    // Each margin is split at 55 percent: with stageLeft 200 the left bands are 0 to 110 and 110
    // to 200, and the right ones mirror them. Neighbouring bands share the colour at their seam,
    // and the innermost colour equals the fill of drawStageFill, so no edge shows.
    const float g = stageLeft * 0.55f;
    const float r = stageLeft + kStageWidth * S;
    if (dark) {
        gradientH(dl, 0.0f, g, H, 0x05070c, 0x0a1018);
        gradientH(dl, g, stageLeft, H, 0x0a1018, 0x121820);
        gradientH(dl, r, W - g, H, 0x121820, 0x0a1018);
        gradientH(dl, W - g, W, H, 0x0a1018, 0x05070c);
    } else {
        gradientH(dl, 0.0f, g, H, 0x140306, 0x1c0506);
        gradientH(dl, g, stageLeft, H, 0x1c0506, 0x260704);
        gradientH(dl, r, W - g, H, 0x260704, 0x1c0506);
        gradientH(dl, W - g, W, H, 0x1c0506, 0x140306);
    }
}

void drawStageFill(ImDrawList* dl, ImVec2 origin, float stageHeight, float S) {
    const bool dark = darkSkin();
    const ImVec2 right(origin.x + kStageWidth * S, origin.y + stageHeight);
    // The fill is opaque, so it has to be drawn before the curtains and the logo.
    dl->AddRectFilled(origin, right, rgbColor(dark ? 0x121820 : 0x260704));
    drawImage(dl, ordelAssetPath(dark ? "curtain-top.png" : "curtain-top.webp"), origin,
              ImVec2(origin.x + kStageWidth * S, origin.y + 48.0f * S));
}

void drawStageCurtains(ImDrawList* dl, ImVec2 origin, float stageHeight, float contentLeft, float contentWidth,
                       float S) {
    const float cw = 78.0f * S;
    const float top = origin.y;
    const float bottom = origin.y + stageHeight;
    if (darkSkin()) {
        drawCurtainSlice(dl, ordelAssetPath("curtain-left.png"), ImVec2(origin.x, top), ImVec2(origin.x + cw, bottom),
                         387.0f, -153.0f);
        const float right = origin.x + kStageWidth * S;
        drawCurtainSlice(dl, ordelAssetPath("curtain-right.png"), ImVec2(right - cw, top), ImVec2(right, bottom), 389.0f,
                         -156.0f);
        return;
    }
    // The light curtains follow the content, not the stage edges, and overlap it by 6 units. With
    // S 1, contentLeft 100 and contentWidth 800 they cover 28 to 106 and 894 to 972.
    const float inset = 6.0f * S;
    const std::string left = ordelAssetPath("curtain-left.webp");
    drawImage(dl, left, ImVec2(contentLeft + inset - cw, top), ImVec2(contentLeft + inset, bottom));
    const float rx = contentLeft + contentWidth - inset;
    const std::string right = ordelAssetPath("curtain-right.webp");
    // Without a texture for the right side, the left image fills the same rectangle.
    if (loadTexture(right).id)
        drawImage(dl, right, ImVec2(rx, top), ImVec2(rx + cw, bottom));
    else
        drawImage(dl, left, ImVec2(rx, top), ImVec2(rx + cw, bottom), IM_COL32_WHITE, true);
}

void drawStageLogo(ImDrawList* dl, ImVec2 origin, float contentLeft, float contentWidth, float S) {
    const std::string path =
        darkSkin() ? assetPath("assets/images/newlogo4433.webp") : ordelAssetPath("logo.webp");
    const float left = contentLeft + (contentWidth - 420.0f * S) * 0.5f;
    // The logo box begins 18 units above the origin and is 118 high, so it ends 100 units below
    // it.
    const float top = origin.y - 18.0f * S;
    drawImageContain(dl, path, ImVec2(left, top), ImVec2(left + 420.0f * S, top + 118.0f * S), 0.5f);
}
