// The login screen's support form: the notice reader, the captcha's letters,
// the form driven headless against the stand-in, and one real frame.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/standin/SupportRoutes.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::TempDir;

// ---- The site's notices

TEST(ParagraphAfterMarkerTest, ReadsTheNoticeAfterTheMarker) {
    // Rows that yield no notice expect an empty string: a missing marker, a paragraph that never
    // closes, a tag cut off in the middle, an empty page. An empty paragraph gives the same
    // result, so a caller cannot tell it from a missing one. Inner markup such as <b> stays in the
    // text, and an entity outside the decoded set, here &auml;, passes through as written.
    const struct {
        const char* html;
        const char* marker;
        const char* expected;
    } cases[] = {
        {"<div><p class=\"lc-support-ok\">Danke &amp; bis bald</p></div>", "lc-support-ok", "Danke & bis bald"},
        // Each entity is decoded once: what the decoding produced is not read again.
        {"<p class=\"lc-support-ok\">a &amp;lt; b</p>", "lc-support-ok", "a &lt; b"},
        {"<p class=\"lc-support-error\">&lt;b&gt; &quot;x&quot; &#039;y&#039; &auml;</p>", "lc-support-error",
         "<b> \"x\" 'y' &auml;"},
        {"<p class=\"lc-support-error\">Fehler <b>hier</b></p>", "lc-support-error", "Fehler <b>hier</b>"},
        // The first paragraph with the marker, not the first paragraph.
        {"<p class=\"lc-support-error\">Nein</p><p class=\"lc-support-ok\">Ja</p>", "lc-support-ok", "Ja"},
        {"<p class=\"lc-support-ok\"></p>", "lc-support-ok", ""},
        {"<p class=\"lc-support-error\">kein Ende", "lc-support-error", ""},
        {"<p class=\"lc-support-error", "lc-support-error", ""},
        {"<p class=\"lc-support-ok\">Danke</p>", "lc-support-error", ""},
        {"", "lc-support-ok", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(paragraphAfterMarker(c.html, c.marker), c.expected) << c.html;
}

// ---- The captcha's letters

constexpr uint8_t kPaper = 240;

// An RGBA picture, four bytes a pixel and row by row, filled with one grey so that drawn pixels
// can be told from untouched ones. The default 236x80 is twice the 118x40 drawing, so drawing
// coordinates double on it.
struct Canvas {
    int width = 236, height = 80;
    std::vector<uint8_t> rgba;
    explicit Canvas(uint8_t alpha = 0, int w = 236, int h = 80) : width(w), height(h) {
        rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = kPaper;
            rgba[i + 3] = alpha;
        }
    }
    void render(const std::string& svg) { renderSvgCaptchaText(svg, rgba.data(), width, height, rgba.size()); }
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
    }
    // Alpha is left out on purpose: drawing a letter sets every pixel's alpha to 255, and
    // comparing it would count the whole canvas as ink. Soft letter edges do count, since a
    // difference of one in a colour channel is enough.
    bool inked(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] != kPaper || p[1] != kPaper || p[2] != kPaper;
    }
};

// Both corners are inclusive, hence the + 1 in w() and h(): columns 80 to 99 are 20 wide. The
// corners start inverted so that the first pixel sets all four. Check empty() first, because the
// width and height of an empty box are large negative numbers.
struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
    int w() const { return maxX - minX + 1; }
    int h() const { return maxY - minY + 1; }
};

Box inkBox(const Canvas& c) {
    Box box;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.inked(x, y)) {
                box.minX = std::min(box.minX, x);
                box.minY = std::min(box.minY, y);
                box.maxX = std::max(box.maxX, x);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

// The inked pixel nearest in colour to (r, g, b): its distance (largest channel difference).
int nearestInk(const Canvas& c, int r, int g, int b) {
    // Without ink this value is returned as it is, so a caller's upper bound on the distance fails
    // instead of passing on a blank canvas.
    int best = 1 << 30;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Paper is skipped so that a colour near the background cannot match by accident.
            if (!c.inked(x, y)) continue;
            const uint8_t* p = c.at(x, y);
            // A pixel of (198, 33, 41) against (200, 30, 40) differs by 2, 3 and 1 and so has
            // distance 3. The minimum over the canvas finds the solid core of a stroke, while edge
            // pixels blended with the paper are further off and do no harm.
            best = std::min(best, std::max({std::abs(p[0] - r), std::abs(p[1] - g), std::abs(p[2] - b)}));
        }
    return best;
}

// Attributes are pasted straight after "<text", so a non-empty string must begin with a blank. The
// white rectangle covers the whole drawing: white is not kPaper, so a renderer that painted shapes
// as well would show up as ink everywhere.
std::string oneLetter(const std::string& attributes, const std::string& content = "H",
                      const std::string& svgTag = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"118\" height=\"40\">") {
    return svgTag + "<rect width=\"118\" height=\"40\" fill=\"#fff\"/><text" + attributes + ">" + content + "</text></svg>";
}

