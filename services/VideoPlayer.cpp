/*
 * Decodes a video on its own thread and shows it through a texture that belongs to the main
 * thread. open() stores a path; draw() asks for the file until it is at hand, then starts the
 * decoder thread, which waits until a frame is due, converts it and swaps it into the shared Impl.
 * The next draw() sees the raised frame counter and uploads the picture. One mutex guards the
 * frame and the control flags, and a condition variable wakes the decoder for resume, restart and
 * stop. stop() joins the thread before it resets what both sides use.
 */
#include "services/VideoPlayer.h"

#include "config/Log.h"
#include "platform/VideoDecode.h"
#include "services/AssetFetcher.h"
#include "vulkan/Vkr.h"

#include <glad/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// The mutex covers stop, paused, ended, restart, the frame with its size, and frameCounter; the
// atomics are read without it. state, the texture fields and uploadedCounter belong to the main
// thread. path is written while no decoder runs, so the decoder may read it unlocked.
struct VideoPlayer::Impl {
    std::string path;
    int state = None;
    std::thread decoder;
    mutable std::mutex mutex;
    std::condition_variable condition;
    bool stop = false;
    bool paused = false;
    bool ended = false;
    bool restart = false;
    std::vector<uint8_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    int64_t frameCounter = 0;
    std::atomic<bool> failed{false};
    std::atomic<int64_t> duration{0};  // 100 ns units
    std::atomic<int64_t> position{0};  // 100 ns units
    unsigned int glTexture = 0;
    vkr::UiTex* uiTexture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    int64_t uploadedCounter = 0;
};

// Declared outside the unnamed namespace so that it is the function VideoPlayer befriends; without
// that it could not call the private reportError.
void decodeVideoLoop(VideoPlayer::Impl& p, const std::string& file);

namespace {

using Clock = std::chrono::steady_clock;

// The name is taken by value, so the thread keeps its own copy once draw()'s local string is gone.
void decodeVideoThread(VideoPlayer::Impl* impl, std::string file) { decodeVideoLoop(*impl, file); }

// Needs the mutex held, since it reads the frame and its size. A frame of unchanged size goes into
// the existing texture; another size needs new storage. stop() sets the texture size to 0, so the
// first frame of a video takes the allocating branch.
void uploadFrame(VideoPlayer::Impl& p) {
    if (vkr::active()) {
        if (p.uiTexture && p.frameWidth == p.textureWidth && p.frameHeight == p.textureHeight) {
            vkr::updateUiTexture(p.uiTexture, p.frame.data());
        } else {
            vkr::destroyUiTexture(p.uiTexture);
            p.uiTexture = vkr::createUiTexture(p.frame.data(), p.frameWidth, p.frameHeight);
            p.textureWidth = p.frameWidth;
            p.textureHeight = p.frameHeight;
        }
    } else {
        if (p.glTexture == 0) {
            glGenTextures(1, &p.glTexture);
            glBindTexture(GL_TEXTURE_2D, p.glTexture);
            // OpenGL's default minifying filter expects mipmaps; none are made here, so the
            // texture would be incomplete without this.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        } else {
            glBindTexture(GL_TEXTURE_2D, p.glTexture);
        }
        // The rows are tightly packed. With an alignment of 8 left over from other code, a row 3
        // pixels wide (12 bytes) would be read as 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (p.frameWidth == p.textureWidth && p.frameHeight == p.textureHeight) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.frameWidth, p.frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.frame.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p.frameWidth, p.frameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.frame.data());
            p.textureWidth = p.frameWidth;
            p.textureHeight = p.frameHeight;
        }
    }
    // Frames that were replaced between two draws are skipped: the counter jumps to the newest
    // one.
    p.uploadedCounter = p.frameCounter;
}

}  // namespace

// Logging comes first and may throw; decodeVideoLoop then sets the flag itself.
void VideoPlayer::reportError(Impl& impl, const char* text) {
    logWarn("Video: " + std::string(text) + " (" + impl.path + ")");
    impl.failed = true;
}

