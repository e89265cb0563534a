#pragma once
// A camp page against the stand-in back end (with its camp routes), drawn
// headless at 1920x1080 into a window of its own, with the gladiator strip to
// the page's right; the ImGui clock moves only by the frames' delta times.

#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "services/Http.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DrawnText.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/StandInBackEnd.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <imgui_internal.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace camp_test {

constexpr auto kGiveUpAfter = std::chrono::seconds(30);
constexpr const char* kDataPath = "/public/api/arena_client_lager.php";
constexpr const char* kExtraPath = "/public/api/client/lager_extra.php";
constexpr const char* kActionPath = "/public/index.php";
// Where the page is drawn, and how wide; the stage corner the strip hangs from.
constexpr float kLeft = 20.0f, kTop = 10.0f, kWidth = 1200.0f;
constexpr float kStripLeft = 1300.0f, kStripTop = 0.0f;

inline standin::Reply jsonReply(const std::string& body, int status = 200) {
    standin::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

class CampHarness {
public:
    CampHarness() : ui(ImVec2(1920.0f, 1080.0f)), backEnd(VLM_STANDIN_FIXTURES) {
        started = backEnd.start();
        desk = standin::addCampRoutes(backEnd);
        Http::init();
        setContentScale(1.0f);
        setDarkSkin(false);
        app = std::make_unique<App>(config());
        camp = std::make_unique<CampPage>(*app, [this] { ++arenaCalls; }, [this](const std::string& t) { targets.push_back(t); });
    }
    ~CampHarness() {
        camp.reset();
        app.reset();
        Http::shutdown();
        setDarkSkin(false);
    }
    CampHarness(const CampHarness&) = delete;
    CampHarness& operator=(const CampHarness&) = delete;

    ClientConfig config() const { return testing_support::standInConfig(backEnd); }

    void drawPage() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##camp-test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
        pageHeight = camp->draw(ImVec2(kLeft, kTop), kWidth);
        camp->drawGladiatorStrip(ImVec2(kStripLeft, kStripTop));
        ImGui::End();
    }
    std::function<void()> drawer() {
        return [this] { drawPage(); };
    }

    void frame(float dt = 1.0f / 60.0f) { ui.frame(drawer(), dt); }

    // Frames of dt until done holds; false when the time ran out. Tests that
    // time the page on the ImGui clock wait with kInstant frames, which move it
    // by next to nothing however long the back end takes.
    static constexpr float kInstant = 1e-5f;
    bool frameUntil(const std::function<bool()>& done, float dt = 1.0f / 60.0f) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
            frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Both records in and nothing of them in flight.
    bool loadAll(float dt = 1.0f / 60.0f) {
        return frameUntil([&] { return camp->dataLoaded && !camp->dataRequest && !camp->extraRequest; }, dt);
    }
    bool actionDone(float dt = 1.0f / 60.0f) {
        return frameUntil([&] { return !camp->actionRequest && !camp->dataRequest && !camp->extraRequest; }, dt);
    }

    std::vector<standin::Request> requestsTo(const std::string& path) const {
        std::vector<standin::Request> out;
        for (const standin::Request& r : backEnd.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    // Each of these frames moves the clock by dt.
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }

    void hover(ImVec2 at) { ImGui::GetIO().MousePos = at; }
    void click(ImVec2 at) { ui.click(at, drawer()); }
    void doubleClick(ImVec2 at) {
        click(at);
        click(at);
    }

    // The texts of a fresh frame drawn with the mouse away.
    std::vector<testing_support::DrawnText> texts() {
        hover(ImVec2(-1e6f, -1e6f));
        frame();
        return testing_support::drawnTexts();
    }

    // The (modal) window of that name was drawn and shown in the last frame.
    static bool shown(const char* window) {
        const ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w != nullptr && w->Active && !w->Hidden;
    }
    // A few frames with the mouse away, for a modal to open and size itself.
    bool settle(const char* window) {
        hover(ImVec2(-1e6f, -1e6f));
        for (int i = 0; i < 4; ++i) frame();
        return shown(window);
    }
    // Clicks the centre of the nth run reading text in a fresh frame; false when there is none.
    bool clickText(const std::string& text, std::size_t nth = 0) {
        const std::vector<testing_support::DrawnText> runs = texts();
        for (const testing_support::DrawnText& run : runs) {
            if (run.text != text) continue;
            if (nth-- > 0) continue;
            click(run.centre());
            return true;
        }
        return false;
    }
    // The first run of a fresh frame that begins with prefix; "" when none.
    std::string textStartingWith(const std::string& prefix) {
        for (const testing_support::DrawnText& run : texts())
            if (run.text.rfind(prefix, 0) == 0) return run.text;
        return "";
    }

    testing_support::HeadlessImGui ui;
    standin::Server backEnd;
    bool started = false;
    std::shared_ptr<standin::CampDesk> desk;
    std::unique_ptr<App> app;
    std::unique_ptr<CampPage> camp;
    int arenaCalls = 0;
    std::vector<std::string> targets;
    float pageHeight = 0.0f;
};

// A reply of the stand-in's fixture tree (below public/api/), for a test to change.
inline nlohmann::json fixture(const std::string& relative) {
    std::ifstream in(std::string(VLM_STANDIN_FIXTURES) + "/public/api/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
}

// The bodies of the camp actions posted so far, in order.
inline std::vector<std::string> postedBodies(const CampHarness& h) {
    std::vector<std::string> out;
    for (const standin::Request& r : h.requestsTo(kActionPath)) out.push_back(r.body);
    return out;
}

}  // namespace camp_test
