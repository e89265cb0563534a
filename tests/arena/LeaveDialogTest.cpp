// The leave dialog headless on the test clock, read back through the kit's
// text recorder: the session's sums alive and dead with the kill bonus, the
// silver the session end then books, the countdown, the finishing state with
// its disabled button, the panel's width and the picture of each case.
#include "tests/arena/ArenaTestSupport.h"
#include "services/TextureCache.h"
#include "tests/support/PageHarness.h"
#include "ui/TextTables.h"
#include "ui/Translate.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using testing_support::RecordedText;
using testing_support::TextRecorder;

// Colours serve as the tests' only handle on what was drawn, so they must equal the dialog's
// exactly. In ImGui's default packing alpha is the top byte and red the lowest: 0xFF9BC8DC is red
// 0xDC, green 0xC8, blue 0x9B.
constexpr ImU32 kDialogLabel = 0xFF9BC8DC;
constexpr ImU32 kDialogValue = 0xFFC0E0F0;
constexpr ImU32 kDialogBar = 0xFF04043A;
constexpr ImU32 kDialogCountdownBox = 0xFF02022A;

// Starts inside out, so the first vertex taken in by min and max sets all four sides without a
// special case.
struct DialogRect {
    ImVec2 min{FLT_MAX, FLT_MAX};
    ImVec2 max{-FLT_MAX, -FLT_MAX};
};

// The box of the vertices of one colour from 48 px above the panel's bottom
// down to `above` px above it, in the last frame: the panel's frame and title
// share the bottom bar's colours (the frame's fringe reaches up to 8 px).
std::optional<DialogRect> dialogBarColourBox(ImU32 colour, float above) {
    // The draw list keeps its vertices until the window's next frame, so a dialogFrame() must have
    // run before. Without the window, or without a vertex of the colour, the result is empty.
    const ImGuiWindow* host = ImGui::FindWindowByName("##leave");
    if (host == nullptr) return std::nullopt;
    // y grows downwards, so the strip searched lies between bottom - 48 and bottom - above.
    // Callers pass 8 to leave out the frame's fringe, or 14 for the countdown box.
    const float bottom = host->Pos.y + host->Size.y;
    DialogRect box;
    bool any = false;
    for (const ImDrawVert& v : host->DrawList->VtxBuffer)
        if (v.col == colour && v.pos.y >= bottom - 48.0f && v.pos.y <= bottom - above) {
            any = true;
            box.min = ImVec2(std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y));
            box.max = ImVec2(std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y));
        }
    if (!any) return std::nullopt;
    return box;
}

// "1.234,50" as a number.
double germanNumber(std::string text) {
    // Drops the thousands dots and turns the comma into a point: "1.234,50" becomes "1234.50".
    // Text without a number makes std::stod throw.
    std::string plain;
    for (char c : text)
        if (c == ',') plain += '.';
        else if (c != '.') plain += c;
    return std::stod(plain);
}

