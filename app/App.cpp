// App: construction, start-up of window, renderer and user interface, teardown,
// fonts and the requests screens make. The frame loop is in AppFrame.cpp.
#include "app/App.h"

#include "app/InputQueue.h"
#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "app/ScreenMachine.h"
#include "app/Startup.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "gfx/CharModel.h"
#include "gfx/Scene.h"
#include "resources/WindowIcon.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"
#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <future>
#include <utility>
#include <vector>

namespace {

// Stands in for the Windows AppUserModelID: one identity for the taskbar and the desktop file.
constexpr const char* kWindowClass = "Velmora.Ordel";

// Key and character events wait in the App's queue instead of reaching the
// user interface at once; App::feedKeyboard hands them on frame by frame.
InputQueue* queueOf(GLFWwindow* window) { return static_cast<InputQueue*>(glfwGetWindowUserPointer(window)); }

void queueKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (InputQueue* q = queueOf(window)) q->push({InputQueue::Event::Kind::Key, key, scancode, action, mods, 0});
}

void queueChar(GLFWwindow* window, unsigned int codepoint) {
    if (InputQueue* q = queueOf(window)) q->push({InputQueue::Event::Kind::Char, 0, 0, 0, 0, codepoint});
}

void installKeyboardQueue(GLFWwindow* window, InputQueue& queue) {
    glfwSetWindowUserPointer(window, &queue);
    // Replaces the user-interface backend's own key and character callbacks.
    glfwSetKeyCallback(window, queueKey);
    glfwSetCharCallback(window, queueChar);
}

// The framebuffer height the window will have: the configured height, or the
// screen's in fullscreen (what createWindow asks for).
int expectedFramebufferHeight(const ClientConfig& config) {
    if (config.fullscreen)
        if (GLFWmonitor* primary = glfwGetPrimaryMonitor())
            if (const GLFWvidmode* mode = glfwGetVideoMode(primary)) return mode->height;
    return config.window_height;
}

// Builds the font atlas on a worker; nothing when the worker fails (the App then
// builds the fonts itself).
std::future<PreparedUiFontsPtr> prepareFontsAside(float scale, UiFontFiles files) {
    try {
        return std::async(std::launch::async, [scale, files = std::move(files)]() -> PreparedUiFontsPtr {
            try {
                return prepareUiFonts(scale, files);
            } catch (const std::exception&) {
                return nullptr;
            }
        });
    } catch (const std::exception&) {
        return {};
    }
}

void setWindowIcon(GLFWwindow* window) {
    std::vector<uint8_t> large = resources::windowIconPixels(resources::kLargeIconSize);
    std::vector<uint8_t> small = resources::windowIconPixels(resources::kSmallIconSize);
    const GLFWimage images[2] = {
        {resources::kLargeIconSize, resources::kLargeIconSize, large.data()},
        {resources::kSmallIconSize, resources::kSmallIconSize, small.data()},
    };
    glfwSetWindowIcon(window, 2, images);
}

}  // namespace

App::App(ClientConfig cfg) : config(std::move(cfg)), keyboard(std::make_unique<InputQueue>()) {}

bool App::init() {
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) return false;
    glfwUp = true;

    // The atlas takes about as long as the window and its context take to open:
    // it is built meanwhile. Until it is taken below, this thread makes no ImGui call.
    const float expectedScale = screens::uiScaleForHeight(expectedFramebufferHeight(config));
    std::future<PreparedUiFontsPtr> fonts = prepareFontsAside(expectedScale, uiFontCandidates(config));

    if (config.vulkan) {
        if (dlss::resolveMode(config.dlss, config.graphics) != "off") vkr::setMsaaDisabled(true);
        if (createWindow(true) && vkr::init(window)) {
            usingVulkan = true;
            dlss::attachVulkan();
        } else {
            usingVulkan = false;
            logWarn("Vulkan nicht verfügbar — OpenGL wird verwendet");
            if (window) {
                glfwDestroyWindow(window);
                window = nullptr;
            }
        }
    }

    if (!usingVulkan) {
        if (!createWindow(false)) return false;
        glfwMakeContextCurrent(window);
        glfwSwapInterval(1);
        // The frame itself clears and sets the viewport through glad; without
        // these few entry points nothing can be drawn at all.
        if (!gladLoadGL(glfwGetProcAddress)) return false;
        if (!charmodel::loadGl()) logWarn("OpenGL-Funktionen für 3D-Modelle nicht ladbar");
        if (!gfx::loadGl()) logWarn("OpenGL-Funktionen für die 3D-Szene nicht ladbar");
        if (presetMsaaSamples(config) > 0) glEnable(GL_MULTISAMPLE);
    }

    PreparedUiFontsPtr preparedFonts = fonts.valid() ? fonts.get() : nullptr;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imguiContextUp = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    if (usingVulkan) {
        ImGui_ImplGlfw_InitForVulkan(window, true);
        imguiGlfwUp = true;
        installKeyboardQueue(window, *keyboard);
        if (!vkr::initImGui()) return false;
        setTextureBackend(&vulkanTextureBackend());
        textureHooksUp = true;
    } else {
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        imguiGlfwUp = true;
        installKeyboardQueue(window, *keyboard);
        ImGui_ImplOpenGL3_Init("#version 330");
        // Made now rather than at the first frame: the first frame would otherwise
        // make a font texture of its own over the one loadFonts uploads.
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        imguiOpenGlUp = true;
    }

    logInfo(usingVulkan ? "Renderer: Vulkan" : "Renderer: OpenGL");
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (preparedFonts && std::fabs(screens::uiScaleForHeight(height) - preparedUiScale(*preparedFonts)) < 0.01f) {
        appliedUiScale = preparedUiScale(*preparedFonts);
        adoptUiFonts(std::move(preparedFonts));
        if (imguiOpenGlUp) uploadFontAtlas();
    }
    updateUiScale();  // a window of another size than asked for builds its fonts anew
    return true;
}

