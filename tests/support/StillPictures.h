#pragma once
// Pictures of a client window that stand still, read over X11, and how far two
// renderers' pictures of one screen agree: what the window tests comparing
// Vulkan with OpenGL share.

#include "services/TextureCache.h"
#include "tests/support/VkWindow.h"
#include "tests/support/WindowCapture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace testing_support {

// A picture that stands still: these many captures in a row, 8 frames apart,
// changed almost nowhere (a blinking caret may).
inline constexpr int kStableCaptures = 4;
inline constexpr int kFramesApart = 8;
inline constexpr double kStillFraction = 0.001;

// What one renderer showed of one screen: the last capture and the pixels that
// changed over the captures before it (what animates).
struct Seen {
    Capture last;
    std::vector<uint8_t> animated;  // one flag per pixel
    bool stable = false;
};

inline bool differs(const Capture& a, const Capture& b, size_t pixel, int tolerance) {
    const size_t i = pixel * 4;
    for (int ch = 0; ch < 3; ++ch)
        if (std::abs(int{a.rgba[i + ch]} - int{b.rgba[i + ch]}) > tolerance) return true;
    return false;
}

inline double changedFraction(const Capture& a, const Capture& b) {
    if (a.width != b.width || a.height != b.height || a.empty()) return 1.0;
    return static_cast<double>(differingPixels(a, b, 2)) / (static_cast<double>(a.width) * a.height);
}

// Follows the screen as frames are drawn and remembers it once it stands still.
class StillnessWatch {
public:
    // waitForDecodes: nothing counts as still while any picture is decoding.
    // A watch over a part of the screen whose own pictures the test waits for
    // can do without.
    explicit StillnessWatch(bool waitForDecodes = true) : waitForDecodes_(waitForDecodes) {}
    // Call once per drawn frame with the window's X11 id; true once the
    // picture has stood still.
    bool onFrame(unsigned long x11Window) {
        // Other tests' windows may cover this one: its own picture is read.
        if (!source_) source_ = std::make_unique<WindowCapture>(x11Window);
        if (++frames_ % kFramesApart != 0) return false;
        // On a loaded machine a picture can still be decoding after the
        // captures stood still for a while: nothing counts as still before
        // every picture asked for has its texture.
        if (waitForDecodes_ && textureDecodesInFlight() > 0) {
            history_.clear();
            return false;
        }
        Capture c = captureOwnPicture(*source_);
        if (c.empty()) return false;
        if (!history_.empty() && changedFraction(history_.back(), c) > kStillFraction) history_.clear();
        history_.push_back(std::move(c));
        if (static_cast<int>(history_.size()) > kStableCaptures) history_.erase(history_.begin());
        return static_cast<int>(history_.size()) == kStableCaptures;
    }
    void reset() {
        frames_ = 0;
        history_.clear();
    }
    Seen seen() const {
        Seen s;
        if (history_.empty()) return s;
        s.last = history_.back();
        s.stable = static_cast<int>(history_.size()) == kStableCaptures;
        const size_t pixels = static_cast<size_t>(s.last.width) * s.last.height;
        s.animated.assign(pixels, 0);
        for (const Capture& c : history_)
            for (size_t p = 0; p < pixels; ++p)
                if (differs(c, s.last, p, 2)) s.animated[p] = 1;
        return s;
    }

private:
    bool waitForDecodes_ = true;
    std::unique_ptr<WindowCapture> source_;
    int frames_ = 0;
    std::vector<Capture> history_;
};

// A scene's pixel rectangle on the screen.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A pixel on an edge: it differs strongly from a neighbour. The two
// renderers resolve their multisampled edges each its own way.
inline bool onEdge(const Capture& c, int x, int y) {
    const size_t p = static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x);
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= c.width || ny >= c.height) continue;
        const size_t q = static_cast<size_t>(ny) * static_cast<size_t>(c.width) + static_cast<size_t>(nx);
        int d = 0;
        for (int ch = 0; ch < 3; ++ch) d += std::abs(int{c.rgba[p * 4 + ch]} - int{c.rgba[q * 4 + ch]});
        if (d > 48) return true;
    }
    return false;
}

struct BoxMatch {
    double matching = 0.0;  // share of the box's pixels off the edges within the tolerance
    double edges = 0.0;     // share of the box left out as edges
};

// How far two pictures agree within a box, edges left out, and the pixels
// for which skip holds (say windows over the box) not counted at all. A diff
// image, when asked for, shows the box's matching pixels dimmed, the differing
// ones red and the left-out ones blue.
template <typename Skip>
BoxMatch matchingInBox(const Capture& a, const Capture& b, Box box, int tolerance, Skip skip,
                       std::vector<uint8_t>* diffImage = nullptr) {
    size_t inside = 0, compared = 0, matching = 0;
    if (diffImage) diffImage->assign(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4, 0);
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, a.height); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, a.width); ++x) {
            if (skip(x, y)) continue;
            ++inside;
            const size_t p = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
            uint8_t* d = diffImage ? &(*diffImage)[p * 4] : nullptr;
            if (d) d[3] = 255;
            if (onEdge(a, x, y) || onEdge(b, x, y)) {
                if (d) d[2] = 160;
                continue;
            }
            ++compared;
            if (!differs(a, b, p, tolerance)) {
                ++matching;
                if (d) d[0] = d[1] = d[2] = static_cast<uint8_t>(a.rgba[p * 4 + 1] / 4);
            } else if (d) {
                d[0] = 255;
            }
        }
    BoxMatch out;
    if (compared) out.matching = static_cast<double>(matching) / static_cast<double>(compared);
    if (inside) out.edges = 1.0 - static_cast<double>(compared) / static_cast<double>(inside);
    return out;
}

inline BoxMatch matchingInBox(const Capture& a, const Capture& b, Box box, int tolerance) {
    return matchingInBox(a, b, box, tolerance, [](int, int) { return false; });
}

// Share of a box's pixels that differ by more than a faint shade from its
// top-left corner: a box holding a figure is far from uniform.
inline double unlikeCorner(const Capture& c, Box box) {
    size_t inside = 0, unlike = 0;
    const size_t corner = static_cast<size_t>(box.y0) * static_cast<size_t>(c.width) + static_cast<size_t>(box.x0);
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, c.height); ++y)
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, c.width); ++x) {
            const size_t p = static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x);
            ++inside;
            int d = 0;
            for (int ch = 0; ch < 3; ++ch) d += std::abs(int{c.rgba[p * 4 + ch]} - int{c.rgba[corner * 4 + ch]});
            if (d > 30) ++unlike;
        }
    return inside ? static_cast<double>(unlike) / static_cast<double>(inside) : 0.0;
}

}  // namespace testing_support
