// Buffers, textures and render-target images on lavapipe: contents that reach
// the GPU, mip chains, the memory blocks behind many small objects, the
// deferred deletion's timing, and large pictures uploaded in bands.
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "services/TextureCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::noUi;
using testing_support::VkWindow;

// Nothing is added to the shared base; the class exists so that the tests below form a suite of
// their own.
class VkrResources : public testing_support::ValidatedVulkanTest {};

// Copies one level of a sampled image to the host (outside a frame, so the
// upload path waits for it) and gives its RGBA bytes.
std::vector<uint8_t> readLevel(const vkr::Image& image, uint32_t level, int width, int height) {
    // Four bytes per texel without row padding, so 300 x 200 needs 240000 bytes. Width and height
    // are those of the level asked for, not of level 0: level 8 of that image is read as 1 x 1.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    // The last argument asks for host-visible memory; without it mapped would be null and the
    // memcpy below would have nothing to read.
    vkr::Buffer* target = vkr::createBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, true);
    if (!target) return {};
    const VkImage img = image.image;
    const VkBuffer dst = target->buffer;
    vkr::submitUpload([&](VkCommandBuffer cmd) {
        // The old layout named here has to be the one the image is really in, so this only works
        // on images that are ready for sampling. Just the requested level changes layout; the
        // other levels stay readable by shaders.
        vkr::imageBarrier(cmd, img, level, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Row length and image height stay zero, which in Vulkan means the buffer rows are packed
        // to the width in imageExtent. That matches the size computed above and lets callers
        // compare the result directly with their source pixels.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
        region.imageExtent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
        vkCmdCopyImageToBuffer(cmd, img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst, 1, &region);
        // Puts the level back into the layout it was found in, so later draws and further calls of
        // this function can rely on it again.
        vkr::imageBarrier(cmd, img, level, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        // Waiting for the submission to finish does not by itself make the copied bytes visible to
        // the CPU. This barrier hands the transfer writes over to host reads, and it has to follow
        // the copy in the same command buffer.
        VkMemoryBarrier toHost{};
        toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0,
                             nullptr);
    });
    // Reading here relies on submitUpload having waited for the GPU. Called inside a frame, the
    // copy might not have run yet and the bytes would be stale.
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    std::memcpy(out.data(), target->mapped, out.size());
    vkr::destroyBuffer(target);
    return out;
}

// The same for a buffer's first bytes.
std::vector<uint8_t> readBuffer(const vkr::Buffer& buffer) {
    // Copies buffer.size bytes, the whole buffer. The source must have been created with
    // VK_BUFFER_USAGE_TRANSFER_SRC_BIT, or the copy command is invalid.
    vkr::Buffer* target = vkr::createBuffer(buffer.size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, true);
    if (!target) return {};
    const VkBuffer src = buffer.buffer, dst = target->buffer;
    const VkDeviceSize size = buffer.size;
    vkr::submitUpload([&](VkCommandBuffer cmd) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(cmd, src, dst, 1, &region);
    });
    std::vector<uint8_t> out(static_cast<size_t>(size));
    std::memcpy(out.data(), target->mapped, out.size());
    vkr::destroyBuffer(target);
    return out;
}

}  // namespace

