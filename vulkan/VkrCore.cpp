// Start-up and shutdown of the Vulkan renderer: loader, instance, GPU and
// device, formats and sample count, the main render pass, the command pool and
// the frame slots; the accessors and the result check.
#include "vulkan/VkrChoice.h"
#include "vulkan/VkrInternal.h"
#include "vulkan/VkrMemory.h"
#include "vulkan/VkrTesting.h"

#include "config/Log.h"
#include "platform/DynamicLibrary.h"
#include "vulkan/Dlss.h"

#include <GLFW/glfw3.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vkr {

namespace {

// A null handle here means "not created". Start-up fills the record step by step, and shutdown
// reads the handles to see how far it got.
VkrState gState;
// Kept apart from gState, so the reset at the end of shutdown does not clear it.
detail::Seams gSeams;

// The loader stays open for the process once found: volk's entry points point into it.
platform::DynamicLibrary gLoader;
std::string gLoaderFile;        // "" means the system's own loader
std::string gLoaderOpenedFrom;  // what gLoader holds

// Opens the loader, or keeps the open one when its name is still the wanted one, then hands its
// lookup function to volk. Must succeed before any other Vulkan call in this unit, because volk's
// function pointers are filled from here.
bool openLoader() {
    const std::string wanted = gLoaderFile.empty() ? platform::vulkanLoaderFileName() : gLoaderFile;
    if (!gLoader.isOpen() || gLoaderOpenedFrom != wanted) {
        const bool opened = gLoaderFile.empty() ? gLoader.openSystem(wanted) : gLoader.open(wanted);
        if (!opened) {
            // Forgetting the name makes the next call try to open again instead of trusting what
            // gLoader held before.
            gLoaderOpenedFrom.clear();
            return false;
        }
        gLoaderOpenedFrom = wanted;
    }
    auto getInstanceProcAddr = gLoader.function<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    if (!getInstanceProcAddr) return false;
    volkInitializeCustom(getInstanceProcAddr);
    return true;
}

// Makes the instance from GLFW's window-system extensions plus those added by the DLSS side. The
// version test comes first so that a runtime below 1.2 is turned away with its own log line.
bool createInstance() {
    VkrState& s = gState;
    uint32_t glfwCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
    if (!glfwExtensions || glfwCount == 0) {
        logWarn("Vulkan: GLFW meldet keine Vulkan-Unterstützung");
        return false;
    }
    if (volkGetInstanceVersion() < VK_API_VERSION_1_2) {
        logWarn("Vulkan: Laufzeit älter als 1.2");
        return false;
    }
    const VkApplicationInfo app{
        .sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
        .pApplicationName = "Velmora Ordel",
        .applicationVersion = 0,
        .pEngineName = "VlmOrdelClient",
        .engineVersion = 0,
        .apiVersion = VK_API_VERSION_1_2,
    };
    // Only the pointers are copied; the strings belong to GLFW and to the DLSS side and must stay
    // valid until vkCreateInstance returns.
    std::vector<const char*> extensions(glfwExtensions, glfwExtensions + glfwCount);
    dlss::fillInstanceExtensions(extensions);
    const VkInstanceCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
        .pApplicationInfo = &app,
        .enabledExtensionCount = static_cast<uint32_t>(extensions.size()),
        .ppEnabledExtensionNames = extensions.data(),
    };
    if (!check(vkCreateInstance(&info, nullptr, &s.instance), "vkCreateInstance")) {
        // A failed create call leaves the handle's value unspecified. Setting it to null keeps
        // shutdown from destroying something that does not exist; the other create steps do the
        // same.
        s.instance = VK_NULL_HANDLE;
        return false;
    }
    s.instanceApiVersion = app.apiVersion;
    // Instance-level functions such as vkEnumeratePhysicalDevices have no usable pointer until
    // this has run.
    volkLoadInstance(s.instance);
    return true;
}

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// The usual two calls: the first asks for the count, the second fills the list. The final resize
// drops unused entries if the second call wrote fewer.
std::vector<VkExtensionProperties> deviceExtensions(VkPhysicalDevice gpu) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    if (count) vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, list.data());
    list.resize(count);
    return list;
}

