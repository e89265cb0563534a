#pragma once
// Decoding a whole sound file (any format FFmpeg reads) into interleaved
// 16-bit PCM at 44100 Hz, stereo.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Every decode gives this layout, whatever the file holds.
inline constexpr int kPcmSampleRate = 44100;
inline constexpr int kPcmChannels = 2;
inline constexpr int kPcmBitsPerSample = 16;

// Most PCM one decode may give: 10 minutes (about 106 MB). Decoded clips stay in
// memory for the life of the process and the longest sound the client plays is
// a looping music track of a few minutes, so anything longer is no sound of this
// game but a damaged or hostile file (a tiny sample rate or a lying length
// field can blow a small file up to gigabytes).
inline constexpr size_t kMaxPcmBytes = size_t{10} * 60 * kPcmSampleRate * kPcmChannels * (kPcmBitsPerSample / 8);

enum class AudioDecodeStatus {
    Ok,
    Cancelled,       // the caller's stop check asked to stop; not a fault of the file
    OpenFailed,      // missing, unreadable or not a media file
    NoAudioStream,   // a media file without sound
    DecoderFailed,   // no decoder for the stream, or it could not be opened
    ConvertFailed,   // the resampler could not be set up or failed
    NoSamples,       // the stream gave no audio data
    TooLong,         // it decodes to more than kMaxPcmBytes
    NoMemory,        // memory ran out while decoding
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
