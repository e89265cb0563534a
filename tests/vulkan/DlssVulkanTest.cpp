// The DLSS bridge on a real Vulkan device (lavapipe) with the fake framework
// loaded in process: attaching, the device feature chain, configuring the
// upscaling pass and what each evaluation hands over, read from the fake's
// call log. Each test copies the fake into a folder of its own, so the call
// log and the knobs belong to that test alone.
#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "platform/DynamicLibrary.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "tests/vulkan/fakes/FakeInterposer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dlss_vulkan_test {

using nlohmann::json;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::VkWindow;

// A matrix the call log wrote row by row.
glm::mat4 loggedMatrix(const json& rows) {
    glm::mat4 m(0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[c][r] = rows.at(static_cast<size_t>(r)).at(static_cast<size_t>(c)).get<float>();
    return m;
}

// Whether two matrices agree element by element within a tolerance.
::testing::AssertionResult matricesNear(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(a[c][r] - b[c][r]) > tolerance)
                return ::testing::AssertionFailure() << "row " << r << ", column " << c << ": " << a[c][r] << " vs " << b[c][r];
    return ::testing::AssertionSuccess();
}

const std::string kAvailable = "DLSS: verfügbar (RTX)";

int linesWith(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
}

class DlssVulkan : public testing_support::ValidatedVulkanTest {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        dlss::shutdown();
    }
    void TearDown() override {
        closeWindow();
        ValidatedVulkanTest::TearDown();
    }

    // The variant's library copied into this test's folder, loaded and reset;
    // json, when given, is written beside it as fake_sl.json.
    FakeSlControl& install(const std::string& variant, const std::string& knobs = "") {
        const std::string file = platform::nativeLibraryFileName("sl.interposer");
        std::filesystem::copy_file(std::string(VLM_FAKE_DLSS_DIR) + "/" + variant + "/" + file, dir_.path() / file);
        if (!knobs.empty()) dir_.write("fake_sl.json", knobs);
        if (!lib_.open((dir_.path() / file).string())) throw std::runtime_error("fake not loadable: " + lib_.error());
        auto get = lib_.function<FakeSlControl* (*)()>("fakeSlControl");
        if (!get) throw std::runtime_error("fake without fakeSlControl");
        *get() = FakeSlControl{};
        return *get();
    }
    std::string dir() const { return dir_.path().string(); }

    // The framework attached to a new renderer's device, as the client does it.
    bool openWindow(int width = 640, int height = 480) {
        window_ = std::make_unique<VkWindow>(VkWindow::Options{width, height, true, true});
        if (!window_->ok()) return false;
        dlss::attachVulkan();
        return true;
    }
    VkWindow& window() { return *window_; }
    // The framework goes before the renderer, as in the client's teardown.
    void closeWindow() {
        dlss::shutdown();
        window_.reset();
    }

    // The fake's calls of one name, oldest first.
    std::vector<json> calls(const std::string& name) const {
        std::vector<json> out;
        std::ifstream in(dir_.path() / "logs" / "fake_sl_calls.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            json call = json::parse(line, nullptr, false);
            if (!call.is_discarded() && call.value("call", "") == name) out.push_back(call);
        }
        return out;
    }

    // One upscaled frame as the arena records it: configure (at the start of
    // the scene and again before the pass), the input pass, the camera (when
    // given), evaluate, wait; the output drawn over `area`.
    struct FrameResult {
        bool configured = false;
        bool evaluated = false;
    };
    FrameResult upscaledFrame(int width, int height, const std::string& mode, const glm::mat4* view = nullptr,
                              const glm::mat4* proj = nullptr, ImVec2 areaMax = ImVec2(0, 0)) {
        FrameResult r;
        window_->frame([&] {
            dlss::configure(width, height, mode);
            r.configured = dlss::configure(width, height, mode) && dlss::beginScenePass();
            if (!r.configured) return;
            if (view && proj) dlss::setCamera(view, proj, 0.5f, 250.0f);
            r.evaluated = dlss::evaluate() && vkr::submitAndWait();
            if (!r.evaluated) {
                dlss::endScenePass();
                return;
            }
            if (areaMax.x > 0)
                ImGui::GetBackgroundDrawList()->AddImage(dlss::outputTexture(), ImVec2(0, 0), areaMax);
        });
        return r;
    }

private:
    TempDir dir_;
    platform::DynamicLibrary lib_;
    std::unique_ptr<VkWindow> window_;
};

TEST_F(DlssVulkan, AttachesToTheRenderersDeviceAndReportsSupport) {
    FakeSlControl& fake = install("ok");
    dlss::init(dir());
    ASSERT_EQ(std::string(dlss::statusText()), "DLSS: Streamline bereit (warte auf Vulkan)");
    LogCapture log;
    ASSERT_TRUE(openWindow()) << window().error();

    EXPECT_EQ(std::string(dlss::statusText()), kAvailable) << log.all();
    EXPECT_EQ(linesWith(log, "INFO  " + kAvailable), 1) << log.all();
    ASSERT_EQ(fake.setVulkanInfoCalls, 1);
    const sl::VulkanInfo& info = fake.lastVulkanInfo;
    EXPECT_EQ(info.structVersion, 3u);
    EXPECT_EQ(info.device, static_cast<void*>(vkr::device()));
    EXPECT_EQ(info.instance, static_cast<void*>(vkr::instance()));
    EXPECT_EQ(info.physicalDevice, static_cast<void*>(vkr::physicalDevice()));
    EXPECT_EQ(info.computeQueueFamily, vkr::dlssComputeQueueFamily());
    EXPECT_EQ(info.computeQueueIndex, vkr::dlssComputeQueueIndex());
    EXPECT_EQ(info.graphicsQueueIndex, 0u);
    EXPECT_EQ(info.graphicsQueueFamily, vkr::graphicsQueueFamily());
    // Both DLSS functions were looked up by their names.
    std::set<std::string> looked;
    for (const json& c : calls("slGetFeatureFunction")) looked.insert(c["name"].get<std::string>());
    EXPECT_EQ(looked, (std::set<std::string>{"slDLSSGetOptimalSettings", "slDLSSSetOptions"}));
    // A second attach does nothing.
    dlss::attachVulkan();
    EXPECT_EQ(fake.setVulkanInfoCalls, 1);
}

