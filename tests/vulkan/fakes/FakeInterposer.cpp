// A stand-in Streamline interposer for the tests. Built once per variant:
// FAKE_SL_VARIANT_REFUSE refuses DLSS (with and without LUID, and the probe),
// FAKE_SL_VARIANT_FAIL_EVALUATE fails every evaluation with 19, and
// FAKE_SL_NO_EVALUATE leaves out slEvaluateFeature, one of the entry points
// the client requires. It reaches Vulkan only through the loader it opens
// itself and the device it is given; the upscale is a compute nearest copy
// with a magenta frame along the output's edges.
#include "tests/vulkan/fakes/FakeInterposer.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "fake_upscale.spv.h"

#include <dlfcn.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

FakeSlControl control;

#if defined(FAKE_SL_VARIANT_REFUSE)
constexpr sl::Result kVariantSupport = 32;
constexpr sl::Result kVariantOptimal = 32;
constexpr sl::Result kVariantEvaluate = 0;
#elif defined(FAKE_SL_VARIANT_FAIL_EVALUATE)
constexpr sl::Result kVariantSupport = 0;
constexpr sl::Result kVariantOptimal = 0;
constexpr sl::Result kVariantEvaluate = 19;
#else
constexpr sl::Result kVariantSupport = 0;
constexpr sl::Result kVariantOptimal = 0;
constexpr sl::Result kVariantEvaluate = 0;
#endif

// fake_sl.json beside the library, read at slInit.
json knobs = json::object();
std::vector<std::string> knobNames[4];
std::vector<const char*> knobPointers[4];

std::string callLogPath;

// One token per frame number slot; a token points at the frame number it was made for.
uint32_t tokens[64];

struct Timer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Timer() {
        control.nanosInside += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }
};

sl::Result answer(sl::Result set, const char* knob, sl::Result variant) {
    if (set != FakeSlControl::kFromFile) return set;
    if (knobs.contains("results") && knobs["results"].contains(knob)) return knobs["results"][knob].get<int>();
    return variant;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string libraryDir() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&fakeSlControl), &info) || !info.dli_fname) return {};
    return fs::path(info.dli_fname).parent_path().string();
}

void readKnobs() {
    knobs = json::object();
    std::ifstream in(fs::path(libraryDir()) / "fake_sl.json");
    if (in) knobs = json::parse(in, nullptr, false);
    if (knobs.is_discarded() || !knobs.is_object()) knobs = json::object();
    const char* lists[4] = {"instanceExtensions", "deviceExtensions", "features12", "features13"};
    for (int i = 0; i < 4; ++i) {
        knobNames[i].clear();
        knobPointers[i].clear();
        if (knobs.contains(lists[i]))
            for (const auto& name : knobs[lists[i]]) knobNames[i].push_back(name.get<std::string>());
        for (const std::string& name : knobNames[i]) knobPointers[i].push_back(name.c_str());
    }
}

void logCall(const char* name, json args) {
    if (callLogPath.empty()) return;
    args["call"] = name;
    std::ofstream out(callLogPath, std::ios::app);
    out << args.dump() << "\n";
}

uint32_t tokenValue(const sl::FrameToken* token) {
    return token ? *reinterpret_cast<const uint32_t*>(token) : 0xFFFFFFFFu;
}

json matrixJson(const sl::float4x4& m) {
    json rows = json::array();
    for (const auto& row : m.row) rows.push_back({row[0], row[1], row[2], row[3]});
    return rows;
}

template <class T>
void copyList(const std::vector<const char*>& from, const char* const*& names, T& count) {
    names = from.empty() ? nullptr : from.data();
    count = static_cast<T>(from.size());
}

