// Checks of the renderer core that its other tests leave open: the validation
// harness really sees the layer's messages, an unchanged layout records no
// barrier, a one-shot upload made inside the UI pass shows in that frame, and
// an out-of-date acquire costs one frame and one rebuild.
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing_support::Capture;
using testing_support::near;
using testing_support::noUi;
using testing_support::VkWindow;

class VkrCoreChecks : public testing_support::ValidatedVulkanTest {};

// Guards the other tests of this kind: if the layer were not loaded or its output got lost, they
// would pass without checking anything. The message is provoked on purpose and must then turn up
// in the collected text.
TEST_F(VkrCoreChecks, TheValidationHarnessFindsAProvokedMessageByItsId) {
    {
        VkWindow w(noUi());
        ASSERT_TRUE(w.ok()) << w.error();
        // A buffer of size 0 is invalid usage the layer always reports.
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = 0;
        info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkBuffer buffer = VK_NULL_HANDLE;
        // The call may succeed in spite of the invalid size. The buffer then has to go before the
        // device does, or its leak would be reported as well.
        if (vkCreateBuffer(vkr::device(), &info, nullptr, &buffer) == VK_SUCCESS && buffer)
            vkDestroyBuffer(vkr::device(), buffer, nullptr);
    }  // the window's end collects what the layer wrote
    const std::string messages = testing_support::takeValidationMessages();
    // The search is for the rule's identifier and not for the wording of the message, which can
    // differ between versions of the layer.
    EXPECT_NE(messages.find("VUID-VkBufferCreateInfo-size-00912"), std::string::npos) << messages;
}

// The replacement is a plain function pointer and cannot capture anything, so the count and the
// real entry point live in variables at namespace scope.
int gBarriers = 0;
PFN_vkCmdPipelineBarrier gRealBarrier = nullptr;

