// One frame of the arena editor on a 1920 x 1080 OpenGL window (run under a
// virtual X display: xvfb-run -a build/bench/pages/bench_editor_frame): 32,
// 500, 10,000 and 100,000 placed objects of 4 models, all in the opening view,
// a catalogue of 60, the stand-in's models and pictures. Past
// ArenaEditorPage::kMostDrawnObjects in view a frame draws every n-th, so
// 10,000 and 100,000 objects cost about the same. The CPU time of ArenaEditorPage::draw plus the flush
// (ImGui::Render and the OpenGL backend, which runs the scene) in the main
// thread's CPU time, so the machine's load and llvmpipe's own threads stay
// out of it, beside a bare
// Dear ImGui frame issuing the same panel primitives from ready-made strings
// and the same scene from prepared matrices, with the same flush. The GPU is
// waited for outside the timed part.
// The target: the page's frame within 1.3 times the bare one at 500 objects.
#include "app/App.h"
#include "bench/support/HiddenGlWindow.h"
#include "gfx/Model.h"
#include "gfx/Scene.h"
#include "gfx/SceneGl.h"
#include "pages/profile/ArenaEditorPage.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_stdlib.h>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr float kWidth = 1920.0f, kHeight = 1080.0f;
// This list and kIcons run in parallel: index i % 4 picks the model and its picture. The 4 is
// written out wherever they are used, so a fifth model means changing those places and the arrays
// in BareScene too.
const char* const kModels[] = {"saeule.glb", "fass.glb", "stein.glb", "rock.glb"};
const char* const kIcons[] = {"assets/ui/editor/saeule.png", "assets/ui/editor/fass.png", "assets/ui/editor/stein.png",
                              "assets/ui/editor/fels.png"};
const char* const kFloor = "assets/texture-pack-2-ground/textures/sand.png";

// The hidden window, Dear ImGui on it with the kit's fonts, the 3D scene, and
// the stand-in's public folder as the client's.
struct Window {
    GLFWwindow* window = nullptr;
    // Turns true only when the window opened and the 3D set-up succeeded. If the window did not
    // open, app stays null, so ok has to be checked before app is used.
    bool ok = false;
    ClientConfig config;
    std::unique_ptr<App> app;
    Window() {
        window = benchui::openHiddenGlWindow(static_cast<int>(kWidth), static_cast<int>(kHeight));
        if (!window) return;
        // Turns off waiting for the display's refresh, which would only stretch the run.
        glfwSwapInterval(0);
        ClientConfig fonts;
        fonts.public_root = "/nonexistent";  // the system fonts
        rebuildUiFonts(1.0f, fonts);
        // The OpenGL backend still holds the texture of the earlier font atlas. It has to be made
        // again after the fonts are rebuilt, or glyphs would be looked up at places that no longer
        // match.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        setContentScale(1.0f);
        // The public folder is set before App is built from this config. The fonts above used a
        // separate config, so their nonexistent root does not reach the app.
        config.public_root = std::string(VLM_STANDIN_FIXTURES) + "/public";
        app = std::make_unique<App>(config);
        registerUiApp(*app, app->config);
        ok = gfx::init3d();
    }
};

// Built on the first call and then shared by all benchmarks of the run, so merely registering them
// opens no window. A failed attempt is kept as well: later calls see ok false and do not try
// again.
Window& window() {
    static Window w;
    return w;
}

// The catalogue: 60 entries over the 4 models.
json catalogue() {
    // Names count up while files and pictures repeat every four entries: entry 5 is "Objekt 5"
    // with fass.glb and its picture.
    json deco = json::array();
    for (int i = 0; i < 60; ++i)
        deco.push_back(json{{"name", "Objekt " + std::to_string(i)}, {"file", kModels[i % 4]}, {"icon", kIcons[i % 4]}});
    return deco;
}