// ---- Vulkan, through the loader ----
struct Vk {
    void* loader = nullptr;
    VkDevice device = VK_NULL_HANDLE;
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
#define FAKE_VK(name) PFN_##name name = nullptr;
#define FAKE_VK_LIST                                                                                           \
    FAKE_VK(vkCreateShaderModule) FAKE_VK(vkDestroyShaderModule) FAKE_VK(vkCreateDescriptorSetLayout)          \
    FAKE_VK(vkDestroyDescriptorSetLayout) FAKE_VK(vkCreatePipelineLayout) FAKE_VK(vkDestroyPipelineLayout)     \
    FAKE_VK(vkCreateComputePipelines) FAKE_VK(vkDestroyPipeline) FAKE_VK(vkCreateDescriptorPool)               \
    FAKE_VK(vkDestroyDescriptorPool) FAKE_VK(vkAllocateDescriptorSets) FAKE_VK(vkUpdateDescriptorSets)         \
    FAKE_VK(vkCreateSampler) FAKE_VK(vkDestroySampler) FAKE_VK(vkCmdBindPipeline)                              \
    FAKE_VK(vkCmdBindDescriptorSets) FAKE_VK(vkCmdPushConstants) FAKE_VK(vkCmdDispatch)
    FAKE_VK_LIST
#undef FAKE_VK
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    static constexpr uint32_t kSets = 8;
    VkDescriptorSet sets[kSets]{};
    uint32_t nextSet = 0;
    bool broken = false;
};
Vk vk;

// The last tagged colour input and output.
sl::Resource taggedColor;
sl::Resource taggedOutput;
bool haveColor = false, haveOutput = false;

void releaseVulkan() {
    if (vk.device && vk.vkDestroyPipeline) {
        if (vk.pipeline) vk.vkDestroyPipeline(vk.device, vk.pipeline, nullptr);
        if (vk.pipelineLayout) vk.vkDestroyPipelineLayout(vk.device, vk.pipelineLayout, nullptr);
        if (vk.setLayout) vk.vkDestroyDescriptorSetLayout(vk.device, vk.setLayout, nullptr);
        if (vk.pool) vk.vkDestroyDescriptorPool(vk.device, vk.pool, nullptr);
        if (vk.sampler) vk.vkDestroySampler(vk.device, vk.sampler, nullptr);
    }
    void* loader = vk.loader;
    vk = Vk{};
    vk.loader = loader;  // the loader stays open for the process
    haveColor = haveOutput = false;
}

bool bindVulkan(VkInstance instance, VkDevice device) {
    releaseVulkan();
    if (!vk.loader) vk.loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!vk.loader) return false;
    auto getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(vk.loader, "vkGetInstanceProcAddr"));
    if (!getInstanceProcAddr) return false;
    vk.getDeviceProcAddr =
        reinterpret_cast<PFN_vkGetDeviceProcAddr>(getInstanceProcAddr(instance, "vkGetDeviceProcAddr"));
    if (!vk.getDeviceProcAddr) return false;
    vk.device = device;
    bool all = true;
#define FAKE_VK(name)                                                                         \
    vk.name = reinterpret_cast<PFN_##name>(vk.getDeviceProcAddr(device, #name));             \
    all = all && vk.name;
    FAKE_VK_LIST
#undef FAKE_VK
    return all;
}

bool ensurePipeline() {
    if (vk.pipeline) return true;
    if (!vk.device || vk.broken) return false;
    vk.broken = true;  // until everything below exists
    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}};
    const VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr, 0, 2,
                                                  bindings};
    if (vk.vkCreateDescriptorSetLayout(vk.device, &setInfo, nullptr, &vk.setLayout) != VK_SUCCESS) return false;
    const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, 16};
    const VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 1,
                                                &vk.setLayout, 1, &push};
    if (vk.vkCreatePipelineLayout(vk.device, &layoutInfo, nullptr, &vk.pipelineLayout) != VK_SUCCESS) return false;
    const VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0,
                                              sizeof(kFakeUpscaleSpv), kFakeUpscaleSpv};
    VkShaderModule module = VK_NULL_HANDLE;
    if (vk.vkCreateShaderModule(vk.device, &moduleInfo, nullptr, &module) != VK_SUCCESS) return false;
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_COMPUTE_BIT,
                          module, "main", nullptr};
    pipelineInfo.layout = vk.pipelineLayout;
    const VkResult made = vk.vkCreateComputePipelines(vk.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vk.pipeline);
    vk.vkDestroyShaderModule(vk.device, module, nullptr);
    if (made != VK_SUCCESS) return false;
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, Vk::kSets},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, Vk::kSets}};
    const VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr, 0, Vk::kSets, 2,
                                              sizes};
    if (vk.vkCreateDescriptorPool(vk.device, &poolInfo, nullptr, &vk.pool) != VK_SUCCESS) return false;
    VkDescriptorSetLayout layouts[Vk::kSets];
    for (auto& l : layouts) l = vk.setLayout;
    const VkDescriptorSetAllocateInfo allocInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, vk.pool,
                                                Vk::kSets, layouts};
    if (vk.vkAllocateDescriptorSets(vk.device, &allocInfo, vk.sets) != VK_SUCCESS) return false;
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = samplerInfo.minFilter = VK_FILTER_NEAREST;
    samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (vk.vkCreateSampler(vk.device, &samplerInfo, nullptr, &vk.sampler) != VK_SUCCESS) return false;
    vk.broken = false;
    return true;
}

