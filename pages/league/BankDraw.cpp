// The bank drawn: header with its two tabs, the status line, BALANCE's six
// cards, and BANKING's panels, section tiles and pack lists. One colour set
// serves both skins.
#include "pages/league/BankPage.h"

#include "pages/league/BankJson.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

using namespace bank;

namespace {

// Turns layout units into screen pixels; sizes and gaps in this file are given in units.
float px(float units) { return units * contentScale(); }

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

const ImU32 kLabelDark = IM_COL32(26, 18, 8, 255);

// A filled panel with a border.
void drawBankPanel(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    dl->AddRectFilled(min, max, rgb(49, 33, 20));
    strokeRect(dl, min, max, rgb(106, 64, 40), 0.0f, 0, 1.0f);
}

// A text in its own font; a run of texts in one font pushes it once around them instead.
void text(ImDrawList* dl, ImVec2 at, float size, bool bold, ImU32 colour, std::string_view shown) {
    FontScope font(size, bold);
    drawText(dl, at, colour, shown);
}

// One tile of the banking view. Its key ties it to the lists in kPackLists, to sectionShown() and
// to selectedSection, so these must use the same spelling.
struct Section {
    const char* key;
    const char* title;
    const char* picture;
    std::array<const char*, 4> features;  // null: no further line
};
// The order here is the order of the tiles from left to right.
constexpr std::array<Section, 4> kSections{{
    {"gold", "GOLDTALER UND SILBERTALER", "assets/images/p1.png",
     {"Einfach und schnell an Goldtaler kommen", "Kein Stress mehr mit Staub oder Reparatur", "Tausche Goldtaler gegen Silbertaler",
      nullptr}},
    {"premium", "PREMIUM-MITGLIEDSCHAFT", "assets/images/p2.png",
     {"Logout schon nach 5 Sek.", "10% Rabatt auf Reparaturen", "25% Rabatt auf Sofortkauf", "Eigene Arena"}},
    {"doppler", "VORTEILSPAKETE", "assets/images/p3.png",
     {"Mehre Deinen Reichtum", "25% Rabatt auf jeden Sofortkauf", "Doppler-Vorteilspaket", "SP-Verdoppler"}},
    {"mercenary", "SÖLDNER-PAKETE", "assets/images/p1.png",
     {"Söldner für feste Tage unbegrenzt", "Pro Paket nur 1× pro Monat", nullptr, nullptr}},
}};

// One purchase list: the section it appears under, the array in snapshot it reads, the endpoint
// its checkouts go to and the unit of its amounts.
struct PackList {
    const char* section;
    const char* heading;
    const char* listKey;
    const char* endpoint;
    const char* unit;
};
// A section may own several lists, which are drawn in this order. The two under "doppler" share an
// endpoint, so the endpoint alone does not identify a list.
constexpr std::array<PackList, 6> kPackLists{{
    {"gold", "GOLD KAUFEN", "gold_packs", "stripe_checkout.php", "Gold"},
    {"gold", "SILBER KAUFEN", "silver_packs", "stripe_silver_checkout.php", "Silber"},
    {"premium", "PREMIUM KAUFEN", "premium", "stripe_premium_checkout.php", "Tage"},
    {"doppler", "DOPPLER", "doppler", "stripe_advantage_checkout.php", "Tage"},
    {"doppler", "SP-VERDOPPLER", "sp", "stripe_advantage_checkout.php", "Tage"},
    {"mercenary", "SÖLDNER-PAKETE KAUFEN", "mercenary", "stripe_mercenary_checkout.php", "Tage"},
}};

// The gold tile covers two lists and shows as soon as either is enabled. Premium and doppler have
// no switch here, so at least two tiles are shown.
bool sectionShown(const nlohmann::json& snapshot, const Section& s) {
    const std::string key = s.key;
    if (key == "gold") return pageJsonBool(snapshot, "gold_enabled") || pageJsonBool(snapshot, "silver_enabled");
    if (key == "mercenary") return pageJsonBool(snapshot, "mercenary_enabled");
    return true;
}

std::string daysLeft(int32_t days) {
    return translateToString("Noch ") + std::to_string(days) + translateToString(" Tage");
}

}  // namespace

