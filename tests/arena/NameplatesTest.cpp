// Name plates, padlocks and the blind overlay, headless on the test clock:
// star colours, bars, damage numbers, companions, and the overlay's circle.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "gfx/Scene.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/PageHarness.h"
#include "tests/standin/ArenaScript.h"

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
using json = nlohmann::json;

// Milliseconds since the epoch, for fields such as transformUntilMs and transformedUntil. The
// until fields of damage numbers, companions and blindness run on clock.now instead, which counts
// seconds, so the two must not be mixed.
constexpr int64_t kPlateWallNow = 1'700'000'000'000;
// Packed colours hold alpha, blue, green and red from the top byte down, so 0xFF000033 is an
// opaque dark red. The tests find bars by exact equality with these two values, so a bar drawn in
// another shade would count as no bar at all.
constexpr ImU32 kBarGreen = 0xFF00CC00;
constexpr ImU32 kBarBack = 0xFF000033;
const char* const kStarText = "\xE2\x98\x85";

// x and y straight to the screen (50 units to the display's half, y up), looking
// down -z: w = 1 - z, so a point with z > 1 lies behind the camera.
glm::mat4 plateProjection() {
    glm::mat4 projection(1.0f);
    projection[0][0] = 1.0f / 50.0f;
    projection[1][1] = 1.0f / 50.0f;
    projection[2][2] = 0.0f;
    // glm indexes the column first, so this entry feeds z into w, and the 1 left at [3][3] by the
    // identity completes w = 1 - z. At z = 0 a point at x = 10 lands at 0.2 of the half width,
    // pixel 1152 of 1920; at z = 5, w is -4 and the sign of x flips.
    projection[2][3] = -1.0f;
    return projection;
}

// Starts inside out, so the first vertex merged in sets both corners. While any is false the
// corners hold no usable position.
struct Box {
    ImVec2 min{FLT_MAX, FLT_MAX};
    ImVec2 max{-FLT_MAX, -FLT_MAX};
    bool any = false;
};

// The boxes of consecutive quads in one colour in the list (one per rectangle).
std::vector<Box> quadsOf(const ImDrawList& list, ImU32 colour) {
    std::vector<Box> out;
    const ImVector<ImDrawVert>& v = list.VtxBuffer;
    // A mismatch moves on by one vertex, not four, because text and other shapes in the list can
    // leave a rectangle at any offset. A list with fewer than four vertices gives an empty result.
    for (int i = 0; i + 3 < v.Size; ++i) {
        if (v[i].col != colour || v[i + 1].col != colour || v[i + 2].col != colour || v[i + 3].col != colour) continue;
        Box b;
        for (int k = 0; k < 4; ++k) {
            b.min = ImVec2(std::min(b.min.x, v[i + k].pos.x), std::min(b.min.y, v[i + k].pos.y));
            b.max = ImVec2(std::max(b.max.x, v[i + k].pos.x), std::max(b.max.y, v[i + k].pos.y));
        }
        b.any = true;
        out.push_back(b);
        // Together with the loop's own increment this steps over the whole quad, so its vertices
        // are not counted again as part of an overlapping one.
        i += 3;
    }
    return out;
}

