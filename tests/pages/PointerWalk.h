#pragma once
// A walk through a page in the client's real window, driven from App::frameHook
// with the X server's pointer: each row sets something up, waits until what it
// acts on is drawn, makes its gesture one pointer event at a time (each waited
// for in the frames that follow), then waits for the state that ends it and
// keeps the back end's log of the row. Everything waits for a state; the
// test's own deadline ends a walk that hangs.

#include "tests/pages/XPointer.h"

#include <X11/keysym.h>
#include "tests/support/PageHarness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace page_window {

// One pointer event, and the state a frame must show before the next.
struct PointerOp {
    std::function<void(XPointer&)> act;
    std::function<bool()> reached;
    std::optional<ImVec2> to;  // where a move goes
};
using Gesture = std::vector<PointerOp>;

inline bool pointerAt(ImVec2 at) {
    const ImVec2 p = ImGui::GetIO().MousePos;
    return std::abs(p.x - at.x) < 1.5f && std::abs(p.y - at.y) < 1.5f;
}
inline PointerOp moveTo(ImVec2 at) {
    return PointerOp{[at](XPointer& p) { p.moveTo(at); }, [at] { return pointerAt(at); }, at};
}
inline PointerOp pressed(bool down) {
    return PointerOp{[down](XPointer& p) { p.button(down); }, [down] { return ImGui::GetIO().MouseDown[0] == down; }, std::nullopt};
}
// The centre of a drawn text when it lies inside what clips it (a click there
// reaches it), else nullopt.
inline std::optional<ImVec2> clickPoint(const testing_support::RecordedText* t) {
    if (!t) return std::nullopt;
    const ImVec2 c = t->centre();
    if (c.x < t->clip.x || c.x > t->clip.z || c.y < t->clip.y || c.y > t->clip.w) return std::nullopt;
    return c;
}

