/*
 * Checks how the launcher's settings reach the client and get back into their file. The name
 * normalisers, the preset values and the volume reader are called directly; the file tests work on
 * a JSON file in a temporary folder and read the outcome from the ClientConfig, the file and the
 * captured log. Loading stores the path in the ClientConfig, and saving writes to that stored
 * path, so a save needs an earlier load or a path set by hand. A save merges the display keys into
 * what the file already holds, and leaves a file it cannot parse or may not write as it was.
 */
#include "app/App.h"
#include "config/LauncherSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using testing_support::LogCapture;
using testing_support::TempDir;

// An unknown or empty name becomes "high". Blanks around a name are not trimmed, so " low" counts
// as unknown and also ends as "high".
TEST(Presets, NormaliseInAnyCaseAndGermanSynonyms) {
    const std::pair<const char*, const char*> cases[] = {
        {"ULTRA", "ultra"},  {"Ultra", "ultra"}, {"ultra", "ultra"},   {"Sehr Niedrig", "verylow"},
        {"sehrniedrig", "verylow"}, {"NIEDRIG", "low"}, {"Mittel", "medium"}, {"legend", "legend"},
        {"VeryLow", "verylow"}, {"", "high"}, {"extreme", "high"}, {" low", "high"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizePreset(in), out) << in;
}

// The fallback here is "auto", for the empty string as for "turbo". The umlaut is spelled as its
// two UTF-8 bytes, so the case does not depend on the encoding of the source.
TEST(DlssModes, NormaliseInAnyCaseAndGermanSynonyms) {
    const std::pair<const char*, const char*> cases[] = {
        {"off", "off"},           {"Aus", "off"},          {"AUTO", "auto"},
        {"dlaa", "dlaa"},         {"Quality", "quality"},  {"qualit\xC3\xA4t", "quality"},
        {"QUALIT\xC3\x84T", "auto"},  // the upper-case umlaut is not ASCII and is left alone
        {"qualitaet", "quality"}, {"ausgewogen", "balanced"}, {"Leistung", "performance"},
        {"ultraperformance", "ultra"}, {"ultra", "ultra"}, {"", "auto"}, {"turbo", "auto"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalizeDlssMode(in), out) << in;
}

TEST(Presets, EachPresetSelectsItsValues) {
    struct Row {
        const char* preset;
        int msaa;
        bool shadows;
        int mapSize;
        float range, keyLight, blob;
    };
    const Row rows[] = {
        {"verylow", 0, false, 0, 20.0f, 1.05f, 0.0f},  {"low", 0, true, 1024, 32.0f, 1.25f, 0.16f},
        {"medium", 2, true, 2048, 46.0f, 1.45f, 0.26f}, {"high", 4, true, 2048, 46.0f, 1.65f, 0.35f},
        {"ultra", 4, true, 4096, 52.0f, 1.75f, 0.42f},  {"legend", 4, true, 4096, 58.0f, 1.85f, 0.5f},
        {"Mittel", 2, true, 2048, 46.0f, 1.45f, 0.26f}, {"bogus", 4, true, 2048, 46.0f, 1.65f, 0.35f},
    };
    // The name goes into the configuration as it stands, so each getter has to normalise it
    // itself: "Mittel" must give the row of medium and "bogus" that of high.
    for (const Row& r : rows) {
        ClientConfig c;
        c.graphics = r.preset;
        EXPECT_EQ(presetMsaaSamples(c), r.msaa) << r.preset;
        EXPECT_EQ(presetShadowsEnabled(c), r.shadows) << r.preset;
        EXPECT_EQ(presetShadowMapSize(c), r.mapSize) << r.preset;
        EXPECT_FLOAT_EQ(presetShadowRange(c), r.range) << r.preset;
        EXPECT_FLOAT_EQ(presetKeyLightIntensity(c), r.keyLight) << r.preset;
        EXPECT_FLOAT_EQ(presetSceneThreshold(c), r.blob) << r.preset;
    }
}

// The JSON type decides, not only the number: the integer 1 is one percent (0.01), while 1.0 is
// full volume. A float above 1 is still taken as a percentage, so 55.5 gives 0.555. Results are
// clamped to 0 to 1, which turns 250 into 1 and -3 into 0.
TEST(Volumes, IntegersArePercentagesFloatsFractions) {
    struct Case {
        const char* json;
        bool applied;
        float value;
    };
    const Case cases[] = {
        {"55", true, 0.55f},  {"0.55", true, 0.55f}, {"1", true, 0.01f},   {"1.0", true, 1.0f},
        {"100", true, 1.0f},  {"250", true, 1.0f},   {"-3", true, 0.0f},   {"0", true, 0.0f},
        {"55.5", true, 0.555f}, {"-0.5", true, 0.0f}, {"1e300", true, 1.0f},
        {"\"55\"", false, 0.7f}, {"null", false, 0.7f}, {"true", false, 0.7f},
    };
    for (const Case& k : cases) {
        // No accepted case yields 0.7, so finding it afterwards proves that a rejected value left
        // the variable untouched.
        float v = 0.7f;
        EXPECT_EQ(readVolume(nlohmann::json::parse(k.json), v), k.applied) << k.json;
        EXPECT_NEAR(v, k.value, 1e-6) << k.json;
    }
}

// Each test gets a folder and a log capture of its own, so files and log lines do not carry over
// between tests. The settings file does not exist until a test writes it.
class LauncherSettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    std::string path() const { return dir.file("config/launcher_settings.json"); }
    // Starts from a default ClientConfig on every call, so a second load in the same test inherits
    // no values from the first; the log lines do add up.
    ClientConfig load(const std::string& content) {
        dir.write("config/launcher_settings.json", content);
        ClientConfig c;
        loadLauncherSettings(c, path());
        return c;
    }
};

TEST_F(LauncherSettingsFile, MergesDisplayAndSoundKeys) {
    // The comment inside the document is deliberate: the loader has to accept JSON with comments.
    const ClientConfig c = load(R"({
        // written by the launcher
        "dlss": "Qualität", "fullscreen": true, "graphics": "ULTRA", "language": "en",
        "music_volume": 55, "renderer": "vulkan", "sfx_volume": 80, "show_fps": true
    })");
    EXPECT_TRUE(c.fullscreen);
    EXPECT_TRUE(c.vulkan);
    EXPECT_EQ(c.graphics, "ultra");
    EXPECT_EQ(c.dlss, "quality");
    EXPECT_TRUE(c.show_fps);
    EXPECT_FLOAT_EQ(c.music_volume, 0.55f);
    EXPECT_FLOAT_EQ(c.sfx_volume, 0.8f);
    EXPECT_EQ(c.language, "de");  // the launcher's own language is not the client's
    EXPECT_EQ(c.launcherSettingsPath, path());
    // The log shows the volumes as percentages again: 55 is stored as 0.55 and printed as 55.
    EXPECT_TRUE(log.contains("INFO  Launcher-Einstellungen geladen: grafik=ultra fps=an musik=55 effekte=80")) << log.all();
}

