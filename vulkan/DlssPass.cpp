// The upscaling pass of the arena's scene: render size, the four targets with
// the input pass, the camera, and the per-frame evaluation with its tags and
// constants.
#include "vulkan/Dlss.h"

#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "vulkan/DlssInternal.h"
#include "vulkan/VkrInternal.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

namespace dlss {

namespace {

using detail::State;

// Draws the scene into colour and depth targets of the render size and has the framework scale the
// result up to an output image that the UI can show. configure works out both sizes and makes the
// targets when they change, and has to succeed before a pass can open. beginScenePass and
// endScenePass enclose the drawing, setCamera stores the matrices, and evaluate then records the
// barriers, resource tags, camera constants and the upscale itself. All of them work on the one
// shared state record, where the flags configured, passOpen and passUnordered hold back calls that
// come at the wrong time.
constexpr int32_t kMinSize = 32;

// These usage sets serve twice, for creating the images and for describing them to the framework
// in resourceOf, so the description cannot differ from the real image.
constexpr VkImageUsageFlags kColorUsage =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr VkImageUsageFlags kDepthUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
// The transfer bit is needed because evaluate fills this image with vkCmdClearColorImage.
constexpr VkImageUsageFlags kMotionUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr VkImageUsageFlags kOutputUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// 0 for a key without a DLSS mode (off, an unresolved auto, anything unknown).
uint32_t modeNumber(const std::string& key) {
    // The comparison is exact, so the key must already have gone through normalizeDlssMode. A
    // result of 0 makes configure return before it asks the framework anything.
    if (key == "dlaa") return sl::kDlssModeDlaa;
    if (key == "ultra") return sl::kDlssModeUltraPerformance;
    if (key == "performance") return sl::kDlssModePerformance;
    if (key == "balanced") return sl::kDlssModeBalanced;
    if (key == "quality") return sl::kDlssModeQuality;
    return 0;
}

// glm indexes by column first, the target by row first, hence the swapped indices: the x
// translation at m[3][0] lands in row[0][3].
sl::float4x4 rows(const glm::mat4& m) {
    sl::float4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.row[r][c] = m[c][r];
    return out;
}

sl::float3 vec3Of(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// A zero vector comes back unchanged, since dividing by its length would give NaN.
glm::vec3 normalised(const glm::vec3& v) {
    const float length = glm::length(v);
    return length > 0.0f ? v / length : v;
}

// The 4x4 inverse by cofactors, each taken from the 2x2 minors of the first
// two and the last two rows (each minor computed once); a singular matrix
// gives its adjugate undivided. Run several times per frame.
glm::mat4 cofactorInverse(const glm::mat4& m) {
    // Treats glm's first index as the row. That is harmless, because the inverse of a transpose is
    // the transpose of the inverse and adj is written with the same index order. For a diagonal of
    // 2, 2, 2, 1: s0 is 4, c5 is 2, det is 8, adj[0][0] is 2 * 2 = 4, and 4 / 8 gives the expected
    // 0.5.
    const auto a = [&m](int i, int j) { return m[i][j]; };
    const float s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    const float s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const float s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const float s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const float s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const float s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const float c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    const float c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const float c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const float c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const float c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const float c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    glm::mat4 adj;
    adj[0][0] = a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3;
    adj[0][1] = -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3;
    adj[0][2] = a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3;
    adj[0][3] = -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3;
    adj[1][0] = -a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1;
    adj[1][1] = a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1;
    adj[1][2] = -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1;
    adj[1][3] = a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1;
    adj[2][0] = a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0;
    adj[2][1] = -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0;
    adj[2][2] = a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0;
    adj[2][3] = -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0;
    adj[3][0] = -a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0;
    adj[3][1] = a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0;
    adj[3][2] = -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0;
    adj[3][3] = a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0;
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    return det != 0.0f ? adj * (1.0f / det) : adj;
}

// configure passes the same object to the size query and to setOptions, so the suggested size
// belongs to the options in force. Width and height must be positive before the unsigned casts,
// which the kMinSize test in configure ensures. The non-HDR flag fits the 8-bit colour targets,
// and automatic exposure fits evaluate, which tags no exposure image.
sl::DLSSOptions optionsFor(uint32_t mode, int32_t width, int32_t height) {
    sl::DLSSOptions o;
    o.mode = mode;
    o.outputWidth = static_cast<uint32_t>(width);
    o.outputHeight = static_cast<uint32_t>(height);
    o.sharpness = 0.0f;
    o.preExposure = 1.0f;
    o.exposureScale = 1.0f;
    o.colorBuffersHDR = false;
    o.indicatorInvertAxisX = false;
    o.indicatorInvertAxisY = false;
    o.dlaaPreset = 11;
    o.qualityPreset = 11;
    o.balancedPreset = 11;
    o.performancePreset = 13;
    o.ultraPerformancePreset = 12;
    o.ultraQualityPreset = sl::kDlssPresetDefault;
    o.useAutoExposure = true;
    o.alphaUpscalingEnabled = false;
    return o;
}

// Starting from an undefined layout lets the pass begin whatever layout evaluate left the images
// in; the old contents are lost, but both attachments are cleared anyway. Both are stored because
// the upscaler reads them later. The formats must match those of the images made in createTargets.
bool createInputPass(State& st) {
    const VkAttachmentDescription attachments[2] = {
        {0, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED,
         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {0, VK_FORMAT_D32_SFLOAT, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
         VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_UNDEFINED,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
    };
    // Index 0 is colour and 1 is depth. The framebuffer's view list and the clear values in
    // beginScenePass depend on this same order.
    const VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const VkSubpassDescription subpass{
        .pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
        .colorAttachmentCount = 1,
        .pColorAttachments = &color,
        .pDepthStencilAttachment = &depth,
    };
    const VkRenderPassCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
        .attachmentCount = 2,
        .pAttachments = attachments,
        .subpassCount = 1,
        .pSubpasses = &subpass,
    };
    return vkr::check(vkCreateRenderPass(vkr::device(), &info, nullptr, &st.inputPass), "DLSS-Eingabepass");
}

// Copies the layout recorded at this moment, so it has to run after the barriers that prepare the
// image. The image must not be null.
sl::Resource resourceOf(const vkr::GpuImage* image, VkImageUsageFlags usage) {
    sl::Resource r;
    r.type = sl::kResourceTex2d;
    r.native = reinterpret_cast<void*>(image->image);
    r.memory = reinterpret_cast<void*>(image->memory);
    r.view = reinterpret_cast<void*>(image->view);
    r.state = static_cast<uint32_t>(image->layout);
    r.width = static_cast<uint32_t>(image->width);
    r.height = static_cast<uint32_t>(image->height);
    r.nativeFormat = static_cast<uint32_t>(image->format);
    r.mipLevels = 1;
    r.arrayLayers = 1;
    r.usage = usage;
    return r;
}

// Gives for example "1280x720 → 1920x1080" after the mode label. It reads the sizes from the
// state, so configure must have stored the new ones first.
std::string activeStatus(const State& st) {
    return std::string("DLSS: aktiv ") + modeLabel(st.modeKey) + "  " + std::to_string(st.renderWidth) + "x" +
           std::to_string(st.renderHeight) + " → " + std::to_string(st.outputWidth) + "x" +
           std::to_string(st.outputHeight);
}

// Keeps the pass flag here and the renderer's copy of it in step; set passOpen through this
// function, or the two will disagree about which pass is recording.
void setPassOpen(State& st, bool open) {
    st.passOpen = open;
    vkr::detail::state().inInputPass = open;
}

}  // namespace

namespace detail {
void resetHistory() {
    State& st = state();
    st.cameraView = glm::mat4(1.0f);
    st.cameraProj = glm::mat4(1.0f);
    st.cameraNear = 1.0f;
    st.cameraFar = 1000.0f;
    st.cameraSet = false;
    st.prevViewProj = glm::mat4(1.0f);
    st.prevValid = false;
    st.resetPending = true;
    // An empty record has mode 0, which configure does not get as far as comparing, so the next
    // call cannot match it: it sets the options again and rebuilds the targets. Clearing refused
    // also gives a configuration that failed earlier another try.
    st.applied = {};
    st.refused = {};
    st.statusStale = false;
    st.passUnordered = false;
}
}  // namespace detail

// The size configure last worked out. It may belong to a configuration that was then refused, so
// it does not prove that targets of this size exist.
int renderWidth() { return detail::state().renderWidth; }
int renderHeight() { return detail::state().renderHeight; }
VkRenderPass renderPass() { return detail::state().colorInput ? detail::state().inputPass : VK_NULL_HANDLE; }
// Empty until an evaluation has succeeded on the current targets; destroyTargets empties it again.
ImTextureID outputTexture() { return detail::state().outputId; }

// Returns true when a scene pass may be opened with the current targets. The text is normalised
// again just when it changes; the test for an empty key makes the first call do the lookup even if
// its text equals the initial modeGiven.
bool configure(int32_t outWidth, int32_t outHeight, const std::string& mode) {
    State& st = detail::state();
    if (mode != st.modeGiven || st.modeKey.empty()) {
        st.modeGiven = mode;
        st.modeKey = normalizeDlssMode(mode);
        st.modeNumber = modeNumber(st.modeKey);
    }
    // Cleared up front so that each early return below leaves beginScenePass and evaluate refusing
    // to work. Existing targets are kept, so going back to the applied configuration needs no
    // rebuild.
    st.configured = false;
    if (!st.attached || !st.supported || st.modeKey == "off" || outWidth < kMinSize || outHeight < kMinSize) {
        if (st.modeKey != "off" && !vkr::active()) st.status = "DLSS: braucht Vulkan-Renderer";
        return false;
    }
    const uint32_t number = st.modeNumber;
    if (number == 0) return false;

    const sl::DLSSOptions options = optionsFor(number, outWidth, outHeight);
    sl::DLSSOptimalSettings optimal;
    // A failed call may have written part of the result, so it is put back to its defaults.
    if (st.api.getOptimalSettings && st.api.getOptimalSettings(&options, &optimal) != sl::kResultOk) optimal = {};

    st.outputWidth = outWidth;
    st.outputHeight = outHeight;
    const bool native = number == sl::kDlssModeDlaa;
    // The framework's suggestion is not trusted: never above the output (an
    // upscaler does not downscale) nor past what the device can render.
    const VkPhysicalDeviceLimits& limits = vkr::detail::state().deviceProperties.limits;
    // With an output of 1920, a suggestion of 1280 stays 1280, 2560 is cut to 1920, 0 gives 1920
    // and 20 is raised to 32. DLAA ignores the suggestion and takes the output size. The 64-bit
    // type keeps a huge unsigned suggestion from turning negative before it is cut. The lower
    // bound is applied last and would win over a smaller device limit; it cannot exceed the
    // output, which was checked against kMinSize.
    const auto renderSide = [native](uint32_t suggested, int32_t output, uint32_t deviceMax) {
        const int64_t wanted = native || suggested == 0 ? output : static_cast<int64_t>(suggested);
        return static_cast<int32_t>(std::max<int64_t>(kMinSize, std::min<int64_t>({wanted, output, deviceMax})));
    };
    st.renderWidth = renderSide(optimal.optimalRenderWidth, outWidth,
                                std::min(limits.maxImageDimension2D, limits.maxFramebufferWidth));
    st.renderHeight = renderSide(optimal.optimalRenderHeight, outHeight,
                                 std::min(limits.maxImageDimension2D, limits.maxFramebufferHeight));

    const detail::PassConfig wanted{number, outWidth, outHeight, st.renderWidth, st.renderHeight};
    // The first and the last image made stand for the whole set, because createTargets destroys
    // everything when a step fails.
    const bool targetsMade = st.colorInput && st.outputImage;
    // The usual path on a frame where nothing changed. The render size is part of the comparison,
    // so a new suggestion from the framework also leads to a rebuild.
    if (targetsMade && st.applied == wanted) {
        // Going back to the applied configuration after another one was refused: the targets still
        // fit, but the text still shows the failure.
        if (st.statusStale) {
            st.status = activeStatus(st);
            st.statusStale = false;
        }
        st.configured = true;
        return true;
    }
    // Without this a configuration that fails would wait for the GPU, rebuild and warn again on
    // each call.
    if (st.refused == wanted) return false;

    // A mode change at the same sizes only tells the framework.
    const bool sameSizes = targetsMade && st.applied.outputWidth == outWidth && st.applied.outputHeight == outHeight &&
                           st.applied.renderWidth == st.renderWidth && st.applied.renderHeight == st.renderHeight;
    // History from another size or mode does not fit the new images. These two make the next
    // evaluate send a reset and use the current camera as the previous one.
    st.resetPending = true;
    st.prevValid = false;
    const sl::ViewportHandle viewport{0};
    // Comes before the targets are touched, so a refusal here leaves the old images and the
    // applied record as they were. A missing entry point counts as success.
    if (st.api.setOptions && st.api.setOptions(&viewport, &options) != sl::kResultOk) {
        st.status = "DLSS: slDLSSSetOptions fehlgeschlagen";
        st.statusStale = true;
        st.refused = wanted;
        return false;
    }
    // createTargets takes the sizes from the state, which is why they are stored above. When it
    // fails the old targets are gone too, so even the earlier configuration has to be built again.
    if (!sameSizes && !createTargets()) {
        st.status = "DLSS: Ziele nicht erzeugbar";
        st.statusStale = true;
        st.refused = wanted;
        return false;
    }
    // Recorded once both steps have succeeded; setting it sooner would let the next call take the
    // unchanged path with unfinished targets.
    st.applied = wanted;
    st.refused = {};
    st.configured = true;
    st.status = activeStatus(st);
    st.statusStale = false;
    return true;
}

// Replaces the whole set using the sizes in the state. The wait has to come before destroyTargets,
// since the GPU may still be using the old images; a first call has nothing to wait for and skips
// it.
bool createTargets() {
    State& st = detail::state();
    // The previous frame's UI pass may still sample the old output.
    if (st.colorInput || st.outputImage || st.inputPass) vkr::waitIdle();
    destroyTargets();
    if (!vkr::active()) return false;
    // Nothing is asked of the driver that it must refuse: one line says why instead.
    const VkPhysicalDeviceLimits& limits = vkr::detail::state().deviceProperties.limits;
    // The render size is bound by two limits because those images are framebuffer attachments. The
    // output is just written and sampled, so the image limit alone applies to it.
    const uint32_t maxWidth = std::min(limits.maxImageDimension2D, limits.maxFramebufferWidth);
    const uint32_t maxHeight = std::min(limits.maxImageDimension2D, limits.maxFramebufferHeight);
    const auto over = [](int32_t side, uint32_t max) { return side < 1 || static_cast<uint32_t>(side) > max; };
    if (over(st.renderWidth, maxWidth) || over(st.renderHeight, maxHeight) ||
        over(st.outputWidth, limits.maxImageDimension2D) || over(st.outputHeight, limits.maxImageDimension2D)) {
        logWarn("DLSS: Ziele über der Grenze des Geräts (" + std::to_string(st.renderWidth) + "x" +
                std::to_string(st.renderHeight) + " → " + std::to_string(st.outputWidth) + "x" +
                std::to_string(st.outputHeight) + ", höchstens " + std::to_string(limits.maxImageDimension2D) + ")");
        return false;
    }
    if (!createInputPass(st)) return false;
    // Stops at the first target that cannot be made: one warning, not four.
    bool ok = (st.colorInput = vkr::createGpuImage(st.renderWidth, st.renderHeight, VK_FORMAT_R8G8B8A8_UNORM,
                                                   kColorUsage, VK_IMAGE_ASPECT_COLOR_BIT)) &&
              (st.depthInput = vkr::createGpuImage(st.renderWidth, st.renderHeight, VK_FORMAT_D32_SFLOAT, kDepthUsage,
                                                   VK_IMAGE_ASPECT_DEPTH_BIT)) &&
              (st.motionInput = vkr::createGpuImage(st.renderWidth, st.renderHeight, VK_FORMAT_R16G16_SFLOAT,
                                                    kMotionUsage, VK_IMAGE_ASPECT_COLOR_BIT)) &&
              (st.outputImage = vkr::createGpuImage(st.outputWidth, st.outputHeight, VK_FORMAT_R8G8B8A8_UNORM,
                                                    kOutputUsage, VK_IMAGE_ASPECT_COLOR_BIT));
    if (ok) {
        // Same order as the attachments in createInputPass: colour, then depth.
        const VkImageView views[2] = {st.colorInput->view, st.depthInput->view};
        const VkFramebufferCreateInfo info{
            .sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
            .renderPass = st.inputPass,
            .attachmentCount = 2,
            .pAttachments = views,
            .width = static_cast<uint32_t>(st.renderWidth),
            .height = static_cast<uint32_t>(st.renderHeight),
            .layers = 1,
        };
        ok = vkr::check(vkCreateFramebuffer(vkr::device(), &info, nullptr, &st.inputFramebuffer), "DLSS-Framebuffer");
    }
    // Earlier steps may have succeeded, so the partial set is released before returning.
    if (!ok) {
        destroyTargets();
        return false;
    }
    // The images have one mip level, hence the maxLod of 0. Clamping stops linear filtering at the
    // border from blending in the opposite edge.
    const VkSamplerCreateInfo sampler{
        .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
        .magFilter = VK_FILTER_LINEAR,
        .minFilter = VK_FILTER_LINEAR,
        .mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST,
        .addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .maxLod = 0.0f,
    };
    vkCreateSampler(vkr::device(), &sampler, nullptr, &st.outputSampler);
    return true;
}

// Does not wait itself: the caller has to make sure the GPU is done with the targets. The UI
// registration goes first because it refers to the sampler and the view destroyed after it.
// Handles are nulled as they go, so a second call does not destroy them twice.
void destroyTargets() {
    State& st = detail::state();
    if (st.outputId) vkr::unregisterUiImage(st.outputId);
    st.outputId = ImTextureID{};
    const VkDevice device = vkr::device();
    // Without a device the destroy calls cannot be made, but the handles are still cleared below
    // so that nothing takes them for live ones.
    if (device) {
        if (st.inputFramebuffer) vkDestroyFramebuffer(device, st.inputFramebuffer, nullptr);
        if (st.inputPass) vkDestroyRenderPass(device, st.inputPass, nullptr);
        if (st.outputSampler) vkDestroySampler(device, st.outputSampler, nullptr);
    }
    st.inputFramebuffer = VK_NULL_HANDLE;
    st.inputPass = VK_NULL_HANDLE;
    st.outputSampler = VK_NULL_HANDLE;
    for (vkr::GpuImage** image : {&st.colorInput, &st.depthInput, &st.motionInput, &st.outputImage}) {
        vkr::destroyGpuImage(*image);
        *image = nullptr;
    }
    // Blocks further passes until configure succeeds; when createTargets calls this from within
    // configure, the flag is set again at the end.
    st.configured = false;
}

// Returns false without recording a pass when nothing is configured, no command buffer is there or
// a pass is already open. After true, the caller draws and then calls endScenePass, or evaluate,
// which closes the pass itself.
bool beginScenePass() {
    State& st = detail::state();
    const VkCommandBuffer cmd = vkr::currentCommandBuffer();
    if (!st.configured || !st.inputFramebuffer || !cmd || st.passOpen) return false;
    // After a pass that failed no wait followed: finish its writes (and anything
    // else recorded so far) before this pass writes the same targets again.
    if (st.passUnordered) {
        // On failure the flag stays set, so the next attempt waits again instead of writing over
        // unfinished work.
        if (!vkr::submitAndWait()) return false;
        st.passUnordered = false;
    }
    VkClearValue clears[2]{};
    clears[0].color = {{0.27f, 0.19f, 0.13f, 1.0f}};
    // Depth 1 is the far end, in agreement with depthInverted being false in evaluate.
    clears[1].depthStencil = {1.0f, 0};
    const VkRenderPassBeginInfo begin{
        .sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
        .renderPass = st.inputPass,
        .framebuffer = st.inputFramebuffer,
        .renderArea = {{0, 0}, {static_cast<uint32_t>(st.renderWidth), static_cast<uint32_t>(st.renderHeight)}},
        .clearValueCount = 2,
        .pClearValues = clears,
    };
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    setPassOpen(st, true);
    // Set as soon as the pass is recorded, not when an evaluation fails, so it also covers a frame
    // in which evaluate is not reached.
    st.passUnordered = true;
    // The render pass changes the layouts on its own, so the records have to be updated by hand;
    // otherwise the transitions in evaluate would start from the wrong layout.
    st.colorInput->layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    st.depthInput->layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    return true;
}

// Does nothing when no pass is open, which lets evaluate call it whether or not the caller has.
// The flag is cleared even if the command buffer is gone.
void endScenePass() {
    State& st = detail::state();
    if (!st.passOpen) return;
    if (const VkCommandBuffer cmd = vkr::currentCommandBuffer()) vkCmdEndRenderPass(cmd);
    setPassOpen(st, false);
}

// If either matrix is missing the whole call is dropped and the previous camera stays, so view and
// projection cannot come from different calls. Both are copied; the pointers are not kept.
void setCamera(const glm::mat4* view, const glm::mat4* projection, float nearPlane, float farPlane) {
    if (!view || !projection) return;
    State& st = detail::state();
    st.cameraView = *view;
    st.cameraProj = *projection;
    st.cameraNear = nearPlane;
    st.cameraFar = farPlane;
    st.cameraSet = true;
}

void logEvaluateError(const char* text) {
    State& st = detail::state();
    // Logs failures 1, 2 and 3, then 120, 240 and so on, which keeps a lasting fault from flooding
    // the log. A successful evaluate sets the count back to 0, so a new run of failures is
    // reported from its start.
    st.evalFailures += 1;
    if (st.evalFailures <= 3 || st.evalFailures % 120 == 0) logWarn(std::string("DLSS evaluate: ") + text);
}

// Returns true when the upscale was recorded and the output has a UI texture. The order matters:
// close the pass, move the images to their layouts, tag them, send the constants, evaluate.
bool evaluate() {
    State& st = detail::state();
    const VkCommandBuffer cmd = vkr::currentCommandBuffer();
    if (!st.configured || !cmd) return false;
    // The image clear below is not allowed inside a render pass.
    endScenePass();

    vkr::setImageLayout(cmd, st.motionInput, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Each frame sends zero motion; movement of the camera is given through the matrices instead.
    // The image needs the transfer layout for the clear and is then moved to the shader-read
    // layout like the other inputs.
    vkCmdClearColorImage(cmd, st.motionInput->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    vkr::setImageLayout(cmd, st.colorInput, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    // Depth writes can happen as late as the late fragment tests, so the compute read has to wait
    // for that stage, not for the colour output stage used above.
    vkr::setImageLayout(cmd, st.depthInput, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                        VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    vkr::setImageLayout(cmd, st.motionInput, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    // Always a barrier, even when the output is already general: the previous
    // frame's UI pass may still be sampling it when the upscaler writes.
    vkr::imageBarrier(cmd, st.outputImage->image, 0, 1, st.outputImage->layout, VK_IMAGE_LAYOUT_GENERAL, 0,
                      VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                      VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // imageBarrier is given the bare image handle, so the recorded layout is updated here for
    // resourceOf to read.
    st.outputImage->layout = VK_IMAGE_LAYOUT_GENERAL;

    // Asks for a token just when the state holds none; nothing in this pass clears or replaces it
    // afterwards.
    if (!st.frameToken && st.api.getNewFrameToken) {
        const uint32_t frame = static_cast<uint32_t>(vkr::frameNumber());
        st.api.getNewFrameToken(&st.frameToken, &frame);
    }

    // Described after the barriers, so that each one reports the layout the image has when the
    // upscaler runs.
    const sl::Resource color = resourceOf(st.colorInput, kColorUsage);
    const sl::Resource output = resourceOf(st.outputImage, kOutputUsage);
    const sl::Resource depth = resourceOf(st.depthInput, kDepthUsage);
    const sl::Resource motion = resourceOf(st.motionInput, kMotionUsage);
    const uint32_t rw = static_cast<uint32_t>(st.renderWidth), rh = static_cast<uint32_t>(st.renderHeight);
    const sl::Extent renderExtent{0, 0, rw, rh};
    const sl::Extent outputExtent{0, 0, static_cast<uint32_t>(st.outputWidth), static_cast<uint32_t>(st.outputHeight)};
    // The tags point to local resources and extents. Those live until this function returns, which
    // is long enough for tags declared valid until the evaluation.
    const sl::ResourceTag tags[4] = {
        {&color, sl::kBufferScalingInputColor, sl::kLifecycleValidUntilEvaluate, &renderExtent},
        {&output, sl::kBufferScalingOutputColor, sl::kLifecycleValidUntilEvaluate, &outputExtent},
        {&depth, sl::kBufferDepth, sl::kLifecycleValidUntilEvaluate, &renderExtent},
        {&motion, sl::kBufferMotionVectors, sl::kLifecycleValidUntilEvaluate, &renderExtent},
    };
    const sl::ViewportHandle viewport{0};
    // The per-frame variant needs a token; without the entry point or the token the older call is
    // used if it is present.
    if (st.api.setTagForFrame && st.frameToken) st.api.setTagForFrame(st.frameToken, &viewport, tags, 4, cmd);
    else if (st.api.setTag) st.api.setTag(&viewport, tags, 4, cmd);

    const glm::mat4 view = st.cameraSet ? st.cameraView : glm::mat4(1.0f);
    const glm::mat4 proj = st.cameraSet ? st.cameraProj : glm::mat4(1.0f);
    const glm::mat4 viewProj = proj * view;
    // Without a valid previous frame the current matrix stands in for it, so both clip matrices
    // come out as identity, apart from rounding, and report no movement.
    const glm::mat4 previous = st.prevValid ? st.prevViewProj : viewProj;
    const glm::mat4 invView = cofactorInverse(view);
    sl::Constants c;
    c.cameraViewToClip = rows(proj);
    c.clipToCameraView = rows(cofactorInverse(proj));
    // A still camera (and the first frame) has the same matrix twice: one inverse.
    const glm::mat4 invViewProj = cofactorInverse(viewProj);
    // Read from right to left: the current clip position goes back to the world, then through the
    // previous camera into its clip space. The next line is the opposite route.
    c.clipToPrevClip = rows(previous * invViewProj);
    c.prevClipToClip = rows(viewProj * (previous == viewProj ? invViewProj : cofactorInverse(previous)));
    c.jitterOffset = {0.0f, 0.0f};
    c.mvecScale = {1.0f, 1.0f};
    c.cameraPinholeOffset = {0.0f, 0.0f};
    // The inverse view maps camera space to the world, so its last column is the camera position
    // and the first three are its axes.
    c.cameraPos = vec3Of(glm::vec3(invView[3]));
    c.cameraUp = vec3Of(normalised(glm::vec3(invView[1])));
    c.cameraRight = vec3Of(normalised(glm::vec3(invView[0])));
    // Negated because the camera looks along its negative z axis in this view convention.
    c.cameraFwd = vec3Of(normalised(-glm::vec3(invView[2])));
    c.cameraNear = st.cameraNear;
    c.cameraFar = st.cameraFar;
    c.cameraFOV = 1.047f;
    // The fallback guards the division against a height of zero.
    c.cameraAspectRatio = st.colorInput->height < 1 ? 1.777f
                                                    : static_cast<float>(st.colorInput->width) /
                                                          static_cast<float>(st.colorInput->height);
    c.motionVectorsInvalidValue = 0.0f;
    c.depthInverted = false;
    // Tells the framework that the motion image, cleared to zero above, holds no camera movement,
    // so that it has to come from the clip matrices.
    c.cameraMotionIncluded = false;
    c.motionVectors3D = false;
    c.reset = st.resetPending || !st.prevValid;
    c.orthographicProjection = true;
    c.motionVectorsDilated = false;
    c.motionVectorsJittered = false;
    if (st.api.setConstants && st.frameToken) st.api.setConstants(&c, st.frameToken, &viewport);

    // Both failure returns leave passUnordered, resetPending and the previous camera as they are:
    // the next pass waits first, and a pending reset is not lost.
    if (!st.api.evaluateFeature || !st.frameToken) {
        logEvaluateError("kein Frame-Token / Evaluate");
        return false;
    }
    const void* inputs[1] = {&viewport};
    if (const sl::Result r = st.api.evaluateFeature(sl::kFeatureDlss, st.frameToken, inputs, 1, cmd);
        r != sl::kResultOk) {
        logEvaluateError(resultText(r));
        return false;
    }

    // The caller now waits for the frame so far (vkr::submitAndWait) before it shows the output.
    st.passUnordered = false;
    // Stored after success alone, so "previous" means the camera of the last picture the upscaler
    // accepted and not that of a failed frame in between.
    st.prevViewProj = viewProj;
    st.prevValid = true;
    st.resetPending = false;
    st.evalFailures = 0;
    // Makes the upscaler's writes visible to the UI's fragment shader. The image stays in the
    // general layout, so a plain memory barrier is enough and no transition is needed.
    const VkMemoryBarrier written{.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
                                  .srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT,
                                  .dstAccessMask = VK_ACCESS_SHADER_READ_BIT};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 1, &written,
                         0, nullptr, 0, nullptr);
    st.outputImage->layout = VK_IMAGE_LAYOUT_GENERAL;
    // Registered once for each set of targets, with the general layout the image really has when
    // sampled. If registration gives no id the result is false despite the upscale, and the next
    // successful evaluation tries again.
    if (!st.outputId) st.outputId = vkr::registerUiImage(st.outputSampler, st.outputImage->view, VK_IMAGE_LAYOUT_GENERAL);
    return st.outputId != ImTextureID{};
}

}  // namespace dlss
