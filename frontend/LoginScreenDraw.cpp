// One frame of the login screen: backdrop, login card, promotion, navigation
// bar, footer links and the pictures above everything.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "config/ClientConfig.h"
#include "frontend/Links.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Builds the login screen anew on each call of draw. Replies of running requests are taken first,
// then the backdrop goes to ImGui's background list, the card, bars and links into one transparent
// window, and the overlay pictures to the foreground list. Input is handled where its control is
// drawn: typed text lands in LoginScreen's members, and a click calls submitLogin, switchLanguage
// or openSupport on the spot. The order of the steps matters, because later parts read positions
// and state set by earlier ones. Some of the free helpers also serve the support form.
const ImU32 kCream = IM_COL32(240, 230, 212, 255);
const ImU32 kRed = IM_COL32(184, 32, 32, 255);

// Measures with the font pushed, because fontSize() reports the current one. draw sizes the two
// bars with it before anything is written in them.
float fontHeight(ImFont* font) {
    pushFont(font);
    const float h = fontSize();
    popFont();
    return h;
}

// The font is pushed for the measurement only. The true leaves out whatever follows "##" in an ID
// label, and a wrap of -1 measures without wrapping.
ImVec2 textSize(ImFont* font, const char* text, float wrap = -1.0f) {
    pushFont(font);
    const ImVec2 size = ImGui::CalcTextSize(text, nullptr, true, wrap);
    popFont();
    return size;
}

// Texts of the language item and of the footer's support link. Both point at string literals, so a
// copy stays valid when the language changes.
struct LanguageItem {
    const char* label;
    const char* support;
};

// Every code but en, es and tr, the empty one included, gets the German entry, in step with
// withLangParam, which takes an empty language as de.
LanguageItem languageItem(const std::string& language) {
    if (language == "en") return {"ENGLISH", "Support"};
    if (language == "es") return {"ESPAÑOL", "Soporte"};
    if (language == "tr") return {"TÜRKÇE", "Destek"};
    return {"DEUTSCH", "Support"};
}

// Label above, field below. Returns true only when Enter is pressed in the field, not when the
// text changes. The buffer is edited in place and holds at most size - 1 bytes before its zero.
// Callers pass focus as true for one frame only; passed in each frame it would pull the keyboard
// back to this field again and again.
bool labeledInput(const char* label, const char* id, char* buffer, std::size_t size, ImGuiInputTextFlags flags,
                  float width, bool focus) {
    pushFont(uiFonts().small);
    ImGui::PushStyleColor(ImGuiCol_Text, kCream);
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    popFont();

    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(255, 255, 255, 224));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(255, 255, 255, 240));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(26, 16, 8, 255));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(255, 255, 255, 56));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::SetNextItemWidth(width);
    // Acts on the next widget, so it has to stand directly before the InputText.
    if (focus) ImGui::SetKeyboardFocusHere();
    // ImGui's decimal flag also lets "+-*/." through; the code field takes digits only.
    const bool digits = (flags & ImGuiInputTextFlags_CharsDecimal) != 0;
    // The caller's decimal flag is only a marker: it is taken out and the character filter set in
    // its place, so typing "12.5" leaves "125" in the buffer.
    if (digits) flags = (flags & ~ImGuiInputTextFlags_CharsDecimal) | ImGuiInputTextFlags_CallbackCharFilter;
    const bool enter = ImGui::InputText(id, buffer, size, flags | ImGuiInputTextFlags_EnterReturnsTrue,
                                        digits ? digitsOnlyFilter : nullptr);
    // The counts match the two style variables and five colours pushed for the field; the label's
    // own colour is already popped.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    return enter;
}

// What the card's message box shows of a status: the server's text may be of
// any length, so one paragraph of at most kStatusShownBytes ("…" when cut),
// its line breaks and tabs as blanks, so the fields below stay in the window.
constexpr std::size_t kStatusShownBytes = 300;