// Enters an arena and then empties it, so that whatever a test finds in the draw list or the
// recorded texts comes from what it put there itself. Tests change the screen's fields directly
// and then draw a single frame with platesFrame or overlayFrame.
class Nameplates : public arena_test::ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        // The callback captures the fixture and reads wallNow at each call. TearDown has to remove
        // it, or the clock would outlive the object it reads from.
        setEpochClock([this] { return wallNow; });
        enter(7);
        ArenaScreen& s = *screen;
        // The clearing has to follow enter(7), since entering may fill these containers and would
        // undo an earlier clear.
        s.world.enemies.clear();
        s.world.players.clear();
        s.levelEnemies.clear();
        s.decor.clear();
        s.damageNumbers.clear();
        // With spawned false the player's own plate stays out of the counts; the test of the own
        // plate turns it on.
        s.spawned = false;
        s.holesOpen = true;
        s.transformUntilMs = 0;
        s.lionCompanion = Companion{};
        s.bearCompanion = Companion{};
        gfx::SceneSetup setup;
        setup.projection = plateProjection();
        gfx::beginScene(s.scene, setup, ImVec2(0, 0), ImVec2(1920, 1080));
        // The scene and the screen's own camera fields get the same matrix, so positions projected
        // through either one agree.
        s.cameraProj = plateProjection();
        s.cameraView = glm::mat4(1.0f);
    }
    void TearDown() override {
        setEpochClock(nullptr);
        // overlayFrame leaves its display size behind in ImGui's shared IO, so it is put back for
        // whatever runs next.
        ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
        ArenaFixture::TearDown();
    }

    // One frame of the plates alone into a window's list; that list afterwards.
    const ImDrawList& platesFrame() {
        // The window has no background or decoration, so it adds no vertices of its own to the
        // ones the tests measure.
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("##plates-test", nullptr,
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs);
            screen->drawNameplates(ImGui::GetWindowDrawList());
            ImGui::End();
        });
        // The window reuses this list on the next frame. Copy out what is needed, as quadsOf does,
        // before calling platesFrame again, because the reference will then show the new frame's
        // content.
        return *ImGui::FindWindowByName("##plates-test")->DrawList;
    }

    const ImDrawList& overlayFrame(ImVec2 display) {
        // Set before the frame begins, since ImGui reads the display size when it starts a frame.
        ImGui::GetIO().DisplaySize = display;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(display);
            ImGui::Begin("##blind-test", nullptr,
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs);
            screen->drawBlindOverlay(ImGui::GetWindowDrawList(), display);
            ImGui::End();
        });
        return *ImGui::FindWindowByName("##blind-test")->DrawList;
    }

    // Adds or overwrites the creature with this id at z = 0, where w is 1 and x maps straight to
    // pixels. The reference points into the world's map, so it must not be used after enemies is
    // cleared.
    Enemy& creature(int32_t id, float x, double hp, double max) {
        Enemy& e = screen->world.enemies[id];
        e.id = id;
        e.name = "Wolf" + std::to_string(id);
        e.x = x;
        e.z = 0.0f;
        e.hp = hp;
        e.max = max;
        return e;
    }

    // The star's own colour (not its outline) drawn after the named text.
    static std::optional<ImU32> starAfter(const TextRecorder& texts, const std::string& name) {
        // Relies on the draw order within a plate, where the star comes after the name. The first
        // star past the name that is not in the outline colour wins; no name or no star gives
        // nullopt.
        bool seen = false;
        for (const RecordedText& t : texts.texts()) {
            if (t.text == name) seen = true;
            if (seen && t.text == kStarText && t.colour != 0xDC000000) return t.colour;
        }
        return std::nullopt;
    }

    int64_t wallNow = kPlateWallNow;
};

TEST(PlateColour, WordFirstThenTheLevelAgainstTheOwn) {
    struct Case {
        int own;
        int level;
        const char* word;
        ImU32 colour;
    };
    // With an own level of 10, level 5 is white, 6 to 15 gold, 16 to 20 light red, and 21 or more
    // dark red. Zero and negative levels are grey. A known word wins in any letter case, while
    // "boss" and "elite" leave the choice to the level.
    const Case cases[] = {
        {10, 50, "GoLd", 0xFF00D7FF}, {10, 1, "RED", 0xFF4D4DFF},  {10, 30, "silver", 0xFFFFFFFF},
        {10, 5, "", 0xFFFFFFFF},      {10, 6, "", 0xFF00D7FF},     {10, 15, "", 0xFF00D7FF},
        {10, 16, "", 0xFF4D4DFF},     {10, 20, "boss", 0xFF4D4DFF}, {10, 21, "", 0xFF0000CC},
        {10, 0, "", 0xFFAAAAAA},      {10, -3, "elite", 0xFFAAAAAA}, {1, 2147483647, "", 0xFF0000CC},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plateColor(c.own, c.level, c.word), c.colour) << c.own << " " << c.level << " " << c.word;
}

