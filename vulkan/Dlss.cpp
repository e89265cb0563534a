/*
 * Loads the Streamline interposer library, starts the framework, hands it the Vulkan device and
 * works out whether DLSS can run. init loads the library, starts the framework and stores the
 * extensions, features and queue count it asks for. The fill functions and requiredComputeQueues
 * pass these on for instance and device creation, so init belongs before that and attachVulkan
 * after it. The started, attached and supported flags, the entry points and the status text live
 * in detail::state(), while the library handle, the paths and the plug-in status are private here.
 * shutdown clears the flags and requirements so that init can run again.
 */
#include "vulkan/Dlss.h"

#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "platform/DynamicLibrary.h"
#include "vulkan/DlssInternal.h"
#include "vulkan/StreamlineApi.h"
#include "vulkan/Vkr.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace dlss {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStatusInitial = "DLSS: nicht initialisiert";
constexpr const char* kStatusNoInterposer = "DLSS: sl.interposer.dll fehlt (neben der EXE)";
constexpr const char* kStatusIncomplete = "DLSS: Streamline-API unvollständig";
constexpr const char* kStatusReady = "DLSS: Streamline bereit (warte auf Vulkan)";
constexpr const char* kStatusAvailable = "DLSS: verfügbar (RTX)";
constexpr const char* kPluginInitial = "DLSS 5: öffentliches SDK ohne sl.dlss_nr (kein Fake)";
constexpr const char* kPluginFound = "DLSS 5: Plugin gefunden";
constexpr const char* kPluginMissing = "DLSS 5: sl.dlss_nr fehlt in Streamline 2.14.1";

// The product's fixed identifier towards the framework.
constexpr const char* kProjectId = "3f9c2e71-5a4d-4b8e-9c16-7d2a0e5b8f43";
constexpr const char* kEngineVersion = "1.0.0";
constexpr uint32_t kFeaturesToLoad[] = {sl::kFeatureDlss, sl::kFeatureSecondary};

using detail::NameList;

std::string exeDir;
platform::DynamicLibrary library;
// Outcome of the last entry point lookup, kept so that loadInterposer can repeat its answer while
// the library stays open.
bool apiComplete = false;
std::string pluginStatus = kPluginInitial;

// The framework may keep the paths it was started with, so they live here.
std::wstring pluginPath;
std::wstring logsPath;
// An array because the preferences take a list of paths. Its entry points into pluginPath's
// buffer, so it has to be set again after each assignment to pluginPath.
const wchar_t* pluginPaths[1] = {nullptr};

// Copies the strings first and collects their pointers in a second loop: taking c_str() while
// names still grows would leave dangling pointers once the vector reallocates. Null entries are
// skipped, and a null array gives an empty list whatever count says.
void storeNames(NameList& list, const char* const* names, uint32_t count) {
    list.names.clear();
    for (uint32_t i = 0; names && i < count; ++i) {
        if (names[i]) list.names.emplace_back(names[i]);
    }
    list.pointers.clear();
    for (const std::string& name : list.names) list.pointers.push_back(name.c_str());
}

void clearNames(NameList& list) { storeNames(list, nullptr, 0); }

// Compares by text, since the same extension name can sit at different addresses. Each added name
// is seen by the following comparisons, so duplicates within required are dropped too: a list of A
// with required A, B, B ends as A, B. The pointers are borrowed from required, not copied.
void appendMissing(std::vector<const char*>& list, const NameList& required) {
    for (const char* name : required.pointers) {
        if (name[0] == '\0') continue;
        const bool present =
            std::any_of(list.begin(), list.end(), [name](const char* have) { return have && std::strcmp(have, name) == 0; });
        if (!present) list.push_back(name);
    }
}

// UTF-8 to the platform's wide strings (UTF-32 here, UTF-16 where wchar_t is
// 16 bits). Malformed bytes become U+FFFD rather than failing start-up.
std::wstring widen(const std::string& text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte's top bits: 110 means 2 bytes, 1110 means
        // 3, 11110 means 4. A stray continuation byte gets 0 and so stays U+FFFD.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t cp = 0xFFFD;
        std::size_t used = 1;
        if (length == 1) {
            cp = lead;
        } else if (length > 1 && i + length <= text.size()) {
            // The mask strips the length bits from the lead byte, and each continuation byte then
            // adds six bits. For C3 BC the mask is 0x1F, so 0x03 shifted by 6 and joined with 0x3C
            // gives 0xFC, the letter ü.
            char32_t value = lead & (0xFFu >> (length + 1));
            bool ok = true;
            for (std::size_t k = 1; k < length && ok; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                ok = (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3Fu);
            }
            // Surrogate values and anything above 0x10FFFF are refused. On refusal used stays 1,
            // so decoding resumes at the very next byte and a valid character after a broken lead
            // byte is kept.
            if (ok && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                cp = value;
                used = length;
            }
        }
        if constexpr (sizeof(wchar_t) >= 4) {
            out.push_back(static_cast<wchar_t>(cp));
        } else if (cp >= 0x10000) {
            // Splits a code point above 0xFFFF into a surrogate pair. For 0x1F600 the remainder is
            // 0xF600, which gives 0xD83D and 0xDE00.
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
        i += used;
    }
    return out;
}

}  // namespace

