/*
 * Checks how the client's settings come about, from built-in defaults, a JSON settings file and
 * command line switches, and how a web path becomes a file path under public_root. The loading
 * tests look at both the resulting ClientConfig and the captured log, because a broken file is
 * reported there while the caller still gets a usable config. Each table row starts from a fresh
 * ClientConfig, so no row depends on the one before it.
 */
#include "config/ClientConfig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <iterator>

using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// Writes content to a temporary settings file and loads it from there. The config is returned by
// value, so it does not depend on dir, which ends with this function. Asking for the capture makes
// the caller create it before the load, so that the load's messages land in it.
ClientConfig loadFrom(const std::string& content, LogCapture& log) {
    (void)log;
    TempDir dir;
    return loadClientConfig(dir.write("client_settings.json", content));
}

}  // namespace

// No file is involved here, so these are the values the other tests fall back on when they expect
// 1600, 900, "de" or "high".
TEST(ClientConfig, DefaultsPointAtTheLocalBackEnd) {
    const ClientConfig c;
    EXPECT_EQ(c.api_base, "http://127.0.0.1:8080/public/api/");
    EXPECT_EQ(c.web_base, "http://127.0.0.1:8080/public/");
    EXPECT_EQ(c.arena_ws_url, "ws://127.0.0.1:3000/socket.io/");
    EXPECT_EQ(c.public_root, "data/public");
    EXPECT_EQ(c.window_width, 1600);
    EXPECT_EQ(c.window_height, 900);
    EXPECT_EQ(c.language, "de");
    EXPECT_EQ(c.graphics, "high");
    EXPECT_EQ(c.dlss, "auto");
    EXPECT_FLOAT_EQ(c.music_volume, 0.3f);
    EXPECT_FLOAT_EQ(c.sfx_volume, 0.3f);
}

TEST(ClientConfig, MissingFileKeepsDefaultsWithWarning) {
    LogCapture log;
    TempDir dir;
    const std::string path = dir.file("nope.json");
    const ClientConfig c = loadClientConfig(path);
    EXPECT_EQ(c.api_base, ClientConfig{}.api_base);
    EXPECT_TRUE(log.contains("WARN  Config nicht gefunden: " + path + " — Defaults (Laragon lokal).")) << log.all();
}

TEST(ClientConfig, EmptyObjectGivesDefaultsSilently) {
    LogCapture log;
    const ClientConfig c = loadFrom("{}", log);
    EXPECT_EQ(c.window_width, 1600);
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// Zero bytes are not a JSON document, so this is an ERROR, whereas a missing file is a WARN and {}
// gives no message.
TEST(ClientConfig, EmptyFileIsReportedBroken) {
    LogCapture log;
    const ClientConfig c = loadFrom("", log);
    EXPECT_EQ(c.window_width, 1600);
    EXPECT_TRUE(log.contains("ERROR Config fehlerhaft: ")) << log.all();
}

TEST(ClientConfig, ReadsEveryKeyAndAcceptsComments) {
    LogCapture log;
    const ClientConfig c = loadFrom(R"({
        // endpoints
        "api_base": "https://example.test/api/",
        "web_base": "https://example.test/", /* site */
        "arena_ws_url": "wss://example.test/ws/",
        "public_root": "/srv/public",
        "default_arena_id": 7,
        "window_width": 1280.9,
        "window_height": 720,
        "language": "tr",
        "steam_app_id": true,
        "unknown": [1, 2]
    })", log);
    EXPECT_EQ(c.api_base, "https://example.test/api/");
    EXPECT_EQ(c.web_base, "https://example.test/");
    EXPECT_EQ(c.arena_ws_url, "wss://example.test/ws/");
    EXPECT_EQ(c.public_root, "/srv/public");
    EXPECT_EQ(c.default_arena_id, 7);
    EXPECT_EQ(c.window_width, 1280);  // cut toward zero
    EXPECT_EQ(c.window_height, 720);
    EXPECT_EQ(c.language, "tr");
    EXPECT_EQ(c.steam_app_id, 1);  // true counts as 1
    // The comments, the unknown key, the fraction in 1280.9 and the boolean for a number must all
    // pass without a message.
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// The string at window_width ends the reading. What was read before it stays, such as
// default_arena_id 3, while the valid 700 and "en" are not taken over and remain 900 and "de". The
// result is a mix of file and defaults, not a full reset.
TEST(ClientConfig, WrongTypeStopsReadingAtThatKey) {
    LogCapture log;
    const ClientConfig c = loadFrom(R"({
        "api_base": "a/", "web_base": "w/", "arena_ws_url": "ws", "public_root": "p",
        "default_arena_id": 3, "window_width": "1280", "window_height": 700, "language": "en"
    })", log);
    EXPECT_EQ(c.api_base, "a/");
    EXPECT_EQ(c.public_root, "p");
    EXPECT_EQ(c.default_arena_id, 3);
    EXPECT_EQ(c.window_width, 1600);
    EXPECT_EQ(c.window_height, 900);
    EXPECT_EQ(c.language, "de");
    EXPECT_TRUE(log.contains("ERROR Config fehlerhaft: ")) << log.all();
}

