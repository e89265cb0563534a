// The bottom bar, the SP panel, the alloy window, the top bar, the skill orb,
// the notice box and the level-up effect, headless on the test clock: what the
// player reads, where, in which colour, and what the clicks change.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "services/Sfx.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::RecordedText;
using testing_support::TextRecorder;

// Runs the HUD's draw methods on an ArenaScreen and checks three things: the texts a TextRecorder
// caught, the vertex colours left in ImGui's draw lists, and the screen state after simulated
// clicks. The fixture enters an arena and waits for its HUD data; a test then writes screen
// fields, wraps a draw method with windowDraw and runs it through show or ui.frame. Fields, mouse
// position and display size must be set before the frame that is judged. A recorder must exist
// before that frame, and is cleared where texts from earlier frames would spoil a search or a
// count.
constexpr float kBarsW = 1920.0f;
constexpr float kBarsH = 1080.0f;

// Horizontal extent of the vertices of one colour in a window's draw list.
bool barsColourSpan(const char* window, ImU32 colour, float& minX, float& maxX) {
    // ImGui returns null here for a name that no Begin has used yet. A window that was drawn
    // earlier but not in the latest frame is still found, with its old vertices.
    const ImGuiWindow* host = ImGui::FindWindowByName(window);
    // The bounds start inverted, so the first matching vertex sets both. Without a match minX
    // stays above maxX, and callers must go by the return value.
    minX = FLT_MAX;
    maxX = -FLT_MAX;
    if (host == nullptr) return false;
    bool any = false;
    // The colour must match exactly, alpha included. Colours are packed as alpha, blue, green, red
    // from the top byte down, so 0xFF0011CC is an opaque red.
    for (const ImDrawVert& v : host->DrawList->VtxBuffer)
        if (v.col == colour) {
            any = true;
            minX = std::min(minX, v.pos.x);
            maxX = std::max(maxX, v.pos.x);
        }
    return any;
}

bool barsHasColour(const char* window, ImU32 colour) {
    // The two bounds are needed for the call but dropped; the answer is just whether a vertex
    // matched.
    float a = 0.0f;
    float b = 0.0f;
    return barsColourSpan(window, colour, a, b);
}

// The recorded text equal to text whose centre lies in [x0, x1), else null.
const RecordedText* barsTextInColumn(const TextRecorder& texts, const std::string& text, float x0, float x1) {
    // The right border is exclusive: a text centred exactly on the line between two slots counts
    // for the right-hand slot and not for both.
    for (const RecordedText* t : texts.all(text))
        if (t->centre().x >= x0 && t->centre().x < x1) return t;
    return nullptr;
}

// The recorded text equal to text in that colour (a shadowed text is recorded
// twice: its black shadow first), else null.
const RecordedText* barsFindColoured(const TextRecorder& texts, const std::string& text, ImU32 colour) {
    for (const RecordedText* t : texts.all(text))
        if (t->colour == colour) return t;
    return nullptr;
}

class HudBars : public arena_test::ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        app.config.arena_ws_url = arena_test::deadWsUrl();
        enter(7);
        // The head-up display data in first, so it cannot replace what a test sets.
        ASSERT_TRUE(framesUntil([&] { return screen->hudApplied; }));
        // drawNotices prefers a status text to the notice line, so a message left over from
        // entering would hide the line that TheNoticeLineLastsThreeSeconds looks for.
        screen->statusText.clear();
    }
    void TearDown() override {
        // TearDown also runs after an ASSERT has ended a test early, so neither a narrowed display
        // nor a muted sound carries over to the next test.
        ImGui::GetIO().DisplaySize = ImVec2(kBarsW, kBarsH);
        sfx::setMuted(false);
        ArenaFixture::TearDown();
    }

    ImVec2 display() const { return ImGui::GetIO().DisplaySize; }

    std::function<void()> windowDraw(void (ArenaScreen::*draw)(ImDrawList*, ImVec2)) {
        // The lambda captures the fixture, not the screen or the size. Both are looked up on each
        // run, so one draw function still works after another enter(7) or a changed DisplaySize.
        return [this, draw] { (screen.get()->*draw)(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); };
    }

    // Two frames: a window appears in full from its second.
    void show(const std::function<void()>& draw) {
        // A recorder that is alive during both frames collects the texts of both. Tests that count
        // copies therefore clear it and draw one more frame.
        ui.frame(draw);
        ui.frame(draw);
    }

    // Slots count from 1 and are 46 pixels apart: slot 1 starts at 2, slot 4 at 140, slot 5 at
    // 186. The left edge of slot k + 1 doubles as the right edge of slot k.
    static float slotLeft(int k) { return 2.0f + static_cast<float>(k - 1) * 46.0f; }
    // The height comes from kBarsH, not from the current DisplaySize, so this point fits a display
    // 1080 pixels high: slot 2 has its centre at 71, 1057.
    static ImVec2 slotCentre(int k) { return ImVec2(slotLeft(k) + 23.0f, kBarsH - 23.0f); }
};

// ---- Bottom bar

