// Decoding a 5-second 1080p H.264 clip at 30 frames a second to RGBA on one
// core: through the video decoder layer, beside the bare FFmpeg libraries doing
// the same decode and conversion with one thread in this process. Both must
// beat the clip's 30 fps.
#include "BareLibav.h"
#include "platform/VideoDecode.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times two ways of decoding one generated clip and reports each as frames per second beside the
// clip's own rate. main makes the clip with the ffmpeg program, then decodes it once to learn its
// frame count; path and count sit in globals that the benchmarks read, so both must be set before
// RunSpecifiedBenchmarks. Each timed pass decodes the whole clip and has to return that same
// count, otherwise the benchmark ends with an error instead of a figure.
constexpr double clipFps = 30.0;
std::string clipPath;
int64_t clipFrames = 0;

// Returns -1 when opening or a conversion fails. A decoder that stops early just gives a smaller
// count, which the benchmarks notice by comparing it with clipFrames.
int64_t decodeAll(const std::string& path) {
    platform::VideoDecoder decoder;
    if (!decoder.open(path)) return -1;
    std::vector<uint8_t> rgba;
    int64_t frames = 0, time = 0;
    int w = 0, h = 0;
    while (decoder.next(time) == platform::VideoDecoder::Step::Frame) {
        if (!decoder.convert(rgba, w, h)) return -1;
        benchmark::DoNotOptimize(rgba.data());
        ++frames;
    }
    return frames;
}

void report(benchmark::State& state, int64_t frames) {
    // kIsRate divides the total by the measured time, wall time here because of UseRealTime: 450
    // frames in 1.5 seconds give 300.
    state.counters["decode_fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["clip_fps"] = clipFps;
}

void BM_DecodeLayer(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        const int64_t n = decodeAll(clipPath);
        if (n != clipFrames) {
            state.SkipWithError("decoding failed");
            return;
        }
        frames += n;
    }
    report(state, frames);
}

void BM_BareLibav(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        const int64_t n = bare::decodeVideo(clipPath);
        if (n != clipFrames) {
            state.SkipWithError("decoding failed");
            return;
        }
        frames += n;
    }
    report(state, frames);
}

BENCHMARK(BM_DecodeLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareLibav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The clip is encoded with every core; the decoding is then held to one.
    const fs::path dir = fs::temp_directory_path() / ("vlm-bench-video-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    clipPath = (dir / "clip1080p.mp4").string();
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=5 "
                             "-c:v libx264 -pix_fmt yuv420p \"" + clipPath + "\"";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    clipFrames = decodeAll(clipPath);
    if (clipFrames <= 0) {
        std::fprintf(stderr, "could not decode the clip\n");
        return 1;
    }
    std::printf("clip: 1920x1080, %lld frames at %.0f fps\n", static_cast<long long>(clipFrames), clipFps);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // Pid 0 is the calling thread, and threads it creates from now on inherit the mask. A failure
    // is only reported; the run goes on unpinned.
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::fprintf(stderr, "could not pin to one core\n");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing after the results are out.
    fs::remove_all(dir, ec);
    return 0;
}
