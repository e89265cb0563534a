// The head-up display's text helpers and drawing steps headless: trimmed
// decimals, server colours, alloy labels, outlined text, the dashed ring and
// how a disabled button looks per style.
#include "arena/combat/HudWidgets.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/DrawData.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::TextRecorder;

class HudHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        arena_test::bindKitFonts();
        setLanguage("de");
    }

    void host(const std::function<void()>& body) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("##helpers", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    }

    // The vertices the host window's list holds after one frame of body.
    std::vector<ImDrawVert> hostVertices(const std::function<void()>& body) {
        ui.frame([&] { host(body); });
        std::vector<ImDrawVert> out;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) out.push_back(v);
        return out;
    }

    HeadlessImGui ui{ImVec2(800.0f, 600.0f)};
};

struct TrimCase {
    double value;
    int minDecimals;
    int maxDecimals;
    const char* expected;
};

TEST_F(HudHelpers, FormatDecimalTrimDropsOnlyTrailingDecimalZeros) {
    const TrimCase cases[] = {
        {2.5, 0, 2, "2,5"},
        {3.0, 0, 1, "3"},
        {1234.5, 1, 2, "1.234,5"},
        {7.0, 1, 2, "7,0"},
        {10.0, 0, 2, "10"},     // the zero of the whole number stays
        {100.0, 0, 2, "100"},
        {0.05, 0, 2, "0,05"},
        {-2.5, 0, 2, "-2,5"},
        {2.5, 2, 2, "2,50"},    // nothing to trim when both counts agree
        {1234567.0, 0, 0, "1.234.567"},
        {0.0, 0, 2, "0"},
    };
    for (const TrimCase& c : cases)
        EXPECT_EQ(formatDecimalTrim(c.value, c.minDecimals, c.maxDecimals), c.expected)
            << c.value << " " << c.minDecimals << " " << c.maxDecimals;
}

TEST_F(HudHelpers, ParseHexColorReadsRgbIntoTheInterfaceByteOrder) {
    constexpr ImU32 kFallback = 0xFFFFCC88;
    const struct {
        const char* text;
        ImU32 expected;
    } cases[] = {
        {"#FF0000", 0xFF0000FF},
        {"#00FF00", 0xFF00FF00},
        {"#123456", 0xFF563412},
        {"#abcdef", 0xFFEFCDAB},
        {"#12ZZZZ", 0xFF120000},  // the longest valid prefix counts
        {"FF0000", kFallback},     // no "#"
        {"#FFF", kFallback},       // too short
        {"#FF00000", kFallback},   // too long
        {"#GG0000", kFallback},    // no digit at all
        {"", kFallback},
        {"green", kFallback},
    };
    for (const auto& c : cases) EXPECT_EQ(parseHexColor(c.text, kFallback), c.expected) << c.text;
}

TEST_F(HudHelpers, AlloyLabelsMatchTheExactTypeOnly) {
    const struct {
        const char* type;
        std::string expected;
    } cases[] = {
        {"tin", "Zinn-Legierung"}, {"poison", "Gift-Legierung"}, {"fire", "Feuer-Legierung"},
        {"gold", "Gold-Legierung"}, {"Tin", ""}, {"tin ", ""}, {"", ""}, {"silver", ""},
    };
    for (const auto& c : cases) {
        const char* label = alloyLabel(c.type);
        ASSERT_NE(label, nullptr) << c.type;
        EXPECT_EQ(std::string(label), c.expected) << c.type;
    }
    setLanguage("en");
    EXPECT_EQ(std::string(alloyLabel("fire")), "Fire alloy");
    setLanguage("de");
}

TEST_F(HudHelpers, OutlinedTextIsEightDarkCopiesAroundThenTheColour) {
    TextRecorder texts;
    ui.frame([&] { host([&] { drawOutlinedText(ImGui::GetWindowDrawList(), ImVec2(50, 60), 0xFF66CCFF, "Brutus"); }); });
    const auto drawn = texts.all("Brutus");
    ASSERT_EQ(drawn.size(), 9u);
    const float order[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(drawn[i]->colour, 0xDC000000u) << i;
        EXPECT_EQ(drawn[i]->min.x, 50.0f + order[i][0]) << i;
        EXPECT_EQ(drawn[i]->min.y, 60.0f + order[i][1]) << i;
    }
    EXPECT_EQ(drawn[8]->colour, 0xFF66CCFFu);
    EXPECT_EQ(drawn[8]->min.x, 50.0f);
    EXPECT_EQ(drawn[8]->min.y, 60.0f);
}