TEST_F(DlssVulkan, RefusedSupportNamesTheReasonAfterAskingWithoutLuidAndProbing) {
    install("refuse");
    dlss::init(dir());
    LogCapture log;
    ASSERT_TRUE(openWindow()) << window().error();

    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: Feature nicht unterstützt");
    EXPECT_EQ(linesWith(log, "INFO  DLSS: Feature nicht unterstützt code=32"), 1) << log.all();
    // lavapipe has no valid LUID: the question goes without one, then the probe.
    const std::vector<json> asked = calls("slIsFeatureSupported");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0]["luid"].get<bool>());
    const std::vector<json> probes = calls("slDLSSGetOptimalSettings");
    ASSERT_EQ(probes.size(), 1u);
    const json& o = probes[0]["options"];
    EXPECT_EQ(o["mode"], 3);
    EXPECT_EQ(o["outputWidth"], 1920);
    EXPECT_EQ(o["outputHeight"], 1080);
    EXPECT_EQ(o["colorBuffersHDR"], true);
    EXPECT_EQ(o["useAutoExposure"], false);
    // Not supported: no pass, whatever the mode.
    EXPECT_FALSE(upscaledFrame(640, 480, "quality").configured);
}

TEST_F(DlssVulkan, TheProbeAloneCanFindSupport) {
    // Both support questions refused, the probe answers with a render size.
    install("refuse", R"({"results": {"slDLSSGetOptimalSettings": 0}})");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    EXPECT_EQ(std::string(dlss::statusText()), kAvailable);
}

TEST_F(DlssVulkan, ARefusedDeviceHandOverWarnsAndALaterAttachTriesAgain) {
    FakeSlControl& fake = install("ok");
    fake.setVulkanInfoResult = 2;
    dlss::init(dir());
    LogCapture log;
    ASSERT_TRUE(openWindow()) << window().error();
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: slSetVulkanInfo fehlgeschlagen (Treiber zu alt)");
    EXPECT_EQ(linesWith(log, "WARN  DLSS: slSetVulkanInfo fehlgeschlagen (Treiber zu alt)"), 1) << log.all();
    EXPECT_TRUE(calls("slIsFeatureSupported").empty());

    fake.setVulkanInfoResult = 0;
    dlss::attachVulkan();
    EXPECT_EQ(fake.setVulkanInfoCalls, 2);
    EXPECT_EQ(std::string(dlss::statusText()), kAvailable);
}

