// The arena in a real window with the upscaler's framework beside the program
// (the project's fake, or none): the App logs in against both stand-ins, goes
// from the camp through the loading screen into arena 5 and opens the
// settings window. With the fake under Vulkan the scene rectangle shows the
// upscaled scene inside the fake's magenta frame and the window the active
// line; without the library, or under OpenGL, the arena is drawn the ordinary
// way and the status says why. Without upscaling the two renderers' pictures
// of the scene agree. The validation layer stays silent.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "gfx/Scene.h"
#include "gfx/Texture3d.h"
#include "platform/DynamicLibrary.h"
#include "services/AssetFetcher.h"
#include "tests/arena/ArenaStandIns.h"
#include "tests/standin/ArenaScript.h"
#include "tests/support/DrawnText.h"
#include "tests/support/GlContext.h"
#include "tests/support/StillPictures.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "tests/support/WayIntoArena.h"
#include "tests/support/WindowCapture.h"
#include "ui/Draw.h"
#include "vulkan/Dlss.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// After everything else: Xlib's macros clash with other headers.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace arena_dlss_test {

using testing_support::Capture;

// From the login to the last picture, two runs of it under CTest's limit for
// the test. The figures stand only after some sixty frames (the walkers'
// messages, 32 a frame), and llvmpipe takes 1 to 2 s for one frame of this
// scene at 1920x1080 on a machine loaded to 8 to 25: a plain build's run gave
// up at 280 s.
constexpr std::chrono::seconds kGiveUpAfter{840};

constexpr uint32_t kMagenta = 0xFF00FF;
// The fake's frame is 16 pixels wide; points 6 pixels in from an edge lie in it.
constexpr int kFrameInset = 6;

bool isMagenta(uint32_t rgb) { return testing_support::near(rgb, kMagenta, 24); }

bool isSand(uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16) & 0xFF, g = static_cast<int>(rgb >> 8) & 0xFF, b = static_cast<int>(rgb) & 0xFF;
    return r + g + b > 250 && r > b && !isMagenta(rgb);
}

// Screen rectangles of the windows drawn in the last frame other than the
// scene's own: the head-up display and the settings window.
std::vector<ImRect> windowsOverScene() {
    std::vector<ImRect> rects;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden) continue;
        const std::string name = w->Name;
        if (name == "##arena-scene" || name == "##arena-fx" || name.rfind("Debug##", 0) == 0) continue;
        rects.push_back(w->Rect());
    }
    return rects;
}

bool covered(const std::vector<ImRect>& rects, int x, int y) {
    const ImVec2 p(static_cast<float>(x), static_cast<float>(y));
    return std::any_of(rects.begin(), rects.end(), [p](const ImRect& r) { return r.Contains(p); });
}

// Whether the last frame's draw data samples the texture anywhere.
bool drawDataUses(ImTextureID texture) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (!texture || !data) return false;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (!cmd.UserCallback && cmd.TextureId == texture) return true;
    return false;
}

// Points along the four edges of a rectangle, inside the fake's frame, that no
// window covers: one list per edge (top, right, bottom, left).
std::vector<std::vector<std::pair<int, int>>> edgePoints(ImVec2 min, ImVec2 max, const std::vector<ImRect>& over) {
    const int x0 = static_cast<int>(min.x), y0 = static_cast<int>(min.y);
    const int x1 = static_cast<int>(max.x) - 1, y1 = static_cast<int>(max.y) - 1;
    std::vector<std::vector<std::pair<int, int>>> edges(4);
    for (int x = x0 + 24; x < x1 - 24; x += 37) {
        if (!covered(over, x, y0 + kFrameInset)) edges[0].push_back({x, y0 + kFrameInset});
        if (!covered(over, x, y1 - kFrameInset)) edges[2].push_back({x, y1 - kFrameInset});
    }
    for (int y = y0 + 24; y < y1 - 24; y += 37) {
        if (!covered(over, x1 - kFrameInset, y)) edges[1].push_back({x1 - kFrameInset, y});
        if (!covered(over, x0 + kFrameInset, y)) edges[3].push_back({x0 + kFrameInset, y});
    }
    return edges;
}

