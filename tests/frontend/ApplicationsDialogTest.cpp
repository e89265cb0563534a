// The main frame's applications dialog against the stand-in back end: its
// three requests, the replies it takes, the card's layout and hit areas, and
// one real frame with a PNG captcha.
#include "frontend/MainFrame.h"

#include "app/App.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/ApplicationRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/StandInBackEnd.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::TempDir;
using namespace std::chrono_literals;

// Both the data request and the submission use this path; the method and the query tell them
// apart. A delay is set by path alone, so delay(kPage, ...) holds back whichever of the two is
// sent next.
const char* const kPage = "/public/api/client/page.php";
const char* const kCaptcha = "/public/api/chatmod_apply_captcha.php";
// The value counts, not just the name: a request with client_chatmod=2 is answered from the
// fixtures, as OtherPageRequestsStillReachTheFixtures checks.
const char* const kDataQuery = "page=lager&client_chatmod=1";
const char* const kSubmitQuery = "page=lager&client_snapshot=1";

// Textures without a GL context: every creation is recorded with its pixels.
struct TextureLog {
    // The three vectors grow together: entry i of each describes the i-th texture created in the
    // running test.
    std::vector<uint64_t> handles;
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<int> widths;
};
// Global because recordCreate is a free function and gets no pointer to a log. SetUp puts an empty
// one here before each test of the fixture, so index 0 is that test's first texture.
TextureLog textureLog;
uint64_t recordCreate(const uint8_t* rgba, int w, int h, ImTextureID* outId) {
    // Taken before the push, so the first texture gets 500, the second 501, and so on. Nothing is
    // ever removed from the log, so a handle is not handed out twice within a test.
    const uint64_t handle = 500 + textureLog.handles.size();
    textureLog.handles.push_back(handle);
    // The pixels are copied, since tests compare them long after this call has returned. Four
    // bytes per pixel: a picture of 2 by 3 takes 24. The casts come before the multiplication so
    // that it is done in size_t and not in int.
    textureLog.pixels.emplace_back(rgba, rgba + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    textureLog.widths.push_back(w);
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(handle));
    return handle;
}
// Destroying leaves the log alone. A replaced captcha therefore stays readable as entry 0 while
// its successor is entry 1.
void recordDestroy(uint64_t) {}
const TextureBackend recordingTextures{recordCreate, recordDestroy};

// Tests read the expected csrf and captcha answer from `routes` by session id, and replace or
// delay single replies through `server`.
class BackEnd : public testing_support::StandInBackEnd<standin::ApplicationBackEnd> {
public:
    BackEnd() : StandInBackEnd([](standin::Server& s) { return standin::addApplicationRoutes(s); }) {}

    // The client's PHPSESSID, fetched first when it has none (as after a login).
    std::string session() {
        // The id is kept by Http and not by this object, so a session that already exists is
        // returned without a request. Tests that look up a csrf or captcha answer call this before
        // the dialog sends anything, so that its requests run under the id they ask for.
        if (Http::sessionId().empty()) Http::get(server.baseUrl() + "/public/index.php?page=lager&ostrum_skin=gold");
        return Http::sessionId();
    }
    // Replaces the reply to the dialog's data request and leaves the POST on the same path as it
    // was. It has to be called before openApplications, which sends that request.
    void answerData(const std::string& body) {
        standin::Reply reply;
        reply.body = body;
        server.route("GET", kPage, reply);
    }
    void answerSubmission(const std::string& body, int status = 200) {
        standin::Reply reply;
        reply.status = status;
        reply.body = body;
        server.route("POST", kPage, reply);
    }
};

// Polls until none of the dialog's requests is in flight and the captcha is decoded.
bool settle(MainFrame& frame) {
    // Nothing is drawn here: the replies are taken by calling pollApplication directly.
    // captchaPicture is part of the condition because a finished captcha request can still leave a
    // picture being decoded. After 30 seconds the result is false, so a lost reply fails the test
    // instead of hanging it.
    const auto start = std::chrono::steady_clock::now();
    while (frame.applicationDataRequest || frame.captchaRequest || frame.applicationSubmitRequest || frame.captchaPicture) {
        if (std::chrono::steady_clock::now() - start > 30s) return false;
        frame.pollApplication();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Counterpart of settle for tests with a user interface: replies are taken by drawing frames.
// `done` is asked before the first frame, so nothing is drawn when it already holds, and the last
// frame may be older than the state it waited for. Callers draw once more before they look at
// colours.
bool drawUntil(HeadlessImGui& ui, MainFrame& frame, const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > 30s) return false;
        ui.frame([&] { frame.draw(0.0f); });
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct Rect {
    ImVec2 min;
    ImVec2 max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// The dialog's buttons in the last frame, found by their gradient: sorted top
// to bottom, then left to right (new captcha, close, send).
std::vector<Rect> dialogButtons() {
    // These two colours must match the gradient the dialog's buttons are drawn with; otherwise no
    // button is found and the tests stop at their count of three.
    const ImU32 top = rgbColor(0x4d260f);
    const ImU32 bottom = rgbColor(0x2b1509);
    std::vector<Rect> found;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; list < data->CmdListsCount; ++list) {
        const ImVector<ImDrawVert>& v = data->CmdLists[list]->VtxBuffer;
        // A gradient rectangle is four vertices in a row: upper left, upper right, lower right,
        // lower left. So two in the top colour followed by two in the bottom one mark a button,
        // with q[0] and q[2] as its opposite corners. The bound i + 3 < Size keeps q[3] inside the
        // buffer and skips buffers of fewer than four vertices.
        for (int i = 0; i + 3 < v.Size; ++i) {
            const ImDrawVert* q = &v[i];
            if (q[0].col == top && q[1].col == top && q[2].col == bottom && q[3].col == bottom)
                found.push_back({q[0].pos, q[2].pos});
        }
    }
    // The tops are compared exactly, so two buttons count as one row only if their y is the very
    // same float. Tests rely on the resulting order: 0 is the new captcha, 1 closes, 2 sends.
    std::sort(found.begin(), found.end(), [](const Rect& a, const Rect& b) {
        return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
    });
    return found;
}

// Vertices of the last frame in one colour.
std::vector<ImVec2> verticesIn(ImU32 colour) {
    // The whole colour value is compared, alpha included, so a faded or blended variant is not
    // found. The draw data is that of the last frame; a change of state shows up here after
    // another ui.frame.
    std::vector<ImVec2> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; list < data->CmdListsCount; ++list)
        for (const ImDrawVert& v : data->CmdLists[list]->VtxBuffer)
            if (v.col == colour) out.push_back(v.pos);
    return out;
}

class ApplicationsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests address textures by index and count them, so entries of an earlier test must be
        // gone.
        textureLog = TextureLog{};
        setTextureBackend(&recordingTextures);
    }
    void TearDown() override {
        // The cache is emptied while the recording back end is still installed, because the
        // handles in it were made up by recordCreate and mean nothing to another back end.
        clearTextureCache();
        setTextureBackend(nullptr);
    }
};

