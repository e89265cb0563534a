// The login screen's state: the request it sends, the replies it takes, the
// two-factor step, saved credentials and the web links. Against the in-process
// stand-in back end; credentials go to a private data folder per test.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "platform/SealedStorage.h"
#include "services/Http.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// A file that can't be opened reads as an empty string, so callers that need the bytes check for
// that, or their own comparison fails.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content but creates no folder: the target folder has to exist, which the
// tests arrange by sealing something first. Rewriting an existing file leaves its permission bits
// alone, and a failed write goes unreported.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Fills a screen buffer the way saved credentials are expected to land in it: cut at a character
// boundary, with the remaining bytes zeroed.
void setText(char* buffer, std::size_t size, const char* text) { copyToBuffer(buffer, size, text); }

// GoogleTest builds a new fixture for each test, so server, data folder and configuration start
// fresh every time. The environment variable and the Http setup belong to the whole process, which
// is why the variable is put back afterwards and Http is initialised just once.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before setenv runs, because the pointer from getenv may go stale
        // once the environment changes.
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg = old;
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        // Http stays initialised across tests, so a later test in the same process skips this.
        if (!Http::initialised()) Http::init();
        standin::addLoginRoutes(server);
        // Port 0 lets the system pick a free port, so parallel runs don't collide. The base URL is
        // therefore read after the start.
        ASSERT_TRUE(server.start(0));
        config.api_base = server.baseUrl() + "/public/api/";
        config.web_base = server.baseUrl() + "/public/";
        // Differs from the arena 2 that the normal login reply carries, so a test can tell the
        // arena sent from the arena received.
        config.default_arena_id = 5;
    }
    void TearDown() override {
        // An empty savedXdg stands for a variable that was not set; one that was set but empty
        // ends up unset too.
        if (savedXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    }

    // Polls like the frame loop does until the reply has been taken.
    static void waitForReply(LoginScreen& screen) {
        // A steady clock, so a change of the system time can neither shorten nor stretch the
        // limit.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (screen.loginPending && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The reply is applied inside pollLogin, on the test's own thread. Without this call
            // loginPending would stay set until the time limit.
            screen.pollLogin();
        }
        // A failed ASSERT leaves just this helper, so the calling test runs on and may report
        // follow-up failures.
        ASSERT_FALSE(screen.loginPending) << "no reply in time";
    }

    // For submissions that really go out: it expects a pending request straight after submitLogin.
    // Tests in which nothing may be sent call submitLogin themselves. It leaves totpCode and
    // remember as the test set them.
    static void login(LoginScreen& screen, const char* user, const char* pass) {
        setText(screen.username, sizeof screen.username, user);
        setText(screen.password, sizeof screen.password, pass);
        screen.submitLogin();
        ASSERT_TRUE(screen.loginPending);
        waitForReply(screen);
    }

    // Returns copies of the login requests alone, so other traffic to the server doesn't disturb
    // the counts and indexes used in the tests.
    std::vector<standin::Request> loginRequests() const {
        std::vector<standin::Request> out;
        for (const auto& r : server.requests())
            if (r.path == "/public/api/arena_client_login.php") out.push_back(r);
        return out;
    }

    // Members are destroyed in reverse order, so the server is gone before the data folder is.
    TempDir data;
    std::string savedXdg;
    standin::Server server{VLM_STANDIN_FIXTURES};
    ClientConfig config;
};

TEST_F(LoginTest, SuccessfulLoginFillsTheSessionAndAsksForTheMainFrame) {
    LogCapture log;
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", "gladius");

    const auto sent = loginRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    // Compared as exact text, so the key order counts as well. It also shows that no totp_code key
    // is sent when no code was asked for.
    EXPECT_EQ(sent[0].body, R"({"arena_id":5,"password":"gladius","username":"marcus"})");

    const SessionState& s = app.session;
    EXPECT_TRUE(s.loggedIn);
    EXPECT_EQ(s.user_id, 4711);
    EXPECT_EQ(s.username, "marcus");
    EXPECT_EQ(s.character_id, 90210);
    EXPECT_EQ(s.character_name, "Marcus Ferox");
    EXPECT_EQ(s.player_name, "Marcus");
    EXPECT_EQ(s.level, 12);
    EXPECT_EQ(s.training_tier, 3);
    EXPECT_EQ(s.clan_id, 17);
    // The arena from the reply wins over the configured 5 that went out with the request.
    EXPECT_EQ(s.arena_id, 2);
    EXPECT_EQ(s.ws_join_token, "wsj-marcus-1");
    // The reply names no session: the cookie the stand-in handed out is taken.
    ASSERT_FALSE(server.sessions().empty());
    EXPECT_EQ(s.session_id, server.sessions().back());
    EXPECT_EQ(s.session_id, Http::sessionId());

    // A login just asks for the next screen; currentScreen doesn't move until something acts on
    // the request.
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
    EXPECT_EQ(app.currentScreen, ScreenId::Login);
    EXPECT_TRUE(screen.status.empty());
    EXPECT_STREQ(screen.username, "marcus");
    // Walks the whole array and not just up to the first zero, so a leftover tail of the password
    // would be noticed.
    for (char c : screen.password) ASSERT_EQ(c, '\0') << "the password is wiped after a successful login";
    EXPECT_TRUE(log.contains("INFO  Login ok: marcus (user 4711, Arena 2)")) << log.all();
}

