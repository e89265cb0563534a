#pragma once
// The Vulkan path of the 3D scene as the scene code sees it: the frame and
// draw records it fills, and the calls it makes from inside the user
// interface's Vulkan render pass (draw-list callback) or the DLSS pass.
// Objects and creation are in VksScene.cpp, recording in VksRecord.cpp.

#include <imgui.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace gfx::vks {

struct Mesh;  // one device-local vertex buffer and one index buffer
struct Tex;   // one sampled sRGB image with a mip chain; its address is the scene's texture handle

// One scene's camera and lights, filled once per scene.
struct FrameInput {
    glm::mat4 vp{1.0f};  // OpenGL clip conventions; the back end flips y and halves depth
    glm::vec3 ambient{0.0f};
    glm::vec3 hemiSky{0.0f};
    glm::vec3 hemiGround{0.0f};
    glm::vec3 lightDir[4] = {};  // normalised by the caller
    glm::vec3 lightColor[4] = {};
    int32_t lightCount = 0;
    bool acesToneMapping = false;
    float exposure = 1.0f;
    glm::vec3 cameraPos{0.0f};
    glm::vec4 pointPos[8] = {};    // xyz position, w range
    glm::vec4 pointColor[8] = {};  // w 0
    int32_t pointCount = 0;
    glm::mat4 lightViewProj{1.0f};
    bool shadows = false;
};

// One mesh primitive or quad.
struct DrawParams {
    glm::mat4 model{1.0f};
    glm::vec4 color{1.0f};
    glm::vec4 tint{1.0f};  // its alpha is also the strength of the effect quads
    glm::vec3 emissive{0.0f};
    glm::vec3 emissiveFactor{0.0f};
    glm::vec2 uvScale{1.0f};
    float cutoff = 0.5f;  // alpha cut-off, or the life of splash and smoke
    bool skinned = false;
    bool alphaTest = false;
    bool unlit = false;
    bool blobShadow = false;
    bool fire = false;
    bool smoke = false;
    int32_t effectKind = 0;  // 2 rain, 3 splash, 4 bolt, 5 flame; used when fire is false
    float time = 0.0f;
};

bool init();
void shutdown();
Mesh* createMesh(const float* vertices, uint64_t floatCount, const uint32_t* indices, uint64_t indexCount);
void destroyMesh(Mesh* mesh);
Tex* createTexture(const unsigned char* rgba, int width, int height);
void destroyTexture(Tex* texture);
bool beginDraw(const ImDrawCmd* drawCmd, ImVec2 viewportMin, ImVec2 viewportMax, const FrameInput& frame);
bool beginDlssScene(int width, int height, const FrameInput& frame);
void setBlended(bool blended);
void setJoints(const glm::mat4* joints, int count);
void drawMesh(Mesh* mesh, uint32_t firstIndex, uint32_t indexCount, Tex* texture, Tex* emissiveTexture,
              const DrawParams& params);
void drawQuad(Tex* texture, const DrawParams& params);

}  // namespace gfx::vks
