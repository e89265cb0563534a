// The whole client at 1920x1080 against the stand-in: the arena editor while
// it loads, editing with lit models and the selection, the preview, the wind
// row, both dialogs, a filtered grid, drawn with OpenGL and read back as the
// player sees it.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/ArenaEditorPage.h"
#include "tests/pages/EditorFixture.h"
#include "tests/pages/PageWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Textures.h"
#include "tests/support/WindowCapture.h"
#include "tests/support/WaitUntil.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using page_window::Shot;

constexpr auto kEditorGiveUp = std::chrono::seconds(300);

struct EditorStep {
    std::string name;
    std::function<void(ArenaEditorPage&)> set;
    std::function<bool(ArenaEditorPage&)> ready;
};

// Pixels near a colour inside the map strip (below the header, above the panel).
int mapPixels(const Shot& shot, int r, int g, int b, int tolerance) {
    int n = 0;
    for (int y = 160; y < 780; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(shot.width) + static_cast<size_t>(x)) * 4;
            n += std::abs(shot.rgba[i] - r) <= tolerance && std::abs(shot.rgba[i + 1] - g) <= tolerance && std::abs(shot.rgba[i + 2] - b) <= tolerance;
        }
    return n;
}

// The catalogue grid (the panel's right column) shows the icons' discs: the
// cube's blue and the slow model's purple, each only in its own icon.
bool catalogueIconsShown(const Shot& shot) {
    if (shot.width != 1920 || shot.height != 1080) return false;
    int blue = 0, purple = 0;
    for (int y = 800; y < 1080; ++y)
        for (int x = 860; x < 1920; ++x) {
            const size_t i = (static_cast<size_t>(y) * 1920u + static_cast<size_t>(x)) * 4;
            const auto near = [&](int r, int g, int b) {
                return std::abs(shot.rgba[i] - r) <= 12 && std::abs(shot.rgba[i + 1] - g) <= 12 && std::abs(shot.rgba[i + 2] - b) <= 12;
            };
            blue += near(60, 90, 200);
            purple += near(180, 50, 160);
        }
    return blue > 150 && purple > 150;
}

