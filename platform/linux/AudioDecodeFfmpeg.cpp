#include "platform/AudioDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace platform {
namespace {

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string avText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

constexpr int kFrameBytes = kPcmChannels * kPcmBitsPerSample / 8;
// The most a file's claimed length may reserve; longer files grow as they decode.
constexpr double kReserveSeconds = 180.0;

class Decoder {
public:
    Decoder(std::vector<uint8_t>& pcm) : pcm_(pcm) {}
    ~Decoder() { av_channel_layout_uninit(&inLayout_); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    AudioDecodeResult run(const std::string& path, const DecodeStopCheck& stop) {
        AVFormatContext* rawFormat = nullptr;
        // Always a local file: a path that looks like "http:..." or "concat:..." must not reach another protocol.
        const std::string url = "file:" + path;
        int err = avformat_open_input(&rawFormat, url.c_str(), nullptr, nullptr);
        if (err < 0) return fail(AudioDecodeStatus::OpenFailed, err);
        format_.reset(rawFormat);
        if ((err = avformat_find_stream_info(format_.get(), nullptr)) < 0) return fail(AudioDecodeStatus::OpenFailed, err);

        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ == AVERROR_STREAM_NOT_FOUND) return fail(AudioDecodeStatus::NoAudioStream, stream_);
        if (stream_ < 0 || !codec) return fail(AudioDecodeStatus::DecoderFailed, stream_ < 0 ? stream_ : AVERROR_DECODER_NOT_FOUND);

        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) return fail(AudioDecodeStatus::DecoderFailed, AVERROR(ENOMEM));
        const AVStream* st = format_->streams[stream_];
        if ((err = avcodec_parameters_to_context(codec_.get(), st->codecpar)) < 0) return fail(AudioDecodeStatus::DecoderFailed, err);
        if ((err = avcodec_open2(codec_.get(), codec, nullptr)) < 0) return fail(AudioDecodeStatus::DecoderFailed, err);

        // Room up front for the length the file claims, but never more than a few
        // minutes: the claim is only a header field and may be anything.
        if (format_->duration > 0) {
            const double seconds = std::min(static_cast<double>(format_->duration) / AV_TIME_BASE, kReserveSeconds) + 1.0;
            pcm_.reserve(static_cast<size_t>(seconds * kPcmSampleRate) * kFrameBytes);
        }

        frame_.reset(av_frame_alloc());
        std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
        if (!frame_ || !packet) return fail(AudioDecodeStatus::DecoderFailed, AVERROR(ENOMEM));

        // A read error mid-file ends the stream like its end does: what was decoded stays.
        while (av_read_frame(format_.get(), packet.get()) >= 0) {
            if (stop && stop()) {
                av_packet_unref(packet.get());
                return cancelled();
            }
            if (packet->stream_index == stream_) {
                err = avcodec_send_packet(codec_.get(), packet.get());
                av_packet_unref(packet.get());
                // A damaged packet is skipped; the decoder resynchronises on the next one.
                if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_INVALIDDATA) break;
                if (!drainFrames()) return convertFailed();
            } else {
                av_packet_unref(packet.get());
            }
        }
        avcodec_send_packet(codec_.get(), nullptr);
        if (!drainFrames()) return convertFailed();
        if (swr_ && !flushResampler()) return convertFailed();

        if (pcm_.empty()) return fail(AudioDecodeStatus::NoSamples, AVERROR_EOF);
        return {AudioDecodeStatus::Ok, {}};
    }

