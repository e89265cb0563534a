// Sound effects and music through SDL's disk driver: every test gives the output
// device a file of its own and reads back what was mixed into it. Fixture sounds
// are made by the ffmpeg program at test time.
#include "services/Sfx.h"

#include "services/AssetFetcher.h"
#include "services/Http.h"

#include "platform/AudioDecode.h"
#include "platform/AudioOut.h"
#include "platform/Process.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::LogCapture;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// The sound files every test shares. Those ffmpeg makes are made at build time
// (tests/services/CMakeLists.txt): every test is a process of its own, which
// would otherwise run ffmpeg six times first. The rest is written here.
struct Fixtures {
    TempDir dir;
    std::string tone440 = made("tone440.mp3");    // 0.3 s
    std::string tone1000 = made("tone1000.mp3");  // 0.3 s
    std::string long440 = made("long440.mp3");    // 40 s: decodes long enough to be caught mid-way
    std::string monoWav = made("mono22k.wav");    // 0.2 s, mono, 22050 Hz
    std::string videoOnly = made("video.mp4");
    std::string junk = dir.write("junk.mp3", std::string(4096, '\x5a'));
    std::string empty = dir.write("empty.mp3", "");
    std::string text = dir.write("notes.ogg", "ID3 this is not a sound at all\n");
    std::string lyingLength = dir.file("lying.mp3");  // tone440 whose Info header claims 0x7FFFFFFF frames
    // 2000 samples at 1 Hz: 4 KB that resample to 33 minutes at 44.1 kHz.
    std::string oneHertz = dir.write("onehertz.wav", wav(1, 2000));
    bool ok = false;

    static std::string made(const char* name) { return std::string(VLM_SFX_FIXTURES) + "/" + name; }

    // A mono 16-bit WAV of a square wave, header written by hand so any rate goes.
    static std::string wav(uint32_t rate, uint32_t samples) {
        std::string b;
        const auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff); };
        const auto u16 = [&b](uint32_t v) { for (int i = 0; i < 2; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff); };
        b += "RIFF";
        u32(36 + samples * 2);
        b += "WAVEfmt ";
        u32(16);
        u16(1);  // PCM
        u16(1);  // mono
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        b += "data";
        u32(samples * 2);
        for (uint32_t i = 0; i < samples; ++i) u16(i % 2 ? 0x2000 : 0xE000);
        return b;
    }

    // Copies tone440 with the frame count of its Xing/Info header set to 0x7FFFFFFF.
    bool writeLyingLength() const {
        std::ifstream in(tone440, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t tag = bytes.find("Info");
        if (tag == std::string::npos) tag = bytes.find("Xing");
        if (tag == std::string::npos || tag > 64 || !(bytes[tag + 7] & 1)) return false;  // flag 1: frame count present
        bytes.replace(tag + 8, 4, "\x7f\xff\xff\xff");
        std::ofstream(lyingLength, std::ios::binary) << bytes;
        return true;
    }

    Fixtures() {
        ok = true;
        for (const std::string* path : {&tone440, &tone1000, &long440, &monoWav, &videoOnly}) {
            std::error_code error;
            ok = std::filesystem::file_size(*path, error) > 0 && !error && ok;
        }
        ok = ok && writeLyingLength();
    }
};

const Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);  // an empty capture has no data pointer
    return s;
}

std::vector<int16_t> reference(const std::string& path) {
    std::vector<uint8_t> pcm;
    EXPECT_EQ(platform::decodeAudioFile(path, pcm).status, platform::AudioDecodeStatus::Ok) << path;
    return samplesOf(pcm);
}

// Index of the first sample louder than the threshold, or -1.
long firstLoud(const std::vector<int16_t>& s, int threshold, long from = 0) {
    for (long i = from; i < static_cast<long>(s.size()); ++i)
        if (std::abs(s[static_cast<size_t>(i)]) > threshold) return i;
    return -1;
}

// The stereo frame of that sample, or -1: what toneAmplitude's stretches count in.
long firstLoudFrame(const std::vector<int16_t>& s, int threshold) {
    const long sample = firstLoud(s, threshold);
    return sample < 0 ? -1 : sample / 2;
}

long lastLoud(const std::vector<int16_t>& s, int threshold) {
    for (long i = static_cast<long>(s.size()) - 1; i >= 0; --i)
        if (std::abs(s[static_cast<size_t>(i)]) > threshold) return i;
    return -1;
}

