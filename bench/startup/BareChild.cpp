// The least a GLFW + Dear ImGui program does to show a frame, as a program of
// its own (nothing of the client or the launcher linked or loaded): a window,
// a GL 3.3 core context, ImGui with its built-in font, one frame with a line
// of text. Both start-up benchmarks start it, each with the window of the
// program it stands beside:
//   --samples=N            multisampling (the client's --gfx=high takes 4)
//   --size=WxH             window size (default: the client's 1600x900)
//   --undecorated          no frame, as the launcher's window
//   --report-before-swap   report after drawing the frame and before its swap,
//                          where the launcher reports (default: after the swap)
#include "ChildReport.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int samples = 0;
    int width = 1600, height = 900;
    bool undecorated = false;
    bool reportBeforeSwap = false;
    for (int i = 1; i < argc; ++i) {
        if (std::sscanf(argv[i], "--samples=%d", &samples) == 1) continue;
        if (std::sscanf(argv[i], "--size=%dx%d", &width, &height) == 2) continue;
        if (std::strcmp(argv[i], "--undecorated") == 0) undecorated = true;
        else if (std::strcmp(argv[i], "--report-before-swap") == 0) reportBeforeSwap = true;
        else {
            std::fprintf(stderr, "unknown switch %s\n", argv[i]);
            return 2;
        }
    }
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    if (undecorated) glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    if (samples > 0) glfwWindowHint(GLFW_SAMPLES, samples);
    GLFWwindow* window = glfwCreateWindow(width, height, "bare", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (!gladLoadGL(glfwGetProcAddress)) return 1;
    if (samples > 0) glEnable(GL_MULTISAMPLE);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");

    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Text("Velmora Ordel");
    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.043f, 0.008f, 0.008f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (reportBeforeSwap) reportFirstFrame();
    glfwSwapBuffers(window);
    if (!reportBeforeSwap) reportFirstFrame();

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