TEST(CaptchaTextTest, LetterStandsOnItsAnchorInItsColourAndTheCaptchaTurnsOpaque) {
    Canvas canvas(0);
    canvas.render(oneLetter(" x=\"40\" y=\"30\" font-size=\"20\" fill=\"#c81e28\""));
    // Scale 2: the anchor is (80, 60) and the letter some 40 pixels high.
    const Box box = inkBox(canvas);
    // An empty box must stop the test here, since its starting values would make the measurements
    // below meaningless.
    ASSERT_FALSE(box.empty());
    // An H has no descender, so the lowest ink lies on the baseline, which is the anchor's y: 30 *
    // 2 = 60. The tolerance leaves room for soft edges.
    EXPECT_NEAR(box.maxY, 60, 3);
    // The wider tolerance allows for the blank margin a font puts to the left of the glyph.
    EXPECT_NEAR(box.minX, 80, 6);
    EXPECT_GT(box.h(), 15);
    EXPECT_LT(box.maxX, 80 + 50);
    // The fill #c81e28 read as three bytes is (200, 30, 40).
    EXPECT_LE(nearestInk(canvas, 200, 30, 40), 3);
    // Untouched pixels keep their colour; every pixel is opaque now.
    EXPECT_FALSE(canvas.inked(20, 10));
    EXPECT_FALSE(canvas.inked(200, 75));
    // The canvas began with alpha 0. Starting at index 3 and stepping by 4 visits the alpha bytes
    // alone, and ASSERT ends the test at the first bad one instead of reporting thousands.
    for (std::size_t i = 3; i < canvas.rgba.size(); i += 4) ASSERT_EQ(canvas.rgba[i], 255);
}

TEST(CaptchaTextTest, FillsThatDoNotReadKeepTheDefaultColour) {
    // In order: no fill at all, a digit that is not hexadecimal, five digits, a colour name and
    // two digits. None of them may drop the letter or give it a half-read colour.
    for (const char* fill : {"", " fill=\"#zz1e28\"", " fill=\"#c81e2\"", " fill=\"red\"", " fill=\"#c8\""}) {
        SCOPED_TRACE(fill);
        Canvas canvas;
        canvas.render(oneLetter(std::string(" x=\"40\" y=\"30\" font-size=\"20\"") + fill));
        ASSERT_FALSE(inkBox(canvas).empty());
        // (36, 62, 146) is the colour a letter gets when its fill is not read.
        EXPECT_LE(nearestInk(canvas, 36, 62, 146), 3);
    }
    // Upper-case hexadecimal reads as well.
    Canvas canvas;
    canvas.render(oneLetter(" x=\"40\" y=\"30\" font-size=\"20\" fill=\"#0AF01E\""));
    EXPECT_LE(nearestInk(canvas, 10, 240, 30), 3);
}

// The factor is the canvas size divided by the drawing's size. A width of 59 gives 236 / 59 = 4,
// so x 20 lands on 80 and y 10 on 40. "236px" is read as 236 in spite of its unit and gives factor
// 1. A width of 1 and a height of "abc" are both treated as missing, which gives factor 2.
TEST(CaptchaTextTest, DrawingSizeScalesAnchorsAndMissingSizesMean118By40) {
    const struct {
        const char* svgTag;
        int anchorX, anchorY;  // where x 20, y 10 lands in the 236x80 pixels
    } cases[] = {
        {"<svg width=\"118\" height=\"40\">", 40, 20},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\">", 40, 20},
        {"<svg width=\"1\" height=\"abc\">", 40, 20},
        {"<svg width=\"236px\" height=\"80px\">", 20, 10},
        {"<svg width=\"59\" height=\"20\" viewBox=\"0 0 59 20\">", 80, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.svgTag);
        Canvas canvas;
        // A small font keeps the letter close to its anchor, so that the box's left and bottom
        // edges measure the anchor and not the glyph.
        canvas.render(oneLetter(" x=\"20\" y=\"10\" font-size=\"8\"", "H", c.svgTag));
        const Box box = inkBox(canvas);
        ASSERT_FALSE(box.empty());
        EXPECT_NEAR(box.maxY, c.anchorY, 2);
        EXPECT_NEAR(box.minX, c.anchorX, 3);
    }
}

// Comparing whole buffers shows two things at once: leading blanks neither draw nor shift the
// letter, and the B after the A leaves no trace. The canvas with B alone proves that the
// comparison would notice a different letter.
TEST(CaptchaTextTest, EachElementDrawsItsFirstVisibleByteOnly) {
    Canvas single, padded, other;
    single.render(oneLetter(" x=\"40\" y=\"30\"", "A"));
    padded.render(oneLetter(" x=\"40\" y=\"30\"", " \n\tAB"));
    other.render(oneLetter(" x=\"40\" y=\"30\"", "B"));
    EXPECT_EQ(padded.rgba, single.rgba);
    EXPECT_NE(other.rgba, single.rgba);

    // Two elements draw two letters; an element of blanks draws nothing.
    Canvas two;
    two.render("<svg width=\"118\" height=\"40\"><text x=\"10\" y=\"30\">A</text><text x=\"60\" y=\"30\">  </text>"
               "<text x=\"80\" y=\"30\">B</text></svg>");
    EXPECT_TRUE(std::any_of(two.rgba.begin(), two.rgba.end(), [](uint8_t v) { return v < kPaper; }));
    // The column ranges follow the anchors at factor 2: x 10, 60 and 80 become 20, 120 and 160.
    // The middle range stops at 155 so that the soft left edge of the B cannot be taken for ink of
    // the blank element.
    bool left = false, middle = false, right = false;
    for (int y = 0; y < two.height; ++y) {
        for (int x = 20; x < 60; ++x) left = left || two.inked(x, y);
        for (int x = 120; x < 155; ++x) middle = middle || two.inked(x, y);
        for (int x = 160; x < 210; ++x) right = right || two.inked(x, y);
    }
    EXPECT_TRUE(left);
    EXPECT_FALSE(middle);
    EXPECT_TRUE(right);
}