// Handles a finished reply first, then draws from the state it left, so new data shows in the same
// frame. Each part moves y down by what it used, and the distance covered is returned as the
// height.
float BankPage::draw(ImVec2 origin, float width) {
    onResponse();
    // While nothing is loaded, an empty request goes out once no other is pending and nextLoadAt
    // has been reached; the time check keeps this from repeating every frame.
    if (!loaded && !pending && ImGui::GetTime() >= nextLoadAt) request({});

    ImGui::PushID("bank");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x = origin.x, W = width;
    float y = origin.y;

    // Header.
    {
        const ImVec2 min(x, y), max(x + W, y + px(36));
        drawImageCover(dl, assetPath("assets/ordel-reference/panel-header.webp"), min, max, 0.5f, 0.5f);
        strokeRect(dl, min, max, rgb(138, 80, 48), 0.0f, 0, 1.0f);
        text(dl, ImVec2(x + px(10), y + px(10)), 12, true, rgb(240, 224, 192), translateText("WILLKOMMEN IM PAYMENT BEREICH"));
        drawTabCell(dl, "##bank", "BANKING", ImVec2(x + W - px(232), y + px(6)), !showBalance, false);
        drawTabCell(dl, "##bal", "BALANCE", ImVec2(x + W - px(122), y + px(6)), showBalance, true);
        y += px(44);
    }

    // Status line.
    if (!errorText.empty() || !messageText.empty()) {
        // An error text outranks a message: it is the one shown, and it turns the line red even
        // when messageOk is set.
        const bool red = !errorText.empty() || !messageOk;
        const ImVec2 min(x, y), max(x + W, y + px(26));
        dl->AddRectFilled(min, max, red ? rgb(120, 30, 30, 90) : rgb(40, 100, 50, 90));
        strokeRect(dl, min, max, red ? rgb(198, 40, 40) : rgb(45, 107, 58), 0.0f, 0, 1.0f);
        text(dl, ImVec2(x + px(8), y + px(5)), 11, false, red ? rgb(255, 153, 153) : rgb(159, 223, 159),
             translateServerText(!errorText.empty() ? errorText : messageText));
        y += px(32);
    }

    if (!loaded) {
        text(dl, ImVec2(x, y), 12, false, rgb(232, 220, 196), translateText("Bank wird geladen …"));
        y += px(24);
    } else {
        const auto found = snapshot.find("balance");
        // Null when the balance is missing or not an object. The banking view is then drawn even
        // with showBalance set, as the cards would have nothing to read.
        const nlohmann::json* balance = found != snapshot.end() && found->is_object() ? &*found : nullptr;
        if (showBalance && balance) drawBalance(dl, x, y, W, *balance);
        else drawBanking(dl, x, y, W, balance);
    }
    ImGui::PopID();
    return y - origin.y;
}

// Draws one header tab and switches the view on a press. The active tab ignores presses, so
// pressing it does not close the chosen section.
void BankPage::drawTabCell(ImDrawList* dl, const char* id, const char* label, ImVec2 min, bool active, bool toBalance) {
    const ImVec2 max(min.x + px(110), min.y + px(24));
    if (active) dl->AddRectFilled(min, max, rgb(70, 40, 18, 180));
    strokeRect(dl, min, max, rgb(58, 40, 24), 0.0f, 0, 1.0f);
    {
        FontScope font(10, true);
        drawTextCentered(dl, min, max, active ? rgb(255, 204, 0) : kLabelDark, translateText(label));
    }
    if (invisibleButtonAt(id, min, ImVec2(max.x - min.x, max.y - min.y)) && !active) {
        showBalance = toBalance;
        // Returning to the banking view starts without a chosen section.
        selectedSection.clear();
    }
}

// Draws a card 78 units high with label, value and an optional third line. Cards that are not
// highlighted get a dark veil over the panel, drawn before the texts so that these stay bright.
void BankPage::drawBalanceCard(ImDrawList* dl, ImVec2 min, float width, const char* label, const std::string& value,
                               const std::string& subLine, bool highlighted) {
    const ImVec2 max(min.x + width, min.y + px(78));
    drawBankPanel(dl, min, max);
    if (!highlighted) dl->AddRectFilled(min, max, IM_COL32(0, 0, 0, 70));
    text(dl, ImVec2(min.x + px(10), min.y + px(8)), 10, true, rgb(240, 217, 160), toUpperUtf8(translateText(label)));
    text(dl, ImVec2(min.x + px(10), min.y + px(28)), 16, true, highlighted ? rgb(255, 204, 0) : rgb(200, 176, 144), value);
    if (!subLine.empty()) text(dl, ImVec2(min.x + px(10), min.y + px(52)), 10, false, rgb(200, 176, 144), subLine);
}