// Both replies are held back, so the second opening is certain to happen while the first one's
// requests are in flight. The requests are counted after the release, when both have been
// answered.
TEST_F(ApplicationsDialog, OpeningTwiceWhileTheDataRunsStartsOneRequestOfEach) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    const std::string session = back.session();
    back.server.delay(kPage, standin::kHeldUntilReleased);
    back.server.delay(kCaptcha, standin::kHeldUntilReleased);
    App app(back.config());
    app.session.username = "login-name";
    app.session.user_id = 31;
    MainFrame frame(app);

    frame.openApplications();
    // Role and status are set to something else between the two openings, so that the checks below
    // show the second opening resets them even though it starts no request.
    frame.applyAsPromoter = true;
    frame.applicationStatus = "alt";
    frame.openApplications();
    EXPECT_FALSE(frame.applyAsPromoter) << "opening starts with the chat moderator";
    EXPECT_TRUE(frame.applicationStatus.empty());
    // Until the data arrives, the dialog shows the name and id of the login. The reply then
    // replaces "login-name" and 31 with "marcus" and 4711.
    EXPECT_EQ(frame.applicantName, "login-name");
    EXPECT_EQ(frame.applicantId, 31);
    // Ends the hold set above; without this, settle would run into its 30 seconds.
    back.server.delay(kPage, 0ms);
    back.server.delay(kCaptcha, 0ms);
    ASSERT_TRUE(settle(frame));

    EXPECT_EQ(back.requests("GET", kPage, kDataQuery).size(), 1u);
    EXPECT_EQ(back.requests("GET", kCaptcha).size(), 1u);
    EXPECT_EQ(frame.applicantName, "marcus");
    EXPECT_EQ(frame.applicantId, 4711);
    EXPECT_EQ(frame.applicationCsrf, back.routes->csrf(session));
    // Two empty strings would pass the comparison above, so the token must also have content.
    EXPECT_FALSE(frame.applicationCsrf.empty());
}

// Each member is judged on its own: an empty username falls back to the session's name while the
// id 99 beside it is taken. A missing csrf in a JSON object empties the old one, whereas a body
// that is no object leaves it. The id 8123456789 does not fit into 32 bits and would show a
// narrowing on the way.
TEST_F(ApplicationsDialog, DataRepliesFillNameIdAndCsrf) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    struct Case {
        const char* body;
        const char* name;
        int64_t id;
        const char* csrf;
    };
    // The session is "login-name" (31); "old" is the csrf of an earlier reply.
    const Case cases[] = {
        {R"({"json": {"username": "lucia", "user_id": 8123456789, "csrf": "t1"}})", "lucia", 8123456789, "t1"},
        {R"({"username": "lucia", "user_id": 8123456789, "csrf": "t1"})", "lucia", 8123456789, "t1"},
        {R"({"json": {"username": "", "user_id": 99, "csrf": "t2"}})", "login-name", 99, "t2"},
        {R"({"json": {"user_id": 99}})", "login-name", 99, ""},
        // members of the wrong type count as missing
        {R"({"username": 5, "user_id": "77", "csrf": true})", "login-name", 31, ""},
        // "json" that is no object: the reply itself is read
        {R"({"json": 3, "username": "top", "csrf": "t3"})", "top", 31, "t3"},
        // no JSON object at all: nothing changes
        {"<html>Fehler</html>", "login-name", 31, "old"},
        {R"(["marcus"])", "login-name", 31, "old"},
        {"", "login-name", 31, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        back.answerData(c.body);
        App app(back.config());
        app.session.username = "login-name";
        app.session.user_id = 31;
        MainFrame frame(app);
        // Set before opening, so that a reply which changes nothing can be told from one which
        // empties the token.
        frame.applicationCsrf = "old";
        frame.openApplications();
        ASSERT_TRUE(settle(frame));
        EXPECT_EQ(frame.applicantName, c.name);
        EXPECT_EQ(frame.applicantId, c.id);
        EXPECT_EQ(frame.applicationCsrf, c.csrf);
    }
}