// The rotation centre is the letter's own anchor, so the anchor stays in place and the glyph
// swings around it.
TEST(CaptchaTextTest, RotationTurnsTheLetterAboutItsAnchor) {
    Canvas upright, turned;
    upright.render(oneLetter(" x=\"59\" y=\"30\" font-size=\"16\""));
    turned.render(oneLetter(" x=\"59\" y=\"30\" font-size=\"16\" transform=\"rotate(90 59 30)\""));
    const Box a = inkBox(upright), b = inkBox(turned);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // Upright the letter rises from the anchor (118, 60); a quarter turn lays it to the anchor's left.
    EXPECT_NEAR(a.maxY, 60, 2);
    EXPECT_GE(a.minX, 116);
    EXPECT_NEAR(b.maxX, 118, 2);
    EXPECT_LE(b.maxY, 62);
    // A quarter turn exchanges the sides: the turned width is the upright height and the turned
    // height is the upright width, give or take the soft edges.
    EXPECT_NEAR(b.w(), a.h(), 2);
    EXPECT_NEAR(b.h(), a.w(), 2);
}

// Alpha 77 is neither clear nor opaque. As whole buffers are compared, a renderer that turned the
// picture opaque before finding out that it has nothing to draw would fail here, even without ink.
TEST(CaptchaTextTest, WithoutLettersOrRoomNothingChanges) {
    const Canvas before(77);
    const std::string letter = oneLetter(" x=\"40\" y=\"30\"");
    const struct {
        const char* name;
        std::string svg;
        int width, height;
        // Only the stated size shrinks, for example 236 * 80 * 4 = 75520 becomes 75519, while the
        // real buffer keeps its length. A missing size check therefore shows as changed pixels and
        // not as a write past the end.
        std::size_t shortBy;
    } cases[] = {
        {"no text elements", "<svg width=\"118\" height=\"40\"><rect width=\"50\" height=\"20\" fill=\"#000\"/></svg>", 236, 80, 0},
        {"only blanks", oneLetter("", " \n "), 236, 80, 0},
        {"text never closed", "<svg><text x=\"40\" y=\"30\">H</svg>", 236, 80, 0},
        {"tag never closed", "<svg><text x=\"40\" y=\"30\"", 236, 80, 0},
        {"buffer one byte short", letter, 236, 80, 1},
        {"no width", letter, 0, 80, 0},
        {"negative height", letter, 236, -80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(77);
        // Called directly because Canvas::render passes the true measures, and these rows need
        // false ones.
        renderSvgCaptchaText(c.svg, canvas.rgba.data(), c.width, c.height, canvas.rgba.size() - c.shortBy);
        EXPECT_EQ(canvas.rgba, before.rgba);
    }
}

// A captcha drawing is a few letters: past kMaxCaptchaLetters the rest are not
// drawn (a reply could carry 40,000), and a letter is at most twice the
// captcha's height, however large its font size says it is.
TEST(CaptchaTextTest, LettersAreBoundedInNumberAndSize) {
    // Eight letters beyond the bound, so that the loop below sees both the last drawn letter and
    // several dropped ones.
    const int letters = static_cast<int>(kMaxCaptchaLetters) + 8;
    // Drawing and canvas are both 2000x40, so the factor is 1 and letter i starts at pixel 10 + 50
    // * i. Forty letters fill it, the last window ending at 10 + 50 * 39 + 30 = 1990. If
    // kMaxCaptchaLetters goes above 32, this width and the canvas must grow too, or the scan
    // leaves the row.
    std::string svg = "<svg width=\"2000\" height=\"40\">";
    for (int i = 0; i < letters; ++i)
        svg += "<text x=\"" + std::to_string(10 + 50 * i) + "\" y=\"30\" font-size=\"22\">X</text>";
    svg += "</svg>";
    Canvas wide(0, 2000, 40);
    wide.render(svg);
    for (int i = 0; i < letters; ++i) {
        bool ink = false;
        // Each window is 30 columns of the 50 between two anchors, so ink from a neighbour does
        // not count for this letter.
        for (int x = 10 + 50 * i; x < 10 + 50 * i + 30; ++x)
            for (int y = 0; y < 40 && !ink; ++y) ink = wide.inked(x, y);
        EXPECT_EQ(ink, i < static_cast<int>(kMaxCaptchaLetters)) << "letter " << i;
    }

    // 500 drawing units in an 80-pixel-high captcha would be a letter 1,000 pixels tall.
    Canvas huge;
    huge.render("<svg width=\"118\" height=\"40\"><text x=\"20\" y=\"40\" font-size=\"500\">I</text></svg>");
    const Box box = inkBox(huge);
    ASSERT_FALSE(box.empty()) << "drawn at the bound, not dropped";
    // The height cannot tell the two sizes apart, because the canvas cuts both off at 80 rows. The
    // thickness of the I's stroke grows with the font size and survives the cut.
    EXPECT_LT(box.w(), 60) << "the stroke of a letter twice the captcha's height, not of one 1,000 pixels tall";
}

// A captcha is drawn on a worker, which may still be painting its letters
// while the client exits. In a process of its own (as ctest runs each test), an
// exit handler registered before the first captcha runs after the static
// objects made since are gone, as late as such a worker could: the letters
// still come out.
TEST(CaptchaTextTest, LettersAreStillDrawnWhileTheProcessExits) {
    // The child reports through its exit code, because a failed expectation in it would not reach
    // the parent's test result.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit handlers and the destructors of static objects run in reverse order of
        // registration. Registered before the first drawing, this handler runs after the
        // destruction of whatever statics that drawing creates.
        std::atexit([] {
            Canvas late(0);
            late.render(oneLetter(" x=\"40\" y=\"30\" font-size=\"20\""));
            // Ends the child from inside the handler with its own code, which replaces the 4 given
            // to std::exit below.
            _exit(inkBox(late).empty() ? 3 : 0);
        });
        // This drawing must come after the registration above, since it is what creates the
        // renderer's lazily made statics, if it has some. Swapping the two would make the handler
        // run before their destruction and prove nothing.
        Canvas first(0);
        first.render(oneLetter(" x=\"40\" y=\"30\" font-size=\"20\""));
        if (inkBox(first).empty()) _exit(2);
        std::exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash during exit gives no exit code at all, so this must hold before WEXITSTATUS means
    // anything. The signal is read only for the failure message.
    ASSERT_TRUE(WIFEXITED(status)) << "drawing during the exit ended the process with signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no letter at all, 3: no letter during the exit, 4: the handler never ran";
}

// ---- The form against the stand-in

// Records each texture made, with its pixels.
struct MadeTexture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
// One list for the whole process, because the backend's callbacks are plain functions without a
// context argument. SetUp empties it for each test.
std::vector<MadeTexture>& madeTextures() {
    static std::vector<MadeTexture> made;
    return made;
}
// The handle is the list's size after the push, so the first texture gets 1. It must not be 0: the
// id is made from it, and captchaShown takes a null id for a picture that is not there yet.
uint64_t recordCreate(const uint8_t* rgba, int width, int height, ImTextureID* outId) {
    madeTextures().push_back({width, height, std::vector<uint8_t>(rgba, rgba + static_cast<std::size_t>(width * height * 4))});
    const uint64_t handle = madeTextures().size();
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(handle));
    return handle;
}
// Keeps the record, so a test can still compare a new captcha with one that was replaced.
void recordDestroy(uint64_t) {}
const TextureBackend recordingBackend{recordCreate, recordDestroy};

