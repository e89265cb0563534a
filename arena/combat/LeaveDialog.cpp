// The leave dialog: the session's sums, the countdown to the departure and
// its one button, over a dimmed display. The silver it shows comes from
// sessionSilver, the same function the session end books from.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "config/ClientConfig.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"
#include "ui/TextWrap.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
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

// A value too large to count in cents stays as it is, rather than turn infinite.
double roundCents(double value) {
    const double cents = value * 100.0;
    return std::isfinite(cents) ? std::round(cents) / 100.0 : value;
}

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

// Kept as strings, so that no frame copies them into one for the kit's calls.
// languageCode points into a fixed table, so the pointer names the language.
const std::string& dialogText(DialogText which) {
    static const char* language = nullptr;
    static std::string texts[kDialogTexts];
    if (const char* current = languageCode(); current != language) {
        language = current;
        for (int i = 0; i < kDialogTexts; ++i) texts[i] = translateKey(kDialogKeys[i]);
    }
    return texts[which];
}

// The figures the sums are made of. The texts are formatted again only when
// one of them changes: formatting goes through the C library's printf, and the
// figures stay the same for the many frames the dialog shows.
struct SumFigures {
    const char* language = nullptr;
    bool dead = false;
    bool lostShown = false;
    double lostSp = 0.0;
    int32_t kills = 0;
    int32_t crates = 0;
    double sp = 0.0;
    double gold = 0.0;
    double bonusPct = 0.0;
    SessionSilver silver;

    bool operator==(const SumFigures& o) const {
        return language == o.language && dead == o.dead && lostShown == o.lostShown && lostSp == o.lostSp &&
               kills == o.kills && crates == o.crates && sp == o.sp && gold == o.gold && bonusPct == o.bonusPct &&
               silver.bonus == o.silver.bonus && silver.total == o.silver.total;
    }
};

struct SumTexts {
    bool made = false;
    SumFigures figures;
    std::string rows[7][2];  // label, value
    std::string tip;
    // The values' widths, measured again when the context, the font or its size changes.
    const ImGuiContext* widthContext = nullptr;
    const ImFont* widthFont = nullptr;
    float widthSize = 0.0f;
    float valueWidths[7] = {};

    void update(const SumFigures& wanted) {
        if (made && wanted == figures) return;
        made = true;
        figures = wanted;
        widthFont = nullptr;
        // The bonus percentage as the labels and the tip write it.
        const std::string k = formatDecimalTrim(wanted.bonusPct, 0, 2);
        const std::string lost = wanted.lostShown ? formatDecimalTrim(wanted.lostSp, 1, 2) : std::string("0");
        const std::string texts[7][2] = {
            {dialogText(kSumKills), std::to_string(wanted.kills)},
            {dialogText(kSumCrates), std::to_string(wanted.crates)},
            {dialogText(kSumSp), formatDecimalTrim(wanted.sp, 1, 2)},
            {dialogText(kSumLost), lost},
            {dialogText(kSumGold), formatNumber(wanted.gold, 2)},
            {dialogText(kSilverPre) + k + dialogText(kSilverPost), formatNumber(wanted.silver.total, 2)},
            {dialogText(kBonusPre) + k + dialogText(kBonusPost), formatNumber(wanted.silver.bonus, 2)},
        };
        for (int i = 0; i < 7; ++i) {
            rows[i][0] = texts[i][0];
            rows[i][1] = texts[i][1];
        }
        tip = dialogText(kTipPre) + k + dialogText(kTipPost);
    }

    // In the current font.
    float valueWidth(int row) {
        const ImGuiContext* context = ImGui::GetCurrentContext();
        const ImFont* font = ImGui::GetFont();
        const float size = fontSize();
        if (context != widthContext || font != widthFont || size != widthSize) {
            widthContext = context;
            widthFont = font;
            widthSize = size;
            for (int i = 0; i < 7; ++i) valueWidths[i] = textWidth(rows[i][1]);
        }
        return valueWidths[row];
    }
};

SumTexts& sumTexts() {
    static SumTexts texts;
    return texts;
}

// The countdown's three pieces with their widths, made again when the number,
// the language or the size changes (once a second while it counts).
struct CountdownPieces {
    int64_t shown = -1;
    const char* language = nullptr;
    const ImGuiContext* context = nullptr;
    const ImFont* font = nullptr;
    const ImFont* boldFont = nullptr;
    float size = 0.0f;
    std::string number;
    float beforeWidth = 0.0f;
    float numberWidth = 0.0f;
    float afterWidth = 0.0f;

    // In the regular face, current when called; the number in the bold one.
    void update(int64_t left, ImFont* bold, float pixels) {
        const char* current = languageCode();
        const ImGuiContext* currentContext = ImGui::GetCurrentContext();
        const ImFont* regular = ImGui::GetFont();
        if (left == shown && current == language && currentContext == context && regular == font && bold == boldFont &&
            pixels == size)
            return;
        shown = left;
        language = current;
        context = currentContext;
        font = regular;
        boldFont = bold;
        size = pixels;
        number = std::to_string(left);
        beforeWidth = textWidth(dialogText(kDiscIn));
        afterWidth = textWidth(dialogText(kDiscSec));
        pushFontAt(bold, pixels);
        numberWidth = textWidth(number);
        popFont();
    }
};

