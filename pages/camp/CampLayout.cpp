// The camp page's layout: the header bar, the loading or error panel, then the
// three columns (armour under the portrait, the info panel with the page's
// panels, the weapons), the alloy shop and the modals.
//
// [SECTION] Metrics
// [SECTION] The page
// [SECTION] Info panel
// [SECTION] Equipment row
#include "pages/camp/CampLayout.h"

#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/CampWidgets.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

ImU32 skin(ImU32 dark, ImU32 gold) { return darkSkin() ? dark : gold; }

const char* tr(const char* german) { return translateText(german); }

float fontPx(float size, bool bold) {
    pushUiFont(size, bold);
    const float px = fontSize();
    popFont();
    return px;
}

ImVec2 add(ImVec2 a, float dx, float dy) { return ImVec2(a.x + dx, a.y + dy); }

// What every equipment row of a frame shares: its translated texts, the widths
// of its labels in font 8 and the skin's row pictures, worked out once a frame.
struct RowShared {
    const char* more = nullptr;
    const char* upgrade = nullptr;
    const char* ammo = nullptr;
    const char* repair = nullptr;
    const char* equipped = nullptr;
    const char* level = nullptr;
    const char* defence = nullptr;
    const char* strength = nullptr;
    const char* count = nullptr;
    const char* depot = nullptr;
    const char* durability = nullptr;
    const char* key = nullptr;
    float levelWidth = 0, defenceWidth = 0, strengthWidth = 0, countWidth = 0, durabilityWidth = 0, keyWidth = 0;
    std::string rowPicture, slotPicture;
    // The two plates' textures, looked up once a frame rather than once a row.
    ImTextureID rowTexture = nullptr, slotTexture = nullptr;
};

// What a per-frame cache was worked out for: a frame of one context, in one
// font at one scale and skin.
struct FrameKey {
    int frame = -1;
    const ImGuiContext* context = nullptr;
    const ImFont* font = nullptr;
    float scale = 0.0f;
    bool dark = false;

    static FrameKey now() {
        return {ImGui::GetFrameCount(), ImGui::GetCurrentContext(), ImGui::GetFont(), contentScale(), darkSkin()};
    }
    bool operator==(const FrameKey&) const = default;
};

const RowShared& rowShared() {
    static RowShared r;
    static FrameKey key;
    if (key == FrameKey::now()) return r;
    key = FrameKey::now();
    r.more = tr("Mehr Infos");
    r.upgrade = tr("Aufleveln");
    r.ammo = tr("Munition");
    r.repair = tr("Reparieren");
    r.equipped = tr("Ausgerüstet.");
    r.level = tr("Level ");
    r.defence = tr("Schutz: ");
    r.strength = tr("Stärke: ");
    r.count = tr("Anzahl: ");
    r.depot = tr(" | Depot: 1");
    r.durability = tr("Haltbarkeit: ");
    r.key = tr("Taste: ");
    pushUiFont(8, false);
    r.levelWidth = textWidth(r.level);
    r.defenceWidth = textWidth(r.defence);
    r.strengthWidth = textWidth(r.strength);
    r.countWidth = textWidth(r.count);
    r.durabilityWidth = textWidth(r.durability);
    r.keyWidth = textWidth(r.key);
    popFont();
    r.rowPicture = campAssetPath("item-row.webp");
    r.slotPicture = campAssetPath("item-slot.webp");
    r.rowTexture = loadTexture(r.rowPicture).id;
    r.slotTexture = loadTexture(r.slotPicture).id;
    return r;
}

// A label of known width followed directly by its value.
void drawLabelled(ImDrawList* dl, ImVec2 pos, ImU32 labelColour, const char* label, float labelWidth, ImU32 valueColour,
                  std::string_view value) {
    drawText(dl, pos, labelColour, label);
    drawText(dl, ImVec2(pos.x + labelWidth, pos.y), valueColour, value);
}

const char* const kTierNames[3] = {"Usitatus", "Validus", "Robustus"};
const char* const kTierCaptions[3] = {"Stufe 1", "x2 Werte", "x3 Werte"};
const char* const kPortraitKinds[4] = {"Versus", "Belrok", "Torvan", "Quenari"};

}  // namespace