TEST_F(ApplicationsDialog, PngCaptchasReplaceTheTextureAndNothingIsWritten) {
    TempDir tmp;
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied at once, since setenv may invalidate the text getenv returned. Afterwards oldTmp
    // serves just to tell whether the variable was set at all.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    {
        // The inner block ends the frame, the app and the back end before the folder is checked,
        // so their destructors have run by then as well.
        BackEnd back;
        ASSERT_TRUE(back.started);
        const std::string session = back.session();
        App app(back.config());
        MainFrame frame(app);
        frame.openApplications();
        // Typed after the request has started and before its reply is taken, which is the moment a
        // player would lose input if the arrival cleared the field.
        frame.captchaAnswer = "typed";
        ASSERT_TRUE(settle(frame));
        ASSERT_EQ(frame.captchaImageName, "apply-captcha");
        ASSERT_EQ(textureLog.handles.size(), 1u);
        const std::string firstAnswer = back.routes->captchaAnswer(session);
        // The cache returns under the captcha's name the texture created from the reply: handle
        // 500 here, and 501 after the second captcha, which reuses the name.
        EXPECT_EQ(loadTexture("apply-captcha").backendHandle, textureLog.handles[0]);
        EXPECT_EQ(frame.captchaAnswer, "typed") << "the answer is cleared when the request starts, not on arrival";

        // The picture: white ground, dark blue letters.
        const std::vector<uint8_t>& px = textureLog.pixels[0];
        // One step per RGBA pixel with exact colours, so the blended pixels at the edges of
        // letters count for neither side.
        size_t white = 0, blue = 0;
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            if (px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255) ++white;
            if (px[i] == 0x24 && px[i + 1] == 0x3e && px[i + 2] == 0x92) ++blue;
        }
        EXPECT_GT(white, blue);
        EXPECT_GT(blue, 100u);

        frame.requestApplicationCaptcha();
        EXPECT_TRUE(frame.captchaAnswer.empty());
        EXPECT_TRUE(frame.captchaImageName.empty()) << "the old picture is gone while the new one loads";
        ASSERT_TRUE(settle(frame));
        ASSERT_EQ(textureLog.handles.size(), 2u);
        EXPECT_EQ(frame.captchaImageName, "apply-captcha");
        EXPECT_EQ(loadTexture("apply-captcha").backendHandle, textureLog.handles[1]);
        EXPECT_NE(back.routes->captchaAnswer(session), firstAnswer);
        // A new handle alone could still carry the old picture, so the pixels are compared too.
        EXPECT_NE(textureLog.pixels[1], textureLog.pixels[0]);
    }
    if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a captcha went to the temporary folder";
}

TEST_F(ApplicationsDialog, CaptchaBodiesThatAreNoPictureOrTextLeaveTheBoxEmpty) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    struct Case {
        std::string body;
        const char* text;
    };
    // The first body begins like a PNG but has no image behind the signature, so decoding fails.
    // In the second the closed text elements are joined, "A" and "BC" to "ABC", and the unclosed
    // "D" is dropped. A body without a complete text element gives an empty text.
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1a\nkaputt", 15), ""},
        {"<svg><text>A</text><text x='1'>BC</text><text>D", "ABC"},
        {"<svg><rect/></svg>", ""},
        {"<text no close", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        standin::Reply reply;
        reply.body = c.body;
        back.server.route("GET", kCaptcha, reply);
        App app(back.config());
        MainFrame frame(app);
        frame.openApplications();
        ASSERT_TRUE(settle(frame));
        EXPECT_TRUE(frame.captchaImageName.empty());
        EXPECT_EQ(frame.captchaText, c.text);
    }
    // The log is emptied per test and not per case, so this one check covers the whole table.
    EXPECT_TRUE(textureLog.handles.empty());
}

TEST_F(ApplicationsDialog, SvgCaptchaShowsItsCharactersInOrderEachInItsCell) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    const std::string session = back.session();
    back.routes->useSvgCaptcha(true);
    App app(back.config());
    MainFrame frame(app);
    frame.openApplications();
    ASSERT_TRUE(settle(frame));
    const std::string answer = back.routes->captchaAnswer(session);
    // The loop below expects ink in cells 0 to 3 and none in cell 4, which holds just for four
    // characters.
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(frame.captchaText, answer);
    EXPECT_TRUE(frame.captchaImageName.empty());

    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    ui.frame([&] { frame.draw(0.0f); });
    const float S = contentScale();
    const float boxLeft = frame.applicationCardMin.x + 16.0f * S;
    const std::vector<ImVec2> glyphs = verticesIn(rgbColor(0x243e92));
    ASSERT_FALSE(glyphs.empty());
    // The cells are 16 S wide and start 8 S inside the box. At S = 1 cell 0 covers 8 to 24 from
    // the box's left edge and cell 4 covers 72 to 88. The fifth cell is looked at to show that the
    // text ends after the fourth character.
    for (int cell = 0; cell < 5; ++cell) {
        SCOPED_TRACE(cell);
        const float from = boxLeft + 8.0f * S + static_cast<float>(cell) * 16.0f * S;
        // The right edge is excluded, so a vertex on the border between two cells counts for the
        // right one alone.
        const bool inked = std::any_of(glyphs.begin(), glyphs.end(), [&](const ImVec2& p) {
            return p.x >= from && p.x < from + 16.0f * S;
        });
        EXPECT_EQ(inked, cell < 4);
    }
}