CountdownPieces& countdownPieces() {
    static CountdownPieces pieces;
    return pieces;
}

// The two pictures' files under the asset root, resolved again only when the
// root changes.
const std::string& dialogPicture(bool dead) {
    static std::string root;
    static bool resolved = false;
    static std::string paths[2];
    const ClientConfig* config = uiConfig();
    static const std::string noRoot;
    const std::string& wanted = config != nullptr ? config->public_root : noRoot;
    if (!resolved || wanted != root) {
        resolved = true;
        root = wanted;
        paths[0] = assetPath("assets/images/verlassenimg.webp");
        paths[1] = assetPath("assets/images/tod.webp");
    }
    return paths[dead ? 1 : 0];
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
    // Saturated: an infinite sum would be booked as null.
    const double bonus = byDeath ? 0.0 : std::min(killSilverBonusPct / 100.0 * totals.kills * totals.silver, DBL_MAX);
    return SessionSilver{roundCents(bonus), roundCents(std::min(totals.silver + bonus, DBL_MAX))};
}

void ArenaScreen::drawLeaveDialog(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const double now = arenaNow();
    const bool d = dead;
    const ArenaSessionTotals& totals = app->session.arenaTotals;
    const UiFonts& fonts = uiFonts();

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

    pushFontAt(fonts.verdana, fontPixels(10.0f, s));
    const float introWidth = right - cx - 16.0f * s;
    WrappedBlock& intro = introBlock();
    intro.update(dialogText(kIntro), introWidth);
    const float introHeight = drawWrapped(dl, ImVec2(cx + p, cy + p), kLabel, intro, introWidth);
    popFont();

    SumFigures figures;
    figures.language = languageCode();
    figures.dead = d;
    figures.lostShown = d && pvpDeath;
    figures.lostSp = lostSp;
    figures.kills = totals.kills;
    figures.crates = totals.crates;
    figures.sp = totals.sp;
    figures.gold = totals.gold;
    figures.bonusPct = killSilverBonusPct;
    figures.silver = sessionSilver(d);
    SumTexts& sums = sumTexts();
    sums.update(figures);
    const float rowsTop = cy + p + introHeight + 8.0f * s;
    const float rowStep = 15.0f * s;
    pushFontAt(fonts.verdana, fontPixels(11.0f, s));
    for (int i = 0; i < 7; ++i) {
        const float y = rowsTop + rowStep * static_cast<float>(i);
        drawShadowText(dl, ImVec2(cx + 14.0f * s, y), kLabel, sums.rows[i][0]);
        drawText(dl, ImVec2(right - 10.0f * s - sums.valueWidth(i), y), kValue, sums.rows[i][1]);
    }
    popFont();

    pushFontAt(fonts.verdana, fontPixels(9.0f, s));
    WrappedBlock& tip = tipBlock();
    tip.update(sums.tip, right - cx - 24.0f * s);
    drawWrapped(dl, ImVec2(cx + 14.0f * s, rowsTop + rowStep * 7.0f + 4.0f * s), kTip, tip, 0.0f);
    popFont();

    const float pictureBottom = y1 - 52.0f * s;
    dl->AddLine(ImVec2(right, cy + 6.0f * s), ImVec2(right, pictureBottom), kDivider, 1.0f);
    const float inset = 4.0f * s;
    drawImageContain(dl, dialogPicture(d), ImVec2(right + inset, cy + 6.0f * s + inset),
                     ImVec2(x1 - p - inset, pictureBottom - inset), 0.5f);

    const ImVec2 barMin(cx, y1 - 48.0f * s);
    const ImVec2 barMax(x1 - p, y1 - p);
    dl->AddRectFilled(barMin, barMax, kBar);
    const float gap = 6.0f * s;
    const ImVec2 boxMin(barMin.x + gap, barMin.y + gap);
    const ImVec2 boxMax(barMax.x - 150.0f * s, barMax.y - gap);
    dl->AddRectFilled(boxMin, boxMax, kCountdownBox);

    const float countdownPixels = fontPixels(10.0f, s);
    pushFontAt(fonts.verdana, countdownPixels);
    if (leaveFinishing) {
        drawShadowTextCentered(dl, boxMin, boxMax, kLabel, leaveStatusText.empty() ? dialogText(kSaving) : leaveStatusText);
    } else {
        const int64_t left = std::max<int64_t>(toInt64(std::ceil(leaveAt - now), 0), 0);
        CountdownPieces& pieces = countdownPieces();
        pieces.update(left, fonts.verdanaBold, countdownPixels);
        const std::string& before = dialogText(kDiscIn);
        const std::string& after = dialogText(kDiscSec);
        const float x =
            boxMin.x + (boxMax.x - boxMin.x - (pieces.beforeWidth + pieces.numberWidth + pieces.afterWidth)) * 0.5f;
        const float y = boxMin.y + (boxMax.y - boxMin.y - fontSize()) * 0.5f;
        drawShadowText(dl, ImVec2(x, y), kLabel, before);
        pushFontAt(fonts.verdanaBold, countdownPixels);
        drawText(dl, ImVec2(x + pieces.beforeWidth + 1.0f, y + 1.0f), kBlack, pieces.number);
        drawText(dl, ImVec2(x + pieces.beforeWidth, y), kWhite, pieces.number);
        popFont();
        const float afterX = x + pieces.beforeWidth + pieces.numberWidth;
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