// [SECTION] Metrics

const CampMetrics& campMetrics() {
    static CampMetrics m;
    static FrameKey key;
    if (key == FrameKey::now()) return m;
    key = FrameKey::now();
    const float cs = contentScale();
    m.cs = cs;
    m.fs8 = fontPx(8, false);
    m.fsb7 = fontPx(7, true);
    m.fsb9 = fontPx(9, true);
    m.fs10 = fontPx(10, false);
    m.fsb10 = fontPx(10, true);
    m.rowHeight = 4 * cs + std::max({m.fsb9 + 4 * m.fs8, 3 * (m.fsb7 + 4 * cs) + 4 * cs, 45 * cs});
    m.sectionTitle = m.fsb10 + 6 * cs;
    m.trainingCard = 2 * m.fs8 + 58 * cs;
    m.infoRow = m.fs10 + 3 * cs;
    const float T = m.sectionTitle;
    m.infoPanel = 2 * cs + T + 3 * cs + std::max(92 * cs, 9 * m.infoRow) + 3 * cs + T + 3 * cs + m.trainingCard + 3 * cs +
                  m.fsb10 + 4 * cs + 2 * cs;
    return m;
}

float campListHeight(const CampMetrics& m, std::size_t rows) {
    if (rows == 0) return 50 * m.cs;
    const auto n = static_cast<float>(rows);
    return n * m.rowHeight + (n - 1) * 2 * m.cs;
}

// [SECTION] The page