// The null at api_base stops the reading before web_base is reached, so the valid "w/" is lost as
// well.
TEST(ClientConfig, NullCountsAsWrongType) {
    LogCapture log;
    const ClientConfig c = loadFrom(R"({"api_base": null, "web_base": "w/"})", log);
    EXPECT_EQ(c.api_base, ClientConfig{}.api_base);
    EXPECT_EQ(c.web_base, ClientConfig{}.web_base);
    EXPECT_TRUE(log.contains("Config fehlerhaft")) << log.all();
}

TEST(ClientConfig, NumbersAreClampedBeforeConversion) {
    struct Case {
        const char* json;
        int32_t arena;
        int32_t width;
        int32_t height;
    };
    // An arena id out of range ends at the nearest int32_t limit: 1e12 gives 2147483647 and -1e300
    // gives -2147483648. The third row is the largest unsigned 64-bit number, which would turn
    // negative if it were read as signed. Window sizes behave differently: 320 by 240 is accepted,
    // but 100 by 100, -5 and 1e9 give the default size instead of a limit.
    const Case cases[] = {
        {R"({"default_arena_id": 1e12})", 2147483647, 1600, 900},
        {R"({"default_arena_id": -1e300})", -2147483647 - 1, 1600, 900},
        {R"({"default_arena_id": 18446744073709551615})", 2147483647, 1600, 900},
        {R"({"window_width": 100, "window_height": 100})", 0, 1600, 900},  // too small: defaults
        {R"({"window_width": 320, "window_height": 240})", 0, 320, 240},
        {R"({"window_width": -5, "window_height": 1e9})", 0, 1600, 900},
    };
    for (const Case& k : cases) {
        LogCapture log;
        const ClientConfig c = loadFrom(k.json, log);
        EXPECT_EQ(c.default_arena_id, k.arena) << k.json;
        EXPECT_EQ(c.window_width, k.width) << k.json;
        EXPECT_EQ(c.window_height, k.height) << k.json;
    }
}

TEST(ResolvePublicPath, MapsWebPathsUnderTheRoot) {
    struct Case {
        const char* root;
        const char* web;
        const char* expected;
    };
    // The first row shows the whole way: the leading slash and one "public/" are removed, "?v=3"
    // is cut off, and the rest is joined to the root. Leading backslashes go the same way as
    // slashes. The prefix is matched by case, so "Public/a" keeps it, and it is removed once, so
    // "public/public/a" keeps the second. An empty root adds no slash, and a root ending in a
    // backslash gets no further separator. Dots are refused only as a whole ".." segment, so
    // "..a", "b..c" and "..." are ordinary names.
    const Case cases[] = {
        {"C:/Games/data/public", "/public/assets/img/x.webp?v=3", "C:/Games/data/public/assets/img/x.webp"},
        {"", "assets/x.png", "assets/x.png"},
        {"/srv/pub", "\\\\public/a.mp3", "/srv/pub/a.mp3"},
        {"/srv/pub\\", "x", "/srv/pub\\x"},
        {"/srv/pub", "Public/a", "/srv/pub/Public/a"},
        {"/srv/pub", "public/public/a", "/srv/pub/public/a"},
        {"/srv/pub", "a?b?c", "/srv/pub/a"},
        // Only what is cut off behind "?" may look like a way out.
        {"/srv/pub", "a.png?../../x:\\", "/srv/pub/a.png"},
        {"/srv/pub", "..a/b..c/...", "/srv/pub/..a/b..c/..."},
    };
    for (const Case& k : cases) {
        ClientConfig c;
        c.public_root = k.root;
        EXPECT_EQ(resolvePublicPath(c, k.web), k.expected) << k.root << " + " << k.web;
    }
}

