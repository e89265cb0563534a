// The arena editor drawn in the page harness against the stand-in: map input,
// placing, header buttons, dialogs, premium box and side panel.
#include "pages/profile/ArenaEditorPage.h"

#include "tests/pages/EditorFixture.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/LogCapture.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using editor_test::EditorPageTest;
using nlohmann::json;

// A quarter turn in radians, which two presses of Q add up to, at 45 degrees each.
constexpr double kHalfPi = 1.5707963267948966;

class EditorDraw : public EditorPageTest {
protected:
    // The ground point's pixel, hovered for a frame first so the press lands on the map.
    void clickGround(float x, float z) {
        // Tests change pan and zoom directly, so a frame is drawn before the ground point is
        // turned into a pixel.
        frame();
        const ImVec2 p = screenOf(x, z);
        ui.hover(p, drawer);
        ui.click(p, drawer);
    }
    // The file names in list order, which shows both what was deleted and which index the
    // remaining objects now have. An object without a file gives an empty name.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const json& o : page.objects) out.push_back(o.value("file", ""));
        return out;
    }
    // The stand-in's editor_handler.php answers with this arena until the page has it.
    void openWithArena(const json& arena) {
        server.routes->replaceHandler(standin::Reply{200, json{{"success", true}, {"arena", arena}}.dump(), "application/json", {}, {}, -1});
        openLoaded();
        server.routes->replaceHandler(std::nullopt);
    }
};

// Vertices of the last frame whose position is not finite.
int nonFiniteVertices() {
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += std::isfinite(v.pos.x) && std::isfinite(v.pos.y) ? 0 : 1;
    return n;
}

// Vertices of the last frame in the icons' direction-line yellow within a box
// (models never get ready here, so every object drawn shows as its icon and line).
int lineVertices(ImVec2 min, ImVec2 max) {
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    // Each comparison adds 0 or 1. The colour must match exactly, and the box's edges belong to
    // it.
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            n += v.col == rgbColor(0xFFD700) && v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y;
    return n;
}
// The box is 48 pixels wide and high around the point, so objects tested with it have to lie
// further apart than that on the screen.
int lineVerticesNear(ImVec2 p) { return lineVertices(ImVec2(p.x - 24.0f, p.y - 24.0f), ImVec2(p.x + 24.0f, p.y + 24.0f)); }

// The page keeps the contract every page has with its host.
TEST(EditorContract, DrawsAtItsOriginAndReportsItsHeight) {
    editor_test::BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    // The page is drawn without open(), so no reply is needed to meet the contract.
    ArenaEditorPage editor(app, [](const std::string&) {});
    testing_support::HeadlessImGui ui;
    // Away from the host window's corner, so a page that drew at the window's own position instead
    // of the given origin would fail.
    const ImVec2 origin(137.0f, 91.0f);
    float height = 0.0f;
    ImVec2 itemMin;
    ui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(800.0f, 600.0f));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        height = editor.draw(origin, 500.0f);
        // Read directly after draw(), before another item replaces it: the page's last item has to
        // begin at the origin.
        itemMin = ImGui::GetItemRectMin();
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(itemMin.x, origin.x);
    EXPECT_FLOAT_EQ(itemMin.y, origin.y);
    // At least 560 units, else the display below the origin.
    EXPECT_FLOAT_EQ(height, std::max(ImGui::GetIO().DisplaySize.y - origin.y, 560.0f));
}

TEST_F(EditorDraw, LoadingThenTheArena) {
    server.routes->hold(true);
    page.open();
    // Held replies still reach the log, so the request is known to be out while the page shows its
    // loading text.
    ASSERT_TRUE(until([&] { return server.log().size() == 1; }));
    frame();
    EXPECT_TRUE(ui.shows("Editor wird geladen …")) << ui.dump();
    EXPECT_TRUE(ui.shows("VERLASSEN"));
    EXPECT_FALSE(ui.shows("SPEICHERN"));
    server.routes->hold(false);
    ASSERT_TRUE(until([&] { return page.loaded && !page.request; }));
    frame();
    EXPECT_FALSE(ui.shows("Editor wird geladen …"));
    // The arena is asked for only after the access reply.
    EXPECT_EQ(server.log(), (std::vector<std::string>{"GET access", "GET arena"}));
    EXPECT_TRUE(ui.findContaining("VELMORA - ARENA-EDITOR  —  Premium aktiv bis 31.01.2027")) << ui.dump();
}