TEST_F(HudBars, BeltCornerTextsShowQuantityWearAndCooldown) {
    ArenaScreen& s = *screen;
    s.beltMode = true;
    // One item for each corner rule. Slot 1 has both a quantity of 3 and 40 % wear and must show
    // the quantity; slot 2 is a single item and shows its wear; slot 3 is single and unworn and
    // shows nothing; slot 4 is cooling down.
    s.beltItems = {
        BeltItem{1, 11, "Heiltrank", "potion", "", 3, 40},
        BeltItem{2, 12, "Netz", "net", "", 1, 40},
        BeltItem{3, 13, "Fackel", "torch", "", 1, 100},
        BeltItem{4, 14, "Blendpulver", "blind", "", 1, 100},
    };
    // The key is the item's second value, 14, and not its slot number 4.
    s.itemCooldowns[14] = clock.now + 4.2;  // rounded up: 5 s
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawBottomBar));
    // Drops what the two frames of show recorded. The single frame that follows makes the count of
    // two copies per corner text exact.
    texts.clear();
    ui.frame(windowDraw(&ArenaScreen::drawBottomBar));
    struct Case {
        int slot;
        const char* corner;  // null: none
    };
    for (const Case& c : {Case{1, "3"}, Case{2, "40%"}, Case{3, nullptr}, Case{4, "5s"}}) {
        const float x0 = slotLeft(c.slot);
        // Each corner text is drawn twice: its black shadow, then its own colour.
        int inSlot = 0;
        // Looks at each text centred in the slot, except the key label such as "T1". A slot
        // without a corner text must therefore count 0, and an unexpected extra text fails the
        // test.
        for (const RecordedText& t : texts.texts())
            if (t.centre().x >= x0 && t.centre().x < x0 + 46.0f && t.text != "T" + std::to_string(c.slot)) {
                ++inSlot;
                if (c.corner != nullptr) {
                    EXPECT_EQ(t.text, c.corner) << "slot " << c.slot;
                }
            }
        EXPECT_EQ(inSlot, c.corner == nullptr ? 0 : 2) << "slot " << c.slot;
    }
    // Looks for the copy in the count's own colour; the black shadow carries the same text and
    // would not prove the colour.
    const RecordedText* cooldown = nullptr;
    for (const RecordedText* t : texts.all("5s"))
        if (t->colour == 0xFFD8F6FF) cooldown = t;
    ASSERT_NE(cooldown, nullptr);
    // Only the slot in its cool-down is marked and covered.
    float minX = 0.0f;
    float maxX = 0.0f;
    // The span covers all vertices of this colour in the window. With the cover on slot 4 alone it
    // runs from 140 to 186; a second covered slot would widen it.
    ASSERT_TRUE(barsColourSpan("##hud-bottom", 0x6E000000, minX, maxX));
    EXPECT_FLOAT_EQ(minX, slotLeft(4));
    EXPECT_FLOAT_EQ(maxX, slotLeft(5));
    ASSERT_TRUE(barsColourSpan("##hud-bottom", 0xFF08105A, minX, maxX));
    EXPECT_FLOAT_EQ(minX, slotLeft(4));
    EXPECT_FLOAT_EQ(maxX, slotLeft(5));
    // The tenth key reads as a dash; belt mode has ten slots.
    EXPECT_NE(barsTextInColumn(texts, "\xE2\x80\x93", slotLeft(10), slotLeft(11)), nullptr);

    // Once the cool-down is over the slot shows its item's own corner again.
    clock.now += 5.0;
    // The cool-down had 4.2 s left and the clock moved on by 5, so it is over by 0.8 s. Without
    // this clear the old "5s" would still be found.
    texts.clear();
    show(windowDraw(&ArenaScreen::drawBottomBar));
    EXPECT_EQ(barsTextInColumn(texts, "5s", slotLeft(4), slotLeft(5)), nullptr);
    // The draw list is rebuilt each time the window is drawn, so this sees the latest frame
    // without any clearing.
    EXPECT_FALSE(barsHasColour("##hud-bottom", 0x6E000000));
}

TEST_F(HudBars, AnEndlessCooldownReadsAsItsLargestCount) {
    ArenaScreen& s = *screen;
    s.beltMode = true;
    s.beltItems = {BeltItem{1, 11, "Heiltrank", "potion", "", 1, 100}};
    // An end time far past any integer: the count stops at 10^15 seconds instead of overflowing.
    s.itemCooldowns[11] = clock.now + 1e300;
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawBottomBar));
    EXPECT_NE(barsFindColoured(texts, "1000000000000000s", 0xFFD8F6FF), nullptr);
    EXPECT_TRUE(barsHasColour("##hud-bottom", 0x6E000000));
}

TEST_F(HudBars, AHoveredSlotNamesItsItemWordForWord) {
    ArenaScreen& s = *screen;
    s.beltMode = true;
    // A name from the server is shown as it is, never read as a format.
    const std::string name = "Trank %s%n%d 100%";
    s.beltItems = {BeltItem{1, 11, name, "potion", "", 1, 100}};
    const auto draw = windowDraw(&ArenaScreen::drawBottomBar);
    // The mouse is placed before the frames, since ImGui works out what is hovered from the
    // position it has when a frame starts.
    ImGui::GetIO().MousePos = slotCentre(1);
    TextRecorder texts;
    show(draw);
    EXPECT_TRUE(texts.shows(name));
    // An empty slot has no tooltip.
    ImGui::GetIO().MousePos = slotCentre(2);
    show(draw);
    // Clears after show, so the tooltip of slot 1 recorded earlier cannot be mistaken for one on
    // the empty slot 2.
    texts.clear();
    ui.frame(draw);
    EXPECT_EQ(texts.find(name), nullptr);
    // ImGui reads this position as "no mouse", so nothing stays hovered.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

TEST_F(HudBars, WeaponCornerTextsShowWearBelowFullAndMarkTheWeaponInHand) {
    ArenaScreen& s = *screen;
    s.beltMode = false;
    // The wear values sit around the limits: -5 is shown as it is, 99 is shown because it is below
    // full, and 100 leaves the corner empty.
    s.weapons = {WeaponEntry{1, 501, "Gladius", "", 10, -5, 1}, WeaponEntry{2, 502, "Speer", "", 8, 100, 1},
                 WeaponEntry{3, 503, "Axt", "", 9, 99, 1}};
    s.activeWeaponSlot = 2;
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawBottomBar));
    EXPECT_NE(barsTextInColumn(texts, "-5%", slotLeft(1), slotLeft(2)), nullptr);
    EXPECT_NE(barsTextInColumn(texts, "99%", slotLeft(3), slotLeft(4)), nullptr);
    EXPECT_EQ(barsTextInColumn(texts, "100%", slotLeft(2), slotLeft(3)), nullptr);
    // Nine slots in weapon mode, no dark cover on the weapon in hand.
    EXPECT_NE(texts.find("T9"), nullptr);
    // The dash labels the tenth slot in belt mode, so its absence shows that the strip ends at
    // slot 9.
    EXPECT_EQ(texts.find("\xE2\x80\x93"), nullptr);
    float minX = 0.0f;
    float maxX = 0.0f;
    // The weapon in hand gets the same mark colour that belt mode uses for a cooling slot, here
    // starting at slot 2's left edge, 48.
    ASSERT_TRUE(barsColourSpan("##hud-bottom", 0xFF08105A, minX, maxX));
    EXPECT_FLOAT_EQ(minX, slotLeft(2));
    EXPECT_FALSE(barsHasColour("##hud-bottom", 0x6E000000));
}