float CampPage::draw(ImVec2 origin, float W) {
    update();
    const CampMetrics& m = campMetrics();
    const float cs = m.cs;
    const float x0 = origin.x, y0 = origin.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    const ImVec2 barMin(x0, y0 + 2 * cs), barMax(x0 + W, y0 + 30 * cs);
    fillGradientV(dl, barMin, barMax, skin(0xff38241a, 0xff10205a), skin(0xff18100c, 0xff08123a));
    dl->AddRect(barMin, barMax, skin(0xff18100a, 0xff08102a), 0.0f, 0, 1.0f);
    pushUiFont(11, true);
    drawTextCentered(dl, barMin, barMax, skin(0xffdcd0c8, 0xffa0d9f0), tr("BEREITE DEINEN GLADIATOR AUF DEN KAMPF VOR:"));
    popFont();
    const ImVec2 help(x0 + W - 18 * cs, (barMin.y + barMax.y) * 0.5f);
    dl->AddCircleFilled(help, 8 * cs, 0xff27a2c9, 24);
    pushUiFont(10, true);
    drawTextCentered(dl, add(help, -8 * cs, -8 * cs), add(help, 8 * cs, 8 * cs), 0xff080e1a, "?");
    popFont();

    const float N = barMax.y + 3 * cs;
    if (!dataLoaded) {
        const ImVec2 pMin(x0, N), pMax(x0 + W, N + 500 * cs);
        dl->AddRectFilled(pMin, pMax, skin(0xff18100c, 0xff080f1c));
        drawImage(dl, campBackgroundPath(), pMin, pMax);
        dl->AddRect(pMin, pMax, skin(0xff60483a, 0xff223a5a), 0.0f, 0, 2 * cs);
        pushUiFont(12, true);
        const ImVec2 bandMin(x0, N + 200 * cs), bandMax(x0 + W, N + 230 * cs);
        if (!loadError.empty()) drawTextCentered(dl, bandMin, bandMax, 0xff6060ff, loadError);
        else drawTextCentered(dl, bandMin, bandMax, 0xffa0d5e8, tr("Lade Lagerstätte ..."));
        popFont();
        if (!loadError.empty() && texturedButton("##reload", ImVec2(x0 + W / 2 - 70 * cs, N + 240 * cs),
                                                 ImVec2(140 * cs, 26 * cs), tr("ERNEUT LADEN"), 10, true, true, 0xff08121a)) {
            loadError.clear();
            load();
        }
        return N + 504 * cs - y0;
    }

    const float U = 4 * cs;
    const float Q = W - 32 * cs;
    const float Z = 0.27f * Q, M = 0.46f * Q;
    const float LX = x0 + 10 * cs, MX = LX + Z + 6 * cs, RX = MX + M + 6 * cs;
    const float CT = N + 8 * cs;
    const float H = m.rowHeight;

    // Weapons named by the extras' order first (an id named twice shows twice), then the rest.
    std::vector<const CampItem*> weapons;
    weapons.reserve(data.weapon_items.size());
    std::vector<bool> listed(data.weapon_items.size(), false);
    for (const int64_t id : extra.weapon_order) {
        for (std::size_t i = 0; i < data.weapon_items.size(); ++i) {
            if (data.weapon_items[i].inventory_id != id) continue;
            weapons.push_back(&data.weapon_items[i]);
            listed[i] = true;
        }
    }
    for (std::size_t i = 0; i < data.weapon_items.size(); ++i)
        if (!listed[i]) weapons.push_back(&data.weapon_items[i]);

    const float S = std::max(240 * cs, infoPanelHidden ? 0.0f : m.infoPanel);
    const float B = m.fsb9 + 6 * cs;
    const float armourList = campListHeight(m, data.armor_items.size());
    const float weaponList = campListHeight(m, weapons.size());
    const float X = std::max({B + S + 180 * cs, S + U + armourList, weaponList});

    const ImVec2 pMin(x0, N), pMax(x0 + W, N + std::max(X + 18 * cs, 500 * cs));
    dl->AddRectFilled(pMin, pMax, skin(0xff18100c, 0xff080f1c));
    drawImage(dl, campBackgroundPath(), pMin, pMax);

    // The portrait ends 30cs below the top of the armour list, which sits at the columns' foot.
    const float AT = CT + X - armourList;
    const float portraitBottom = AT + 30 * cs;
    const float portraitWidth = std::min(360 * cs, Z);
    const float portraitHeight = std::min(360 * cs, portraitBottom - CT);
    const float portraitLeft = LX + (Z - portraitWidth) * 0.5f;
    std::string portrait;
    for (const char* kind : kPortraitKinds) {
        if (data.character_display != kind) continue;
        const std::string own = assetPath("assets/images/chars/" + toLowerAscii(kind) + "/full_ordel.webp");
        if (loadTexture(own).id != nullptr) portrait = own;
    }
    if (portrait.empty()) portrait = assetPath("assets/ordel-reference/gladiator-main.webp");
    dl->PushClipRect(add(pMin, 2 * cs, 2 * cs), add(pMax, -2 * cs, -2 * cs), true);
    drawImageFaded(dl, portrait, ImVec2(portraitLeft, portraitBottom - portraitHeight),
                   ImVec2(portraitLeft + portraitWidth, portraitBottom), 0.62f);
    dl->PopClipRect();
    dl->AddRect(pMin, pMax, skin(0xff60483a, 0xff223a5a), 0.0f, 0, 2 * cs);

    auto emptyList = [&](float left, float top) {
        pushUiFont(11, false);
        drawTextCentered(dl, ImVec2(left, top), ImVec2(left + Z, top + 50 * cs), 0xff555555, tr("Inventar ist leer."));
        popFont();
    };
    if (data.armor_items.empty()) emptyList(LX, AT);
    float y = AT;
    for (const CampItem& item : data.armor_items) {
        drawItemRow(item, false, ImVec2(LX, y), Z);
        y += H + 2 * cs;
    }
    const float WT = CT + X - weaponList;
    if (weapons.empty()) emptyList(RX, WT);
    y = WT;
    for (const CampItem* item : weapons) {
        drawItemRow(*item, true, ImVec2(RX, y), Z);
        y += H + 2 * cs;
    }

    if (!infoPanelHidden) drawInfoPanel(ImVec2(MX, CT), M);

    const ImVec2 foldMin(MX, CT + S + U), foldMax(MX + M, CT + S + U + B);
    bool foldHovered = false;
    if (invisibleButtonAt("##hideinfo", foldMin, ImVec2(M, B), &foldHovered, true)) infoPanelHidden = !infoPanelHidden;
    fillGradientV(dl, foldMin, foldMax, 0xff1c3d6e, 0xff12294a);
    drawImage(dl, campAssetPath("panel-header.webp"), foldMin, foldMax);
    dl->AddRect(foldMin, foldMax, foldHovered ? 0xff27a2c9 : 0xff30446a, 0.0f, 0, 1.0f);
    pushUiFont(9, true);
    drawTextCentered(dl, foldMin, foldMax, 0xffc0e0f0, tr(infoPanelHidden ? "INFOS EINBLENDEN" : "INFOS AUSBLENDEN"));
    popFont();

    float panelTop = foldMax.y + U;
    drawBottomButtons(ImVec2(MX, panelTop), M, 64 * cs);
    panelTop += 64 * cs + U;
    drawAlloyBelt(ImVec2(MX, panelTop), M, 52 * cs);
    panelTop += 52 * cs + U;
    drawSpecialAbility(ImVec2(MX, panelTop), M, 48 * cs);

    const float shopTop = pMax.y + 4 * cs;
    const float A = drawAlloyShop(ImVec2(x0, shopTop), W);
    const float h = shopTop + A + 4 * cs - y0;

    drawCurtain(origin, W, h);
    drawConfirmModal();
    drawAmmoModal();
    drawUpgradeModal();
    drawRepairModal();
    drawInfoModal();
    return h;
}

