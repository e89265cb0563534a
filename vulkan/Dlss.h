#pragma once
// The bridge to NVIDIA DLSS through the Streamline framework. The framework's
// interposer library is optional: it is loaded from the executable's folder when
// present, and without it (or under OpenGL, or without DLSS hardware) every call
// here is a harmless no-op. Main thread only, except logCallback.

#include <imgui.h>
#include <volk.h>

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace dlss {

// Remembers exeDir as the place of the framework's files, notes whether the DLSS
// plug-in is there, loads and starts the framework. Never fails visibly: the
// outcome is in statusText() and pluginStatusText().
void init(const std::string& exeDir);

// Loads the interposer from the remembered folder and resolves its entry points;
// true when all required ones are there (at once when already loaded).
bool loadInterposer();

// Connects the framework to the Vulkan device and probes DLSS support; does
// nothing without a running framework or a Vulkan device. A refused device
// hand-over leaves it detached, so a later call tries again.
void attachVulkan();

// Stops the framework and unloads it; a later init starts from scratch.
void shutdown();

// Append the instance/device extensions the framework asked for that are not in
// the list yet. The added pointers stay valid until shutdown or the next init.
void fillInstanceExtensions(std::vector<const char*>& list);
void fillDeviceExtensions(std::vector<const char*>& list);
// Extra compute queues the framework asked for (0 without requirements).
uint32_t requiredComputeQueues();
// The Vulkan 1.2 (and, where instance and device both have 1.3, 1.3) feature
// chain for device creation, masked by what the GPU supports; its head goes to
// *chain (null without a GPU). Valid until the next call.
void fillDeviceFeatures(void** chain);
// Whether buffer device addresses ended up on in that chain.
bool computeFeatureEnabled();
// Member names of the Vulkan 1.2 and 1.3 feature structures the chain knows.
const std::vector<const char*>& featureNames12();
const std::vector<const char*>& featureNames13();
// Clears each requested member the supported structure lacks; a structure of
// another type is left alone.
void maskFeatures(void* requested, const void* supported);

// Fetches the framework's token for this frame when the framework is running.
void newFrameToken(uint32_t frameNumber);

// Render size of the arena's scene for the last configuration (at least 32);
// 0 before the first one.
int renderWidth();
int renderHeight();

// The effective mode key for a DLSS setting and graphics preset; "off" whenever DLSS should not run.
std::string resolveMode(const std::string& setting, const std::string& preset);
// The upscaling pass of the arena's scene. configure is true when the pass is
// ready for this frame (targets for these sizes exist); otherwise the scene
// takes its ordinary path. Inside a frame of the Vulkan renderer only.
bool configure(int32_t outWidth, int32_t outHeight, const std::string& mode);
// Opens the input pass in the frame's command buffer.
bool beginScenePass();
// Ignored when a matrix pointer is null.
void setCamera(const glm::mat4* view, const glm::mat4* projection, float nearPlane, float farPlane);
// Tags, constants and the upscaling into the output; true when it can be shown.
bool evaluate();
void endScenePass();
ImTextureID outputTexture();
// The input pass (null without targets); the scene's DLSS pipelines are made for it.
VkRenderPass renderPass();
bool createTargets();
void destroyTargets();
// A warning, the first three of a run of failures and every 120th.
void logEvaluateError(const char* text);

// Display label of a mode key.
const char* modeLabel(const std::string& key);
// German reason text of a framework result code.
const char* resultText(int result);

// The user-visible status lines; valid until the text changes.
const char* statusText();
const char* pluginStatusText();

// The framework's log: errors become warnings and warnings information, each
// prefixed "SL "; information messages are dropped. Safe from any thread.
void logCallback(int type, const char* message);

}  // namespace dlss
