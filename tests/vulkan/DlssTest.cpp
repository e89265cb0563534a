/*
 * Runs the dlss bridge against a fake sl.interposer library, with no renderer started. The library
 * exports a control block that sets what its calls return and records what they were given. A
 * fixture test first calls fake(dir), which loads the library and resets that block, then sets its
 * knobs, then calls dlss::init with the same folder and compares the bridge's answers with the
 * recorded calls. The order matters: a reset after init would wipe the records. The tests at the
 * end need no library and check mode names, result texts and log relaying by table.
 */
#include "vulkan/Dlss.h"

#include "platform/DynamicLibrary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/vulkan/fakes/FakeInterposer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// Expected texts, compared whole, so new wording in the bridge has to be repeated here.
const std::string kNoInterposer = "DLSS: sl.interposer.dll fehlt (neben der EXE)";
const std::string kReady = "DLSS: Streamline bereit (warte auf Vulkan)";
const std::string kPluginFound = "DLSS 5: Plugin gefunden";
const std::string kPluginMissing = "DLSS 5: sl.dlss_nr fehlt in Streamline 2.14.1";

// The macro has to hold an absolute path, since init does not search relative folders.
std::string fakeDir(const std::string& variant) { return std::string(VLM_FAKE_DLSS_DIR) + "/" + variant; }

// Copies the names so that comparisons look at characters and not at pointers. A null entry is not
// allowed, as std::string cannot be built from one.
std::vector<std::string> strings(const std::vector<const char*>& list) { return {list.begin(), list.end()}; }

// The bridge is a set of free functions with state shared by the whole process, so each test here
// starts and ends with it shut down.
class DlssTest : public ::testing::Test {
protected:
    void SetUp() override { dlss::shutdown(); }
    // Runs even after a failed ASSERT, and before libs_ is destroyed, so the bridge's closing
    // calls still find the fake loaded.
    void TearDown() override { dlss::shutdown(); }

    // The fake interposer loaded from dir, reset. This handle keeps the library
    // (and so its records) loaded across the bridge's own unloading.
    FakeSlControl& fake(const std::string& dir) {
        // May be called repeatedly in one test. The returned reference points into the loaded
        // library and not into libs_, so it stays valid when the vector grows.
        auto& lib = libs_.emplace_back();
        const std::string file = dir + "/" + platform::nativeLibraryFileName("sl.interposer");
        // Throws because ASSERT macros work only in functions returning void; GoogleTest reports
        // the exception as a failure of the test.
        if (!lib.open(file)) throw std::runtime_error("fake not loadable: " + lib.error());
        auto get = lib.function<FakeSlControl* (*)()>("fakeSlControl");
        if (!get) throw std::runtime_error("fake without fakeSlControl: " + file);
        // Opening a file that is already loaded gives the same block again, with its old counts
        // and knobs; the assignment below clears them.
        FakeSlControl* control = get();
        *control = FakeSlControl{};
        return *control;
    }

private:
    // Gains one handle per fake() call and releases them with the fixture, which is why records
    // can still be read after dlss::shutdown().
    std::vector<platform::DynamicLibrary> libs_;
};

// The plugin status depends on the file's presence alone: the file written here is plain text that
// no loader would accept, yet it counts as found.
TEST_F(DlssTest, WithoutInterposerStatusSaysSoAndPluginFileIsStillReported) {
    for (const bool pluginThere : {true, false}) {
        TempDir exeDir;
        if (pluginThere) exeDir.write(platform::nativeLibraryFileName("sl.dlss_nr"), "plug-in");

        dlss::init(exeDir.path().string());

        EXPECT_EQ(dlss::statusText(), kNoInterposer);
        EXPECT_EQ(dlss::pluginStatusText(), pluginThere ? kPluginFound : kPluginMissing);
        std::vector<const char*> extensions;
        dlss::fillInstanceExtensions(extensions);
        dlss::fillDeviceExtensions(extensions);
        EXPECT_TRUE(extensions.empty());
        EXPECT_EQ(dlss::requiredComputeQueues(), 0u);
        dlss::attachVulkan();  // harmless without the framework
        dlss::newFrameToken(1);
        EXPECT_EQ(dlss::statusText(), kNoInterposer);
        // Ends this round while its folder still exists and lets the next round's init start
        // afresh with another folder.
        dlss::shutdown();
    }
}