// [SECTION] Info panel

void CampPage::drawInfoPanel(ImVec2 position, float w) {
    const CampMetrics& m = campMetrics();
    const float cs = m.cs;
    const float px = position.x, py = position.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    const ImVec2 rMin(px, py), rMax(px + w, py + m.infoPanel);
    dl->AddRectFilled(rMin, rMax, skin(0xff18100c, 0xff18243a));
    drawImage(dl, campBackgroundPath(), rMin, rMax, skin(0xffffffff, 0x5affffff));
    dl->AddRect(rMin, rMax, skin(0xff60483a, 0xff28406a), 0.0f, 0, 1.0f);

    const float IX = px + 2 * cs, IW = w - 4 * cs;
    const float T = drawSectionTitle(dl, ImVec2(IX, py + 2 * cs), IW, std::string(tr("GLADIATOREN-INFOS: ")) + data.character_display);
    const float RT = py + 2 * cs + T + 3 * cs;

    // The 3D preview, or the still picture until the model is there.
    const ImVec2 boxMin(IX + IW - 66 * cs, RT), boxMax(IX + IW - 2 * cs, RT + 92 * cs);
    dl->AddRectFilled(boxMin, boxMax, 0x6e000000);
    std::string model = gladiatorIdleModelPath(data.character_display, data.training_tier);
    if (!model.empty()) model = assetPath(model);
    if (data.training_tier >= 3) viewer.setModel(model, 1.2f, 0.95f, 1.2f);
    else if (data.training_tier == 2) viewer.setModel(model, 1.05f, 1.05f, 1.05f);
    else viewer.setModel(model, 0.9f, 1.1f, 0.9f);
    if (viewer.ready()) viewer.draw(dl, boxMin, boxMax);
    else if (!data.char_image.empty()) drawImageContain(dl, assetPath(data.char_image), boxMin, boxMax, 1.0f);
    dl->AddRect(boxMin, boxMax, skin(0xff60483a, 0xff30506a), 0.0f, 0, 1.0f);

    struct Row {
        const char* label;
        std::string value;
        ImU32 colour;
    };
    const ImU32 plain = skin(0xffe8ded8, 0xffa0d5e8);
    const Row rows[9] = {
        {"Dein Titel:", extra.player_title.empty() ? data.player_title : extra.player_title, 0xff37afd4},
        {"Deine Stufe:", std::to_string(data.char_level), plain},
        {"Deine Liga:", data.league_name, 0xff00ff00},
        {"Schutz akt.:", formatNumber(data.total_defense_cur, 2), 0xff5555ff},
        {"Schutz max.:", formatNumber(data.total_defense, 2), 0xff5555ff},
        {"Siegpunkte:", formatNumber(data.siegpunkte, 2), plain},
        {"Premium:", tr(data.premium_active ? "Aktiv" : "Nicht Aktiv"), data.premium_active ? 0xff00ff00 : 0xff888888},
        {"Clan:", extra.clan_name.empty() ? std::string("-") : extra.clan_name, plain},
        {"2FA:", tr(extra.two_fa ? "Aktiv" : "Nicht Aktiv"), extra.two_fa ? 0xff00ff00 : 0xff4444cc},
    };
    const float RH = m.infoRow;
    const float rowLeft = IX + 4 * cs, rowRight = boxMin.x - 6 * cs;
    pushUiFont(10, false);
    for (int r = 0; r < 9; ++r) {
        const float top = RT + static_cast<float>(r) * RH;
        dl->PushClipRect(ImVec2(rowLeft, top), ImVec2(rowRight, top + RH), true);
        drawText(dl, ImVec2(rowLeft, top + cs), skin(0xffbca89a, 0xff6080a0), tr(rows[r].label));
        drawTextRight(dl, ImVec2(rowRight, top + cs), rows[r].colour, rows[r].value);
        if (r < 6)
            dl->AddLine(ImVec2(rowLeft, top + RH - 1), ImVec2(rowRight, top + RH - 1), skin(0x5a60483a, 0x2627a2c9), 1.0f);
        dl->PopClipRect();
    }
    popFont();

    // Training: three cards, the next tier trainable.
    const float trainingTop = RT + std::max(92 * cs, 9 * RH) + 3 * cs;
    const float CY = trainingTop + drawSectionTitle(dl, ImVec2(IX, trainingTop), IW, tr("GLADIATOREN TRAINIEREN")) + 3 * cs;
    const float CW = (IW - 6 * cs) / 3, C = m.trainingCard, fs8 = m.fs8;
    const int tier = data.training_tier;
    const bool actionPending = actionRequest.has_value();
    std::string kind = data.character_display;
    if (const std::size_t at = kind.find("Quenaria"); at != std::string::npos) kind.replace(at, 8, "Quenari");
    kind = toLowerAscii(kind);
    const bool dark = darkSkin();
    for (int i = 1; i <= 3; ++i) {
        const float cx = IX + static_cast<float>(i - 1) * (CW + 3 * cs);
        const ImVec2 cMin(cx, CY), cMax(cx + CW, CY + C);
        const bool trained = tier >= i;
        const bool trainable = (i == 2 && tier <= 1) || (i == 3 && tier == 2);
        dl->AddRectFilled(cMin, cMax, skin(0x8c18100a, 0x73060a14));
        dl->AddRect(cMin, cMax, trained ? skin(0xffe8b48a, 0xff27a2c9) : skin(0xff60483a, 0xff20385a), 0.0f, 0, 1.0f);

        pushUiFont(8, true);
        const std::string name = std::string(kTierNames[i - 1]) + (trained ? " \xe2\x9c\x93" : "");
        drawTextCentered(dl, ImVec2(cx, CY + 2 * cs), ImVec2(cx + CW, CY + 2 * cs + fs8), trained ? 0xff00d7ff : 0xffa0d5e8, name);
        popFont();

        const ImVec2 centre(cx + CW * 0.5f, CY + 2 * cs + fs8 + 2 * cs + 16 * cs);
        dl->AddCircleFilled(centre, 16 * cs, 0xff080e1a, 32);
        if (!kind.empty())
            drawImageContain(dl, assetPath("assets/images/chars/" + kind + "stufe" + std::to_string(i) + ".png"),
                             add(centre, -16 * cs, -16 * cs), add(centre, 16 * cs, 16 * cs), 0.5f);

        const float captionTop = CY + 38 * cs + fs8;
        pushUiFont(8, false);
        drawTextCentered(dl, ImVec2(cx, captionTop), ImVec2(cx + CW, captionTop + fs8), skin(0xffbca89a, 0xff6080a0),
                         tr(kTierCaptions[i - 1]));
        popFont();

        const ImVec2 bMin(cx + 2 * cs, captionTop + fs8 + 2 * cs), bMax(cx + CW - 2 * cs, captionTop + fs8 + 18 * cs);
        bool hovered = false;
        ImGui::PushID(i);
        const bool clicked = invisibleButtonAt("##tier", bMin, ImVec2(bMax.x - bMin.x, bMax.y - bMin.y), &hovered,
                                               trainable && !actionPending);
        ImGui::PopID();
        hovered = hovered && trainable;
        const char* label = trained ? "TRAINIERT" : trainable ? "TRAINIEREN" : "GESPERRT";
        ImU32 labelColour = 0;
        if (dark) {
            fillGradientV(dl, bMin, bMax, hovered ? 0xff88736a : 0xff68554a, hovered ? 0xff54423a : 0xff40302a);
            drawImage(dl, campAssetPath("button-normal.webp"), bMin, bMax);
            dl->AddRect(bMin, bMax, 0xff30221a, 0.0f, 0, 1.0f);
            labelColour = trained || trainable ? 0xfffaf4f0 : 0xffbca89a;
        } else if (trained) {
            fillGradientV(dl, bMin, bMax, 0xff1a3e5a, 0xff071b2f);
            dl->AddRect(bMin, bMax, 0xff27a2c9, 0.0f, 0, 1.0f);
            labelColour = 0xff00d7ff;
        } else if (trainable) {
            fillGradientV(dl, bMin, bMax, hovered ? 0xff2626a8 : 0xff1e1e8c, hovered ? 0xff10105a : 0xff0c0c45);
            dl->AddRect(bMin, bMax, hovered ? 0xff8080ff : 0xff4040c0, 0.0f, 0, 1.0f);
            labelColour = 0xffd0f3ff;
        } else {
            dl->AddRectFilled(bMin, bMax, 0xff222222);
            dl->AddRect(bMin, bMax, 0xff444444, 0.0f, 0, 1.0f);
            labelColour = 0xff777777;
        }
        pushUiFont(8, true);
        drawTextCentered(dl, bMin, bMax, labelColour, tr(label));
        popFont();

        if (clicked) {
            const double price = i == 2 ? 60000.0 : 320000.0;
            confirmModalRequested = true;
            confirmFields.clear();
            if (app->session.gold < price) {
                confirmTitle = tr("ZU WENIG GOLD");
                confirmText = std::string(tr("Du benötigst ")) + formatNumber(price, 0) +
                              tr(" Gold, um diese Ausbildung zu beginnen.");
                confirmHasAction = false;
            } else {
                confirmTitle = tr("AUSBILDUNG STARTEN");
                confirmText = std::string(tr("Möchtest du das Training zum ")) + kTierNames[i - 1] + tr("\nfür ") +
                              formatNumber(price, 0) + tr(" Gold absolvieren?");
                confirmHasAction = true;
                confirmFields = {{"action", "train_char"}, {"target_level", std::to_string(i)}};
                confirmSuccessText = tr("Ausbildung abgeschlossen.");
            }
        }
    }

    pushUiFont(10, true);
    const char* jackpot = tr("Jackpot-Battle: ");
    const char* notEntered = tr("nicht angemeldet");
    const float jackpotLeft = IX + (IW - textWidth(jackpot) - textWidth(notEntered)) * 0.5f;
    drawLabelled(dl, ImVec2(jackpotLeft, CY + C + 5 * cs), plain, jackpot, textWidth(jackpot), 0xff4040ff, notEntered);

    // The notice of the last action, for 7 seconds after its reply.
    if (!actionStatus.empty() && actionStatusUntil > campNow()) {
        const ImVec2 nMin(IX + 6 * cs, py + 24 * cs), nMax(IX + IW - 6 * cs, py + 24 * cs + m.fsb10 + 8 * cs);
        dl->AddRectFilled(nMin, nMax, 0xeb040812);
        dl->AddRect(nMin, nMax, actionStatusIsError ? 0xff4444cc : 0xff27a2c9, 0.0f, 0, 1.0f);
        dl->PushClipRect(nMin, nMax, true);
        drawTextCentered(dl, nMin, nMax, actionStatusIsError ? 0xff6060ff : 0xff7ad09a, actionStatus);
        dl->PopClipRect();
    }
    popFont();
}