int peak(const std::vector<int16_t>& s, long from = 0, long to = -1) {
    if (to < 0 || to > static_cast<long>(s.size())) to = static_cast<long>(s.size());
    int p = 0;
    for (long i = std::max(from, 0L); i < to; ++i) p = std::max(p, std::abs(static_cast<int>(s[static_cast<size_t>(i)])));
    return p;
}

// Amplitude of one frequency in the left channel over [from, from + frames) (Goertzel).
// A stretch the capture does not hold gives NaN, which every comparison fails.
double toneAmplitude(const std::vector<int16_t>& s, long from, long frames, double frequency) {
    if (from < 0 || frames <= 0 || 2 * (from + frames) > static_cast<long>(s.size())) {
        ADD_FAILURE() << "frames [" << from << ", " << from + frames << ") lie beyond the capture's " << s.size() / 2;
        return std::nan("");
    }
    const double w = 2 * kPi * frequency / kRate;
    const double coeff = 2 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (long i = 0; i < frames; ++i) {
        const double q0 = coeff * q1 - q2 + s[static_cast<size_t>(2 * (from + i))];
        q2 = q1;
        q1 = q0;
    }
    const double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames);
}

// Largest difference between captured samples from `at` on and the reference times gain.
int mismatch(const std::vector<int16_t>& captured, long at, const std::vector<int16_t>& ref, long refFrom, long count, double gain) {
    int worst = 0;
    for (long i = 0; i < count; ++i) {
        const auto c = static_cast<size_t>(at + i), r = static_cast<size_t>(refFrom + i);
        if (c >= captured.size() || r >= ref.size()) return 1 << 20;
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(captured[c] - ref[r] * gain))));
    }
    return worst;
}

