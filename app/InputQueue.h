#pragma once
// Keyboard events wait here until a frame may take them.
//
// Dear ImGui 1.86 reads a key as its state at the start of a frame and moves
// the keyboard focus one frame after the key that asked for it. On a slow
// frame several events arrive in one poll, and then:
//   - a key pressed and released in one poll is never seen (a quick Tab or
//     Enter is lost, and the password goes on into the name field);
//   - characters typed right after Tab reach the old field, or are dropped by
//     the new one, which takes no text in the frame it becomes active.
// So a frame takes events in arrival order and stops before one that would
// change a key that already changed in this frame, and before characters while
// the focus is on its way to another field.
// Outside a text field letters, digits and Space are keys too (the arena walks
// on W, switches weapons on 1 to 9): a tap of one within a single slow frame
// would otherwise never be seen down. Inside a field plain typing stays in one
// frame, as its characters carry it.

#include <cstddef>
#include <deque>
#include <vector>

class InputQueue {
public:
    struct Event {
        enum class Kind { Key, Char } kind = Kind::Key;
        int key = 0;       // GLFW key code (Key)
        int scancode = 0;  // (Key)
        int action = 0;    // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT (Key)
        int mods = 0;      // GLFW modifier bits (Key)
        unsigned int codepoint = 0;  // (Char)
    };

    void push(const Event& event);

    // The events the coming frame takes, in arrival order; the rest wait.
    // focusMoving: the user interface moves the keyboard focus in the coming
    // frame (asked for in the last one), so characters wait for the frame after.
    // textInput: a text field has the keyboard (the last frame's WantTextInput).
    std::vector<Event> takeFrame(bool focusMoving, bool textInput);

    std::size_t waiting() const { return pending_.size(); }
    void clear() { pending_.clear(); }

private:
    std::deque<Event> pending_;
};