// Sets up a screen that is already leaving and draws the dialog alone, without the rest of the
// arena. Tests change the screen's fields or the session totals, call dialogFrame() and then read
// recorded texts or the vertices of the window "##leave".
class LeaveDialog : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        app.requestedScreen = ScreenId::Arena;
        app.currentScreen = ScreenId::Arena;
        // A link that cannot open keeps server messages from changing the figures a test sets.
        app.config.arena_ws_url = arena_test::deadWsUrl();
        enter(7);
        // Entering the arena may queue requests. They are dropped so that a test sees only those
        // the dialog or the session end adds.
        screen->requests.clear();
        screen->leavePending = true;
        // The test clock moves only when told to, so the countdown stays at 10 seconds until a
        // test changes leaveAt or the clock.
        screen->leaveAt = clock.now + 10.0;
    }
    void TearDown() override {
        // One test narrows the display, so the size is put back here, where it also happens after
        // a failed assertion.
        ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
        ArenaFixture::TearDown();
    }

    // Draws one frame. Figures changed after this call show up only in the next one.
    void dialogFrame() {
        ui.frame([&] { screen->drawLeaveDialog(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); });
    }
    // The value drawn on the row of the label, else "".
    static std::string rowValue(const TextRecorder& texts, const std::string& label) {
        // The same wording may be drawn in another colour elsewhere, so only texts in the label
        // colour qualify, and the last of them wins.
        const RecordedText* shown = nullptr;
        for (const RecordedText* t : texts.all(label))
            if (t->colour == kDialogLabel) shown = t;
        if (shown == nullptr) return "";
        // The value is found by its height: its top must lie within half a pixel of the label's. A
        // label with a wrong percentage finds no row and gives "", which then fails the caller's
        // comparison.
        for (const RecordedText& t : texts.texts())
            if (t.colour == kDialogValue && std::fabs(t.min.y - shown->min.y) < 0.5f) return t.text;
        return "";
    }
    // Clicks the middle of the button's place: right of the countdown box in the bottom bar.
    void clickLeaveButton() {
        // The bar's place is read from vertices, so a frame has to be drawn before the click.
        dialogFrame();
        const std::optional<DialogRect> bar = dialogBarColourBox(kDialogBar, 8.0f);
        // A failed assertion leaves only this helper and not the calling test, which runs on with
        // the failure recorded.
        ASSERT_TRUE(bar.has_value());
        // The button is 130 px wide and ends 6 px left of the bar's right edge, so its middle is 6
        // + 65 px from that edge.
        const ImVec2 at(bar->max.x - 6.0f - 65.0f, (bar->min.y + bar->max.y) * 0.5f);
        ui.click(at, [&] { screen->drawLeaveDialog(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); });
        // Takes the mouse off the display, so that the following frames do not draw the button as
        // hovered.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
};

// One session and the texts it must show, in German number format. The field k is bonusPct as the
// labels print it, 0.9 as "0,9". silverShown is also the amount the session end must book.
struct SumsCase {
    const char* name;
    bool dead;
    bool pvp;
    double bonusPct;
    const char* k;
    const char* silverShown;
    const char* bonusShown;
    const char* lostShown;
    const char* title;
    const char* button;
};

// GoogleTest finds this by the argument's namespace and prints the case name on a failure in place
// of the struct's raw bytes.
void PrintTo(const SumsCase& c, std::ostream* out) { *out << c.name; }

class LeaveDialogSums : public LeaveDialog, public ::testing::WithParamInterface<SumsCase> {};

