#pragma once
// The Vulkan renderer core: one process-wide state over free functions.
//
// Start-up and shutdown (VkrCore.cpp), resources, uploads and deferred deletion
// (VkrResources.cpp), run-time shader compilation (VkrShaders.cpp), the
// swapchain and the frame (VkrFrame.cpp) and the user-interface renderer
// (VkrUi.cpp). Everything runs on the main thread; callers test vkr::active()
// and call the functions directly. Vulkan entry points come from volk, which
// opens the system's loader at run time: nothing links the loader library.

#include <volk.h>

#include <imgui.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct GLFWwindow;

namespace vkr {

class MemoryAllocator;  // VkrMemory.h
struct Allocation;

constexpr uint32_t kFramesInFlight = 2;
// The longest wait for a frame slot's fence: 2 s.
constexpr uint64_t kFenceTimeoutNs = 2'000'000'000ull;

struct FrameSlot {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence inFlight = VK_NULL_HANDLE;  // created signalled
    VkSemaphore imageAvailable = VK_NULL_HANDLE;
};

// A swapchain-sized attachment of the main pass.
struct RenderTarget {
    VkImage image = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    VkImageView view = VK_NULL_HANDLE;
};

struct DeferredDeletion {
    uint64_t frameNumber = 0;
    std::function<void()> release;
};

// The renderer's single program-wide state record; all defaults mean "not started".
struct VkrState {
    bool active = false;
    bool imguiReady = false;
    bool glslangReady = false;
    GLFWwindow* window = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    uint32_t instanceApiVersion = 0;  // the version the instance was made for
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties deviceProperties{};
    VkDevice device = VK_NULL_HANDLE;
    uint32_t graphicsFamily = 0;
    uint32_t dlssComputeFamily = 0;
    uint32_t dlssComputeIndex = 0;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    MemoryAllocator* allocator = nullptr;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    FrameSlot frames[kFramesInFlight]{};
    uint32_t frameIndex = 0;
    uint64_t frameNumber = 0;
    bool recording = false;
    bool inUiPass = false;
    bool inInputPass = false;  // the DLSS input pass is open in the frame's command buffer
    bool swapchainDirty = false;
    bool deviceLost = false;
    bool skipFenceWait[kFramesInFlight]{};
    // An acquire that failed other than out of date: the next beginFrame
    // skips and no frame begins before acquireRetryAt (glfwGetTime seconds),
    // so a failure that stays does not spin the loop. Each kind is logged once.
    bool acquireFailed = false;
    double acquireRetryAt = 0.0;
    std::vector<VkResult> acquireErrorsLogged;
    bool linearBlit = true;
    bool msaaDisabled = false;
    float anisotropy = 0.0f;
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    VkColorSpaceKHR colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    uint32_t minImageCount = 2;
    std::vector<VkImage> swapchainImages;
    std::vector<VkImageView> swapchainViews;
    std::vector<VkFramebuffer> framebuffers;
    std::vector<VkSemaphore> renderFinished;
    RenderTarget msaaColor;
    RenderTarget depthTarget;
    std::deque<DeferredDeletion> deferred;
};

// ---- Start-up, shutdown, accessors (VkrCore.cpp) ----
bool init(GLFWwindow* window);
// Starts the user-interface renderer on the current ImGui context; false when not active.
bool initImGui();
// Releases everything and resets the state; harmless when nothing was started.
void shutdown();
bool active();
// Takes effect only when called before init.
void setMsaaDisabled(bool disabled);
VkSampleCountFlagBits msaaSamples();
VkInstance instance();
VkPhysicalDevice physicalDevice();
uint32_t instanceApiVersion();
VkDevice device();
uint32_t graphicsQueueFamily();
uint32_t dlssComputeQueueFamily();
uint32_t dlssComputeQueueIndex();
bool deviceLuid(uint64_t* out);
VkRenderPass renderPass();
void waitIdle();
// True for VK_SUCCESS; anything else is logged as "Vulkan: <what> fehlgeschlagen (<code>)".
bool check(VkResult result, const char* what);

// ---- Resources, uploads, deferred deletion (VkrResources.cpp) ----
struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    void* mapped = nullptr;  // persistent mapping of a host-visible buffer
    uint64_t size = 0;
};

