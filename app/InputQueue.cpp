#include "app/InputQueue.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace {

// Keys whose up/down state the user interface reads: in a text field
// everything but plain typing, which reaches it as characters (with Ctrl or
// Super held a letter is a shortcut: copy, paste, select all); outside one
// every key, as the game's controls are letters and digits.
bool stateMatters(const InputQueue::Event& e, bool textInput) {
    if (!textInput) return true;
    const bool printable = (e.key >= GLFW_KEY_SPACE && e.key <= GLFW_KEY_GRAVE_ACCENT) || e.key == GLFW_KEY_WORLD_1 ||
                           e.key == GLFW_KEY_WORLD_2;
    return !printable || (e.mods & (GLFW_MOD_CONTROL | GLFW_MOD_SUPER)) != 0;
}

}  // namespace

void InputQueue::push(const Event& event) { pending_.push_back(event); }

std::vector<InputQueue::Event> InputQueue::takeFrame(bool focusMoving, bool textInput) {
    std::vector<Event> taken;
    std::vector<int> changed;
    bool tabPressed = false;
    while (!pending_.empty()) {
        const Event& e = pending_.front();
        if (e.kind == Event::Kind::Key) {
            const bool change = e.action == GLFW_PRESS || e.action == GLFW_RELEASE;
            if (change && stateMatters(e, textInput)) {
                if (std::find(changed.begin(), changed.end(), e.key) != changed.end()) break;
                changed.push_back(e.key);
            }
            // Tab asks for the next field while this frame runs; the focus gets there in the next one.
            if (e.key == GLFW_KEY_TAB && e.action == GLFW_PRESS) tabPressed = true;
        } else if (focusMoving || tabPressed) {
            break;
        }
        taken.push_back(e);
        pending_.pop_front();
    }
    return taken;
}
