// A mercenary contract's box: the countdown and progress as the player reads
// them, the box heights, the portrait, the two actions, and the reload every
// 8 seconds while a contract runs (the clock driven through frame times).
#include "pages/league/LeaguePage.h"

#include "services/TextureCache.h"
#include "tests/pages/LeagueFixture.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/PageHarness.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using league_test::BackEnd;
using nlohmann::json;
using testing_support::PageHarness;

// The key picks the contract's state, "active" for a running one and "ready" for a finished one.
// The rest of the reply stays the same, with one mercenary and an empty history, so a test's
// outcome depends on the contract alone.
json withContract(const char* key, json contract) {
    json reply = {{"ok", true},
                  {"view", "soeldner"},
                  {"chars", json::parse(R"([{"id":4711,"name":"Versus","image":"assets/images/chars/versus.webp"}])")},
                  {"history", json::array()}};
    reply[key] = std::move(contract);
    return reply;
}

class ContractView : public ::testing::Test {
protected:
    // The view is set by hand because show() hands replies straight to the page, without open() or
    // a request.
    ContractView() : page(app) { page.view = "soeldner"; }

    // The texts that find() and shows() look up come from a drawn frame, so each parsed reply is
    // followed by one.
    void show(const json& reply) {
        page.parseResponse(reply);
        ui.frame(drawer);
    }
    // Where the frame's vertices of this colour begin and end horizontally (none: 0 and 0).
    static std::pair<float, float> spanOf(ImU32 colour) {
        // The limits start crossed, so a frame without a matching vertex leaves left greater than
        // right, which the return turns into 0 and 0.
        float left = 1e9f, right = -1e9f;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour) {
                    left = std::min(left, v.pos.x);
                    right = std::max(right, v.pos.x);
                }
        return left > right ? std::pair<float, float>{0.0f, 0.0f} : std::pair<float, float>{left, right};
    }
    // The distance from the contract's title down to the history bar's text: the box height + 8 + 4 + 6 - 12.
    float boxHeight(const char* title) const {
        const auto* t = ui.find(title);
        const auto* history = ui.find("VERLAUF");
        // A missing title or history bar gives -1, which no expected height equals, so the
        // comparison fails rather than a null pointer being read. A 476 high box puts the two
        // texts 482 apart.
        return t && history ? history->min.y - t->min.y - 6.0f : -1.0f;
    }

    // Must stay declared before page, whose constructor takes it: members are built in the order
    // of their declaration.
    App app{ClientConfig{}};
    LeaguePage page;
    PageHarness ui;
    PageHarness::Draw drawer = [this](ImVec2 o, float w) { return page.draw(o, w); };
};

TEST_F(ContractView, TheTimeUntilTheReturn) {
    struct Case {
        // Held as json so that a case can also be null or a string, as a reply might carry.
        json seconds;
        const char* shown;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours run on past a day, so 90061 reads 25:01:01, and the
    // largest 32-bit value still fits. Fractions are cut off, negative values count as 0, and a
    // number inside a string is not read.
    const std::vector<Case> cases = {
        {3725, "01:02:05"}, {90061, "25:01:01"}, {-5, "00:00:00"}, {0, "00:00:00"}, {59, "00:00:59"},
        {nullptr, "00:00:00"}, {"3725", "00:00:00"}, {2147483647, "596523:14:07"}, {3725.9, "01:02:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds.dump());
        show(withContract("active", {{"id", 31}, {"remaining_sec", c.seconds}}));
        const auto* time = ui.find(c.shown);
        ASSERT_TRUE(time) << ui.dump();
        EXPECT_EQ(time->colour, rgbColor(0xffcc00));
        EXPECT_FLOAT_EQ(time->size, 22.0f);
        EXPECT_FLOAT_EQ(time->min.y - ui.find("RÜCKKEHR IN")->min.y, 16.0f);
    }
}

TEST_F(ContractView, TheProgressInTextAndBar) {
    struct Case {
        json progress;
        const char* shown;
        float filled;  // share of the bar
    };
    // Values are held between 0 and 100. The text rounds to one decimal, where 7.25 becomes 7,2,
    // while the bar uses the unrounded value and fills 0.0725 of its width.
    const std::vector<Case> cases = {
        {42.5, "42,5 %", 0.425f}, {142, "100,0 %", 1.0f}, {-3, "0,0 %", 0.0f},
        {nullptr, "0,0 %", 0.0f}, {"50", "0,0 %", 0.0f},  {7.25, "7,2 %", 0.0725f},
    };
    // The box starts at 40 and is 1051 wide with 12 of padding on either side, so the bar runs
    // from 52 over 1027 units. At 42.5 percent about 436.5 of them are filled.
    const float barLeft = 40.0f + 12.0f, barWidth = 1051.0f - 24.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress.dump());
        show(withContract("active", {{"id", 31}, {"progress", c.progress}}));
        const auto* text = ui.find(c.shown);
        ASSERT_TRUE(text) << ui.dump();
        EXPECT_NEAR(text->max.x, 40.0f + 1051.0f - 12.0f, 0.5f) << "right-aligned";
        // Measures the filled part by its colour, which works only while nothing else in the frame
        // is drawn in exactly that colour.
        const auto [left, right] = spanOf(rgbColor(0xc9a96a));
        if (c.filled == 0.0f) {
            EXPECT_EQ(right, 0.0f) << "no filled part";
        } else {
            EXPECT_NEAR(left, barLeft, 0.5f);
            EXPECT_NEAR(right - left, barWidth * c.filled, 0.5f);
        }
    }
}