// Pixels of a box on the settings window's dark red panel (its green
// channel below 10) that a light glyph covers at least in part.
int glyphPixels(const Capture& c, ImVec2 min, ImVec2 max) {
    int n = 0;
    for (int y = static_cast<int>(min.y); y <= static_cast<int>(max.y); ++y)
        for (int x = static_cast<int>(min.x); x <= static_cast<int>(max.x); ++x) {
            const uint32_t rgb = c.rgb(x, y);
            n += rgb != 0xFFFFFFFFu && ((rgb >> 8) & 0xFF) > 40;
        }
    return n;
}

// The stand-in's walkers reach the client many frames after the server sent
// them (a frame takes a bounded number of messages): the figures stand once
// the inbox is empty and each has arrived where its last message put it.
bool figuresStill(ArenaScreen& s) {
    if (s.socket.pending() > 0) return false;
    const auto arrived = [](float x, float z, float tx, float tz) { return std::hypot(tx - x, tz - z) < 0.001f; };
    for (const auto& [id, p] : s.world.players)
        if (p.hasPosition && (p.isMoving || !arrived(p.x, p.z, p.targetX, p.targetZ))) return false;
    for (const auto& [id, e] : s.world.enemies)
        if (!arrived(e.x, e.z, e.targetX, e.targetZ)) return false;
    return true;
}

// Whether a model has finished loading, one way or the other.
bool settled(const std::shared_ptr<gfx::Model>& model) { return !model || model->ready() || model->failed(); }

// The figures' models are in: the other gladiators' and the creatures'.
bool figuresIn(ArenaScreen& s) {
    for (const auto& [id, p] : s.world.players)
        if (p.hasPosition && !settled(s.gladiatorAnimModels(p.character, p.trainingTier).mesh)) return false;
    for (const auto& [id, e] : s.world.enemies)
        if (!e.streamedOut && !e.modelPath.empty() && !settled(s.animModelsFor(e.modelPath).mesh)) return false;
    return settled(gfx::getModel(assetPath("assets/models/kiste.glb")));
}

// What one run saw in the picture it stopped at.
struct Seen {
    Capture shot;
    std::vector<ImRect> over;  // windows over the scene: the head-up display's, the settings window
    ImVec2 sceneMin, sceneMax, floorAt;
    std::vector<testing_support::DrawnText> texts;
    std::string status, plugin;
    bool figuresStill = false;  // no message waiting and every figure where its last one put it
    bool holesOpen = false;     // the showcase's last message (20 s after the join) has come
    bool effectsRunning = false;  // a status effect the server started (a blinding) has not run out
    int arenaFrames = 0;     // frames drawn since the arena settled
    int upscaledFrames = 0;  // of those, frames whose UI showed the upscaler's output
    bool done = false;
    std::string failure;
};

// A line of the settings window drawn in the last frame in its colour.
const testing_support::DrawnText* drawnLine(const std::vector<testing_support::DrawnText>& texts, const std::string& text,
                                            ImU32 colour) {
    for (const testing_support::DrawnText& t : texts)
        if (t.text == text && t.colour == colour) return &t;
    return nullptr;
}

// Both status lines drawn and in the picture: some light pixels per glyph.
// The window's picture may lag the frame drawn, so a run waits for this.
bool statusLinesShown(const Seen& seen) {
    for (const auto& [text, colour] : {std::pair{seen.status, 0xFFA8B8C4u}, std::pair{seen.plugin, 0xFF7090A0u}}) {
        const testing_support::DrawnText* line = drawnLine(seen.texts, text, colour);
        if (!line || glyphPixels(seen.shot, line->min, line->max) <= static_cast<int>(text.size())) return false;
    }
    return true;
}

// The floor at a point: most of a small square around it is sand (a thin
// figure or its shadow may cross it).
bool floorShows(const Capture& c, ImVec2 at) {
    int sand = 0, all = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            ++all;
            sand += isSand(c.rgb(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy));
        }
    return sand * 4 >= all * 3;
}

