// The side panel (minimap, side menu, trophy box), the users window and the
// vendor window, headless: what is drawn where, and what the clicks change.
#include "arena/core/ArenaScreen.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/HudTestSupport.h"
#include "tests/standin/ArenaReactions.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace side_test {

using testing_support::RecordedText;
using testing_support::TextRecorder;

// ImGui keeps a window it has seen even when it is no longer submitted, so finding it is not
// enough; Active tells whether the last frame drew it.
bool windowActive(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active;
}

// Vertices of one colour in a window's draw list, each with the clip
// rectangle of the command that draws it.
struct ClippedVertex {
    // In display pixels, as is the clip rectangle, whose x and y are the upper left corner and z
    // and w the lower right.
    ImVec2 pos;
    ImVec4 clip;
};

// Reads the draw list of the last frame, so call it after drawing. It walks the indices and not
// the vertex buffer, because only the command that uses a vertex knows its clip rectangle. A
// vertex shared by several triangles therefore appears several times. An unknown window gives an
// empty list.
std::vector<ClippedVertex> verticesOf(const char* window, ImU32 colour) {
    std::vector<ClippedVertex> out;
    const ImGuiWindow* host = ImGui::FindWindowByName(window);
    if (host == nullptr) return out;
    const ImDrawList* dl = host->DrawList;
    unsigned int firstIndex = 0;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
            // Indices are relative to the command's vertex offset; without adding it, lists with
            // several vertex blocks would yield the wrong points.
            const ImDrawVert& v = dl->VtxBuffer[static_cast<int>(cmd.VtxOffset + dl->IdxBuffer[static_cast<int>(firstIndex + i)])];
            // Only the exact colour counts. The transparent rim that ImGui adds for smooth edges
            // has another alpha and stays out.
            if (v.col == colour) out.push_back({v.pos, cmd.ClipRect});
        }
        // Commands lie one after the other in the index buffer, so the next one starts where this
        // one's elements end.
        firstIndex += cmd.ElemCount;
    }
    return out;
}

// The centre of the vertex box of one colour; false when there is none.
bool centreOf(const std::vector<ClippedVertex>& vertices, ImVec2& centre) {
    // The output is left untouched when there are no vertices.
    if (vertices.empty()) return false;
    // The box starts inside out, so the first vertex sets all four sides.
    ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
    for (const ClippedVertex& v : vertices) {
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
    }
    centre = ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    return true;
}

// Points on the border count as inside.
bool insideClip(const ClippedVertex& v) {
    return v.pos.x >= v.clip.x && v.pos.x <= v.clip.z && v.pos.y >= v.clip.y && v.pos.y <= v.clip.w;
}

// Colours are alpha, blue, green, red from the top byte: red FF with green and blue 30.
constexpr ImU32 kCreatureRed = 0xFF3030FF;
// Red B0, green 7A, blue 3A.
constexpr ImU32 kCrateBrown = 0xFF3A7AB0;

// Draws the whole HUD and reads the result from two sources: the texts the kit recorded, and the
// vertices ImGui collected for a window. The tests set the screen's fields by hand, mostly without
// the server, then look at the next frame.
class SidePanel : public arena_test::ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        enter(7);
    }
    void TearDown() override {
        // A test may have left the display only 400 pixels high, so it is put back before the base
        // tears down.
        ImGui::GetIO().DisplaySize = ImVec2(1920.0f, 1080.0f);
        ArenaFixture::TearDown();
    }
    std::function<void()> hud() {
        return [this] { screen->drawHud(); };
    }
    void hudFrame() { ui.frame(hud()); }
    // Clicks the middle of a text the kit drew in the last frame.
    bool clickText(const std::string& text) {
        TextRecorder texts;
        hudFrame();
        const RecordedText* at = texts.find(text);
        if (at == nullptr) return false;
        // Copied before the click, which draws further frames while the recorder is still
        // collecting.
        const ImVec2 centre = at->centre();
        ui.click(centre, hud());
        // Takes the mouse away, so the next frame is drawn with nothing hovered.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return true;
    }
};