TEST_F(EditorDraw, WheelZoomsByItsDirectionOnly) {
    openLoaded();
    const ImVec2 centre = screenOf(0.0f, 0.0f);
    // Each step multiplies the zoom by 1.12, and 1.12 to the fourth is 1.5735.
    for (int i = 0; i < 4; ++i) ui.wheel(centre, 1.0f, drawer);
    EXPECT_NEAR(page.zoom, 1.5735f, 1e-4f);
    for (int i = 0; i < 20; ++i) ui.wheel(centre, 3.0f, drawer);
    EXPECT_FLOAT_EQ(page.zoom, 4.0f);
    // Thirty steps of 1.12 lead from 4 to below the lower limit of 0.25. If the amount of -0.25
    // counted, they would be worth only 7.5 steps and the zoom would stay above 1, so reaching the
    // limit shows that only the direction matters.
    for (int i = 0; i < 30; ++i) ui.wheel(centre, -0.25f, drawer);
    EXPECT_FLOAT_EQ(page.zoom, 0.25f);
    // Over the side panel, and with a dialog open, the wheel leaves the view alone.
    page.zoom = 1.0f;
    // A point 100 units above the page's lower edge lies in the side panel, not on the map.
    ui.wheel(ImVec2(ui.origin().x + 100.0f, ui.origin().y + ui.lastHeight() - 100.0f), 1.0f, drawer);
    EXPECT_FLOAT_EQ(page.zoom, 1.0f);
    page.confirmReset = true;
    ui.wheel(centre, 1.0f, drawer);
    EXPECT_FLOAT_EQ(page.zoom, 1.0f);
    // The host has not scrolled either, so the page kept the wheel for itself in each of these
    // cases.
    EXPECT_FLOAT_EQ(ui.scrollY(), 0.0f);
}

TEST_F(EditorDraw, ShortRightDragDeletesLongerOnePans) {
    openLoaded();
    ASSERT_EQ(files(), (std::vector<std::string>{"saeule.glb", "stein.glb"}));
    // The second object is selected and the first one deleted, so the same object must be found at
    // index 0 afterwards.
    page.selectedObject = 1;
    // 3 pixels: a click, the nearest object goes, the selection follows its object.
    const ImVec2 p = screenOf(-10.0f, 6.0f);
    ui.rightDrag(p, ImVec2(p.x + 3.0f, p.y), drawer);
    EXPECT_EQ(files(), std::vector<std::string>{"stein.glb"});
    EXPECT_EQ(page.selectedObject, 0);
    EXPECT_FLOAT_EQ(page.panX, 0.0f);
    // 5 pixels: a pan, nothing deleted.
    const MapView before = view();
    const ImVec2 q = screenOf(12.5f, -8.0f);
    ui.rightDrag(q, ImVec2(q.x + 5.0f, q.y - 5.0f), drawer);
    EXPECT_EQ(files(), std::vector<std::string>{"stein.glb"});
    // The map shows 2 * halfWidth ground units across its width in pixels, so five pixels shift
    // the view by 5 / width of that. Depth and height work the same way.
    EXPECT_NEAR(page.panX, -2.0f * before.halfWidth * 5.0f / before.width, 1e-4f);
    EXPECT_NEAR(page.panZ, -2.0f * before.halfDepth * 5.0f / before.height, 1e-4f);
    // Empty ground: nothing within 4 units, nothing deleted.
    const ImVec2 empty = screenOf(page.panX - 15.0f, page.panZ + 15.0f);
    ui.rightClick(empty, drawer);
    EXPECT_EQ(files(), std::vector<std::string>{"stein.glb"});
}

TEST_F(EditorDraw, ArrowsAndPanButtonsMoveTheViewWithinBounds) {
    openLoaded();
    // An arrow key moves the view by 10 units, and by 30 with Shift, so the second press to the
    // right leads from 10 to 40.
    ui.pressKey(ImGuiKey_RightArrow, drawer);
    EXPECT_FLOAT_EQ(page.panX, 10.0f);
    ui.holdShift(true);
    ui.pressKey(ImGuiKey_RightArrow, drawer);
    ui.pressKey(ImGuiKey_UpArrow, drawer);
    ui.holdShift(false);
    EXPECT_FLOAT_EQ(page.panX, 40.0f);
    EXPECT_FLOAT_EQ(page.panZ, -30.0f);
    ASSERT_TRUE(ui.clickText("←", drawer)) << ui.dump();
    EXPECT_FLOAT_EQ(page.panX, 30.0f);
    ASSERT_TRUE(ui.clickText("↑", drawer));
    ASSERT_TRUE(ui.clickText("↑", drawer));
    // Two steps of 10 from -30 would give -50; the view stops at its bound of -40.
    EXPECT_FLOAT_EQ(page.panZ, -40.0f);
}

