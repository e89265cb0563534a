// Decoding a 3-minute MP3 to 16-bit stereo PCM at 44100 Hz through our decode
// layer (and through sfx::decodeFile on top of it) beside the bare FFmpeg
// libraries doing the same decode and conversion in this process. The MP3 is
// made once at start.
#include "BareLibav.h"
#include "platform/AudioDecode.h"
#include "services/Sfx.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// One synthetic track feeds three benchmarks, each of which decodes the whole file once per
// iteration. Whichever runs first builds it through track(), before its timed loop, so the
// encoding is never measured. The track and its temporary folder then stay until the process
// exits. A failed decode ends that benchmark with an error in place of a time.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Looks the program up on PATH and waits for it. A failed start, death by a signal and a non-zero
// exit all give false. The argv pointers borrow the strings in args, which outlive the spawn.
bool runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Track {
    // Must stay declared before mp3, whose initialiser reads it.
    fs::path dir = fs::temp_directory_path() / ("vlm-bench-audio-" + std::to_string(std::random_device{}()));
    std::string mp3 = (dir / "track.mp3").string();

    Track() {
        fs::create_directories(dir);
        // A chord rather than one sine, so the encoder has some work to keep.
        if (!runTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277*t)+0.1*sin(2*PI*330*t+sin(t)):s=44100:d=180",
                      "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", mp3}))
            throw std::runtime_error("ffmpeg could not make the benchmark track");
    }
    ~Track() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(dir, ec);
    }
};

const Track& track() {
    static Track t;
    return t;
}

void BM_DecodeLayer(benchmark::State& state) {
    const std::string& path = track().mp3;
    std::vector<uint8_t> pcm;
    for (auto _ : state) {
        if (platform::decodeAudioFile(path, pcm).status != platform::AudioDecodeStatus::Ok) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    // About 31.8 for the full track: 180 s x 44100 frames x 4 bytes.
    state.counters["pcm_MB"] = static_cast<double>(pcm.size()) / 1e6;
}

void BM_SfxDecodeFile(benchmark::State& state) {
    const std::string& path = track().mp3;
    for (auto _ : state) {
        auto clip = sfx::decodeFile(path);
        if (!clip) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(clip->pcm.data());
    }
}

void BM_BareLibav(benchmark::State& state) {
    const std::string& path = track().mp3;
    // Kept across iterations: decodeAudio clears it but its capacity stays, so later passes skip
    // most of the regrowth.
    std::vector<uint8_t> pcm;
    for (auto _ : state) {
        if (!bare::decodeAudio(path, pcm)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["pcm_MB"] = static_cast<double>(pcm.size()) / 1e6;
}

}  // namespace

// Wall time, since CPU time of the main thread would miss work done on other threads.
BENCHMARK(BM_DecodeLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SfxDecodeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareLibav)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
