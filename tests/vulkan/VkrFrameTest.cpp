// The swapchain and the frame loop on lavapipe, seen on the screen over X11.
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "tests/support/LogCapture.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using testing_support::Capture;
using testing_support::LogCapture;
using testing_support::near;
using testing_support::VkWindow;

class VkrFrame : public testing_support::ValidatedVulkanTest {};

}  // namespace

// The colour arrives as 0x4080BF: 0.25 x 255 = 63.75 rounds to 0x40, 0.5 x 255 = 127.5 to 0x80 and
// 0.75 x 255 = 191.25 to 0xBF. The tolerance of 1 covers the middle value, which may round either
// way. An sRGB format would convert the numbers and miss by far more.
TEST_F(VkrFrame, AnEmptyFrameShowsTheClearColour) {
    for (const bool msaaDisabled : {false, true}) {
        SCOPED_TRACE(msaaDisabled ? "one sample" : "four samples");
        VkWindow::Options o;
        o.imgui = false;
        o.msaaDisabled = msaaDisabled;
        VkWindow w(o);
        ASSERT_TRUE(w.ok()) << w.error();
        // 0.25, 0.5, 0.75 stored without conversion in the swapchain's UNORM format.
        const Capture shot = w.drawUntil(nullptr, [](const Capture& c) { return near(c.rgb(320, 240), 0x4080BF, 1); },
                                         0.25f, 0.5f, 0.75f);
        ASSERT_FALSE(shot.empty());
        // The wait looked at the centre. The two opposite corners, 0,0 and 639,479 in a 640x480
        // window, show that the clear covers the whole image.
        EXPECT_TRUE(near(shot.rgb(0, 0), 0x4080BF, 1)) << std::hex << shot.rgb(0, 0);
        EXPECT_TRUE(near(shot.rgb(639, 479), 0x4080BF, 1)) << std::hex << shot.rgb(639, 479);
    }
}

TEST_F(VkrFrame, FramesCountFromOneAndAlternateTheirSlots) {
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(vkr::currentCommandBuffer(), VK_NULL_HANDLE);
    // Nothing is recording: an end without a begin changes nothing.
    vkr::endFrame(nullptr, 0, 0, 0);
    EXPECT_EQ(vkr::frameIndex(), 0u);
    // With no command buffer recording there is nothing to flush, and the call says so instead of
    // waiting.
    EXPECT_FALSE(vkr::submitAndWait());

    VkCommandBuffer seen[2] = {};
    for (uint64_t n = 1; n <= 4; ++n) {
        ASSERT_TRUE(w.beginFrame());
        EXPECT_EQ(vkr::frameNumber(), n);
        const uint32_t slot = vkr::frameIndex();
        // Frames 1, 2, 3, 4 use slots 0, 1, 0, 1. The number counts on while the slot selects the
        // fence, semaphore and command buffer to be reused.
        EXPECT_EQ(slot, (n - 1) % 2);
        ASSERT_NE(vkr::currentCommandBuffer(), VK_NULL_HANDLE);
        // The first two frames note the buffer of their slot; frames 3 and 4 must find the same
        // ones again.
        if (n <= 2) seen[slot] = vkr::currentCommandBuffer();
        else EXPECT_EQ(vkr::currentCommandBuffer(), seen[slot]) << "each slot keeps its command buffer";
        w.endFrame();
        EXPECT_EQ(vkr::currentCommandBuffer(), VK_NULL_HANDLE);
    }
    EXPECT_NE(seen[0], seen[1]);
}