class ArenaDlssWindow : public testing_support::ValidatedVulkanTest {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        dlss::shutdown();
        ASSERT_TRUE(standIns.start());
    }
    void TearDown() override {
        gfx::setSceneClock(-1.0);
        gfx::setShadowMapAllowed(true);
        setArenaClock(nullptr);
        setEpochClock(nullptr);
        assets::shutdown();
        dlss::shutdown();
        ValidatedVulkanTest::TearDown();
    }

    // The program's folder as the framework sees it: the variant's library
    // (none for "missing") and, when asked, the plug-in file beside it.
    std::string programFolder(const std::string& variant, bool plugin) {
        const std::filesystem::path bin = standIns.base.path() / "bin";
        std::filesystem::create_directories(bin);
        if (variant != "missing") {
            const std::string file = platform::nativeLibraryFileName("sl.interposer");
            std::filesystem::copy_file(std::string(VLM_FAKE_DLSS_DIR) + "/" + variant + "/" + file, bin / file);
        }
        // Its presence is all that counts; the program never loads it.
        if (plugin) std::ofstream(bin / platform::nativeLibraryFileName("sl.dlss_nr")) << "";
        return bin.string();
    }
    int callsTo(const std::string& folder, const std::string& call) const {
        std::ifstream in(std::filesystem::path(folder) / "logs" / "fake_sl_calls.jsonl");
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find("\"call\":\"" + call + "\"") != std::string::npos;
        return n;
    }

    // As the program starts: the framework from its folder before the window,
    // then the App with the quality mode. Runs into arena 5 with the settings
    // window open until a picture shows the settled arena's floor beside the
    // windows and done holds for it. With arriveSmall the window has a third of
    // its width and height until the showcase has played and the figures
    // stand: the stand-in's walkers send
    // some 1,800 messages, which take the client sixty frames or more (32 a
    // frame), and each of those then draws a ninth of the pixels.
    Seen run(const std::string& folder, bool vulkan, const std::function<bool(const Seen&)>& done,
             const std::string& dlssMode = "quality", bool arriveSmall = false) {
        dlss::init(folder);
        ClientConfig c = standIns.config();
        const int fullWidth = c.window_width, fullHeight = c.window_height;
        if (arriveSmall) {
            c.window_width = fullWidth / 3;
            c.window_height = fullHeight / 3;
        }
        bool small = arriveSmall;
        c.vulkan = vulkan;
        c.graphics = "high";
        c.dlss = dlssMode;
        testing_support::collectValidationMessages();
        App app(c);
        Seen seen;
        std::unique_ptr<testing_support::WindowCapture> source;
        enum class Phase { Login, Camp, Loader, Arena, Settings, Done } phase = Phase::Login;
        bool loaderEntered = false, centred = false;
        const auto start = std::chrono::steady_clock::now();
        const auto picture = [&] {
            Capture shot;
            if (vulkan) {
                // Other tests' windows may cover this one: its own picture is read.
                if (!source) source = std::make_unique<testing_support::WindowCapture>(glfwGetX11Window(app.window));
                shot = testing_support::captureOwnPicture(*source);
            } else {
                shot.rgba = testing_support::readBackBuffer(app.window, shot.width, shot.height);
            }
            return shot;
        };
        app.frameHook = [&] {
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
                const char* names[] = {"login", "camp", "loading screen", "arena", "waiting for the picture", "done"};
                seen.failure = std::string("gave up at: ") + names[static_cast<int>(phase)];
                if (phase == Phase::Settings)
                    seen.failure += std::string(seen.floorAt.x > 0.0f ? " (the floor showed" : " (no floor showed") +
                                    (statusLinesShown(seen) ? ", the status lines showed)" : ", the status lines did not show)");
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
            if (phase == Phase::Settings) {
                ++seen.arenaFrames;
                seen.upscaledFrames += drawDataUses(dlss::outputTexture()) ? 1 : 0;
            }
            switch (phase) {
            case Phase::Login:
                if (testing_support::sendLogin(app)) phase = Phase::Camp;
                break;
            case Phase::Camp:
                if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
                break;
            case Phase::Loader:
                if (testing_support::enterArenaFromLoader(app, loaderEntered)) phase = Phase::Arena;
                break;
            case Phase::Arena: {
                ArenaScreen& s = *app.arenaScreen;
                if (!s.levelLoaded || !s.spawned) break;
                if (!centred) {
                    // The player in the middle with the camera on it, no weather
                    // over the scene, the figures' poses still, the settings open.
                    s.playerX = 0.0f;
                    s.playerZ = 0.0f;
                    s.cameraPlaced = false;
                    s.weather = "";
                    s.settingsOpen = true;
                    gfx::setSceneClock(1.0);
                    centred = true;
                    break;
                }
                const bool cameraOn = std::fabs(s.cameraEye.x - std::clamp(s.playerX, -25.0f, 25.0f)) < 0.001f &&
                                      std::fabs(s.cameraEye.z - std::clamp(s.playerZ + 50.0f, 15.0f, 85.0f)) < 0.001f;
                const bool plainFloor =
                    s.floorTexture.empty() || s.floorTexture.rfind("http", 0) == 0 || s.floorTexture.rfind("//", 0) == 0;
                const bool pictures = (plainFloor || gfx::texture3d(assetPath(s.floorTexture)) != 0) &&
                                      gfx::texture3d(assetPath("assets/textures/lochzu.svg")) != 0;
                if (!cameraOn || !pictures || !figuresIn(s)) break;
                phase = Phase::Settings;
                break;
            }
            case Phase::Settings: {
                ArenaScreen& s = *app.arenaScreen;
                seen.shot = picture();
                seen.over = windowsOverScene();
                seen.sceneMin = s.sceneViewportMin;
                seen.sceneMax = s.sceneViewportMax;
                seen.texts = testing_support::drawnTexts();
                seen.status = dlss::statusText();
                seen.plugin = dlss::pluginStatusText();
                seen.figuresStill = figuresStill(s);
                seen.holesOpen = s.holesOpen;
                seen.effectsRunning = std::any_of(s.statusEffects.begin(), s.statusEffects.end(),
                                                  [now = arenaNow()](const StatusEffect& e) { return e.endAt > now; });
                if (small && seen.figuresStill && seen.holesOpen) {
                    glfwSetWindowSize(app.window, fullWidth, fullHeight);
                    small = false;
                }
                // A floor point beside the settings window and the head-up display.
                bool floor = false;
                seen.floorAt = ImVec2(0.0f, 0.0f);
                for (const glm::vec3 p : {glm::vec3(-3.0f, 0.0f, -5.0f), glm::vec3(-14.0f, 0.0f, -2.0f),
                                          glm::vec3(14.0f, 0.0f, -2.0f), glm::vec3(-8.0f, 0.0f, 9.0f),
                                          glm::vec3(8.0f, 0.0f, 9.0f)}) {
                    ImVec2 at;
                    if (!gfx::worldToScreen(s.scene, p, at) || covered(seen.over, static_cast<int>(at.x), static_cast<int>(at.y)))
                        continue;
                    if (!seen.shot.empty() && floorShows(seen.shot, at)) {
                        seen.floorAt = at;
                        floor = true;
                        break;
                    }
                }
                // Without upscaling the comparison of the scene does not wait for the status lines.
                if (floor && (dlssMode == "off" || statusLinesShown(seen)) && done(seen)) {
                    seen.done = true;
                    phase = Phase::Done;
                    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                }
                break;
            }
            case Phase::Done: break;
            }
        };
        const int result = app.run();
        testing_support::collectValidationMessages();
        EXPECT_EQ(result, 0);
        if (!seen.done && seen.failure.empty()) seen.failure = "the window closed before the arena showed";
        return seen;
    }

    // The settings window's two DLSS lines, as drawn and as the picture shows them.
    static void expectStatusLines(const Seen& seen, const std::string& status, const std::string& plugin) {
        EXPECT_EQ(seen.status, status);
        EXPECT_EQ(seen.plugin, plugin);
        const testing_support::DrawnText* statusLine = drawnLine(seen.texts, status, 0xFFA8B8C4u);
        const testing_support::DrawnText* pluginLine = drawnLine(seen.texts, plugin, 0xFF7090A0u);
        ASSERT_NE(statusLine, nullptr) << "the status line is not drawn: " << status;
        ASSERT_NE(pluginLine, nullptr) << "the plug-in line is not drawn: " << plugin;
        EXPECT_GT(pluginLine->min.y, statusLine->min.y);
        // The glyphs reach the window's pixels: one or more light pixels per glyph.
        EXPECT_GT(glyphPixels(seen.shot, statusLine->min, statusLine->max), static_cast<int>(status.size()))
            << "status line at " << statusLine->min.x << "," << statusLine->min.y;
        EXPECT_GT(glyphPixels(seen.shot, pluginLine->min, pluginLine->max), static_cast<int>(plugin.size()))
            << "plug-in line at " << pluginLine->min.x << "," << pluginLine->min.y;
    }

    arena_test::ArenaStandIns standIns;
};

