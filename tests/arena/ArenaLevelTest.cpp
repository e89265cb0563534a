// The level description: the stand-in's full level of arena 7 through the real
// request, replies of every shape applied through the level future, the
// walk-block overlay, and the helpers the level code shares.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/LogCapture.h"
#include "ui/Draw.h"

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using arena_test::readyReply;
using testing_support::LogCapture;

// ---- Helpers

TEST(ArenaLevelHelpers, DecodeBase64TakesBothAlphabetsAndSkipsTheRest) {
    // The two alphabets differ in the characters for 62 and 63: "-_" and "+/" both give 62, 63, so
    // four of them make the bits 11111011 11111111 10111111, which is 251, 255, 191. Blanks, line
    // breaks and padding are passed over wherever they stand. A lone "Q" carries 6 bits, too few
    // for a byte, so the result is empty rather than a partial byte.
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"-_-_", {251, 255, 191}},
        {"+/+/", {251, 255, 191}},
        {"QU JD\n", {'A', 'B', 'C'}},
        {"QUI", {'A', 'B'}},  // the last 2 bits are dropped
        {"QUJD====", {'A', 'B', 'C'}},
        {"AQEAAQ==", {1, 1, 0, 1}},
        {"", {}},
        {"=*#\n ", {}},
        {"Q", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
}

TEST(ArenaLevelHelpers, ImagePathsByTheirEnding) {
    // The rows fix two rules: the ending is compared without regard to case, and just the last
    // ending counts, so "a.png.glb" is a model. The dot is part of the match, which is why a bare
    // "png" is no image, and "a.svgz" shows that a longer ending does not pass for ".svg".
    const struct {
        const char* path;
        bool image;
    } cases[] = {
        {"assets/img/decor/LochOffen.SVG", true}, {"a.png", true},       {"a.JPG", true},     {"a.jpeg", true},
        {"a.gif", true},                         {"a.WebP", true},      {"baum.glb", false}, {"a.png.glb", false},
        {"png", false},                          {"", false},           {"a.svgz", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isImagePath(c.path), c.image) << c.path;
}

TEST(ArenaLevelHelpers, AssetPathsStartAtAssets) {
    // Everything before the first "assets/" is cut, whether it is a folder or a host. The row with
    // two such folders shows that the first one counts, since cutting at the last would leave
    // "assets/b.png". Without that folder, just the leading slashes go.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/files/x/assets/overlays/a.png", "assets/overlays/a.png"},
        {"/overlays/a.png", "overlays/a.png"},
        {"///a.png", "a.png"},
        {"assets/a/assets/b.png", "assets/a/assets/b.png"},
        {"https://cdn.example.org/public/assets/x.png", "assets/x.png"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normaliseAssetPath(c.in), c.out) << c.in;
}

TEST(ArenaLevelHelpers, GroupedNumbers) {
    // Groups of three are counted over the digits alone, so the minus sign of -999 must not bring
    // a dot with it. Fractions are rounded before grouping: 12.6 becomes 13.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {999, "999"}, {1000, "1.000"}, {1234567, "1.234.567"},
                 {-1000, "-1.000"}, {-999, "-999"}, {100000, "100.000"}, {12.6, "13"}};
    for (const auto& c : cases) EXPECT_EQ(formatGrouped(c.value), c.text) << c.value;
}

// ---- The full level of the stand-in

class ArenaLevel : public ArenaFixture {
protected:
    // Applies one reply the way the frame driver does.
    void apply(int status, const std::string& body) {
        // The future is already fulfilled when the screen gets it, so the single poll below takes
        // the reply at once. No frame is drawn, which keeps other per-frame work from changing
        // what a test then looks at.
        screen->levelRequest = readyReply(status, body);
        screen->pollLevelLoad();
    }
};