// Walks through four submissions on one screen: without a code, with an empty code, with a wrong
// code and with the right one. The screen has to keep name, password and the two-factor step
// between them.
TEST_F(LoginTest, TwoFactorStepShowsTheCodeFieldAndSendsTheCodeAsText) {
    App app(config);
    LoginScreen screen(app);
    login(screen, "twofa", "gladius");
    EXPECT_TRUE(screen.totpRequired);
    EXPECT_EQ(screen.status, "Bitte gib den Code aus deiner Authenticator-App ein.");
    EXPECT_FALSE(app.session.loggedIn);
    EXPECT_STREQ(screen.password, "gladius") << "kept for the second submission";

    // An empty code field still sends no code.
    screen.submitLogin();
    waitForReply(screen);
    // The leading zeros matter: sent as a number, 000123 would arrive as 123.
    setText(screen.totpCode, sizeof screen.totpCode, "000123");
    screen.submitLogin();
    waitForReply(screen);
    EXPECT_EQ(screen.status, "Der Zwei-Faktor-Code ist falsch.");
    // A wrong code leaves the code field showing, so the next try needs no new first step.
    EXPECT_TRUE(screen.totpRequired);

    setText(screen.totpCode, sizeof screen.totpCode, "123456");
    screen.submitLogin();
    waitForReply(screen);
    EXPECT_TRUE(app.session.loggedIn);
    EXPECT_EQ(app.session.username, "twofa");
    EXPECT_EQ(app.session.player_name, "twofa") << "no player_name in the reply: the user name";
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);

    const auto sent = loginRequests();
    ASSERT_EQ(sent.size(), 4u);
    // The key is left out altogether while there is no code, rather than sent with an empty value.
    EXPECT_EQ(sent[0].body.find("totp_code"), std::string::npos);
    EXPECT_EQ(sent[1].body.find("totp_code"), std::string::npos);
    EXPECT_EQ(sent[2].body, R"({"arena_id":5,"password":"gladius","totp_code":"000123","username":"twofa"})");
    EXPECT_EQ(sent[3].body, R"({"arena_id":5,"password":"gladius","totp_code":"123456","username":"twofa"})");
}

TEST_F(LoginTest, WrongPasswordShowsTheServersMessageAndKeepsTheFields) {
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", "falsch");
    EXPECT_EQ(screen.status, "Benutzername oder Passwort ist falsch.");
    EXPECT_FALSE(screen.totpRequired);
    EXPECT_FALSE(app.session.loggedIn);
    // ScreenId::Login is also the value before any request, so a refused login must leave
    // requestedScreen untouched.
    EXPECT_EQ(app.requestedScreen, ScreenId::Login);
    EXPECT_STREQ(screen.username, "marcus");
    // The password is wiped on success, not on a refusal, so a typing mistake can be corrected in
    // place.
    EXPECT_STREQ(screen.password, "falsch");
}

TEST_F(LoginTest, EmptyNameOrPasswordSendsNothing) {
    App app(config);
    LoginScreen screen(app);
    // Each pair leaves one of the two fields empty; both cases give the same message.
    for (auto [user, pass] : {std::pair{"", "gladius"}, std::pair{"marcus", ""}}) {
        setText(screen.username, sizeof screen.username, user);
        setText(screen.password, sizeof screen.password, pass);
        screen.submitLogin();
        // Nothing is pending after such a call, so there is no reply to wait for.
        EXPECT_FALSE(screen.loginPending);
        EXPECT_EQ(screen.status, "Benutzername und Passwort erforderlich.");
    }
    EXPECT_TRUE(loginRequests().empty());
}