TEST_F(DlssTest, InterposerInTheWorkingDirectoryIsNotUsed) {
    const auto previous = std::filesystem::current_path();
    // Puts a loadable fake in the working directory, so a bridge that passed a relative name to
    // the loader would find it and fail the status check below.
    std::filesystem::current_path(fakeDir("ok"));
    // "." and "../ok" both name the working directory's library; only an
    // absolute folder may be searched.
    for (const char* folder : {"", ".", "../ok", "relative"}) {
        SCOPED_TRACE(folder);
        dlss::init(folder);
        EXPECT_EQ(dlss::statusText(), kNoInterposer);
        dlss::shutdown();
    }
    // The working directory belongs to the whole process; later tests must not inherit this one.
    std::filesystem::current_path(previous);
}

// The library opens here but is rejected before slInit is called. The status differs from the one
// for a missing library, so the two cases can be told apart.
TEST_F(DlssTest, LibraryLackingARequiredEntryPointIsNotStarted) {
    FakeSlControl& sl = fake(fakeDir("incomplete"));
    dlss::init(fakeDir("incomplete"));
    EXPECT_EQ(dlss::statusText(), std::string("DLSS: Streamline-API unvollständig"));
    EXPECT_EQ(sl.initCalls, 0);
    dlss::newFrameToken(3);
    EXPECT_EQ(sl.frameTokenCalls, 0);
}

// The reason in brackets is the text dlss::resultText gives for the code, for example 2 gives
// "Treiber zu alt".
TEST_F(DlssTest, FailedSlInitGivesTheReasonAndLogsNothing) {
    const struct {
        int result;
        std::string status;
    } cases[] = {
        {2, "DLSS: slInit fehlgeschlagen (Treiber zu alt)"},
        {31, "DLSS: slInit fehlgeschlagen (Plugin fehlt)"},
        {-1, "DLSS: slInit fehlgeschlagen (Fehler)"},
    };
    for (const auto& c : cases) {
        FakeSlControl& sl = fake(fakeDir("ok"));
        sl.initResult = c.result;
        // Something to hand over, so that the empty list and the zero queues below prove the
        // requirements were not taken up after the failure.
        sl.instanceExtensions = {"VK_KHR_surface"};
        sl.computeQueues = 1;
        LogCapture log;

        dlss::init(fakeDir("ok"));

        EXPECT_EQ(dlss::statusText(), c.status);
        EXPECT_EQ(sl.initCalls, 1);
        EXPECT_EQ(sl.requirementCalls, 0);
        EXPECT_EQ(log.all(), "");
        std::vector<const char*> extensions;
        dlss::fillInstanceExtensions(extensions);
        EXPECT_TRUE(extensions.empty());
        EXPECT_EQ(dlss::requiredComputeQueues(), 0u);
        dlss::newFrameToken(5);
        EXPECT_EQ(sl.frameTokenCalls, 0);

        dlss::shutdown();
        EXPECT_EQ(sl.shutdownCalls, 0) << "slShutdown only after a successful slInit";
    }
}