class Sfx : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixtures().ok) << "the fixture sounds are missing from " << VLM_SFX_FIXTURES;
        // Read at the device's first open; each test gets its own capture file.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capturePath.c_str(), 1);
        sfx::setMuted(false);
        sfx::setSfxVolume(1.0f);
    }
    void TearDown() override { sfx::shutdown(); }

    // Closes the output and gives what it wrote (interleaved stereo).
    std::vector<int16_t> captured() {
        sfx::shutdown();
        std::ifstream in(capturePath, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return samplesOf(bytes);
    }

    // The limit only matters when an effect never ends; a loaded machine decodes and plays late.
    static void waitForEffects(std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (sfx::activeEffects() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    }

    // Waits until the device has written this much more audio (44.1 kHz stereo
    // 16-bit: 176,400 bytes a second). Measured in bytes, not wall time, since a
    // loaded machine paces the device late.
    void waitForWritten(std::chrono::milliseconds audio) {
        const auto bytesWritten = [&] {
            std::error_code ec;
            const auto size = std::filesystem::file_size(capturePath, ec);
            return ec ? std::uintmax_t{0} : size;
        };
        const std::uintmax_t target = bytesWritten() + static_cast<std::uintmax_t>(audio.count()) * 17640 / 100;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (bytesWritten() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }

    TempDir out;
    std::string capturePath = out.file("capture.raw");
};

TEST(SfxVolume, PacksLikeTheWaveApi) {
    const struct {
        float volume;
        uint32_t packed;
    } cases[] = {{1.0f, 0xFFFFFFFFu}, {0.5f, 0x7FFF7FFFu}, {0.0f, 0u}, {2.5f, 0xFFFFFFFFu}, {-0.5f, 0u}, {0.25f, 0x3FFF3FFFu}};
    for (const auto& c : cases) EXPECT_EQ(sfx::packVolume(c.volume), c.packed) << c.volume;
}

TEST(SfxVolume, EffectVolumeIsClamped) {
    const float cases[][2] = {{0.4f, 0.4f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& c : cases) {
        sfx::setSfxVolume(c[0]);
        EXPECT_FLOAT_EQ(sfx::sfxVolume(), c[1]);
    }
    sfx::setSfxVolume(1.0f);
}

TEST(SfxDecode, GivesStereo44kPcmWithItsFormat) {
    ASSERT_TRUE(fixtures().ok);
    const auto clip = sfx::decodeFile(fixtures().tone440);
    ASSERT_TRUE(clip);
    const sfx::ClipFormat& f = clip->format;
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.avgBytesPerSec, 176400u);
    EXPECT_EQ(f.extraSize, 0);
    const std::vector<int16_t> s = samplesOf(clip->pcm);
    EXPECT_EQ(s.size() / 2, static_cast<size_t>(0.3 * kRate));  // gapless: the encoder's padding is gone
    EXPECT_NEAR(peak(s), 2761, 3);
    EXPECT_NEAR(toneAmplitude(s, 0, 8820, 440), 2761, 60);
}

TEST(SfxDecode, ResamplesMonoToStereo44k) {
    ASSERT_TRUE(fixtures().ok);
    const auto clip = sfx::decodeFile(fixtures().monoWav);
    ASSERT_TRUE(clip);
    const std::vector<int16_t> s = samplesOf(clip->pcm);
    EXPECT_NEAR(static_cast<double>(s.size() / 2), 0.2 * kRate, 64);
    for (size_t i = 0; i + 1 < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]) << "frame " << i / 2;
    EXPECT_NEAR(toneAmplitude(s, 200, 4410, 440), 2761, 150);
}

// Zero crossings per second of the left channel between two times (seconds).
double crossingsPerSecond(const std::vector<int16_t>& s, double from, double to) {
    const size_t a = static_cast<size_t>(from * kRate) * 2, b = std::min(static_cast<size_t>(to * kRate) * 2, s.size());
    int crossings = 0;
    for (size_t i = a + 2; i < b; i += 2) crossings += (s[i - 2] < 0) != (s[i] < 0);
    return crossings / (to - from);
}

// A stream whose channel layout and sample rate change midway (a stereo MP3 at
// 44.1 kHz followed by a mono one at 22.05 kHz) plays whole and at the right
// speed: the resampler is set up again for each change.
TEST(SfxDecode, AStreamThatChangesLayoutAndRateMidwayPlaysWhole) {
    std::vector<uint8_t> pcm;
    const platform::AudioDecodeResult r = platform::decodeAudioFile(VLM_CHANGING_MP3, pcm);
    ASSERT_EQ(r.status, platform::AudioDecodeStatus::Ok) << r.detail;
    const std::vector<int16_t> s = samplesOf(pcm);
    const double seconds = static_cast<double>(s.size()) / 2 / kRate;
    EXPECT_NEAR(seconds, 2.0, 0.1);
    // 440 Hz in both halves: 880 zero crossings a second.
    EXPECT_NEAR(crossingsPerSecond(s, 0.1, 0.9), 880.0, 30.0);
    EXPECT_NEAR(crossingsPerSecond(s, 1.2, 1.9), 880.0, 30.0);
    // The mono half reaches both channels.
    long right = 0;
    for (size_t i = static_cast<size_t>(1.3 * kRate) * 2; i < static_cast<size_t>(1.8 * kRate) * 2 && i + 1 < s.size(); i += 2)
        right += std::abs(s[i + 1]);
    EXPECT_GT(right, 0);
}

TEST(SfxDecode, UnplayableFilesAreReportedOnceAndStayUnplayable) {
    ASSERT_TRUE(fixtures().ok);
    const struct {
        std::string path;
        platform::AudioDecodeStatus status;
    } cases[] = {
        {fixtures().dir.file("no/such/sound.mp3"), platform::AudioDecodeStatus::OpenFailed},
        {fixtures().empty, platform::AudioDecodeStatus::OpenFailed},
        {fixtures().junk, platform::AudioDecodeStatus::OpenFailed},
        {fixtures().text, platform::AudioDecodeStatus::OpenFailed},
        {fixtures().videoOnly, platform::AudioDecodeStatus::NoAudioStream},
        // Far beyond the PCM limit once resampled: refused, not decoded into memory.
        {fixtures().oneHertz, platform::AudioDecodeStatus::TooLong},
        // Read as a file name, never as FFmpeg's protocol of that name.
        {"concat:" + fixtures().tone440 + "|" + fixtures().tone440, platform::AudioDecodeStatus::OpenFailed},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pcm{1, 2, 3};
        const platform::AudioDecodeResult r = platform::decodeAudioFile(c.path, pcm);
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.detail;
        EXPECT_TRUE(pcm.empty()) << c.path;
        EXPECT_FALSE(sfx::decodeFile(c.path)) << c.path;

        LogCapture log;
        EXPECT_FALSE(sfx::loadClip(c.path)) << c.path;
        EXPECT_FALSE(sfx::loadClip(c.path)) << c.path;
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  Ton nicht spielbar: " + c.path), 1) << log.all();
        EXPECT_EQ(lines.size(), 1u) << log.all();
    }
}

TEST(SfxDecode, StopCheckCancelsBetweenChunks) {
    ASSERT_TRUE(fixtures().ok);
    int asked = 0;
    std::vector<uint8_t> pcm;
    const auto r = platform::decodeAudioFile(fixtures().long440, pcm, [&] { return ++asked > 5; });
    EXPECT_EQ(r.status, platform::AudioDecodeStatus::Cancelled);
    EXPECT_EQ(asked, 6);
    EXPECT_TRUE(pcm.empty());
}

TEST(SfxDecode, ALengthHeaderIsNotTrustedForMemory) {
    // The header claims 56 million seconds; memory for that must not be asked for.
    ASSERT_TRUE(fixtures().ok);
    std::vector<uint8_t> pcm;
    const platform::AudioDecodeResult r = platform::decodeAudioFile(fixtures().lyingLength, pcm);
    ASSERT_EQ(r.status, platform::AudioDecodeStatus::Ok) << r.detail;
    const std::vector<int16_t> got = samplesOf(pcm), ref = reference(fixtures().tone440);
    // The real content plays; only the encoder's end padding, which the wrong count hides, is left on.
    ASSERT_GE(got.size(), ref.size());
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), got.begin()));
    EXPECT_LT(got.size() - ref.size(), 2u * 2 * 1152);
    EXPECT_LT(pcm.capacity(), size_t{64} << 20);
}

