// App::run: the frame loop. Screen changes asked for while drawing take effect
// at the top of the next frame (app/ScreenMachine.h).
#include "app/App.h"

#include "app/InputQueue.h"
#include "app/Log.h"
#include "app/ScreenMachine.h"
#include "app/Steam.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "vulkan/Vkr.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>

namespace {

constexpr float kClearRed = 0.043f;
constexpr float kClearGreen = 0.008f;
constexpr float kClearBlue = 0.008f;
constexpr double kMaxFrameTime = 0.1;

}  // namespace

int App::run() {
    if (!init()) {
        logError("Fenster/OpenGL konnte nicht initialisiert werden.");
        return 1;
    }
    loginScreen = std::make_unique<LoginScreen>(*this);
    mainFrame = std::make_unique<MainFrame>(*this);

    double previous = glfwGetTime();
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        runSteamCallbacks();
        if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
            glfwWaitEventsTimeout(0.1);
            continue;
        }

        const double now = glfwGetTime();
        const float dt = static_cast<float>(std::min(now - previous, kMaxFrameTime));
        previous = now;

        if (screens::takeLogoutReply(*this)) glfwSetWindowShouldClose(window, GLFW_TRUE);
        screens::applyFrameStart(*this);
        updateUiScale();

        if (usingVulkan) {
            if (!vkr::beginFrame()) {
                glfwWaitEventsTimeout(0.05);
                continue;
            }
            vkr::uiNewFrame();
        } else {
            ImGui_ImplOpenGL3_NewFrame();
        }
        feedKeyboard();
        ImGui_ImplGlfw_NewFrame();
        // The user interface's clock runs with the same cap: it times how long a
        // key is held with it, and one slow frame would otherwise repeat a single
        // Tab (the second one wraps back to the first field and selects its text).
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = std::min(io.DeltaTime, static_cast<float>(kMaxFrameTime));
        ImGui::NewFrame();
        drawCurrentScreen(dt);
        ImGui::Render();
        renderFrame();
    }
    return 0;
}

void App::feedKeyboard() {
    // A focus request of the last frame (Tab or a field asking for the focus) is
    // carried out in the coming one.
    const bool focusMoving = GImGui && (GImGui->NavMoveSubmitted || GImGui->NavNextActivateId != 0);
    for (const InputQueue::Event& e : keyboard->takeFrame(focusMoving)) {
        if (e.kind == InputQueue::Event::Kind::Key) ImGui_ImplGlfw_KeyCallback(window, e.key, e.scancode, e.action, e.mods);
        else ImGui_ImplGlfw_CharCallback(window, e.codepoint);
    }
}

void App::drawCurrentScreen(float dt) {
    switch (currentScreen) {
        case ScreenId::Login:
            if (loginScreen) loginScreen->draw(dt);
            break;
        case ScreenId::MainFrame:
            if (mainFrame) mainFrame->draw(dt);
            break;
        case ScreenId::Loader:
            if (loaderScreen) loaderScreen->draw(dt);
            break;
        case ScreenId::Arena:
            if (arenaScreen) arenaScreen->draw(dt);
            break;
    }
}

void App::renderFrame() {
    if (usingVulkan) {
        vkr::endFrame(ImGui::GetDrawData(), kClearRed, kClearGreen, kClearBlue);
        if (frameHook) frameHook();
        return;
    }
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(kClearRed, kClearGreen, kClearBlue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (frameHook) frameHook();
    glfwSwapBuffers(window);
}
