/*
 * Drives the Steam connection against fake libraries in the variants "ok", "failing" and
 * "incomplete", and checks what it returns, logs and calls. A test that watches calls first opens
 * the fake through the fixture, which zeroes its counters, and then starts the client on the same
 * file, so both work on one loaded copy. The connection belongs to the process and not to a test,
 * so the fixture closes it after each one. Where log lines are compared, the capture starts before
 * the client runs. The last test goes through the public entry, which takes no library folder.
 */
#include "app/Steam.h"

#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "tests/app/steam/fakes/FakeSteamState.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// Each variant has a folder of its own because the library file name is the same for all of them
// and the client is handed just a folder.
std::string fakeDir(const std::string& variant) { return std::string(VLM_FAKE_STEAM_DIR) + "/" + variant; }

std::string fakeFile(const std::string& variant) {
    return fakeDir(variant) + "/" + platform::nativeLibraryFileName("steam_api");
}

class SteamTest : public ::testing::Test {
protected:
    // Without this a connection left open would make the next test's init return true at once,
    // without touching its own fake. The handles in libs_ are still open at this point, since
    // members are destroyed after TearDown.
    void TearDown() override { shutdownSteam(); }

    // Opens the same loaded copy of a fake that the client will use (same absolute
    // path), so its counters are shared; reset here, they stay valid across the
    // client's own unloading because this handle keeps the library loaded.
    FakeSteamState& fake(const std::string& variant) {
        auto& lib = libs_.emplace_back();
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is
        // recorded here, and a missing entry point ends the test through the exception below.
        EXPECT_TRUE(lib.open(fakeFile(variant))) << lib.error();
        auto get = lib.function<FakeSteamState* (*)()>("fakeSteamState");
        if (!get) throw std::runtime_error("fake without fakeSteamState: " + variant);
        FakeSteamState* state = get();
        *state = FakeSteamState{};
        return *state;
    }

    TempDir base_;

private:
    std::vector<platform::DynamicLibrary> libs_;
};

TEST_F(SteamTest, WithoutAnyIdNothingIsCalledAndNothingLogged) {
    FakeSteamState& steam = fake("ok");
    LogCapture log;

    // Id 0 and no steam_appid.txt in base_ means that no id is known. That is a normal way to run,
    // so the client stops before init and stays silent.
    EXPECT_FALSE(initSteamFromLibraryDir(0, base_.path().string(), fakeDir("ok")));

    EXPECT_EQ(steam.initCalls, 0);
    EXPECT_FALSE(steamActive());
    EXPECT_EQ(log.all(), "");
}

TEST_F(SteamTest, AppIdFileStartsTheConnection) {
    FakeSteamState& steam = fake("ok");
    base_.write("steam_appid.txt", "480\n");
    LogCapture log;

    EXPECT_TRUE(initSteamFromLibraryDir(0, base_.path().string(), fakeDir("ok")));

    EXPECT_TRUE(steamActive());
    EXPECT_EQ(steam.initCalls, 1);
    // The fake sets both flags from its arguments: the interface list must be a non-null empty
    // string, and all 1024 bytes of the error buffer must be zero on entry.
    EXPECT_TRUE(steam.emptyInterfaceList);
    EXPECT_TRUE(steam.errorBufferWasClear);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO  Steamworks bereit, App 480"});
}

TEST_F(SteamTest, AppIdComesFromTheSettingOrTheFilesLeadingNumber) {
    struct Case {
        uint32_t configured;
        std::optional<std::string> file;
        uint32_t expected;
    };
    // A configured id wins over the file, so 7 with "480" gives 7. Otherwise leading white space
    // is skipped and digits are read up to the first other character. A sign, a missing number or
    // a value above 4294967295 gives 0, which stands for no id.
    const Case cases[] = {
        {0, std::nullopt, 0},
        {0, "480\n", 480},
        {0, " \t\r\n 481 und mehr", 481},
        {0, "", 0},
        {0, "abc", 0},
        {0, "-5", 0},
        {0, "+5", 0},
        {0, "4294967295", 4294967295u},
        {0, "4294967296", 0},  // beyond 32 bits
        {7, "480", 7},
        {7, std::nullopt, 7},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so the file of one case cannot answer for a case without a
        // file.
        TempDir dir;
        if (c.file) dir.write("steam_appid.txt", *c.file);
        EXPECT_EQ(readSteamAppIdFile(c.configured, dir.path().string()), c.expected)
            << "configured " << c.configured << ", file " << c.file.value_or("(none)");
    }
}

