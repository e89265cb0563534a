// The top bar with its buttons and frame counter and the logo below it, the
// skill orb, the notice box and the level-up effect.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "services/Sfx.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

// Applies to noticeText alone; the other notices stay for as long as their state holds.
constexpr double kNoticeSeconds = 3.0;
// The fade in drawLevelUp has its own literals that end at 3.0. A larger value here would only add
// time at zero opacity, a smaller one would cut the fade short.
constexpr double kLevelUpSeconds = 3.0;

// The logo takes no input and is never focused: clicks fall through to what lies under it.
constexpr ImGuiWindowFlags kLogoFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// The floor keeps text at 6 pixels or more: size 9 at scale 0.5 gives 4.5 and is raised to 6.
float topPx(float size, float s) { return std::max(size * s, 6.0f); }

void pushTopFont(bool bold, float size, float s) {
    const UiFonts& fonts = uiFonts();
    pushFontAt(bold ? fonts.verdanaBold : fonts.verdana, topPx(size, s));
}

// ImGui's default colour layout keeps alpha in the top byte and red in the lowest. Whatever rgb
// carries in the top byte is dropped: 0x00D7FF with alpha 128 gives 0x8000D7FF.
ImU32 withAlpha(ImU32 rgb, int alpha) {
    return (rgb & 0x00FFFFFFu) | (static_cast<ImU32>(std::clamp(alpha, 0, 255)) << 24);
}

// An open arc of the orb, clockwise from the top over the share.
void orbArc(ImDrawList* dl, ImVec2 centre, float radius, double share, ImU32 colour, float thickness) {
    // Screen y grows downwards, so minus a quarter turn is the top and rising angles run
    // clockwise. A share of 0.25 ends at the right-hand side.
    const float start = -IM_PI * 0.5f;
    dl->PathArcTo(centre, radius, start, start + 2.0f * IM_PI * static_cast<float>(share), 48);
    // Flags of 0 leave the path open; a closed one would draw a chord between the two ends.
    dl->PathStroke(colour, 0, thickness);
}

}  // namespace