TEST_F(HudBars, SlotClicksAreIgnoredWhileLeaving) {
    // The second pass is the control: the same click must create a request when the player is
    // staying. Without it, a click that missed the slot would also pass as ignored.
    for (const bool leaving : {true, false}) {
        enter(7);
        ArenaScreen& s = *screen;
        s.statusText.clear();
        s.weapons = {WeaponEntry{1, 501, "Gladius", "", 10, 100, 1}, WeaponEntry{2, 502, "Axt", "", 9, 80, 1}};
        s.activeWeaponSlot = 1;
        s.leavePending = leaving;
        const auto draw = windowDraw(&ArenaScreen::drawBottomBar);
        // The bar is drawn before the click, so the window and its slots already exist when the
        // mouse arrives.
        show(draw);
        ui.click(slotCentre(2), draw);
        EXPECT_EQ(s.switchRequest.has_value(), !leaving) << (leaving ? "leaving" : "staying");
        if (!leaving) {
            EXPECT_EQ(s.pendingSwitchSlot, 2);
        }
    }
}

TEST_F(HudBars, TheModeTabsSwitchBetweenWeaponsAndBelt) {
    const auto draw = windowDraw(&ArenaScreen::drawBottomBar);
    show(draw);
    // The weapons tab starts at 4 and the belt tab 26 pixels further right, at 30. The clicks land
    // at x 42 and x 16, both at y 1022.
    ui.click(ImVec2(4.0f + 26.0f + 12.0f, kBarsH - 70.0f + 3.0f + 9.0f), draw);
    EXPECT_TRUE(screen->beltMode);
    ui.click(ImVec2(4.0f + 12.0f, kBarsH - 70.0f + 3.0f + 9.0f), draw);
    EXPECT_FALSE(screen->beltMode);
}

TEST_F(HudBars, TheDustButtonOpensTheAlloyWindowAndRefreshesTheHudData) {
    ArenaScreen& s = *screen;
    TextRecorder texts;
    const auto draw = windowDraw(&ArenaScreen::drawBottomBar);
    show(draw);
    const RecordedText* label = texts.find("STAUB W\xC3\x84HLEN");
    ASSERT_NE(label, nullptr);
    // Copied as a value, because the recorder goes on recording during the clicks and the pointer
    // may not stay good.
    const ImVec2 at = label->centre();
    const auto hudRequests = [&s] {
        int n = 0;
        // Each comparison adds 0 or 1, which gives the number of queued requests for the HUD data.
        for (const PendingRequest& r : s.requests) n += r.url.find("client/arena_hud.php") != std::string::npos;
        return n;
    };
    // A starting count, so that requests already in the queue do not matter; the test looks at the
    // increase.
    const int before = hudRequests();
    ui.click(at, draw);
    EXPECT_TRUE(s.alloyWindowOpen);
    EXPECT_EQ(hudRequests(), before + 1);
    ui.click(at, draw);
    EXPECT_FALSE(s.alloyWindowOpen);
    EXPECT_EQ(hudRequests(), before + 1) << "closing asks for nothing";
}

TEST_F(HudBars, TheActiveAlloyShowsUnderTheDustButton) {
    ArenaScreen& s = *screen;
    s.activeAlloyType = "fire";
    s.activeAlloyHits = 7;
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawBottomBar));
    EXPECT_NE(barsFindColoured(texts, "Feuer-Legierung: 7", 0xFF9FE89F), nullptr);
    // The type stays "fire", so this shows that the line disappears because no hits are left and
    // not because the alloy is unset.
    s.activeAlloyHits = 0;
    texts.clear();
    show(windowDraw(&ArenaScreen::drawBottomBar));
    EXPECT_EQ(texts.findContaining("Feuer-Legierung"), nullptr);
}

// ---- SP panel

struct SpCase {
    const char* name;
    // Maps a level to the total SP at which it begins. The needed SP is the distance between two
    // neighbouring entries.
    std::map<int32_t, double> table;
    int32_t level;
    // With 0, as in most of the cases, no maximum applies and the table alone decides whether
    // there is a next level.
    int32_t maxLevel;
    double spTotal;
    const char* now;
    const char* need;
    double fill;  // share of the bar
};

// GoogleTest finds this through the type's namespace and prints the case's name in a failure
// message instead of its raw bytes.
void PrintTo(const SpCase& c, std::ostream* out) { *out << c.name; }

class SpPanel : public HudBars, public ::testing::WithParamInterface<SpCase> {};

