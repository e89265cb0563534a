#pragma once
// What the DLSS bridge's files share: the framework's entry points and the
// bridge's one state record (bridge, feature chain, upscaling pass).

#include "vulkan/StreamlineApi.h"
#include "vulkan/Vkr.h"

#include <glm/mat4x4.hpp>

#include <string>
#include <vector>

namespace dlss::detail {

// The framework's entry points; each may be missing.
struct Api {
    sl::PFunInit init = nullptr;
    sl::PFunShutdown shutdown = nullptr;
    sl::PFunSetVulkanInfo setVulkanInfo = nullptr;
    sl::PFunIsFeatureSupported isFeatureSupported = nullptr;
    sl::PFunGetNewFrameToken getNewFrameToken = nullptr;
    sl::PFunSetConstants setConstants = nullptr;
    sl::PFunSetTag setTag = nullptr;
    sl::PFunSetTagForFrame setTagForFrame = nullptr;
    sl::PFunEvaluateFeature evaluateFeature = nullptr;
    sl::PFunGetFeatureFunction getFeatureFunction = nullptr;
    sl::PFunGetFeatureRequirements getFeatureRequirements = nullptr;
    sl::PFunDLSSGetOptimalSettings getOptimalSettings = nullptr;
    sl::PFunDLSSSetOptions setOptions = nullptr;
};

// Names copied out of the framework's answer, with pointers into our own copies
// for the Vulkan create-info lists.
struct NameList {
    std::vector<std::string> names;
    std::vector<const char*> pointers;
};

// One configuration of the upscaling pass: mode number, output and render size.
struct PassConfig {
    uint32_t mode = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    bool operator==(const PassConfig&) const = default;
};

struct State {
    Api api;
    bool initialised = false;
    bool attached = false;
    bool supported = false;
    bool configured = false;
    int32_t evalFailures = 0;
    std::string status;
    NameList instanceExtensions;
    NameList deviceExtensions;
    NameList features12;
    NameList features13;
    uint32_t computeQueues = 0;
    VkPhysicalDeviceVulkan12Features features12Struct{};
    VkPhysicalDeviceVulkan13Features features13Struct{};
    bool bufferDeviceAddressOn = false;
    bool features13SkipLogged = false;
    sl::FrameToken* frameToken = nullptr;

    // The upscaling pass. The mode text last given, its key and its number:
    // configure runs twice a frame with the same text.
    std::string modeGiven;
    std::string modeKey;
    uint32_t modeNumber = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    bool passOpen = false;
    VkRenderPass inputPass = VK_NULL_HANDLE;
    VkFramebuffer inputFramebuffer = VK_NULL_HANDLE;
    VkSampler outputSampler = VK_NULL_HANDLE;
    vkr::GpuImage* colorInput = nullptr;
    vkr::GpuImage* depthInput = nullptr;
    vkr::GpuImage* motionInput = nullptr;
    vkr::GpuImage* outputImage = nullptr;
    ImTextureID outputId{};
    glm::mat4 cameraView{1.0f};
    glm::mat4 cameraProj{1.0f};
    float cameraNear = 1.0f;
    float cameraFar = 1000.0f;
    bool cameraSet = false;
    glm::mat4 prevViewProj{1.0f};
    bool prevValid = false;
    bool resetPending = true;
    // What the targets and the framework's options are for (while the targets
    // exist), and the last configuration that could not be made: that one is
    // not tried again, nor reported again, until the size or the mode changes.
    PassConfig applied;
    PassConfig refused;
    // The status shows a failure although the applied configuration stands.
    bool statusStale = false;
    // A pass was recorded whose evaluation did not succeed, so no wait followed
    // it: the next pass must not write the targets before its writes are done.
    bool passUnordered = false;
};

State& state();

// Forgets the pass's camera history and what it was configured for (after
// shutdown a new start resets DLSS).
void resetHistory();

}  // namespace dlss::detail
