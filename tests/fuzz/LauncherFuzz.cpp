// Any bytes as what the launcher reads from the back end or from its disk:
//   n  the news reply, taken by pollNews and drawn in two headless frames of the
//      launcher's screen;
//   m  the patch manifest, read by the patch run (Patcher::readManifest) and
//      checked against a small install folder (Patcher::checkFiles);
//   i  the hash cache file data/patch_index.json, read and written back: what
//      is written reads back to the same text.
// The first byte picks one (another byte picks by its value), the rest is the
// text. No request leaves the process: Http is never started and the patch run
// never started either.
#include "launcher/LauncherScreen.h"
#include "launcher/LauncherWidgets.h"
#include "launcher/Patcher.h"
#include "services/TextureCache.h"
#include "tests/support/FakeTextures.h"

#include <imgui.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A launcher in a folder of its own, with two game files in its install folder
// (one of them hashed in the cache) for the check pass to compare.
LauncherState& launcher() {
    static LauncherState* state = [] {
        const fs::path dir = fs::temp_directory_path() / "vlm-fuzz-launcher";
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        std::ofstream(dir / "config" / "client_settings.json")
            << R"({"api_base":"http://127.0.0.1:9/public/api/","web_base":"http://127.0.0.1:9/public/"})";
        auto* made = new LauncherState(makeLauncherState(dir));
        fs::create_directories(made->installDir / "assets" / "data");
        std::ofstream(made->installDir / "assets" / "data" / "a.txt") << "alpha";
        std::ofstream(made->installDir / "assets" / "data" / "b.txt") << "beta";

        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1080.0f, 640.0f);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        setTextureBackend(&testing_support::fakeTextureBackend);
        loadLauncherFonts(1.0f);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        return made;
    }();
    return *state;
}

void frame(LauncherState& state) {
    static const LauncherWindowOps window{[] {}, [] {}, [] {},
                                          [](int& x, int& y) { x = y = 0; },
                                          [](double& x, double& y) { x = y = -1.0; },
                                          [](int, int) {}};
    ImGui::GetIO().DeltaTime = 0.1f;
    ImGui::NewFrame();
    pollNews(state);
    drawLauncherFrame(state, window);
    ImGui::Render();
}

void news(LauncherState& state, std::string body) {
    std::promise<HttpResponse> reply;
    reply.set_value(HttpResponse{200, std::move(body), "", "application/json"});
    state.newsRequest = reply.get_future();
    frame(state);
    frame(state);
}

void manifest(LauncherState& state, std::string body) {
    Patcher& patcher = *state.patcher;
    const std::optional<std::vector<ManifestEntry>> entries = patcher.readManifest(std::move(body));
    if (!entries) return;
    PatchIndex index = parsePatchIndex(R"({"assets/data/a.txt":[5,0,"2c1743a391305fbf367df8e4f069f9f9"]})");
    std::vector<const ManifestEntry*> toLoad;
    if (!patcher.checkFiles(*entries, index, toLoad)) std::abort();
    if (toLoad.size() > entries->size()) std::abort();
}

void hashCache(std::string_view text) {
    const std::string written = formatPatchIndex(parsePatchIndex(text));
    if (formatPatchIndex(parsePatchIndex(written)) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    LauncherState& state = launcher();
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] == 'n' ? 0 : data[0] == 'm' ? 1 : data[0] == 'i' ? 2 : data[0] % 3) {
    case 0:
        news(state, std::move(text));
        break;
    case 1:
        manifest(state, std::move(text));
        break;
    default:
        hashCache(text);
        break;
    }
    return 0;
}
