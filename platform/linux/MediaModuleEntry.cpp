// The media module's one exported symbol. Everything else in the module is
// hidden, so its FFmpeg and SDL2 implementations of the platform functions never
// meet the executable's forwarders of the same names (MediaLoader.cpp).
#include "platform/linux/MediaModule.h"

#include <exception>

namespace {

using platform::VideoDecoder;
using platform::media::VideoHandle;

VideoDecoder* video(VideoHandle handle) { return static_cast<VideoDecoder*>(handle); }

const platform::media::Api kApi{
    platform::media::kApiVersion,
    platform::decodeAudioFile,
    platform::audioPlay,
    platform::audioSetVolume,
    platform::audioPlaying,
    platform::audioStop,
    platform::audioStopAll,
    platform::audioVoiceCount,
    platform::audioClose,
    []() -> VideoHandle {
        try {
            return new VideoDecoder;
        } catch (const std::exception&) {
            return nullptr;
        }
    },
    [](VideoHandle v) { delete video(v); },
    [](VideoHandle v, const std::string& path) { return video(v)->open(path); },
    [](VideoHandle v) { return video(v)->duration(); },
    [](VideoHandle v) { return video(v)->width(); },
    [](VideoHandle v) { return video(v)->height(); },
    [](VideoHandle v) { return video(v)->pixelAspect(); },
    [](VideoHandle v, int64_t& time) { return video(v)->next(time); },
    [](VideoHandle v, std::vector<uint8_t>& rgba, int& width, int& height) { return video(v)->convert(rgba, width, height); },
    [](VideoHandle v) { return video(v)->seekToStart(); },
    [](VideoHandle v) { return video(v)->error(); },
    VideoDecoder::frameTime,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::media::Api* vlm_media_api() { return &kApi; }
