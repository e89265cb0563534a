#pragma once
// Shared between the fake Streamline interposer and the tests: what the test
// sets up for the fake to answer, and what the fake recorded of its calls.
// The test reaches it through the exported fakeSlControl() of the same loaded copy.
//
// Answers set to kFromFile come from fake_sl.json beside the library, or else
// from the variant the library was built as (ok, refuse, fail-evaluate,
// incomplete). Every call is also written as one JSON line to
// "fake_sl_calls.jsonl" in the logs folder slInit was given.

#include "vulkan/StreamlineApi.h"

#include <string>
#include <vector>

struct FakeSlControl {
    static constexpr sl::Result kFromFile = -1;

    // Answers.
    sl::Result initResult = 0;
    sl::Result requirementsResult = 0;
    std::vector<const char*> instanceExtensions;
    std::vector<const char*> deviceExtensions;
    std::vector<const char*> features12;
    std::vector<const char*> features13;
    uint32_t computeQueues = 0;
    // When set, slInit sends this message through the log callback it was given.
    int initLogType = -1;
    const char* initLogMessage = nullptr;
    sl::Result setVulkanInfoResult = kFromFile;
    sl::Result supportWithLuidResult = kFromFile;
    sl::Result supportWithoutLuidResult = kFromFile;
    sl::Result optimalSettingsResult = kFromFile;
    sl::Result setOptionsResult = kFromFile;
    sl::Result evaluateResult = kFromFile;
    // Optimal render width when positive (the height follows the output's aspect);
    // otherwise the width and height are scaled by the mode's factor.
    int fixedOptimalWidth = 0;
    // slGetNewFrameToken hands out no token.
    bool withholdToken = false;

    // Calls.
    int initCalls = 0;
    int shutdownCalls = 0;
    int requirementCalls = 0;
    int frameTokenCalls = 0;
    uint32_t requirementFeature = 0;
    uint32_t lastFrameIndex = 0;
    int setVulkanInfoCalls = 0;
    sl::VulkanInfo lastVulkanInfo;
    int upscales = 0;  // compute dispatches recorded by slEvaluateFeature
    uint64_t nanosInside = 0;  // time spent inside the per-frame entry points

    // The last slInit's arguments, copied.
    uint64_t sdkVersion = 0;
    bool showConsole = true;
    int32_t logLevel = -1;
    std::vector<std::wstring> pluginPaths;
    std::wstring logsPath;
    bool allocationCallbacksSet = true;
    sl::LogCallback logCallback = nullptr;
    uint64_t flags = 0;
    std::vector<uint32_t> features;
    uint32_t applicationId = 99;
    int32_t engine = -1;
    std::string engineVersion;
    std::string projectId;
    int32_t renderApi = -1;
};

extern "C" FakeSlControl* fakeSlControl();