TEST_F(ApplicationsDialog, ButtonsAreDisabledWhileTheirRequestRuns) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    const std::string session = back.session();
    App app(back.config());
    MainFrame frame(app);
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    auto draw = [&] { frame.draw(0.0f); };
    frame.openApplications();
    ASSERT_TRUE(settle(frame));

    const ImU32 disabled = rgbColor(0x8a7040);
    // A first frame without the grey, so that the grey found later comes from the running request
    // and not from other parts of the picture.
    ui.frame(draw);
    EXPECT_TRUE(verticesIn(disabled).empty()) << "nothing runs: every button is enabled";

    // Held before the click, so the request cannot finish before the next frame is examined.
    back.server.delay(kCaptcha, standin::kHeldUntilReleased);
    std::vector<Rect> buttons = dialogButtons();
    ASSERT_EQ(buttons.size(), 3u);
    ui.click(buttons[0].centre(), draw);
    EXPECT_TRUE(frame.captchaRequest.has_value());
    ui.frame(draw);
    const std::vector<ImVec2> grey = verticesIn(disabled);
    ASSERT_FALSE(grey.empty());
    // The grey label must lie within the first button's width, so the other buttons did not turn
    // grey along with it.
    for (const ImVec2& p : grey) {
        EXPECT_GE(p.x, buttons[0].min.x);
        EXPECT_LE(p.x, buttons[0].max.x);
    }
    back.server.delay(kCaptcha, 0ms);
    ASSERT_TRUE(drawUntil(ui, frame, [&] { return !frame.captchaRequest; }));
    ui.frame(draw);
    EXPECT_TRUE(verticesIn(disabled).empty());

    // A second click on ABSENDEN while the first submission runs sends nothing.
    back.server.delay(kPage, standin::kHeldUntilReleased);
    frame.applicationMessage = "Ich helfe gern.";
    frame.captchaAnswer = back.routes->captchaAnswer(session);
    ui.click(buttons[2].centre(), draw);
    ASSERT_TRUE(frame.applicationSubmitRequest.has_value());
    // Half a second of ImGui time, so the next click is no double click.
    for (int i = 0; i < 30; ++i) ui.frame(draw);
    ui.click(buttons[2].centre(), draw);
    ui.frame(draw);
    const std::vector<ImVec2> greySend = verticesIn(disabled);
    EXPECT_FALSE(greySend.empty());
    for (const ImVec2& p : greySend) EXPECT_GE(p.x, buttons[2].min.x);
    back.server.delay(kPage, 0ms);
    ASSERT_TRUE(drawUntil(ui, frame, [&] { return !frame.applicationSubmitRequest; }));
    // Counted after the first submission has been answered, so a second one sent meanwhile would
    // be in the list.
    EXPECT_EQ(back.requests("POST", kPage).size(), 1u);
}