TEST(SfxDecode, PcmStopsAtTheLimit) {
    // Just under the limit decodes; the limit is checked as the samples come, so the
    // decode that crosses it never holds much more than the limit.
    const auto minutesAt8Hz = [](double minutes) { return static_cast<uint32_t>(minutes * 60 * 8); };
    TempDir dir;
    const std::string under = dir.write("under.wav", Fixtures::wav(8, minutesAt8Hz(9.9)));
    std::vector<uint8_t> pcm;
    EXPECT_EQ(platform::decodeAudioFile(under, pcm).status, platform::AudioDecodeStatus::Ok);
    EXPECT_NEAR(static_cast<double>(pcm.size()), 9.9 * 60 * 176400, 176400);
    EXPECT_LE(pcm.capacity(), platform::kMaxPcmBytes + 4);
    const std::string over = dir.write("over.wav", Fixtures::wav(8, minutesAt8Hz(10.1)));
    EXPECT_EQ(platform::decodeAudioFile(over, pcm).status, platform::AudioDecodeStatus::TooLong);
    EXPECT_TRUE(pcm.empty());
}

TEST(SfxDecode, RunningOutOfMemoryMakesTheFileUnplayable) {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator cannot run out of memory here";
    // A child process with little room decodes a sound of 60 MB (under the length
    // limit); the allocation that fails must end as an unplayable file, not abort.
    TempDir dir;
    const std::string path = dir.write("long8hz.wav", Fixtures::wav(8, 2720));
    const std::string small = dir.write("small.wav", Fixtures::wav(8000, 800));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        {
            // The media module (FFmpeg) is opened by the first decode: before the limit,
            // so that it is the sound's memory that runs out, not the module's.
            std::vector<uint8_t> warm;
            if (platform::decodeAudioFile(small, warm).status != platform::AudioDecodeStatus::Ok) _exit(5);
            LogCapture log;
            std::ifstream statm("/proc/self/statm");
            rlim_t pages = 0;
            statm >> pages;
            const rlimit limit{pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (24u << 20), RLIM_INFINITY};
            setrlimit(RLIMIT_AS, &limit);
            try {
                if (sfx::loadClip(path)) code = 2;
                else if (!log.contains("Ton nicht spielbar: " + path)) code = 3;
            } catch (const std::exception&) {
                code = 4;
            }
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the decode ended the process with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: it played, 3: no warning, 4: the failure reached the caller, 5: no decoder";
}

TEST(SfxCache, EveryCallerGetsTheOneStoredClip) {
    ASSERT_TRUE(fixtures().ok);
    const std::string path = fixtures().tone1000;
    std::vector<std::shared_ptr<sfx::Clip>> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = sfx::loadClip(path); });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(got[0]);
    // Racing decodes may run twice, but every caller ends up with the one stored clip.
    const auto stored = sfx::loadClip(path);
    for (const auto& c : got) EXPECT_EQ(c, stored);
}

