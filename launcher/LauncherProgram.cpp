#include "launcher/LauncherProgram.h"

#include "config/Log.h"
#include "launcher/ClientStart.h"
#include "launcher/LauncherScreen.h"
#include "launcher/LauncherWidgets.h"
#include "platform/Paths.h"
#include "resources/WindowIcon.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

WindowPlacement launcherWindowPlacement(const std::optional<MonitorFacts>& monitor) {
    int areaX = 0, areaY = 0, areaW = 1920, areaH = 1080;
    double s = 1.0;
    if (monitor) {
        const double scale = monitor->contentScaleY;
        s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
        if (monitor->workWidth > 0 && monitor->workHeight > 0) {
            areaX = monitor->workX;
            areaY = monitor->workY;
            areaW = monitor->workWidth;
            areaH = monitor->workHeight;
        }
    }
    const double k = std::min({1.0, areaW * 0.96 / (s * 1080.0), areaH * 0.92 / (s * 640.0)});
    WindowPlacement p;
    p.width = std::max(1, static_cast<int>(s * 1080.0 * k));
    p.height = std::max(1, static_cast<int>(s * 640.0 * k));
    p.x = areaX + std::max(0, (areaW - p.width) / 2);
    p.y = areaY + std::max(0, (areaH - p.height) / 2);
    return p;
}

void setAppUserModelId(const std::string& id) {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, id.c_str());
}

void setWindowIcons(GLFWwindow* window) {
    if (!window) return;
    std::vector<uint8_t> large = resources::windowIconPixels(resources::kLargeIconSize);
    std::vector<uint8_t> small = resources::windowIconPixels(resources::kSmallIconSize);
    if (large.empty() && small.empty()) return;
    std::vector<GLFWimage> images;
    if (!large.empty()) images.push_back({resources::kLargeIconSize, resources::kLargeIconSize, large.data()});
    if (!small.empty()) images.push_back({resources::kSmallIconSize, resources::kSmallIconSize, small.data()});
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

namespace {

std::optional<MonitorFacts> primaryMonitor() {
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    if (!primary) return std::nullopt;
    MonitorFacts facts;
    float scaleX = 1.0f, scaleY = 1.0f;
    glfwGetMonitorContentScale(primary, &scaleX, &scaleY);
    facts.contentScaleY = scaleY;
    glfwGetMonitorWorkarea(primary, &facts.workX, &facts.workY, &facts.workWidth, &facts.workHeight);
    return facts;
}

void applyStyle() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.ScrollbarRounding = 0.0f;
    style.Colors[ImGuiCol_ScrollbarBg] = ImGui::ColorConvertU32ToFloat4(IM_COL32(0, 0, 0, 64));
    style.Colors[ImGuiCol_ScrollbarGrab] = ImGui::ColorConvertU32ToFloat4(rgbToColor(0x5E4B35));
    style.Colors[ImGuiCol_ScrollbarGrabHovered] = ImGui::ColorConvertU32ToFloat4(rgbToColor(0x7A6045));
    style.Colors[ImGuiCol_ScrollbarGrabActive] = ImGui::ColorConvertU32ToFloat4(rgbToColor(0x8A7050));
}

// Bakes the fonts for the window's current width when it differs from the
// last bake, and hands the atlas to the renderer. Outside a frame.
void fitFonts(GLFWwindow* window) {
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    const float scale = width > 0 ? static_cast<float>(width) / 1080.0f : 1.0f;
    if (scale == launcherFontScale()) return;
    loadLauncherFonts(scale);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

LauncherWindowOps glfwWindowOps(GLFWwindow* window) {
    LauncherWindowOps ops;
    ops.iconify = [window] { glfwIconifyWindow(window); };
    ops.toggleMaximize = [window] {
        if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) glfwRestoreWindow(window);
        else glfwMaximizeWindow(window);
    };
    ops.close = [window] { glfwSetWindowShouldClose(window, GLFW_TRUE); };
    ops.windowPos = [window](int& x, int& y) { glfwGetWindowPos(window, &x, &y); };
    ops.cursorPos = [window](double& x, double& y) { glfwGetCursorPos(window, &x, &y); };
    ops.moveWindow = [window](int x, int y) { glfwSetWindowPos(window, x, y); };
    return ops;
}

}  // namespace