TEST_F(VkrResources, MipChainEndsInTheAverageColour) {
    VkWindow w(noUi());
    ASSERT_TRUE(w.ok()) << w.error();
    // Left half pure red, right half pure blue: the average is half of each in
    // linear light, sRGB 188.
    const int width = 300, height = 200;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows lie one after another from the top. With a width of 300 the colour changes at x
            // = 150, so both halves have exactly the same weight in the average. Green is never
            // written and keeps the vector's zero.
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = x < width / 2 ? 255 : 0;
            p[2] = x < width / 2 ? 0 : 255;
            p[3] = 255;
        }
    vkr::Image* image = vkr::createImage(rgba.data(), width, height, true);
    ASSERT_NE(image, nullptr);
    // The longer side is halved, rounding down, until it reaches 1: 300, 150, 75, 37, 18, 9, 4, 2,
    // 1 makes nine levels. The height gets to 1 earlier and stays there.
    EXPECT_EQ(image->mipLevels, 9u);

    const std::vector<uint8_t> top = readLevel(*image, 0, width, height);
    ASSERT_EQ(top.size(), rgba.size());
    EXPECT_EQ(top, rgba) << "level 0 holds the pixels as given";

    // Level 8 is the last of the nine, a single texel that every halving before it has fed into.
    const std::vector<uint8_t> last = readLevel(*image, 8, 1, 1);
    ASSERT_EQ(last.size(), 4u);
    // Linear 0.5 encodes to about 0.735 in sRGB, and 0.735 * 255 is about 188. Averaging the
    // stored bytes directly would give 127 or 128, far outside the tolerance of 3, which only
    // absorbs rounding over the eight reductions.
    EXPECT_NEAR(last[0], 188, 3);
    // Zero green and full alpha are the same in every source pixel, so averaging must leave them
    // exact and no tolerance is needed.
    EXPECT_EQ(last[1], 0);
    EXPECT_NEAR(last[2], 188, 3);
    EXPECT_EQ(last[3], 255);

    // Reads only the first pixel of rgba. Mips are asked for, but a 1 x 1 picture has nothing left
    // to halve.
    vkr::Image* single = vkr::createImage(rgba.data(), 1, 1, true);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->mipLevels, 1u);
    // Same size as the first image with the last argument off: the flag, not the size, decides
    // here that there is one level.
    vkr::Image* plain = vkr::createImage(rgba.data(), width, height, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->mipLevels, 1u);
    vkr::destroyImage(image);
    vkr::destroyImage(single);
    vkr::destroyImage(plain);
}

TEST_F(VkrResources, BuffersHoldTheirDataAndRefuseNothing) {
    VkWindow w(noUi());
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(vkr::createBuffer(0, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, nullptr, true), nullptr);

    // Without data nothing is uploaded, so no staging buffer waits for release.
    const size_t queued = vkr::testing::state().deferred.size();
    vkr::Buffer* empty = vkr::createBuffer(4096, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, nullptr, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mapped, nullptr) << "device-local buffers are not mapped";
    EXPECT_EQ(vkr::testing::state().deferred.size(), queued);

    std::vector<uint8_t> data(10000);
    // The step of 7 is odd, so the bytes run through all 256 values before repeating: index 0
    // gives 3, 36 gives 255, 37 wraps to 6. A copy shifted by a few bytes therefore shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    // The transfer-source flag is there for readBuffer; being a vertex buffer alone would not
    // allow copying from it.
    vkr::Buffer* deviceLocal = vkr::createBuffer(data.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                 data.data(), false);
    ASSERT_NE(deviceLocal, nullptr);
    // Checked before readBuffer runs, because that creates and destroys a buffer of its own and
    // could change the count.
    EXPECT_EQ(vkr::testing::state().deferred.size(), queued + 1) << "its staging buffer waits for release";
    EXPECT_EQ(readBuffer(*deviceLocal), data);

    vkr::Buffer* host = vkr::createBuffer(data.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, data.data(), true);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->mapped, nullptr);
    // Host-visible memory is filled directly, so the data can be compared at once without a GPU
    // copy.
    EXPECT_EQ(std::memcmp(host->mapped, data.data(), data.size()), 0);

    vkr::destroyBuffer(empty);
    vkr::destroyBuffer(deviceLocal);
    vkr::destroyBuffer(host);
}

