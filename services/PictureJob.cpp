/*
 * Passes a picture from a detached worker to a polling caller through a heap promise, which is
 * fulfilled once and then deleted.
 */
#include "services/PictureJob.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

std::future<DecodedPicture> runPictureJob(std::function<DecodedPicture()> job) {
    std::promise<DecodedPicture> promise;
    std::future<DecodedPicture> future = promise.get_future();
    // Held by raw pointer so that the catch below can still fulfil it when the thread does not
    // start.
    auto* shared = new std::promise<DecodedPicture>(std::move(promise));
    try {
        std::thread([shared, job = std::move(job)] {
            DecodedPicture picture;
            try {
                picture = job();
            } catch (...) {
                picture = DecodedPicture{};
            }
            shared->set_value(std::move(picture));
            delete shared;
        }).detach();
    } catch (...) {
        shared->set_value(DecodedPicture{});
        delete shared;
    }
    return future;
}

std::optional<DecodedPicture> takePicture(PictureSlot& slot) {
    // The zero wait only polls, so a job still running leaves the slot as it is.
    if (!slot || !slot->valid() || slot->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    DecodedPicture picture = slot->get();
    slot.reset();
    return picture;
}
