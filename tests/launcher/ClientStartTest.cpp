// Starting the client: the switches, a fake client that records what it was
// given, and the texts for a client that is missing or cannot be started.
#include "launcher/ClientStart.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// Writes its argv, working directory and open files, then renames the record into place.
const char* const kFakeClient = R"sh(#!/bin/sh
out="$VLM_FAKE_CLIENT_RECORD"
{
  printf 'exe:%s\n' "$0"
  for a in "$@"; do printf 'arg:%s\n' "$a"; done
  printf 'cwd:%s\n' "$(pwd -P)"
  for f in /proc/$$/fd/*; do printf 'fd:%s\n' "$(readlink "$f")"; done
} > "$out.tmp" && mv "$out.tmp" "$out"
)sh";

std::vector<std::string> waitForLines(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

}  // namespace

TEST(ClientSwitches, OrderAndNormalisedValues) {
    using V = std::vector<std::string>;
    EXPECT_EQ(clientSwitches(false, false, "high", "auto", false), (V{"--renderer=opengl", "--gfx=high", "--dlss=auto"}));
    EXPECT_EQ(clientSwitches(true, false, "ultra", "quality", true),
              (V{"--fullscreen", "--renderer=opengl", "--gfx=ultra", "--dlss=quality", "--fps"}));
    EXPECT_EQ(clientSwitches(false, true, "Sehr Niedrig", "Leistung", false),
              (V{"--renderer=vulkan", "--gfx=verylow", "--dlss=performance"}));
    EXPECT_EQ(clientSwitches(false, false, "; rm -rf /", "$(x)", false),
              (V{"--renderer=opengl", "--gfx=high", "--dlss=auto"}));
}

TEST(ClientStart, FakeClientGetsItsSwitchesFolderAndNoOpenFiles) {
    TempDir dir;
    // A folder name a shell would split or choke on.
    const fs::path folder = dir.path() / "Velmora Spiel's \"Ordner\"";
    fs::create_directories(folder);
    const fs::path exe = folder / platform::kClientExecutableName;
    std::ofstream(exe) << kFakeClient;
    fs::permissions(exe, fs::perms::owner_all);
    const fs::path record = dir.path() / "record.txt";
    ::setenv("VLM_FAKE_CLIENT_RECORD", record.c_str(), 1);

    // A file this process holds open and would hand on if descriptors were inherited.
    const fs::path marker = dir.path() / "held-open.txt";
    std::FILE* held = std::fopen(marker.c_str(), "w");
    ASSERT_NE(held, nullptr);

    // Started from elsewhere: the client must still run in its own folder.
    std::string error = "untouched";
    const bool started = startClient(folder, true, true, "legend", "dlaa", true, error);
    std::fclose(held);
    ::unsetenv("VLM_FAKE_CLIENT_RECORD");
    ASSERT_TRUE(started) << error;
    EXPECT_EQ(error, "untouched");

    const auto lines = waitForLines(record);
    ASSERT_FALSE(lines.empty()) << "the fake client wrote nothing";
    EXPECT_EQ(linesStartingWith(lines, "exe:"), std::vector<std::string>{exe.string()});
    EXPECT_EQ(linesStartingWith(lines, "arg:"),
              (std::vector<std::string>{"--fullscreen", "--renderer=vulkan", "--gfx=legend", "--dlss=dlaa", "--fps"}));
    EXPECT_EQ(linesStartingWith(lines, "cwd:"), std::vector<std::string>{fs::canonical(folder).string()});
    for (const auto& target : linesStartingWith(lines, "fd:")) EXPECT_NE(target, marker.string());
}

TEST(ClientStart, MissingClientIsNamed) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(startClient(dir.path(), false, false, "high", "auto", false, error));
    EXPECT_EQ(error, "VlmOrdelClient nicht gefunden.");
}

TEST(ClientStart, ClientThatCannotRunGivesTheSystemErrorCode) {
    TempDir dir;
    // Not executable: the start itself fails, with "permission denied".
    const std::string exe = dir.write(platform::kClientExecutableName, "#!/bin/sh\nexit 0\n");
    fs::permissions(exe, fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    EXPECT_FALSE(startClient(dir.path(), false, false, "high", "auto", false, error));
    EXPECT_EQ(error, "Client konnte nicht gestartet werden (Fehler " + std::to_string(EACCES) + ").");

    // The existence test itself fails (a link that points at itself): no "not found".
    TempDir loop;
    fs::create_symlink(platform::kClientExecutableName, loop.path() / platform::kClientExecutableName);
    EXPECT_FALSE(startClient(loop.path(), false, false, "high", "auto", false, error));
    EXPECT_EQ(error, "Client konnte nicht gestartet werden (Fehler " + std::to_string(ELOOP) + ").");
}

TEST(ClientStart, LauncherDirectoryIsTheExecutablesFolder) {
    EXPECT_EQ(launcherDirectory(), platform::pathFromUtf8(platform::executableDir()));
    EXPECT_TRUE(fs::exists(launcherDirectory() / "launcher_tests"));
}

namespace {

// True when this process has no child at all, running or ended and not yet reaped.
bool noChildProcessLeft() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WSTOPPED | WCONTINUED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

}  // namespace

// With no thread left to reap it, nothing is started and the player reads why,
// instead of an exception that ends the launcher after the client started. A
// client started before the reaper failed would be a child of this process,
// with nobody to reap it, from the moment startClient returns.
TEST(ClientStart, NoThreadToReapTheClientStartsNothingAndSaysWhy) {
    TempDir dir;
    const std::string exe = dir.write(platform::kClientExecutableName, kFakeClient);
    fs::permissions(exe, fs::perms::owner_all);
    const fs::path record = dir.path() / "record.txt";
    ::setenv("VLM_FAKE_CLIENT_RECORD", record.c_str(), 1);
    struct Restore {
        ~Restore() {
            platform::failReaperStartForTesting(false);
            ::unsetenv("VLM_FAKE_CLIENT_RECORD");
        }
    } restore;
    // Clients other tests started are reaped by their own reapers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!noChildProcessLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(noChildProcessLeft()) << "a process started before this test never ended";

    platform::failReaperStartForTesting(true);
    std::string error;
    bool started = true;
    EXPECT_NO_THROW(started = startClient(dir.path(), false, false, "high", "auto", false, error));
    EXPECT_FALSE(started);
    EXPECT_EQ(error, "Client konnte nicht gestartet werden (Fehler " + std::to_string(EAGAIN) + ").");
    EXPECT_TRUE(noChildProcessLeft()) << "the client was started although nobody reaps it";

    // The same start with a reaper: the fake client runs and records, so a start above would have been seen.
    platform::failReaperStartForTesting(false);
    ASSERT_TRUE(startClient(dir.path(), false, false, "high", "auto", false, error)) << error;
    EXPECT_EQ(linesStartingWith(waitForLines(record), "arg:"),
              (std::vector<std::string>{"--renderer=opengl", "--gfx=high", "--dlss=auto"}));
}

// Where the launcher lies cannot always be told (no /proc in a sandbox): the
// working directory is no stand-in, or a client planted there would be started.
TEST(ClientStart, AnUnknownFolderStartsNoClientFromTheWorkingDirectory) {
    TempDir dir;
    const std::string exe = dir.write(platform::kClientExecutableName, kFakeClient);
    fs::permissions(exe, fs::perms::owner_all);
    const fs::path record = dir.path() / "record.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A /proc of our own, empty: no /proc/self/exe to read.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        if (chdir(dir.path().c_str()) != 0) _exit(78);
        ::setenv("VLM_FAKE_CLIENT_RECORD", record.c_str(), 1);
        const fs::path folder = launcherDirectory();
        if (!folder.empty()) _exit(1);
        std::string error;
        if (startClient(folder, false, false, "high", "auto", false, error)) _exit(2);
        _exit(error == "VlmOrdelClient nicht gefunden." ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine gives no private mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the working directory stood in for the folder, 2: a client was started, 3: another text";
}