// Points of the edges in the picture that no window covers, and how many of them are magenta.
struct EdgeCount {
    int points = 0, magenta = 0;
};
std::vector<EdgeCount> countEdges(const Seen& seen) {
    std::vector<EdgeCount> out;
    for (const auto& edge : edgePoints(seen.sceneMin, seen.sceneMax, seen.over)) {
        EdgeCount e;
        for (const auto& [x, y] : edge) {
            ++e.points;
            e.magenta += isMagenta(seen.shot.rgb(x, y));
        }
        out.push_back(e);
    }
    return out;
}

enum Edge { kTop, kRight, kBottom, kLeft };

TEST_F(ArenaDlssWindow, WithTheFrameworkTheSceneIsUpscaledInsideTheMagentaFrame) {
    const std::string folder = programFolder("ok", true);
    // The first picture in which the left and right edges show the fake's
    // frame beside the windows (the top and bottom bars cover the other two).
    const Seen seen = run(folder, true, [](const Seen& s) {
        const std::vector<EdgeCount> edges = countEdges(s);
        return std::all_of(edges.begin(), edges.end(), [](const EdgeCount& e) { return e.magenta == e.points; }) &&
               edges[kLeft].points > 0 && edges[kRight].points > 0;
    });
    testing_support::saveScreenshot("arena_dlss_ok", seen.shot.rgba, seen.shot.width, seen.shot.height);
    ASSERT_TRUE(seen.done) << seen.failure << "; status " << seen.status;
    ASSERT_EQ(seen.shot.width, 1920);
    ASSERT_EQ(seen.shot.height, 1080);
    // The scene rectangle is the window; the fake renders it at two thirds.
    EXPECT_EQ(seen.sceneMin.x, 0.0f);
    EXPECT_EQ(seen.sceneMin.y, 0.0f);
    EXPECT_EQ(seen.sceneMax.x, 1920.0f);
    EXPECT_EQ(seen.sceneMax.y, 1080.0f);
    expectStatusLines(seen, "DLSS: aktiv Quality  1280x720 → 1920x1080", "DLSS 5: Plugin gefunden");
    // Every frame of the settled arena showed the upscaler's output, not just the one captured.
    EXPECT_GT(seen.arenaFrames, 0);
    EXPECT_EQ(seen.upscaledFrames, seen.arenaFrames);
    // Through the framework: targets made once, an evaluation per frame.
    EXPECT_EQ(callsTo(folder, "slDLSSSetOptions"), 1);
    EXPECT_GE(callsTo(folder, "slEvaluateFeature"), seen.arenaFrames);
}

