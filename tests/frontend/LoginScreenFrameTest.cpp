// The login screen as a player meets it: frames drawn headless with injected
// mouse and keys, and one real frame at 1920x1080 read back from the GPU.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "platform/OpenUrl.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

using testing_support::HeadlessImGui;
using testing_support::FakeOpener;
using testing_support::TempDir;

constexpr int kEnter = 257;  // GLFW's key codes, as the client's backend fills io.KeysDown
constexpr int kTab = 258;

// Runs the test in a fresh base directory and data folder, with the stand-in listening.
class LoginFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg = old;
        ::setenv("XDG_DATA_HOME", (base.path() / "data").c_str(), 1);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(base.path());
        if (!Http::initialised()) Http::init();
        standin::addLoginRoutes(server);
        ASSERT_TRUE(server.start(0));
        config.api_base = server.baseUrl() + "/public/api/";
        config.web_base = server.baseUrl() + "/public/";
        config.public_root = (base.path() / "public").string();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = kEnter;
        io.KeyMap[ImGuiKey_Tab] = kTab;
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd);
        if (savedXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        setLanguage("de");
    }

    void type(const char* text, const std::function<void()>& draw) {
        for (const char* p = text; *p; ++p) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(*p));
        ui.frame(draw);
    }
    void press(int key, const std::function<void()>& draw) {
        ImGui::GetIO().KeysDown[key] = true;
        ui.frame(draw);
        ImGui::GetIO().KeysDown[key] = false;
        ui.frame(draw);
    }

    // The first point on the vertical line at x where the item id of the frame window is hovered.
    std::optional<ImVec2> findOnLine(const char* id, float x, float y0, float y1, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        for (float y = y0; y < y1; y += 2.0f) {
            io.MousePos = ImVec2(x, y);
            ui.frame(draw);
            ImGuiWindow* frame = ImGui::FindWindowByName("##lc-frame");
            if (frame && GImGui->HoveredId == frame->GetIDNoKeepAlive(id)) return ImVec2(x, y);
        }
        return std::nullopt;
    }

    void waitForAnswer(LoginScreen& screen, const std::function<void()>& draw) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (screen.loginPending && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ui.frame(draw);
        }
        ui.frame(draw);
    }

    void waitForScreenChange(App& app, const std::function<void()>& draw) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (app.requestedScreen == ScreenId::Login && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ui.frame(draw);
        }
    }

    TempDir base;
    std::filesystem::path oldCwd;
    std::string savedXdg;
    HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};
    standin::Server server{VLM_STANDIN_FIXTURES};
    ClientConfig config;
};

// Frame left and card origin at 1920x1080 and s = 1.
constexpr float kFrameLeft = 960.0f - 0.2992f * 1920.0f;
constexpr float kCardLeft = kFrameLeft + 6.0f * 0.88f;

TEST_F(LoginFrameTest, TypingAndClickingLoginFillsTheSession) {
    App app(config);
    LoginScreen screen(app);
    auto draw = [&] { screen.draw(1.0f / 60.0f); };
    ui.frame(draw);
    ui.frame(draw);  // the focus asked for in the first frame is taken
    EXPECT_FALSE(screen.focusUser);
    type("marcus", draw);
    press(kTab, draw);
    type("gladius", draw);
    EXPECT_STREQ(screen.username, "marcus");
    EXPECT_STREQ(screen.password, "gladius");

    // The card button's gradient runs from (80, 72, 64, 140) to (30, 26, 22, 166).
    ASSERT_TRUE(ui.clickButton("##lc-frame", "Login", draw, IM_COL32(80, 72, 64, 140), IM_COL32(30, 26, 22, 166)));
    waitForScreenChange(app, draw);
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
    EXPECT_TRUE(app.session.loggedIn);
    EXPECT_EQ(app.session.username, "marcus");
    EXPECT_EQ(app.session.user_id, 4711);
    EXPECT_EQ(app.session.ws_join_token, "wsj-marcus-1");
    EXPECT_EQ(app.session.session_id, server.sessions().back());
}

