// The scene demo's lit scene upscaled as the arena does it, with each variant
// of the fake framework beside it (or none): the upscaled picture inside the
// fake's magenta frame, or the plain picture and the status saying why.
//
// On lavapipe a device's first frame builds the scene's pipelines (seconds of
// LLVM per pipeline, more in the upscaler's input pass) and a frame of the
// 1280x720 demo takes about a quarter of a second: the plain picture for
// comparison is drawn in a run the test makes anyway, with the mode off.
#include "gfx/SceneImpl.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "tests/gfx/SceneDemo.h"
#include "tests/gfx/SceneTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"
#include "vulkan/VksTesting.h"

#include "platform/DynamicLibrary.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace dlss_demo_test {

using testing_support::Capture;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::VkWindow;

uint64_t createUiTex(const uint8_t* rgba, int width, int height, ImTextureID* id) {
    vkr::UiTex* tex = vkr::createUiTexture(rgba, width, height);
    if (!tex) return 0;
    if (id) *id = vkr::uiTextureId(tex);
    return reinterpret_cast<uintptr_t>(tex);
}
void destroyUiTex(uint64_t handle) { vkr::destroyUiTexture(reinterpret_cast<vkr::UiTex*>(static_cast<uintptr_t>(handle))); }
const TextureBackend kUiTextures{createUiTex, destroyUiTex};

// Mean colour of a square patch.
struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean patchMean(const Capture& c, int x0, int y0, int side) {
    Mean m;
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) {
            const uint32_t p = c.rgb(x, y);
            m.r += (p >> 16) & 0xFF;
            m.g += (p >> 8) & 0xFF;
            m.b += p & 0xFF;
        }
    const double n = static_cast<double>(side) * side;
    return {m.r / n, m.g / n, m.b / n};
}

// What the renderer holds: device memory and the scene's descriptor sets. A
// frame that keeps any of it would run out in a long enough run.
struct Held {
    uint64_t allocations = 0, blocks = 0, sets = 0;
    bool operator==(const Held&) const = default;
};
Held held() {
    const vkr::MemoryStats memory = vkr::testing::memoryStats();
    const gfx::vks::testing::Counters sets = gfx::vks::testing::counters();
    return {memory.allocations, memory.blocks, sets.setsAllocated - sets.setsFreed};
}
std::ostream& operator<<(std::ostream& out, const Held& h) {
    return out << h.allocations << " allocations in " << h.blocks << " blocks, " << h.sets << " sets";
}

int countLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
}

// The demo in a 1280x720 window with the framework found in dir.
class DemoRun {
public:
    DemoRun(const std::string& dir, const std::string& mode) {
        dlss::init(dir);
        VkWindow::Options options;
        options.width = 1280;
        options.height = 720;
        options.msaaDisabled = true;
        window_ = std::make_unique<VkWindow>(options);
        if (!window_->ok()) return;
        dlss::attachVulkan();
        setTextureBackend(&kUiTextures);
        assets::configure(scene_test::publicRoot(), "", scene_test::publicRoot());
        demo_ = std::make_unique<demo::SceneDemo>(scene_test::publicRoot());
        demo_->dlssMode = mode;
    }
    ~DemoRun() {
        if (demo_) {
            vkr::waitIdle();
            for (gfx::Scene* s : {&demo_->lit, &demo_->blobs}) {
                s->impl().models.clear();
                s->impl().renderModels.clear();
            }
            demo_.reset();
            gfx::shutdown();
            clearTextureCache();
        }
        // The framework goes before the renderer, as in the client.
        dlss::shutdown();
        setTextureBackend(nullptr);
        window_.reset();
        assets::configure("", "", "");
    }
    bool ok() const { return window_ && window_->ok(); }
    VkWindow& window() { return *window_; }
    demo::SceneDemo& demo() { return *demo_; }

    void frame() {
        window_->frame([&] { demo_->draw(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize, 1.0); });
    }
    // Frames until everything arrived, then one whose capture shows its own marker.
    Capture settledPicture() {
        EXPECT_TRUE(scene_test::waitFor([&] { return demo_->settled(); }, [&] { frame(); }));
        ++marker_;
        const uint32_t rgb = 0x170000u | static_cast<uint32_t>(marker_ % 200 + 20) << 8 | 201u;
        const ImU32 colour = IM_COL32(23, marker_ % 200 + 20, 201, 255);
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        const Capture c = window_->drawUntil(
            [&] {
                demo_->draw(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize, 1.0);
                ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(size.x - 3, size.y - 3), size, colour);
            },
            [&](const Capture& shot) {
                return !shot.empty() && shot.rgb(shot.width - 2, shot.height - 2) == rgb;
            });
        EXPECT_EQ(c.rgb(c.width - 2, c.height - 2), rgb) << "the frame never showed";
        return c;
    }

private:
    std::unique_ptr<VkWindow> window_;
    std::unique_ptr<demo::SceneDemo> demo_;
    int marker_ = 0;
};

class DlssDemo : public testing_support::ValidatedVulkanTest {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        dlss::shutdown();
    }
    void TearDown() override {
        dlss::shutdown();
        ValidatedVulkanTest::TearDown();
    }
    // A folder holding the variant's library (none for "missing").
    std::string folder(const std::string& variant) {
        if (variant != "missing") {
            const std::string file = platform::nativeLibraryFileName("sl.interposer");
            std::filesystem::copy_file(std::string(VLM_FAKE_DLSS_DIR) + "/" + variant + "/" + file, dir_.path() / file);
        }
        return dir_.path().string();
    }
    int setOptionsCalls() const {
        std::ifstream in(dir_.path() / "logs" / "fake_sl_calls.jsonl");
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find("\"call\":\"slDLSSSetOptions\"") != std::string::npos;
        return n;
    }
    TempDir dir_;
};

