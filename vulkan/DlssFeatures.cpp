// The Vulkan 1.2/1.3 feature chain handed to device creation: the members the
// framework names plus the two the renderer always wants, each kept only where
// the GPU supports it.
#include "vulkan/Dlss.h"

#include "config/Log.h"
#include "vulkan/DlssInternal.h"

#include <cstddef>
#include <cstring>

namespace dlss {

namespace {

// Turns lists of feature names into the Vulkan 1.2 and 1.3 structures that device creation
// receives. Two tables pair each member's name with its byte offset, so the same templates can
// list, set and clear members of either structure. fillDeviceFeatures sets the members asked for,
// queries the GPU, clears what it lacks and links the results. The chain points into the shared
// state record, not into a copy, so a later call rewrites in place what an earlier caller was
// given.
struct Member {
    const char* name;
    std::size_t offset;
};

// Name and offset come from one token, so they cannot drift apart and a misspelt member fails to
// compile. M12(shaderInt8) becomes the text "shaderInt8" with the offset of that member.
#define M12(n) Member{#n, offsetof(VkPhysicalDeviceVulkan12Features, n)}
#define M13(n) Member{#n, offsetof(VkPhysicalDeviceVulkan13Features, n)}
// A member missing here can neither be requested by name nor cleared by maskMembers.
// timelineSemaphore and bufferDeviceAddress must stay listed, because fillDeviceFeatures sets them
// directly and relies on the mask to take them back on a GPU without them.
const Member kMembers12[] = {
    M12(samplerMirrorClampToEdge),
    M12(drawIndirectCount),
    M12(storageBuffer8BitAccess),
    M12(uniformAndStorageBuffer8BitAccess),
    M12(storagePushConstant8),
    M12(shaderBufferInt64Atomics),
    M12(shaderSharedInt64Atomics),
    M12(shaderFloat16),
    M12(shaderInt8),
    M12(descriptorIndexing),
    M12(shaderInputAttachmentArrayDynamicIndexing),
    M12(shaderUniformTexelBufferArrayDynamicIndexing),
    M12(shaderStorageTexelBufferArrayDynamicIndexing),
    M12(shaderUniformBufferArrayNonUniformIndexing),
    M12(shaderSampledImageArrayNonUniformIndexing),
    M12(shaderStorageBufferArrayNonUniformIndexing),
    M12(shaderStorageImageArrayNonUniformIndexing),
    M12(shaderInputAttachmentArrayNonUniformIndexing),
    M12(shaderUniformTexelBufferArrayNonUniformIndexing),
    M12(shaderStorageTexelBufferArrayNonUniformIndexing),
    M12(descriptorBindingUniformBufferUpdateAfterBind),
    M12(descriptorBindingSampledImageUpdateAfterBind),
    M12(descriptorBindingStorageImageUpdateAfterBind),
    M12(descriptorBindingStorageBufferUpdateAfterBind),
    M12(descriptorBindingUniformTexelBufferUpdateAfterBind),
    M12(descriptorBindingStorageTexelBufferUpdateAfterBind),
    M12(descriptorBindingUpdateUnusedWhilePending),
    M12(descriptorBindingPartiallyBound),
    M12(descriptorBindingVariableDescriptorCount),
    M12(runtimeDescriptorArray),
    M12(samplerFilterMinmax),
    M12(scalarBlockLayout),
    M12(imagelessFramebuffer),
    M12(uniformBufferStandardLayout),
    M12(shaderSubgroupExtendedTypes),
    M12(separateDepthStencilLayouts),
    M12(hostQueryReset),
    M12(timelineSemaphore),
    M12(bufferDeviceAddress),
    M12(bufferDeviceAddressCaptureReplay),
    M12(bufferDeviceAddressMultiDevice),
    M12(vulkanMemoryModel),
    M12(vulkanMemoryModelDeviceScope),
    M12(vulkanMemoryModelAvailabilityVisibilityChains),
    M12(shaderOutputViewportIndex),
    M12(shaderOutputLayer),
    M12(subgroupBroadcastDynamicId),
};
// Besides setting and masking, this table decides whether a 1.3 structure is wanted at all:
// fillDeviceFeatures looks for at least one of these names in the request.
const Member kMembers13[] = {
    M13(robustImageAccess),
    M13(inlineUniformBlock),
    M13(descriptorBindingInlineUniformBlockUpdateAfterBind),
    M13(pipelineCreationCacheControl),
    M13(privateData),
    M13(shaderDemoteToHelperInvocation),
    M13(shaderTerminateInvocation),
    M13(subgroupSizeControl),
    M13(computeFullSubgroups),
    M13(synchronization2),
    M13(textureCompressionASTC_HDR),
    M13(shaderZeroInitializeWorkgroupMemory),
    M13(dynamicRendering),
    M13(shaderIntegerDotProduct),
    M13(maintenance4),
};
#undef M12
#undef M13

// The array length is deduced from the table. The pointers refer to string literals, so they
// outlive both the vector and its copies.
template <std::size_t N>
std::vector<const char*> namesOf(const Member (&members)[N]) {
    std::vector<const char*> out;
    for (const Member& m : members) out.push_back(m.name);
    return out;
}

// Names are compared by content; one that the table does not hold is passed over without a
// message, and a duplicate just sets the same member again. The structure must be the type the
// table's offsets were taken from, since the write goes through a raw byte address.
template <std::size_t N>
void setNamed(void* structure, const Member (&members)[N], const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        for (const Member& m : members) {
            if (name == m.name) *reinterpret_cast<VkBool32*>(static_cast<char*>(structure) + m.offset) = VK_TRUE;
        }
    }
}

// Can clear a member but not set one: wanted 1 with support 0 becomes 0, while wanted 0 with
// support 1 stays 0.
template <std::size_t N>
void maskMembers(void* requested, const void* supported, const Member (&members)[N]) {
    for (const Member& m : members) {
        auto* want = reinterpret_cast<VkBool32*>(static_cast<char*>(requested) + m.offset);
        const auto* have = reinterpret_cast<const VkBool32*>(static_cast<const char*>(supported) + m.offset);
        if (!*have) *want = VK_FALSE;
    }
}

bool named(const std::vector<std::string>& names, const char* name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the reference
// and the pointers in it.
const std::vector<const char*>& featureNames12() {
    static const std::vector<const char*> names = namesOf(kMembers12);
    return names;
}

const std::vector<const char*>& featureNames13() {
    static const std::vector<const char*> names = namesOf(kMembers13);
    return names;
}

// Reads sType through the common Vulkan header to pick the table. Null arguments, two different
// types or a type other than these two leave the request as it was. Just the one structure is
// masked; whatever hangs on its pNext is not followed.
void maskFeatures(void* requested, const void* supported) {
    if (!requested || !supported) return;
    const auto* a = static_cast<const VkBaseInStructure*>(requested);
    const auto* b = static_cast<const VkBaseInStructure*>(supported);
    if (a->sType != b->sType) return;
    if (a->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES) maskMembers(requested, supported, kMembers12);
    else if (a->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) maskMembers(requested, supported, kMembers13);
}

// The output and bufferDeviceAddressOn are reset before the first return, so a call without a GPU
// leaves a null chain and no claim left over from an earlier device.
void fillDeviceFeatures(void** chain) {
    detail::State& st = detail::state();
    if (chain) *chain = nullptr;
    st.bufferDeviceAddressOn = false;
    const VkPhysicalDevice gpu = vkr::physicalDevice();
    if (!chain || !gpu) return;

    VkPhysicalDeviceVulkan12Features& f12 = st.features12Struct;
    // The full assignment wipes the members and the pNext of an earlier call, which would
    // otherwise leak into this chain.
    f12 = VkPhysicalDeviceVulkan12Features{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    setNamed(&f12, kMembers12, st.features12.names);
    // These two are set whatever the name list says, and after it, so the list cannot drop them;
    // the mask below still can.
    f12.timelineSemaphore = VK_TRUE;
    f12.bufferDeviceAddress = VK_TRUE;

    VkPhysicalDeviceVulkan12Features have12{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceFeatures2 query{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, .pNext = &have12};
    vkGetPhysicalDeviceFeatures2(gpu, &query);
    maskFeatures(&f12, &have12);
    *chain = &f12;
    // Has to be read after the mask: before it the member is true on every GPU.
    st.bufferDeviceAddressOn = f12.bufferDeviceAddress == VK_TRUE;

    // Without a known 1.3 name the chain ends here with the 1.2 structure alone, and no skip
    // message is logged.
    bool any13 = false;
    for (const Member& m : kMembers13) any13 = any13 || named(st.features13.names, m.name);
    if (!any13) return;
    // The 1.3 structure is valid only when the instance was made for 1.3 and
    // the device has it; the instance asks for 1.2, so the names stay out.
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(gpu, &props);
    if (vkr::instanceApiVersion() < VK_API_VERSION_1_3 || props.apiVersion < VK_API_VERSION_1_3) {
        // The flag keeps repeated calls from logging the same line again.
        if (!st.features13SkipLogged) {
            st.features13SkipLogged = true;
            logInfo("DLSS: Vulkan-1.3-Features übersprungen (Instanz oder Gerät ohne 1.3)");
        }
        return;
    }
    VkPhysicalDeviceVulkan13Features& f13 = st.features13Struct;
    f13 = VkPhysicalDeviceVulkan13Features{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    setNamed(&f13, kMembers13, st.features13.names);
    VkPhysicalDeviceVulkan13Features have13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 query13{.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, .pNext = &have13};
    vkGetPhysicalDeviceFeatures2(gpu, &query13);
    maskFeatures(&f13, &have13);
    // The 1.3 structure goes in front and the 1.2 one behind it, giving f13, f12, null. The link
    // is made after masking and relies on f12.pNext being null from the assignment above.
    f13.pNext = &f12;
    *chain = &f13;
}

}  // namespace dlss