TEST(EditorWindow, EveryViewAsThePlayerSeesIt) {
    editor_test::BackEnd server;
    ASSERT_TRUE(server.started);
    server.routes->hold(true);
    page_window::Window window(server.config(), server.server.baseUrl());
    App app(window.config);

    const auto modelsReady = [](ArenaEditorPage& p) {
        return p.loaded && !p.request && p.modelReady("saeule.glb") && p.modelReady("stein.glb");
    };
    std::vector<EditorStep> steps = {
        {"loading", [](ArenaEditorPage&) {}, [](ArenaEditorPage& p) { return !p.loaded && p.request.has_value(); }},
        {"editing",
         [&](ArenaEditorPage&) { server.routes->hold(false); },
         [&](ArenaEditorPage& p) {
             if (!modelsReady(p)) return false;
             p.selectedObject = 1;
             return true;
         }},
        {"missing-model",
         [](ArenaEditorPage& p) {
             p.objects.push_back(nlohmann::json{{"file", "fehlt.glb"}, {"x", 0.0}, {"z", 0.0}, {"scale", 5.0}, {"rotation", 0.8}});
             p.objectsChanged();
             p.selectedObject = 2;
         },
         modelsReady},
        {"preview", [](ArenaEditorPage& p) { p.previewMode = true; }, modelsReady},
        {"calm",
         [](ArenaEditorPage& p) {
             p.previewMode = false;
             p.weatherEffect = "rain";
             p.textureFilter = "gras";
             p.decoFilter = "s";
         },
         modelsReady},
        {"reset-dialog", [](ArenaEditorPage& p) { p.confirmReset = true; }, modelsReady},
        {"delete-dialog",
         [](ArenaEditorPage& p) {
             p.confirmReset = false;
             p.publishedArenaId = 5;
             p.confirmDelete = true;
         },
         modelsReady},
        // The round trip: the opening view with nothing selected, saved, left, and opened again.
        {"before-save",
         [](ArenaEditorPage& p) {
             p.confirmDelete = false;
             p.publishedArenaId = 0;
             p.weatherEffect = "storm";
             p.textureFilter.clear();
             p.decoFilter.clear();
             p.selectedObject = -1;
             p.objects.push_back(nlohmann::json{{"file", "rock.glb"}, {"x", -20.0}, {"z", -10.0}, {"scale", 3.0}, {"rotation", 0.6}});
             p.objects.erase(2);  // the missing model's icon
             p.objectsChanged();
             p.message.clear();
         },
         [](ArenaEditorPage& p) { return p.loaded && !p.request && p.modelReady("rock.glb") && p.modelReady("saeule.glb"); }},
        {"saved", [](ArenaEditorPage& p) { p.save(); }, [](ArenaEditorPage& p) { return !p.request && p.publishedArenaId > 0; }},
        {"reopened",
         [&](ArenaEditorPage&) {
             app.mainFrame->navigate("page=lager");
             app.mainFrame->navigate("page=editor");
         },
         [](ArenaEditorPage& p) { return p.loaded && !p.request && p.objects.size() == 3 && p.modelReady("rock.glb"); }},
        {"limit",
         [](ArenaEditorPage& p) {
             p.objectLimit = 3;
             p.selectedDeco = 0;
             p.placeAt(0.0f, 0.0f);
         },
         modelsReady},
        {"admin",
         [](ArenaEditorPage& p) {
             p.isAdmin = true;
             p.message.clear();
         },
         modelsReady},
        {"premium",
         [](ArenaEditorPage& p) {
             p.locked = true;
             p.message = standin::kEditorLockedMessage;
         },
         [](ArenaEditorPage& p) { return p.locked; }},
    };

    std::map<std::string, Shot> shots;
    size_t current = 0;
    bool entered = false;
    testing_support::SettledFrame settled;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kEditorGiveUp) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!entered) {
            entered = page_window::enterPage(app, "page=editor");
            if (entered) steps[0].set(*app.mainFrame->arenaEditorPage);
            return;
        }
        if (current >= steps.size()) return;
        ArenaEditorPage& editor = *app.mainFrame->arenaEditorPage;
        if (!settled(steps[current].ready(editor) && testing_support::picturesIdle())) return;
        shots[steps[current].name].take(app.window);
        settled.reset();
        if (++current == steps.size()) {
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        steps[current].set(editor);
    };
    const int result = app.run();
    window.finish();

    EXPECT_EQ(result, 0);
    ASSERT_EQ(current, steps.size()) << "stopped at " << (current < steps.size() ? steps[current].name : "");
    for (auto& [name, shot] : shots) {
        ASSERT_EQ(shot.width, 1920) << name;
        EXPECT_TRUE(shot.save("editor-" + name));
    }
    const std::vector<std::string> log = server.log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "GET access");
    EXPECT_EQ(log[1], "GET arena");
    EXPECT_EQ(log[2].rfind("POST {", 0), 0u) << log[2];
    EXPECT_EQ(log[3], "GET access");
    EXPECT_EQ(log[4], "GET arena");
    // The map looks the same after the save and the reopening (the header's new button lies above it).
    const Shot& a = shots["before-save"];
    const Shot& b = shots["reopened"];
    int differing = 0;
    for (int y = 200; y < 760; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) differing += std::abs(a.rgba[i + c] - b.rgba[i + c]) > 2;
        }
    EXPECT_EQ(differing, 0) << "map pixels changed over the round trip";
    // The sand floor fills the map once the arena is there, not while it loads.
    const int sandEditing = mapPixels(shots["editing"], 200, 170, 110, 60);
    EXPECT_GT(sandEditing, 100000) << "the floor";
    EXPECT_LT(mapPixels(shots["loading"], 200, 170, 110, 60), 1000);
    // The selected stone is tinted green; the missing model shows its icon with a green outline.
    EXPECT_GT(mapPixels(shots["missing-model"], 0, 255, 0, 0), 40) << "the icon's selection square";
    EXPECT_LT(mapPixels(shots["editing"], 0, 255, 0, 0), 40);
    // The premium box covers the map strip; the limit message's red strip is drawn.
    EXPECT_GT(page_window::Shot(shots["premium"]).count(0xE9, 0xDE, 0xC9, 12), 100000) << "the premium box";
    EXPECT_LT(shots["editing"].count(0xE9, 0xDE, 0xC9, 12), 20000);
    EXPECT_GT(shots["limit"].count(0x3A, 0x12, 0x08), 10000) << "the red message line";
    EXPECT_LT(shots["admin"].count(0x3A, 0x12, 0x08), 100);
    // The dialogs dim the display.
    EXPECT_LT(mapPixels(shots["reset-dialog"], 200, 170, 110, 60), sandEditing / 2);
}

