// The death booking against the stand-in back end: which first answers count
// as booked and which lead to the one read of the camp page and a second post,
// and that nothing is posted while a booking or that read is on its way.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using standin::ArenaBackEnd;
using testing_support::LogCapture;

class DeathBook : public ArenaFixture {
protected:
    ArenaScreen& deathScreen() {
        app.config.arena_ws_url = arena_test::deadWsUrl();
        ArenaScreen& s = enter(7);
        s.requests.clear();
        return s;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return arena_test::waitFor(done, [&] { screen->pumpRequests(); });
    }
    std::size_t campReads() const {
        std::size_t n = 0;
        for (const standin::Request& r : web.requestsTo("/public/index.php"))
            if (r.query == "page=lager&left_arena=1") ++n;
        return n;
    }
    std::size_t queuedDeaths() const {
        std::size_t n = 0;
        for (const PendingRequest& r : screen->requests)
            if (r.body.find("player_died") != std::string::npos) ++n;
        return n;
    }
};

struct FirstAnswer {
    const char* name;
    int status;
    const char* body;
    std::size_t posts;
    std::size_t reads;
};

void PrintTo(const FirstAnswer& c, std::ostream* out) { *out << c.name; }

class DeathBookAnswers : public DeathBook, public ::testing::WithParamInterface<FirstAnswer> {};

TEST_P(DeathBookAnswers, OnlyAFreshSuccessBooksAtOnce) {
    const FirstAnswer& c = GetParam();
    ArenaScreen& s = deathScreen();
    web.arena->scriptActionTimes("player_died", ArenaBackEnd::Answer{c.status, c.body}, 1);
    s.beginDeathBook();
    ASSERT_TRUE(pumpUntil([&] { return s.deathBooked; }));
    EXPECT_EQ(web.bookings("player_died").size(), c.posts);
    EXPECT_EQ(campReads(), c.reads);
    EXPECT_FALSE(s.deathBookInFlight);
    // Booked: later deaths of this visit post nothing.
    s.beginDeathBook();
    EXPECT_EQ(queuedDeaths(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeathBookAnswers,
    ::testing::Values(FirstAnswer{"Success", 200, R"({"success":true})", 1, 0},
                      FirstAnswer{"Duplicate", 200, R"({"success":true,"duplicate_death_ignored":true})", 2, 1},
                      FirstAnswer{"Refused", 200, R"({"success":false})", 2, 1},
                      FirstAnswer{"SuccessUnderAnErrorStatus", 500, R"({"success":true})", 2, 1},
                      FirstAnswer{"NoJson", 200, "<html>", 2, 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DeathBook, NothingIsPostedWhileTheBookingOrTheReadIsOnItsWay) {
    ArenaScreen& s = deathScreen();
    web.arena->scriptActionTimes(
        "player_died", ArenaBackEnd::Answer{200, R"({"success":true,"duplicate_death_ignored":true})", std::chrono::milliseconds(200)},
        1);
    LogCapture log;
    s.pvpDeath = true;
    s.beginDeathBook();
    ASSERT_TRUE(s.deathBookInFlight);
    s.beginDeathBook();
    s.beginDeathBook();
    EXPECT_EQ(queuedDeaths(), 1u);

    // The duplicate answer starts the read; while it is pending a call posts nothing.
    ASSERT_TRUE(pumpUntil([&] { return s.deathLockRead.has_value(); }));
    s.pvpDeath = false;
    s.beginDeathBook();
    EXPECT_EQ(queuedDeaths(), 0u);
    EXPECT_FALSE(s.deathBookInFlight);

    // The read ends and the second post goes out with the flag of its own time.
    ASSERT_TRUE(pumpUntil([&] { return s.deathBooked; }));
    const std::vector<json> posts = web.bookings("player_died");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0], (json{{"action", "player_died"}, {"pvp_death", 1}}));
    EXPECT_EQ(posts[1], (json{{"action", "player_died"}}));
    EXPECT_EQ(campReads(), 1u);
    EXPECT_TRUE(log.contains(R"(INFO  player_died pvp HTTP 200 {"duplicate_death_ignored":true,"success":true})")) << log.all();
    EXPECT_TRUE(log.contains(R"(INFO  player_died gegner HTTP 200 )")) << log.all();
}

}  // namespace