TEST(ApplicationsWrap, GreedyLinesAndLongWords) {
    HeadlessImGui ui;
    ui.frame([] {
        // Text can be measured only with a font in place, hence the table inside a frame. The
        // width comes from the font and is not written down: exactly the width of "aa bb" still
        // holds both words, one pixel less puts each on its own line. A word wider than the line
        // is kept whole.
        const float aa = textWidth("aa bb");
        struct Case {
            const char* text;
            float width;
            std::vector<std::string> lines;
        };
        const Case cases[] = {
            {"aa bb cc", aa, {"aa bb", "cc"}},
            {"aa bb cc", aa - 1.0f, {"aa", "bb", "cc"}},
            {"Donaudampfschifffahrtsgesellschaftskapitän", 10.0f, {"Donaudampfschifffahrtsgesellschaftskapitän"}},
            {"aa Donaudampfschifffahrtsgesellschaft bb", aa, {"aa", "Donaudampfschifffahrtsgesellschaft", "bb"}},
            {"", aa, {}},
            {"aa", aa, {"aa"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(wrapDescription(c.text, c.width), c.lines);
        }
        // One step on its own: the word joins, or finishes the line.
        std::vector<std::string> lines;
        std::string line;
        // Traced: "aa" starts the empty line, "bb" joins it because the result fits exactly, and
        // "c" does not, so "aa bb" moves to `lines` and "c" begins a new line. The last line stays
        // in `line`; whoever calls wrapWord must add it after the final word.
        wrapWord(lines, line, "aa", aa);
        wrapWord(lines, line, "bb", aa);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(line, "aa bb");
        wrapWord(lines, line, "c", aa);
        EXPECT_EQ(lines, std::vector<std::string>{"aa bb"});
        EXPECT_EQ(line, "c");
    });
}

// The card is 560 S wide, or the display less 32 S if that is smaller, and centred. Its height is
// 470 S plus the description, plus 22 S with a status. The description's height is already in
// pixels and is not scaled: at S = 1.25 the card is 587.5 + 100 = 687.5 high.
TEST(ApplicationsLayout, CardRectangle) {
    struct Case {
        ImVec2 display;
        float S;
        float desc;
        bool status;
        ApplicationCard card;
    };
    // The first row is centred at (1920 - 560) / 2 = 680 and (1080 - 570) / 2 = 255; a status line
    // makes the card 592 high and moves its top to 244. In the fourth row the top would be 196.25
    // and comes out as the whole pixel 196. At a display height of 400 centring would give -85, so
    // the margin of 12 S takes over.
    const Case cases[] = {
        {ImVec2(1920, 1080), 1.0f, 100.0f, false, {680.0f, 255.0f, 560.0f, 570.0f}},
        {ImVec2(1920, 1080), 1.0f, 100.0f, true, {680.0f, 244.0f, 560.0f, 592.0f}},
        // narrower than 592 S: W - 32 S wide
        {ImVec2(500, 1080), 1.0f, 100.0f, false, {16.0f, 255.0f, 468.0f, 570.0f}},
        {ImVec2(700, 1080), 1.25f, 100.0f, false, {20.0f, 196.0f, 660.0f, 687.5f}},
        // lower than the card: 12 S from the top
        {ImVec2(1920, 400), 1.0f, 100.0f, false, {680.0f, 12.0f, 560.0f, 570.0f}},
        {ImVec2(1920, 400), 2.0f, 100.0f, true, {400.0f, 24.0f, 1120.0f, 1084.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.display.x << "x" << c.display.y << " S " << c.S);
        const ApplicationCard got = applicationCardRect(c.display, c.S, c.desc, c.status);
        EXPECT_FLOAT_EQ(got.x0, c.card.x0);
        EXPECT_FLOAT_EQ(got.y0, c.card.y0);
        EXPECT_FLOAT_EQ(got.width, c.card.width);
        EXPECT_FLOAT_EQ(got.height, c.card.height);
    }
}

TEST_F(ApplicationsDialog, TheDrawnCardFollowsTheDisplay) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    App app(back.config());
    MainFrame frame(app);
    frame.openApplications();
    ASSERT_TRUE(settle(frame));
    // 460 wide: the scale stays at its floor 0.8, so the display is narrower than 592 S.
    for (const ImVec2 display : {ImVec2(1920, 1080), ImVec2(460, 1080), ImVec2(1920, 420)}) {
        SCOPED_TRACE(testing::Message() << display.x << "x" << display.y);
        // A new user interface for each size, while the frame with its open dialog is carried on.
        // The card therefore has to be laid out from the current display and not from an earlier
        // frame.
        HeadlessImGui ui(display);
        frame.applicationStatus.clear();
        ui.frame([&] { frame.draw(0.0f); });
        const float S = contentScale();
        const float width = frame.applicationCardMax.x - frame.applicationCardMin.x;
        const float height = frame.applicationCardMax.y - frame.applicationCardMin.y;
        EXPECT_FLOAT_EQ(width, std::min(display.x - 32.0f * S, 560.0f * S));
        // A card taller than the display keeps its top margin and runs out at the bottom, so its
        // head stays visible.
        if (display.y < height) {
            EXPECT_FLOAT_EQ(frame.applicationCardMin.y, 12.0f * S);
            EXPECT_GT(frame.applicationCardMax.y, display.y);
        }
        frame.applicationStatus = "Das Captcha ist falsch.";
        ui.frame([&] { frame.draw(0.0f); });
        // Heights are compared, not edges, because a centred card also moves up when it grows. The
        // tolerance covers the rounding in subtracting float coordinates.
        EXPECT_NEAR(frame.applicationCardMax.y - frame.applicationCardMin.y - height, 22.0f * S, 1e-3f)
            << "only a status line takes height";
    }
}

TEST_F(ApplicationsDialog, ClicksOutsideTheCardCloseItClicksInsideDoNot) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    App app(back.config());
    MainFrame frame(app);
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    auto draw = [&] { frame.draw(0.0f); };
    ui.frame(draw);
    frame.openApplications();
    ASSERT_TRUE(settle(frame));
    ui.frame(draw);
    const float S = contentScale();
    const ImVec2 min = frame.applicationCardMin;

    // Three lines down the card: through the role choice, the name, id and
    // message fields and the captcha box; through the answer field; through
    // NEUES CAPTCHA. None of them may close the card.
    for (const float dx : {16.0f + 30.0f, 16.0f + 170.0f, 260.0f}) {
        // The lower edge is read anew for each click, since choosing the promoter makes the card
        // taller while the loop runs. Steps of 6 pixels pass through the fields and also the gaps
        // between them; two pixels at either end keep clear of the border.
        for (float y = min.y + 2.0f; y < frame.applicationCardMax.y - 2.0f; y += 6.0f) {
            ui.click(ImVec2(min.x + dx * S, y), draw);
            ASSERT_TRUE(frame.applicationsOpen) << "closed by a click at card x " << dx << " S, y " << y - min.y;
        }
        // Clicks on the buttons may have started requests; they are finished here so that the next
        // column starts with none in flight.
        settle(frame);
    }
    // No click went through the card to the navigation below it.
    EXPECT_EQ(frame.pageIndex, 0);
    // The promoter's longer description made the card taller.
    ui.frame(draw);
    const ImVec2 min2 = frame.applicationCardMin;
    const ImVec2 max2 = frame.applicationCardMax;

    // Outside: the corners of the display, beside the card, and a navigation
    // tab of the stage under the dim layer, which must not open its page.
    const float contentWidth = 1051.0f * S;
    // The page's column is centred in the width the scrollbar leaves and starts on a whole pixel.
    // The point below lies at 0.4 of that column, which is 3.2 tabs along a bar of eight equal
    // ones and 3.6 along one of nine, so past the third in both.
    const float contentLeft = std::floor((1920.0f - ImGui::GetStyle().ScrollbarSize - contentWidth) * 0.5f);
    // Inside the fourth tab whether the bar has eight tabs or nine (administrator).
    const ImVec2 tab(contentLeft + 0.4f * contentWidth, 89.0f * S);
    for (const ImVec2 at : {ImVec2(3, 3), ImVec2(1915, 1075), ImVec2(min2.x - 4.0f, (min2.y + max2.y) * 0.5f),
                            ImVec2((min2.x + max2.x) * 0.5f, max2.y + 4.0f), tab}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        // The flag is set directly: openApplications would go back to the chat moderator, whose
        // shorter card would no longer match min2 and max2, and would send requests for each
        // point.
        frame.applicationsOpen = true;
        ui.frame(draw);
        ui.click(at, draw);
        EXPECT_FALSE(frame.applicationsOpen);
        EXPECT_EQ(frame.pageIndex, 0);
    }

    // SCHLIESSEN closes; the message survives.
    frame.openApplications();
    frame.applicationMessage = "bleibt";
    ui.frame(draw);
    // Opening has reset the role and with it the card's height, so the buttons are looked up in a
    // fresh frame.
    const std::vector<Rect> buttons = dialogButtons();
    ASSERT_EQ(buttons.size(), 3u);
    ui.click(buttons[1].centre(), draw);
    EXPECT_FALSE(frame.applicationsOpen);
    EXPECT_EQ(frame.applicationMessage, "bleibt");
    settle(frame);

    // With the card closed the same spot opens its page: it was a tab.
    ui.frame(draw);
    ui.click(tab, draw);
    // Proves the check above meant something: had the point missed the tabs, the page would have
    // stayed at 0 with or without the dialog.
    EXPECT_NE(frame.pageIndex, 0);
}

TEST_F(ApplicationsDialog, SendingWithoutCsrfAsksToReopenAndSendsNothing) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    // The reply is valid but has no csrf, so the dialog fills in name and id and is left with an
    // empty token.
    back.answerData(R"({"json": {"username": "marcus", "user_id": 4711}})");
    App app(back.config());
    MainFrame frame(app);
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    auto draw = [&] { frame.draw(0.0f); };
    frame.openApplications();
    ASSERT_TRUE(settle(frame));
    frame.applicationMessage = "Hallo";
    // Set as if an earlier submission had succeeded, to show that the refused one takes the mark
    // back and with it the green of the status line.
    frame.applicationSent = true;
    ui.frame(draw);
    const std::vector<Rect> buttons = dialogButtons();
    ASSERT_EQ(buttons.size(), 3u);
    ui.click(buttons[2].centre(), draw);
    EXPECT_EQ(frame.applicationStatus, "Bitte das Fenster neu öffnen und erneut senden.");
    EXPECT_FALSE(frame.applicationSent);
    EXPECT_FALSE(frame.applicationSubmitRequest.has_value());
    EXPECT_EQ(frame.applicationMessage, "Hallo");
    ui.frame(draw);
    EXPECT_FALSE(verticesIn(rgbColor(0xf0a0a0)).empty()) << "the status line is red";
    EXPECT_TRUE(back.requests("POST", kPage).empty());
}