// Objects over the part of the floor the opening view shows.
json arenaObjects(int count) {
    // Positions come from the index alone, so the page and the bare frame get the same arena. x
    // stays within -32 to 32 and z within -24 to 24. Object 12, for example, lands at x 87.72 - 64
    // - 32 = -8.28 and z 45.24 - 24 = 21.24, with scale 2 and rotation 1.2.
    json objects = json::array();
    for (int i = 0; i < count; ++i)
        objects.push_back(json{{"file", kModels[i % 4]},
                               {"x", std::fmod(i * 7.31, 64.0) - 32.0},
                               {"z", std::fmod(i * 3.77, 48.0) - 24.0},
                               {"scale", 1.0 + (i % 5) * 0.5},
                               {"rotation", 0.1 * (i % 31)}});
    return objects;
}

// Opens a frame and leaves the full-size window "##stage" current for the caller to draw in. Each
// call needs one endFrame, which closes that window.
void beginFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Size and mouse are written after the GLFW backend's new frame, which sets the display size
    // itself, and before ImGui::NewFrame, which reads them. The far-off mouse keeps hovering out
    // of the measurement.
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.MousePos = ImVec2(-1e4f, -1e4f);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("##stage", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoScrollWithMouse);
}

// The calling thread's CPU time in seconds.
double threadCpuSeconds() {
    // This clock advances only while the calling thread runs, so sleeping and other threads' work
    // do not count. 2 s and 500,000,000 ns give 2.5.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Ends the frame and flushes it; returns the thread's CPU seconds since start
// (threadCpuSeconds). The GPU is waited for afterwards.
double endFrame(double start) {
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The clock is read before glFinish, so the wait is left out of the result. The wait is still
    // needed: without it, rendering left over from this frame could hold up the next timed one.
    const double seconds = threadCpuSeconds() - start;
    glFinish();
    return seconds;
}

// On a shared machine the fastest repetition says most about the code.
double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// The page with the arena applied, its models in and its pictures decoded.
struct EditorSetUp {
    std::unique_ptr<ArenaEditorPage> page;
    // True once all models are ready and no picture is still being decoded. The benchmarks check
    // it before touching page, which stays null when there is no window.
    bool ok = false;
    explicit EditorSetUp(int count) {
        if (!window().ok) return;
        page = std::make_unique<ArenaEditorPage>(*window().app, [](const std::string&) {});
        // The page data is put in place directly instead of being requested. The catalogue names
        // the same four model files that the arena objects use.
        page->snapshot = json{{"ok", true},
                              {"limit", "32"},
                              {"deco", catalogue()},
                              {"weather", json::array({json{{"id", ""}, {"label", "Kein Wetter"}}, json{{"id", "rain"}, {"label", "Regen"}}})},
                              {"textures", json::array({kFloor, "assets/texture-pack-2-ground/textures/grass.png"})}};
        page->parseArena(json{{"success", true},
                              {"published_arena_id", 0},
                              {"arena", {{"arena_name", "Sandgrube"},
                                         {"floor_texture", kFloor},
                                         {"weather_effect", "rain"},
                                         {"objects_data", arenaObjects(count)}}}});
        // Loading gets up to 120 s of wall time. When that runs out the loop ends with ok still
        // false, and the benchmark reports an error instead of timing a half-loaded page.
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < until) {
            // These are complete frames, drawn as in the benchmark but with their times thrown
            // away. What the first frames cost therefore stays out of the measurement.
            beginFrame();
            page->draw(ImVec2(0.0f, 0.0f), kWidth);
            endFrame(threadCpuSeconds());
            bool models = true;
            // modelReady stands left of && on purpose of effect: it is called for each model even
            // after one was not ready. Swapped round, the first unready model would keep the later
            // ones from being asked.
            for (const char* m : kModels) models = page->modelReady(m) && models;
            if (models && textureDecodesInFlight() == 0) {
                ok = true;
                break;
            }
            // The pause leaves the processor to the loading work instead of redrawing without a
            // break.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// The argument is the number of placed objects. The set-up, with its wait for models and pictures,
// is done before the loop and is not timed.
void BM_EditorFrame(benchmark::State& state) {
    EditorSetUp setUp(static_cast<int>(state.range(0)));
    if (!setUp.ok) {
        state.SkipWithError("no OpenGL window, or the models or pictures did not load");
        return;
    }
    for (auto _ : state) {
        // The clock starts before beginFrame, so the backends' new-frame work counts.
        // BM_BareEditorFrame starts at the same point, which keeps the two comparable.
        const double start = threadCpuSeconds();
        beginFrame();
        setUp.page->draw(ImVec2(0.0f, 0.0f), kWidth);
        state.SetIterationTime(endFrame(start));
    }
}
// Fixed iteration counts: the timed CPU part is a small share of a frame's
// wall time under llvmpipe, so counting up to a minimum time would take minutes.
BENCHMARK(BM_EditorFrame)->Arg(32)->Iterations(30)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame)->Arg(500)->Iterations(30)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
// The large arenas run 3 iterations instead of 30. The "min" line reports the fastest of the three
// repetitions, each of which is a mean over its iterations.
BENCHMARK(BM_EditorFrame)->Arg(10000)->Iterations(3)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame)->Arg(100000)->Iterations(3)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

// ---- The bare frame: the same primitives from ready-made values

struct BareScene {
    // Shared ownership, so the models taken from the page's cache stay alive as long as this scene
    // holds them.
    std::shared_ptr<gfx::Model> models[4];
    // matrices, modelOf and ground run in parallel: index i means the same object in all three,
    // and drawn holds such indices. They have to be filled together.
    std::vector<glm::mat4> matrices;
    std::vector<int> modelOf;
    std::vector<glm::vec2> ground;  // each object's x and z
    // Cleared and refilled each frame. Living here rather than in bareFrame, it keeps its memory,
    // so later frames need no new allocation.
    std::vector<size_t> drawn;      // this frame's objects
    std::string floorPath;
    ImTextureID icons[4] = {};
    ImTextureID floorThumb = nullptr;
    // Needs 60 entries, since bareFrame indexes it by tile number without checking the size.
    std::vector<std::string> tileNames;
};

void text(ImDrawList* dl, float size, ImVec2 at, ImU32 colour, const std::string& s) {
    dl->AddText(ImGui::GetFont(), size, at, colour, s.c_str(), s.c_str() + s.size());
}
// Centres the text between corners a and b: from 0 to 100 with a 40 wide text, it starts at (0 +
// 100 - 40) / 2 = 30. Text wider than the box sticks out equally on both sides; the huge width
// limit prevents wrapping.
void centred(ImDrawList* dl, float size, ImVec2 a, ImVec2 b, ImU32 colour, const std::string& s) {
    const ImVec2 t = ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0.0f, s.c_str(), s.c_str() + s.size());
    text(dl, size, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), colour, s);
}
void gradient(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 top, ImU32 bottom) { dl->AddRectFilledMultiColor(a, b, top, top, bottom, bottom); }
// Pushes four colours and two style variables, which popFieldStyle takes off again by those
// counts. Whoever adds a push here has to raise the count there, or the style stack goes out of
// balance.
void fieldStyle(bool light) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, light ? ImVec4(0.961f, 0.925f, 0.847f, 1) : ImVec4(0.1f, 0.05f, 0, 1));
    ImGui::PushStyleColor(ImGuiCol_Text, light ? ImVec4(0.165f, 0.102f, 0.063f, 1) : ImVec4(0.86f, 0.78f, 0.61f, 1));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0.16f, 0.08f, 0.06f, 1));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0.45f, 0.28f, 0.12f, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, light ? 3.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 3));
}
void popFieldStyle() {
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
}
// Painting comes first and the invisible button after it, which works because the look does not
// depend on hover or click.
void barButton(ImDrawList* dl, const char* id, ImVec2 p, ImVec2 s, const char* label) {
    const ImVec2 q(p.x + s.x, p.y + s.y);
    gradient(dl, p, q, IM_COL32(0xD4, 0xC4, 0xA8, 255), IM_COL32(0x6B, 0x5A, 0x44, 255));
    dl->AddRect(p, q, IM_COL32(0x3D, 0x32, 0x25, 255));
    centred(dl, 10.0f, p, q, IM_COL32(0x1A, 0x12, 0x08, 255), label);
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton(id, s);
}