// Records the nearest upscale into the command buffer; the caller's barriers
// have made the input readable and the output writable.
[[maybe_unused]] void recordUpscale(VkCommandBuffer cmd) {
    if (!haveColor || !haveOutput || !ensurePipeline()) return;
    const VkDescriptorSet set = vk.sets[vk.nextSet++ % Vk::kSets];
    const VkDescriptorImageInfo input{vk.sampler, reinterpret_cast<VkImageView>(taggedColor.view),
                                      static_cast<VkImageLayout>(taggedColor.state)};
    const VkDescriptorImageInfo output{VK_NULL_HANDLE, reinterpret_cast<VkImageView>(taggedOutput.view),
                                       VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet writes[2]{};
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[i].pImageInfo = i == 0 ? &input : &output;
    }
    vk.vkUpdateDescriptorSets(vk.device, 2, writes, 0, nullptr);
    const int32_t sizes[4] = {static_cast<int32_t>(taggedColor.width), static_cast<int32_t>(taggedColor.height),
                              static_cast<int32_t>(taggedOutput.width), static_cast<int32_t>(taggedOutput.height)};
    vk.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, vk.pipeline);
    vk.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, vk.pipelineLayout, 0, 1, &set, 0, nullptr);
    vk.vkCmdPushConstants(cmd, vk.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof sizes, sizes);
    vk.vkCmdDispatch(cmd, (taggedOutput.width + 7) / 8, (taggedOutput.height + 7) / 8, 1);
    ++control.upscales;
}

void noteTags(const sl::ResourceTag* tags, uint32_t count, json& args) {
    json list = json::array();
    for (uint32_t i = 0; tags && i < count; ++i) {
        const sl::ResourceTag& t = tags[i];
        json tag{{"type", t.type}, {"lifecycle", t.lifecycle}};
        if (t.extent)
            tag["extent"] = {{"left", t.extent->left}, {"top", t.extent->top}, {"width", t.extent->width},
                             {"height", t.extent->height}};
        if (t.resource) {
            const sl::Resource& r = *t.resource;
            tag["resource"] = {{"type", r.type},
                               {"image", reinterpret_cast<uintptr_t>(r.native)},
                               {"memory", reinterpret_cast<uintptr_t>(r.memory)},
                               {"view", reinterpret_cast<uintptr_t>(r.view)},
                               {"state", r.state},
                               {"width", r.width},
                               {"height", r.height},
                               {"format", r.nativeFormat},
                               {"mipLevels", r.mipLevels},
                               {"arrayLayers", r.arrayLayers},
                               {"usage", r.usage}};
            if (t.type == sl::kBufferScalingInputColor) {
                taggedColor = r;
                haveColor = true;
            } else if (t.type == sl::kBufferScalingOutputColor) {
                taggedOutput = r;
                haveOutput = true;
            }
        }
        list.push_back(tag);
    }
    args["tags"] = list;
    args["count"] = count;
}

json optionsJson(const sl::DLSSOptions& o) {
    return {{"mode", o.mode},
            {"outputWidth", o.outputWidth},
            {"outputHeight", o.outputHeight},
            {"sharpness", o.sharpness},
            {"preExposure", o.preExposure},
            {"exposureScale", o.exposureScale},
            {"colorBuffersHDR", o.colorBuffersHDR},
            {"dlaaPreset", o.dlaaPreset},
            {"qualityPreset", o.qualityPreset},
            {"balancedPreset", o.balancedPreset},
            {"performancePreset", o.performancePreset},
            {"ultraPerformancePreset", o.ultraPerformancePreset},
            {"ultraQualityPreset", o.ultraQualityPreset},
            {"useAutoExposure", o.useAutoExposure},
            {"alphaUpscalingEnabled", o.alphaUpscalingEnabled}};
}