TEST_F(EditorDraw, PlacingWithTheBrush) {
    openLoaded();
    // A tile, Q twice, and a click at ground (10.0, -4.98).
    ASSERT_TRUE(ui.clickText("Säule", drawer)) << ui.dump();
    ASSERT_EQ(page.selectedDeco, 0);
    ui.pressLetter('Q', drawer);
    ui.pressLetter('Q', drawer);
    EXPECT_NEAR(page.placeRotation, kHalfPi, 1e-12);
    clickGround(10.0f, -4.98f);
    ASSERT_EQ(page.objects.size(), 3u);
    // Positions snap to whole units, so the click at -4.98 is stored as -5. The rotation comes
    // from the two presses of Q and the scale from the brush.
    EXPECT_EQ(page.objects[2], (json{{"file", "saeule.glb"}, {"x", 10.0}, {"z", -5.0}, {"scale", 5.0}, {"rotation", kHalfPi}}));
    // Placing uses the brush up and resets its turn, so the next object needs a tile to be picked
    // again.
    EXPECT_EQ(page.selectedDeco, -1);
    EXPECT_EQ(page.placeRotation, 0.0);
    // Without a brush Q turns nothing and a click selects the nearest object.
    ui.pressLetter('Q', drawer);
    EXPECT_EQ(page.placeRotation, 0.0);
    // About 1.4 units from the object at (-10, 6), near enough to select it.
    clickGround(-9.0f, 5.0f);
    EXPECT_EQ(page.selectedObject, 0);
    // The nearest object, at (12.5, -8), is more than 7 units away, so the click clears the
    // selection.
    clickGround(15.0f, -15.0f);
    EXPECT_EQ(page.selectedObject, -1);

    struct Case {
        float x, z, panX, zoom;
        double placedX, placedZ;
    };
    // The first and last cases round to the nearest whole unit, also below zero: -12.6 becomes
    // -13. In the second the view is moved and zoomed out until x = 80.2 is visible, and the
    // placed object is held at 75.
    for (const Case& c : {Case{12.4f, -3.6f, 0.0f, 1.0f, 12.0, -4.0}, Case{80.2f, 5.0f, 40.0f, 0.25f, 75.0, 5.0},
                          Case{-12.6f, -7.6f, 0.0f, 1.0f, -13.0, -8.0}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        page.objects = json::array();
        page.panX = c.panX;
        page.zoom = c.zoom;
        page.selectedDeco = 2;
        // A scale that is no usable number does not prevent placing; the object gets 5.
        page.placeScaleText = "nan";
        clickGround(c.x, c.z);
        ASSERT_EQ(page.objects.size(), 1u);
        EXPECT_DOUBLE_EQ(page.objects[0]["x"].get<double>(), c.placedX);
        EXPECT_DOUBLE_EQ(page.objects[0]["z"].get<double>(), c.placedZ);
        EXPECT_DOUBLE_EQ(page.objects[0]["scale"].get<double>(), 5.0);
    }
}

TEST_F(EditorDraw, PlacingAtTheLimitShowsItAndPlacesNothing) {
    openLoaded();
    page.objects = json::array();
    // The row runs along z = 70 from x = -70 to -39, far from the click at the centre, so no
    // stored object can be hit by it.
    for (int i = 0; i < 32; ++i) page.objects.push_back(json{{"file", "fass.glb"}, {"x", -70 + i}, {"z", 70}});
    page.selectedDeco = 1;
    clickGround(0.0f, 0.0f);
    EXPECT_EQ(page.objects.size(), 32u);
    EXPECT_EQ(page.message, "Maximal 32 Objekte.");
    EXPECT_FALSE(page.messageOk);
    // The message is set by the click and is looked for in a frame drawn after it.
    frame();
    EXPECT_TRUE(ui.shows("Maximal 32 Objekte."));
    EXPECT_TRUE(ui.shows("Objekte: 32 / 32")) << ui.dump();
}

TEST_F(EditorDraw, HeaderButtonsByState) {
    // In their order from left to right, as the loop further down compares each label with its
    // neighbour.
    const std::vector<std::string> labels = {"VORSCHAU", "SPEICHERN", "ARENA LÖSCHEN", "VERLASSEN"};
    auto shown = [&] {
        frame();
        std::vector<std::string> out;
        for (const std::string& l : labels)
            if (ui.shows(l)) out.push_back(l);
        return out;
    };
    server.routes->hold(true);
    page.open();
    EXPECT_EQ(shown(), std::vector<std::string>{"VERLASSEN"});
    server.routes->hold(false);
    ASSERT_TRUE(until([&] { return page.loaded && !page.request; }));
    // ARENA LÖSCHEN is missing until a save has published an arena, and VERLASSEN is there even
    // while loading.
    EXPECT_EQ(shown(), (std::vector<std::string>{"VORSCHAU", "SPEICHERN", "VERLASSEN"}));
    ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shown(), labels);
    // Laid out from the right in this order.
    for (size_t i = 1; i < labels.size(); ++i) EXPECT_LT(ui.find(labels[i - 1])->min.x, ui.find(labels[i])->min.x) << labels[i];
    // While a request is out SPEICHERN and ARENA LÖSCHEN are grey and do nothing.
    server.routes->hold(true);
    // Called directly to have a request out, which the held route keeps unanswered while the
    // buttons are checked.
    page.save();
    frame();
    EXPECT_EQ(ui.find("SPEICHERN")->colour, rgbColor(0x666666));
    EXPECT_EQ(ui.find("ARENA LÖSCHEN")->colour, rgbColor(0x666666));
    EXPECT_NE(ui.find("VERLASSEN")->colour, rgbColor(0x666666));
    ASSERT_TRUE(ui.clickText("ARENA LÖSCHEN", drawer));
    EXPECT_FALSE(page.confirmDelete);
    server.routes->hold(false);
    ASSERT_TRUE(waitIdle());
    // One post from the click on SPEICHERN and one from the direct save(); the click on the grey
    // ARENA LÖSCHEN added none.
    EXPECT_EQ(server.posts().size(), 2u);
    // VORSCHAU hides the panel and toggles back.
    ASSERT_TRUE(ui.clickText("VORSCHAU", drawer));
    EXPECT_TRUE(page.previewMode);
    frame();
    EXPECT_FALSE(ui.shows("DEKO-ELEMENTE (10)"));
    ASSERT_TRUE(ui.clickText("VORSCHAU", drawer));
    frame();
    EXPECT_TRUE(ui.shows("DEKO-ELEMENTE (10)")) << ui.dump();
    // VERLASSEN: the target once.
    ASSERT_TRUE(ui.clickText("VERLASSEN", drawer));
    // Taking the target also clears it, so the host follows it once and the second call returns an
    // empty text.
    EXPECT_EQ(page.takePendingTarget(), "page=lager");
    EXPECT_EQ(page.takePendingTarget(), "");
}