// The lit scene drawn the plain way in this run (the mode off for a picture), for comparison.
Capture plainPicture(DemoRun& run) {
    const std::string mode = run.demo().dlssMode;
    run.demo().dlssMode = "off";
    const Capture plain = run.settledPicture();
    run.demo().dlssMode = mode;
    return plain;
}

TEST_F(DlssDemo, WithoutAWorkingUpscalerThePlainPictureStaysAndTheStatusSaysWhy) {
    struct Case {
        const char* variant;
        std::string status;
        int evaluateWarnings;
    };
    // Without the library first: its run with the mode off draws the plain picture.
    const Case cases[] = {
        {"missing", "DLSS: sl.interposer.dll fehlt (neben der EXE)", 0},
        {"fail-evaluate", "DLSS: aktiv Quality  571x480 → 857x720", 3},
        {"refuse", "DLSS: Feature nicht unterstützt", 0},
    };
    Capture plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        TempDir dir;
        if (std::string(c.variant) != "missing") {
            const std::string file = platform::nativeLibraryFileName("sl.interposer");
            std::filesystem::copy_file(std::string(VLM_FAKE_DLSS_DIR) + "/" + c.variant + "/" + file, dir.path() / file);
        }
        LogCapture log;
        Capture shot;
        {
            DemoRun run(dir.path().string(), "quality");
            ASSERT_TRUE(run.ok()) << run.window().error();
            if (plain.empty()) plain = plainPicture(run);
            ASSERT_FALSE(plain.empty());
            shot = run.settledPicture();
            EXPECT_FALSE(run.demo().litUpscaled);
            if (c.evaluateWarnings > 0) {
                // Every frame fails again; only the start of the run is logged.
                EXPECT_TRUE(scene_test::waitFor(
                    [&] { return countLines(log, "DLSS evaluate:") >= c.evaluateWarnings; }, [&] { run.frame(); }));
                for (uint32_t i = 0; i < 2 * vkr::kFramesInFlight; ++i) run.frame();
            }
            EXPECT_EQ(std::string(dlss::statusText()), c.status);
        }
        testing_support::saveScreenshot(std::string("dlss_demo_") + c.variant, shot.rgba, shot.width, shot.height);
        EXPECT_EQ(countLines(log, "WARN  DLSS evaluate: Integration ungültig"), c.evaluateWarnings) << log.all();
        // The lit scene is drawn the plain way: same pixels as without the framework.
        for (const auto& [x, y] : {std::pair{675, 625}, std::pair{160, 420}, std::pair{430, 380}, std::pair{4, 360}}) {
            EXPECT_TRUE(testing_support::near(shot.rgb(x, y), plain.rgb(x, y)))
                << x << "," << y << ": " << std::hex << shot.rgb(x, y) << " vs " << plain.rgb(x, y);
        }
    }
}

TEST_F(DlssDemo, TheUpscaledSceneShowsInsideTheMagentaFrameAndFollowsAResize) {
    const std::string dir = folder("ok");
    DemoRun run(dir, "quality");
    ASSERT_TRUE(run.ok()) << run.window().error();
    const Capture plain = plainPicture(run);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(setOptionsCalls(), 0) << "the mode off asks nothing of the framework";
    const Capture shot = run.settledPicture();
    testing_support::saveScreenshot("dlss_demo_ok", shot.rgba, shot.width, shot.height);
    EXPECT_TRUE(run.demo().litUpscaled);
    EXPECT_EQ(std::string(dlss::statusText()), "DLSS: aktiv Quality  571x480 → 857x720");
    // The lit scene fills 857x720 at the left: the frame runs along its edges.
    for (const auto& [x, y] : {std::pair{4, 360}, std::pair{428, 4}, std::pair{852, 360}, std::pair{428, 715}}) {
        EXPECT_TRUE(testing_support::near(shot.rgb(x, y), 0xFF00FF)) << x << "," << y << ": " << std::hex << shot.rgb(x, y);
    }
    // Inside, a floor patch matches the plain picture on average.
    const Mean up = patchMean(shot, 650, 600, 40), flat = patchMean(plain, 650, 600, 40);
    EXPECT_NEAR(up.r, flat.r, 2.0);
    EXPECT_NEAR(up.g, flat.g, 2.0);
    EXPECT_NEAR(up.b, flat.b, 2.0);
    EXPECT_EQ(setOptionsCalls(), 1);

    // A smaller window: the targets are made again once.
    glfwSetWindowSize(run.window().window(), 1024, 640);
    const std::string resized = "DLSS: aktiv Quality  457x427 → 686x640";
    EXPECT_TRUE(scene_test::waitFor([&] { return std::string(dlss::statusText()) == resized; }, [&] { run.frame(); }))
        << dlss::statusText();
    for (int i = 0; i < 5; ++i) run.frame();
    EXPECT_EQ(setOptionsCalls(), 2);

    // A long run stays silent (the fixture checks the validation layer) and
    // upscaled: each frame slot used over and over holds no more than before.
    const Held before = held();
    for (uint32_t i = 0; i < 8 * vkr::kFramesInFlight; ++i) run.frame();
    EXPECT_EQ(held(), before);
    EXPECT_TRUE(run.demo().litUpscaled);
    EXPECT_EQ(setOptionsCalls(), 2);
}

}  // namespace dlss_demo_test