// Has to match the type of the Vulkan entry point exactly, calling convention included. It passes
// the call on unchanged, so the image really changes its layout while the barriers are counted.
void VKAPI_PTR countingBarrier(VkCommandBuffer cmd, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                               VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier* memory,
                               uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                               const VkImageMemoryBarrier* images) {
    ++gBarriers;
    gRealBarrier(cmd, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

// setImageLayout gets no old layout from its caller; the image carries its current one. That field
// decides whether a barrier is needed, so it must be brought up to date with each recorded change.
TEST_F(VkrCoreChecks, MovingAnImageToTheLayoutItHasRecordsNoBarrier) {
    VkWindow w(noUi());
    ASSERT_TRUE(w.ok()) << w.error();
    vkr::GpuImage* image = vkr::createGpuImage(16, 16, VK_FORMAT_R8G8B8A8_UNORM,
                                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                               VK_IMAGE_ASPECT_COLOR_BIT);
    ASSERT_NE(image, nullptr);
    // volk's entry points are variables: this one counts while the test runs.
    gRealBarrier = vkCmdPipelineBarrier;
    vkCmdPipelineBarrier = countingBarrier;
    gBarriers = 0;
    std::vector<int> after;
    // The real entry point is put back right after this call, so the count depends on the callback
    // having run by the time submitUpload returns.
    vkr::submitUpload([&](VkCommandBuffer cmd) {
        for (int i = 0; i < 3; ++i) {
            // The image is new, so there is no earlier work to wait for: the source is the top of
            // the pipe with no access to flush.
            vkr::setImageLayout(cmd, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
                                VK_ACCESS_SHADER_READ_BIT);
            // Keeps the running total, not the number per call. 1, 1, 1 means the first call
            // recorded one barrier and the next two none; a barrier on each call would read 1, 2,
            // 3.
            after.push_back(gBarriers);
        }
    });
    // There is no fatal assertion between the swap and this line, so an early return cannot leave
    // the counting function in place for later tests.
    vkCmdPipelineBarrier = gRealBarrier;
    EXPECT_EQ(after, (std::vector<int>{1, 1, 1})) << "one barrier for the change, none for the same layout";
    EXPECT_EQ(image->layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vkr::destroyGpuImage(image);
}

std::vector<uint8_t> solid(uint8_t r, uint8_t g, uint8_t b) {
    // 16 x 16 pixels of four bytes, 1024 in all. The update call takes no size, so this must agree
    // with the 16x16 texture created below.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return px;
}

// Reaches the callback as a raw pointer in the draw command. It must therefore stay alive and in
// place until the frame has been recorded.
struct InPassUpload {
    vkr::UiTex* tex = nullptr;
    std::vector<uint8_t> pixels;
    // Stays false if the callback did not run or found no UI render state, so the test also
    // notices an upload that was made outside the pass.
    bool inPass = false;
};

// ImGui's backend calls this while it records the draw lists, not when AddCallback is called. By
// then the pass is open, and a copy into an image may not be recorded inside a render pass, so the
// upload has to reach the GPU by another way before this frame's drawing.
void uploadInsideThePass(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* upload = static_cast<InPassUpload*>(cmd->UserCallbackData);
    upload->inPass = vkr::uiRenderState() != nullptr;
    vkr::updateUiTexture(upload->tex, upload->pixels.data());
}

TEST_F(VkrCoreChecks, AOneShotUploadFromInsideTheUiPassShowsInThatFrame) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    const std::vector<uint8_t> red = solid(255, 0, 0);
    InPassUpload upload;
    // Red is none of the rounds' colours, so the first round cannot pass with the texture's
    // initial content.
    upload.tex = vkr::createUiTexture(red.data(), 16, 16);
    ASSERT_NE(upload.tex, nullptr);
    // Each round uploads its own colour inside the pass and marks its frames
    // with a corner of their own: a capture with the round's corner must show
    // the round's colour, or the upload came a frame late.
    const struct {
        uint8_t r, g, b;
        uint32_t rgb;
        ImU32 marker;
        // The marker as a capture reads it, in RGB order: 10, 20, 30 is 0x0A, 0x14, 0x1E, so
        // 0x0A141E. It is compared exactly, since it alone tells which round a capture belongs to.
        uint32_t markerRgb;
    } rounds[] = {{0, 255, 0, 0x00FF00, IM_COL32(10, 20, 30, 255), 0x0A141E},
                  {0, 0, 255, 0x0000FF, IM_COL32(40, 50, 60, 255), 0x28323C},
                  {255, 255, 0, 0xFFFF00, IM_COL32(70, 80, 90, 255), 0x46505A}};
    for (const auto& round : rounds) {
        upload.pixels = solid(round.r, round.g, round.b);
        const Capture c = w.drawUntil(
            [&] {
                ImDrawList* bg = ImGui::GetBackgroundDrawList();
                // The order within this list matters: the callback comes before the image that
                // samples the texture.
                bg->AddCallback(uploadInsideThePass, &upload);
                // Makes the backend bind its own pipeline and state again, since a user callback
                // may have changed them.
                bg->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
                bg->AddImage(vkr::uiTextureId(upload.tex), ImVec2(0, 0), ImVec2(200, 200));
                bg->AddRectFilled(ImVec2(300, 300), ImVec2(320, 320), round.marker);
            },
            [&](const Capture& shot) { return !shot.empty() && shot.rgb(310, 310) == round.markerRgb; });
        ASSERT_EQ(c.rgb(310, 310), round.markerRgb);
        EXPECT_TRUE(upload.inPass);
        EXPECT_TRUE(near(c.rgb(100, 100), round.rgb)) << std::hex << c.rgb(100, 100) << " for " << round.rgb;
    }
    vkr::destroyUiTexture(upload.tex);
}

// How many of the coming acquires are still to fail; at 0 the calls go through to the real
// function.
int gOutOfDateLeft = 0;
int gPresents = 0;
PFN_vkAcquireNextImageKHR gRealAcquire = nullptr;
PFN_vkQueuePresentKHR gRealPresent = nullptr;

// A simulated failure returns before the real call, so no image is taken and the semaphore is not
// signalled, just as with a genuine out-of-date result.
VkResult VKAPI_PTR outOfDateAcquire(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout, VkSemaphore semaphore,
                                    VkFence fence, uint32_t* index) {
    if (gOutOfDateLeft > 0) {
        --gOutOfDateLeft;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    return gRealAcquire(device, swapchain, timeout, semaphore, fence, index);
}

VkResult VKAPI_PTR countingPresent(VkQueue queue, const VkPresentInfoKHR* info) {
    ++gPresents;
    return gRealPresent(queue, info);
}

TEST_F(VkrCoreChecks, AnOutOfDateAcquirePresentsNothingRebuildsOnceAndTheFramesGoOn) {
    VkWindow w(noUi());
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.frame(nullptr));
    gRealAcquire = vkAcquireNextImageKHR;
    gRealPresent = vkQueuePresentKHR;
    vkAcquireNextImageKHR = outOfDateAcquire;
    vkQueuePresentKHR = countingPresent;
    gPresents = 0;
    // Starting up has built a swapchain already, so the checks below compare with this count and
    // not with zero.
    const uint64_t builds = vkr::testing::swapchainBuilds();

    gOutOfDateLeft = 1;
    ASSERT_TRUE(vkr::beginFrame());
    // Red here and green in the later frames: the colour found on the screen at the end can come
    // only from frames after the failure.
    vkr::endFrame(nullptr, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(gPresents, 0) << "nothing acquired, nothing presented";
    EXPECT_EQ(vkr::testing::swapchainBuilds(), builds) << "the rebuild waits for the next frame";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!vkr::beginFrame()) ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "frames never resumed";
    // Checked between begin and end: the new swapchain is made while the frame begins, before
    // anything is presented to it.
    EXPECT_EQ(vkr::testing::swapchainBuilds(), builds + 1) << "one rebuild";
    vkr::endFrame(nullptr, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(gPresents, 1);

    // Draws further frames until green is on the screen, which gives a repeated rebuild the chance
    // to show in the count below.
    const Capture shot = w.drawUntil(nullptr, [](const Capture& c) { return near(c.rgb(5, 5), 0x00FF00); }, 0.0f, 1.0f,
                                     0.0f);
    EXPECT_TRUE(near(shot.rgb(5, 5), 0x00FF00)) << "the frames go on";
    EXPECT_EQ(vkr::testing::swapchainBuilds(), builds + 1) << "and need no further rebuild";
    // The entry points are process-wide variables, so later tests would go through these
    // replacements if they stayed.
    vkAcquireNextImageKHR = gRealAcquire;
    vkQueuePresentKHR = gRealPresent;
}

}  // namespace