// Paths that climb out of the asset root load nothing and reach no server: a
// model inside the root, asked for in the same frame, gets ready while the one
// outside never does, nothing is fetched for it, and the map keeps working.
TEST(EditorWindow, PathsOutOfTheAssetRootLoadNothing) {
    editor_test::BackEnd server;
    ASSERT_TRUE(server.started);
    page_window::Window window(server.config(), server.server.baseUrl());
    App app(window.config);
    const std::string outside = "assets/../../x.glb";
    bool entered = false, asked = false, insideReady = false, outsideReady = false;
    size_t placed = 0;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kEditorGiveUp) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!entered) {
            entered = page_window::enterPage(app, "page=editor");
            return;
        }
        ArenaEditorPage& p = *app.mainFrame->arenaEditorPage;
        if (!p.loaded || p.request) return;
        if (!asked) {
            p.objects.push_back(nlohmann::json{{"file", outside}, {"x", 0.0}, {"z", 0.0}, {"scale", 5.0}, {"rotation", 0.0}});
            p.objects.push_back(nlohmann::json{{"file", "tree.glb"}, {"x", 3.0}, {"z", 0.0}, {"scale", 5.0}, {"rotation", 0.0}});
            p.objectsChanged();
            asked = true;
            return;
        }
        if (!p.modelReady("tree.glb")) return;
        insideReady = true;
        outsideReady = p.modelReady(outside);
        p.selectedDeco = 0;
        p.placeAt(-20.0f, -20.0f);
        placed = p.objects.size();
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();
    window.finish();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(insideReady) << "the model inside the root never got ready";
    EXPECT_FALSE(outsideReady);
    // Neither the model nor the catalogue's icon out of the root was asked of the server.
    for (const standin::Request& r : server.server.requests()) {
        EXPECT_EQ(r.path.find("x.glb"), std::string::npos) << r.path;
        EXPECT_EQ(r.path.find("x.png"), std::string::npos) << r.path;
    }
    EXPECT_EQ(placed, 5u) << "the map still places";
}

// Under Vulkan the editor opens, shows the catalogue's icons, places and
// saves, whether or not its models get ready (until they do, objects show as
// icons), and logs nothing per frame.
TEST(EditorWindow, UnderVulkanItOpensPlacesAndSaves) {
    editor_test::BackEnd server;
    ASSERT_TRUE(server.started);
    testing_support::LogCapture log;
    page_window::Window window(server.config(), server.server.baseUrl());
    window.config.vulkan = true;
    App app(window.config);
    enum class Phase { Enter, Loaded, Saved, Done } phase = Phase::Enter;
    // The window's own picture as the X server shows it (Vulkan presents it; nothing is read back from the GPU).
    std::unique_ptr<testing_support::WindowCapture> source;
    Shot seen;
    int iconCapturesInARow = 0;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kEditorGiveUp) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (phase == Phase::Enter) {
            if (page_window::enterPage(app, "page=editor")) phase = Phase::Loaded;
            return;
        }
        ArenaEditorPage& p = *app.mainFrame->arenaEditorPage;
        if (phase == Phase::Loaded && p.loaded && !p.request) {
            p.selectedDeco = 0;
            p.placeAt(7.0f, -3.0f);
            p.save();
            phase = Phase::Saved;
        } else if (phase == Phase::Saved && !p.request && p.publishedArenaId > 0 && testing_support::picturesIdle()) {
            // Done once two presented frames in a row show the icons: the log
            // then also holds the frames drawn after the save.
            if (!source) source = std::make_unique<testing_support::WindowCapture>(glfwGetX11Window(app.window));
            seen.rgba = source->capture(seen.width, seen.height);
            iconCapturesInARow = !seen.rgba.empty() && catalogueIconsShown(seen) ? iconCapturesInARow + 1 : 0;
            if (iconCapturesInARow >= 2) {
                phase = Phase::Done;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            }
        }
    };
    const int result = app.run();
    source.reset();
    window.finish();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(seen.rgba.empty() || seen.save("editor-vulkan"));
    ASSERT_EQ(phase, Phase::Done) << "the catalogue's icons never showed under Vulkan\n" << log.all();
    EXPECT_EQ(log.count("INFO  Renderer: Vulkan"), 1) << log.all();
    const std::vector<std::string> posts = server.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("{\"file\":\"saeule.glb\",\"rotation\":0.0,\"scale\":5.0,\"x\":7.0,\"z\":-3.0}"), std::string::npos) << posts[0];
    // No line comes again over the frames after the save.
    std::set<std::string> seenLines;
    for (const std::string& line : log.lines()) {
        if (line.rfind("Asset-Download", 6) == std::string::npos) {
            EXPECT_TRUE(seenLines.insert(line).second) << "repeated: " << line;
        }
    }
}

}  // namespace