const ImU32 kCardTop = IM_COL32(80, 72, 64, 140);
const ImU32 kCardBottom = IM_COL32(30, 26, 22, 166);
const char* const kFormPath = "/public/index.php";

// Runs the login screen headless against a local server. Tests act through clicks or by writing
// the screen's fields, then check the screen's state, the requests the server recorded and the
// desk, which knows the captcha code of a session. Every test gets its own server, app, screen and
// directory; Http is initialised once and shared by the tests in the process.
class SupportFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(base.path());
        // The environment belongs to the whole process, so the old value is kept for TearDown.
        // Unset and empty are both stored as an empty string, and both come back as unset.
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg = old;
        ::setenv("XDG_DATA_HOME", (base.path() / "data").c_str(), 1);
        if (!Http::initialised()) Http::init();
        // Emptied before the app exists, so that the indices a test takes count from its own first
        // texture.
        madeTextures().clear();
        setTextureBackend(&recordingBackend);
        standin::addLoginRoutes(server);
        desk = standin::addSupportRoutes(server);
        // Port 0 lets the system choose a free port, so the addresses below can only be built
        // after the start.
        ASSERT_TRUE(server.start(0));
        config.api_base = server.baseUrl() + "/public/api/";
        config.web_base = server.baseUrl() + "/public/";
        config.public_root = (base.path() / "public").string();
        // The app is built once the configuration is complete, and the screen after the app it
        // works on.
        app.emplace(config);
        screen.emplace(*app);
        // Looks the screen up at each call and steps by a fixed sixtieth of a second, so the
        // screen's time does not depend on how fast the test runs.
        draw = [this] { screen->draw(1.0f / 60.0f); };
        ui.frame(draw);
    }
    void TearDown() override {
        // Reverse order of construction: the screen goes before the app it was given. The texture
        // cache is emptied while the recording backend is still set, so that whatever it releases
        // goes back to the backend that made it.
        screen.reset();
        app.reset();
        clearTextureCache();
        setTextureBackend(nullptr);
        // The process must leave the temporary directory before the fixture's destructor removes
        // it, which happens after TearDown.
        std::filesystem::current_path(oldCwd);
        if (savedXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        // The tests compare German labels and notices, so the next one starts from that language
        // whatever this one left behind.
        setLanguage("de");
    }

    // Frames until the condition holds (at most ten seconds).
    bool frameUntil(const std::function<bool()>& done) {
        // The condition is checked before the first frame, so one that already holds draws
        // nothing. It is evaluated once more at the end, so success on the very last frame still
        // counts.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            // Gives the workers and the server time to progress between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ui.frame(draw);
        }
        return done();
    }
    bool captchaShown() { return loadTexture("support-captcha").id != nullptr; }
    bool openAndWaitForCaptcha() {
        screen->openSupport();
        return frameUntil([this] { return captchaShown(); });
    }

    // The form's inner region is a child window; ImGui names it after its parent.
    std::string formWindow() {
        // The compared prefix is 10 characters of parent name plus 11 of child name, 21 in all;
        // ImGui adds an id after it. A window that is no longer drawn stays in the list, so Active
        // is needed to skip a form that was closed.
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strncmp(w->Name, "##support/##supportIn", 21) == 0 && w->Active) return w->Name;
        return {};
    }
    std::optional<ImVec2> findCardButton(const char* label) {
        return ui.findButton(formWindow().c_str(), label, draw, kCardTop, kCardBottom);
    }
    bool clickCardButton(const char* label) {
        return ui.clickButton(formWindow().c_str(), label, draw, kCardTop, kCardBottom);
    }
    // Clicks "Senden" and draws until the post and its result page are done.
    bool sendAndWait() {
        // The click itself sets supportPending, so the wait cannot end before the post has begun.
        // If the form refuses its input, nothing is pending and this returns true at once; true
        // therefore means finished, not sent.
        return clickCardButton("Senden") && frameUntil([this] { return !screen->supportPending; });
    }
    // The form's address answers with this page from now on.
    void answerHtml(const char* method, const std::string& body, int status = 200) {
        // Replaces the route for one method only. GET and POST share the path, so a test can
        // falsify the result page and leave the post to the desk, or the other way round.
        standin::Reply reply;
        reply.status = status;
        reply.contentType = "text/html";
        reply.body = body;
        server.route(method, kFormPath, reply);
    }
    // A point of the form's control column where the item id is hovered.
    std::optional<ImVec2> findControl(const char* id) {
        ImGuiIO& io = ImGui::GetIO();
        // This is 620 for the panel's left edge, 16 of padding, 150 of label column and 30 into
        // the control, so 816. It holds for a 1920 wide display and must follow changes to the
        // form's layout.
        const float x = (1920.0f - 680.0f) / 2 + 16.0f + 150.0f + 30.0f;
        for (float y = 260.0f; y < 820.0f; y += 3.0f) {
            io.MousePos = ImVec2(x, y);
            // ImGui works out the hovered item while drawing, so each mouse position needs a frame
            // before HoveredId can be read.
            ui.frame(draw);
            ImGuiWindow* form = ImGui::FindWindowByName(formWindow().c_str());
            if (form && GImGui->HoveredId == form->GetIDNoKeepAlive(id)) return ImVec2(x, y);
        }
        return std::nullopt;
    }
    // Returns void because ASSERT_TRUE needs that. A control that is not found ends this helper
    // alone, and the calling test goes on.
    void typeInto(const char* id, const std::string& text) {
        const std::optional<ImVec2> at = findControl(id);
        ASSERT_TRUE(at.has_value()) << id;
        ui.click(*at, draw);
        // Characters go to the item that has the focus, hence the click before. They are queued
        // here and consumed by the next frame.
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        ui.frame(draw);
    }

    std::vector<standin::Request> requestsTo(const std::string& method, const std::string& path) const {
        std::vector<standin::Request> out;
        for (const auto& r : server.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
    // Writes the buffers directly and leaves the user id alone. Call it after the captcha has
    // arrived, as the code belongs to the picture last issued for this session; a newer captcha
    // makes it stale.
    void fillCorrectly() {
        screen->supportType = 3;
        copyToBuffer(screen->supportUser, sizeof screen->supportUser, "marcus");
        copyToBuffer(screen->supportEmail, sizeof screen->supportEmail, "marcus@example.org");
        copyToBuffer(screen->supportReason, sizeof screen->supportReason, "Der Kampf hängt.");
        copyToBuffer(screen->supportCode, sizeof screen->supportCode, desk->captchaCode(Http::sessionId()));
    }

    // Members are destroyed from the bottom up, so the directory goes last, after the server and
    // the rest. App and screen are optional because they need addresses that are known only after
    // the server's start.
    TempDir base;
    std::filesystem::path oldCwd;
    std::string savedXdg;
    HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};
    standin::Server server{VLM_STANDIN_FIXTURES};
    std::shared_ptr<standin::SupportDesk> desk;
    ClientConfig config;
    std::optional<App> app;
    std::optional<LoginScreen> screen;
    std::function<void()> draw;
};

