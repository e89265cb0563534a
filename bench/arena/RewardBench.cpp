// 50 kill, 50 crate and 50 coin credits within one second into a headless
// arena screen at 60 frames a second, booked against the loopback stand-in
// back end: the time until every reply is applied, beside a bare in-process
// libcurl multi posting the same 150 bodies on the same schedule, at most as
// many in flight at once as the queue lets run. Also the p99 of the screen's
// frame work and the peak thread count. A second run answers the first 25 kill
// bookings rate_limited: each of those kills is posted once more, 2.5 s later,
// so 75 kill bookings go out in all.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "platform/Process.h"
#include "services/Http.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/StandIn.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kEach = 50;
constexpr int kCredits = 3 * kEach;
constexpr double kFrame = 1.0 / 60.0;
constexpr double kSpread = 1.0;  // seconds over which the credits arrive

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

json credit(int i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
    case 0:
        return {{"t", "enemy_kill_credit"}, {"enemy_id", 100 + i}, {"kill_uid", "k" + n}, {"event_token", "t" + n},
                {"kill_sig", "s" + n}};
    case 1:
        return {{"t", "crate_destroy_credit"}, {"crate_id", 100 + i}, {"event_token", "t" + n}, {"event_uid", "c" + n}};
    default:
        return {{"t", "coin_pickup_credit"}, {"crate_id", 100 + i}, {"type", "silver"}, {"event_token", "t" + n},
                {"event_uid", "l" + n}};
    }
}

struct Rig {
    Rig() : web(VLM_STANDIN_FIXTURES) {
        backEnd = standin::addArenaRoutes(web);
        if (!web.start()) throw std::runtime_error("stand-in did not start");
        Http::init();
        setArenaClock([] { return seconds(Clock::now().time_since_epoch()); });
    }
    ~Rig() {
        setArenaClock(nullptr);
        web.stop();
        Http::shutdown();
    }
    std::vector<std::string> gameloopBodies() const {
        std::vector<std::string> out;
        for (const standin::Request& r : web.requests())
            if (r.path == standin::kGameloopPath) out.push_back(r.body);
        return out;
    }
    standin::Server web;
    std::shared_ptr<standin::ArenaBackEnd> backEnd;
};

struct ScreenRun {
    double settleSec = 0.0;
    double p99FrameUs = 0.0;
    int peakThreads = 0;
    std::vector<std::string> bodies;
    int killPosts = 0;
};

ScreenRun runScreen(int limitedKills) {
    Rig rig;
    if (limitedKills > 0)
        rig.backEnd->scriptActionTimes("kill_enemy", {200, R"({"success":false,"message":"rate_limited"})"}, limitedKills);
    ClientConfig config;
    config.api_base = rig.web.baseUrl() + "/public/api/";
    config.web_base = rig.web.baseUrl() + "/public/";
    config.arena_ws_url = "ws://127.0.0.1:1/bench";
    App app(config);
    app.session.user_id = 4242;
    app.session.arena_id = 3;
    auto screen = std::make_unique<ArenaScreen>(app);
    screen->requests.clear();
    screen->delayedCalls.clear();

    ScreenRun run;
    std::vector<double> frames;
    const auto start = Clock::now();
    int sent = 0;
    for (int frame = 0;; ++frame) {
        const auto frameStart = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame * kFrame));
        std::this_thread::sleep_until(frameStart);
        const auto t0 = Clock::now();
        const double elapsed = seconds(t0 - start);
        while (sent < kCredits && sent * kSpread / kCredits <= elapsed) screen->dispatchEvent(credit(sent++));
        screen->pumpRequests();
        screen->runTimedDuties();
        frames.push_back(seconds(Clock::now() - t0) * 1e6);
        run.peakThreads = std::max(run.peakThreads, platform::threadCount());
        // Every reply applied; the drops' texts that still wait to rise in
        // the timed tasks are display, not booking, and are not waited for.
        // (No loot is refused here, so no loot retry waits there either.)
        if (sent == kCredits && screen->requests.empty() && screen->coinsInFlight.empty()) {
            run.settleSec = seconds(Clock::now() - start);
            break;
        }
        if (elapsed > 60.0) throw std::runtime_error("the replies did not all arrive");
    }
    run.p99FrameUs = percentile(frames, 0.99);
    run.bodies = rig.gameloopBodies();
    for (const std::string& body : run.bodies)
        if (body.find("\"kill_enemy\"") != std::string::npos) ++run.killPosts;
    return run;
}

// The same bodies, posted by one libcurl multi on the same schedule.
double runBare(const std::vector<std::string>& bodies) {
    Rig rig;
    const std::string url = rig.web.baseUrl() + standin::kGameloopPath;
    CURLM* multi = curl_multi_init();
    // The rest wait inside the multi, in the order added, as the queue keeps them.
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(ArenaScreen::kMaxRequestsInFlight));
    std::vector<CURL*> handles;
    std::vector<std::string> replies(bodies.size());
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const auto write = +[](char* data, size_t size, size_t n, void* out) -> size_t {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    };
    const auto start = Clock::now();
    std::size_t added = 0;
    int running = 0;
    std::size_t done = 0;
    while (done < bodies.size()) {
        const double elapsed = seconds(Clock::now() - start);
        while (added < bodies.size() && static_cast<double>(added) * kSpread / kCredits <= elapsed) {
            CURL* h = curl_easy_init();
            curl_easy_setopt(h, CURLOPT_URL, url.c_str());
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodies[added].c_str());
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &replies[added]);
            curl_multi_add_handle(multi, h);
            handles.push_back(h);
            ++added;
        }
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            if (msg->msg == CURLMSG_DONE) ++done;
        curl_multi_poll(multi, nullptr, 0, 1, nullptr);
        if (elapsed > 60.0) throw std::runtime_error("the bare posts did not all finish");
    }
    const double settle = seconds(Clock::now() - start);
    for (CURL* h : handles) {
        curl_multi_remove_handle(multi, h);
        curl_easy_cleanup(h);
    }
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
    return settle;
}

void BM_RewardCredits(benchmark::State& state) {
    const int limited = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const ScreenRun screen = runScreen(limited);
        state.SetIterationTime(screen.settleSec);
        state.counters["settle_ms"] = screen.settleSec * 1e3;
        state.counters["p99_frame_us"] = screen.p99FrameUs;
        state.counters["peak_threads"] = screen.peakThreads;
        state.counters["posts"] = static_cast<double>(screen.bodies.size());
        state.counters["kill_posts"] = screen.killPosts;
        if (limited == 0) {
            // The bare side gets the first 150 bodies: one per credit.
            const double bare = runBare(screen.bodies);
            state.counters["bare_settle_ms"] = bare * 1e3;
            state.counters["ratio"] = bare > 0.0 ? screen.settleSec / bare : 0.0;
        } else if (screen.killPosts != kEach + limited) {
            state.SkipWithError("the kill bookings do not follow the retry rules");
        }
    }
}

}  // namespace

BENCHMARK(BM_RewardCredits)->Arg(0)->Arg(25)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