TEST(SfxCache, AnUnplayablePathRacingOnManyThreadsIsReportedOnce) {
    TempDir dir;
    LogCapture log;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(dir.file("race/missing" + std::to_string(i) + ".mp3"));
    for (const std::string& path : paths) {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                while (!go) std::this_thread::yield();
                EXPECT_FALSE(sfx::loadClip(path));
            });
        go = true;
        for (std::thread& t : threads) t.join();
    }
    const std::vector<std::string> lines = log.lines();
    for (const std::string& path : paths)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  Ton nicht spielbar: " + path), 1) << path;
}

TEST_F(Sfx, EffectPlaysAtTheEffectVolume) {
    const std::vector<int16_t> ref = reference(fixtures().tone440);
    const long refStart = firstLoud(ref, 200);
    for (const float volume : {1.0f, 0.5f, 0.25f}) {
        SCOPED_TRACE(volume);
        setenv("SDL_DISKAUDIOFILE", capturePath.c_str(), 1);
        sfx::setSfxVolume(volume);
        sfx::playSound(fixtures().tone440);
        waitForEffects();
        const std::vector<int16_t> got = captured();
        const double gain = sfx::packVolume(volume) % 65536 / 65535.0;
        const long at = firstLoud(got, static_cast<int>(200 * gain));
        ASSERT_GE(at, 0) << "nothing was played";
        const long count = static_cast<long>(ref.size()) - refStart;
        EXPECT_LE(mismatch(got, at, ref, refStart, count, gain), 1);
        EXPECT_NEAR(peak(got), 2761 * gain, 2);
        EXPECT_EQ(peak(got, at + count), 0) << "sound after the clip's end";
    }
}

TEST_F(Sfx, NoEffectForEmptyPathMuteOrTinyVolume) {
    const struct {
        const char* what;
        std::string path;
        bool muted;
        float volume;
    } cases[] = {
        {"empty path", "", false, 1.0f},
        {"muted", fixtures().tone440, true, 1.0f},
        {"volume 0.001", fixtures().tone440, false, 0.001f},
        {"volume 0", fixtures().tone440, false, 0.0f},
    };
    for (const auto& c : cases) {
        sfx::setMuted(c.muted);
        sfx::setSfxVolume(c.volume);
        sfx::playSound(c.path);
        EXPECT_EQ(sfx::activeEffects(), 0) << c.what;
    }
    sfx::setMuted(false);
    sfx::setSfxVolume(1.0f);
    // The device was never needed, so it wrote nothing at all.
    const std::vector<int16_t> got = captured();
    EXPECT_EQ(peak(got), 0);
}

TEST_F(Sfx, MutingLetsARunningEffectFinish) {
    sfx::playSound(fixtures().tone440);
    // Running means audible: wait for its voice rather than a fixed time.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (platform::audioVoiceCount() == 0 && sfx::activeEffects() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    sfx::setMuted(true);
    sfx::playSound(fixtures().tone1000);  // refused while muted
    waitForEffects();
    const std::vector<int16_t> got = captured();
    const long at = firstLoudFrame(got, 200);
    ASSERT_GE(at, 0);
    EXPECT_NEAR(toneAmplitude(got, at + 4410, 4410, 440), 2761, 60);
    EXPECT_LT(toneAmplitude(got, at, 13000, 1000), 30);
}

TEST_F(Sfx, OverlappingEffectsAreSummed) {
    sfx::loadClip(fixtures().tone440);  // decoded up front so both start together
    sfx::loadClip(fixtures().tone1000);
    sfx::setSfxVolume(0.5f);
    sfx::playSound(fixtures().tone440);
    sfx::playSound(fixtures().tone1000);
    waitForEffects();
    const std::vector<int16_t> got = captured();
    const long at = firstLoudFrame(got, 100);
    ASSERT_GE(at, 0);
    // Inside the stretch where both play, each tone is there at its own half amplitude.
    const long from = at + 2205, frames = 6615;
    EXPECT_NEAR(toneAmplitude(got, from, frames, 440), 1380, 40);
    EXPECT_NEAR(toneAmplitude(got, from, frames, 1000), 1380, 40);
    EXPECT_GT(peak(got, 2 * from, 2 * (from + frames)), 1900);  // louder than either alone
}