TEST_F(DlssVulkan, FeatureChainKeepsTheNamedAndTheAlwaysWantedMembersTheGpuHas) {
    FakeSlControl& fake = install("ok");
    fake.features12 = {"shaderInt8", "noSuchFeature", "descriptorIndexing", "samplerMirrorClampToEdge"};
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();

    void* chain = nullptr;
    dlss::fillDeviceFeatures(&chain);
    ASSERT_NE(chain, nullptr);
    const auto* f12 = static_cast<const VkPhysicalDeviceVulkan12Features*>(chain);
    ASSERT_EQ(f12->sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    EXPECT_EQ(f12->pNext, nullptr);
    VkPhysicalDeviceVulkan12Features have{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceFeatures2 query{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, .pNext = &have};
    vkGetPhysicalDeviceFeatures2(vkr::physicalDevice(), &query);
    EXPECT_EQ(f12->shaderInt8, have.shaderInt8);
    EXPECT_EQ(f12->descriptorIndexing, have.descriptorIndexing);
    EXPECT_EQ(f12->samplerMirrorClampToEdge, have.samplerMirrorClampToEdge);
    EXPECT_EQ(f12->timelineSemaphore, have.timelineSemaphore);
    EXPECT_EQ(f12->bufferDeviceAddress, have.bufferDeviceAddress);
    EXPECT_EQ(dlss::computeFeatureEnabled(), have.bufferDeviceAddress == VK_TRUE);
    // Nothing unnamed is switched on.
    EXPECT_FALSE(f12->hostQueryReset);
    EXPECT_FALSE(f12->vulkanMemoryModel);
    EXPECT_FALSE(f12->scalarBlockLayout);
}

TEST_F(DlssVulkan, WithoutTheFrameworkTimelineSemaphoresAndBufferAddressesAreStillAskedFor) {
    dlss::init(dir());  // no library in the folder
    ASSERT_TRUE(openWindow()) << window().error();
    void* chain = nullptr;
    dlss::fillDeviceFeatures(&chain);
    ASSERT_NE(chain, nullptr);
    const auto* f12 = static_cast<const VkPhysicalDeviceVulkan12Features*>(chain);
    VkPhysicalDeviceVulkan12Features have{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceFeatures2 query{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, .pNext = &have};
    vkGetPhysicalDeviceFeatures2(vkr::physicalDevice(), &query);
    ASSERT_TRUE(have.timelineSemaphore && have.bufferDeviceAddress) << "lavapipe is expected to have both";
    EXPECT_TRUE(f12->timelineSemaphore);
    EXPECT_TRUE(f12->bufferDeviceAddress);
    EXPECT_TRUE(dlss::computeFeatureEnabled());
}

TEST_F(DlssVulkan, NamedVulkan13FeaturesAreLeftOutWhileTheInstanceIsMadeFor12) {
    FakeSlControl& fake = install("ok");
    fake.features13 = {"synchronization2", "dynamicRendering"};
    dlss::init(dir());
    LogCapture log;
    ASSERT_TRUE(openWindow()) << window().error();
    ASSERT_EQ(vkr::instanceApiVersion(), static_cast<uint32_t>(VK_API_VERSION_1_2));
    EXPECT_EQ(linesWith(log, "Vulkan-1.3-Features übersprungen"), 1) << log.all();
    void* chain = nullptr;
    dlss::fillDeviceFeatures(&chain);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(static_cast<const VkBaseInStructure*>(chain)->sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    // Logged once per run, not per device.
    EXPECT_EQ(linesWith(log, "Vulkan-1.3-Features übersprungen"), 1) << log.all();
    // The validation layer (checked by the fixture) stays silent about the device.
}

TEST(DlssFeatureTables, NamesAndMaskingCoverBothStructures) {
    EXPECT_EQ(dlss::featureNames12().size(), 47u);
    EXPECT_EQ(dlss::featureNames13().size(), 15u);
    EXPECT_STREQ(dlss::featureNames12().front(), "samplerMirrorClampToEdge");
    EXPECT_STREQ(dlss::featureNames12().back(), "subgroupBroadcastDynamicId");
    EXPECT_STREQ(dlss::featureNames13().back(), "maintenance4");

    VkPhysicalDeviceVulkan12Features want{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    want.timelineSemaphore = want.bufferDeviceAddress = want.subgroupBroadcastDynamicId = want.samplerMirrorClampToEdge =
        VK_TRUE;
    VkPhysicalDeviceVulkan12Features have{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    have.timelineSemaphore = have.subgroupBroadcastDynamicId = VK_TRUE;
    dlss::maskFeatures(&want, &have);
    EXPECT_TRUE(want.timelineSemaphore);
    EXPECT_FALSE(want.bufferDeviceAddress);
    EXPECT_TRUE(want.subgroupBroadcastDynamicId);
    EXPECT_FALSE(want.samplerMirrorClampToEdge);

    VkPhysicalDeviceVulkan13Features want13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    want13.robustImageAccess = want13.maintenance4 = want13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceVulkan13Features have13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    have13.maintenance4 = VK_TRUE;
    dlss::maskFeatures(&want13, &have13);
    EXPECT_FALSE(want13.robustImageAccess);
    EXPECT_TRUE(want13.maintenance4);
    EXPECT_FALSE(want13.synchronization2);

    // A structure of another type is left alone, also when paired with a known one.
    VkPhysicalDeviceVulkan11Features other{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
    other.storageBuffer16BitAccess = VK_TRUE;
    VkPhysicalDeviceVulkan11Features none{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
    dlss::maskFeatures(&other, &none);
    EXPECT_TRUE(other.storageBuffer16BitAccess);
    VkPhysicalDeviceVulkan12Features keep{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    keep.shaderInt8 = VK_TRUE;
    dlss::maskFeatures(&keep, &none);
    EXPECT_TRUE(keep.shaderInt8);
}

TEST_F(DlssVulkan, ConfigureChoosesTheRenderSizeAndSaysSo) {
    struct Case {
        const char* mode;
        int width, height;
        int fixedWidth;
        bool ready;
        int renderWidth, renderHeight;
        std::string status;  // empty: unchanged
    };
    const Case cases[] = {
        {"quality", 1920, 1080, 0, true, 1280, 720, "DLSS: aktiv Quality  1280x720 → 1920x1080"},
        {"dlaa", 800, 600, 0, true, 800, 600, "DLSS: aktiv DLAA  800x600 → 800x600"},
        {"Leistung", 640, 480, 0, true, 320, 240, "DLSS: aktiv Performance  320x240 → 640x480"},
        {"balanced", 640, 480, 20, true, 32, 32, "DLSS: aktiv Balanced  32x32 → 640x480"},
        {"quality", 31, 480, 0, false, -1, -1, ""},
        {"quality", 640, 31, 0, false, -1, -1, ""},
        {"off", 640, 480, 0, false, -1, -1, ""},
        {"auto", 640, 480, 0, false, -1, -1, ""},
    };
    FakeSlControl& fake = install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        fake.fixedOptimalWidth = c.fixedWidth;
        const std::string before = dlss::statusText();
        const int widthBefore = dlss::renderWidth();
        bool ready = false;
        ASSERT_TRUE(window().frame([&] { ready = dlss::configure(c.width, c.height, c.mode); }));
        EXPECT_EQ(ready, c.ready);
        if (c.ready) {
            EXPECT_EQ(dlss::renderWidth(), c.renderWidth);
            EXPECT_EQ(dlss::renderHeight(), c.renderHeight);
            EXPECT_EQ(std::string(dlss::statusText()), c.status);
        } else {
            EXPECT_EQ(std::string(dlss::statusText()), before);
            if (c.width < 32 || c.height < 32) {
                EXPECT_EQ(dlss::renderWidth(), widthBefore);
            }
        }
    }
}

TEST_F(DlssVulkan, SameValuesTwiceCreateNothingAndRefusedOptionsSaySo) {
    FakeSlControl& fake = install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    ASSERT_TRUE(window().frame([&] {
        EXPECT_TRUE(dlss::configure(640, 480, "quality"));
        EXPECT_TRUE(dlss::configure(640, 480, "quality"));
    }));
    const std::vector<json> set = calls("slDLSSSetOptions");
    ASSERT_EQ(set.size(), 1u);
    const json& o = set[0]["options"];
    EXPECT_EQ(set[0]["viewport"], 0);
    EXPECT_EQ(o["mode"], 3);
    EXPECT_EQ(o["colorBuffersHDR"], false);
    EXPECT_EQ(o["useAutoExposure"], true);
    EXPECT_EQ(o["qualityPreset"], 11);
    EXPECT_EQ(o["performancePreset"], 13);
    EXPECT_EQ(o["ultraPerformancePreset"], 12);
    EXPECT_EQ(o["ultraQualityPreset"], 0);
    EXPECT_EQ(calls("slDLSSGetOptimalSettings").size(), 2u);

    fake.setOptionsResult = 1;
    ASSERT_TRUE(window().frame([&] { EXPECT_FALSE(dlss::configure(800, 600, "quality")); }));
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: slDLSSSetOptions fehlgeschlagen");
    // Refused once: not asked again for the same values, frame after frame.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(window().frame([&] {
            EXPECT_FALSE(dlss::configure(800, 600, "quality"));
            EXPECT_FALSE(dlss::configure(800, 600, "quality"));
        }));
    EXPECT_EQ(calls("slDLSSSetOptions").size(), 2u);
    // Back at the sizes the targets are for: ready again, and the status says so.
    ASSERT_TRUE(window().frame([&] { EXPECT_TRUE(dlss::configure(640, 480, "quality")); }));
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: aktiv Quality  427x320 → 640x480");
    EXPECT_EQ(calls("slDLSSSetOptions").size(), 2u);
}

// The framework's suggestion is not trusted: 70,000 pixels wide (the height in
// proportion) is clamped to the output, and nothing past the device's limits is
// asked of the driver (the fixture fails on any validation message).
TEST_F(DlssVulkan, ARenderSizePastTheOutputIsClampedToIt) {
    FakeSlControl& fake = install("ok");
    fake.fixedOptimalWidth = 70000;
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    LogCapture log;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(upscaledFrame(640, 480, "quality").evaluated) << dlss::statusText();
    EXPECT_EQ(dlss::renderWidth(), 640);
    EXPECT_EQ(dlss::renderHeight(), 480);
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: aktiv Quality  640x480 → 640x480");
    EXPECT_EQ(calls("slDLSSSetOptions").size(), 1u);
    EXPECT_EQ(linesWith(log, "WARN"), 0) << log.all();
    const std::vector<json> tags = calls("slSetTagForFrame");
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back()["tags"][0]["resource"]["width"], 640);
    EXPECT_EQ(tags.back()["tags"][0]["resource"]["height"], 480);
}

// An output wider than the device allows cannot get its targets: said once (one
// warning, the status), not tried again while the size stays, and tried again
// after a change; meanwhile the scene takes its ordinary path.
TEST_F(DlssVulkan, TargetsThatCannotBeMadeAreReportedOncePerSize) {
    install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    const int tooWide = static_cast<int>(vkr::testing::state().deviceProperties.limits.maxImageDimension2D) + 1;
    LogCapture log;
    const std::string limitLine = "WARN  DLSS: Ziele über der Grenze des Geräts";
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(upscaledFrame(tooWide, 100, "quality").configured);
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: Ziele nicht erzeugbar");
    EXPECT_EQ(linesWith(log, "WARN"), 1) << log.all();
    EXPECT_EQ(linesWith(log, limitLine), 1) << log.all();
    EXPECT_EQ(calls("slDLSSSetOptions").size(), 1u);

    EXPECT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: aktiv Quality  427x320 → 640x480");
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(upscaledFrame(tooWide, 100, "quality").configured);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(upscaledFrame(tooWide, 100, "balanced").configured);
    EXPECT_EQ(linesWith(log, "WARN"), 3) << log.all();
    EXPECT_EQ(linesWith(log, limitLine), 3) << log.all();
    EXPECT_EQ(calls("slDLSSSetOptions").size(), 4u);
}

// Quality and balanced both asked for 320 x 240 of 640 x 480: the framework
// still hears of the new mode, the status names it and the history starts
// afresh, while the targets (the same sizes) stay.
TEST_F(DlssVulkan, AModeChangeAtTheSameRenderSizeReachesTheFrameworkAndTheStatus) {
    FakeSlControl& fake = install("ok");
    fake.fixedOptimalWidth = 320;
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    ASSERT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: aktiv Quality  320x240 → 640x480");
    ASSERT_TRUE(upscaledFrame(640, 480, "balanced").evaluated);
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: aktiv Balanced  320x240 → 640x480");
    ASSERT_TRUE(upscaledFrame(640, 480, "balanced").evaluated);

    const std::vector<json> set = calls("slDLSSSetOptions");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0]["options"]["mode"], 3);
    EXPECT_EQ(set[1]["options"]["mode"], 2);
    EXPECT_EQ(set[1]["options"]["outputWidth"], 640);
    const std::vector<json> constants = calls("slSetConstants");
    ASSERT_EQ(constants.size(), 3u);
    EXPECT_EQ(constants[0]["reset"], true);
    EXPECT_EQ(constants[1]["reset"], true);
    EXPECT_EQ(constants[2]["reset"], false);
    const std::vector<json> tags = calls("slSetTagForFrame");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]["tags"][1]["resource"]["image"], tags[1]["tags"][1]["resource"]["image"]);
}

