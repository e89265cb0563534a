// The loading screen's frame, headless: progress smoothing, embers, the view
// toggle, the status and error colours, and a card height that settles.
#include "arena/core/LoaderPaint.h"
#include "services/TextureCache.h"
#include "tests/arena/LoaderTestSupport.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using loader_test::BackEnd;
using loader_test::TestClock;
using testing_support::HeadlessImGui;

using loader_test::kHeld;

// Every test gets a fresh ImGui context, back end and clock from the members below. The App and
// the screens are locals of the test body, so they are gone before TearDown empties the texture
// cache. Tests either let frame() run the screen or write its fields by hand first, then read the
// fields or the drawn vertices.
class LoaderDraw : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(&testing_support::fakeTextureBackend);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // back end that did not start; TearDown still runs.
        ASSERT_TRUE(back.started);
        // The loader reply stays pending: nothing but the test moves the screen on.
        back.server.delay(loader_test::kLoaderPath, kHeld);
    }
    void TearDown() override {
        // The cache goes first, while the backend its textures were made with is still installed.
        clearTextureCache();
        setTextureBackend(nullptr);
    }
    // dt reaches only the screen's own draw. It does not move clock.now, so rules tied to the
    // clock stand still however many frames are drawn.
    void frame(LoaderScreen& screen, float dt = 1.0f / 60.0f) {
        ui.frame([&] { screen.draw(dt); });
    }
    // Whether any vertex of the last frame has exactly this colour.
    static bool drawnInColour(ImU32 colour) {
        // The draw data belongs to the last rendered frame, so a frame has to be drawn before this
        // is called.
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour) return true;
        return false;
    }
    // Hovers points until the item id of the loader window is hovered.
    std::optional<ImVec2> hoverFind(LoaderScreen& screen, const char* id, ImVec2 from, ImVec2 step, int steps) {
        ImGuiIO& io = ImGui::GetIO();
        // HoveredId is set while the item is submitted, so each point needs its own frame before
        // the check. On success the mouse stays on the point found, which is also the start a
        // second search can use.
        for (int i = 0; i < steps; ++i) {
            io.MousePos = ImVec2(from.x + step.x * static_cast<float>(i), from.y + step.y * static_cast<float>(i));
            frame(screen);
            ImGuiWindow* window = ImGui::FindWindowByName("##loader");
            if (window && GImGui->HoveredId == window->GetIDNoKeepAlive(id)) return io.MousePos;
        }
        return std::nullopt;
    }

    // The search points in the toggle test are pixels of this display size.
    HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};
    BackEnd back;
    TestClock clock;
};

TEST_F(LoaderDraw, ProgressBarAndPortcullisFollowTheAssetsDone) {
    App app(back.config());
    LoaderScreen screen(app, 0);
    screen.bootAssets = {"a.webp", "b.webp", "c.webp", "d.webp", "e.webp"};
    screen.doneCount = 2;
    // A frame time of 0.08 s reaches the bar's target at once; the portcullis needs 0.11 s.
    frame(screen, 0.08f);
    EXPECT_FLOAT_EQ(screen.progressShown, 40.0f);
    // The target is 2/5 of the full lift of 108, which is 43.2. One frame of 0.08 s covers
    // 0.08/0.11 of the way there, about 31.4.
    EXPECT_FLOAT_EQ(screen.gateLift, 43.2f * 0.08f / 0.11f);
    for (int i = 0; i < 100; ++i) frame(screen, 0.1f);  // the App's frame-time cap: it still only eases
    EXPECT_NEAR(screen.gateLift, 43.2f, 1e-3f);

    screen.complete = true;
    // Set together with the flag, because the brief is timed from it; with completeTime at the
    // present moment the brief stays closed. doneCount is still 2, so the 100 % below comes from
    // the flag alone.
    screen.completeTime = clock.now;
    for (int i = 0; i < 100; ++i) frame(screen, 0.1f);
    EXPECT_FLOAT_EQ(screen.progressShown, 100.0f);
    EXPECT_NEAR(screen.gateLift, 108.0f, 1e-3f) << "clear out of the picture";
}

