// The league's lists from a reply far longer than any view holds: cut at 1000
// entries when the reply is taken, and only what lies in sight drawn.
#include "pages/league/LeaguePage.h"

#include "app/App.h"
#include "tests/support/PageHarness.h"
#include "ui/Translate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
using testing_support::PageHarness;

constexpr std::size_t kSent = 3000;
constexpr std::size_t kKept = 1000;

// The texts of the last frame beginning with prefix, and how many of them lie in their clip.
struct Drawn {
    std::size_t all = 0;
    std::size_t visible = 0;
};
Drawn drawnStartingWith(const PageHarness& ui, const std::string& prefix) {
    Drawn d;
    for (const auto& t : ui.recorder().texts()) {
        if (t.text.rfind(prefix, 0) != 0) continue;
        ++d.all;
        if (t.visible()) ++d.visible;
    }
    return d;
}

class LeagueLists : public ::testing::Test {
protected:
    LeagueLists() : page(app) {}
    void SetUp() override { setLanguage("de"); }

    App app{ClientConfig{}};
    LeaguePage page;
    PageHarness ui;
    PageHarness::Draw drawer = [this](ImVec2 o, float w) { return page.draw(o, w); };
};

TEST_F(LeagueLists, CardsAreCutAtAThousandAndDrawnOnlyInSight) {
    json reply = {{"ok", true}, {"view", "gladiator"}, {"cards", json::array()}};
    for (std::size_t i = 0; i < kSent; ++i) {
        json desc = json::array();
        for (int d = 0; d < 1500; d += 500) desc.push_back("Zeile " + std::to_string(d));
        reply["cards"].push_back({{"playable", true}, {"name", "Platz " + std::to_string(i)}, {"enter", 12}, {"desc", desc}});
    }
    json longDesc = json::array();
    for (std::size_t d = 0; d < kSent; ++d) longDesc.push_back("Zeile " + std::to_string(d));
    reply["cards"][0]["desc"] = longDesc;
    page.parseResponse(reply);

    const json& cards = page.reply["cards"];
    ASSERT_EQ(cards.size(), kKept);
    EXPECT_EQ(cards.back()["name"], "Platz 999");
    EXPECT_EQ(cards.front()["desc"].size(), kKept);
    EXPECT_EQ(cards.front()["desc"].back(), "Zeile 999");

    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Platz 0")) << ui.dump();
    EXPECT_TRUE(ui.shows("- Zeile 0"));
    const Drawn names = drawnStartingWith(ui, "Platz ");
    // The list shows four cards of 106 at a time: the ones around them are not drawn at all.
    EXPECT_GE(names.visible, 3u);
    EXPECT_LE(names.all, 6u) << "cards out of sight were drawn";
    EXPECT_LE(drawnStartingWith(ui, "LOS GEHTS").all, 6u);
}

TEST_F(LeagueLists, GladiatorTilesAndRewardChipsAreCutAndDrawnOnlyInSight) {
    json reply = {{"ok", true}, {"view", "soeldner"}, {"budget", {{"can_start", true}}}, {"chars", json::array()}};
    for (std::size_t i = 0; i < kSent; ++i) {
        json arenas = json::array();
        if (i == 0)
            for (std::size_t a = 0; a < kSent; ++a) arenas.push_back({{"id", a + 1}, {"name", "Arena " + std::to_string(a)}});
        reply["chars"].push_back({{"id", i + 1}, {"name", "Kämpfer " + std::to_string(i)}, {"level", 3}, {"arenas", arenas}});
    }
    page.view = "soeldner";
    page.parseResponse(reply);

    const json& chars = page.reply["chars"];
    ASSERT_EQ(chars.size(), kKept);
    EXPECT_EQ(chars.back()["name"], "Kämpfer 999");
    EXPECT_EQ(chars.front()["arenas"].size(), kKept);
    EXPECT_EQ(page.charId, 1);

    const float height = ui.frame(drawer);
    // Eight tiles of 130 in a row: 125 rows for the thousand kept, 92 each.
    EXPECT_GT(height, 125 * 92.0f);
    // The chips below take about 3000 more; three thousand tiles alone would take 34,500.
    EXPECT_LT(height, 20000.0f) << "laid out for more than the thousand kept";
    EXPECT_TRUE(ui.shows("Kämpfer 0")) << ui.dump();
    const Drawn names = drawnStartingWith(ui, "Kämpfer ");
    // A 1080-high display shows at most 12 rows of 8 tiles; the chips lie below all of them.
    EXPECT_GE(names.visible, 8u);
    EXPECT_LE(names.all, 12u * 8u) << "tiles or chips out of sight were drawn";
    EXPECT_LE(drawnStartingWith(ui, "Lvl ").all, 12u * 8u);
}

}  // namespace
