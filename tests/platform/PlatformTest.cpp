/*
 * Checks the platform layer on Linux: where the program and its user data lie, the clock text, and
 * the loading of shared libraries. Two path tests change state that belongs to the whole process,
 * so one works in a forked child that answers by exit code, and the other puts XDG_DATA_HOME back
 * before it ends. The library tests go from refused names through loading, symbol lookup, move and
 * close, with error() telling why an open failed.
 */
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

TEST(Paths, ExecutableDirIsTheTestBinaryFolder) {
    const std::string dir = platform::executableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    // Ties the test to its program's file name: a renamed test binary fails here.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "platform_tests"));
}

// Where the running program lies cannot always be told (no /proc in a sandbox);
// the working directory is then no stand-in, or plug-ins in it would be loaded.
TEST(Paths, ExecutableDirIsEmptyWhenItCannotBeTold) {
    const std::string workDir = std::filesystem::temp_directory_path().string();
    // The hidden /proc and the changed working directory stay in the child, so later tests keep
    // theirs. The child has to leave through _exit: returning would let it run the remaining tests
    // a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A /proc of our own, empty: no /proc/self/exe to read.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        if (chdir(workDir.c_str()) != 0) _exit(78);
        _exit(platform::executableDir().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine gives no private mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: fell back to some folder, 78: no work folder";
}

TEST(Paths, UserDataDirFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied, since setenv may invalidate the text getenv returned. Afterwards oldXdg tells only
    // whether the variable was set, so an unset one is removed again rather than left empty.
    const std::string saved = oldXdg ? oldXdg : "";

    setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(platform::userDataDir(), "/tmp/xdg-data");

    // A relative XDG value is invalid and falls back to ~/.local/share.
    setenv("XDG_DATA_HOME", "relative/dir", 1);
    const std::string fallback = platform::userDataDir();
    // The suffix has 13 characters; a longer result means that a home folder stands in front of
    // it.
    EXPECT_TRUE(fallback.size() > 13 && fallback.compare(fallback.size() - 13, 13, "/.local/share") == 0) << fallback;
    EXPECT_EQ(fallback.front(), '/');

    if (oldXdg) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST(Paths, LocalTimeOfDayFormat) {
    // Only the shape is compared, because the hour depends on the machine's time zone.
    EXPECT_TRUE(std::regex_match(platform::localTimeOfDay(0), std::regex("\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_TRUE(std::regex_match(platform::localTimeOfDay(1765720800), std::regex("\\d\\d:\\d\\d:\\d\\d")));
}

TEST(DynamicLibrary, RefusesRelativePathsAndBareNames) {
    for (const char* name : {"libm.so.6", "./libm.so.6", "lib/libm.so.6", ""}) {
        platform::DynamicLibrary lib;
        EXPECT_FALSE(lib.open(name)) << name;
        EXPECT_FALSE(lib.isOpen());
        EXPECT_FALSE(lib.error().empty());
    }
}

TEST(DynamicLibrary, LoadsByAbsolutePathAndResolvesSymbols) {
    // libc is always mapped; find its absolute path through a symbol it exports.
    std::string libcPath;
    for (const char* candidate : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6", "/lib64/libc.so.6"})
        if (std::filesystem::exists(candidate)) libcPath = candidate;
    if (libcPath.empty()) GTEST_SKIP() << "no libc.so.6 at a known place";

    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.open(libcPath)) << lib.error();
    auto strlenFn = lib.function<size_t (*)(const char*)>("strlen");
    ASSERT_NE(strlenFn, nullptr);
    EXPECT_EQ(strlenFn("velmora"), 7u);
    EXPECT_EQ(lib.symbol("no_such_symbol_here"), nullptr);

    platform::DynamicLibrary moved = std::move(lib);
    EXPECT_TRUE(moved.isOpen());
    // After a move the source counts as closed, and close() makes even a symbol that was found
    // before resolve to null.
    EXPECT_FALSE(lib.isOpen());
    moved.close();
    EXPECT_EQ(moved.symbol("strlen"), nullptr);
}

TEST(DynamicLibrary, MissingFileReportsWhy) {
    platform::DynamicLibrary lib;
    EXPECT_FALSE(lib.open("/nonexistent/libnothing.so"));
    EXPECT_NE(lib.error().find("libnothing"), std::string::npos) << lib.error();
}

TEST(DynamicLibrary, PlatformFileNames) { EXPECT_EQ(platform::nativeLibraryFileName("steam_api"), "libsteam_api.so"); }