// An empty object is a valid file: nothing is merged, and the summary line reports the defaults,
// with the volume of 0.3 shown as 30.
TEST_F(LauncherSettingsFile, DefaultsLogThirtyPercent) {
    load("{}");
    EXPECT_TRUE(log.contains("Launcher-Einstellungen geladen: grafik=high fps=aus musik=30 effekte=30")) << log.all();
}

// The path is stored even though nothing was read, so that a later save can create the file there.
TEST_F(LauncherSettingsFile, MissingFileWarnsButRemembersPath) {
    ClientConfig c;
    loadLauncherSettings(c, path());
    EXPECT_EQ(c.launcherSettingsPath, path());
    EXPECT_TRUE(log.contains("WARN  Launcher-Einstellungen fehlen: " + path())) << log.all();
}

TEST_F(LauncherSettingsFile, WrongTypesAreSkippedOrStopReading) {
    // A renderer in another case changes nothing; wrong types of the flag keys are skipped.
    ClientConfig c = load(R"({"renderer": "Vulkan", "fullscreen": "yes", "graphics": 3, "music_volume": "55"})");
    EXPECT_FALSE(c.vulkan);
    EXPECT_FALSE(c.fullscreen);
    EXPECT_EQ(c.graphics, "high");
    EXPECT_FLOAT_EQ(c.music_volume, 0.3f);

    // A renderer that is not a string ends the reading; what came before stays applied.
    c = load(R"({"fullscreen": true, "renderer": 1, "graphics": "low"})");
    // These two checks pin the reading order: fullscreen is applied before the bad renderer stops
    // the reading, and graphics, which would have become "low", is never reached.
    EXPECT_TRUE(c.fullscreen);
    EXPECT_EQ(c.graphics, "high");
    EXPECT_TRUE(log.contains("WARN  Launcher-Einstellungen: ")) << log.all();
}

