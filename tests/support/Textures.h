#pragma once
// Pictures decode on workers: loadTexture gives the empty texture until a later
// call makes the texture. Tests that need a picture at hand wait for it here.

#include "services/AssetFetcher.h"
#include "services/TextureCache.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// The texture once made, or the empty one once the picture is known to be
// missing or undecodable; the deadline only matters when the cache is broken.
inline const UiTexture& waitForTexture(const std::string& path, bool repeat = false) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!textureSettled(path, repeat) && std::chrono::steady_clock::now() < giveUp) {
        loadTexture(path, repeat);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return loadTexture(path, repeat);
}

// No picture is downloading, with the decoding workers or waiting for its texture.
inline bool picturesIdle() { return assets::downloadsRunning() == 0 && textureDecodesInFlight() == 0; }

inline void waitForTextures(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) waitForTexture(p);
}

}  // namespace testing_support