TEST_F(Nameplates, BarsAreFullWithoutAMaximumOrAboveIt) {
    struct Case {
        double hp;
        double max;
        float ratio;
    };
    // A maximum of 0 gives a full bar instead of a division by zero, even with 0 hit points, and
    // 300 of 100 is held at 1 so that the fill can't run past its background.
    const Case cases[] = {{50, 100, 0.5f}, {7, 0, 1.0f}, {0, 0, 1.0f}, {300, 100, 1.0f}, {25, 100, 0.25f}};
    for (const Case& c : cases) {
        screen->world.enemies.clear();
        creature(5, 0.0f, c.hp, c.max);
        const ImDrawList& list = platesFrame();
        const std::vector<Box> back = quadsOf(list, kBarBack);
        const std::vector<Box> fill = quadsOf(list, kBarGreen);
        ASSERT_EQ(back.size(), 1u) << c.hp << "/" << c.max;
        ASSERT_EQ(fill.size(), 1u) << c.hp << "/" << c.max;
        // The background is 40 pixels wide with a border of one pixel on each side, which leaves
        // 38 for the fill: 25 of 100 gives 9.5 pixels.
        EXPECT_FLOAT_EQ(back[0].max.x - back[0].min.x, 40.0f);
        EXPECT_NEAR(fill[0].max.x - fill[0].min.x, c.ratio * 38.0f, 0.01f) << c.hp << "/" << c.max;
        EXPECT_FLOAT_EQ(fill[0].min.x, back[0].min.x + 1.0f);
    }
}

TEST_F(Nameplates, StarsFollowWordsAndTheLevelList) {
    app.session.level = 10;
    struct Case {
        int32_t level;
        const char* word;
        int32_t listLevel;  // 0: no entry in the level's list
        const char* listWord;
        ImU32 colour;
    };
    // The last three rows are about words. Level 30 is 20 above the own level and would be dark
    // red, but "Gold" overrides that, the list's "silver" steps in when the creature has no word,
    // and the creature's own "red" beats the list.
    const Case cases[] = {
        {1, "", 7, "", 0xFF00D7FF},       // level 1 takes the list's 7 (within 5 of 10)
        {1, "", 21, "", 0xFF0000CC},      // and the list's 21
        {2, "", 21, "", 0xFFFFFFFF},      // level 2 is its own: 8 below 10... white
        {5, "", 0, "", 0xFFFFFFFF},       {15, "", 0, "", 0xFF00D7FF},
        {16, "", 0, "", 0xFF4D4DFF},      {21, "", 0, "", 0xFF0000CC},
        {30, "Gold", 0, "", 0xFF00D7FF},  {30, "", 0, "silver", 0xFFFFFFFF},
        {30, "red", 0, "silver", 0xFF4D4DFF},
    };
    for (const Case& c : cases) {
        screen->world.enemies.clear();
        screen->levelEnemies.clear();
        Enemy& e = creature(9, 0.0f, 10, 10);
        e.level = c.level;
        e.difficulty = c.word;
        if (c.listLevel > 0) {
            LevelEnemy entry;
            entry.level = c.listLevel;
            entry.difficulty = c.listWord;
            screen->levelEnemies[9] = entry;
        } else if (c.listWord[0] != '\0') {
            // This entry carries only a word and leaves its level at the default, so the case
            // shows the list's word working without a list level.
            LevelEnemy entry;
            entry.difficulty = c.listWord;
            screen->levelEnemies[9] = entry;
        }
        // The recorder has to exist before the frame is drawn, and a new one for each case keeps
        // earlier stars out of the search.
        TextRecorder texts;
        platesFrame();
        const std::optional<ImU32> star = starAfter(texts, "[-Wolf9-]");
        ASSERT_TRUE(star.has_value()) << c.level;
        EXPECT_EQ(*star, c.colour) << c.level << " " << c.word << " list " << c.listLevel << " " << c.listWord;
    }
}

TEST_F(Nameplates, PlayerNamesTakeTheirColourTextOrTheFallback) {
    struct Case {
        const char* colourText;
        ImU32 colour;
    };
    // The last text has the seven characters of a valid colour but no valid hex digits, and
    // contains printf directives. It must end at the fallback like any other unreadable text.
    const Case cases[] = {{"#00FF00", 0xFF00FF00}, {"green", 0xFFFFCC88}, {"", 0xFFFFCC88}, {"#%s%n00", 0xFFFFCC88}};
    for (const Case& c : cases) {
        screen->world.players.clear();
        RemotePlayer& p = screen->world.players[31];
        p.id = 31;
        p.name = "Anna";
        p.nameColor = c.colourText;
        p.hasPosition = true;
        TextRecorder texts;
        platesFrame();
        const RecordedText* name = nullptr;
        for (const RecordedText& t : texts.texts())
            if (t.text == "Anna" && t.colour != 0xDC000000) name = &t;
        ASSERT_NE(name, nullptr) << c.colourText;
        EXPECT_EQ(name->colour, c.colour) << c.colourText;
    }
}

