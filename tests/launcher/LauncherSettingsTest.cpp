// The launcher's settings file: what it reads, the exact bytes it writes, and
// that the client reads the same file the same way.
#include "launcher/LauncherSettings.h"

#include "config/ClientConfig.h"
#include "config/LauncherSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// The eight keys stand in alphabetical order with a two-space indent and no newline after the last
// brace. Two tests compare against this string byte for byte, so a new key, a changed default or
// another indent has to be entered here as well.
const char* const kDefaultFile =
    "{\n"
    "  \"dlss\": \"auto\",\n"
    "  \"fullscreen\": false,\n"
    "  \"graphics\": \"high\",\n"
    "  \"language\": \"de\",\n"
    "  \"music_volume\": 30,\n"
    "  \"renderer\": \"opengl\",\n"
    "  \"sfx_volume\": 30,\n"
    "  \"show_fps\": false\n"
    "}";

}  // namespace

// The first write has to create the folder and the file, the second finds a file already there.
// Equal bytes both times show that merging into an existing file changes neither key order nor
// spacing.
TEST(LauncherSettingsFile, DefaultsWrittenByteForByteAndTwiceTheSame) {
    TempDir dir;
    const auto path = dir.path() / "config" / "launcher_settings.json";  // the folder is made
    LogCapture log;
    ASSERT_TRUE(writeLauncherSettings(LauncherSettings{}, path));
    EXPECT_EQ(dir.read("config/launcher_settings.json"), kDefaultFile);
    ASSERT_TRUE(writeLauncherSettings(LauncherSettings{}, path));
    EXPECT_EQ(dir.read("config/launcher_settings.json"), kDefaultFile);
    // The summary names just the graphics level and the frame counter, with "aus" for false and
    // "an" for true.
    EXPECT_TRUE(log.contains("INFO  Launcher-Einstellungen: grafik=high fps=aus"));
}