double modeScale(uint32_t mode) {
    const char* names[] = {"", "performance", "balanced", "quality", "ultra", "", "dlaa"};
    const double defaults[] = {1.0, 0.5, 0.58, 2.0 / 3.0, 1.0 / 3.0, 1.0, 1.0};
    if (mode > 6) return 1.0;
    if (knobs.contains("optimalScale") && knobs["optimalScale"].contains(names[mode]))
        return knobs["optimalScale"][names[mode]].get<double>();
    return defaults[mode];
}

FAKE_EXPORT sl::Result fakeGetOptimalSettings(const sl::DLSSOptions* options, sl::DLSSOptimalSettings* settings) {
    Timer timer;
    const sl::Result result = answer(control.optimalSettingsResult, "slDLSSGetOptimalSettings", kVariantOptimal);
    int fixed = control.fixedOptimalWidth;
    if (fixed <= 0 && knobs.contains("fixedOptimalWidth")) fixed = knobs["fixedOptimalWidth"].get<int>();
    if (result == 0 && options && settings) {
        if (fixed > 0) {
            settings->optimalRenderWidth = static_cast<uint32_t>(fixed);
            settings->optimalRenderHeight =
                options->outputWidth ? options->outputHeight * static_cast<uint32_t>(fixed) / options->outputWidth : 0;
        } else {
            const double scale = modeScale(options->mode);
            settings->optimalRenderWidth = static_cast<uint32_t>(options->outputWidth * scale + 0.5);
            settings->optimalRenderHeight = static_cast<uint32_t>(options->outputHeight * scale + 0.5);
        }
    }
    json args{{"options", options ? optionsJson(*options) : json()}, {"result", result}};
    if (settings) args["optimal"] = {settings->optimalRenderWidth, settings->optimalRenderHeight};
    logCall("slDLSSGetOptimalSettings", args);
    return result;
}

FAKE_EXPORT sl::Result fakeSetOptions(const sl::ViewportHandle* viewport, const sl::DLSSOptions* options) {
    Timer timer;
    const sl::Result result = answer(control.setOptionsResult, "slDLSSSetOptions", 0);
    logCall("slDLSSSetOptions", {{"viewport", viewport ? viewport->value : 0xFFFFFFFFu},
                                 {"options", options ? optionsJson(*options) : json()},
                                 {"result", result}});
    return result;
}

}  // namespace

FAKE_EXPORT FakeSlControl* fakeSlControl() { return &control; }

FAKE_EXPORT sl::Result slInit(const sl::Preferences* prefs, uint64_t sdkVersion) {
    ++control.initCalls;
    readKnobs();
    control.sdkVersion = sdkVersion;
    control.showConsole = prefs->showConsole;
    control.logLevel = prefs->logLevel;
    control.pluginPaths.clear();
    for (uint32_t i = 0; i < prefs->numPathsToPlugins; ++i) control.pluginPaths.emplace_back(prefs->pathsToPlugins[i]);
    control.logsPath = prefs->pathToLogsAndData ? prefs->pathToLogsAndData : L"(null)";
    control.allocationCallbacksSet = prefs->allocateCallback != nullptr || prefs->releaseCallback != nullptr;
    control.logCallback = prefs->logMessageCallback;
    control.flags = prefs->flags;
    control.features.assign(prefs->featuresToLoad, prefs->featuresToLoad + prefs->numFeaturesToLoad);
    control.applicationId = prefs->applicationId;
    control.engine = prefs->engine;
    control.engineVersion = prefs->engineVersion ? prefs->engineVersion : "(null)";
    control.projectId = prefs->projectId ? prefs->projectId : "(null)";
    control.renderApi = prefs->renderApi;
    callLogPath.clear();
    if (prefs->pathToLogsAndData) {
        std::error_code ec;
        const fs::path logs = narrow(prefs->pathToLogsAndData);
        fs::create_directories(logs, ec);
        if (!ec) callLogPath = (logs / "fake_sl_calls.jsonl").string();
    }
    const sl::Result result = control.initResult;
    logCall("slInit", {{"sdkVersion", sdkVersion}, {"result", result}});
    if (control.initLogMessage && prefs->logMessageCallback) {
        prefs->logMessageCallback(control.initLogType, control.initLogMessage);
    }
    if (prefs->logMessageCallback && knobs.contains("logMessages")) {
        for (const auto& m : knobs["logMessages"])
            prefs->logMessageCallback(m.value("type", 0), m.value("text", std::string()).c_str());
    }
    return result;
}

