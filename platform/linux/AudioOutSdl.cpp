/*
 * Mixes up to kMaxVoices PCM buffers into one SDL output device. audioPlay puts a voice into a
 * free slot of a fixed table; SDL's callback thread then runs mixInto, which sums the voices as
 * floats, writes clamped 16-bit samples and frees the slots of finished one-shot voices by itself.
 * The calls that take a voice id look it up through withVoice, so the id of an ended voice matches
 * nothing and the call does nothing.
 */
#include "platform/AudioOut.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace platform {
namespace {

struct Voice {
    VoiceId id = 0;
    std::shared_ptr<const std::vector<uint8_t>> pcm;
    // Whole stereo frames of 4 bytes each; audioPlay rounds down, so a 10-byte buffer gives 2.
    size_t frames = 0;
    size_t position = 0;  // in frames
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool loop = false;
};

// The device's state. The voice table is touched by the device's callback
// thread, so every change to it happens under SDL's device lock.
struct Output {
    std::mutex mutex;  // guards device and nextId; taken before the device lock
    SDL_AudioDeviceID device = 0;
    bool subsystemUp = false;
    // Counts up and is not reset by audioClose, so an old id cannot hit a newer voice in the same
    // slot.
    VoiceId nextId = 1;
    std::array<Voice, kMaxVoices> voices;
    std::array<float, 2 * 4096> mix{};
};

Output& output() {
    // Never destroyed: sound threads may still ask about their voice during exit.
    static Output* o = new Output;
    return *o;
}

// Reads the low 16 bits only, so callers shift the right channel down first. 0xFFFF gives exactly
// 1, 0x8000 about 0.5.
float gainOf(uint32_t word) { return static_cast<float>(word & 0xFFFFu) / 65535.0f; }

void mixInto(void* userdata, Uint8* stream, int len) {
    Output& o = *static_cast<Output*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t frames = static_cast<size_t>(len) / (2 * sizeof(int16_t));
    while (frames > 0) {
        // A request larger than the scratch buffer is mixed in pieces: 10000 frames go as 4096,
        // 4096 and 1808.
        const size_t chunk = std::min(frames, o.mix.size() / 2);
        std::fill_n(o.mix.begin(), chunk * 2, 0.0f);
        for (Voice& v : o.voices) {
            if (v.id == 0) continue;
            const auto* src = reinterpret_cast<const int16_t*>(v.pcm->data());
            size_t done = 0;
            while (done < chunk) {
                // A 100-frame loop at position 90 gives 10 frames, wraps to 0 and goes on within
                // the same chunk, hence no gap. This relies on audioPlay refusing empty buffers: a
                // loop of 0 frames would never advance done.
                if (v.position >= v.frames) {
                    if (!v.loop) break;
                    v.position = 0;
                }
                const size_t n = std::min(chunk - done, v.frames - v.position);
                const int16_t* s = src + v.position * 2;
                float* d = o.mix.data() + done * 2;
                for (size_t i = 0; i < n; ++i) {
                    d[2 * i] += static_cast<float>(s[2 * i]) * v.gainLeft;
                    d[2 * i + 1] += static_cast<float>(s[2 * i + 1]) * v.gainRight;
                }
                v.position += n;
                done += n;
            }
            if (!v.loop && v.position >= v.frames) v = Voice{};  // played out: frees the slot and the buffer
        }
        for (size_t i = 0; i < chunk * 2; ++i) {
            // Loud voices add up past 16 bits: 30000 + 30000 becomes 32767 here, where a bare cast
            // would be undefined.
            const float x = std::clamp(std::nearbyint(o.mix[i]), -32768.0f, 32767.0f);
            out[i] = static_cast<int16_t>(x);
        }
        out += chunk * 2;
        frames -= chunk;
    }
}

// The caller holds o.mutex. When the device fails to open, the subsystem is shut down again, so
// the next play retries from the start.
bool openLocked(Output& o) {
    if (o.device != 0) return true;
    if (!o.subsystemUp) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        o.subsystemUp = true;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = mixInto;
    want.userdata = &o;
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts if the hardware wants something else.
    o.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (o.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        o.subsystemUp = false;
        return false;
    }
    // SDL opens a device paused; the callback runs only from here on.
    SDL_PauseAudioDevice(o.device, 0);
    return true;
}

// Runs f on the voice with this id under the device lock; false when there is none.
template <typename F>
bool withVoice(VoiceId id, F&& f) {
    Output& o = output();
    std::lock_guard<std::mutex> lock(o.mutex);
    // Free slots carry id 0, so looking up 0 would wrongly match one of them.
    if (id == 0 || o.device == 0) return false;
    SDL_LockAudioDevice(o.device);
    bool found = false;
    for (Voice& v : o.voices) {
        if (v.id == id) {
            // f runs with both locks held: it must be short, as the callback waits, and must not
            // call another audio function, since the mutex is not recursive.
            f(v);
            found = true;
            break;
        }
    }
    SDL_UnlockAudioDevice(o.device);
    return found;
}

}  // namespace

VoiceId audioPlay(std::shared_ptr<const std::vector<uint8_t>> pcm, PackedVolume volume, bool loop) {
    const size_t frames = pcm ? pcm->size() / (2 * sizeof(int16_t)) : 0;
    if (frames == 0) return 0;
    Output& o = output();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (!openLocked(o)) return 0;
    VoiceId id = 0;
    SDL_LockAudioDevice(o.device);
    for (Voice& v : o.voices) {
        if (v.id != 0) continue;
        id = o.nextId++;
        // The values follow the order of Voice's fields; reordering those means changing this line
        // too.
        v = Voice{id, std::move(pcm), frames, 0, gainOf(volume), gainOf(volume >> 16), loop};
        break;
    }
    SDL_UnlockAudioDevice(o.device);
    return id;
}

void audioSetVolume(VoiceId voice, PackedVolume volume) {
    withVoice(voice, [volume](Voice& v) {
        v.gainLeft = gainOf(volume);
        v.gainRight = gainOf(volume >> 16);
    });
}

bool audioPlaying(VoiceId voice) {
    return withVoice(voice, [](Voice&) {});
}

void audioStop(VoiceId voice) {
    // The buffer is released outside the device lock.
    std::shared_ptr<const std::vector<uint8_t>> released;
    withVoice(voice, [&released](Voice& v) {
        released = std::move(v.pcm);
        v = Voice{};
    });
}

void audioStopAll() {
    Output& o = output();
    // Declared before the lock guard, so it is destroyed after it: the buffers are let go with
    // neither lock held.
    std::array<Voice, kMaxVoices> released;
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.device == 0) return;
    SDL_LockAudioDevice(o.device);
    std::swap(released, o.voices);
    SDL_UnlockAudioDevice(o.device);
}

int audioVoiceCount() {
    Output& o = output();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.device == 0) return 0;
    SDL_LockAudioDevice(o.device);
    const auto n = std::count_if(o.voices.begin(), o.voices.end(), [](const Voice& v) { return v.id != 0; });
    SDL_UnlockAudioDevice(o.device);
    return static_cast<int>(n);
}

void audioClose() {
    Output& o = output();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.device != 0) {
        SDL_CloseAudioDevice(o.device);  // joins the callback thread
        o.device = 0;
        // Needs no device lock, because the callback no longer runs once the device is closed.
        o.voices = {};
    }
    if (o.subsystemUp) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        o.subsystemUp = false;
    }
}

}  // namespace platform