TEST(DlssWithoutVulkan, AnyModeButOffNeedsTheVulkanRenderer) {
    TempDir exe;
    const std::string file = platform::nativeLibraryFileName("sl.interposer");
    std::filesystem::copy_file(std::string(VLM_FAKE_DLSS_DIR) + "/ok/" + file, exe.path() / file);
    dlss::init(exe.path().string());
    ASSERT_FALSE(vkr::active());
    EXPECT_FALSE(dlss::configure(1920, 1080, "off"));
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: Streamline bereit (warte auf Vulkan)");
    EXPECT_FALSE(dlss::configure(1920, 1080, "quality"));
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: braucht Vulkan-Renderer");
    dlss::shutdown();
}

// ---- Evaluation ----

TEST_F(DlssVulkan, EvaluateTagsTheFourTargetsAndPassesTheCamera) {
    install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();

    ASSERT_TRUE(upscaledFrame(640, 480, "quality").evaluated) << dlss::statusText();
    const uint64_t firstFrame = vkr::frameNumber();
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 10, 10), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 proj = glm::perspective(1.0f, 4.0f / 3.0f, 0.5f, 250.0f);
    ASSERT_TRUE(upscaledFrame(640, 480, "quality", &view, &proj).evaluated);
    // Then the camera moves and turns (yaw and pitch), so that no matrix below
    // is the identity or its own inverse, and the view's columns are not those
    // of its inverse.
    const glm::vec3 eye(6, 4, 9), target(1, 0, -2);
    const glm::mat4 moved = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
    ASSERT_TRUE(upscaledFrame(640, 480, "quality", &moved, &proj).evaluated);
    ASSERT_TRUE(upscaledFrame(800, 600, "quality", &moved, &proj).evaluated);

    const std::vector<json> tags = calls("slSetTagForFrame");
    const std::vector<json> constants = calls("slSetConstants");
    const std::vector<json> evaluations = calls("slEvaluateFeature");
    ASSERT_EQ(tags.size(), 4u);
    ASSERT_EQ(constants.size(), 4u);
    ASSERT_EQ(evaluations.size(), 4u);

    struct Expected {
        int type, width, height, state, format;
    };
    const Expected expected[4] = {
        {3, 427, 320, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_FORMAT_R8G8B8A8_UNORM},
        {4, 640, 480, VK_IMAGE_LAYOUT_GENERAL, VK_FORMAT_R8G8B8A8_UNORM},
        {0, 427, 320, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_FORMAT_D32_SFLOAT},
        {1, 427, 320, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_FORMAT_R16G16_SFLOAT},
    };
    const json& first = tags[0];
    EXPECT_EQ(first["token"], firstFrame);
    EXPECT_EQ(first["viewport"], 0);
    ASSERT_EQ(first["count"], 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const json& t = first["tags"][i];
        EXPECT_EQ(t["type"], expected[i].type);
        EXPECT_EQ(t["lifecycle"], 2);
        EXPECT_EQ(t["extent"]["left"], 0);
        EXPECT_EQ(t["extent"]["top"], 0);
        EXPECT_EQ(t["extent"]["width"], expected[i].width);
        EXPECT_EQ(t["extent"]["height"], expected[i].height);
        EXPECT_EQ(t["resource"]["width"], expected[i].width);
        EXPECT_EQ(t["resource"]["height"], expected[i].height);
        EXPECT_EQ(t["resource"]["state"], expected[i].state);
        EXPECT_EQ(t["resource"]["format"], expected[i].format);
        EXPECT_EQ(t["resource"]["mipLevels"], 1);
        EXPECT_EQ(t["resource"]["arrayLayers"], 1);
        EXPECT_NE(t["resource"]["memory"], 0);
        EXPECT_NE(t["resource"]["view"], 0);
    }
    EXPECT_EQ(evaluations[0]["token"], firstFrame);
    EXPECT_EQ(evaluations[0]["feature"], 0);
    EXPECT_EQ(evaluations[0]["count"], 1);
    EXPECT_EQ(evaluations[0]["viewport"], 0);
    EXPECT_EQ(evaluations[0]["commandBuffer"], first["commandBuffer"]);

    // Without setCamera: identities, near 1, far 1000; then the given camera.
    const json& c0 = constants[0];
    EXPECT_EQ(c0["structVersion"], 2);
    EXPECT_EQ(c0["cameraViewToClip"], json::parse("[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]"));
    EXPECT_EQ(c0["cameraNear"], 1.0);
    EXPECT_EQ(c0["cameraFar"], 1000.0);
    EXPECT_EQ(c0["orthographicProjection"], true);
    EXPECT_EQ(c0["depthInverted"], false);
    EXPECT_NEAR(c0["cameraAspectRatio"].get<double>(), 427.0 / 320.0, 1e-5);
    EXPECT_NEAR(c0["cameraFOV"].get<double>(), 1.047, 1e-6);
    const json& c1 = constants[1];
    EXPECT_NEAR(c1["cameraNear"].get<double>(), 0.5, 1e-6);
    EXPECT_NEAR(c1["cameraFar"].get<double>(), 250.0, 1e-4);
    // Row by row: the perspective's -1 sits in row 3, column 2.
    EXPECT_NEAR(c1["cameraViewToClip"][3][2].get<double>(), -1.0, 1e-6);
    EXPECT_NEAR(c1["cameraPos"][1].get<double>(), 10.0, 1e-4);
    EXPECT_NEAR(c1["cameraPos"][2].get<double>(), 10.0, 1e-4);
    EXPECT_NEAR(c1["cameraFwd"][1].get<double>(), -std::sqrt(0.5), 1e-4);
    // The inverses: clip to view undoes the projection; the previous frame's
    // camera was the identity, so clip to previous clip undoes projection x view
    // and the way back is projection x view itself.
    const glm::mat4 identity(1.0f), viewProj = proj * view;
    EXPECT_TRUE(matricesNear(loggedMatrix(c1["clipToCameraView"]) * proj, identity, 1e-4f));
    EXPECT_TRUE(matricesNear(loggedMatrix(c1["clipToPrevClip"]) * viewProj, identity, 1e-4f));
    EXPECT_TRUE(matricesNear(loggedMatrix(c1["prevClipToClip"]), viewProj, 1e-4f));

    // The camera moved: clip to previous clip takes this frame's clip space
    // back to the last one (previous x inverse(current)), the way back the
    // reverse; swapped factors or a missing inverse give other matrices.
    const json& c2 = constants[2];
    const glm::mat4 movedViewProj = proj * moved;
    EXPECT_TRUE(matricesNear(loggedMatrix(c2["clipToPrevClip"]) * movedViewProj, viewProj, 1e-3f));
    EXPECT_TRUE(matricesNear(loggedMatrix(c2["prevClipToClip"]) * viewProj, movedViewProj, 1e-3f));
    EXPECT_TRUE(matricesNear(loggedMatrix(c2["clipToCameraView"]) * proj, identity, 1e-4f));
    EXPECT_TRUE(matricesNear(loggedMatrix(c2["cameraViewToClip"]), proj, 1e-6f));
    // The camera's frame, worked out from the eye and the target, not from the matrices.
    const glm::vec3 forward = glm::normalize(target - eye);
    const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
    const glm::vec3 up = glm::cross(right, forward);
    const auto vec3Near = [](const json& logged, const glm::vec3& want) -> ::testing::AssertionResult {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(logged.at(static_cast<size_t>(i)).get<float>() - want[i]) > 1e-4f)
                return ::testing::AssertionFailure() << logged.dump() << " vs (" << want.x << ", " << want.y << ", " << want.z << ")";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(vec3Near(c2["cameraPos"], eye));
    EXPECT_TRUE(vec3Near(c2["cameraFwd"], forward));
    EXPECT_TRUE(vec3Near(c2["cameraRight"], right));
    EXPECT_TRUE(vec3Near(c2["cameraUp"], up));
    // No jitter, motion vectors taken as they are (all zero: the scene has no motion of its own).
    for (const json& c : constants) {
        EXPECT_EQ(c["jitterOffset"], json::parse("[0.0, 0.0]"));
        EXPECT_EQ(c["mvecScale"], json::parse("[1.0, 1.0]"));
        EXPECT_EQ(c["cameraPinholeOffset"], json::parse("[0.0, 0.0]"));
        EXPECT_EQ(c["motionVectorsInvalidValue"], 0.0);
        EXPECT_EQ(c["cameraMotionIncluded"], false);
        EXPECT_EQ(c["motionVectors3D"], false);
        EXPECT_EQ(c["motionVectorsDilated"], false);
        EXPECT_EQ(c["motionVectorsJittered"], false);
    }

    // After the resize the history is gone: previous = current, so both ways are the identity.
    EXPECT_TRUE(matricesNear(loggedMatrix(constants[3]["clipToPrevClip"]), identity, 1e-4f));
    EXPECT_TRUE(matricesNear(loggedMatrix(constants[3]["prevClipToClip"]), identity, 1e-4f));

    // History: reset on the first, not on the next two, again after the resize.
    EXPECT_EQ(c0["reset"], true);
    EXPECT_EQ(c1["reset"], false);
    EXPECT_EQ(c2["reset"], false);
    EXPECT_EQ(constants[3]["reset"], true);
    EXPECT_EQ(calls("slDLSSSetOptions").size(), 2u) << "one target re-creation for the resize";
}

