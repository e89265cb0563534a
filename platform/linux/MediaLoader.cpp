// The platform's sound and video functions as the executable sees them: each
// forwards to the media module (MediaModule.h), opened by absolute path from
// the executable's folder on the first call. Without the module nothing plays:
// decodes fail as unreadable files, voices do not start, videos do not open.
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "platform/linux/MediaModule.h"

#include <atomic>
#include <utility>
#include <string>

namespace platform {
namespace {

struct Module {
    DynamicLibrary library;
    const media::Api* api = nullptr;
    std::string error;
};

Module& loadedModule() {
    // Opened once and kept for the life of the process: voices and decoders
    // hold code and threads of the module.
    static Module* module = [] {
        auto* m = new Module;
        const std::string dir = executableDir();
        if (dir.empty()) {
            m->error = "Programmordner unbekannt";
            return m;
        }
        const std::string path = dir + "/" + nativeLibraryFileName(media::kModuleName);
        if (!m->library.open(path)) {
            m->error = m->library.error();
            return m;
        }
        using Entry = const media::Api* (*)();
        const auto entry = m->library.function<Entry>(media::kEntryPoint);
        const media::Api* api = entry ? entry() : nullptr;
        if (!api || api->version != media::kApiVersion) m->error = path + ": falsche Version";
        else m->api = api;
        return m;
    }();
    return *module;
}

std::atomic<bool> attempted{false};

const media::Api* api() {
    attempted = true;
    return loadedModule().api;
}

// The calls that only end sound never open the module: before it was opened, nothing plays.
const media::Api* apiIfOpened() { return attempted ? api() : nullptr; }

}  // namespace

// [SECTION] Sound decoding

AudioDecodeResult decodeAudioFile(const std::string& path, std::vector<uint8_t>& pcm, const DecodeStopCheck& stop) {
    pcm.clear();
    if (const media::Api* a = api()) return a->decodeAudioFile(path, pcm, stop);
    return {AudioDecodeStatus::OpenFailed, "Medienmodul fehlt: " + loadedModule().error};
}

// [SECTION] Sound output

VoiceId audioPlay(std::shared_ptr<const std::vector<uint8_t>> pcm, PackedVolume volume, bool loop) {
    const media::Api* a = api();
    return a ? a->audioPlay(std::move(pcm), volume, loop) : 0;
}

void audioSetVolume(VoiceId voice, PackedVolume volume) {
    if (const media::Api* a = api()) a->audioSetVolume(voice, volume);
}

bool audioPlaying(VoiceId voice) {
    const media::Api* a = api();
    return a && a->audioPlaying(voice);
}

void audioStop(VoiceId voice) {
    if (const media::Api* a = api()) a->audioStop(voice);
}

void audioStopAll() {
    if (const media::Api* a = apiIfOpened()) a->audioStopAll();
}

int audioVoiceCount() {
    const media::Api* a = apiIfOpened();
    return a ? a->audioVoiceCount() : 0;
}

void audioClose() {
    if (const media::Api* a = apiIfOpened()) a->audioClose();
}

// [SECTION] Video decoding

struct VideoDecoder::Impl {
    media::VideoHandle video = nullptr;
    Error error = Error::None;
};

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {
    if (const media::Api* a = api()) impl_->video = a->videoCreate();
}

VideoDecoder::~VideoDecoder() {
    if (impl_->video) api()->videoDestroy(impl_->video);
}

bool VideoDecoder::open(const std::string& path) {
    if (!impl_->video) {
        impl_->error = Error::NoDecoder;
        return false;
    }
    return api()->videoOpen(impl_->video, path);
}

int64_t VideoDecoder::duration() const { return impl_->video ? api()->videoDuration(impl_->video) : 0; }
int VideoDecoder::width() const { return impl_->video ? api()->videoWidth(impl_->video) : 0; }
int VideoDecoder::height() const { return impl_->video ? api()->videoHeight(impl_->video) : 0; }
double VideoDecoder::pixelAspect() const { return impl_->video ? api()->videoPixelAspect(impl_->video) : 1.0; }

VideoDecoder::Step VideoDecoder::next(int64_t& time) {
    if (!impl_->video) {
        impl_->error = Error::NoDecoder;
        return Step::Failed;
    }
    return api()->videoNext(impl_->video, time);
}

bool VideoDecoder::convert(std::vector<uint8_t>& rgba, int& width, int& height) {
    return impl_->video && api()->videoConvert(impl_->video, rgba, width, height);
}

bool VideoDecoder::seekToStart() { return impl_->video && api()->videoSeekToStart(impl_->video); }

VideoDecoder::Error VideoDecoder::error() const { return impl_->video ? api()->videoError(impl_->video) : impl_->error; }

bool VideoDecoder::frameTime(int64_t timestamp, int64_t startTime, int timeBaseNum, int timeBaseDen, int64_t duration,
                             int64_t& time) {
    const media::Api* a = api();
    return a && a->videoFrameTime(timestamp, startTime, timeBaseNum, timeBaseDen, duration, time);
}

const char* VideoDecoder::errorText(Error error) {
    switch (error) {
        case Error::None: return "";
        case Error::Unreadable: return "Datei nicht lesbar";
        case Error::NoDecoder: return "kein RGB32-Decoder";
        case Error::BadFormat: return "unbekanntes Bildformat";
        case Error::FormatChanged: return "Formatwechsel";
        case Error::DecodeFailed: return "Dekodierfehler";
    }
    return "";
}

}  // namespace platform