TEST_P(SpPanel, ShowsGainedAndNeededSpAndTheBar) {
    const SpCase& c = GetParam();
    ArenaScreen& s = *screen;
    // The table, level, maximum and total together decide both texts and the bar, so all four are
    // set before the first frame.
    s.levelTable = c.table;
    app.session.level = c.level;
    s.maxLevel = c.maxLevel;
    s.spTotal = c.spTotal;
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawBottomBar));
    EXPECT_TRUE(texts.shows(c.now)) << c.name;
    EXPECT_TRUE(texts.shows(c.need)) << c.name;
    // The bar runs from the panel's inner left + 1 to its inner right - 1: 282 pixels wide.
    const float barLeft = kBarsW - 288.0f + 3.0f;
    float minX = 0.0f;
    float maxX = 0.0f;
    if (c.fill <= 0.0) {
        EXPECT_FALSE(barsColourSpan("##hud-bottom", 0xFF4488FF, minX, maxX)) << c.name;
    } else {
        ASSERT_TRUE(barsColourSpan("##hud-bottom", 0xFF0011CC, minX, maxX)) << c.name;
        // barLeft is 1920 - 288 + 3 = 1635. For a quarter-full bar the fill is 282 * 0.25 = 70.5
        // pixels wide and ends at 1705.5.
        EXPECT_NEAR(maxX - barLeft, 282.0 * c.fill, 0.01) << c.name;
    }
}

// Midway: level 5 begins at 100 and level 6 at 300, so a total of 150 gives 50 gained, 200 needed
// and a bar filled to 50 / 200 = 0.25. Without a next level, or at the maximum, the need carries
// the word MAX and the bar is full. Two levels that begin at the same total need 0, and the bar
// stays empty instead of dividing by zero. A level missing from the table counts as beginning at
// 0: 20 of 50 gives 0.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpPanel,
    ::testing::Values(
        SpCase{"Midway", {{5, 100.0}, {6, 300.0}}, 5, 0, 150.0, "Aktuell: 50,0 SP", "Ben\xC3\xB6tigt: 200,0 SP", 0.25},
        SpCase{"LastLevelOfTheTable", {{5, 100.0}}, 5, 0, 180.5, "Aktuell: 80,5 SP", "Ben\xC3\xB6tigt: MAX81,0 SP", 1.0},
        SpCase{"MaxLevelReached", {{5, 100.0}, {6, 300.0}}, 5, 5, 100.0, "Aktuell: 0,0 SP", "Ben\xC3\xB6tigt: MAX1,0 SP",
               1.0},
        SpCase{"NeededZeroBelowTheTop", {{5, 100.0}, {6, 100.0}}, 5, 0, 100.0, "Aktuell: 0,0 SP",
               "Ben\xC3\xB6tigt: 0,0 SP", 0.0},
        SpCase{"LevelMissingFromTheTable", {{2, 50.0}}, 1, 0, 20.0, "Aktuell: 20,0 SP", "Ben\xC3\xB6tigt: 50,0 SP", 0.4}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HudBars, TheSpPanelNeedsMoreThan120PixelsRightOfTheDustButton) {
    // Weapon mode: the strip ends at 416, the dust button (140 wide) starts at 424 on a narrow display.
    struct Case {
        float width;
        bool shown;
    };
    // Two widths ten pixels apart enclose the limit, so a small shift of the strip, the button or
    // the panel already shows up here.
    for (const Case& c : {Case{700.0f, true}, Case{690.0f, false}}) {
        ImGui::GetIO().DisplaySize = ImVec2(c.width, kBarsH);
        show(windowDraw(&ArenaScreen::drawBottomBar));
        // The panel's own background (its texts are cut short on a narrow display).
        EXPECT_EQ(barsHasColour("##hud-bottom", 0xFF020C1F), c.shown) << c.width;
    }
}

TEST_F(HudBars, TheSpPanelShowsTheVisitsTotals) {
    // The totals are kept in the session, not in the screen that draws them.
    app.session.arenaTotals.jackpot = 1234.5;
    app.session.arenaTotals.kills = 17;
    app.session.arenaTotals.gold = 2.25;
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawBottomBar));
    // Numbers are in German form: a point groups the thousands, a comma starts the two decimals,
    // and the opponents are a plain whole number.
    for (const char* cell : {"Jackpot 1.234,50", "Gegner 17", "Gold 2,25"}) {
        const RecordedText* t = texts.find(cell);
        ASSERT_NE(t, nullptr) << cell;
        EXPECT_EQ(t->colour, 0xFF50A0C9) << cell;
    }
}

// ---- Alloy window

