#pragma once
// Checks on the draw data of a finished Dear ImGui frame.

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace testing_support {

// Whether some draw command's vertex indices run past 65,535 and start again
// from 0: ImGui's 16-bit indices overflowed inside one call, which draws
// garbage, and ends the program when it is the list's last call.
inline bool indicesWrap(const ImDrawData* data) {
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        unsigned offset = 0;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            unsigned highest = 0;
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const unsigned idx = list->IdxBuffer[static_cast<int>(offset + i)];
                if (idx + 1000 < highest) return true;
                highest = std::max(highest, idx);
            }
            offset += cmd.ElemCount;
        }
    }
    return false;
}

// A hash of everything a finished frame draws (vertices, indices, textures,
// clip rectangles): two frames with the same one look the same.
inline uint64_t drawDataFingerprint(const ImDrawData* data) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* bytes, size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        mix(list->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<size_t>(list->VtxBuffer.Size));
        mix(list->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<size_t>(list->IdxBuffer.Size));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            mix(&cmd.ClipRect, sizeof cmd.ClipRect);
            mix(&cmd.TextureId, sizeof cmd.TextureId);
            mix(&cmd.ElemCount, sizeof cmd.ElemCount);
        }
    }
    return h;
}

}  // namespace testing_support
