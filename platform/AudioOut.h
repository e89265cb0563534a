#pragma once
// The process's one sound output: 44100 Hz, 16-bit, stereo. Every playing
// sound is a voice mixed into it with its own volume; a looping voice repeats
// its buffer without a gap until stopped. All functions are thread-safe.
//
// The device opens on the first play and stays open (writing silence when
// nothing plays) until audioClose.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

using VoiceId = uint64_t;  // 0: no voice

inline constexpr int kMaxVoices = 32;

// Volume as the Windows wave API packs it: left channel in the low word,
// right channel in the high word, 0..0xFFFF each.
using PackedVolume = uint32_t;

// Starts a voice over interleaved s16 stereo 44100 Hz samples (the buffer is
// kept alive while it plays). 0 when the device cannot be opened, the buffer is
// empty, or kMaxVoices voices already play.
VoiceId audioPlay(std::shared_ptr<const std::vector<uint8_t>> pcm, PackedVolume volume, bool loop);
void audioSetVolume(VoiceId voice, PackedVolume volume);
// False once a one-shot voice has played to its end or any voice was stopped.
bool audioPlaying(VoiceId voice);
void audioStop(VoiceId voice);
void audioStopAll();
int audioVoiceCount();
// Stops every voice and closes the device (and the audio subsystem); the next
// play opens it again, reading the driver settings from the environment anew.
void audioClose();

}  // namespace platform