TEST_F(HudBars, AnEmptyDustKindIsGreyedAndCannotBeChosen) {
    ArenaScreen& s = *screen;
    s.alloyWindowOpen = true;
    s.dustCounts = {2, 1, 0};  // tin, fire, poison
    s.activeAlloyType.clear();  // no charge in the weapon's slot
    s.activeAlloyHits = 0;
    TextRecorder texts;
    const auto draw = windowDraw(&ArenaScreen::drawAlloyWindow);
    show(draw);
    struct Case {
        const char* label;
        const char* available;
        ImU32 colour;
    };
    // The cards are not in the order of dustCounts. Poison is the middle card but the third count,
    // so it must read 0; taking the count by card position would give it fire's 1.
    for (const Case& c : {Case{"Zinn-Legierung", "Verf\xC3\xBCgbar: 2", 0xFFD8E8F0},
                          Case{"Gift-Legierung", "Verf\xC3\xBCgbar: 0", 0xFF687A8A},
                          Case{"Feuer-Legierung", "Verf\xC3\xBCgbar: 1", 0xFFD8E8F0}}) {
        const RecordedText* label = texts.find(c.label);
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_EQ(label->colour, c.colour) << c.label;
        const RecordedText* available = texts.find(c.available);
        ASSERT_NE(available, nullptr) << c.available;
        // The same centre, within a pixel, ties each count to its own card; finding the text
        // somewhere in the window would not.
        EXPECT_NEAR(available->centre().x, label->centre().x, 1.0f) << c.available;
    }
    // Cards in their order: tin, poison, fire from left to right.
    EXPECT_LT(texts.find("Zinn-Legierung")->centre().x, texts.find("Gift-Legierung")->centre().x);
    EXPECT_LT(texts.find("Gift-Legierung")->centre().x, texts.find("Feuer-Legierung")->centre().x);
    EXPECT_TRUE(texts.shows("Kein Staub aktiv (Taste 0)"));
    // Hovering a card with dust lights it; the empty card stays dark.
    for (const char* label : {"Zinn-Legierung", "Gift-Legierung"}) {
        // Hovering is tried on both kinds of card. The colour checked below is the lit background,
        // which has to be absent over the card without dust.
        ImGui::GetIO().MousePos = texts.find(label)->centre();
        show(draw);
        EXPECT_EQ(barsHasColour("##alloy", 0xFF12243A), std::string(label) == "Zinn-Legierung") << label;
    }
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

TEST_F(HudBars, TheAlloyWindowNamesTheActiveDustAndClosesByItsCross) {
    ArenaScreen& s = *screen;
    s.alloyWindowOpen = true;
    s.activeAlloyType = "poison";
    s.activeAlloyHits = 9;
    // The third count belongs to poison, the alloy set as active above.
    s.dustCounts = {0, 0, 4};
    TextRecorder texts;
    const auto draw = windowDraw(&ArenaScreen::drawAlloyWindow);
    show(draw);
    EXPECT_TRUE(texts.shows("Aktiv: Gift-Legierung \xE2\x80\x94 9 Schl\xC3\xA4ge"));
    // The active card's gold frame.
    EXPECT_TRUE(barsHasColour("##alloy", 0xFF00D7FF));
    const ImGuiWindow* window = ImGui::FindWindowByName("##alloy");
    ASSERT_NE(window, nullptr);
    // (1920 - 520) / 2 puts the window's left edge at 700, and 1080 - 72 - 196 its top at 812.
    // HudBarsFrameTest.cpp has both numbers written into its pixel areas and must change along
    // with them.
    EXPECT_FLOAT_EQ(window->Pos.x, (kBarsW - 520.0f) * 0.5f);
    EXPECT_FLOAT_EQ(window->Pos.y, kBarsH - 72.0f - 196.0f);
    // The close cross sits at the title bar's right end.
    const float right = window->Pos.x + window->Size.x;
    // With the window at 700, 812 and 520 wide this clicks at 1206, 826, ten pixels inside the
    // cross in both directions.
    ui.click(ImVec2(right - 2.0f - 22.0f + 10.0f, window->Pos.y + 4.0f + 10.0f), draw);
    EXPECT_FALSE(s.alloyWindowOpen);
}

TEST_F(HudBars, TheDustPermanentCheckboxBindsTheFlag) {
    ArenaScreen& s = *screen;
    s.alloyWindowOpen = true;
    // Checks the starting value first, so that the true at the end can be put down to the click.
    ASSERT_FALSE(s.dustPermanent);
    const auto draw = windowDraw(&ArenaScreen::drawAlloyWindow);
    show(draw);
    const ImGuiWindow* window = ImGui::FindWindowByName("##alloy");
    ASSERT_NE(window, nullptr);
    // The box's square lies at the checkbox's left edge.
    ui.click(ImVec2(window->Pos.x + 12.0f + 5.0f, window->Pos.y + window->Size.y - 16.0f + 5.0f), draw);
    EXPECT_TRUE(s.dustPermanent);
}

// ---- Top bar

TEST_F(HudBars, TheTopBarNamesThePlayerAndTheWeaponInHand) {
    struct Case {
        const char* clan;
        bool weapon;
        const char* line1;
        const char* line2;
    };
    ArenaScreen& s = *screen;
    app.session.player_name = "Maximus";
    for (const Case& c : {Case{"", true, "Maximus", "Gladius"}, Case{"ABC", false, "[ABC]Maximus", "\xE2\x80\x94"}}) {
        app.session.clan_tag = c.clan;
        s.weapons = {WeaponEntry{3, 501, "Gladius", "", 10, 100, 1}};
        // The number is matched with the weapon's own slot value, not with its place in the list:
        // 3 finds the Gladius, while 4 finds no weapon and gives the dash.
        s.activeWeaponSlot = c.weapon ? 3 : 4;
        TextRecorder texts;
        show(windowDraw(&ArenaScreen::drawTopBar));
        const RecordedText* first = nullptr;
        // The name is also drawn as a shadow, so the copy is picked by colour before its position
        // is checked.
        for (const RecordedText* t : texts.all(c.line1))
            if (t->colour == 0xFF3048A8) first = t;
        ASSERT_NE(first, nullptr) << c.line1;
        EXPECT_FLOAT_EQ(first->min.x, 6.0f);
        const RecordedText* second = nullptr;
        for (const RecordedText* t : texts.all(c.line2))
            if (t->colour == 0xFF9BC8DC) second = t;
        ASSERT_NE(second, nullptr) << c.line2;
        EXPECT_FLOAT_EQ(second->min.y, 16.0f);
    }
}

TEST_F(HudBars, ANarrowWindowCutsBothNameLinesToDots) {
    app.session.player_name = "Maximus";
    screen->weapons = {WeaponEntry{1, 501, "Gladius", "", 10, 100, 1}};
    screen->activeWeaponSlot = 1;
    ImGui::GetIO().DisplaySize = ImVec2(230.0f, kBarsH);
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawTopBar));
    // One clean frame again, as the dots are counted below.
    texts.clear();
    ui.frame(windowDraw(&ArenaScreen::drawTopBar));
    EXPECT_EQ(texts.find("Maximus"), nullptr);
    EXPECT_EQ(texts.find("Gladius"), nullptr);
    int dots = 0;
    // Both lines are cut to the same "...", so they are counted by their left edge at 6: one for
    // the name and one for the weapon.
    for (const RecordedText* t : texts.all("...")) dots += t->min.x == 6.0f;
    EXPECT_EQ(dots, 2);
}