namespace detail {
// Built on the first call, so it is ready for use no matter in which order the sources' globals
// are initialised.
State& state() {
    static State s{.status = kStatusInitial};
    return s;
}
}  // namespace detail

void init(const std::string& dir) {
    detail::State& st = detail::state();
    exeDir = dir;

    // Only the plug-in's presence is reported; the framework loads it itself.
    // Any error while looking (not just absence) counts as missing.
    std::error_code ec;
    const fs::path plugin = fs::path(exeDir) / platform::nativeLibraryFileName("sl.dlss_nr");
    // A relative folder counts as missing, so the working directory never affects the reported
    // plug-in status.
    const bool pluginThere = plugin.is_absolute() && fs::exists(plugin, ec) && !ec;
    pluginStatus = pluginThere ? kPluginFound : kPluginMissing;

    // No status is written here because loadInterposer records its own failure.
    if (!loadInterposer()) return;

    pluginPath = widen(exeDir);
    logsPath = widen((fs::path(exeDir) / "logs").string());
    pluginPaths[0] = pluginPath.c_str();

    sl::Preferences prefs;
    prefs.showConsole = false;
    prefs.logLevel = sl::kLogLevelDefault;
    prefs.pathsToPlugins = pluginPaths;
    prefs.numPathsToPlugins = 1;
    prefs.pathToLogsAndData = logsPath.c_str();
    prefs.allocateCallback = nullptr;
    prefs.releaseCallback = nullptr;
    prefs.logMessageCallback = &logCallback;
    prefs.flags = sl::kPreferenceFlags;
    prefs.featuresToLoad = kFeaturesToLoad;
    // Must match the number of entries in kFeaturesToLoad.
    prefs.numFeaturesToLoad = 2;
    prefs.applicationId = 0;
    prefs.engine = sl::kEngineCustom;
    prefs.engineVersion = kEngineVersion;
    prefs.projectId = kProjectId;
    prefs.renderApi = sl::kRenderApiVulkan;

    const sl::Result result = st.api.init(&prefs, sl::kSdkVersion);
    // The library stays open after a refused start, but with initialised false attachVulkan and
    // newFrameToken do nothing and shutdown skips slShutdown.
    if (result != 0) {
        st.initialised = false;
        st.status = std::string("DLSS: slInit fehlgeschlagen (") + resultText(result) + ")";
        return;
    }

    // Optional: without this entry point, or when the query fails, the start still succeeds and
    // the stored requirements are left as they were.
    if (st.api.getFeatureRequirements) {
        sl::FeatureRequirements req;
        if (st.api.getFeatureRequirements(sl::kFeatureDlss, &req) == 0) {
            storeNames(st.instanceExtensions, req.instanceExtensions, req.numInstanceExtensions);
            storeNames(st.deviceExtensions, req.deviceExtensions, req.numDeviceExtensions);
            storeNames(st.features12, req.features12, req.numFeatures12);
            storeNames(st.features13, req.features13, req.numFeatures13);
            st.computeQueues = req.numComputeQueuesRequired;
            logInfo("DLSS-Anforderungen: instExt=" + std::to_string(st.instanceExtensions.names.size()) +
                    " devExt=" + std::to_string(st.deviceExtensions.names.size()) +
                    " feat12=" + std::to_string(st.features12.names.size()) + " computeQ=" + std::to_string(st.computeQueues));
        }
    }

    st.initialised = true;
    st.status = kStatusReady;
    logInfo(st.status);
}

