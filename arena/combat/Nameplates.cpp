// The plates over creatures, players and companions, the padlocks over locked
// holes, and the blind overlay, drawn into the scene window's list right after
// the 3D scene, so every head-up display window lies over them.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "gfx/Scene.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

// ImGui packs these as alpha, blue, green, red from the high byte down, so 0xFF00D7FF is opaque
// with red FF, green D7 and blue 00.
constexpr ImU32 kGold = 0xFF00D7FF;
constexpr ImU32 kLightRed = 0xFF4D4DFF;
constexpr ImU32 kDarkRed = 0xFF0000CC;
constexpr ImU32 kWhite = 0xFFFFFFFF;
constexpr ImU32 kGrey = 0xFFAAAAAA;
constexpr ImU32 kCompanionColour = 0xFF66CCFF;
constexpr ImU32 kPadlock = 0xEBFFFFFF;
constexpr ImU32 kKeyhole = 0xFF141E28;
constexpr const char* kStar = "\xE2\x98\x85";  // ★

// Changes ASCII letters only. The bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// through unchanged.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

ImU32 levelColour(int own, int level) {
    if (level <= 0) return kGrey;
    // The difference is taken in 64 bits so that extreme levels cannot overflow. For an own level
    // of 20, level 15 is white, 16 to 25 gold, 26 to 30 light red and 31 dark red.
    const long long d = static_cast<long long>(level) - own;
    if (d <= -5) return kWhite;
    if (d <= 5) return kGold;
    if (d <= 10) return kLightRed;
    return kDarkRed;
}

bool isDeadAnim(const std::string& anim) { return anim == "dead" || anim == "die"; }

// A plate shows the first kPlateLetters letters of a name, with "…" when it has
// more: a name over a figure is read at a glance, and each of its letters is
// drawn nine times in every frame.
constexpr std::size_t kPlateLetters = 16;

void appendPlateName(std::string& out, const std::string& name) {
    std::size_t letters = 0;
    std::size_t i = 0;
    for (; i < name.size(); ++i) {
        // UTF-8 continuation bytes are not counted, so the loop stops only at the first byte of a
        // character and the cut never splits one. A name of exactly 16 letters runs to its end and
        // gets no ellipsis.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        if (letters == kPlateLetters) break;
        ++letters;
    }
    out.append(name, 0, i);
    if (i < name.size()) out += "\xE2\x80\xA6";  // …
}

}  // namespace

// A known colour word wins over the level, whatever its case; an empty or unknown word falls back
// to the level difference.
ImU32 plateColor(int ownLevel, int level, const std::string& word) {
    const std::string w = lowered(word);
    if (w == "red") return kLightRed;
    if (w == "gold") return kGold;
    if (w == "silver") return kWhite;
    return levelColour(ownLevel, level);
}