// A point of a footer link: the footer's row is found first, then the link along it.
std::optional<ImVec2> findFooterLink(HeadlessImGui& ui, const std::function<void()>& draw, const char* id) {
    // A coarse search first: rows 2 pixels apart with 20 probes each, until a probe hits one of
    // the five links. The fine search then walks that row alone. Trying every point finely would
    // cost far more frames.
    ImGuiIO& io = ImGui::GetIO();
    auto hoveredFooter = [&] {
        ImGuiWindow* frame = ImGui::FindWindowByName("##lc-frame");
        if (!frame) return false;
        for (const char* link : {"##foot0", "##foot1", "##foot2", "##foot3", "##foot4"})
            if (GImGui->HoveredId == frame->GetIDNoKeepAlive(link)) return true;
        return false;
    };
    for (float y = 900.0f; y < 1080.0f; y += 2.0f) {
        bool onFooter = false;
        for (float x = 700.0f; x < 1300.0f && !onFooter; x += 30.0f) {
            io.MousePos = ImVec2(x, y);
            ui.frame(draw);
            onFooter = hoveredFooter();
        }
        if (!onFooter) continue;
        ImGuiWindow* frame = ImGui::FindWindowByName("##lc-frame");
        for (float x = 600.0f; x < 1400.0f; x += 2.0f) {
            // Two pixels below the first row that answered, to stand inside the link and not on
            // its upper edge.
            io.MousePos = ImVec2(x, y + 2.0f);
            ui.frame(draw);
            if (GImGui->HoveredId == frame->GetIDNoKeepAlive(id)) return ImVec2(x, y + 2.0f);
        }
        // The footer was found but this link is not in it, so lower rows are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

TEST_F(SupportFormTest, FooterLinkOpensTheFormAndItsCaptchaArrivesWithLetters) {
    const std::optional<ImVec2> link = findFooterLink(ui, draw, "##foot4");
    ASSERT_TRUE(link.has_value());
    ui.click(*link, draw);
    EXPECT_TRUE(screen->supportOpen);
    ASSERT_TRUE(frameUntil([this] { return captchaShown(); }));
    // One request in all: drawing the form frame after frame must not fetch again.
    EXPECT_EQ(requestsTo("GET", "/public/api/landing_support_captcha.php").size(), 1u);

    // The picture is the drawing at 236x80 with the letters drawn in: opaque, with the dark blue of the ink.
    ASSERT_FALSE(madeTextures().empty());
    // The newest record is taken for the captcha, as frameUntil stops as soon as the captcha's
    // texture exists.
    const MadeTexture& captcha = madeTextures().back();
    EXPECT_EQ(captcha.width, 236);
    EXPECT_EQ(captcha.height, 80);
    bool opaque = true, ink = false;
    for (std::size_t i = 0; i < captcha.rgba.size(); i += 4) {
        opaque = opaque && captcha.rgba[i + 3] == 255;
        // The limits surround the default ink (36, 62, 146) with room for pixels blended at the
        // edges.
        ink = ink || (captcha.rgba[i] <= 72 && captcha.rgba[i + 1] <= 82 && captcha.rgba[i + 2] >= 108);
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(ink);
    // The form shows its buttons; the screen's own card is covered.
    EXPECT_TRUE(findCardButton("Neuen Code erstellen").has_value());
    EXPECT_TRUE(findCardButton("Senden").has_value());
}

TEST_F(SupportFormTest, SendingWithoutATypeAsksForOneAndSendsNothing) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    fillCorrectly();
    // All else is filled in correctly, so the missing type is the one reason left for a refusal.
    screen->supportType = 0;
    ASSERT_TRUE(clickCardButton("Senden"));
    EXPECT_EQ(screen->supportStatus, "Bitte auswählen");
    EXPECT_FALSE(screen->supportPending);
    // More frames, so that a post started in spite of the message has a chance to reach the
    // server's record.
    for (int i = 0; i < 20; ++i) ui.frame(draw);
    EXPECT_TRUE(requestsTo("POST", kFormPath).empty());
    EXPECT_TRUE(screen->supportOpen);
}

TEST_F(SupportFormTest, AFormFilledInByHandReachesTheSiteAndShowsItsConfirmation) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    // The type from the combo's list.
    const std::optional<ImVec2> combo = findControl("##stype");
    ASSERT_TRUE(combo.has_value());
    ui.click(*combo, draw);
    // The name ImGui gives to a combo's popup at the first nesting level.
    ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(popup, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    std::optional<ImVec2> entry;
    for (float y = combo->y; y < combo->y + 300.0f && !entry; y += 2.0f) {
        io.MousePos = ImVec2(combo->x, y);
        ui.frame(draw);
        if (GImGui->HoveredId == popup->GetIDNoKeepAlive("Spieler melden")) entry = io.MousePos;
    }
    ASSERT_TRUE(entry.has_value());
    ui.click(*entry, draw);
    EXPECT_EQ(screen->supportType, 4);

    typeInto("##suser", "Marcus Ferox");
    // The letter and the hyphen are dropped while typing, which leaves 4711 in the field.
    typeInto("##sid", "47x1-1");
    typeInto("##semail", "marcus@example.org");
    typeInto("##sreason", "Ich komme nicht mehr in die Arena & weiß nicht warum.");
    const std::string code = desk->captchaCode(Http::sessionId());
    ASSERT_EQ(code.size(), 5u);
    typeInto("##scode", code);
    EXPECT_STREQ(screen->supportUserId, "4711");

    ASSERT_TRUE(sendAndWait());
    EXPECT_TRUE(screen->supportSent);
    EXPECT_EQ(screen->supportStatus, "Danke! Deine Nachricht ist bei uns angekommen & wird bearbeitet.");

    // The nine fields in their order, as typed, then the result page after the post.
    const auto posts = requestsTo("POST", kFormPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].query, "page=login&lang=de");
    // Values are percent-encoded as UTF-8: a blank becomes %20, ß becomes %C3%9F, and the & inside
    // the text becomes %26, as a bare one would split the reason into two fields. The type travels
    // as a word, not as the index 4 chosen above.
    EXPECT_EQ(posts[0].body, "landing_support=1&lang=de&hp_support_check=&support_type=player"
                             "&support_username=Marcus%20Ferox&support_user_id=4711"
                             "&support_email=marcus%40example.org"
                             "&support_reason=Ich%20komme%20nicht%20mehr%20in%20die%20Arena%20%26%20wei%C3%9F%20nicht%20warum."
                             "&support_code=" +
                                 code);
    const auto pages = requestsTo("GET", kFormPath);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].query, "page=login&lang=de&support=1");

    // Sent: only the confirmation and the way back.
    EXPECT_FALSE(findCardButton("Senden").has_value());
    ASSERT_TRUE(clickCardButton("Zurück"));
    EXPECT_FALSE(screen->supportOpen);
}