TEST_F(ApplicationsDialog, ASubmissionGoesThroughToTheBackEnd) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    const std::string session = back.session();
    App app(back.config());
    MainFrame frame(app);
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    auto draw = [&] { frame.draw(0.0f); };
    frame.openApplications();
    ASSERT_TRUE(settle(frame));
    ui.frame(draw);
    const std::vector<Rect> buttons = dialogButtons();
    ASSERT_EQ(buttons.size(), 3u);

    // A wrong captcha first: red, the message stays, a new captcha comes.
    frame.applicationMessage = "Ich bin jeden Abend da & helfe gern.";
    frame.captchaAnswer = "XXXXX";
    ui.click(buttons[2].centre(), draw);
    // The answer to the submission starts a new captcha request, so both have to be over before
    // the results are read.
    ASSERT_TRUE(drawUntil(ui, frame, [&] { return !frame.applicationSubmitRequest && !frame.captchaRequest; }));
    EXPECT_EQ(frame.applicationStatus, "Das Captcha ist falsch.");
    EXPECT_FALSE(frame.applicationSent);
    EXPECT_EQ(frame.applicationMessage, "Ich bin jeden Abend da & helfe gern.");
    // One captcha from the opening and one from the refused submission.
    EXPECT_EQ(back.requests("GET", kCaptcha).size(), 2u);
    EXPECT_TRUE(frame.captchaAnswer.empty());

    // Now as promoter with the right answer.
    frame.applyAsPromoter = true;
    frame.captchaAnswer = back.routes->captchaAnswer(session);
    // Token and answer are copied before the click because the new captcha after the reply clears
    // the answer field.
    const std::string csrf = frame.applicationCsrf;
    const std::string answer = frame.captchaAnswer;
    ui.frame(draw);
    // The promoter's description changes the card's height, so the positions found earlier no
    // longer hold and the send button is searched again in the frame just drawn.
    ui.click(dialogButtons()[2].centre(), draw);
    ASSERT_TRUE(drawUntil(ui, frame, [&] { return !frame.applicationSubmitRequest && !frame.captchaRequest && !frame.captchaPicture; }));
    EXPECT_EQ(frame.applicationStatus, "Danke! Deine Bewerbung als Promoter ist eingegangen.");
    EXPECT_TRUE(frame.applicationSent);
    EXPECT_TRUE(frame.applicationMessage.empty());
    EXPECT_EQ(back.requests("GET", kCaptcha).size(), 3u) << "a fresh captcha after the answer";
    EXPECT_EQ(frame.captchaImageName, "apply-captcha");
    ui.frame(draw);
    EXPECT_FALSE(verticesIn(rgbColor(0xb7e3a1)).empty()) << "the status line is green";

    const std::vector<standin::Request> posts = back.requests("POST", kPage, kSubmitQuery);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].body, "chatmod_apply=1&client_snapshot=1&chatmod_role=promoter&csrf_token=" + csrf +
                                 "&chatmod_message=Ich%20bin%20jeden%20Abend%20da%20%26%20helfe%20gern.&chatmod_captcha=" +
                                 answer + "&hp_chatmod=");
    EXPECT_EQ(posts[1].sessionCookie, session);
}