TEST_F(LoaderDraw, EmbersAgeOutInOrderAndComeInBursts) {
    App app(back.config());
    LoaderScreen screen(app, 0);
    ASSERT_EQ(screen.embers.size(), 16u);
    EXPECT_GE(screen.emberTimer, 0.42f);
    EXPECT_LE(screen.emberTimer, 0.9f);

    // The wall clock seeds the generator: the same second gives the same embers.
    LoaderScreen twin(app, 0);
    ASSERT_EQ(twin.embers.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(twin.embers[i].x, screen.embers[i].x);
        EXPECT_EQ(twin.embers[i].life, screen.embers[i].life);
    }

    screen.embers.clear();
    // After 0.2 s each age is 1.1: lives 1.0 and 1.05 are over, 3.0 and 4.0 are not. The dead sit
    // between the living, so a removal that shuffles the rest would show in the order of the
    // sizes.
    for (float life : {1.0f, 3.0f, 1.05f, 4.0f}) {
        LoaderScreen::Ember e;
        e.life = life;
        e.age = 0.9f;
        e.size = life;  // marks the ember
        screen.embers.push_back(e);
    }
    screen.emberTimer = 0.5f;
    screen.updateEmbers(0.2f);
    ASSERT_EQ(screen.embers.size(), 2u);
    EXPECT_EQ(screen.embers[0].size, 3.0f);
    EXPECT_EQ(screen.embers[1].size, 4.0f);
    EXPECT_NEAR(screen.embers[0].age, 1.1f, 1e-6f);
    EXPECT_NEAR(screen.emberTimer, 0.3f, 1e-6f);

    // This uses up the 0.3 s left on the timer, which sets off a burst. Both old embers reach only
    // age 1.4, so they survive and the unsigned subtraction below cannot wrap.
    screen.updateEmbers(0.3f);
    const size_t burst = screen.embers.size() - 2;
    EXPECT_GE(burst, 1u);
    EXPECT_LE(burst, 5u);
    EXPECT_EQ(screen.embers[0].size, 3.0f) << "new embers go after the old ones";
    EXPECT_GE(screen.emberTimer, 0.42f);
    EXPECT_LE(screen.emberTimer, 0.9f);
    for (size_t i = 2; i < screen.embers.size(); ++i) {
        const LoaderScreen::Ember& e = screen.embers[i];
        // Age zero means that new embers are added after the ageing step: the 0.3 s of this update
        // are not charged to them.
        EXPECT_EQ(e.age, 0.0f);
        EXPECT_GE(e.kind, 0);
        EXPECT_LE(e.kind, 2);
        EXPECT_GE(e.y, 0.62f);
        EXPECT_LT(e.vy, -54.9f);
        EXPECT_GE(e.life, 1.4f);
        EXPECT_LT(e.life, 4.2f);
    }
}

TEST_F(LoaderDraw, ViewToggleOnlyLightsTheChosenButton) {
    App app(back.config());
    LoaderScreen screen(app, 0);
    // The logo and icons download and decode meanwhile, and their sizes move the row: search a settled layout.
    ASSERT_TRUE(testing_support::drawUntilSettled("the loader's pictures in", [&] { frame(screen); },
                                                  testing_support::picturesIdle));
    // "Desktop" sits in the middle of the row; "Tablet" is to its right.
    const std::optional<ImVec2> desktop = hoverFind(screen, "Desktop", ImVec2(960, 1079), ImVec2(0, -3), 360);
    ASSERT_TRUE(desktop.has_value());
    // Goes right from the point just found, up to 99 steps of 3 pixels, so it stays on the row of
    // buttons.
    const std::optional<ImVec2> tablet = hoverFind(screen, "Tablet", *desktop, ImVec2(3, 0), 100);
    ASSERT_TRUE(tablet.has_value());

    // Taken before the click and compared afterwards, so the test does not depend on what the
    // status says at this point.
    const std::string status = screen.statusText;
    ui.click(*tablet, [&] { screen.draw(1.0f / 60.0f); });
    EXPECT_EQ(screen.deviceChoice, 2);
    EXPECT_EQ(screen.statusText, status);
    EXPECT_EQ(screen.errorText, "");
    EXPECT_FALSE(screen.enterBusy);
    EXPECT_FALSE(screen.grantRequest.has_value());
    EXPECT_EQ(app.requestedScreen, ScreenId::Login) << "no screen change";
    // Takes the mouse off the button, so that the fill looked for is that of the chosen state and
    // not of hovering.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame(screen);
    EXPECT_TRUE(drawnInColour(loader::pack(loader::rgb(212, 175, 55, 0.22f)))) << "the lit button's fill";
}

