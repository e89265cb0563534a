// CPU time of one frame of the leave dialog, headless at 1920 x 1080 (new
// frame, ArenaScreen::drawLeaveDialog, Render; no GPU): the dimmed display,
// the panel with its intro, seven rows, tip, picture, countdown and button.
// Beside it a bare frame that draws the same rectangles, texts (already
// wrapped and formatted once, outside the loop) and picture with plain
// ImDrawList calls and one InvisibleButton. Target: at most 1.3x the bare frame.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/HeadlessUi.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace {

// The clock given to the arena stands still at this value, so the countdown shows the same number
// in frame after frame and the iterations stay comparable.
constexpr double kNow = 500.0;

// Members are destroyed in reverse order, so the screen goes before the app. The picture is a
// plain handle that this struct does not own.
struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    ImTextureID picture = nullptr;
};

// Built on the first call and shared by both benchmarks. Each of them calls it before its loop, so
// the setup is not timed, and BM_BareLeaveDialog does so before it asks uiFonts() for fonts.
Bench& bench() {
    static Bench b = [] {
        Bench out;
        bench_arena::HeadlessArena made = bench_arena::makeHeadlessArena([] { return kNow; });
        out.app = std::move(made.app);
        out.screen = std::move(made.screen);
        ArenaScreen& s = *out.screen;
        // The picture is in the cache, as after its first frames.
        const std::vector<uint8_t> rgba(96 * 160 * 4, 0xC0);
        // The id is kept so that the bare frame draws the very same texture, there scaled from 96
        // x 160 to 92 x 153.
        out.picture = setNamedTexture(assetPath("assets/images/verlassenimg.webp"), rgba.data(), 96, 160).id;
        ArenaSessionTotals& totals = out.app->session.arenaTotals;
        // These totals have to agree with the value strings in BM_BareLeaveDialog, or the two
        // frames draw different text. The silver of 842.25 plus the 90,95 bonus row gives the
        // 933,20 shown there.
        totals.kills = 12;
        totals.crates = 7;
        totals.sp = 1234.5;
        totals.gold = 16.0;
        totals.silver = 842.25;
        s.killSilverBonusPct = 0.9;
        s.leavePending = true;
        // With the clock at 500, 7.4 seconds remain. The bare frame writes this as "8", the next
        // whole second.
        s.leaveAt = kNow + 7.4;
        return out;
    }();
    return b;
}

void BM_LeaveDialog(benchmark::State& state) {
    ArenaScreen& s = *bench().screen;
    for (auto _ : state) {
        ImGui::NewFrame();
        s.drawLeaveDialog(ImGui::GetForegroundDrawList(), ImVec2(1920, 1080));
        ImGui::Render();
    }
}
BENCHMARK(BM_LeaveDialog)->Unit(benchmark::kMicrosecond);

// ---- The bare frame: the same windows, rectangles, texts and picture

struct BareText {
    // The font is borrowed, not owned. Colours are packed as alpha, blue, green, red: 0xFF9BC8DC
    // is opaque with red 220, green 200 and blue 155.
    ImFont* font;
    float size;
    ImVec2 pos;
    ImU32 colour;
    std::string text;
};