TEST_F(ApplicationsDialog, SubmissionReplies) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    struct Case {
        std::string body;
        int status;
        const char* text;
        bool sent;
    };
    // "ok" decides whether it counts as sent and "message" gives the text; without a usable
    // message each outcome has its own default. As with the data reply, the members may stand at
    // the top or inside "json".
    const Case cases[] = {
        {"<html>Interner Fehler</html>", 500, "Senden fehlgeschlagen", false},
        {"", 200, "Senden fehlgeschlagen", false},
        {R"({"ok": true})", 200, "Bewerbung wurde gesendet.", true},
        {R"({"json": {"ok": false}})", 200, "Senden fehlgeschlagen", false},
        {R"({"json": {"ok": true, "message": "Angekommen."}})", 200, "Angekommen.", true},
        {R"({"ok": false, "message": "Schon beworben."})", 200, "Schon beworben.", false},
        // wrong types count as missing
        {R"({"ok": "true", "message": 7})", 200, "Senden fehlgeschlagen", false},
        {R"(["ok"])", 200, "Senden fehlgeschlagen", false},
        // a server text is shown as it stands, even with format characters
        {R"({"ok": true, "message": "100 %s %n %d"})", 200, "100 %s %n %d", true},
    };
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        back.answerSubmission(c.body, c.status);
        // The captcha requests are counted per case, so those of the case before must go first.
        back.server.clearRequests();
        App app(back.config());
        MainFrame frame(app);
        frame.openApplications();
        ASSERT_TRUE(settle(frame));
        frame.applicationMessage = "Hallo";
        // An empty token would stop the submission before it is sent. Its value does not matter,
        // since the reply is fixed.
        frame.applicationCsrf = "t";
        ui.frame([&] { frame.draw(0.0f); });
        ui.click(dialogButtons().at(2).centre(), [&] { frame.draw(0.0f); });
        ASSERT_TRUE(frame.applicationSubmitRequest.has_value());
        ASSERT_TRUE(settle(frame));
        EXPECT_EQ(frame.applicationStatus, c.text);
        EXPECT_EQ(frame.applicationSent, c.sent);
        EXPECT_EQ(frame.applicationMessage, c.sent ? "" : "Hallo");
        // One captcha for the opening and one after the reply, whether it was accepted or not.
        EXPECT_EQ(back.requests("GET", kCaptcha).size(), 2u) << "every answer brings a new captcha";
        // Draws the status once as well, so the text with format characters also passes through
        // the drawing code.
        ui.frame([&] { frame.draw(0.0f); });
    }

    // No answer at all: the back end is gone.
    App app(back.config());
    MainFrame frame(app);
    frame.applicationCsrf = "t";
    // Opened by the flag alone, so no data or captcha request comes before the submission, which
    // is then the first to meet the stopped server.
    frame.applicationsOpen = true;
    back.server.stop();
    ui.frame([&] { frame.draw(0.0f); });
    ui.click(dialogButtons().at(2).centre(), [&] { frame.draw(0.0f); });
    ASSERT_TRUE(settle(frame));
    EXPECT_EQ(frame.applicationStatus, "Senden fehlgeschlagen");
    EXPECT_FALSE(frame.applicationSent);
}

TEST(ApplicationsBackEnd, OtherPageRequestsStillReachTheFixtures) {
    standin::Server plain(VLM_STANDIN_FIXTURES);
    BackEnd back;
    ASSERT_TRUE(back.started);
    ASSERT_TRUE(plain.start());
    for (const char* query : {"page=wp_nodes", "page=wp_form", "page=lager&client_chatmod=2"}) {
        SCOPED_TRACE(query);
        const HttpResponse routed = Http::get(back.server.baseUrl() + kPage + "?" + query);
        const HttpResponse fixture = Http::get(plain.baseUrl() + kPage + "?" + query);
        EXPECT_EQ(routed.status, fixture.status);
        EXPECT_EQ(routed.body, fixture.body);
    }
    // A form without the application's fields, sent to the submission's own address: the added
    // route must pass it on and not answer it as a failed application.
    const FormFields form = {{"name", "x"}};
    EXPECT_EQ(Http::postForm(back.server.baseUrl() + kPage + "?" + kSubmitQuery, form).body,
              Http::postForm(plain.baseUrl() + kPage + "?" + kSubmitQuery, form).body);
}