TEST_F(ContractView, TheLootIsJoinedOrMissing) {
    show(withContract("active", {{"id", 31}, {"loot", {"12 Silber", "3 Kisten"}}, {"unit_label", "Kisten zerstört"},
                                 {"current", 7}, {"total", 40}}));
    EXPECT_TRUE(ui.shows("12 Silber · 3 Kisten")) << ui.dump();
    EXPECT_TRUE(ui.shows("Kisten zerstört  7 / 40")) << "the protocol's count line";
    EXPECT_TRUE(ui.shows("KISTEN ZERSTÖRT")) << "the stat's title, upper-cased";
    EXPECT_TRUE(ui.shows("7 / 40"));
    // Loot entries that are numbers instead of texts count as no loot, and the missing label,
    // current and total fall back to their defaults.
    show(withContract("active", {{"id", 31}, {"loot", {12, 3}}}));
    EXPECT_EQ(ui.all("Noch keine Beute").size(), 2u) << "protocol and stat";
    EXPECT_TRUE(ui.shows("0 / 0"));
    EXPECT_TRUE(ui.shows("KISTEN ZERSTÖRT")) << "the default stat title";
}

TEST_F(ContractView, BoxHeights) {
    // A finished contract's box grows by 16 for each line of its report, so three lines make 164.
    show(withContract("ready", {{"id", 30}, {"lines", {"Zurück.", "40 Kisten.", "480 Silber."}}}));
    EXPECT_FLOAT_EQ(boxHeight("ABHOLBEREIT"), 116.0f + 3.0f * 16.0f);
    show(withContract("active", {{"id", 31}}));
    EXPECT_FLOAT_EQ(boxHeight("UNTERWEGS"), 476.0f);
    // The open question adds 40 to the box. The positions come from the last frame, so the flag
    // shows only after another one.
    page.cancelConfirm = true;
    ui.frame(drawer);
    EXPECT_FLOAT_EQ(boxHeight("UNTERWEGS"), 516.0f);
}

TEST_F(ContractView, ThePortraitIsTheMercenarysByName) {
    setTextureBackend(&testing_support::fakeTextureBackend);
    const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    // Registered under the same path as the image of "Versus" in withContract(), so a draw command
    // with this id proves that the page went from the contract's name to that entry's image.
    const ImTextureID portrait = setNamedTexture("assets/images/chars/versus.webp", pixels.data(), 4, 4).id;
    auto drawsPortrait = [&] {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
                if (cmd.TextureId == portrait && cmd.ElemCount > 0) return true;
        return false;
    };
    show(withContract("active", {{"id", 31}, {"char_name", "Versus"}}));
    EXPECT_TRUE(drawsPortrait());
    show(withContract("active", {{"id", 31}, {"char_name", "Tessa"}}));
    EXPECT_FALSE(drawsPortrait()) << "nobody of that name: the scene without a portrait";
    // The cache is emptied while the fake backend that made the portrait is still set. The checks
    // above are EXPECTs, which do not leave the test, so this cleanup runs even after one fails.
    clearTextureCache();
    setTextureBackend(nullptr);
}

// Against the stand-in: what the buttons post, and when the page reloads.
class ContractActions : public ContractView {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.started);
        // The base class builds app before server exists, so the server's configuration can only
        // be put in here.
        app.config = server.config();
    }
    // Waits for a recorded post and for the page's request to end. Once a test has posted, an
    // earlier body already meets the first condition, so a second post has to be awaited by its
    // count.
    std::string lastPost() {
        EXPECT_TRUE(ui.frameUntil(drawer, [&] { return !server.postBodies().empty() && !page.request; }));
        const auto bodies = server.postBodies();
        return bodies.empty() ? std::string() : bodies.back();
    }
    BackEnd server;
};

