// The video decoder layer and the player, with clips the ffmpeg program makes
// at test time and a real OpenGL context; pictures are checked on read-back pixels.
#include "platform/VideoDecode.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/VideoPlayer.h"

#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using testing_support::GlContext;
using testing_support::LogCapture;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Top half red, bottom half blue.
std::string halves(int w, int h, double seconds, int fps = 10) {
    return "color=c=red:s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=" + std::to_string(fps) +
           ":d=" + std::to_string(seconds) + ",drawbox=x=0:y=" + std::to_string(h / 2) + ":w=" + std::to_string(w) +
           ":h=" + std::to_string(h - h / 2) + ":color=blue:t=fill";
}

// Runs ffmpeg with a lavfi source; the clip's encoding comes from args.
std::string makeClip(const TempDir& dir, const std::string& name, const std::string& source, const std::string& args) {
    const std::string path = dir.file(name);
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + source + "\" " + args + " \"" + path + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_TRUE(std::filesystem::exists(path)) << cmd;
    return path;
}

std::string h264(const TempDir& dir, const std::string& name, const std::string& source) {
    return makeClip(dir, name, source, "-c:v libx264 -pix_fmt yuv420p");
}

// An AVI whose rows are stored from the bottom up (a positive height in its
// header), so the decoder hands out the picture with a negative row stride.
std::string bottomUpAvi(const TempDir& dir, const std::string& name, const std::string& source) {
    // ffmpeg writes top-down raw AVI (negative height): store the picture flipped and turn the sign over.
    const std::string path = makeClip(dir, name, source + ",vflip,format=bgr24", "-c:v rawvideo -pix_fmt bgr24");
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t strf = bytes.find("strf");
    EXPECT_NE(strf, std::string::npos);
    int32_t height = 0;
    std::memcpy(&height, bytes.data() + strf + 16, 4);
    EXPECT_LT(height, 0);
    height = -height;
    f.seekp(static_cast<std::streamoff>(strf + 16));
    f.write(reinterpret_cast<const char*>(&height), 4);
    return path;
}

struct Rgb {
    int r, g, b;
};
const Rgb red{255, 0, 0}, blue{0, 0, 255}, lime{0, 255, 0}, black{0, 0, 0};