FAKE_EXPORT sl::Result slShutdown() {
    ++control.shutdownCalls;
    releaseVulkan();
    logCall("slShutdown", json::object());
    return 0;
}

FAKE_EXPORT sl::Result slGetFeatureRequirements(uint32_t feature, sl::FeatureRequirements* req) {
    ++control.requirementCalls;
    control.requirementFeature = feature;
    auto pick = [](const std::vector<const char*>& set, int knob) -> const std::vector<const char*>& {
        return set.empty() ? knobPointers[knob] : set;
    };
    copyList(pick(control.instanceExtensions, 0), req->instanceExtensions, req->numInstanceExtensions);
    copyList(pick(control.deviceExtensions, 1), req->deviceExtensions, req->numDeviceExtensions);
    copyList(pick(control.features12, 2), req->features12, req->numFeatures12);
    copyList(pick(control.features13, 3), req->features13, req->numFeatures13);
    req->numComputeQueuesRequired =
        control.computeQueues ? control.computeQueues : knobs.value("computeQueues", 0u);
    logCall("slGetFeatureRequirements", {{"feature", feature}, {"result", control.requirementsResult}});
    return control.requirementsResult;
}

FAKE_EXPORT sl::Result slGetNewFrameToken(sl::FrameToken** token, const uint32_t* frameIndex) {
    Timer timer;
    ++control.frameTokenCalls;
    control.lastFrameIndex = frameIndex ? *frameIndex : 0xFFFFFFFFu;
    uint32_t& slot = tokens[control.lastFrameIndex % 64];
    slot = control.lastFrameIndex;
    *token = control.withholdToken ? nullptr : reinterpret_cast<sl::FrameToken*>(&slot);
    return 0;
}

FAKE_EXPORT sl::Result slSetVulkanInfo(const sl::VulkanInfo* info) {
    ++control.setVulkanInfoCalls;
    const sl::Result result = answer(control.setVulkanInfoResult, "slSetVulkanInfo", 0);
    json args{{"result", result}};
    if (info) {
        control.lastVulkanInfo = *info;
        args["structVersion"] = info->structVersion;
        args["device"] = reinterpret_cast<uintptr_t>(info->device);
        args["instance"] = reinterpret_cast<uintptr_t>(info->instance);
        args["physicalDevice"] = reinterpret_cast<uintptr_t>(info->physicalDevice);
        args["computeQueueIndex"] = info->computeQueueIndex;
        args["computeQueueFamily"] = info->computeQueueFamily;
        args["graphicsQueueIndex"] = info->graphicsQueueIndex;
        args["graphicsQueueFamily"] = info->graphicsQueueFamily;
    }
    logCall("slSetVulkanInfo", args);
    if (result == 0 && info)
        bindVulkan(reinterpret_cast<VkInstance>(info->instance), reinterpret_cast<VkDevice>(info->device));
    return result;
}

FAKE_EXPORT sl::Result slIsFeatureSupported(uint32_t feature, const sl::AdapterInfo* adapter) {
    const bool withLuid = adapter && adapter->deviceLuid && adapter->deviceLuidSizeInBytes == 8;
    const sl::Result result =
        withLuid ? answer(control.supportWithLuidResult, "slIsFeatureSupportedWithLuid", kVariantSupport)
                 : answer(control.supportWithoutLuidResult, "slIsFeatureSupported", kVariantSupport);
    logCall("slIsFeatureSupported", {{"feature", feature}, {"luid", withLuid}, {"result", result}});
    return result;
}