// A world of -75 to 75 is spread over a map 112 pixels wide, times the scale. x 0 gives 75 / 150,
// so 4 + 56 = 60; x 80 gives 155 / 150, so about 119.7, which is beyond the right edge at 116.
TEST_F(SidePanel, MinimapPlacesClipsAndHidesMarkers) {
    ArenaScreen& s = *screen;
    const float sc = uiScale();
    // The map area: the window 2..118 x 44..160, inset by 2.
    const ImVec2 a0(4.0f * sc, 46.0f * sc);
    const ImVec2 a1(116.0f * sc, 158.0f * sc);
    // "drawn" asks whether the marker is submitted at all, "inside" whether some of it falls
    // within the clip rectangle. A marker can be drawn and still be invisible.
    struct Case {
        const char* what;
        float x;
        float z;
        double hp;
        double max;
        bool streamedOut;
        bool drawn;
        bool inside;
        float expectX;  // fraction of the area's width
    };
    // A creature at 0 of 10 is dead and hidden, but 0 of 0 only means that no maximum is known, so
    // it stays on the map.
    const Case cases[] = {
        {"on the left edge", -75.0f, 0.0f, 10.0, 10.0, false, true, true, 0.0f},
        {"in the middle", 0.0f, 0.0f, 10.0, 10.0, false, true, true, 0.5f},
        {"past the right edge", 80.0f, 0.0f, 10.0, 10.0, false, true, false, 155.0f / 150.0f},
        {"dead", 0.0f, 0.0f, 0.0, 10.0, false, false, false, 0.0f},
        {"without a maximum", 0.0f, 0.0f, 0.0, 0.0, false, true, true, 0.5f},
        {"streamed out", 0.0f, 0.0f, 10.0, 10.0, true, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves only this case's creature, so all red vertices belong to one marker.
        s.world.enemies.clear();
        Enemy e;
        e.id = 1;
        e.x = c.x;
        e.z = c.z;
        e.hp = c.hp;
        e.max = c.max;
        e.streamedOut = c.streamedOut;
        s.world.enemies[1] = e;
        hudFrame();
        const std::vector<ClippedVertex> red = verticesOf("##hud-map", kCreatureRed);
        ImVec2 centre;
        // Also fills the centre for the checks below, which need a drawn marker.
        ASSERT_EQ(centreOf(red, centre), c.drawn);
        if (!c.drawn) continue;
        EXPECT_NEAR(centre.x, a0.x + c.expectX * (a1.x - a0.x), 0.01f);
        // Every case has z 0, which is the middle of the map's height.
        EXPECT_NEAR(centre.y, (a0.y + a1.y) * 0.5f, 0.01f);
        for (const ClippedVertex& v : red) {
            // Clipped to the area, not to the window.
            EXPECT_NEAR(v.clip.x, a0.x, 0.01f);
            EXPECT_NEAR(v.clip.z, a1.x, 0.01f);
        }
        // For x 80 the centre lies about 3.7 scaled pixels past the clip edge, and no vertex of
        // the marker may reach back over it.
        const bool anyInside = std::any_of(red.begin(), red.end(), insideClip);
        EXPECT_EQ(anyInside, c.inside);
    }
}

// Crates follow the same rule as creatures: 0 of 50 is gone, 0 of 0 stays.
TEST_F(SidePanel, DestroyedCrateLeavesTheMapAndOneWithoutMaximumStays) {
    ArenaScreen& s = *screen;
    Crate broken;
    broken.id = 1;
    broken.x = -30.0f;
    broken.hp = 0.0;
    broken.max = 50.0;
    Crate unbounded;
    unbounded.id = 2;
    unbounded.x = 30.0f;
    unbounded.hp = 0.0;
    unbounded.max = 0.0;
    s.world.crates[1] = broken;
    hudFrame();
    EXPECT_TRUE(verticesOf("##hud-map", kCrateBrown).empty()) << "a crate at protection 0 of 50 is gone";
    // The broken crate stays in the world. Were it drawn too, the centre of all brown vertices
    // would fall midway between x -30 and 30, at 60 scaled pixels, instead of the 82.4 expected
    // for x 30 alone.
    s.world.crates[2] = unbounded;
    hudFrame();
    ImVec2 centre;
    ASSERT_TRUE(centreOf(verticesOf("##hud-map", kCrateBrown), centre));
    const float sc = uiScale();
    EXPECT_NEAR(centre.x, 4.0f * sc + 105.0f / 150.0f * 112.0f * sc, 0.01f) << "only the crate at x 30 is drawn";
}

// An open hole and the player share the same green, so the two are never shown at once here: the
// holes are closed again before the player spawns.
TEST_F(SidePanel, HolesFollowTheOpenFlagAndThePlayerShowsOnceSpawned) {
    ArenaScreen& s = *screen;
    DecorObject hole;
    hole.isHole = true;
    hole.x = 10.0f;
    hole.z = -10.0f;
    s.decor.push_back(hole);
    constexpr ImU32 kGreen = 0xFF55DD33;
    constexpr ImU32 kGrey = 0xFF777777;
    s.spawned = false;
    s.holesOpen = false;
    hudFrame();
    EXPECT_FALSE(verticesOf("##hud-map", kGrey).empty());
    EXPECT_TRUE(verticesOf("##hud-map", kGreen).empty()) << "no open hole, no player yet";
    s.holesOpen = true;
    hudFrame();
    EXPECT_TRUE(verticesOf("##hud-map", kGrey).empty());
    EXPECT_FALSE(verticesOf("##hud-map", kGreen).empty());
    s.holesOpen = false;
    s.spawned = true;
    // The lower left corner of the map: x -75 falls on the left edge at 4, and z 75 on the bottom
    // edge at 158, since z grows downward.
    s.playerX = -75.0f;
    s.playerZ = 75.0f;
    hudFrame();
    ImVec2 centre;
    ASSERT_TRUE(centreOf(verticesOf("##hud-map", kGreen), centre)) << "the spawned player is a green disc";
    const float sc = uiScale();
    EXPECT_NEAR(centre.x, 4.0f * sc, 0.01f);
    EXPECT_NEAR(centre.y, 158.0f * sc, 0.01f);
}

// Hiding takes away the map and all rows but the first, which changes its label so that the same
// row brings everything back.
TEST_F(SidePanel, HidingTheHudShrinksTheMenuToItsFirstRow) {
    ArenaScreen& s = *screen;
    app.session.arenaTotals.teeth = 4;
    app.session.arenaTotals.pigNoses = 17;
    const float sc = uiScale();
    {
        TextRecorder texts;
        hudFrame();
        EXPECT_TRUE(windowActive("##hud-map"));
        const ImGuiWindow* side = ImGui::FindWindowByName("##hud-side");
        ASSERT_NE(side, nullptr);
        // Starts 2 scaled pixels below the map window, which ends at 160.
        EXPECT_NEAR(side->Pos.y, 162.0f * sc, 0.01f);
        // Three rows of 21 and a trophy box of 42 make 105 scaled pixels.
        EXPECT_NEAR(side->Size.y, 3.0f * 21.0f * sc + 42.0f * sc, 0.01f);
        for (const char* row : {"AUSBLENDEN", "Arena-Auswahl", "HÄNDLER", "AKTUELL"}) EXPECT_TRUE(texts.shows(row)) << row;
        // Each count is drawn as a shadow, then in its own colour.
        const auto count = [&](const char* text) -> const RecordedText* {
            for (const RecordedText* t : texts.all(text))
                if (t->colour == 0xFFC0E0F0u) return t;
            // Null when the number was drawn in no such colour, which the asserts below report.
            return nullptr;
        };
        const RecordedText* teeth = count("4");
        const RecordedText* noses = count("17");
        ASSERT_NE(teeth, nullptr);
        ASSERT_NE(noses, nullptr);
        EXPECT_LT(teeth->min.y, noses->min.y) << "teeth above the pig's noses";
    }
    ASSERT_TRUE(clickText("AUSBLENDEN"));
    EXPECT_TRUE(s.hudHidden);
    {
        TextRecorder texts;
        hudFrame();
        // The window still exists in ImGui, so the test asks whether it was drawn and not whether
        // it can be found.
        EXPECT_FALSE(windowActive("##hud-map"));
        const ImGuiWindow* side = ImGui::FindWindowByName("##hud-side");
        // With the map gone the remaining row moves up to where the map area began.
        EXPECT_NEAR(side->Pos.y, 46.0f * sc, 0.01f);
        EXPECT_NEAR(side->Size.y, 21.0f * sc, 0.01f);
        EXPECT_TRUE(texts.shows("EINBLENDEN"));
        for (const char* gone : {"Arena-Auswahl", "HÄNDLER", "AKTUELL", "17"}) EXPECT_FALSE(texts.shows(gone)) << gone;
    }
    ASSERT_TRUE(clickText("EINBLENDEN"));
    EXPECT_FALSE(s.hudHidden);
    // One more frame under the changed flag, so that Active describes the HUD after the click.
    hudFrame();
    EXPECT_TRUE(windowActive("##hud-map"));
}

// The message is set again before each click, because both opening and closing must clear it.
TEST_F(SidePanel, VendorRowTogglesTheWindowAndClearsAnOldPurchaseMessage) {
    ArenaScreen& s = *screen;
    for (const bool open : {true, false}) {
        s.vendorStatus = "Gekauft.";
        ASSERT_TRUE(clickText("HÄNDLER"));
        EXPECT_EQ(s.vendorOpen, open);
        EXPECT_TRUE(s.vendorStatus.empty());
    }
}

TEST_F(SidePanel, UsersWindowShowsLoadingAboveTheOldListUntilTheNewOneArrives) {
    ArenaScreen& s = *screen;
    s.usersOpen = true;
    s.onlineUsersReceived = false;
    // Bob's colour is a word and his league is empty, to reach both fallbacks.
    s.onlineUsers = {{"Anna", "#FF0000", "Gold"}, {"Bob", "rot", ""}};
    {
        TextRecorder texts;
        hudFrame();
        const RecordedText* loading = texts.find("Lade ...");
        const RecordedText* anna = texts.find("Anna");
        ASSERT_NE(loading, nullptr);
        ASSERT_NE(anna, nullptr);
        EXPECT_LT(loading->max.y, anna->min.y + 1.0f) << "the loading line sits above the held list";
        // The web order red, green, blue is turned round for ImGui: #FF0000 becomes 0xFF0000FF
        // with red in the lowest byte.
        EXPECT_EQ(anna->colour, 0xFF0000FFu) << "#FF0000 is red";
        const RecordedText* bob = texts.find("Bob");
        ASSERT_NE(bob, nullptr);
        EXPECT_EQ(bob->colour, 0xFFD8E8F0u) << "a colour that is no #RRGGBB falls back";
        const RecordedText* league = texts.find("(Gold)");
        ASSERT_NE(league, nullptr);
        EXPECT_EQ(league->colour, 0xFF6080A0u);
        // The league stands on the same row as the name.
        EXPECT_NEAR(league->min.y, anna->min.y, 0.5f);
        EXPECT_EQ(texts.find("()"), nullptr) << "no brackets for an empty label";
    }
    s.onlineUsersReceived = true;
    {
        TextRecorder texts;
        hudFrame();
        EXPECT_EQ(texts.find("Lade ..."), nullptr);
        EXPECT_NE(texts.find("Anna"), nullptr);
    }
    // An empty list gets its own line only once an answer has arrived; before that the window says
    // it is loading.
    s.onlineUsers.clear();
    {
        TextRecorder texts;
        hudFrame();
        EXPECT_NE(texts.find("Keine Spieler online."), nullptr);
    }
}

// The blocked set holds "anna" while the list shows "Anna". The button changes to FREIGEBEN only
// if the lookup lower-cases the name too, and the second click must remove that same entry.
TEST_F(SidePanel, BlockButtonAddsTheLowerCasedNameAndUnblockRemovesIt) {
    ArenaScreen& s = *screen;
    s.usersOpen = true;
    s.onlineUsersReceived = true;
    s.onlineUsers = {{"Anna", "", ""}};
    app.session.blockedUsers.clear();
    ASSERT_TRUE(clickText("BLOCK"));
    EXPECT_EQ(app.session.blockedUsers, std::set<std::string>{"anna"});
    {
        TextRecorder texts;
        hudFrame();
        EXPECT_NE(texts.find("FREIGEBEN"), nullptr);
        EXPECT_EQ(texts.find("BLOCK"), nullptr);
    }
    ASSERT_TRUE(clickText("FREIGEBEN"));
    EXPECT_TRUE(app.session.blockedUsers.empty());
}

TEST_F(SidePanel, UsersListDrawsOnlyTheRowsInView) {
    ArenaScreen& s = *screen;
    s.usersOpen = true;
    s.onlineUsersReceived = true;
    // Far more rows than fit, so drawing them all would be noticed.
    for (int i = 0; i < 300; ++i) s.onlineUsers.push_back({"Spieler" + std::to_string(i), "", ""});
    std::size_t drawnNames = 0;
    {
        TextRecorder texts;
        hudFrame();
        ASSERT_NE(texts.find("Spieler0"), nullptr);
        EXPECT_EQ(texts.find("Spieler299"), nullptr);
        for (const RecordedText& t : texts.texts())
            if (t.text.rfind("Spieler", 0) == 0) ++drawnNames;
    }
    EXPECT_LT(drawnNames, 40u) << "a window of at most 380 pixels holds about 16 rows";
    // Scrolled to the end, the last rows are drawn and the first are not.
    ImGuiWindow* users = ImGui::FindWindowByName("##users");
    ASSERT_NE(users, nullptr);
    // The scrolling list is a child window with a generated name, so it is found through its
    // parent.
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == users) list = w;
    ASSERT_NE(list, nullptr);
    // The wheel goes to the window under the mouse, so the mouse has to rest on the list.
    ImGui::GetIO().MousePos = ImVec2(list->Pos.x + list->Size.x * 0.3f, list->Pos.y + list->Size.y * 0.5f);
    // ImGui clears the wheel at the end of each frame: it is given again before every frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        // Negative values scroll down.
        ImGui::GetIO().MouseWheel = -20.0f;
        hudFrame();
        // The first condition matters when nothing can scroll: 0 >= 0 alone would count as the
        // end.
        reached = list->Scroll.y > 0.0f && list->Scroll.y >= list->ScrollMax.y;
    }
    ASSERT_TRUE(reached) << "the list scrolls to its end";
    TextRecorder texts;
    hudFrame();
    EXPECT_TRUE(texts.shows("Spieler299"));
    EXPECT_EQ(texts.find("Spieler0"), nullptr);
    const RecordedText* last = texts.find("Spieler299");
    const RecordedText* before = texts.find("Spieler298");
    ASSERT_NE(before, nullptr);
    // Rows outside the view are skipped but still take up their height. The last two must lie one
    // row of 19 scaled pixels plus ImGui's item spacing apart.
    EXPECT_NEAR(last->min.y - before->min.y, 19.0f * uiScale() + ImGui::GetStyle().ItemSpacing.y, 0.01f)
        << "clipped rows keep the pitch of the drawn ones";
}

