#pragma once
// A Dear ImGui context without a window or renderer, for drawing screens and
// pages in tests and clicking their buttons with an injected mouse.

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace testing_support {

class HeadlessImGui {
public:
    explicit HeadlessImGui(ImVec2 displaySize = ImVec2(1280.0f, 800.0f)) : context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.DisplaySize = displaySize;
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(context_); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // dt advances ImGui's clock (ImGui::GetTime), so tests drive timers through it.
    void frame(const std::function<void()>& draw, float dt = 1.0f / 60.0f) {
        ImGui::GetIO().DeltaTime = dt;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // Frames until done() holds, pausing briefly between them for replies that
    // arrive on other threads; false once the deadline has passed.
    bool frameUntil(const std::function<void()>& draw, const std::function<bool()>& done,
                    std::chrono::steady_clock::duration deadline) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > deadline) return false;
            frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // ImGui reports a click on release, so: press in one frame, release in the next.
    void click(ImVec2 at, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
    }

    // A key press (one frame down, one up) of an ImGui named key, e.g. ImGuiKey_Backspace.
    void pressKey(ImGuiKey key, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        // Named keys map onto spare slots of KeysDown, above any real key code a test injects.
        const int slot = 400 + static_cast<int>(key);
        io.KeyMap[key] = slot;
        io.KeysDown[slot] = true;
        frame(draw);
        io.KeysDown[slot] = false;
        frame(draw);
    }

    // Characters typed into the active text field, in one frame.
    void type(const char* utf8, const std::function<void()>& draw) {
        ImGui::GetIO().AddInputCharactersUTF8(utf8);
        frame(draw);
    }

    // The centre of the button `label` submitted directly inside window
    // `window`: each filled rectangle of a fresh frame in the button's colours
    // (top and bottom of its gradient; ImGui's own button colour when not given)
    // is hovered until ImGui reports that button's id as hovered.
    std::optional<ImVec2> findButton(const char* window, const char* label, const std::function<void()>& draw,
                                     std::optional<ImU32> top = std::nullopt, std::optional<ImU32> bottom = std::nullopt) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        frame(draw);
        ImGuiWindow* host = ImGui::FindWindowByName(window);
        if (host == nullptr) return std::nullopt;
        const ImGuiID id = host->GetIDNoKeepAlive(label);
        const ImU32 topColour = top.value_or(ImGui::GetColorU32(ImGuiCol_Button));
        const ImU32 bottomColour = bottom.value_or(topColour);
        ImVector<ImVec2> centres;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int list = 0; list < data->CmdListsCount; ++list) {
            const ImVector<ImDrawVert>& v = data->CmdLists[list]->VtxBuffer;
            // A filled rectangle: four corners clockwise from the top left.
            for (int i = 0; i + 3 < v.Size; ++i) {
                const ImDrawVert* q = &v[i];
                if (q[0].col != topColour || q[1].col != topColour || q[2].col != bottomColour || q[3].col != bottomColour)
                    continue;
                if (q[0].pos.y == q[1].pos.y && q[1].pos.x == q[2].pos.x && q[2].pos.y == q[3].pos.y &&
                    q[3].pos.x == q[0].pos.x && q[0].pos.x < q[1].pos.x && q[0].pos.y < q[2].pos.y)
                    centres.push_back(ImVec2((q[0].pos.x + q[2].pos.x) * 0.5f, (q[0].pos.y + q[2].pos.y) * 0.5f));
            }
        }
        for (const ImVec2& centre : centres) {
            io.MousePos = centre;
            frame(draw);
            if (GImGui->HoveredId == id) return centre;
        }
        return std::nullopt;
    }

    // False when the button was not found.
    bool clickButton(const char* window, const char* label, const std::function<void()>& draw,
                     std::optional<ImU32> top = std::nullopt, std::optional<ImU32> bottom = std::nullopt) {
        const std::optional<ImVec2> at = findButton(window, label, draw, top, bottom);
        if (!at) return false;
        click(*at, draw);
        return true;
    }

private:
    ImGuiContext* context_;
};

}  // namespace testing_support