// The bonus is a percentage of the silver for each kill: 100 silver at 5 % with 3 kills gives 15,
// so 115,00 is shown. At 0.9 % it is 2,70. A dead player gets no bonus and keeps the plain 100,00.
TEST_P(LeaveDialogSums, ShowTheSessionAndBookWhatTheyShow) {
    const SumsCase& c = GetParam();
    ArenaScreen& s = *screen;
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.crates = 2;
    totals.sp = 12.5;
    totals.gold = 1234.5;
    totals.silver = 100.0;
    s.killSilverBonusPct = c.bonusPct;
    s.lostSp = 30.0;
    s.pvpDeath = c.pvp;
    // Death is more than one flag here: the hit points and the booked mark are set with it, so
    // that the screen's state agrees with itself when finishLeave() runs.
    if (c.dead) {
        s.dead = true;
        s.world.localMaxHp = 60.0;
        s.world.localHp = 0.0;
        s.lastKnownHp = 0.0;
        s.deathBooked = true;
    }
    // Must exist before the frames are drawn, as it holds the texts drawn during its life.
    TextRecorder texts;
    dialogFrame();
    dialogFrame();

    EXPECT_TRUE(texts.shows(c.title));
    EXPECT_TRUE(texts.shows(c.button));
    // The percentage is part of three texts. Building them from k also checks its format, since a
    // row with another spelling is not found.
    const std::string k = c.k;
    const std::string silverLabel = "Silber gesamt (inkl. +" + k + "% Bonus):";
    const std::string bonusLabel = "davon +" + k + "% Bonus:";
    EXPECT_EQ(rowValue(texts, "Gegner besiegt:"), "3");
    EXPECT_EQ(rowValue(texts, "Kisten zerst\xC3\xB6rt:"), "2");
    EXPECT_EQ(rowValue(texts, "Erfahrung (SP):"), "12,5");
    // Lost SP show only after death by a player. The 30 set above must read "0" in the other
    // cases, even with the PvP flag on while alive.
    EXPECT_EQ(rowValue(texts, "Verlorene SP"), c.lostShown);
    EXPECT_EQ(rowValue(texts, "Gold gesammelt:"), "1.234,50");
    EXPECT_EQ(rowValue(texts, silverLabel), c.silverShown);
    EXPECT_EQ(rowValue(texts, bonusLabel), c.bonusShown);
    EXPECT_NE(texts.findContaining("gibt es +" + k + "% Silber"), nullptr);

    // The session end books the silver the dialog showed.
    s.finishLeave();
    ASSERT_TRUE(arena_test::waitFor([&] { return !web.bookings("finish_arena_session").empty(); }, [&] {
        for (const PendingRequest& r : s.requests)
            if (!r.started && r.dueAt > clock.now) clock.now = r.dueAt;
        s.pumpRequests();
    }));
    const json finish = web.bookings("finish_arena_session").at(0);
    // The expected amount is parsed back from the text shown, which ties the booking to the
    // display: 115 when alive at 5 %, but 100 when dead.
    EXPECT_DOUBLE_EQ(finish["session_silver"].get<double>(), germanNumber(c.silverShown));
    EXPECT_EQ(finish["kills"], 3);
}

// The last argument turns each name into part of the test's name, so names must be unique and hold
// only letters, digits or underscores. The button text is split before "CK" because the C is a hex
// digit and would be read as part of the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaveDialogSums,
    ::testing::Values(
        SumsCase{"AliveAtFivePercent", false, false, 5.0, "5", "115,00", "15,00", "0", "ARENA VERLASSEN",
                 "WEITERK\xC3\x84MPFEN"},
        SumsCase{"DeadAtFivePercent", true, false, 5.0, "5", "100,00", "0,00", "0", "DU BIST GEFALLEN",
                 "ZUR\xC3\x9C" "CK ZUR HEIMST\xC3\x84TTE"},
        SumsCase{"DeadByAPlayerShowsTheLostSp", true, true, 5.0, "5", "100,00", "0,00", "30,0", "DU BIST GEFALLEN",
                 "ZUR\xC3\x9C" "CK ZUR HEIMST\xC3\x84TTE"},
        // The lost SP belong to a death: alive, a PvP flag left over shows none.
        SumsCase{"AliveWithAStalePvpFlag", false, true, 5.0, "5", "115,00", "15,00", "0", "ARENA VERLASSEN",
                 "WEITERK\xC3\x84MPFEN"},
        SumsCase{"AliveAtTheDefaultBonus", false, false, 0.9, "0,9", "102,70", "2,70", "0", "ARENA VERLASSEN",
                 "WEITERK\xC3\x84MPFEN"}),
    [](const auto& param) { return std::string(param.param.name); });

