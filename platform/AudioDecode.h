#pragma once
// Decoding a whole sound file (any format FFmpeg reads) into interleaved
// 16-bit PCM at 44100 Hz, stereo.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Every decode gives this layout, whatever the file holds.
inline constexpr int kPcmSampleRate = 44100;
inline constexpr int kPcmChannels = 2;
inline constexpr int kPcmBitsPerSample = 16;

enum class AudioDecodeStatus {
    Ok,
    Cancelled,       // the caller's stop check asked to stop; not a fault of the file
    OpenFailed,      // missing, unreadable or not a media file
    NoAudioStream,   // a media file without sound
    DecoderFailed,   // no decoder for the stream, or it could not be opened
    ConvertFailed,   // the resampler could not be set up or failed
    NoSamples,       // the stream gave no audio data
};

struct AudioDecodeResult {
    AudioDecodeStatus status = AudioDecodeStatus::OpenFailed;
    std::string detail;  // the library's own message, for diagnostics only
};

// Asked between packets; true stops the decode with Cancelled.
using DecodeStopCheck = std::function<bool()>;

// Replaces pcm with the file's samples. On any status but Ok, pcm is empty.
AudioDecodeResult decodeAudioFile(const std::string& path, std::vector<uint8_t>& pcm,
                                  const DecodeStopCheck& stop = {});

}  // namespace platform
