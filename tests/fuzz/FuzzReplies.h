#pragma once
// What the reply fuzz targets share.
//
// An input is a selector byte naming the screen or page under test, then the
// replies it gets, separated by lines of "---". Each reply opens with a letter
// naming the request it answers (the target lists them); a capital letter
// answers with HTTP 500 instead of 200. A newline right after the letter is
// skipped, so a seed reads as
//
//   c
//   ---
//   d
//   {"ok":true, ...}
//
// The client runs headless and never initialises Http: a request the code
// under test starts fails at once in its worker ("HTTP-Client nicht
// initialisiert") and nothing leaves the process. After each frame such a
// request is held (hold): it stays out, as if the server were slow, until a
// reply of the input answers it. Nothing then depends on the timing of a
// thread, and a crash replays from its input alone.

#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/LoaderScreen.h"
#include "config/ClientConfig.h"
#include "frontend/Requests.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/support/FakeTextures.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fuzz_replies {

struct Reply {
    char kind = 0;  // lower case
    int32_t status = 200;
    std::string body;
};

// The replies after the selector byte, in order; pieces without a letter are dropped.
inline std::vector<Reply> splitReplies(std::string_view rest) {
    static constexpr std::string_view kSeparator = "\n---\n";
    std::vector<Reply> replies;
    while (true) {
        const std::size_t end = rest.find(kSeparator);
        std::string_view piece = rest.substr(0, end);
        if (!piece.empty() && piece.front() != '\n') {
            Reply reply;
            const char letter = piece.front();
            reply.kind = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
            reply.status = letter >= 'A' && letter <= 'Z' ? 500 : 200;
            piece.remove_prefix(1);
            if (!piece.empty() && piece.front() == '\n') piece.remove_prefix(1);
            reply.body = std::string(piece);
            replies.push_back(std::move(reply));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + kSeparator.size());
    }
    return replies;
}

// The index of letter in letters; any other byte picks one by its value, so
// that every mutation still names something.
inline std::size_t pick(char letter, std::string_view letters) {
    const std::size_t at = letters.find(letter);
    return at != std::string_view::npos ? at : static_cast<unsigned char>(letter) % letters.size();
}

inline std::future<HttpResponse> readyReply(const Reply& reply) {
    std::promise<HttpResponse> promise;
    promise.set_value(HttpResponse{reply.status, reply.body, "", "application/json"});
    return promise.get_future();
}

// The request in the slot has come back with this reply; false when none was out.
inline bool answer(RequestSlot& slot, const Reply& reply) {
    if (!slot) return false;
    slot = readyReply(reply);
    return true;
}

// A request that has not come back. Deferred, so that hold tells it from the
// others, and so that whoever waits for it (a page going away) is not kept.
inline std::future<HttpResponse> heldRequest() {
    return std::async(std::launch::deferred, [] { return HttpResponse{0, "", "nicht beantwortet", ""}; });
}

// A request the code under test sent itself stays out until a reply of the
// input answers it: the failure Http gives it at once (it is never started)
// becomes a request that has not come back. A reply of the input not taken
// yet stays as it is.
inline void hold(std::future<HttpResponse>& request) {
    if (!request.valid() || request.wait_for(std::chrono::seconds(0)) == std::future_status::deferred) return;
    HttpResponse response = request.get();
    if (response.error.empty()) {
        std::promise<HttpResponse> same;
        same.set_value(std::move(response));
        request = same.get_future();
    } else {
        request = heldRequest();
    }
}

inline void hold(RequestSlot& slot) {
    if (slot) hold(*slot);
}
// A logged-in client without a window: an App whose asset root is an empty
// folder (so every picture and model is missing at once), a Dear ImGui context
// with the kit's fonts, textures without a GPU, and no browser: PATH holds no
// opener, so a link the server names is refused instead of opened.
inline App& headlessApp() {
    static App* application = [] {
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "vlm-fuzz-replies";
        std::filesystem::create_directories(home / "public");
        setenv("PATH", (home / "no-programs").c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1920.0f, 1080.0f);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        setTextureBackend(&testing_support::fakeTextureBackend);

        ClientConfig config;
        config.api_base = "http://127.0.0.1:9/public/api/";
        config.web_base = "http://127.0.0.1:9/public/";
        config.arena_ws_url = "";  // no link: the arena's connect fails at once
        config.public_root = (home / "public").string();
        config.launcherSettingsPath = (home / "launcher_settings.json").string();
        auto* made = new App(config);
        made->session.loggedIn = true;
        made->session.user_id = 7;
        made->session.username = "marcus";
        made->session.player_name = "Marcus";
        made->session.character_id = 9001;
        made->session.level = 7;
        made->session.arena_id = 3;
        setUiApp(*made);
        rebuildUiFonts(1.0f, made->config);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        return made;
    }();
    return *application;
}

// The client as headlessApp made it, whatever the input before changed (the
// session, the settings, a screen asked for, the kit's scale, skin and language),
// so that each input runs alike on its own.
inline App& freshApp() {
    App& app = headlessApp();
    static const ClientConfig config = app.config;
    static const SessionState session = app.session;
    app.config = config;
    app.session = session;
    app.requestedScreen = app.currentScreen;
    app.pendingArena.reset();
    app.pendingLoader.reset();
    app.logoutReply.reset();
    app.resetSession = false;
    setContentScale(1.0f);
    setDarkSkin(false);
    setLanguage(config.language);
    return app;
}

inline std::size_t threadCount() {
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// The end of an input: the workers of the requests it started are joined, and
// the pictures it had made on detached workers (captchas) are waited for, so
// that nothing it started still runs while the fuzzer looks for leaks. Threads
// that outlive every input are learnt as the usual count.
inline void finishInput() {
    Http::shutdown();
    static std::size_t usual = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::size_t now = threadCount();
    while (now > usual && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = threadCount();
    }
    usual = std::max(usual, now);
}

// One frame of dt seconds on Dear ImGui's clock.
template <class Draw>
void frame(Draw&& draw, float dt = 0.1f) {
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
}

// The frame time a pause asks for: the body's seconds, 1 when they are no
// number from 0.01 to 60.
inline float pauseSeconds(const std::string& body) {
    const double seconds = std::strtod(body.c_str(), nullptr);
    return static_cast<float>(seconds >= 0.01 && seconds <= 60.0 ? seconds : 1.0);
}

// A click where the body's first two numbers point ("x y"), pressed in one
// frame and released in the next, afterFrame run after each: the fuzzer finds
// the buttons by coverage.
template <class Draw, class AfterFrame>
void click(const std::string& body, Draw&& draw, AfterFrame&& afterFrame) {
    char* end = nullptr;
    const float x = std::strtof(body.c_str(), &end);
    const float y = std::strtof(end, nullptr);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(std::clamp(x, -100.0f, 2100.0f), std::clamp(y, -100.0f, 1200.0f));
    io.MouseDown[0] = true;
    frame(draw);
    afterFrame();
    io.MouseDown[0] = false;
    frame(draw);
    afterFrame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

}  // namespace fuzz_replies