// The dialog stays open while credits still come in: each frame shows the
// figures of that frame, also after the language or the case changed.
TEST_F(LeaveDialog, SumsFollowTheirFiguresWhileOpen) {
    ArenaScreen& s = *screen;
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.silver = 100.0;
    s.killSilverBonusPct = 5.0;
    // Steps build on each other: apply changes one figure and the others keep the value of the
    // steps before.
    struct Step {
        const char* change;
        std::function<void()> apply;
        const char* kills;
        const char* k;
        const char* silver;
        const char* bonus;
    };
    // Traced with silver times percentage times kills: 100 at 5 % with 4 kills adds 20, 200 silver
    // adds 40, and 2.5 % halves that to 20. Death removes the bonus and leaves 200,00, so the
    // fifth kill moves only the count.
    const std::vector<Step> steps = {
        {"as opened", [] {}, "3", "5", "115,00", "15,00"},
        {"a kill more", [&] { totals.kills = 4; }, "4", "5", "120,00", "20,00"},
        {"coins picked up", [&] { totals.silver = 200.0; }, "4", "5", "240,00", "40,00"},
        {"the bonus read again", [&] { s.killSilverBonusPct = 2.5; }, "4", "2,5", "220,00", "20,00"},
        {"fallen", [&] { s.dead = true; }, "4", "2,5", "200,00", "0,00"},
        // Without a bonus the silver stays: only the count changes.
        {"a kill credited late", [&] { totals.kills = 5; }, "5", "2,5", "200,00", "0,00"},
    };
    for (const Step& step : steps) {
        step.apply();
        // A new recorder for each step keeps the texts of earlier frames from satisfying this
        // step's checks.
        TextRecorder texts;
        dialogFrame();
        const std::string k = step.k;
        EXPECT_EQ(rowValue(texts, "Gegner besiegt:"), step.kills) << step.change;
        EXPECT_EQ(rowValue(texts, "Silber gesamt (inkl. +" + k + "% Bonus):"), step.silver) << step.change;
        EXPECT_EQ(rowValue(texts, "davon +" + k + "% Bonus:"), step.bonus) << step.change;
        EXPECT_NE(texts.findContaining("gibt es +" + k + "% Silber"), nullptr) << step.change;
    }
    // The figures stay the same here and only the language changes, so labels kept from the German
    // frames would be caught by the second check.
    setLanguage("en");
    {
        TextRecorder texts;
        dialogFrame();
        EXPECT_EQ(rowValue(texts, translateKey("arena.sumKills")), "5");
        EXPECT_EQ(texts.find("Gegner besiegt:"), nullptr);
    }
    // The language outlives this test, so German is restored for those that look for German texts.
    setLanguage("de");
}

// The line is drawn as label, white number and unit. The test finds the three pieces by text and
// colour, then checks that they join up and that the line as a whole is centred.
TEST_F(LeaveDialog, CountdownInThreePiecesCentredInItsBox) {
    // With 2.2 seconds left the number is 3, so it reaches 0 only when the time is up. At -5 it
    // stays 0.
    struct Tick {
        double left;
        const char* shown;
    };
    // Rounded up, and never below 0 once the leave time has passed.
    for (const Tick& tick : {Tick{10.0, "10"}, Tick{2.2, "3"}, Tick{0.0, "0"}, Tick{-5.0, "0"}}) {
        screen->leaveAt = clock.now + tick.left;
        TextRecorder texts;
        dialogFrame();
        // These point into the recorder's own list, so they are used only while it lives and
        // before another frame is drawn.
        const RecordedText* before = nullptr;
        const RecordedText* after = nullptr;
        for (const RecordedText& t : texts.texts()) {
            if (t.text == "Abmeldung erfolgt in " && t.colour == kDialogLabel) before = &t;
            if (t.text == " Sek." && t.colour == kDialogLabel) after = &t;
        }
        const RecordedText* number = nullptr;
        // The digits alone could occur elsewhere in the dialog, so the white colour picks out the
        // countdown.
        for (const RecordedText* t : texts.all(tick.shown))
            if (t->colour == 0xFFFFFFFF) number = t;
        ASSERT_NE(before, nullptr) << tick.left;
        ASSERT_NE(number, nullptr) << tick.left;
        ASSERT_NE(after, nullptr) << tick.left;
        // One line: each piece starts where the one before it ends.
        EXPECT_NEAR(number->min.x, before->max.x, 1.0f) << tick.left;
        EXPECT_NEAR(after->min.x, number->max.x, 1.0f) << tick.left;
        EXPECT_FLOAT_EQ(number->min.y, before->min.y);
        EXPECT_FLOAT_EQ(after->min.y, before->min.y);
        const std::optional<DialogRect> box = dialogBarColourBox(kDialogCountdownBox, 14.0f);
        ASSERT_TRUE(box.has_value());
        // The middle of the line lies between the start of the first piece and the end of the
        // last. Measuring one piece alone would miss a line that shifts as the number gets
        // shorter.
        EXPECT_NEAR((before->min.x + after->max.x) * 0.5f, (box->min.x + box->max.x) * 0.5f, 1.0f) << tick.left;
        EXPECT_NEAR((before->min.y + before->max.y) * 0.5f, (box->min.y + box->max.y) * 0.5f, 1.0f) << tick.left;
    }
}