// Follows the requirements from the fake through init to the lists a renderer would fill,
// including copying, null entries and duplicates.
TEST_F(DlssTest, StartedFrameworkHandsItsRequirementsToTheRenderer) {
    FakeSlControl& sl = fake(fakeDir("ok"));
    // Buffers the framework owns: overwritten after init, to show the bridge keeps copies.
    std::string props2 = "VK_KHR_get_physical_device_properties2";
    std::string debugUtils = "VK_EXT_debug_utils";
    std::string timeline = "VK_KHR_timeline_semaphore";
    sl.instanceExtensions = {props2.c_str(), nullptr, debugUtils.c_str()};
    sl.deviceExtensions = {timeline.c_str(), "VK_KHR_push_descriptor", ""};
    sl.features12 = {"timelineSemaphore"};
    sl.features13 = {"synchronization2", "dynamicRendering"};
    sl.computeQueues = 1;
    LogCapture log;

    dlss::init(fakeDir("ok"));

    EXPECT_EQ(dlss::statusText(), kReady);
    EXPECT_EQ(dlss::pluginStatusText(), kPluginMissing);
    EXPECT_EQ(sl.requirementCalls, 1);
    EXPECT_EQ(sl.requirementFeature, 0u);
    // instExt is 2 because the null entry among the three is not counted. devExt is 3 because the
    // third name is counted here and dropped only when the list is filled.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO  DLSS-Anforderungen: instExt=2 devExt=3 feat12=1 computeQ=1",
                                                     "INFO  " + kReady}));
    // Assigning the same length overwrites the characters in place, so the pointers given to the
    // fake stay valid but now read as a row of x. A bridge that kept the pointers would hand those
    // out.
    props2.assign(props2.size(), 'x');
    debugUtils.assign(debugUtils.size(), 'x');
    timeline.assign(timeline.size(), 'x');

    // Already requested by the window system, under a different pointer: not added twice.
    const std::string requestedDebugUtils = "VK_EXT_debug_utils";
    std::vector<const char*> instance = {"VK_KHR_surface", requestedDebugUtils.c_str()};
    dlss::fillInstanceExtensions(instance);
    // The caller's entries keep their places and only new names are appended: two present, one
    // duplicate skipped, one added, three in all.
    EXPECT_EQ(strings(instance), (std::vector<std::string>{"VK_KHR_surface", "VK_EXT_debug_utils",
                                                           "VK_KHR_get_physical_device_properties2"}));
    // Filling the same list again must leave it at three, so the call can be repeated.
    dlss::fillInstanceExtensions(instance);
    EXPECT_EQ(instance.size(), 3u);

    std::vector<const char*> device;
    dlss::fillDeviceExtensions(device);  // the empty name is left out
    EXPECT_EQ(strings(device), (std::vector<std::string>{"VK_KHR_timeline_semaphore", "VK_KHR_push_descriptor"}));
    EXPECT_EQ(dlss::requiredComputeQueues(), 1u);
    // Still false although a compute queue is required: the requirement alone does not enable the
    // feature.
    EXPECT_FALSE(dlss::computeFeatureEnabled());

    // Without the Vulkan renderer the framework keeps waiting for it.
    dlss::attachVulkan();
    EXPECT_EQ(dlss::statusText(), kReady);
}

// A refused requirements query is not a failed start: the status stays ready, the requirements
// line is missing from the log, and the extension and two queues offered by the fake are ignored.
TEST_F(DlssTest, RefusedRequirementsLeaveTheRendererUnchanged) {
    FakeSlControl& sl = fake(fakeDir("ok"));
    sl.requirementsResult = 32;
    sl.instanceExtensions = {"VK_KHR_surface"};
    sl.computeQueues = 2;
    LogCapture log;

    dlss::init(fakeDir("ok"));

    EXPECT_EQ(dlss::statusText(), kReady);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO  " + kReady});
    std::vector<const char*> instance;
    dlss::fillInstanceExtensions(instance);
    EXPECT_TRUE(instance.empty());
    EXPECT_EQ(dlss::requiredComputeQueues(), 0u);
}

