#pragma once
// Video decoding: the first video stream of a local file, frame by frame, as
// RGBA pixels (rows from the top, width x 4 bytes per row, alpha 255) with
// their presentation times. One decoder belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class VideoDecoder {
public:
    // Frame sizes past these are refused, as for pictures.
    static constexpr int kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = 64'000'000;
    // A frame time beyond a day, or beyond the stream's length plus ten minutes,
    // is a lie (100-nanosecond units): the video ends as a decoding error.
    static constexpr int64_t kMaxFrameTime = int64_t{24} * 3600 * 10'000'000;
    static constexpr int64_t kFrameTimeSlack = int64_t{600} * 10'000'000;

    enum class Error {
        None,
        Unreadable,     // the file cannot be opened or is no media file
        NoDecoder,      // no video stream, or no decoder / converter for it
        BadFormat,      // the stream gives no usable frame size
        FormatChanged,  // a frame arrived in a form that cannot be converted
        DecodeFailed,   // reading or decoding failed mid-stream
    };

    enum class Step { Frame, End, Failed };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the file (UTF-8 path) and prepares the decoder and the conversion;
    // false with error() set on failure. Decoding uses one thread.
    bool open(const std::string& path);

    // Length in 100-nanosecond units, 0 when the file does not give it.
    int64_t duration() const;
    // Frame size in pixels as stored in the stream.
    int width() const;
    int height() const;
    // Width / height of one pixel (sample aspect ratio), 1 when the file leaves it open.
    double pixelAspect() const;

    // Decodes the next frame and keeps it for convert(). On Frame, time is its
    // presentation time in 100-nanosecond units from the start of the stream.
    // End once the stream is exhausted; Failed with error() set otherwise.
    Step next(int64_t& time);

    // Converts the frame kept by next() into rgba (resized to width x height x 4).
    // False when there is no frame or it cannot be converted; the caller skips it.
    bool convert(std::vector<uint8_t>& rgba, int& width, int& height);

    // Back to the first frame; false when the file cannot seek.
    bool seekToStart();

    Error error() const;

    // A frame's presentation time in 100-nanosecond units from a timestamp in the
    // stream's time base; false when it overflows or lies past the bounds above.
    static bool frameTime(int64_t timestamp, int64_t startTime, int timeBaseNum, int timeBaseDen, int64_t duration,
                          int64_t& time);
    // The German text shown in the log for an error ("" for None).
    static const char* errorText(Error error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