TEST_F(LeaveDialog, FinishingShowsItsStatusAndTheButtonTakesNoClick) {
    ArenaScreen& s = *screen;
    // While counting down, the button cancels the leave.
    clickLeaveButton();
    EXPECT_FALSE(s.leavePending);

    // The click above ended the leave, so it is set pending again before the finishing state is
    // turned on.
    s.leavePending = true;
    s.leaveFinishing = true;
    s.leaveStatusText = "Warte auf Speicher-Best\xC3\xA4tigung... (2)";
    {
        TextRecorder texts;
        dialogFrame();
        EXPECT_TRUE(texts.shows("Warte auf Speicher-Best\xC3\xA4tigung... (2)"));
        // The status takes the countdown's place, so the two must not appear together.
        EXPECT_EQ(texts.find("Abmeldung erfolgt in "), nullptr);
    }
    // Without a status text the dialog falls back to its own wording.
    s.leaveStatusText.clear();
    {
        TextRecorder texts;
        dialogFrame();
        EXPECT_TRUE(texts.shows("Speichere ..."));
    }
    // This clicks the place that cancelled the leave above, so an unchanged leavePending means the
    // button refused the click and not that the click missed. No request may be queued either.
    clickLeaveButton();
    EXPECT_TRUE(s.leavePending);
    EXPECT_TRUE(s.requests.empty());
}

TEST_F(LeaveDialog, TextsFollowALanguageChange) {
    struct Shown {
        const char* language;
        const char* title;
        const char* button;
    };
    // German comes twice on purpose: the second time shows that changing back also replaces the
    // English texts.
    for (const Shown& shown : {Shown{"de", "ARENA VERLASSEN", "WEITERK\xC3\x84MPFEN"},
                               Shown{"en", "LEAVE ARENA", "KEEP FIGHTING"},
                               Shown{"de", "ARENA VERLASSEN", "WEITERK\xC3\x84MPFEN"}}) {
        setLanguage(shown.language);
        TextRecorder texts;
        dialogFrame();
        EXPECT_TRUE(texts.shows(shown.title)) << shown.language;
        EXPECT_TRUE(texts.shows(shown.button)) << shown.language;
    }
    setLanguage("de");
}

// The button's grey fill as drawn while not hovered: its top and bottom colours.
std::optional<DialogRect> leaveButtonBox() {
    // Matches only the two fill colours of the idle button, so the mouse must be away from it.
    // With no such vertex the result is empty.
    const ImGuiWindow* host = ImGui::FindWindowByName("##leave");
    if (host == nullptr) return std::nullopt;
    DialogRect box;
    bool any = false;
    for (const ImDrawVert& v : host->DrawList->VtxBuffer)
        if (v.col == 0xFFB0B0B0 || v.col == 0xFF9A9A9A) {
            any = true;
            box.min = ImVec2(std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y));
            box.max = ImVec2(std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y));
        }
    if (!any) return std::nullopt;
    return box;
}