// The height is 84 plus 34 per offer in scaled pixels, with room for at least one row: 0 and 1
// offers both give 118, and 10 give 424.
TEST_F(SidePanel, VendorHeightFollowsTheOffersAndAShortDisplayStartsAtFifty) {
    ArenaScreen& s = *screen;
    s.vendorOpen = true;
    const float sc = uiScale();
    struct Case {
        std::size_t offers;
        float displayHeight;
        float height;
        float top;
    };
    // The window is centred while it fits. At scale 1, a display 400 high would put the top at
    // (400 - 424) / 2 = -12, so it starts at 50 instead.
    const Case cases[] = {
        {0, 1080.0f, 118.0f * sc, (1080.0f - 118.0f * sc) * 0.5f},
        {1, 1080.0f, 118.0f * sc, (1080.0f - 118.0f * sc) * 0.5f},
        {10, 1080.0f, 424.0f * sc, (1080.0f - 424.0f * sc) * 0.5f},
        {10, 400.0f, 424.0f * sc, 50.0f * sc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offers) + " offers on a display " + std::to_string(c.displayHeight) + " high");
        s.vendorOffers.assign(c.offers, VendorOffer{"o", "Zinn-Staub", "", "", "10 Gold", "gold"});
        // Stays changed after the loop; the fixture's tear-down restores it.
        ImGui::GetIO().DisplaySize = ImVec2(1920.0f, c.displayHeight);
        hudFrame();
        const ImGuiWindow* vendor = ImGui::FindWindowByName("##vendor");
        ASSERT_NE(vendor, nullptr);
        EXPECT_NEAR(vendor->Size.y, c.height, 0.01f);
        EXPECT_NEAR(vendor->Pos.y, c.top, 0.01f);
    }
    // The last case is still on screen here: the height is not cut to the display.
    EXPECT_GT(ImGui::FindWindowByName("##vendor")->Pos.y + 424.0f * sc, 400.0f) << "it runs past the bottom";
}

