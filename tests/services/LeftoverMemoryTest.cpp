// A picture must not show memory its file did not write: a broken file
// decoded in two processes whose malloc fills fresh memory with different
// bytes gives the same pixels, or is refused in both; a 16-bit PNM gives its
// own samples, not bytes read past the decoder's buffer.
#include "services/TextureCache.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using testing_support::TempDir;

namespace {

// A baseline JPEG of 8 x 8 pixels with three components (Y, Cb, Cr) whose one
// scan covers only Y: nothing in the file writes Cb or Cr.
std::vector<uint8_t> jpegWithOneScanOfThree() {
    std::vector<uint8_t> j = {0xFF, 0xD8};                        // SOI
    j.insert(j.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});           // DQT: table 0, 8 bit
    j.insert(j.end(), 64, 0x01);                                  //   every step 1
    j.insert(j.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03,  // SOF0: 8 x 8, 3 components
                       0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});     //   each 1 x 1, table 0
    for (uint8_t tableClass : {uint8_t{0x00}, uint8_t{0x10}}) {   // DHT: DC 0, then AC 0
        j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});  // one code of 1 bit
        j.insert(j.end(), 15, 0x00);
        j.push_back(0x00);  // its symbol: DC difference 0 / end of block
    }
    j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});  // SOS: component 1 alone
    j.push_back(0x3F);                                           // one block: DC 0, end of block, padding
    j.insert(j.end(), {0xFF, 0xD9});                              // EOI
    return j;
}

struct ChildRun {
    bool exited = false;
    std::string out;
};

// Runs the program with MALLOC_PERTURB_ (and AddressSanitizer's fill byte in a
// sanitizer build) set so that fresh memory holds fillByte; its standard output.
ChildRun runWithFill(const std::string& program, const std::string& file, unsigned fillByte) {
    std::vector<std::string> env;
    std::string asanOptions;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("MALLOC_PERTURB_=", 0) == 0) continue;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            asanOptions = entry.substr(std::strlen("ASAN_OPTIONS=")) + ":";
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("MALLOC_PERTURB_=" + std::to_string(fillByte ^ 0xFFu));  // glibc fills with its inverse
    env.push_back("ASAN_OPTIONS=" + asanOptions + "malloc_fill_byte=" + std::to_string(fillByte));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program, file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        ::kill(pid, SIGKILL);  // past the deadline
        ::waitpid(pid, &status, 0);
        return run;
    }
    run.exited = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

TEST(DecodeTexturePicture, ABrokenJpegShowsNoLeftoverMemory) {
    TempDir dir;
    const std::vector<uint8_t> jpeg = jpegWithOneScanOfThree();
    const std::string file = dir.write("broken.jpg", std::string(jpeg.begin(), jpeg.end()));

    const unsigned fills[2] = {0x55, 0xAA};
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        const ChildRun run = runWithFill(VLM_DECODE_PICTURE, file, fills[i]);
        ASSERT_TRUE(run.exited) << run.out;
        const size_t lineEnd = run.out.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << run.out;
        // The fill byte took effect in the child, or the comparison would prove nothing.
        ASSERT_EQ(run.out.substr(0, lineEnd), "fill " + std::to_string(fills[i]));
        pictures[i] = run.out.substr(lineEnd + 1);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    if (pictures[0] != "refused\n") {
        EXPECT_EQ(pictures[0].rfind("8 8 ", 0), 0u) << pictures[0];
    }
}

// Fills the stack below the caller's frame, where the next call's frames go.
[[gnu::noinline]] void paintStack(uint8_t byte) {
    volatile uint8_t area[256 * 1024];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = byte;
}

// A Radiance picture of 2 x 2 pixels whose data ends inside its first pixel:
// the decoder's reads past the end must give the same pixels whatever the
// stack held before the call.
TEST(DecodeImageBytes, ATruncatedHdrShowsNoLeftoverStack) {
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    file += std::string("\x40\x60", 2);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    std::vector<uint8_t> pictures[2];
    const uint8_t paints[2] = {0x55, 0xAA};
    for (int i = 0; i < 2; ++i) {
        int w = 0, h = 0;
        paintStack(paints[i]);
        ASSERT_TRUE(decodeImageBytes(data, file.size(), w, h, pictures[i]));
        ASSERT_EQ(w, 2);
        ASSERT_EQ(h, 2);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// Each sample's high byte differs from its low one, so a reader that takes the
// wrong byte, or reads 8-bit data as 16-bit, shows it.
TEST(DecodeImageBytes, ASixteenBitPnmGivesItsOwnSamples) {
    const struct {
        const char* magic;
        int channels;
    } cases[] = {{"P5", 1}, {"P6", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magic);
        const int width = 3, height = 2;
        std::string file = std::string(c.magic) + "\n3 2\n65535\n";
        std::vector<uint8_t> expected;
        for (int i = 0; i < width * height; ++i) {
            uint8_t pixel[4] = {0, 0, 0, 255};
            for (int ch = 0; ch < c.channels; ++ch) {
                const auto high = static_cast<uint8_t>(40 * i + 10 * ch + 1);
                file += static_cast<char>(high);
                file += static_cast<char>(0xFF - high);
                pixel[ch] = high;
            }
            if (c.channels == 1) pixel[1] = pixel[2] = pixel[0];
            expected.insert(expected.end(), pixel, pixel + 4);
        }
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(decodeImageBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), w, h, rgba));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(rgba, expected);
    }
}

}  // namespace