TEST_F(Sfx, ExtraEffectsBeyondTheCapAreDropped) {
    // Each effect starts on its own thread; a slow device (100 ms per 1024 frames
    // instead of 23) keeps the 0.3 s clips overlapping even when a busy machine
    // starts those threads far apart.
    setenv("SDL_DISKAUDIODELAY", "100", 1);
    struct Unset {
        ~Unset() { unsetenv("SDL_DISKAUDIODELAY"); }
    } unset;
    sfx::loadClip(fixtures().tone440);
    const float volume = 0.05f;
    sfx::setSfxVolume(volume);
    for (int i = 0; i < sfx::kMaxEffects + 4; ++i) sfx::playSound(fixtures().tone440);
    EXPECT_EQ(sfx::activeEffects(), sfx::kMaxEffects);
    int mostVoices = 0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && sfx::activeEffects() > 0) {
        mostVoices = std::max(mostVoices, platform::audioVoiceCount());
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(mostVoices, sfx::kMaxEffects);
    waitForEffects();
    EXPECT_EQ(platform::audioVoiceCount(), 0);
    // Room again once they have ended.
    sfx::playSound(fixtures().tone440);
    EXPECT_EQ(sfx::activeEffects(), 1);
    waitForEffects();
    const std::vector<int16_t> got = captured();
    const double one = 2761 * (sfx::packVolume(volume) % 65536 / 65535.0);
    EXPECT_GT(peak(got), 2 * one);
    EXPECT_LE(peak(got), sfx::kMaxEffects * one + sfx::kMaxEffects);
}

TEST_F(Sfx, MusicLoopsWithoutAGapAndStopsWhenAsked) {
    const std::vector<int16_t> ref = reference(fixtures().tone440);
    const long frames = static_cast<long>(ref.size() / 2);
    sfx::playMusic(fixtures().tone440, 1.0f);
    EXPECT_EQ(sfx::currentMusic(), fixtures().tone440);
    waitForWritten(900ms);
    EXPECT_EQ(platform::audioVoiceCount(), 1);
    sfx::stopMusic();
    EXPECT_EQ(platform::audioVoiceCount(), 0);
    EXPECT_EQ(sfx::currentMusic(), "");
    // Let the device write 300 ms more: silence, after what it had mixed.
    waitForWritten(300ms);
    const std::vector<int16_t> got = captured();

    const long refStart = firstLoud(ref, 200);
    const long at = firstLoud(got, 200) - refStart;
    ASSERT_GE(at, 0);
    // Two full rounds and the seam between them, sample for sample (0.9 s allows three).
    EXPECT_EQ(mismatch(got, at, ref, 0, 2 * frames, 1.0), 0);
    EXPECT_EQ(mismatch(got, at + 2 * frames, ref, 0, 2 * frames, 1.0), 0);
    // Silence after the stop: the last 150 ms hold nothing.
    const long end = lastLoud(got, 0);
    EXPECT_LT(end, static_cast<long>(got.size()) - 2 * 6615);
    EXPECT_GT(end - at, 2 * 2 * frames);
}

TEST_F(Sfx, SameTrackKeepsPlayingAtTheNewVolume) {
    sfx::playMusic(fixtures().tone440, 1.0f);
    waitForWritten(400ms);
    sfx::playMusic(fixtures().tone440, 0.5f);
    EXPECT_FLOAT_EQ(sfx::musicVolume(), 0.5f);
    EXPECT_EQ(sfx::currentMusic(), fixtures().tone440);
    EXPECT_EQ(platform::audioVoiceCount(), 1);
    waitForWritten(400ms);
    sfx::playMusic(fixtures().tone440, 0.0f);  // volume 0 stops it
    EXPECT_EQ(sfx::currentMusic(), "");
    EXPECT_EQ(platform::audioVoiceCount(), 0);
    const std::vector<int16_t> got = captured();
    const long at = firstLoud(got, 200);
    const long end = lastLoud(got, 0);
    ASSERT_GE(at, 0);
    // First part loud, last part half: the same voice, no restart.
    EXPECT_EQ(peak(got, at, at + 2 * 8820), 2761);
    EXPECT_NEAR(peak(got, end - 2 * 8820, end + 1), 1380, 8);
}

