#include "services/Sfx.h"

#include "config/Log.h"
#include "platform/AudioDecode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace sfx {

struct MusicControl {
    enum Phase : int { Loading, Playing, Done };
    std::atomic<bool> stop{false};
    std::atomic<int> phase{Loading};
    std::atomic<platform::VoiceId> voice{0};
    std::mutex mutex;
    std::condition_variable wake;

    void requestStop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
    }
};

namespace {

using namespace std::chrono_literals;

constexpr auto kEffectPoll = 12ms;
constexpr auto kMusicVolumePeriod = 40ms;

struct MusicSlot {
    std::thread thread;
    std::shared_ptr<MusicControl> control;
};

struct State {
    std::mutex cacheMutex;
    std::unordered_map<std::string, std::shared_ptr<Clip>> cache;

    std::atomic<bool> muted{false};
    std::atomic<float> effectVolume{1.0f};
    std::atomic<float> musicVolume{0.0f};
    // Set while shutdown runs: decodes give up, effects end, nothing new starts.
    std::atomic<bool> closing{false};

    std::mutex effectsMutex;
    std::condition_variable effectsDone;
    int effects = 0;

    // Main thread only.
    MusicSlot music;
    std::string track;
    std::vector<MusicSlot> retired;  // stopped tracks whose thread may still be finishing a decode
};

State& state() {
    // Never destroyed: a sound thread must not meet a destroyed cache at exit.
    static State* s = new State;
    return *s;
}

std::shared_ptr<Clip> decode(const std::string& path, const platform::DecodeStopCheck& stop, bool& cancelled) {
    cancelled = false;
    std::shared_ptr<Clip> clip;
    platform::AudioDecodeResult r;
    try {
        clip = std::make_shared<Clip>();
        r = platform::decodeAudioFile(path, clip->pcm, stop);
    } catch (const std::exception&) {
        return nullptr;  // out of memory for the clip itself: unplayable like any other failure
    }
    if (r.status == platform::AudioDecodeStatus::Cancelled) {
        cancelled = true;
        return nullptr;
    }
    if (r.status != platform::AudioDecodeStatus::Ok || clip->pcm.empty()) return nullptr;
    ClipFormat& f = clip->format;
    f.formatTag = 1;
    f.channels = platform::kPcmChannels;
    f.samplesPerSec = platform::kPcmSampleRate;
    f.bitsPerSample = platform::kPcmBitsPerSample;
    f.blockAlign = static_cast<uint16_t>(f.bitsPerSample * f.channels / 8);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    f.extraSize = 0;
    return clip;
}

// loadClip with a way out: a cancelled decode stores nothing and reports nothing,
// so the path is decoded again next time.
std::shared_ptr<Clip> loadClip(const std::string& path, const platform::DecodeStopCheck& stop) {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.cacheMutex);
        if (auto it = s.cache.find(path); it != s.cache.end()) return it->second;
    }
    bool cancelled = false;
    std::shared_ptr<Clip> clip = decode(path, stop, cancelled);
    if (cancelled) return nullptr;
    std::lock_guard<std::mutex> lock(s.cacheMutex);
    const bool failed = !clip;
    const auto [it, stored] = s.cache.try_emplace(path, std::move(clip));
    // Only the decode that stored the entry reports, so a path racing on several threads is reported once.
    if (failed && stored) logWarn("Ton nicht spielbar: " + path);
    return it->second;
}

std::shared_ptr<const std::vector<uint8_t>> pcmOf(const std::shared_ptr<Clip>& clip) {
    return {clip, &clip->pcm};  // keeps the whole clip alive while the voice plays
}

void releaseEffect() {
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.effectsMutex);
        --s.effects;
    }
    s.effectsDone.notify_all();
}

void joinAll(std::vector<MusicSlot>& slots, bool onlyDone) {
    for (auto it = slots.begin(); it != slots.end();) {
        if (onlyDone && it->control->phase != MusicControl::Done) {
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        it = slots.erase(it);
    }
}

}  // namespace

platform::PackedVolume packVolume(float volume) {
    const auto n = static_cast<uint32_t>(std::clamp(volume, 0.0f, 1.0f) * 65535.0f);
    return n | (n << 16);
}

void setWaveVolume(platform::VoiceId voice, float volume) { platform::audioSetVolume(voice, packVolume(volume)); }

std::shared_ptr<Clip> decodeFile(const std::string& path) {
    bool cancelled = false;
    return decode(path, {}, cancelled);
}

std::shared_ptr<Clip> loadClip(const std::string& path) { return loadClip(path, {}); }

void setMuted(bool on) { state().muted = on; }
bool muted() { return state().muted; }