// Places six cards in a grid of three by two and moves y past them.
void BankPage::drawBalance(ImDrawList* dl, float x, float& y, float width, const nlohmann::json& b) {
    // Three cards and two gaps of 8 fill the width: at scale 1 a width of 616 gives cards of 200.
    const float C = (width - px(16)) / 3;
    // Reads y by reference, so y must not move until the last card is placed. The row step of 86
    // is a card of 78 and a gap of 8.
    const auto at = [&](int column, int row) { return ImVec2(x + static_cast<float>(column) * (C + px(8)), y + static_cast<float>(row) * px(86)); };
    const auto active = [](bool on) { return std::string(translateText(on ? "Aktiv" : "Inaktiv")); };

    drawBalanceCard(dl, at(0, 0), C, "Gold", formatNumber(pageJsonDouble(b, "gold"), 0), "", true);
    drawBalanceCard(dl, at(1, 0), C, "Silber", formatNumber(pageJsonDouble(b, "silver"), 0), "", true);
    const bool premium = pageJsonBool(b, "premium_active");
    drawBalanceCard(dl, at(2, 0), C, "Premium", translateText(premium ? "Aktiv" : "Kein Premium"),
                    premium ? daysLeft(pageJsonInt(b, "premium_days")) : "", premium);

    const bool doppler = pageJsonBool(b, "doppler_active");
    const bool viaPremium = pageJsonBool(b, "doppler_via_premium");
    // Doppler that comes with premium says so and shows no days, since the premium card already
    // carries the remaining time.
    drawBalanceCard(dl, at(0, 1), C, "Doppler",
                    doppler && viaPremium ? std::string(translateText("Über Premium")) : active(doppler),
                    doppler && !viaPremium ? daysLeft(pageJsonInt(b, "doppler_days")) : "", doppler);
    const bool crafting = pageJsonBool(b, "crafting_active");
    drawBalanceCard(dl, at(1, 1), C, "Crafting+", active(crafting), crafting ? daysLeft(pageJsonInt(b, "crafting_days")) : "",
                    crafting);
    const bool mercenary = pageJsonBool(b, "mercenary_active");
    drawBalanceCard(dl, at(2, 1), C, "Söldner", active(mercenary), pageJsonString(b, "mercenary_label"), mercenary);
    // One row step of 86, then the second row's 78 and a margin of 12.
    y += px(86) + px(90);
}