bool loadInterposer() {
    detail::State& st = detail::state();
    // Loaded already: the same answer as the first time (an incomplete library stays
    // loaded until shutdown but is never started).
    if (library.isOpen()) return apiComplete;

    // Only by absolute path inside the executable's folder, never from the working directory.
    if (!library.open((fs::path(exeDir) / platform::nativeLibraryFileName("sl.interposer")).string())) {
        st.status = kStatusNoInterposer;
        return false;
    }
    detail::Api& api = st.api;
    api.init = library.function<sl::PFunInit>("slInit");
    api.shutdown = library.function<sl::PFunShutdown>("slShutdown");
    api.setVulkanInfo = library.function<sl::PFunSetVulkanInfo>("slSetVulkanInfo");
    api.isFeatureSupported = library.function<sl::PFunIsFeatureSupported>("slIsFeatureSupported");
    api.getNewFrameToken = library.function<sl::PFunGetNewFrameToken>("slGetNewFrameToken");
    api.setConstants = library.function<sl::PFunSetConstants>("slSetConstants");
    api.setTag = library.function<sl::PFunSetTag>("slSetTag");
    api.setTagForFrame = library.function<sl::PFunSetTagForFrame>("slSetTagForFrame");
    api.evaluateFeature = library.function<sl::PFunEvaluateFeature>("slEvaluateFeature");
    api.getFeatureFunction = library.function<sl::PFunGetFeatureFunction>("slGetFeatureFunction");
    api.getFeatureRequirements = library.function<sl::PFunGetFeatureRequirements>("slGetFeatureRequirements");

    // Only these four are required. The others may be null, so code using them has to test the
    // pointer first, as the callers here do.
    apiComplete = api.init && api.setVulkanInfo && api.isFeatureSupported && api.evaluateFeature;
    if (!apiComplete) st.status = kStatusIncomplete;
    return apiComplete;
}

// Support is probed in up to three steps, each tried only if the one before did not confirm it:
// the feature check with the device's LUID, the same check without one, then a query for optimal
// settings.
void attachVulkan() {
    detail::State& st = detail::state();
    if (st.attached || !st.initialised || !vkr::active() || !st.api.setVulkanInfo) return;
    detail::Api& api = st.api;

    sl::VulkanInfo info;
    info.device = vkr::device();
    info.instance = vkr::instance();
    info.physicalDevice = vkr::physicalDevice();
    info.computeQueueIndex = vkr::dlssComputeQueueIndex();
    info.computeQueueFamily = vkr::dlssComputeQueueFamily();
    info.graphicsQueueIndex = 0;
    info.graphicsQueueFamily = vkr::graphicsQueueFamily();
    if (const sl::Result r = api.setVulkanInfo(&info); r != sl::kResultOk) {
        st.status = std::string("DLSS: slSetVulkanInfo fehlgeschlagen (") + resultText(r) + ")";
        logWarn(st.status);
        return;
    }

    // These two functions are asked for by name from the framework instead of being looked up in
    // the library. A failed lookup leaves the pointer as it was, and a null getOptimalSettings
    // skips the last probe below.
    if (api.getFeatureFunction) {
        void* function = nullptr;
        if (api.getFeatureFunction(sl::kFeatureDlss, "slDLSSGetOptimalSettings", &function) == sl::kResultOk)
            api.getOptimalSettings = reinterpret_cast<sl::PFunDLSSGetOptimalSettings>(function);
        function = nullptr;
        if (api.getFeatureFunction(sl::kFeatureDlss, "slDLSSSetOptions", &function) == sl::kResultOk)
            api.setOptions = reinterpret_cast<sl::PFunDLSSSetOptions>(function);
    }

    bool supported = false;
    // Only the LUID check changes reason. The later probes set just supported, so the status for
    // an unsupported device shows the LUID check's result, or this start value when the device
    // reports no LUID.
    sl::Result reason = sl::kResultFeatureNotSupported;
    if (api.isFeatureSupported) {
        uint64_t luid = 0;
        if (vkr::deviceLuid(&luid)) {
            uint8_t bytes[8];
            // The adapter takes the LUID as a pointer to bytes plus a size, so the buffer has to
            // live until the check returns.
            std::memcpy(bytes, &luid, sizeof bytes);
            sl::AdapterInfo adapter;
            adapter.deviceLuid = bytes;
            adapter.deviceLuidSizeInBytes = sizeof bytes;
            reason = api.isFeatureSupported(sl::kFeatureDlss, &adapter);
            supported = reason == sl::kResultOk;
        }
        if (!supported) {
            sl::AdapterInfo adapter;
            supported = api.isFeatureSupported(sl::kFeatureDlss, &adapter) == sl::kResultOk;
        }
    }
    // A trial question for quality mode at 1920 x 1080. Success alone is not enough: a render
    // width of 0 still counts as unsupported.
    if (!supported && api.getOptimalSettings) {
        sl::DLSSOptions probe;
        probe.mode = sl::kDlssModeQuality;
        probe.outputWidth = 1920;
        probe.outputHeight = 1080;
        probe.sharpness = 0.0f;
        probe.preExposure = 1.0f;
        probe.exposureScale = 1.0f;
        probe.colorBuffersHDR = true;
        probe.useAutoExposure = false;
        sl::DLSSOptimalSettings optimal;
        supported = api.getOptimalSettings(&probe, &optimal) == sl::kResultOk && optimal.optimalRenderWidth > 0;
    }

    // Set even when DLSS is unsupported, so that later calls return at once instead of probing
    // again. The verdict itself is in supported.
    st.attached = true;
    st.supported = supported;
    if (supported) {
        st.status = kStatusAvailable;
        logInfo(st.status);
    } else {
        st.status = std::string("DLSS: ") + resultText(reason);
        logInfo(st.status + " code=" + std::to_string(reason));
    }
}

