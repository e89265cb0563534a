// The arena editor's view, catalogue functions, text rules and number rules.
#include "pages/profile/EditorMap.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// An ImVec2 from groundAt carries the ground x in x and the ground z in y. The half extents follow
// from 20 units: 20 * 1600 / 900 = 35.5556 across, and 20 * sqrt(2) = 28.2843 in depth.
TEST(EditorMapView, MapsScreenAndGroundBothWays) {
    const MapView v = MapView::make(ImVec2(100.0f, 50.0f), 1600.0f, 900.0f, 5.0f, -3.0f, 1.0f);
    EXPECT_NEAR(v.halfWidth, 35.5556f, 1e-3f);
    EXPECT_NEAR(v.halfDepth, 28.2843f, 1e-3f);
    // The middle pixel is the origin plus half the size, (100 + 800, 50 + 450), and must land on
    // the view's centre (5, -3).
    const ImVec2 centre = v.groundAt(ImVec2(900.0f, 500.0f));
    EXPECT_NEAR(centre.x, 5.0f, 1e-4f);
    EXPECT_NEAR(centre.y, -3.0f, 1e-4f);
    EXPECT_NEAR(v.groundAt(ImVec2(100.0f, 50.0f)).y, -3.0f - 28.2843f, 1e-3f);   // top edge
    EXPECT_NEAR(v.groundAt(ImVec2(100.0f, 950.0f)).y, -3.0f + 28.2843f, 1e-3f);  // bottom edge
    EXPECT_NEAR(v.groundAt(ImVec2(1700.0f, 50.0f)).x, 5.0f + 35.5556f, 1e-3f);
    // The x values -30.5 and 40 lie just inside the visible range of about -30.56 to 40.56, so the
    // round trip is checked close to both side edges.
    for (const ImVec2 g : {ImVec2(0.0f, 0.0f), ImVec2(-30.5f, 12.25f), ImVec2(40.0f, -27.0f)}) {
        const ImVec2 back = v.groundAt(v.screenAt(g.x, g.y));
        EXPECT_NEAR(back.x, g.x, 1e-3f);
        EXPECT_NEAR(back.y, g.y, 1e-3f);
    }
    // Zoom and size are kept within their ranges.
    EXPECT_FLOAT_EQ(MapView::make(ImVec2(0, 0), 800.0f, 800.0f, 0, 0, 9.0f).zoom, 4.0f);
    // A zoom of 0.1 is raised to 0.25, so the half width is 20 / 0.25 = 80; unclamped it would be
    // 200.
    EXPECT_FLOAT_EQ(MapView::make(ImVec2(0, 0), 800.0f, 800.0f, 0, 0, 0.1f).halfWidth, 80.0f);
    // A width of zero becomes 1, even when the height is negative.
    EXPECT_FLOAT_EQ(MapView::make(ImVec2(0, 0), 0.0f, -5.0f, 0, 0, 1.0f).width, 1.0f);
}

// Backslashes count as slashes and leading ones are dropped. A path that then starts with
// "assets/" is kept; any other is cut to its file name and put in the object folder. Plain
// "assets" has no slash after it, so it is a file name.
TEST(EditorCatalogue, ModelPathsAndStems) {
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"/tree.glb", "assets/modele/objekte/tree.glb"},
        {"props\\rock.glb", "assets/modele/objekte/rock.glb"},
        {"assets/models/demo/cube.glb", "assets/models/demo/cube.glb"},
        {"\\/assets/x.glb", "assets/x.glb"},
        {"assets", "assets/modele/objekte/assets"},
        {"assets/", "assets/"},
        {"a/b/c/baum.glb", "assets/modele/objekte/baum.glb"},
        {"", "assets/modele/objekte/"},
    };
    for (const auto& [file, path] : paths) EXPECT_EQ(decoModelPath(file), path) << file;
    // The stem ends at the last dot of the last path part, so "Baum.Gross.glb" keeps its inner
    // dot, ".hidden" leaves nothing, and the dot in "dir.v2" is ignored.
    const std::vector<std::pair<std::string, std::string>> stems = {
        {"Baum.Gross.glb", "Baum.Gross"}, {"a/b\\Fass.glb", "Fass"}, {"ohnepunkt", "ohnepunkt"}, {"x/.hidden", ""}, {"dir.v2/name", "name"},
    };
    for (const auto& [path, stem] : stems) EXPECT_EQ(modelStem(path), stem) << path;
}

