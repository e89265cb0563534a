#pragma once
// The OpenGL side of the 3D scene: the material, effect and shadow programs, the shadow
// map, the light matrix and the upload of pictures into textures. Main thread,
// with the OpenGL context current.

#include "gfx/Image.h"
#include "gfx/SceneImpl.h"
#include "gfx/ScenePrimitive.h"

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

// The OpenGL part of init3d: builds the programs and the unit quad once.
bool initGl();
// Draws the latched frame clipped to the command's clip rectangle.
void flushSceneGl(Scene::Impl& scene, const ImDrawCmd* cmd);
// Per-flush uniforms of the scene program (which is in use).
void setFrameUniforms(const Scene::Impl& scene);
void drawQuadGl(const Scene::Impl& scene, const QuadDraw& quad);

// Makes sure a square depth map of the clamped side exists: 512 at least,
// the driver's limit (at most 4096) at most. The same side is reused.
bool createShadowMap(int size);
void destroyShadowMap();
// Side of the shadow map in texels, 0 when there is none; its depth texture.
int shadowMapSide();
uint32_t shadowMapTexture();
// The sun's view-projection for a map of that side, snapped to whole texels.
void shadowMatrix(glm::mat4& out, const SceneSetup& setup, int mapSize);
// The light matrix of the last flush (identity when it drew no shadow pass).
const glm::mat4& currentLightMatrix();

// An sRGB texture with mipmaps from RGBA pixels; 0 for an empty or oversized
// picture, or when the driver reports an error.
uint32_t uploadGlTexture(const Image& image);

// Points attributes 0 to 4 of the bound vertex array at the bound array
// buffer: position, normal, texture coordinate, joints, weights (16 floats).
void bindVertexLayout();

// A program linked from the two shader sources; 0 when either does not
// compile (logged once) or the link fails (logged once when logLinkFailure).
uint32_t buildGlProgram(const char* vertexSource, const char* fragmentSource, bool logLinkFailure);

// The vertex array (bindVertexLayout's layout), vertex buffer and index buffer
// of one model; the bindings are left at 0.
void uploadGlMesh(const std::vector<float>& vertices, const std::vector<uint32_t>& indices, unsigned int& vertexArray,
                  unsigned int& vertexBuffer, unsigned int& indexBuffer);
// Deletes what uploadGlMesh made and the model's textures; the names become 0.
void releaseGlMesh(unsigned int& vertexArray, unsigned int& vertexBuffer, unsigned int& indexBuffer,
                   std::vector<unsigned int>& textures);

// For 3D drawn from a draw-list callback: the viewport on the rectangle, the
// scissor on it clipped to the command's clip rectangle, a cleared depth
// buffer tested with depthFunc, no blending, no culling. False, with no state
// changed, when nothing of the rectangle is visible.
bool beginDepthDraw(const ImDrawData& drawData, ImVec2 rectMin, ImVec2 rectMax, const ImDrawCmd* cmd,
                    unsigned int depthFunc);


// The scene program's and the shadow program's names (0 until built); for
// tests and benchmarks.
uint32_t sceneProgram();
uint32_t shadowProgram();
// Frees the shadow map and the shadow program (gfx::shutdown).
void shutdownGl();

}  // namespace gfx