TEST_F(ContractActions, EndingEarlyAsksFirstThenPostsTheContract) {
    show(withContract("active", {{"id", 31}}));
    ASSERT_TRUE(ui.clickText("EINSATZ BEENDEN", drawer));
    EXPECT_TRUE(page.cancelConfirm);
    EXPECT_TRUE(server.postBodies().empty());
    // The click only sets the flag; the question's text needs another frame to appear.
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Einsatz jetzt beenden? Du erhältst die Beute für die bisherige Laufzeit.")) << ui.dump();
    ASSERT_TRUE(ui.clickText("WEITER JAGEN", drawer));
    EXPECT_FALSE(page.cancelConfirm);
    ASSERT_TRUE(ui.clickText("EINSATZ BEENDEN", drawer));
    ASSERT_TRUE(ui.clickText("JA, BEENDEN", drawer));
    EXPECT_EQ(lastPost(), "merc_action=cancel&contract_id=31");
    EXPECT_FALSE(page.cancelConfirm) << "the answer clears the question";
}

TEST_F(ContractActions, ClaimPostsTheFinishedContractAndWithoutIdZero) {
    show(withContract("ready", {{"id", 30}, {"lines", {"Zurück."}}}));
    ASSERT_TRUE(ui.clickText("BELOHNUNG ABHOLEN", drawer));
    EXPECT_EQ(lastPost(), "merc_action=claim&contract_id=30");
    show(withContract("ready", {{"lines", json::array()}}));
    ASSERT_TRUE(ui.clickText("BELOHNUNG ABHOLEN", drawer));
    // Waits for the count of two, since lastPost() could return with the first claim still the
    // newest.
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return server.postBodies().size() == 2 && !page.request; }));
    EXPECT_EQ(server.postBodies().back(), "merc_action=claim&contract_id=0");
}

TEST_F(ContractActions, ButtonsAreOffWhileARequestRuns) {
    show(withContract("active", {{"id", 31}}));
    server.server.delay(standin::kSoeldnerPath, standin::kHeldUntilReleased);
    // The held reply keeps this load's request open through the clicks below.
    page.load();
    // A true result only means the text was found and clicked, not that the button acted on it.
    ASSERT_TRUE(ui.clickText("EINSATZ BEENDEN", drawer));
    EXPECT_FALSE(page.cancelConfirm);
    // Set by hand, as the disabled button cannot open the question. WEITER JAGEN would clear the
    // flag and JA, BEENDEN would post, so the checks below catch either one acting.
    page.cancelConfirm = true;
    ASSERT_TRUE(ui.clickText("JA, BEENDEN", drawer));
    ASSERT_TRUE(ui.clickText("WEITER JAGEN", drawer));
    EXPECT_TRUE(page.cancelConfirm);
    server.server.delay(standin::kSoeldnerPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return !page.request; }));
    EXPECT_TRUE(server.postBodies().empty());
}

// The stand-in's running contract, reloaded on the UI clock.
TEST_F(ContractActions, ARunningContractReloadsEveryEightSecondsUnlessTheMouseHoldsAButton) {
    page.open("page=soeldner");
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return page.loaded && !page.request; }));
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", drawer));
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return page.reply.contains("active") && !page.request; }));
    const size_t loads = server.soeldnerGets();

    // The clock moves by the frames' times; a load is sent 8 seconds after the last at the earliest.
    const double sent = page.loadedAt;
    // The frame lasts exactly as long as the clock still lacks to reach the given time after the
    // load. With the clock 4.0 seconds past it, advanceTo(7.9) draws a frame of 3.9 seconds.
    auto advanceTo = [&](double sinceLoad) { ui.frame(drawer, static_cast<float>(sent + sinceLoad - ImGui::GetTime())); };
    advanceTo(4.0);
    advanceTo(7.9);
    EXPECT_EQ(server.soeldnerGets(), loads) << "not before 8 seconds";
    advanceTo(8.1);
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return server.soeldnerGets() == loads + 1 && !page.request; }));
    EXPECT_TRUE(ui.shows("RÜCKKEHR IN"));

    // Holding the mouse down on a button keeps it active: no reload however long.
    ASSERT_TRUE(ui.pressText("EINSATZ BEENDEN", drawer));
    // Twenty seconds pass, more than two reload intervals, while the button stays held.
    for (int i = 0; i < 20; ++i) ui.frame(drawer, 1.0f);
    EXPECT_EQ(server.soeldnerGets(), loads + 1);
    ImGui::GetIO().MousePos = ImVec2(1800.0f, 1000.0f);  // off the button, so letting go is no click
    ui.release(drawer);
    EXPECT_FALSE(page.cancelConfirm);
    // The interval ran out long ago, so letting go is enough for the next load to be sent.
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return server.soeldnerGets() == loads + 2 && !page.request; }));
}

}  // namespace
