#pragma once
// The bridge to NVIDIA DLSS through the Streamline framework. The framework's
// interposer library is optional: it is loaded from the executable's folder when
// present, and without it (or under OpenGL, or without DLSS hardware) every call
// here is a harmless no-op. Main thread only, except logCallback.

#include <imgui.h>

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

// Connects the framework to the Vulkan device and probes DLSS support.
// No-op until the Vulkan renderer exists (vkr::active() is false).
void attachVulkan();

// Stops the framework and unloads it; a later init starts from scratch.
void shutdown();

// Append the instance/device extensions the framework asked for that are not in
// the list yet. The added pointers stay valid until shutdown or the next init.
void fillInstanceExtensions(std::vector<const char*>& list);
void fillDeviceExtensions(std::vector<const char*>& list);
// Extra compute queues the framework asked for (0 without requirements).
uint32_t requiredComputeQueues();
// Whether buffer device addresses are on in the device feature chain. The chain
// (dlss::fillDeviceFeatures) comes with the Vulkan renderer; until then false.
bool computeFeatureEnabled();

// Fetches the framework's token for this frame when the framework is running.
void newFrameToken(uint32_t frameNumber);

// Render size the framework chose for the arena's scene this frame; 0 until the
// upscaling pass exists (it needs the Vulkan renderer).
int renderWidth();
int renderHeight();

// The effective mode key for a DLSS setting and graphics preset; "off" whenever DLSS should not run.
std::string resolveMode(const std::string& setting, const std::string& preset);
// The upscaling pass of the arena's scene. Until the framework bridge is built,
// configure answers inactive, the pass cannot begin, evaluate fails and there is
// no output image, so the scene takes its ordinary path.
bool configure(int32_t outWidth, int32_t outHeight, const std::string& mode);
bool beginScenePass();
void setCamera(const glm::mat4& view, const glm::mat4& projection, float nearPlane, float farPlane);
bool evaluate();
void endScenePass();
ImTextureID outputTexture();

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