// Every input pass begun, and how far the GPU is with it: an input pass may
// begin only once every earlier one was submitted and then waited for (the
// queue or the device idle, or the fence it was submitted with), or its writes
// and the new pass's race for the same targets.
struct InputPassOrder {
    enum class Stage { Recorded, Submitted, Finished };
    struct Pass {
        VkCommandBuffer cmd;
        Stage stage;
        VkFence fence;
    };
    std::vector<Pass> passes;
    int unordered = 0;  // passes begun while an earlier one was not finished

    void finish(VkFence fence) {
        for (Pass& p : passes)
            if (p.stage == Stage::Submitted && (fence == VK_NULL_HANDLE || p.fence == fence)) p.stage = Stage::Finished;
    }
};
InputPassOrder gPassOrder;
PFN_vkCmdBeginRenderPass gRealBeginPass = nullptr;
PFN_vkQueueSubmit gRealSubmit = nullptr;
PFN_vkQueueWaitIdle gRealQueueWaitIdle = nullptr;
PFN_vkDeviceWaitIdle gRealDeviceWaitIdle = nullptr;
PFN_vkWaitForFences gRealWaitForFences = nullptr;

VKAPI_ATTR void VKAPI_CALL orderBeginPass(VkCommandBuffer cmd, const VkRenderPassBeginInfo* info,
                                          VkSubpassContents contents) {
    if (info->renderPass == dlss::renderPass()) {
        for (const InputPassOrder::Pass& p : gPassOrder.passes)
            if (p.stage != InputPassOrder::Stage::Finished) ++gPassOrder.unordered;
        gPassOrder.passes.push_back({cmd, InputPassOrder::Stage::Recorded, VK_NULL_HANDLE});
    }
    gRealBeginPass(cmd, info, contents);
}
VKAPI_ATTR VkResult VKAPI_CALL orderSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
    const VkResult r = gRealSubmit(queue, count, submits, fence);
    for (uint32_t i = 0; r == VK_SUCCESS && i < count; ++i)
        for (uint32_t c = 0; c < submits[i].commandBufferCount; ++c)
            for (InputPassOrder::Pass& p : gPassOrder.passes)
                if (p.cmd == submits[i].pCommandBuffers[c] && p.stage == InputPassOrder::Stage::Recorded) {
                    p.stage = InputPassOrder::Stage::Submitted;
                    p.fence = fence;
                }
    return r;
}
VKAPI_ATTR VkResult VKAPI_CALL orderQueueWaitIdle(VkQueue queue) {
    const VkResult r = gRealQueueWaitIdle(queue);
    if (r == VK_SUCCESS) gPassOrder.finish(VK_NULL_HANDLE);
    return r;
}
VKAPI_ATTR VkResult VKAPI_CALL orderDeviceWaitIdle(VkDevice device) {
    const VkResult r = gRealDeviceWaitIdle(device);
    if (r == VK_SUCCESS) gPassOrder.finish(VK_NULL_HANDLE);
    return r;
}
VKAPI_ATTR VkResult VKAPI_CALL orderWaitForFences(VkDevice device, uint32_t count, const VkFence* fences, VkBool32 all,
                                                  uint64_t timeout) {
    const VkResult r = gRealWaitForFences(device, count, fences, all, timeout);
    // Waiting for any one of several fences says nothing about a particular one.
    if (r == VK_SUCCESS && (all || count == 1))
        for (uint32_t i = 0; i < count; ++i)
            if (fences[i] != VK_NULL_HANDLE) gPassOrder.finish(fences[i]);
    return r;
}

