// The client's App under Vulkan against the stand-in back end: what it logs,
// and the login screen and the logged-in main frame captured over X11 beside
// the same screens under OpenGL; the built program on Vulkan.
#include "app/App.h"
#include "arena/core/LoaderScreen.h"

#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "gfx/CharModelViewer.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "pages/camp/CampPage.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/StillPictures.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "tests/support/WayIntoArena.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// After everything else: Xlib's macros clash with other headers.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

using testing_support::Box;
using testing_support::BoxMatch;
using testing_support::Capture;
using testing_support::LogCapture;
using testing_support::Seen;
using testing_support::StillnessWatch;
using testing_support::TempDir;
using testing_support::differs;
using testing_support::matchingInBox;
using testing_support::unlikeCorner;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr auto kGiveUpAfter = std::chrono::seconds(300);

struct Comparison {
    double matching = 0.0;  // share of the compared pixels within ±2
    double masked = 0.0;    // share of the picture left out as animated
};

// Compares two renderers' pictures outside what animated in either, widened by
// two pixels (an animated edge moves its anti-aliasing too).
Comparison compare(const Seen& a, const Seen& b, std::vector<uint8_t>& diffImage) {
    Comparison out;
    const int w = a.last.width, h = a.last.height;
    if (w != b.last.width || h != b.last.height || w == 0) return out;
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t p = static_cast<size_t>(y) * w + x;
            if (!a.animated[p] && !b.animated[p]) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h) mask[static_cast<size_t>(ny) * w + nx] = 1;
                }
        }
    size_t compared = 0, matching = 0, maskedCount = 0;
    diffImage.assign(static_cast<size_t>(w) * h * 4, 0);
    for (size_t p = 0; p < mask.size(); ++p) {
        uint8_t* d = &diffImage[p * 4];
        d[3] = 255;
        if (mask[p]) {
            ++maskedCount;
            d[2] = 160;  // blue: left out
            continue;
        }
        ++compared;
        if (!differs(a.last, b.last, p, 2)) {
            ++matching;
            d[0] = d[1] = d[2] = static_cast<uint8_t>(a.last.rgba[p * 4 + 1] / 4);  // dim copy of the picture
        } else {
            d[0] = 255;  // red: differs
        }
    }
    out.matching = compared ? static_cast<double>(matching) / static_cast<double>(compared) : 0.0;
    out.masked = static_cast<double>(maskedCount) / static_cast<double>(mask.size());
    return out;
}

// The login background's own motion (dust, drops, breaking stones, the shake)
// is random and paced by the wall clock: held still here, so that both
// renderers draw the same picture.
void holdLoginBackgroundStill(LoginScreen& screen) {
    screen.particles.clear();
    screen.wallPieces.clear();
    screen.fallenPieces.clear();
    screen.pieceTimer = 0.0f;
    screen.nextPieceDelay = 1e9f;
    screen.dustTimer = -1e9f;
    screen.dropTimer = -1e9f;
    screen.shakeTime = 0.0f;
    screen.shakeStrength = 0.0f;
    screen.poolGrowth = 1.0f;
    screen.pendingImpactSounds = 0;
}

struct LoaderPictures {
    Seen gate, brief;
    Box gateBox, briefBox;
    size_t gateModels = 0, briefModels = 0;
};