TEST_F(SteamTest, FailedInitWarnsWithSteamsMessageAndStaysInactive) {
    FakeSteamState& steam = fake("failing");
    LogCapture log;

    EXPECT_FALSE(initSteamFromLibraryDir(480, base_.path().string(), fakeDir("failing")));

    EXPECT_EQ(steam.initCalls, 1);
    EXPECT_FALSE(steamActive());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"WARN  Steamworks nicht aktiv: Kein Steam-Client gefunden (Testbibliothek)"});

    // Neither call may reach a library whose init failed. The counters can still be read because
    // the fixture holds its own handle.
    runSteamCallbacks();
    shutdownSteam();
    EXPECT_EQ(steam.runCallbacksCalls, 0);
    EXPECT_EQ(steam.shutdownCalls, 0);
}

TEST_F(SteamTest, SecondInitAfterSuccessReturnsAtOnce) {
    FakeSteamState& steam = fake("ok");
    LogCapture log;

    ASSERT_TRUE(initSteamFromLibraryDir(480, base_.path().string(), fakeDir("ok")));
    EXPECT_TRUE(initSteamFromLibraryDir(480, base_.path().string(), fakeDir("ok")));
    // Id 0 and the failing folder would give false if they were looked at; true shows that an
    // existing connection is checked before the arguments.
    EXPECT_TRUE(initSteamFromLibraryDir(0, base_.path().string(), fakeDir("failing")));

    EXPECT_EQ(steam.initCalls, 1);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SteamTest, CallbacksRunOnlyWhileConnected) {
    FakeSteamState& steam = fake("ok");

    runSteamCallbacks();
    EXPECT_EQ(steam.runCallbacksCalls, 0);

    ASSERT_TRUE(initSteamFromLibraryDir(480, base_.path().string(), fakeDir("ok")));
    runSteamCallbacks();
    runSteamCallbacks();
    EXPECT_EQ(steam.runCallbacksCalls, 2);

    shutdownSteam();
    EXPECT_FALSE(steamActive());
    EXPECT_EQ(steam.shutdownCalls, 1);
    // After the shutdown both calls must do nothing, so the counters below keep their values of 2
    // and 1.
    runSteamCallbacks();
    shutdownSteam();
    EXPECT_EQ(steam.runCallbacksCalls, 2);
    EXPECT_EQ(steam.shutdownCalls, 1);

    // After a shutdown the library was released and can be connected again.
    EXPECT_TRUE(initSteamFromLibraryDir(480, base_.path().string(), fakeDir("ok")));
    EXPECT_EQ(steam.initCalls, 2);
}

TEST_F(SteamTest, ShutdownWithoutStartDoesNothing) {
    FakeSteamState& steam = fake("ok");
    shutdownSteam();
    EXPECT_EQ(steam.shutdownCalls, 0);
    EXPECT_FALSE(steamActive());
}

TEST_F(SteamTest, MissingLibraryWarns) {
    TempDir emptyLibraryDir;
    LogCapture log;

    EXPECT_FALSE(initSteamFromLibraryDir(480, base_.path().string(), emptyLibraryDir.path().string()));

    EXPECT_FALSE(steamActive());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 is a test for the prefix; the rest of the line is left open.
    EXPECT_EQ(lines[0].rfind("WARN  Steamworks nicht aktiv: libsteam_api.so", 0), 0u) << lines[0];
}

TEST_F(SteamTest, LibraryMissingAnEntryPointWarnsWithoutCallingInit) {
    FakeSteamState& steam = fake("incomplete");
    LogCapture log;

    EXPECT_FALSE(initSteamFromLibraryDir(480, base_.path().string(), fakeDir("incomplete")));

    // The entry points are looked up before init is called, so a library without one of them is
    // never started.
    EXPECT_EQ(steam.initCalls, 0);
    EXPECT_FALSE(steamActive());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"WARN  Steamworks nicht aktiv: SteamAPI_RunCallbacks fehlt in libsteam_api.so"});
}

TEST_F(SteamTest, PublicInitLoadsOnlyFromTheExecutablesFolder) {
    // A library in the working directory must not be picked up.
    std::filesystem::copy_file(fakeFile("ok"), base_.file(platform::nativeLibraryFileName("steam_api")));
    base_.write("steam_appid.txt", "480\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(base_.path());
    LogCapture log;

    const bool connected = initSteam(0, base_.path().string());
    // The working directory belongs to the whole process. It is restored before the first check,
    // because a failed ASSERT returns early and would leave the tests that follow in this folder.
    std::filesystem::current_path(previous);

    EXPECT_FALSE(connected);
    EXPECT_FALSE(steamActive());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARN  Steamworks nicht aktiv: ", 0), 0u) << lines[0];
    // The file in base_ supplied an id, so the search was reached; the path in the warning shows
    // where it looked.
    EXPECT_NE(lines[0].find(platform::executableDir() + "/libsteam_api.so"), std::string::npos) << lines[0];
}

}  // namespace
