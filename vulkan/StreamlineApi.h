#pragma once
// Our own interface to the NVIDIA Streamline framework: the records and entry
// point types this program exchanges with the interposer library, as far as it
// uses them. Everything is looked up by name at run time; nothing here comes
// from the framework's SDK. Records that carry a version start with it.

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

// Result codes the program tells apart.
constexpr Result kResultOk = 0;
constexpr Result kResultInvalidIntegration = 19;
constexpr Result kResultFeatureNotSupported = 32;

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

// Every per-viewport call names viewport 0.
struct ViewportHandle {
    uint32_t value = 0;
};

// The Vulkan objects the framework works with; handles as untyped pointers.
struct VulkanInfo {
    uint32_t structVersion = 3;
    void* device = nullptr;
    void* instance = nullptr;
    void* physicalDevice = nullptr;
    uint32_t computeQueueIndex = 0;
    uint32_t computeQueueFamily = 0;
    uint32_t graphicsQueueIndex = 0;
    uint32_t graphicsQueueFamily = 0;
    uint32_t opticalFlowQueueIndex = 0;
    uint32_t opticalFlowQueueFamily = 0;
    bool useNativeOpticalFlowMode = false;
    uint32_t computeQueueCreateFlags = 0;
    uint32_t graphicsQueueCreateFlags = 0;
    uint32_t opticalFlowQueueCreateFlags = 0;
};

// The adapter a support question is about; without a LUID the pointer is null.
struct AdapterInfo {
    const uint8_t* deviceLuid = nullptr;
    uint32_t deviceLuidSizeInBytes = 0;
    void* vkPhysicalDevice = nullptr;
};

// DLSS modes and presets as numbers.
constexpr uint32_t kDlssModePerformance = 1;
constexpr uint32_t kDlssModeBalanced = 2;
constexpr uint32_t kDlssModeQuality = 3;
constexpr uint32_t kDlssModeUltraPerformance = 4;
constexpr uint32_t kDlssModeDlaa = 6;
constexpr uint32_t kDlssPresetDefault = 0;

struct DLSSOptions {
    uint32_t mode = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    float sharpness = 0.0f;
    float preExposure = 1.0f;
    float exposureScale = 1.0f;
    bool colorBuffersHDR = true;
    bool indicatorInvertAxisX = false;
    bool indicatorInvertAxisY = false;
    uint32_t dlaaPreset = kDlssPresetDefault;
    uint32_t qualityPreset = kDlssPresetDefault;
    uint32_t balancedPreset = kDlssPresetDefault;
    uint32_t performancePreset = kDlssPresetDefault;
    uint32_t ultraPerformancePreset = kDlssPresetDefault;
    uint32_t ultraQualityPreset = kDlssPresetDefault;
    bool useAutoExposure = false;
    bool alphaUpscalingEnabled = false;
};

struct DLSSOptimalSettings {
    uint32_t optimalRenderWidth = 0;
    uint32_t optimalRenderHeight = 0;
    float optimalSharpness = 0.0f;
    uint32_t renderWidthMin = 0;
    uint32_t renderHeightMin = 0;
    uint32_t renderWidthMax = 0;
    uint32_t renderHeightMax = 0;
};

// An image handed to the framework: Vulkan handles as untyped pointers, the
// layout as its state, the Vulkan format and usage as numbers.
constexpr uint32_t kResourceTex2d = 1;
struct Resource {
    uint32_t type = kResourceTex2d;
    void* native = nullptr;  // VkImage
    void* memory = nullptr;  // VkDeviceMemory
    void* view = nullptr;    // VkImageView
    uint32_t state = 0;      // VkImageLayout
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t nativeFormat = 0;  // VkFormat
    uint32_t mipLevels = 1;
    uint32_t arrayLayers = 1;
    uint32_t usage = 0;  // VkImageUsageFlags
};

struct Extent {
    uint32_t top = 0;
    uint32_t left = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Buffer types and the lifecycle of a tag.
constexpr uint32_t kBufferDepth = 0;
constexpr uint32_t kBufferMotionVectors = 1;
constexpr uint32_t kBufferScalingInputColor = 3;
constexpr uint32_t kBufferScalingOutputColor = 4;
constexpr uint32_t kLifecycleValidUntilEvaluate = 2;

struct ResourceTag {
    const Resource* resource = nullptr;
    uint32_t type = 0;
    uint32_t lifecycle = 0;
    const Extent* extent = nullptr;
};

struct float2 {
    float x = 0.0f, y = 0.0f;
};
struct float3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
// Row by row.
struct float4x4 {
    float row[4][4]{};
};

// Per-frame camera data; members left alone keep these defaults.
struct Constants {
    uint32_t structVersion = 2;
    float4x4 cameraViewToClip;
    float4x4 clipToCameraView;
    float4x4 clipToLensClip;
    float4x4 clipToPrevClip;
    float4x4 prevClipToClip;
    float2 jitterOffset;
    float2 mvecScale;
    float2 cameraPinholeOffset;
    float3 cameraPos;
    float3 cameraUp;
    float3 cameraRight;
    float3 cameraFwd;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float cameraFOV = 0.0f;
    float cameraAspectRatio = 0.0f;
    float motionVectorsInvalidValue = 0.0f;
    bool depthInverted = false;
    bool cameraMotionIncluded = false;
    bool motionVectors3D = false;
    bool reset = false;
    bool orthographicProjection = false;
    bool motionVectorsDilated = false;
    bool motionVectorsJittered = false;
};

using PFunInit = Result (*)(const Preferences* preferences, uint64_t sdkVersion);
using PFunShutdown = Result (*)();
using PFunGetFeatureRequirements = Result (*)(uint32_t feature, FeatureRequirements* requirements);
using PFunGetNewFrameToken = Result (*)(FrameToken** token, const uint32_t* frameIndex);
using PFunSetVulkanInfo = Result (*)(const VulkanInfo* info);
using PFunIsFeatureSupported = Result (*)(uint32_t feature, const AdapterInfo* adapter);
using PFunSetConstants = Result (*)(const Constants* constants, const FrameToken* token, const ViewportHandle* viewport);
using PFunSetTag = Result (*)(const ViewportHandle* viewport, const ResourceTag* tags, uint32_t count, void* commandBuffer);
using PFunSetTagForFrame = Result (*)(const FrameToken* token, const ViewportHandle* viewport, const ResourceTag* tags,
                                      uint32_t count, void* commandBuffer);
// The inputs are records such as the viewport handle.
using PFunEvaluateFeature = Result (*)(uint32_t feature, const FrameToken* token, const void* const* inputs,
                                       uint32_t count, void* commandBuffer);
using PFunGetFeatureFunction = Result (*)(uint32_t feature, const char* name, void** function);
using PFunDLSSGetOptimalSettings = Result (*)(const DLSSOptions* options, DLSSOptimalSettings* settings);
using PFunDLSSSetOptions = Result (*)(const ViewportHandle* viewport, const DLSSOptions* options);

}  // namespace sl