TEST_F(VkrResources, ManySmallObjectsShareFewMemoryBlocksWithoutOverlapping) {
    VkWindow w(noUi());
    ASSERT_TRUE(w.ok()) << w.error();
    const vkr::MemoryStats before = vkr::testing::memoryStats();

    std::vector<vkr::Buffer*> buffers;
    for (int i = 0; i < 600; ++i) {
        // Odd sizes, so that alignment and free-range splitting both come into play.
        const uint64_t size = 64 + static_cast<uint64_t>(i % 7) * 100;
        // Sizes run from 64 to 664 in steps of 100 and start over after seven buffers: i = 6 gives
        // 664, i = 7 gives 64 again.
        vkr::Buffer* b = vkr::createBuffer(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, nullptr, true);
        ASSERT_NE(b, nullptr);
        // Neighbouring buffers get different bytes; a value comes back only after 256 buffers. The
        // check waits until everything has been created, so a later buffer or image that overlaps
        // an earlier buffer has had its chance to overwrite it.
        std::memset(b->mapped, i & 0xFF, size);
        buffers.push_back(b);
    }
    std::vector<vkr::Image*> images;
    const std::vector<uint8_t> pixels(32 * 32 * 4, 200);
    for (int i = 0; i < 100; ++i) {
        // Even numbers get a mip chain and odd ones a single level, which mixes two memory sizes
        // among the images as well.
        vkr::Image* image = vkr::createImage(pixels.data(), 32, 32, i % 2 == 0);
        ASSERT_NE(image, nullptr);
        images.push_back(image);
    }

    const vkr::MemoryStats full = vkr::testing::memoryStats();
    // 600 buffers and 100 images make 700. It is a lower bound because staging buffers from the
    // image uploads may still be waiting for release and count too.
    EXPECT_GE(full.allocations, before.allocations + 700);
    EXPECT_LE(full.blocks, before.blocks + 4) << "buffers and images each take one shared block here";
    // None of these small objects may get a memory allocation to itself; that would defeat the
    // sharing.
    EXPECT_EQ(full.dedicated, before.dedicated);

    // Every buffer still holds its own byte: no two share memory.
    for (size_t i = 0; i < buffers.size(); ++i) {
        const auto* p = static_cast<const uint8_t*>(buffers[i]->mapped);
        // ASSERT stops at the first wrong byte instead of reporting every byte of an overlapping
        // range.
        for (uint64_t k = 0; k < buffers[i]->size; ++k) ASSERT_EQ(p[k], i & 0xFF) << "buffer " << i << " byte " << k;
    }

    // Destroying only queues the release, so the statistics do not drop until enough frames have
    // passed.
    for (vkr::Buffer* b : buffers) vkr::destroyBuffer(b);
    for (vkr::Image* image : images) vkr::destroyImage(image);
    // Two frames later the releases have run.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.frame(nullptr));
    const vkr::MemoryStats after = vkr::testing::memoryStats();
    EXPECT_EQ(after.allocations, before.allocations);
    // Allocations must return to the starting count, but an emptied block may be kept for reuse,
    // so blocks only must not have grown.
    EXPECT_LE(after.blocks, full.blocks);
}

TEST_F(VkrResources, ReleasesRunTwoFramesAfterTheyWereQueued) {
    VkWindow w(noUi());
    ASSERT_TRUE(w.ok()) << w.error();
    ASSERT_TRUE(w.beginFrame());
    // Call this frame N. The outer callback is due in N+2, and the one it queues there in N+4.
    const uint64_t queuedIn = vkr::frameNumber();
    // Zero means "has not run". The callbacks write to these locals by reference, so the locals
    // have to outlive the queue entries.
    uint64_t ranIn = 0, nestedRanIn = 0;
    vkr::deferDelete([&] {
        ranIn = vkr::frameNumber();
        // Queued while the queue runs: waits for its own two frames.
        vkr::deferDelete([&] { nestedRanIn = vkr::frameNumber(); });
    });
    w.endFrame();

    ASSERT_TRUE(w.beginFrame());
    EXPECT_EQ(ranIn, 0u) << "frame N+1 may still use it";
    w.endFrame();
    ASSERT_TRUE(w.beginFrame());
    // By the time beginFrame returns in frame N+2 the due callbacks have run; the nested one was
    // queued only just now and must still be waiting.
    EXPECT_EQ(ranIn, queuedIn + 2);
    EXPECT_EQ(nestedRanIn, 0u);
    w.endFrame();
    // These are frames N+3 and N+4, the nested callback's own waiting time.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(w.frame(nullptr));
    EXPECT_EQ(nestedRanIn, queuedIn + 4);

    // Shutdown runs whatever is still queued, including what that queues.
    bool first = false, second = false;
    // No frame passes between queuing and shutdown, so neither callback has reached its age;
    // shutdown has to run them regardless, and keep going until the queue is empty.
    vkr::deferDelete([&] {
        first = true;
        vkr::deferDelete([&] { second = true; });
    });
    vkr::shutdown();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    bool afterShutdown = false;
    // After shutdown the callback is neither run nor stored. Whoever queues something this late
    // cannot count on its side effects.
    vkr::deferDelete([&] { afterShutdown = true; });
    EXPECT_FALSE(afterShutdown);
    EXPECT_TRUE(vkr::testing::state().deferred.empty()) << "without a device releases are dropped";
}

