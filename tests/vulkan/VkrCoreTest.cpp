// Start-up and shutdown of the Vulkan renderer on lavapipe: what it logs and
// chooses, the single-sampled variant, the loader seam, the DLSS bridge's
// requests, and shutdown from any state.
#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "platform/DynamicLibrary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "tests/vulkan/fakes/FakeInterposer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::LogCapture;
using testing_support::VkWindow;

class VkrCore : public testing_support::ValidatedVulkanTest {
protected:
    void TearDown() override {
        // The loader file is a process-wide setting. Without this line the last path of the loader
        // test, a library that is not Vulkan, would meet the next test's start.
        vkr::testing::setLoaderFile("");
        ValidatedVulkanTest::TearDown();
    }
};

int countContaining(const LogCapture& log, const std::string& text) {
    int n = 0;
    // The comparison adds 0 or 1, so this counts lines, not occurrences: a line with the text in
    // it twice counts once.
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
}

}  // namespace

TEST_F(VkrCore, StartsOnTheSoftwareDeviceWithFourSamples) {
    LogCapture log;
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error() << log.all();
    EXPECT_TRUE(vkr::active());

    const vkr::VkrState& s = vkr::testing::state();
    // lavapipe is a CPU-type device: chosen because it is the only one.
    EXPECT_EQ(s.deviceProperties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
    EXPECT_EQ(vkr::msaaSamples(), VK_SAMPLE_COUNT_4_BIT);
    // With four samples the pass draws into this separate colour image and resolves it into the
    // swapchain image. The depth image is needed in both variants.
    EXPECT_NE(s.msaaColor.image, VK_NULL_HANDLE);
    EXPECT_NE(s.depthTarget.image, VK_NULL_HANDLE);
    // One framebuffer for each swapchain image, since the image to draw into is known only once it
    // has been acquired.
    EXPECT_EQ(s.framebuffers.size(), s.swapchainImages.size());
    EXPECT_EQ(s.extent.width, 640u);
    EXPECT_EQ(s.extent.height, 480u);
    // No queue of its own for DLSS: it shares family and index with the drawing queue.
    EXPECT_EQ(vkr::dlssComputeQueueFamily(), vkr::graphicsQueueFamily());
    EXPECT_EQ(vkr::dlssComputeQueueIndex(), 0u);
    EXPECT_NE(vkr::renderPass(), VK_NULL_HANDLE);
    EXPECT_FALSE(vkr::deviceLuid(nullptr));

    // The device name comes from the driver, so the expected line is put together from the
    // reported one and does not break with another lavapipe release.
    const std::string expected = std::string("INFO  Vulkan aktiv: ") + s.deviceProperties.deviceName + ", MSAA x4, 640x480";
    EXPECT_EQ(testing_support::findLine(log.lines(), expected), 0) << log.all();
}

TEST_F(VkrCore, DisabledMultisamplingGivesOneSampleAndNoMultisampledTarget) {
    LogCapture log;
    VkWindow::Options o;
    o.msaaDisabled = true;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    const vkr::VkrState& s = vkr::testing::state();
    EXPECT_EQ(vkr::msaaSamples(), VK_SAMPLE_COUNT_1_BIT);
    // Drawing goes straight into the swapchain image, so a multisampled colour image would be
    // wasted memory.
    EXPECT_EQ(s.msaaColor.image, VK_NULL_HANDLE);
    EXPECT_NE(s.depthTarget.image, VK_NULL_HANDLE);
    EXPECT_TRUE(log.contains(", MSAA x1, ")) << log.all();
}

TEST_F(VkrCore, ShutdownIsHarmlessTwiceAndWithoutStartAndResetsTheState) {
    // Two calls before any start: shutdown has to cope with handles that were never created.
    vkr::shutdown();
    vkr::shutdown();
    EXPECT_FALSE(vkr::active());
    uint64_t luid = 0;
    EXPECT_FALSE(vkr::deviceLuid(&luid)) << "no GPU chosen";
    {
        VkWindow::Options o;
        // Set to the value that differs from the default; otherwise the reset checked further down
        // could not be told from a switch left alone.
        o.msaaDisabled = true;
        VkWindow w(o);
        ASSERT_TRUE(w.ok()) << w.error();
        vkr::shutdown();
        vkr::shutdown();
        const vkr::VkrState& s = vkr::testing::state();
        EXPECT_FALSE(s.active);
        EXPECT_EQ(s.device, VK_NULL_HANDLE);
        EXPECT_EQ(s.instance, VK_NULL_HANDLE);
        EXPECT_TRUE(s.deferred.empty());
        EXPECT_FALSE(s.msaaDisabled) << "the switch belongs to one start";
        // No memory block is left, so the images and buffers of the start gave back what they had
        // taken.
        EXPECT_EQ(vkr::testing::memoryStats().blocks, 0u);
        EXPECT_FALSE(vkr::beginFrame());
    }
    // A later start begins from scratch, with the default sample count again.
    VkWindow again;
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(vkr::msaaSamples(), VK_SAMPLE_COUNT_4_BIT);
}

TEST_F(VkrCore, WithoutTheLoaderLibraryNothingIsTouched) {
    testing_support::TempDir dir;
    // A file that is no library, and a library without the loader's entry point.
    const std::string notALibrary = dir.write("libvulkan.so.1", "not a library");
    for (const std::string& file : {std::string("/nonexistent/libvulkan.so.1"), notALibrary,
                                    std::string("/usr/lib/x86_64-linux-gnu/libm.so.6")}) {
        SCOPED_TRACE(file);
        LogCapture log;
        vkr::testing::setLoaderFile(file);
        // The window is made by hand because init is expected to fail here and its return value is
        // what counts.
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        // Without this hint GLFW would create an OpenGL context for the window.
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        GLFWwindow* window = glfwCreateWindow(64, 64, "no loader", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(vkr::init(window));
        const vkr::VkrState& s = vkr::testing::state();
        // Even the window pointer stays unset: the loader is looked for before init stores
        // anything, so there is nothing to undo.
        EXPECT_EQ(s.window, nullptr);
        EXPECT_EQ(s.instance, VK_NULL_HANDLE);
        EXPECT_FALSE(s.active);
        const auto lines = log.lines();
        // Exactly one line in the log, and fatal because the next line reads the first element.
        ASSERT_EQ(lines.size(), 1u) << log.all();
        EXPECT_EQ(lines[0], "WARN  Vulkan: Laufzeit (vulkan-1.dll) nicht gefunden");
        // Both steps run inside the loop, so the next file meets a fresh GLFW.
        glfwDestroyWindow(window);
        glfwTerminate();
    }
}

TEST_F(VkrCore, UiStartNeedsARunningRendererAndUiTexturesNeedTheUiStart) {
    EXPECT_FALSE(vkr::initImGui());
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    // Four pixels of four bytes, so a 2x2 picture and not a 4x4 one: red, green, blue, white.
    const unsigned char pixels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(vkr::createUiTexture(pixels, 2, 2), nullptr);
    EXPECT_EQ(vkr::registerUiImage(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL), nullptr);
    // Plain images need no user interface.
    vkr::Image* image = vkr::createImage(pixels, 2, 2, false);
    ASSERT_NE(image, nullptr);
    vkr::destroyImage(image);
}

TEST_F(VkrCore, HonoursWhatTheDlssFrameworkAsksOf) {
    // Opens the fake framework so that the test can set what it will ask for. dlss::init loads the
    // same file afterwards, and the system hands out the library already in memory, so both see
    // one control object. The handle lives to the end of the test and keeps that object valid.
    platform::DynamicLibrary lib;
    const std::string dir = std::string(VLM_FAKE_DLSS_DIR) + "/ok";
    ASSERT_TRUE(lib.open(dir + "/" + platform::nativeLibraryFileName("sl.interposer"))) << lib.error();
    auto control = lib.function<FakeSlControl* (*)()>("fakeSlControl");
    ASSERT_NE(control, nullptr);
    FakeSlControl& fake = *control();
    // The object belongs to the library and may hold values from an earlier user, so it starts
    // from its defaults.
    fake = FakeSlControl{};
    fake.deviceExtensions = {"VK_KHR_push_descriptor", "VK_NVX_binary_import"};
    fake.computeQueues = 1;
    // Has to come before the window: extensions and queues are fixed when the device is created,
    // and the framework's wishes must be known by then.
    dlss::init(dir);
    ASSERT_EQ(dlss::requiredComputeQueues(), 1u) << dlss::statusText();

    LogCapture log;
    {
        VkWindow w;
        ASSERT_TRUE(w.ok()) << w.error() << log.all();
        // lavapipe has no such extension; the start goes on without it.
        EXPECT_EQ(countContaining(log, "INFO  Vulkan: DLSS-Extension übersprungen: VK_NVX_binary_import"), 1) << log.all();
        // Just the unsupported extension may be dropped; a notice about this one would mean the
        // filter is too broad.
        EXPECT_EQ(countContaining(log, "übersprungen: VK_KHR_push_descriptor"), 0) << log.all();

        // The frame tokens go to the framework with the frame numbers 1, 2, 3.
        const int before = fake.frameTokenCalls;
        for (uint32_t n = 1; n <= 3; ++n) {
            ASSERT_TRUE(w.frame(nullptr));
            EXPECT_EQ(vkr::frameNumber(), n);
            EXPECT_EQ(fake.lastFrameIndex, n);
        }
        EXPECT_EQ(fake.frameTokenCalls, before + 3);
    }
    // After the window's block, since the running renderer still turns to the framework for its
    // frame tokens.
    dlss::shutdown();
}
