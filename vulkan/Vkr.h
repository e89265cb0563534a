#pragma once
// The Vulkan renderer core as the rest of the client sees it.
//
// This build has no Vulkan renderer yet: vkr::active() stays false, vkr::init
// fails (with a log line) and App falls back to OpenGL; the texture calls give
// null. The names and contracts are the ones the real renderer will keep.

#include <cstdint>

struct GLFWwindow;
struct ImDrawData;

namespace vkr {

// The renderer's single program-wide state record.
struct VkrState {
    bool active = false;
    bool msaaDisabled = false;
};

bool active();
void setMsaaDisabled(bool disabled);
bool init(GLFWwindow* window);
bool initImGui();
bool beginFrame();
void endFrame(ImDrawData* drawData, float r, float g, float b);
void waitIdle();
void shutdown();

// A user-interface texture under Vulkan; callers hold the pointer and touch no field.
struct UiTex;

UiTex* createUiTexture(const uint8_t* rgba, int width, int height);
void updateUiTexture(UiTex* tex, const uint8_t* rgba);
// The id handed to the user interface (a descriptor set); 0 for null.
uint64_t uiTextureId(const UiTex* tex);
void destroyUiTexture(UiTex* tex);

}  // namespace vkr