// [SECTION] Equipment row

void CampPage::drawItemRow(const CampItem& item, bool isWeapon, ImVec2 position, float w) {
    const CampMetrics& m = campMetrics();
    const float cs = m.cs, H = m.rowHeight;
    const float x = position.x, y = position.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 rMin(x, y), rMax(x + w, y + H);

    const CampWeaponInfo* info = nullptr;
    if (isWeapon) {
        const auto it = extra.weapons.find(item.inventory_id);
        if (it != extra.weapons.end()) info = &it->second;
    }
    const bool ranged = info != nullptr && info->ranged;
    const std::string* shown = &item.name;
    if (info != nullptr && !info->ui_name.empty()) shown = &info->ui_name;
    if (!isWeapon) {
        const auto it = extra.armor_names.find(item.inventory_id);
        if (it != extra.armor_names.end() && !it->second.empty()) shown = &it->second;
    }
    const auto costIt = extra.items.find(item.inventory_id);
    const CampItemCost* cost = costIt == extra.items.end() ? nullptr : &costIt->second;
    const bool pending = actionRequest.has_value();
    ImGui::PushID(static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(item.inventory_id))));

    const RowShared& shared = rowShared();
    if (shared.rowTexture != nullptr) dl->AddImage(shared.rowTexture, rMin, rMax);
    fillGradientV(dl, rMin, rMax, skin(0xd218100a, 0x94020408), skin(0xe6100a06, 0xad010306));
    const bool broken = !ranged && std::round(item.durability) <= 0.0;
    const ImU32 outline = broken ? 0xff2020aa
                          : item.is_equipped ? skin(0xff907a6a, 0xff27a2c9)
                                             : skin(0xff60483a, 0xff18243a);
    dl->AddRect(rMin, rMax, outline, 0.0f, 0, item.is_equipped ? 1.5f * cs : 1.0f);

    // A double click equips; a single click does nothing.
    const bool canEquip = !item.is_equipped && !pending;
    bool equipHovered = false;
    invisibleButtonAt("##equip", rMin, ImVec2(std::max(w - 56 * cs, 1.0f), H), &equipHovered, canEquip);
    if (equipHovered && canEquip && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        lastEquipWasWeapon = isWeapon;
        postAction({{"action", "equip"}, {"inventory_id", std::to_string(item.inventory_id)}, {"client_snapshot", "1"}},
                   shared.equipped);
    }

    const ImVec2 slotMin(x + 3 * cs, y + 2 * cs), slotMax(x + 39 * cs, y + 42 * cs);
    if (shared.slotTexture != nullptr) dl->AddImage(shared.slotTexture, slotMin, slotMax);
    if (!item.image_path.empty())
        drawImageContain(dl, assetPath(item.image_path), add(slotMin, 2 * cs, 2 * cs), add(slotMax, -2 * cs, -2 * cs), 0.5f);
    const double d = ranged ? 100.0 : std::clamp(item.durability, 0.0, 100.0);
    const ImVec2 barMin(slotMin.x, slotMax.y + cs), barMax(slotMax.x, slotMax.y + 4 * cs);
    dl->AddRectFilled(barMin, barMax, 0xff080f1a);
    dl->AddRectFilled(barMin, ImVec2(barMin.x + (barMax.x - barMin.x) * static_cast<float>(d / 100.0), barMax.y), 0xff50af4c);

    const float BH = m.fsb7 + 4 * cs;
    const ImVec2 buttonSize(50 * cs, BH);
    const float bx = x + w - 3 * cs - 50 * cs;
    const float by = y + (H - (3 * BH + 4 * cs)) * 0.5f;
    pushCampRowButtonFont();
    if (campRowButton("##info", ImVec2(bx, by), buttonSize, shared.more, true)) openItemInfo(item, *shown);
    if (campRowButton("##up", ImVec2(bx, by + BH + 2 * cs), buttonSize, shared.upgrade,
                      item.level <= 249 && cost != nullptr && !pending)) {
        upgradeItemId = item.inventory_id;
        upgradeIsWeapon = isWeapon;
        upgradeTargetLevel = std::min(item.level, 249) + 1;
        upgradeStatus.clear();
        upgradeModalRequested = true;
    }
    const ImVec2 third(bx, by + 2 * (BH + 2 * cs));
    if (ranged) {
        if (campRowButton("##ammo", third, buttonSize, shared.ammo, !pending)) {
            ammoItemId = item.inventory_id;
            ammoPriceGold = info->ammo_gold >= 1 ? info->ammo_gold : 25;
            ammoTitle = campItemDisplayName(extra, item, true);
            ammoAmountText = "10";
            ammoModalRequested = true;
        }
    } else {
        // Armour is judged by the extras' view of its condition, weapons by their own.
        const double tested = !isWeapon && cost != nullptr ? cost->dur : item.durability;
        const bool damaged = isWeapon ? tested < 100.0 : tested < 99.995;
        // Not while a repair is in flight: reopening the modal could send a second one and lose the first reply.
        if (campRowButton("##rep", third, buttonSize, shared.repair, cost != nullptr && !pending && damaged && !repairRequest)) {
            repairItemId = item.inventory_id;
            repairIsWeapon = isWeapon;
            repairTitle = campItemDisplayName(extra, item, isWeapon);
            repairDurability = tested;
            repairPercent = 0;
            lastRepairPercent = 50;
            repairPhase = 0;
            repairStatus = tr("Bitte Reparatur-Anteil wählen, dann OK.");
            repairModalRequested = true;
        }
    }
    popFont();
    ImGui::PopID();

    const float TX = slotMax.x + 3 * cs;
    dl->PushClipRect(ImVec2(TX, y), ImVec2(bx - 2 * cs, y + H), true);
    float ty = y + 2 * cs;
    pushUiFont(9, true);
    const ImU32 nameColour = darkSkin() ? 0xfff6eee8 : item.is_gold_item ? 0xff00ccff : 0xffc8e4f0;
    drawText(dl, ImVec2(TX, ty), nameColour, translateServerText(*shown));
    popFont();
    ty += m.fsb9;

    pushUiFont(8, false);
    const ImU32 label = skin(0xffdcd0c8, 0xffa0c4d4);
    drawLabelled(dl, ImVec2(TX, ty), label, shared.level, shared.levelWidth, label, std::to_string(item.level));
    ty += m.fs8;
    if (isWeapon) {
        const double v = info != nullptr ? info->display_strength : item.base_strength;
        drawLabelled(dl, ImVec2(TX, ty), label, shared.strength, shared.strengthWidth, 0xff2929c2, formatNumber(v, 0));
    } else {
        const auto it = extra.armor_defense.find(item.inventory_id);
        const double v = it != extra.armor_defense.end() ? it->second : item.base_defense;
        drawLabelled(dl, ImVec2(TX, ty), label, shared.defence, shared.defenceWidth, 0xffffffff, formatNumber(v, 0));
    }
    ty += m.fs8;
    if (ranged) {
        const double count = std::clamp(std::trunc(item.durability), -1e15, 1e15);
        const std::string countText = std::to_string(static_cast<long long>(count));
        drawLabelled(dl, ImVec2(TX, ty), label, shared.count, shared.countWidth, 0xffffffff, countText);
        drawText(dl, ImVec2(TX + shared.countWidth + textWidth(countText), ty), label, shared.depot);
    } else {
        const ImU32 colour = d >= 50.0 ? 0xff00ff00 : d >= 20.0 ? 0xff00ccff : 0xff0000ff;
        drawLabelled(dl, ImVec2(TX, ty), label, shared.durability, shared.durabilityWidth, colour, formatNumber(d, 0) + "%");
    }
    ty += m.fs8;
    if (info != nullptr && info->key_slot >= 1 && info->key_slot <= 9)
        drawLabelled(dl, ImVec2(TX, ty), label, shared.key, shared.keyWidth, 0xff00d7ff, std::to_string(info->key_slot));
    popFont();
    dl->PopClipRect();

    if (broken) {
        // A slow red pulse, 0.9 s a beat.
        const double t = ImGui::GetTime();
        const double p = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * std::fmod(t, 0.9) / 0.9);
        dl->AddRectFilled(rMin, rMax, (static_cast<ImU32>(p * 120.0) << 24) | 0x8cbaffu);
        dl->AddRect(rMin, rMax, (static_cast<ImU32>(p * 175.0 + 80.0) << 24) | 0x3040ffu, 0.0f, 0, 1.5f);
    }
}