TEST_F(Sfx, MusicVolumeAboveOneIsOneAndBelowZeroIsZero) {
    sfx::playMusic(fixtures().tone440, 3.0f);
    EXPECT_FLOAT_EQ(sfx::musicVolume(), 1.0f);
    EXPECT_EQ(sfx::currentMusic(), fixtures().tone440);
    waitForWritten(300ms);
    EXPECT_EQ(platform::audioVoiceCount(), 1);
    // Negative is 0, and 0 stops the track.
    sfx::playMusic(fixtures().tone440, -2.0f);
    EXPECT_FLOAT_EQ(sfx::musicVolume(), 0.0f);
    EXPECT_EQ(sfx::currentMusic(), "");
    EXPECT_EQ(platform::audioVoiceCount(), 0);
    // And starts nothing when nothing plays.
    sfx::playMusic(fixtures().tone1000, -0.5f);
    EXPECT_FLOAT_EQ(sfx::musicVolume(), 0.0f);
    EXPECT_EQ(sfx::currentMusic(), "");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(platform::audioVoiceCount(), 0);
    const std::vector<int16_t> got = captured();
    EXPECT_EQ(peak(got), 2761) << "played at full volume";
    const long at = firstLoudFrame(got, 200);
    ASSERT_GE(at, 0);
    EXPECT_LT(toneAmplitude(got, at, static_cast<long>(got.size() / 2) - at, 1000), 30) << "the second track played";
}

TEST_F(Sfx, ALengthHeaderThatLiesStillPlaysAsAnEffect) {
    LogCapture log;
    sfx::playSound(fixtures().lyingLength);
    waitForEffects();
    const std::vector<int16_t> got = captured();
    EXPECT_NEAR(peak(got), 2761, 2);
    EXPECT_FALSE(log.contains("Ton nicht spielbar")) << log.all();
}

TEST_F(Sfx, MuteSilencesMusicWithoutStoppingIt) {
    sfx::playMusic(fixtures().tone440, 1.0f);
    waitForWritten(300ms);
    sfx::setMuted(true);
    waitForWritten(400ms);
    EXPECT_EQ(platform::audioVoiceCount(), 1);
    sfx::setMuted(false);
    waitForWritten(300ms);
    sfx::stopMusic();
    const std::vector<int16_t> got = captured();
    const long at = firstLoud(got, 200);
    ASSERT_GE(at, 0);
    // Find the muted stretch: a long run of silence between sound before and after.
    long longestRun = 0, run = 0, runEnd = 0;
    for (long i = at; i < static_cast<long>(got.size()); ++i) {
        run = got[static_cast<size_t>(i)] == 0 ? run + 1 : 0;
        if (run > longestRun) longestRun = run, runEnd = i;
    }
    // Most of the 400 ms muted (the device's pace drifts on a busy machine), and not far beyond.
    EXPECT_GT(longestRun, 2 * 6615);
    EXPECT_LT(longestRun, 2 * 44100);
    EXPECT_GT(peak(got, runEnd + 1), 2700) << "music did not come back after unmuting";
}

// The track's file is a pipe this test feeds by hand, so its decode is caught
// mid-way for as long as the test likes.
TEST_F(Sfx, ChangingTrackDuringADecodeNeitherWaitsNorFinishesIt) {
    platform::ignoreBrokenPipeSignal();
    const std::string fifo = out.file("slow.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ifstream in(fixtures().long440, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 300000u);

    std::promise<void> firstPartWritten, goOn;
    std::future<void> resume = goOn.get_future();
    bool brokenPipe = false;
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the decoder to open it
        if (fd < 0) return;
        size_t at = 0;
        const auto put = [&](size_t upTo) {
            while (at < upTo) {
                const ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(4096, upTo - at));
                if (n < 0) {
                    brokenPipe = errno == EPIPE;
                    return false;
                }
                at += static_cast<size_t>(n);
            }
            return true;
        };
        const bool first = put(16384);
        firstPartWritten.set_value();
        // A stop that joined the decoding thread would hang here; give up after 10 s so the test fails instead.
        resume.wait_for(10s);
        if (first) put(bytes.size());
        ::close(fd);
    });

    LogCapture log;
    sfx::playMusic(fifo, 1.0f);
    firstPartWritten.get_future().wait();
    std::this_thread::sleep_for(30ms);  // the music thread now waits inside its decode for more bytes
    const auto t0 = std::chrono::steady_clock::now();
    sfx::playMusic(fixtures().tone1000, 1.0f);
    const auto changeTook = std::chrono::steady_clock::now() - t0;
    goOn.set_value();
    writer.join();
    // A change that joined the old decode would take the writer's full 10 s.
    EXPECT_LT(changeTook, 5s);
    EXPECT_TRUE(brokenPipe) << "the old track's decode read its whole file instead of stopping";

    waitForWritten(400ms);
    sfx::stopMusic();
    const std::vector<int16_t> got = captured();
    EXPECT_FALSE(log.contains("Ton nicht spielbar")) << "a cancelled decode is not a bad file";
    const long at = firstLoudFrame(got, 200);
    ASSERT_GE(at, 0);
    EXPECT_NEAR(toneAmplitude(got, at + 1000, 8820, 1000), 2761, 60);
    EXPECT_LT(toneAmplitude(got, at + 1000, 8820, 440), 30) << "the cancelled track played";
}

