// Which key and character events a frame takes (the rest wait for later frames).
#include "app/InputQueue.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using Event = InputQueue::Event;

// Key events leave the codepoint at 0 and character events leave the key at 0, so a reader must
// check kind before using either field.
Event key(int k, int action, int mods = 0) { return {Event::Kind::Key, k, 0, action, mods, 0}; }
Event press(int k, int mods = 0) { return key(k, GLFW_PRESS, mods); }
Event release(int k, int mods = 0) { return key(k, GLFW_RELEASE, mods); }
Event chr(char c) { return {Event::Kind::Char, 0, 0, 0, 0, static_cast<unsigned>(c)}; }

// A letter typed: its key down, its character, its key up.
std::vector<Event> letter(char c) { return {press(c - 'a' + GLFW_KEY_A), chr(c), release(c - 'a' + GLFW_KEY_A)}; }

// Appends the lists in the order given, so the result is one stream in arrival order; an empty
// part adds nothing.
std::vector<Event> join(std::initializer_list<std::vector<Event>> parts) {
    std::vector<Event> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The events of each frame until the queue is empty (at most 20 frames). As in
// the user interface, a Tab taken in one frame moves the focus in the next.
std::vector<std::vector<Event>> frameEvents(const std::vector<Event>& events, bool focusMovingFirst,
                                            bool textInput = true) {
    // The whole input is queued before the first frame is taken, as if one slow poll had delivered
    // it all at once.
    InputQueue q;
    for (const Event& e : events) q.push(e);
    std::vector<std::vector<Event>> out;
    bool focusMoving = focusMovingFirst;
    // The bound of 20 ends the loop even if the queue stopped giving out events; the longest case
    // here needs 4 frames. A case that needed more would be cut short without a message.
    for (int i = 0; i < 20 && q.waiting() > 0; ++i) {
        out.push_back(q.takeFrame(focusMoving, textInput));
        focusMoving = false;
        // Only a Tab press moves the focus, not its release or a repeat. The flag is set after the
        // frame is taken, so it holds back characters in the next frame only: Tab down, Tab up and
        // a typed g give the frames [Tab down], [Tab up, G down], [character g, G up], sizes 1, 2,
        // 2.
        for (const Event& e : out.back()) focusMoving |= e.kind == Event::Kind::Key && e.key == GLFW_KEY_TAB && e.action == GLFW_PRESS;
    }
    return out;
}

// Reduces each frame to its number of events, which shows where the stream was cut but not what
// went where; KeepsTheOrderOfArrival checks the contents.
std::vector<size_t> frames(const std::vector<Event>& events, bool focusMovingFirst = false, bool textInput = true) {
    std::vector<size_t> out;
    for (const auto& f : frameEvents(events, focusMovingFirst, textInput)) out.push_back(f.size());
    return out;
}

// Two changes of the same key are kept apart for Tab, Enter, Backspace and shortcuts, while a
// letter's press, character and release may share a frame, because the text field takes the
// character and not the key state.
TEST(InputQueue, SplitsWhatTheUserInterfaceWouldMisreadAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool focusMoving;
        std::vector<size_t> expected;
    };
    // In a text field (the last frame's WantTextInput).
    const std::vector<Case> cases = {
        {"plain typing stays in one frame", join({letter('a'), letter('b'), letter('a')}), false, {9}},
        {"a quick Tab: down and up in two frames", {press(GLFW_KEY_TAB), release(GLFW_KEY_TAB)}, false, {1, 1}},
        {"a quick Enter likewise", {press(GLFW_KEY_ENTER), release(GLFW_KEY_ENTER)}, false, {1, 1}},
        {"Backspace twice: every change in a frame of its own",
         {press(GLFW_KEY_BACKSPACE), release(GLFW_KEY_BACKSPACE), press(GLFW_KEY_BACKSPACE), release(GLFW_KEY_BACKSPACE)},
         false,
         {1, 1, 1, 1}},
        {"letters before Tab go with it", join({letter('a'), {press(GLFW_KEY_TAB)}}), false, {4}},
        {"letters after Tab wait until the focus has moved",
         join({{press(GLFW_KEY_TAB), release(GLFW_KEY_TAB)}, letter('g')}),
         false,
         {1, 2, 2}},
        {"letters wait while a focus request of the last frame is carried out", letter('g'), true, {1, 2}},
        {"Ctrl+A twice is two shortcuts",
         {press(GLFW_KEY_A, GLFW_MOD_CONTROL), release(GLFW_KEY_A, GLFW_MOD_CONTROL), press(GLFW_KEY_A, GLFW_MOD_CONTROL)},
         false,
         {1, 1, 1}},
        {"auto-repeat changes no state", {press(GLFW_KEY_TAB), key(GLFW_KEY_TAB, GLFW_REPEAT), release(GLFW_KEY_TAB)}, false, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frames(c.events, c.focusMoving), c.expected);
    }
}