void setSfxVolume(float volume) { state().effectVolume = std::clamp(volume, 0.0f, 1.0f); }
float sfxVolume() { return state().effectVolume; }
float musicVolume() { return state().musicVolume; }
std::string currentMusic() { return state().track; }

int activeEffects() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.effectsMutex);
    return s.effects;
}

void effectThread(std::string path, float volume) {
    State& s = state();
    const std::shared_ptr<Clip> clip = loadClip(path, [&s] { return s.closing.load(); });
    if (!clip || clip->pcm.empty() || !(volume > 0.001f) || s.closing) return;
    // A device that cannot be opened leaves the effect silent.
    const platform::VoiceId voice = platform::audioPlay(pcmOf(clip), packVolume(volume), false);
    if (voice == 0) return;
    while (platform::audioPlaying(voice)) {
        if (s.closing) {
            platform::audioStop(voice);
            break;
        }
        std::this_thread::sleep_for(kEffectPoll);
    }
}

void playSound(const std::string& path) {
    State& s = state();
    if (path.empty() || s.muted) return;
    const float volume = s.effectVolume;
    if (!(volume > 0.001f) || s.closing) return;
    {
        std::lock_guard<std::mutex> lock(s.effectsMutex);
        if (s.effects >= kMaxEffects) return;
        ++s.effects;
    }
    try {
        std::thread([path, volume] {
            // Nothing may escape a detached thread: it would end the program.
            try {
                effectThread(path, volume);
            } catch (const std::exception&) {
            }
            releaseEffect();
        }).detach();
    } catch (const std::system_error&) {
        releaseEffect();
    }
}

void musicThread(std::string path, std::shared_ptr<MusicControl> control) {
    State& s = state();
    MusicControl& c = *control;
    struct Finish {
        MusicControl& c;
        ~Finish() { c.phase = MusicControl::Done; }
    } finish{c};

    // A failure in here ends the track silently; the caller never hears of it.
    try {
        const auto stopped = [&] { return c.stop.load() || s.closing.load(); };
        const std::shared_ptr<Clip> clip = loadClip(path, stopped);
        if (!clip || clip->pcm.empty() || stopped()) return;

        const auto currentVolume = [&] { return s.muted ? 0.0f : s.musicVolume.load(); };
        const platform::VoiceId voice = platform::audioPlay(pcmOf(clip), packVolume(currentVolume()), true);
        if (voice == 0) return;
        c.voice = voice;
        c.phase = MusicControl::Playing;

        std::unique_lock<std::mutex> lock(c.mutex);
        while (!c.stop && !s.closing) {
            setWaveVolume(voice, currentVolume());
            c.wake.wait_for(lock, kMusicVolumePeriod, [&] { return c.stop.load(); });
        }
        lock.unlock();
        platform::audioStop(voice);
    } catch (const std::exception&) {
        if (const platform::VoiceId v = c.voice) platform::audioStop(v);
    }
}

void stopMusic() {
    State& s = state();
    if (s.music.control) {
        MusicControl& c = *s.music.control;
        c.requestStop();
        // Silences the track now even if its thread is slow to wake.
        if (const platform::VoiceId v = c.voice) platform::audioStop(v);
        if (c.phase == MusicControl::Loading) {
            s.retired.push_back(std::move(s.music));  // still decoding: it ends after its current chunk
        } else if (s.music.thread.joinable()) {
            s.music.thread.join();
        }
        s.music = MusicSlot{};
    }
    joinAll(s.retired, true);
    s.track.clear();
}

void playMusic(const std::string& path, float volume) {
    State& s = state();
    volume = std::clamp(volume, 0.0f, 1.0f);
    s.musicVolume = volume;
    if (!(volume > 0.001f) || path.empty()) {
        stopMusic();
        return;
    }
    // A track that ended early (unplayable file, no device) is not retried until
    // another path or a stop comes.
    if (path == s.track && s.music.thread.joinable()) return;
    stopMusic();
    if (s.closing) return;
    auto control = std::make_shared<MusicControl>();
    try {
        s.music.thread = std::thread(musicThread, path, control);
    } catch (const std::system_error&) {
        return;  // no thread: silent, and the next call tries again
    }
    s.music.control = std::move(control);
    s.track = path;
}

void shutdown() {
    State& s = state();
    s.closing = true;
    stopMusic();
    joinAll(s.retired, false);
    platform::audioStopAll();
    {
        std::unique_lock<std::mutex> lock(s.effectsMutex);
        s.effectsDone.wait(lock, [&] { return s.effects == 0; });
    }
    platform::audioClose();
    s.closing = false;
}

}  // namespace sfx