bool App::createWindow(bool withoutClientApi) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    // The default hints drop the class name too, so it is set per window.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, kWindowClass);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kWindowClass);
    if (withoutClientApi) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    } else {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        const int samples = presetMsaaSamples(config);
        if (samples > 0) glfwWindowHint(GLFW_SAMPLES, samples);
    }

    GLFWmonitor* monitor = nullptr;
    int width = config.window_width;
    int height = config.window_height;
    if (config.fullscreen) {
        if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
            if (const GLFWvidmode* mode = glfwGetVideoMode(primary)) {
                monitor = primary;
                glfwWindowHint(GLFW_RED_BITS, mode->redBits);
                glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
                glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
                glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
                width = mode->width;
                height = mode->height;
            }
        }
    }

    window = glfwCreateWindow(width, height, "Velmora Ordel", monitor, nullptr);
    if (!window) return false;
    setWindowIcon(window);
    glfwShowWindow(window);
    return true;
}

void setUiApp(App& app) { registerUiApp(app, app.config); }

App::~App() {
    clearUiApp(*this);  // the kit must not map paths through a destroyed App
    if (window) {
        if (usingVulkan) vkr::waitIdle();
        screens::destroyScreens(*this);
        gfx::shutdown();
        charmodel::shutdownGl();
        clearTextureCache();
        if (usingVulkan) {
            dlss::shutdown();
            vkr::shutdown();
        }
        // The hooks stay until the renderer is gone: clearTextureCache needed them.
        if (textureHooksUp) setTextureBackend(nullptr);
        if (fontTexture) glDeleteTextures(1, &fontTexture);
        if (imguiOpenGlUp) ImGui_ImplOpenGL3_Shutdown();
        glfwSetWindowUserPointer(window, nullptr);
        if (imguiGlfwUp) ImGui_ImplGlfw_Shutdown();
        if (imguiContextUp) ImGui::DestroyContext();
        glfwDestroyWindow(window);
        window = nullptr;
    }
    if (glfwUp) glfwTerminate();
    // The members go in reverse order: the logout future (waiting for its
    // transfer), the screens, the outbox (what it has not sent yet is dropped,
    // what it has in flight is cancelled after the App), the session, the
    // configuration.
}

void App::requestScreen(ScreenId id) { requestedScreen = id; }

void App::openLoader(int32_t arenaId) { screens::openLoader(*this, arenaId); }

void App::enterArena(int32_t arenaId, const std::string& wsJoinToken) { screens::enterArena(*this, arenaId, wsJoinToken); }

void App::logout() { screens::startLogout(*this, Http::getAsync); }

void App::updateUiScale() {
    int width = 0, height = 0;
    if (window) glfwGetFramebufferSize(window, &width, &height);
    screens::updateUiScale(*this, height);
}

void App::loadFonts(float scale) {
    if (!imguiContextUp) return;
    rebuildUiFonts(scale, config);
    // Under Vulkan the renderer's new-frame step uploads the rebuilt atlas.
    if (imguiOpenGlUp) uploadFontAtlas();
}

// The atlas goes to the GPU as one channel, swizzled to white with the glyph
// coverage as alpha: what the OpenGL 3 backend's RGBA upload would draw, at a
// quarter of the memory and upload time for a 4096-wide atlas. Runs outside a frame.
void App::uploadFontAtlas() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImGui_ImplOpenGL3_DestroyFontsTexture();  // the backend's own, made with its device objects
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    fontTexture = 0;

    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint previous = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture)));
    // The texture holds the pixels now; the atlas's CPU copy is not needed again.
    atlas->ClearTexData();
}

void App::saveSettings() { saveLauncherSettings(config); }