FAKE_EXPORT sl::Result slSetConstants(const sl::Constants* c, const sl::FrameToken* token,
                                      const sl::ViewportHandle* viewport) {
    Timer timer;
    json args{{"token", tokenValue(token)}, {"viewport", viewport ? viewport->value : 0xFFFFFFFFu}};
    if (c) {
        args["structVersion"] = c->structVersion;
        args["cameraViewToClip"] = matrixJson(c->cameraViewToClip);
        args["clipToCameraView"] = matrixJson(c->clipToCameraView);
        args["clipToPrevClip"] = matrixJson(c->clipToPrevClip);
        args["prevClipToClip"] = matrixJson(c->prevClipToClip);
        args["cameraPos"] = {c->cameraPos.x, c->cameraPos.y, c->cameraPos.z};
        args["cameraUp"] = {c->cameraUp.x, c->cameraUp.y, c->cameraUp.z};
        args["cameraRight"] = {c->cameraRight.x, c->cameraRight.y, c->cameraRight.z};
        args["cameraFwd"] = {c->cameraFwd.x, c->cameraFwd.y, c->cameraFwd.z};
        args["jitterOffset"] = {c->jitterOffset.x, c->jitterOffset.y};
        args["mvecScale"] = {c->mvecScale.x, c->mvecScale.y};
        args["cameraPinholeOffset"] = {c->cameraPinholeOffset.x, c->cameraPinholeOffset.y};
        args["motionVectorsInvalidValue"] = c->motionVectorsInvalidValue;
        args["cameraMotionIncluded"] = c->cameraMotionIncluded;
        args["motionVectors3D"] = c->motionVectors3D;
        args["motionVectorsDilated"] = c->motionVectorsDilated;
        args["motionVectorsJittered"] = c->motionVectorsJittered;
        args["cameraNear"] = c->cameraNear;
        args["cameraFar"] = c->cameraFar;
        args["cameraFOV"] = c->cameraFOV;
        args["cameraAspectRatio"] = c->cameraAspectRatio;
        args["reset"] = c->reset;
        args["orthographicProjection"] = c->orthographicProjection;
        args["depthInverted"] = c->depthInverted;
    }
    logCall("slSetConstants", args);
    return 0;
}

FAKE_EXPORT sl::Result slSetTag(const sl::ViewportHandle* viewport, const sl::ResourceTag* tags, uint32_t count,
                                void* cmd) {
    Timer timer;
    json args{{"viewport", viewport ? viewport->value : 0xFFFFFFFFu}, {"commandBuffer", reinterpret_cast<uintptr_t>(cmd)}};
    noteTags(tags, count, args);
    logCall("slSetTag", args);
    return 0;
}

FAKE_EXPORT sl::Result slSetTagForFrame(const sl::FrameToken* token, const sl::ViewportHandle* viewport,
                                        const sl::ResourceTag* tags, uint32_t count, void* cmd) {
    Timer timer;
    json args{{"token", tokenValue(token)},
              {"viewport", viewport ? viewport->value : 0xFFFFFFFFu},
              {"commandBuffer", reinterpret_cast<uintptr_t>(cmd)}};
    noteTags(tags, count, args);
    logCall("slSetTagForFrame", args);
    return 0;
}

FAKE_EXPORT sl::Result slGetFeatureFunction(uint32_t feature, const char* name, void** function) {
    sl::Result result = 0;
    if (!function || !name) result = 1;
    else if (std::strcmp(name, "slDLSSGetOptimalSettings") == 0) *function = reinterpret_cast<void*>(&fakeGetOptimalSettings);
    else if (std::strcmp(name, "slDLSSSetOptions") == 0) *function = reinterpret_cast<void*>(&fakeSetOptions);
    else result = 1;
    logCall("slGetFeatureFunction", {{"feature", feature}, {"name", name ? name : ""}, {"result", result}});
    return result;
}

#ifndef FAKE_SL_NO_EVALUATE
FAKE_EXPORT sl::Result slEvaluateFeature(uint32_t feature, const sl::FrameToken* token, const void* const* inputs,
                                         uint32_t count, void* cmd) {
    Timer timer;
    const sl::Result result = answer(control.evaluateResult, "slEvaluateFeature", kVariantEvaluate);
    const auto* viewport = count > 0 && inputs ? static_cast<const sl::ViewportHandle*>(inputs[0]) : nullptr;
    if (result == 0 && cmd) recordUpscale(reinterpret_cast<VkCommandBuffer>(cmd));
    logCall("slEvaluateFeature", {{"feature", feature},
                                  {"token", tokenValue(token)},
                                  {"count", count},
                                  {"viewport", viewport ? viewport->value : 0xFFFFFFFFu},
                                  {"commandBuffer", reinterpret_cast<uintptr_t>(cmd)},
                                  {"result", result}});
    return result;
}
#endif