TEST_F(ArenaLevel, StandInLevelSevenAppliesEveryKey) {
    LogCapture log;
    ArenaScreen& s = enter(standin::kFullLevelArena);
    // Both conditions are needed: the reply sets levelLoaded, but the overlay it names is fetched
    // and decoded afterwards and would still be missing from the checks further down.
    ASSERT_TRUE(framesUntil([&] { return s.levelLoaded && !s.overlayPending; }));

    // One request, asserted before its query is read by index. A second one would mean that the
    // screen asked again while the first was under way or after it had been applied.
    ASSERT_EQ(web.requestsTo(standin::kLevelPath).size(), 1u);
    EXPECT_EQ(web.requestsTo(standin::kLevelPath)[0].query, "league=7");
    EXPECT_EQ(s.levelError, "");
    EXPECT_EQ(s.floorTexture, "assets/images/arena/floor_sand.webp");
    // The name is written to the screen and to the session, so both are checked.
    EXPECT_EQ(s.arenaName, "Sandgrube");
    EXPECT_EQ(app.session.arena_name, "Sandgrube");
    EXPECT_EQ(s.levelLabel, "Stufe 7");
    EXPECT_EQ(s.weather, "rain");
    EXPECT_EQ(s.weatherShown, "rain");
    EXPECT_EQ(s.windDir, -1);
    // The first strike falls 30 s plus up to 30 s more, scaled by the first number of the screen's
    // random sequence. That number is about 0.2372 on a fresh screen, giving about 37.1 s; drawing
    // another random number earlier would move it.
    EXPECT_NEAR(s.nextStrikeAt, 30.0f + 30.0f * 0.2372f, 0.01f);
    EXPECT_FLOAT_EQ(s.flameDamagePct, 12.5f);
    EXPECT_FLOAT_EQ(s.crateScale, 0.9f);
    EXPECT_FLOAT_EQ(s.crateRotationDeg, 30.0f);
    // Ranges: a number, a numeric text, and one out of 1..100 that keeps the old value.
    EXPECT_FLOAT_EQ(s.sleepRange, 20.0f);
    EXPECT_FLOAT_EQ(s.blendRange, 15.0f);
    EXPECT_FLOAT_EQ(s.netRange, 12.0f);

    ASSERT_EQ(s.fireZones.size(), 2u);
    EXPECT_FLOAT_EQ(s.fireZones[0].x, 10.0f);
    EXPECT_FLOAT_EQ(s.fireZones[0].z, -12.0f);
    EXPECT_FLOAT_EQ(s.fireZones[0].radius, 3.5f);
    EXPECT_FLOAT_EQ(s.fireZones[1].radius, 1.0f);

    // Edges 64, 58, 62 and the limit 60 for the bottom; the player's own rectangle where it is wider.
    EXPECT_FLOAT_EQ(s.fightRect.left, 64.0f);
    EXPECT_FLOAT_EQ(s.fightRect.right, 58.0f);
    EXPECT_FLOAT_EQ(s.fightRect.top, 62.0f);
    EXPECT_FLOAT_EQ(s.fightRect.bottom, 60.0f);
    // The walking area reaches at least as far as the fight rectangle and a margin: -62 matches
    // the limit 60 plus 2, just as the default edge 65 gives 67 in DefaultBounds. The values -72
    // and 66 lie further out than any edge plus 2 and come from the player's own rectangle.
    EXPECT_FLOAT_EQ(s.walkBounds.minX, -72.0f);
    EXPECT_FLOAT_EQ(s.walkBounds.maxX, 70.0f);
    EXPECT_FLOAT_EQ(s.walkBounds.minZ, -62.0f);
    EXPECT_FLOAT_EQ(s.walkBounds.maxZ, 66.0f);

    // The element without a model path is left out.
    ASSERT_EQ(s.decor.size(), 4u);
    const DecorObject& tree = s.decor[0];
    EXPECT_EQ(tree.modelPath, "/assets/models/decor/baum.glb");
    EXPECT_FALSE(tree.isImage);
    EXPECT_FALSE(tree.isHole);
    EXPECT_FLOAT_EQ(tree.x, 12.5f);
    EXPECT_FLOAT_EQ(tree.scale, 1.4f);
    EXPECT_FLOAT_EQ(tree.rotation, 0.5f);
    EXPECT_FLOAT_EQ(tree.y, -1.0f);
    const DecorObject& hole = s.decor[1];
    EXPECT_TRUE(hole.isImage);
    EXPECT_TRUE(hole.isHole);
    EXPECT_TRUE(hole.blocksWalk);
    EXPECT_TRUE(hole.upright);
    EXPECT_FALSE(hole.maskResolved);
    const DecorObject& wall = s.decor[2];
    EXPECT_FLOAT_EQ(wall.stretch, 20.0f);
    EXPECT_FLOAT_EQ(wall.y, 0.5f);
    // 4 x 3 asks for 12 cells and 12 came, so the mask is accepted and marked as resolved. The
    // fourth element below shows the opposite outcome.
    EXPECT_EQ(wall.maskWidth, 4);
    EXPECT_EQ(wall.maskHeight, 3);
    EXPECT_EQ(wall.maskCells, (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(wall.maskResolved);
    // 4 x 4 cells asked for, 12 bytes given: dropped, left to the collision code.
    EXPECT_TRUE(s.decor[3].maskCells.empty());
    EXPECT_FALSE(s.decor[3].maskResolved);

    // The overlay came from the stand-in and was decoded: its alpha per cell.
    ASSERT_EQ(web.requestsTo(standin::kWalkBlockOverlay).size(), 1u);
    // Cells lie row by row, so the cell at column x of row y is y * 64 + x. The opaque band is
    // probed at column 5 of row 20 and at the last column of row 23; row 24 is clear again. The 30
    // in cell 0 shows that the alpha is kept as it is and not reduced to blocked or free.
    EXPECT_EQ(s.overlayWidth, 64);
    EXPECT_EQ(s.overlayHeight, 64);
    ASSERT_EQ(s.overlayCells.size(), 64u * 64u);
    EXPECT_EQ(s.overlayCells[0], 30);
    EXPECT_EQ(s.overlayCells[5], 0);
    EXPECT_EQ(s.overlayCells[20 * 64 + 5], 255);
    EXPECT_EQ(s.overlayCells[23 * 64 + 63], 255);
    EXPECT_EQ(s.overlayCells[24 * 64 + 5], 0);

    // Enemies are keyed by their id, not by their place in the reply. Looking them up with at()
    // throws if an id is missing, where operator[] would quietly insert an empty enemy.
    ASSERT_EQ(s.levelEnemies.size(), 2u);
    const LevelEnemy& wolf = s.levelEnemies.at(11);
    EXPECT_EQ(wolf.modelPath, "assets/models/enemies/wolf.glb");
    EXPECT_EQ(wolf.scale, "1.25");
    EXPECT_EQ(wolf.type, "wolf");
    EXPECT_EQ(wolf.name, "Grauwolf");
    EXPECT_EQ(wolf.difficulty, "leicht");
    EXPECT_EQ(wolf.level, 4);
    // A flag of its own tells a yaw offset that was sent from one that was not, since the number
    // alone could not separate a missing offset from 0.
    EXPECT_TRUE(wolf.hasYawOffset);
    EXPECT_FLOAT_EQ(wolf.yawOffset, 90.0f);
    const LevelEnemy& elefant = s.levelEnemies.at(12);
    EXPECT_TRUE(elefant.elefantNewFile);
    EXPECT_FALSE(elefant.loeweNewFile);
    EXPECT_EQ(elefant.level, 1);
    EXPECT_FALSE(elefant.hasYawOffset);

    // Spawn lines came as a JSON text; the one-point line is dropped.
    ASSERT_EQ(s.spawnLines.size(), 2u);
    EXPECT_EQ(s.spawnLines[0], (SpawnLine{{-60.0f, -60.0f}, {-60.0f, 60.0f}}));
    EXPECT_EQ(s.spawnLines[1].size(), 3u);

    // Fire capped at 10 hits, gold kept; a key that is no number, slot 12 and "Gold" are skipped.
    ASSERT_EQ(s.alloyBySlot.size(), 2u);
    EXPECT_EQ(s.alloyBySlot.at(1).type, "fire");
    EXPECT_EQ(s.alloyBySlot.at(1).hitsLeft, 10);
    EXPECT_EQ(s.alloyBySlot.at(3).type, "gold");
    EXPECT_EQ(s.alloyBySlot.at(3).hitsLeft, 5);
    // The active fields follow the slot table: slot 1 is active, so they take its type and its
    // hits after the cap, 10 and not the number that was sent.
    EXPECT_EQ(s.activeWeaponSlot, 1);
    EXPECT_EQ(s.activeAlloyType, "fire");
    EXPECT_EQ(s.activeAlloyHits, 10);

    // The counts in the log line are those after filtering: 4 decor elements without the one that
    // has no path, and 2 spawn lines without the one of a single point.
    EXPECT_TRUE(log.contains("INFO  Arena geladen: floor=assets/images/arena/floor_sand.webp decor=4 spawnLines=2"))
        << log.all();
}

// A hole picture is known by its name's end however long the path: a path of
// some 100,000 bytes is read like a short one.
TEST_F(ArenaLevel, HoleNamesAtTheEndOfVeryLongPaths) {
    ArenaScreen& s = enter(3);
    const std::string folder(100000, 'a');
    const nlohmann::json level = {
        {"trees", nlohmann::json::array({{{"model_path", folder + "/lochzu.png"}},
                                          {{"model_path", folder + "/LOCHOFFEN.svg"}},
                                          {{"model_path", folder + "/lochzu.pngx"}},
                                          {{"model_path", folder + "lochzu.png/x.png"}}})}};
    apply(200, level.dump());
    // Elements that are no holes still stay in the list, so the indexes below match the order of
    // the reply.
    ASSERT_EQ(s.decor.size(), 4u);
    EXPECT_TRUE(s.decor[0].isHole);
    EXPECT_TRUE(s.decor[1].isHole);
    // One more letter behind the ending is enough to make it another name.
    EXPECT_FALSE(s.decor[2].isHole);
    EXPECT_FALSE(s.decor[3].isHole);
    // Here the hole's name is part of a folder and the file is x.png: still an image, but no hole,
    // because the end of the whole path decides.
    EXPECT_TRUE(s.decor[3].isImage);
}

// The stand-in's showcase arenas: the league card's arena 12 and the ten
// weather arenas after it, each loaded through the screen as a visit loads it.
TEST_F(ArenaLevel, TheLeagueArenaAndTheWeatherArenasLoadTheirLevels) {
    const struct {
        int32_t arena;
        const char* weather;  // null: whatever the level says
    } visits[] = {{12, nullptr},       {41, "rain"},      {42, "storm"},        {43, "thunder"},
                  {44, "snow"},        {45, "snowstorm"}, {46, "dust"},         {47, "sandstorm"},
                  {48, "autumn_storm"}, {49, "sunny_storm"}, {50, "fog"}};
    for (const auto& v : visits) {
        // The loop runs the same lines for eleven arenas; the trace adds the arena's number to a
        // failure message, which would otherwise not tell them apart.
        SCOPED_TRACE(v.arena);
        ArenaScreen& s = enter(v.arena);
        ASSERT_TRUE(framesUntil([&] { return s.levelLoaded && !s.overlayPending; }));
        EXPECT_EQ(s.levelError, "");
        // rfind with position 0 looks at the start alone, so this is a prefix test: the query may
        // carry further parameters after the arena. The last request is taken because earlier
        // rounds of the loop have left theirs in the list.
        EXPECT_EQ(web.requestsTo(standin::kLevelPath).back().query.rfind("league=" + std::to_string(v.arena), 0), 0u);
        EXPECT_FALSE(s.decor.empty()) << "the showcase's decor";
        // The guard is needed and not a mere shortcut: comparing a std::string with a null char
        // pointer, or appending one, is undefined behaviour.
        if (v.weather) {
            EXPECT_EQ(s.weather, v.weather);
            EXPECT_EQ(s.arenaName, std::string("Wetter: ") + v.weather);
        }
    }
}

// ---- Replies of every shape

struct LevelCase {
    // Also becomes the test's suffix, so it has to be unique in the table and made of characters
    // that GoogleTest accepts in a name.
    const char* name;
    int status;
    // Raw text and not a json value, so that a row can also hold a reply that is no JSON, such as
    // an HTML page.
    const char* body;
    // Runs after the reply has been applied. An ASSERT inside it leaves the lambda alone, which is
    // enough because nothing follows the call.
    std::function<void(ArenaScreen&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from the GoogleTest base class, so the parameter is added through
// WithParamInterface; TestWithParam would bring in that base a second time.
class LevelReplies : public ArenaLevel, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelReplies, Apply) {
    ArenaScreen& s = enter(3);
    // Both places that can already hold a name are emptied, or the rows about the arena's name
    // would see the one from entering and never reach the later choices: the reply's arena_id,
    // then the session's arena 3.
    app.session.arena_name.clear();
    s.arenaName.clear();
    apply(GetParam().status, GetParam().body);
    // Holds for all rows: good or bad, a reply is consumed, so the next poll does not apply it
    // again.
    EXPECT_FALSE(s.levelRequest.has_value());
    GetParam().check(s);
}

const LevelCase kLevelCases[] = {
    {"PasswordAsked", 200,
     R"({"arena_password_required":true,"arena_id":7,"arena_name":"X","floor_texture":"a.png","level_label":"L"})",
     [](ArenaScreen& s) {
         // A demand for a password stops the level there: the floor and label sent along are not
         // taken, and levelLoaded stays false. The dialog's target is the reply's arena 7, not the
         // arena 3 that was entered. The reply has no player limit or minimum level, so 35 and 1
         // are the defaults.
         EXPECT_TRUE(s.passwordDialogOpen);
         EXPECT_TRUE(s.entryPasswordRequired);
         EXPECT_EQ(s.passwordTarget.id, 7);
         EXPECT_EQ(s.passwordTarget.name, "X");
         EXPECT_TRUE(s.passwordTarget.passwordRequired);
         EXPECT_EQ(s.passwordTarget.maxPlayers, 35);
         EXPECT_EQ(s.passwordTarget.minLevel, 1);
         EXPECT_FALSE(s.levelLoaded);
         EXPECT_EQ(s.floorTexture, "");
         EXPECT_EQ(s.levelLabel, "");
     }},
    {"PasswordAsNumberIsNoPassword", 200, R"({"arena_password_required":1,"floor_texture":"a.png"})",
     [](ArenaScreen& s) {
         // The demand counts as the boolean true alone. The number 1 is passed over and the level
         // is applied as usual.
         EXPECT_FALSE(s.passwordDialogOpen);
         EXPECT_TRUE(s.levelLoaded);
         EXPECT_EQ(s.floorTexture, "a.png");
     }},
    {"ErrorFalseIsNoError", 200, R"({"error":false,"floor_texture":"///f.webp"})",
     [](ArenaScreen& s) {
         EXPECT_EQ(s.levelError, "");
         EXPECT_EQ(s.floorTexture, "f.webp");
     }},
    {"ErrorTrueWithoutMessage", 200,
     R"({"error":true,"floor_texture":"f.webp","trees":[{"model_path":"a.glb"}],"safe_zone_limit":30})",
     [](ArenaScreen& s) {
         // An error without a text gets a general one, and it does not stop the rest: floor, decor
         // and bounds of the same reply are applied and the level counts as loaded. The limit of
         // 30 moves the edge in from the default 65.
         EXPECT_EQ(s.levelError, "Arena nicht ladbar");
         EXPECT_EQ(s.floorTexture, "f.webp");
         EXPECT_EQ(s.decor.size(), 1u);
         EXPECT_FLOAT_EQ(s.fightRect.left, 30.0f);
         EXPECT_TRUE(s.levelLoaded);
     }},
    {"ErrorText", 200, R"({"error":"kaputt"})", [](ArenaScreen& s) { EXPECT_EQ(s.levelError, "kaputt"); }},
    {"SuccessFalseWithMessage", 200, R"({"success":false,"message":"M","trees":[{"model_path":"a.glb"}]})",
     [](ArenaScreen& s) {
         EXPECT_EQ(s.levelError, "M");
         EXPECT_EQ(s.decor.size(), 1u);
     }},
    {"SuccessFalseAsTextIsNoError", 200, R"({"success":"false"})",
     [](ArenaScreen& s) { EXPECT_EQ(s.levelError, ""); }},
    {"HtmlErrorPage", 502, "<html><body>Bad Gateway</body></html>",
     [](ArenaScreen& s) {
         // The message names the script and the HTTP status. The bytes \xC3\xBC are the UTF-8 form
         // of the umlaut; a hex escape runs on through any hex digits, and it ends here because
         // "l" is none.
         EXPECT_EQ(s.levelError, "get_level.php: ung\xC3\xBCltige Antwort (HTTP 502)");
         // An unreadable reply still ends the loading, with the default bounds in force, so the
         // screen does not wait for a level forever.
         EXPECT_TRUE(s.levelLoaded);
         EXPECT_FLOAT_EQ(s.fightRect.left, 65.0f);
     }},
    {"JsonArray", 200, "[1,2]",
     [](ArenaScreen& s) { EXPECT_EQ(s.levelError, "get_level.php: ung\xC3\xBCltige Antwort (HTTP 200)"); }},
    {"ErrorStatusWithObjectIsApplied", 500, R"({"floor_texture":"f.webp"})",
     [](ArenaScreen& s) {
         // The status alone makes no error. As long as the body is a JSON object it is applied,
         // even with a 500.
         EXPECT_EQ(s.levelError, "");
         EXPECT_EQ(s.floorTexture, "f.webp");
     }},
    {"DefaultBounds", 200, "{}",
     [](ArenaScreen& s) {
         EXPECT_FLOAT_EQ(s.fightRect.left, 65.0f);
         EXPECT_FLOAT_EQ(s.fightRect.top, 65.0f);
         // In Z the bounds are the default edge 65 plus 2. In X the same sum, 67, stays short of
         // the 70 that already applies, so 70 remains.
         EXPECT_FLOAT_EQ(s.walkBounds.minX, -70.0f);
         EXPECT_FLOAT_EQ(s.walkBounds.maxX, 70.0f);
         EXPECT_FLOAT_EQ(s.walkBounds.minZ, -67.0f);
         EXPECT_FLOAT_EQ(s.walkBounds.maxZ, 67.0f);
         EXPECT_FLOAT_EQ(s.flameDamagePct, 9.0f);
         EXPECT_FLOAT_EQ(s.crateScale, 0.72f);
     }},
    {"LimitBeyondTheFloor", 200, R"({"safe_zone_limit":200})",
     [](ArenaScreen& s) {
         // The limit is capped at 75, and the walking bounds follow the capped value: 75 plus 2 is
         // 77, which now goes beyond 70 in X too. Using the raw 200 there would let the player
         // walk far off.
         EXPECT_FLOAT_EQ(s.fightRect.left, 75.0f);
         EXPECT_FLOAT_EQ(s.fightRect.bottom, 75.0f);
         EXPECT_FLOAT_EQ(s.walkBounds.minX, -77.0f);
         EXPECT_FLOAT_EQ(s.walkBounds.maxZ, 77.0f);
     }},
    {"NegativeEdge", 200, R"({"safe_zone_bounds":{"left":-5}})",
     [](ArenaScreen& s) {
         // An edge below zero becomes 0 instead of crossing to the other side of the centre. The
         // walking bound does not shrink with it and stays at -70.
         EXPECT_FLOAT_EQ(s.fightRect.left, 0.0f);
         EXPECT_FLOAT_EQ(s.walkBounds.minX, -70.0f);
     }},
    {"NumbersThatAreNotFinite", 200, R"({"crate_scale":"nan","safe_zone_limit":"inf","damage_flame_pct":"nan"})",
     [](ArenaScreen& s) {
         // Numeric text is accepted elsewhere, and "nan" and "inf" parse as numbers too, so they
         // have to be turned away separately. A NaN let through would pass unnoticed by
         // comparisons against a range; the defaults stay instead.
         EXPECT_FLOAT_EQ(s.crateScale, 0.72f);
         EXPECT_FLOAT_EQ(s.fightRect.left, 65.0f);
         EXPECT_FLOAT_EQ(s.flameDamagePct, 9.0f);
     }},
    {"FlameDamageClamped", 200, R"({"damage_flame_pct":150,"crate_scale":9})",
     [](ArenaScreen& s) {
         // Finite values out of range are pulled to the nearest limit, 150 to 100 and 9 to 5, and
         // not dropped as the ones that are not finite are.
         EXPECT_FLOAT_EQ(s.flameDamagePct, 100.0f);
         EXPECT_FLOAT_EQ(s.crateScale, 5.0f);
     }},
    {"HoleNames", 200,
     R"({"trees":[{"model_path":"/assets/img/decor/LochOffen.SVG","blocks_walk":1},
                  {"model_path":"x/lochzu.png"},{"model_path":"x/lochoffen.svg.png"},
                  {"model_path":"x/lochoffen.glb"}]})",
     [](ArenaScreen& s) {
         ASSERT_EQ(s.decor.size(), 4u);
         EXPECT_TRUE(s.decor[0].isHole && s.decor[0].isImage && s.decor[0].blocksWalk);
         EXPECT_TRUE(s.decor[1].isHole);
         // The hole's name must be the whole end of the path. With ".png" behind "lochoffen.svg"
         // the file is an ordinary image, and a .glb of the same name is no hole either.
         EXPECT_TRUE(s.decor[2].isImage);
         EXPECT_FALSE(s.decor[2].isHole);
         EXPECT_FALSE(s.decor[3].isHole);
     }},
    {"WalkMasks", 200,
     R"({"trees":[
        {"model_path":"a.png","blocks_walk":1,"walk_mask":{"w":4,"h":2,"data":"AQEAAQ=="}},
        {"model_path":"a.png","blocks_walk":1,"walk_mask":{"w":2,"h":2,"data":"AQEAAQ=="}},
        {"model_path":"a.png","blocks_walk":0,"walk_mask":{"w":2,"h":2,"data":"AQEAAQ=="}},
        {"model_path":"a.glb","blocks_walk":1,"walk_mask":{"w":2,"h":2,"data":"AQEAAQ=="}},
        {"model_path":"a.png","blocks_walk":1,"walk_mask":{"w":5000,"h":1,"data":"AQEAAQ=="}},
        {"model_path":"a.png","blocks_walk":1,"walk_mask":{"w":0,"h":2,"data":"AQEAAQ=="}},
        {"model_path":"a.png","blocks_walk":1,"walk_mask":{"w":70000,"h":70000,"data":"AQEAAQ=="}},
        {"model_path":"a.png","blocks_walk":1,"walk_mask":{"w":"2","h":2.9,"data":"AQEAAQ=="}}]})",
     [](ArenaScreen& s) {
         ASSERT_EQ(s.decor.size(), 8u);
         // All eight rows carry the same 4 bytes, so the sizes and flags decide. Here 4 x 2 asks
         // for 8 cells, and the mask is dropped whole instead of being filled up.
         EXPECT_TRUE(s.decor[0].maskCells.empty());
         EXPECT_FALSE(s.decor[0].maskResolved);
         EXPECT_EQ(s.decor[1].maskCells, (std::vector<uint8_t>{1, 1, 0, 1}));
         EXPECT_TRUE(s.decor[1].maskResolved);
         // In order: an element that does not block, a model instead of an image, a side of 5000,
         // a side of 0, and 70000 x 70000. That last product is 4.9 billion, more than 32 bits
         // hold, so it needs a size limit or wide arithmetic before it is compared with the byte
         // count.
         for (int i : {2, 3, 4, 5, 6}) {
             EXPECT_TRUE(s.decor[static_cast<size_t>(i)].maskCells.empty()) << i;
             EXPECT_FALSE(s.decor[static_cast<size_t>(i)].maskResolved) << i;
         }
         // A numeric text and a fraction cut to an integer.
         EXPECT_EQ(s.decor[7].maskWidth, 2);
         EXPECT_EQ(s.decor[7].maskHeight, 2);
         EXPECT_TRUE(s.decor[7].maskResolved);
     }},
    {"SpawnLinesAsText", 200, R"({"player_spawn_lines":"[[{\"x\":1,\"z\":2},{\"x\":3,\"z\":4}]]"})",
     [](ArenaScreen& s) {
         ASSERT_EQ(s.spawnLines.size(), 1u);
         EXPECT_EQ(s.spawnLines[0], (SpawnLine{{1.0f, 2.0f}, {3.0f, 4.0f}}));
     }},
    {"SpawnLineOfOnePoint", 200, R"({"player_spawn_lines":{"lines":[{"points":[{"x":1,"z":2}]}]}})",
     [](ArenaScreen& s) { EXPECT_TRUE(s.spawnLines.empty()); }},
    {"SpawnLinesNoJson", 200, R"({"player_spawn_lines":"[[{"})", [](ArenaScreen& s) { EXPECT_TRUE(s.spawnLines.empty()); }},
    {"SpawnPointsThatAreNoObjects", 200, R"({"player_spawn_lines":[[1,{"x":1},[2],{"z":5}]]})",
     [](ArenaScreen& s) {
         // Entries that are no objects, the 1 and the [2], are skipped without breaking the line.
         // A missing coordinate counts as 0, so two points are left, which is just enough for a
         // line to be kept.
         ASSERT_EQ(s.spawnLines.size(), 1u);
         EXPECT_EQ(s.spawnLines[0], (SpawnLine{{1.0f, 0.0f}, {0.0f, 5.0f}}));
     }},
    {"AlloySlots", 200,
     R"({"arena_alloy_slots":{"3":{"type":"gold","hits_left":50},"x":{"type":"tin","hits_left":1},
         "10":{"type":"tin","hits_left":1},"2":{"type":"Gold","hits_left":5}," 4abc":{"type":"tin","hits_left":3},
         "99999999999":{"type":"tin","hits_left":3},"5":{"type":"poison","hits_left":0},"6":"tin"}})",
     [](ArenaScreen& s) {
         // Slots 3 and 4 are left. Dropped are the key without digits, the slot 10, the
         // capitalised type, the key too large for 32 bits, the entry with no hits left and the
         // one that is plain text.
         ASSERT_EQ(s.alloyBySlot.size(), 2u);
         EXPECT_EQ(s.alloyBySlot.at(3).type, "gold");
         // Gold has a lower cap than fire: 50 hits become 8, while fire in the full level may keep
         // 10.
         EXPECT_EQ(s.alloyBySlot.at(3).hitsLeft, 8);
         // The key " 4abc" is read up to where its digits end, so the leading blank and the
         // trailing letters do no harm and it means slot 4.
         EXPECT_EQ(s.alloyBySlot.at(4).hitsLeft, 3);
         // The active slot 1 has no alloy.
         EXPECT_EQ(s.activeAlloyType, "");
         EXPECT_EQ(s.activeAlloyHits, 0);
     }},
    {"WindAndWeatherCaseRules", 200, R"({"weather_effect":"Thunder","weather_wind_dir":"Left"})",
     [](ArenaScreen& s) {
         EXPECT_EQ(s.weather, "thunder");
         // The weather's name is lowered before use, but the direction is compared as written:
         // "Left" with a capital is not recognised and gives 1, where the full level has -1.
         EXPECT_EQ(s.windDir, 1);
     }},
    {"NameFromTheLevel", 200, R"({"name":"Ostrum"})",
     [](ArenaScreen& s) {
         EXPECT_EQ(s.arenaName, "Ostrum");
         EXPECT_EQ(s.app->session.arena_name, "Ostrum");
     }},
    {"NameFromTheId", 200, R"({"arena_id":9})", [](ArenaScreen& s) { EXPECT_EQ(s.arenaName, "Arena 9"); }},
    {"NameFromTheSessionArena", 200, "{}", [](ArenaScreen& s) { EXPECT_EQ(s.arenaName, "Arena 3"); }},
    {"EnemyTemplates", 200,
     R"({"enemies":[{"id":"5","name":"Keiler","level":3},{"id":-1,"name":"nein"},{"id":6,"enemy_level":-4,"loewe_new_file":"1"}]})",
     [](ArenaScreen& s) {
         // An id may come as text, and -1 is no valid id, so that entry is left out. A level of -4
         // is raised to 1, and the text "1" counts as true for the new-file flag.
         ASSERT_EQ(s.levelEnemies.size(), 2u);
         EXPECT_EQ(s.levelEnemies.at(5).name, "Keiler");
         EXPECT_EQ(s.levelEnemies.at(5).level, 3);
         EXPECT_EQ(s.levelEnemies.at(6).level, 1);
         EXPECT_TRUE(s.levelEnemies.at(6).loeweNewFile);
     }},
    {"OverlayUrlObject", 200, R"({"walk_block_overlay":{"url":"/files/x/assets/overlays/a.png"}})",
     [](ArenaScreen& s) {
         // Pending is set by the reply itself, and the path is the cleaned one: the folders before
         // "assets/" are gone before it is resolved against the asset root.
         EXPECT_TRUE(s.overlayPending);
         EXPECT_EQ(s.overlayPath, assetPath("assets/overlays/a.png"));
     }},
    {"OverlayUrlText", 200, R"({"walk_block_overlay":"/overlays/a.png"})",
     [](ArenaScreen& s) { EXPECT_EQ(s.overlayPath, assetPath("overlays/a.png")); }},
};

