// Video decoding through FFmpeg: libavformat demuxes, libavcodec decodes on a
// single thread, libswscale converts to RGBA (alpha always 255).
#include "platform/VideoDecode.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

constexpr AVRational hundredNs{1, 10'000'000};

bool convertible(int format) {
    return format >= 0 && sws_isSupportedInput(static_cast<AVPixelFormat>(format)) > 0;
}

// Frame sizes are bounded like decoded pictures: a header may claim anything.
bool sizeAllowed(int width, int height) {
    return width >= 1 && height >= 1 && width <= VideoDecoder::kMaxSide && height <= VideoDecoder::kMaxSide &&
           static_cast<int64_t>(width) * height <= VideoDecoder::kMaxPixels;
}

}  // namespace

struct VideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startTime = 0;
    int64_t duration = 0;
    int width = 0;
    int height = 0;
    double pixelAspect = 1.0;
    bool haveFrame = false;
    bool draining = false;
    int64_t lastTime = 0;
    // What the converter was last set up for, so colour details are set only on a change.
    int frameWidth = 0;
    int frameHeight = 0;
    int frameFormat = -1;
    int colorspace = -1;
    int range = -1;
    SwsContext* detailsFor = nullptr;
    std::vector<uint8_t> scratch;
    Error error = Error::None;

    ~Impl() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool fail(Error e) {
        error = e;
        return false;
    }
};

bool VideoDecoder::frameTime(int64_t timestamp, int64_t startTime, int timeBaseNum, int timeBaseDen, int64_t duration,
                             int64_t& time) {
    if (timeBaseNum <= 0 || timeBaseDen <= 0) return false;
    int64_t relative = 0;
    if (__builtin_sub_overflow(timestamp, startTime, &relative)) return false;
    // av_rescale_q gives INT64_MIN when the result does not fit.
    const int64_t t = av_rescale_q(relative, AVRational{timeBaseNum, timeBaseDen}, hundredNs);
    if (t == INT64_MIN) return false;
    // Later than any clip runs: the player would wait for it until then.
    if (t > kMaxFrameTime || (duration > 0 && t > duration + kFrameTimeSlack)) return false;
    time = t < 0 ? 0 : t;
    return true;
}

VideoDecoder::VideoDecoder() : impl_(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(const std::string& path) {
    impl_ = std::make_unique<Impl>();
    Impl& d = *impl_;
    // Always a local file: a path that looks like "http:..." or "concat:..." must not reach
    // another protocol, and neither may a playlist inside the file.
    const std::string url = "file:" + path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&d.format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return d.fail(Error::Unreadable);
    if (avformat_find_stream_info(d.format, nullptr) < 0) return d.fail(Error::Unreadable);

    // The first real video stream; cover pictures are video streams too but hold one still.
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        const AVStream* s = d.format->streams[i];
        if (d.stream < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            d.stream = static_cast<int>(i);
        else
            d.format->streams[i]->discard = AVDISCARD_ALL;
    }
    if (d.stream < 0) return d.fail(Error::NoDecoder);
    AVStream* s = d.format->streams[d.stream];

    const AVCodec* decoder = avcodec_find_decoder(s->codecpar->codec_id);
    if (!decoder) return d.fail(Error::NoDecoder);
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, s->codecpar) < 0) return d.fail(Error::NoDecoder);
    d.codec->thread_count = 1;
    d.codec->pkt_timebase = s->time_base;
    if (avcodec_open2(d.codec, decoder, nullptr) < 0) return d.fail(Error::NoDecoder);
    // The pixel format may stay open until the first frame; when known it must be convertible.
    if (d.codec->pix_fmt != AV_PIX_FMT_NONE && !convertible(d.codec->pix_fmt)) return d.fail(Error::NoDecoder);

    d.width = d.codec->width;
    d.height = d.codec->height;
    if (!sizeAllowed(d.width, d.height)) return d.fail(Error::BadFormat);

    const AVRational sar = av_guess_sample_aspect_ratio(d.format, s, nullptr);
    if (sar.num > 0 && sar.den > 0) d.pixelAspect = av_q2d(sar);
    d.timeBase = s->time_base;
    d.startTime = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        // AV_TIME_BASE_Q itself is a C compound literal.
        d.duration = av_rescale_q(d.format->duration, AVRational{1, AV_TIME_BASE}, hundredNs);
    else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        d.duration = av_rescale_q(s->duration, s->time_base, hundredNs);

    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame) return d.fail(Error::NoDecoder);
    return true;
}

int64_t VideoDecoder::duration() const { return impl_->duration; }
int VideoDecoder::width() const { return impl_->width; }
int VideoDecoder::height() const { return impl_->height; }
double VideoDecoder::pixelAspect() const { return impl_->pixelAspect; }
VideoDecoder::Error VideoDecoder::error() const { return impl_->error; }

