// 200 small files from the stand-in back end, cold each run (fresh store folder):
// the asset fetcher asked every frame until nothing is pending, beside the curl
// program fetching the same 200 URLs six at a time.
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int fileCount = 200;
constexpr size_t fileSize = 4096;

std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    return name;
}

fs::path freshFolder(const char* tag) {
    static std::mt19937_64 rng{std::random_device{}()};
    fs::path p = fs::temp_directory_path() / ("vlm-bench-" + std::string(tag) + "-" + std::to_string(rng()));
    fs::create_directories(p);
    return p;
}

// The served tree and the running stand-in, shared by both benchmarks.
struct Site {
    fs::path fixtures = freshFolder("site");
    std::unique_ptr<standin::Server> server;

    Site() {
        fs::create_directories(fixtures / "public" / "bench");
        for (int i = 0; i < fileCount; ++i) {
            std::ofstream out(fixtures / "public" / "bench" / fileName(i), std::ios::binary);
            out << std::string(fileSize, static_cast<char>('a' + i % 26));
        }
        server = std::make_unique<standin::Server>(fixtures.string());
        if (!server->start()) throw std::runtime_error("stand-in did not start");
    }
    ~Site() {
        server->stop();
        std::error_code ec;
        fs::remove_all(fixtures, ec);
    }
    std::string url(int i) const { return server->baseUrl() + "/public/bench/" + fileName(i); }
};

Site& site() {
    static Site s;
    return s;
}

size_t filesIn(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        n += it->is_regular_file() ? 1 : 0;
    }
    return n;
}

void BM_AssetFetcher(benchmark::State& state) {
    Site& s = site();
    const std::string root = "/nonexistent-vlm-bench-root/public";  // nothing is local: every file is downloaded
    std::vector<std::string> paths;
    for (int i = 0; i < fileCount; ++i) paths.push_back(root + "/bench/" + fileName(i));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path store = freshFolder("store");
        assets::configure(root, s.server->baseUrl() + "/public/", store.string());
        std::vector<bool> done(paths.size(), false);
        size_t left = paths.size();
        state.ResumeTiming();

        while (left > 0) {
            for (size_t i = 0; i < paths.size(); ++i) {
                if (done[i]) continue;
                std::string local;
                const assets::Code r = assets::request(paths[i], local);
                if (r == assets::Code::Pending) continue;
                if (r != assets::Code::Available) state.SkipWithError("an asset went missing");
                done[i] = true;
                --left;
            }
            if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }

        state.PauseTiming();
        if (filesIn(store) != paths.size()) state.SkipWithError("files missing from the store");
        std::error_code ec;
        fs::remove_all(store, ec);
        state.ResumeTiming();
    }
    assets::shutdown();
    state.counters["files"] = fileCount;
}

void BM_CurlParallel(benchmark::State& state) {
    Site& s = site();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = freshFolder("curl");
        std::vector<std::string> args = {"curl", "--silent", "--fail", "--parallel", "--parallel-max", "6", "--output-dir", out.string()};
        // Our Http opens a connection per file; this variant makes curl do the same.
        if (state.range(0) == 1) args.insert(args.end(), {"-H", "Connection: close"});
        for (int i = 0; i < fileCount; ++i) {
            args.push_back("-o");
            args.push_back(fileName(i));
            args.push_back(s.url(i));
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        state.ResumeTiming();

        pid_t pid = 0;
        // In parallel mode curl prints its progress table even when silent.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            state.SkipWithError("curl could not be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);

        state.PauseTiming();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || filesIn(out) != static_cast<size_t>(fileCount)) {
            state.SkipWithError("curl did not fetch every file");
        }
        std::error_code ec;
        fs::remove_all(out, ec);
        state.ResumeTiming();
    }
    state.counters["files"] = fileCount;
}

BENCHMARK(BM_AssetFetcher)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arg 0: curl as it comes (reuses connections); arg 1: a new connection per file.
BENCHMARK(BM_CurlParallel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Http::init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    assets::shutdown();
    Http::shutdown();
    return 0;
}