// submitAndWait sends off what the frame has recorded so far, waits for it and leaves a command
// buffer recording. The rest of the frame must still clear and present as usual, so red has to
// reach the screen.
TEST_F(VkrFrame, AMidFrameFlushLeavesTheFrameOpenAndItStillPresents) {
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    bool flushed = true;
    const Capture shot = w.drawUntil(
        [&] {
            // Gathers the result over however many frames are drawn until the capture fits. After
            // a first failure the flush is no longer called, so the flag cannot turn true again.
            flushed = flushed && vkr::submitAndWait();
            flushed = flushed && vkr::currentCommandBuffer() != VK_NULL_HANDLE;
        },
        [](const Capture& c) { return near(c.rgb(10, 10), 0xFF0000, 1); }, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(flushed);
    ASSERT_FALSE(shot.empty());
    EXPECT_TRUE(near(shot.rgb(10, 10), 0xFF0000, 1)) << std::hex << shot.rgb(10, 10);
}

TEST_F(VkrFrame, AGpuThatStopsAnsweringEndsTheFramesAfterOneWarning) {
    LogCapture log;
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.frame(nullptr));
    // The count after one good frame; an aborted begin must not raise it.
    const uint64_t frames = vkr::frameNumber();
    vkr::testing::injectFenceTimeout();
    // The first call runs into the timeout and marks the device as lost. The other four are turned
    // away by that mark, which is why they add no warning.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(vkr::beginFrame());
    EXPECT_EQ(vkr::frameNumber(), frames) << "no frame began";
    EXPECT_TRUE(vkr::testing::state().deviceLost);
    int warnings = 0;
    // Compares the whole line, so a warning with other wording does not count.
    for (const std::string& line : log.lines()) warnings += line == "WARN  Vulkan: GPU antwortet nicht — Frame abgebrochen";
    EXPECT_EQ(warnings, 1) << log.all();
    // Releases and the shutdown still work.
    bool released = false;
    // Deferred work normally waits for later frames to finish, and after the loss there are none.
    // It must still run by the end of shutdown, or its resources would leak.
    vkr::deferDelete([&] { released = true; });
    vkr::waitIdle();
    vkr::shutdown();
    EXPECT_TRUE(released);
}

