// The whole client (clientMain, in this process) in its window against a
// hostile arena server: the arena stand-in program with --hostile and the
// stand-in back end, which holds every kill booking for 10 s, both on
// loopback. The client logs in and goes through the camp and the loading
// screen into the arena, where the stand-in first plays a plain crowded arena
// (200 gladiators, 200 creatures, 100 chat lines, names of eight letters),
// and the player opens the chat with the top bar's button, so its lines are
// drawn in every frame. Then the test asks it over the client's own link for its hostile sequence
// (tests/standin/ArenaHostile.h): numbers out of range, a text nested 100,000
// deep, 500 kill credits at once, 2,000 made-up model, kind and weapon names,
// a 50 MB text (the client closes with 1009 and joins again), 10,000 texts at
// once (1008, and again), and last the same crowded arena with names of 20 KB
// and chat lines of 64 KB. Once that arena stands, the player leaves it as a
// player does, with the pointer on the top bar's VERLASSEN and the leave
// dialog's countdown (the arena has no key for leaving), and closes the window.
//
// What is recorded in every frame, as states, not as timings of one piece of
// work: the CPU time of the frame loop's thread and of the whole process (what
// the frame waits for runs on other threads: llvmpipe's rasteriser threads
// draw most of it), the time the frame loop's thread was blocked besides its
// wait for those threads, the threads of the process, and (four times a
// second) the heap in use and the resident memory; the gap since the frame
// before only for the report, since a loaded machine decides it. From the
// arena's first frame on, through the storm, no frame's work may reach a
// second; from that frame to the main frame's first, the leave's last
// bookings answered on the way, no frame may wait without working; the storm
// keeps as many threads and about as much memory as the plain arena, the
// long-named arena must cost a frame about what the short-named one does, the
// leave must not wait for the held bookings, every one of the 500 credits is
// booked or still in the outbox when the window closes, and the client must
// end quickly.
#include "app/App.h"
#include "app/Startup.h"
#include "arena/core/ArenaScreen.h"
#include "platform/Process.h"
#include "tests/arena/StandInPrograms.h"
#include "tests/standin/ArenaHostile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"
#include "tests/support/WayIntoArena.h"
// After the screens' headers: Xlib's macros clash with them.
#include "tests/pages/PointerWalk.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostile_window_test {

using Clock = std::chrono::steady_clock;
using page_window::PointerWalk;
using page_window::XPointer;

// Under this program's CTest limit (900 s): a slow machine gets this test's own message.
constexpr std::chrono::seconds kGiveUpAfter{840};
// How long, and over how many frames at least, the plain and the long-named
// arena are recorded once they stand complete.
constexpr double kStretchSeconds = 8.0;
constexpr int kStretchFrames = 12;
// From the click to the main frame: the dialog's countdown (the stand-in's
// exit delay, 10 s) and the session end's three bookings, which a back end
// holding 500 kill bookings 10 s each would otherwise keep for ten minutes.
constexpr double kLeaveSeconds = 60.0;
constexpr double kMiB = 1024.0 * 1024.0;
// How long a frame's thread may be blocked, besides its wait for the
// rasteriser threads. Under any load that is a few hundredths of a second (two
// cores beside six or ten busy loops: at most 0.05 s, while the whole time
// blocked reached 1.35 s); a 1.5 s wait in a frame is far past it.
constexpr double kBlockedBound = 0.5;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The kill key of a creature kill's booking, from its body as the client posts
// it (compact JSON, which the back end logs as received and the client's log
// quotes); empty for any other text.
std::string killKeyIn(const std::string& text) {
    if (text.find(R"("action":"kill_enemy")") == std::string::npos) return {};
    const std::string field = R"("kill_uid":")";
    const std::size_t at = text.find(field);
    if (at == std::string::npos) return {};
    const std::size_t from = at + field.size();
    const std::size_t to = text.find('"', from);
    return to == std::string::npos ? std::string() : text.substr(from, to - from);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// What one frame cost: wall seconds since the frame before, CPU seconds of the
// frame loop's thread and of the whole process meanwhile, the seconds the
// frame loop's thread was blocked (neither on a CPU nor waiting for one), and
// of those, about how long it waited for llvmpipe's rasteriser threads to draw.
struct FrameCost {
    double gap = 0.0;
    double cpu = 0.0;
    double processCpu = 0.0;
    double blocked = 0.0;
    double rasterWait = 0.0;
};