// Draws into the window that beginFrame left current. The strings are the text fields' edit
// buffers; the benchmark owns them, so they last from frame to frame. The order of the blocks is
// the order of painting: background, scene, header, panel, then the pan buttons.
void bareFrame(BareScene& b, std::string& name, std::string& password, std::string& scaleText, std::string& filterA, std::string& filterB) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Puts the map between y 110 and 800 with the panel below it.
    const float panelTop = kHeight - 280.0f, mapTop = 110.0f;
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(kWidth, kHeight), IM_COL32(0x1A, 0x0B, 0x05, 255));

    // The scene, as the page sets it up, from prepared matrices.
    gfx::SceneSetup setup;
    // The view is 40 units high. The map area is 1920 by 690, so the aspect is about 2.78 and the
    // view about 111 units wide, which keeps the scene undistorted.
    const float h = 40.0f, a = kWidth / (kHeight - 280.0f - mapTop);
    setup.projection = glm::ortho(-a * h / 2.0f, a * h / 2.0f, -h / 2.0f, h / 2.0f, 1.0f, 1000.0f);
    // From (0, 50, 50) towards the origin the camera looks down at 45 degrees. The depth bound
    // further down relies on that angle.
    setup.view = glm::lookAt(glm::vec3(0.0f, 50.0f, 50.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.ambient = gfx::hexToLinear(0xFFF8F0, 0.72f);
    setup.hemiSky = gfx::hexToLinear(0xFFF4E6, 0.32f);
    setup.hemiGround = gfx::hexToLinear(0x6B5038, 0.32f);
    setup.lights.push_back({glm::normalize(glm::vec3(55.0f, 95.0f, 40.0f)), gfx::hexToLinear(0xFFF6EA, 1.2f)});
    setup.lights.push_back({glm::normalize(glm::vec3(-55.0f, 70.0f, -45.0f)), gfx::hexToLinear(0xFFEED8, 0.38f)});
    setup.exposure = 1.05f;
    setup.aces = true;
    // Static, so one scene object is reused by all frames rather than built anew for each.
    static gfx::Scene scene;
    gfx::beginScene(scene, setup, ImVec2(0.0f, mapTop), ImVec2(kWidth, panelTop));
    glm::mat4 floor = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    // The scale is multiplied on last and so acts first, in the quad's own x and y. The rotation
    // by -90 degrees then lays the enlarged quad flat on the ground.
    floor = glm::scale(floor, glm::vec3(150.0f, 150.0f, 1.0f));
    gfx::drawQuad(scene, b.floorPath, floor, glm::vec2(10.0f), glm::vec4(1.0f), false, false);
    // Those in view (all of them here, within the page's margins), every n-th past the page's bound.
    b.drawn.clear();
    // Half the view plus a margin of 2, about 57.7 by 30.3. At 45 degrees the ground's depth looks
    // shortened, so 20 units of view cover 20 * 1.414 = 28.3 of ground. ground.y holds the
    // object's z.
    const float halfWidth = a * h / 2.0f + 2.0f, halfDepth = h / 2.0f * 1.4142135f + 2.0f;
    for (size_t i = 0; i < b.ground.size(); ++i)
        if (std::fabs(b.ground[i].x) <= halfWidth && std::fabs(b.ground[i].y) <= halfDepth) b.drawn.push_back(i);
    const size_t bound = ArenaEditorPage::kMostDrawnObjects;
    // Rounded up, so the number drawn never exceeds the bound. With a bound of 1000, for example,
    // 2500 objects in view give (2500 + 999) / 1000 = 3, and 834 are drawn.
    const size_t stride = b.drawn.size() > bound ? (b.drawn.size() + bound - 1) / bound : 1;
    for (size_t k = 0; k < b.drawn.size(); k += stride) {
        const size_t i = b.drawn[k];
        gfx::drawModel(scene, b.models[b.modelOf[i]], b.matrices[i], {}, glm::vec4(1.0f), glm::vec3(0.0f));
    }
    // The scene enters the draw list here, after the background fill and before header and panel,
    // which are therefore painted over it.
    gfx::endScene(scene, dl);

    // Title and header.
    centred(dl, 16.0f, ImVec2(0, 6), ImVec2(kWidth, 28), IM_COL32(0xF0, 0xD8, 0x78, 255), "VELMORA - ARENA-EDITOR");
    gradient(dl, ImVec2(0, 60), ImVec2(kWidth, 104), IM_COL32(0x2D, 0x24, 0x18, 255), IM_COL32(0x15, 0x10, 0x0A, 255));
    dl->AddRectFilled(ImVec2(0, 102), ImVec2(kWidth, 104), IM_COL32(0x4A, 0x3F, 0x32, 255));
    // Placed from the right edge inwards with gaps of 2: the buttons start 104, 210 and 308 before
    // the edge.
    barButton(dl, "##leave", ImVec2(kWidth - 104, 69), ImVec2(96, 26), "VERLASSEN");
    barButton(dl, "##save", ImVec2(kWidth - 210, 69), ImVec2(104, 26), "SPEICHERN");
    barButton(dl, "##prev", ImVec2(kWidth - 308, 69), ImVec2(96, 26), "VORSCHAU");
    ImGui::SetCursorScreenPos(ImVec2(0, mapTop));
    ImGui::InvisibleButton("##map", ImVec2(kWidth, panelTop - mapTop));

    // The panel.
    const float T = panelTop, B = kHeight, L = kWidth * 0.18f, M = kWidth * 0.27f, R = kWidth - L - M;
    gradient(dl, ImVec2(0, T), ImVec2(kWidth, B), IM_COL32(0x1F, 0x14, 0x10, 255), IM_COL32(0x12, 0x0A, 0x08, 255));
    dl->AddRectFilled(ImVec2(0, T), ImVec2(kWidth, T + 3), IM_COL32(0x6B, 0x5C, 0x48, 255));
    // The columns are 18, 27 and 55 percent of the width, so the dividers stand at x 345.6 and
    // 864.
    dl->AddLine(ImVec2(L, T + 3), ImVec2(L, B), IM_COL32(0x4A, 0x3F, 0x32, 255), 2.0f);
    dl->AddLine(ImVec2(L + M, T + 3), ImVec2(L + M, B), IM_COL32(0x4A, 0x3F, 0x32, 255), 2.0f);
    const ImU32 gold = IM_COL32(0xF0, 0xD8, 0x78, 255), beige = IM_COL32(0xDC, 0xC8, 0x9B, 255), hint = IM_COL32(0xAA, 0x88, 0x66, 255);
    {
        const float x = 8, X = L - 16;
        text(dl, 10, ImVec2(x, T + 8), gold, "EDITOR");
        dl->AddLine(ImVec2(x, T + 22), ImVec2(x + X, T + 22), IM_COL32(0x6B, 0x5C, 0x48, 255));
        fieldStyle(true);
        ImGui::SetCursorScreenPos(ImVec2(x, T + 28));
        ImGui::SetNextItemWidth(X);
        ImGui::InputTextWithHint("##name", "Name der Arena...", &name);
        popFieldStyle();
        text(dl, 10, ImVec2(x, T + 54), beige, "Passwort");
        fieldStyle(true);
        ImGui::SetCursorScreenPos(ImVec2(x, T + 68));
        ImGui::SetNextItemWidth(X);
        ImGui::InputTextWithHint("##pw", "Leer = öffentliche Arena", &password);
        popFieldStyle();
        const char* hints[] = {"Wähle zuerst den Hintergrund.", "Platziere Deko-Elemente per Klick.", "Drehen mit Q und E.",
                               "Rechtsklick auf ein Objekt zum Löschen.", "Deko kann überall platziert werden."};
        float y = T + 96;
        for (const char* t : hints) {
            text(dl, 9, ImVec2(x, y), hint, t);
            y += 12;
        }
        // From here on the column is placed from the bottom edge upwards, while the parts above
        // hang from the panel's top.
        text(dl, 10, ImVec2(x, B - 76), beige, "Wettereffekt");
        fieldStyle(false);
        ImGui::SetCursorScreenPos(ImVec2(x, B - 62));
        ImGui::SetNextItemWidth(X);
        if (ImGui::BeginCombo("##weather", "")) ImGui::EndCombo();
        // The combo has an empty preview, so its text is painted separately. It has to come after
        // the combo, whose own background would otherwise cover it.
        text(dl, 10, ImVec2(x + 4, B - 59), beige, "Regen");
        popFieldStyle();
        gradient(dl, ImVec2(x, B - 32), ImVec2(x + X, B - 8), IM_COL32(0xC8, 0xC0, 0xB8, 255), IM_COL32(0x8A, 0x82, 0x78, 255));
        dl->AddRect(ImVec2(x, B - 32), ImVec2(x + X, B - 8), IM_COL32(0x4A, 0x45, 0x40, 255));
        centred(dl, 10, ImVec2(x, B - 32), ImVec2(x + X, B - 8), IM_COL32(0x1A, 0x18, 0x15, 255), "RESET");
        ImGui::SetCursorScreenPos(ImVec2(x, B - 32));
        ImGui::InvisibleButton("##reset", ImVec2(X, 24));
    }
    {
        const float x = L + 8, w = M - 16;
        text(dl, 10, ImVec2(x, T + 8), gold, "HINTERGRÜNDE (2)");
        fieldStyle(false);
        ImGui::SetCursorScreenPos(ImVec2(x, T + 24));
        ImGui::SetNextItemWidth(w);
        ImGui::InputTextWithHint("##texf", "Textur suchen…", &filterA);
        popFieldStyle();
        ImGui::SetCursorScreenPos(ImVec2(x, T + 50));
        // The child's background colour has to be pushed before BeginChild and popped after
        // EndChild, which must be called whatever BeginChild returns.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.08f, 0.04f, 0.02f, 1.0f));
        ImGui::BeginChild("##texgrid", ImVec2(w, B - 22 - T - 50), false);
        // The child window has its own draw list, clipped to its area. Using dl here would paint
        // outside that clipping.
        ImDrawList* cl = ImGui::GetWindowDrawList();
        const ImVec2 base = ImGui::GetWindowPos();
        // The row is divided in four, though only three cells are filled: the plain "Kein" one and
        // two with the floor picture.
        const float cellW = ImGui::GetContentRegionAvail().x * 0.25f;
        for (int k = 0; k < 3; ++k) {
            const ImVec2 p(base.x + static_cast<float>(k) * cellW, base.y), q(p.x + cellW - 4, p.y + 44);
            ImGui::PushID(k);
            ImGui::SetCursorScreenPos(p);
            ImGui::InvisibleButton("##tex", ImVec2(cellW - 4, 44));
            ImGui::PopID();
            if (k == 0) cl->AddRectFilled(p, q, IM_COL32(0x11, 0x11, 0x11, 255));
            else cl->AddImage(b.floorThumb, p, q);
            cl->AddRectFilled(ImVec2(p.x, q.y - 12), q, IM_COL32(0, 0, 0, 160));
            cl->AddRect(p, q, IM_COL32(0x5E, 0x3B, 0x15, 255));
            centred(cl, 8, ImVec2(p.x, q.y - 12), q, IM_COL32_WHITE, k == 0 ? "Kein" : "sand");
        }
        ImGui::SetCursorPos(ImVec2(0, 0));
        // The cells were placed by hand, so an item from the content's top marks its height: 44
        // for the cell and 4 for the gap.
        ImGui::Dummy(ImVec2(1, 48));
        ImGui::EndChild();
        ImGui::PopStyleColor();
        text(dl, 9, ImVec2(x, B - 20), hint, "Klicke auf einen Hintergrund, um ihn zu übernehmen.");
    }
    {
        const float x = L + M + 8, Q = R - 16;
        float y = T + 8;
        text(dl, 10, ImVec2(x, y), gold, "DEKO-ELEMENTE (60)");
        // Counts all placed objects, not just those drawn after the stride. The text is measured
        // below so that it ends at the column's right edge whatever the number of digits.
        const std::string counter = "Objekte: " + std::to_string(b.matrices.size()) + " / 32";
        const float cw = ImGui::GetFont()->CalcTextSizeA(10, 1e9f, 0, counter.c_str()).x;
        text(dl, 10, ImVec2(x + Q - cw, y), IM_COL32(0xFF, 0xD7, 0x00, 255), counter);
        y += 18;
        text(dl, 10, ImVec2(x, y + 3), beige, "Skalierung (vor Platzieren):");
        fieldStyle(false);
        ImGui::SetCursorScreenPos(ImVec2(x + 168, y));
        ImGui::SetNextItemWidth(70);
        ImGui::InputText("##placescale", &scaleText);
        popFieldStyle();
        y += 26;
        fieldStyle(false);
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        ImGui::SetNextItemWidth(Q);
        ImGui::InputTextWithHint("##decof", "Modell suchen…", &filterB);
        popFieldStyle();
        y += 24;
        text(dl, 9, ImVec2(x, y), hint, "Ordner: assets/modele/objekte — neue .glb/.fbx erscheinen automatisch.");
        y += 14;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.07f, 0.03f, 0.01f, 1.0f));
        ImGui::BeginChild("##decogrid", ImVec2(Q, B - 6 - y), false);
        ImDrawList* cl = ImGui::GetWindowDrawList();
        const float u = 74.0f;
        // At least one column, since the tile positions and the row count divide by this number.
        const int columns = std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().x / u));
        const ImVec2 base = ImGui::GetWindowPos();
        const float clipBottom = base.y + ImGui::GetWindowSize().y;
        for (int i = 0; i < 60; ++i) {
            const ImVec2 p(base.x + static_cast<float>(i % columns) * u, base.y + static_cast<float>(i / columns) * u);
            // The grid is 184 high, so rows at 0, 74 and 148 are drawn and the row at 222 is
            // skipped. Skipped tiles get no button either.
            if (p.y >= clipBottom) continue;
            const ImVec2 q(p.x + u - 4, p.y + u - 4);
            ImGui::PushID(i);
            ImGui::SetCursorScreenPos(p);
            ImGui::InvisibleButton("##dc", ImVec2(u - 4, u - 4));
            ImGui::PopID();
            cl->AddRectFilled(p, q, IM_COL32(0x2A, 0x15, 0x05, 255));
            // The picture is the largest square that fits beside the margins and above the name: a
            // 70 wide tile leaves 38 across and 50 down, so the side is 38.
            const float side = std::min(q.x - 16 - p.x - 16, q.y - 16 - p.y - 4);
            const float cx = (p.x + q.x) * 0.5f, cy = (p.y + 4 + q.y - 16) * 0.5f;
            cl->AddImage(b.icons[i % 4], ImVec2(cx - side / 2, cy - side / 2), ImVec2(cx + side / 2, cy + side / 2));
            cl->AddRect(p, q, IM_COL32(0x5E, 0x3B, 0x15, 255));
            centred(cl, 8, ImVec2(p.x, q.y - 14), q, IM_COL32(0xC8, 0xB8, 0x9A, 255), b.tileNames[static_cast<size_t>(i)]);
        }
        // Rounded up so that a part-filled last row counts: 13 columns would give 72 / 13 = 5
        // rows. The dummy item below then gives the child its full scroll height, skipped tiles
        // included.
        const int rows = (60 + columns - 1) / columns;
        ImGui::SetCursorPos(ImVec2(0, 0));
        ImGui::Dummy(ImVec2(1, static_cast<float>(rows) * u));
        ImGui::EndChild();
        ImGui::PopStyleColor();
    }
    // The pan buttons in a window of their own.
    ImGui::SetNextWindowPos(ImVec2(kWidth - 148, kHeight - 148));
    // Three steps of the button grid need 2 * 46 + 40 = 132 in each direction.
    ImGui::SetNextWindowSize(ImVec2(132, 132));
    ImGui::Begin("##pan", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* pl = ImGui::GetWindowDrawList();
    // Column and row of each button in a 3 by 3 grid, forming a cross. The order has to match
    // arrows: the third pair (2, 1) is the right arrow, at x 1864 and y 978.
    const int cells[4][2] = {{1, 0}, {0, 1}, {2, 1}, {1, 2}};
    const char* arrows[] = {"↑", "←", "→", "↓"};
    for (int k = 0; k < 4; ++k) {
        const ImVec2 p(kWidth - 148 + static_cast<float>(cells[k][0]) * 46, kHeight - 148 + static_cast<float>(cells[k][1]) * 46),
            q(p.x + 40, p.y + 40);
        ImGui::PushID(k);
        ImGui::SetCursorScreenPos(p);
        ImGui::InvisibleButton("##pan", ImVec2(40, 40));
        ImGui::PopID();
        pl->AddRectFilled(p, q, IM_COL32(0x1A, 0x0B, 0x05, 255), 6.0f);
        pl->AddRect(p, q, IM_COL32(0x5E, 0x3B, 0x15, 255), 6.0f);
        centred(pl, 16, p, q, IM_COL32(0xDC, 0xC8, 0x9B, 255), arrows[k]);
    }
    // Closes only the pan window; "##stage" is current again and is closed by endFrame.
    ImGui::End();
}