// Draws the panels, then the section tiles, then the lists of the chosen section, with y running
// down through them. A null balance just leaves out the name colour panel.
void BankPage::drawBanking(ImDrawList* dl, float x, float& y, float W, const nlohmann::json* balance) {
    // Taken once for the frame, so the buttons below agree on whether a new request may start.
    const bool idle = !pending;

    // Information, exchange and gift code panels.
    {
        const bool gift = pageJsonBool(snapshot, "gift");
        const float n = gift ? 3.0f : 2.0f;
        // The panels share the width evenly: at scale 1 a width of 616 gives two of 304, or three
        // of 200 when the gift panel is shown.
        const float B = (W - (n - 1) * px(8)) / n;
        drawBankPanel(dl, ImVec2(x, y), ImVec2(x + B, y + px(118)));
        const char* info[] = {"Die verbesserten Kontostände als auch die", "Premium-Mitgliedschaft sind über mehrere",
                              "Zahlungsmethoden verfügbar."};
        {
            FontScope font(11, false);
            for (int i = 0; i < 3; ++i)
                drawText(dl, ImVec2(x + px(8), y + px(8) + static_cast<float>(i) * px(16)), rgb(232, 220, 196), translateText(info[i]));
        }

        const float L = x + B + px(8);
        drawBankPanel(dl, ImVec2(L, y), ImVec2(L + B, y + px(118)));
        text(dl, ImVec2(L + px(8), y + px(6)), 11, true, rgb(240, 217, 160), translateText("GOLD TAUSCHEN"));
        int32_t rate = pageJsonInt(snapshot, "exchange_rate");
        // Rates of 1, 0 or below all become 1, so the preview does not show a zero or negative
        // result.
        if (rate < 2) rate = 1;
        text(dl, ImVec2(L + px(8), y + px(24)), 10, false, rgb(200, 176, 144),
             translateToString("Tausche Gold in Silber 1:") + std::to_string(rate));
        {
            FontScope font(11, false);
            ImGui::SetCursorScreenPos(ImVec2(L + px(8), y + px(46)));
            ImGui::SetNextItemWidth(px(70));
            ImGui::InputText("##gold-amt", &goldAmountText);
        }
        // Parsed again each frame, so the preview follows the typing: at a rate of 10, an amount
        // of 5 shows "= 50 Silber".
        const double amount = bankGoldAmount(goldAmountText);
        text(dl, ImVec2(L + px(86), y + px(48)), 11, true, rgb(255, 204, 0),
             "= " + formatNumber(static_cast<double>(rate) * amount, 0) + translateToString(" Silber"));
        // Hides just the button; the input and the preview stay visible when the exchange is
        // disabled.
        if (pageJsonBool(snapshot, "exchange_enabled")) {
            // The parsed amount decides whether the button works, while the request carries the
            // text as typed.
            const bool enabled = idle && amount > 0;
            if (texturedButton("##exchange", ImVec2(L + px(8), y + px(78)), ImVec2(px(70), px(26)), translateText("OK"), 11, enabled, true,
                               kLabelDark) &&
                enabled)
                request({{"exchange_gold_silver", "1"}, {"gold_amount", goldAmountText}});
        }

        if (gift) {
            const float G = L + B + px(8);
            drawBankPanel(dl, ImVec2(G, y), ImVec2(G + B, y + px(118)));
            text(dl, ImVec2(G + px(8), y + px(6)), 11, true, rgb(240, 217, 160), translateText("GUTSCHEIN"));
            {
                FontScope font(11, false);
                ImGui::SetCursorScreenPos(ImVec2(G + px(8), y + px(32)));
                ImGui::SetNextItemWidth(B - px(16));
                ImGui::InputText("##gift", &giftCodeText);
            }
            // Checks for an empty field and nothing more; the code goes to the server as typed.
            const bool enabled = idle && !giftCodeText.empty();
            if (texturedButton("##redeem", ImVec2(G + px(8), y + px(78)), ImVec2(px(110), px(26)), translateText("EINLÖSEN"), 10, enabled,
                               false, kLabelDark) &&
                enabled)
                request({{"redeem_gift_code", "1"}, {"gift_code", giftCodeText}});
        }
        y += px(126);
    }

    // Section tiles.
    {
        // The visible sections are collected first because their number sets the tile width. The
        // pointers refer to the constant table and stay valid.
        std::array<const Section*, 4> shown{};
        size_t count = 0;
        for (const Section& s : kSections)
            if (sectionShown(snapshot, s)) shown[count++] = &s;
        const float n = static_cast<float>(count);
        // Cannot divide by zero, since premium and doppler are always among the visible ones.
        const float T = (W - (n - 1) * px(8)) / n;
        for (size_t i = 0; i < count; ++i) {
            const Section& s = *shown[i];
            const float tx = x + static_cast<float>(i) * (T + px(8));
            const ImVec2 min(tx, y), max(tx + T, y + px(210));
            drawBankPanel(dl, min, max);
            const bool chosen = selectedSection == s.key;
            if (chosen) strokeRect(dl, min, max, rgb(240, 208, 144), 0.0f, 0, px(2));
            {
                FontScope font(10, true);
                drawTextCentered(dl, ImVec2(tx + px(4), y + px(6)), ImVec2(max.x - px(4), y + px(36)), rgb(240, 217, 160),
                                 translateText(s.title));
            }
            drawImageContain(dl, assetPath(s.picture), ImVec2(tx + px(16), y + px(38)), ImVec2(max.x - px(16), y + px(110)), 0.5f);
            {
                FontScope font(9, false);
                float line = y + px(114);
                // Declared outside the loop so that its buffer is reused from line to line.
                std::string feature;
                for (const char* german : s.features) {
                    if (!german) continue;
                    feature.assign("· ").append(translateText(german));
                    drawText(dl, ImVec2(tx + px(8), line), rgb(200, 176, 144), feature);
                    line += px(14);
                }
            }
            const std::string id = std::string("##pick") + s.key;
            if (texturedButton(id.c_str(), ImVec2(tx + px(8), y + px(178)), ImVec2(T - px(16), px(24)), translateText("AUSWÄHLEN"), 10,
                               idle, false, kLabelDark) &&
                idle) {
                // Pressing the chosen tile again closes its purchase area.
                if (chosen) selectedSection.clear();
                else selectedSection = s.key;
                // Consent does not carry over: after each choice of a tile the box has to be
                // ticked again before a buy button works.
                consentGiven = false;
            }
        }
        y += px(218);
    }

    // Purchase area of the chosen section.
    if (selectedSection.empty()) return;
    for (const PackList& list : kPackLists) {
        if (selectedSection != list.section) continue;
        text(dl, ImVec2(x, y), 12, true, rgb(240, 217, 160), translateText(list.heading));
        y += px(20);
        // Two lists share an endpoint, so their ids would repeat: each list is its own id scope.
        ImGui::PushID(list.listKey);
        drawPackList(dl, x, y, W, list.listKey, list.endpoint, translateText(list.unit));
        ImGui::PopID();
    }
    // The colour panel follows the premium packs, and just for accounts whose balance sets
    // can_color.
    if (selectedSection == "premium" && balance && pageJsonBool(*balance, "can_color")) drawNameColour(dl, x, y, W);
}

