// Model and clip file names, the path tests and the small object tables of the
// arena scene: pure functions, no window.
#include "arena/world/ModelNaming.h"
#include "arena/world/SceneObjects.h"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

// The base comes without underscore or extension, so "a/loewe" yields "a/loewe_idle.glb" and so
// on. The order idle, walk, attack, dead is part of what is tested, because comparing two vectors
// compares position by position.
List clipsOf(const std::string& base) {
    return {base + "_idle.glb", base + "_walk.glb", base + "_attack.glb", base + "_dead.glb"};
}

// The first list is taken by value, so it can be extended without changing the caller's copy.
// Argument order matters: the entries of a stay in front of those of b, which lets a row state
// whether a plain model file comes before or after its clips.
List join(List a, const List& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ClipFileCandidates, ListsTheFilesOfEveryKindOfPath) {
    struct Case {
        std::string path;
        List expected;
    };
    // A clip or "_full" suffix is cut back to the base name, so versus_walk.glb lists all four
    // versus clips. A "_full" file one folder deeper is also listed itself, after the clips, while
    // the folder 17 puts its plain 17.glb first. Text before "assets/", a leading slash and
    // trailing blanks are dropped. Bare belrok, torvan and versus lead to their _tier1 folders.
    // The elefant folder has fixed names without a prefix, with idle2 in place of a dead clip.
    const Case cases[] = {
        {"assets/models/loewe/", clipsOf("assets/models/loewe/loewe")},
        {"assets/models/loewe", clipsOf("assets/models/loewe/loewe")},
        {"assets/models/versus_tier3/versus_walk.glb", clipsOf("assets/models/versus_tier3/versus")},
        {"assets/models/x/y_full.glb", clipsOf("assets/models/x/y")},
        {"assets/models/a/b/y_full.glb", join(clipsOf("assets/models/a/b/y"), {"assets/models/a/b/y_full.glb"})},
        {"assets/models/17", join({"assets/models/17/17.glb"}, clipsOf("assets/models/17/17"))},
        // Backslashes and capitals: the bare-folder redirection compares case-sensitively.
        {"Assets\\Models\\Wolf\\ ", clipsOf("Assets/Models/Wolf/Wolf")},
        {"C:/game/public/assets/models/loewe", clipsOf("assets/models/loewe/loewe")},
        {"assets/models/belrok", clipsOf("assets/models/belrok_tier1/belrok_tier1")},
        {"assets/models/torvan/", clipsOf("assets/models/torvan_tier1/torvan_tier1")},
        {"assets/models/versus", clipsOf("assets/models/versus_tier1/versus_tier1")},
        {"assets/models/Belrok", clipsOf("assets/models/Belrok/Belrok")},
        {"assets/models/elefant", {"assets/models/elefant/idle.glb", "assets/models/elefant/walk.glb",
                                   "assets/models/elefant/attack.glb", "assets/models/elefant/idle2.glb"}},
        {"assets/models/Elefant/body.FBX", {"assets/models/Elefant/idle.glb", "assets/models/Elefant/walk.glb",
                                            "assets/models/Elefant/attack.glb", "assets/models/Elefant/idle2.glb"}},
        {"assets/models/belrok_body2/Belrok_Body2_full.glb", clipsOf("assets/models/belrok_body2/belrok_body2")},
        {"assets/models/lion/lion.glb", {"assets/models/lion/lion.glb"}},
        {"assets/models/wolf/wolf.fbx", {"assets/models/wolf/wolf.fbx"}},
        {"/assets/models/wolf/wolf_RUN.glb", clipsOf("assets/models/wolf/wolf")},
        {"   ", {}},
        {"", {}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure. The quotes around the
    // path keep the blank row and the empty row apart in the output.
    for (const Case& c : cases) EXPECT_EQ(clipFileCandidates(c.path), c.expected) << "path '" << c.path << "'";
}

TEST(ClipFileCandidates, AVeryLongPathMatchesNoPatternAndDoesNotRecurse) {
    // A file path of 100,000 bytes: plain string code, no pattern matches, the file itself is listed.
    const std::string longFile = "assets/models/wolf/" + std::string(100000, 'a') + "_walk.glb";
    EXPECT_EQ(clipFileCandidates(longFile), List{longFile});
    // Just under the limit the same shape still matches.
    const std::string shortFile = "assets/models/wolf/" + std::string(kMaxPatternPath - 40, 'a') + "_walk.glb";
    // The fixed parts are 19 and 9 characters long, so the path has kMaxPatternPath - 40 + 28
    // characters, 12 below the limit. ASSERT stops here if that no longer holds, since the next
    // check would then mean nothing.
    ASSERT_LE(shortFile.size(), kMaxPatternPath);
    EXPECT_EQ(clipFileCandidates(shortFile), clipsOf("assets/models/wolf/" + std::string(kMaxPatternPath - 40, 'a')));
    // These paths contain names that match when the path is short, such as wolf, bear and
    // lavagestein.png. With the extra length the expected answers are the neutral ones: no yaw and
    // false.
    const std::string longFolder = "assets/models/" + std::string(100000, 'w') + "/wolf/";
    EXPECT_EQ(creatureYawOffset(longFolder, false), 0.0f);
    EXPECT_FALSE(creaturePlaysInPlace("assets/models/bear/" + std::string(2000, 'b')));
    EXPECT_FALSE(isFolderCreatureModel("assets/models/" + std::string(2000, 'x') + "/loewe/"));
    EXPECT_FALSE(isTiledFloorTexture(std::string(2000, 'x') + "lavagestein.png"));
}

TEST(CreaturePaths, YawInPlaceAndFolderTests) {
    struct Case {
        const char* path;
        float yaw;
        bool inPlace;
        bool folderCreature;
    };
    // Minus a quarter turn in radians, -pi/2.
    const float quarter = -1.5707964f;
    // Capitals do not prevent a match, as LionM shows. A folder creature is recognised with or
    // without the trailing slash, but not once a file or subfolder follows: wolf/ is one,
    // wolf/wolf.glb is not, although both keep the same yaw. The numbered folder 17 is not one
    // either, even though clip files are listed for it.
    const Case cases[] = {
        {"assets/models/tiger_2/x.glb", quarter, false, false},
        {"assets/models/loewe/", 0.0f, false, true},
        {"assets/models/loewe", 0.0f, false, true},
        {"assets/models/LionM/", quarter, true, false},
        {"assets/models/bear", 0.0f, true, false},
        {"assets/models/wolf/", quarter, false, true},
        {"assets/models/wolf/wolf.glb", quarter, false, false},
        {"assets/models/elefant/", 0.0f, false, true},
        {"assets/models/17/", 0.0f, false, false},
        {"assets/models/17", 0.0f, false, false},
        {"assets/models/loewe/extra", 0.0f, false, false},
        // The first yaw pattern found decides: loewe before wolf.
        {"assets/models/wolf/loewe_a.glb", 0.0f, false, false},
        {"", 0.0f, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(creatureYawOffset(c.path, false), c.yaw) << c.path;
        // With the second argument true the path no longer counts: the tiger and wolf rows, which
        // otherwise turn by a quarter, must also give exactly 0.
        EXPECT_EQ(creatureYawOffset(c.path, true), 0.0f) << c.path;
        EXPECT_EQ(creaturePlaysInPlace(c.path), c.inPlace) << c.path;
        EXPECT_EQ(isFolderCreatureModel(c.path), c.folderCreature) << c.path;
    }
}

TEST(DecorPaths, VegetationGroundOffsetsAndModelFiles) {
    struct Vegetation {
        const char* path;
        bool expected;
    };
    // The element type of a braced list in a range-for is deduced from its elements, and bare
    // inner braces give nothing to deduce from, so at least one element has to name the type. In
    // the rows, grass needs a number to count as vegetation, and the deko folder alone is not
    // enough: busch passes, steinwand does not.
    for (const Vegetation& c : {Vegetation{"decor/Grass12.glb", true}, {"decor/grass.glb", false},
                                Vegetation{"decor/grass_tree.glb", false}, {"decor/Tanne_2.glb", true},
                                Vegetation{"assets/models/deko/busch.glb", true}, {"assets/models/deko/steinwand.glb", false}})
        EXPECT_EQ(isVegetationModel(c.path), c.expected) << c.path;

    struct Offset {
        const char* path;
        bool found;
        float height;
    };
    // The lookup goes by file name, whatever the folder and case, so BAUM.glb is found. A digit is
    // not simply ignored: saeule1 has an entry, while baum2 has none and reports height 0.
    for (const Offset& c : {Offset{"assets/models/deko/BAUM.glb", true, 3.6f}, {"baum2.glb", false, 0.0f},
                            Offset{"saeule1.glb", true, 6.3f}, {"x/stumpf.glb", true, 1.7f}, {"a/b/krug.glb", true, 1.5f},
                            Offset{"brunnen.glb", true, 0.9f}}) {
        // Starting from the opposite of the expected value proves that the function writes the
        // flag in both outcomes. For baum2.glb it starts as true and must come back false.
        bool found = !c.found;
        EXPECT_FLOAT_EQ(decorGroundOffset(c.path, found), c.height) << c.path;
        EXPECT_EQ(found, c.found) << c.path;
    }

    struct ModelPath {
        const char* path;
        const char* expected;
    };
    // A path already under assets/ only loses its leading slash. Otherwise just the part after the
    // last slash is kept and placed in assets/modele/objekte/, so deko/alt/krug.glb and krug.glb
    // end at the same file, and a web address is treated alike. A path of slashes alone has no
    // file name and gives an empty result.
    for (const ModelPath& c : {ModelPath{"/assets/models/deko/baum.glb", "assets/models/deko/baum.glb"},
                               {"deko/alt/krug.glb", "assets/modele/objekte/krug.glb"},
                               {"krug.glb", "assets/modele/objekte/krug.glb"},
                               {"https://cdn.example/x/stein.glb", "assets/modele/objekte/stein.glb"},
                               {"///", ""}})
        EXPECT_EQ(decorModelPath(c.path), c.expected) << c.path;

    // The path struct is reused here with its second field as a flag: a first character of '1'
    // means the texture is expected to be tiled, otherwise not.
    for (const ModelPath& c : {ModelPath{"assets/textures/LavaGestein.png", "1"}, {"arena_floor_ruv.jpg", "1"},
                               {"x/texture-pack-2-ground/textures/a.png", "1"}, {"assets/textures/sand.png", ""}})
        EXPECT_EQ(isTiledFloorTexture(c.path), *c.expected == '1') << c.path;
}

TEST(StringHelpers, LowerAlnumSlashesAndSuffixes) {
    // Dropping colon, underscore and dot along with the case makes bone names from different
    // exporters comparable: Hand_R and hand.r both become handr.
    EXPECT_EQ(alnumLower("mixamorig:RightHand"), "mixamorigrighthand");
    EXPECT_EQ(alnumLower("Hand_R"), "handr");
    EXPECT_EQ(alnumLower("hand.r"), "handr");
    EXPECT_EQ(stripLeadingSlashes("//a/b/"), "a/b/");
    EXPECT_EQ(toLowerCopy("AbC/D"), "abc/d");
    EXPECT_TRUE(endsWithNoCase("MODEL.GLB", ".glb"));
    // The text is shorter than the suffix, so the answer must be false without reading before its
    // start.
    EXPECT_FALSE(endsWithNoCase("glb", ".glb"));
    EXPECT_FALSE(endsWithNoCase("model.glb", ".GLB")) << "the suffix is compared as written";
}

TEST(HandBones, RightHandAndItsFallbacks) {
    struct Case {
        List names;
        int hand;
    };
    // The expected number is an index into the name list, and -1 means no hand was found. In the
    // first row the thumb at index 1 comes earlier and also contains "RightHand", yet the hand at
    // index 2 must win. Arm bones do not stand in for a missing hand.
    const Case cases[] = {
        {{"Armature", "mixamorig:RightHandThumb1", "mixamorig:RightHand", "mixamorig:RightHandIndex1"}, 2},
        {{"Hand_R"}, 0},
        {{"RightForeArm", "RightArm"}, -1},
        {{}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(findRightHandBone(c.names), c.hand);
    // The argument is already in the form alnumLower produces. Extra text around "righthand" is
    // accepted, unless it names a finger such as the thumb.
    EXPECT_TRUE(isRightHandName("bonerighthandgrip"));
    EXPECT_FALSE(isRightHandName("mixamorigrighthandthumb1"));
    EXPECT_FALSE(isRightHandName("mixamoriglefthand"));
}

TEST(SceneObjectTables, CoinsPickupsAndIcons) {
    EXPECT_EQ(coinTint("gold"), 0xFFD700u);
    // Coin names are case-sensitive: "Gold" is not recognised and gets the silver-grey tint
    // instead.
    EXPECT_EQ(coinTint("Gold"), 0xC0C0C0u);
    EXPECT_EQ(coinTint("jackpot"), 0xC41E3Au);
    EXPECT_STREQ(coinModelPath("jackpot"), "assets/models/items/jackpot.glb");
    EXPECT_STREQ(coinModelPath("silver"), "assets/models/items/silber.glb");

    struct Pickup {
        const char* name;
        const char* model;  // null: no world model
        const char* icon;
    };
    // The umlauts are written as UTF-8 bytes. A hex escape runs on as long as hex digits follow,
    // so this works only because the next letter is r, t, h or R; before a letter from a to f the
    // literal would have to be split. Model and icon are looked up separately: "shield" finds the
    // shield model but gets the strength icon, which is also the icon for names without a match.
    const Pickup cases[] = {
        {"Mutige Abwehr", "assets/models/schild.glb", "assets/images/icons/shield_ability.png"},
        {"Akute St\xC3\xA4rke", "assets/models/fleisch.glb", "assets/images/icons/strength_ability.png"},
        {"Intuitive Agilit\xC3\xA4t", nullptr, "assets/images/icons/speed_ability.png"},
        {"Spezialf\xC3\xA4higkeit", nullptr, "assets/images/icons/strength_ability.png"},
        {"Ewige Macht", nullptr, "assets/images/icons/skill_ewige_macht.png"},
        {"x_strength_ability_y", "assets/models/fleisch.glb", "assets/images/icons/strength_ability.png"},
        {"strength of ten", nullptr, "assets/images/icons/strength_ability.png"},
        {"shield", "assets/models/schild.glb", "assets/images/icons/strength_ability.png"},
        // An upper-case umlaut stays and does not match.
        {"AKUTE ST\xC3\x84RKE", nullptr, "assets/images/icons/strength_ability.png"},
    };
    for (const Pickup& c : cases) {
        // Both outputs start with values no row expects, so the else branch below can prove that a
        // failed lookup leaves them alone.
        const char* model = "untouched";
        float scale = -1.0f;
        const bool has = pickupModel(c.name, model, scale);
        EXPECT_EQ(has, c.model != nullptr) << c.name;
        if (c.model) {
            EXPECT_STREQ(model, c.model) << c.name;
            EXPECT_FLOAT_EQ(scale, 1.45f) << c.name;
        } else {
            EXPECT_STREQ(model, "untouched") << c.name;
            EXPECT_EQ(scale, -1.0f) << c.name;
        }
        // The icon is checked for rows without a model too, because an icon is expected for each
        // name.
        EXPECT_STREQ(pickupIcon(c.name), c.icon) << c.name;
    }
}

TEST(CreatureScale, DecimalCommasSignsAndFolderCreatures) {
    struct Case {
        const char* text;
        bool folder;
        glm::vec3 expected;
    };
    // A comma is read as a decimal point, and a minus sign ends up on x only. For a folder
    // creature a negative number divides 2.3: 2.3 / 1.5 = 1.5333, and 2.3 / 0.0001 = 23000 is cut
    // to 10000. Positive numbers are taken as they are. Results are held between 0.05 and 10000.
    // Empty text, words, zero, nan and 1e40, which does not fit a float, give 2.3 instead of a
    // limit.
    const Case cases[] = {
        {"-1,5", false, {-1.5f, 1.5f, 1.5f}},
        {"-1,5", true, {-1.5333333f, 1.5333333f, 1.5333333f}},
        {"2", true, {2.0f, 2.0f, 2.0f}},
        {"", false, {2.3f, 2.3f, 2.3f}},
        {"abc", false, {2.3f, 2.3f, 2.3f}},
        {"0", false, {2.3f, 2.3f, 2.3f}},
        {"1e40", false, {2.3f, 2.3f, 2.3f}},
        {"nan", false, {2.3f, 2.3f, 2.3f}},
        {"0.001", false, {0.05f, 0.05f, 0.05f}},
        {"99999", false, {10000.0f, 10000.0f, 10000.0f}},
        {"-0.0001", true, {-10000.0f, 10000.0f, 10000.0f}},
        {"3.500000", false, {3.5f, 3.5f, 3.5f}},
    };
    for (const Case& c : cases) {
        // No row expects -9, so an axis that was never written shows up as a failure.
        glm::vec3 out(-9.0f);
        // True is expected for unusable text as well, so the return value does not tell whether
        // the default was used.
        EXPECT_TRUE(parseModelScale(c.text, c.folder, out));
        // The tolerance covers the rounded thirds. At 10000 neighbouring floats lie about 0.001
        // apart, so there the check is in effect exact.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-4f) << c.text << " folder " << c.folder << " axis " << i;
    }
}

}  // namespace