// Puts the recording entry points in place for its lifetime.
struct InputPassOrderHooks {
    InputPassOrderHooks() {
        gPassOrder = InputPassOrder{};
        gRealBeginPass = std::exchange(vkCmdBeginRenderPass, orderBeginPass);
        gRealSubmit = std::exchange(vkQueueSubmit, orderSubmit);
        gRealQueueWaitIdle = std::exchange(vkQueueWaitIdle, orderQueueWaitIdle);
        gRealDeviceWaitIdle = std::exchange(vkDeviceWaitIdle, orderDeviceWaitIdle);
        gRealWaitForFences = std::exchange(vkWaitForFences, orderWaitForFences);
    }
    ~InputPassOrderHooks() {
        vkCmdBeginRenderPass = gRealBeginPass;
        vkQueueSubmit = gRealSubmit;
        vkQueueWaitIdle = gRealQueueWaitIdle;
        vkDeviceWaitIdle = gRealDeviceWaitIdle;
        vkWaitForFences = gRealWaitForFences;
    }
};

// A successful evaluation is followed by the caller's wait (vkr::submitAndWait);
// a failed evaluation, or a scene that could not be recorded into the pass, by
// none: the next pass must still begin only after the failed one's writes.
TEST_F(DlssVulkan, APassAfterAFailedOneBeginsOnlyOnceItsWritesAreDone) {
    FakeSlControl& fake = install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    ASSERT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    InputPassOrderHooks hooks;
    fake.evaluateResult = 19;
    EXPECT_FALSE(upscaledFrame(640, 480, "quality").evaluated);
    fake.evaluateResult = 0;
    EXPECT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    ASSERT_TRUE(window().frame([&] {
        ASSERT_TRUE(dlss::configure(640, 480, "quality"));
        ASSERT_TRUE(dlss::beginScenePass());
        dlss::endScenePass();  // as the arena does when its scene cannot be recorded into the pass
    }));
    EXPECT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_EQ(gPassOrder.passes.size(), 5u);
    EXPECT_EQ(gPassOrder.unordered, 0) << "an input pass began before an earlier one's writes were done";
}