TEST_F(DlssTest, SlInitGetsOurPreferencesAndSdkVersion) {
    FakeSlControl& sl = fake(fakeDir("ok"));
    // The fake sends this message during slInit, so the callback has to be in place by then. Type
    // 2 arrives as a warning.
    sl.initLogType = 2;
    sl.initLogMessage = "Treiber meldet Fehler";
    LogCapture log;

    dlss::init(fakeDir("ok"));

    // Without a call the recorded fields would hold only defaults, so the checks below would mean
    // nothing.
    ASSERT_EQ(sl.initCalls, 1);
    EXPECT_EQ(sl.sdkVersion, 0x2000E0001FEDCull);
    EXPECT_FALSE(sl.showConsole);
    EXPECT_EQ(sl.logLevel, 1);
    const std::string dir = fakeDir("ok");
    // Widening byte by byte is right only for an ASCII path; the next test covers other
    // characters.
    EXPECT_EQ(sl.pluginPaths, std::vector<std::wstring>{std::wstring(dir.begin(), dir.end())});
    EXPECT_EQ(sl.logsPath, std::wstring(dir.begin(), dir.end()) + L"/logs");
    EXPECT_FALSE(sl.allocationCallbacksSet);
    EXPECT_EQ(sl.flags, 0xCDu);
    EXPECT_EQ(sl.features, (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(sl.applicationId, 0u);
    EXPECT_EQ(sl.engine, 0);
    EXPECT_EQ(sl.engineVersion, "1.0.0");
    EXPECT_TRUE(std::regex_match(sl.projectId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << sl.projectId;
    EXPECT_EQ(sl.renderApi, 2);
    // The framework's log reaches ours through the callback it was given.
    EXPECT_TRUE(log.contains("WARN  SL Treiber meldet Fehler")) << log.all();
}

TEST_F(DlssTest, NonAsciiFolderReachesTheFrameworkAsWideText) {
    TempDir tmp;
    // UTF-8 for three characters of two, three and four bytes. The last lies beyond 16 bits, so it
    // takes two units where wchar_t is that narrow, as it does in the expected literal.
    const std::string dir = (tmp.path() / "Spiel \xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E").string();
    std::filesystem::create_directories(dir);
    const std::string name = platform::nativeLibraryFileName("sl.interposer");
    std::filesystem::copy_file(fakeDir("ok") + "/" + name, dir + "/" + name);
    // Opens the copy, the same file init will load; the records would otherwise be those of
    // another library.
    FakeSlControl& sl = fake(dir);

    dlss::init(dir);

    ASSERT_EQ(sl.pluginPaths.size(), 1u);
    const std::string tmpText = tmp.path().string();
    // Assumes the temporary folder's own path is ASCII.
    const std::wstring base(tmpText.begin(), tmpText.end());
    EXPECT_EQ(sl.pluginPaths[0], base + L"/Spiel \u00E4\u20AC\U0001D11E");
    dlss::shutdown();  // before the folder goes
}

TEST_F(DlssTest, ShutdownStopsTheFrameworkAndAllowsAFreshStart) {
    FakeSlControl& sl = fake(fakeDir("ok"));
    sl.deviceExtensions = {"VK_KHR_push_descriptor"};
    sl.computeQueues = 1;
    dlss::init(fakeDir("ok"));
    ASSERT_EQ(dlss::statusText(), kReady);

    dlss::shutdown();
    EXPECT_EQ(sl.shutdownCalls, 1);
    std::vector<const char*> device;
    dlss::fillDeviceExtensions(device);
    EXPECT_TRUE(device.empty());
    EXPECT_EQ(dlss::requiredComputeQueues(), 0u);
    // A second shutdown must not reach the framework again, so the count stays at 1.
    dlss::shutdown();
    EXPECT_EQ(sl.shutdownCalls, 1);

    sl.initResult = 0;
    dlss::init(fakeDir("ok"));
    // The count goes on from 1 because the fixture's handle kept the library loaded. The knobs
    // survive too, so the extension is offered again below.
    EXPECT_EQ(sl.initCalls, 2);
    EXPECT_EQ(dlss::statusText(), kReady);
    dlss::fillDeviceExtensions(device);
    EXPECT_EQ(strings(device), std::vector<std::string>{"VK_KHR_push_descriptor"});
}

// Indices 1 and 8, sent before the start and after the shutdown, are dropped; only 7 reaches the
// fake.
TEST_F(DlssTest, FrameTokensAreFetchedOnlyWhileTheFrameworkRuns) {
    FakeSlControl& sl = fake(fakeDir("ok"));
    dlss::newFrameToken(1);
    EXPECT_EQ(sl.frameTokenCalls, 0);

    dlss::init(fakeDir("ok"));
    dlss::newFrameToken(7);
    EXPECT_EQ(sl.frameTokenCalls, 1);
    EXPECT_EQ(sl.lastFrameIndex, 7u);

    dlss::shutdown();
    dlss::newFrameToken(8);
    EXPECT_EQ(sl.frameTokenCalls, 1);
}

// The setting is normalised first, and the preset matters only if the result is auto. "unbekannt"
// becomes auto and then quality through "legend", while "Leistung" means performance under either
// preset. Under auto, a preset without a mode of its own gives off.
TEST(DlssMode, ResolvesAutoByPresetAndKeepsExplicitModes) {
    const struct {
        const char* setting;
        const char* preset;
        const char* expected;
    } cases[] = {
        {"auto", "legend", "quality"},
        {"auto", "ultra", "quality"},
        {"auto", "high", "balanced"},
        {"auto", "medium", "performance"},
        {"auto", "low", "off"},
        {"auto", "verylow", "off"},
        {"auto", "Legend", "off"},  // presets compare exactly
        {"AUTO", "high", "balanced"},
        {"unbekannt", "legend", "quality"},  // normalises to auto
        {"Leistung", "low", "performance"},
        {"Leistung", "legend", "performance"},
        {"off", "legend", "off"},
        {"dlaa", "low", "dlaa"},
        {"Qualität", "verylow", "quality"},
        {"ultra", "medium", "ultra"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dlss::resolveMode(c.setting, c.preset), c.expected) << c.setting << " / " << c.preset;
    }
}

// German and English keys for off share one label, and an unknown key is labelled as auto,
// matching how resolveMode treats it.
TEST(DlssMode, LabelsFollowTheNormalisedKey) {
    const struct {
        const char* key;
        const char* label;
    } cases[] = {
        {"off", "Aus"},         {"aus", "Aus"},
        {"auto", "Auto"},       {"dlaa", "DLAA"},
        {"quality", "Quality"}, {"balanced", "Balanced"},
        {"performance", "Performance"}, {"ultra", "Ultra Performance"},
        {"", "Auto"},           {"irgendwas", "Auto"},
    };
    for (const auto& c : cases) EXPECT_STREQ(dlss::modeLabel(c.key), c.label) << c.key;
}

// Several codes share a text, such as 8 and 31, so the text cannot be turned back into a code. 22,
// -1 and 1000 get the same general text as 1.
TEST(DlssResult, ReasonTexts) {
    const struct {
        int result;
        const char* text;
    } cases[] = {
        {0, "ok"},
        {1, "Fehler"},
        {2, "Treiber zu alt"},
        {3, "Windows zu alt"},
        {4, "GPU-Hardwareplanung aus (Windows)"},
        {5, "Gerät fehlt"},
        {6, "Adapter nicht unterstützt"},
        {7, "Adapter nicht unterstützt"},
        {8, "Plugin fehlt"},
        {31, "Plugin fehlt"},
        {15, "NGX fehlgeschlagen"},
        {19, "Integration ungültig"},
        {21, "nicht initialisiert"},
        {22, "Fehler"},
        {23, "nicht initialisiert"},
        {32, "Feature nicht unterstützt"},
        {34, "Plugin nicht geladen"},
        {-1, "Fehler"},
        {1000, "Fehler"},
    };
    for (const auto& c : cases) EXPECT_STREQ(dlss::resultText(c.result), c.text) << c.result;
}

// Type 2 becomes a warning and type 1 an info line; other types are dropped, as are empty and null
// messages. The callback is called directly, with no framework started.
TEST(DlssLog, FrameworkMessagesAreRelayedByType) {
    const struct {
        int type;
        const char* message;
        std::vector<std::string> lines;
    } cases[] = {
        {2, "Fehler im Plugin", {"WARN  SL Fehler im Plugin"}},
        {1, "Warnung", {"INFO  SL Warnung"}},
        {0, "Information", {}},
        {3, "unbekannter Typ", {}},
        {2, "", {}},
        {2, nullptr, {}},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so the comparison also proves that nothing extra was logged.
        LogCapture log;
        dlss::logCallback(c.type, c.message);
        EXPECT_EQ(log.lines(), c.lines) << c.type << " " << (c.message ? c.message : "(null)");
    }
}

}  // namespace
