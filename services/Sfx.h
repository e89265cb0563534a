#pragma once
// Sound effects and one looping music track.
//
// Callers pass local file paths they got from assets::request once it answered
// Available. Files are decoded once into PCM clips cached by path for the life
// of the process; an unplayable path stays unplayable. Playing never blocks the
// caller: each effect decodes and plays on a thread of its own, the music on one
// thread of its own.
//
// playSound, setMuted, setSfxVolume, playMusic, stopMusic and shutdown belong to
// the main thread.

#include "platform/AudioOut.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sfx {

// The decoded sample layout, with the same fields as a PCM WAVEFORMATEX.
struct ClipFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;  // blockAlign * samplesPerSec
    uint16_t blockAlign = 0;      // bitsPerSample * channels / 8
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

struct Clip {
    std::vector<uint8_t> pcm;  // interleaved samples as decoded
    ClipFormat format;
};

// Effects playing (or decoding) at once beyond this are dropped.
inline constexpr int kMaxEffects = 16;

// Plays the clip once at the current effect volume; returns at once. Does nothing
// for an empty path, while muted, at an effect volume of 0.001 or below, or when
// kMaxEffects effects are already playing.
void playSound(const std::string& path);

void setMuted(bool muted);
bool muted();

// Effect volume 0..1 (clamped), read by every effect as it starts.
void setSfxVolume(float volume);
float sfxVolume();

// Starts, keeps or stops the looping music track. The same path again keeps it
// playing and only changes its volume; a volume of 0.001 or below or an empty
// path stops it.
void playMusic(const std::string& path, float volume);
// Stops the music track. A track still decoding its file is told to stop and
// finishes on its own, so this never waits for a decode.
void stopMusic();
float musicVolume();
std::string currentMusic();

// The cached clip for a path, decoding it on first use; empty when the path
// cannot be played. May block for the length of a decode.
std::shared_ptr<Clip> loadClip(const std::string& path);
// A new clip, or empty on any failure.
std::shared_ptr<Clip> decodeFile(const std::string& path);

// The wave API's volume word: volume clamped to 0..1 times 65535, truncated,
// in both the low (left) and high (right) word.
platform::PackedVolume packVolume(float volume);
void setWaveVolume(platform::VoiceId voice, float volume);

// Effect threads alive (decoding or playing).
int activeEffects();

// Stops every effect and the music, waits for their threads and closes the
// output. main calls it after the App is gone; later calls start afresh.
void shutdown();

// The thread bodies. A music thread has its own stop flag, so a new track can
// start while an old one is still winding down.
struct MusicControl;
void effectThread(std::string path, float volume);
void musicThread(std::string path, std::shared_ptr<MusicControl> control);

}  // namespace sfx