TEST_F(HudBars, TheDurabilityBarIsClampedButItsTextIsNot) {
    struct Case {
        int32_t durability;
        const char* text;
        bool filled;
    };
    for (const Case& c : {Case{130, "130%", true}, Case{-4, "-4%", false}, Case{50, "50%", true}}) {
        screen->weaponDurability = c.durability;
        TextRecorder texts;
        show(windowDraw(&ArenaScreen::drawTopBar));
        EXPECT_TRUE(texts.shows(c.text)) << c.durability;
        float minX = 0.0f;
        float maxX = 0.0f;
        // The bar starts at 210 and is 118 wide when full. 130 % stops at 328 like 100 %, 50 %
        // ends at 269, and a negative value draws no fill at all.
        const bool any = barsColourSpan("##hud-top", 0xFF00CCFF, minX, maxX);
        EXPECT_EQ(any, c.filled) << c.durability;
        if (any) {
            EXPECT_NEAR(maxX, 210.0f + 118.0f * std::min(static_cast<float>(c.durability) / 100.0f, 1.0f), 0.01f) << c.durability;
        }
    }
}

TEST_F(HudBars, TheDustStockShowsEveryKindEvenAtZero) {
    screen->dustCounts = {0, 0, 0};
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawTopBar));
    for (int i = 0; i < 3; ++i) {
        // The three markers are 30 pixels apart and each number stands 13 pixels in, so the texts
        // start at 350, 380 and 410. These small whole numbers are exact as floats, which allows
        // the == below.
        const float x = 337.0f + 30.0f * static_cast<float>(i) + 13.0f;
        bool found = false;
        for (const RecordedText* t : texts.all("0")) found = found || (t->min.x == x && t->colour == 0xFFD8E8F0);
        EXPECT_TRUE(found) << "marker " << i;
    }
}

TEST_F(HudBars, TheTopBarButtonsToggleSoundSettingsChatAndLeave) {
    ArenaScreen& s = *screen;
    const auto draw = windowDraw(&ArenaScreen::drawTopBar);
    // Draws afresh for each click, because a label can change with the state it shows. An ASSERT
    // in here leaves the lambda but not the test, so the checks after a failed lookup still run.
    const auto clickLabel = [&](const char* label) {
        TextRecorder texts;
        show(draw);
        const RecordedText* t = texts.find(label);
        ASSERT_NE(t, nullptr) << label;
        ui.click(t->centre(), draw);
    };
    ASSERT_TRUE(app.session.arenaSoundOn);
    clickLabel("SOUND AN");
    EXPECT_FALSE(app.session.arenaSoundOn);
    // Finding this label also shows that the button's text followed the first click.
    clickLabel("SOUND AUS");
    EXPECT_TRUE(app.session.arenaSoundOn);
    clickLabel("EINSTELLUNGEN");
    EXPECT_TRUE(s.settingsOpen);
    clickLabel("CHAT AN/AUS");
    EXPECT_TRUE(s.chatOpen);
    ASSERT_FALSE(s.leavePending);
    // The exit button keeps the id "##menu3".
    {
        TextRecorder texts;
        show(draw);
        const RecordedText* exit = texts.find("VERLASSEN");
        ASSERT_NE(exit, nullptr);
        ImGui::GetIO().MousePos = exit->centre();
        show(draw);
        ImGuiWindow* top = ImGui::FindWindowByName("##hud-top");
        ASSERT_NE(top, nullptr);
        // ImGui builds an item's id from its name and the window's id, so the expected id has to
        // be asked from the same window that holds the button.
        EXPECT_EQ(GImGui->HoveredId, top->GetIDNoKeepAlive("##menu3"));
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    clickLabel("VERLASSEN");
    EXPECT_TRUE(s.leavePending);
}

TEST_F(HudBars, TheFrameCounterFollowsTheSettingAtOnce) {
    for (const bool on : {true, false, true}) {
        app.config.show_fps = on;
        TextRecorder texts;
        // A single frame instead of show: the counter must follow the setting in the very next
        // frame, without a frame of delay.
        ui.frame(windowDraw(&ArenaScreen::drawTopBar));
        const RecordedText* fps = nullptr;
        // rfind with position 0 tests for a prefix, since the number after "FPS: " varies.
        for (const RecordedText& t : texts.texts())
            if (t.text.rfind("FPS: ", 0) == 0 && t.colour == 0xFFC0F3FF) fps = &t;
        EXPECT_EQ(fps != nullptr, on);
        if (fps != nullptr) {
            // It ends 10 pixels before the first button, whose label is centred in it.
            const RecordedText* sound = texts.find("SOUND AN");
            ASSERT_NE(sound, nullptr);
            EXPECT_LT(fps->max.x, sound->min.x - 10.0f);
        }
    }
}

TEST_F(HudBars, TheLogoTakesNoInputAndLiesInFront) {
    show(windowDraw(&ArenaScreen::drawTopBar));
    const ImGuiWindow* logo = ImGui::FindWindowByName("##hud-logo");
    ASSERT_NE(logo, nullptr);
    // Without this flag the logo, lying in front, would catch clicks meant for what is below it.
    EXPECT_NE(logo->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    EXPECT_FLOAT_EQ(logo->Pos.y, 16.0f);
    EXPECT_FLOAT_EQ(logo->Size.y, 118.0f);
    // ImGui keeps its windows ordered from back to front, so the last one is drawn on top.
    EXPECT_EQ(GImGui->Windows.back(), logo);
}

// ---- Skill orb

struct OrbCase {
    const char* name;
    bool chatOpen;
    bool skillActive;
    double activeLeft;
    double cooldownLeft;
    int32_t alloyHits;
    int32_t alloyMax;
    const char* skillRow;
    const char* alloyRow;
    const char* hitsRow;
};

void PrintTo(const OrbCase& c, std::ostream* out) { *out << c.name; }

class SkillOrb : public HudBars, public ::testing::WithParamInterface<OrbCase> {};

TEST_P(SkillOrb, ShowsItsThreeValuesAndMovesBelowTheChat) {
    const OrbCase& c = GetParam();
    ArenaScreen& s = *screen;
    s.chatOpen = c.chatOpen;
    s.skillActive = c.skillActive;
    // The durations are the same in all cases and serve as the divisors: 20 s for the running
    // skill, 60 s for its cool-down.
    s.skillDuration = 20.0;
    s.skillActiveLeft = c.activeLeft;
    s.skillCooldown = 60.0;
    s.skillCooldownLeft = c.cooldownLeft;
    s.activeAlloyType = c.alloyHits > 0 ? "tin" : "";
    s.activeAlloyHits = c.alloyHits;
    s.alloyHitsMax = c.alloyMax;
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawSkillOrb));
    const ImGuiWindow* orb = ImGui::FindWindowByName("##hud-orb");
    ASSERT_NE(orb, nullptr);
    // An open chat pushes the orb down by 204 pixels, from 48 to 252.
    const float top = c.chatOpen ? 252.0f : 48.0f;
    EXPECT_FLOAT_EQ(orb->Pos.y, top);
    const float boxTop = top + 124.0f;
    const char* rows[3] = {c.skillRow, c.alloyRow, c.hitsRow};
    for (int i = 0; i < 3; ++i) {
        bool found = false;
        for (const RecordedText* t : texts.all(rows[i]))
            found = found || (t->min.y == boxTop + 4.0f + 12.0f * static_cast<float>(i) && t->colour == 0xFFD8E8F0);
        EXPECT_TRUE(found) << c.name << " row " << i << " " << rows[i];
    }
}