// The order matters. The GPU has to be idle before the targets are destroyed, and slShutdown needs
// the library still loaded, so closing it comes last.
void shutdown() {
    detail::State& st = detail::state();
    if (vkr::active()) vkr::waitIdle();
    destroyTargets();
    if (st.initialised && st.api.shutdown) st.api.shutdown();
    st.initialised = false;
    st.attached = false;
    st.supported = false;
    st.configured = false;
    st.evalFailures = 0;
    st.bufferDeviceAddressOn = false;
    st.frameToken = nullptr;
    detail::resetHistory();
    // Without a running framework the renderer must not be asked for anything.
    clearNames(st.instanceExtensions);
    // Clearing the lists frees the strings behind the pointers that the fill functions handed out.
    clearNames(st.deviceExtensions);
    clearNames(st.features12);
    clearNames(st.features13);
    st.computeQueues = 0;
    // Dropped before the library closes, so no entry point is left pointing into unloaded code.
    st.api = detail::Api{};
    apiComplete = false;
    library.close();
}

// Both extension functions only read what init stored, so before init and after shutdown they add
// nothing.
void fillInstanceExtensions(std::vector<const char*>& list) { appendMissing(list, detail::state().instanceExtensions); }
void fillDeviceExtensions(std::vector<const char*>& list) { appendMissing(list, detail::state().deviceExtensions); }
uint32_t requiredComputeQueues() { return detail::state().computeQueues; }
bool computeFeatureEnabled() { return detail::state().bufferDeviceAddressOn; }

// The framework gets the address of the parameter, which is valid only during the call. The token
// lands in the shared state and is reset by shutdown.
void newFrameToken(uint32_t frameNumber) {
    detail::State& st = detail::state();
    // Only a started framework hands out tokens.
    if (!st.initialised || !st.api.getNewFrameToken) return;
    st.api.getNewFrameToken(&st.frameToken, &frameNumber);
}

// An explicit mode wins over the preset, and only "auto" lets the preset decide. For example
// "auto" with "high" gives "balanced", while a preset not listed here gives "off".
std::string resolveMode(const std::string& setting, const std::string& preset) {
    std::string key = normalizeDlssMode(setting);
    if (key != "auto") return key;
    if (preset == "legend" || preset == "ultra") return "quality";
    if (preset == "high") return "balanced";
    if (preset == "medium") return "performance";
    return "off";
}

// Here "ultra" is a DLSS mode and means Ultra Performance. In resolveMode the preset of the same
// name is a graphics level and leads to "quality".
const char* modeLabel(const std::string& key) {
    const std::string k = normalizeDlssMode(key);
    if (k == "off") return "Aus";
    if (k == "dlaa") return "DLAA";
    if (k == "quality") return "Quality";
    if (k == "balanced") return "Balanced";
    if (k == "performance") return "Performance";
    if (k == "ultra") return "Ultra Performance";
    return "Auto";
}

// Never returns null, so callers can append the result to a string directly. Unlisted codes share
// one general text, which is why attachVulkan also logs the number.
const char* resultText(int result) {
    switch (result) {
        case 0: return "ok";
        case 2: return "Treiber zu alt";
        case 3: return "Windows zu alt";
        case 4: return "GPU-Hardwareplanung aus (Windows)";
        case 5: return "Gerät fehlt";
        case 6:
        case 7: return "Adapter nicht unterstützt";
        case 8:
        case 31: return "Plugin fehlt";
        case 15: return "NGX fehlgeschlagen";
        case 19: return "Integration ungültig";
        case 21:
        case 23: return "nicht initialisiert";
        case 32: return "Feature nicht unterstützt";
        case 34: return "Plugin nicht geladen";
        default: return "Fehler";
    }
}

const char* statusText() { return detail::state().status.c_str(); }
const char* pluginStatusText() { return pluginStatus.c_str(); }

// Uses only its arguments and the log. Keep it away from the shared state, which belongs to the
// main thread, because the framework may call this from another one.
void logCallback(int type, const char* message) {
    if (!message || message[0] == '\0') return;
    if (type == sl::kLogError) {
        logWarn(std::string("SL ") + message);
    } else if (type == sl::kLogWarning) {
        logInfo(std::string("SL ") + message);
    }
    // Information messages are too chatty for the log.
}

}  // namespace dlss
