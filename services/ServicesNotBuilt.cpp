// Stand-ins for the services main starts and stops, until each is built.
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/Sfx.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> httpUp{false};
std::atomic<float> effectVolume{0.3f};
std::mutex rootsMutex;
assets::Roots roots;
}  // namespace

void Http::init() { httpUp = true; }
void Http::shutdown() { httpUp = false; }
bool Http::initialised() { return httpUp; }

namespace assets {

void configure(const std::string& publicRoot, const std::string& webBase, const std::string& storeDir) {
    std::lock_guard<std::mutex> lock(rootsMutex);
    roots = Roots{publicRoot, webBase, storeDir};
}

void shutdown() {}

Roots configuredRoots() {
    std::lock_guard<std::mutex> lock(rootsMutex);
    return roots;
}

}  // namespace assets

namespace sfx {

void setSfxVolume(float volume) { effectVolume = std::clamp(volume, 0.0f, 1.0f); }
float sfxVolume() { return effectVolume; }

}  // namespace sfx