// The player's figures sit at fixed offsets from the left, while the buttons and the frame counter
// are placed back from the right edge. The logo gets a window of its own once the bar's has ended.
void ArenaScreen::drawTopBar(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float W = display.x;
    ImDrawList* dl = beginHudWindow("##hud-top", ImVec2(0.0f, 0.0f), ImVec2(W, 44.0f * s), false);
    fillGradientV(dl, ImVec2(0.0f, 0.0f), ImVec2(W, 44.0f * s), 0xFF000A3A, 0xFF00051A);
    dl->AddRectFilled(ImVec2(0.0f, 42.0f * s), ImVec2(W, 44.0f * s), 0xFF153B5E);

    // Negative on a narrow window: both lines then collapse to "...".
    const float maxW = std::min(W * 0.5f - 120.0f * s, 116.0f * s);
    const SessionState& session = app->session;
    // The username stands in when there is no player name. Built in a copy, so the clan prefix, as
    // in "[ABC]Max", does not reach the session.
    std::string who = session.player_name.empty() ? session.username : session.player_name;
    if (!session.clan_tag.empty()) who = "[" + session.clan_tag + "]" + who;
    // This placeholder stays when no weapon is in the active slot. If several entries matched, the
    // last would win.
    std::string weaponName = "\xE2\x80\x94";
    for (const WeaponEntry& weapon : weapons)
        if (weapon.slot == activeWeaponSlot) weaponName = weapon.name;
    pushTopFont(true, 10.0f, s);
    drawShadowText(dl, ImVec2(6.0f * s, 3.0f * s), 0xFF3048A8, ellipsizeText(who, maxW));
    drawShadowText(dl, ImVec2(6.0f * s, 16.0f * s), 0xFF9BC8DC, ellipsizeText(weaponName, maxW));
    popFont();

    pushTopFont(false, 10.0f, s);
    drawShadowText(dl, ImVec2(124.0f * s, 7.0f * s), 0xFFCCCCCC, translateKey("arena.skill"));
    popFont();
    pushTopFont(true, 11.0f, s);
    // A negative count is shown as 0.
    drawShadowText(dl, ImVec2(209.0f * s, 7.0f * s), 0xFFC0E0F0, std::to_string(std::max(skillUsesLeft, 0)));
    popFont();

    pushTopFont(false, 10.0f, s);
    const std::string durabilityLabel = translateKey("arena.durability");
    drawText(dl, ImVec2(124.0f * s + 1.0f, 20.0f * s + 1.0f), 0xFF000000, durabilityLabel);
    drawText(dl, ImVec2(124.0f * s, 20.0f * s), 0xFFCCCCCC, durabilityLabel);
    popFont();
    const ImVec2 barMin(209.0f * s, 21.0f * s);
    const ImVec2 barMax(329.0f * s, 31.0f * s);
    dl->AddRectFilled(barMin, barMax, 0xFF000022);
    // Only the bar is clamped; the text below prints the raw number, so 120 would show a full bar
    // and "120%".
    const float share = std::clamp(static_cast<float>(weaponDurability) / 100.0f, 0.0f, 1.0f);
    // At zero the fill is skipped and the dark background stays. The fill is inset by one pixel on
    // each side: at scale 1 and 50 percent it covers 59 of the 118 inner pixels.
    if (share > 0.0f)
        fillGradientV(dl, ImVec2(barMin.x + 1.0f, barMin.y + 1.0f),
                      ImVec2(barMin.x + 1.0f + (barMax.x - barMin.x - 2.0f) * share, barMax.y - 1.0f), 0xFF00CCFF,
                      0xFF0099CC);
    dl->AddRect(barMin, barMax, 0xFF113355, 0.0f, 0, 1.0f);
    pushTopFont(false, 9.0f, s);
    drawShadowTextCentered(dl, barMin, barMax, 0xFFFFFFFF, std::to_string(weaponDurability) + "%");
    popFont();

    // The dust stock: tin, fire, poison.
    const ImU32 dustColours[3] = {0xFFD97B3D, 0xFF2A3AD0, 0xFF4AA03A};
    pushTopFont(true, 9.0f, s);
    for (int i = 0; i < 3; ++i) {
        const float x = 337.0f * s + static_cast<float>(i) * 30.0f * s;
        const ImVec2 centre(x + 5.0f * s, 26.0f * s);
        dl->AddCircleFilled(centre, 5.0f * s, dustColours[i], 16);
        dl->AddCircleFilled(ImVec2(centre.x - 1.5f * s, centre.y - 1.5f * s), 1.6f * s, 0x8CFFFFFF, 8);
        dl->AddCircle(centre, 5.0f * s, 0xC8000000, 16, 1.0f);
        drawShadowText(dl, ImVec2(x + 13.0f * s, 20.0f * s), 0xFFD8E8F0,
                       std::to_string(dustCounts[static_cast<std::size_t>(i)]));
    }
    popFont();

    // The buttons, ending 8 s before the right edge.
    const std::string labels[4] = {
        translateKey(session.arenaSoundOn ? "arena.soundOn" : "arena.soundOff"),
        translateKey("arena.settings"),
        translateKey("arena.chatToggle"),
        translateKey("arena.exit"),
    };
    // The row is aligned to the right, so all widths must be known before the first button is
    // placed. Text widths of 40, 50, 30 and 20 at scale 1 give 56 + 66 + 46 + 36 plus three gaps
    // of 2, so 210, and the row starts at W - 218.
    float widths[4];
    float rowW = 0.0f;
    pushTopFont(true, 9.0f, s);
    for (int i = 0; i < 4; ++i) {
        widths[i] = 16.0f * s + textWidth(labels[i]);
        rowW += widths[i] + (i > 0 ? 2.0f * s : 0.0f);
    }
    popFont();
    const float rowLeft = W - 8.0f * s - rowW;
    float x = rowLeft;
    for (int i = 0; i < 4; ++i) {
        const std::string id = "##menu" + std::to_string(i);
        if (hudButton(id.c_str(), ImVec2(x, 5.0f * s), ImVec2(widths[i], 17.0f * s), labels[i], i == 3 ? 5 : 0,
                      true)) {
            switch (i) {
                case 0:
                    // The session keeps "on" while the sound module takes "muted", so the flag is
                    // inverted for it. The label was built before the click and changes in the
                    // next frame.
                    app->session.arenaSoundOn = !app->session.arenaSoundOn;
                    sfx::setMuted(!app->session.arenaSoundOn);
                    break;
                case 1:
                    settingsOpen = !settingsOpen;
                    break;
                case 2:
                    chatOpen = !chatOpen;
                    break;
                default:
                    // Only index 3, the exit button, gets here. The rest of the bar is still drawn
                    // afterwards, so the window and its fonts are closed as usual.
                    requestLeave();
                    break;
            }
        }
        x += widths[i] + 2.0f * s;
    }

    // The flag is the one set by the checkbox in the settings window. ImGui's Framerate is a
    // rolling average, so single slow frames are smoothed out.
    if (app->config.show_fps) {
        const std::string fps = "FPS: " + std::to_string(static_cast<long long>(std::lround(ImGui::GetIO().Framerate)));
        pushTopFont(true, 11.0f, s);
        // Measured back from the first button, so the counter moves along when a translation makes
        // the buttons wider.
        const float fpsX = rowLeft - 10.0f * s - textWidth(fps);
        drawText(dl, ImVec2(fpsX + 1.0f, 7.0f * s + 1.0f), 0xFF000000, fps);
        drawText(dl, ImVec2(fpsX, 7.0f * s), 0xFFC0F3FF, fps);
        popFont();
    }
    endHudWindow();

    // The logo hangs below the bar, over the other windows, and lets clicks through.
    const UiTexture& logo = loadTexture(assetPath("assets/ordel-reference/logo.png"));
    // The height is fixed and the width follows the image: 400 by 200 becomes 236 by 118 at scale
    // 1. Without a texture, or with a height of 0, the ratio 2.2 is used, which also avoids a
    // division by zero.
    const float logoH = 118.0f * s;
    const float logoW =
        logo.id != nullptr && logo.height > 0 ? static_cast<float>(logo.width) * logoH / static_cast<float>(logo.height)
                                              : 2.2f * logoH;
    ImGui::SetNextWindowPos(ImVec2((W - logoW) * 0.5f, 16.0f * s), ImGuiCond_Always);
    // ImGui takes a size of 0 on an axis as a request to fit the content, hence the minimum of one
    // pixel.
    ImGui::SetNextWindowSize(ImVec2(std::max(logoW, 1.0f), std::max(logoH, 1.0f)), ImGuiCond_Always);
    // Without padding and border the image can fill the window from corner to corner. Both values
    // stay pushed until after End.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##hud-logo", nullptr, kLogoFlags);
    // Repeated every frame, because windows that come to the front later would otherwise cover the
    // logo. It changes the drawing order only, not the focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (logo.id != nullptr) {
        const ImVec2 pos = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddImage(logo.id, pos, ImVec2(pos.x + logoW, pos.y + logoH), ImVec2(0.0f, 0.0f),
                                             ImVec2(1.0f, 1.0f), 0xFFFFFFFF);
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

// The outer ring shows the skill's progress and the inner one the alloy hits against their
// maximum. The box below repeats both as percentages and adds the plain hit count.
void ArenaScreen::drawSkillOrb(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    // The orb starts 204 units lower while the chat is open.
    const float top = (chatOpen ? 252.0f : 48.0f) * s;
    ImDrawList* dl =
        beginHudWindow("##hud-orb", ImVec2(display.x - 124.0f * s, top), ImVec2(display.x - 6.0f * s, top + 168.0f * s),
                       false);
    // The window is 118 units wide and its centre lies 59 from either side, so the largest disc,
    // with a radius of 58, just fits.
    const ImVec2 c(display.x - 65.0f * s, top + 59.0f * s);
    // Four discs from large to small, each covering the middle of the one before. What remains
    // visible of the first three are rims of 2, 3 and 2 units.
    dl->AddCircleFilled(c, 58.0f * s, 0xFF14698B, 64);
    dl->AddCircleFilled(c, 56.0f * s, 0xFF68B0D4, 64);
    dl->AddCircleFilled(c, 53.0f * s, 0xFF2878A0, 64);
    dl->AddCircleFilled(c, 51.0f * s, 0xF0040C1C, 64);
    // The dashed rings are the empty tracks. The arcs below use the same radii and widths and so
    // cover them as they fill.
    drawDashedRing(dl, c, 46.0f * s, 6.5f * s);
    drawDashedRing(dl, c, 37.0f * s, 5.0f * s);

    // No progress value counts as 0, which leaves the outer ring empty and the icon dimmed.
    const double p = skillProgress().value_or(0.0);
    const bool cooling = skillOnCooldown();
    if (p > 0.001) orbArc(dl, c, 46.0f * s, p, cooling ? 0xFF2828C6 : 0xFFD2E02E, 6.5f * s);
    double a = 0.0;
    // Requiring a maximum of at least 1 keeps the division valid. 3 hits of 4 give 0.75; more hits
    // than the maximum fill the ring and no further.
    if (activeAlloyHits >= 1 && alloyHitsMax >= 1) {
        a = std::clamp(static_cast<double>(activeAlloyHits) / static_cast<double>(alloyHitsMax), 0.0, 1.0);
        if (a > 0.0) orbArc(dl, c, 37.0f * s, a, 0xFF3A9A2F, 5.0f * s);
    }

    dl->AddCircleFilled(c, 27.0f * s, 0xFF040A1A, 48);
    // The icon is tinted grey and half transparent while the skill cools down or its progress is
    // at 2 percent or less.
    drawImage(dl, assetPath(skillIconPath()), ImVec2(c.x - 20.0f * s, c.y - 20.0f * s),
              ImVec2(c.x + 20.0f * s, c.y + 20.0f * s), p <= 0.02 || cooling ? 0x6BC8C8C8 : 0xFFFFFFFF);
    dl->AddCircle(c, 27.0f * s, 0xFF50A0C9, 48, 1.5f * s);

    const ImVec2 boxMin(c.x - 34.0f * s, top + 124.0f * s);
    const ImVec2 boxMax(c.x + 34.0f * s, top + 168.0f * s);
    fillGradientV(dl, boxMin, boxMax, 0xFF1A4A6A, 0xFF08243A);
    dl->AddRect(boxMin, boxMax, 0xFF50A0C9, 0.0f, 0, 1.0f);
    const ImU32 swatches[3] = {0xFF2828C6, 0xFF327D2E, 0xFFC06515};
    // In the order of the swatches: skill progress, alloy share, alloy hits. The shares are the
    // ones the rings were drawn from, so text and rings agree.
    const std::string rows[3] = {
        std::to_string(std::lround(p * 100.0)) + "%",
        std::to_string(std::lround(a * 100.0)) + "%",
        std::to_string(activeAlloyHits < 1 ? 0 : activeAlloyHits),
    };
    pushTopFont(true, 9.0f, s);
    for (int i = 0; i < 3; ++i) {
        const float y = boxMin.y + 4.0f * s + static_cast<float>(i) * 12.0f * s;
        dl->AddRectFilled(ImVec2(boxMin.x + 6.0f * s, y + 2.0f * s), ImVec2(boxMin.x + 14.0f * s, y + 10.0f * s),
                          swatches[i]);
        drawShadowText(dl, ImVec2(boxMin.x + 19.0f * s, y), 0xFFD8E8F0, rows[i]);
    }
    popFont();
    endHudWindow();
}

void ArenaScreen::drawNotices(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    // The first notice that holds wins; only those that end the visit lead back.
    std::string notice;
    ImU32 colour = 0xFF99DDFF;
    // Starts true for the four cases that end the visit and is cleared in the last branch, so a
    // new case that ends the visit belongs before that branch. It decides the box size, the
    // window's last argument and the button.
    bool leadsBack = true;
    if (world.forceLogout) {
        notice = translateKey("arena.loggedOut");
    } else if (!world.joinDeniedText.empty()) {
        notice = world.joinDeniedText;
    } else if (!world.sessionEndText.empty()) {
        notice = world.sessionEndText;
    } else if (!levelError.empty()) {
        notice = levelError;
        colour = 0xFF6688FF;
    } else {
        leadsBack = false;
        if (switching) {
            notice = translateKey("arena.switching");
        } else if (!statusText.empty()) {
            notice = statusText;
        } else if (!noticeText.empty() && arenaNow() - noticeTime < kNoticeSeconds) {
            // The text is not cleared when its time is up, it is just passed over: set at 50, it
            // shows until 53. A switch or a status text hides it meanwhile, and that time still
            // counts.
            notice = noticeText;
            colour = 0xFF6688FF;
        }
    }
    // Leaves before a font is pushed or a window begun, so there is nothing to undo.
    if (notice.empty()) return;

    pushTopFont(true, 11.0f, s);
    // The font must already be pushed for the measurement. The box takes at most 60 percent of the
    // display, and text that does not fit is shortened when drawn.
    const float w = std::min(30.0f * s + textWidth(notice), 0.6f * display.x);
    ImVec2 min((display.x - w) * 0.5f, 52.0f * s);
    ImVec2 max((display.x + w) * 0.5f, 52.0f * s + 26.0f * s);
    // Makes room for the button: 80 units wider in all and 60 high instead of 26. The button takes
    // the strip from 30 to 52 below the top.
    if (leadsBack) {
        min.x -= 40.0f * s;
        max.x += 40.0f * s;
        max.y = min.y + 60.0f * s;
    }
    ImDrawList* dl = beginHudWindow("##notice", min, max, leadsBack);
    dl->AddRectFilled(min, max, 0xDC02061E);
    dl->AddRect(min, max, 0xFF50A0C9, 0.0f, 0, 1.0f);
    drawShadowTextCentered(dl, min, ImVec2(max.x, min.y + 26.0f * s), colour,
                           ellipsizeText(notice, max.x - min.x - 20.0f * s));
    popFont();
    if (leadsBack) {
        const float centreX = (min.x + max.x) * 0.5f;
        if (hudButton("##noticeback", ImVec2(centreX - 80.0f * s, min.y + 30.0f * s), ImVec2(160.0f * s, 22.0f * s),
                      translateKey("arena.toCamp"), 3, true)) {
            // Requiring a maximum above 0 separates a dead player from one whose health is not
            // set: 0 of 0 takes the other branch.
            if (world.localMaxHp > 0.0 && world.localHp <= 0.0) {
                // A dead player's session still ends with its bookings.
                if (!leavePending) requestLeave();
                // Follows in the same click, without waiting. A leave that is already pending is
                // not requested a second time.
                finishLeave();
            } else {
                // Leaves without any booking: the visit has already ended on the server's side.
                socket.close();
                app->requestScreen(ScreenId::MainFrame);
            }
        }
    }
    endHudWindow();
}

// Paints straight into the list it is given and opens no window. Everything follows from the time
// since levelUpAt, so no animation state has to be kept or reset.
void ArenaScreen::drawLevelUp(ImDrawList* list, ImVec2 display) {
    const double t = arenaNow() - levelUpAt;
    // A start time still ahead gives a negative t and draws nothing.
    if (t < 0.0 || t > kLevelUpSeconds) return;
    // Grows from 0.5 to 1.2 in the first 0.45 seconds, settles to 1.0 by 0.75 and stays there. At
    // scale 1 that is a font of 16, then 38.4, then 32 pixels.
    const double k = t < 0.45 ? 0.5 + 0.7 * t / 0.45 : t < 0.75 ? 1.2 - 0.2 * (t - 0.45) / 0.3 : 1.0;
    // Fades in over 0.3 seconds and out from 2.4 to 3.0; at 2.7 the opacity is 0.3 / 0.6 = 0.5.
    const double a = std::clamp(t < 0.3 ? t / 0.3 : t > 2.4 ? (3.0 - t) / 0.6 : 1.0, 0.0, 1.0);
    const float s = uiScale();
    const std::string text = "LevelUp: " + std::to_string(app->session.level);
    pushFontAt(uiFonts().verdanaBold, 32.0f * s * static_cast<float>(k));
    // Measured at the current font size in every frame, so the text grows around a fixed centre at
    // 38 percent of the height.
    const ImVec2 size = textBlockSize(text, 0.0f);
    const ImVec2 p((display.x - size.x) * 0.5f, 0.38f * display.y - size.y * 0.5f);
    // At most 40 of 255 per copy; the overlapping copies add up to a glow that is strongest near
    // the letters.
    const ImU32 glow = withAlpha(0x00AAFF, static_cast<int>(a * 40.0));
    // Three rings from the outside in, each with eight copies 45 degrees apart: 24 faint texts
    // under the real one.
    for (const float n : {6.0f, 4.0f, 2.0f})
        for (int i = 0; i < 8; ++i) {
            const float angle = static_cast<float>(i) * IM_PI / 4.0f;
            drawText(list, ImVec2(p.x + std::cos(angle) * n * s, p.y + std::sin(angle) * n * s), glow, text);
        }
    const int alpha = static_cast<int>(a * 255.0);
    // The shadow and then the coloured text go over the glow, both with the same alpha, so they
    // fade together.
    drawText(list, ImVec2(p.x + 2.0f * s, p.y + 2.0f * s), withAlpha(0x000000, alpha), text);
    drawText(list, p, withAlpha(0x00D7FF, alpha), text);
    popFont();
}