// What one stretch of frames showed.
struct Stretch {
    explicit Stretch(const char* stretchName) : name(stretchName) {}

    const char* name;  // in every report of it
    std::vector<double> gaps;  // for the report only
    std::vector<double> cpus;
    std::vector<double> blocked;
    std::vector<double> ownBlocked;  // blocked, less the wait for the rasteriser threads
    double worstCpu = 0.0;
    double worstProcessCpu = 0.0;
    int mostThreads = 0;
    std::size_t mostHeap = 0;  // bytes
    std::size_t mostResident = 0;

    void frame(const FrameCost& cost) {
        gaps.push_back(cost.gap);
        cpus.push_back(cost.cpu);
        blocked.push_back(cost.blocked);
        ownBlocked.push_back(cost.blocked - cost.rasterWait);
        worstCpu = std::max(worstCpu, cost.cpu);
        worstProcessCpu = std::max(worstProcessCpu, cost.processCpu);
        mostThreads = std::max(mostThreads, platform::threadCount());
    }
    void memory() {
        mostHeap = std::max(mostHeap, testing_support::heapBytesInUse());
        mostResident = std::max(mostResident, testing_support::residentBytes());
    }
    int frames() const { return static_cast<int>(gaps.size()); }
    double worstGap() const { return gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()); }
    double medianGap() const { return median(gaps); }
    double medianCpu() const { return median(cpus); }
    static double worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
    double worstOwnBlocked() const { return worst(ownBlocked); }
    // Which frame that was (1 the first, frames() the last); 0 with none.
    int worstOwnBlockedFrame() const {
        if (ownBlocked.empty()) return 0;
        return static_cast<int>(std::max_element(ownBlocked.begin(), ownBlocked.end()) - ownBlocked.begin()) + 1;
    }
    std::string figures() const {
        char line[560];
        std::snprintf(line, sizeof line,
                      "%s: %d frames, gap median %.3f s, worst %.3f s; frame CPU median %.3f s, worst %.3f s, "
                      "process CPU worst %.3f s; blocked median %.3f s, worst %.3f s, without the rasteriser's "
                      "median %.3f s, worst %.3f s (frame %d); at most %d threads, heap %.1f MiB, resident %.1f MiB",
                      name, frames(), medianGap(), worstGap(), medianCpu(), worstCpu, worstProcessCpu, median(blocked),
                      worst(blocked), median(ownBlocked), worstOwnBlocked(), worstOwnBlockedFrame(), mostThreads,
                      static_cast<double>(mostHeap) / kMiB, static_cast<double>(mostResident) / kMiB);
        return line;
    }
};

// The world holds the whole crowded arena: every gladiator, creature and chat line.
bool crowdIn(const ArenaScreen& s) {
    const ArenaWorld& w = s.world;
    return s.joined && w.players.size() >= static_cast<std::size_t>(standin::kHostileGladiators) &&
           w.enemies.size() >= static_cast<std::size_t>(standin::kHostileCreatures) &&
           w.chatLines.size() >= static_cast<std::size_t>(standin::kHostileChatLines);
}

