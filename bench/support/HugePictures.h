#pragma once
// Eight 8000 x 8000 PNGs, as a hostile back end can send them, asked for at
// once in a frame loop until all are textures, and what that loop counts: the
// longest wait between two frames and the frames that waited over 100 ms.

#include "services/TextureCache.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <stdlib.h>
#include <vector>

namespace benchui {

constexpr int kHugeSide = 8000;
constexpr int kHugePictures = 8;

// The pictures' pixels, side x side RGBA.
inline std::vector<uint8_t> gradientPicture(int side) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
            p[0] = static_cast<uint8_t>(x / 32);
            p[1] = static_cast<uint8_t>(y / 32);
            p[2] = static_cast<uint8_t>((x / 64 + y / 64) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

// A fresh temporary folder (named from prefix) holding the eight pictures,
// one encoded and seven copies of it; removed with the object.
class HugePictureFolder {
public:
    explicit HugePictureFolder(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder_ = pattern;
        {
            const std::vector<uint8_t> rgba = gradientPicture(kHugeSide);
            stbi_write_png_compression_level = 1;
            const std::string first = folder_ + "/big0.png";
            if (!stbi_write_png(first.c_str(), kHugeSide, kHugeSide, 4, rgba.data(), kHugeSide * 4))
                throw std::runtime_error("cannot write the picture");
            paths.push_back(first);
        }
        for (int i = 1; i < kHugePictures; ++i) {
            paths.push_back(folder_ + "/big" + std::to_string(i) + ".png");
            std::filesystem::copy_file(paths.front(), paths.back());
        }
    }
    ~HugePictureFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    HugePictureFolder(const HugePictureFolder&) = delete;
    HugePictureFolder& operator=(const HugePictureFolder&) = delete;

    std::vector<std::string> paths;

private:
    std::string folder_;
};

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The waits between frames, over all iterations of a benchmark.
struct FrameGaps {
    double longestMs = 0.0;
    int64_t over100ms = 0;
    Clock::time_point previous = Clock::now();

    // A frame has ended: its wait since the previous one counts. Gives the time.
    Clock::time_point frameEnded() {
        const Clock::time_point now = Clock::now();
        const double gap = msBetween(previous, now);
        longestMs = std::max(longestMs, gap);
        if (gap > 100.0) ++over100ms;
        previous = now;
        return now;
    }
    // longest_frame_ms, and frames_over_100ms per iteration.
    void count(benchmark::State& state) const {
        state.counters["longest_frame_ms"] = longestMs;
        state.counters["frames_over_100ms"] = static_cast<double>(over100ms) / static_cast<double>(state.iterations());
    }
};

// The frames of every iteration until all pictures are textures.
struct TextureFrames {
    FrameGaps gaps;
    int64_t frames = 0;
    double totalMs = 0.0;

    // Frames (frame() draws one that asks for every picture) until each of
    // paths is settled or three minutes pass; a picture that did not become a
    // texture skips the benchmark with an error.
    template <class Frame>
    void untilAllTextures(benchmark::State& state, const std::vector<std::string>& paths, Frame&& frame) {
        const Clock::time_point start = Clock::now();
        gaps.previous = start;
        const Clock::time_point giveUp = start + std::chrono::minutes(3);
        for (;;) {
            frame();
            const Clock::time_point now = gaps.frameEnded();
            ++frames;
            const bool all = std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return textureSettled(p); });
            if (all || now > giveUp) break;
        }
        totalMs += msBetween(start, gaps.previous);
        for (const std::string& p : paths)
            if (loadTexture(p).id == nullptr) state.SkipWithError("a picture did not become a texture");
    }
    // The gaps' counters, frames per iteration, and all_textures_s: seconds per iteration until all were textures.
    void count(benchmark::State& state) const {
        gaps.count(state);
        state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
        state.counters["all_textures_s"] = totalMs / 1000.0 / static_cast<double>(state.iterations());
    }
};

}  // namespace benchui