TEST_F(SupportFormTest, AWrongCodeShowsTheSiteErrorAndTheFormStaysEditable) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    fillCorrectly();
    copyToBuffer(screen->supportCode, sizeof screen->supportCode, "10101");  // never a captcha letter
    ASSERT_TRUE(sendAndWait());
    EXPECT_FALSE(screen->supportSent);
    EXPECT_EQ(screen->supportStatus, "Der Sicherheitscode ist falsch. Bitte versuche es erneut.");

    // Still the form: the right code goes through.
    copyToBuffer(screen->supportCode, sizeof screen->supportCode, desk->captchaCode(Http::sessionId()));
    // The second attempt runs on the same open form, which shows that a refusal leaves it usable.
    ASSERT_TRUE(sendAndWait());
    EXPECT_TRUE(screen->supportSent);
}

TEST_F(SupportFormTest, AFailedPostIsTheAnswerAndNoResultPageIsRead) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    // An earlier confirmation still waits on the result page; reading it would claim success.
    desk->setNotice(Http::sessionId(), std::string("<p class=\"lc-support-ok\">") + standin::kSupportOkHtml + "</p>");
    // The body carries the success marker on purpose: status 500 has to decide, not the text that
    // comes with it.
    answerHtml("POST", "<p class=\"lc-support-ok\">Interner Fehler</p>", 500);
    fillCorrectly();
    ASSERT_TRUE(sendAndWait());
    EXPECT_FALSE(screen->supportSent);
    EXPECT_EQ(screen->supportStatus, "Die Nachricht konnte nicht gesendet werden.");
    EXPECT_EQ(requestsTo("POST", kFormPath).size(), 1u);
    // Without this GET the waiting confirmation is never picked up, so it cannot be shown for a
    // post that failed.
    EXPECT_TRUE(requestsTo("GET", kFormPath).empty());
}

