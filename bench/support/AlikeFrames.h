#pragma once
// A frame of ours timed beside a bare Dear ImGui frame meant to issue the same
// primitives: both are first drawn and their draw command and vertex counts
// compared, and a pair that draws differently is skipped with what differs,
// so that no figure compares unlike frames.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace benchui {

struct DrawCounts {
    int commands = 0, vertices = 0;
};

// The last rendered frame's counts.
inline DrawCounts drawCounts() {
    const ImDrawData* data = ImGui::GetDrawData();
    int commands = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) commands += data->CmdLists[l]->CmdBuffer.Size;
    return {commands, data->TotalVtxCount};
}

// Empty when both frames drew alike, else what differs.
inline std::string countsDiffer(DrawCounts ours, DrawCounts bare) {
    if (ours.commands == bare.commands && ours.vertices == bare.vertices) return {};
    return "the frames differ: commands " + std::to_string(ours.commands) + " (ours) vs " + std::to_string(bare.commands) +
           " (bare), vertices " + std::to_string(ours.vertices) + " vs " + std::to_string(bare.vertices);
}

// Skips the run when the check found a difference; true then.
inline bool skippedAsUnlike(benchmark::State& state, const std::string& differs) {
    if (differs.empty()) return false;
    state.SkipWithError(differs.c_str());
    return true;
}

// Times frame(), already drawn into its steady state, and keeps the last
// frame's counts beside the time.
template <class Frame>
void timeFrames(benchmark::State& state, Frame&& frame) {
    for (auto _ : state) frame();
    const DrawCounts counts = drawCounts();
    state.counters["commands"] = counts.commands;
    state.counters["vertices"] = counts.vertices;
}

}  // namespace benchui