namespace {

// Runs on the decoder thread; every return ends it. The text of the failure
// that ended it, or null when it was stopped.
const char* runDecoder(VideoPlayer::Impl& p, const std::string& file) {
    platform::VideoDecoder decoder;
    if (!decoder.open(file)) return platform::VideoDecoder::errorText(decoder.error());
    p.duration = decoder.duration();

    std::vector<uint8_t> buffer;
    Clock::time_point clockStart = Clock::now();
    // The lock is held at the top of every round, so each continue below must be reached with it
    // locked.
    std::unique_lock lock(p.mutex);
    for (;;) {
        if (p.paused || p.ended) {
            // A pause shifts the timeline, so playback goes on where it stopped.
            const Clock::time_point waitStart = Clock::now();
            p.condition.wait(lock, [&] { return p.stop || p.restart || !(p.paused || p.ended); });
            // Example: a pause of 3 s moves clockStart 3 s later, so a frame timed 4 s is due 7 s
            // after the original start.
            clockStart += Clock::now() - waitStart;
        }
        if (p.stop) return nullptr;
        // A restart also ends a pause, and the new clock start makes a frame with time 0 due at
        // once.
        if (p.restart) {
            p.paused = p.ended = p.restart = false;
            decoder.seekToStart();
            clockStart = Clock::now();
        }
        // Decoding runs unlocked so that draw() and togglePause() need not wait for it.
        lock.unlock();

        int64_t time = 0;
        const platform::VideoDecoder::Step step = decoder.next(time);
        if (step == platform::VideoDecoder::Step::Failed) return platform::VideoDecoder::errorText(decoder.error());
        lock.lock();
        if (step == platform::VideoDecoder::Step::End) {
            p.ended = true;  // the last frame stays on screen
            continue;
        }

        // Pause does not cut this wait short: a frame already waiting is shown when due.
        const Clock::time_point due = clockStart + std::chrono::microseconds(time / 10);
        // A time of 400000 (100 ns units) is 40000 µs, due 40 ms after clockStart. If that moment
        // has passed the wait ends at once, so late frames catch up.
        p.condition.wait_until(lock, due, [&] { return p.stop || p.restart; });
        if (p.stop) return nullptr;
        if (p.restart) continue;
        lock.unlock();

        int width = 0, height = 0;
        const bool converted = decoder.convert(buffer, width, height);
        lock.lock();
        // The picture on screen stays and the counter is not raised, so draw() uploads nothing for
        // this frame.
        if (!converted) continue;
        // The previous frame's buffer comes back for the next one.
        p.frame.swap(buffer);
        p.frameWidth = width;
        p.frameHeight = height;
        ++p.frameCounter;
        p.position = time;
    }
}

}  // namespace

void decodeVideoLoop(VideoPlayer::Impl& p, const std::string& file) {
    // Nothing may escape the thread (that would end the program): running out of
    // memory for a frame ends the decoder like any other decoding failure.
    const char* failure = nullptr;
    try {
        failure = runDecoder(p, file);
    } catch (const std::exception&) {
        failure = platform::VideoDecoder::errorText(platform::VideoDecoder::Error::DecodeFailed);
    }
    if (!failure) return;
    try {
        VideoPlayer::reportError(p, failure);
    } catch (const std::exception&) {
        p.failed = true;  // no memory even for the log line: the state still tells
    }
}

VideoPlayer::VideoPlayer() : impl_(std::make_unique<Impl>()) {}

// Destroying a joinable std::thread would end the program, and the texture must be freed while its
// renderer still exists.
VideoPlayer::~VideoPlayer() { stop(); }

void VideoPlayer::open(const std::string& path) {
    stop();
    impl_->path = path;
    impl_->state = path.empty() ? NoVideo : Waiting;
}