// Clean-up happens on writing: the struct may hold any text or number, and the file still gets
// valid values. The old "graphics": "low" gives way to the struct's value, while keys the launcher
// does not know survive with their nested content.
TEST(LauncherSettingsFile, ValuesAreNormalisedAndForeignKeysKept) {
    TempDir dir;
    const std::string path = dir.write("launcher_settings.json",
                                       R"({"ostrum_skin": "dark", "graphics": "low", "zz_note": [1, {"a": "ü"}]})");
    LauncherSettings s;
    s.fullscreen = true;
    s.vulkan = true;
    s.graphics = "Epic";    // anything unknown is "high"
    s.dlss = "QUALITÄT";    // the upper-case umlaut is no ASCII letter: unknown, "auto"
    s.showFps = true;
    s.language = "fr";
    // Too high a volume is cut to 100, whereas 0 is a real value and must not turn into the
    // default 30.
    s.musicVolume = 101;
    s.sfxVolume = 0;
    LogCapture log;
    ASSERT_TRUE(writeLauncherSettings(s, path));
    EXPECT_EQ(dir.read("launcher_settings.json"),
              "{\n"
              "  \"dlss\": \"auto\",\n"
              "  \"fullscreen\": true,\n"
              "  \"graphics\": \"high\",\n"
              "  \"language\": \"fr\",\n"
              "  \"music_volume\": 100,\n"
              "  \"ostrum_skin\": \"dark\",\n"
              "  \"renderer\": \"vulkan\",\n"
              "  \"sfx_volume\": 0,\n"
              "  \"show_fps\": true,\n"
              "  \"zz_note\": [\n"
              "    1,\n"
              "    {\n"
              "      \"a\": \"\xC3\xBC\"\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_TRUE(log.contains("INFO  Launcher-Einstellungen: grafik=high fps=an"));

    // German names are accepted and stored under their English ones. With the small umlaut
    // "qualität" is recognised, unlike the upper-case spelling above.
    s.graphics = "mittel";
    s.dlss = "qualität";
    ASSERT_TRUE(writeLauncherSettings(s, path));
    // Parsing is enough here because the layout was checked above. Indexing a missing key of this
    // non-const document yields null, so a lost key fails the comparison instead of throwing.
    const auto doc = nlohmann::json::parse(dir.read("launcher_settings.json"));
    EXPECT_EQ(doc["graphics"], "medium");
    EXPECT_EQ(doc["dlss"], "quality");
    EXPECT_EQ(doc["ostrum_skin"], "dark");
}

// None of these four has an object to merge into: broken syntax, an array, a bare string and an
// empty file. The write still succeeds and carries nothing over from the old text.
TEST(LauncherSettingsFile, BrokenOrNonObjectFilesAreReplacedByTheEightKeys) {
    for (const char* old : {"{ broken", "[1, 2]", "\"text\"", ""}) {
        TempDir dir;
        const std::string path = dir.write("s.json", old);
        ASSERT_TRUE(writeLauncherSettings(LauncherSettings{}, path)) << old;
        EXPECT_EQ(dir.read("s.json"), kDefaultFile) << old;
    }
}

TEST(LauncherSettingsFile, UnwritablePlaceIsReportedAndNothingIsWritten) {
    TempDir dir;
    // A plain file in the folder's place makes the write fail even for root, whom permission bits
    // would not stop.
    dir.write("config", "a file where the folder should be");
    const auto path = dir.path() / "config" / "launcher_settings.json";
    LogCapture log;
    EXPECT_FALSE(writeLauncherSettings(LauncherSettings{}, path));
    EXPECT_TRUE(log.contains("WARN  Launcher-Einstellungen nicht speicherbar: " + path.string()));
    // The success line must not appear beside the warning, and the file in the way must keep its
    // content.
    EXPECT_FALSE(log.contains("INFO  Launcher-Einstellungen:"));
    EXPECT_EQ(dir.read("config"), "a file where the folder should be");
}

TEST(LauncherSettingsFile, ReadingTable) {
    struct Case {
        const char* file;
        LauncherSettings expected;
    };
    // Builds an expected result from the defaults, so a row names just the fields its file
    // changes. A row with an empty change says that the value was ignored.
    auto with = [](auto change) {
        LauncherSettings s;
        s.language = "en";  // the configured language in this table
        change(s);
        return s;
    };
    // A whole number is a percentage and a fraction up to 1.0 is a share: 1 gives 1, but 1.0 gives
    // 100 and 0.35 gives 35. Fractions above 1 are percentages again, rounded: 1.5 gives 2 and
    // 55.5 gives 56. Results are held to 0..100, so -3 gives 0 and 250 gives 100. The renderer's
    // name is case-sensitive, the "Aus" of dlss is not, and an unknown language is passed on as it
    // stands.
    const Case cases[] = {
        {R"({"fullscreen": "true"})", with([](LauncherSettings&) {})},
        {R"({"fullscreen": true, "show_fps": true})", with([](LauncherSettings& s) { s.fullscreen = s.showFps = true; })},
        {R"({"renderer": "vulkan"})", with([](LauncherSettings& s) { s.vulkan = true; })},
        {R"({"renderer": "Vulkan"})", with([](LauncherSettings&) {})},
        {R"({"renderer": 1})", with([](LauncherSettings&) {})},
        {R"({"graphics": "mittel", "dlss": "Aus"})", with([](LauncherSettings& s) { s.graphics = "medium"; s.dlss = "off"; })},
        {R"({"graphics": 3, "dlss": null})", with([](LauncherSettings&) {})},
        {R"({"language": "fr"})", with([](LauncherSettings& s) { s.language = "fr"; })},
        {R"({"language": "xx"})", with([](LauncherSettings& s) { s.language = "xx"; })},
        {R"({"music_volume": 1, "sfx_volume": 1.0})", with([](LauncherSettings& s) { s.musicVolume = 1; s.sfxVolume = 100; })},
        {R"({"music_volume": 0.5, "sfx_volume": "20"})", with([](LauncherSettings& s) { s.musicVolume = 50; })},
        {R"({"music_volume": 0.35, "sfx_volume": 0})", with([](LauncherSettings& s) { s.musicVolume = 35; s.sfxVolume = 0; })},
        {R"({"music_volume": 1.5, "sfx_volume": 250})", with([](LauncherSettings& s) { s.musicVolume = 2; s.sfxVolume = 100; })},
        {R"({"music_volume": -3, "sfx_volume": 55.5})", with([](LauncherSettings& s) { s.musicVolume = 0; s.sfxVolume = 56; })},
        {"// written by hand\n{\"fullscreen\": true /* yes */}", with([](LauncherSettings& s) { s.fullscreen = true; })},
        {"[true]", with([](LauncherSettings&) {})},
        {"{\"fullscreen\": true", with([](LauncherSettings&) {})},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const LauncherSettings got = readLauncherSettings(dir.write("s.json", c.file), "en");
        const LauncherSettings& want = c.expected;
        // Fields are compared one by one so that a failure names the field and prints the file's
        // text. A field added to LauncherSettings needs its own line here.
        EXPECT_EQ(got.fullscreen, want.fullscreen) << c.file;
        EXPECT_EQ(got.vulkan, want.vulkan) << c.file;
        EXPECT_EQ(got.graphics, want.graphics) << c.file;
        EXPECT_EQ(got.dlss, want.dlss) << c.file;
        EXPECT_EQ(got.showFps, want.showFps) << c.file;
        EXPECT_EQ(got.language, want.language) << c.file;
        EXPECT_EQ(got.musicVolume, want.musicVolume) << c.file;
        EXPECT_EQ(got.sfxVolume, want.sfxVolume) << c.file;
    }
}

// The configured language stands in when there is no file, and an empty one falls back to "de".
TEST(LauncherSettingsFile, MissingFileGivesDefaultsWithTheConfiguredLanguage) {
    TempDir dir;
    EXPECT_EQ(readLauncherSettings(dir.path() / "none.json", "es").language, "es");
    const LauncherSettings s = readLauncherSettings(dir.path() / "none.json", "");
    EXPECT_EQ(s.language, "de");
    EXPECT_EQ(s.graphics, "high");
    EXPECT_EQ(s.dlss, "auto");
    EXPECT_EQ(s.musicVolume, 30);
    EXPECT_EQ(s.sfxVolume, 30);
}

// The launcher holds volumes as whole percentages and the client as shares of 1, so the file has
// to mean the same to both readers. The critical value is 1: written as 1.0 it would be read as
// full volume.
TEST(LauncherSettingsFile, TheClientReadsWhatTheLauncherWrote) {
    TempDir dir;
    LauncherSettings s;
    s.vulkan = true;
    s.graphics = "ultra";
    s.dlss = "balanced";
    s.showFps = true;
    s.musicVolume = 1;  // 1 %, not full volume
    s.sfxVolume = 75;
    const auto path = dir.path() / "launcher_settings.json";
    ASSERT_TRUE(writeLauncherSettings(s, path));

    ClientConfig config;
    loadLauncherSettings(config, path.string());
    EXPECT_TRUE(config.vulkan);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_EQ(config.graphics, "ultra");
    EXPECT_EQ(config.dlss, "balanced");
    EXPECT_TRUE(config.show_fps);
    EXPECT_FLOAT_EQ(config.music_volume, 0.01f);
    EXPECT_FLOAT_EQ(config.sfx_volume, 0.75f);

    // And back: the launcher reads its own file unchanged.
    const LauncherSettings again = readLauncherSettings(path, "de");
    // The way back must be exact too, or a volume would drift with repeated saving.
    EXPECT_EQ(again.musicVolume, 1);
    EXPECT_EQ(again.sfxVolume, 75);
    EXPECT_EQ(again.graphics, "ultra");
}
