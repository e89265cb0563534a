#pragma once
// Our own interface to the NVIDIA Streamline framework: the records and entry
// point types this program exchanges with the interposer library, as far as it
// uses them. Everything is looked up by name at run time; nothing here comes
// from the framework's SDK.

#include <cstdint>

namespace sl {

// 0 is success; the other values are explained by dlss::resultText.
using Result = int32_t;

// Major 2, minor 14, patch 1 in the upper three 16-bit fields.
constexpr uint64_t kSdkVersion = 0x2000E0001FEDCull;

constexpr uint32_t kFeatureDlss = 0;
// The second feature loaded beside DLSS.
constexpr uint32_t kFeatureSecondary = 4;

constexpr int32_t kLogLevelDefault = 1;
constexpr uint64_t kPreferenceFlags = 0xCD;
constexpr int32_t kEngineCustom = 0;
constexpr int32_t kRenderApiVulkan = 2;

// Log message types handed to the log callback.
constexpr int kLogInfo = 0;
constexpr int kLogWarning = 1;
constexpr int kLogError = 2;

using LogCallback = void (*)(int type, const char* message);

// Start-up preferences for slInit. Paths are wide strings: the framework
// takes them that way on every platform.
struct Preferences {
    bool showConsole = false;
    int32_t logLevel = kLogLevelDefault;
    const wchar_t* const* pathsToPlugins = nullptr;
    uint32_t numPathsToPlugins = 0;
    const wchar_t* pathToLogsAndData = nullptr;
    void* allocateCallback = nullptr;
    void* releaseCallback = nullptr;
    LogCallback logMessageCallback = nullptr;
    uint64_t flags = 0;
    const uint32_t* featuresToLoad = nullptr;
    uint32_t numFeaturesToLoad = 0;
    uint32_t applicationId = 0;
    int32_t engine = kEngineCustom;
    const char* engineVersion = nullptr;
    const char* projectId = nullptr;
    int32_t renderApi = kRenderApiVulkan;
};

// What a feature needs from the Vulkan instance and device. The name lists
// belong to the framework and are valid until its next call.
struct FeatureRequirements {
    const char* const* instanceExtensions = nullptr;
    uint32_t numInstanceExtensions = 0;
    const char* const* deviceExtensions = nullptr;
    uint32_t numDeviceExtensions = 0;
    const char* const* features12 = nullptr;  // members of the Vulkan 1.2 feature structure
    uint32_t numFeatures12 = 0;
    const char* const* features13 = nullptr;  // members of the Vulkan 1.3 feature structure
    uint32_t numFeatures13 = 0;
    uint32_t numComputeQueuesRequired = 0;
};

struct FrameToken;  // opaque, owned by the framework

using PFunInit = Result (*)(const Preferences* preferences, uint64_t sdkVersion);
using PFunShutdown = Result (*)();
using PFunGetFeatureRequirements = Result (*)(uint32_t feature, FeatureRequirements* requirements);
using PFunGetNewFrameToken = Result (*)(FrameToken** token, const uint32_t* frameIndex);

}  // namespace sl