VideoDecoder::Step VideoDecoder::next(int64_t& time) {
    Impl& d = *impl_;
    if (!d.codec || d.error != Error::None) return Step::Failed;
    d.haveFrame = false;
    for (;;) {
        const int got = avcodec_receive_frame(d.codec, d.frame);
        if (got == 0) break;
        if (got == AVERROR_EOF) return Step::End;
        if (got != AVERROR(EAGAIN)) {
            d.fail(Error::DecodeFailed);
            return Step::Failed;
        }
        if (d.draining) return Step::End;

        const int read = av_read_frame(d.format, d.packet);
        if (read == AVERROR_EOF || (read < 0 && d.format->pb && avio_feof(d.format->pb))) {
            // Flush the frames the decoder still holds back.
            d.draining = true;
            if (avcodec_send_packet(d.codec, nullptr) < 0) return Step::End;
            continue;
        }
        if (read < 0) {
            d.fail(Error::DecodeFailed);
            return Step::Failed;
        }
        if (d.packet->stream_index != d.stream) {
            av_packet_unref(d.packet);
            continue;
        }
        const int sent = avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            d.fail(Error::DecodeFailed);
            return Step::Failed;
        }
    }

    // A new size or pixel format mid-stream: fine as long as it can still be converted.
    if (d.frame->width != d.frameWidth || d.frame->height != d.frameHeight || d.frame->format != d.frameFormat) {
        if (!sizeAllowed(d.frame->width, d.frame->height) || !convertible(d.frame->format)) {
            av_frame_unref(d.frame);
            d.fail(Error::FormatChanged);
            return Step::Failed;
        }
        d.frameWidth = d.frame->width;
        d.frameHeight = d.frame->height;
        d.frameFormat = d.frame->format;
    }

    int64_t ts = d.frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = d.frame->pts;
    if (ts == AV_NOPTS_VALUE) {
        time = d.lastTime;
    } else {
        if (!frameTime(ts, d.startTime, d.timeBase.num, d.timeBase.den, d.duration, time)) {
            av_frame_unref(d.frame);
            d.fail(Error::DecodeFailed);
            return Step::Failed;
        }
    }
    d.lastTime = time;
    d.haveFrame = true;
    return Step::Frame;
}

bool VideoDecoder::convert(std::vector<uint8_t>& rgba, int& width, int& height) {
    Impl& d = *impl_;
    if (!d.haveFrame) return false;
    const AVFrame* f = d.frame;
    const auto srcFormat = static_cast<AVPixelFormat>(f->format);
    d.sws = sws_getCachedContext(d.sws, f->width, f->height, srcFormat, f->width, f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
    if (!d.sws) return false;

    // Follow the stream's colour matrix and range (HD video is usually BT.709).
    if (d.sws != d.detailsFor || f->colorspace != d.colorspace || f->color_range != d.range) {
        int* invTable = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(d.sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0) {
            const int cs = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : static_cast<int>(f->colorspace);
            const int* coefficients = sws_getCoefficients(cs);
            if (f->color_range != AVCOL_RANGE_UNSPECIFIED) srcRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
            sws_setColorspaceDetails(d.sws, coefficients, srcRange, table, dstRange, brightness, contrast, saturation);
        }
        d.detailsFor = d.sws;
        d.colorspace = f->colorspace;
        d.range = f->color_range;
    }

    const size_t rowBytes = static_cast<size_t>(f->width) * 4;
    rgba.resize(rowBytes * static_cast<size_t>(f->height));
    // The x86 YUV-to-RGB path works in steps of 8 pixels and skips a row's tail
    // that the stride cannot hold rounded up, so odd widths go through a wider buffer.
    const bool padded = f->width % 8 != 0;
    const int stride = padded ? (f->width + 15) / 16 * 16 * 4 : f->width * 4;
    if (padded) d.scratch.resize(static_cast<size_t>(stride) * static_cast<size_t>(f->height));
    uint8_t* dst[4] = {padded ? d.scratch.data() : rgba.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {stride, 0, 0, 0};
    if (sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, dstStride) != f->height) return false;
    if (padded) {
        for (int y = 0; y < f->height; ++y)
            std::memcpy(rgba.data() + rowBytes * static_cast<size_t>(y), d.scratch.data() + static_cast<size_t>(stride) * static_cast<size_t>(y), rowBytes);
    }
    // Frames are opaque: a source with its own alpha (PNG, QuickTime RLE, a
    // palette) must not show through to what lies behind the picture. Without
    // one the converter already writes 255, so most video skips this pass.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) != 0) {
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    }
    width = f->width;
    height = f->height;
    return true;
}

bool VideoDecoder::seekToStart() {
    Impl& d = *impl_;
    if (!d.codec) return false;
    const int sought = av_seek_frame(d.format, d.stream, d.startTime, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(d.codec);
    d.draining = false;
    d.haveFrame = false;
    d.lastTime = 0;
    return sought >= 0;
}

}  // namespace platform
