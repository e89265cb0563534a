#pragma once
// The harness every page test draws with: a headless Dear ImGui frame with one
// borderless full-display window the page draws into at a fixed origin and
// width, plus a recorder of every text the UI kit drew in the last frame (text,
// corners, colour, size, clip rectangle). Tests assert what the player reads
// and click what the player clicks, by the texts on the buttons.
//
//   PageHarness ui;
//   auto draw = [&](ImVec2 o, float w) { return page.draw(o, w); };
//   ui.frame(draw);
//   EXPECT_TRUE(ui.shows("LOS GEHTS"));
//   ui.clickText("LOS GEHTS", draw);
//
// A whole screen (the main frame with its windows) goes in as a Screen instead
// of a page's Draw: the same calls, without the harness's window.

#include "tests/support/HeadlessImGui.h"
#include "ui/Draw.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct RecordedText {
    std::string text;
    ImVec2 min;  // top-left corner as drawn
    ImVec2 max;  // min plus the text's size in its font
    ImU32 colour;
    float size;  // font size in pixels
    ImVec4 clip;  // the clip rectangle it was drawn under (x min, y min, x max, y max)

    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    // Some of it lies inside its clip rectangle.
    bool visible() const { return max.x > clip.x && min.x < clip.z && max.y > clip.y && min.y < clip.w; }
    // All of it does.
    bool whole() const { return min.x >= clip.x && max.x <= clip.z && min.y >= clip.y && max.y <= clip.w; }
};

// Records the kit's text draws while it lives (one at a time).
class TextRecorder {
public:
    TextRecorder();
    ~TextRecorder();
    TextRecorder(const TextRecorder&) = delete;
    TextRecorder& operator=(const TextRecorder&) = delete;

    void clear() { texts_.clear(); }
    const std::vector<RecordedText>& texts() const { return texts_; }
    // Every recorded text equal to text, in drawing order.
    std::vector<const RecordedText*> all(std::string_view text) const;
    // The first recorded text equal to text, else null.
    const RecordedText* find(std::string_view text) const;
    // The first recorded text containing part, else null.
    const RecordedText* findContaining(std::string_view part) const;
    // Drawn and at least partly inside its clip rectangle.
    bool shows(std::string_view text) const;

private:
    static void record(const DrawnText& drawn, void* self);
    std::vector<RecordedText> texts_;
};

class PageHarness {
public:
    using Draw = std::function<float(ImVec2 origin, float width)>;
    using Screen = std::function<void()>;

    // The page draws at origin over width, at the given content scale.
    explicit PageHarness(ImVec2 display = ImVec2(1920.0f, 1080.0f), ImVec2 origin = ImVec2(40.0f, 30.0f),
                         float width = 1051.0f, float contentScale = 1.0f);
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    // One frame of dt seconds; the texts of the last frame replace those before. Returns the page's height.
    float frame(const Draw& draw, float dt = 1.0f / 60.0f);
    void frame(const Screen& screen, float dt = 1.0f / 60.0f);
    // Frames (a few milliseconds apart) until done() holds; false when it still
    // does not after the deadline, which only a broken page reaches.
    bool frameUntil(const Draw& draw, const std::function<bool()>& done,
                    std::chrono::seconds deadline = std::chrono::seconds(30));
    bool frameUntil(const Screen& screen, const std::function<bool()>& done,
                    std::chrono::seconds deadline = std::chrono::seconds(30));
    // A press and a release at a point.
    void click(ImVec2 at, const Draw& draw);
    void click(ImVec2 at, const Screen& screen);
    // Draws a frame, then clicks the centre of the nth text equal to text; false when it was not drawn.
    bool clickText(std::string_view text, const Draw& draw, size_t nth = 0);
    bool clickText(std::string_view text, const Screen& screen, size_t nth = 0);
    // The mouse goes down on the text and stays down for the next frames.
    bool pressText(std::string_view text, const Draw& draw);
    void release(const Draw& draw);
    // Clicks ImGui's own button `label` inside window `window` (a popup's name too); false when it was not found.
    bool clickButton(const char* window, const char* label, const Draw& draw);
    // Press at from, move past the drag threshold, hover to, then release there: a drag and drop.
    void drag(ImVec2 from, ImVec2 to, const Draw& draw);
    // Two clicks at a point, a frame of the ImGui clock apart: ImGui reports a double click.
    void doubleClick(ImVec2 at, const Draw& draw);
    // The mouse rests at a point for a frame, then turns the wheel by steps
    // (positive: up) in the next frame, then leaves.
    void wheel(ImVec2 at, float steps, const Draw& draw);
    // How far the harness's window is scrolled down, in pixels.
    float scrollY() const;
    void pressKey(ImGuiKey key, const Draw& draw);
    // A letter key ('A'..'Z') down for one frame and up the next, by its GLFW code (Dear ImGui 1.86 names no letters).
    void pressLetter(char letter, const Draw& draw);
    // Shift held (or not) from now on.
    void holdShift(bool down);
    // The right button pressed at from, moved to `to` over a frame, released there.
    void rightDrag(ImVec2 from, ImVec2 to, const Draw& draw);
    void rightClick(ImVec2 at, const Draw& draw) { rightDrag(at, at, draw); }
    // The mouse rests at a point for a frame (it stays there).
    void hover(ImVec2 at, const Draw& draw);
    void type(const char* utf8, const Draw& draw);

    const TextRecorder& recorder() const { return recorder_; }
    const RecordedText* find(std::string_view text) const { return recorder_.find(text); }
    const RecordedText* findContaining(std::string_view part) const { return recorder_.findContaining(part); }
    std::vector<const RecordedText*> all(std::string_view text) const { return recorder_.all(text); }
    bool shows(std::string_view text) const { return recorder_.shows(text); }
    // Every text of the last frame, one per line, for failure messages.
    std::string dump() const;

    ImVec2 origin() const { return origin_; }
    float width() const { return width_; }
    float lastHeight() const { return lastHeight_; }

private:
    Screen wrap(const Draw& draw);
    Screen recording(const Screen& screen);

    HeadlessImGui ui_;
    TextRecorder recorder_;
    ImVec2 origin_;
    float width_;
    float savedScale_;
    float lastHeight_ = 0.0f;
};

}  // namespace testing_support