TEST_F(LoginTest, SecondSubmissionWhilePendingSendsNothing) {
    // Holding the reply on the server keeps the first request open for certain while the second
    // submission is made.
    server.delay("/public/api/arena_client_login.php", standin::kHeldUntilReleased);
    App app(config);
    LoginScreen screen(app);
    setText(screen.username, sizeof screen.username, "marcus");
    setText(screen.password, sizeof screen.password, "falsch");
    screen.submitLogin();
    // A marker text: if the second submission did anything to the status, the comparison below
    // would show it.
    screen.status = "unverändert";
    screen.submitLogin();
    EXPECT_EQ(screen.status, "unverändert");
    // Replacing the held delay with zero lets the waiting reply go; otherwise waitForReply would
    // run into its time limit.
    server.delay("/public/api/arena_client_login.php", std::chrono::milliseconds(0));
    waitForReply(screen);
    EXPECT_EQ(loginRequests().size(), 1u);
}

TEST_F(LoginTest, RefusedPortShowsServerNotReachable) {
    // Changed before the App is built from the configuration, so the screen sees the dead address
    // from the start.
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", "gladius");
    const std::string prefix = "Server nicht erreichbar: ";
    // rfind with position 0 tests for a prefix. The rest of the text comes from the transport and
    // may vary, so it is merely required to be there.
    ASSERT_EQ(screen.status.rfind(prefix, 0), 0u) << screen.status;
    EXPECT_GT(screen.status.size(), prefix.size()) << "the transport's error text follows";
    EXPECT_FALSE(app.session.loggedIn);
}