TEST_F(LoginFrameTest, EnterSubmitsOnceWhilePendingAndTheButtonWaits) {
    // Held back so that the second Enter comes while the first is pending.
    server.delay("/public/api/arena_client_login.php", standin::kHeldUntilReleased);
    App app(config);
    LoginScreen screen(app);
    auto draw = [&] { screen.draw(1.0f / 60.0f); };
    ui.frame(draw);
    ui.frame(draw);
    type("marcus", draw);
    press(kTab, draw);
    type("gladius", draw);
    press(kEnter, draw);
    EXPECT_TRUE(screen.loginPending);
    // While pending the button reads "Bitte warten..." and neither it nor Enter sends again.
    EXPECT_TRUE(ui.findButton("##lc-frame", "Bitte warten...", draw, IM_COL32(80, 72, 64, 140),
                              IM_COL32(30, 26, 22, 166))
                    .has_value());
    press(kEnter, draw);
    server.delay("/public/api/arena_client_login.php", std::chrono::milliseconds(0));
    waitForScreenChange(app, draw);
    EXPECT_TRUE(app.session.loggedIn);
    int sent = 0;
    for (const auto& r : server.requests()) sent += r.path == "/public/api/arena_client_login.php";
    EXPECT_EQ(sent, 1);
}

TEST_F(LoginFrameTest, TwoFactorFieldTakesDigitsOnly) {
    App app(config);
    LoginScreen screen(app);
    auto draw = [&] { screen.draw(1.0f / 60.0f); };
    ui.frame(draw);
    ui.frame(draw);
    type("twofa", draw);
    press(kTab, draw);
    type("gladius", draw);
    press(kEnter, draw);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (screen.loginPending && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ui.frame(draw);
    }
    ASSERT_TRUE(screen.totpRequired);
    // Enter left the password field; the code field under it is clicked into.
    const std::optional<ImVec2> code = findOnLine("##totp", kCardLeft + 10.0f + 20.0f, 300.0f, 800.0f, draw);
    ASSERT_TRUE(code.has_value());
    ui.click(*code, draw);
    type("12+3.4-5*6/", draw);
    EXPECT_STREQ(screen.totpCode, "123456");
    press(kEnter, draw);
    waitForScreenChange(app, draw);
    EXPECT_TRUE(app.session.loggedIn);
}

TEST_F(LoginFrameTest, LanguageItemCyclesAndRewritesTheSettingsFile) {
    std::filesystem::create_directories(base.path() / "config");
    base.write("config/client_settings.json",
               "// written by hand\n{\n  \"api_base\": \"http://x/public/api/\", /* kept */\n  \"window_width\": 1280,\n"
               "  \"language\": \"de\"\n}\n");
    App app(config);
    LoginScreen screen(app);
    auto draw = [&] { screen.draw(1.0f / 60.0f); };
    ui.frame(draw);
    const float itemX = kFrameLeft + (1920.0f - 2.0f * kFrameLeft) * 0.875f;
    const std::optional<ImVec2> item = findOnLine("##nav3", itemX, 900.0f, 1080.0f, draw);
    ASSERT_TRUE(item.has_value());

    const struct {
        const char* language;
        const char* user;
        const char* loginButton;
    } steps[] = {{"en", "Username", "Log in"}, {"es", "Usuario", "Iniciar sesión"},
                 {"tr", "Kullanıcı adı", "Giriş yap"}, {"de", "Benutzername", "Login"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.language);
        ui.click(*item, draw);
        EXPECT_EQ(app.config.language, step.language);
        EXPECT_STREQ(languageCode(), step.language);
        EXPECT_STREQ(translateKey("login.user"), step.user);
        // The card is drawn in the new language: its button answers to the translated label.
        EXPECT_TRUE(ui.findButton("##lc-frame", step.loginButton, draw, IM_COL32(80, 72, 64, 140),
                                  IM_COL32(30, 26, 22, 166))
                        .has_value());
        const nlohmann::json saved = nlohmann::json::parse(base.read("config/client_settings.json"));
        EXPECT_EQ(saved.value("language", ""), step.language);
        EXPECT_EQ(saved.value("api_base", ""), "http://x/public/api/");
        EXPECT_EQ(saved.value("window_width", 0), 1280);
        EXPECT_EQ(saved.size(), 3u);
    }
}

TEST_F(LoginFrameTest, LanguageFileThatDoesNotParseIsLeftAlone) {
    std::filesystem::create_directories(base.path() / "config");
    const std::string broken = "{ \"api_base\": \"http://x/\", ";
    base.write("config/client_settings.json", broken);
    App app(config);
    LoginScreen screen(app);
    screen.switchLanguage("en");
    EXPECT_EQ(app.config.language, "en");
    EXPECT_EQ(base.read("config/client_settings.json"), broken);

    std::filesystem::remove(base.path() / "config/client_settings.json");
    screen.switchLanguage("tr");
    EXPECT_EQ(base.read("config/client_settings.json"), "{\r\n  \"language\": \"tr\"\r\n}");
}