// H.264 4:2:0 moves colours a little; a wrong channel order or a flip moves them a lot.
::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 48) {
    const int r = got.r, g = got.g, b = got.b;
    if (std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance && std::abs(b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << r << "," << g << "," << b << ") want (" << want.r << "," << want.g << ","
                                         << want.b << ")";
}

Rgb pixelOf(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

// GlContext::pixel packs a pixel as 0xRRGGBBAA.
::testing::AssertionResult near(uint32_t rrggbbaa, Rgb want, int tolerance = 48) {
    return near(Rgb{static_cast<int>(rrggbbaa >> 24), static_cast<int>((rrggbbaa >> 16) & 0xff), static_cast<int>((rrggbbaa >> 8) & 0xff)}, want,
                tolerance);
}

// ---- The decoder layer

TEST(VideoDecoder, DecodesFramesUprightWithTheirTimesAndSeeksBack) {
    TempDir dir;
    const struct {
        std::string name;
        std::string path;
    } clips[] = {
        {"h264", h264(dir, "a.mp4", halves(64, 48, 1.0))},
        {"bottom-up raw", bottomUpAvi(dir, "b.avi", halves(64, 48, 1.0))},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        platform::VideoDecoder dec;
        ASSERT_TRUE(dec.open(c.path)) << platform::VideoDecoder::errorText(dec.error());
        EXPECT_EQ(dec.width(), 64);
        EXPECT_EQ(dec.height(), 48);
        EXPECT_DOUBLE_EQ(dec.pixelAspect(), 1.0);
        EXPECT_NEAR(static_cast<double>(dec.duration()), 10'000'000.0, 200'000.0);

        std::vector<int64_t> times;
        std::vector<uint8_t> rgba;
        int64_t t = -1;
        platform::VideoDecoder::Step step;
        while ((step = dec.next(t)) == platform::VideoDecoder::Step::Frame) {
            times.push_back(t);
            int w = 0, h = 0;
            ASSERT_TRUE(dec.convert(rgba, w, h));
            ASSERT_EQ(w, 64);
            ASSERT_EQ(h, 48);
            ASSERT_EQ(rgba.size(), 64u * 48 * 4);
            EXPECT_TRUE(near(pixelOf(rgba, 64, 32, 4), red));
            EXPECT_TRUE(near(pixelOf(rgba, 64, 32, 20), red));
            EXPECT_TRUE(near(pixelOf(rgba, 64, 32, 28), blue));
            EXPECT_TRUE(near(pixelOf(rgba, 64, 32, 44), blue));
            EXPECT_EQ(rgba[3], 255);
        }
        EXPECT_EQ(step, platform::VideoDecoder::Step::End);
        ASSERT_EQ(times.size(), 10u);
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(static_cast<double>(times[i]), 1'000'000.0 * static_cast<double>(i), 1000.0);
        EXPECT_EQ(dec.next(t), platform::VideoDecoder::Step::End);  // stays at the end

        ASSERT_TRUE(dec.seekToStart());
        ASSERT_EQ(dec.next(t), platform::VideoDecoder::Step::Frame);
        EXPECT_EQ(t, 0);
    }
}

TEST(VideoDecoder, ConvertsEveryColumnWhateverTheWidth) {
    // The converter works in groups of pixels; the last column of a row must not be left out.
    TempDir dir;
    for (const int w : {64, 36, 30, 22}) {
        SCOPED_TRACE(w);
        const std::string path = h264(dir, "w" + std::to_string(w) + ".mp4", halves(w, 16, 0.1));
        platform::VideoDecoder dec;
        ASSERT_TRUE(dec.open(path));
        int64_t t = 0;
        ASSERT_EQ(dec.next(t), platform::VideoDecoder::Step::Frame);
        std::vector<uint8_t> rgba;
        int fw = 0, fh = 0;
        ASSERT_TRUE(dec.convert(rgba, fw, fh));
        ASSERT_EQ(fw, w);
        ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * 16 * 4);
        for (const int x : {0, w - 2, w - 1}) {
            EXPECT_TRUE(near(pixelOf(rgba, w, x, 2), red)) << "x " << x;
            EXPECT_TRUE(near(pixelOf(rgba, w, x, 13), blue)) << "x " << x;
            EXPECT_EQ(rgba[(static_cast<size_t>(13) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 3], 255);
        }
    }
}

TEST(VideoDecoder, NonVideoInputsGiveTheirErrorTexts) {
    TempDir dir;
    const struct {
        std::string name;
        std::string path;
        std::string text;
    } cases[] = {
        {"missing", dir.file("none.mp4"), "Datei nicht lesbar"},
        {"garbage", dir.write("junk.mp4", std::string(4096, 'x')), "Datei nicht lesbar"},
        {"sound only", makeClip(dir, "tone.wav", "sine=frequency=440:duration=0.2", "-c:a pcm_s16le"), "kein RGB32-Decoder"},
        // Frame sizes are bounded like pictures: wider than 8192, or more than 64 million pixels.
        {"too wide", makeClip(dir, "wide.mov", "color=c=white:s=8200x8:r=1:d=1,format=monob", "-c:v png"),
         "unbekanntes Bildformat"},
        {"too many pixels", makeClip(dir, "big.mov", "color=c=white:s=8192x8000:r=1:d=1,format=monob", "-c:v png"),
         "unbekanntes Bildformat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VideoDecoder dec;
        EXPECT_FALSE(dec.open(c.path));
        EXPECT_EQ(platform::VideoDecoder::errorText(dec.error()), c.text);
        int64_t t = 0;
        EXPECT_EQ(dec.next(t), platform::VideoDecoder::Step::Failed);
    }
}

TEST(VideoDecoder, FrameTimesThatOverflowOrLieFarAheadAreDecodingErrors) {
    using D = platform::VideoDecoder;
    constexpr int64_t second = 10'000'000;
    struct Case {
        const char* name;
        int64_t timestamp, start;
        int num, den;
        int64_t duration;
        bool ok;
        int64_t time;
    };
    const Case cases[] = {
        {"milliseconds", 1500, 0, 1, 1000, 0, true, 15 * second / 10},
        {"from the stream's start", 1500, 500, 1, 1000, 0, true, second},
        {"before the start", 100, 500, 1, 1000, 0, true, 0},
        {"within the length", 60, 0, 1, 1, 60 * second, true, 60 * second},
        {"start time overflows", INT64_MAX, -10, 1, 1000, 0, false, 0},
        {"rescaling overflows", INT64_MAX / 2, 0, 1, 1, 0, false, 0},
        {"a century ahead", int64_t{4'000'000'000} * 1000, 0, 1, 1000, 0, false, 0},
        {"an hour past the length", 2 * 3600, 0, 1, 1, 3600 * second, false, 0},
        {"no time base", 5, 0, 0, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        int64_t time = -1;
        EXPECT_EQ(D::frameTime(c.timestamp, c.start, c.num, c.den, c.duration, time), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(time, c.time) << c.name;
        }
    }
}

TEST(VideoDecoder, FramesAreOpaqueWhateverTheSourceAlpha) {
    // Sources that carry their own alpha, a palette, and sources without any
    // (whose alpha the converter writes); 36 wide goes through the padded conversion buffer.
    TempDir dir;
    const struct {
        std::string name;
        std::string path;
        int width;
        int tolerance = 2;  // of the red
    } clips[] = {
        {"png rgba", makeClip(dir, "p.mov", "color=c=red@0.2:s=64x32:r=10:d=0.3,format=rgba", "-c:v png"), 64},
        {"qtrle argb", makeClip(dir, "q.mov", "color=c=red@0.2:s=36x16:r=10:d=0.3,format=argb", "-c:v qtrle"), 36},
        {"png pal8", makeClip(dir, "pal.mov", "color=c=red:s=36x16:r=10:d=0.3,format=pal8", "-c:v png"), 36, 4},  // the palette's nearest red
        {"h264 yuv420p", h264(dir, "y.mp4", "color=c=red:s=36x16:r=10:d=0.3"), 36},
        {"png rgb24", makeClip(dir, "rgb.mov", "color=c=red:s=64x32:r=10:d=0.3,format=rgb24", "-c:v png"), 64},
        {"raw bgr24", makeClip(dir, "bgr.avi", "color=c=red:s=36x16:r=10:d=0.3,format=bgr24", "-c:v rawvideo -pix_fmt bgr24"), 36},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        platform::VideoDecoder dec;
        ASSERT_TRUE(dec.open(c.path)) << platform::VideoDecoder::errorText(dec.error());
        int64_t t = 0;
        ASSERT_EQ(dec.next(t), platform::VideoDecoder::Step::Frame);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(dec.convert(rgba, w, h));
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        size_t translucent = 0;
        for (size_t i = 3; i < rgba.size(); i += 4) translucent += rgba[i] != 255;
        EXPECT_EQ(translucent, 0u) << "first alpha " << int{rgba[3]};
        EXPECT_TRUE(near(pixelOf(rgba, w, w - 1, h - 1), red, c.tolerance));
    }
}

// Counts the connections made to a port on 127.0.0.1 and drops each at once.
class ConnectionCounter {
public:
    ConnectionCounter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!done_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                ++count_;
                ::close(c);
            }
        });
    }
    ~ConnectionCounter() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    int count() const { return count_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

TEST(VideoDecoder, OpensOnlyLocalFilesNeverAnotherProtocol) {
    TempDir dir;
    ConnectionCounter server;
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string clip = h264(dir, "a.mp4", halves(64, 48, 0.3));
    const struct {
        std::string name;
        std::string path;
    } cases[] = {
        {"http url", base + "/videos/intro.mp4"},
        {"concat of local files", "concat:" + clip + "|" + clip},
        // A local playlist must not fetch its parts from elsewhere either.
        {"playlist", dir.write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + base +
                                                "/videos/part0.ts\n#EXT-X-ENDLIST\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VideoDecoder dec;
        EXPECT_FALSE(dec.open(c.path));
        EXPECT_EQ(dec.error(), platform::VideoDecoder::Error::Unreadable) << platform::VideoDecoder::errorText(dec.error());
    }
    std::this_thread::sleep_for(50ms);  // a connection that was made has been counted by now
    EXPECT_EQ(server.count(), 0);
}

// Address space this process has mapped, in bytes.
rlim_t addressSpaceUsed() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(VideoPlayerMemory, RunningOutOfMemoryForAFrameIsADecodingError) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator cannot run out of memory here";
    // 8000 x 8000 in one bit per pixel: small to decode, 256 MB as RGBA. A child
    // process with room for the decoder but not for that frame plays it; no GL is
    // touched there, as no frame ever arrives to upload.
    TempDir dir;
    const std::string path = makeClip(dir, "huge.mov", "color=c=white:s=8000x8000:r=1:d=1,format=monob", "-c:v png");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        {
            LogCapture log;
            // The media module (FFmpeg) is opened on the first decoder: before the limit.
            platform::VideoDecoder opensTheMediaModule;
            VideoPlayer player;
            player.open(path);
            const rlimit limit{addressSpaceUsed() + (160u << 20), RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &limit);
            player.draw(nullptr, ImVec2(0, 0), ImVec2(1, 1));  // starts the decoder
            const auto end = Clock::now() + 20s;
            while (player.isPlaying() && Clock::now() < end) std::this_thread::sleep_for(10ms);
            if (player.isPlaying()) code = 2;
            player.stop();
            if (code == 0 && !log.contains("Video: Dekodierfehler (" + path + ")")) code = 3;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the decoder thread ended the process with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: still playing, 3: no warning";
}

// ---- The player

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Graphics tests run under a virtual X display; without one they fail rather than pass unseen.
        ASSERT_TRUE(gl.ok()) << gl.error();
    }

    // Draws frames into the rectangle until done() holds or the time runs out;
    // returns whether done() held. drawn tells what the last draw returned. The
    // limit only matters when done() never comes: a loaded machine decodes late.
    bool drawUntil(VideoPlayer& player, ImVec2 a, ImVec2 b, const std::function<bool()>& done,
                   std::chrono::milliseconds limit = 20000ms) {
        const auto end = Clock::now() + limit;
        for (;;) {
            gl.beginFrame();
            drawn = player.draw(ImGui::GetBackgroundDrawList(), a, b);
            gl.endFrame();
            if (done()) return true;
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    // Draws until a draw begun after state() held has drawn. The screen then shows
    // what the player had once state() held; the draw that came just before may
    // show an older frame (the decoder can hand over its last frames and end
    // between a draw and the check that follows it).
    bool drawUntilDrawnAfter(VideoPlayer& player, const std::function<bool()>& state) {
        bool held = false;
        return drawUntil(player, full0, full1, [&] {
            if (held && drawn) return true;
            held = held || state();
            return false;
        });
    }
    // Keeps drawing for a while (the decoder runs meanwhile).
    void drawFor(VideoPlayer& player, std::chrono::milliseconds span) {
        drawUntil(player, full0, full1, [] { return false; }, span);
    }
    uint32_t at(int x, int y) { return gl.pixel(gl.readPixels(), x, y); }

    GlContext gl{640, 480, true};
    TempDir dir;
    bool drawn = false;
    const ImVec2 full0{0, 0}, full1{640, 480};
};

TEST_F(VideoPlayerTest, ShowsThePictureUprightAndReportsItsAspect) {
    const struct {
        std::string name;
        std::string path;
    } clips[] = {
        {"h264", h264(dir, "a.mp4", halves(64, 48, 1.0))},
        {"bottom-up raw", bottomUpAvi(dir, "b.avi", halves(64, 48, 1.0))},
        // Drawn over black: an alpha taken from the file would show the halves dark.
        {"png with alpha 0.2", makeClip(dir, "c.mov", halves(64, 48, 1.0) + ",format=rgba,colorchannelmixer=aa=0.2", "-c:v png")},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        VideoPlayer player;
        EXPECT_EQ(player.state(), VideoPlayer::None);
        player.open(c.path);
        EXPECT_EQ(player.state(), VideoPlayer::Waiting);
        EXPECT_EQ(player.aspect(), 0.0f);
        ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return drawn; }));
        EXPECT_EQ(player.state(), VideoPlayer::Playing);
        EXPECT_FLOAT_EQ(player.aspect(), 0.75f);
        // 64 x 48 fills the 640 x 480 window exactly.
        const auto px = gl.readPixels();
        EXPECT_TRUE(near(gl.pixel(px, 320, 20), red));
        EXPECT_TRUE(near(gl.pixel(px, 320, 220), red));
        EXPECT_TRUE(near(gl.pixel(px, 320, 260), blue));
        EXPECT_TRUE(near(gl.pixel(px, 320, 460), blue));
        EXPECT_TRUE(near(gl.pixel(px, 5, 5), red));
        EXPECT_TRUE(near(gl.pixel(px, 634, 474), blue));
    }
}

TEST_F(VideoPlayerTest, FitsThePictureIntoTheRectangleCentred) {
    const struct {
        int w, h;
        ImVec2 a, b;
        float left, top, right, bottom;  // where the picture must land
    } cases[] = {
        // 16:9 into a square fills the width: 400 x 225, 87.5 below the top.
        {64, 36, {100, 50}, {500, 450}, 100, 137.5f, 500, 362.5f},
        // 9:16 fills the height: 225 x 400, 87.5 right of the left edge.
        {36, 64, {100, 50}, {500, 450}, 187.5f, 50, 412.5f, 450},
        // Enlarged into a wide strip off the origin.
        {64, 48, {200, 300}, {600, 400}, 333.33f, 300, 466.67f, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string src = "color=c=lime:s=" + std::to_string(c.w) + "x" + std::to_string(c.h) + ":r=10:d=0.3";
        const std::string path = h264(dir, "fit" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".mp4", src);
        VideoPlayer player;
        player.open(path);
        ASSERT_TRUE(drawUntil(player, c.a, c.b, [&] { return drawn; }));
        EXPECT_FLOAT_EQ(player.aspect(), static_cast<float>(c.h) / static_cast<float>(c.w));
        const auto px = gl.readPixels();
        const int l = static_cast<int>(c.left), t = static_cast<int>(c.top);
        const int r = static_cast<int>(c.right), b = static_cast<int>(c.bottom);
        const int mx = (l + r) / 2, my = (t + b) / 2;
        EXPECT_TRUE(near(gl.pixel(px, mx, my), lime));
        // Two pixels inside each edge is picture, two outside is the clear colour.
        EXPECT_TRUE(near(gl.pixel(px, l + 2, my), lime));
        EXPECT_TRUE(near(gl.pixel(px, l - 2, my), black, 8));
        EXPECT_TRUE(near(gl.pixel(px, r - 3, my), lime));
        EXPECT_TRUE(near(gl.pixel(px, r + 2, my), black, 8));
        EXPECT_TRUE(near(gl.pixel(px, mx, t + 2), lime));
        EXPECT_TRUE(near(gl.pixel(px, mx, t - 2), black, 8));
        EXPECT_TRUE(near(gl.pixel(px, mx, b - 3), lime));
        EXPECT_TRUE(near(gl.pixel(px, mx, b + 2), black, 8));
    }
}

TEST_F(VideoPlayerTest, PauseHoldsTheTimelineAndResumeContinuesWithoutSkipping) {
    // 4 s at 20 frames a second: one frame is 0.0125 of the progress.
    const std::string path = h264(dir, "long.mp4", "testsrc2=s=64x48:r=20:d=4");
    VideoPlayer player;
    player.open(path);
    ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return player.progress() >= 0.1f; }));
    EXPECT_TRUE(player.isPlaying());

    player.togglePause();
    EXPECT_FALSE(player.isPlaying());
    // A frame already waiting may still arrive (late on a busy machine): the
    // position is held once it stays put for 150 ms. A paused player that kept
    // going never settles, and the check below catches it.
    float held = player.progress();
    for (int i = 0; i < 40; ++i) {
        drawFor(player, 150ms);
        if (player.progress() == held) break;
        held = player.progress();
    }
    drawFor(player, 900ms);
    EXPECT_EQ(player.progress(), held) << "moved while paused";
    EXPECT_FALSE(player.isPlaying());

    player.togglePause();
    const auto resumedAt = Clock::now();
    EXPECT_TRUE(player.isPlaying());
    drawFor(player, 400ms);
    const float resumed = player.progress();
    const float since = std::chrono::duration<float>(Clock::now() - resumedAt).count();
    // The clip runs 0.25 of its length a second from where it was held; had the
    // pause (over a second) skipped ahead, it would be 0.26 or more further on.
    EXPECT_LT(resumed, held + since / 4.0f + 0.1f) << since << " s after resuming";
    EXPECT_TRUE(drawUntil(player, full0, full1, [&] { return player.progress() > held + 0.03f; })) << "did not go on";
}

TEST_F(VideoPlayerTest, RestartsFromTheFirstFrameAfterTheEnd) {
    // Half a second red, then blue, and a last frame of its own, green: a
    // player that kept the frame before the last on screen shows blue.
    const std::string path = makeClip(dir, "rbg.mp4",
                                      "color=c=red:s=32x32:r=10:d=0.5[a];color=c=blue:s=32x32:r=10:d=0.4[b];"
                                      "color=c=lime:s=32x32:r=10:d=0.1[c];[a][b][c]concat=n=3:v=1:a=0",
                                      "-c:v libx264 -pix_fmt yuv420p");
    VideoPlayer player;
    player.open(path);
    ASSERT_TRUE(drawUntilDrawnAfter(player, [&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.state(), VideoPlayer::Playing);  // ended, not stopped
    EXPECT_GE(player.progress(), 0.85f);
    EXPECT_TRUE(near(at(320, 240), lime)) << "the last frame stays";
    drawFor(player, 300ms);
    EXPECT_FALSE(player.isPlaying()) << "does not loop by itself";
    EXPECT_TRUE(near(at(320, 240), lime));

    player.togglePause();
    // Back in the first half, whose red frame reaches the screen (the first frame
    // may come in just after a draw's upload; a later draw shows it).
    ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return player.progress() < 0.5f && near(at(320, 240), red); }));
    EXPECT_TRUE(player.isPlaying());
    // And it plays through to the end again.
    ASSERT_TRUE(drawUntilDrawnAfter(player, [&] { return !player.isPlaying(); }));
    EXPECT_GE(player.progress(), 0.85f);
    EXPECT_TRUE(near(at(320, 240), lime)) << "the last frame stays";
}

TEST_F(VideoPlayerTest, WithoutAPlayableFileNothingIsDrawn) {
    const struct {
        std::string name;
        std::string path;
        VideoPlayer::State state;
        std::string warning;  // "" when nothing may be logged
    } cases[] = {
        {"no path", "", VideoPlayer::NoVideo, ""},
        {"missing file", dir.file("videos/none.mp4"), VideoPlayer::NoVideo, ""},
        {"not a video", dir.write("junk.mp4", std::string(4096, 'x')), VideoPlayer::Playing,
         "Video: Datei nicht lesbar (" + dir.file("junk.mp4") + ")"},
        {"sound only", makeClip(dir, "tone.wav", "sine=frequency=440:duration=0.2", "-c:a pcm_s16le"), VideoPlayer::Playing,
         "Video: kein RGB32-Decoder (" + dir.file("tone.wav") + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        VideoPlayer player;
        player.open(c.path);
        if (c.path.empty()) {
            EXPECT_EQ(player.state(), VideoPlayer::NoVideo);
        }
        // The decoder thread gives up on its own time; wait for its word before looking.
        if (!c.warning.empty()) {
            EXPECT_TRUE(drawUntil(player, full0, full1, [&] { return log.contains(c.warning); }));
        }
        drawFor(player, 200ms);
        EXPECT_FALSE(drawn);
        EXPECT_EQ(player.state(), c.state);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.aspect(), 0.0f);
        EXPECT_EQ(player.progress(), 0.0f);
        player.togglePause();  // no effect, no hang
        player.stop();
        EXPECT_EQ(player.state(), VideoPlayer::None);
        if (c.warning.empty()) {
            EXPECT_FALSE(log.contains("Video:")) << log.all();
        } else {
            const auto lines = log.lines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  " + c.warning), 1) << log.all();
        }
    }
}

// A clip whose timestamps jump 127 years ahead after three frames: the player
// would wait for the fourth until then; it ends as a decoding error instead.
TEST_F(VideoPlayerTest, AFrameTimeCenturiesAheadEndsTheVideo) {
    const std::string clip = h264(dir, "plain.mp4", "color=c=red:s=64x48:r=10:d=1");
    const std::string jump = dir.file("jump.mkv");
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i \"" + clip +
                            "\" -c copy -bsf:v \"setts=ts=if(gte(N\\,3)\\,TS+4000000000000\\,TS)\" \"" + jump + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    LogCapture log;
    VideoPlayer player;
    player.open(jump);
    EXPECT_TRUE(drawUntil(player, full0, full1, [&] { return log.contains("Video: Dekodierfehler (" + jump + ")"); }));
    EXPECT_FALSE(player.isPlaying());
    player.stop();
}

// From here on this process can start no thread: clone and clone3 fail with
// EAGAIN, as at the system's limit. (A limit on the address space is not
// enough: glibc starts a thread on a stack cached from one that ended earlier
// in the process, with no new memory.)
bool refuseNewThreads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Without a thread for the decoder (the system's limit) nothing plays and
// nothing escapes draw(). Played in a child process that can start no thread;
// no GL is touched there.
TEST(VideoPlayerThreads, AFailedDecoderThreadStartIsNoVideo) {
    TempDir dir;
    const std::string path = h264(dir, "clip.mp4", "color=c=red:s=64x48:r=10:d=1");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        {
            VideoPlayer player;
            player.open(path);
            if (!refuseNewThreads()) _exit(4);
            try {
                player.draw(nullptr, ImVec2(0, 0), ImVec2(1, 1));
                if (player.state() != VideoPlayer::NoVideo) code = 2;
            } catch (...) {
                code = 3;
            }
            player.stop();
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended through signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not \"no video\", 3: an exception left draw(), 4: no filter";
}

TEST_F(VideoPlayerTest, WaitsWhileTheFetcherIsPendingThenGivesUpOnMissing) {
    // The file is not local, so the fetcher tries a server that refuses the connection.
    Http::init();
    const std::string root = dir.file("public");
    std::filesystem::create_directories(root);
    assets::configure(root, testing_support::deadBaseUrl() + "/", dir.file("store"));
    VideoPlayer player;
    player.open(root + "/videos/intro.mp4");
    gl.beginFrame();
    EXPECT_FALSE(player.draw(ImGui::GetBackgroundDrawList(), full0, full1));
    gl.endFrame();
    EXPECT_EQ(player.state(), VideoPlayer::Waiting) << "asks again in the next frame";
    EXPECT_TRUE(drawUntil(player, full0, full1, [&] { return player.state() != VideoPlayer::Waiting; }));
    EXPECT_EQ(player.state(), VideoPlayer::NoVideo);
    EXPECT_FALSE(drawn);
    assets::configure("", "", "");
}

TEST_F(VideoPlayerTest, OpeningAnotherVideoStopsTheFirstAndFreesItsTexture) {
    const std::string first = h264(dir, "a.mp4", halves(64, 48, 2.0));
    const std::string second = h264(dir, "b.mp4", "color=c=lime:s=64x36:r=10:d=0.5");
    VideoPlayer player;
    player.open(first);
    ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return drawn; }));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const auto oldTexture = static_cast<GLuint>(bound);  // the upload leaves the video's texture bound
    ASSERT_NE(oldTexture, 0u);
    ASSERT_TRUE(glIsTexture(oldTexture));

    player.open(second);
    EXPECT_FALSE(glIsTexture(oldTexture));
    EXPECT_EQ(player.state(), VideoPlayer::Waiting);
    EXPECT_EQ(player.aspect(), 0.0f);
    EXPECT_EQ(player.progress(), 0.0f);
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return drawn; }));
    EXPECT_FLOAT_EQ(player.aspect(), 36.0f / 64.0f);
    EXPECT_TRUE(near(at(320, 240), lime));
}