TEST_F(VkrFrame, AOnePixelResizeRebuildsTheSwapchainOnce) {
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.frame(nullptr));
    // Taken after a few frames, so a rebuild during start-up is not blamed on the resize.
    const uint64_t builds = vkr::testing::swapchainBuilds();

    glfwSetWindowSize(w.window(), 641, 480);
    int fbw = 0, fbh = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The window system applies the new size asynchronously. Events are polled until the
    // framebuffer reports it; the time limit turns a size that does not arrive into a failed
    // assertion instead of a hang.
    while (fbw != 641 && std::chrono::steady_clock::now() < giveUp) {
        glfwPollEvents();
        glfwGetFramebufferSize(w.window(), &fbw, &fbh);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(fbw, 641);

    // Column 640 does not exist in a swapchain 640 pixels wide, so green there proves that the
    // image itself has grown and was not just shown in a larger window.
    const Capture shot = w.drawUntil(nullptr, [](const Capture& c) { return c.width == 641 && near(c.rgb(640, 240), 0x00FF00, 1); },
                                     0.0f, 1.0f, 0.0f);
    // A size check that kept seeing a difference would rebuild again in these frames and push the
    // count past one.
    for (int i = 0; i < 5; ++i) w.frame(nullptr, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(vkr::testing::swapchainBuilds(), builds + 1);
    EXPECT_EQ(vkr::testing::state().extent.width, 641u);
    ASSERT_EQ(shot.width, 641);
    EXPECT_TRUE(near(shot.rgb(640, 240), 0x00FF00, 1)) << "the new column is drawn too";
}

// A failed submit leaves three things behind: a fence that will not be signalled, a signalled
// semaphore without a waiter, and an acquired image that was not presented. The test follows how
// each is put right, then repeats the failure with a code that cannot be recovered from.
TEST_F(VkrFrame, AFailedSubmitSkipsOneFenceWaitAndTheFramesGoOn) {
    LogCapture log;
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.frame(nullptr));
    const uint64_t builds = vkr::testing::swapchainBuilds();
    // Ending a frame moves the index on, so this is the slot of the next frame, the one whose
    // submit fails. After the first frame that is slot 1.
    const uint32_t slot = vkr::frameIndex();
    const VkSemaphore before = vkr::testing::state().frames[slot].imageAvailable;

    vkr::testing::injectSubmitFailure(VK_ERROR_OUT_OF_HOST_MEMORY);
    // The frame still counts as begun and ended: a failed submit is logged and handled inside, not
    // handed to the caller.
    ASSERT_TRUE(w.frame(nullptr));
    EXPECT_TRUE(log.contains("WARN  Vulkan: vkQueueSubmit fehlgeschlagen (-1)")) << log.all();
    EXPECT_TRUE(vkr::testing::state().skipFenceWait[slot]);
    // The acquire signalled the slot's semaphore and nobody waited on it: a new one takes its place.
    EXPECT_NE(vkr::testing::state().frames[slot].imageAvailable, before);
    EXPECT_FALSE(vkr::testing::state().deviceLost);

    // The slot's fence was never signalled: its next frame does not wait for it,
    // and the swapchain, whose image was never presented, is made anew.
    const Capture shot = w.drawUntil(nullptr, [](const Capture& c) { return near(c.rgb(5, 5), 0x0000FF, 1); }, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(near(shot.rgb(5, 5), 0x0000FF, 1));
    // Two more frames take both slots round once more, so the marked slot has been used again and
    // its flag must be cleared.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(w.frame(nullptr));
    EXPECT_EQ(vkr::testing::swapchainBuilds(), builds + 1);
    EXPECT_FALSE(vkr::testing::state().skipFenceWait[slot]);

    // A lost device ends the frames.
    vkr::testing::injectSubmitFailure(VK_ERROR_DEVICE_LOST);
    // This begin still succeeds because the loss comes to light at the submit; the next begin is
    // the one that refuses.
    ASSERT_TRUE(w.frame(nullptr));
    EXPECT_TRUE(vkr::testing::state().deviceLost);
    EXPECT_FALSE(vkr::beginFrame());
}

// An injected code stays in force until it is replaced, so the three failures of a round need one
// injection. A failed acquire shows when the frame ends; after it, begins are refused for a while,
// and then the frames are tried again without the device counting as lost.
TEST_F(VkrFrame, AnAcquireErrorIsLoggedOncePerKindAndPausesTheFrames) {
    LogCapture log;
    VkWindow::Options o;
    o.imgui = false;
    VkWindow w(o);
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.frame(nullptr));

    struct Case {
        VkResult code;
        const char* warning;
    };
    // The surface's loss comes back after another kind: it was logged already.
    const Case cases[] = {
        {VK_ERROR_SURFACE_LOST_KHR, "WARN  Vulkan: vkAcquireNextImageKHR fehlgeschlagen (-1000000000)"},
        {VK_ERROR_OUT_OF_HOST_MEMORY, "WARN  Vulkan: vkAcquireNextImageKHR fehlgeschlagen (-1)"},
        {VK_ERROR_SURFACE_LOST_KHR, "WARN  Vulkan: vkAcquireNextImageKHR fehlgeschlagen (-1000000000)"},
    };
    // Searches the whole log since the start of the test. The last case therefore still expects 1,
    // although by then the surface's loss has been met in two separate rounds.
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (const std::string& line : log.lines()) n += line == text;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        vkr::testing::injectAcquireFailure(c.code);
        for (int failure = 0; failure < 3; ++failure) {
            // One limit for both waits. The first wait is needed because the frame that closed the
            // previous round failed its acquire too, so a begin may still be refused here.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!w.beginFrame()) ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "frames never resumed";
            w.endFrame();
            // Taken right after the end of the frame, where the acquire failed, so the pause is
            // measured from the failure.
            const double failedAt = glfwGetTime();
            EXPECT_FALSE(vkr::testing::state().deviceLost);
            EXPECT_FALSE(vkr::beginFrame()) << "the pass after a failed acquire begins no frame";
            while (!vkr::beginFrame()) ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "frames never resumed";
            EXPECT_GE(glfwGetTime() - failedAt, 0.09) << "the frames paused";
            // Closes the frame that the wait above has begun. Its acquire fails as well, which
            // starts the next pause.
            vkr::endFrame(nullptr, 0, 0, 0);
        }
        EXPECT_EQ(count(c.warning), 1) << log.all();
    }

    // Ends the injection, so acquires reach the driver again.
    vkr::testing::injectAcquireFailure(VK_SUCCESS);
    const Capture shot = w.drawUntil(nullptr, [](const Capture& c) { return near(c.rgb(5, 5), 0x00FF00, 1); }, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(near(shot.rgb(5, 5), 0x00FF00, 1)) << "frames show again once the image comes";
}
