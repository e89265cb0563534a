/*
 * Drives ImGui pages frame by frame with simulated input, and records each text the UI kit draws
 * so that tests can find and click things by their wording. Draw callbacks are wrapped in a
 * full-display window and Screen callbacks run as they are; both clear the recorder first, so it
 * holds just the latest frame. Input helpers set ImGui's IO state and then draw a frame, because
 * ImGui reacts to input only when a frame runs. Many of them finish by moving the mouse to
 * -FLT_MAX, ImGui's position for no mouse.
 */
#include "tests/support/PageHarness.h"

#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <imgui_internal.h>

#include <cfloat>

#include <thread>

namespace testing_support {

// The observer receives this as its context pointer, so the recorder must stay at one address
// while registered; the destructor unregisters it.
TextRecorder::TextRecorder() { setTextDrawObserver(&TextRecorder::record, this); }

TextRecorder::~TextRecorder() { setTextDrawObserver(nullptr, nullptr); }

void TextRecorder::record(const DrawnText& drawn, void* self) {
    // The font that drew the text is still the current one, so its size can be measured the same way.
    const ImVec2 size = ImGui::CalcTextSize(drawn.text.data(), drawn.text.data() + drawn.text.size());
    // The text is copied into an owned string, as the record outlives the draw call. A text at
    // (40, 30) measuring 100 by 20 gets max (140, 50) and centre (90, 40).
    static_cast<TextRecorder*>(self)->texts_.push_back(RecordedText{std::string(drawn.text), drawn.pos,
                                                                    ImVec2(drawn.pos.x + size.x, drawn.pos.y + size.y),
                                                                    drawn.colour, drawn.size, drawn.clip});
}

// The pointers lead into texts_, so they are good only until the next frame clears it.
std::vector<const RecordedText*> TextRecorder::all(std::string_view text) const {
    std::vector<const RecordedText*> out;
    for (const RecordedText& t : texts_)
        if (t.text == text) out.push_back(&t);
    return out;
}

const RecordedText* TextRecorder::find(std::string_view text) const {
    for (const RecordedText& t : texts_)
        if (t.text == text) return &t;
    return nullptr;
}

const RecordedText* TextRecorder::findContaining(std::string_view part) const {
    for (const RecordedText& t : texts_)
        if (t.text.find(part) != std::string::npos) return &t;
    return nullptr;
}

// Goes on past clipped matches, so a hidden first copy does not mask a visible second one; find()
// would return the hidden one.
bool TextRecorder::shows(std::string_view text) const {
    for (const RecordedText& t : texts_)
        if (t.text == text && t.visible()) return true;
    return false;
}

// The old scale is read in the initialiser list, before the body replaces it, so the destructor
// can put it back.
PageHarness::PageHarness(ImVec2 display, ImVec2 origin, float width, float scale)
    : ui_(display), origin_(origin), width_(width), savedScale_(contentScale()) {
    setContentScale(scale);
}

PageHarness::~PageHarness() { setContentScale(savedScale_); }

// The returned Screen holds draw by reference and must not outlive it. Clearing happens inside the
// lambda, so a helper that runs it for several frames still leaves only the last frame's texts.
PageHarness::Screen PageHarness::wrap(const Draw& draw) {
    return [this, &draw] {
        recorder_.clear();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        lastHeight_ = draw(origin_, width_);
        ImGui::End();
    };
}

PageHarness::Screen PageHarness::recording(const Screen& screen) {
    return [this, &screen] {
        recorder_.clear();
        screen();
    };
}

float PageHarness::frame(const Draw& draw, float dt) {
    ui_.frame(wrap(draw), dt);
    return lastHeight_;
}

void PageHarness::frame(const Screen& screen, float dt) { ui_.frame(recording(screen), dt); }

namespace {

// Draws before it asks done(), so at least one frame runs even with a zero deadline. The deadline
// is checked between frames and cannot interrupt a slow one; the sleep gives other threads time to
// make progress.
template <class Body>
bool untilDone(Body&& frameOnce, const std::function<bool()>& done, std::chrono::seconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        frameOnce();
        if (done()) return true;
        if (std::chrono::steady_clock::now() - start > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

}  // namespace

bool PageHarness::frameUntil(const Draw& draw, const std::function<bool()>& done, std::chrono::seconds deadline) {
    return untilDone([&] { frame(draw); }, done, deadline);
}

bool PageHarness::frameUntil(const Screen& screen, const std::function<bool()>& done, std::chrono::seconds deadline) {
    return untilDone([&] { frame(screen); }, done, deadline);
}

void PageHarness::click(ImVec2 at, const Draw& draw) {
    ui_.click(at, wrap(draw));
    // The mouse leaves, so nothing stays hovered into the next frames.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void PageHarness::click(ImVec2 at, const Screen& screen) {
    ui_.click(at, recording(screen));
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// Matches are counted in drawing order, clipped ones included: with two matches, nth 1 clicks the
// second and nth 2 returns false.
bool PageHarness::clickText(std::string_view text, const Draw& draw, size_t nth) {
    frame(draw);
    const std::vector<const RecordedText*> found = recorder_.all(text);
    if (found.size() <= nth) return false;
    // Copied out now, because the next frame clears the recorder and leaves the pointers in found
    // dangling.
    const ImVec2 at = found[nth]->centre();
    // Hover first, so the press lands on an item ImGui already sees under the mouse.
    ImGui::GetIO().MousePos = at;
    frame(draw);
    click(at, draw);
    return true;
}

bool PageHarness::clickText(std::string_view text, const Screen& screen, size_t nth) {
    frame(screen);
    const std::vector<const RecordedText*> found = recorder_.all(text);
    if (found.size() <= nth) return false;
    const ImVec2 at = found[nth]->centre();
    ImGui::GetIO().MousePos = at;
    frame(screen);
    click(at, screen);
    return true;
}

// On success the button is still down and the mouse still on the text; release() ends the press.
bool PageHarness::pressText(std::string_view text, const Draw& draw) {
    frame(draw);
    const RecordedText* found = recorder_.find(text);
    if (!found) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = found->centre();
    frame(draw);
    io.MouseDown[0] = true;
    frame(draw);
    return true;
}

void PageHarness::release(const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = false;
    // Drawn with the mouse still in place, so the item under it sees the release before the mouse
    // leaves.
    frame(draw);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// Looks the button up by ImGui window and label, not by recorded text. The mouse leaves even when
// nothing was found.
bool PageHarness::clickButton(const char* window, const char* label, const Draw& draw) {
    const Screen screen = wrap(draw);
    const bool found = ui_.clickButton(window, label, screen);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return found;
}

// With ImGui's default drag threshold of 6, the intermediate move is 18 pixels on each axis.
void PageHarness::drag(ImVec2 from, ImVec2 to, const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    frame(draw);
    io.MouseDown[0] = true;
    frame(draw);
    // Past the threshold first, so the source starts where it was pressed.
    io.MousePos = ImVec2(from.x + io.MouseDragThreshold * 3.0f, from.y + io.MouseDragThreshold * 3.0f);
    frame(draw);
    io.MousePos = to;
    frame(draw);
    // ImGui delivers a payload only to a target that already accepted it in the previous frame, so
    // the target gets time to do so before the release.
    frame(draw);
    io.MouseDown[0] = false;
    frame(draw);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame(draw);
}

// The frames go down, up, down, up at 1/60 second each, so the presses are about 33 ms apart, well
// within ImGui's default double-click time of 0.3 seconds.
void PageHarness::doubleClick(ImVec2 at, const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(draw);
    for (int i = 0; i < 2; ++i) {
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void PageHarness::wheel(ImVec2 at, float steps, const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame(draw);
    io.MouseWheel = steps;
    frame(draw);
    io.MouseWheel = 0.0f;
    frame(draw);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// The name must match the window begun in wrap(). Until a Draw has been framed that window does
// not exist, and the result is 0.
float PageHarness::scrollY() const {
    const ImGuiWindow* window = ImGui::FindWindowByName("##page");
    return window ? window->Scroll.y : 0.0f;
}

void PageHarness::pressKey(ImGuiKey key, const Draw& draw) { ui_.pressKey(key, wrap(draw)); }

void PageHarness::pressLetter(char letter, const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    // Lower case maps to the upper-case code: 'c' is 99 - 97 + 65 = 67, which is 'C'.
    const int code = letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter;
    io.KeysDown[code] = true;
    frame(draw);
    io.KeysDown[code] = false;
    frame(draw);
}

void PageHarness::holdShift(bool down) { ImGui::GetIO().KeyShift = down; }

void PageHarness::rightDrag(ImVec2 from, ImVec2 to, const Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    frame(draw);
    io.MouseDown[1] = true;
    frame(draw);
    io.MousePos = to;
    frame(draw);
    io.MouseDown[1] = false;
    frame(draw);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // One more frame without the mouse, so the page has already dropped its hover state when this
    // returns.
    frame(draw);
}

void PageHarness::hover(ImVec2 at, const Draw& draw) {
    ImGui::GetIO().MousePos = at;
    frame(draw);
}

void PageHarness::type(const char* utf8, const Draw& draw) { ui_.type(utf8, wrap(draw)); }

// An entry reads "OK" at (40.000000, 30.000000), with (clipped) added when no part of the text
// lies inside its clip rectangle.
std::string PageHarness::dump() const {
    std::string out;
    for (const RecordedText& t : recorder_.texts()) {
        out += "  \"" + t.text + "\" at (" + std::to_string(t.min.x) + ", " + std::to_string(t.min.y) + ")";
        out += t.visible() ? "\n" : " (clipped)\n";
    }
    return out;
}

}  // namespace testing_support