// Without a text field the game reads key states, so a letter's release no longer shares a frame
// with its press. The split is per key: W down and A down go together, and only W up has to wait,
// which gives 2, 1.
TEST(InputQueue, OutsideATextFieldEveryKeyChangeHasAFrameOfItsOwn) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<size_t> expected;
    };
    const std::vector<Case> cases = {
        {"a W tapped within one poll: down and up in two frames", {press(GLFW_KEY_W), release(GLFW_KEY_W)}, {1, 1}},
        {"a weapon key likewise", {press(GLFW_KEY_3), release(GLFW_KEY_3)}, {1, 1}},
        {"Space likewise", {press(GLFW_KEY_SPACE), release(GLFW_KEY_SPACE)}, {1, 1}},
        {"a letter with its character: the character goes with the press", letter('c'), {2, 1}},
        {"different keys share a frame", {press(GLFW_KEY_W), press(GLFW_KEY_A), release(GLFW_KEY_W)}, {2, 1}},
        {"Tab as in a field", {press(GLFW_KEY_TAB), release(GLFW_KEY_TAB)}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument turns text input off; no focus change is pending, so the splits come
        // from the key changes alone.
        EXPECT_EQ(frames(c.events, false, false), c.expected);
    }
}

// What a screen reading ImGui::IsKeyDown sees, frame by frame, when the queue
// feeds the key state as the 1.86 GLFW back end does (down on press, up on
// release) and the state is read at the start of each frame.
std::vector<bool> keySeenDown(const std::vector<Event>& events, int watched, bool textInput) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither reads nor writes its settings file, so a run leaves
    // nothing behind in the working folder.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(64.0f, 64.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the font atlas, which NewFrame requires; the pixels themselves
    // are not used.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    InputQueue q;
    for (const Event& e : events) q.push(e);
    std::vector<bool> seen;
    for (int i = 0; i < 20 && q.waiting() > 0; ++i) {
        for (const Event& e : q.takeFrame(false, textInput)) {
            // Characters carry no key, and GLFW reports an unknown key as -1, which must not index
            // KeysDown. A repeat passes this check but changes nothing, as the key is already
            // down.
            if (e.kind != Event::Kind::Key || e.key < 0 || e.key >= IM_ARRAYSIZE(io.KeysDown)) continue;
            if (e.action == GLFW_PRESS) io.KeysDown[e.key] = true;
            if (e.action == GLFW_RELEASE) io.KeysDown[e.key] = false;
        }
        ImGui::NewFrame();
        // Read once per frame, after all of its events are applied. A press and release taken
        // together would leave the key up here, and the tap would never be seen.
        seen.push_back(ImGui::IsKeyDown(watched));
        ImGui::EndFrame();
    }
    ImGui::DestroyContext(context);
    return seen;
}

TEST(InputQueue, AWalkKeyTappedWithinOneSlowFrameIsSeenDown) {
    const std::vector<Event> tap = {press(GLFW_KEY_W), release(GLFW_KEY_W)};
    EXPECT_EQ(keySeenDown(tap, GLFW_KEY_W, false), (std::vector<bool>{true, false}));
    // Typing into a field: the letter reaches it as its character, in one frame.
    EXPECT_EQ(keySeenDown(letter('w'), GLFW_KEY_W, true), (std::vector<bool>{false}));
}

TEST(InputQueue, KeepsTheOrderOfArrival) {
    const std::vector<Event> events = join({letter('x'), {press(GLFW_KEY_TAB), release(GLFW_KEY_TAB)}, letter('y')});
    std::string seen;
    for (const auto& frame : frameEvents(events, false)) {
        for (const Event& e : frame) {
            if (e.kind == Event::Kind::Char) seen += static_cast<char>(e.codepoint);
            else if (e.key == GLFW_KEY_TAB) seen += e.action == GLFW_PRESS ? "[tab" : "]";
        }
        seen += '|';
    }
    // Each bar ends a frame. The press of Y already comes in the second frame but prints nothing;
    // its character follows in the third, once the focus has moved.
    EXPECT_EQ(seen, "x[tab|]|y|");
}

}  // namespace