void BM_BareEditorFrame(benchmark::State& state) {
    // The page's set-up loads the models and pictures the bare frame reuses.
    EditorSetUp setUp(1);
    if (!setUp.ok) {
        state.SkipWithError("no OpenGL window, or the models or pictures did not load");
        return;
    }
    BareScene b;
    for (int k = 0; k < 4; ++k) b.models[k] = setUp.page->cachedModel(kModels[k]).model;
    // The page itself holds just one object. The number under test exists only as the matrices
    // built here, before the timed loop.
    const json objects = arenaObjects(static_cast<int>(state.range(0)));
    for (size_t i = 0; i < objects.size(); ++i) {
        const json& o = objects[i];
        // The same i % 4 that arenaObjects uses to pick the file, so the model matches without
        // comparing names.
        const int k = static_cast<int>(i % 4);
        const float s = o["scale"].get<float>();
        // The product applies from right to left: scale first, then the turn about the vertical
        // axis in radians, then the move. The height offset is asked for at the object's scale, as
        // it depends on both model and scale.
        glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(o["x"].get<float>(), setUp.page->cachedYOffset(kModels[k], s), o["z"].get<float>()));
        m = glm::rotate(m, o["rotation"].get<float>(), glm::vec3(0.0f, 1.0f, 0.0f));
        b.matrices.push_back(glm::scale(m, glm::vec3(s)));
        b.modelOf.push_back(k);
        b.ground.emplace_back(o["x"].get<float>(), o["z"].get<float>());
    }
    b.floorPath = assetPath(kFloor);
    // Texture ids are fetched once before the loop, so the bare frame pays for no lookup by path.
    for (int k = 0; k < 4; ++k) b.icons[k] = loadTexture(assetPath(kIcons[k])).id;
    b.floorThumb = loadTexture(b.floorPath).id;
    for (int i = 0; i < 60; ++i) b.tileNames.push_back("Objekt " + std::to_string(i));
    std::string name = "Sandgrube", password, scaleText = "5", filterA, filterB;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        beginFrame();
        bareFrame(b, name, password, scaleText, filterA, filterB);
        state.SetIterationTime(endFrame(start));
    }
}
// Fixed iteration counts: the timed CPU part is a small share of a frame's
// wall time under llvmpipe, so counting up to a minimum time would take minutes.
BENCHMARK(BM_BareEditorFrame)->Arg(32)->Iterations(30)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
// Sizes, iterations and repetitions are the same as for BM_EditorFrame. They have to change
// together, as the target compares the two at 500 objects.
BENCHMARK(BM_BareEditorFrame)->Arg(500)->Iterations(30)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareEditorFrame)->Arg(10000)->Iterations(3)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareEditorFrame)->Arg(100000)->Iterations(3)->UseManualTime()->Repetitions(3)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

}  // namespace