TEST_F(SidePanel, VendorRowsShowTitlePriceAndTheNoOfferLine) {
    ArenaScreen& s = *screen;
    s.vendorOpen = true;
    // An empty list reads as loading until the HUD data has been applied, and as no offers after
    // that.
    for (const bool applied : {false, true}) {
        s.hudApplied = applied;
        TextRecorder texts;
        hudFrame();
        EXPECT_NE(texts.find(applied ? "Keine Angebote." : "Lade ..."), nullptr);
    }
    s.vendorOffers = {{"a", "Zinn-Staub", "x3", "", "120 Gold", "gold"}, {"b", "Heiltrank", "", "", "5 Silber", "silver"}};
    s.vendorStatus = "Kauf fehlgeschlagen";
    s.vendorStatusColour = 0xFF6B6BFF;
    TextRecorder texts;
    hudFrame();
    EXPECT_EQ(texts.find("Keine Angebote."), nullptr);
    // The amount follows the title after two spaces; an offer without one shows the bare title.
    const RecordedText* first = texts.find("Zinn-Staub  x3");
    const RecordedText* second = texts.find("Heiltrank");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->min.y - first->min.y, 34.0f * uiScale(), 0.01f);
    // The last copy carries the real colour, as the shadow is drawn before it. The currency
    // chooses it: gold or light grey.
    const RecordedText* gold = texts.all("120 Gold").back();
    const RecordedText* silver = texts.all("5 Silber").back();
    EXPECT_EQ(gold->colour, 0xFF00D7FFu);
    EXPECT_EQ(silver->colour, 0xFFD0D0D0u);
    // One button per offer.
    EXPECT_EQ(texts.all("KAUFEN").size(), 2u);
    const RecordedText* status = texts.all("Kauf fehlgeschlagen").back();
    EXPECT_EQ(status->colour, 0xFF6B6BFFu);
}