TEST_F(EditorDraw, SaveStaysDisabledAfterAFailedArenaReply) {
    server.routes->replaceHandler(standin::Reply{500, "<html>kaputt</html>", "text/html", {}, {}, -1});
    openLoaded();
    EXPECT_TRUE(ui.shows("Antwort ungültig (HTTP 500)")) << ui.dump();
    // The page counts as loaded after the failed reply, but saving stays off, so an arena that
    // never arrived is not replaced by an empty one.
    EXPECT_EQ(ui.find("SPEICHERN")->colour, rgbColor(0x666666));
    ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
    EXPECT_FALSE(page.request.has_value());
    EXPECT_TRUE(server.posts().empty());
}

TEST_F(EditorDraw, DeleteDialogIsModal) {
    openLoaded();
    ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
    ASSERT_TRUE(waitIdle());
    // The published arena's id is what the delete button needs, so the test saves first.
    ASSERT_GT(page.publishedArenaId, 0);
    const size_t postsBefore = server.posts().size();
    struct Case {
        const char* name;
        std::function<void()> act;
        bool stays;
    };
    // The order matters: the last case leaves the dialog open, and the click on OK after the loop
    // relies on that. An ASSERT inside one of these lambdas leaves only the lambda, not the test.
    const std::vector<Case> cases = {
        {"ABBRECHEN", [&] { ASSERT_TRUE(ui.clickText("ABBRECHEN", drawer)); }, false},
        {"Escape", [&] { ui.pressKey(ImGuiKey_Escape, drawer); }, false},
        {"a click outside", [&] { ui.click(ImVec2(20.0f, 20.0f), drawer); }, false},
        {"a click inside that misses the buttons", [&] { ASSERT_TRUE(ui.clickText("Gegner, Kisten und Entwurf werden entfernt.", drawer)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy from before the dialog opens, so a click that passed through to the map and
        // changed an object would be noticed.
        const json objects = page.objects;
        page.confirmDelete = false;
        ASSERT_TRUE(ui.clickText("ARENA LÖSCHEN", drawer));
        ASSERT_TRUE(page.confirmDelete);
        frame();
        EXPECT_TRUE(ui.shows("Deine veröffentlichte Arena wirklich löschen?"));
        c.act();
        // Read right after the action, without a further frame: the input's own frames must
        // already have closed the dialog.
        EXPECT_EQ(page.confirmDelete, c.stays);
        EXPECT_EQ(page.objects, objects) << "the click reached the map";
        EXPECT_EQ(server.posts().size(), postsBefore);
    }
    ASSERT_TRUE(ui.clickText("OK", drawer));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(server.posts().size(), postsBefore + 1);
    EXPECT_EQ(server.posts().back(), "{\"action\":\"delete_player_arena\"}");
    frame();
    // With the published arena gone, its delete button disappears as well.
    EXPECT_FALSE(ui.shows("ARENA LÖSCHEN"));
}

TEST_F(EditorDraw, ResetDialogEmptiesOnlyTheMemory) {
    openLoaded();
    // Cancelling comes first, since the second answer empties the list. Either answer closes the
    // dialog.
    for (const char* answer : {"ABBRECHEN", "JA, LÖSCHEN"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(ui.clickText("RESET", drawer));
        ASSERT_TRUE(page.confirmReset);
        frame();
        EXPECT_TRUE(ui.shows("ARENA ZURÜCKSETZEN?"));
        ASSERT_TRUE(ui.clickText(answer, drawer));
        EXPECT_FALSE(page.confirmReset);
    }
    EXPECT_TRUE(page.objects.empty());
    EXPECT_EQ(page.message, "Arena zurückgesetzt");
    EXPECT_TRUE(page.messageOk);
    // The reset reaches the server only with a later save.
    EXPECT_TRUE(server.posts().empty());
}

TEST_F(EditorDraw, LockedShowsThePremiumBox) {
    struct Case {
        standin::EditorAccess access;
        std::string message;
    };
    // With a message from the server the page shows that one; without it, the page's own text
    // explains the lock.
    for (const Case& c : {Case{standin::EditorAccess::LockedWithMessage, standin::kEditorLockedMessage},
                          Case{standin::EditorAccess::LockedSilent,
                               "Der Arena-Editor ist nur mit aktivem Premium nutzbar. Kaufst du in der Bank ein Premium-Paket, hast du für "
                               "diese Laufzeit Zugriff."}}) {
        SCOPED_TRACE(c.message);
        server.routes->setAccess(c.access);
        // The log is emptied for each case, so the check below sees only this opening's requests.
        server.server.clearRequests();
        openLoaded();
        EXPECT_EQ(ui.all(c.message).size(), 2u) << "in the message line and in the box\n" << ui.dump();
        EXPECT_TRUE(ui.shows("PREMIUM ERFORDERLICH"));
        EXPECT_FALSE(ui.shows("SPEICHERN"));
        // A locked editor stops after the access reply and does not ask for the arena.
        EXPECT_EQ(server.log(), std::vector<std::string>{"GET access"});
        ASSERT_TRUE(ui.clickText("Zur Bank", drawer));
        EXPECT_EQ(page.takePendingTarget(), "page=bank");
        ASSERT_TRUE(ui.clickText("Zum Lager", drawer));
        EXPECT_EQ(page.takePendingTarget(), "page=lager");
    }
}

TEST_F(EditorDraw, PanelCountsFiltersAndLabels) {
    openLoaded();
    EXPECT_TRUE(ui.shows("Objekte: 2 / 32")) << ui.dump();
    EXPECT_TRUE(ui.shows("HINTERGRÜNDE (5)"));
    EXPECT_TRUE(ui.shows("Kleiner Br…"));
    EXPECT_TRUE(ui.shows("marmorplatt…"));
    EXPECT_TRUE(ui.shows("LavaGestein"));
    // Upper case on purpose: the filter finds "LavaGestein" regardless of case. "Kein" stays
    // listed although it does not match.
    page.textureFilter = "LAVA";
    // "Fels" does not contain this word and still stays, so the filter looks at more than the
    // label.
    page.decoFilter = "props";
    frame();
    EXPECT_TRUE(ui.shows("LavaGestein"));
    EXPECT_FALSE(ui.shows("grass"));
    EXPECT_TRUE(ui.shows("Kein"));
    EXPECT_TRUE(ui.shows("Fels"));
    EXPECT_FALSE(ui.shows("Säule"));
    // A texture tile sets the floor; "Kein" empties it.
    ASSERT_TRUE(ui.clickText("LavaGestein", drawer));
    EXPECT_EQ(page.floorTexture, "assets/textures/editor/LavaGestein.png");
    ASSERT_TRUE(ui.clickText("Kein", drawer));
    EXPECT_EQ(page.floorTexture, "");
    // An administrator's limit reads "∞".
    server.routes->setAccess(standin::EditorAccess::AdminWithoutLimit);
    // The limit is set while the page opens, so the changed access needs a new opening. A limit of
    // 10000 is drawn as the infinity sign.
    openLoaded();
    EXPECT_EQ(page.objectLimit, 10000);
    EXPECT_TRUE(ui.shows("Objekte: 2 / ∞")) << ui.dump();
}

TEST_F(EditorDraw, WindRowMovesTheWeatherCombo) {
    openLoaded();
    // The wind row appears with the storm but not with rain, so the stored arena has to start with
    // the storm.
    ASSERT_EQ(page.weatherEffect, "storm");
    frame();
    ASSERT_TRUE(ui.find("Wettereffekt"));
    // Kept from the frame with the wind row, to be compared with the frame without it.
    const float windy = ui.find("Wettereffekt")->min.y;
    EXPECT_TRUE(ui.shows("Windrichtung"));
    EXPECT_TRUE(ui.shows("Links"));  // the wind's preview
    EXPECT_TRUE(ui.shows("Sturm"));
    page.weatherEffect = "rain";
    frame();
    EXPECT_FALSE(ui.shows("Windrichtung"));
    EXPECT_TRUE(ui.shows("Regen"));
    // Without the wind row the weather row sits 26 units lower on the screen.
    EXPECT_FLOAT_EQ(ui.find("Wettereffekt")->min.y - windy, 26.0f);
    page.weatherEffect = "";
    frame();
    // The entry with the empty id reads "Keiner", whatever its label.
    EXPECT_TRUE(ui.shows("Keiner")) << ui.dump();
    EXPECT_FALSE(ui.shows("Kein Wetter"));
}

TEST_F(EditorDraw, EditingTheSelectedObject) {
    openLoaded();
    clickGround(12.5f, -8.0f);
    ASSERT_EQ(page.selectedObject, 1);
    frame();
    EXPECT_TRUE(ui.shows("Ausgewähltes Objekt"));
    EXPECT_EQ(page.editX, "12.50");
    EXPECT_EQ(page.editScale, "5.00");  // stored 0 stands for 5
    // Stored in radians but edited in degrees, so the object's quarter turn reads 90.
    EXPECT_EQ(page.editRotation, "90.00");
    struct Case {
        std::string x, z, scale, rotation;
        bool ok;
        json expected;
    };
    const json before = page.objects[1];
    // The cases run one after another on the same object, so each starts from what the last one
    // left. Fields are written in the order x, z, scale, rotation up to the first bad one: "200"
    // is stored, "nan" stops the rest, and z and scale keep -3 and 50 from the first case. "12,5"
    // is read up to the comma as 12, scale 100 is cut to 50, and scale 0 becomes 5.
    const std::vector<Case> cases = {
        {"12,5", "-3", "100", "180", true, json{{"x", 12.0}, {"z", -3.0}, {"scale", 50.0}}},
        {"200", "nan", "2", "0", false, json{{"x", 200.0}, {"z", -3.0}, {"scale", 50.0}}},  // not clamped to the floor; stops at z
        {"1", "2", "0", "abc", false, json{{"x", 1.0}, {"z", 2.0}, {"scale", 5.0}}},
        // Beyond what a float holds: refused like "nan", nothing after it written.
        {"1e39", "4", "3", "90", false, json{{"x", 1.0}, {"z", 2.0}, {"scale", 5.0}}},
        {"6", "7", "8", "1e300", false, json{{"x", 6.0}, {"z", 7.0}, {"scale", 8.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + " " + c.z + " " + c.scale + " " + c.rotation);
        page.editX = c.x;
        page.editZ = c.z;
        page.editScale = c.scale;
        page.editRotation = c.rotation;
        ASSERT_TRUE(ui.clickText("Übernehmen", drawer)) << ui.dump();
        EXPECT_EQ(page.messageOk, c.ok);
        EXPECT_EQ(page.message, c.ok ? "Objekt-Werte übernommen" : "Ungültige Werte");
        for (const auto& [key, value] : c.expected.items()) EXPECT_DOUBLE_EQ(page.objects[1][key].get<double>(), value.get<double>()) << key;
        // Applying the values changes the existing object in place, so fields the panel does not
        // show must survive.
        EXPECT_EQ(page.objects[1]["type"], before["type"]);
    }
    // Still half a turn from the first case's 180 degrees: later cases failed either at the
    // rotation or before reaching it.
    EXPECT_NEAR(page.objects[1]["rotation"].get<double>(), 3.14159265358979, 1e-9);
    ASSERT_TRUE(ui.clickText("Aufheben", drawer));
    EXPECT_EQ(page.selectedObject, -1);
    // -2 is neither an index in the list nor the -1 that stands for no selection.
    EXPECT_EQ(page.editedObject, -2);
}

TEST_F(EditorDraw, SavePostsExactlyTheObjectsOnTheMap) {
    openLoaded();
    page.objects = json::array();
    // Three placed by clicks, one of them turned by Q twice.
    ASSERT_TRUE(ui.clickText("Säule", drawer));
    ui.pressLetter('Q', drawer);
    ui.pressLetter('Q', drawer);
    clickGround(10.0f, -4.98f);
    ASSERT_TRUE(ui.clickText("Fass", drawer));
    clickGround(-6.0f, 2.0f);
    ASSERT_TRUE(ui.clickText("Stein", drawer));
    // Picking a tile fills in that entry's own scale, 2 here, while the other two objects are
    // placed with 5.
    EXPECT_EQ(page.placeScaleText, "2.00") << "the catalogue's scale";
    clickGround(4.0f, 9.0f);
    ASSERT_EQ(page.objects.size(), 3u);
    // Übernehmen on one, then the other is right-clicked away.
    clickGround(-6.0f, 2.0f);
    // The click selects the barrel by its place in the list, behind the column placed first.
    ASSERT_EQ(page.selectedObject, 1);
    frame();
    // The frame before has filled the edit texts from the selected object, so only z changes when
    // they are applied.
    page.editZ = "3.25";
    ASSERT_TRUE(ui.clickText("Übernehmen", drawer));
    ui.rightClick(screenOf(4.0f, 9.0f), drawer);
    ASSERT_EQ(page.objects.size(), 2u);
    ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
    ASSERT_TRUE(waitIdle());
    const std::vector<std::string> posts = server.posts();
    ASSERT_EQ(posts.size(), 1u);
    const json body = json::parse(posts[0]);
    EXPECT_EQ(body["publish"], 1);
    // Needed besides the comparison above, because json treats 1 and 1.0 as equal.
    EXPECT_TRUE(body["publish"].is_number_integer());
    // The objects are expected in the order they were placed. The order of the fields within one
    // does not matter to the comparison.
    EXPECT_EQ(body["objects"], json::array({json{{"file", "saeule.glb"}, {"rotation", kHalfPi}, {"scale", 5.0}, {"x", 10.0}, {"z", -5.0}},
                                            json{{"file", "fass.glb"}, {"rotation", 0.0}, {"scale", 5.0}, {"x", -6.0}, {"z", 3.25}}}));
    frame();
    EXPECT_TRUE(ui.shows("ARENA LÖSCHEN"));
}

// A stored number that no float holds (the map draws in floats) leaves its
// object out of the drawing with a log line; the others are drawn, and the save
// keeps every object with values a float holds.
TEST_F(EditorDraw, StoredNumbersNoFloatHoldsAreLeftOutOfTheDrawingAndSavedAsFloats) {
    testing_support::LogCapture log;
    // The layout is a JSON text inside the arena's JSON. The first object is readable; each of the
    // others has one number beyond a float's range, in x, in the rotation and in the scale.
    openWithArena(json{{"objects_data", R"([{"file":"fass.glb","x":-10,"z":6},
                                            {"file":"fass.glb","x":1e39,"z":0},
                                            {"file":"stein.glb","x":5,"z":5,"rotation":1e39},
                                            {"file":"saeule.glb","x":-5,"z":-5,"scale":-1e39}])"}});
    ASSERT_EQ(page.objects.size(), 4u);
    frame();
    // One infinite value would spread into the vertices of its object, so the whole frame is
    // checked.
    EXPECT_EQ(nonFiniteVertices(), 0);
    EXPECT_GT(lineVerticesNear(screenOf(-10.0f, 6.0f)), 0) << "the readable object is drawn";
    EXPECT_EQ(lineVerticesNear(screenOf(5.0f, 5.0f)), 0);
    EXPECT_EQ(lineVerticesNear(screenOf(-5.0f, -5.0f)), 0);
    // A single line names the number of objects left out, instead of one line for each of them.
    EXPECT_EQ(log.count("Editor: 3 gespeicherte Objekte mit Werten außerhalb des Float-Bereichs werden nicht gezeichnet"), 1) << log.all();
    ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
    ASSERT_TRUE(waitIdle());
    const std::vector<std::string> posts = server.posts();
    ASSERT_EQ(posts.size(), 1u);
    // Searched in the raw text, before parsing. The largest float is about 3.4e38, so a number
    // brought into range cannot contain this exponent.
    EXPECT_EQ(posts[0].find("e+39"), std::string::npos) << posts[0];
    EXPECT_EQ(posts[0].find("e+300"), std::string::npos) << posts[0];
    const json saved = json::parse(posts[0])["objects"];
    ASSERT_EQ(saved.size(), 4u) << "every stored object is saved";
    const double floatMax = std::numeric_limits<float>::max();
    EXPECT_EQ(saved[0]["x"].get<double>(), -10.0);
    // A position or rotation that is too large is saved as the largest float.
    EXPECT_EQ(saved[1]["x"].get<double>(), floatMax);
    EXPECT_EQ(saved[2]["rotation"].get<double>(), floatMax);
    EXPECT_EQ(saved[3]["scale"].get<double>(), 5.0) << "no usable scale: 5 stands for it";
}

// A stored layout that could not be read shows a notice and is not saved over
// by one click; the player starts afresh on purpose with RESET.
TEST_F(EditorDraw, AnUnreadableStoredLayoutIsNotSavedOverUntilReset) {
    const std::string notice = ArenaEditorPage::kUnreadableLayoutText;
    struct Case {
        const char* name;
        json objectsData;
        bool unreadable;
    };
    // The first four cannot be read as a list of objects, for different reasons: broken syntax,
    // 300 nested lists, an object instead of a list, and a plain number. Blank text and null mean
    // an arena without objects, which may be saved at once.
    const std::vector<Case> cases = {
        {"no JSON", "{", true},
        {"nested too deep", std::string(300, '[') + std::string(300, ']'), true},
        {"JSON, but no list", "{\"file\":\"fass.glb\"}", true},
        {"a number", 5, true},
        {"a blank text: no objects yet", " ", false},
        {"null: no objects yet", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts its posts from zero, though the server stays the same.
        server.server.clearRequests();
        openWithArena(json{{"arena_name", "Alt"}, {"objects_data", c.objectsData}});
        EXPECT_TRUE(page.objects.empty());
        frame();
        EXPECT_EQ(ui.shows(notice), c.unreadable) << ui.dump();
        ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
        ASSERT_TRUE(waitIdle());
        // For an unreadable layout the click sends nothing, so the wait before this ends without a
        // reply.
        EXPECT_EQ(server.posts().size(), c.unreadable ? 0u : 1u);
        // The remaining steps concern the notice, which the readable cases never had.
        if (!c.unreadable) continue;
        // Still after the message line has shown something else.
        page.message.clear();
        frame();
        EXPECT_TRUE(ui.shows(notice));
        ASSERT_TRUE(ui.clickText("RESET", drawer));
        ASSERT_TRUE(ui.clickText("JA, LÖSCHEN", drawer));
        frame();
        EXPECT_FALSE(ui.shows(notice));
        ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(server.posts().size(), 1u);
        // The reset lifts the block, and the save then stores the empty list in place of the
        // unreadable layout.
        EXPECT_EQ(json::parse(server.posts()[0])["objects"], json::array());
    }
}

// Stored objects are all kept, however many, but a frame draws at most the
// bound (every n-th of those in view) and nothing outside the view.
TEST_F(EditorDraw, AStoredCrowdIsDrawnUpToTheBoundAndSavedWhole) {
    openLoaded();
    // One object in view, one far right of it.
    page.objects = json::array({json{{"file", "fass.glb"}, {"x", 70.0}, {"z", 0.0}}, json{{"file", "fass.glb"}, {"x", 0.0}, {"z", 0.0}}});
    page.objectsChanged();
    frame();
    // The map ends 280 units above the page's lower edge. Counting only down to there keeps
    // anything of the same yellow in the side panel out of the result.
    const float mapBottom = ui.origin().y + ui.lastHeight() - 280.0f;
    const ImVec2 mapMin(-1e6f, -1e6f), mapMax(1e6f, mapBottom);
    // With a single object in view, this is the number of line vertices one object costs, the
    // measure for the crowd below.
    const int perObject = lineVertices(mapMin, mapMax);
    ASSERT_GT(perObject, 0) << ui.dump();
    EXPECT_EQ(lineVerticesNear(screenOf(70.0f, 0.0f)), 0) << "outside the view";
    // The full count lies around the visible object, so the measure does not include anything
    // drawn elsewhere on the map.
    EXPECT_EQ(lineVerticesNear(screenOf(0.0f, 0.0f)), perObject);

    // Twice the bound, so drawing them all would clearly exceed it.
    const size_t crowd = 2 * ArenaEditorPage::kMostDrawnObjects;
    page.objects = json::array();
    // The objects fill a grid of 20 by 20 from -10 to 9, inside the view, and start over after
    // 400. Number 45 lands at x = -5 and z = -8.
    for (size_t i = 0; i < crowd; ++i)
        page.objects.push_back(json{{"file", "fass.glb"}, {"x", -10.0 + static_cast<double>(i % 20)}, {"z", -10.0 + static_cast<double>(i / 20 % 20)}});
    page.objectsChanged();
    frame();
    // Vertices divided by the vertices of one object give the number of objects drawn.
    const int drawn = lineVertices(mapMin, mapMax) / perObject;
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, static_cast<int>(ArenaEditorPage::kMostDrawnObjects));
    ASSERT_TRUE(ui.clickText("SPEICHERN", drawer));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(server.posts().size(), 1u);
    // The bound applies to drawing only; the save contains the objects that the frame skipped as
    // well.
    EXPECT_EQ(json::parse(server.posts()[0])["objects"].size(), crowd);
}

}  // namespace