// Replacing after the cut keeps the length, since a blank is one byte like the character it
// replaces. Multi-byte UTF-8 characters stay whole, because their bytes are all 128 or above and
// cannot equal a line break or a tab.
std::string statusExcerpt(const std::string& status) {
    std::string shown = shownText(status, kStatusShownBytes);
    for (char& c : shown)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return shown;
}

// A hovered clickable text or item shows the hand.
void handCursor() { ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); }

}  // namespace

// ImGui asks once per typed character: 0 keeps it, 1 drops it. '7' gives 0, '-' gives 1.
int digitsOnlyFilter(ImGuiInputTextCallbackData* data) {
    return (data->EventChar >= '0' && data->EventChar <= '9') ? 0 : 1;
}

// The label is both the text and the ImGui ID, so two of these buttons in one window need
// different labels. The height follows the bold font: text 18 high gives 30 at scale 1. An
// invisible button takes the click and the space, and the plate is painted over the same
// rectangle.
bool cardButton(const char* label, float width) {
    const float s = uiScale();
    const ImVec2 size(width, textSize(uiFonts().bold, label).y + 12.0f * s);
    // Read before the button is placed, because placing it moves the cursor on.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(label, size);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(pos.x + size.x, pos.y + size.y);
    const ImU32 top = hovered ? IM_COL32(105, 97, 89, 140) : IM_COL32(80, 72, 64, 140);
    const ImU32 bottom = IM_COL32(30, 26, 22, 166);
    dl->AddRectFilledMultiColor(pos, end, top, top, bottom, bottom);
    dl->AddRect(pos, end, IM_COL32(255, 255, 255, 46), 3.0f * s, ImDrawFlags_None, 1.0f);
    pushFont(uiFonts().bold);
    drawTextCentered(dl, pos, end, hovered ? IM_COL32_WHITE : kCream, label);
    popFont();
    return clicked;
}

// Tries the name as given in both folders, then its twin: bg_login.webp is looked for in
// assets/images/ and assets/img/landing/ordel/, then bg_login.png in the same two. The first file
// that exists wins. When none does, the path for assets/images/ comes back although no file was
// found there.
std::string landingImagePath(const ClientConfig& config, const std::string& name) {
    // Asked for several pictures every frame: a file once found is remembered, so
    // the frame does not look at the disk again. Files not there yet are looked
    // for again (the asset fetcher may still bring them). Main thread only.
    static std::unordered_map<std::string, std::string> found;
    // The root is part of the key, so a changed public_root does not get a path found under the
    // old one. The line break keeps the two parts from running together.
    const std::string key = config.public_root + '\n' + name;
    if (const auto it = found.find(key); it != found.end()) return it->second;
    std::vector<std::string> candidates{name};
    const auto dot = name.rfind('.');
    // A name without a dot has no extension and therefore no twin; it stays the only candidate.
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext == ".png") candidates.push_back(stem + ".webp");
    else if (ext == ".webp") candidates.push_back(stem + ".png");
    for (const std::string& candidate : candidates) {
        for (const char* folder : {"assets/images/", "assets/img/landing/ordel/"}) {
            const std::string local = resolvePublicPath(config, folder + candidate);
            // With an error_code, exists() returns false on a file system error instead of
            // throwing, so an unreadable place counts as "not there" and the search goes on.
            std::error_code ec;
            if (!local.empty() && std::filesystem::exists(local, ec)) return found[key] = local;
        }
    }
    return resolvePublicPath(config, "assets/images/" + name);
}