// Names as the arena server sends them, 20 KB each: the world keeps them at
// its bound, and a plate shows their first 16 letters with "…", centred on
// the figure like any name; a name of 16 letters is shown whole.
TEST_F(Nameplates, LongServerNamesArePlatedAtSixteenLetters) {
    std::string umlauts;
    while (umlauts.size() < 20 * 1024) umlauts += "\xC3\x84";  // Ä
    const std::string dots = "\xE2\x80\xA6";
    const struct {
        std::string sent;
        std::string shown;
    } cases[] = {
        {std::string(20 * 1024, 'N'), std::string(16, 'N') + dots},
        {umlauts, umlauts.substr(0, 32) + dots},
        {"Sechzehn Zeichen", "Sechzehn Zeichen"},
    };
    for (const auto& c : cases) {
        screen->world.enemies.clear();
        screen->world.players.clear();
        const json wolf = {{"id", 3}, {"name", c.sent}, {"x", -10}, {"z", 0}, {"hp", 5}, {"max", 9}};
        const int64_t own = app.session.user_id;
        // Both names go in through applyMessage instead of being set on the objects, so the
        // world's own limit on name length is exercised along with the plate's.
        screen->world.applyMessage(json{{"t", "object_sync"}, {"enemies", json::array({wolf})}}, own);
        screen->world.applyMessage(json{{"t", "state"}, {"id", 31}, {"name", c.sent}, {"x", 10}, {"z", 0}}, own);
        TextRecorder texts;
        platesFrame();
        const RecordedText* creature = nullptr;
        const RecordedText* player = nullptr;
        for (const RecordedText& t : texts.texts()) {
            if (t.colour == 0xDC000000) continue;
            // The creature and the player carry the same name in one frame; only the brackets tell
            // their plates apart.
            if (t.text == "[-" + c.shown + "-]") creature = &t;
            if (t.text == c.shown) player = &t;
        }
        ASSERT_NE(creature, nullptr) << c.shown;
        ASSERT_NE(player, nullptr) << c.shown;
        // Centred over the figure's point (x = -10 and 10 on a 1920-wide display, 50 units to its half).
        EXPECT_NEAR(creature->centre().x, 960.0f - 10.0f / 50.0f * 960.0f, 1.0f);
        EXPECT_NEAR(player->centre().x, 960.0f + 10.0f / 50.0f * 960.0f, 1.0f);
    }
}

TEST_F(Nameplates, ADamageNumberSitsInItsBarUntilItsEnd) {
    creature(12, -10.0f, 40, 100);
    // The key is "e" followed by the creature's id, which ties the number to the bar of creature
    // 12.
    screen->damageNumbers["e12"] = DamageNumber{"-37", 0xFF33DDFF, clock.now + 2.0};
    TextRecorder texts;
    const ImDrawList& list = platesFrame();
    const std::vector<Box> back = quadsOf(list, kBarBack);
    ASSERT_EQ(back.size(), 1u);
    const RecordedText* number = nullptr;
    for (const RecordedText& t : texts.texts())
        if (t.text == "-37" && t.colour == 0xFF33DDFF) number = &t;
    ASSERT_NE(number, nullptr);
    const ImVec2 barCentre((back[0].min.x + back[0].max.x) * 0.5f, (back[0].min.y + back[0].max.y) * 0.5f);
    EXPECT_NEAR(number->centre().x, barCentre.x, 0.5f);
    EXPECT_NEAR(number->centre().y, barCentre.y, 0.5f);

    clock.now += 1.999;
    // The recorder keeps texts across frames, so without this the number from the first frame
    // would still be found.
    texts.clear();
    platesFrame();
    EXPECT_TRUE(texts.find("-37") != nullptr) << "gone before its end";
    // This brings the clock to the end itself, which already counts as over. The frame that stops
    // showing the number also removes its entry from the map, as the last check requires.
    clock.now += 0.001;
    texts.clear();
    platesFrame();
    EXPECT_EQ(texts.find("-37"), nullptr);
    EXPECT_EQ(screen->damageNumbers.count("e12"), 0u);
}