// ... with names and lines longer than the plain arena's (eight letters, a few words).
bool longNamedCrowdIn(const ArenaScreen& s) {
    if (!crowdIn(s)) return false;
    const ArenaWorld& w = s.world;
    const auto longName = [](const std::string& name) { return name.size() > 32; };
    return std::all_of(w.players.begin(), w.players.end(), [&](const auto& p) { return longName(p.second.name); }) &&
           std::all_of(w.enemies.begin(), w.enemies.end(), [&](const auto& e) { return longName(e.second.name); }) &&
           w.chatLines.back().text.size() > 256;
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

TEST(HostileArenaWindow, TheClientKeepsDrawingWithinItsBoundsLeavesAndEndsQuickly) {
    // Mesa keeps the shader programs it built on disk, and would then hide from
    // a second run what building one costs a frame on a fresh machine.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    testing_support::TempDir temp;
    const std::filesystem::path base = temp.path() / "client";
    const std::string backEndLog = temp.file("backend.log");
    const std::string arenaLog = temp.file("arena.log");
    arena_programs::StandInPrograms programs;
    ClientConfig standIns;
    ASSERT_TRUE(programs.start(standIns, backEndLog, arenaLog, {"--slow-action", "kill_enemy=10000"},
                               {"--hostile", "all"}));
    writeSettings(base, standIns);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base);

    enum class Phase { Login, Camp, Loader, PlainArrives, ChatOpens, Plain, Storm, LongNamed, Leave, Leaving, Closing };
    Phase phase = Phase::Login;
    const auto start = Clock::now();
    std::string failure;
    // The arrival runs from the arena's first frame until the plain arena is
    // recorded; the storm from the request for it until the long-named arena
    // stands; the leave from the pointer's way to the button through the frame
    // that swaps the main frame in, after the one that handled the session
    // end's last answer.
    Stretch arrival{"arrival"}, plain{"plain arena"}, storm{"storm"}, longNamed{"long-named arena"}, leave{"leave"};
    Stretch* recording = nullptr;
    Clock::time_point lastFrame{}, lastMemory{}, stretchFrom{}, leaveFrom{}, closeAsked{};
    double lastCpu = 0.0, lastProcessCpu = 0.0;
    testing_support::SchedSeconds lastSched;
    bool schedKnown = true;
    // Each rasteriser thread's seconds on a CPU and waiting for one, so far.
    std::map<long, double> lastRasterBusy;
    bool loaderEntered = false;
    // Joins the client made: the rises of the screen's joined flag.
    int joins = 0;
    int joinsAtStart = 0;
    bool wasJoined = false;
    std::unique_ptr<XPointer> pointer;
    std::optional<testing_support::TextRecorder> recorder;
    std::optional<PointerWalk> walk;
    // A walk of one click on a button of the top bar, its label given, that
    // ends once done holds. The kit's texts are recorded only meanwhile.
    const auto clickTopBar = [&](const std::string& label, std::function<bool()> done) {
        recorder.emplace();
        std::vector<page_window::WalkRow> rows;
        rows.push_back({label, nullptr,
                        [&recorder, label] {
                            const ImGuiWindow* bar = ImGui::FindWindowByName("##hud-top");
                            for (const testing_support::RecordedText& t : recorder->texts())
                                if (t.text == label && bar && bar->Rect().Contains(t.centre()))
                                    return page_window::click(page_window::clickPoint(&t));
                            return std::optional<page_window::Gesture>();
                        },
                        std::move(done),
                        {}});
        walk.emplace(
            std::move(rows), [] { return true; }, [](size_t) { return std::vector<std::string>(); },
            [] { return size_t{0}; });
    };

    // At the close: the kill bookings the outbox still held, on the wire or not
    // yet started, and their kill keys.
    int killsOnTheWire = 0;
    int killsWaiting = 0;
    std::vector<std::string> outboxKillKeys;
    // A frame of the leave stretch handled the session end's last answer: the
    // arena, still shown, asked for the main frame in it.
    bool leaveEndRecorded = false;

    ClientMainHooks hooks;
    hooks.appMade = [&](App& app) {
        app.frameHook = [&] {
            const Clock::time_point now = Clock::now();
            const double cpu = testing_support::threadCpuSeconds();
            const double processCpu = testing_support::processCpuSeconds();
            const std::optional<testing_support::SchedSeconds> sched = testing_support::threadSchedSeconds();
            if (!sched) schedKnown = false;
            const testing_support::SchedSeconds nowSched = sched.value_or(lastSched);
            const double gap = seconds(now - lastFrame);
            const double blocked =
                gap - (nowSched.onCpu - lastSched.onCpu) - (nowSched.runQueue - lastSched.runQueue);
            // The frame waits for the rasteriser threads, which draw its tiles
            // side by side: about as long as the busiest of them ran or waited
            // for a CPU meanwhile.
            double rasterWait = 0.0;
            for (const long tid : testing_support::threadsNamed("llvmpipe-")) {
                const std::optional<testing_support::SchedSeconds> raster = testing_support::threadSchedSeconds(tid);
                if (!raster) continue;
                const double busy = raster->onCpu + raster->runQueue;
                const auto last = lastRasterBusy.find(tid);
                rasterWait = std::max(rasterWait, busy - (last == lastRasterBusy.end() ? 0.0 : last->second));
                lastRasterBusy[tid] = busy;
            }
            const FrameCost cost{gap, cpu - lastCpu, processCpu - lastProcessCpu, blocked, rasterWait};
            if (recording) {
                recording->frame(cost);
                if (now - lastMemory >= std::chrono::milliseconds(250)) {
                    recording->memory();
                    lastMemory = now;
                }
            }
            if (recording == &leave && app.currentScreen == ScreenId::Arena &&
                app.requestedScreen == ScreenId::MainFrame)
                leaveEndRecorded = true;
            lastFrame = now;
            lastCpu = cpu;
            lastProcessCpu = processCpu;
            lastSched = nowSched;
            const auto close = [&] {
                recording = nullptr;
                phase = Phase::Closing;
                closeAsked = now;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            };
            if (phase != Phase::Closing && now - start > kGiveUpAfter) {
                failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
                close();
                return;
            }
            const auto record = [&](Stretch& stretch) {
                recording = &stretch;
                stretchFrom = now;
                lastMemory = now;
                stretch.memory();
            };
            const bool joined = app.arenaScreen && app.arenaScreen->joined;
            if (joined && !wasJoined) ++joins;
            wasJoined = joined;
            switch (phase) {
            case Phase::Login:
                if (testing_support::sendLogin(app)) phase = Phase::Camp;
                break;
            case Phase::Camp:
                if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
                break;
            case Phase::Loader:
                if (!testing_support::enterArenaFromLoader(app, loaderEntered)) break;
                // The frame just drawn was the arena's first: the first draws of
                // its scene (the first blob shadow, the first effect) count.
                record(arrival);
                arrival.frame(cost);
                phase = Phase::PlainArrives;
                break;
            case Phase::PlainArrives: {
                if (!app.arenaScreen || !crowdIn(*app.arenaScreen)) break;
                pointer = std::make_unique<XPointer>(app.window);
                if (!pointer->usable()) {
                    failure = "no XTest on this display";
                    close();
                    return;
                }
                // The chat open, as a player reads it: its lines are drawn in every frame.
                ArenaScreen* screen = app.arenaScreen.get();
                clickTopBar("CHAT AN/AUS", [screen] { return screen->chatOpen; });
                phase = Phase::ChatOpens;
                break;
            }
            case Phase::ChatOpens:
                if (!walk->step(*pointer)) break;
                walk.reset();
                recorder.reset();
                record(plain);
                phase = Phase::Plain;
                break;
            case Phase::Plain:
                if (seconds(now - stretchFrom) < kStretchSeconds || plain.frames() < kStretchFrames) break;
                joinsAtStart = joins;
                // Read by the client's own reader: a parse of a text in this file would put the
                // JSON library's unoptimised reader in place of the client's (tests/CMakeLists.txt).
                app.arenaScreen->socket.send(ArenaSocket::parseMessage(standin::kHostileStart));
                // From the moment it is asked for: the storm itself is part of the stretch.
                record(storm);
                phase = Phase::Storm;
                break;
            case Phase::Storm:
                // Two links ended by the server's texts, and a third that holds the long-named arena.
                if (joins >= joinsAtStart + 2 && app.arenaScreen && longNamedCrowdIn(*app.arenaScreen)) {
                    record(longNamed);
                    phase = Phase::LongNamed;
                }
                break;
            case Phase::LongNamed: {
                if (seconds(now - stretchFrom) < kStretchSeconds || longNamed.frames() < kStretchFrames) break;
                ArenaScreen* screen = app.arenaScreen.get();
                clickTopBar("VERLASSEN", [screen] { return screen->leavePending; });
                record(leave);
                leaveFrom = now;
                phase = Phase::Leave;
                break;
            }
            case Phase::Leave:
            case Phase::Leaving:
                if (phase == Phase::Leave && walk->step(*pointer)) phase = Phase::Leaving;
                if (phase == Phase::Leaving && app.currentScreen == ScreenId::MainFrame && !app.arenaScreen) {
                    // The credits the back end has not seen yet wait in the App's outbox.
                    for (const PendingRequest& r : app.outbox.pending()) {
                        const std::string key = killKeyIn(r.body);
                        if (key.empty()) continue;
                        ++(r.started ? killsOnTheWire : killsWaiting);
                        outboxKillKeys.push_back(key);
                    }
                    close();
                    break;
                }
                if (seconds(now - leaveFrom) > kLeaveSeconds) {
                    failure = std::string("the leave did not end within a minute: ") +
                              (phase == Phase::Leave ? "VERLASSEN did not start the countdown"
                                                     : "the countdown did not lead to the main frame");
                    close();
                }
                break;
            case Phase::Closing:
                break;
            }
            if (recorder) recorder->clear();
        };
    };
    char program[] = "VlmOrdelClient";
    char* argv[] = {program, nullptr};
    const int code = clientMain(1, argv, hooks);
    const double closeSeconds = seconds(Clock::now() - closeAsked);
    if (pointer) pointer->button(false);
    pointer.reset();
    walk.reset();
    recorder.reset();
    std::filesystem::current_path(before);
    const std::vector<std::string> clientLog = testing_support::readLogLines((base / "logs" / "client.log").string());
    programs.stop();
    const std::vector<std::string> backEnd = programs.backEndLines();

    // The credits by their kill keys: the posts the back end received (logged
    // on arrival, so one still on the wire at the close is there too) and what
    // the outbox still held.
    std::map<std::string, int> postsReceived;
    int killBookings = 0;
    for (const std::string& line : backEnd)
        if (const std::string key = killKeyIn(line); !key.empty()) {
            ++postsReceived[key];
            ++killBookings;
        }
    std::set<std::string> credited(outboxKillKeys.begin(), outboxKillKeys.end());
    int heldAndReceived = 0;
    for (const auto& received : postsReceived) credited.insert(received.first);
    for (const std::string& key : outboxKillKeys) heldAndReceived += postsReceived.count(key) ? 1 : 0;
    std::set<std::string> sent;
    for (int i = 0; i < standin::kHostileKills; ++i) sent.insert("hostile-kill-" + std::to_string(i));
    std::vector<std::string> missing;
    std::set_difference(sent.begin(), sent.end(), credited.begin(), credited.end(), std::back_inserter(missing));
    std::printf("%s\n%s\n%s\n%s\n%s\nclosing: %.3f s\ncredits: %zu of %d; %d posts received (%zu keys), %d waiting, "
                "%d on the wire, %d of those in the outbox received too\n",
                arrival.figures().c_str(), plain.figures().c_str(), storm.figures().c_str(),
                longNamed.figures().c_str(), leave.figures().c_str(), closeSeconds, credited.size(),
                standin::kHostileKills, killBookings, postsReceived.size(), killsWaiting, killsOnTheWire,
                heldAndReceived);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(code, 0);
    RecordProperty("arrival", arrival.figures());
    RecordProperty("plain", plain.figures());
    RecordProperty("storm", storm.figures());
    RecordProperty("long_named", longNamed.figures());
    RecordProperty("leave", leave.figures());
    RecordProperty("close_seconds", std::to_string(closeSeconds));

    // The server's texts ended two links, and the client came back both times.
    EXPECT_NE(testing_support::findLine(clientLog, "Arena-WS geschlossen: 1009"), -1) << "the 50 MB text";
    EXPECT_NE(testing_support::findLine(clientLog, "Arena-WS Eingang voll"), -1) << "the 10,000 texts";
    ASSERT_GE(plain.frames(), kStretchFrames);
    ASSERT_GE(storm.frames(), 2);
    ASSERT_GE(longNamed.frames(), kStretchFrames);
    // Drawing goes on: no frame's own work (the CPU time of the frame loop's
    // thread) reaches a second, nor two with what it waits for on other threads
    // (llvmpipe's rasteriser threads draw a frame of the crowded arena in about
    // 0.2 s of their CPU; a join or a lock would add its holder's work). A
    // shader built in a frame (llvmpipe builds one at its first draw in a new
    // state, on the drawing thread) or a parse on the frame thread takes
    // seconds. Wall gaps are not held: on a loaded machine they follow whatever
    // else runs. Under AddressSanitizer a frame's work takes about three times
    // as long.
    const double second = testing_support::kAddressSanitizer ? 3.0 : 1.0;
    for (const Stretch* s : {&arrival, &storm, &longNamed}) {
        EXPECT_LT(s->worstCpu, second) << s->figures();
        EXPECT_LT(s->worstProcessCpu, 2.0 * second) << s->figures();
    }
    // Nor does the frame loop's thread wait in a frame without working (a
    // sleep, a blocking request, a join, a lock whose holder waits): the time
    // it was blocked, neither on a CPU nor waiting for one, which a loaded
    // machine does not lengthen. Its wait for llvmpipe's rasteriser threads
    // is taken out: they do wait for a CPU, and on a loaded machine that wait
    // is most of the frame. Every stretch is held: the arena standing, the
    // storm, and the leave through the frame that handles the session end's
    // last answer and closes the link and the one that drops the arena screen.
    ASSERT_TRUE(schedKnown) << "no scheduler figures of the frame loop's thread";
    EXPECT_TRUE(leaveEndRecorded) << "the frame that handled the session end's last answer is not in the leave";
    for (const Stretch* s : {&arrival, &plain, &storm, &longNamed, &leave})
        EXPECT_LT(s->worstOwnBlocked(), kBlockedBound) << s->figures();
    // Long names and lines cost a frame little more than short ones: 400 plates
    // show 16 letters where the plain arena's names have 8 (each drawn nine
    // times), and the chat's rows are full; whole names cost five times as much.
    // The median frame: on a loaded machine the stretch has few frames, and one
    // frame with work of its own (0.2 s) moved their mean past the bound.
    EXPECT_LE(longNamed.medianCpu(), 2.5 * plain.medianCpu()) << longNamed.figures() << "; " << plain.figures();
    // No thread per server text or per credit: the link's, the downloads' and
    // the workers' threads as in the plain arena, the bookings in flight (at
    // most six at once: the queue's bound, written out so that lifting it
    // shows), and when the arena has closed those it dropped, until their
    // answers come.
    constexpr int kBookingsAtOnce = 6;
    const int threadBound = plain.mostThreads + 2 * kBookingsAtOnce + 4;
    EXPECT_LE(storm.mostThreads, threadBound);
    EXPECT_LE(longNamed.mostThreads, threadBound);
    EXPECT_LE(leave.mostThreads, threadBound);
    // The names, lines and caches of the hostile arena are bounded: the heap stays near the plain arena's.
    const double heapBound = static_cast<double>(plain.mostHeap) + 64.0 * kMiB;
    EXPECT_LE(static_cast<double>(storm.mostHeap), heapBound);
    EXPECT_LE(static_cast<double>(longNamed.mostHeap), heapBound);
    // The credits were booked, a few at a time; the session end went out beside
    // them. Held 10 s each, most were still in the outbox when the window
    // closed: none was lost at the way out. Each is counted once, by its key:
    // a post on the wire is in the back end's log and in the outbox.
    EXPECT_GE(killBookings, static_cast<int>(ArenaScreen::kMaxRequestsInFlight));
    const auto someOf = [](const std::vector<std::string>& keys) {
        std::string out;
        for (std::size_t i = 0; i < keys.size() && i < 5; ++i) out += " " + keys[i];
        return out + (keys.size() > 5 ? " ..." : "");
    };
    EXPECT_EQ(credited.size(), static_cast<std::size_t>(standin::kHostileKills))
        << killBookings << " posts received, " << killsWaiting << " waiting, " << killsOnTheWire << " on the wire";
    EXPECT_TRUE(missing.empty()) << missing.size() << " credits lost:" << someOf(missing);
    // None posted again once the back end had it, unless a post of it went
    // unanswered or was refused for now (the answers after which the client
    // posts a kill again): this back end answers each post within its 10 s and
    // refuses none for now, so each key reaches it once.
    std::map<std::string, int> postsCalledFor;
    for (const std::string& line : clientLog)
        if (line.find("POST fehlgeschlagen") != std::string::npos &&
            (line.find("HTTP 0 req=") != std::string::npos || line.find("arena_ws_required") != std::string::npos ||
             line.find("rate_limited") != std::string::npos))
            if (const std::string key = killKeyIn(line); !key.empty()) ++postsCalledFor[key];
    std::vector<std::string> postedAgain;
    for (const auto& [key, posts] : postsReceived)
        if (posts > 1 + postsCalledFor[key]) postedAgain.push_back(key);
    EXPECT_TRUE(postedAgain.empty()) << postedAgain.size() << " credits posted again once received:"
                                     << someOf(postedAgain);
    EXPECT_EQ(arena_programs::countWith(backEnd, R"("action":"save_protection")"), 1);
    // Closing ends the links, the requests and the downloads without waiting for their time limits.
    EXPECT_LT(closeSeconds, 4.0);
}

}  // namespace hostile_window_test