// Draws padlocks, then creatures, companions, other players and last the own plate, so later ones
// lie on top where they overlap. Expired damage numbers are removed before any plate looks one up.
void ArenaScreen::drawNameplates(ImDrawList* list) {
    if (list == nullptr) return;
    const float s = uiScale();
    const double now = arenaNow();

    // Padlocks over the holes while they are locked.
    if (!holesOpen) {
        for (const DecorObject& d : decor) {
            if (!d.isHole) continue;
            const float m = d.scale > 0.0f ? d.scale : 1.0f;
            ImVec2 p0;
            ImVec2 p1;
            if (!gfx::worldToScreen(scene, glm::vec3(d.x, 0.07f, d.z), p0)) continue;
            // A second point beside the centre is projected to learn how large the hole appears on
            // screen. With scale 1 it lies 0.225 world units away, and the padlock shrinks with
            // distance accordingly.
            if (!gfx::worldToScreen(scene, glm::vec3(d.x + std::max(m, 0.5f) * 0.45f * 0.5f, 0.07f, d.z), p1)) continue;
            // The absolute value is needed because the second point can fall left of the first,
            // depending on the camera. The floor of 4 keeps the padlock visible when both nearly
            // coincide.
            const float o = std::max(std::fabs(p1.x - p0.x), 4.0f);
            // Screen y grows downwards, so the angles from pi to 2 pi trace the upper half circle,
            // which forms the shackle above the body.
            list->PathArcTo(ImVec2(p0.x, p0.y - 0.1f * o), 0.4f * o, std::numbers::pi_v<float>,
                            2.0f * std::numbers::pi_v<float>, 12);
            list->PathStroke(kPadlock, 0, std::max(0.16f * o, 1.5f));
            list->AddRectFilled(ImVec2(p0.x - 0.62f * o, p0.y - 0.1f * o), ImVec2(p0.x + 0.62f * o, p0.y + 0.8f * o),
                                kPadlock, 0.12f * o);
            list->AddCircleFilled(ImVec2(p0.x, p0.y + 0.3f * o), 0.11f * o, kKeyhole);
        }
    }

    // Pushed before the plates are measured, because the text widths and fontSize() used in the
    // layout depend on the current font. The popFont at the end of the method matches it.
    pushFont(uiFonts().small);
    const int32_t sessionLevel = app->session.level;
    // Raised to at least 1 for comparisons and the level text; the raw sessionLevel is kept for
    // the colour of the own star.
    const int own = std::max(1, sessionLevel);

    for (auto it = damageNumbers.begin(); it != damageNumbers.end();)
        it = it->second.endTime <= now ? damageNumbers.erase(it) : std::next(it);

    // The projected point is the middle of the plate's lower edge, and the name sits above the
    // plate. Null levelText leaves out the level, null key the damage number. A point that cannot
    // be projected draws nothing at all.
    const auto drawNameplate = [&](glm::vec3 p, const std::string& name, ImU32 nameColour, double hp, double max,
                                   ImU32 starColour, const char* levelText, const char* key) {
        ImVec2 at;
        if (!gfx::worldToScreen(scene, p, at)) return;
        const float g = textWidth(kStar);
        const float lw = levelText != nullptr ? 2.0f * s + textWidth(levelText) : 0.0f;
        const float plateH = 8.0f * s;
        const float barW = 40.0f * s;
        if (!name.empty()) {
            const ImVec2 size = textBlockSize(name, 0.0f);
            drawOutlinedText(list, ImVec2(at.x - size.x * 0.5f, at.y - size.y - plateH - 2.0f * s), nameColour,
                             name.c_str());
        }
        // Must agree with the steps of x below. At scale 1 with a star 10 wide and no level, pw is
        // 60: the star starts at 3, the bar runs from 16 to 56, and 4 remain on the right.
        const float pw = lw + g + 4.0f * s + barW + 6.0f * s;
        const ImVec2 plateMin(at.x - pw * 0.5f, at.y - plateH);
        list->AddRectFilled(plateMin, ImVec2(at.x + pw * 0.5f, at.y), 0x66000000, 2.0f * s);
        float x = plateMin.x + 3.0f * s;
        const float y = plateMin.y + (plateH - fontSize()) * 0.5f;
        if (levelText != nullptr) {
            drawOutlinedText(list, ImVec2(x, y), kGold, levelText);
            x += lw;
        }
        drawOutlinedText(list, ImVec2(x, y), starColour, kStar);
        x += 3.0f * s + g;
        const ImVec2 barMin(x, plateMin.y + 2.0f * s);
        const ImVec2 barMax(x + barW, plateMin.y + 6.0f * s);
        list->AddRectFilled(barMin, barMax, 0xFF000033);
        list->AddRect(barMin, barMax, 0xFF000000, 0.0f, 0, 1.0f);
        // No maximum (or a NaN) counts as full; more than the maximum too.
        double r = max > 0.0 ? hp / max : 1.0;
        // The NaN test comes first because std::clamp would hand a NaN through to the bar's
        // corner.
        r = std::isnan(r) ? 1.0 : std::clamp(r, 0.0, 1.0);
        // The fill keeps one pixel inside the frame on each side. With barW 40 and r 0.5 it is 19
        // of 38 pixels wide.
        list->AddRectFilled(ImVec2(barMin.x + 1.0f, barMin.y + 1.0f),
                            ImVec2(barMin.x + 1.0f + static_cast<float>(r) * (barW - 2.0f), barMax.y - 1.0f),
                            0xFF00CC00);
        if (key == nullptr) return;
        const auto number = damageNumbers.find(key);
        if (number == damageNumbers.end()) return;
        ImFont* font = uiFonts().verdanaBold != nullptr ? uiFonts().verdanaBold : uiFonts().bold;
        // Pushed only after the last early return, so each push here meets its popFont.
        pushFont(font);
        const ImVec2 size = textBlockSize(number->second.text, 0.0f);
        drawOutlinedText(list, ImVec2(barMin.x + (barW - size.x) * 0.5f, barMin.y + (4.0f * s - size.y) * 0.5f),
                         number->second.colour, number->second.text.c_str());
        popFont();
    };

    const auto drawCompanionPlate = [&](const Companion& c, const char* text, double health) {
        // Health is passed as both current and maximum value, so a companion's bar is always full.
        if (c.active && now < c.until)
            drawNameplate(glm::vec3(c.x, 3.4f, c.z), text, kCompanionColour, health, health, kCompanionColour, nullptr,
                          nullptr);
    };

    std::string key;
    std::string plate;  // the shown name, its storage kept from plate to plate
    for (const auto& [id, e] : world.enemies) {
        // Zero hp hides a creature only when a positive maximum is known; without one it keeps its
        // plate and shows a full bar.
        if (e.streamedOut || isDeadAnim(e.anim) || (e.max > 0.0 && e.hp <= 0.0)) continue;
        int level = e.level;
        std::string word = e.difficulty;
        if (const auto entry = levelEnemies.find(id); entry != levelEnemies.end()) {
            // The entry fills gaps and does not override: a level of 1 becomes 12 if the entry
            // says 12, while a level of 5 stays. The difficulty word is likewise taken only when
            // the creature has none.
            if (entry->second.level > 0 && level <= 1) level = entry->second.level;
            if (word.empty()) word = entry->second.difficulty;
        }
        const std::string& name = e.name.empty() ? e.type : e.name;
        // The prefix must match the key resolveEnemyHit passes to showDamageNumber. It also keeps
        // creature 7 and player 7 apart in the one map.
        key = "e" + std::to_string(id);
        plate.assign("[-");
        appendPlateName(plate, name);
        plate.append("-]");
        drawNameplate(glm::vec3(e.x, 4.2f, e.z), plate, 0xFFB0B0FF, e.hp, e.max, plateColor(own, level, word), nullptr,
                      key.c_str());
    }

    if (!isTransformed()) {
        const double ownMaxForCompanions = world.localMaxHp > 0.0 ? world.localMaxHp : 100.0;
        const double v = std::max(1.0, 0.5 * ownMaxForCompanions);
        drawCompanionPlate(lionCompanion, "Begleiter L\xC3\xB6we", v);
        drawCompanionPlate(bearCompanion, "Begleiter B\xC3\xA4r", v);
    }

    // Two clocks are in use: transformedUntil is compared with epoch milliseconds, lionUntil and
    // bearUntil with arenaNow().
    const int64_t nowMs = epochMillis();
    for (const auto& [id, p] : world.players) {
        if (!p.hasPosition || isDeadAnim(p.anim) || (p.maxHp > 0.0 && p.hp <= 0.0)) continue;
        key = "p" + std::to_string(id);
        plate.clear();
        appendPlateName(plate, p.name);
        drawNameplate(glm::vec3(p.x, 4.8f, p.z), plate, parseHexColor(p.nameColor, 0xFFFFCC88), p.hp, p.maxHp,
                      levelColour(own, p.level), nullptr, key.c_str());
        // Comes after the player's own plate, so a transformation hides only the companion plates.
        if (nowMs < p.transformedUntil) continue;
        // (cos, -sin) is at right angles to the facing (sin, cos), which puts the two plates 2
        // units to either side and turns them with the player. At ry 0 the lion is at x + 2 and
        // the bear at x - 2.
        const float c = std::cos(p.ry);
        const float sn = std::sin(p.ry);
        if (p.lionActive && p.lionUntil > now)
            drawNameplate(glm::vec3(p.x + 2.0f * c, 3.4f, p.z - 2.0f * sn), "Begleiter L\xC3\xB6we", kCompanionColour,
                          1.0, 1.0, kCompanionColour, nullptr, nullptr);
        if (p.bearActive && p.bearUntil > now)
            drawNameplate(glm::vec3(p.x - 2.0f * c, 3.4f, p.z + 2.0f * sn), "Begleiter B\xC3\xA4r", kCompanionColour,
                          1.0, 1.0, kCompanionColour, nullptr, nullptr);
    }

    const bool ownDead = world.localMaxHp > 0.0 && world.localHp <= 0.0;
    if (spawned && !ownDead) {
        const SessionState& session = app->session;
        const std::string& name = session.player_name.empty() ? session.username : session.player_name;
        double hp = world.localHp;
        double max = world.localMaxHp;
        // Until a positive maximum is known, the bar shows the protection values, with 100 as the
        // maximum if that one is missing too. Written as a negation, the test also catches NaN.
        if (!(max > 0.0)) {
            hp = protectionCur;
            max = protectionMax > 0 ? protectionMax : 100.0;
        }
        const std::string levelText = "Lv." + std::to_string(own);
        plate.clear();
        appendPlateName(plate, name);
        // The own level is compared with itself, so the star is gold, or grey while the session
        // level is 0 or less.
        drawNameplate(glm::vec3(playerX, 4.8f, playerZ), plate, kGold, hp, max, plateColor(own, sessionLevel, ""),
                      levelText.c_str(), "self");
    }
    popFont();
}

