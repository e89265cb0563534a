// The renderer's choices made from what the driver reports, on tables of
// made-up devices: GPU, DLSS queues, sample count, surface format, the main
// pass's attachments, swapchain size and image count, mip levels.
#include "vulkan/VkrChoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vkr::GpuCandidate;

constexpr auto kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr auto kVirtual = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;

// The defaults describe a device that qualifies: it has the swapchain extension, its family 0
// draws and presents, and it offers Vulkan 1.3. A row in the table below overrides just the
// property it wants to break. A present value of -1 stands for a device without a family that can
// do both.
GpuCandidate gpu(VkPhysicalDeviceType type, bool swapchain = true, int64_t present = 0,
                 uint32_t api = VK_API_VERSION_1_3) {
    return GpuCandidate{type, api, swapchain, present};
}

}  // namespace

// pickGpu answers with a position in the list, or -1 when no device is left. Fitness comes before
// rank: a discrete GPU that lacks the extension, a usable family or Vulkan 1.2 loses even to a CPU
// device. Among equal scores the earlier entry wins, so the order in which the driver lists its
// devices matters.
TEST(VkrChoice, GpuChoice) {
    struct Case {
        const char* name;
        std::vector<GpuCandidate> gpus;
        // An index into gpus, so reordering a row's devices means changing this number too.
        int chosen;
    };
    const std::vector<Case> cases = {
        {"discrete after integrated", {gpu(kIntegrated), gpu(kDiscrete)}, 1},
        {"discrete before integrated", {gpu(kDiscrete), gpu(kIntegrated)}, 0},
        {"first of two discrete", {gpu(kDiscrete), gpu(kDiscrete)}, 0},
        {"first of two integrated", {gpu(kIntegrated), gpu(kIntegrated)}, 0},
        {"a lone CPU device", {gpu(kCpu)}, 0},
        {"integrated beats a CPU device listed first", {gpu(kCpu), gpu(kIntegrated)}, 1},
        {"CPU device before a virtual one: equal score, first wins", {gpu(kCpu), gpu(kVirtual)}, 0},
        {"no swapchain extension", {gpu(kDiscrete, false), gpu(kCpu)}, 1},
        {"no family that draws and presents", {gpu(kDiscrete, true, -1), gpu(kIntegrated)}, 1},
        {"below Vulkan 1.2", {gpu(kDiscrete, true, 0, VK_API_VERSION_1_1), gpu(kCpu)}, 1},
        {"nothing qualifies", {gpu(kDiscrete, false), gpu(kIntegrated, true, -1)}, -1},
        {"no devices", {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(vkr::pickGpu(c.gpus), c.chosen) << c.name;
}

// The extra queues go to the graphics family if it can compute and has room for them beside the
// drawing queue. Otherwise they go to another compute family that holds them together, and failing
// that nothing extra is requested. Extra queues are not split between families: with two extra and
// two graphics queues, 1 + 2 = 3 does not fit, so both move to family 1, giving {1, 1, 0, 2}.
TEST(VkrChoice, DlssComputeQueuePlacement) {
    const VkQueueFlags gfx = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const VkQueueFlags compute = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const VkQueueFlags transfer = VK_QUEUE_TRANSFER_BIT;
    // The rows vary flags and count; the timestamp bits and the transfer granularity are fixed
    // filler that the struct needs.
    auto family = [](VkQueueFlags flags, uint32_t count) { return VkQueueFamilyProperties{flags, count, 0, {1, 1, 1}}; };
    struct Case {
        const char* name;
        std::vector<VkQueueFamilyProperties> families;
        uint32_t graphicsFamily;
        // Queues wanted on top of the one used for drawing.
        uint32_t extra;
        // Graphics queue count, compute family, index of the first compute queue there, queues
        // taken from the other family. With one extra and room at home this is {2, 0, 1, 0}: queue
        // 0 draws and queue 1 computes. When nothing fits it is {1, 0, 0, 0}, so computing shares
        // the drawing queue.
        vkr::QueuePlacement expected;
    };
    const std::vector<Case> cases = {
        {"no extra queues", {family(gfx, 16), family(compute, 8)}, 0, 0, {1, 0, 0, 0}},
        {"room in the graphics family", {family(gfx, 2), family(compute, 8)}, 0, 1, {2, 0, 1, 0}},
        {"graphics family full: first other compute family", {family(gfx, 1), family(transfer, 2), family(compute, 2)},
         0, 1, {1, 2, 0, 1}},
        {"two extra need three in the graphics family", {family(gfx, 2), family(compute, 2)}, 0, 2, {1, 1, 0, 2}},
        {"other family too small", {family(gfx, 1), family(compute, 1)}, 0, 2, {1, 0, 0, 0}},
        {"graphics family without compute", {family(VK_QUEUE_GRAPHICS_BIT, 4), family(compute, 1)}, 0, 1, {1, 1, 0, 1}},
        {"graphics family not the first", {family(compute, 1), family(gfx, 4)}, 1, 1, {2, 1, 1, 0}},
        {"nowhere to go", {family(gfx, 1), family(transfer, 4)}, 0, 1, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const vkr::QueuePlacement p = vkr::placeDlssQueues(c.families, c.graphicsFamily, c.extra);
        EXPECT_EQ(p.graphicsQueueCount, c.expected.graphicsQueueCount) << c.name;
        EXPECT_EQ(p.computeFamily, c.expected.computeFamily) << c.name;
        EXPECT_EQ(p.computeIndex, c.expected.computeIndex) << c.name;
        EXPECT_EQ(p.otherFamilyQueueCount, c.expected.otherFamilyQueueCount) << c.name;
    }
}

// The count has to be allowed for colour and for depth alike, and 4 is the ceiling even when 8 is
// on offer. For upTo8 and upTo2 the common bits are 1 and 2, hence 2. The row without 2 shows that
// a gap does not stop the search: 4 is still found, where a climb from 1 that halted at the first
// missing bit would give 1.
TEST(VkrChoice, SampleCount) {
    const VkSampleCountFlags upTo8 = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT |
                                     VK_SAMPLE_COUNT_8_BIT;
    const VkSampleCountFlags upTo2 = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT;
    const VkSampleCountFlags only1 = VK_SAMPLE_COUNT_1_BIT;
    struct Case {
        const char* name;
        VkSampleCountFlags color, depth;
        bool disabled;
        VkSampleCountFlagBits expected;
    };
    const std::vector<Case> cases = {
        {"8 allowed gives 4", upTo8, upTo8, false, VK_SAMPLE_COUNT_4_BIT},
        {"disabled gives 1", upTo8, upTo8, true, VK_SAMPLE_COUNT_1_BIT},
        {"depth allows only 2", upTo8, upTo2, false, VK_SAMPLE_COUNT_2_BIT},
        {"colour allows only 1", only1, upTo8, false, VK_SAMPLE_COUNT_1_BIT},
        {"4 and 8 but no 2", VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT, upTo8, false,
         VK_SAMPLE_COUNT_4_BIT},
    };
    for (const Case& c : cases) EXPECT_EQ(vkr::chooseSampleCount(c.color, c.depth, c.disabled), c.expected) << c.name;
}

// The positions in the returned list are part of the contract, because a subpass refers to its
// attachments by index. Single-sampled it is colour, depth; multisampled it is colour, depth,
// resolve target.
TEST(VkrChoice, MainPassAttachments) {
    const auto single = vkr::mainPassAttachments(VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT);
    // Fatal on purpose: the lines below index the vector and would read past its end if it were
    // shorter.
    ASSERT_EQ(single.size(), 2u);
    // Without multisampling the pass draws straight into the swapchain image, so the result must
    // be stored and left ready to present.
    EXPECT_EQ(single[0].storeOp, VK_ATTACHMENT_STORE_OP_STORE);
    EXPECT_EQ(single[0].finalLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(single[1].format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(single[1].finalLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);

    const auto msaa = vkr::mainPassAttachments(VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_4_BIT);
    ASSERT_EQ(msaa.size(), 3u);
    EXPECT_EQ(msaa[0].samples, VK_SAMPLE_COUNT_4_BIT);
    // The samples are resolved into attachment 2 within the pass, so their own contents can be
    // dropped at its end.
    EXPECT_EQ(msaa[0].storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(msaa[0].finalLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(msaa[1].samples, VK_SAMPLE_COUNT_4_BIT);
    // Vulkan demands a single-sampled resolve target. It takes over the role that attachment 0 has
    // in the other variant: stored, then presented.
    EXPECT_EQ(msaa[2].samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(msaa[2].storeOp, VK_ATTACHMENT_STORE_OP_STORE);
    EXPECT_EQ(msaa[2].finalLayout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
}

// Format and colour space are judged as a pair: an 8-bit UNORM format counts only together with
// the sRGB space, in either channel order. If no pair fits, the first listed one is taken as it
// stands, and an empty list gives BGRA UNORM in sRGB space.
TEST(VkrChoice, SurfaceFormat) {
    const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    const VkColorSpaceKHR hdr = VK_COLOR_SPACE_HDR10_ST2084_EXT;
    struct Case {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        VkSurfaceFormatKHR expected;
    };
    const std::vector<Case> cases = {
        {"none listed", {}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
        {"first listed when nothing fits", {{VK_FORMAT_R16G16B16A16_SFLOAT, hdr}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}},
         {VK_FORMAT_R16G16B16A16_SFLOAT, hdr}},
        {"UNORM in sRGB space preferred", {{VK_FORMAT_B8G8R8A8_SRGB, srgb}, {VK_FORMAT_R8G8B8A8_UNORM, srgb}},
         {VK_FORMAT_R8G8B8A8_UNORM, srgb}},
        {"UNORM in another space is passed over", {{VK_FORMAT_B8G8R8A8_UNORM, hdr}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
    };
    for (const Case& c : cases) {
        // The Vulkan struct has no comparison operator, so its two fields are compared separately.
        const VkSurfaceFormatKHR f = vkr::chooseSurfaceFormat(c.formats);
        EXPECT_EQ(f.format, c.expected.format) << c.name;
        EXPECT_EQ(f.colorSpace, c.expected.colorSpace) << c.name;
    }
}

TEST(VkrChoice, SwapchainExtentAndImageCount) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageExtent = {16, 16};
    caps.maxImageExtent = {4096, 2048};
    caps.currentExtent = {800, 600};
    EXPECT_EQ(vkr::chooseSwapchainExtent(caps, 1024, 768).width, 800u) << "the surface's own size wins";

    // By the Vulkan specification this value means that the swapchain decides the surface's size.
    // From here on the requested size is used, held within the limits axis by axis.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case {
        int w, h;
        uint32_t ew, eh;
    };
    // Width and height are clamped independently: 4x3000 becomes 16x2048. The negative width has
    // to be clamped while still signed; turned into unsigned first, -5 would be 4294967291 and end
    // at the maximum 4096 instead of 16.
    for (const Case& c : {Case{1024, 768, 1024, 768}, Case{8000, 8000, 4096, 2048}, Case{4, 3000, 16, 2048},
                          Case{-5, 100, 16, 100}}) {
        const VkExtent2D e = vkr::chooseSwapchainExtent(caps, c.w, c.h);
        EXPECT_EQ(e.width, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(e.height, c.eh) << c.w << "x" << c.h;
    }

    struct Count {
        uint32_t min, max, expected;
    };
    // One image more than the minimum is wanted, and a maximum of 0 means no limit in Vulkan. So
    // 1..0 gives 2 and 3..8 gives 4, while 2..2 would give 3 and is cut back to 2.
    for (const Count& c : {Count{1, 0, 2}, Count{2, 0, 3}, Count{2, 2, 2}, Count{3, 8, 4}}) {
        caps.minImageCount = c.min;
        caps.maxImageCount = c.max;
        EXPECT_EQ(vkr::chooseImageCount(caps), c.expected) << c.min << ".." << c.max;
    }
}

// Opaque comes first, inherit goes before post-multiplied, and a lone supported mode is taken
// whatever it is. With no bit set the answer is still opaque, so the caller gets a valid flag.
TEST(VkrChoice, CompositeAlpha) {
    EXPECT_EQ(vkr::chooseCompositeAlpha(VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR),
              VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    EXPECT_EQ(vkr::chooseCompositeAlpha(VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR),
              VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    EXPECT_EQ(vkr::chooseCompositeAlpha(VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR),
              VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR);
    EXPECT_EQ(vkr::chooseCompositeAlpha(0), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
}

// The chain halves the longer side down to 1: 300 gives 300, 150, 75, 37, 18, 9, 4, 2, 1, which is
// nine levels. If mipmaps are not wanted or the format cannot be blitted with linear filtering,
// just the base level remains.
TEST(VkrChoice, MipLevels) {
    struct Case {
        int w, h;
        bool mipmaps, linearBlit;
        uint32_t levels;
    };
    for (const Case& c : {Case{1024, 512, true, true, 11}, Case{300, 200, true, true, 9}, Case{1, 1, true, true, 1},
                          Case{2, 1, true, true, 2}, Case{300, 200, false, true, 1}, Case{300, 200, true, false, 1}})
        EXPECT_EQ(vkr::mipLevelCount(c.w, c.h, c.mipmaps, c.linearBlit), c.levels) << c.w << "x" << c.h;
}