class ClientVulkan : public testing_support::ValidatedVulkanTest {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg_ = old;
        ::setenv("XDG_DATA_HOME", (base_.path() / "userdata").c_str(), 1);
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(base_.path());
        standin::addLoginRoutes(server_);
        standin::addLoaderRoutes(server_);
        standin::addArenaRoutes(server_);
        // The camp's broken item pulses without end, and a picture that never
        // stands still cannot be compared: here it is worn, not broken.
        server_.route("GET", "/public/api/arena_client_lager.php", [this](const standin::Request& request) {
            standin::Reply reply = server_.fixtureReply(request);
            const std::string broken = "\"durability\": 0.4,";
            if (const size_t at = reply.body.find(broken); at != std::string::npos)
                reply.body.replace(at, broken.size(), "\"durability\": 40,");
            return reply;
        });
        ASSERT_TRUE(server_.start(0));
        if (!Http::initialised()) Http::init();
        // The game files lie on disk already, as after the launcher's patch run:
        // no picture waits for a download.
        const std::filesystem::path root = base_.path() / "data/public";
        std::filesystem::create_directories(root);
        std::filesystem::copy(std::filesystem::path(VLM_STANDIN_FIXTURES) / "public/assets", root / "assets",
                              std::filesystem::copy_options::recursive);
        // The camp's gladiator is drawn in 3D by both renderers; its animation
        // stands still at one moment so that the two pictures can be compared.
        gfx::setSceneClock(1.25);
        assets::configure(root.string(), testing_support::deadBaseUrl() + "/public/", root.string());
    }
    void TearDown() override {
        gfx::setSceneClock(-1.0);
        assets::shutdown();
        std::filesystem::current_path(oldCwd_);
        if (savedXdg_.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        ValidatedVulkanTest::TearDown();
    }

    ClientConfig config(bool vulkan) const {
        ClientConfig c;
        c.api_base = server_.baseUrl() + "/public/api/";
        c.web_base = server_.baseUrl() + "/public/";
        c.public_root = (base_.path() / "data/public").string();
        c.window_width = kWidth;
        c.window_height = kHeight;
        c.vulkan = vulkan;
        c.graphics = "high";
        c.dlss = "off";
        return c;
    }

    // Runs the App until the login screen stands still, logs in as the
    // stand-in's player and runs until the main frame stands still.
    // Then, with the gladiator's model taken away, until the camp stands still
    // again: what the model's box shows without the figure.
    bool runLoginAndMainFrame(bool vulkan, Seen& login, Seen& mainFrame, Seen& bare, Box& modelBox, LogCapture& log) {
        testing_support::collectValidationMessages();
        App app(config(vulkan));
        StillnessWatch watch;
        enum class Phase { Login, LoggingIn, MainFrame, Bare, Done } phase = Phase::Login;
        const auto start = std::chrono::steady_clock::now();
        app.frameHook = [&] {
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            // The test display's pointer is wherever another test left it (often
            // the middle of the screen, over ZUR ARENA): hovering is kept out of
            // both renderers' pictures.
            ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
            switch (phase) {
            case Phase::Login:
                if (app.loginScreen) holdLoginBackgroundStill(*app.loginScreen);
                if (watch.onFrame(glfwGetX11Window(app.window))) {
                    login = watch.seen();
                    copyToBuffer(app.loginScreen->username, sizeof(app.loginScreen->username), "marcus");
                    copyToBuffer(app.loginScreen->password, sizeof(app.loginScreen->password), "gladius");
                    app.loginScreen->submitLogin();
                    phase = Phase::LoggingIn;
                }
                break;
            case Phase::LoggingIn:
                // The camp's two replies fill the header and the footer: taken in before the picture is watched.
                if (app.currentScreen == ScreenId::MainFrame && app.mainFrame && app.mainFrame->campPage &&
                    app.mainFrame->campPage->dataLoaded && app.mainFrame->campPage->extra.jackpot > 0.0) {
                    watch.reset();
                    phase = Phase::MainFrame;
                }
                break;
            case Phase::MainFrame:
                if (watch.onFrame(glfwGetX11Window(app.window))) {
                    mainFrame = watch.seen();
                    CampPage& camp = *app.mainFrame->campPage;
                    const auto& viewer = camp.viewer.impl();
                    modelBox = Box{static_cast<int>(viewer.rectMin.x), static_cast<int>(viewer.rectMin.y),
                                   static_cast<int>(viewer.rectMax.x), static_cast<int>(viewer.rectMax.y)};
                    // A kind without a model and no still picture: the box keeps only its background.
                    camp.data.character_display = "Niemand";
                    camp.data.char_image.clear();
                    watch.reset();
                    phase = Phase::Bare;
                }
                break;
            case Phase::Bare:
                if (watch.onFrame(glfwGetX11Window(app.window))) {
                    bare = watch.seen();
                    phase = Phase::Done;
                    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                }
                break;
            case Phase::Done: break;
            }
        };
        const int result = app.run();
        testing_support::collectValidationMessages();
        EXPECT_EQ(result, 0) << log.all();
        return phase == Phase::Done;
    }


    // Logs in, opens the loading screen from the camp and runs it on a clock
    // of the test's: the gate's gladiator once the preload is complete and the
    // picture stands still, then the brief's gladiator once the brief has
    // fully appeared. The boxes are the scenes' own pixel rectangles.
    bool runToLoadingScreen(bool vulkan, LoaderPictures& out, LogCapture& log) {
        testing_support::collectValidationMessages();
        double loaderNow = 1000.0;
        LoaderScreen::setClocks([&] { return loaderNow; }, [] { return int64_t{1'700'000'000}; });
        App app(config(vulkan));
        StillnessWatch watch;
        enum class Phase { Login, Camp, Loader, Gate, BriefOpening, Brief, Done } phase = Phase::Login;
        const auto start = std::chrono::steady_clock::now();
        const auto box = [](const gfx::Scene& scene) {
            return Box{static_cast<int>(scene.impl().renderMin.x), static_cast<int>(scene.impl().renderMin.y),
                       static_cast<int>(scene.impl().renderMax.x), static_cast<int>(scene.impl().renderMax.y)};
        };
        app.frameHook = [&] {
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
            if (LoaderScreen* loader = app.loaderScreen.get()) {
                // The embers rise at random over the card: none here.
                loader->embers.clear();
                loader->emberTimer = 1e9f;
            }
            switch (phase) {
            case Phase::Login:
                if (testing_support::sendLogin(app)) phase = Phase::Camp;
                break;
            case Phase::Camp:
                if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
                break;
            case Phase::Loader:
                if (app.currentScreen == ScreenId::Loader && app.loaderScreen && app.loaderScreen->complete &&
                    !app.loaderScreen->gateScene.impl().renderModels.empty()) {
                    watch.reset();
                    phase = Phase::Gate;
                }
                break;
            case Phase::Gate:
                if (watch.onFrame(glfwGetX11Window(app.window))) {
                    out.gate = watch.seen();
                    out.gateBox = box(app.loaderScreen->gateScene);
                    out.gateModels = app.loaderScreen->gateScene.impl().renderModels.size();
                    loaderNow += 10.0;  // past the brief's delay
                    phase = Phase::BriefOpening;
                }
                break;
            case Phase::BriefOpening:
                if (app.loaderScreen->briefShown) {
                    loaderNow += 10.0;  // past its fade
                    phase = Phase::Brief;
                    watch.reset();
                }
                break;
            case Phase::Brief:
                if (app.loaderScreen->briefScene.impl().renderModels.empty()) {
                    watch.reset();  // its gladiator is still loading
                    break;
                }
                if (watch.onFrame(glfwGetX11Window(app.window))) {
                    out.brief = watch.seen();
                    out.briefBox = box(app.loaderScreen->briefScene);
                    out.briefModels = app.loaderScreen->briefScene.impl().renderModels.size();
                    phase = Phase::Done;
                    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                }
                break;
            case Phase::Done: break;
            }
        };
        const int result = app.run();
        LoaderScreen::setClocks(nullptr, nullptr);
        testing_support::collectValidationMessages();
        EXPECT_EQ(result, 0) << log.all();
        return phase == Phase::Done;
    }

    TempDir base_;
    standin::Server server_{VLM_STANDIN_FIXTURES};
    std::filesystem::path oldCwd_;
    std::string savedXdg_;
};

int indexOfPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(ClientVulkan, LoginAndMainFrameLookAsUnderOpenGL) {
    Seen glLogin, glMain, vkLogin, vkMain, glBare, vkBare;
    Box glBox, vkBox;
    {
        LogCapture log;
        ASSERT_TRUE(runLoginAndMainFrame(false, glLogin, glMain, glBare, glBox, log)) << log.all();
        EXPECT_GE(indexOfPrefix(log.lines(), "INFO  Renderer: OpenGL"), 0) << log.all();
    }
    {
        LogCapture log;
        ASSERT_TRUE(runLoginAndMainFrame(true, vkLogin, vkMain, vkBare, vkBox, log)) << log.all();
        const auto lines = log.lines();
        const int active = indexOfPrefix(lines, "INFO  Vulkan aktiv: ");
        const int renderer = indexOfPrefix(lines, "INFO  Renderer: Vulkan");
        ASSERT_GE(active, 0) << log.all();
        EXPECT_NE(lines[static_cast<size_t>(active)].find(", MSAA x4, 1920x1080"), std::string::npos) << lines[static_cast<size_t>(active)];
        EXPECT_GT(renderer, active) << log.all();
        EXPECT_EQ(indexOfPrefix(lines, "ERROR"), -1) << log.all();
    }

    const struct {
        const char* name;
        const Seen& gl;
        const Seen& vk;
    } screens[] = {{"login", glLogin, vkLogin}, {"main_frame", glMain, vkMain}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.gl.last.width, kWidth);
        ASSERT_EQ(s.vk.last.width, kWidth);
        std::vector<uint8_t> diff;
        const Comparison c = compare(s.gl, s.vk, diff);
        testing_support::saveScreenshot(std::string("compare_") + s.name + "_opengl", s.gl.last.rgba, kWidth, kHeight);
        testing_support::saveScreenshot(std::string("compare_") + s.name + "_vulkan", s.vk.last.rgba, kWidth, kHeight);
        testing_support::saveScreenshot(std::string("compare_") + s.name + "_diff", diff, kWidth, kHeight);
        EXPECT_GE(c.matching, 0.995) << "masked " << c.masked;
        EXPECT_LT(c.masked, 0.01) << "too much of the picture moves to compare it";
        std::printf("%s: %.4f%% of the pixels within 2, %.4f%% masked as animated\n", s.name, 100.0 * c.matching,
                    100.0 * c.masked);
    }

    // The camp's gladiator: each renderer shades it with its own shader, but
    // the figure covers the same pixels. Its silhouette is where the box
    // differs from the same box without the model.
    EXPECT_EQ(glBox.x0, vkBox.x0);
    EXPECT_EQ(glBox.y0, vkBox.y0);
    EXPECT_EQ(glBox.x1, vkBox.x1);
    EXPECT_EQ(glBox.y1, vkBox.y1);
    ASSERT_GT(glBox.x1 - glBox.x0, 20);
    ASSERT_GT(glBox.y1 - glBox.y0, 20);
    const int bw = glBox.x1 - glBox.x0, bh = glBox.y1 - glBox.y0;
    std::vector<uint8_t> inGl(static_cast<size_t>(bw) * static_cast<size_t>(bh)), inVk(inGl.size());
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const size_t p = static_cast<size_t>(y + glBox.y0) * kWidth + static_cast<size_t>(x + glBox.x0);
            const size_t q = static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x);
            inGl[q] = differs(glMain.last, glBare.last, p, 24);
            inVk[q] = differs(vkMain.last, vkBare.last, p, 24);
        }
    // A silhouette pixel counts as shared when the other silhouette has one
    // within a pixel of it: the two resolve their multisampled edges, and so
    // the edge pixels' distance from the background, each its own way.
    const auto near = [&](const std::vector<uint8_t>& mask, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < bw && ny < bh && mask[static_cast<size_t>(ny) * static_cast<size_t>(bw) + static_cast<size_t>(nx)])
                    return true;
            }
        return false;
    };
    size_t total = 0, shared = 0, both = 0, either = 0;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const size_t q = static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x);
            both += inGl[q] && inVk[q];
            either += inGl[q] || inVk[q];
            if (inGl[q]) {
                ++total;
                shared += near(inVk, x, y);
            }
            if (inVk[q]) {
                ++total;
                shared += near(inGl, x, y);
            }
        }
    ASSERT_GT(either, 200u) << "a figure in the box";
    const double overlap = static_cast<double>(shared) / static_cast<double>(total);
    EXPECT_GE(overlap, 0.97);
    std::printf("camp gladiator: silhouettes overlap %.4f%% within a pixel, %.4f%% exactly, of %zu pixels\n",
                100.0 * overlap, 100.0 * static_cast<double>(both) / static_cast<double>(either), either);
    testing_support::saveScreenshot("compare_camp_bare_opengl", glBare.last.rgba, kWidth, kHeight);
    testing_support::saveScreenshot("compare_camp_bare_vulkan", vkBare.last.rgba, kWidth, kHeight);
}