// Lays out one list as rows of cards with the consent box beneath, and moves y past both. Cards
// are 220 by 168 units, 8 apart in both directions.
void BankPage::drawPackList(ImDrawList* dl, float x, float& y, float W, const char* listKey, const char* endpoint,
                            const std::string& unit) {
    const nlohmann::json& packs = pageJsonArray(snapshot, listKey);
    // An empty list gets no consent box either; the heading is already drawn by the caller.
    if (packs.empty()) return;
    const bool idle = !pending;
    // The unit arrives translated, so it has to be compared with the translated word; the German
    // one would fail in other languages.
    const bool days = unit == translateText("Tage");
    // Cards wrap into rows of one height: rows outside the window's clip are
    // passed over by their number, not laid out card by card.
    size_t perRow = 1;
    // Counts how many cards fit, with no gap needed after the last. At scale 1 and a width of 700
    // the third card ends at 676 and a fourth would end at 904, so there are 3 per row. A narrower
    // window still gets one.
    for (float cx = x + px(228); perRow < packs.size() && !(cx + px(220) > x + W); cx += px(228)) ++perRow;
    // Rounds up: 7 packs at 3 per row give 9 / 3 = 3 rows.
    const size_t rows = (packs.size() + perRow - 1) / perRow;
    const float top = y, pitch = px(176);
    const auto rowAt = [&](float offset) {
        // Clamped before the conversion, because turning a negative float into size_t is undefined
        // and the list often starts below the clip's top.
        return static_cast<size_t>(std::clamp(std::floor(offset / pitch), 0.0f, static_cast<float>(rows)));
    };
    // Takes off a card's height so that a row counts until its bottom has left the view. At scale
    // 1 with the clip 400 below the list's top, 232 / 176 gives row 1: it ends at 344 and is drawn
    // unseen, and row 2 from 352 is the first visible one.
    const size_t firstRow = rowAt(dl->GetClipRectMin().y - top - px(168));
    // One past the row at the clip's lower edge: 500 below the top gives 500 / 176, so row 2, and
    // the loop ends before 3.
    const size_t endRow = std::min(rows, rowAt(dl->GetClipRectMax().y - top) + 1);
    for (size_t row = firstRow; row < endRow; ++row) {
        float cx = x;
        // The lower bound covers a last row that is not full.
        for (size_t i = row * perRow; i < std::min(packs.size(), (row + 1) * perRow); ++i, cx += px(228))
            drawPackCard(dl, packs[i], cx, top + static_cast<float>(row) * pitch, endpoint, unit, days, idle);
    }
    // Uses the full row count, not the drawn ones, so that the content below keeps its place while
    // scrolling.
    y = top + static_cast<float>(rows) * pitch;

    const ImVec2 box(x, y), boxMax(x + px(16), y + px(16));
    // One flag serves the whole section: where two lists are shown, ticking either box ticks both
    // and enables the cards of both.
    if (consentGiven) dl->AddRectFilled(box, boxMax, rgb(201, 169, 106));
    strokeRect(dl, box, boxMax, rgb(106, 64, 40), 0.0f, 0, 1.0f);
    const std::string consentId = std::string("##consent-") + endpoint;
    if (invisibleButtonAt(consentId.c_str(), box, ImVec2(px(16), px(16)))) consentGiven = !consentGiven;
    text(dl, ImVec2(x + px(22), y), 9, false, rgb(200, 176, 144),
         translateText("Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift."));
    y += px(28);
}

