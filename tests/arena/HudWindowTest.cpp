// The arena's head-up display end to end in the client's real 1920x1080
// window against both stand-in programs: the App logs in, goes from the camp
// through the loading screen into arena 5, and then every gesture is made with
// the X server's pointer and keyboard (XTest) as a player's mouse and keys
// would make it. What reached the servers is read from the two programs' logs.
#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "services/Http.h"
// Before the pointer's headers: Xlib's macros clash with the screens' headers.
#include "tests/support/WayIntoArena.h"
#include "tests/arena/StandInPrograms.h"
#include "tests/pages/PageWindow.h"
#include "tests/pages/PointerWalk.h"
#include "tests/pages/XKeyboard.h"
#include "tests/support/PageHarness.h"
#include "ui/UiKit.h"
#include "tests/support/LogIn.h"
#include "tests/support/TempDir.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hud_window_test {

using arena_programs::countWith;
using arena_programs::linesWith;
using page_window::Gesture;
using page_window::PointerOp;
using page_window::WalkRow;
using page_window::XKeyboard;
using page_window::XPointer;
using testing_support::RecordedText;

// Under the test's CTest limit (900 s, see CMakeLists.txt), so that a slow machine gets
// this test's own message: each of its rows waits for a few frames of the whole
// arena, which take seconds each on a loaded machine with a software renderer.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::seconds kGiveUpAfter{840};
#else
constexpr std::chrono::seconds kGiveUpAfter{560};
#endif
// Rows whose last frame is kept as a picture (with VLM_SCREENSHOT_DIR set).
const std::map<size_t, std::string> kPictured = {{5, "arena_hud_walk_blocked"},
                                                 {6, "arena_hud_walk_users"},
                                                 {8, "arena_hud_walk_vendor_bought"},
                                                 {10, "arena_hud_walk_alloy"},
                                                 {13, "arena_hud_walk_settings_medium"}};

// The back end answers a purchase only this late: the second click of a
// double click surely comes while the first one's booking is out.
constexpr int kSlowBuyMillis = 12000;

// A program's log read as it grows: each look reads only what was added since
// the last one and keeps the whole lines holding one of the pieces. The arena
// server's log gains a line with every state the client sends.
class LogTail {
public:
    LogTail(std::string path, std::vector<std::string> pieces) : path_(std::move(path)), pieces_(std::move(pieces)) {}

    void poll(std::vector<std::string>& into) {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        in.seekg(offset_);
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += static_cast<std::streamoff>(added.size());
        partial_ += added;
        std::size_t begin = 0;
        for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', begin)) {
            const std::string line = partial_.substr(begin, end - begin);
            for (const std::string& piece : pieces_)
                if (line.find(piece) != std::string::npos) {
                    into.push_back(line);
                    break;
                }
            begin = end + 1;
        }
        partial_.erase(0, begin);
    }

private:
    std::string path_;
    std::vector<std::string> pieces_;
    std::streamoff offset_ = 0;
    std::string partial_;  // a line not yet ended
};