TEST_F(VideoPlayerTest, AFrameSizeChangeMidStreamRedefinesTheTexture) {
    // Two H.264 transport streams of different sizes joined byte for byte.
    const std::string a = makeClip(dir, "a.ts", "color=c=red:s=64x48:r=10:d=0.5", "-c:v libx264 -pix_fmt yuv420p");
    const std::string b = makeClip(dir, "b.ts", "color=c=blue:s=32x32:r=10:d=0.5", "-c:v libx264 -pix_fmt yuv420p -output_ts_offset 0.5");
    const std::string joined = dir.file("ab.ts");
    {
        std::ofstream out(joined, std::ios::binary);
        out << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
    }
    VideoPlayer player;
    player.open(joined);
    ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return drawn; }));
    EXPECT_FLOAT_EQ(player.aspect(), 0.75f);
    ASSERT_TRUE(drawUntil(player, full0, full1, [&] { return player.aspect() == 1.0f; }));
    // Square now: 480 x 480 centred in the 640 x 480 window.
    const auto px = gl.readPixels();
    EXPECT_TRUE(near(gl.pixel(px, 320, 240), blue));
    EXPECT_TRUE(near(gl.pixel(px, 70, 240), black, 8));
    EXPECT_TRUE(near(gl.pixel(px, 90, 240), blue));
}

}  // namespace