TEST_F(DlssVulkan, FailedEvaluationsAreLoggedAtTheStartOfARunAndEvery120th) {
    FakeSlControl& fake = install("ok");
    fake.evaluateResult = 19;
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    LogCapture log;
    auto failures = [&] { return linesWith(log, "WARN  DLSS evaluate: Integration ungültig"); };
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_EQ(failures(), 3) << log.all();
    // Frames 11 to 120 in one go: the 120th logs again.
    ASSERT_TRUE(window().frame([&] {
        ASSERT_TRUE(dlss::configure(640, 480, "quality"));
        for (int i = 10; i < 120; ++i) EXPECT_FALSE(dlss::evaluate());
    }));
    EXPECT_EQ(failures(), 4) << log.all();
    // A success ends the run.
    fake.evaluateResult = 0;
    EXPECT_TRUE(upscaledFrame(640, 480, "quality").evaluated);
    fake.evaluateResult = 19;
    EXPECT_FALSE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_EQ(failures(), 5) << log.all();
}

TEST_F(DlssVulkan, WithoutAFrameTokenEvaluationFails) {
    FakeSlControl& fake = install("ok");
    fake.withholdToken = true;
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    LogCapture log;
    EXPECT_FALSE(upscaledFrame(640, 480, "quality").evaluated);
    EXPECT_EQ(linesWith(log, "WARN  DLSS evaluate: kein Frame-Token / Evaluate"), 1) << log.all();
    EXPECT_TRUE(calls("slEvaluateFeature").empty());
    EXPECT_TRUE(calls("slSetConstants").empty());
    // The tags go without a token through slSetTag.
    EXPECT_EQ(calls("slSetTag").size(), 1u);
}

// Every vkAllocateMemory with the image its dedicated allocation names.
std::map<VkDeviceMemory, VkImage> gDedicatedImages;
PFN_vkAllocateMemory gRealAllocate = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL recordingAllocate(VkDevice device, const VkMemoryAllocateInfo* info,
                                                 const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory) {
    const VkResult r = gRealAllocate(device, info, callbacks, memory);
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext) {
        if (r == VK_SUCCESS && next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO)
            gDedicatedImages[*memory] = reinterpret_cast<const VkMemoryDedicatedAllocateInfo*>(next)->image;
    }
    return r;
}