TEST_F(LoginFrameTest, UntickingRememberRemovesTheSavedFileAtOnce) {
    App app(config);
    auto screen = std::make_unique<LoginScreen>(app);
    screen->remember = true;
    copyToBuffer(screen->username, sizeof screen->username, "marcus");
    copyToBuffer(screen->password, sizeof screen->password, "gladius");
    screen->saveCredentials();
    ASSERT_TRUE(std::filesystem::exists(credentialsPath()));
    screen = std::make_unique<LoginScreen>(app);
    ASSERT_TRUE(screen->remember);
    auto draw = [&] { screen->draw(1.0f / 60.0f); };
    ui.frame(draw);
    const std::optional<ImVec2> box =
        findOnLine(translateKey("login.remember"), kCardLeft + 10.0f + 4.0f, 300.0f, 800.0f, draw);
    ASSERT_TRUE(box.has_value());
    ui.click(*box, draw);
    EXPECT_FALSE(screen->remember);
    EXPECT_FALSE(std::filesystem::exists(credentialsPath()));
    // Ticking it again writes nothing until the next successful login.
    ui.click(*box, draw);
    EXPECT_TRUE(screen->remember);
    EXPECT_FALSE(std::filesystem::exists(credentialsPath()));
}

TEST_F(LoginFrameTest, StatusBoxGrowsWithItsTextAndPushesTheFieldsDown) {
    App app(config);
    LoginScreen screen(app);
    auto draw = [&] { screen.draw(1.0f / 60.0f); };
    const float x = kCardLeft + 10.0f + 20.0f;
    ui.frame(draw);
    const std::optional<ImVec2> plain = findOnLine("##user", x, 300.0f, 800.0f, draw);
    screen.status = "Kurz.";
    const std::optional<ImVec2> oneLine = findOnLine("##user", x, 300.0f, 800.0f, draw);
    screen.status = std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z');
    const std::optional<ImVec2> threeLines = findOnLine("##user", x, 300.0f, 800.0f, draw);
    ASSERT_TRUE(plain && oneLine && threeLines);
    EXPECT_GT(oneLine->y, plain->y + 12.0f);
    EXPECT_GT(threeLines->y, oneLine->y + 2.0f * ImGui::GetFontSize() - 4.0f);
}

// A server message of any length shows as a short wrapped excerpt: the fields
// and the Login button stay in the window and work.
TEST_F(LoginFrameTest, AHugeFailureMessageLeavesTheFormUsable) {
    std::string words;
    while (words.size() < 28 * 1024) words += "Fehler ";
    const std::string longWord(28 * 1024, 'F');
    std::string lines;
    for (int i = 0; i < 2000; ++i) lines += "Zeile\n";
    for (const std::string* message : std::vector<const std::string*>{&words, &longWord, &lines}) {
        SCOPED_TRACE(message->substr(0, 12));
        standin::Reply reply;
        reply.body = nlohmann::json({{"ok", false}, {"message", *message}}).dump();
        server.route("POST", "/public/api/arena_client_login.php", reply);
        App app(config);
        LoginScreen screen(app);
        auto draw = [&] { screen.draw(1.0f / 60.0f); };
        copyToBuffer(screen.username, sizeof screen.username, "marcus");
        copyToBuffer(screen.password, sizeof screen.password, "falsch");
        screen.submitLogin();
        waitForAnswer(screen, draw);
        ASSERT_EQ(screen.status, *message);
        const std::optional<ImVec2> user = findOnLine("##user", kCardLeft + 30.0f, 0.0f, 1080.0f, draw);
        ASSERT_TRUE(user.has_value()) << "the name field left the window";
        EXPECT_LT(user->y, 700.0f);
        // The login button is still there and sends again.
        standin::Reply again;
        again.body = R"({"ok":false,"message":"Nochmal."})";
        server.route("POST", "/public/api/arena_client_login.php", again);
        ASSERT_TRUE(ui.clickButton("##lc-frame", "Login", draw, IM_COL32(80, 72, 64, 140), IM_COL32(30, 26, 22, 166)));
        waitForAnswer(screen, draw);
        EXPECT_EQ(screen.status, "Nochmal.");
    }
}

TEST_F(LoginFrameTest, LinksOpenInTheBrowser) {
    FakeOpener opener(base);
    config.language = "en";
    App app(config);
    LoginScreen screen(app);
    auto draw = [&] { screen.draw(1.0f / 60.0f); };
    ui.frame(draw);
    const float barWidth = 1920.0f - 2.0f * kFrameLeft;
    const std::optional<ImVec2> help = findOnLine("##nav1", kFrameLeft + barWidth * 0.375f, 900.0f, 1080.0f, draw);
    ASSERT_TRUE(help.has_value());
    ui.click(*help, draw);
    // The footer's middle link (the terms) lies at the centre, under the bar.
    const std::optional<ImVec2> terms = findOnLine("##foot2", 960.0f, help->y, 1080.0f, draw);
    ASSERT_TRUE(terms.has_value());
    ui.click(*terms, draw);
    // Each link is its own opener process: they may finish in either order.
    std::vector<std::string> calls = opener.calls(2);
    std::sort(calls.begin(), calls.end());
    const std::vector<std::string> expected = {server.baseUrl() + "/agb.php",
                                               config.web_base + "index.php?page=hilfe&lang=en"};
    EXPECT_EQ(calls, expected);
}