// Every vertex of the ring lies on a dash, and each dash is there from its
// start to its end, counted clockwise from the top.
TEST_F(HudHelpers, DashedRingRunsClockwiseFromTheTopInDashesAndGaps) {
    const ImVec2 centre(300, 200);
    const float radius = 46.0f;  // 2 pi 46 = 289.0: 35 dashes, the last from 282.2 to 287.4
    const float thickness = 2.0f;
    const std::vector<ImDrawVert> all =
        hostVertices([&] { drawDashedRing(ImGui::GetWindowDrawList(), centre, radius, thickness); });
    const float circumference = 2.0f * IM_PI * radius;
    const float step = 5.2f + 3.1f;
    const int dashes = static_cast<int>(std::ceil(circumference / step));
    ASSERT_EQ(dashes, 35);
    std::vector<float> lowest(dashes, 1e9f), highest(dashes, -1e9f);
    int onRing = 0;
    for (const ImDrawVert& v : all) {
        if (v.col != 0xB8081628 && (v.col & 0x00FFFFFF) != 0x00081628) continue;
        ++onRing;
        const float dx = v.pos.x - centre.x;
        const float dy = v.pos.y - centre.y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), radius, thickness * 0.5f + 1.5f);
        // Arc length clockwise on the screen from the top.
        float angle = std::atan2(dy, dx) + IM_PI * 0.5f;
        if (angle < -0.01f) angle += 2.0f * IM_PI;
        float along = angle * radius;
        if (along > circumference - 0.8f) along -= circumference;  // just left of the top
        const int k = static_cast<int>(std::floor((along + 1.5f) / step));
        ASSERT_GE(k, 0) << along;
        ASSERT_LT(k, dashes) << along;
        // In a gap there is nothing (an anti-aliased end sticks out by a pixel at most).
        EXPECT_LE(along, static_cast<float>(k) * step + 5.2f + 1.5f) << "vertex in the gap after dash " << k;
        lowest[k] = std::min(lowest[k], along);
        highest[k] = std::max(highest[k], along);
    }
    ASSERT_GT(onRing, 0);
    for (int k = 0; k < dashes; ++k) {
        const float start = static_cast<float>(k) * step;
        const float end = std::min(circumference, start + 5.2f);
        EXPECT_NEAR(lowest[k], start, 1.5f) << "dash " << k;
        EXPECT_NEAR(highest[k], end, 1.5f) << "dash " << k;
    }
}

// Disabled, only the dark menu and the blue button change their label; the
// others look exactly as when enabled.
TEST_F(HudHelpers, ADisabledButtonChangesOnlyTheLabelsOfStylesOneAndThree) {
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    for (int style = 0; style <= 5; ++style) {
        TextRecorder texts;
        const auto button = [&](bool enabled) {
            return hostVertices([&] { hudButton("##b", ImVec2(40, 40), ImVec2(120, 24), "KAUFEN", style, enabled); });
        };
        const std::vector<ImDrawVert> on = button(true);
        // The label is the last text drawn (after any shadow).
        const ImU32 onColour = texts.all("KAUFEN").empty() ? 0 : texts.all("KAUFEN").back()->colour;
        texts.clear();
        const std::vector<ImDrawVert> off = button(false);
        const ImU32 offColour = texts.all("KAUFEN").empty() ? 0 : texts.all("KAUFEN").back()->colour;
        ASSERT_EQ(on.size(), off.size()) << style;
        if (style == 1) {
            EXPECT_EQ(onColour, 0xFF9BC8DCu);
            EXPECT_EQ(offColour, 0xFF506A7Au);
        } else if (style == 3) {
            EXPECT_EQ(onColour, 0xFF00D7FFu);
            EXPECT_EQ(offColour, 0xFF587A8Au);
        } else {
            EXPECT_EQ(onColour, offColour) << style;
            bool same = true;
            for (std::size_t i = 0; i < on.size(); ++i)
                same = same && on[i].col == off[i].col && on[i].pos.x == off[i].pos.x && on[i].pos.y == off[i].pos.y;
            EXPECT_TRUE(same) << "style " << style << " looks different when disabled";
        }
    }
}

}  // namespace