// One server reply and what the screen and session should hold afterwards. Rows for refused logins
// stop after loggedIn, because the test doesn't look at the session values then.
struct ReplyCase {
    // Also becomes the test name, so it must be unique and made of letters and digits.
    const char* name;
    int status;
    const char* body;
    const char* contentType;
    // What the screen shows afterwards ("" when the login succeeded).
    const char* shown;
    bool loggedIn = false;
    int64_t userId = 0;
    // Level and training tier fall back to 1, while the ids fall back to 0. A reply without an
    // arena gives arena 0, not the configured 5.
    int32_t level = 1;
    int32_t trainingTier = 1;
    int32_t arenaId = 0;
    const char* playerName = "";
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// LoginTest already brings the test base class, so the parameter access is added through
// WithParamInterface alone.
class LoginReplyTest : public LoginTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(LoginReplyTest, AppliesTheReplyLeniently) {
    const ReplyCase& c = GetParam();
    standin::Reply reply;
    reply.status = c.status;
    reply.body = c.body;
    reply.contentType = c.contentType;
    // Takes the place of the login route that SetUp registered; it has to happen before the login
    // is sent.
    server.route("POST", "/public/api/arena_client_login.php", reply);
    LogCapture log;
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", "gladius");
    EXPECT_EQ(screen.status, c.shown);
    EXPECT_EQ(app.session.loggedIn, c.loggedIn);
    EXPECT_EQ(app.requestedScreen, c.loggedIn ? ScreenId::MainFrame : ScreenId::Login);
    // After a refused login the remaining expectations are unset defaults and say nothing.
    if (!c.loggedIn) return;
    EXPECT_EQ(app.session.user_id, c.userId);
    EXPECT_EQ(app.session.level, c.level);
    EXPECT_EQ(app.session.training_tier, c.trainingTier);
    EXPECT_EQ(app.session.arena_id, c.arenaId);
    EXPECT_EQ(app.session.player_name, c.playerName);
    // None of these replies names a session, so the id has to come from the cookie.
    EXPECT_EQ(app.session.session_id, server.sessions().back());
}

// The number rows show the conversion. Fractions are cut, so 12.9 gives 12 and 4.99 gives 4; true
// counts as 1 and false as 0. Level 99999999999 is held at 2147483647, the 32-bit maximum. The id
// 9007199254740993 is 2^53 + 1, which a double can't hold, so it must not pass through one. Lists,
// objects, null and the text "abc" give the default, yet a numeric player_name of 7 becomes the
// text "7".
INSTANTIATE_TEST_SUITE_P(
    Replies, LoginReplyTest,
    ::testing::Values(
        ReplyCase{"OkAlone", 200, R"({"ok":true})", "application/json", "", true, 0, 1, 1, 0, ""},
        ReplyCase{"UserNameStandsInForPlayerName", 200, R"({"ok":true,"username":"lucia","user_id":-3})",
                  "application/json", "", true, -3, 1, 1, 0, "lucia"},
        ReplyCase{"FloatsAreCutBooleansCount", 200,
                  R"({"ok":true,"user_id":12.9,"level":true,"training_tier":4.99,"arena_id":false})",
                  "application/json", "", true, 12, 1, 4, 0, ""},
        ReplyCase{"WrongTypesGiveDefaults", 200,
                  R"({"ok":true,"user_id":[1],"level":{"x":2},"training_tier":null,"arena_id":"abc","player_name":7,"username":{}})",
                  "application/json", "", true, 0, 1, 1, 0, "7"},
        ReplyCase{"IdsBeyondDoublePrecisionStayExact", 200, R"({"ok":true,"user_id":9007199254740993,"level":99999999999})",
                  "application/json", "", true, 9007199254740993LL, 2147483647, 1, 0, ""},
        ReplyCase{"NotOkWithoutMessage", 200, R"({"ok":false})", "application/json", "Login fehlgeschlagen.", false},
        ReplyCase{"MessageOfAnotherTypeIsNoMessage", 200, R"({"ok":false,"message":["x"]})", "application/json",
                  "Login fehlgeschlagen.", false},
        // Only the JSON value true logs in: a text or a number never counts as success.
        ReplyCase{"OkAsText", 200, R"({"ok":"true"})", "application/json", "Login fehlgeschlagen.", false},
        ReplyCase{"OkAsNumber", 200, R"({"ok":1,"user_id":5})", "application/json", "Login fehlgeschlagen.", false},
        ReplyCase{"NoOkAtAll", 200, R"({"message":"Wartungsarbeiten."})", "application/json", "Wartungsarbeiten.", false},
        ReplyCase{"HtmlErrorPage", 500, "<html><body>Fatal error</body></html>", "text/html",
                  "Ungültige Server-Antwort (HTTP 500).", false},
        ReplyCase{"EmptyBody", 200, "", "application/json", "Ungültige Server-Antwort (HTTP 200).", false},
        ReplyCase{"ArrayIsNoObject", 200, "[1,2]", "application/json", "Ungültige Server-Antwort (HTTP 200).", false}),
    [](const ::testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

TEST_F(LoginTest, MalformedReplyLogsTheFirst300Bytes) {
    standin::Reply reply;
    reply.status = 502;
    // 413 bytes in all, so the excerpt has to end inside the run of x: the tag and 294 of the 400.
    reply.body = "<html>" + std::string(400, 'x') + "</html>";
    reply.contentType = "text/html";
    server.route("POST", "/public/api/arena_client_login.php", reply);
    LogCapture log;
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", "gladius");
    EXPECT_EQ(screen.status, "Ungültige Server-Antwort (HTTP 502).");
    const std::string expected = "WARN  Login-Antwort: " + reply.body.substr(0, 300);
    bool found = false;
    // Compares whole lines, because a search for a part would also accept an excerpt longer than
    // 300 bytes.
    for (const auto& line : log.lines()) found = found || line == expected;
    EXPECT_TRUE(found) << log.all();
}

TEST_F(LoginTest, AReplyEchoingTheRequestLeavesThePasswordOutOfTheLog) {
    // Chosen so that its spellings differ: JSON escapes the quote, while form encoding changes the
    // quote, the space, the ampersand and the umlaut.
    const std::string secret = "gl\"a d&iüs";
    server.route("POST", "/public/api/arena_client_login.php",
                 std::function<standin::Reply(const standin::Request&)>([&](const standin::Request& r) {
                     standin::Reply reply;
                     reply.status = 500;
                     reply.contentType = "text/html";
                     // Echoes the password in three forms: JSON-escaped inside the request body,
                     // form-encoded and raw. Each needs its own replacement, since a search for
                     // the raw text alone would miss the other two.
                     reply.body = "<pre>" + r.body + "</pre> form: password=" + Http::urlEncode(secret) + " raw: " + secret;
                     return reply;
                 }));
    LogCapture log;
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", secret.c_str());
    EXPECT_EQ(screen.status, "Ungültige Server-Antwort (HTTP 500).");
    EXPECT_TRUE(log.contains(R"(WARN  Login-Antwort: <pre>{"arena_id":5,"password":"***","username":"marcus"}</pre> form: password=*** raw: ***)"))
        << log.all();
    // Looks for fragments as well, so that a password replaced just in part would still be caught
    // in any line of the log.
    for (const std::string& form : {std::string("d&i"), std::string("d%26i"), std::string("a d")})
        EXPECT_FALSE(log.contains(form)) << log.all();
    // The screen has to keep the secrets until the reply arrives, because redacting the excerpt
    // needs them, and must drop them straight after.
    for (const std::string& s : screen.sentSecrets) EXPECT_TRUE(s.empty()) << "wiped once the reply was taken";
}

// The second step sends the two-factor code along: an echo keeps it out of the
// log as well.
TEST_F(LoginTest, AReplyEchoingTheRequestLeavesTheTwoFactorCodeOutOfTheLog) {
    const std::string code = "480913";
    server.route("POST", "/public/api/arena_client_login.php",
                 std::function<standin::Reply(const standin::Request&)>([&](const standin::Request& r) {
                     standin::Reply reply;
                     reply.status = 500;
                     reply.contentType = "text/html";
                     reply.body = "<pre>" + r.body + "</pre> code: " + code;
                     return reply;
                 }));
    LogCapture log;
    App app(config);
    LoginScreen screen(app);
    // Set by hand to start at the second step, so the very first request carries the code.
    screen.totpRequired = true;
    setText(screen.totpCode, sizeof screen.totpCode, code.c_str());
    // Fills name and password alone, so the code entered above is still in its field when the
    // request goes out.
    login(screen, "marcus", "gladius");
    EXPECT_EQ(screen.status, "Ungültige Server-Antwort (HTTP 500).");
    EXPECT_TRUE(log.contains(
        R"(WARN  Login-Antwort: <pre>{"arena_id":5,"password":"***","totp_code":"***","username":"marcus"}</pre> code: ***)"))
        << log.all();
    EXPECT_FALSE(log.contains(code)) << log.all();
}

TEST(RedactedExcerpt, CutsAfterRedactingSoNoPieceOfASecretIsLeft) {
    // The empty entry is what an unused code field yields; it must match nothing instead of
    // putting asterisks between all the characters.
    const std::string secrets[2] = {"hunter2", ""};
    struct Case {
        std::string body;
        std::size_t limit;
        std::string expected;
    };
    // In the third case the body becomes eight x and three asterisks, 11 bytes, and is then cut to
    // 10. Cutting first would have left "xxxxxxxxhu", a piece of the secret that no longer
    // matches. The last case shows that a mere beginning of a secret is not replaced.
    const Case cases[] = {
        {"no secret here", 300, "no secret here"},
        {"a hunter2 b hunter2", 300, "a *** b ***"},
        // The secret straddles the cut: it is gone before the cut is made.
        {std::string(8, 'x') + "hunter2", 10, "xxxxxxxx**"},
        {"hunter", 300, "hunter"},
    };
    for (const Case& c : cases) EXPECT_EQ(redactedExcerpt(c.body, secrets, 2, c.limit), c.expected);
}

TEST_F(LoginTest, TwoFactorFlagNeverGoesBack) {
    standin::Reply first;
    // Asks for the code without giving a message, so the general failure text is shown.
    first.body = R"({"ok":false,"two_factor_required":true})";
    server.route("POST", "/public/api/arena_client_login.php", first);
    App app(config);
    LoginScreen screen(app);
    login(screen, "marcus", "gladius");
    EXPECT_TRUE(screen.totpRequired);
    EXPECT_EQ(screen.status, "Login fehlgeschlagen.");
    standin::Reply second;
    // Says nothing about two-factor; the missing flag must not be read as false and hide the code
    // field again.
    second.body = R"({"ok":false})";
    server.route("POST", "/public/api/arena_client_login.php", second);
    // Submits straight away, as the refused login has left name and password in their fields.
    screen.submitLogin();
    waitForReply(screen);
    EXPECT_TRUE(screen.totpRequired);
}

// ---- Saved credentials

TEST_F(LoginTest, RememberedCredentialsAreSealedAndComeBack) {
    const std::string path = credentialsPath();
    ASSERT_EQ(path, data.path().string() + "/Velmora/account.dat");
    {
        // The block ends the first App and screen, so whatever the later screen shows can have
        // come from the file alone.
        App app(config);
        LoginScreen screen(app);
        // Without a saved file the box is unticked and the cursor belongs in the name field.
        EXPECT_FALSE(screen.remember);
        EXPECT_TRUE(screen.focusUser);
        screen.remember = true;
        login(screen, "marcus", "gladius");
        ASSERT_TRUE(app.session.loggedIn);
    }
    const std::string sealed = readBytes(path);
    ASSERT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("gladius"), std::string::npos);
    EXPECT_EQ(sealed.find("marcus"), std::string::npos);
    // Not even the key name of the JSON may be readable, so the structure is covered along with
    // the values.
    EXPECT_EQ(sealed.find("\"u\""), std::string::npos);

    std::string plain;
    ASSERT_TRUE(platform::unseal(sealed, plain));
    EXPECT_EQ(plain, R"({"p":"gladius","u":"marcus"})");

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. Credentials and key are for their
    // owner alone, and so is the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((data.path() / "Velmora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((data.path() / "Velmora/seal.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Velmora")) {
        (void)entry;
        ++files;
    }
    // The two are account.dat and seal.key.
    EXPECT_EQ(files, 2);

    App app(config);
    // The constructor already loads the saved file; no further call is needed.
    LoginScreen again(app);
    EXPECT_STREQ(again.username, "marcus");
    EXPECT_STREQ(again.password, "gladius");
    EXPECT_TRUE(again.remember);
    // With the name filled in, the cursor need not start there.
    EXPECT_FALSE(again.focusUser);

    // A login without remembering removes the file.
    again.remember = false;
    login(again, "marcus", "gladius");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LoginTest, SealingUsesAFreshNonceAndAPerUserKey) {
    std::string a, b, plain;
    ASSERT_TRUE(platform::seal("same text", a));
    ASSERT_TRUE(platform::seal("same text", b));
    // The same text sealed twice must differ, or equal files would give away equal content.
    EXPECT_NE(a, b);
    ASSERT_TRUE(platform::unseal(b, plain));
    EXPECT_EQ(plain, "same text");

    // Another user's folder has another key: the bytes do not open there.
    TempDir other;
    ::setenv("XDG_DATA_HOME", other.path().c_str(), 1);
    std::string foreign;
    // Sealing here first gives the other folder a key of its own, so the unseal below fails
    // because of a different key and not because there is none.
    ASSERT_TRUE(platform::seal("x", foreign));
    EXPECT_FALSE(platform::unseal(a, plain));
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    // Opening it again shows that the bytes were intact, and that the key follows the folder
    // currently set instead of being held from an earlier call.
    EXPECT_TRUE(platform::unseal(a, plain));
}

TEST_F(LoginTest, UnreadableSavedFileIsIgnoredWithALogLine) {
    std::string sealed;
    // Besides supplying valid bytes, this creates the folder that writeBytes needs.
    ASSERT_TRUE(platform::seal(R"({"p":"gladius","u":"marcus"})", sealed));
    const std::string path = credentialsPath();
    struct Case {
        const char* name;
        std::string bytes;
        bool logged;
    };
    std::string flipped = sealed;
    // Changes a single bit in the middle; the seal has to notice it instead of returning altered
    // text.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
    std::string notAnObject, wrongTypes;
    ASSERT_TRUE(platform::seal("[1,2]", notAnObject));
    // The name alone would be usable, but an unusable password discards the pair: the name field
    // stays empty too.
    ASSERT_TRUE(platform::seal(R"({"u":"marcus","p":5})", wrongTypes));
    // The flag separates two failures. Bytes that can't be unsealed are logged, including an empty
    // file; content that unseals but has the wrong shape is ignored without a line.
    const Case cases[] = {{"one bit changed", flipped, true},
                          {"cut short", sealed.substr(0, 20), true},
                          {"empty", "", true},
                          {"plain text", R"({"p":"gladius","u":"marcus"})", true},
                          {"sealed, not an object", notAnObject, false},
                          {"sealed, p not a string", wrongTypes, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        // Must exist before the screen, because loading and its log line happen in the
        // constructor.
        LogCapture log;
        App app(config);
        LoginScreen screen(app);
        EXPECT_STREQ(screen.username, "");
        EXPECT_STREQ(screen.password, "");
        EXPECT_FALSE(screen.remember);
        EXPECT_TRUE(screen.focusUser);
        EXPECT_EQ(log.contains("WARN  Gespeicherte Zugangsdaten nicht lesbar."), c.logged) << log.all();
    }
}

TEST_F(LoginTest, KeyFileOpenToOthersOrOfAnotherSizeIsRefused) {
    std::string sealed, plain;
    // The first sealing creates the key file that the rest of the test tampers with.
    ASSERT_TRUE(platform::seal("geheim", sealed));
    const std::string key = (data.path() / "Velmora/seal.key").string();
    const std::string keyBytes = readBytes(key);

    // Read access for the group is enough for a refusal, both when opening and when sealing.
    ASSERT_EQ(::chmod(key.c_str(), 0640), 0);
    std::string why;
    EXPECT_FALSE(platform::unseal(sealed, plain, &why));
    EXPECT_NE(why.find("refused"), std::string::npos) << why;
    std::string again;
    EXPECT_FALSE(platform::seal("neu", again)) << "no sealing under a key others can read";

    // The screen turns a refused key into its own log line and an unticked box.
    writeBytes(credentialsPath(), sealed);
    {
        LogCapture log;
        App app(config);
        LoginScreen screen(app);
        EXPECT_FALSE(screen.remember);
        EXPECT_TRUE(log.contains("WARN  Gespeicherte Zugangsdaten nicht lesbar."));
        screen.remember = true;
        setText(screen.username, sizeof screen.username, "marcus");
        // Called directly, so the failed save is seen without a login. The password field is empty
        // here, which doesn't keep saveCredentials from trying.
        screen.saveCredentials();
        EXPECT_TRUE(log.contains("WARN  Zugangsdaten konnten nicht gespeichert werden."));
        EXPECT_EQ(readBytes(credentialsPath()), sealed) << "an existing file stays when sealing fails";
    }

    // With the permissions back, the old data opens again: the refusal must not have replaced or
    // changed the key.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    EXPECT_TRUE(platform::unseal(sealed, plain));
    // One byte too long. The file keeps its mode 0600 when rewritten, so the refusal that follows
    // is about the size alone.
    writeBytes(key, keyBytes + "x");
    EXPECT_FALSE(platform::unseal(sealed, plain, &why));
    EXPECT_NE(why.find("wrong size"), std::string::npos) << why;

    // A key of another size is broken for good: the saved data is lost, but saving
    // again replaces the key instead of failing on every later start.
    LogCapture log;
    App app(config);
    LoginScreen screen(app);
    EXPECT_FALSE(screen.remember);
    EXPECT_TRUE(log.contains("WARN  Gespeicherte Zugangsdaten nicht lesbar."));
    screen.remember = true;
    setText(screen.username, sizeof screen.username, "marcus");
    screen.saveCredentials();
    EXPECT_FALSE(log.contains("WARN  Zugangsdaten konnten nicht gespeichert werden."));
    // Back to the proper length, so the damaged key was replaced and not merely accepted.
    EXPECT_EQ(readBytes(key).size(), keyBytes.size());
    ASSERT_TRUE(platform::unseal(readBytes(credentialsPath()), plain, &why)) << why;
    EXPECT_NE(plain.find("marcus"), std::string::npos);
    platform::wipeString(plain);
}

TEST_F(LoginTest, LongSavedTextsAreCutAtACharacterBoundary) {
    // 40 x "ä" is 80 bytes: 63 bytes would end inside a character, so 62 remain.
    std::string umlauts;
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";
    const std::string ascii(80, 'a');
    // Cut at 127 bytes, the text would end after the first byte of the euro sign, so the whole
    // character goes and 126 remain.
    const std::string longPass = std::string(126, 'p') + "\xE2\x82\xAC";  // 129 bytes, ends in a euro sign
    nlohmann::json saved = {{"u", umlauts}, {"p", longPass}};
    std::string sealed;
    ASSERT_TRUE(platform::seal(saved.dump(), sealed));
    // Sealing has already created the folder, so the file can be written directly.
    writeBytes(credentialsPath(), sealed);
    App app(config);
    LoginScreen screen(app);
    EXPECT_EQ(std::string(screen.username), umlauts.substr(0, 62));
    EXPECT_EQ(std::string(screen.password), std::string(126, 'p'));

    saved = {{"u", ascii}, {"p", "x"}};
    ASSERT_TRUE(platform::seal(saved.dump(), sealed));
    writeBytes(credentialsPath(), sealed);
    LoginScreen plain(app);
    // One-byte characters can be cut anywhere, so all 63 usable bytes are filled.
    EXPECT_EQ(std::string(plain.username), ascii.substr(0, 63));
}

TEST(LoginBufferTest, CopyCutsAtUtf8Boundaries) {
    struct Case {
        std::string text;
        // Counts the terminating zero, so size 4 leaves room for three bytes of text.
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 4, "abc"},
        {"abcd", 4, "abc"},
        {"ab\xC3\xA4", 4, "ab"},             // 2-byte character would lose its second byte
        {"a\xC3\xA4", 4, "a\xC3\xA4"},       // fits exactly
        {"a\xE2\x82\xAC", 5, "a\xE2\x82\xAC"},
        {"a\xE2\x82\xAC", 4, "a"},
        {"ab\xE2\x82\xAC", 4, "ab"},
        {"\xF0\x9F\x97\xA1x", 4, ""},         // a 4-byte character does not fit into 3 bytes
        {"\xFF\xFE\xFD\xFC", 3, "\xFF\xFE"},  // no UTF-8 at all: cut by bytes
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        // Has to be at least as large as the biggest size in the table, which is 5.
        char buffer[8];
        // Filled with a visible letter, so a byte that copyToBuffer fails to zero shows up.
        std::memset(buffer, 'Z', sizeof buffer);
        copyToBuffer(buffer, c.size, c.text);
        EXPECT_EQ(std::string(buffer), c.expected) << c.text;
        // Everything after the text up to the given size must be zero, not just the terminator;
        // otherwise the remains of a longer earlier text would stay in the buffer.
        for (std::size_t i = std::string(buffer).size(); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0');
    }
}

TEST_F(LoginTest, BadUtf8IsSentAndSavedWithoutThrowing) {
    App app(config);
    LoginScreen screen(app);
    screen.remember = true;
    // Neither text is valid UTF-8: FF and C0 occur nowhere in it, and C3 at the end lacks its
    // second byte. By default nlohmann::json throws when it dumps such a string.
    setText(screen.username, sizeof screen.username, "mar\xFF\xC3");
    setText(screen.password, sizeof screen.password, "pa\xC0ss");
    EXPECT_NO_THROW(screen.submitLogin());
    waitForReply(screen);
    // Called directly, so the check doesn't depend on how the server answers this login.
    EXPECT_NO_THROW(screen.saveCredentials());
    std::string plain;
    ASSERT_TRUE(platform::unseal(readBytes(credentialsPath()), plain));
    // Checks that the saved text parses as JSON; what becomes of the bad bytes is left open.
    EXPECT_TRUE(nlohmann::json::accept(plain)) << plain;
    const auto sent = loginRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(nlohmann::json::accept(sent[0].body)) << sent[0].body;
}

// ---- Web links

TEST(LoginLinksTest, SiteRoot) {
    // The folder below the host is dropped whether or not it ends in a slash, and the result ends
    // in a slash in every row, even for an empty input.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/public/", "http://127.0.0.1:8080/"},
        {"https://velmora.example/public/index/", "https://velmora.example/"},
        {"https://velmora.example/game/", "https://velmora.example/"},
        {"https://velmora.example/game", "https://velmora.example/"},
        {"velmora", "velmora/"},
        {"/", "/"},
        {"", "/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(siteRootUrl(in), out) << in;
}

TEST(LoginLinksTest, LanguageParameter) {
    // An address that already has a query gets the parameter with "&", otherwise "?" starts one.
    // An empty language falls back to "de".
    EXPECT_EQ(withLangParam("http://h/public/index.php?page=hilfe", "en"), "http://h/public/index.php?page=hilfe&lang=en");
    EXPECT_EQ(withLangParam("http://h/public/", "tr"), "http://h/public/?lang=tr");
    EXPECT_EQ(withLangParam("http://h/public/", ""), "http://h/public/?lang=de");
}

TEST(LoginLinksTest, LanguageCycle) {
    EXPECT_STREQ(nextLanguage("de"), "en");
    EXPECT_STREQ(nextLanguage("en"), "es");
    EXPECT_STREQ(nextLanguage("es"), "tr");
    EXPECT_STREQ(nextLanguage("tr"), "de");
    // The comparison is case-sensitive: "EN" is not recognised, counts as "de" and so moves on to
    // "en".
    EXPECT_STREQ(nextLanguage("EN"), "en") << "anything else counts as German";
}

}  // namespace

// A landing picture is looked for under its name, then its .png/.webp twin, each
// in assets/images/ before the landing folder; else where the server puts it.
TEST(LandingImagePath, NameThenTwinImagesFolderFirstElseTheServersPlace) {
    struct Case {
        // Files to create, relative to the public folder; their content doesn't matter, just that
        // they exist.
        std::vector<const char*> files;
        const char* name;
        const char* expected;
    };
    // In the second row the exact name in the landing folder beats the twin in assets/images/, so
    // both folders are tried for one name before the other ending. The fifth row has no file at
    // all and still gets a path, the one in assets/images/. The last row has no ending and
    // therefore no twin.
    const Case cases[] = {
        {{"assets/images/bg.webp", "assets/img/landing/ordel/bg.webp"}, "bg.webp", "assets/images/bg.webp"},
        {{"assets/img/landing/ordel/bg.webp", "assets/images/bg.png"}, "bg.webp", "assets/img/landing/ordel/bg.webp"},
        {{"assets/images/bg.png"}, "bg.webp", "assets/images/bg.png"},
        {{"assets/img/landing/ordel/s.webp"}, "s.png", "assets/img/landing/ordel/s.webp"},
        {{}, "logo.webp", "assets/images/logo.webp"},
        {{"assets/images/logo"}, "logo", "assets/images/logo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case. The name bg.webp comes up three times with different answers,
        // so a remembered path must not carry over from one root to another.
        testing_support::TempDir root;
        for (const char* file : c.files) root.write(std::string("public/") + file, "x");
        ClientConfig config;
        config.public_root = root.file("public");
        EXPECT_EQ(landingImagePath(config, c.name), root.file("public") + "/" + c.expected);
        // Asked again, the answer holds (the frame asks every time).
        EXPECT_EQ(landingImagePath(config, c.name), root.file("public") + "/" + c.expected);
    }
}

// A picture that arrives later is found then: only found files are remembered.
TEST(LandingImagePath, APictureThatArrivesLaterIsFound) {
    testing_support::TempDir root;
    ClientConfig config;
    config.public_root = root.file("public");
    // No file exists yet, so this is the fallback path; remembering it would hide the picture
    // written next.
    EXPECT_EQ(landingImagePath(config, "late.webp"), root.file("public") + "/assets/images/late.webp");
    // Placed where the search looks last: the twin ending in the landing folder.
    root.write("public/assets/img/landing/ordel/late.png", "x");
    EXPECT_EQ(landingImagePath(config, "late.webp"), root.file("public") + "/assets/img/landing/ordel/late.png");
}
