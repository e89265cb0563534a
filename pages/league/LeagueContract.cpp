// One mercenary contract in its box: a finished one with its report and the
// claim, or the running one with its scene, protocol, progress, loot, the
// time until the mercenary returns and the way to end it early. Every value
// is the last reply's; the page reloads every 8 seconds while a contract runs.
#include "pages/league/LeagueDraw.h"

#include "ui/Draw.h"
#include "ui/Translate.h"

#include <algorithm>
#include <cstdio>

using namespace league;

namespace {

// "%02d:%02d:%02d" of whole hours (not wrapped at a day), minutes and seconds.
std::string returnTime(int32_t seconds) {
    // A negative remainder shows as zero. Hours run on past a day: 90061 seconds give "25:01:01".
    const int32_t s = seconds < 1 ? 0 : seconds;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
    return buffer;
}

// "42,5 %": one decimal, a comma.
std::string progressText(double percent) {
    std::string text = formatDouble("%.1f %%", percent);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string lootText(const nlohmann::json& contract) {
    std::string joined;
    for (const nlohmann::json& item : pageJsonArray(contract, "loot")) {
        // get_ref throws on a value that is not a string, so other entries are skipped first.
        if (!item.is_string()) continue;
        // The escaped bytes are a middle dot in UTF-8. It is added only once something has been
        // joined, so skipped entries leave no stray separator.
        if (!joined.empty()) joined += " \xC2\xB7 ";
        joined += item.get_ref<const std::string&>();
    }
    return joined.empty() ? std::string(translateText("Noch keine Beute")) : joined;
}

}  // namespace

// Draws the box from c.y downwards and, on both paths, moves c.y to 8 units below it, so that
// boxes can be stacked. With claim set only the report and its button appear; otherwise the whole
// running view is laid out by adding fixed steps to y.
void LeaguePage::drawContract(MercCanvas& c, const char* title, const nlohmann::json& contract, bool claim) {
    ImDrawList* dl = c.dl;
    const float x = c.x, w = c.w, top = c.y;
    // The height is needed before anything is drawn, so it repeats the layout's sums and must
    // change with them. Three report lines give 116 + 48 = 164. While running, the steps below put
    // the cancel button at 72 + 200 + 18 + 22 + 72 + 50 = 434 and its end at 462, inside 476. The
    // confirmation moves the buttons down by 36, to an end at 498, inside 516.
    const float H = claim ? 116.0f + 16.0f * static_cast<float>(pageJsonArray(contract, "lines").size())
                          : (cancelConfirm ? 516.0f : 476.0f);
    // The panel goes into the draw list first because later entries are painted over earlier ones.
    drawMercPanel(c, H);
    const std::string loot = lootText(contract);
    const int32_t contractId = pageJsonIntOr(contract, "id", 0);

    {
        FontScope font(11, true);
        drawText(dl, ImVec2(x + px(12), top + px(12)), rgbColor(0xf0d9a0), title);
    }
    dl->AddRectFilled(ImVec2(x + px(12), top + px(28)), ImVec2(x + px(84), top + px(30)), rgbColor(0x8b6914));
    {
        FontScope font(11, false);
        const std::string line = translateText("Söldner: ") + pageJsonString(contract, "char_name") +
                                 translateText("   ·   Beute für: ") + pageJsonString(contract, "reward_name") + "   ·   " +
                                 translateServerText(pageJsonString(contract, "type_label")) + "   ·   " +
                                 translateServerText(pageJsonString(contract, "arena"));
        drawWrappedText(dl, ImVec2(x + px(12), top + px(36)), w - px(24), top + px(68), rgbColor(0xe8dcc4), line);
    }
    const float contents = top + px(72);

    if (claim) {
        float lineY = contents;
        {
            FontScope font(11, false);
            for (const nlohmann::json& line : pageJsonArray(contract, "lines")) {
                if (!line.is_string()) continue;
                // Each line starts below the height the previous one really used, plus a gap of 2,
                // so a wrapped line pushes the rest and the button down.
                lineY += drawWrappedText(dl, ImVec2(x + px(12), lineY), w - px(24), lineY + px(32), rgbColor(0xe8dcc4),
                                         line.get_ref<const std::string&>()) +
                         px(2);
            }
        }
        if (texturedButton("##claim", ImVec2(x + px(12), lineY + px(8)), ImVec2(px(220), px(28)),
                           translateText("BELOHNUNG ABHOLEN"), 10, !request, true, rgbColor(0x1a1208)))
            postAction({{"merc_action", "claim"}, {"contract_id", std::to_string(contractId)}});
        c.y = top + px(H) + px(8);
        // The claim view ends here and never looks at cancelConfirm.
        return;
    }

    // Scene with the mercenary's portrait.
    const ImVec2 sceneMin(x + px(12), contents), sceneMax(x + w - px(12), contents + px(188));
    dl->AddRectFilled(sceneMin, sceneMax, rgbColor(0x1a1008));
    dl->AddRectFilledMultiColor(sceneMin, sceneMax, rgbColor(0x5a1810, 40), rgbColor(0x000000, 0), rgbColor(0x000000, 140),
                                rgbColor(0x000000, 170));
    strokeRect(dl, sceneMin, sceneMax, rgbColor(0x2b1509), 0.0f, 0, px(2));
    const std::string mercenary = pageJsonString(contract, "char_name");
    std::string portrait;
    bool known = false;
    // The portrait is looked up by the mercenary's name in the reply's list. The loop does not
    // stop at a match, so with duplicate names the last entry wins.
    for (const nlohmann::json& entry : pageJsonArray(reply, "chars"))
        if (pageJsonString(entry, "name") == mercenary) {
            portrait = pageJsonString(entry, "image");
            known = true;
        }
    // An unknown mercenary or an empty image leaves the scene without a portrait; the rest of the
    // box is unaffected.
    if (known && !portrait.empty()) {
        // Places the 150 wide portrait at 38 % of the free width, left of the middle to leave room
        // for the protocol. At scale 1 a scene 550 wide has 400 free, so it starts 152 in.
        const float left = sceneMin.x + 0.38f * ((sceneMax.x - sceneMin.x) - px(150));
        drawImageContain(dl, assetPath(portrait), ImVec2(left, sceneMin.y + px(8)), ImVec2(left + px(150), sceneMax.y - px(8)), 0.5f);
    }

    // Protocol.
    const ImVec2 logMin(sceneMax.x - px(238), sceneMin.y + px(8)), logMax(sceneMax.x - px(8), sceneMax.y - px(8));
    dl->AddRectFilled(logMin, logMax, rgbColor(0x1a1008, 184));
    strokeRect(dl, logMin, logMax, rgbColor(0x5e4b35), 0.0f, 0, 1.0f);
    const std::string unitLabel = pageJsonString(contract, "unit_label");
    const std::string counted =
        std::to_string(pageJsonIntOr(contract, "current", 0)) + " / " + std::to_string(pageJsonIntOr(contract, "total", 0));
    {
        FontScope font(10, true);
        drawText(dl, ImVec2(logMin.x + px(8), logMin.y + px(6)), rgbColor(0xf0e6c8), translateText("EINSATZ-PROTOKOLL"));
    }
    {
        FontScope font(10, false);
        // The height used by the counter line decides where the loot starts, so a long unit label
        // that wraps does not run into it.
        const float used = drawWrappedText(dl, ImVec2(logMin.x + px(8), logMin.y + px(24)), px(214), logMax.y - px(6),
                                           rgbColor(0xf0e6c8), translateServerText(unitLabel) + "  " + counted);
        drawWrappedText(dl, ImVec2(logMin.x + px(8), logMin.y + px(24) + used + px(4)), px(214), logMax.y - px(6),
                        rgbColor(0xc8b090), loot);
    }

    // Progress.
    const double progress = std::clamp(pageJsonDoubleOr(contract, "progress", 0.0), 0.0, 100.0);
    float y = contents + px(200);
    {
        FontScope font(11, false);
        drawText(dl, ImVec2(x + px(12), y), rgbColor(0xc8b090), translateText("FORTSCHRITT"));
        drawTextRight(dl, ImVec2(x + w - px(12), y), rgbColor(0xc8b090), progressText(progress));
    }
    y += px(18);
    const ImVec2 barMin(x + px(12), y), barMax(x + w - px(12), y + px(12));
    dl->AddRectFilled(barMin, barMax, rgbColor(0x3d2814));
    strokeRect(dl, barMin, barMax, rgbColor(0x2b1509), 0.0f, 0, 1.0f);
    // The fill is a share of the bar's width: 42.5 on a bar 400 wide paints 170. At 0 it is left
    // out entirely, as it would have no width.
    if (progress > 0.0)
        fillGradientV(dl, barMin, ImVec2(barMin.x + (barMax.x - barMin.x) * static_cast<float>(progress / 100.0), barMax.y),
                      rgbColor(0xc9a96a), rgbColor(0x8b6914));

    // Two stats side by side.
    y += px(22);
    // Two margins of 12 and the gap of 10 come off before halving: a box 400 wide gives 183 for
    // each stat.
    const float statWidth = (w - px(24) - px(10)) / 2.0f;
    // Only this stat has a fallback for an empty unit label; the protocol above prints the label
    // as it came.
    drawMercStat(dl, x + px(12), y, statWidth, unitLabel.empty() ? std::string(translateText("Kisten zerstört")) : translateServerText(unitLabel),
                 counted);
    drawMercStat(dl, x + px(12) + statWidth + px(10), y, statWidth, translateText("Bisher gesammelt"), loot);

    // Time until the return.
    y += px(72);
    {
        FontScope font(10, true);
        drawText(dl, ImVec2(x + px(12), y), rgbColor(0xc8b090), translateText("RÜCKKEHR IN"));
    }
    {
        FontScope font(22, true);
        drawText(dl, ImVec2(x + px(12), y + px(16)), rgbColor(0xffcc00), returnTime(pageJsonIntOr(contract, "remaining_sec", 0)));
    }

    // Ending it early.
    y += px(16) + px(34);
    // The first click sends nothing and only switches to the question. H was fixed at the top, so
    // the panel grows by 40 on the next frame, together with the two new buttons.
    if (!cancelConfirm) {
        if (mercButton("##cancel", ImVec2(x + px(12), y), ImVec2(px(180), px(28)), translateText("EINSATZ BEENDEN"), !request))
            cancelConfirm = true;
    } else {
        {
            FontScope font(11, false);
            drawWrappedText(dl, ImVec2(x + px(12), y), w - px(24), y + px(32), rgbColor(0xe8dcc4),
                            translateText("Einsatz jetzt beenden? Du erhältst die Beute für die bisherige Laufzeit."));
        }
        // Leaves 36 for the question, whose text is limited to 32, before the row of buttons.
        y += px(36);
        if (mercButton("##cancel-yes", ImVec2(x + px(12), y), ImVec2(px(150), px(28)), translateText("JA, BEENDEN"), !request))
            postAction({{"merc_action", "cancel"}, {"contract_id", std::to_string(contractId)}});
        if (texturedButton("##cancel-no", ImVec2(x + px(12) + px(158), y), ImVec2(px(150), px(28)), translateText("WEITER JAGEN"),
                           10, !request, true, rgbColor(0x1a1208)))
            cancelConfirm = false;
    }
    // Advances by H and not by y, so the next box always starts below the panel actually drawn,
    // even in the frame where cancelConfirm changes.
    c.y = top + px(H) + px(8);
}