// Darkens the screen around a clear circle that follows the player. Rings of growing opacity
// surround the circle, and one opaque ring covers the rest out to the corners.
void ArenaScreen::drawBlindOverlay(ImDrawList* list, ImVec2 display) {
    if (list == nullptr || arenaNow() >= blindUntil || isTransformed()) return;
    const float W = display.x;
    const float H = display.y;
    ImVec2 c(0.5f * W, 0.52f * H);
    // Only a point in front of the camera moves the circle: one behind it
    // (w below zero) would come out mirrored.
    const glm::vec4 clip = cameraProj * cameraView * glm::vec4(playerX, 1.2f, playerZ, 1.0f);
    if (clip.w > 0.0001f) {
        // Clip coordinates run from -1 to 1 and are mapped to pixels, with y flipped because
        // screen y grows downwards. Clamping keeps the centre on the display even when the player
        // is outside the view.
        c.x = std::clamp((clip.x / clip.w * 0.5f + 0.5f) * W, 0.0f, W);
        c.y = std::clamp((1.0f - (clip.y / clip.w * 0.5f + 0.5f)) * H, 0.0f, H);
    }
    const float m = std::min(W, H);
    // The radii follow the shorter side up to fixed limits: 1000 pixels give 180, 260, 340 and
    // 420. They must rise, since each pair bounds one ring.
    const float radii[5] = {0.0f, std::min(200.0f, 0.18f * m), std::min(280.0f, 0.26f * m),
                            std::min(360.0f, 0.34f * m), std::min(440.0f, 0.42f * m)};
    // One colour per radius. The first two are transparent, which leaves the inner circle clear;
    // the alpha then climbs through 40 and 82 percent to opaque.
    const ImU32 colours[5] = {0x00000000, 0x00000000, 0x66000000, 0xD1000000, 0xFF000000};
    const float dx = std::max(W - c.x, c.x);
    const float dy = std::max(H - c.y, c.y);
    // Distance from the centre to the farthest corner. On 1920 by 1080 with the centre at (960,
    // 561.6) it is about 1112.
    const float far = std::sqrt(dx * dx + dy * dy);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;

    const auto drawGradientRing = [&](float a, float b, ImU32 ca, ImU32 cb) {
        constexpr int kSegments = 48;
        for (int i = 0; i < kSegments; ++i) {
            const float t0 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kSegments;
            const float t1 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i + 1) / kSegments;
            list->PrimReserve(6, 4);
            // Has to be read before the vertices are written, because PrimWriteVtx advances the
            // current index. The six indices form two triangles, and their count and that of the
            // vertices must match PrimReserve.
            const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
            list->PrimWriteVtx(ImVec2(c.x + a * std::cos(t0), c.y + a * std::sin(t0)), white, ca);
            list->PrimWriteVtx(ImVec2(c.x + a * std::cos(t1), c.y + a * std::sin(t1)), white, ca);
            list->PrimWriteVtx(ImVec2(c.x + b * std::cos(t1), c.y + b * std::sin(t1)), white, cb);
            list->PrimWriteVtx(ImVec2(c.x + b * std::cos(t0), c.y + b * std::sin(t0)), white, cb);
            list->PrimWriteIdx(base);
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
            list->PrimWriteIdx(base);
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
            list->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
        }
    };

    // The white pixel's coordinates refer to the font atlas, so that texture must be bound while
    // the rings are drawn.
    list->PushTextureID(ImGui::GetIO().Fonts->TexID);
    // Neighbouring rings share the radius and colour at their common edge, so the darkness rises
    // without a visible step.
    for (int i = 0; i < 4; ++i) drawGradientRing(radii[i], radii[i + 1], colours[i], colours[i + 1]);
    // The ring has 48 straight sides that cut slightly inside the true circle, and the extra 4
    // makes up for it: for a distance of 1112 the sides still reach about 1114, so the corners
    // stay covered.
    drawGradientRing(radii[4], far + 4.0f, 0xFF000000, 0xFF000000);
    list->PopTextureID();
}
