// 200 small files from the stand-in back end, cold each run (fresh store folder):
// the asset fetcher asked every frame until nothing is pending, beside bare
// libcurl in this process (one multi handle, six transfers at a time) writing
// the same 200 URLs into files.
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"

#include <benchmark/benchmark.h>

#include <curl/curl.h>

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

namespace fs = std::filesystem;

namespace {

// Two ways of downloading the same 200 files from one local server are timed, each iteration
// writing into a new, empty folder that is counted and removed while the timer is paused. The
// served files and the server are created once, on first use, and shared. The fetcher is driven by
// repeated requests until each path has a final answer, while the libcurl side runs one blocking
// loop over a multi handle. Both check the number of files on disk, so a run that fetched too few
// is reported as an error and not as a fast result.
constexpr int fileCount = 200;
constexpr size_t fileSize = 4096;

std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    return name;
}

// The generator is seeded once and moves on with each call, so repeated calls with the same tag
// still get different names and a store never starts with files from an earlier iteration.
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
            // Each file is one letter repeated 4096 times, chosen by its number: file 0 is all 'a'
            // and file 27 is all 'b'. The stream closes at the end of each turn, so the files are
            // complete before the server starts.
            out << std::string(fileSize, static_cast<char>('a' + i % 26));
        }
        server = std::make_unique<standin::Server>(fixtures.string());
        if (!server->start()) throw std::runtime_error("stand-in did not start");
    }
    ~Site() {
        // The server is stopped before its files are removed. The error_code form keeps a failed
        // removal from throwing out of the destructor.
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

// Walks subfolders too, so the count does not depend on how a store arranges its files. An error
// ends the walk with the count so far, which is 0 for a folder that cannot be opened.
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
        // Marks paths that have their final answer, so they are not requested again in later
        // passes.
        std::vector<bool> done(paths.size(), false);
        size_t left = paths.size();
        state.ResumeTiming();

        while (left > 0) {
            for (size_t i = 0; i < paths.size(); ++i) {
                if (done[i]) continue;
                std::string local;
                const assets::Code r = assets::request(paths[i], local);
                if (r == assets::Code::Pending) continue;
                // A failed file is still marked as done below, which lets the loop end and not
                // wait for it forever.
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

// libcurl passes a size of 1, so the item count returned by fwrite is the number of bytes taken. A
// smaller number than it offered makes libcurl end that transfer with a write error.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

// Every URL into its own file under out, six transfers at a time; false when one failed.
bool fetchAllWithCurlMulti(const Site& s, const fs::path& out, bool newConnectionEach) {
    CURLM* multi = curl_multi_init();
    // All 200 handles are added at once, and those beyond the six connections wait inside the
    // multi handle.
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 6L);
    std::vector<CURL*> easies;
    std::vector<FILE*> files;
    bool ok = true;
    for (int i = 0; i < fileCount; ++i) {
        FILE* f = std::fopen((out / fileName(i)).c_str(), "wb");
        CURL* e = curl_easy_init();
        if (!f || !e) {
            ok = false;
            break;
        }
        const std::string url = s.url(i);
        // libcurl copies the string, so the local url may go out of scope while the transfer is
        // still to run.
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, f);
        // Without this a reply of 400 or above would count as a success, with the error page
        // written as the file.
        curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, newConnectionEach ? 1L : 0L);
        curl_multi_add_handle(multi, e);
        easies.push_back(e);
        files.push_back(f);
    }
    int running = 0;
    do {
        if (curl_multi_perform(multi, &running) != CURLM_OK) ok = false;
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    } while (ok && running > 0);
    int left = 0;
    // curl_multi_perform reports only trouble with the multi handle itself, so each transfer's own
    // result is read here. This must come before the handles are removed, because the messages do
    // not survive that.
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE && m->data.result != CURLE_OK) ok = false;
    for (CURL* e : easies) {
        curl_multi_remove_handle(multi, e);
        curl_easy_cleanup(e);
    }
    // Closed only after the easy handles are gone, since those write into these files. Closing
    // also flushes the last buffered bytes, so the files have their full size when the caller
    // counts them.
    for (FILE* f : files) std::fclose(f);
    curl_multi_cleanup(multi);
    return ok;
}

void BM_BareCurlMulti(benchmark::State& state) {
    Site& s = site();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = freshFolder("curl");
        state.ResumeTiming();
        const bool ok = fetchAllWithCurlMulti(s, out, state.range(0) == 1);
        state.PauseTiming();
        if (!ok || filesIn(out) != static_cast<size_t>(fileCount)) state.SkipWithError("curl did not fetch every file");
        std::error_code ec;
        fs::remove_all(out, ec);
        state.ResumeTiming();
    }
    state.counters["files"] = fileCount;
}

BENCHMARK(BM_AssetFetcher)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arg 0: connections reused; arg 1: a new connection per file, as our Http opens them.
BENCHMARK(BM_BareCurlMulti)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN because Http must be initialised before the first
// benchmark runs and shut down after the last.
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
