// Item drops in a real 1920x1080 window: a creature's kill and a broken crate
// booked against the stand-in back end, whose replies carry drops, one of them
// with its picture; the drops rise one after another over each place, the rare
// one with its icon beside it. Pixels read back and kept as a screenshot.
#include "arena/core/ArenaClock.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaFrameSupport.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/standin/FixtureArt.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Textures.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using arena_test::blueOf;
using arena_test::greenOf;
using arena_test::redOf;
using testing_support::RecordedText;
using testing_support::TextRecorder;

// The picture the stand-in's rare drop names.
constexpr const char* kRareDropIcon = "assets/images/arena/drop_runenaxt.png";
constexpr ImU32 kDropTextColour = 0xFFCCFF99;
constexpr const char* kDropTexts[] = {"+1 Runenaxt [Selten]", "+2 Wolfszahn", "+1 Schweinenase", "+1 Lederriemen"};

// The icon's violet, found nowhere else in the arena.
bool violet(uint32_t p) { return redOf(p) > 160 && blueOf(p) > 170 && greenOf(p) < 100; }
// The drops' mint green (0x99, 0xFF, 0xCC), also where letters are thin.
bool mint(uint32_t p) { return greenOf(p) > 200 && redOf(p) > 90 && redOf(p) < 200 && blueOf(p) > 140 && blueOf(p) < 235; }

class DropsFrame : public arena_test::ArenaFrameFixture {
protected:
    // A violet disc with a light blade across it, as a PNG at the path the reply names.
    void beforeScreen() override {
        const std::filesystem::path file = std::filesystem::path(web.publicRoot()) / kRareDropIcon;
        std::filesystem::create_directories(file.parent_path());
        fixtureart::Image icon(32, 32);
        icon.disc(15.5f, 15.5f, 15.0f, fixtureart::Rgba{200, 40, 230});
        icon.fill(8.0f, 13.0f, 24.0f, 19.0f, fixtureart::Rgba{235, 235, 245});
        EXPECT_TRUE(fixtureart::writePng(file.string(), icon));
    }

    // The drops in the order of the reply, drawn at the place whose screen x is nearest `x`.
    std::vector<const RecordedText*> dropsNear(const TextRecorder& texts, float x) const {
        std::vector<const RecordedText*> out;
        for (const char* wanted : kDropTexts) {
            const RecordedText* best = nullptr;
            for (const RecordedText* t : texts.all(wanted))
                if (t->colour == kDropTextColour &&
                    (best == nullptr || std::abs(t->centre().x - x) < std::abs(best->centre().x - x)))
                    best = t;
            out.push_back(best);
        }
        return out;
    }

    int inBox(const std::vector<uint8_t>& pixels, ImVec2 min, ImVec2 max, bool (*pick)(uint32_t)) const {
        return count(pixels, static_cast<int>(min.x), static_cast<int>(min.y), static_cast<int>(max.x + 1.0f),
                     static_cast<int>(max.y + 1.0f), pick);
    }
};

TEST_F(DropsFrame, KillAndCrateDropsRiseWithTheRareOnesIcon) {
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded; }, [&] { draw(); }));
    ASSERT_NE(testing_support::waitForTexture(assetPath(kRareDropIcon)).id, nullptr);
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    draw();
    // The crate lies far enough right of the player for the two lists not to meet.
    ImVec2 player, oneRight;
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(0.0f, 2.5f, 0.0f), player));
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(1.0f, 2.5f, 0.0f), oneRight));
    ASSERT_GT(oneRight.x - player.x, 1.0f);
    const float crateX = std::ceil(440.0f / (oneRight.x - player.x));
    s.world.crates[5] = Crate{5, crateX, 0.0f, 0.0, 100.0};  // broken: not drawn

    // A creature the world does not know is credited at the player's place.
    s.dispatchEvent({{"t", "enemy_kill_credit"}, {"enemy_id", 23}, {"kill_uid", "drops-1"}, {"event_token", "tk"},
                     {"kill_sig", "sig-1"}});
    s.dispatchEvent({{"t", "crate_destroy_credit"}, {"crate_id", 5}, {"event_token", "tc"}, {"event_uid", "crate-1"}});
    // The clock moves on to each timed task's due time, so every drop comes up
    // at its own moment, 0.22 s after the one before, as in the game (a frame
    // of this window takes long on a loaded machine).
    const auto lastDropsUp = [&] {
        int last = 0;
        for (const FloatingText& t : s.floatingTexts) last += t.text == kDropTexts[3];
        return last == 2;
    };
    ASSERT_TRUE(arena_test::waitFor(lastDropsUp, [&] {
        if (!s.delayedCalls.empty()) {
            double next = s.delayedCalls.front().dueAt;
            for (const DelayedCall& call : s.delayedCalls) next = std::min(next, call.dueAt);
            clock.now = std::max(clock.now, next);
        }
        draw();
    })) << "the drops of both bookings never all came up";

    TextRecorder texts;
    const std::vector<uint8_t> pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_item_drops", pixels, gl.width(), gl.height()));

    ImVec2 crate;
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(crateX, 2.5f, 0.0f), crate));
    for (const float x : {player.x, crate.x}) {
        SCOPED_TRACE(x);
        const std::vector<const RecordedText*> drops = dropsNear(texts, x);
        for (std::size_t i = 0; i < drops.size(); ++i) ASSERT_NE(drops[i], nullptr) << kDropTexts[i];
        // Each list rises from its own place; the earlier a drop came, the higher it is.
        EXPECT_LT(std::abs(drops[1]->centre().x - x), 2.0f);
        for (std::size_t i = 1; i < drops.size(); ++i) EXPECT_LT(drops[i - 1]->min.y, drops[i]->min.y) << kDropTexts[i];
        // The letters are on the screen in the drops' colour.
        for (const RecordedText* drop : drops) EXPECT_GT(inBox(pixels, drop->min, drop->max, mint), 20) << drop->text;

        // The rare drop's icon: 18 px, 4 px left of its text, centred on its line.
        const RecordedText& rare = *drops[0];
        const float middle = (rare.min.y + rare.max.y) * 0.5f;
        const ImVec2 iconMin(rare.min.x - 22.0f, middle - 9.0f);
        const ImVec2 iconMax(rare.min.x - 4.0f, middle + 9.0f);
        EXPECT_GT(inBox(pixels, iconMin, iconMax, violet), 120);
        // Shifted by its icon: text and icon together are centred on the place.
        EXPECT_NEAR((iconMin.x + rare.max.x) * 0.5f, x, 2.0f);
        // The drops without a picture have none beside them.
        const RecordedText& plain = *drops[1];
        EXPECT_EQ(inBox(pixels, ImVec2(plain.min.x - 22.0f, plain.min.y), ImVec2(plain.min.x - 4.0f, plain.max.y), violet),
                  0);
    }
}

}  // namespace
