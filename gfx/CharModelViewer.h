#pragma once
// Inside the character viewer: its state and the steps of its OpenGL path,
// for the viewer itself and tests. Owners use CharModel.h.

#include "gfx/CharModel.h"
#include "gfx/CharModelLoad.h"
#include "gfx/Scene.h"
#include "gfx/WorkerPool.h"

#include <glm/glm.hpp>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace charmodel {

struct Viewer::Impl {
    std::string path;  // local path under the asset root; empty until the first setModel
    float scale[3] = {1.0f, 1.0f, 1.0f};
    bool failed = false;  // no further attempts until the path changes
    std::future<CpuModel> load;
    bool loadPending = false;
    std::shared_ptr<gfx::JobTicket> loadTicket;  // cancels the load while it is queued
    bool loaded = false;  // uploaded and drawable (OpenGL)
    unsigned int vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    std::vector<unsigned int> textures;  // one per image, in image order; 0 draws untextured
    std::vector<DrawItem> draws;
    std::vector<Node> nodes;
    std::vector<int32_t> nodeOrder;
    std::vector<int32_t> joints;
    std::vector<glm::mat4> inverseBinds;
    std::vector<Channel> channels;
    float animationLength = 0.0f;
    ImVec2 rectMin{0.0f, 0.0f};
    ImVec2 rectMax{0.0f, 0.0f};
    std::shared_ptr<gfx::Model> gfxModel;  // the Vulkan path's model from the cache
    gfx::Scene scene;                      // the Vulkan path's scene
    std::vector<glm::mat4> nodeMatrices;   // this frame's pose, kept to spare allocations

    // Advances the OpenGL load without blocking.
    void poll();
    // The Vulkan path's draw through the viewer's own scene.
    void drawScene(ImDrawList* drawList);
};

// Moves a loaded model into the viewer and makes its OpenGL objects.
void uploadGl(Viewer::Impl& viewer, CpuModel&& model);
void releaseGl(Viewer::Impl& viewer);
// The draw-list callback draw adds (its user data is the viewer's state).
void drawCallback(const ImDrawList* drawList, const ImDrawCmd* cmd);
void drawSkinned(Viewer::Impl& viewer, const ImDrawCmd* cmd);

// World matrix of every node at time t (clamped to each channel's keys).
void sampleAnimation(const std::vector<Node>& nodes, const std::vector<int32_t>& nodeOrder,
                     const std::vector<Channel>& channels, float t, std::vector<glm::mat4>& out);

// The camera and placement both paths use.
glm::mat4 viewerProjection(ImVec2 rectMin, ImVec2 rectMax);
glm::mat4 viewerView();
glm::mat4 viewerModelMatrix(const float scale[3]);
// Seconds into the animation: the same phase for every viewer at one moment.
float viewerAnimationTime(float animationLength);

}  // namespace charmodel