// Returns a pointer into the global text table, or null for an unknown key, which the caller must
// check.
const UiTextRow* leaveLabelRow(const char* key) {
    for (const UiTextRow& row : uiTextTable)
        if (std::strcmp(row.key, key) == 0) return &row;
    return nullptr;
}

// Both labels in every language of the text table, in the fonts the client
// picks on this system: the widest ones are longer than the 130 px button
// fits at its 12 px, and must not run into the countdown box beside it.
TEST_F(LeaveDialog, ButtonLabelLiesInsideItsButtonInEveryLanguage) {
    // Label widths depend on the font, so the client's real fonts replace those of the test setup
    // before anything is measured.
    rebuildUiFonts(1.0f, app.config);
    unsigned char* atlas = nullptr;
    int atlasWidth = 0, atlasHeight = 0;
    // Asking for the pixels makes ImGui build the atlas, which the next frame needs. The pixels
    // themselves are not used.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &atlasWidth, &atlasHeight);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    bool anyShrunk = false;
    // The dead flag chooses the label: "arena.home" after death, "arena.fight" while alive.
    for (const bool dead : {false, true}) {
        screen->dead = dead;
        const UiTextRow* row = leaveLabelRow(dead ? "arena.home" : "arena.fight");
        ASSERT_NE(row, nullptr);
        // Each language code is paired with its column by hand, so a language added to the table
        // has to be added here too.
        for (const auto& [language, label] : {std::pair{"de", row->de}, std::pair{"en", row->en},
                                             std::pair{"es", row->es}, std::pair{"tr", row->tr}}) {
            setLanguage(language);
            TextRecorder texts;
            dialogFrame();
            const std::optional<DialogRect> button = leaveButtonBox();
            ASSERT_TRUE(button.has_value()) << language;
            // Makes sure the box found is the whole button: other grey vertices in the window
            // would widen it and let a label that sticks out pass.
            ASSERT_NEAR(button->max.x - button->min.x, 130.0f, 0.5f);
            const RecordedText* drawn = nullptr;
            // The button's label is the black one; the same words in another colour do not count.
            for (const RecordedText* t : texts.all(label))
                if (t->colour == 0xFF000000) drawn = t;
            ASSERT_NE(drawn, nullptr) << language << " " << label;
            EXPECT_GE(drawn->min.x, button->min.x) << language << " " << label;
            EXPECT_LE(drawn->max.x, button->max.x) << language << " " << label;
            EXPECT_GE(drawn->min.y, button->min.y) << language << " " << label;
            EXPECT_LE(drawn->max.y, button->max.y) << language << " " << label;
            // A label too wide at 12 px is drawn smaller, but not below 6 px. The bounds checks
            // above would also pass for text shrunk until nobody could read it.
            EXPECT_LE(drawn->size, 12.0f) << language << " " << label;
            EXPECT_GE(drawn->size, 6.0f) << language << " " << label;
            anyShrunk = anyShrunk || drawn->size < 12.0f;
        }
    }
    // The table holds a label that needed the smaller size: else this test shows nothing.
    EXPECT_TRUE(anyShrunk);
    setLanguage("de");
}

// On 400 px the panel takes 380 and leaves 10 px on either side; on 1920 px it stays at 520 and
// starts at 700. The height is 300 in both cases.
TEST_F(LeaveDialog, PanelIsNarrowerOnANarrowDisplay) {
    struct Width {
        float display;
        float panel;
    };
    for (const Width& w : {Width{400.0f, 380.0f}, Width{1920.0f, 520.0f}}) {
        ImGui::GetIO().DisplaySize = ImVec2(w.display, 1080.0f);
        dialogFrame();
        dialogFrame();
        const ImGuiWindow* panel = ImGui::FindWindowByName("##leave");
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(panel->Size.x, w.panel) << w.display;
        EXPECT_FLOAT_EQ(panel->Size.y, 300.0f);
        EXPECT_FLOAT_EQ(panel->Pos.x, (w.display - w.panel) * 0.5f);
        const ImGuiWindow* dim = ImGui::FindWindowByName("##leavedim");
        ASSERT_NE(dim, nullptr);
        // The dimming window must span the whole display and begin before the panel within the
        // frame. Root windows are compared, as either one could be a child.
        EXPECT_FLOAT_EQ(dim->Size.x, w.display);
        EXPECT_LT(dim->RootWindow->BeginOrderWithinContext, panel->RootWindow->BeginOrderWithinContext);
    }
}

