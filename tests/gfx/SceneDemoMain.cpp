// vlm_scene_demo [--assets DIR] [--web URL] [--frames N --screenshot FILE.png]
//
// Shows the 3D layer in a window of its own. Game files come from DIR (the
// build's stand-in fixture tree by default). With --web, DIR starts empty and
// every file is downloaded from the back end at URL (the stand-in, for
// example on 127.0.0.1:18170), so the viewers show their still pictures while
// the models arrive. --frames ends after N frames, writing the last one.
#include "config/Log.h"
#include "gfx/CharModel.h"
#include "gfx/Scene.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/gfx/SceneDemo.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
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
    std::fprintf(stderr, "usage: %s [--assets DIR] [--web URL] [--frames N --screenshot FILE.png]\n", program);
    return 2;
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
    std::string assetsDir = std::string(VLM_STANDIN_FIXTURES) + "/public", web, screenshot;
    long frames = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(argv[0]);
        const std::string value = argv[++i];
        if (arg == "--assets") assetsDir = value;
        else if (arg == "--web") web = value;
        else if (arg == "--frames") frames = std::strtol(value.c_str(), nullptr, 10);
        else if (arg == "--screenshot") screenshot = value;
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

    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Velmora Ordel - 3D", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (!gladLoadGL(glfwGetProcAddress) || !gfx::loadGl() || !charmodel::loadGl()) return 1;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");

    int status = 0;
    {
        demo::SceneDemo scene(root);
        for (long frame = 0; !glfwWindowShouldClose(window) && frame != frames; ++frame) {
            glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            scene.draw(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize, glfwGetTime());
            ImGui::Render();
            int w = 0, h = 0;
            glfwGetFramebufferSize(window, &w, &h);
            glViewport(0, 0, w, h);
            glClearColor(0.043f, 0.008f, 0.008f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (frame + 1 == frames && !screenshot.empty() && !writeScreenshot(window, screenshot)) status = 1;
            glfwSwapBuffers(window);
        }
        gfx::shutdown();
        clearTextureCache();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    assets::shutdown();
    Http::shutdown();
    return status;
}
