// Every page still to be built draws into the window it is given, at the
// origin it is given, and reports the height it used: the contract the main
// frame stacks pages by. (The camp and the catacombs have tests of their own.)

#include "app/App.h"
#include "pages/league/BankPage.h"
#include "pages/profile/ArenaEditorPage.h"
#include "tests/support/HeadlessImGui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::HeadlessImGui;

struct PageCase {
    const char* name;
    std::function<float(ImVec2, float)> draw;
};

TEST(PagePlaceholderTest, EachPageDrawsAtItsOriginAndReportsItsHeight) {
    App app(ClientConfig{});
    BankPage bank(app);
    ArenaEditorPage editor(app, [](const std::string&) {});
    const std::vector<PageCase> pages = {
        {"bank", [&](ImVec2 o, float w) { return bank.draw(o, w); }},
        {"editor", [&](ImVec2 o, float w) { return editor.draw(o, w); }},
    };

    HeadlessImGui ui;
    for (const PageCase& page : pages) {
        SCOPED_TRACE(page.name);
        const ImVec2 origin(137.0f, 91.0f);
        float height = 0.0f;
        ImVec2 itemMin;
        float lineHeight = 0.0f;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(800.0f, 600.0f));
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            height = page.draw(origin, 500.0f);
            itemMin = ImGui::GetItemRectMin();
            lineHeight = ImGui::GetTextLineHeight();
            ImGui::End();
        });
        EXPECT_FLOAT_EQ(itemMin.x, origin.x);
        EXPECT_FLOAT_EQ(itemMin.y, origin.y);
        EXPECT_GE(height, lineHeight);
        EXPECT_LT(height, 600.0f);
    }
}

}  // namespace
