// The patch run beside the bare libraries and tools doing the same job:
//   - a cold check pass (every file hashed) over 2,000 files of 512 KiB (1 GiB)
//     beside one md5sum process over the same files;
//   - a warm check pass (every sum from the cache) beside a bare stat() walk;
//   - a cold patch run downloading 2,000 x 16 KiB and 4 x 128 MiB from the
//     stand-in on loopback beside the same downloads by libcurl, OpenSSL and the
//     OS layer alone in this process: four at a time, each file summed as it
//     arrives, checked, synced and renamed, as the patch run does; and beside
//     the transfers alone, a floor that leaves out the summing and syncing;
//   - the patch run and the bare job in turn, for the figure to quote:
//     time_x_bare, the patch run's median over the bare job's, the patch run's
//     own overhead;
//   - the pipe that sums a download as it arrives beside OpenSSL's MD5 alone.
// Files live under the system's temporary folder and are removed at the end.
#include "launcher/Patcher.h"

#include "launcher/HashPipe.h"
#include "platform/Files.h"
#include "services/Http.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The job the patch run does, done in this process by the bare libraries: four
// threads take the files in turn, each file with an easy handle of its own (as
// the patch run makes one per file), written into "<name>.lpart" and summed
// with OpenSSL's MD5 in the write callback as it arrives, then checked against
// the manifest's size and sum, synced to the disk (the OS layer's fsync, as the
// patch run's) and renamed to its name. Left out are only the patch run's own
// parts: the manifest, the check pass, the hash cache, progress, cancelling and
// retries. Without verifying: the transfers into the part files alone, a floor.
struct BareFile {
    std::string url;
    std::string part;
    std::string target;
    std::string md5;
    std::int64_t size = 0;
};

struct BareSink {
    std::FILE* file = nullptr;
    EVP_MD_CTX* md5 = nullptr;  // null: not summed
    std::int64_t written = 0;
};

size_t bareWrite(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<BareSink*>(userdata);
    const std::size_t put = std::fwrite(data, 1, size * count, sink->file);
    if (sink->md5) EVP_DigestUpdate(sink->md5, data, put);
    sink->written += static_cast<std::int64_t>(put);
    return put;
}

std::string hexOf(const unsigned char* bytes, unsigned int n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

bool bareFetch(const BareFile& f, EVP_MD_CTX* md5, bool verify) {
    std::FILE* file = std::fopen(f.part.c_str(), "wb");
    if (!file) return false;
    BareSink sink{file, verify ? md5 : nullptr, 0};
    bool ok = !verify || EVP_DigestInit_ex(md5, EVP_md5(), nullptr) == 1;
    CURL* curl = curl_easy_init();
    long status = 0;
    if (!curl) {
        ok = false;
    } else {
        curl_easy_setopt(curl, CURLOPT_URL, f.url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, bareWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        ok = ok && curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    ok = ok && status == 200;
    if (verify) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        ok = ok && EVP_DigestFinal_ex(md5, digest, &length) == 1 && sink.written == f.size &&
             hexOf(digest, length) == f.md5 && platform::syncFile(file);
    }
    ok = std::fclose(file) == 0 && ok;
    return ok && (!verify || std::rename(f.part.c_str(), f.target.c_str()) == 0);
}

struct BareJob {
    fs::path out;
    std::vector<BareFile> files;

    BareJob(const Site& s, const std::vector<standin::PatchFile>& manifest) : out(freshFolder("bare")) {
        for (const auto& f : manifest) {
            const std::string target = (out / fs::path(f.path).filename()).string();
            files.push_back({s.url(f.path), target + ".lpart", target, f.md5, f.size});
        }
    }
    ~BareJob() {
        std::error_code ec;
        fs::remove_all(out, ec);
    }

    bool run(bool verify) const {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        const auto worker = [&] {
            EVP_MD_CTX* md5 = EVP_MD_CTX_new();
            if (!md5) failed = true;
            for (std::size_t i = next++; md5 && i < files.size() && !failed; i = next++)
                if (!bareFetch(files[i], md5, verify)) failed = true;
            EVP_MD_CTX_free(md5);
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) threads.emplace_back(worker);
        for (std::thread& t : threads) t.join();
        return !failed;
    }
};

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
                state.SkipWithError("the bare download failed");
                break;
            }
        }
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(files.size());
}

void BM_BareLibcurlMd5SyncRename(benchmark::State& state) { bareDownloads(state, true); }
void BM_BareLibcurlTransfersOnly(benchmark::State& state) { bareDownloads(state, false); }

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

// Seconds for the bare job over the files; below 0 when a file failed.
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
            state.SkipWithError(p < 0.0 ? "the patch run did not load every file" : "the bare download failed");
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
BENCHMARK(BM_BareLibcurlMd5SyncRename)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareLibcurlTransfersOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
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