// The generator receives GoogleTest's info object, whose member param is the case itself, hence
// param.param.
INSTANTIATE_TEST_SUITE_P(Cases, LevelReplies, ::testing::ValuesIn(kLevelCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaLevel, FailedReplyWarnsWithTheStartOfThePage) {
    enter(3);
    // Created after entering, so that lines logged while the screen was built cannot satisfy the
    // checks below.
    LogCapture log;
    const std::string page = "<html>" + std::string(1000, 'x') + "</html>";
    apply(502, page);
    const std::string line = "WARN  get_level.php: ung\xC3\xBCltige Antwort (HTTP 502) " + page.substr(0, 300);
    EXPECT_TRUE(log.contains(line)) << log.all();
    // Together with the line above this pins the cut exactly: the first 300 characters are in the
    // log, and 301 in a row are not. The page is longer than that, so the cut really takes place.
    EXPECT_FALSE(log.contains(page.substr(0, 301)));
}

TEST_F(ArenaLevel, SameWeatherKeepsItsParticlesAndLightning) {
    ArenaScreen& s = enter(3);
    s.weatherShown = "rain";
    s.weatherParticles.resize(3);
    // A restart puts the next strike at 30 s or later, so the 12 can survive only if the timer was
    // left alone. "RAIN" must be lowered before it is compared with the weather shown, or it would
    // look like a change.
    s.nextStrikeAt = 12.0f;
    apply(200, R"({"weather_effect":"RAIN"})");
    EXPECT_EQ(s.weatherParticles.size(), 3u);
    EXPECT_FLOAT_EQ(s.nextStrikeAt, 12.0f);
    // Another weather starts afresh.
    s.levelRequest = readyReply(200, R"({"weather_effect":"snow"})");
    s.pollLevelLoad();
    EXPECT_TRUE(s.weatherParticles.empty());
    EXPECT_EQ(s.weatherShown, "snow");
    EXPECT_GE(s.nextStrikeAt, 30.0f);
}

TEST_F(ArenaLevel, SessionNameNamesTheArenaWhenTheLevelDoesNot) {
    arena_test::fillSession(app.session, 4, "");
    // Has to be set before the screen is built, because the constructor takes the name over. That
    // is also why the screen is made by hand here, instead of through enter().
    app.session.arena_name = "Festung";
    screen = std::make_unique<ArenaScreen>(app);
    EXPECT_EQ(screen->arenaName, "Festung");
    // The reply has an id and no name. The name already known comes first, otherwise this would
    // turn into "Arena 4".
    apply(200, R"({"arena_id":4})");
    EXPECT_EQ(screen->arenaName, "Festung");
}

TEST_F(ArenaLevel, RandomSequenceIsTheSameOnEveryScreen) {
    ArenaScreen& first = enter(3);
    std::vector<float> a;
    for (int i = 0; i < 5; ++i) a.push_back(first.nextRandom());
    // The same first number from which StandInLevelSevenAppliesEveryKey works out its strike time;
    // a change to the seed or the generator has to be carried over there.
    EXPECT_NEAR(a[0], 0.2372f, 0.0001f);
    for (float v : a) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    ArenaScreen& second = enter(3);
    // Exact equality is right for these floats, since the same steps run again from the same
    // start. The first run was copied into a, so nothing reads through the reference first after
    // the second enter().
    for (int i = 0; i < 5; ++i) EXPECT_EQ(second.nextRandom(), a[static_cast<size_t>(i)]);
}

// ---- The overlay picture, from a file the test writes under the asset root

class OverlayPictures : public ArenaLevel {
protected:
    // Writes the file under the asset root and returns the url a level names it by.
    std::string placeFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = std::filesystem::path(web.publicRoot()) / "assets" / "overlays" / name;
        // An output stream does not create folders, and without this a missing one would make the
        // write fail silently.
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps newline bytes in the PNG from being translated on some platforms. The
        // stream is a temporary, so it is flushed and closed at the end of this statement, before
        // a screen can look for the file.
        std::ofstream(file, std::ios::binary) << bytes;
        return "/files/x/assets/overlays/" + name;
    }
    static std::string png(int w, int h, const std::vector<uint8_t>& rgba) {
        std::string bytes;
        // The library takes a plain function pointer, so the lambda may capture nothing and
        // reaches the string through the context pointer. It appends, because the output may
        // arrive in several pieces. The last argument is the length of a row in bytes, 4 per
        // pixel.
        stbi_write_png_to_func(
            [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size)); },
            &bytes, w, h, 4, rgba.data(), w * 4);
        return bytes;
    }
    // The chunk checksum of PNG (CRC-32, reflected, polynomial 0xEDB88320).
    static uint32_t crc32(const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            // The cast matters where char is signed: a byte such as 0xFF would widen to 0xFFFFFFFF
            // and disturb the upper bits of the checksum as well.
            c ^= static_cast<uint8_t>(ch);
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    }
    // Every pixel black with the alpha of its index modulo 251.
    static std::vector<uint8_t> pattern(int w, int h) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        // Since 251 is no multiple of the widths used, rows do not start alike: at a width of 64
        // they begin with 0, 64, 128, 192, then 256 - 251 = 5. A picture read with a wrong row
        // length would show.
        for (size_t i = 0; i < rgba.size() / 4; ++i) rgba[4 * i + 3] = static_cast<uint8_t>(i % 251);
        return rgba;
    }
};