// Runs once per frame, inside an ImGui frame. dt is the time since the last call in the unit of
// shakeTime.
void LoginScreen::draw(float dt) {
    // Replies come first, so that a sent support form or a new status already shows in this frame.
    pollLogin();
    pollSupport();
    // Has to precede the first translateKey of the frame, which looks up the labels below.
    setLanguage(app.config.language);
    setUiApp(app);

    const UiFonts& fonts = uiFonts();
    const ImGuiIO& io = ImGui::GetIO();
    const float s = uiScale();
    const float W = io.DisplaySize.x;
    const float H = io.DisplaySize.y;
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    ImDrawList* front = ImGui::GetForegroundDrawList();
    drawLoginBackdrop(back, io.DisplaySize, false);

    // The remaining time is cut at 0, so the last frame of a shake has the factor 0 and the
    // picture comes to rest without a jump.
    if (shakeTime > 0.0f) {
        shakeTime = std::max(0.0f, shakeTime - dt);
        // The phase in double: after hours of uptime a float time steps too coarsely for 68 t.
        const double t = ImGui::GetTime();
        // The swing fades in a straight line with the time left: at shakeTime 0.26 it is half of
        // shakeStrength. The different speeds of sine and cosine keep the movement from running
        // along one fixed line, and the vertical part is held to 0.62 of the horizontal.
        shakeX = static_cast<float>(std::sin(68.0 * t)) * shakeStrength * (shakeTime / 0.52f);
        shakeY = static_cast<float>(std::cos(91.0 * t)) * shakeStrength * (shakeTime / 0.52f) * 0.62f;
    } else {
        shakeX = shakeY = 0.0f;
    }

    const UiTexture& bg = loadTexture(landingImagePath(app.config, "bg_login.webp"));
    // Without a texture the backdrop alone stays visible. The size checks keep the divisions below
    // from dividing by zero.
    if (bg.id && bg.width > 0 && bg.height > 0) {
        // The larger ratio would make the picture cover the whole window; 0.78 of it leaves a
        // border. A 1920 by 1080 picture in a window of that size is drawn 1497.6 by 842.4.
        const float scale = 0.78f * std::max(W / static_cast<float>(bg.width), H / static_cast<float>(bg.height));
        const float bw = static_cast<float>(bg.width) * scale, bh = static_cast<float>(bg.height) * scale;
        const ImVec2 c(W / 2 + shakeX, H / 2 + shakeY - 2.0f * s);
        back->AddImage(bg.id, ImVec2(c.x - bw / 2, c.y - bh / 2), ImVec2(c.x + bw / 2, c.y + bh / 2));
    }

    // Asked before the background and the editor are drawn, so both start from the loaded blade
    // points.
    if (!bladeLoaded) loadBlade();
    drawBackground(dt, W, H);
    drawBladeEditor(W, H);

    // Layout of the frame window and the card.
    const float m = 0.16f * W;
    // At 1920 by 1080 and scale 1 the band runs from 108 to 993.6, and its middle, moved down by
    // 40, lies at 590.8. With hw 574.5 and hh 389.7 the frame spans 385.5 to 1534.5 across and
    // starts at 201.1.
    const float bandTop = 0.1f * H, bandBottom = 0.92f * H;
    const float cx = W / 2, cy = (bandTop + bandBottom) / 2 + 40.0f * s;
    const float hw = 0.88f * (W - 2 * m) / 2, hh = 0.88f * (bandBottom - bandTop) / 2;
    const float frameLeft = cx - hw, frameTop = cy - hh, frameRight = cx + hw;
    const float navH = fontHeight(fonts.bold) + 14.0f * s;
    const float footH = fontHeight(fonts.small) + 8.0f * s;
    // The second value puts the lower edge of navigation bar and footer 0.055 H below the frame;
    // the first keeps it at least 6 scaled pixels inside the window. At 1920 by 1080 and scale 1
    // that edge is the smaller of 1074 and 1039.9, so the second decides.
    const float navTop = std::min(H - navH - footH - 6.0f * s, cy + hh - navH - footH + 0.055f * H);
    const ImVec2 card(frameLeft + 6.0f * s * 0.88f, frameTop + 0.1f * hh + 183.0f * s * 0.88f);
    // About 267 at scale 1. The content width iw takes off 10 on each side, which leaves about
    // 247.
    const float cw = 330.0f * s * 0.88f * 0.92f;
    const float iw = cw - 20.0f * s;

    ImGui::SetNextWindowPos(ImVec2(frameLeft, frameTop));
    // The height reaches 10 scaled pixels below the footer, because ImGui clips drawing and hit
    // tests to the window: a smaller one would cut off the links.
    ImGui::SetNextWindowSize(ImVec2(2 * hw, navTop + navH + footH + 10.0f * s - frameTop));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    // The colour and the two style variables pushed above stay in force until after the matching
    // End. NoBringToFrontOnFocus keeps a click in this large frame from raising it above other
    // windows.
    ImGui::Begin("##lc-frame", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The card: content first (channel 1), then its background sized to it (channel 0).
    ImGui::SetCursorScreenPos(card);
    ImGui::BeginGroup();
    // The card's height is known only after its content, since the message box and the code field
    // come and go. Until ChannelsMerge, drawing on dl lands in the chosen channel, and channel 0
    // ends up below channel 1 although it is filled later.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    const ImVec2 inner(card.x + 10.0f * s, card.y + 8.0f * s);
    ImGui::SetCursorScreenPos(inner);
    ImGui::BeginGroup();

    pushFont(fonts.title);
    ImGui::PushStyleColor(ImGuiCol_Text, kRed);
    ImGui::TextUnformatted("Login:");
    ImGui::PopStyleColor();
    popFont();
    ImGui::SameLine();
    {
        pushFont(fonts.small);
        const char* forgot = "Passwort vergessen?";
        const float w = ImGui::CalcTextSize(forgot).x;
        // Right-aligned: a text 120 wide in a content width of 247 starts 127 from the left edge.
        // The height is that of the heading's line, kept by SameLine.
        ImGui::SetCursorScreenPos(ImVec2(inner.x + iw - w, ImGui::GetCursorScreenPos().y));
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(232, 120, 40, 255));
        ImGui::TextUnformatted(forgot);
        ImGui::PopStyleColor();
        popFont();
    }

    // The box is measured before it is painted, so that its plate fits the wrapped text. Measuring
    // and drawing must share font, text and wrap width, or the text would run out of the plate.
    if (!status.empty()) {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        pushFont(fonts.small);
        const float wrap = std::max(iw - 16.0f * s, 1.0f);
        const std::string shown = statusExcerpt(status);
        const float textH = textBlockSize(shown, wrap).y;
        const ImVec2 boxEnd(p.x + iw, p.y + textH + 12.0f * s);
        dl->AddRectFilled(p, boxEnd, IM_COL32(80, 10, 10, 140), 3.0f * s);
        dl->AddRect(p, boxEnd, IM_COL32(200, 60, 60, 115), 3.0f * s, ImDrawFlags_None, 1.0f);
        drawTextBlock(dl, ImVec2(p.x + 8.0f * s, p.y + 6.0f * s), IM_COL32(255, 208, 208, 255), shown, wrap);
        popFont();
        // The box is painted by hand and takes no room by itself. The Dummy reserves it, so that
        // the group, and with it the card's background, grows along; the cursor then leaves a gap
        // of 6 scaled pixels.
        ImGui::Dummy(ImVec2(iw, textH + 12.0f * s));
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + textH + 18.0f * s));
    }

    // focusUser is used up by this one call, so the keyboard goes to the name field once and the
    // player can move on freely.
    bool enter = labeledInput(translateKey("login.user"), "##user", username, sizeof username, 0, iw, focusUser);
    focusUser = false;
    // The |= is needed here and below: with a short-circuiting || an Enter in the field above
    // would skip this call, and the field would vanish for a frame.
    enter |= labeledInput(translateKey("login.pass"), "##pass", password, sizeof password,
                          ImGuiInputTextFlags_Password, iw, false);
    if (totpRequired) {
        enter |= labeledInput(translateKey("login.totp"), "##totp", totpCode, sizeof totpCode,
                              ImGuiInputTextFlags_CharsDecimal, iw, focusTotp);
        focusTotp = false;
    }

    ImGui::Dummy(ImVec2(0, 2.0f * s));
    pushFont(fonts.small);
    ImGui::PushStyleColor(ImGuiCol_Text, kCream);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(255, 255, 255, 224));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(255, 255, 255, 240));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleColor(ImGuiCol_CheckMark, kRed);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f * s, 2.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f);
    // Checkbox returns true only when clicked, with remember already changed. Only unticking saves
    // at once, so saveCredentials sees remember as false.
    if (ImGui::Checkbox(translateKey("login.remember"), &remember) && !remember) saveCredentials();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    popFont();
    ImGui::Dummy(ImVec2(0, 2.0f * s));

    // Two buttons and the gap of 6 fill the content width: (247 - 6) / 2 is about 120 each.
    const float bw = (iw - 6.0f * s) / 2;
    if (cardButton(translateKey(loginPending ? "login.wait" : "login.login"), bw)) enter = true;
    // Enter in one of the fields and the button meet here, so submitLogin is called at most once
    // per frame. The fields have already written this frame's typing into the buffers.
    if (enter) submitLogin();
    ImGui::SameLine(0.0f, 6.0f * s);
    if (cardButton(translateKey("login.reg"), bw))
        openUrl(withLangParam(app.config.web_base + "index.php?page=login&register=1", app.config.language));
    ImGui::EndGroup();

    // Reads the rectangle of the group just ended, so no other item may be placed between EndGroup
    // and this line.
    const float cardBottom = ImGui::GetItemRectMax().y + 10.0f * s;
    // Now the background, sized to the content. Within the channel the order still counts: shadow,
    // plate, frame, then the light line along the top edge.
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(ImVec2(card.x, card.y + 6.0f * s), ImVec2(card.x + cw, cardBottom + 10.0f * s),
                      IM_COL32(0, 0, 0, 90), 4.0f * s);
    dl->AddRectFilled(card, ImVec2(card.x + cw, cardBottom), IM_COL32(12, 8, 6, 107), 4.0f * s);
    dl->AddRect(card, ImVec2(card.x + cw, cardBottom), IM_COL32(255, 255, 255, 36), 4.0f * s, ImDrawFlags_None, 1.0f);
    dl->AddLine(ImVec2(card.x + 3.0f, card.y + 1.0f), ImVec2(card.x + cw - 3.0f, card.y + 1.0f),
                IM_COL32(255, 255, 255, 26), 1.0f);
    dl->ChannelsMerge();

    // Promotion and the call to register.
    ImGui::SetCursorScreenPos(ImVec2(card.x + 2.0f * s, cardBottom + 8.0f * s));
    // ImGui expects the wrap position relative to the window, while card.x is a screen position,
    // hence the subtraction. The text column is 400 * 0.88 * 0.92, about 324 at scale 1 and thus
    // wider than the card.
    ImGui::PushTextWrapPos(card.x + 400.0f * s * 0.88f * 0.92f - ImGui::GetWindowPos().x);
    pushFont(fonts.bold);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 232, 120, 255));
    ImGui::TextWrapped("%s", translateKey("login.promoH"));
    ImGui::PopStyleColor();
    popFont();
    pushFont(fonts.small);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(216, 200, 168, 255));
    ImGui::TextWrapped("%s", translateKey("login.promo"));
    ImGui::PopStyleColor();
    popFont();
    ImGui::PopTextWrapPos();
    {
        pushFont(fonts.title);
        const char* cta = translateKey("login.cta");
        const ImVec2 size = ImGui::CalcTextSize(cta);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // ImGui does not accept an invisible button of size 0, so an empty translation still gets
        // one pixel each way. The position was read before, because the button moves the cursor.
        const bool clicked = ImGui::InvisibleButton("##ctaReg", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) handCursor();
        dl->AddText(at, hovered ? IM_COL32(255, 64, 64, 255) : kRed, cta);
        popFont();
        if (clicked) openUrl(withLangParam(app.config.web_base + "index.php?page=login&register=1", app.config.language));
    }
    // Closes the outer group, begun before the channels were split.
    ImGui::EndGroup();

    // Navigation bar.
    {
        const float barW = frameRight - frameLeft;
        // Two gradients meet at 55 percent of the bar's height and share the colour c1 there, so
        // no seam shows. A bar 40 high is split 22 below its top.
        const float split = navTop + navH * 0.55f;
        const ImU32 c0 = IM_COL32(107, 74, 42, 255), c1 = IM_COL32(61, 37, 16, 255), c2 = IM_COL32(43, 21, 9, 255);
        dl->AddRectFilledMultiColor(ImVec2(frameLeft, navTop), ImVec2(frameRight, split), c0, c0, c1, c1);
        dl->AddRectFilledMultiColor(ImVec2(frameLeft, split), ImVec2(frameRight, navTop + navH), c1, c1, c2, c2);
        dl->AddLine(ImVec2(frameLeft, navTop), ImVec2(frameRight, navTop), c2, 2.0f * s);
        dl->AddLine(ImVec2(frameLeft, navTop + 2.0f * s), ImVec2(frameRight, navTop + 2.0f * s),
                    IM_COL32(255, 215, 0, 30), 1.0f);
        // Taken before a click in the loop can change the language in the configuration.
        const LanguageItem lang = languageItem(app.config.language);
        const float itemW = barW / 4;
        for (int i = 0; i < 4; ++i) {
            const ImVec2 a(frameLeft + itemW * static_cast<float>(i), navTop);
            const ImVec2 b(a.x + itemW, navTop + navH);
            const std::string id = "##nav" + std::to_string(i);
            bool hovered = false;
            // The click is handled before the item's label is drawn. After a switch, items 0 to 2
            // of this frame are already painted and follow in the next one.
            const bool clicked = invisibleButtonAt(id.c_str(), a, ImVec2(itemW, navH), &hovered);
            if (clicked) {
                switch (i) {
                case 0:
                    openUrl(withLangParam(app.config.web_base + "index.php?page=login&register=1", app.config.language));
                    break;
                case 1: openUrl(withLangParam(app.config.web_base + "index.php?page=hilfe", app.config.language)); break;
                case 2: openUrl(kCommunityInvite); break;
                default: switchLanguage(nextLanguage(app.config.language)); break;
                }
            }
            // The language item switches within the frame: its label follows at once.
            const char* label = i == 0   ? translateKey("login.navReg")
                                : i == 1 ? translateKey("login.navHelp")
                                : i == 2 ? "DISCORD"
                                         : (clicked ? languageItem(app.config.language) : lang).label;
            if (hovered) {
                dl->AddRectFilled(a, b, IM_COL32(255, 215, 0, 30));
                handCursor();
            }
            pushFont(fonts.bold);
            drawTextCentered(dl, a, b, hovered ? IM_COL32_WHITE : kCream, label);
            popFont();
            if (i < 3) dl->AddLine(ImVec2(b.x, a.y), ImVec2(b.x, b.y), IM_COL32(0, 0, 0, 115), 1.0f);
        }
    }

    // Footer links.
    {
        const std::string root = siteRootUrl(app.config.web_base);
        // The order has to match the switch below: index 0 opens the page for a forgotten
        // password, 1 to 3 the legal pages, 4 the support form.
        const std::string links[5] = {
            translateKey("login.forgot"), translateKey("login.imprint"), translateKey("login.terms"),
            translateKey("login.privacy"), languageItem(app.config.language).support};
        const char* sep = "  |  ";
        pushFont(fonts.small);
        float total = 0.0f;
        // The whole row is measured first to centre it. Links 300 wide together and four
        // separators of 20 make 380, so the row starts 190 left of the middle.
        for (int i = 0; i < 5; ++i) total += textWidth(links[i]) + (i < 4 ? textWidth(sep) : 0.0f);
        float x = (frameLeft + frameRight) / 2 - total / 2;
        const float y = navTop + navH + 6.0f * s;
        const ImU32 dim = IM_COL32(160, 128, 96, 255);
        for (int i = 0; i < 5; ++i) {
            const float w = textWidth(links[i]);
            const std::string id = "##foot" + std::to_string(i);
            bool hovered = false;
            // The clickable area is as wide as the text and one font size high; the separators do
            // not react.
            const bool clicked = invisibleButtonAt(id.c_str(), ImVec2(x, y), ImVec2(w, fontSize()), &hovered);
            if (hovered) handCursor();
            drawText(dl, ImVec2(x, y), hovered ? kCream : dim, links[i]);
            x += w;
            if (i < 4) {
                drawText(dl, ImVec2(x, y), dim, sep);
                x += textWidth(sep);
            }
            // Must come after x has been moved on, or a link that is not clicked would leave the
            // next one drawn on top of it.
            if (!clicked) continue;
            switch (i) {
            case 0:
                openUrl(withLangParam(app.config.web_base + "index.php?page=login&forgot=1", app.config.language));
                break;
            case 1: openUrl(root + "impressum.php"); break;
            case 2: openUrl(root + "agb.php"); break;
            case 3: openUrl(root + "datenschutz.php"); break;
            default: openSupport(); break;
            }
        }
        popFont();
    }

    ImGui::End();
    // Takes back the one colour and two variables pushed before Begin.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    // Above every window: the overlay, the screenshots and the logo.
    drawFullWindowImage(front, io.DisplaySize, landingImagePath(app.config, "bg_lager.webp"));
    {
        // The column is 128 wide and ends 90 left of the right margin, all scaled. At 1920 by 1080
        // and scale 1 it runs from 1394.8 to 1522.8, with its heading at 335 and the first picture
        // at 353.
        const float x = W - m - 6.0f * s - 128.0f * s - 84.0f * s;
        const float y = 0.05f * H + 0.1f * H + 346.0f * s * 0.5f;
        pushFont(fonts.bold);
        drawText(front, ImVec2(x, y), IM_COL32(255, 215, 0, 255), translateKey("login.shots"));
        popFont();
        float top = y + 18.0f * s;
        for (const char* name : {"screen1.png", "screen2.webp", "screen3.webp", "screen4.webp"}) {
            const UiTexture& tex = loadTexture(landingImagePath(app.config, name));
            // A picture without a texture is skipped before top moves on, so it leaves no gap in
            // the column.
            if (!tex.id) continue;
            const float width = tex.width < 2 ? 1.0f : static_cast<float>(tex.width);
            // The height keeps the picture's proportions: 1280 by 720 becomes 128 by 72 at scale
            // 1. A width below 2 counts as 1, so the division is never by zero.
            const float h = static_cast<float>(tex.height) * 128.0f * s / width;
            front->AddImage(tex.id, ImVec2(x, top), ImVec2(x + 128.0f * s, top + h));
            front->AddRect(ImVec2(x, top), ImVec2(x + 128.0f * s, top + h), IM_COL32(122, 94, 26, 255), 0.0f,
                           ImDrawFlags_None, 1.0f);
            top += h + 6.0f * s;
        }
    }
    {
        const UiTexture& logo = loadTexture(landingImagePath(app.config, "newlogo.webp"));
        if (logo.id) {
            const float width = logo.width < 2 ? 1.0f : static_cast<float>(logo.width);
            const float h = static_cast<float>(logo.height) * 550.0f * s / width;
            // Centred with half of its fixed width of 550. The upper edge lies at 0.034 H, which
            // is 36.7 in a window 1080 high.
            const ImVec2 a(W / 2 - 275.0f * s, 0.1f * H - 0.066f * H);
            front->AddImage(logo.id, a, ImVec2(a.x + 550.0f * s, a.y + h));
        }
    }

    // Comes after End, since the form begins a window of its own, and after the footer, so a click
    // on the support link shows the form in the same frame.
    drawSupportForm();
}
