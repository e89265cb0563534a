// The arena's camera: orthographic, 50 above and 50 behind the point it looks
// at, following the local player; and the screen-to-ground pick.
#include "arena/core/ArenaScreen.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {
// The widest aspect at which the view is 40 high; narrower screens keep this width.
constexpr float kWideAspect = 2.0317461f;
constexpr float kViewHeight = 40.0f;
}  // namespace

void ArenaScreen::updateCamera(float dt, ImVec2 displaySize) {
    sceneViewportMin = ImVec2(0.0f, 0.0f);
    sceneViewportMax = displaySize;
    const float aspect = displaySize.x / std::max(displaySize.y, 1.0f);
    float height = kViewHeight;
    // Growing the height as the aspect shrinks keeps the width at about 81.3: an aspect of 1.6
    // gives a height of about 50.8.
    if (aspect < kWideAspect) height = kViewHeight * kWideAspect / aspect;
    cameraProj = glm::ortho(-height * aspect / 2.0f, height * aspect / 2.0f, -height / 2.0f, height / 2.0f, 1.0f, 1000.0f);

    // The limits stop the camera near the map's edge while the player walks on; the z range keeps
    // the looked-at point between -35 and 35.
    const float targetX = std::clamp(playerX, -25.0f, 25.0f);
    const float targetZ = std::clamp(playerZ + 50.0f, 15.0f, 85.0f);
    // The camera glides only while the player stands; during a step, and until the player has
    // spawned, it jumps straight to its target.
    if (cameraPlaced && !movedThisFrame) {
        // Makes the glide independent of the frame rate: one frame at 60 per second covers 0.1 of
        // the gap, one at 30 covers 0.19, as two short ones would.
        const float k = 1.0f - std::pow(0.9f, dt * 60.0f);
        cameraEye.x += (targetX - cameraEye.x) * k;
        cameraEye.z += (targetZ - cameraEye.z) * k;
    } else {
        cameraEye.x = targetX;
        cameraEye.z = targetZ;
        cameraPlaced = spawned;
    }
    cameraEye.y = 50.0f;
    cameraView = glm::lookAt(cameraEye, glm::vec3(cameraEye.x, 0.0f, cameraEye.z - 50.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

bool ArenaScreen::pickGround(ImVec2 screenPoint, glm::vec3& out) const {
    const float width = sceneViewportMax.x - sceneViewportMin.x;
    const float height = sceneViewportMax.y - sceneViewportMin.y;
    if (width <= 0.0f || height <= 0.0f) return false;
    const glm::mat4 inverse = glm::inverse(cameraProj * cameraView);
    const float nx = (screenPoint.x - sceneViewportMin.x) / width * 2.0f - 1.0f;
    // Screen y grows downwards and clip y upwards, hence the flip.
    const float ny = 1.0f - (screenPoint.y - sceneViewportMin.y) / height * 2.0f;
    glm::vec4 nearPoint = inverse * glm::vec4(nx, ny, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
    if (nearPoint.w == 0.0f || farPoint.w == 0.0f) return false;
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    const float dy = farPoint.y - nearPoint.y;
    // Written as a negated comparison so that NaN is refused along with a ray parallel to the
    // ground.
    if (!(std::fabs(dy) >= 0.000001f)) return false;
    // Where the ray crosses y = 0: from 40 at the near point to -60 at the far one, t is 0.4.
    const float t = -nearPoint.y / dy;
    out = glm::vec3(nearPoint + (farPoint - nearPoint) * t);
    return true;
}
