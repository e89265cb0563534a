// vlm_scene_demo [--assets DIR] [--web URL] [--renderer opengl|vulkan] [--time T]
//                [--shadows off] [--frames N] [--screenshot FILE.png]
//                [--dlss MODE] [--dlss-dir DIR]
//
// Shows the 3D layer in a window of its own. Game files come from DIR (the
// build's stand-in fixture tree by default). With --web, DIR starts empty and
// every file is downloaded from the back end at URL (the stand-in, for
// example on 127.0.0.1:18170), so the viewers show their still pictures while
// the models arrive. --renderer=vulkan draws with the Vulkan renderer. --time
// holds every animation (and the effects' clock) at T seconds; --shadows off
// draws the lit scene without its shadow map, as Vulkan always does. With
// --screenshot the demo writes its picture once every model and texture has
// arrived (and one more frame drew them) and ends; --frames ends after N
// frames in any case. --dlss (with --renderer=vulkan) upscales the lit scene
// with the DLSS framework found in DIR (the executable's folder by default),
// as the arena does; both DLSS status texts are printed at the end.
#include "config/Log.h"
#include "gfx/CharModel.h"
#include "gfx/Scene.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/gfx/SceneDemo.h"
#include "platform/Paths.h"
#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--assets DIR] [--web URL] [--renderer opengl|vulkan] [--time T] [--shadows off] "
                 "[--frames N] [--screenshot FILE.png] [--dlss MODE] [--dlss-dir DIR]\n",
                 program);
    return 2;
}

// Under Vulkan the picture is taken from the X server (the swapchain is not read back).
bool writeScreenshotX11(GLFWwindow* window, const std::string& path) {
    const std::string command = "import -window " + std::to_string(glfwGetX11Window(window)) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

bool writeScreenshot(GLFWwindow* window, const std::string& path) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), w, h, 3, pixels.data(), w * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string assetsDir = std::string(VLM_STANDIN_FIXTURES) + "/public", web, screenshot, renderer = "opengl";
    std::string dlssMode = "off", dlssDir;
    long frames = -1;
    double fixedTime = -1.0;
    bool shadows = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else {
            if (i + 1 >= argc) return usage(argv[0]);
            value = argv[++i];
        }
        if (arg == "--assets") assetsDir = value;
        else if (arg == "--web") web = value;
        else if (arg == "--frames") frames = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--screenshot") screenshot = value;
        else if (arg == "--renderer" && (value == "opengl" || value == "vulkan")) renderer = value;
        else if (arg == "--time") fixedTime = std::strtod(value.c_str(), nullptr);
        else if (arg == "--shadows" && (value == "off" || value == "on")) shadows = value == "on";
        else if (arg == "--dlss") dlssMode = value;
        else if (arg == "--dlss-dir") dlssDir = value;
        else return usage(argv[0]);
    }
    std::error_code ignored;
    std::string root = std::filesystem::absolute(assetsDir).generic_string();
    if (!web.empty()) {
        root = (std::filesystem::temp_directory_path() / "vlm_scene_demo").generic_string();
        std::filesystem::remove_all(root, ignored);
        std::filesystem::create_directories(root, ignored);
    }
    Http::init();
    assets::configure(root, web, root);

    // The framework starts before any window, as in the client.
    if (dlssDir.empty()) dlssDir = platform::executableDir();
    dlss::init(std::filesystem::absolute(dlssDir).string());
    const std::string mode = dlss::resolveMode(dlssMode, "legend");
    if (mode != "off") vkr::setMsaaDisabled(true);

    if (!glfwInit()) return 1;
    const bool vulkan = renderer == "vulkan";
    if (vulkan) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    } else {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Velmora Ordel - 3D", nullptr, nullptr);
    if (!window) return 1;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    if (vulkan) {
        if (!vkr::init(window)) return 1;
        dlss::attachVulkan();
        ImGui_ImplGlfw_InitForVulkan(window, true);
        if (!vkr::initImGui()) return 1;
        setTextureBackend(&vulkanTextureBackend());  // as the client makes them
    } else {
        glfwMakeContextCurrent(window);
        glfwSwapInterval(1);
        if (!gladLoadGL(glfwGetProcAddress) || !gfx::loadGl() || !charmodel::loadGl()) return 1;
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 330");
    }
    if (fixedTime >= 0.0) gfx::setSceneClock(fixedTime);

    int status = 0;
    {
        demo::SceneDemo scene(root);
        scene.shadows = shadows;
        scene.dlssMode = mode;
        int settledFrames = 0;
        for (long frame = 0; !glfwWindowShouldClose(window) && frame != frames; ++frame) {
            glfwPollEvents();
            if (vulkan) {
                if (!vkr::beginFrame()) {
                    glfwWaitEventsTimeout(0.05);
                    continue;
                }
                vkr::uiNewFrame();
            } else {
                ImGui_ImplOpenGL3_NewFrame();
            }
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            scene.draw(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize,
                       fixedTime >= 0.0 ? fixedTime : glfwGetTime());
            ImGui::Render();
            // Taken once everything arrived and one more frame drew it.
            settledFrames = scene.settled() ? settledFrames + 1 : 0;
            const bool take = !screenshot.empty() && settledFrames == 3;
            if (vulkan) {
                vkr::endFrame(ImGui::GetDrawData(), 0.043f, 0.008f, 0.008f);
                if (take) {
                    vkr::waitIdle();
                    if (!writeScreenshotX11(window, screenshot)) status = 1;
                    break;
                }
                continue;
            }
            int w = 0, h = 0;
            glfwGetFramebufferSize(window, &w, &h);
            glViewport(0, 0, w, h);
            glClearColor(0.043f, 0.008f, 0.008f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if ((take || (frame + 1 == frames && !screenshot.empty())) && !writeScreenshot(window, screenshot)) status = 1;
            glfwSwapBuffers(window);
            if (take) break;
        }
        if (vulkan) vkr::waitIdle();
        gfx::shutdown();
        clearTextureCache();
    }
    std::printf("%s\n%s\n", dlss::statusText(), dlss::pluginStatusText());
    dlss::shutdown();
    if (vulkan) {
        setTextureBackend(nullptr);
        vkr::shutdown();
    }
    else ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    assets::shutdown();
    Http::shutdown();
    return status;
}
