// The head-up display's root on the test clock: which windows appear while the
// HUD is hidden, their order, the effects layer, the transformation's
// countdown and the safe-zone banner.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "gfx/Scene.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"
#include "ui/Translate.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testing_support::RecordedText;
using testing_support::TextRecorder;

// The fixed wall-clock reading in milliseconds. Deadlines are written as offsets from it, so a
// countdown's expected seconds don't depend on when the test runs.
constexpr int64_t kWallNow = 1'700'000'000'000;

// ImGui keeps a window's record after the code stops submitting it, so finding the name is not
// enough. Active is set by Begin and cleared when the next frame starts, which makes this the
// answer for the latest frame.
bool windowShown(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active;
}

// Place in the display order; later is drawn on top.
int displayPlace(const char* name) {
    // ImGui holds this list back to front, so a larger index is nearer the viewer.
    const ImVector<ImGuiWindow*>& order = GImGui->Windows;
    for (int i = 0; i < order.Size; ++i)
        if (std::string(order[i]->Name) == name) return i;
    // A missing window ranks below every real place, so a caller that compares places has to rule
    // out -1 first.
    return -1;
}

// The box of the foreground vertices in one colour.
bool colourBox(ImU32 colour, ImVec2& min, ImVec2& max) {
    // Starting inside out lets the first matching vertex set both corners. Without a match the box
    // stays inverted, so callers check the result before they use it.
    min = ImVec2(FLT_MAX, FLT_MAX);
    max = ImVec2(-FLT_MAX, -FLT_MAX);
    bool any = false;
    // The list still holds the last frame's vertices; it has to be read before another frame
    // starts. Alpha is part of the match, which keeps the banner's glow (0x3700FF00) apart from
    // its border (0xFF00FF00), although both are the same green.
    for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
        if (v.col == colour) {
            any = true;
            min = ImVec2(std::min(min.x, v.pos.x), std::min(min.y, v.pos.y));
            max = ImVec2(std::max(max.x, v.pos.x), std::max(max.y, v.pos.y));
        }
    return any;
}

class HudRoot : public arena_test::ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        // The lambda captures the fixture and reads wallNow at each call, so TearDown has to take
        // it out before the fixture is destroyed.
        setEpochClock([this] { return wallNow; });
        enter(7);
        screen->statusText.clear();
    }
    void TearDown() override {
        setEpochClock(nullptr);
        // The banner test shrinks the display to 400x300. Resetting it here also covers a test
        // that a failed ASSERT ended early.
        ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
        ArenaFixture::TearDown();
    }

    void hudFrame() {
        ui.frame([&] { screen->drawHud(); });
    }

    int64_t wallNow = kWallNow;
};

TEST_F(HudRoot, HidingTheHudTakesOnlyTheNameTagTheChatAndTheOrb) {
    // The shown pass comes first, so in the hidden pass the three windows already have records in
    // ImGui and must be seen to go inactive.
    for (const bool hidden : {false, true}) {
        ArenaScreen& s = *screen;
        s.hudHidden = hidden;
        s.arenaName = "Sandgrube";
        s.chatOpen = true;
        s.spawned = true;
        s.safeZoneActive = true;
        s.alloyWindowOpen = true;
        s.vendorOpen = true;
        s.usersOpen = true;
        s.blockListOpen = true;
        s.settingsOpen = true;
        s.leavePending = true;
        // The deadline lies ahead of the test clock, so the leave dialog is still waiting while
        // the frames are drawn.
        s.leaveAt = clock.now + 10.0;
        TextRecorder texts;
        hudFrame();
        hudFrame();
        for (const char* always : {"##hud-top", "##hud-side", "##hud-bottom", "##alloy", "##vendor", "##users",
                                   "##blocklist", "##settings", "##leave"})
            EXPECT_TRUE(windowShown(always)) << always << (hidden ? " hidden" : " shown");
        // One comparison covers both passes: present when shown, absent when hidden. The name and
        // the open chat set above are needed for the shown pass.
        for (const char* only : {"##hud-name", "##hud-chat", "##hud-orb"})
            EXPECT_EQ(windowShown(only), !hidden) << only << (hidden ? " hidden" : " shown");
        // The banner is drawn into the foreground list and has no window of its own, so it is
        // looked for by its text.
        EXPECT_TRUE(texts.shows("DIESER WEG IST SICHER!")) << hidden;
    }
}

