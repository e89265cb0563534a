#pragma once
// For the benchmarks that draw with the Vulkan renderer: a window without an
// OpenGL context, the renderer on it, and Dear ImGui drawn by the renderer
// through the GLFW backend. Needs a display (xvfb-run -a under CI).

#include "vulkan/Vkr.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

namespace benchui {

// GLFW, a window for Vulkan and the renderer on it; false when a step failed.
// window holds whatever window was made either way, for closeVulkanWindow.
inline bool openVulkanWindow(GLFWwindow*& window, int width, int height) {
    if (!glfwInit()) return false;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    window = glfwCreateWindow(width, height, "bench", nullptr, nullptr);
    return window && vkr::init(window);
}

// A Dear ImGui context (no ini file) drawn by the renderer; false when the
// renderer's part failed.
inline bool startVulkanImGui(GLFWwindow* window) {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForVulkan(window, true);
    return vkr::initImGui();
}

// Undoes both, however far they came.
inline void closeVulkanWindow(GLFWwindow* window) {
    if (vkr::active()) {
        vkr::shutdown();
        ImGui_ImplGlfw_Shutdown();
    }
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    if (window) glfwDestroyWindow(window);
    glfwTerminate();
}

}  // namespace benchui
