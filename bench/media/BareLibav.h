#pragma once
// The bare FFmpeg libraries doing what the decode layer does, in this process:
// the baseline the media benchmarks set the layer beside. Sound: every packet
// decoded and resampled to s16 stereo 44100 Hz into one buffer. Video: every
// frame of the first video stream decoded on one thread and converted to RGBA.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace bare {

struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    ~Input() {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    bool open(const std::string& path, AVMediaType type, int threads) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, type, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return false;
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
        codec->thread_count = threads;
        return avcodec_open2(codec, decoder, nullptr) >= 0;
    }
    // Calls onFrame for every decoded frame, the decoder drained at the end.
    template <typename OnFrame>
    bool each(OnFrame&& onFrame) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool ok = packet && frame;
        const auto drain = [&] {
            while (ok && avcodec_receive_frame(codec, frame) == 0) {
                ok = onFrame(frame);
                av_frame_unref(frame);
            }
        };
        while (ok && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(codec, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        return ok;
    }
};

// Whole file to interleaved s16 stereo 44100 Hz.
inline bool decodeAudio(const std::string& path, std::vector<uint8_t>& pcm) {
    pcm.clear();
    Input in;
    if (!in.open(path, AVMEDIA_TYPE_AUDIO, 1)) return false;
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 44100, &in.codec->ch_layout, in.codec->sample_fmt,
                            in.codec->sample_rate, 0, nullptr) < 0 || swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
    }
    const bool ok = in.each([&](const AVFrame* f) {
        const int room = swr_get_out_samples(swr, f->nb_samples);
        const size_t at = pcm.size();
        pcm.resize(at + static_cast<size_t>(room) * 4);
        uint8_t* out = pcm.data() + at;
        const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got < 0) return false;
        pcm.resize(at + static_cast<size_t>(got) * 4);
        return true;
    });
    swr_free(&swr);
    return ok && !pcm.empty();
}

// Every frame to RGBA on one thread; the number of frames, or -1.
inline int64_t decodeVideo(const std::string& path) {
    Input in;
    if (!in.open(path, AVMEDIA_TYPE_VIDEO, 1)) return -1;
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgba;
    int64_t frames = 0;
    const bool ok = in.each([&](const AVFrame* f) {
        sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return false;
        rgba.resize(static_cast<size_t>(f->width) * static_cast<size_t>(f->height) * 4);
        uint8_t* planes[1] = {rgba.data()};
        const int strides[1] = {f->width * 4};
        sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
        ++frames;
        return true;
    });
    sws_freeContext(sws);
    return ok ? frames : -1;
}

}  // namespace bare