// The centres of the plain ImGui buttons a window drew in its last frame, left
// to right: each one's filled shape in a button colour, a run of vertices of
// that colour (its anti-aliased fringe the same colour, transparent). For the
// dialogs, whose buttons carry ImGui's own labels, not the kit's texts.
inline std::vector<ImVec2> plainButtons(const char* windowName) {
    std::vector<ImVec2> out;
    const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (!window || !window->WasActive || !window->DrawList) return out;
    const ImU32 colours[] = {ImGui::GetColorU32(ImGuiCol_Button), ImGui::GetColorU32(ImGuiCol_ButtonHovered),
                             ImGui::GetColorU32(ImGuiCol_ButtonActive)};
    const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
    ImU32 runColour = 0;
    int solid = 0;
    ImVec2 lo, hi;
    const auto flush = [&] {
        if (solid >= 4) out.push_back(ImVec2((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f));
        solid = 0;
    };
    for (int i = 0; i < v.Size; ++i) {
        const ImU32 col = v[i].col;
        const bool inRun = solid > 0 && (col == runColour || col == (runColour & ~IM_COL32_A_MASK));
        if (!inRun) {
            flush();
            if (std::find(std::begin(colours), std::end(colours), col) == std::end(colours)) continue;
            runColour = col;
        }
        if (col != runColour) continue;  // the fringe
        if (solid == 0) lo = hi = v[i].pos;
        lo = ImVec2(std::min(lo.x, v[i].pos.x), std::min(lo.y, v[i].pos.y));
        hi = ImVec2(std::max(hi.x, v[i].pos.x), std::max(hi.y, v[i].pos.y));
        ++solid;
    }
    flush();
    std::sort(out.begin(), out.end(), [](ImVec2 a, ImVec2 b) { return a.x < b.x; });
    return out;
}
// The nth of them, once drawn.
inline std::optional<ImVec2> plainButton(const char* windowName, size_t nth) {
    const std::vector<ImVec2> all = plainButtons(windowName);
    if (all.size() <= nth) return std::nullopt;
    return all[nth];
}

// Gestures at a place that may not be drawn yet (nullopt then, and so the gesture).
inline std::optional<Gesture> click(std::optional<ImVec2> at) {
    if (!at) return std::nullopt;
    return Gesture{moveTo(*at), pressed(true), pressed(false)};
}
// ImGui's double-click time must cover four frames of the slow software renderer.
inline std::optional<Gesture> doubleClick(std::optional<ImVec2> at) {
    if (!at) return std::nullopt;
    return Gesture{moveTo(*at), pressed(true), pressed(false), pressed(true), pressed(false)};
}
// One notch of the wheel; ImGui forgets it when its frame ends, so the row
// waits for what it did.
inline std::optional<Gesture> wheel(std::optional<ImVec2> at, bool down) {
    if (!at) return std::nullopt;
    return Gesture{moveTo(*at), PointerOp{[down](XPointer& p) { p.wheel(down); }, [] { return true; }, std::nullopt}};
}
// Typed into the text field at `at`, as the player types: a click into it,
// Ctrl+A and Backspace to take what it held, then each character (digits and
// lower-case letters) as a key pressed and let go; the last step waits until
// `shows` says the field holds the text.
inline std::optional<Gesture> typeInto(std::optional<ImVec2> at, const std::string& text, std::function<bool()> shows) {
    if (!at) return std::nullopt;
    // GLFW names digit and letter keys by their upper-case ASCII code.
    const auto keyOp = [](unsigned long keysym, int glfwKey, bool down) {
        return PointerOp{[keysym, down](XPointer& p) { p.key(keysym, down); },
                         [glfwKey, down] { return ImGui::GetIO().KeysDown[glfwKey] == down; }, std::nullopt};
    };
    Gesture g{moveTo(*at), pressed(true), pressed(false)};
    const auto stroke = [&](unsigned long keysym, int glfwKey) {
        g.push_back(keyOp(keysym, glfwKey, true));
        g.push_back(keyOp(keysym, glfwKey, false));
    };
    g.push_back(keyOp(XK_Control_L, GLFW_KEY_LEFT_CONTROL, true));
    stroke(XK_a, GLFW_KEY_A);
    g.push_back(keyOp(XK_Control_L, GLFW_KEY_LEFT_CONTROL, false));
    stroke(XK_BackSpace, GLFW_KEY_BACKSPACE);
    for (const char c : text) {
        if (c >= '0' && c <= '9') stroke(XK_0 + static_cast<unsigned long>(c - '0'), c);
        else if (c >= 'a' && c <= 'z') stroke(XK_a + static_cast<unsigned long>(c - 'a'), c - 'a' + 'A');
        else return std::nullopt;  // no key for it here
    }
    g.push_back(PointerOp{[](XPointer&) {}, std::move(shows), std::nullopt});
    return g;
}

// Takes: the drop target under the pointer previews the payload before it is let
// go. Carried: a payload of that type is carried but refused there (its own
// slot). Blind: nothing may start a drag, so no payload is waited for.
enum class Drop { Takes, Carried, Blind };
inline std::optional<Gesture> drag(std::optional<ImVec2> from, std::optional<ImVec2> to, const char* payloadType, Drop drop = Drop::Takes) {
    if (!from || !to) return std::nullopt;
    const float past = ImGui::GetIO().MouseDragThreshold * 3.0f;
    // Past the threshold first, so the source starts where it was pressed.
    Gesture g{moveTo(*from), pressed(true), moveTo(ImVec2(from->x + past, from->y + past)), moveTo(*to)};
    if (drop != Drop::Blind)
        g.push_back(PointerOp{[](XPointer&) {}, [drop, payloadType] {
                                  const ImGuiPayload* p = ImGui::GetDragDropPayload();
                                  return p && p->IsDataType(payloadType) && (drop == Drop::Carried || p->IsPreview());
                              },
                              std::nullopt});
    g.push_back(PointerOp{[](XPointer& p) { p.button(false); }, [] { return !ImGui::GetIO().MouseDown[0] && !ImGui::GetDragDropPayload(); },
                          std::nullopt});
    return g;
}

struct WalkRow {
    std::string name;
    std::function<void()> before;                      // once, when the row starts (may be empty)
    std::function<std::optional<Gesture>()> gesture;   // nullopt while what it acts on is not drawn
    std::function<bool()> done;                        // the state that ends the row
    std::vector<std::string> logged;                   // what the back end should see; waited for too
};

class PointerWalk {
public:
    // ready: whether a row may start; log(from): the back end's log since mark() was from.
    PointerWalk(std::vector<WalkRow> rows, std::function<bool()> ready, std::function<std::vector<std::string>(size_t)> log,
                std::function<size_t()> mark)
        : rows_(std::move(rows)), ready_(std::move(ready)), log_(std::move(log)), mark_(std::move(mark)) {}

    // Called after every frame once the page's screen is up; true when every row is done.
    bool step(XPointer& pointer) {
        if (current_ >= rows_.size()) return true;
        WalkRow& row = rows_[current_];
        if (!started_) {
            if (!ready_()) return false;
            from_ = mark_();
            if (row.before) row.before();
            started_ = true;
            return false;
        }
        if (!gesture_) {
            // Made only once two frames in a row put it in the same places: a
            // popup's first frame, or a bar a reply has just widened, moves things.
            std::optional<Gesture> now = row.gesture ? row.gesture() : Gesture{};
            std::optional<std::vector<ImVec2>> places;
            if (now) places = placesOf(*now);
            const bool still = places && lastPlaces_ && samePlaces(*places, *lastPlaces_);
            lastPlaces_ = places;
            if (!still) return false;
            gesture_ = std::move(now);
            lastPlaces_.reset();
            op_ = 0;
            if (!gesture_->empty()) (*gesture_)[0].act(pointer);
            return false;
        }
        if (op_ < gesture_->size()) {
            if ((*gesture_)[op_].reached() && ++op_ < gesture_->size()) (*gesture_)[op_].act(pointer);
            return false;
        }
        if (!row.done() || log_(from_).size() < row.logged.size()) return false;
        seen_.push_back(log_(from_));
        ++current_;
        started_ = false;
        gesture_.reset();
        return current_ >= rows_.size();
    }

    const std::vector<WalkRow>& rows() const { return rows_; }
    // The log of each finished row.
    const std::vector<std::vector<std::string>>& seen() const { return seen_; }
    bool finished() const { return current_ >= rows_.size(); }
    std::string where() const { return current_ < rows_.size() ? rows_[current_].name : "the end"; }

private:
    static std::vector<ImVec2> placesOf(const Gesture& g) {
        std::vector<ImVec2> out;
        for (const PointerOp& op : g)
            if (op.to) out.push_back(*op.to);
        return out;
    }
    static bool samePlaces(const std::vector<ImVec2>& a, const std::vector<ImVec2>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
        return true;
    }

    std::vector<WalkRow> rows_;
    std::function<bool()> ready_;
    std::function<std::vector<std::string>(size_t)> log_;
    std::function<size_t()> mark_;
    std::vector<std::vector<std::string>> seen_;
    size_t current_ = 0;
    size_t from_ = 0;
    bool started_ = false;
    std::optional<Gesture> gesture_;
    std::optional<std::vector<ImVec2>> lastPlaces_;
    size_t op_ = 0;
};

}  // namespace page_window
