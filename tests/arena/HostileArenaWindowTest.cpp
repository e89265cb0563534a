// The whole client (clientMain, in this process) in its window against a
// hostile arena server: the arena stand-in program with --hostile and the
// stand-in back end, both on loopback. The client logs in and goes through
// the camp and the loading screen into the arena, where the stand-in first
// plays a plain crowded arena (200 gladiators, 200 creatures, 100 chat lines,
// names of eight letters); then the test asks it over the client's own link
// for its hostile sequence (tests/standin/ArenaHostile.h): 20 KB names, 64 KB
// chat lines, numbers out of range, 2,000 made-up model, kind and weapon
// names, a text nested 100,000 deep, a 50 MB text and 10,000 texts at once,
// the last two ending the link (1009, 1008) and the client joining again.
//
// What is recorded in every frame of both stretches, as states, not as timings
// of one piece of work: the gap since the frame before, the threads of the
// process, and (four times a second) the heap in use and the resident memory.
// The hostile stretch must keep drawing as the plain one does, with as many
// threads and about as much memory; then the player leaves the arena and
// closes the window, and the client must end quickly.
#include "app/App.h"
#include "app/Startup.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/JsonReaders.h"
#include "tests/arena/StandInPrograms.h"
#include "tests/standin/ArenaHostile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WayIntoArena.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hostile_window_test {

using Clock = std::chrono::steady_clock;

// Under this program's CTest limit (900 s): a slow machine gets this test's own message.
constexpr std::chrono::seconds kGiveUpAfter{840};
// How long, and over how many frames at least, each stretch is recorded once its arena is complete.
constexpr double kStretchSeconds = 8.0;
constexpr int kStretchFrames = 12;
constexpr double kMiB = 1024.0 * 1024.0;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What one stretch of frames showed.
struct Stretch {
    int frames = 0;
    double worstGap = 0.0;  // seconds between two frames
    int mostThreads = 0;
    std::size_t mostHeap = 0;  // bytes
    std::size_t mostResident = 0;

    void frame(double gap) {
        ++frames;
        worstGap = std::max(worstGap, gap);
        mostThreads = std::max(mostThreads, testing_support::threadCount());
    }
    void memory() {
        mostHeap = std::max(mostHeap, testing_support::heapBytesInUse());
        mostResident = std::max(mostResident, testing_support::residentBytes());
    }
    std::string figures() const {
        char line[200];
        std::snprintf(line, sizeof line,
                      "%d frames, worst gap %.3f s, at most %d threads, heap %.1f MiB, resident %.1f MiB", frames,
                      worstGap, mostThreads, static_cast<double>(mostHeap) / kMiB,
                      static_cast<double>(mostResident) / kMiB);
        return line;
    }
};

// The joins the arena stand-in has logged.
int joinsLogged(const std::string& arenaLog) {
    return arena_programs::countWith(arena_programs::logLines(arenaLog), R"("t":"join")");
}

// The world holds the hostile arena: every gladiator, creature and chat line
// in, with names and lines longer than the plain arena's (eight letters, a few words).
bool hostileArenaIn(const ArenaScreen& s) {
    const ArenaWorld& w = s.world;
    if (w.players.size() < static_cast<std::size_t>(standin::kHostileGladiators) ||
        w.enemies.size() < static_cast<std::size_t>(standin::kHostileCreatures) ||
        w.chatLines.size() < static_cast<std::size_t>(standin::kHostileChatLines))
        return false;
    const auto longName = [](const std::string& name) { return name.size() > 32; };
    return std::all_of(w.players.begin(), w.players.end(), [&](const auto& p) { return longName(p.second.name); }) &&
           std::all_of(w.enemies.begin(), w.enemies.end(), [&](const auto& e) { return longName(e.second.name); }) &&
           w.chatLines.back().text.size() > 256;
}

bool plainArenaIn(const ArenaScreen& s) {
    const ArenaWorld& w = s.world;
    return s.joined && w.players.size() >= static_cast<std::size_t>(standin::kHostileGladiators) &&
           w.enemies.size() >= static_cast<std::size_t>(standin::kHostileCreatures) &&
           w.chatLines.size() >= static_cast<std::size_t>(standin::kHostileChatLines);
}

// The client's own start-up: settings files in a folder of its own, which is
// its working folder while it runs.
void writeSettings(const std::filesystem::path& base, const ClientConfig& standIns) {
    std::filesystem::create_directories(base / "config");
    std::ofstream(base / "config" / "client_settings.json") << nlohmann::json{
        {"api_base", standIns.api_base},
        {"web_base", standIns.web_base},
        {"arena_ws_url", standIns.arena_ws_url},
        {"public_root", (base / "public").string()},
        {"window_width", 1280},
        {"window_height", 720}}.dump();
    std::ofstream(base / "config" / "launcher_settings.json") << nlohmann::json{
        {"renderer", "opengl"},
        {"graphics", "verylow"},
        {"dlss", "off"},
        {"music_volume", 0},
        {"sfx_volume", 0}}.dump();
}