// Sampled RGBA texture; in the shader-read-only layout on all levels once made.
struct Image {
    VkImage image = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    VkImageView view = VK_NULL_HANDLE;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t mipLevels = 1;
};

// A render-target image whose layout the renderer tracks.
struct GpuImage {
    VkImage image = VK_NULL_HANDLE;
    Allocation* allocation = nullptr;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    int32_t width = 0;
    int32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// A user-interface texture; callers hold the pointer and touch no field.
struct UiTex {
    Image* image = nullptr;
    VkDescriptorSet set = VK_NULL_HANDLE;  // what the user interface draws with
};

Buffer* createBuffer(uint64_t size, uint32_t usage, const void* data, bool hostVisible);
void destroyBuffer(Buffer* buffer);
Image* createImage(const unsigned char* rgba, int width, int height, bool mipmaps);
void updateImage(Image* image, const unsigned char* rgba);
// Rows [firstRow, firstRow + rowCount) of level 0 from tightly packed RGBA rows;
// nothing for rows outside the image.
void updateImageRows(Image* image, const unsigned char* rgba, int firstRow, int rowCount);
void destroyImage(Image* image);
GpuImage* createGpuImage(int width, int height, VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect);
void destroyGpuImage(GpuImage* image);
void setImageLayout(VkCommandBuffer cmd, GpuImage* image, VkImageLayout newLayout, VkPipelineStageFlags srcStage,
                    VkPipelineStageFlags dstStage, VkAccessFlags srcAccess, VkAccessFlags dstAccess);
void imageBarrier(VkCommandBuffer cmd, VkImage image, uint32_t baseMip, uint32_t levelCount, VkImageLayout oldLayout,
                  VkImageLayout newLayout, VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage);
VkImageView createImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, uint32_t mipLevels);
UiTex* createUiTexture(const unsigned char* rgba, int width, int height);
// A UI texture whose pixels come later, band by band through updateUiTextureRows
// (what it shows before is undefined); null before the UI backend is up.
UiTex* createEmptyUiTexture(int width, int height);
ImTextureID uiTextureId(const UiTex* tex);
void updateUiTexture(UiTex* tex, const unsigned char* rgba);
void updateUiTextureRows(UiTex* tex, const unsigned char* rgba, int firstRow, int rowCount);
void destroyUiTexture(UiTex* tex);
ImTextureID registerUiImage(VkSampler sampler, VkImageView view, VkImageLayout layout);
void unregisterUiImage(ImTextureID id);
void submitUpload(const std::function<void(VkCommandBuffer)>& record);
// The bytes in a host-visible staging buffer, and `record` copying from it
// within one upload (submitUpload); the buffer goes to the deferred deletion.
// False when no staging buffer could be made.
bool uploadStaged(const void* data, uint64_t bytes, const std::function<void(VkCommandBuffer, VkBuffer)>& record);
void deferDelete(std::function<void()> release);
void flushDeferred(bool all);
float maxAnisotropy();
uint64_t minUniformAlignment();

// ---- Run-time shader compilation (VkrShaders.cpp) ----
// SPIR-V words of a GLSL vertex or fragment shader; empty (after a log line) on failure.
std::vector<uint32_t> compileGlsl(bool vertex, const char* source, const char* name);

// ---- Swapchain and frame (VkrFrame.cpp) ----
bool beginFrame();
void endFrame(ImDrawData* drawData, float r, float g, float b);
bool submitAndWait();
VkCommandBuffer currentCommandBuffer();
uint64_t frameNumber();
uint32_t frameIndex();
bool createSwapchain();
void destroySwapchain();
bool createRenderTarget(RenderTarget* out, VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect);

// ---- User-interface renderer (VkrUi.cpp) ----
// What a draw-list callback records with while the UI pass is being recorded.
struct UiRenderState {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
};
// Null unless the UI pass is being recorded.
const UiRenderState* uiRenderState();
// The renderer's new-frame step: uploads the font atlas when it was (re)built.
void uiNewFrame();

}  // namespace vkr
