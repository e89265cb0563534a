// The head-up display's helpers headless: shortened texts, shadows, buttons,
// colour scaling, the window opener and the framed panel.
#include "arena/combat/HudWidgets.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::TextRecorder;

class HudWidgets : public ::testing::Test {
protected:
    void SetUp() override { arena_test::bindKitFonts(); }

    // Frames with a plain window to draw into; a new window shows from its second.
    void inWindow(const std::function<void()>& body) {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::End();
        });
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }

    HeadlessImGui ui{ImVec2(800.0f, 600.0f)};
};

struct EllipsizeCase {
    const char* name;
    std::string text;
    std::string fitting;  // the width is that of this text
    float extra;          // added to that width
    std::string expected;
};

void PrintTo(const EllipsizeCase& c, std::ostream* out) { *out << c.name; }

class Ellipsize : public HudWidgets, public ::testing::WithParamInterface<EllipsizeCase> {};

TEST_P(Ellipsize, KeepsTheLongestPrefixThatFits) {
    const EllipsizeCase& c = GetParam();
    inWindow([&] {
        const float width = (c.fitting.empty() ? 0.0f : textWidth(c.fitting)) + c.extra;
        const std::string shown = ellipsizeText(c.text, width);
        EXPECT_EQ(shown, c.expected);
        if (shown != "...") {
            EXPECT_LE(textWidth(shown), width);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ellipsize,
    ::testing::Values(
        EllipsizeCase{"FitsUnchanged", "Sandgrube", "Sandgrube", 0.0f, "Sandgrube"},
        EllipsizeCase{"CutWithDots", "Ostrum Kolosseum", "Ostrum...", 0.0f, "Ostrum..."},
        EllipsizeCase{"OnePixelShortOfTheNextLetter", "Ostrum Kolosseum", "Ostrum ...", -1.0f, "Ostrum..."},
        // The two bytes of the umlaut stay together.
        EllipsizeCase{"NeverSplitsACharacter", "Gr\xC3\xBC\xC3\x9F" "e aus Rom", "Gr\xC3\xBC...", 0.0f,
                      "Gr\xC3\xBC..."},
        EllipsizeCase{"NothingFitsGivesTheDots", "Nordtor", "", 0.0f, "..."},
        EllipsizeCase{"NegativeWidth", "Nordtor", "", -50.0f, "..."},
        EllipsizeCase{"EmptyText", "", "", 0.0f, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HudWidgets, AHugeTextIsCutFromItsFront) {
    std::string huge = "Arena ";
    while (huge.size() < 2'000'000) huge += "\xC3\x9C" "berlang ";
    inWindow([&] {
        const float width = textWidth("Arena \xC3\x9C" "ber...");
        EXPECT_EQ(ellipsizeText(huge, width), "Arena \xC3\x9C" "ber...");
        // Only the front is measured: what no display can show is cut off.
        const std::string wide = ellipsizeText(huge, 1e9f);
        EXPECT_EQ(wide.substr(0, 6), "Arena ");
        EXPECT_EQ(wide.substr(wide.size() - 3), "...");
        EXPECT_LE(wide.size(), 4096u + 3u);
    });
}

TEST_F(HudWidgets, ScaleColorTruncatesAndClampsEachChannelAndKeepsAlpha) {
    EXPECT_EQ(scaleColor(0xFF5895B8, 1.08f), 0xFF5FA0C6u);
    EXPECT_EQ(scaleColor(0x80C4E0EF, 1.5f), 0x80FFFFFFu);
    EXPECT_EQ(scaleColor(0x7F204060, 0.5f), 0x7F102030u);
    EXPECT_EQ(scaleColor(0xFF204060, -1.0f), 0xFF000000u);
}

TEST_F(HudWidgets, ShadowIsBlackWithTheTextsAlphaOnePixelDownRight) {
    TextRecorder texts;
    inWindow([&] {
        drawShadowText(ImGui::GetWindowDrawList(), ImVec2(10.0f, 20.0f), 0x80FFD2BC, "VERWANDELT");
    });
    const auto drawn = texts.all("VERWANDELT");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->colour, 0x80000000u);
    EXPECT_EQ(drawn[0]->min.x, 11.0f);
    EXPECT_EQ(drawn[0]->min.y, 21.0f);
    EXPECT_EQ(drawn[1]->colour, 0x80FFD2BCu);
    EXPECT_EQ(drawn[1]->min.x, 10.0f);
    EXPECT_EQ(drawn[1]->min.y, 20.0f);
}

TEST_F(HudWidgets, CentredShadowTextIsFlooredAndOverhangsEvenly) {
    TextRecorder texts;
    float width = 0.0f;
    inWindow([&] {
        width = textWidth("BETRETEN");
        drawShadowTextCentered(ImGui::GetWindowDrawList(), ImVec2(10.5f, 10.0f), ImVec2(210.5f, 40.0f), 0xFFFFFFFF,
                               "BETRETEN");
        drawShadowTextCentered(ImGui::GetWindowDrawList(), ImVec2(100.0f, 50.0f), ImVec2(104.0f, 60.0f), 0xFF00D7FF,
                               "BETRETEN");
    });
    const auto drawn = texts.all("BETRETEN");
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1]->min.x, std::floor(10.5f + (200.0f - width) * 0.5f));
    EXPECT_EQ(drawn[1]->min.x, std::floor(drawn[1]->min.x));
    // Wider than its box: as much sticks out on the left as on the right.
    EXPECT_NEAR(100.0f - drawn[3]->min.x, drawn[3]->min.x + width - 104.0f, 1.0f);
}

struct ButtonLabelCase {
    const char* name;
    int style;
    std::string label;
    float width;
    float styleSize;  // the style's own label size
    bool keepsSize;
    bool cut;  // not even the smallest size fits: cut with "..."
};

void PrintTo(const ButtonLabelCase& c, std::ostream* out) { *out << c.name; }

class ButtonLabel : public HudWidgets, public ::testing::WithParamInterface<ButtonLabelCase> {};

// A label that fits keeps its style's size; a longer one is drawn at the
// largest size (in steps of a quarter pixel) that leaves 4 px free on either side,
// never below 6 px; below that it is cut. Either way it stays inside the button.
TEST_P(ButtonLabel, LiesInsideItsButton) {
    const ButtonLabelCase& c = GetParam();
    TextRecorder texts;
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const ImVec2 pos(30.0f, 40.0f);
    const ImVec2 size(c.width, 22.0f);
    inWindow([&] { hudButton("##label", pos, size, c.label, c.style, true); });
    ASSERT_FALSE(texts.texts().empty());
    const testing_support::RecordedText& drawn = texts.texts().back();
    EXPECT_GE(drawn.min.x, pos.x);
    EXPECT_LE(drawn.max.x, pos.x + size.x);
    EXPECT_GE(drawn.min.y, pos.y);
    EXPECT_LE(drawn.max.y, pos.y + size.y);
    if (c.keepsSize) {
        EXPECT_EQ(drawn.text, c.label);
        EXPECT_FLOAT_EQ(drawn.size, c.styleSize);
        return;
    }
    if (c.cut) {
        EXPECT_FLOAT_EQ(drawn.size, 6.0f);
        ASSERT_GE(drawn.text.size(), 3u);
        EXPECT_EQ(drawn.text.substr(drawn.text.size() - 3), "...");
        return;
    }
    EXPECT_EQ(drawn.text, c.label);
    EXPECT_LT(drawn.size, c.styleSize);
    EXPECT_GE(drawn.size, 6.0f);
    EXPECT_LE(drawn.max.x - drawn.min.x, c.width - 8.0f);
    // As large as fits: a quarter pixel more would not.
    ui.frame([&] {
        pushFontAt(uiFonts().verdanaBold, drawn.size + 0.25f);
        EXPECT_GT(textWidth(c.label), c.width - 8.0f);
        popFont();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonLabel,
    ::testing::Values(
        ButtonLabelCase{"LightFits", 0, "BEENDEN", 120.0f, 9.0f, true, false},
        ButtonLabelCase{"GreyFits", 2, "ZUR\xC3\x9C" "CK", 130.0f, 12.0f, true, false},
        ButtonLabelCase{"LightTooWide", 0, "EINSTELLUNGEN SPEICHERN", 100.0f, 9.0f, false, false},
        ButtonLabelCase{"DarkTooWide", 1, "ARENA-LISTE ANZEIGEN", 80.0f, 9.0f, false, false},
        ButtonLabelCase{"GreyTooWide", 2, "ZUR\xC3\x9C" "CK ZUR HEIMST\xC3\x84TTE", 130.0f, 12.0f, false, false},
        ButtonLabelCase{"BlueTooWide", 3, "VOLVER AL CAMPAMENTO", 90.0f, 10.0f, false, false},
        ButtonLabelCase{"DangerTooWide", 5, "ARENA VERLASSEN", 60.0f, 9.0f, false, false},
        ButtonLabelCase{"NothingFitsIsCut", 3, "BETRETEN BETRETEN BETRETEN", 40.0f, 10.0f, false, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HudWidgets, ADisabledButtonNeverReportsItsClick) {
    int enabledClicks = 0;
    int disabledClicks = 0;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
        if (hudButton("##on", ImVec2(20, 20), ImVec2(100, 22), "BETRETEN", 3, true)) ++enabledClicks;
        if (hudButton("##off", ImVec2(20, 60), ImVec2(100, 22), "BETRETEN", 3, false)) ++disabledClicks;
        ImGui::End();
    };
    ui.frame(draw);
    ui.click(ImVec2(70, 31), draw);
    ui.click(ImVec2(70, 71), draw);
    EXPECT_EQ(enabledClicks, 1);
    EXPECT_EQ(disabledClicks, 0);
}

TEST_F(HudWidgets, BlueButtonLabelColoursFollowHoverAndEnabling) {
    TextRecorder texts;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
        hudButton("##a", ImVec2(20, 20), ImVec2(100, 22), "A", 3, true);
        hudButton("##b", ImVec2(20, 60), ImVec2(100, 22), "B", 3, false);
        ImGui::End();
    };
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ui.frame(draw);
    ASSERT_NE(texts.find("A"), nullptr);
    EXPECT_EQ(texts.find("A")->colour, 0xFF00D7FFu);
    EXPECT_EQ(texts.find("B")->colour, 0xFF587A8Au);
    texts.clear();
    ImGui::GetIO().MousePos = ImVec2(70, 31);
    ui.frame(draw);
    ui.frame(draw);
    EXPECT_EQ(texts.find("A")->colour, 0xFFFFFFFFu);
}

// The close cross of a wide, flat button: its arms follow the shorter side.
TEST_F(HudWidgets, CloseCrossFollowsTheShorterSide) {
    inWindow([&] { hudButton("##x", ImVec2(100, 100), ImVec2(60, 20), "", 4, true); });
    const ImDrawData* data = ImGui::GetDrawData();
    float minX = FLT_MAX, maxX = -FLT_MAX;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == 0xFFD8E8F0) {
                minX = std::min(minX, v.pos.x);
                maxX = std::max(maxX, v.pos.x);
            }
    ASSERT_LT(minX, maxX);
    const float d = 0.22f * 20.0f;
    // ImGui draws lines through pixel centres, half a pixel on.
    EXPECT_NEAR((minX + maxX) * 0.5f, 130.5f, 0.1f);
    // Half a line's width on either end at most.
    EXPECT_LE(maxX - minX, 2.0f * d + 2.0f);
    EXPECT_GE(maxX - minX, 2.0f * d);
}

TEST_F(HudWidgets, WindowOfNoSizeIsOnePixelAndAFrontOneStaysOnTop) {
    // A window of ImGui's own beside the two: clicked, ImGui lifts it to the top.
    const auto plainWindow = [] {
        ImGui::SetNextWindowPos(ImVec2(400, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("##plain", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::End();
    };
    // The front window opens first: by order of creation alone it would lie
    // below the windows opened after it.
    ui.frame([&] {
        beginHudWindow("##empty", ImVec2(50, 50), ImVec2(50, 50), false);
        endHudWindow();
        beginHudWindow("##front", ImVec2(100, 100), ImVec2(200, 200), true);
        endHudWindow();
        beginHudWindow("##back", ImVec2(0, 0), ImVec2(300, 300), false);
        endHudWindow();
        plainWindow();
    });
    ImGuiWindow* empty = ImGui::FindWindowByName("##empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Size.x, 1.0f);
    EXPECT_EQ(empty->Size.y, 1.0f);
    EXPECT_NE(ImGui::FindWindowByName("##back")->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus, 0);
    EXPECT_EQ(ImGui::FindWindowByName("##front")->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus, 0);
    const auto draw = [&] {
        beginHudWindow("##front", ImVec2(100, 100), ImVec2(200, 200), true);
        invisibleButtonAt("##f", ImVec2(100, 100), ImVec2(100, 100));
        endHudWindow();
        beginHudWindow("##back", ImVec2(0, 0), ImVec2(300, 300), false);
        invisibleButtonAt("##b", ImVec2(0, 0), ImVec2(300, 300));
        endHudWindow();
        plainWindow();
    };
    // Position in the display order; a higher one is drawn later, on top.
    const auto place = [](const char* name) {
        const ImVector<ImGuiWindow*>& order = GImGui->Windows;
        for (int i = 0; i < order.Size; ++i)
            if (order[i]->Name == std::string(name)) return i;
        return -1;
    };
    ui.frame(draw);
    EXPECT_GT(place("##front"), place("##back"));
    EXPECT_GT(place("##front"), place("##plain"));
    // A click on either of the others lifts neither over the front one.
    for (const ImVec2 at : {ImVec2(20, 20), ImVec2(450, 50)}) {
        ui.click(at, draw);
        ui.frame(draw);
        EXPECT_GT(place("##front"), place("##back")) << at.x;
        EXPECT_GT(place("##front"), place("##plain")) << at.x;
        EXPECT_GE(place("##plain"), 0);
    }
}

TEST_F(HudWidgets, PanelContentStartsBelowItsTitleBar) {
    TextRecorder texts;
    ImVec2 content;
    inWindow([&] {
        content = drawHudPanel(ImGui::GetWindowDrawList(), ImVec2(100, 50), ImVec2(400, 250), "Arena-Auswahl", 24.0f);
    });
    EXPECT_EQ(content.x, 108.0f);
    EXPECT_EQ(content.y, 58.0f + 24.0f);
    const auto title = texts.all("Arena-Auswahl");
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[1]->colour, 0xFF9BC8DCu);
    EXPECT_EQ(title[1]->min.x, 108.0f + 14.0f);
    EXPECT_FLOAT_EQ(title[1]->size, 14.0f);
}

}  // namespace