nlohmann::json readJsonFile(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// A run of drawn text equal to `text` whose centre lies inside the window, the nth of them.
// A text the kit drew in this frame, the nth equal to `text` that lies inside the window and its clip.
const RecordedText* textIn(const std::vector<RecordedText>& texts, const std::string& text, const char* windowName, size_t nth = 0) {
    const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (!window || !window->WasActive) return nullptr;
    for (const RecordedText& t : texts)
        if (t.text == text && t.whole() && window->Rect().Contains(t.centre()) && nth-- == 0) return &t;
    return nullptr;
}

std::optional<ImVec2> centreOf(const RecordedText* t) {
    if (!t) return std::nullopt;
    return t->centre();
}

// A pointer event that waits for nothing but the frame after it.
PointerOp then(std::function<void()> act, std::function<bool()> reached) {
    return PointerOp{[act = std::move(act)](XPointer&) { act(); }, std::move(reached), std::nullopt};
}

TEST(HudWindow, ChatUsersVendorAlloyAndSettingsByPointerAndKeys) {
    testing_support::TempDir temp;
    const std::string backEndLog = temp.file("backend.log");
    const std::string arenaLog = temp.file("arena.log");
    const std::string reactionsFile = temp.file("reactions.json");
    const std::string settingsFile = temp.file("launcher_settings.json");
    // Another player's line arrives with the join, to be blocked by a right click.
    std::ofstream(reactionsFile) << R"({"on": {"join": [{"at": 0.2, "msg": {"t": "chat", "msg_id": "brutus-1", "id": 77,
        "name": "Brutus", "text": "Ave, Neuling!", "scope": "world"}}]}})";
    // The launcher's own key must survive the client's rewrite.
    std::ofstream(settingsFile) << R"({"graphics": "verylow", "ostrum_skin": "dark", "lang": "de"})";

    arena_programs::StandInPrograms programs;
    ClientConfig base;
    ASSERT_TRUE(programs.start(base, backEndLog, arenaLog, {"--slow-action", "arena_vendor_buy=" + std::to_string(kSlowBuyMillis)},
                               {"--reactions", reactionsFile}));
    const std::string backEndUrl = base.web_base.substr(0, base.web_base.size() - std::string("/public/").size());
    const std::string arenaUrl = base.arena_ws_url;
    Http::init();

    std::optional<page_window::PointerWalk> walk;
    std::string failure;
    long vendorReplyFrame = -1, secondBuyClickFrame = -1;
    bool keysTyped = true;
    {
        page_window::Window window(base, backEndUrl);
        window.config.arena_ws_url = arenaUrl;
        window.config.vulkan = false;
        window.config.graphics = "verylow";
        window.config.dlss = "off";
        window.config.launcherSettingsPath = settingsFile;
        App app(window.config);
        std::unique_ptr<XPointer> pointer;
        std::unique_ptr<XKeyboard> keyboard;
        testing_support::TextRecorder recorder;
        const std::vector<RecordedText>& texts = recorder.texts();
        long frame = 0;

        const auto screen = [&]() -> ArenaScreen& { return *app.arenaScreen; };
        const auto shown = [&](const std::string& text, const char* windowName, size_t nth = 0) {
            return centreOf(textIn(texts, text, windowName, nth));
        };
        const auto click = [&](const std::string& text, const char* windowName, size_t nth = 0) {
            return page_window::click(shown(text, windowName, nth));
        };
        const auto typed = [&](std::string text, std::function<bool()> reached) {
            return then([&, text] { keysTyped = keysTyped && keyboard->type(text); }, std::move(reached));
        };
        // Into the chat's field, once it is active: the field has the focus from a click into it.
        const auto typeIntoChat = [&](const std::string& text) -> std::optional<Gesture> {
            const ImGuiWindow* chat = ImGui::FindWindowByName("##hud-chat");
            if (!chat || !chat->WasActive) return std::nullopt;
            // The field's row: its top 21 s above the window's bottom, 14 s high.
            std::optional<Gesture> g = page_window::click(ImVec2(chat->Rect().GetCenter().x, chat->Rect().Max.y - 14.0f * uiScale()));
            g->push_back(then([] {}, [&] { return screen().chatTyping; }));
            g->push_back(typed(text, [&] { return screen().chatInput[0] == '\0'; }));
            return g;
        };
        const auto chatShows = [&](const std::string& text) { return textIn(texts, text, "##hud-chat") != nullptr; };
        // The arena server's echo of a sent line has come back into the log.
        const auto echoed = [&](const std::string& text) {
            const std::deque<ChatLine>& lines = screen().world.chatLines;
            return std::any_of(lines.begin(), lines.end(), [&](const ChatLine& l) { return !l.system && l.text == text; });
        };

        std::vector<WalkRow> rows = {
            {"the key C opens the chat", nullptr,
             [&] {
                 // Held until a frame has seen it down, as a player's finger is.
                 return std::optional<Gesture>(Gesture{
                     then([&] { keysTyped = keyboard->key(XK_c, true) && keysTyped; }, [] { return ImGui::IsKeyDown(GLFW_KEY_C); }),
                     then([&] { keysTyped = keyboard->key(XK_c, false) && keysTyped; }, [&] { return !ImGui::IsKeyDown(GLFW_KEY_C); })});
             },
             [&] { return screen().chatOpen && chatShows("Brutus:") && chatShows("Ave, Neuling!"); }, {}},
            {"\"hallo\" typed and sent in the world tab", nullptr, [&] { return typeIntoChat("hallo\n"); },
             [&] { return screen().chatInput[0] == '\0' && echoed("hallo") && chatShows("hallo"); }, {R"("t":"chat")"}},
            {"the PN tab", nullptr, [&] { return click("PN", "##hud-chat"); }, [&] { return screen().chatScope == "pn"; }, {}},
            {"\"@Anna hi\" typed and sent as a private line", nullptr, [&] { return typeIntoChat("@Anna hi\n"); },
             [&] { return screen().chatInput[0] == '\0' && echoed("hi") && chatShows("hi"); }, {R"("t":"chat")"}},
            {"back to the world tab", nullptr, [&] { return click("Welt", "##hud-chat"); },
             [&] { return screen().chatScope == "world" && chatShows("Brutus:"); }, {}},
            {"a right click on Brutus blocks him", nullptr,
             [&]() -> std::optional<Gesture> {
                 const std::optional<ImVec2> at = shown("Brutus:", "##hud-chat");
                 if (!at) return std::nullopt;
                 return Gesture{page_window::moveTo(*at),
                                PointerOp{[](XPointer& p) { p.rightButton(true); }, [] { return ImGui::GetIO().MouseDown[1]; }, std::nullopt},
                                PointerOp{[](XPointer& p) { p.rightButton(false); }, [] { return !ImGui::GetIO().MouseDown[1]; }, std::nullopt}};
             },
             [&] {
                 return app.session.blockedUsers.count("brutus") == 1 && chatShows("Brutus wurde blockiert.") && !chatShows("Brutus:") &&
                        !chatShows("Ave, Neuling!");
             },
             {}},
            {"SPIELER asks for the users and lists them", nullptr, [&] { return click("SPIELER", "##hud-chat"); },
             [&] { return screen().usersOpen && screen().onlineUsersReceived && shown("Anna", "##users"); }, {R"("t":"get_users")"}},
            {"HÄNDLER opens the vendor with its offers", [&] { screen().usersOpen = false; },
             [&] { return click("H\xC3\x84NDLER", "##hud-side"); },
             [&] {
                 const ImGuiWindow* vendor = ImGui::FindWindowByName("##vendor");
                 const bool tin = vendor && std::any_of(texts.begin(), texts.end(), [&](const RecordedText& t) {
                                      return t.text.rfind("Zinnstaub", 0) == 0 && vendor->Rect().Contains(t.centre());
                                  });
                 return screen().vendorOpen && tin && shown("KAUFEN", "##vendor");
             },
             {}},
            {"KAUFEN clicked twice fast buys once", nullptr,
             [&]() -> std::optional<Gesture> {
                 const std::optional<ImVec2> at = shown("KAUFEN", "##vendor");
                 if (!at || screen().vendorBuyInFlight()) return std::nullopt;
                 return Gesture{page_window::moveTo(*at), page_window::pressed(true), page_window::pressed(false),
                                page_window::pressed(true),
                                PointerOp{[](XPointer& p) { p.button(false); },
                                          [&] {
                                              if (ImGui::GetIO().MouseDown[0]) return false;
                                              secondBuyClickFrame = frame;
                                              return true;
                                          },
                                          std::nullopt}};
             },
             [&] { return !screen().vendorBuyInFlight() && !screen().vendorStatus.empty(); }, {R"("action":"arena_vendor_buy")"}},
            {"HÄNDLER again closes the vendor", nullptr, [&] { return click("H\xC3\x84NDLER", "##hud-side"); },
             [&] { return !screen().vendorOpen; }, {}},
            {"the dust button opens the alloy window", nullptr, [&] { return click("STAUB W\xC3\x84HLEN", "##hud-bottom"); },
             [&] { return screen().alloyWindowOpen && shown("Zinn-Legierung", "##alloy") && !screen().alloyUseInFlight(); }, {}},
            {"the tin card uses one dust", nullptr, [&] { return click("Zinn-Legierung", "##alloy"); },
             [&] { return !screen().alloyWindowOpen && screen().activeAlloyType == "tin" && !screen().alloyUseInFlight(); },
             {R"("action":"use_alloy")"}},
            {"EINSTELLUNGEN opens the settings", nullptr, [&] { return click("EINSTELLUNGEN", "##hud-top"); },
             [&] { return screen().settingsOpen && shown("MITTEL", "##settings"); }, {}},
            {"MITTEL rewrites the settings file", nullptr, [&] { return click("MITTEL", "##settings"); },
             [&] { return readJsonFile(settingsFile).value("graphics", "") == "medium"; }, {}},
        };
        // What the servers saw of the display's windows, in the order this test found it: the arena
        // server's chat and user list requests, the back end's purchases and dust uses.
        std::vector<std::string> traffic;
        LogTail arenaTail(arenaLog, {R"("t":"chat")", R"("t":"get_users")"});
        LogTail backEndTail(backEndLog, {R"("action":"arena_vendor_buy")", R"("action":"use_alloy")"});
        walk.emplace(
            std::move(rows), [&] { return true; },
            [&](size_t from) { return std::vector<std::string>(traffic.begin() + static_cast<std::ptrdiff_t>(std::min(from, traffic.size())), traffic.end()); },
            [&] { return traffic.size(); });

        enum class Phase { Login, Camp, Loader, Arena, Walk } phase = Phase::Login;
        bool loaderEntered = false;
        const auto start = std::chrono::steady_clock::now();
        const auto onFrame = [&] {
            ++frame;
            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
                failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
                if (phase == Phase::Walk) {
                    // What the row waited for: the HUD's flags and the chat's drawn texts.
                    const ArenaScreen& s = screen();
                    failure += " at the row \"" + walk->where() + "\"; chat " + (s.chatOpen ? "open" : "closed") +
                               (s.chatTyping ? ", typing" : "") + ", scope " + s.chatScope + ", chat shows:";
                    if (const ImGuiWindow* chat = ImGui::FindWindowByName("##hud-chat"))
                        for (const RecordedText& t : texts)
                            if (chat->Rect().Contains(t.centre())) failure += " [" + t.text + "]";
                }
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            switch (phase) {
            case Phase::Login:
                if (testing_support::sendLogin(app)) phase = Phase::Camp;
                return;
            case Phase::Camp:
                if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
                return;
            case Phase::Loader:
                if (testing_support::enterArenaFromLoader(app, loaderEntered)) phase = Phase::Arena;
                return;
            case Phase::Arena: {
                ArenaScreen& s = screen();
                // Joined, the HUD data in (offers and dust), and the other player's line arrived.
                const bool brutus = std::any_of(s.world.chatLines.begin(), s.world.chatLines.end(),
                                                [](const ChatLine& l) { return l.name == "Brutus"; });
                if (!s.levelLoaded || !s.spawned || !s.joined || !s.hudApplied || !brutus || s.vendorOffers.empty()) return;
                pointer = std::make_unique<XPointer>(app.window);
                keyboard = std::make_unique<XKeyboard>(app.window);
                if (!pointer->usable() || !keyboard->usable()) {
                    failure = "no XTest on this display";
                    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                    return;
                }
                phase = Phase::Walk;
                return;
            }
            case Phase::Walk: {
                if (vendorReplyFrame < 0 && !screen().vendorStatus.empty()) vendorReplyFrame = frame;
                arenaTail.poll(traffic);
                backEndTail.poll(traffic);
                const size_t row = walk->seen().size();
                const bool finished = walk->step(*pointer);
                // The frame that ended a row with a window of interest in it, when pictures are wanted.
                if (walk->seen().size() != row && kPictured.count(row) != 0 && std::getenv("VLM_SCREENSHOT_DIR")) {
                    page_window::Shot shot;
                    shot.take(app.window);
                    shot.save(kPictured.at(row));
                }
                if (finished) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            }
        };
        // The kit's texts of one frame at a time.
        app.frameHook = [&] {
            onFrame();
            recorder.clear();
        };
        EXPECT_EQ(app.run(), 0);
        if (pointer) pointer->button(false);
        pointer.reset();
        keyboard.reset();
        window.finish();
    }
    Http::shutdown();
    // Every text the client sent is in the logs once the programs have ended.
    programs.stop();

    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(walk->finished()) << "stopped at " << walk->where();
    EXPECT_TRUE(keysTyped) << "a character without a key in the display's keyboard map";

    const std::vector<std::string> ws = programs.arenaLines();
    const std::vector<std::string> back = programs.backEndLines();
    // The two chat lines, each as typed, in their scopes; the private one to Anna.
    const std::vector<std::string> chats = linesWith(ws, {R"("t":"chat")"});
    ASSERT_EQ(chats.size(), 2u) << ::testing::PrintToString(chats);
    EXPECT_EQ(linesWith({chats[0]}, {R"("text":"hallo")", R"("scope":"world")"}).size(), 1u) << chats[0];
    EXPECT_EQ(chats[0].find("to_name"), std::string::npos) << chats[0];
    EXPECT_EQ(linesWith({chats[1]}, {R"("text":"hi")", R"("scope":"pn")", R"("to_name":"Anna")"}).size(), 1u) << chats[1];
    EXPECT_EQ(countWith(ws, R"("t":"get_users")"), 1);

    // The purchase: booked once although clicked twice, the second click while the first was out.
    ASSERT_GT(secondBuyClickFrame, 0);
    EXPECT_LT(secondBuyClickFrame, vendorReplyFrame) << "the purchase's answer came before the second click: nothing was left to hold it";
    const std::vector<std::string> buys = linesWith(back, {R"("action":"arena_vendor_buy")"});
    ASSERT_EQ(buys.size(), 1u) << ::testing::PrintToString(buys);
    EXPECT_NE(buys[0].find(R"("offer":"vendor_dust_tin")"), std::string::npos) << buys[0];
    // One dust used from the tin card.
    const std::vector<std::string> uses = linesWith(back, {R"("action":"use_alloy")"});
    ASSERT_EQ(uses.size(), 1u) << ::testing::PrintToString(uses);
    EXPECT_NE(uses[0].find(R"("type":"tin")"), std::string::npos) << uses[0];

    // The preset written, and the launcher's own keys kept.
    const nlohmann::json settings = readJsonFile(settingsFile);
    ASSERT_TRUE(settings.is_object()) << "the settings file is no JSON object any more";
    EXPECT_EQ(settings.value("graphics", ""), "medium");
    EXPECT_EQ(settings.value("ostrum_skin", ""), "dark");
    EXPECT_EQ(settings.value("lang", ""), "de");
}

}  // namespace hud_window_test