TEST_F(SidePanel, BuyButtonCallsThePurchaseOnlyWhileNoneIsInFlight) {
    ArenaScreen& s = *screen;
    s.vendorOpen = true;
    s.vendorOffers = {{"a", "Zinn-Staub", "", "", "120 Gold", "gold"}};
    // The purchase's first step empties the foot line: a visible trace of the call.
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "a purchase in flight" : "none in flight");
        // The button is drawn in both cases, so the click lands either way. With a purchase
        // pending the text "alt" must survive; without one it is emptied.
        s.vendorBuyPending = pending;
        s.vendorStatus = "alt";
        ASSERT_TRUE(clickText("KAUFEN"));
        EXPECT_EQ(s.vendorStatus.empty(), !pending);
    }
}

TEST_F(SidePanel, CloseCrossesCloseTheirWindows) {
    ArenaScreen& s = *screen;
    s.usersOpen = true;
    s.vendorOpen = true;
    // Both windows are drawn directly and not through the HUD, which would show the two together.
    const ImVec2 display(1920.0f, 1080.0f);
    // One window at a time: they overlap in the middle of the display.
    ASSERT_TRUE(arena_test::clickInWindow(ui, "##users", "##usersx", [&] { s.drawUsers(nullptr, display); }));
    EXPECT_FALSE(s.usersOpen);
    ASSERT_TRUE(arena_test::clickInWindow(ui, "##vendor", "##vendorx", [&] { s.drawVendor(nullptr, display); }));
    EXPECT_FALSE(s.vendorOpen);
}

