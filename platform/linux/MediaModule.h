#pragma once
// FFmpeg and SDL2 bring some 130 libraries with them: they live in a module of
// their own (libvlm_media.so, beside the executable) that the platform layer
// opens on the first sound or video, so the client starts without them. This is
// the table the module hands over; both sides are built from this tree.

#include "platform/AudioDecode.h"
#include "platform/AudioOut.h"
#include "platform/VideoDecode.h"

#include <cstdint>

namespace platform::media {

inline constexpr uint32_t kApiVersion = 1;
inline constexpr const char* kModuleName = "vlm_media";
inline constexpr const char* kEntryPoint = "vlm_media_api";

// A video decoder inside the module; only the module looks into it.
using VideoHandle = void*;

struct Api {
    uint32_t version;
    AudioDecodeResult (*decodeAudioFile)(const std::string& path, std::vector<uint8_t>& pcm, const DecodeStopCheck& stop);

    VoiceId (*audioPlay)(std::shared_ptr<const std::vector<uint8_t>> pcm, PackedVolume volume, bool loop);
    void (*audioSetVolume)(VoiceId voice, PackedVolume volume);
    bool (*audioPlaying)(VoiceId voice);
    void (*audioStop)(VoiceId voice);
    void (*audioStopAll)();
    int (*audioVoiceCount)();
    void (*audioClose)();

    VideoHandle (*videoCreate)();
    void (*videoDestroy)(VideoHandle video);
    bool (*videoOpen)(VideoHandle video, const std::string& path);
    int64_t (*videoDuration)(VideoHandle video);
    int (*videoWidth)(VideoHandle video);
    int (*videoHeight)(VideoHandle video);
    double (*videoPixelAspect)(VideoHandle video);
    VideoDecoder::Step (*videoNext)(VideoHandle video, int64_t& time);
    bool (*videoConvert)(VideoHandle video, std::vector<uint8_t>& rgba, int& width, int& height);
    bool (*videoSeekToStart)(VideoHandle video);
    VideoDecoder::Error (*videoError)(VideoHandle video);
    bool (*videoFrameTime)(int64_t timestamp, int64_t startTime, int timeBaseNum, int timeBaseDen, int64_t duration,
                           int64_t& time);
};

}  // namespace platform::media