TEST_F(Nameplates, CompanionsLoseTheirPlatesWhileTheirOwnerIsTransformed) {
    ArenaScreen& s = *screen;
    for (Companion* c : {&s.lionCompanion, &s.bearCompanion}) {
        c->active = true;
        c->until = clock.now + 30.0;
        c->z = 0.0f;
    }
    s.lionCompanion.x = 3.0f;
    s.bearCompanion.x = -3.0f;
    RemotePlayer& p = s.world.players[44];
    p.id = 44;
    p.name = "Remus";
    p.hasPosition = true;
    p.x = 20.0f;
    p.lionActive = p.bearActive = true;
    p.lionUntil = p.bearUntil = clock.now + 30.0;
    // Counts only texts in the companions' colour, so an outline copy of the same label does not
    // count twice.
    const auto count = [&](const TextRecorder& texts, const char* text) {
        int n = 0;
        for (const RecordedText& t : texts.texts())
            if (t.text == text && t.colour == 0xFF66CCFF) ++n;
        return n;
    };
    struct Case {
        bool ownTransformed;
        bool otherTransformed;
        int lions;
    };
    // The own player and Remus each have one lion and one bear, so each transformed owner takes
    // one of each kind away and a single expected number serves both. Remus's own plate stays in
    // every case.
    for (const Case c : {Case{false, false, 2}, Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 0}}) {
        // Transformation ends on the wall clock in milliseconds, so 5000 is five seconds ahead,
        // while the companions above end on the clock in seconds.
        s.transformUntilMs = c.ownTransformed ? wallNow + 5000 : 0;
        p.transformedUntil = c.otherTransformed ? wallNow + 5000 : 0;
        TextRecorder texts;
        platesFrame();
        EXPECT_EQ(count(texts, "Begleiter L\xC3\xB6we"), c.lions) << c.ownTransformed << c.otherTransformed;
        EXPECT_EQ(count(texts, "Begleiter B\xC3\xA4r"), c.lions) << c.ownTransformed << c.otherTransformed;
        EXPECT_TRUE(texts.find("Remus") != nullptr);
    }
}

TEST_F(Nameplates, TheOwnPlateShowsTheLevelAndFallsBackToTheProfile) {
    ArenaScreen& s = *screen;
    s.spawned = true;
    // Level 0 stands for unknown here: the text falls back to "Lv.1", but the star stays grey and
    // is not coloured as for level 1.
    app.session.level = 0;
    // Negative values mean that no hit points are known yet, so the bar takes 30 of 120 from the
    // protection fields, a quarter of 38 pixels or 9.5.
    s.world.localHp = -1.0;
    s.world.localMaxHp = -1.0;
    s.protectionCur = 30;
    s.protectionMax = 120;
    TextRecorder texts;
    const ImDrawList& list = platesFrame();
    EXPECT_TRUE(texts.find("Marcus Aurelius") != nullptr);
    EXPECT_TRUE(texts.find("Lv.1") != nullptr);
    EXPECT_EQ(starAfter(texts, "Marcus Aurelius").value_or(0), 0xFFAAAAAAu) << "grey while the level is unknown";
    const std::vector<Box> fill = quadsOf(list, kBarGreen);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_NEAR(fill[0].max.x - fill[0].min.x, 38.0f * 30.0f / 120.0f, 0.01f);

    // Zero is a real value, unlike -1 above, so it means dead and must not lead back to the
    // protection fields.
    s.world.localHp = 0.0;
    s.world.localMaxHp = 100.0;
    texts.clear();
    platesFrame();
    EXPECT_EQ(texts.find("Marcus Aurelius"), nullptr) << "a dead player has no plate";
}

