// The patch run beside the bare tools doing the same job:
//   - a cold check pass (every file hashed) over 2,000 files of 512 KiB (1 GiB)
//     beside one md5sum process over the same files;
//   - a warm check pass (every sum from the cache) beside a bare stat() walk;
//   - a cold patch run downloading 2,000 x 16 KiB and 4 x 128 MiB from the
//     stand-in on loopback beside the same job done by the bare tools: one
//     `curl --parallel --parallel-max 4` into part files, `md5sum -c` against
//     the manifest's sums, `sync` of the part files and a rename of each (the
//     patch run sums, syncs and renames every file too); and beside the curl
//     transfers alone, a floor that leaves out the verifying and syncing;
//   - the patch run and the bare job in turn, for the figure to quote:
//     time_x_bare, the patch run's median over the bare job's;
//   - the pipe that sums a download as it arrives beside OpenSSL's MD5 alone.
// Files live under the system's temporary folder and are removed at the end.
#include "launcher/Patcher.h"

#include "launcher/HashPipe.h"
#include "services/Http.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const char* tag) {
    static std::mt19937_64 rng{std::random_device{}()};
    fs::path p = fs::temp_directory_path() / ("vlm-bench-" + std::string(tag) + "-" + std::to_string(rng()));
    fs::create_directories(p);
    return p;
}

std::string name(const char* stem, int i) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%04d.bin", stem, i);
    return text;
}

void writeFile(const fs::path& p, std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::mt19937_64 rng(seed);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(&bytes[i], &v, 8);
    }
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program with its output dropped; true when it exits with 0.
bool runQuietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// [SECTION] Check pass

struct Installed {
    static constexpr int kCount = 2000;
    static constexpr std::size_t kSize = 512 * 1024;
    fs::path root = freshFolder("installed");
    std::vector<ManifestEntry> entries;
    std::vector<std::string> paths;