// The loading screen's two gladiators, the gate's and the brief's, drawn by
// the scene under each renderer on frozen clocks: their boxes agree; Vulkan's
// run says nothing of its scene and the layer stays silent.
TEST_F(ClientVulkan, LoadingScreenGladiatorsLookAsUnderOpenGL) {
    LoaderPictures gl, vk;
    {
        LogCapture log;
        ASSERT_TRUE(runToLoadingScreen(false, gl, log)) << log.all();
    }
    {
        LogCapture log;
        ASSERT_TRUE(runToLoadingScreen(true, vk, log)) << log.all();
        const std::string all = log.all();
        EXPECT_EQ(all.find("Vulkan-Szene"), std::string::npos) << all;
        EXPECT_EQ(indexOfPrefix(log.lines(), "ERROR"), -1) << all;
    }
    const struct {
        const char* name;
        const Seen& gl;
        const Seen& vk;
        Box glBox, vkBox;
        size_t glModels, vkModels;
    } boxes[] = {{"loader_gate", gl.gate, vk.gate, gl.gateBox, vk.gateBox, gl.gateModels, vk.gateModels},
                 {"loader_brief", gl.brief, vk.brief, gl.briefBox, vk.briefBox, gl.briefModels, vk.briefModels}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        ASSERT_EQ(b.gl.last.width, kWidth);
        ASSERT_EQ(b.vk.last.width, kWidth);
        testing_support::saveScreenshot(std::string("compare_") + b.name + "_opengl", b.gl.last.rgba, kWidth, kHeight);
        testing_support::saveScreenshot(std::string("compare_") + b.name + "_vulkan", b.vk.last.rgba, kWidth, kHeight);
        // One layout: the same box, a gladiator in it under both.
        EXPECT_EQ(b.glBox.x0, b.vkBox.x0);
        EXPECT_EQ(b.glBox.y0, b.vkBox.y0);
        EXPECT_EQ(b.glBox.x1, b.vkBox.x1);
        EXPECT_EQ(b.glBox.y1, b.vkBox.y1);
        ASSERT_GT(b.glBox.x1 - b.glBox.x0, 20);
        ASSERT_GT(b.glBox.y1 - b.glBox.y0, 20);
        EXPECT_EQ(b.glModels, 1u);
        EXPECT_EQ(b.vkModels, 1u);
        EXPECT_GT(unlikeCorner(b.gl.last, b.glBox), 0.05) << "no figure in the OpenGL box";
        EXPECT_GT(unlikeCorner(b.vk.last, b.vkBox), 0.05) << "no figure in the Vulkan box";
        const BoxMatch match = matchingInBox(b.gl.last, b.vk.last, b.glBox, 2);
        EXPECT_GE(match.matching, 0.99);
        EXPECT_LT(match.edges, 0.2) << "too much of the box is edges to compare it";
        std::printf("%s: %.4f%% of the box's pixels off edges within 2, %.4f%% left out as edges\n", b.name,
                    100.0 * match.matching, 100.0 * match.edges);
    }
}