TEST_F(HudRoot, TheNameTagNeedsANameAndTheChatItsFlag) {
    screen->arenaName.clear();
    screen->chatOpen = false;
    hudFrame();
    hudFrame();
    EXPECT_FALSE(windowShown("##hud-name"));
    EXPECT_FALSE(windowShown("##hud-chat"));
    EXPECT_TRUE(windowShown("##hud-orb"));
    screen->arenaName = "Sandgrube";
    // The tag needs its flag as well as a name: with the name now filled in, clearing the flag
    // alone keeps it away.
    screen->nameTagShown = false;
    hudFrame();
    EXPECT_FALSE(windowShown("##hud-name"));
}

TEST_F(HudRoot, DialogsLieInTheirFixedOrderOverTheEffectsLayer) {
    ArenaScreen& s = *screen;
    s.alloyWindowOpen = s.vendorOpen = s.arenaListOpen = s.usersOpen = s.blockListOpen = s.settingsOpen = true;
    s.leavePending = true;
    s.leaveAt = clock.now + 10.0;
    // An identity camera: the text's point (raised by 2.5) is the display's centre.
    gfx::beginScene(s.scene, gfx::SceneSetup{}, ImVec2(0, 0), ImVec2(1920, 1080));
    s.pushFloatingText(glm::vec3(0.0f, -2.5f, 0.0f), "+5", 0xFFFFFFFF, 18.0f, "", false);
    hudFrame();
    hudFrame();
    const char* order[] = {"##alloy", "##vendor", "##arenalist", "##users", "##blocklist", "##settings", "##leave"};
    // Comparing neighbours is enough, since six pairs in rising order fix the order of all seven
    // dialogs.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_LT(displayPlace(order[i]), displayPlace(order[i + 1])) << order[i] << " under " << order[i + 1];
    const int fx = displayPlace("##arena-fx");
    // A missing layer would give -1 and pass every "lies under" check below, and the later lookup
    // would yield a null pointer.
    ASSERT_GE(fx, 0);
    for (const char* above : {"##hud-top", "##hud-side", "##hud-orb", "##hud-bottom", "##alloy", "##leave"})
        EXPECT_LT(fx, displayPlace(above)) << above;
    const ImGuiWindow* layer = ImGui::FindWindowByName("##arena-fx");
    const ImGuiWindowFlags wanted = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                                    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    // Masking with the wanted flags lets the layer carry further ones without failing.
    EXPECT_EQ(layer->Flags & wanted, wanted);
    EXPECT_EQ(layer->Pos.x, 0.0f);
    EXPECT_EQ(layer->Size.x, 1920.0f);
    EXPECT_EQ(layer->Size.y, 1080.0f);
    // The floating text went into the layer's own list.
    bool textInLayer = false;
    // White is the colour given to pushFloatingText above, so a vertex of it here shows that the
    // text was not drawn into some other list.
    for (const ImDrawVert& v : layer->DrawList->VtxBuffer) textInLayer = textInLayer || v.col == 0xFFFFFFFF;
    EXPECT_TRUE(textInLayer);
}