// Finds the picture by its texture in the panel's draw commands, then checks its place, its file
// and its proportions, for the living and the dead case.
TEST_F(LeaveDialog, PictureOfTheCaseFillsTheRightColumn) {
    struct Picture {
        bool dead;
        const char* file;
    };
    for (const Picture& picture : {Picture{false, "verlassenimg.webp"}, Picture{true, "tod.webp"}}) {
        screen->dead = picture.dead;
        // An emptied cache makes each round load its picture anew, so the wait below covers the
        // time before it is there.
        clearTextureCache();
        testing_support::fakeTexturesMade = 0;
        // The picture is decoded off the main thread; it shows once it is in.
        std::optional<DialogRect> drawn;
        ImTextureID drawnId = nullptr;
        ASSERT_TRUE(arena_test::waitFor(
            [&] { return drawn.has_value(); },
            [&] {
                dialogFrame();
                const ImGuiWindow* panel = ImGui::FindWindowByName("##leave");
                for (const ImDrawCmd& cmd : panel->DrawList->CmdBuffer) {
                    // Only commands with a texture id from 0x1000 up are taken as the picture.
                    // Empty commands are skipped, as they would leave the box inside out.
                    if (reinterpret_cast<intptr_t>(cmd.TextureId) < 0x1000 || cmd.ElemCount == 0) continue;
                    DialogRect box;
                    const ImDrawIdx* idx = panel->DrawList->IdxBuffer.Data + cmd.IdxOffset;
                    // A command covers ElemCount indices from its offset. The box around their
                    // vertices is the picture's rectangle on the display.
                    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                        const ImVec2 p = panel->DrawList->VtxBuffer[idx[i]].pos;
                        box.min = ImVec2(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
                        box.max = ImVec2(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
                    }
                    // Having a box ends the wait. Frames drawn before the decoding is done leave
                    // it empty, and the loop draws another.
                    drawn = box;
                    drawnId = cmd.TextureId;
                }
            }))
            << picture.file;
        // Right of the divider (108 px from the panel's inner edge), inside the panel.
        const ImGuiWindow* panel = ImGui::FindWindowByName("##leave");
        // The inner edge is 8 px inside the panel. For a 520 px panel on a 1920 px display it lies
        // at 1212, so the picture must stay between 1108 and 1208, with half a pixel of slack for
        // rounding.
        const float right = panel->Pos.x + panel->Size.x - 8.0f;
        EXPECT_GE(drawn->min.x, right - 108.0f + 4.0f - 0.5f) << picture.file;
        EXPECT_LE(drawn->max.x, right - 4.0f + 0.5f) << picture.file;
        // The lowest 52 px of the panel belong to the bottom bar and must stay free of the
        // picture.
        EXPECT_LE(drawn->max.y, panel->Pos.y + panel->Size.y - 52.0f) << picture.file;
        // The case's own picture, fitted at its proportions (96 x 160).
        EXPECT_EQ(drawnId, loadTexture(assetPath(std::string("assets/images/") + picture.file)).id) << picture.file;
        // 96 / 160 is 0.6. A picture stretched to fill the column would miss this ratio.
        EXPECT_NEAR((drawn->max.x - drawn->min.x) / (drawn->max.y - drawn->min.y), 0.6f, 0.02f) << picture.file;
    }
}

}  // namespace