TEST(HostileArenaWindow, TheClientKeepsDrawingWithinItsBoundsAndEndsQuickly) {
    testing_support::TempDir temp;
    const std::filesystem::path base = temp.path() / "client";
    const std::string backEndLog = temp.file("backend.log");
    const std::string arenaLog = temp.file("arena.log");
    arena_programs::StandInPrograms programs;
    ClientConfig standIns;
    ASSERT_TRUE(
        programs.start(standIns, backEndLog, arenaLog, {}, {"--hostile", "names,numbers,models,deep,huge,burst"}));
    writeSettings(base, standIns);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base);

    enum class Phase { Login, Camp, Loader, PlainArrives, Plain, HostileArrives, Hostile, Leaving, Closing };
    Phase phase = Phase::Login;
    const auto start = Clock::now();
    std::string failure;
    Stretch plain, hostile;
    Stretch* recording = nullptr;
    Clock::time_point lastFrame{}, lastMemory{}, stretchFrom{}, closeAsked{};
    bool loaderEntered = false;
    int joinsAtStart = 0;

    ClientMainHooks hooks;
    hooks.appMade = [&](App& app) {
        app.frameHook = [&] {
            const Clock::time_point now = Clock::now();
            if (recording) {
                recording->frame(std::chrono::duration<double>(now - lastFrame).count());
                if (now - lastMemory >= std::chrono::milliseconds(250)) {
                    recording->memory();
                    lastMemory = now;
                }
            }
            lastFrame = now;
            if (phase != Phase::Closing && now - start > kGiveUpAfter) {
                failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
                recording = nullptr;
                phase = Phase::Closing;
                closeAsked = now;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            const auto record = [&](Stretch& stretch) {
                recording = &stretch;
                stretchFrom = now;
                lastMemory = now;
                stretch.memory();
            };
            switch (phase) {
            case Phase::Login:
                if (testing_support::sendLogin(app)) phase = Phase::Camp;
                break;
            case Phase::Camp:
                if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
                break;
            case Phase::Loader:
                if (testing_support::enterArenaFromLoader(app, loaderEntered)) phase = Phase::PlainArrives;
                break;
            case Phase::PlainArrives:
                if (app.arenaScreen && plainArenaIn(*app.arenaScreen)) {
                    record(plain);
                    phase = Phase::Plain;
                }
                break;
            case Phase::Plain:
                if (std::chrono::duration<double>(now - stretchFrom).count() < kStretchSeconds ||
                    plain.frames < kStretchFrames)
                    break;
                joinsAtStart = joinsLogged(arenaLog);
                app.arenaScreen->socket.send(nlohmann::json::parse(standin::kHostileStart));
                // From the moment it is asked for: the storm itself is part of the stretch.
                record(hostile);
                phase = Phase::HostileArrives;
                break;
            case Phase::HostileArrives:
                // Two links ended by the server's texts and a third joined, which holds the arena again.
                if (joinsLogged(arenaLog) >= joinsAtStart + 2 && app.arenaScreen && app.arenaScreen->joined &&
                    hostileArenaIn(*app.arenaScreen)) {
                    stretchFrom = now;
                    phase = Phase::Hostile;
                }
                break;
            case Phase::Hostile:
                if (std::chrono::duration<double>(now - stretchFrom).count() < kStretchSeconds ||
                    hostile.frames < kStretchFrames)
                    break;
                recording = nullptr;
                app.arenaScreen->requestLeave();
                phase = Phase::Leaving;
                break;
            case Phase::Leaving:
                if (app.currentScreen == ScreenId::MainFrame && !app.arenaScreen) {
                    phase = Phase::Closing;
                    closeAsked = Clock::now();
                    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                }
                break;
            case Phase::Closing:
                break;
            }
        };
    };
    char program[] = "VlmOrdelClient";
    char* argv[] = {program, nullptr};
    const int code = clientMain(1, argv, hooks);
    const double closeSeconds = std::chrono::duration<double>(Clock::now() - closeAsked).count();
    std::filesystem::current_path(before);
    const std::vector<std::string> clientLog = testing_support::readLogLines((base / "logs" / "client.log").string());
    programs.stop();

    std::printf("plain arena:   %s\nhostile arena: %s\nclosing: %.3f s\n", plain.figures().c_str(),
                hostile.figures().c_str(), closeSeconds);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(code, 0);
    RecordProperty("plain", plain.figures());
    RecordProperty("hostile", hostile.figures());
    RecordProperty("close_seconds", std::to_string(closeSeconds));

    // The server's texts ended two links, and the client came back both times.
    EXPECT_NE(testing_support::findLine(clientLog, "Arena-WS geschlossen: 1009"), -1) << "the 50 MB text";
    EXPECT_NE(testing_support::findLine(clientLog, "Arena-WS Eingang voll"), -1) << "the 10,000 texts";
    ASSERT_GE(plain.frames, 2);
    ASSERT_GE(hostile.frames, 2);
    // Drawing goes on: no gap over a second, or (where the machine makes even the
    // plain arena's frames slow) none over three times the plain arena's worst.
    EXPECT_LE(hostile.worstGap, std::max(1.0, 3.0 * plain.worstGap)) << "plain: " << plain.worstGap << " s";
    // No thread per server text: the link's, the downloads' and the workers' threads, as in the plain arena.
    EXPECT_LE(hostile.mostThreads, plain.mostThreads + 16);
    // The names, lines and caches of the hostile arena are bounded: its heap stays near the plain arena's.
    EXPECT_LE(static_cast<double>(hostile.mostHeap), static_cast<double>(plain.mostHeap) + 96.0 * kMiB);
    // Closing ends the links, the requests and the downloads without waiting for their time limits.
    EXPECT_LT(closeSeconds, 4.0);
}

