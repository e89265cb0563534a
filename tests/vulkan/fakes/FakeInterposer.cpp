// A stand-in Streamline interposer for the tests. FAKE_SL_NO_EVALUATE leaves out
// slEvaluateFeature, one of the entry points the client requires.
#include "tests/vulkan/fakes/FakeInterposer.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeSlControl control;
int tokenStorage = 0;

template <class T>
void copyList(const std::vector<const char*>& from, const char* const*& names, T& count) {
    names = from.empty() ? nullptr : from.data();
    count = static_cast<T>(from.size());
}
}  // namespace

FAKE_EXPORT FakeSlControl* fakeSlControl() { return &control; }

FAKE_EXPORT sl::Result slInit(const sl::Preferences* prefs, uint64_t sdkVersion) {
    ++control.initCalls;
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
    if (control.initLogMessage && prefs->logMessageCallback) {
        prefs->logMessageCallback(control.initLogType, control.initLogMessage);
    }
    return control.initResult;
}

FAKE_EXPORT sl::Result slShutdown() {
    ++control.shutdownCalls;
    return 0;
}

FAKE_EXPORT sl::Result slGetFeatureRequirements(uint32_t feature, sl::FeatureRequirements* req) {
    ++control.requirementCalls;
    control.requirementFeature = feature;
    copyList(control.instanceExtensions, req->instanceExtensions, req->numInstanceExtensions);
    copyList(control.deviceExtensions, req->deviceExtensions, req->numDeviceExtensions);
    copyList(control.features12, req->features12, req->numFeatures12);
    copyList(control.features13, req->features13, req->numFeatures13);
    req->numComputeQueuesRequired = control.computeQueues;
    return control.requirementsResult;
}

FAKE_EXPORT sl::Result slGetNewFrameToken(sl::FrameToken** token, const uint32_t* frameIndex) {
    ++control.frameTokenCalls;
    control.lastFrameIndex = frameIndex ? *frameIndex : 0xFFFFFFFFu;
    *token = reinterpret_cast<sl::FrameToken*>(&tokenStorage);
    return 0;
}

// Entry points used only with a Vulkan device; present so the library is complete.
FAKE_EXPORT sl::Result slSetVulkanInfo(const void*) { return 0; }
FAKE_EXPORT sl::Result slIsFeatureSupported(uint32_t, const void*) { return 0; }
FAKE_EXPORT sl::Result slSetConstants(const void*, const void*, const void*) { return 0; }
FAKE_EXPORT sl::Result slSetTag(const void*, const void*, uint32_t, void*) { return 0; }
FAKE_EXPORT sl::Result slSetTagForFrame(const void*, const void*, const void*, uint32_t, void*) { return 0; }
FAKE_EXPORT sl::Result slGetFeatureFunction(uint32_t, const char*, void**) { return 0; }
#ifndef FAKE_SL_NO_EVALUATE
FAKE_EXPORT sl::Result slEvaluateFeature(uint32_t, const void*, const void**, uint32_t, void*) { return 0; }
#endif
