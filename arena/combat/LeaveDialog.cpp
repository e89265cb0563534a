// The leave dialog: the session's sums, the countdown to the departure and
// its one button, over a dimmed display. The silver it shows comes from
// sessionSilver, the same function the session end books from.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"
#include "ui/TextWrap.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr ImU32 kDim = 0x5A000000;
constexpr ImU32 kLabel = 0xFF9BC8DC;
constexpr ImU32 kValue = 0xFFC0E0F0;
constexpr ImU32 kTip = 0xFFA8B8C4;
constexpr ImU32 kDivider = 0x5A14698B;
constexpr ImU32 kBar = 0xFF04043A;
constexpr ImU32 kCountdownBox = 0xFF02022A;
constexpr ImU32 kBlack = 0xFF000000;
constexpr ImU32 kWhite = 0xFFFFFFFF;

float fontPixels(float design, float scale) { return std::max(design * scale, 6.0f); }

double roundCents(double value) { return std::round(value * 100.0) / 100.0; }

// A line of the wrapped text without the blanks at its end, which take no room.
std::string_view trimmedLine(const char* begin, const char* end) {
    while (end > begin && end[-1] == ' ') --end;
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Calls line(text, index) for each line of text wrapped at width in the
// current font; blanks and a line feed after a break start no line.
template <typename Line>
void forEachWrappedLine(std::string_view text, float width, Line&& line) {
    const char* s = text.data();
    const char* const end = s + text.size();
    int index = 0;
    while (s < end) {
        const char* lineEnd = wrapLineEnd(s, end, width);
        line(trimmedLine(s, lineEnd), index++);
        s = lineEnd;
        if (s < end && *s == '\n') ++s;
        else
            while (s < end && *s == ' ') ++s;
    }
}

// A text wrapped at a width in a font and size, kept while all four stay the
// same: the dialog's intro and tip are the same in every frame, and wrapping
// and measuring them anew each time cost more than drawing them.
struct WrappedBlock {
    std::string text;
    float width = -1.0f;
    float size = 0.0f;
    const ImFont* font = nullptr;
    std::vector<std::string_view> lines;  // views into text
    float blockWidth = 0.0f;

    void update(std::string_view wanted, float wrapWidth) {
        const ImFont* current = ImGui::GetFont();
        const float pixels = fontSize();
        if (wanted == text && wrapWidth == width && pixels == size && current == font) return;
        text.assign(wanted);
        width = wrapWidth;
        size = pixels;
        font = current;
        lines.clear();
        blockWidth = 0.0f;
        forEachWrappedLine(text, width, [&](std::string_view line, int) {
            lines.push_back(line);
            blockWidth = std::max(blockWidth, textWidth(line));
        });
    }
};

// Draws the block from the top-left corner; returns its height. With
// centreWidth > 0 the block (as wide as its widest line) is centred in it.
float drawWrapped(ImDrawList* dl, ImVec2 pos, ImU32 colour, const WrappedBlock& block, float centreWidth) {
    const float lineHeight = fontSize();
    const float left = centreWidth > 0.0f ? pos.x + (centreWidth - block.blockWidth) * 0.5f : pos.x;
    for (std::size_t i = 0; i < block.lines.size(); ++i)
        drawText(dl, ImVec2(left, pos.y + lineHeight * static_cast<float>(i)), colour, block.lines[i]);
    return lineHeight * static_cast<float>(std::max<std::size_t>(block.lines.size(), 1));
}

// The dialog's texts in the current language, looked up again only when the
// language changes: each lookup walks the whole text table.
enum DialogText {
    kLeaveTitle, kFallenTitle, kIntro, kSumKills, kSumCrates, kSumSp, kSumLost, kSumGold, kSilverPre, kSilverPost,
    kBonusPre, kBonusPost, kTipPre, kTipPost, kDiscIn, kDiscSec, kSaving, kHome, kFight, kDialogTexts
};
const char* const kDialogKeys[kDialogTexts] = {
    "arena.leave", "arena.fallen", "arena.leaveIntro", "arena.sumKills", "arena.sumCrates", "arena.sumSp",
    "arena.sumLost", "arena.sumGold", "arena.silverPre", "arena.silverPost", "arena.bonusPre", "arena.bonusPost",
    "arena.tipPre", "arena.tipPost", "arena.discIn", "arena.discSec", "arena.saving", "arena.home", "arena.fight"};

const char* dialogText(DialogText which) {
    static std::string language;
    static const char* texts[kDialogTexts] = {};
    if (texts[0] == nullptr || language != languageCode()) {
        language = languageCode();
        for (int i = 0; i < kDialogTexts; ++i) texts[i] = translateKey(kDialogKeys[i]);
    }
    return texts[which];
}

WrappedBlock& introBlock() {
    static WrappedBlock block;
    return block;
}

WrappedBlock& tipBlock() {
    static WrappedBlock block;
    return block;
}

}  // namespace

