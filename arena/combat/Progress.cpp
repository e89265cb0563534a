// SP and levels: the SP total as the client knows it and the level it reaches
// through the level table.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/ArenaClock.h"

#include <algorithm>
#include <limits>

void ArenaScreen::applySpTotal(double newSp, double delta) {
    // Only shown, never booked, but the bar does sums with it: it stays finite.
    constexpr double kMost = std::numeric_limits<double>::max();
    spTotal = std::clamp(newSp >= 0.0 ? newSp : spTotal + delta, -kMost, kMost);
    spKnown = true;
    int32_t level = app->session.level;
    // Equal is enough to rise; a gap in the table's numbering stops the rise.
    while (level < INT32_MAX) {
        if (maxLevel > 0 && level >= maxLevel) break;
        auto next = levelTable.find(level + 1);
        if (next == levelTable.end() || next->second > spTotal) break;
        ++level;
    }
    if (level > app->session.level) {
        app->session.level = level;
        levelUpAt = arenaNow();
    }
}

double ArenaScreen::levelEntry() const {
    auto it = levelTable.find(app->session.level);
    return it == levelTable.end() ? 0.0 : it->second;
}

double ArenaScreen::nextLevelSp() const {
    if (app->session.level == INT32_MAX) return -1.0;
    auto it = levelTable.find(app->session.level + 1);
    return it == levelTable.end() ? -1.0 : it->second;
}