// The built program as a player starts it with the Vulkan switch: its window
// shows frames, the log tells the renderer, and it closes cleanly; the
// validation layer (inherited through the environment) stays silent.
TEST(ClientProgramVulkan, DrawsWithVulkanAndClosesCleanly) {
    ASSERT_TRUE(testing_support::enableVulkanValidation());
    testing_support::takeValidationMessages();
    TempDir dir;
    // Nothing answers there; the login screen shows without its pictures.
    const std::string dead = testing_support::deadBaseUrl();
    dir.write("config/client_settings.json",
              "{\"api_base\": \"" + dead + "/public/api/\", \"web_base\": \"" + dead + "/public/\"}");
    testing_support::XDisplay* display = testing_support::openDisplay();
    ASSERT_NE(display, nullptr);
    const pid_t pid = testing_support::startProgram(VLM_CLIENT_EXE, dir.path().string(),
                                                    {"--renderer=vulkan", "--gfx=high", "--dlss=off"});
    const testing_support::XWindow window = testing_support::findWindowOf(display, pid, 60.0);
    if (!window) testing_support::waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << dir.read("logs/client.log");

    // A presented frame is the arena's dark red, not black.
    bool presented = false;
    {
        const testing_support::WindowCapture source(window);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!presented && std::chrono::steady_clock::now() < until) {
            int w = 0, h = 0;
            const std::vector<uint8_t> shot = source.capture(w, h);
            for (size_t i = 0; i + 3 < shot.size() && !presented; i += 4) presented = shot[i] || shot[i + 1] || shot[i + 2];
        }
    }
    EXPECT_TRUE(presented) << "no frame reached the window";
    ASSERT_TRUE(testing_support::sendCloseRequest(display, window));
    EXPECT_EQ(testing_support::waitForExit(pid, 60.0), 0);
    testing_support::closeDisplay(display);

    const auto lines = testing_support::readLogLines(dir.file("logs/client.log"));
    const int active = indexOfPrefix(lines, "INFO  Vulkan aktiv: ");
    const int renderer = indexOfPrefix(lines, "INFO  Renderer: Vulkan");
    ASSERT_GE(active, 0) << dir.read("logs/client.log");
    EXPECT_NE(lines[static_cast<size_t>(active)].find(", MSAA x4, "), std::string::npos) << lines[static_cast<size_t>(active)];
    EXPECT_GT(renderer, active);
    EXPECT_EQ(indexOfPrefix(lines, "ERROR"), -1) << dir.read("logs/client.log");
    const std::string messages = testing_support::takeValidationMessages();
    EXPECT_TRUE(messages.empty()) << messages;
}