// Names, labels and prices come from servers: shown as they are, never read
// as formats, and a huge one is cut by the kit instead of overflowing a draw call.
TEST_F(SidePanel, ServerTextsAreShownLiterallyAndBounded) {
    ArenaScreen& s = *screen;
    s.usersOpen = true;
    s.onlineUsersReceived = true;
    // 200 KiB in a single name.
    const std::string huge(200 * 1024, 'W');
    // Read as a format, these would fetch arguments that do not exist, and %n would even write to
    // memory. The league must come out as "(%d)", brackets added and nothing else changed.
    s.onlineUsers = {{"%s%n%x", "", "%d"}, {huge, "", ""}};
    s.vendorOpen = true;
    s.vendorOffers = {{"a", "%s Staub", "%n", "", "%x Gold", "gold"}};
    s.vendorStatus = "%s%s%s";
    TextRecorder texts;
    hudFrame();
    for (const char* literal : {"%s%n%x", "(%d)", "%s Staub  %n", "%x Gold", "%s%s%s"})
        EXPECT_NE(texts.find(literal), nullptr) << literal;
    // Makes sure the loop met the long name at all; otherwise its size check could pass without
    // having run.
    bool hugeSeen = false;
    for (const RecordedText& t : texts.texts())
        if (t.text.rfind("WWWW", 0) == 0) {
            hugeSeen = true;
            EXPECT_LE(t.text.size(), kMaxShownTextBytes + 8) << "the kit caps what it draws";
        }
    EXPECT_TRUE(hugeSeen);
}