TEST_F(HudBars, ANewVisitStartsWithTheChatClosedAndTheOrbAt48) {
    ArenaScreen& s = enter(7);
    // The fixture cleared the status text before this new visit began, so it is cleared again.
    s.statusText.clear();
    ASSERT_FALSE(s.chatOpen);
    show([&] { s.drawHud(); });
    const ImGuiWindow* orb = ImGui::FindWindowByName("##hud-orb");
    ASSERT_NE(orb, nullptr);
    EXPECT_FLOAT_EQ(orb->Pos.y, 48.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkillOrb,
    ::testing::Values(OrbCase{"FullAlloy", false, false, 0.0, 0.0, 12, 12, "0%", "100%", "12"},
                      OrbCase{"NoAlloyChatOpen", true, false, 0.0, 0.0, 0, 12, "0%", "0%", "0"},
                      OrbCase{"SkillJustStarted", false, true, 20.0, 0.0, 3, 12, "100%", "25%", "3"},
                      OrbCase{"CoolingDownHalfway", false, false, 0.0, 30.0, 0, 0, "50%", "0%", "0"}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Notices

struct NoticePriorityCase {
    const char* name;
    // Changes the common starting state by adding a stronger notice or taking away the ones that
    // would hide the expected one.
    std::function<void(ArenaScreen&)> prepare;
    const char* text;
    ImU32 colour;
    // Whether the box offers the way back, which also decides its height and whether it may come
    // to the front.
    bool button;
};

void PrintTo(const NoticePriorityCase& c, std::ostream* out) { *out << c.name; }

class NoticePriority : public HudBars, public ::testing::WithParamInterface<NoticePriorityCase> {};

TEST_P(NoticePriority, TheFirstNoticeThatHoldsIsShown) {
    const NoticePriorityCase& c = GetParam();
    ArenaScreen& s = *screen;
    // Everything below the case's own notice also holds.
    s.switching = true;
    s.statusText = "Verbindung verloren \xE2\x80\x94 neuer Versuch ...";
    s.noticeText = "Tor geschlossen";
    // One second old, so the notice line is still valid and is missing from the other cases
    // because something outranks it, not because it ran out.
    s.noticeTime = clock.now - 1.0;
    // Runs after the common state is set; the other way round, the lines above would undo what a
    // case switches off.
    c.prepare(s);
    TextRecorder texts;
    show(windowDraw(&ArenaScreen::drawNotices));
    EXPECT_NE(barsFindColoured(texts, c.text, c.colour), nullptr) << c.name;
    for (const char* other : {"Arena-Wechsel ...", "Tor geschlossen", "Arena voll"})
        if (std::string(other) != c.text) {
            EXPECT_EQ(texts.find(other), nullptr) << c.name << ": " << other;
        }
    const ImGuiWindow* box = ImGui::FindWindowByName("##notice");
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->Size.y, c.button ? 60.0f : 26.0f) << c.name;
    // Only a box with the way back is raised in front.
    EXPECT_EQ((box->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) == 0, c.button) << c.name;
    EXPECT_EQ(texts.find("ZUR HEIMST\xC3\x84TTE") != nullptr, c.button) << c.name;
}

// The cases go from strongest to weakest: join refusal, level error, arena change, connection
// status, notice line. The first case also sets a level error, which shows that a refusal outranks
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticePriority,
    ::testing::Values(
        NoticePriorityCase{"JoinRefusalHidesSwitchAndStatus",
                           [](ArenaScreen& s) {
                               s.world.joinDeniedText = "Arena voll";
                               s.levelError = "Arena nicht ladbar";
                           },
                           "Arena voll", 0xFF99DDFF, true},
        NoticePriorityCase{"LevelErrorInItsOwnColour", [](ArenaScreen& s) { s.levelError = "Arena nicht ladbar"; },
                           "Arena nicht ladbar", 0xFF6688FF, true},
        NoticePriorityCase{"SwitchBeforeStatus", [](ArenaScreen&) {}, "Arena-Wechsel ...", 0xFF99DDFF, false},
        NoticePriorityCase{"StatusBeforeTheNoticeLine", [](ArenaScreen& s) { s.switching = false; },
                           "Verbindung verloren \xE2\x80\x94 neuer Versuch ...", 0xFF99DDFF, false},
        NoticePriorityCase{"TheNoticeLineLast",
                           [](ArenaScreen& s) {
                               s.switching = false;
                               s.statusText.clear();
                           },
                           "Tor geschlossen", 0xFF6688FF, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HudBars, TheNoticeLineLastsThreeSeconds) {
    ArenaScreen& s = *screen;
    s.noticeText = "Tor geschlossen";
    s.noticeTime = clock.now;
    // The end is exclusive: at 2.9 s the line is still there, at exactly 3.0 s it is gone.
    for (const double age : {2.9, 3.0}) {
        // Counted from the notice's own time on each pass, so the two ages do not add up.
        clock.now = s.noticeTime + age;
        TextRecorder texts;
        show(windowDraw(&ArenaScreen::drawNotices));
        EXPECT_EQ(texts.find("Tor geschlossen") != nullptr, age < 3.0) << age;
    }
}

// ---- Level-up

TEST_F(HudBars, TheLevelUpFadesAndGrowsOnItsClock) {
    ArenaScreen& s = *screen;
    app.session.level = 12;
    struct Case {
        double age;
        int alpha;  // of the gold text; -1: nothing drawn
        float size;
    };
    // After 0.15 s the text is half faded in, 255 / 2 cut to 127, and a third of the way from 0.5
    // to 1.2 times its size of 32, about 23.5. At 0.45 s it reaches the peak of 38.4, and at 2.95
    // s it is back at 32 and nearly faded out. Past 3 s, or with a start still in the future,
    // nothing is drawn.
    for (const Case& c : {Case{2.95, 21, 32.0f}, Case{0.45, 255, 38.4f}, Case{0.15, 127, 32.0f * (0.5f + 0.7f / 3.0f)},
                          Case{3.01, -1, 0.0f}, Case{-0.1, -1, 0.0f}}) {
        s.levelUpAt = clock.now - c.age;
        TextRecorder texts;
        // This effect is painted straight onto the foreground list and has no window to wait for.
        // One frame is enough, and it keeps the count of copies exact.
        ui.frame([&] { s.drawLevelUp(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); });
        const std::vector<const RecordedText*> all = texts.all("LevelUp: 12");
        if (c.alpha < 0) {
            EXPECT_TRUE(all.empty()) << c.age;
            continue;
        }
        // 24 glow copies, the shadow, then the text itself last.
        ASSERT_EQ(all.size(), 26u) << c.age;
        const RecordedText* gold = all.back();
        // The alpha goes into the top byte; the rest is the gold, with red 0xFF, green 0xD7 and
        // blue 0.
        EXPECT_EQ(gold->colour, (static_cast<ImU32>(c.alpha) << 24) | 0x00D7FFu) << c.age;
        EXPECT_NEAR(gold->size, c.size, 0.01f) << c.age;
        EXPECT_NEAR(gold->centre().x, kBarsW * 0.5f, 0.5f) << c.age;
        // 0.38 * 1080 is 410.4, inside the band from 380 to 440 that the pixel test searches for
        // the gold text.
        EXPECT_NEAR(gold->centre().y, 0.38f * kBarsH, 0.5f) << c.age;
    }
}

}  // namespace

namespace {

// The whole screen against both stand-ins: the player clicks the dust button
// and the settings button of the drawn HUD.
TEST_F(HudBars, InTheWholeHudTheDustAndSettingsButtonsOpenTheirWindows) {
    // Must come before enter(7): the wait for s.joined below needs a server that answers.
    app.config.arena_ws_url = arenaServer.url();
    ArenaScreen& s = enter(7);
    const auto draw = [&] { s.draw(1.0f / 60.0f); };
    ASSERT_TRUE(framesUntil([&] { return s.levelLoaded && s.joined; }));
    const auto hudReads = [&] { return web.requestsTo(standin::kArenaHudPath).size(); };
    // The entry's own read of the HUD data is answered first.
    const auto hudPending = [&] {
        for (const PendingRequest& r : s.requests)
            if (r.url.find("client/arena_hud.php") != std::string::npos) return true;
        return false;
    };
    // Both conditions are needed. The server may have seen the read while its answer is still
    // open, and the click's refresh could then not be told apart clearly from the entry's read.
    ASSERT_TRUE(framesUntil([&] { return hudReads() >= 1 && !hudPending(); }));
    const std::size_t before = hudReads();

    TextRecorder texts;
    ui.frame(draw);
    const RecordedText* dust = texts.find("STAUB W\xC3\x84HLEN");
    ASSERT_NE(dust, nullptr);
    ui.click(dust->centre(), draw);
    EXPECT_TRUE(s.alloyWindowOpen);
    // The request travels to the server over some frames, so the count is waited for instead of
    // being checked right after the click.
    ASSERT_TRUE(framesUntil([&] { return hudReads() == before + 1; })) << "the opened window refreshes the dust";
    const ImGuiWindow* alloy = ImGui::FindWindowByName("##alloy");
    ASSERT_NE(alloy, nullptr);
    // A window that is no longer drawn can still be found by name; Active tells that it really was
    // drawn.
    EXPECT_TRUE(alloy->Active);

    texts.clear();
    ui.frame(draw);
    const RecordedText* settings = texts.find("EINSTELLUNGEN");
    ASSERT_NE(settings, nullptr);
    ui.click(settings->centre(), draw);
    EXPECT_TRUE(s.settingsOpen);
    // One more frame after the click, so that the dialog is drawn with settingsOpen already set.
    ui.frame(draw);
    const ImGuiWindow* window = ImGui::FindWindowByName("##settings");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Active);
    // The dialogs lie over the permanent bars.
    const ImVector<ImGuiWindow*>& order = GImGui->Windows;
    // A higher index means further in front. If the dialog is not found its index stays -1, and
    // the comparison below fails.
    int bar = -1;
    int dialog = -1;
    for (int i = 0; i < order.Size; ++i) {
        if (std::string(order[i]->Name) == "##hud-bottom") bar = i;
        if (std::string(order[i]->Name) == "##alloy") dialog = i;
    }
    EXPECT_LT(bar, dialog);
}

}  // namespace
