// The Vulkan path of the scene is not built yet: under Vulkan no 3D scene is
// drawn (init3d already reports false there, so nothing is latched either).
#include "gfx/SceneImpl.h"

namespace gfx {

bool renderVulkan(Scene::Impl&, const ImDrawCmd*) { return false; }

}  // namespace gfx