private:
    // Every failure gives the memory back: nothing half-decoded is kept.
    AudioDecodeResult fail(AudioDecodeStatus status, std::string detail) {
        pcm_.clear();
        pcm_.shrink_to_fit();
        return {status, std::move(detail)};
    }
    AudioDecodeResult fail(AudioDecodeStatus status, int err) { return fail(status, avText(err)); }
    AudioDecodeResult convertFailed() {
        if (tooLong_) return fail(AudioDecodeStatus::TooLong, "more than " + std::to_string(kMaxPcmBytes) + " bytes of PCM");
        return fail(AudioDecodeStatus::ConvertFailed, convertError_);
    }
    AudioDecodeResult cancelled() { return fail(AudioDecodeStatus::Cancelled, std::string()); }

    // The layout a frame's samples are in; an unspecified one is the usual layout of its channel count.
    static void frameLayout(const AVFrame* f, AVChannelLayout& out) {
        if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_copy(&out, &f->ch_layout);
        } else {
            av_channel_layout_default(&out, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 2);
        }
    }

    // Whether the resampler was set up for frames of this format, rate and layout.
    bool resamplerFits(const AVFrame* f) const {
        if (!swr_ || f->format != inFormat_ || f->sample_rate != inRate_) return false;
        AVChannelLayout layout{};
        frameLayout(f, layout);
        const bool same = av_channel_layout_compare(&layout, &inLayout_) == 0;
        av_channel_layout_uninit(&layout);
        return same;
    }

    // Built from the first frame (some containers only tell the layout once
    // decoding starts) and again whenever a frame comes in another format, rate
    // or layout: a stream may change midway, and the old set-up would read the
    // new samples wrongly, past the end of their buffers.
    bool setUpResampler(const AVFrame* f) {
        if (swr_) {
            if (!flushResampler()) return false;
            swr_.reset();
        }
        AVChannelLayout inLayout{};
        frameLayout(f, inLayout);
        SwrContext* raw = nullptr;
        AVChannelLayout outLayout = AV_CHANNEL_LAYOUT_STEREO;
        int err = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, kPcmSampleRate, &inLayout,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout_);
        av_channel_layout_copy(&inLayout_, &inLayout);
        av_channel_layout_uninit(&inLayout);
        if (err < 0) {
            convertError_ = err;
            return false;
        }
        swr_.reset(raw);
        if ((err = swr_init(swr_.get())) < 0) {
            swr_.reset();
            convertError_ = err;
            return false;
        }
        inRate_ = f->sample_rate;
        inFormat_ = f->format;
        return true;
    }

    // Appends what the resampler gives for these input samples. The output room
    // never goes past the limit by more than one frame, so a file that would
    // blow up is caught before the memory is spent.
    bool convert(const uint8_t** in, int inSamples) {
        const int64_t delay = swr_get_delay(swr_.get(), inRate_);
        const int64_t wanted = av_rescale_rnd(delay + inSamples, kPcmSampleRate, inRate_, AV_ROUND_UP) + 32;
        const size_t old = pcm_.size();
        const auto allowed = static_cast<int64_t>((kMaxPcmBytes - old) / kFrameBytes);
        const int outMax = static_cast<int>(std::min({wanted, allowed + 1, int64_t{INT32_MAX}}));
        const size_t need = old + static_cast<size_t>(outMax) * kFrameBytes;
        // Grow by doubling as usual, but never beyond the limit.
        if (need > pcm_.capacity()) pcm_.reserve(std::min(std::max(need, pcm_.capacity() * 2), kMaxPcmBytes + kFrameBytes));
        pcm_.resize(need);
        uint8_t* out = pcm_.data() + old;
        const int got = swr_convert(swr_.get(), &out, outMax, in, inSamples);
        if (got < 0) {
            pcm_.resize(old);
            convertError_ = got;
            return false;
        }
        if (got > allowed) {
            tooLong_ = true;
            return false;
        }
        pcm_.resize(old + static_cast<size_t>(got) * kFrameBytes);
        return true;
    }

    bool flushResampler() {
        for (int guard = 0; guard < 64; ++guard) {
            const size_t before = pcm_.size();
            if (!convert(nullptr, 0)) return false;
            if (pcm_.size() == before) break;
        }
        return true;
    }

    bool drainFrames() {
        for (;;) {
            const int err = avcodec_receive_frame(codec_.get(), frame_.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
            if (err < 0) return true;  // a broken frame: skip it like the packet before
            if (frame_->nb_samples > 0 && frame_->sample_rate > 0) {
                if (!resamplerFits(frame_.get()) && !setUpResampler(frame_.get())) return false;
                if (!convert(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples)) return false;
            }
            av_frame_unref(frame_.get());
        }
    }

    std::vector<uint8_t>& pcm_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwrContext, SwrCloser> swr_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    int stream_ = -1;
    int inRate_ = kPcmSampleRate;
    int inFormat_ = -1;
    AVChannelLayout inLayout_{};
    int convertError_ = AVERROR_UNKNOWN;
    bool tooLong_ = false;
};

}  // namespace

AudioDecodeResult decodeAudioFile(const std::string& path, std::vector<uint8_t>& pcm, const DecodeStopCheck& stop) {
    // The library's warnings (e.g. on every gapless MP3) would flood standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    });
    pcm.clear();
    // Nothing thrown may leave here: decodes run on sound threads with no one to catch it.
    try {
        Decoder decoder(pcm);
        return decoder.run(path, stop);
    } catch (const std::exception& e) {
        pcm.clear();
        pcm.shrink_to_fit();
        if (dynamic_cast<const std::bad_alloc*>(&e)) return {AudioDecodeStatus::NoMemory, "out of memory"};
        return {AudioDecodeStatus::DecoderFailed, e.what()};
    }
}

}  // namespace platform