TEST_F(VkrResources, RenderTargetLayoutsAreTrackedAndShownThroughTheUserInterface) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    // Transfer destination is needed for the clear below, sampled for drawing the image through
    // the user interface.
    vkr::GpuImage* target =
        vkr::createGpuImage(64, 64, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                            VK_IMAGE_ASPECT_COLOR_BIT);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->layout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_NE(target->memory, VK_NULL_HANDLE);
    EXPECT_EQ(vkr::createGpuImage(0, 64, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT),
              nullptr);

    // Without a command buffer only the recorded layout changes.
    vkr::setImageLayout(VK_NULL_HANDLE, target, VK_IMAGE_LAYOUT_GENERAL, 0, 0, 0, 0);
    EXPECT_EQ(target->layout, VK_IMAGE_LAYOUT_GENERAL);
    // The real image never left the undefined layout, so the record is put back. Otherwise the
    // first real barrier would name GENERAL as the old layout, which the image was never in.
    vkr::setImageLayout(VK_NULL_HANDLE, target, VK_IMAGE_LAYOUT_UNDEFINED, 0, 0, 0, 0);

    ImTextureID shown = nullptr;
    const testing_support::Capture shot = w.drawUntil(
        [&] {
            // drawUntil may call this for several frames. The clear and the registration happen
            // once; later frames only draw the image again.
            if (!shown) {
                VkCommandBuffer cmd = vkr::currentCommandBuffer();
                // A failed ASSERT inside a lambda leaves only the lambda, not the test. shown is
                // then still null, so the next frame would try again.
                ASSERT_NE(cmd, VK_NULL_HANDLE);
                vkr::setImageLayout(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                    VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
                const VkClearColorValue green{{0.0f, 1.0f, 0.0f, 1.0f}};
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                // setImageLayout has already updated the record, so target->layout is the transfer
                // layout here. A clear like this is not allowed inside a render pass, so it has to
                // be recorded before the interface's pass begins.
                vkCmdClearColorImage(cmd, target->image, target->layout, &green, 1, &range);
                vkr::setImageLayout(cmd, target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                                    VK_ACCESS_SHADER_READ_BIT);
                // Already there: no second barrier (the validation layer would see a wrong old layout).
                vkr::setImageLayout(cmd, target, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                                    VK_ACCESS_SHADER_READ_BIT);
                // Registered after the transition, because the layout passed here must be the one
                // the image is in when it is sampled.
                shown = vkr::registerUiImage(VK_NULL_HANDLE, target->view, target->layout);
                ASSERT_NE(shown, nullptr);
            }
            // 64 texels on 64 pixels: the square covers 100 to 164, so (132, 132) is its centre
            // and (50, 50) lies outside on the black background.
            ImGui::GetForegroundDrawList()->AddImage(shown, ImVec2(100, 100), ImVec2(164, 164));
        },
        [](const testing_support::Capture& c) { return c.rgb(132, 132) == 0x00FF00; });
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.rgb(132, 132), 0x00FF00u);
    EXPECT_EQ(shot.rgb(50, 50), 0x000000u);
    EXPECT_EQ(target->layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Frames in flight may still sample the image, so the device must be idle first. The
    // registration goes before the image because it refers to the image's view.
    vkr::waitIdle();
    vkr::unregisterUiImage(shown);
    vkr::destroyGpuImage(target);
}

// User-interface textures are not made to be copied from; while one of these
// is in place the test's own images are, so that they can be read back.
PFN_vkCreateImage gRealCreateImage = nullptr;
// Stands in for vkCreateImage and adds the transfer-source usage to sampled RGBA8 images, without
// which the copy in readLevel would be invalid. Other images pass through unchanged. The caller's
// create info is const, so a copy is altered.
VKAPI_ATTR VkResult VKAPI_CALL readableCreateImage(VkDevice device, const VkImageCreateInfo* info,
                                                   const VkAllocationCallbacks* callbacks, VkImage* image) {
    VkImageCreateInfo readable = *info;
    if (readable.format == VK_FORMAT_R8G8B8A8_UNORM && (readable.usage & VK_IMAGE_USAGE_SAMPLED_BIT))
        readable.usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    return gRealCreateImage(device, &readable, callbacks, image);
}
// Swaps the global function pointer for its own lifetime. Only one may exist at a time: a second,
// nested one would save the replacement as the real function, which would then call itself without
// end.
struct ReadableImages {
    ReadableImages() { gRealCreateImage = std::exchange(vkCreateImage, readableCreateImage); }
    ~ReadableImages() { vkCreateImage = gRealCreateImage; }
};