    Installed() {
        for (int i = 0; i < kCount; ++i) {
            const std::string rel = "d" + std::to_string(i % 40) + "/" + name("f", i);
            fs::create_directories((root / rel).parent_path());
            writeFile(root / rel, kSize, static_cast<std::uint64_t>(i));
            paths.push_back((root / rel).string());
            entries.push_back({rel, static_cast<std::int64_t>(kSize), md5File(root / rel)});
        }
    }
    ~Installed() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Installed& installed() {
    static Installed s;
    return s;
}

void BM_CheckPassCold(benchmark::State& state) {
    Installed& in = installed();
    Patcher patcher("unused", "unused", in.root, in.root / "unused-index.json");
    for (auto _ : state) {
        PatchIndex index;  // empty: every file is hashed
        std::vector<const ManifestEntry*> toLoad;
        patcher.checkFiles(in.entries, index, toLoad);
        if (!toLoad.empty()) {
            state.SkipWithError("a file did not match");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * Installed::kCount * static_cast<std::int64_t>(Installed::kSize));
}

void BM_Md5sumProcess(benchmark::State& state) {
    Installed& in = installed();
    std::vector<std::string> args = {"md5sum"};
    args.insert(args.end(), in.paths.begin(), in.paths.end());
    for (auto _ : state) {
        if (!runQuietly(args)) {
            state.SkipWithError("md5sum failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * Installed::kCount * static_cast<std::int64_t>(Installed::kSize));
}

void BM_CheckPassWarm(benchmark::State& state) {
    Installed& in = installed();
    Patcher patcher("unused", "unused", in.root, in.root / "unused-index.json");
    PatchIndex index;
    std::vector<const ManifestEntry*> toLoad;
    patcher.checkFiles(in.entries, index, toLoad);  // fills the cache
    for (auto _ : state) {
        toLoad.clear();
        patcher.checkFiles(in.entries, index, toLoad);
        if (!toLoad.empty()) {
            state.SkipWithError("a file did not match");
            break;
        }
    }
    state.counters["files"] = Installed::kCount;
}

void BM_StatWalk(benchmark::State& state) {
    Installed& in = installed();
    for (auto _ : state) {
        std::int64_t total = 0;
        for (const std::string& p : in.paths) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0) total += st.st_size + st.st_mtim.tv_nsec;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["files"] = Installed::kCount;
}

// [SECTION] Downloads

struct Site {
    fs::path folder = freshFolder("site");
    std::unique_ptr<standin::Server> server;
    std::shared_ptr<standin::PatchDesk> desk;

    Site() {
        fs::create_directories(folder / "public" / "small");
        fs::create_directories(folder / "public" / "large");
        for (int i = 0; i < 2000; ++i) writeFile(folder / "public" / "small" / name("s", i), 16 * 1024, 1000u + i);
        for (int i = 0; i < 4; ++i) writeFile(folder / "public" / "large" / name("l", i), 128u << 20, 5000u + i);
        server = std::make_unique<standin::Server>(folder.string());
        desk = standin::addLauncherRoutes(*server, (folder / "public").string());
        if (!server->start()) throw std::runtime_error("stand-in did not start");
    }
    ~Site() {
        server->stop();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // The manifest's files of one set ("small/" or "large/").
    std::vector<standin::PatchFile> set(const std::string& prefix) const {
        std::vector<standin::PatchFile> out;
        for (const auto& f : desk->files())
            if (f.path.rfind(prefix, 0) == 0) out.push_back(f);
        return out;
    }
    std::string manifestOf(const std::vector<standin::PatchFile>& files) const {
        std::string body = R"({"files":[)";
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i) body += ',';
            body += "[\"" + files[i].path + "\"," + std::to_string(files[i].size) + ",\"" + files[i].md5 + "\"]";
        }
        return body + "]}";
    }
    std::string url(const std::string& path) const { return server->baseUrl() + "/public/" + path; }
};

Site& site() {
    static Site s;
    return s;
}

const char* setOf(const benchmark::State& state) { return state.range(0) == 0 ? "small/" : "large/"; }

void BM_PatchRunDownload(benchmark::State& state) {
    Site& s = site();
    const auto files = s.set(setOf(state));
    s.desk->setManifest(s.manifestOf(files));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path base = freshFolder("patch");
        state.ResumeTiming();

        Patcher patcher(s.server->baseUrl() + "/public/api/", s.server->baseUrl() + "/public/", base / "data/public",
                        base / "data/patch_index.json");
        patcher.start();
        while (patcher.currentState() != PatchState::UpToDate && patcher.currentState() != PatchState::Failed)
            std::this_thread::sleep_for(std::chrono::microseconds(200));

        state.PauseTiming();
        const bool complete =
            patcher.currentState() == PatchState::UpToDate && patcher.filesDone.load() == static_cast<int>(files.size());
        std::error_code ec;
        fs::remove_all(base, ec);
        if (!complete) {
            state.SkipWithError("the patch run did not load every file");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(files.size());
}

// The job the patch run does, done by the bare tools: one `curl --parallel
// --parallel-max 4` into "<name>.lpart" files, `md5sum -c` of every part file
// against the manifest's sums, `sync` of the part files (an fsync each) and a
// rename(2) of each to its name. The patch run does the same per file (sum as
// it arrives, sync, rename), besides its check pass and its index.
struct BareJob {
    fs::path out;
    fs::path config;
    fs::path sums;
    std::vector<std::string> syncArgs{"sync"};
    std::vector<std::pair<std::string, std::string>> renames;

    BareJob(const Site& s, const std::vector<standin::PatchFile>& files) : out(freshFolder("bare")) {
        config = out / "config.txt";
        sums = out / "sums.md5";
        std::ofstream c(config), m(sums);
        for (const auto& f : files) {
            const std::string target = (out / fs::path(f.path).filename()).string();
            const std::string part = target + ".lpart";
            c << "url = \"" << s.url(f.path) << "\"\noutput = \"" << part << "\"\n";
            m << f.md5 << "  " << part << '\n';
            syncArgs.push_back(part);
            renames.emplace_back(part, target);
        }
    }
    ~BareJob() {
        std::error_code ec;
        fs::remove_all(out, ec);
    }

    bool run(bool verify) const {
        if (!runQuietly({"curl", "-sf", "--parallel", "--parallel-max", "4", "-K", config.string()})) return false;
        if (!verify) return true;
        if (!runQuietly({"md5sum", "-c", "--quiet", "--strict", sums.string()})) return false;
        if (!runQuietly(syncArgs)) return false;
        for (const auto& [part, target] : renames)
            if (std::rename(part.c_str(), target.c_str()) != 0) return false;
        return true;
    }
};

// verify false: the transfers alone, a floor rather than the same job.
void bareDownloads(benchmark::State& state, bool verify) {
    Site& s = site();
    const auto files = s.set(setOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        {
            BareJob job(s, files);
            state.ResumeTiming();
            const bool ok = job.run(verify);
            state.PauseTiming();
            if (!ok) {
                state.SkipWithError("the bare tools failed");
                break;
            }
        }
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(files.size());
}

void BM_CurlParallelMd5sumSync(benchmark::State& state) { bareDownloads(state, true); }
void BM_CurlParallelTransfersOnly(benchmark::State& state) { bareDownloads(state, false); }

// Seconds for one cold patch run of the files into a fresh folder; below 0 when
// it did not load every file.
double timePatchRun(Site& s, const std::vector<standin::PatchFile>& files) {
    const fs::path base = freshFolder("patch");
    const auto start = std::chrono::steady_clock::now();
    double seconds = -1.0;
    {
        Patcher patcher(s.server->baseUrl() + "/public/api/", s.server->baseUrl() + "/public/", base / "data/public",
                        base / "data/patch_index.json");
        patcher.start();
        while (patcher.currentState() != PatchState::UpToDate && patcher.currentState() != PatchState::Failed)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (patcher.currentState() == PatchState::UpToDate && patcher.filesDone.load() == static_cast<int>(files.size()))
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    return seconds;
}

// Seconds for the bare job over the files; below 0 when a tool failed.
double timeBareJob(Site& s, const std::vector<standin::PatchFile>& files) {
    const BareJob job(s, files);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = job.run(true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The two in turn each iteration, so that a busy moment of the machine falls on
// both alike; the iteration time is the patch run's.
void BM_PatchRunOverBareJob(benchmark::State& state) {
    Site& s = site();
    const auto files = s.set(setOf(state));
    s.desk->setManifest(s.manifestOf(files));
    std::vector<double> patch, bare;
    for (auto _ : state) {
        const double p = timePatchRun(s, files);
        const double b = timeBareJob(s, files);
        if (p < 0.0 || b < 0.0) {
            state.SkipWithError(p < 0.0 ? "the patch run did not load every file" : "the bare tools failed");
            return;
        }
        patch.push_back(p);
        bare.push_back(b);
        state.SetIterationTime(p);
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["patch_ms"] = medianOf(patch) * 1000.0;
    state.counters["bare_ms"] = medianOf(bare) * 1000.0;
    state.counters["time_x_bare"] = medianOf(patch) / medianOf(bare);
}

// [SECTION] Summing a download

// The pipe's sum of 64 MiB fed in transfer-sized pieces (copied into the ring
// and hashed on its thread) beside OpenSSL's MD5 over the same bytes.
std::string& pipeBytes() {
    static std::string bytes = [] {
        std::string b(64u << 20, '\0');
        std::mt19937_64 rng(99);
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(&b[i], &v, 8);
        }
        return b;
    }();
    return bytes;
}

constexpr std::size_t kPiece = 512 * 1024;

void BM_HashPipeFeed(benchmark::State& state) {
    const std::string& bytes = pipeBytes();
    HashPipe pipe;
    for (auto _ : state) {
        pipe.begin();
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) pipe.feed(bytes.data() + at, std::min(kPiece, bytes.size() - at));
        benchmark::DoNotOptimize(pipe.finish());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_Md5Bare(benchmark::State& state) {
    const std::string& bytes = pipeBytes();
    Md5Stream sum;
    for (auto _ : state) {
        sum.reset();
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) sum.update(bytes.data() + at, std::min(kPiece, bytes.size() - at));
        benchmark::DoNotOptimize(sum.finish());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_CheckPassCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5sumProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CheckPassWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arg 0: 2,000 x 16 KiB; arg 1: 4 x 128 MiB.
BENCHMARK(BM_PatchRunDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlParallelMd5sumSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlParallelTransfersOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PatchRunOverBareJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_HashPipeFeed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Md5Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Http::init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Http::shutdown();
    return 0;
}