// The arena at --gfx=high --dlss=off under each renderer, the scene clock
// (and with it the figures' poses) and, once the showcase has played and the
// figures stand, the arena's clock standing, OpenGL's shadow map off (its blob shadows then stand where Vulkan
// draws its own): the scene beside the windows over it agrees within 2 on 99 %
// of its pixels. What still moves in either picture and the edges, which the
// two resolve each their own way, are left out and counted.
TEST_F(ArenaDlssWindow, WithoutUpscalingTheSceneLooksAsUnderOpenGL) {
    std::string why;
    const auto showcase = standin::loadArenaScript(std::string(VLM_ARENA_SCRIPTS) + "/arena5.json", why);
    ASSERT_TRUE(showcase && !showcase->empty()) << why;
    ASSERT_NE(showcase->back().text.find(R"("t":"hole_open")"), std::string::npos)
        << "the pictures are taken once the holes open: the showcase's last message must open them";
    gfx::setShadowMapAllowed(false);
    const std::string folder = programFolder("missing", false);
    // Once the figures stand, captures 2 frames apart, four in a row differing
    // on at most 2 % of the picture: a still arena. With both clocks held only
    // the effects' particles, which age by the frame's time, still move.
    constexpr double kNearlyStill = 0.02;
    constexpr int kFramesApart = 2;
    struct Still {
        Seen seen;
        std::vector<uint8_t> animated;  // one flag per pixel, widened by 2
    };
    const auto runStill = [&](bool vulkan) {
        // A transformation ends by the wall clock (a minute after the
        // showcase's fourth second): standing, it never ends in either run.
        const int64_t epoch = epochMillis();
        setEpochClock([epoch] { return epoch; });
        Still out;
        std::vector<Capture> history;
        double lastChange = -1.0;
        int calls = 0;
        bool held = false;
        double heldNow = 0.0;
        out.seen = run(
            folder, vulkan,
            [&](const Seen& s) {
                // What the showcase's messages start must look the same in both
                // runs, however long each took: the arena's clock is held once
                // its last message has come (the holes open) and the blinding it
                // started has run out; the companions it calls stay two minutes.
                if (!s.holesOpen || s.effectsRunning) {
                    history.clear();
                    return false;
                }
                if (!held) {
                    heldNow = arenaNow();
                    setArenaClock([&heldNow] { return heldNow; });
                    held = true;
                }
                if (++calls % kFramesApart != 0) return false;
                if (textureDecodesInFlight() > 0 || s.shot.empty() || !s.figuresStill) {
                    history.clear();
                    return false;
                }
                if (!history.empty()) lastChange = testing_support::changedFraction(history.back(), s.shot);
                if (!history.empty() && lastChange > kNearlyStill) history.clear();
                history.push_back(s.shot);
                if (static_cast<int>(history.size()) > testing_support::kStableCaptures) history.erase(history.begin());
                return static_cast<int>(history.size()) == testing_support::kStableCaptures;
            },
            "off", true);
        setArenaClock(nullptr);
        setEpochClock(nullptr);
        if (!out.seen.done)
            out.seen.failure += "; the last two captures differed on " + std::to_string(100.0 * lastChange) + " %";
        if (history.empty()) return out;
        const Capture& last = history.back();
        const int w = last.width, h = last.height;
        out.animated.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (const Capture& c : history)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (!testing_support::differs(c, last, static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x), 2))
                        continue;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                                out.animated[static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx)] = 1;
                        }
                }
        return out;
    };
    const Still gl = runStill(false);
    testing_support::saveScreenshot("compare_arena_opengl", gl.seen.shot.rgba, gl.seen.shot.width, gl.seen.shot.height);
    ASSERT_TRUE(gl.seen.done) << "OpenGL: " << gl.seen.failure;
    const Still vk = runStill(true);
    testing_support::saveScreenshot("compare_arena_vulkan", vk.seen.shot.rgba, vk.seen.shot.width, vk.seen.shot.height);
    ASSERT_TRUE(vk.seen.done) << "Vulkan: " << vk.seen.failure;
    ASSERT_EQ(gl.seen.shot.width, 1920);
    ASSERT_EQ(vk.seen.shot.width, 1920);
    ASSERT_EQ(gl.seen.shot.height, 1080);
    ASSERT_EQ(vk.seen.shot.height, 1080);
    EXPECT_EQ(gl.seen.upscaledFrames, 0);
    EXPECT_EQ(vk.seen.upscaledFrames, 0);
    // One layout: the scene fills the window under both.
    EXPECT_EQ(gl.seen.sceneMin.x, vk.seen.sceneMin.x);
    EXPECT_EQ(gl.seen.sceneMin.y, vk.seen.sceneMin.y);
    EXPECT_EQ(gl.seen.sceneMax.x, vk.seen.sceneMax.x);
    EXPECT_EQ(gl.seen.sceneMax.y, vk.seen.sceneMax.y);
    const testing_support::Box box{static_cast<int>(gl.seen.sceneMin.x), static_cast<int>(gl.seen.sceneMin.y),
                                   static_cast<int>(gl.seen.sceneMax.x), static_cast<int>(gl.seen.sceneMax.y)};
    ASSERT_GT(box.x1 - box.x0, 1000);
    size_t scene = 0, moving = 0;
    const auto skip = [&](int x, int y) {
        if (covered(gl.seen.over, x, y) || covered(vk.seen.over, x, y)) return true;
        ++scene;
        const size_t p = static_cast<size_t>(y) * 1920u + static_cast<size_t>(x);
        const bool moves = gl.animated[p] || vk.animated[p];
        moving += moves;
        return moves;
    };
    std::vector<uint8_t> diff;
    const testing_support::BoxMatch match =
        testing_support::matchingInBox(gl.seen.shot, vk.seen.shot, box, 2, skip, &diff);
    testing_support::saveScreenshot("compare_arena_diff", diff, 1920, 1080);
    // What moved between captures under either renderer, white on the OpenGL picture.
    std::vector<uint8_t> movingShot = gl.seen.shot.rgba;
    for (size_t p = 0; p < gl.animated.size() && p < vk.animated.size(); ++p)
        if (gl.animated[p] || vk.animated[p])
            for (size_t c = 0; c < 3; ++c) movingShot[p * 4 + c] = 255;
    testing_support::saveScreenshot("compare_arena_moving", movingShot, 1920, 1080);
    ASSERT_GT(scene, 200000u) << "too little of the scene beside the windows";
    const double moved = static_cast<double>(moving) / static_cast<double>(scene);
    std::printf("arena scene: %.4f%% of the pixels off edges within 2, %.4f%% left out as edges, %.4f%% as moving\n",
                100.0 * match.matching, 100.0 * match.edges, 100.0 * moved);
    EXPECT_GE(match.matching, 0.99);
    EXPECT_LT(match.edges, 0.2) << "too much of the scene is edges to compare it";
    EXPECT_LT(moved, 0.02) << "too much of the scene moves to compare it";
}