TEST_F(HudRoot, CountdownRoundsTheTransformationsEndUp) {
    const struct {
        int64_t untilOffsetMs;  // from now; the end itself is 0 when nothing is set
        bool none;
        int seconds;
    } cases[] = {
        {200, false, 1}, {1000, false, 1}, {1001, false, 2}, {5000, false, 5}, {59'999, false, 60},
        {0, false, 0}, {-1, false, 0}, {0, true, 0},
    };
    // Each case checks the number itself and then what the HUD draws from it. A started second
    // counts whole: 1000 ms reads 1, 1001 ms reads 2. An end that is now, past or unset reads 0
    // and draws no text.
    for (const auto& c : cases) {
        screen->transformUntilMs = c.none ? 0 : kWallNow + c.untilOffsetMs;
        EXPECT_EQ(screen->transformSecondsLeft(), c.seconds) << c.untilOffsetMs;
        TextRecorder texts;
        hudFrame();
        const RecordedText* shown = texts.findContaining("VERWANDELT");
        if (c.seconds == 0) {
            EXPECT_EQ(shown, nullptr) << c.untilOffsetMs;
            continue;
        }
        const std::string text = "VERWANDELT " + std::to_string(c.seconds) + "s";
        const auto drawn = texts.all(text);
        // The text is drawn twice, the black copy first and the coloured one over it, so index 1
        // is the one whose place is measured.
        ASSERT_EQ(drawn.size(), 2u) << text;
        const RecordedText& front = *drawn[1];
        EXPECT_EQ(front.colour, 0xFFFFD2BCu);
        EXPECT_FLOAT_EQ(front.size, 14.0f);
        // Centred, then floored to a whole pixel: a text 101 wide would start at 909, from 909.5.
        EXPECT_EQ(front.min.x, std::floor((1920.0f - (front.max.x - front.min.x)) * 0.5f)) << text;
        EXPECT_EQ(front.min.y, 78.0f);
        EXPECT_EQ(drawn[0]->colour, 0xFF000000u);
    }
    // The language of the configuration applies from the root's first step.
    app.config.language = "en";
    screen->transformUntilMs = kWallNow + 2500;
    TextRecorder texts;
    hudFrame();
    EXPECT_EQ(texts.all("TRANSFORMED 3s").size(), 2u);
    // The language is set through a free function and outlives this fixture, so it is put back for
    // the tests that follow.
    setLanguage("de");
}

TEST_F(HudRoot, BannerStartsAtSixTenthsAndEndsEightPixelsFromANarrowEdge) {
    screen->spawned = true;
    screen->safeZoneActive = true;
    for (const ImVec2 display : {ImVec2(1920.0f, 1080.0f), ImVec2(400.0f, 300.0f)}) {
        // ImGui takes the display size over when a frame begins, so it has to be set before
        // hudFrame.
        ImGui::GetIO().DisplaySize = display;
        TextRecorder texts;
        hudFrame();
        const auto drawn = texts.all("DIESER WEG IST SICHER!");
        ASSERT_EQ(drawn.size(), 2u) << display.x;
        const RecordedText& text = *drawn[1];
        ImVec2 min, max, glowMin, glowMax, borderMin, borderMax;
        ASSERT_TRUE(colourBox(0xE6003200, min, max)) << display.x;
        ASSERT_TRUE(colourBox(0x3700FF00, glowMin, glowMax));
        ASSERT_TRUE(colourBox(0xFF00FF00, borderMin, borderMax));
        const float w = text.max.x - text.min.x;
        const float h = text.max.y - text.min.y;
        // The box is the measured text plus 10 pixels on each side and 2 above and below.
        EXPECT_FLOAT_EQ(max.x - min.x, w + 20.0f);
        EXPECT_FLOAT_EQ(max.y - min.y, h + 4.0f);
        EXPECT_EQ(min.y, 10.0f);
        // The text's measured width decides which edge is fixed. At 1920 the box starts at 1152
        // and may reach 1912; at 400 it would start at 240 with 152 pixels up to 392, and a wider
        // box is moved left until it ends there.
        if (0.6f * display.x + w + 20.0f <= display.x - 8.0f) {
            EXPECT_FLOAT_EQ(min.x, 0.6f * display.x) << display.x;
        } else {
            EXPECT_FLOAT_EQ(max.x, display.x - 8.0f) << display.x;
        }
        EXPECT_FLOAT_EQ(glowMin.x, min.x - 8.0f);
        EXPECT_FLOAT_EQ(glowMax.y, max.y + 8.0f);
        EXPECT_EQ(text.colour, 0xFFFFFFFFu);
        // The box may start at a fraction of a pixel, but the text is floored to whole ones.
        EXPECT_EQ(text.min.x, std::floor(min.x + (max.x - min.x - w) * 0.5f));
        EXPECT_EQ(text.min.y, std::floor(min.y + 2.0f));
    }
    // Only both ways: spawned and protected.
    ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
    // Each pair leaves out one of the two conditions, and either gap alone must keep the banner
    // away.
    for (const auto& [spawnedNow, safe] : {std::pair{false, true}, std::pair{true, false}}) {
        screen->spawned = spawnedNow;
        screen->safeZoneActive = safe;
        TextRecorder texts;
        hudFrame();
        EXPECT_EQ(texts.find("DIESER WEG IST SICHER!"), nullptr) << spawnedNow << safe;
    }
}

}  // namespace