// Draws one pack, with a note instead of the button when it was already bought this month. Consent
// and the running request reach it as conditions on the button, not on the card itself.
void BankPage::drawPackCard(ImDrawList* dl, const nlohmann::json& pack, float cx, float y, const char* endpoint, const std::string& unit,
                            bool days, bool idle) {
    drawBankPanel(dl, ImVec2(cx, y), ImVec2(cx + px(220), y + px(168)));
    const std::string image = pageJsonString(pack, "image");
    if (!image.empty()) drawImageContain(dl, assetPath(image), ImVec2(cx + px(8), y + px(6)), ImVec2(cx + px(212), y + px(52)), 0.5f);
    const std::string title = pageJsonString(pack, "title");
    const std::string amountLine = formatNumber(pageJsonDouble(pack, "amount"), 0) + " " + unit;
    {
        // The card's texts share one font push; only the title is bold.
        FontScope font(11, false);
        // A pack without a title is headed by its amount and unit.
        text(dl, ImVec2(cx + px(8), y + px(56)), 11, true, rgb(240, 224, 192), title.empty() ? amountLine : translateServerText(title));
        // Lists sold by time show their days here, the others their amount. A positive bonus is
        // appended, as in "500 Gold  +50".
        std::string second = days ? std::to_string(pageJsonInt(pack, "days")) + translateToString(" Tage") : amountLine;
        const int32_t bonus = pageJsonInt(pack, "bonus");
        if (bonus > 0) second += "  +" + std::to_string(bonus);
        drawText(dl, ImVec2(cx + px(8), y + px(74)), rgb(200, 176, 144), second);
        drawText(dl, ImVec2(cx + px(8), y + px(90)), rgb(255, 204, 0), "€" + formatNumber(pageJsonDouble(pack, "eur"), 2));
    }
    const int32_t id = pageJsonInt(pack, "id");
    if (pageJsonBool(pack, "bought_month")) {
        text(dl, ImVec2(cx + px(8), y + px(120)), 10, false, rgb(255, 153, 153), translateText("Diesen Monat bereits gekauft."));
    } else {
        // A missing can_buy counts as yes, so a pack is blocked just when the server sends the
        // field and it does not read as true.
        const bool canBuy = !pack.is_object() || !pack.contains("can_buy") || pageJsonBool(pack, "can_buy");
        // Ids below 1 are not accepted, so a pack without a usable id cannot start a checkout.
        const bool enabled = idle && consentGiven && canBuy && id >= 1;
        char buttonId[96];
        // Built in a fixed buffer without allocating; snprintf cuts a longer text and still ends
        // it with a null. Pack ids may repeat between lists, which the caller's id scope keeps
        // apart.
        std::snprintf(buttonId, sizeof buttonId, "##buy%d%s", static_cast<int>(id), endpoint);
        if (texturedButton(buttonId, ImVec2(cx + px(8), y + px(134)), ImVec2(px(204), px(26)), translateText("JETZT KAUFEN"), 10,
                           enabled, true, kLabelDark) &&
            enabled)
            startCheckout(endpoint, id);
    }
}

// Draws the colour input with its two buttons. Both send save_name_color; saving adds the text as
// typed, while resetting adds name_color_reset and leaves the input out.
void BankPage::drawNameColour(ImDrawList* dl, float x, float& y, float W) {
    const bool idle = !pending;
    y += px(4);
    drawBankPanel(dl, ImVec2(x, y), ImVec2(x + W, y + px(52)));
    text(dl, ImVec2(x + px(8), y + px(6)), 11, true, rgb(240, 217, 160), translateText("NAMENSFARBE"));
    {
        FontScope font(11, false);
        ImGui::SetCursorScreenPos(ImVec2(x + px(8), y + px(26)));
        ImGui::SetNextItemWidth(px(90));
        ImGui::InputText("##color", &nameColorText);
    }
    if (texturedButton("##color-save", ImVec2(x + px(110), y + px(22)), ImVec2(px(110), px(24)), translateText("SPEICHERN"), 10, idle, false,
                       kLabelDark) &&
        idle)
        request({{"save_name_color", "1"}, {"name_color", nameColorText}});
    if (texturedButton("##color-reset", ImVec2(x + px(228), y + px(22)), ImVec2(px(130), px(24)), translateText("ZURÜCKSETZEN"), 10, idle,
                       false, kLabelDark) &&
        idle)
        request({{"save_name_color", "1"}, {"name_color_reset", "1"}});
    // The panel's 52 units and a margin of 8; the 4 units above it were added at the start.
    y += px(60);
}