TEST(EditorCatalogue, HeightIconAndGroundTextures) {
    // Three entries share the stem "fass" to separate the two lookups: the height goes by stem,
    // skips the 0 and reads the text "0.75", while the icon goes by the file as written.
    const json catalogue = json::array({json{{"file", "a/fass.glb"}, {"yOffset", 0}, {"icon", "i0.png"}},
                                        json{{"file", "b/fass.fbx"}, {"yOffset", "0.75"}, {"icon", "i1.png"}},
                                        json{{"file", "fass.glb"}, {"yOffset", 2}, {"icon", "i2.png"}},
                                        json{{"file", "stein.glb"}, {"yOffset", "nan"}}});
    // The first matching stem with a non-zero offset, not scaled.
    EXPECT_FLOAT_EQ(decoYOffset(catalogue, "/x/fass.glb", 3.0f, nullptr), 0.75f);
    // No offset and no model: 0 (a non-finite offset counts as none).
    EXPECT_FLOAT_EQ(decoYOffset(catalogue, "stein.glb", 3.0f, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(decoYOffset(json(), "fass.glb", 3.0f, nullptr), 0.0f);

    // The first two entries have the same stem but another file, so they must not win over the
    // exact third one.
    EXPECT_EQ(decoIcon(catalogue, "fass.glb"), "i2.png");
    EXPECT_EQ(decoIcon(catalogue, "a/fass.glb"), "i0.png");
    // Case matters in the match, and a file without an entry gets the default tree icon.
    EXPECT_EQ(decoIcon(catalogue, "FASS.glb"), "assets/ui/icon_baum.png");

    // The first and fourth paths differ in the case of the pack folder, and only the first counts
    // as ground.
    const std::vector<std::pair<std::string, bool>> textures = {
        {"assets/Texture-Pack-2-Ground/TEXTURES/gras.png", true},
        {"assets/textures/LavaGestein_2.webp", true},
        {"assets/arena_floor_QUV.png", true},
        {"assets/texture-pack-2-ground/gras.png", false},
        {"assets/textures/sand.png", false},
    };
    for (const auto& [path, ground] : textures) EXPECT_EQ(isGroundTexture(path), ground) << path;
}

TEST(EditorCatalogue, PickingTheNearestWithinFour) {
    // The x given as the text "3" is read as a number. The plain string at index 4 is passed over
    // but keeps its place, so the last object is still index 5.
    const json objects = json::array({json{{"x", 0}, {"z", 0}}, json{{"x", "3"}, {"z", 0}}, json{{"x", -3}, {"z", 0}},
                                      json{{"x", 20}, {"z", 20}}, json("kein Objekt"), json{{"x", 20}, {"z", 23.5}}});
    struct Case {
        double x, z;
        int index;
    };
    // The tie coordinates are exact in binary, so both distances are truly equal: z 21.75 is 1.75
    // from both 20 and 23.5.
    const std::vector<Case> cases = {
        {0.1, 0.0, 0},
        {1.5, 0.0, 0},   // a tie between 0 and 1: the lower index
        {-1.5, 0.0, 0},  // a tie between 0 and 2
        {2.9, 0.0, 1},
        {20.0, 21.75, 3},  // a tie across an element that is no object
        {20.0, 23.0, 5},
        {20.0, 27.5, -1},  // exactly 4 away: not near enough
        {50.0, 50.0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(pickNearestObject(objects, c.x, c.z), c.index) << c.x << ", " << c.z;
    EXPECT_EQ(pickNearestObject(json::array(), 0, 0), -1);
}

TEST(EditorNumbers, ScaleTextsAndRounding) {
    struct Case {
        const char* text;
        double scale;
    };
    // The leading number is read up to the first character that does not fit, so "12,5" gives 12.
    // No usable number, or zero, gives 5. Otherwise the sign is dropped before the limits 0.01 and
    // 50 apply, which is why "-3" gives 3.
    const std::vector<Case> cases = {
        {"5", 5},      {"2.5", 2.5},   {"abc", 5},      {"", 5},       {"0", 5},     {"-3", 3},       {"100", 50},
        {"0.001", 0.01}, {"12,5", 12}, {"  7x", 7},     {"nan", 5},    {"inf", 5},   {"-infinity", 5}, {"1e999", 5},
        {"1e39", 5},     {"-3.5e38", 5}, {"3.4e38", 50},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(placeScale(c.text), c.scale) << "'" << c.text << "'";
    EXPECT_FALSE(editorNumber("nan").has_value());
    EXPECT_FALSE(editorNumber("1e999").has_value());
    EXPECT_FALSE(editorNumber("1e39").has_value()) << "no float holds it";
    // The largest float is about 3.4028e38, so this value still fits while 1e39 does not.
    EXPECT_TRUE(editorNumber("-3.4e38").has_value());
    // Leading space is skipped and the sign stays, unlike in placeScale; the fallback 0 makes a
    // missing result fail the check.
    EXPECT_DOUBLE_EQ(editorNumber(" -4.5").value_or(0), -4.5);

    // The negative half tells this rule from floor(v + 0.5), which would turn -2.5 into -2.
    const std::vector<std::pair<double, double>> rounding = {{2.5, 3}, {-2.5, -3}, {12.4, 12}, {-3.6, -4}, {-4.98, -5}, {0.49, 0}};
    for (const auto& [v, r] : rounding) EXPECT_DOUBLE_EQ(roundHalfAway(v), r) << v;
}

TEST(EditorTexts, FiltersLabelsAndWeather) {
    const std::vector<std::tuple<std::string, std::string, bool>> filters = {
        {"Sand", "", true}, {"", "", true}, {"", "a", false}, {"LavaGestein", "gest", true}, {"assets/Gras.png", "GRAS", true},
        {"Säule", "SÄULE", false},  // only ASCII letters fold
        {"Fass", "fassx", false},
    };
    for (const auto& [text, needle, found] : filters) EXPECT_EQ(containsNoCase(text, needle), found) << text << " / " << needle;

    // The limit counts UTF-8 bytes, not letters, and the dots come on top of the at most 11 bytes
    // kept.
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"Zwoelf Bytes", "Zwoelf Bytes"},                 // 12 bytes: whole
        {"Dreizehn Byte", "Dreizehn By…"},                // 13 bytes: 11 and the dots
        {"Kleiner Brückenbogen", "Kleiner Br…"},          // the ü spans bytes 10 and 11: left out whole
        {"Kleine Brücke", "Kleine Brü…"},                 // the ü ends at byte 10: kept
        {"marmorplatten_gross", "marmorplatt…"},
    };
    for (const auto& [text, label] : labels) EXPECT_EQ(tileLabel(text), label) << text;

    EXPECT_EQ(formatTwoDecimals(12.345), "12.35");
    // The sign survives although the digits round to zero.
    EXPECT_EQ(formatTwoDecimals(-0.004), "-0.00");
    // 1e300 has 301 digits before the point; the point and two decimals make 304, so the text must
    // not be cut to a short buffer.
    EXPECT_EQ(formatTwoDecimals(1e300).size(), 304u);
    for (const char* wind : {"storm", "autumn_storm", "sunny_storm", "sandstorm", "thunder", "snowstorm"}) EXPECT_TRUE(isWindWeather(wind)) << wind;
    // The match is on the whole name and its case, so a capital letter or a trailing space is
    // enough to miss.
    for (const char* calm : {"", "rain", "Storm", "storm ", "snow"}) EXPECT_FALSE(isWindWeather(calm)) << calm;
}

}  // namespace