TEST_F(LauncherSettingsFile, BrokenOrNonObjectDocuments) {
    // The text breaks off inside the value, so the parse fails as a whole and the key before it is
    // not applied either.
    ClientConfig c = load("{ \"fullscreen\": tru");
    EXPECT_FALSE(c.fullscreen);
    EXPECT_TRUE(log.contains("WARN  Launcher-Einstellungen: ")) << log.all();

    const size_t linesBefore = log.lines().size();
    c = load("[1, 2]");
    EXPECT_EQ(log.lines().size(), linesBefore);  // ignored without a line
}

TEST_F(LauncherSettingsFile, SaveKeepsOtherKeysAndUsesTheSharedLayout) {
    dir.write("config/launcher_settings.json", R"({
  // the launcher's file
  "language": "tr", "music_volume": 40, "sfx_volume": 60, "ostrum_skin": "dark", "renderer": "opengl"
})");
    ClientConfig c;
    c.launcherSettingsPath = path();
    c.fullscreen = true;
    c.vulkan = true;
    c.graphics = "Mittel";
    c.dlss = "aus";
    c.show_fps = true;
    saveLauncherSettings(c);

    // Compared byte for byte: keys sorted, two spaces of indent, no newline at the end, and the
    // comment gone. Names are written normalised ("Mittel" as medium, "aus" as off). The volumes
    // stay at the file's 40 and 60, although this ClientConfig holds the defaults.
    EXPECT_EQ(dir.read("config/launcher_settings.json"),
              "{\n"
              "  \"dlss\": \"off\",\n"
              "  \"fullscreen\": true,\n"
              "  \"graphics\": \"medium\",\n"
              "  \"language\": \"tr\",\n"
              "  \"music_volume\": 40,\n"
              "  \"ostrum_skin\": \"dark\",\n"
              "  \"renderer\": \"vulkan\",\n"
              "  \"sfx_volume\": 60,\n"
              "  \"show_fps\": true\n"
              "}");
}

TEST_F(LauncherSettingsFile, SaveRecreatesDeletedFileWithDisplayKeysOnly) {
    // The folder has to be there first, because a save creates the file but not its folder.
    std::filesystem::create_directories(dir.file("config"));
    ClientConfig c;
    c.launcherSettingsPath = path();
    saveLauncherSettings(c);
    const auto saved = nlohmann::json::parse(dir.read("config/launcher_settings.json"));
    EXPECT_EQ(saved, nlohmann::json::parse(
                         R"({"dlss":"auto","fullscreen":false,"graphics":"high","renderer":"opengl","show_fps":false})"));
}

// Saving over a file that does not parse would lose the keys that could not be read, here the
// language, so the save gives up and only warns.
TEST_F(LauncherSettingsFile, SaveNeverOverwritesAnUnreadableFile) {
    const std::string broken = "{ \"language\": \"tr\", oops }";
    dir.write("config/launcher_settings.json", broken);
    ClientConfig c;
    c.launcherSettingsPath = path();
    c.fullscreen = true;
    saveLauncherSettings(c);
    EXPECT_EQ(dir.read("config/launcher_settings.json"), broken);
    EXPECT_TRUE(log.contains("WARN  Launcher-Einstellungen fehlerhaft, nicht überschrieben: " + path())) << log.all();
}