TEST(ApplicationsBackEnd, SubmissionChecks) {
    BackEnd back;
    ASSERT_TRUE(back.started);
    const std::string session = back.session();
    const std::string url = back.server.baseUrl() + kPage + "?" + kSubmitQuery;
    // The token is issued with the dialog's data, so these have to be fetched once before a form
    // can carry a valid one.
    Http::get(back.server.baseUrl() + kPage + "?" + kDataQuery);
    const std::string csrf = back.routes->csrf(session);
    ASSERT_FALSE(csrf.empty());
    struct Case {
        const char* what;
        std::string csrf;
        bool rightCaptcha;
        const char* honeypot;
        const char* role;
        const char* message;
        const char* reply;
    };
    // Each row after the first spoils one thing and leaves the rest valid, so the reply names the
    // check that refused it. Two blanks count as no message.
    const Case cases[] = {
        {"accepted", csrf, true, "", "chatmod", "Hallo", "Danke! Deine Bewerbung als Chat-Moderator ist eingegangen."},
        {"foreign csrf", "abc", true, "", "chatmod", "Hallo", "Sitzung abgelaufen. Bitte das Fenster neu öffnen."},
        {"wrong captcha", csrf, false, "", "promoter", "Hallo", "Das Captcha ist falsch."},
        {"honeypot filled", csrf, true, "bot", "promoter", "Hallo", "Ungültige Anfrage."},
        {"unknown role", csrf, true, "", "admin", "Hallo", "Unbekannte Rolle."},
        {"blank message", csrf, true, "", "promoter", "  ", "Bitte schreibe eine Nachricht."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a captcha of its own, because the one before was used up even when its
        // form was refused. The answer is read after this request for the same reason.
        Http::get(back.server.baseUrl() + kCaptcha);
        const std::string answer = back.routes->captchaAnswer(session);
        const FormFields form = {{"chatmod_apply", "1"},      {"client_snapshot", "1"},
                                 {"chatmod_role", c.role},    {"csrf_token", c.csrf},
                                 {"chatmod_message", c.message}, {"chatmod_captcha", c.rightCaptcha ? answer : "ZZZZZ"},
                                 {"hp_chatmod", c.honeypot}};
        const nlohmann::json reply = nlohmann::json::parse(Http::postForm(url, form).body, nullptr, false);
        EXPECT_EQ(reply.value("message", ""), c.reply);
        EXPECT_EQ(reply.value("ok", false), std::string(c.what) == "accepted");
        EXPECT_TRUE(back.routes->captchaAnswer(session).empty()) << "a captcha counts for one try";
    }
}

// A real frame at 1920x1080: the card with the PNG captcha that arrived.
TEST_F(ApplicationsDialog, RealFrameShowsTheCaptchaPicture) {
    // Takes out the recording back end SetUp installed, so that the textures are really created in
    // the GL context below.
    setTextureBackend(nullptr);
    testing_support::GlContext gl(1920, 1080);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // Declared after the GL context and therefore destroyed before it, while the context still
    // exists.
    const testing_support::TextureCacheGuard textures;
    BackEnd back;
    ASSERT_TRUE(back.started);
    App app(back.config());
    app.session.username = "marcus";
    app.session.user_id = 4711;
    MainFrame frame(app);
    frame.openApplications();
    frame.applicationMessage = "Ich moderiere seit Jahren.";
    std::vector<uint8_t> shot;
    // The captcha arrives from the stand-in; the frame's pictures decode on workers.
    ASSERT_TRUE(testing_support::drawUntilSettled(
        "the captcha and the pictures",
        [&] {
            gl.beginFrame();
            frame.draw(0.0f);
            gl.endFrame();
        },
        [&] { return !frame.captchaImageName.empty() && testing_support::picturesIdle(); }));
    shot = gl.readPixels();
    EXPECT_TRUE(testing_support::saveScreenshot("applications_dialog", shot, gl.width(), gl.height()));

    // The white captcha box: found along a row through its middle.
    const float S = contentScale();
    // The captcha box begins 16 S from the card's left edge and is 118 S wide. The scans below
    // stay two pixels inside to keep its border out.
    const int left = static_cast<int>(frame.applicationCardMin.x + 16.0f * S);
    const int right = static_cast<int>(frame.applicationCardMin.x + (16.0f + 118.0f) * S);
    auto rgb = [&](int x, int y) {
        const uint32_t p = gl.pixel(shot, x, y);
        // A pixel is packed with red in the highest byte, then green and blue; the lowest byte is
        // not used here.
        return std::vector<int>{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xff),
                                static_cast<int>((p >> 8) & 0xff)};
    };
    int top = -1;
    // Searches one column just inside the box's left edge, from the bottom of the card upwards.
    // The first pure white pixel belongs to the box, and from there the walk goes up to the last
    // white one, which is the row the area to be counted is measured from.
    for (int y = static_cast<int>(frame.applicationCardMax.y) - 1; y > static_cast<int>(frame.applicationCardMin.y); --y) {
        if (rgb(left + 2, y) == std::vector<int>{255, 255, 255}) {
            top = y;
            // walk up to the box's top edge
            while (rgb(left + 2, top - 1) == std::vector<int>{255, 255, 255}) --top;
            break;
        }
    }
    ASSERT_GT(top, 0) << "no white captcha box";
    const int bottom = top + static_cast<int>(40.0f * S);
    int white = 0, dark = 0;
    for (int y = top + 1; y < bottom - 1; ++y)
        for (int x = left + 2; x < right - 2; ++x) {
            const std::vector<int> c = rgb(x, y);
            // The limits are loose because scaling blends the letters with the ground. The
            // letters' own colour, 36, 62, 146, passes as dark: red is below 110, green below 130,
            // and blue is above 100 and more than 40 above red. Greys fail the last condition, so
            // a neutral shadow is not counted as a letter.
            if (c[0] > 240 && c[1] > 240 && c[2] > 240) ++white;
            if (c[0] < 110 && c[1] < 130 && c[2] > 100 && c[2] > c[0] + 40) ++dark;
        }
    EXPECT_GT(white, dark) << "a white box";
    EXPECT_GT(dark, 150) << "with dark blue letters";
}

}  // namespace