// 500 kill credits at once against a back end that answers each booking only
// after 10 s: the client books them all, but never with a thread per booking.
// Waits for the bound on the arena's requests in flight.
TEST(HostileArenaWindow, DISABLED_AKillCreditBurstKeepsTheThreadsBounded) {
    testing_support::TempDir temp;
    const std::filesystem::path base = temp.path() / "client";
    const std::string backEndLog = temp.file("backend.log");
    const std::string arenaLog = temp.file("arena.log");
    arena_programs::StandInPrograms programs;
    ClientConfig standIns;
    ASSERT_TRUE(
        programs.start(standIns, backEndLog, arenaLog, {"--slow-action", "kill_enemy=10000"}, {"--hostile", "kills"}));
    writeSettings(base, standIns);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base);

    enum class Phase { Login, Camp, Loader, PlainArrives, Plain, Credits, Answered, Closing };
    Phase phase = Phase::Login;
    const auto start = Clock::now();
    std::string failure;
    Stretch plain, burst;
    Stretch* recording = nullptr;
    Clock::time_point lastFrame{}, lastMemory{}, stretchFrom{}, closeAsked{};
    bool loaderEntered = false;
    const auto killBookings = [&] {
        return arena_programs::countWith(arena_programs::logLines(backEndLog), "kill_enemy");
    };

    ClientMainHooks hooks;
    hooks.appMade = [&](App& app) {
        app.frameHook = [&] {
            const Clock::time_point now = Clock::now();
            if (recording) {
                recording->frame(std::chrono::duration<double>(now - lastFrame).count());
                if (now - lastMemory >= std::chrono::milliseconds(250)) {
                    recording->memory();
                    lastMemory = now;
                }
            }
            lastFrame = now;
            if (phase != Phase::Closing && now - start > kGiveUpAfter) {
                failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
                recording = nullptr;
                phase = Phase::Closing;
                closeAsked = now;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            switch (phase) {
            case Phase::Login:
                if (testing_support::sendLogin(app)) phase = Phase::Camp;
                break;
            case Phase::Camp:
                if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
                break;
            case Phase::Loader:
                if (testing_support::enterArenaFromLoader(app, loaderEntered)) phase = Phase::PlainArrives;
                break;
            case Phase::PlainArrives:
                if (app.arenaScreen && plainArenaIn(*app.arenaScreen)) {
                    recording = &plain;
                    stretchFrom = now;
                    phase = Phase::Plain;
                }
                break;
            case Phase::Plain:
                if (std::chrono::duration<double>(now - stretchFrom).count() < kStretchSeconds ||
                    plain.frames < kStretchFrames)
                    break;
                app.arenaScreen->socket.send(nlohmann::json::parse(standin::kHostileStart));
                recording = &burst;
                phase = Phase::Credits;
                break;
            case Phase::Credits:
                // The back end holds each answer 10 s: the stretch lasts until the first ones are back.
                if (killBookings() > 0) {
                    stretchFrom = now;
                    phase = Phase::Answered;
                }
                break;
            case Phase::Answered:
                if (std::chrono::duration<double>(now - stretchFrom).count() < 12.0) break;
                recording = nullptr;
                phase = Phase::Closing;
                closeAsked = now;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                break;
            case Phase::Closing:
                break;
            }
        };
    };
    char program[] = "VlmOrdelClient";
    char* argv[] = {program, nullptr};
    const int code = clientMain(1, argv, hooks);
    const double closeSeconds = std::chrono::duration<double>(Clock::now() - closeAsked).count();
    std::filesystem::current_path(before);
    programs.stop();

    std::printf("plain arena:  %s\ncredit burst: %s\nclosing: %.3f s\n", plain.figures().c_str(),
                burst.figures().c_str(), closeSeconds);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(code, 0);
    ASSERT_GE(burst.frames, 2);
    EXPECT_LE(burst.mostThreads, plain.mostThreads + 16);
    EXPECT_LE(burst.worstGap, std::max(1.0, 3.0 * plain.worstGap)) << "plain: " << plain.worstGap << " s";
    EXPECT_LT(closeSeconds, 4.0);
}

}  // namespace hostile_window_test