void BM_BareLeaveDialog(benchmark::State& state) {
    const Bench& b = bench();
    ImFont* verdana = uiFonts().verdana;
    ImFont* bold = uiFonts().verdanaBold;
    ImFont* title = uiFonts().title;
    // The panel at 700..1220 x 390..690, texts placed as the dialog places them.
    std::vector<BareText> texts = {
        {title, 14, ImVec2(723, 403), 0xFF000000, "ARENA VERLASSEN"},
        {title, 14, ImVec2(722, 402), 0xFF9BC8DC, "ARENA VERLASSEN"},
        {verdana, 10, ImVec2(726, 432), 0xFF9BC8DC,
         "Du kehrst in K\xC3\xBCrze zu deiner Werkstatt zur\xC3\xBC" "ck, wo du deinen Gladiator verbessern,"},
        {verdana, 10, ImVec2(726, 442), 0xFF9BC8DC,
         "deine Waffen st\xC3\xA4rken und deine R\xC3\xBCstung reparieren kannst."},
    };
    const char* labels[7] = {"Gegner besiegt:", "Kisten zerst\xC3\xB6rt:", "Erfahrung (SP):", "Verlorene SP",
                             "Gold gesammelt:", "Silber gesamt (inkl. +0,9% Bonus):", "davon +0,9% Bonus:"};
    const char* values[7] = {"12", "7", "1.234,5", "0", "16,00", "933,20", "90,95"};
    for (int i = 0; i < 7; ++i) {
        // Rows are 15 pixels apart, from 460 for the first to 550 for the seventh. The black copy
        // one pixel right and down is pushed first, so the coloured text covers it.
        const float y = 460.0f + 15.0f * static_cast<float>(i);
        texts.push_back({verdana, 11, ImVec2(723, y + 1), 0xFF000000, labels[i]});
        texts.push_back({verdana, 11, ImVec2(722, y), 0xFF9BC8DC, labels[i]});
        // Right-aligns the value at x = 1094, ten pixels left of the divider. A text 40 wide
        // starts at 1054. The size measured must be the size drawn, here 11, or the right edges no
        // longer line up.
        const float width = verdana->CalcTextSizeA(11, FLT_MAX, 0, values[i]).x;
        texts.push_back({verdana, 11, ImVec2(1094 - width, y), 0xFFC0E0F0, values[i]});
    }
    texts.push_back({verdana, 9, ImVec2(722, 569), 0xFFA8B8C4,
                     "Pro get\xC3\xB6teten Gegner gibt es +0,9% Silber (auf das in dieser Session gesammelte Silber)."});
    texts.push_back({verdana, 10, ImVec2(825, 657), 0xFF000000, "Abmeldung erfolgt in "});
    texts.push_back({verdana, 10, ImVec2(824, 656), 0xFF9BC8DC, "Abmeldung erfolgt in "});
    // The countdown is three pieces in two fonts with fixed positions. The bold digit has 7
    // pixels, from 920 to 927, so a two-digit number would need the " Sek." piece moved.
    texts.push_back({bold, 10, ImVec2(921, 657), 0xFF000000, "8"});
    texts.push_back({bold, 10, ImVec2(920, 656), 0xFFFFFFFF, "8"});
    texts.push_back({verdana, 10, ImVec2(928, 657), 0xFF000000, " Sek."});
    texts.push_back({verdana, 10, ImVec2(927, 656), 0xFF9BC8DC, " Sek."});
    texts.push_back({bold, 12, ImVec2(1100, 656), 0xFF000000, "WEITERK\xC3\x84MPFEN"});
    // Leaves the window open, so the caller must call ImGui::End() after drawing, whatever Begin
    // returned. The size comes from the corners: 700..1220 by 390..690 gives 520 x 300.
    const auto window = [](const char* id, ImVec2 min, ImVec2 max) {
        ImGui::SetNextWindowPos(min);
        ImGui::SetNextWindowSize(ImVec2(max.x - min.x, max.y - min.y));
        ImGui::Begin(id, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
        return ImGui::GetWindowDrawList();
    };
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList* dim = window("##baredim", ImVec2(0, 0), ImVec2(1920, 1080));
        // Black at alpha 0x5A, which is 90 of 255 or about 35 percent.
        dim->AddRectFilled(ImVec2(0, 0), ImVec2(1920, 1080), 0x5A000000);
        ImGui::End();
        ImDrawList* dl = window("##bareleave", ImVec2(700, 390), ImVec2(1220, 690));
        // The four colours run clockwise from the upper left corner: upper left, upper right,
        // lower right, lower left.
        dl->AddRectFilledMultiColor(ImVec2(700, 390), ImVec2(1220, 690), 0xFF68B0D4, 0xFF50A0C9, 0xFF14698B, 0xFF2878A0);
        dl->AddRect(ImVec2(700, 390), ImVec2(1220, 690), 0xFF103A5A);
        dl->AddRectFilled(ImVec2(706, 396), ImVec2(1214, 684), 0xFF08084A);
        dl->AddRect(ImVec2(706, 396), ImVec2(1214, 684), 0xFF02022A, 0.0f, 0, 2.0f);
        dl->AddRectFilledMultiColor(ImVec2(708, 398), ImVec2(1212, 424), 0xFF10106A, 0xFF10106A, 0xFF04043A, 0xFF04043A);
        dl->AddLine(ImVec2(1104, 430), ImVec2(1104, 638), 0x5A14698B, 1.0f);
        dl->AddImage(b.picture, ImVec2(1112, 456), ImVec2(1204, 609));
        dl->AddRectFilled(ImVec2(708, 642), ImVec2(1212, 682), 0xFF04043A);
        dl->AddRectFilled(ImVec2(714, 648), ImVec2(1062, 676), 0xFF02022A);
        ImGui::SetCursorScreenPos(ImVec2(1076, 648));
        // The button handles layout and hit testing but paints nothing, so the rectangles after it
        // draw its face. Their corners must match: 1076 + 130 = 1206 and 648 + 28 = 676.
        ImGui::InvisibleButton("##bareleavebtn", ImVec2(130, 28));
        dl->AddRectFilledMultiColor(ImVec2(1076, 648), ImVec2(1206, 676), 0xFFB0B0B0, 0xFFB0B0B0, 0xFF9A9A9A, 0xFF9A9A9A);
        dl->AddRectFilled(ImVec2(1076, 660), ImVec2(1206, 663), 0xFF7A7A7A);
        dl->AddRect(ImVec2(1076, 648), ImVec2(1206, 676), 0xFF3A3A3A);
        // Texts come last because a draw list paints in the order of its calls, and the fills
        // above would otherwise cover them.
        for (const BareText& t : texts) dl->AddText(t.font, t.size, t.pos, t.colour, t.text.c_str());
        ImGui::End();
        ImGui::Render();
    }
}
BENCHMARK(BM_BareLeaveDialog)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