TEST_F(Sfx, ShutdownStopsEveryEffectAndTheMusic) {
    sfx::playMusic(fixtures().tone1000, 0.5f);
    sfx::playSound(fixtures().long440);  // still decoding or already playing: either way it must stop
    // Wait until the music is audible rather than a fixed time: a loaded machine decodes slowly.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (platform::audioVoiceCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GT(platform::audioVoiceCount(), 0) << "the music never started";
    waitForWritten(300ms);  // some of it reaches the capture file
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<int16_t> got = captured();  // runs shutdown
    // Far below the 40 s effect: shutdown cancels it instead of letting it play out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
    EXPECT_EQ(sfx::activeEffects(), 0);
    EXPECT_EQ(platform::audioVoiceCount(), 0);
    EXPECT_EQ(sfx::currentMusic(), "");
    EXPECT_GT(peak(got), 1000);
    // Sound works again afterwards with a fresh device.
    const std::string second = out.file("second.raw");
    setenv("SDL_DISKAUDIOFILE", second.c_str(), 1);
    sfx::playSound(fixtures().tone440);
    waitForEffects();
    sfx::shutdown();
    std::ifstream in(second, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NEAR(peak(samplesOf(bytes)), 2761, 2);
}

TEST_F(Sfx, MissingFileIsWarnedOnceAndStaysSilent) {
    LogCapture log;
    const std::string missing = out.file("audio/stein.mp3");
    for (int i = 0; i < 3; ++i) {
        sfx::playSound(missing);
        waitForEffects();
    }
    sfx::playMusic(missing, 1.0f);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sfx::currentMusic(), missing);  // kept: not retried until another path or a stop
    const std::vector<int16_t> got = captured();
    EXPECT_EQ(peak(got), 0);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  Ton nicht spielbar: " + missing), 1) << log.all();
}

// The way callers play a game sound: ask the asset fetcher every frame; play
// once it is available, drop the sound once it is missing.
TEST_F(Sfx, SoundsComeThroughTheAssetFetcher) {
    Http::init();
    TempDir site;
    const std::string root = (site.path() / "public").generic_string();
    fs::create_directories(root + "/assets/audio");
    fs::copy_file(fixtures().tone440, root + "/assets/audio/stein.mp3");
    // Nothing listens there: a download fails at once.
    assets::configure(root, testing_support::deadBaseUrl(), (site.path() / "cache").generic_string());

    LogCapture log;
    const auto playWhenAvailable = [](const std::string& path) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        std::string local;
        assets::Code r = assets::request(path, local);
        for (; r == assets::Code::Pending && std::chrono::steady_clock::now() < end; r = assets::request(path, local))
            std::this_thread::sleep_for(16ms);
        if (r == assets::Code::Available) sfx::playSound(local);
        return r;
    };
    EXPECT_EQ(playWhenAvailable(root + "/assets/audio/fehlt.mp3"), assets::Code::Missing);
    EXPECT_EQ(sfx::activeEffects(), 0);
    EXPECT_EQ(playWhenAvailable(root + "/assets/audio/stein.mp3"), assets::Code::Available);
    waitForEffects();
    assets::shutdown();
    Http::shutdown();

    const std::vector<int16_t> got = captured();
    EXPECT_NEAR(peak(got), 2761, 2);
    EXPECT_FALSE(log.contains("Ton nicht spielbar")) << log.all();
}

}  // namespace