TEST_F(LoaderDraw, StatusAndErrorColours) {
    const ImU32 errorColour = loader::pack(loader::rgb(255, 138, 128));
    const ImU32 doneColour = loader::pack(loader::rgb(143, 212, 160));
    struct Case {
        const char* name;
        std::string error;
        bool complete, brief;
        bool errorShown, doneShown;
    };
    // An error beats the done colour, and the brief hides the done colour but not the error. A row
    // that is complete and has an error therefore expects the error colour only.
    const Case cases[] = {
        {"loading", "", false, false, false, false},
        {"complete", "", true, false, false, true},
        {"error while loading", "Arena geschlossen", false, false, true, false},
        {"error after loading", "Arena geschlossen", true, false, true, false},
        {"brief without error", "", true, true, false, false},
        {"brief with refusal", "Arena-Betreten nicht erlaubt.", true, true, true, false},
    };
    App app(back.config());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderScreen screen(app, 0);
        screen.errorText = c.error;
        screen.complete = c.complete;
        // Less than 3 s since completion, so the rows without a brief do not open one during the
        // frame.
        screen.completeTime = clock.now;
        screen.briefShown = c.brief;
        // A second into the brief it is fully shown, so its colours are not dimmed by the fade and
        // can match exactly.
        screen.briefStart = clock.now - 1.0;
        frame(screen);
        EXPECT_EQ(drawnInColour(errorColour), c.errorShown);
        EXPECT_EQ(drawnInColour(doneColour), c.doneShown);
    }
}

TEST_F(LoaderDraw, CardHeightSettlesWithTheGameFonts) {
    rebuildUiFonts(1.0f, back.config());
    App app(back.config());
    for (float displayHeight : {400.0f, 500.0f, 600.0f, 700.0f, 768.0f, 900.0f, 1080.0f, 1440.0f}) {
        SCOPED_TRACE(displayHeight);
        ImGui::GetIO().DisplaySize = ImVec2(displayHeight * 16.0f / 9.0f, displayHeight);
        LoaderScreen screen(app, 0);
        // The literal is split after \xBC because a hex escape takes in every hex digit that
        // follows: the "c" of "ck" would become part of it.
        screen.loreText =
            "in denen nur die Tapfersten bestehen. Sammle Silber, Gold und Ruhm und kehre lebend zur\xC3\xBC"
            "ck.";
        // The pictures' proportions take part in the layout: they are in first.
        ASSERT_TRUE(loader_test::waitFor(
            [&] {
                // Returns at the first picture that has no texture id yet; the wait draws frames
                // and asks again until all three have one.
                for (const char* p : {"assets/images/newlogo.webp", "assets/images/items/kiste.webp",
                                      "assets/images/items/jackpot.webp"})
                    if (!loadTexture(assetPath(p)).id) return false;
                return true;
            },
            [&] { frame(screen); }));
        std::vector<float> heights;
        for (int i = 0; i < 30; ++i) {
            frame(screen);
            heights.push_back(screen.cardHeight);
        }
        // The first three frames may differ while the layout finds its height. From then on the
        // comparison is exact, so even a card that flips between two close heights fails.
        for (size_t i = 3; i < heights.size(); ++i) EXPECT_EQ(heights[i], heights[2]) << "frame " << i;
        const float s = contentScale();
        // cardHeight is in unscaled units, so it is multiplied by the scale to get pixels. On a
        // display 1080 high the card may take up 1064. The fit is only asked for at scales above
        // 0.4.
        if (s > 0.4f) {
            EXPECT_LE(s * screen.cardHeight, displayHeight - 16.0f + 0.01f) << "the card fits";
        }
    }
}

}  // namespace
