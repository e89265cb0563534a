#pragma once
// Checks on the draw data of a finished Dear ImGui frame.

#include <imgui.h>

#include <algorithm>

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

}  // namespace testing_support