// A position in the returned list is the queue family index that Vulkan expects, so callers must
// not sort or filter it.
std::vector<VkQueueFamilyProperties> queueFamilies(VkPhysicalDevice gpu) {
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> list(count);
    if (count) vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, list.data());
    list.resize(count);
    return list;
}

// Builds one candidate per GPU, lets pickGpu decide and stores the winner. gpus, candidates and
// properties run in parallel, so the chosen index is valid for all three; skipping a GPU inside
// the loop would break that. The surface must already exist, since presentation support is asked
// for it.
bool pickPhysicalDevice() {
    VkrState& s = gState;
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(s.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> gpus(count);
    if (count) vkEnumeratePhysicalDevices(s.instance, &count, gpus.data());
    gpus.resize(count);

    std::vector<GpuCandidate> candidates;
    std::vector<VkPhysicalDeviceProperties> properties;
    for (VkPhysicalDevice gpu : gpus) {
        VkPhysicalDeviceProperties p{};
        vkGetPhysicalDeviceProperties(gpu, &p);
        GpuCandidate c;
        c.type = p.deviceType;
        c.apiVersion = p.apiVersion;
        c.hasSwapchain = hasExtension(deviceExtensions(gpu), VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        const std::vector<VkQueueFamilyProperties> families = queueFamilies(gpu);
        // Stops at the first family with both graphics and presentation, so a single queue can
        // render and present. If family 0 only transfers and families 1 and 2 qualify, the result
        // is 1.
        for (uint32_t f = 0; f < families.size() && c.presentFamily < 0; ++f) {
            if (!(families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            VkBool32 present = VK_FALSE;
            if (vkGetPhysicalDeviceSurfaceSupportKHR(gpu, f, s.surface, &present) == VK_SUCCESS && present)
                c.presentFamily = f;
        }
        candidates.push_back(c);
        properties.push_back(p);
    }
    const int chosen = pickGpu(candidates);
    if (chosen < 0) {
        logWarn("Vulkan: keine passende Grafikkarte gefunden");
        return false;
    }
    s.physicalDevice = gpus[static_cast<size_t>(chosen)];
    s.deviceProperties = properties[static_cast<size_t>(chosen)];
    // The cast from a signed value holds because pickGpu rejects candidates whose presentFamily is
    // negative.
    s.graphicsFamily = static_cast<uint32_t>(candidates[static_cast<size_t>(chosen)].presentFamily);
    // Provisional values; createDevice overwrites them with the placement it works out.
    s.dlssComputeFamily = s.graphicsFamily;
    s.dlssComputeIndex = 0;
    return true;
}

// Creates the logical device with the graphics queue, the extra DLSS compute queues and the
// extensions the GPU offers, then fetches the queue and makes the allocator. Needs the choices
// stored by pickPhysicalDevice.
bool createDevice() {
    VkrState& s = gState;
    const std::vector<VkQueueFamilyProperties> families = queueFamilies(s.physicalDevice);
    const QueuePlacement placement = placeDlssQueues(families, s.graphicsFamily, dlss::requiredComputeQueues());
    s.dlssComputeFamily = placement.computeFamily;
    s.dlssComputeIndex = placement.computeIndex;

    // Both queue records point at this one array, so it is sized for the larger request: 1
    // graphics queue and 2 in another family need 2 entries. It must outlive vkCreateDevice.
    const std::vector<float> priorities(std::max(placement.graphicsQueueCount, placement.otherFamilyQueueCount), 1.0f);
    std::vector<VkDeviceQueueCreateInfo> queues;
    queues.push_back({.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                      .queueFamilyIndex = s.graphicsFamily,
                      .queueCount = placement.graphicsQueueCount,
                      .pQueuePriorities = priorities.data()});
    // A second record is added only for a different family, as Vulkan wants each family named
    // once. Extra queues in the graphics family are already part of the first record's count.
    if (placement.otherFamilyQueueCount > 0)
        queues.push_back({.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                          .queueFamilyIndex = placement.computeFamily,
                          .queueCount = placement.otherFamilyQueueCount,
                          .pQueuePriorities = priorities.data()});

    VkPhysicalDeviceFeatures supported{};
    vkGetPhysicalDeviceFeatures(s.physicalDevice, &supported);
    // Starts from all features off and copies only anisotropy. Asking for a feature the GPU lacks
    // would make vkCreateDevice fail, hence the copy of the supported value instead of a plain
    // true.
    VkPhysicalDeviceFeatures features{};
    features.samplerAnisotropy = supported.samplerAnisotropy;

    std::vector<const char*> wanted{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    dlss::fillDeviceExtensions(wanted);
    const std::vector<VkExtensionProperties> available = deviceExtensions(s.physicalDevice);
    std::vector<const char*> enabled;
    // One unsupported name would make vkCreateDevice fail as a whole, so missing extensions are
    // left out and logged. The swapchain extension is known to be there, because pickGpu demanded
    // it.
    for (const char* name : wanted) {
        if (hasExtension(available, name)) enabled.push_back(name);
        else logInfo(std::string("Vulkan: DLSS-Extension übersprungen: ") + name);
    }

    // Timeline semaphores, buffer addresses and whatever the DLSS framework
    // names, as far as the GPU has them.
    void* featureChain = nullptr;
    // The chain must not contain a VkPhysicalDeviceFeatures2, since Vulkan forbids combining that
    // with the pEnabledFeatures set below. Its structures must stay alive until the device has
    // been created.
    dlss::fillDeviceFeatures(&featureChain);
    const VkDeviceCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
        .pNext = featureChain,
        .queueCreateInfoCount = static_cast<uint32_t>(queues.size()),
        .pQueueCreateInfos = queues.data(),
        .enabledExtensionCount = static_cast<uint32_t>(enabled.size()),
        .ppEnabledExtensionNames = enabled.data(),
        .pEnabledFeatures = &features,
    };
    if (!check(vkCreateDevice(s.physicalDevice, &info, nullptr, &s.device), "vkCreateDevice")) {
        s.device = VK_NULL_HANDLE;
        return false;
    }
    // Points volk's global device functions straight at this device, so they serve this one device
    // only.
    volkLoadDevice(s.device);
    // Index 0 stays the graphics queue in every placement; extra queues in this family start at
    // index 1.
    vkGetDeviceQueue(s.device, s.graphicsFamily, 0, &s.graphicsQueue);
    // Capped at 8: a limit of 16 gives 8, a limit of 4 stays 4. Without the feature the value is
    // 0, which stands for no anisotropic filtering.
    s.anisotropy = features.samplerAnisotropy ? std::min(s.deviceProperties.limits.maxSamplerAnisotropy, 8.0f) : 0.0f;

    // Our allocator takes nothing from the driver until the first request, so
    // making it cannot fail.
    s.allocator = new MemoryAllocator(s.physicalDevice, s.device, dlss::computeFeatureEnabled());
    return true;
}

// Settles colour format, sample count, depth format and blit support in the state. Runs before
// createRenderPass, which builds its attachments from the first three.
void chooseFormats() {
    VkrState& s = gState;
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(s.physicalDevice, s.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (count) vkGetPhysicalDeviceSurfaceFormatsKHR(s.physicalDevice, s.surface, &count, formats.data());
    formats.resize(count);
    const VkSurfaceFormatKHR format = chooseSurfaceFormat(formats);
    s.colorFormat = format.format;
    s.colorSpace = format.colorSpace;

    s.samples = chooseSampleCount(s.deviceProperties.limits.framebufferColorSampleCounts,
                                  s.deviceProperties.limits.framebufferDepthSampleCounts, s.msaaDisabled);

    // Tried in order of preference, and the first one usable as an optimally tiled depth
    // attachment wins. If none reports the bit, depthFormat keeps its default, D32_SFLOAT.
    for (VkFormat depth : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D16_UNORM}) {
        VkFormatProperties p{};
        vkGetPhysicalDeviceFormatProperties(s.physicalDevice, depth, &p);
        if (p.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
            s.depthFormat = depth;
            break;
        }
    }
    VkFormatProperties srgb{};
    vkGetPhysicalDeviceFormatProperties(s.physicalDevice, VK_FORMAT_R8G8B8A8_SRGB, &srgb);
    // A blit with linear filtering requires this bit on its source format, so it decides whether
    // mip levels can be made by smooth downscaling.
    s.linearBlit = (srgb.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
}

// Builds the main pass with a single subpass. Pipelines and framebuffers used with it must match
// its formats and sample count, so a change to either means making a new pass.
bool createRenderPass() {
    VkrState& s = gState;
    const std::vector<VkAttachmentDescription> attachments = mainPassAttachments(s.colorFormat, s.depthFormat, s.samples);
    const VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    // Index 2 exists only with multisampling. With one sample the list ends at depth, and the
    // subpass gets a null resolve pointer instead of this reference.
    const VkAttachmentReference resolve{2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkSubpassDescription subpass{
        .pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
        .colorAttachmentCount = 1,
        .pColorAttachments = &color,
        .pResolveAttachments = attachments.size() > 2 ? &resolve : nullptr,
        .pDepthStencilAttachment = &depth,
    };
    const VkPipelineStageFlags stages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                        VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // The state holds one depth target for two frame slots, so consecutive frames share it. This
    // dependency makes the clear and the layout change at the start of a pass wait for the depth
    // writes of the pass before it.
    const VkSubpassDependency dependency{
        .srcSubpass = VK_SUBPASS_EXTERNAL,
        .dstSubpass = 0,
        .srcStageMask = stages,
        .dstStageMask = stages,
        .srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
        .dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
    };
    const VkRenderPassCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
        .attachmentCount = static_cast<uint32_t>(attachments.size()),
        .pAttachments = attachments.data(),
        .subpassCount = 1,
        .pSubpasses = &subpass,
        .dependencyCount = 1,
        .pDependencies = &dependency,
    };
    if (!check(vkCreateRenderPass(s.device, &info, nullptr, &s.renderPass), "vkCreateRenderPass")) {
        s.renderPass = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Creates the pool and, for each frame slot, a command buffer, a fence and a semaphore. On failure
// it simply returns: what was made so far sits in the state, where shutdown finds it.
bool createFrameResources() {
    VkrState& s = gState;
    // The reset flag allows one command buffer to be recorded anew on its own. Without it only the
    // whole pool could be reset, including the buffer of a slot the GPU may still be executing.
    const VkCommandPoolCreateInfo pool{
        .sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
        .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
        .queueFamilyIndex = s.graphicsFamily,
    };
    if (!check(vkCreateCommandPool(s.device, &pool, nullptr, &s.commandPool), "vkCreateCommandPool")) {
        s.commandPool = VK_NULL_HANDLE;
        return false;
    }
    for (FrameSlot& slot : s.frames) {
        const VkCommandBufferAllocateInfo alloc{
            .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
            .commandPool = s.commandPool,
            .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
            .commandBufferCount = 1,
        };
        if (!check(vkAllocateCommandBuffers(s.device, &alloc, &slot.commandBuffer), "vkAllocateCommandBuffers")) {
            slot.commandBuffer = VK_NULL_HANDLE;
            return false;
        }
        // Signalled from the start because a slot's first wait has no earlier submission behind
        // it; an unsignalled fence would keep that wait going until its timeout.
        const VkFenceCreateInfo fence{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, .flags = VK_FENCE_CREATE_SIGNALED_BIT};
        if (!check(vkCreateFence(s.device, &fence, nullptr, &slot.inFlight), "vkCreateFence")) {
            slot.inFlight = VK_NULL_HANDLE;
            return false;
        }
        const VkSemaphoreCreateInfo semaphore{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        if (!check(vkCreateSemaphore(s.device, &semaphore, nullptr, &slot.imageAvailable), "vkCreateSemaphore")) {
            slot.imageAvailable = VK_NULL_HANDLE;
            return false;
        }
    }
    return true;
}

// Steps 3 to 11 of the start; any failure is undone by the caller.
bool startDevice() {
    VkrState& s = gState;
    // The order is fixed by what each step needs: the surface needs the instance, the GPU choice
    // needs the surface, the device needs the GPU, and the render pass needs the device and the
    // chosen formats. The swapchain comes last.
    if (!createInstance()) return false;
    if (!check(glfwCreateWindowSurface(s.instance, s.window, nullptr, &s.surface), "glfwCreateWindowSurface")) {
        s.surface = VK_NULL_HANDLE;
        return false;
    }
    if (!pickPhysicalDevice()) return false;
    if (!createDevice()) return false;
    chooseFormats();
    if (!createRenderPass()) return false;
    if (!createFrameResources()) return false;
    return createSwapchain();
}

}  // namespace

namespace detail {
// Hands out a mutable reference to the same record, so changes made through it are seen at once by
// the accessors below.
VkrState& state() { return gState; }
Seams& seams() { return gSeams; }
}  // namespace detail

// Any code but VK_SUCCESS counts as failure, including positive ones such as VK_SUBOPTIMAL_KHR
// (1000001003). Callers for which such a code is acceptable must test for it before calling this.
bool check(VkResult result, const char* what) {
    if (result == VK_SUCCESS) return true;
    logWarn(std::string("Vulkan: ") + what + " fehlgeschlagen (" + std::to_string(static_cast<int>(result)) + ")");
    return false;
}

bool init(GLFWwindow* window) {
    VkrState& s = gState;
    // A second call on a running renderer returns true and ignores the window passed in. The test
    // uses the instance because it is the first Vulkan object made.
    if (s.instance) return s.active;  // already started; shutdown comes first
    if (!openLoader()) {
        logWarn("Vulkan: Laufzeit (vulkan-1.dll) nicht gefunden");
        return false;
    }
    // Must be set before startDevice, which creates the surface from it.
    s.window = window;
    if (!startDevice()) {
        // Also resets the whole state, so a setMsaaDisabled(true) made earlier is lost and has to
        // be repeated before the next attempt.
        shutdown();
        return false;
    }
    // Set only after every step has succeeded, so active() does not report a half-started
    // renderer.
    s.active = true;
    logInfo(std::string("Vulkan aktiv: ") + s.deviceProperties.deviceName + ", MSAA x" +
            std::to_string(static_cast<int>(s.samples)) + ", " + std::to_string(s.extent.width) + "x" +
            std::to_string(s.extent.height));
    return true;
}

// Releases in reverse order of dependency and tests each handle, so it serves a full stop, a start
// that broke off halfway and a call with nothing started.
void shutdown() {
    VkrState& s = gState;
    // Vulkan objects must not be destroyed while the GPU still uses them, so all submitted work
    // has to finish before anything below.
    if (s.device) vkDeviceWaitIdle(s.device);
    // The queued releases must run while device and allocator still exist.
    flushDeferred(true);
    if (s.imguiReady) {
        detail::uiDestroy();
        flushDeferred(true);  // what the renderer itself still had queued
    }
    if (s.device) {
        destroySwapchain();
        // Covers a swapchain handle still held in the state after destroySwapchain. It has to go
        // before the device, and before the surface it was made for.
        if (s.swapchain) vkDestroySwapchainKHR(s.device, s.swapchain, nullptr);
        if (s.renderPass) vkDestroyRenderPass(s.device, s.renderPass, nullptr);
        for (FrameSlot& slot : s.frames) {
            if (slot.inFlight) vkDestroyFence(s.device, slot.inFlight, nullptr);
            if (slot.imageAvailable) vkDestroySemaphore(s.device, slot.imageAvailable, nullptr);
        }
        // Frees the slots' command buffers along with the pool, which is why the loop above leaves
        // them out.
        if (s.commandPool) vkDestroyCommandPool(s.device, s.commandPool, nullptr);
        // The allocator was made with this device and must go before it.
        delete s.allocator;
        s.allocator = nullptr;
        vkDestroyDevice(s.device, nullptr);
    }
    if (s.instance) {
        // The surface belongs to the instance, not the device, so it is also released when
        // start-up failed before a device existed.
        if (s.surface) vkDestroySurfaceKHR(s.instance, s.surface, nullptr);
        vkDestroyInstance(s.instance, nullptr);
    }
    if (s.glslangReady) glslang::FinalizeProcess();
    // Returns every field to its default, including the MSAA switch. The loader is not part of
    // this record and stays open, so a later init can use it again.
    s = VkrState{};
}

bool active() { return gState.active; }
void setMsaaDisabled(bool disabled) { gState.msaaDisabled = disabled; }
VkSampleCountFlagBits msaaSamples() { return gState.samples; }
VkInstance instance() { return gState.instance; }
VkPhysicalDevice physicalDevice() { return gState.physicalDevice; }
uint32_t instanceApiVersion() { return gState.instanceApiVersion; }
VkDevice device() { return gState.device; }
uint32_t graphicsQueueFamily() { return gState.graphicsFamily; }
uint32_t dlssComputeQueueFamily() { return gState.dlssComputeFamily; }
uint32_t dlssComputeQueueIndex() { return gState.dlssComputeIndex; }
VkRenderPass renderPass() { return gState.renderPass; }

// Reads the LUID through the extended property query, which is core since Vulkan 1.1. False
// without a chosen GPU, with a null pointer, or when the driver marks the LUID as not valid. In
// that last case *out has still been written, so callers must go by the result and not by the
// value.
bool deviceLuid(uint64_t* out) {
    if (!gState.physicalDevice || !out) return false;
    VkPhysicalDeviceIDProperties id{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    VkPhysicalDeviceProperties2 props{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, .pNext = &id};
    vkGetPhysicalDeviceProperties2(gState.physicalDevice, &props);
    static_assert(sizeof(id.deviceLUID) == sizeof(uint64_t));
    std::memcpy(out, id.deviceLUID, sizeof(uint64_t));
    return id.deviceLUIDValid == VK_TRUE;
}

void waitIdle() {
    // Without a device there is nothing to wait for, so calling this before init or after shutdown
    // does nothing.
    if (gState.device) vkDeviceWaitIdle(gState.device);
}

namespace testing {
// Read by openLoader, so it acts on the next start and not on a running renderer. An empty string
// goes back to the system's loader.
void setLoaderFile(const std::string& absolutePath) { gLoaderFile = absolutePath; }
// This and the two setters below only leave a request in gSeams; nothing happens at the time of
// the call.
void injectFenceTimeout() { gSeams.fenceTimeoutPending = true; }
void injectSubmitFailure(VkResult code) { gSeams.submitFailure = code; }
void injectAcquireFailure(VkResult code) { gSeams.acquireFailure = code; }
const VkrState& state() { return gState; }
uint64_t swapchainBuilds() { return gSeams.swapchainBuilds; }
// Gives default-constructed statistics while no allocator exists, so it can be asked before init
// and after shutdown.
MemoryStats memoryStats() { return gState.allocator ? gState.allocator->stats() : MemoryStats{}; }
// The renderer keeps ownership, and the pointer is dead after shutdown.
MemoryAllocator* allocator() { return gState.allocator; }
}  // namespace testing

}  // namespace vkr