// Large pictures through the texture cache with the client's Vulkan hooks, in
// a frame loop: no frame uploads more than the budget (the cache's counter),
// and every texture, read back from the GPU, is its picture, bands in place.
TEST_F(VkrResources, PicturesArriveInBandsWithinTheFrameBudgetAndWhole) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    // Has to be in place before the first texture is created, as usage flags cannot be added to an
    // existing image.
    ReadableImages readable;
    setTextureBackend(&vulkanTextureBackend());
    // Locals are destroyed in reverse order, so this runs while the window and its device still
    // exist. Inside, the GPU finishes first, then the textures go while their backend is still
    // set, and only then is the backend removed.
    struct Restore {
        ~Restore() {
            vkr::waitIdle();
            clearTextureCache();
            setTextureBackend(nullptr);
        }
    } restore;
    testing_support::TempDir dir;
    // Each row its own colour, so a band written to the wrong rows shows.
    const int width = kTextureMaxSide, height = 2048;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // The low byte of y alone would repeat every 256 rows. Row 44 gives (44, 0) and row
            // 300 gives (44, 1), so all 2048 rows differ.
            p[0] = static_cast<uint8_t>(y & 0xFF);
            p[1] = static_cast<uint8_t>(y >> 8);
            p[2] = static_cast<uint8_t>(x & 0xFF);
            p[3] = 255;
        }
    // Breaks the build if the limits change so that a picture fits into one frame's budget, since
    // the test would then no longer cover bands. The 2048 repeats the height above.
    static_assert(std::size_t{kTextureMaxSide} * 2048 * 4 > kTextureUploadBytesPerFrame, "one picture needs bands");
    // PNG is lossless at any level, so less compression only saves time. The setting is a global
    // of stb and stays changed after the test.
    stbi_write_png_compression_level = 1;
    std::vector<std::string> paths{dir.file("band0.png")};
    ASSERT_TRUE(stbi_write_png(paths[0].c_str(), width, height, 4, rgba.data(), width * 4));
    // Copies under other names are separate pictures to load, as the expected total of three times
    // the bytes shows, without encoding the same pixels again.
    for (int i = 1; i < 3; ++i) {
        paths.push_back(dir.file("band" + std::to_string(i) + ".png"));
        std::filesystem::copy_file(paths[0], paths.back());
    }
    const std::vector<uint8_t> small = {1, 2, 3, 255, 4, 5, 6, 255};
    paths.push_back(dir.file("small.png"));
    ASSERT_TRUE(stbi_write_png(paths.back().c_str(), 2, 1, 4, small.data(), 8));

    size_t most = 0, total = 0;
    bool all = false;
    // A picture that never settles makes the test fail after two minutes rather than hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!all && std::chrono::steady_clock::now() < giveUp) {
        // Every picture is asked for in every frame, the way a screen that shows them would do it.
        w.frame([&] {
            for (const std::string& p : paths) loadTexture(p);
        });
        all = std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return textureSettled(p); });
        // Asked after the frame, the counter still holds that frame's uploads.
        const size_t uploaded = textureBytesUploadedThisFrame();
        // The maximum checks the budget per frame; the sum shows whether a band was uploaded twice
        // or left out.
        most = std::max(most, uploaded);
        total += uploaded;
    }
    ASSERT_TRUE(all) << "not every picture became a texture in time";
    EXPECT_LE(most, kTextureUploadBytesPerFrame);
    EXPECT_EQ(total, 3 * rgba.size() + small.size()) << "every byte uploaded once";

    vkr::waitIdle();
    for (const std::string& p : paths) {
        const UiTexture& tex = loadTexture(p);
        ASSERT_NE(tex.id, nullptr) << p;
        const bool isSmall = p == paths.back();
        ASSERT_EQ(tex.width, isSmall ? 2 : width) << p;
        ASSERT_EQ(tex.height, isSmall ? 1 : height) << p;
        // The cache keeps the backend's object as a plain integer. Comparing its texture id with
        // tex.id below confirms that the cast reached the right object.
        const auto* uiTex = reinterpret_cast<const vkr::UiTex*>(static_cast<uintptr_t>(tex.backendHandle));
        ASSERT_NE(uiTex, nullptr) << p;
        EXPECT_EQ(vkr::uiTextureId(uiTex), tex.id) << p;
        const std::vector<uint8_t> back = readLevel(*uiTex->image, 0, tex.width, tex.height);
        // Compared inside EXPECT_TRUE so that a mismatch reports the path and not the contents of
        // two huge vectors.
        EXPECT_TRUE(back == (isSmall ? small : rgba)) << p << ": the texture differs from the picture";
    }
}