TEST_F(LoginFrameTest, OnlyWebUrlsReachTheOpener) {
    FakeOpener opener(base);
    for (const char* refused : {"", "file:///etc/passwd", "javascript:alert(1)", "http://", "ftp://x/",
                                "http://x/\n--help", " http://x/"})
        EXPECT_FALSE(platform::openUrl(refused)) << refused;
    // One argument, no shell: quotes, blanks and $(...) arrive untouched.
    const std::string url = "HTTPS://example.org/a b?x='1'&y=$(id)";
    EXPECT_TRUE(platform::openUrl(url));
    const std::vector<std::string> calls = opener.calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], url);
}

// ---- A real frame

// The whole screen in one language at 1920x1080, read back from the GPU and
// kept as a screenshot; the card's status box and the code field are shown.
std::vector<uint8_t> drawLoginFrame(testing_support::GlContext& gl, const char* language, const char* status,
                                    const char* screenshot) {
    ClientConfig config;
    // The stand-in's generated pictures, read as the launcher would have installed them.
    config.public_root = std::string(VLM_STANDIN_FIXTURES) + "/public";
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    config.language = language;
    testing_support::useGameFonts(config);
    const testing_support::TextureCacheGuard textures;

    App app(config);
    LoginScreen screen(app);
    screen.status = status;
    screen.totpRequired = true;
    copyToBuffer(screen.username, sizeof screen.username, "marcus");
    // The backdrop, logo and screenshots decode on workers: read a frame drawn with all of them.
    EXPECT_TRUE(testing_support::drawUntilSettled(
        "the login pictures decoded",
        [&] {
            gl.beginFrame();
            screen.draw(1.0f / 60.0f);
            gl.endFrame(0.043f, 0.008f, 0.008f);
        },
        testing_support::picturesIdle));
    std::vector<uint8_t> rgba = gl.readPixels();
    EXPECT_TRUE(testing_support::saveScreenshot(screenshot, rgba, gl.width(), gl.height()));
    setLanguage("de");
    return rgba;
}

TEST(LoginScreenPixelsTest, FrameAt1920x1080) {
    testing_support::GlContext gl(1920, 1080, true);
    if (!gl.ok()) GTEST_SKIP() << gl.error();
    struct Case {
        const char* language;
        const char* status;
        const char* screenshot;
    };
    // The Turkish card uses ı, ş, ğ and İ ("Kullanıcı adı", "Şifre", "İki faktörlü kod").
    for (const Case& c : {Case{"de", "Benutzername oder Passwort ist falsch.", "login_screen"},
                          Case{"tr", "Kullanıcı adı veya şifre yanlış. Doğru mu? İptal.", "login_screen_tr"}}) {
        SCOPED_TRACE(c.language);
        const std::vector<uint8_t> rgba = drawLoginFrame(gl, c.language, c.status, c.screenshot);

        auto channel = [&](int x, int y, int k) { return static_cast<int>((gl.pixel(rgba, x, y) >> (24 - 8 * k)) & 0xFF); };
        // The input fields: near-white at alpha 0.88 over the dark card.
        int whiteRows = 0;
        for (int y = 300; y < 800; ++y)
            if (channel(static_cast<int>(kCardLeft) + 40, y, 0) > 200 && channel(static_cast<int>(kCardLeft) + 40, y, 2) > 200) ++whiteRows;
        EXPECT_GT(whiteRows, 45) << "three input fields";
        // The navigation bar's warm brown, well to the right of the card.
        bool brown = false;
        for (int y = 900; y < 1080 && !brown; ++y) {
            const int r = channel(1500, y, 0), g = channel(1500, y, 1), b = channel(1500, y, 2);
            brown = r > 80 && r < 120 && g > 50 && g < 90 && b > 20 && b < 60 && r > g && g > b;
        }
        EXPECT_TRUE(brown);
        // The backdrop picture behind the frame (stone, not the painted dark red) and the first screenshot (sand).
        int green = 0;
        for (int y = 250; y < 350; ++y)
            for (int x = 900; x < 1000; ++x) green += channel(x, y, 1);
        EXPECT_GT(green / 10000, 40);
        EXPECT_GT(channel(1394 + 64, 385, 1), 100);
    }
}

}  // namespace