// The arena stand-in answers get_users; the list arrives over the link and is drawn.
TEST_F(SidePanel, PlayersOnlineFromTheArenaServerReachTheUsersWindow) {
    // Shared with the server's handler: the screen's last texts reach it in the
    // tear-down, after this body's locals are gone.
    auto reactions = std::make_shared<standin::ArenaReactions>();
    // One user has a colour and a league, the other has both empty and a name with spaces.
    reactions->setUsers(R"([{"name":"Anna","name_color":"#FF4040","league_label":"Gold"},)"
                       R"({"name":"Bob Der Zweite","name_color":"","league_label":""}])");
    arenaServer.onText([reactions](int, const std::string& text) { return reactions->react(text); });
    // Entered again after the set-up's visit, now that the server's handler is in place to answer.
    enter(7);
    ASSERT_NE(upgradedConnection(), 0);
    // The request further down needs a connection that has joined.
    ASSERT_TRUE(framesUntil([&] { return screen->joined; }));
    ArenaScreen& s = *screen;
    s.usersOpen = true;
    // Reset so that the loading line shows, and so that the wait below ends on a new answer and
    // not on an earlier flag.
    s.onlineUsersReceived = false;
    {
        TextRecorder texts;
        frame();
        EXPECT_TRUE(texts.shows("Lade ..."));
    }
    ASSERT_TRUE(s.socket.send({{"t", "get_users"}}));
    // Keeps drawing frames until the answer has come over the socket and been applied.
    ASSERT_TRUE(framesUntil([&] { return s.onlineUsersReceived; })) << "no users_list within the deadline";
    TextRecorder texts;
    frame();
    EXPECT_FALSE(texts.shows("Lade ..."));
    const RecordedText* anna = texts.find("Anna");
    ASSERT_NE(anna, nullptr);
    // #FF4040 from the server, turned round into ImGui's byte order.
    EXPECT_EQ(anna->colour, 0xFF4040FFu);
    EXPECT_TRUE(texts.shows("(Gold)"));
    EXPECT_TRUE(texts.shows("Bob Der Zweite"));
    // One button for each of the two users, neither of them blocked.
    EXPECT_EQ(texts.all("BLOCK").size(), 2u);
}

}  // namespace side_test