TEST_F(DlssVulkan, EachTargetHasMemoryOfItsOwnNamingIt) {
    install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    gDedicatedImages.clear();
    gRealAllocate = vkAllocateMemory;
    vkAllocateMemory = recordingAllocate;
    const bool evaluated = upscaledFrame(640, 480, "quality").evaluated;
    vkAllocateMemory = gRealAllocate;
    ASSERT_TRUE(evaluated);
    const std::vector<json> tags = calls("slSetTagForFrame");
    ASSERT_EQ(tags.size(), 1u);
    for (const json& t : tags[0]["tags"]) {
        SCOPED_TRACE(t.dump());
        const auto memory = reinterpret_cast<VkDeviceMemory>(t["resource"]["memory"].get<uintptr_t>());
        const auto it = gDedicatedImages.find(memory);
        ASSERT_NE(it, gDedicatedImages.end()) << "tagged memory was not a dedicated allocation";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(it->second), t["resource"]["image"].get<uintptr_t>());
    }
}

// Image barriers recorded by the bridge, for the output's.
struct RecordedBarrier {
    VkImage image;
    VkImageLayout oldLayout, newLayout;
    VkPipelineStageFlags srcStage, dstStage;
    VkAccessFlags dstAccess;
};
std::vector<RecordedBarrier> gBarriers;
PFN_vkCmdPipelineBarrier gRealBarrier = nullptr;
VKAPI_ATTR void VKAPI_CALL recordingBarrier(VkCommandBuffer cmd, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                            VkDependencyFlags flags, uint32_t memoryCount,
                                            const VkMemoryBarrier* memory, uint32_t bufferCount,
                                            const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                                            const VkImageMemoryBarrier* images) {
    for (uint32_t i = 0; i < imageCount; ++i)
        gBarriers.push_back({images[i].image, images[i].oldLayout, images[i].newLayout, src, dst, images[i].dstAccessMask});
    gRealBarrier(cmd, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

TEST_F(DlssVulkan, TheOutputWaitsForTheLastSamplingEvenWhenItsLayoutStaysGeneral) {
    install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    ASSERT_TRUE(upscaledFrame(640, 480, "quality", nullptr, nullptr, ImVec2(640, 480)).evaluated);
    const auto output = static_cast<VkImage>(
        reinterpret_cast<VkImage>(calls("slSetTagForFrame")[0]["tags"][1]["resource"]["image"].get<uintptr_t>()));
    gBarriers.clear();
    gRealBarrier = vkCmdPipelineBarrier;
    vkCmdPipelineBarrier = recordingBarrier;
    const bool evaluated = upscaledFrame(640, 480, "quality", nullptr, nullptr, ImVec2(640, 480)).evaluated;
    vkCmdPipelineBarrier = gRealBarrier;
    ASSERT_TRUE(evaluated);
    int found = 0;
    for (const RecordedBarrier& b : gBarriers) {
        if (b.image != output) continue;
        ++found;
        EXPECT_EQ(b.oldLayout, VK_IMAGE_LAYOUT_GENERAL);
        EXPECT_EQ(b.newLayout, VK_IMAGE_LAYOUT_GENERAL);
        EXPECT_TRUE(b.srcStage & VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        EXPECT_TRUE(b.dstStage & VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        EXPECT_TRUE(b.dstAccess & VK_ACCESS_SHADER_WRITE_BIT);
    }
    EXPECT_EQ(found, 1) << "the output needs its barrier before the upscaler writes";
}

TEST_F(DlssVulkan, AnUploadInsideTheInputPassGoesOneShot) {
    install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    vkr::Image* made = nullptr;
    ASSERT_TRUE(window().frame([&] {
        ASSERT_TRUE(dlss::configure(640, 480, "quality"));
        ASSERT_TRUE(dlss::beginScenePass());
        made = vkr::createImage(pixels, 2, 2, false);
        dlss::endScenePass();
    }));
    ASSERT_NE(made, nullptr);
    vkr::destroyImage(made);
    // A transfer recorded inside the pass would be reported by the validation layer.
}

TEST_F(DlssVulkan, ShowsTheUpscaledPictureInsideTheMagentaFrame) {
    install("ok");
    dlss::init(dir());
    ASSERT_TRUE(openWindow()) << window().error();
    // The left half shows the output; the right half the input pass's clear
    // colour drawn by the UI, which the upscaled centre must match.
    const ImU32 clear = IM_COL32(69, 48, 33, 255);
    testing_support::Capture shot = window().drawUntil(
        [&] {
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(320, 0), ImVec2(640, 480), clear);
            if (dlss::configure(320, 480, "quality") && dlss::beginScenePass()) {
                if (dlss::evaluate() && vkr::submitAndWait())
                    ImGui::GetBackgroundDrawList()->AddImage(dlss::outputTexture(), ImVec2(0, 0), ImVec2(320, 480));
                else
                    dlss::endScenePass();
            }
        },
        [](const testing_support::Capture& c) { return testing_support::near(c.rgb(4, 240), 0xFF00FF); });
    ASSERT_FALSE(shot.empty());
    testing_support::saveScreenshot("dlss_upscaled_output", shot.rgba, shot.width, shot.height);
    EXPECT_TRUE(testing_support::near(shot.rgb(4, 240), 0xFF00FF)) << std::hex << shot.rgb(4, 240);
    EXPECT_TRUE(testing_support::near(shot.rgb(160, 4), 0xFF00FF)) << std::hex << shot.rgb(160, 4);
    EXPECT_TRUE(testing_support::near(shot.rgb(315, 475), 0xFF00FF)) << std::hex << shot.rgb(315, 475);
    EXPECT_TRUE(testing_support::near(shot.rgb(160, 240), shot.rgb(480, 240))) << std::hex << shot.rgb(160, 240) << " "
                                                                                 << shot.rgb(480, 240);
    EXPECT_TRUE(testing_support::near(shot.rgb(20, 20), shot.rgb(480, 240))) << std::hex << shot.rgb(20, 20);
}

}  // namespace dlss_vulkan_test