TEST(ResolvePublicPath, RefusesPathsThatLeaveTheRootAndLogsEachOnce) {
    // The last entry needs its length of 21, because a plain literal would end at the NUL after
    // "a.png" and the test would pass a harmless path.
    const std::string refused[] = {
        "public//etc/passwd",          // absolute once the prefix is gone
        "public/\\server\\share",      // likewise, with a backslash
        "assets/../../secret.txt",
        "..",
        "public/..",
        "assets/..\\..\\x.png",
        "public\\a.mp3",               // a backslash inside the relative part
        "C:/Windows/win.ini",
        "assets/c:x.png",
        std::string("assets/a.png\0/../../x", 21),
    };
    ClientConfig c;
    c.public_root = "/srv/pub";
    LogCapture log;
    // Each path is resolved twice and must give an empty string both times, but only the first
    // refusal may be logged. The 20 calls therefore leave 10 warnings.
    for (const std::string& web : refused) {
        EXPECT_EQ(resolvePublicPath(c, web), "") << web;
        EXPECT_EQ(resolvePublicPath(c, web), "") << web;
    }
    int warnings = 0;
    for (const std::string& line : log.lines()) warnings += line.find("WARN  Asset-Pfad abgelehnt: ") == 0 ? 1 : 0;
    EXPECT_EQ(warnings, static_cast<int>(std::size(refused))) << log.all();
    EXPECT_TRUE(log.contains("Asset-Pfad abgelehnt: assets/../../secret.txt")) << log.all();
    // The NUL shows up in the message as a backslash and a zero, so the text behind it stays
    // visible.
    EXPECT_TRUE(log.contains("Asset-Pfad abgelehnt: assets/a.png\\0/../../x")) << log.all();
}

TEST(CommandLine, SwitchesOverrideAndLaterOnesWin) {
    struct Case {
        std::vector<std::string> args;
        bool fullscreen, vulkan, fps;
        const char* graphics;
        const char* dlss;
    };
    // Renderer names are matched by case, so "Vulkan" has no effect, while "ULTRA" is accepted and
    // stored in lower case. German DLSS names are stored as the English ones: "aus" becomes "off"
    // and "Leistung" becomes "performance". An unknown graphics level gives "high" and does not
    // keep the earlier "low". A switch needs its exact spelling, so "fullscreen", "-fps" and
    // "--FPS" are ignored.
    const Case cases[] = {
        {{}, false, false, false, "high", "auto"},
        {{"--renderer=vulkan", "--renderer=opengl"}, false, false, false, "high", "auto"},
        {{"--renderer=opengl", "--renderer=vulkan"}, false, true, false, "high", "auto"},
        {{"--renderer=Vulkan"}, false, false, false, "high", "auto"},
        {{"--gfx=ULTRA", "--dlss=aus", "--fps", "--fullscreen"}, true, false, true, "ultra", "off"},
        {{"--gfx="}, false, false, false, "high", "auto"},
        {{"--gfx=low", "--gfx=nonsense"}, false, false, false, "high", "auto"},
        {{"--dlss="}, false, false, false, "high", "auto"},
        {{"--dlss=Leistung", "fullscreen", "-fps", "--FPS"}, false, false, false, "high", "performance"},
    };
    for (const Case& k : cases) {
        ClientConfig c;
        applyCommandLine(c, k.args);
        std::string joined;
        for (const auto& a : k.args) joined += a + " ";
        EXPECT_EQ(c.fullscreen, k.fullscreen) << joined;
        EXPECT_EQ(c.vulkan, k.vulkan) << joined;
        EXPECT_EQ(c.show_fps, k.fps) << joined;
        EXPECT_EQ(c.graphics, k.graphics) << joined;
        EXPECT_EQ(c.dlss, k.dlss) << joined;
    }
}

// All three start as true, so a switch that wrongly reset one would show. An empty renderer name
// leaves vulkan as it was, unlike "--renderer=opengl", which turns it off.
TEST(CommandLine, NoSwitchTurnsFullscreenOrCounterOff) {
    ClientConfig c;
    c.fullscreen = true;
    c.show_fps = true;
    c.vulkan = true;
    applyCommandLine(c, {"--windowed", "--fps=0", "--renderer="});
    EXPECT_TRUE(c.fullscreen);
    EXPECT_TRUE(c.show_fps);
    EXPECT_TRUE(c.vulkan);
}