SessionSilver ArenaScreen::sessionSilver(bool byDeath) const {
    const ArenaSessionTotals& totals = app->session.arenaTotals;
    const double bonus = byDeath ? 0.0 : killSilverBonusPct / 100.0 * totals.kills * totals.silver;
    return SessionSilver{roundCents(bonus), roundCents(totals.silver + bonus)};
}

void ArenaScreen::drawLeaveDialog(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const double now = arenaNow();
    const bool d = dead;
    const ArenaSessionTotals& totals = app->session.arenaTotals;

    ImDrawList* dim = beginHudWindow("##leavedim", ImVec2(0.0f, 0.0f), display, true);
    dim->AddRectFilled(ImVec2(0.0f, 0.0f), display, kDim);
    endHudWindow();

    const float w = std::min(display.x - 20.0f * s, 520.0f * s);
    const float h = 300.0f * s;
    const float x0 = (display.x - w) * 0.5f;
    const float y0 = (display.y - h) * 0.5f;
    const float x1 = x0 + w;
    const float y1 = y0 + h;
    ImDrawList* dl = beginHudWindow("##leave", ImVec2(x0, y0), ImVec2(x1, y1), true);
    const ImVec2 content =
        drawHudPanel(dl, ImVec2(x0, y0), ImVec2(x1, y1), dialogText(d ? kFallenTitle : kLeaveTitle), 26.0f * s);
    const float cx = content.x;
    const float cy = content.y;
    const float p = 8.0f * s;
    const float right = x1 - p - 108.0f * s;  // where the text column ends and the picture begins

    // The bonus percentage as the labels and the tip write it.
    const std::string k = formatDecimalTrim(killSilverBonusPct, 0, 2);

    pushFontAt(uiFonts().verdana, fontPixels(10.0f, s));
    const float introWidth = right - cx - 16.0f * s;
    WrappedBlock& intro = introBlock();
    intro.update(dialogText(kIntro), introWidth);
    const float introHeight = drawWrapped(dl, ImVec2(cx + p, cy + p), kLabel, intro, introWidth);
    popFont();

    const SessionSilver silver = sessionSilver(d);
    const std::string lost = d && pvpDeath ? formatDecimalTrim(lostSp, 1, 2) : std::string("0");
    const std::string rows[7][2] = {
        {dialogText(kSumKills), std::to_string(totals.kills)},
        {dialogText(kSumCrates), std::to_string(totals.crates)},
        {dialogText(kSumSp), formatDecimalTrim(totals.sp, 1, 2)},
        {dialogText(kSumLost), lost},
        {dialogText(kSumGold), formatNumber(totals.gold, 2)},
        {dialogText(kSilverPre) + k + dialogText(kSilverPost), formatNumber(silver.total, 2)},
        {dialogText(kBonusPre) + k + dialogText(kBonusPost), formatNumber(silver.bonus, 2)},
    };
    const float rowsTop = cy + p + introHeight + 8.0f * s;
    const float rowStep = 15.0f * s;
    pushFontAt(uiFonts().verdana, fontPixels(11.0f, s));
    for (int i = 0; i < 7; ++i) {
        const float y = rowsTop + rowStep * static_cast<float>(i);
        drawShadowText(dl, ImVec2(cx + 14.0f * s, y), kLabel, rows[i][0]);
        drawTextRight(dl, ImVec2(right - 10.0f * s, y), kValue, rows[i][1]);
    }
    popFont();

    pushFontAt(uiFonts().verdana, fontPixels(9.0f, s));
    WrappedBlock& tip = tipBlock();
    tip.update(dialogText(kTipPre) + k + dialogText(kTipPost), right - cx - 24.0f * s);
    drawWrapped(dl, ImVec2(cx + 14.0f * s, rowsTop + rowStep * 7.0f + 4.0f * s), kTip, tip, 0.0f);
    popFont();

    const float pictureBottom = y1 - 52.0f * s;
    dl->AddLine(ImVec2(right, cy + 6.0f * s), ImVec2(right, pictureBottom), kDivider, 1.0f);
    const float inset = 4.0f * s;
    drawImageContain(dl, assetPath(d ? "assets/images/tod.webp" : "assets/images/verlassenimg.webp"),
                     ImVec2(right + inset, cy + 6.0f * s + inset), ImVec2(x1 - p - inset, pictureBottom - inset), 0.5f);

    const ImVec2 barMin(cx, y1 - 48.0f * s);
    const ImVec2 barMax(x1 - p, y1 - p);
    dl->AddRectFilled(barMin, barMax, kBar);
    const float gap = 6.0f * s;
    const ImVec2 boxMin(barMin.x + gap, barMin.y + gap);
    const ImVec2 boxMax(barMax.x - 150.0f * s, barMax.y - gap);
    dl->AddRectFilled(boxMin, boxMax, kCountdownBox);

    const float countdownPixels = fontPixels(10.0f, s);
    pushFontAt(uiFonts().verdana, countdownPixels);
    if (leaveFinishing) {
        const std::string status = leaveStatusText.empty() ? std::string(dialogText(kSaving)) : leaveStatusText;
        drawShadowTextCentered(dl, boxMin, boxMax, kLabel, status);
    } else {
        const int64_t left = std::max<int64_t>(toInt64(std::ceil(leaveAt - now), 0), 0);
        const std::string before = dialogText(kDiscIn);
        const std::string number = std::to_string(left);
        const std::string after = dialogText(kDiscSec);
        const float beforeWidth = textWidth(before);
        const float afterWidth = textWidth(after);
        pushFontAt(uiFonts().verdanaBold, countdownPixels);
        const float numberWidth = textWidth(number);
        popFont();
        const float x = boxMin.x + (boxMax.x - boxMin.x - (beforeWidth + numberWidth + afterWidth)) * 0.5f;
        const float y = boxMin.y + (boxMax.y - boxMin.y - fontSize()) * 0.5f;
        drawShadowText(dl, ImVec2(x, y), kLabel, before);
        pushFontAt(uiFonts().verdanaBold, countdownPixels);
        drawText(dl, ImVec2(x + beforeWidth + 1.0f, y + 1.0f), kBlack, number);
        drawText(dl, ImVec2(x + beforeWidth, y), kWhite, number);
        popFont();
        const float afterX = x + beforeWidth + numberWidth;
        drawText(dl, ImVec2(afterX + 1.0f, y + 1.0f), kBlack, after);
        drawText(dl, ImVec2(afterX, y), kLabel, after);
    }
    popFont();

    const ImVec2 buttonPos(barMax.x - gap - 130.0f * s, barMin.y + gap);
    const ImVec2 buttonSize(130.0f * s, barMax.y - barMin.y - 2.0f * gap);
    if (hudButton("##leavebtn", buttonPos, buttonSize, dialogText(d ? kHome : kFight), 2,
                  !leaveFinishing)) {
        if (d) finishLeave();
        else cancelLeave();
    }
    endHudWindow();
}