TEST_F(SupportFormTest, APostThatReachesNobodyShowsTheTransportError) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    // A port that was just free: nothing listens there.
    int freePort = 0;
    {
        // The inner block matters: the probe's destructor must give the port up before the address
        // is used.
        standin::Server probe{VLM_STANDIN_FIXTURES};
        ASSERT_TRUE(probe.start(0));
        freePort = probe.port();
    }
    // Changed only now, since the captcha had to arrive first. Sending builds its address from the
    // app's own configuration, so editing the fixture's copy would have no effect.
    app->config.web_base = "http://127.0.0.1:" + std::to_string(freePort) + "/public/";
    fillCorrectly();
    ASSERT_TRUE(sendAndWait());
    EXPECT_FALSE(screen->supportSent);
    EXPECT_FALSE(screen->supportStatus.empty());
    EXPECT_NE(screen->supportStatus, "Die Nachricht konnte nicht gesendet werden.");
    // The transport's own words, as a request to the same dead address gives them.
    EXPECT_EQ(screen->supportStatus, Http::get(app->config.web_base + "index.php?page=login").error);
}

TEST_F(SupportFormTest, AConfirmationWinsOverAnErrorNoticeOnTheSamePage) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    // The error stands first on the page, so a reader that simply took the first notice would
    // fail.
    answerHtml("GET", "<p class=\"lc-support-error\">Alter Fehler</p><p class=\"lc-support-ok\">Danke &amp; bis bald</p>");
    fillCorrectly();
    ASSERT_TRUE(sendAndWait());
    EXPECT_TRUE(screen->supportSent);
    EXPECT_EQ(screen->supportStatus, "Danke & bis bald");
}

TEST_F(SupportFormTest, AResultPageWithoutANoticeIsAFailure) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    // A paragraph without its end reads as empty, which counts as no notice; the form then falls
    // back to its general failure text.
    answerHtml("GET", "<p class=\"lc-support-error\">Nie geschlossen");
    fillCorrectly();
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(screen->supportStatus, "Die Nachricht konnte nicht gesendet werden.");
}

TEST_F(SupportFormTest, ReopeningEmptiesEveryFieldAndFetchesAFreshCaptcha) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    const std::string firstCode = desk->captchaCode(Http::sessionId());
    // The count doubles as an index: the first captcha is at texturesBefore - 1, which the pixel
    // comparison below uses.
    const std::size_t texturesBefore = madeTextures().size();
    fillCorrectly();
    copyToBuffer(screen->supportUserId, sizeof screen->supportUserId, "4711");
    screen->supportStatus = "Bitte auswählen";
    ASSERT_TRUE(clickCardButton("Zurück"));
    EXPECT_FALSE(screen->supportOpen);
    // Closing keeps what was typed.
    EXPECT_STREQ(screen->supportUser, "marcus");

    const std::optional<ImVec2> link = findFooterLink(ui, draw, "##foot4");
    ASSERT_TRUE(link.has_value());
    ui.click(*link, draw);
    EXPECT_TRUE(screen->supportOpen);
    EXPECT_EQ(screen->supportType, 0);
    for (const char* field : {screen->supportUser, screen->supportUserId, screen->supportEmail, screen->supportReason,
                              screen->supportCode})
        EXPECT_STREQ(field, "");
    EXPECT_TRUE(screen->supportStatus.empty());
    // Waiting for captchaShown would not do here, since the old picture may still satisfy it. A
    // growing list proves that a new one was made.
    ASSERT_TRUE(frameUntil([&] { return madeTextures().size() > texturesBefore; }));
    EXPECT_EQ(requestsTo("GET", "/public/api/landing_support_captcha.php").size(), 2u);
    EXPECT_NE(desk->captchaCode(Http::sessionId()), firstCode);
    EXPECT_NE(madeTextures().back().rgba, madeTextures()[texturesBefore - 1].rgba);

    // "Neuen Code erstellen" fetches another one without touching the fields.
    copyToBuffer(screen->supportUser, sizeof screen->supportUser, "marcus");
    const std::size_t afterReopen = madeTextures().size();
    ASSERT_TRUE(clickCardButton("Neuen Code erstellen"));
    ASSERT_TRUE(frameUntil([&] { return madeTextures().size() > afterReopen; }));
    EXPECT_EQ(requestsTo("GET", "/public/api/landing_support_captcha.php").size(), 3u);
    EXPECT_STREQ(screen->supportUser, "marcus");
}