TEST_F(Nameplates, LockedHolesCarryAPadlockOpenOnesNone) {
    ArenaScreen& s = *screen;
    DecorObject hole;
    hole.isHole = true;
    hole.x = 10.0f;
    hole.scale = 2.0f;
    s.decor.push_back(hole);
    DecorObject tree;
    tree.x = -10.0f;
    s.decor.push_back(tree);
    // Every vertex in the padlock's colour (its fringes fade to other alphas).
    const auto padlockBox = [&](const ImDrawList& list) {
        // One box gathers every padlock in the list, so a wrong padlock on the tree at x = -10
        // would widen it and pull its centre from 1152 to 960, failing the checks below.
        Box b;
        for (const ImDrawVert& v : list.VtxBuffer)
            if (v.col == 0xEBFFFFFF) {
                b.min = ImVec2(std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y));
                b.max = ImVec2(std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y));
                b.any = true;
            }
        return b;
    };
    s.holesOpen = false;
    const Box locked = padlockBox(platesFrame());
    ASSERT_TRUE(locked.any);
    // The hole at x = 10 lies at 960 + 10 * 19.2; half its projected size o = 0.45 * 19.2.
    const float o = 0.45f * 19.2f;
    // At 960 / 50 = 19.2 pixels per unit, o is 8.64, so the solid part of the padlock should be
    // about 9.71 pixels wide.
    EXPECT_NEAR((locked.min.x + locked.max.x) * 0.5f, 960.0f + 192.0f, 0.5f);
    // The anti-aliased fill's solid vertices lie half a pixel inside each side.
    EXPECT_NEAR(locked.max.x - locked.min.x, 1.24f * o - 1.0f, 0.05f);
    s.holesOpen = true;
    EXPECT_FALSE(padlockBox(platesFrame()).any);
}

TEST_F(Nameplates, TheBlindOverlayClearsACircleAroundThePlayer) {
    ArenaScreen& s = *screen;
    s.blindUntil = clock.now + 5.0;
    struct Case {
        ImVec2 display;
        float playerX;
        float playerZ;  // above 1: behind the camera
        ImVec2 centre;
        float clearTo;  // the darkness starts here
        float blackFrom;
    };
    // The circle is centred 1.2 units above the ground, at y = 527.04 on the small display. Its
    // clear radius is 0.18 of the height, 194.4 for 1080, but 2160 would give 388.8 and is held at
    // 200. In the third case a plain division by w = -4 would put the centre at x = 840.
    const Case cases[] = {
        {ImVec2(1920, 1080), 0.0f, 0.0f, ImVec2(960.0f, 540.0f - 1.2f / 50.0f * 540.0f), 194.4f, 440.0f},
        {ImVec2(3840, 2160), 25.0f, 0.0f, ImVec2(1920.0f * 1.5f, 1080.0f - 1.2f / 50.0f * 1080.0f), 200.0f, 440.0f},
        // Behind the camera the circle stays at its resting place, not mirrored.
        {ImVec2(1920, 1080), 25.0f, 5.0f, ImVec2(960.0f, 0.52f * 1080.0f), 194.4f, 440.0f},
        // Far outside the view the centre is held on the display.
        {ImVec2(1920, 1080), 500.0f, 0.0f, ImVec2(1920.0f, 540.0f - 1.2f / 50.0f * 540.0f), 194.4f, 440.0f},
    };
    for (const Case& c : cases) {
        s.playerX = c.playerX;
        s.playerZ = c.playerZ;
        const ImDrawList& list = overlayFrame(c.display);
        ASSERT_GT(list.VtxBuffer.Size, 0);
        const ImVec2 centre = list.VtxBuffer[0].pos;  // the first ring starts at radius 0
        EXPECT_NEAR(centre.x, c.centre.x, 0.01f) << c.display.x << " " << c.playerZ;
        EXPECT_NEAR(centre.y, c.centre.y, 0.01f) << c.display.x << " " << c.playerZ;
        // The farthest fully clear vertex and the nearest fully black one mark the two ends of the
        // fade; vertices with an alpha in between are ignored.
        float clearMax = 0.0f;
        float blackMin = FLT_MAX;
        for (const ImDrawVert& v : list.VtxBuffer) {
            const float d = std::hypot(v.pos.x - centre.x, v.pos.y - centre.y);
            if (v.col == 0x00000000) clearMax = std::max(clearMax, d);
            if (v.col == 0xFF000000) blackMin = std::min(blackMin, d);
        }
        EXPECT_NEAR(clearMax, c.clearTo, 0.01f) << c.display.x;
        EXPECT_NEAR(blackMin, c.blackFrom, 0.01f) << c.display.x;
    }

    // Not blinded, or transformed: nothing.
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    // An end equal to the current time already counts as over.
    s.blindUntil = clock.now;
    EXPECT_EQ(overlayFrame(ImVec2(1920, 1080)).VtxBuffer.Size, 0);
    // Blindness is switched on again so that only the transformation can explain the empty list.
    s.blindUntil = clock.now + 5.0;
    s.transformUntilMs = wallNow + 1000;
    EXPECT_EQ(overlayFrame(ImVec2(1920, 1080)).VtxBuffer.Size, 0);
}