// Run as an ordinary user (the tests may run as root, who may write anything):
// a file that user may not write keeps its keys, its bytes and its mode.
TEST_F(LauncherSettingsFile, SaveLeavesAFileItMayNotWriteAlone) {
    const std::string kept = "{\"language\": \"tr\", \"ostrum_skin\": \"dark\"}";
    // The two modes differ for the file's owner, who may read the file under the first and not
    // under the second. When the tests run as root, the child is another user and can read it
    // under neither.
    for (const auto mode : {std::filesystem::perms::owner_read, std::filesystem::perms::none}) {
        dir.write("config/launcher_settings.json", kept);
        const auto open = std::filesystem::perms::all;
        std::filesystem::permissions(dir.path(), open);
        // With the folders open to everybody, only the file's own mode stands in the way. In a
        // writable folder a process may replace a file that it cannot write, so a save that
        // swapped in a new file without asking would be caught here.
        std::filesystem::permissions(dir.file("config"), open);
        std::filesystem::permissions(path(), mode);
        // The change of user cannot be undone, so it happens in a child and the test process keeps
        // its rights.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because after setuid the process may no longer change it. Exit
            // code 3 tells the parent that the switch failed; a user other than root stays as it
            // is.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            ClientConfig c;
            c.launcherSettingsPath = path();
            c.fullscreen = true;
            saveLauncherSettings(c);
            // Leaves without returning into gtest, where the child would run on through the
            // remaining tests as a second copy.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become an ordinary user";
        EXPECT_EQ(std::filesystem::status(path()).permissions() & open, mode);
        // Makes the file readable for the comparison below and writable for the next pass, which
        // writes it anew.
        std::filesystem::permissions(path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(dir.read("config/launcher_settings.json"), kept);
    }
}

// The save must not create the missing folder; it reports the full path and carries on without an
// exception.
TEST_F(LauncherSettingsFile, SaveIntoMissingFolderWarns) {
    ClientConfig c;
    c.launcherSettingsPath = dir.file("no-such-folder/launcher_settings.json");
    saveLauncherSettings(c);
    EXPECT_TRUE(log.contains("WARN  Launcher-Einstellungen nicht speicherbar: " + c.launcherSettingsPath)) << log.all();
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder")));
}

TEST_F(LauncherSettingsFile, SaveLeavesNoTemporaryFilesBehind) {
    dir.write("config/launcher_settings.json", "{}");
    ClientConfig c;
    c.launcherSettingsPath = path();
    saveLauncherSettings(c);
    // The second save replaces the file that the first one wrote, so both the "{}" and a finished
    // file are covered.
    saveLauncherSettings(c);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("config"))) {
        (void)e;
        ++files;
    }
    // Counts every entry in the folder, so a leftover is noticed whatever its name.
    EXPECT_EQ(files, 1);
}

TEST_F(LauncherSettingsFile, AppSaveSettingsWritesItsConfiguration) {
    ClientConfig c;
    loadLauncherSettings(c, path());  // missing: remembers the path only
    std::filesystem::create_directories(dir.file("config"));
    // The configuration is moved into the App, so from here on only app.config counts; the change
    // below is made there, and saveSettings has to pick it up.
    App app(std::move(c));
    app.config.graphics = "legend";
    app.saveSettings();
    EXPECT_EQ(nlohmann::json::parse(dir.read("config/launcher_settings.json")).at("graphics"), "legend");
}

// An empty path means that there is no settings file: the load does not even warn that it is
// missing, and the save has nowhere to write.
TEST(LauncherSettingsPath, EmptyPathDoesNothing) {
    LogCapture log;
    ClientConfig c;
    loadLauncherSettings(c, "");
    saveLauncherSettings(c);
    EXPECT_TRUE(c.launcherSettingsPath.empty());
    EXPECT_TRUE(log.lines().empty()) << log.all();
}