TEST_F(SupportFormTest, WhilePendingSendBackAndTheOutsideClickDoNothing) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    server.delay(kFormPath, standin::kHeldUntilReleased);  // pending through the clicks below
    fillCorrectly();
    ASSERT_TRUE(clickCardButton("Senden"));
    ASSERT_TRUE(screen->supportPending);
    // Finding the button under this label also shows that "Senden" has been replaced while the
    // post runs.
    ASSERT_TRUE(clickCardButton("Bitte warten..."));
    ASSERT_TRUE(clickCardButton("Zurück"));
    // The panel begins at (620, 260), so this point is well outside it.
    ui.click(ImVec2(20.0f, 20.0f), draw);
    EXPECT_TRUE(screen->supportOpen);
    EXPECT_TRUE(screen->supportPending);

    // Lifts the hold, so the waiting post can be answered and the result page is not held either.
    server.delay(kFormPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(frameUntil([this] { return !screen->supportPending; }));
    EXPECT_TRUE(screen->supportSent);
    // Still one post, so the click on the waiting button did not queue a second.
    EXPECT_EQ(requestsTo("POST", kFormPath).size(), 1u);
    // Done: a click outside the panel closes the form.
    ui.click(ImVec2(20.0f, 20.0f), draw);
    EXPECT_FALSE(screen->supportOpen);
}

TEST_F(SupportFormTest, AClickInsideTheFormDoesNotCloseIt) {
    ASSERT_TRUE(openAndWaitForCaptcha());
    const std::optional<ImVec2> user = findControl("##suser");
    ASSERT_TRUE(user.has_value());
    // The control is found at x 816, so this is 716, inside the label column that runs from 636 to
    // 786.
    ui.click(ImVec2(user->x - 100.0f, user->y), draw);  // on the label
    EXPECT_TRUE(screen->supportOpen);
    ui.click(ImVec2(1900.0f, 540.0f), draw);
    EXPECT_FALSE(screen->supportOpen);
}

// ---- A real frame

TEST(SupportFormPixelsTest, FormWithItsCaptchaAt1920x1080) {
    testing_support::GlContext gl(1920, 1080, true);
    // A machine without a usable graphics context skips this test instead of failing it.
    if (!gl.ok()) GTEST_SKIP() << gl.error();
    if (!Http::initialised()) Http::init();
    standin::Server server{VLM_STANDIN_FIXTURES};
    standin::addSupportRoutes(server);
    ASSERT_TRUE(server.start(0));
    ClientConfig config;
    config.public_root = std::string(VLM_STANDIN_FIXTURES) + "/public";
    config.api_base = server.baseUrl() + "/public/api/";
    config.web_base = server.baseUrl() + "/public/";
    testing_support::useGameFonts(config);
    // Declared after the context and before the app and the screen. Destruction runs backwards, so
    // the textures are let go after their users and while the context still exists.
    const testing_support::TextureCacheGuard textures;

    App app(config);
    LoginScreen screen(app);
    screen.openSupport();
    // Set after openSupport, because opening the form empties its fields and its status.
    screen.supportType = 2;
    copyToBuffer(screen.supportUser, sizeof screen.supportUser, "marcus");
    screen.supportStatus = "Der Sicherheitscode ist falsch. Bitte versuche es erneut.";
    // The captcha comes from the stand-in; the backdrop and the other pictures decode on workers.
    ASSERT_TRUE(testing_support::drawUntilSettled(
        "the captcha and the login pictures",
        [&] {
            gl.beginFrame();
            screen.draw(1.0f / 60.0f);
            gl.endFrame(0.043f, 0.008f, 0.008f);
        },
        [] { return loadTexture("support-captcha").id != nullptr && testing_support::picturesIdle(); }));
    const std::vector<uint8_t> rgba = gl.readPixels();
    EXPECT_TRUE(testing_support::saveScreenshot("support_form", rgba, gl.width(), gl.height()));

    // Checked before the pixel lookups below, which index into the buffer without a bounds check
    // of their own.
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(gl.width() * gl.height() * 4));
    auto rgb = [&](int x, int y) {
        const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(gl.width()) + static_cast<std::size_t>(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The captcha's paper inside the panel (the title's cream is a few steps off it): its box, and
    // the letters' dark blue inside that box.
    const int panelLeft = 620, panelTop = 260, panelRight = 1300, panelBottom = 820;
    // Inverted start values, as in Box: maxX stays at -1 when no pixel matches, which the
    // assertion after the loop catches.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (int y = panelTop; y < panelBottom; ++y)
        for (int x = panelLeft; x < panelRight; ++x) {
            const auto c = rgb(x, y);
            // A tolerance of 1 is all there is room for, because the title's colour is so close; a
            // wider one would stretch the box up to the title.
            if (std::abs(c[0] - 243) <= 1 && std::abs(c[1] - 234) <= 1 && std::abs(c[2] - 214) <= 1) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0) << "no captcha paper in the panel";
    // The texture is 236x80 but is shown at half that size, so 118x40 on the screen.
    EXPECT_NEAR(maxX - minX + 1, 118, 3);
    EXPECT_NEAR(maxY - minY + 1, 40, 3);
    // At the label column of the form.
    EXPECT_NEAR(minX, panelLeft + 16 + 150, 3);
    bool ink = false;
    for (int y = minY; y <= maxY && !ink; ++y)
        for (int x = minX; x <= maxX && !ink; ++x) {
            const auto c = rgb(x, y);
            // Compares blue with the other channels, as scaling blends the thin strokes with the
            // paper. The plain ink (36, 62, 146) passes with 146 > 86 and 146 > 102; the paper
            // (243, 234, 214) fails, as 214 is not above 293.
            ink = c[2] > 100 && c[2] > c[0] + 50 && c[2] > c[1] + 40;
        }
    EXPECT_TRUE(ink);
    // The panel's own brown around the form.
    const auto panel = rgb(panelLeft + 6, panelTop + 200);
    EXPECT_NEAR(panel[0], 58, 2);
    EXPECT_NEAR(panel[1], 40, 2);
    EXPECT_NEAR(panel[2], 16, 2);
}

}  // namespace