// The picture is decoded by a worker: the frame that finds the file only hands it over.
TEST_F(OverlayPictures, AreDecodedOffTheFrame) {
    ArenaScreen& s = enter(3);
    s.loadWalkOverlay(placeFile("w.png", png(64, 48, pattern(64, 48))));
    s.pollWalkOverlay();
    // One poll has found the file and started the job, but its result is taken by a later poll at
    // the earliest, so the overlay is still pending and has no cells.
    EXPECT_TRUE(s.overlayPending);
    EXPECT_TRUE(s.overlayCells.empty());
    EXPECT_TRUE(s.overlayDecode.has_value());
    ASSERT_TRUE(framesUntil([&] { return !s.overlayPending; })) << "overlay never decoded";
    EXPECT_EQ(s.overlayWidth, 64);
    EXPECT_EQ(s.overlayHeight, 48);
    ASSERT_EQ(s.overlayCells.size(), 64u * 48u);
    EXPECT_EQ(s.overlayCells[0], 0);
    EXPECT_EQ(s.overlayCells[250], 250);
    // The alpha wraps here: pixel 250 has 250 and pixel 251 starts again at 0. The last pixel is
    // 3071, and 3071 - 12 * 251 leaves 59.
    EXPECT_EQ(s.overlayCells[251], 0);
    EXPECT_EQ(s.overlayCells[64 * 48 - 1], (64 * 48 - 1) % 251);

    // A new overlay drops the job of the old one: only the new picture lands.
    s.loadWalkOverlay(placeFile("a.png", png(8, 8, pattern(8, 8))));
    s.pollWalkOverlay();
    // Makes sure that the first picture's job is still open when the second overlay is asked for;
    // otherwise the test would prove nothing about dropping it. The sizes differ, so a late result
    // of the old job would be seen in the width.
    ASSERT_TRUE(s.overlayPending);
    s.loadWalkOverlay(placeFile("b.png", png(4, 2, pattern(4, 2))));
    ASSERT_TRUE(framesUntil([&] { return !s.overlayPending; })) << "overlay never decoded";
    EXPECT_EQ(s.overlayWidth, 4);
    EXPECT_EQ(s.overlayHeight, 2);
    EXPECT_EQ(s.overlayCells, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The cap of 4096 per side is read from the header: a picture over it is
// refused before its pixels are decoded.
TEST_F(OverlayPictures, OverTheCapAreRefusedByTheirHeader) {
    // A real header of 5000 x 5000 whose data is not a picture: only the header is read.
    std::string bogus = png(1, 1, pattern(1, 1)).substr(0, 33);
    // PNG stores its numbers with the highest byte first: 5000 is 0x1388 and is written as 00 00
    // 13 88.
    const auto put32 = [&bogus](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bogus[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // The 33 bytes kept are the 8 of the signature and the 25 of the header chunk. Within them the
    // width starts at byte 16, the height at 20 and the chunk's checksum at 29.
    put32(16, 5000);
    put32(20, 5000);
    // Comes after both sizes, because the checksum covers them: 17 bytes from offset 12, the 4 of
    // the chunk type and the 13 of its data. With a stale checksum the header could be refused as
    // damaged, and the size limit would not be what is tested.
    put32(29, crc32(bogus.substr(12, 17)));
    bogus += std::string(4096, '\x5A');
    const struct {
        const char* name;
        std::string bytes;
        int32_t width;  // 0: refused
        int32_t height;
    } cases[] = {
        {"AtTheCap", png(4096, 1, pattern(4096, 1)), 4096, 1},
        {"OneColumnTooWide", png(4097, 1, pattern(4097, 1)), 0, 0},
        {"OneRowTooTall", png(1, 4097, pattern(1, 4097)), 0, 0},
        {"HeaderOnly", bogus, 0, 0},
    };
    ArenaScreen& s = enter(3);
    for (const auto& c : cases) {
        // A new capture for each round, so that a warning from one picture cannot count for the
        // next.
        LogCapture log;
        s.loadWalkOverlay(placeFile(std::string(c.name) + ".png", c.bytes));
        ASSERT_TRUE(framesUntil([&] { return !s.overlayPending; })) << c.name;
        EXPECT_EQ(s.overlayWidth, c.width) << c.name;
        EXPECT_EQ(s.overlayHeight, c.height) << c.name;
        EXPECT_EQ(s.overlayCells.size(), static_cast<size_t>(c.width) * static_cast<size_t>(c.height)) << c.name;
        // Works in both directions: a refused picture must warn and an accepted one must not.
        EXPECT_EQ(log.contains("Laufsperre-Overlay nicht ladbar: "), c.width == 0) << c.name << "\n" << log.all();
        // The decoder never saw a picture refused by its header.
        EXPECT_FALSE(log.contains("Decode fehlgeschlagen")) << c.name << "\n" << log.all();
    }
}

TEST_F(ArenaLevel, OverlayThatCannotBeHadWarnsOnceAndLeavesNone) {
    ArenaScreen& s = enter(3);
    LogCapture log;
    s.loadWalkOverlay("/public/assets/images/arena/nicht_da.png");
    // Pending has to end on failure as well, or whatever waits for the overlay would never go on.
    ASSERT_TRUE(framesUntil([&] { return !s.overlayPending; }));
    EXPECT_TRUE(s.overlayCells.empty());
    EXPECT_EQ(s.overlayWidth, 0);
    int warnings = 0;
    for (const std::string& line : log.lines())
        if (line.find("Laufsperre-Overlay nicht ladbar: ") != std::string::npos) ++warnings;
    // The frames go on polling while the overlay is awaited, so a count of one shows that the
    // failure is reported once and not again in each frame.
    EXPECT_EQ(warnings, 1);
}

}  // namespace
