// App::run: the frame loop. Screen changes asked for while drawing take effect
// at the top of the next frame (app/ScreenMachine.h).
#include "app/App.h"

#include "app/FramePacer.h"
#include "app/InputQueue.h"
#include "config/Log.h"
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
#include <optional>

namespace {

constexpr float kClearRed = 0.043f;
constexpr float kClearGreen = 0.008f;
constexpr float kClearBlue = 0.008f;

}  // namespace

int App::run() {
    if (!init()) {
        logError("Fenster/OpenGL konnte nicht initialisiert werden.");
        return 1;
    }
    loginScreen = std::make_unique<LoginScreen>(*this);
    mainFrame = std::make_unique<MainFrame>(*this);

    FramePacer pacer(glfwGetTime());
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        runSteamCallbacks();
        const std::optional<float> step = pacer.next(glfwGetTime(), glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0);
        // While iconified the rest of the pass is skipped, so a finished logout or a requested
        // screen waits as well. After 30 seconds iconified the next step is 0.1, not 30.
        if (!step) {
            glfwWaitEventsTimeout(kIconifiedWait);
            continue;
        }
        const float dt = *step;

        // Comes before applyFrameStart, which then resets the session in this same pass. The close
        // flag is read only at the loop's next check, so this pass still runs on.
        if (screens::takeLogoutReply(*this)) glfwSetWindowShouldClose(window, GLFW_TRUE);
        screens::applyFrameStart(*this);
        // Follows applyFrameStart so that bookings handed over by an arena screen destroyed there
        // are in the outbox already.
        outbox.pump();
        // A changed scale rebuilds the font atlas, which must happen before ImGui::NewFrame locks
        // it.
        updateUiScale();

        if (usingVulkan) {
            // Without a Vulkan frame nothing is drawn, and the step already taken from the pacer
            // never reaches a screen.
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
        ImGuiIO& io = ImGui::GetIO();
        // The GLFW backend has just written DeltaTime and ImGui::NewFrame is about to use it, so
        // the cap belongs between the two.
        io.DeltaTime = FramePacer::capUiDelta(io.DeltaTime);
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
    const bool textInput = GImGui && ImGui::GetIO().WantTextInput;
    // GLFW no longer calls the backend's key and character callbacks, so they are called by hand.
    // A Tab pressed and released in one poll gives its press now and its release next frame.
    for (const InputQueue::Event& e : keyboard->takeFrame(focusMoving, textInput)) {
        if (e.kind == InputQueue::Event::Kind::Key) ImGui_ImplGlfw_KeyCallback(window, e.key, e.scancode, e.action, e.mods);
        else ImGui_ImplGlfw_CharCallback(window, e.codepoint);
    }
}

// A slot may be empty: a logout completed in the arena destroys that screen while currentScreen
// can still say Arena, and the frame then shows just the clear colour.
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
    // Runs ahead of the swap, after which the back buffer's contents are undefined.
    if (frameHook) frameHook();
    glfwSwapBuffers(window);
}
