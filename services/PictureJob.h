#pragma once
// Pictures a screen makes from a server reply (a captcha: decoding a PNG,
// rasterising an SVG drawing and painting its letters) are made on a worker,
// never in a frame; the screen takes the pixels when they are ready.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <vector>

struct DecodedPicture {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4, rows from the top
};

using PictureSlot = std::optional<std::future<DecodedPicture>>;

// Runs the job on a worker thread of its own. Dropping or replacing the future
// never waits for it; a job that throws, or a worker that cannot be started,
// gives a picture that is not ok.
std::future<DecodedPicture> runPictureJob(std::function<DecodedPicture()> job);

// The picture when the slot's job has finished (the slot is then empty), else nothing.
std::optional<DecodedPicture> takePicture(PictureSlot& slot);