TEST_F(Nameplates, TheCrowdedArenaShowsEveryPlateItsNumbersAndPadlocks) {
    std::string why;
    const auto pushes = standin::loadArenaScript(std::string(VLM_ARENA_SCRIPTS) + "/crowded.json", why);
    // Stops here with the loader's reason, since pushes is dereferenced below.
    ASSERT_TRUE(pushes) << why;
    ArenaScreen& s = *screen;
    app.session.level = 10;
    for (const standin::ArenaPush& push : *pushes) {
        const json m = json::parse(push.text);
        s.world.applyMessage(m, app.session.user_id);
    }
    // SetUp emptied damageNumbers, so the numbers counted below stem from the script's messages
    // once their events have been dispatched.
    s.dispatchEvents();
    for (auto& [id, p] : s.world.players) {
        // The walks end where they stand; the display follows at once here.
        p.x = p.targetX;
        p.z = p.targetZ;
    }
    DecorObject hole;
    hole.isHole = true;
    s.decor.push_back(hole);
    // Seen from above: x across, z down the display, nothing behind the camera.
    gfx::SceneSetup above;
    // Starting from zero drops the height entirely and keeps w at 1 for every point. For example x
    // = 30, z = 30 lands at pixel 1440, 810.
    above.projection = glm::mat4(0.0f);
    above.projection[0][0] = 1.0f / 60.0f;
    above.projection[2][1] = -1.0f / 60.0f;
    above.projection[3][3] = 1.0f;
    gfx::beginScene(s.scene, above, ImVec2(0, 0), ImVec2(1920, 1080));
    // More than 65,536 vertices in one list: both of the client's renderers
    // take vertex offsets, so ImGui splits the list's draw commands.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // Checks what the messages produced before anything is drawn, so a wrong script is not
    // mistaken for missing plates.
    ASSERT_EQ(s.world.enemies.size(), 200u);
    ASSERT_EQ(s.world.players.size(), 35u);
    TextRecorder texts;
    const ImDrawList& list = platesFrame();
    int creatures = 0;
    int players = 0;
    int lions = 0;
    int bears = 0;
    int numbers = 0;
    for (const RecordedText& t : texts.texts()) {
        if (t.colour == 0xDC000000) continue;
        if (t.text.starts_with("[-Wolf ")) ++creatures;
        if (t.text.starts_with("Gladiator ")) ++players;
        if (t.text == "Begleiter L\xC3\xB6we") ++lions;
        if (t.text == "Begleiter B\xC3\xA4r") ++bears;
        // Creature names start with a bracket, so their dash does not make them count as damage
        // numbers.
        if (t.text.starts_with("-") && t.colour != 0xFF00D7FF) ++numbers;
    }
    EXPECT_EQ(creatures, 200);
    EXPECT_EQ(players, 35);
    EXPECT_EQ(lions, 7) << "every fifth gladiator";
    EXPECT_EQ(bears, 4) << "every seventh, but not the transformed 29th";
    EXPECT_EQ(numbers, static_cast<int>(s.damageNumbers.size()));
    EXPECT_GT(numbers, 0);
    // One bar background for each creature, player, lion and bear, 246 in all. The own player adds
    // none because spawned is still false.
    EXPECT_EQ(quadsOf(list, kBarBack).size(), 200u + 35u + 7u + 4u);
    // SetUp opened the holes, so a false here can only come from the script's messages or the
    // steps after them.
    EXPECT_FALSE(s.holesOpen);
}

}  // namespace
