// Stand-ins for the services main starts and stops, until each is built.
#include "services/Sfx.h"
#include "services/Svg.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<float> effectVolume{0.3f};
}  // namespace

namespace sfx {

void setSfxVolume(float volume) { effectVolume = std::clamp(volume, 0.0f, 1.0f); }
float sfxVolume() { return effectVolume; }

}  // namespace sfx

// Placeholder until SVG rasterising is built: every drawing fails, so SVG
// images take their decoder's failure path.
bool rasterizeSvg(const char*, size_t, int, int&, int&, std::vector<uint8_t>&) { return false; }
