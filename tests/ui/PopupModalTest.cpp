// A modal's dimming in the rendered frame: the colour pushed around it, not
// the style's, and the style as it was once the frame is rendered.
#include "tests/support/HeadlessImGui.h"
#include "ui/PopupModal.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testing_support::HeadlessImGui;

// The colour of the rectangle over the whole display in the last frame, if one was drawn.
std::optional<ImU32> dimColour() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        // ImGui writes the corners of a filled rectangle clockwise from the top left, so v[i] and
        // v[i + 2] are opposite corners. The scan moves on by one vertex rather than four, because
        // a rectangle can start at any index behind other shapes.
        for (int i = 0; i + 3 < v.Size; ++i)
            if (v[i].pos.x <= 0 && v[i].pos.y <= 0 && v[i + 2].pos.x >= display.x && v[i + 2].pos.y >= display.y) return v[i].col;
    }
    return std::nullopt;
}

TEST(PopupModal, DimsWithTheColourPushedAroundIt) {
    HeadlessImGui ui(ImVec2(800, 600));
    ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.35f);
    const ImVec4 own = ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg];
    struct Case {
        const char* name;
        std::optional<ImU32> pushed;
        ImU32 dim;
    };
    // In ImGui's default packing alpha is the top byte and red the lowest: 0xb8020408 is alpha
    // 0xb8, blue 2, green 4, red 8.
    const Case cases[] = {
        {"pushed black", 0xc8000000u, 0xc8000000u},
        {"pushed brown", 0xb8020408u, 0xb8020408u},
        {"nothing pushed", std::nullopt, ImGui::ColorConvertFloat4ToU32(own)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool first = true;
        const auto draw = [&] {
            ImGui::Begin("host");
            // Must run inside "host" like the begin call below, since ImGui derives a popup's id
            // from the current window.
            if (first) ImGui::OpenPopup("##modal");
            first = false;
            if (c.pushed) ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, *c.pushed);
            const bool open = beginPopupModal("##modal", ImGuiWindowFlags_NoTitleBar);
            // Popped straight after the begin call, so the pushed colour has already left the
            // style when ImGui draws the dimming at the end of the frame.
            if (c.pushed) ImGui::PopStyleColor();
            if (open) {
                ImGui::TextUnformatted("modal");
                ImGui::EndPopup();
            }
            ImGui::End();
        };
        // The dimming fades in over a few frames.
        for (int i = 0; i < 20; ++i) ui.frame(draw);
        const std::optional<ImU32> dim = dimColour();
        ASSERT_TRUE(dim.has_value());
        EXPECT_EQ(*dim, c.dim);
        const ImVec4 after = ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg];
        EXPECT_EQ(after.w, own.w) << "the style is as it was";
        EXPECT_EQ(after.x, own.x);
        // The context outlives the case, so the popup is closed before the next case opens it
        // again.
        ImGui::ClosePopupToLevel(0, false);
    }
}

TEST(PopupModal, AClosedModalLeavesNoDimming) {
    HeadlessImGui ui(ImVec2(800, 600));
    const auto draw = [&] {
        ImGui::Begin("host");
        ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, 0xc8000000u);
        // OpenPopup is not called for this id, so the begin call returns false and EndPopup must
        // be skipped.
        if (beginPopupModal("##never-opened", 0)) ImGui::EndPopup();
        ImGui::PopStyleColor();
        ImGui::End();
    };
    for (int i = 0; i < 5; ++i) ui.frame(draw);
    EXPECT_FALSE(dimColour().has_value());
}

}  // namespace