// Missing is final until the next open(); Pending is asked again by the next call. Once Playing,
// the last uploaded picture is drawn again when no newer one has come.
bool VideoPlayer::draw(ImDrawList* drawList, const ImVec2& topLeft, const ImVec2& bottomRight) {
    Impl& p = *impl_;
    if (p.state == Waiting) {
        std::string local;
        switch (assets::request(p.path, local)) {
            case assets::Code::Pending: return false;
            case assets::Code::Missing: p.state = NoVideo; return false;
            case assets::Code::Available:
                try {
                    p.decoder = std::thread(decodeVideoThread, &p, local);
                    p.state = Playing;
                } catch (...) {
                    // No thread to be had (the system's limit, no memory): nothing plays.
                    p.state = NoVideo;
                    try {
                        logWarn("Video: kein Decoder-Thread (" + p.path + ")");
                    } catch (...) {
                    }
                    return false;
                }
                break;
        }
    }
    if (p.state != Playing) return false;

    {
        std::lock_guard lock(p.mutex);
        if (p.frameCounter != p.uploadedCounter && !p.frame.empty()) uploadFrame(p);
    }

    const ImTextureID id = p.uiTexture ? vkr::uiTextureId(p.uiTexture)
                                       : reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(p.glTexture));
    if (!id || p.textureWidth <= 0 || p.textureHeight <= 0 || !drawList) return false;

    const float boxW = bottomRight.x - topLeft.x;
    const float boxH = bottomRight.y - topLeft.y;
    const auto w = static_cast<float>(p.textureWidth);
    const auto h = static_cast<float>(p.textureHeight);
    // The smaller ratio fits both sides. A 1920x1080 video in an 800x600 box gives min(0.556,
    // 0.417), so 800x450 is drawn, moved down by (600 - 450) / 2 = 75.
    const float s = std::min(boxH / h, boxW / w);
    const ImVec2 p0(topLeft.x + (boxW - w * s) / 2, topLeft.y + (boxH - h * s) / 2);
    drawList->AddImage(id, p0, ImVec2(p0.x + w * s, p0.y + h * s), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    return true;
}

void VideoPlayer::stop() {
    Impl& p = *impl_;
    {
        // Setting the flag under the mutex keeps the decoder from missing the wake-up between
        // testing its condition and going to sleep. The lock is released before the join, because
        // the decoder needs it to finish.
        std::lock_guard lock(p.mutex);
        p.stop = true;
    }
    p.condition.notify_all();
    if (p.decoder.joinable()) p.decoder.join();

    // No other thread is left, so the rest is reset unlocked. A stop flag left set would end the
    // next decoder at once.
    p.stop = p.paused = p.ended = p.restart = false;
    p.frame.clear();
    p.frame.shrink_to_fit();
    p.frameWidth = p.frameHeight = 0;
    p.frameCounter = p.uploadedCounter = 0;
    p.failed = false;
    p.duration = 0;
    p.position = 0;

    if (p.glTexture) {
        glDeleteTextures(1, &p.glTexture);
        p.glTexture = 0;
    }
    vkr::destroyUiTexture(p.uiTexture);
    p.uiTexture = nullptr;
    p.textureWidth = p.textureHeight = 0;
    p.state = None;
}

void VideoPlayer::togglePause() {
    Impl& p = *impl_;
    if (p.state != Playing) return;
    {
        std::lock_guard lock(p.mutex);
        // ended stays set until the decoder takes up the restart, so isPlaying() may still give
        // false right after this call.
        if (p.ended)
            p.restart = true;
        else
            p.paused = !p.paused;
    }
    p.condition.notify_all();
}

bool VideoPlayer::isPlaying() const {
    const Impl& p = *impl_;
    if (p.state != Playing || p.failed) return false;
    std::lock_guard lock(p.mutex);
    return !p.paused && !p.ended;
}

// Frame times may run past the stated length, hence the clamp.
float VideoPlayer::progress() const {
    const int64_t duration = impl_->duration;
    if (duration <= 0) return 0.0f;
    const double f = static_cast<double>(impl_->position) / static_cast<double>(duration);
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

// Uses the uploaded size, which needs no lock; 1920x1080 gives 0.5625.
float VideoPlayer::aspect() const {
    if (impl_->textureWidth < 1) return 0.0f;
    return static_cast<float>(impl_->textureHeight) / static_cast<float>(impl_->textureWidth);
}

VideoPlayer::State VideoPlayer::state() const { return static_cast<State>(impl_->state); }