int runLauncher(const LauncherRun& run) {
    // 1. The folder, the log.
    const fs::path directory = run.directory.empty() ? launcherDirectory() : run.directory;
    // Without its own folder the launcher has no files of its own to work with.
    if (directory.empty()) {
        std::fputs("Velmora-Launcher: eigener Ordner unbekannt\n", stderr);
        return 1;
    }
    std::error_code ignored;
    fs::create_directories(directory / "logs", ignored);
    openLogFile(platform::pathToUtf8(directory / "logs" / "launcher.log"));
    logInfo("Velmora — Launcher startet");

    // 2., 3. and 5.: configuration, install folder and settings; the asset fetcher serves the pictures from there.
    LauncherState state = makeLauncherState(directory);
    const std::string installDir = platform::pathToUtf8(state.installDir);
    assets::configure(installDir, state.config.web_base, installDir);
    // 4.
    Http::init();
    auto endServices = [&state] {
        // The window is gone (closed, or the client started): the news and the
        // pictures still on their way are of no use, and a server that never
        // answers must not keep the process alive until their time limits.
        Http::cancelAll();
        stopLauncherWork(state);
        assets::shutdown();
        Http::shutdown();
    };

    // 6. to 9.: GLFW and the window.
    if (!glfwInit()) {
        endServices();
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    setAppUserModelId("Velmora.Ordel.Launcher");
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    const WindowPlacement placement = launcherWindowPlacement(primaryMonitor());

    // The UI context comes first so that its fonts (pure CPU work, the
    // launcher's largest start-up cost) bake on a worker while the window and
    // its OpenGL context are made; nothing else touches the atlas meanwhile.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    const float fontScale = static_cast<float>(placement.width) / 1080.0f;
    std::thread baker;
    try {
        baker = std::thread([fontScale] { loadLauncherFonts(fontScale); });
    } catch (const std::system_error&) {
        // No thread to spare: the fonts bake below, on this one.
    }
    auto fontsBaked = [&] {
        if (baker.joinable()) baker.join();
        else loadLauncherFonts(fontScale);
    };
    auto giveUp = [&](GLFWwindow* made) {
        fontsBaked();
        ImGui::DestroyContext();
        if (made) glfwDestroyWindow(made);
        glfwTerminate();
        endServices();
        return 1;
    };

    GLFWwindow* window = glfwCreateWindow(placement.width, placement.height, "Velmora", nullptr, nullptr);
    setWindowIcons(window);
    if (!window) return giveUp(nullptr);
    glfwShowWindow(window);
    glfwSetWindowPos(window, placement.x, placement.y);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (!gladLoadGL(glfwGetProcAddress)) return giveUp(window);

    // 10. to 12.: the UI's backends, fonts and style.
    fontsBaked();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");
    // Made now, with the baked atlas: the first frame would otherwise make a font texture of its own.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    fitFonts(window);  // only when the window did not get its planned width
    applyStyle();

    // 13. to 15.: news, patch run, frame loop.
    requestNews(state);
    state.patcher->start();
    state.startError.clear();
    const LauncherWindowOps ops = glfwWindowOps(window);
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        pollNews(state);
        // An iconified window is not drawn; its swap could return at once and spin.
        if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
            glfwWaitEventsTimeout(0.1);
            continue;
        }
        fitFonts(window);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        drawLauncherFrame(state, ops);
        ImGui::Render();
        int width = 0, height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.07f, 0.03f, 0.016f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (run.frameHook) run.frameHook(window);
        glfwSwapBuffers(window);
    }

    // Shutdown: the UI and the window, then every worker, then the HTTP library last.
    clearTextureCache();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    endServices();
    return 0;
}