struct PlainCase {
    const char* name;
    const char* variant;  // "missing": no library beside the program
    bool vulkan;
    const char* status;
    const char* plugin;
};
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class ArenaDlssPlain : public ArenaDlssWindow, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(ArenaDlssPlain, TheArenaIsDrawnAsUsualAndTheStatusSaysWhy) {
    const PlainCase& c = GetParam();
    const std::string folder = programFolder(c.variant, std::string(c.variant) != "missing");
    const Seen seen = run(folder, c.vulkan, [](const Seen&) { return true; });
    testing_support::saveScreenshot(std::string("arena_dlss_") + c.name, seen.shot.rgba, seen.shot.width, seen.shot.height);
    ASSERT_TRUE(seen.done) << seen.failure << "; status " << seen.status;
    expectStatusLines(seen, c.status, c.plugin);
    EXPECT_GT(seen.arenaFrames, 0);
    EXPECT_EQ(seen.upscaledFrames, 0);
    // The ordinary scene reaches the edges beside the windows: no magenta there.
    const std::vector<EdgeCount> edges = countEdges(seen);
    EXPECT_GT(edges[kLeft].points, 0);
    EXPECT_GT(edges[kRight].points, 0);
    for (const Edge e : {kTop, kRight, kBottom, kLeft}) EXPECT_EQ(edges[e].magenta, 0) << "edge " << e;
    EXPECT_EQ(callsTo(folder, "slEvaluateFeature"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WithoutUpscaling, ArenaDlssPlain,
    ::testing::Values(PlainCase{"vulkan_missing", "missing", true, "DLSS: sl.interposer.dll fehlt (neben der EXE)",
                                "DLSS 5: sl.dlss_nr fehlt in Streamline 2.14.1"},
                      PlainCase{"opengl_ok", "ok", false, "DLSS: braucht Vulkan-Renderer", "DLSS 5: Plugin gefunden"}),
    [](const ::testing::TestParamInfo<PlainCase>& param) { return std::string(param.param.name); });

}  // namespace arena_dlss_test
