// Credits of kills, player kills, crates and coins against the stand-in back
// end on the test clock: what is posted and when, what is counted once, what
// floats up; SP and levels; drops and trophies.
#include "arena/combat/CombatRules.h"
#include "platform/Process.h"
#include "tests/arena/ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using arena_test::readyReply;
using standin::ArenaBackEnd;

class Rewards : public ArenaFixture {
protected:
    // A screen whose own first bookings are dropped before they start; the
    // frames are never drawn, so only the test's credits reach the queue.
    ArenaScreen& quietScreen() {
        // The session cookie comes first: without one, two posts in flight at
        // once would each open a session of their own at the stand-in and both
        // be booked as new. And the screen's own first requests, already on the
        // wire when they are dropped below, must not bring another one later.
        if (Http::sessionId().empty()) Http::get(web.server.baseUrl() + "/public/");
        EXPECT_FALSE(Http::sessionId().empty());
        // Replaces the fixture's screen, so a reference from an earlier call must not be used
        // after this one.
        ArenaScreen& s = enter(3);
        s.requests.clear();
        s.delayedCalls.clear();
        return s;
    }

    // Runs the queue and the timed tasks, moving the test clock to each next
    // due time, until nothing is left (or until `stop` holds). Each post's
    // clock time (from the start) and body are recorded as it starts; the
    // first `failPosts` posts get no HTTP answer.
    void drain(const std::function<bool()>& stop = nullptr) {
        // Post times are kept relative to this moment, so they can be compared whatever the clock
        // showed before.
        const double start = clock.now;
        const auto record = [&](const PendingRequest& r) {
            postTimes.push_back(clock.now - start);
            postBodies.push_back(r.body);
        };
        // The posts in flight after the last pump, by body and due time.
        std::map<std::pair<std::string, double>, int> known;
        // Limits the real time spent, as a booking that kept asking would move the test clock on
        // without end.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            // Posts already in flight take up places too, so the ones failed by hand below keep to
            // the same limit as the pump.
            std::size_t started = static_cast<std::size_t>(std::count_if(
                screen->requests.begin(), screen->requests.end(), [](const PendingRequest& r) { return r.started; }));
            // Stands in for the pump while posts are still to fail: it goes in queue order, takes
            // only what is due and marks it started, so the pump does not send it for real.
            for (PendingRequest& r : screen->requests) {
                if (failPosts == 0 || started >= ArenaScreen::kMaxRequestsInFlight) break;
                if (r.started || r.dueAt > clock.now) continue;
                --failPosts;
                ++started;
                record(r);
                r.started = true;
                // Status 0 with an error text is how a post without any HTTP answer looks. The
                // reply is ready at once, so the pump below takes it in the same pass; a post
                // still marked started after that would be recorded a second time.
                r.future = std::move(*readyReply(0, "", "Couldn't connect to server"));
            }
            screen->pumpRequests();
            // What the pump started: the posts in flight now that were not before, in queue order.
            std::map<std::pair<std::string, double>, int> now;
            for (const PendingRequest& r : screen->requests) {
                if (!r.started) continue;
                // A post repeated later has the same bytes but a later due time, so the pair tells
                // it from its first try.
                const auto key = std::make_pair(r.body, r.dueAt);
                ++now[key];
                // Takes one off for each post already known. Two posts with the same bytes and due
                // time are thus counted as two, and only the surplus is recorded as new.
                if (auto k = known.find(key); k != known.end() && k->second > 0)
                    --k->second;
                else
                    record(r);
            }
            known = std::move(now);
            // Runs after the pump, so that a reply just applied can have its due follow-ups done
            // in the same round.
            screen->runTimedDuties();
            // Checked after the replies and the timed tasks of this round, so the caller finds the
            // state just as the condition first held.
            if (stop && stop()) return;
            const bool inFlight = std::any_of(screen->requests.begin(), screen->requests.end(),
                                              [](const PendingRequest& r) { return r.started; });
            const bool dueNow = std::any_of(screen->requests.begin(), screen->requests.end(),
                                            [&](const PendingRequest& r) { return !r.started && r.dueAt <= clock.now; });
            // Real answers are awaited with the test clock standing still. The time the network
            // takes therefore never shows in the gaps, which come from the retry rules alone.
            if (inFlight) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Something can start right now, so the clock must not move yet.
            if (dueNow) continue;
            // The earliest due time among queued posts, timed calls and coins waiting to be asked
            // again; a negative value means none was found.
            double next = -1.0;
            for (const PendingRequest& r : screen->requests)
                if (next < 0.0 || r.dueAt < next) next = r.dueAt;
            for (const DelayedCall& c : screen->delayedCalls)
                if (next < 0.0 || c.dueAt < next) next = c.dueAt;
            for (const ArenaScreen::CoinRetry& c : screen->coinRetries)
                if (next < 0.0 || c.dueAt < next) next = c.dueAt;
            // Nothing in flight and nothing waiting: all bookings are settled.
            if (next < 0.0) return;
            // Never moves the clock back, should the earliest task already be overdue.
            clock.now = std::max(clock.now, next);
        }
        ADD_FAILURE() << "the bookings did not settle within 60 s";
    }

    // Starts the screen's first post, then drainTheOutbox.
    void drainAfterTheScreen() {
        const double start = clock.now;
        screen->pumpRequests();
        for (const PendingRequest& r : screen->requests) {
            if (!r.started) continue;
            // The pump has just started these at the time taken above, so their time from the
            // start is zero.
            postTimes.push_back(0.0);
            postBodies.push_back(r.body);
        }
        // Hands the same start on, so that the times recorded by the outbox run continue those of
        // the screen.
        drainTheOutbox(start);
    }

    // Drops the screen as the App does and runs the App's outbox until it is
    // empty, moving the test clock to each next due time; posts recorded as
    // drain() records them, their times from `start`.
    void drainTheOutbox(double start) {
        // From here on the screen is gone: findText() and references to it must not be used any
        // more, and only the posts and the session's totals are left to check.
        screen.reset();
        // A live view of the queue, not a copy; the loop below watches it shrink as the outbox
        // works.
        const std::deque<PendingRequest>& out = app.outbox.pending();
        // The posts in flight, by body and due time.
        std::set<std::pair<std::string, double>> started;
        // Posts already on the wire were recorded by the caller, so they are noted here and not
        // recorded again.
        for (const PendingRequest& r : out)
            if (r.started) started.insert({r.body, r.dueAt});
        const bool settled = arena_test::waitFor([&] { return out.empty(); }, [&] {
            // The clock jumps only when no post is in flight and none is due, so waiting for a
            // real answer costs no test time here either.
            if (std::none_of(out.begin(), out.end(), [&](const PendingRequest& r) { return r.started || r.dueAt <= clock.now; }))
                clock.now = std::max(clock.now, out.front().dueAt);
            app.outbox.pump();
            std::set<std::pair<std::string, double>> now;
            for (const PendingRequest& r : out) {
                if (!r.started) continue;
                now.insert({r.body, r.dueAt});
                // Not seen in flight after the last pump, so the outbox has started it just now.
                if (started.count({r.body, r.dueAt}) == 0) {
                    postTimes.push_back(clock.now - start);
                    postBodies.push_back(r.body);
                }
            }
            started = std::move(now);
        });
        EXPECT_TRUE(settled) << "the outbox did not settle within 60 s";
    }

    // With n posts there are n - 1 gaps, so an empty list is what a booking posted once and never
    // again gives.
    std::vector<double> gaps() const {
        std::vector<double> out;
        for (std::size_t i = 1; i < postTimes.size(); ++i) out.push_back(postTimes[i] - postTimes[i - 1]);
        return out;
    }

    // Returns the first match or nullptr. The pointer leads into the screen's own list, so it is
    // good only until that list changes or the screen is replaced.
    const FloatingText* findText(const std::string& text) const {
        for (const FloatingText& t : screen->floatingTexts)
            if (t.text == text) return &t;
        return nullptr;
    }

    // The totals belong to the App's session and outlive a screen, which is why tests that loop
    // over cases reset them by hand.
    ArenaSessionTotals& totals() { return app.session.arenaTotals; }

    // Runs parallel to postBodies: the same index means the same post.
    std::vector<double> postTimes;
    std::vector<std::string> postBodies;
    int failPosts = 0;
};

void expectGaps(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
    // Ends only this helper when the counts differ, but that keeps the loop from reading past the
    // shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // The times are sums of many doubles, so a small tolerance is needed.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " gap " << i;
}

json killCredit(int enemyId, const std::string& uid, const std::string& token = "tok-1") {
    return {{"t", "enemy_kill_credit"}, {"enemy_id", enemyId}, {"kill_uid", uid}, {"event_token", token},
            {"kill_sig", "sig-" + uid}};
}

// ---- Kill and player-kill bookings

struct RetryCase {
    const char* name;
    json credit;
    std::string reply;  // scripted for every booking of the action; "" for the stand-in's own answer
    int scriptedTimes;  // -1: every booking
    // Seconds between one post and the next; empty when the first answer is final.
    std::vector<double> gaps;
    // The text shown last. Empty with an answer means that the kill was booked in the end.
    std::string lastText;
    bool unanswered = false;  // posted where nothing answers
};

// Had the screen stayed, or gone with the first post on the wire (the App's
// outbox took it): the same posts at the same times with the same bytes.
TEST_F(Rewards, BookingsArePostedAgainByTheRulesWithTheSameBytes) {
    const json pvp = {{"t", "pvp_kill"}, {"target_id", 77}, {"kill_uid", "pk-1"}, {"event_token", "tok"}};
    // Each wait is one second longer than the one before, starting at 2.5. Enemy kills and crates
    // are posted at most six times, at 0, 2.5, 6, 10.5, 16 and 22.5 s, and player kills nine
    // times. An enemy kill is asked again only for certain messages, while a player kill is asked
    // again even for the unknown "x".
    const std::vector<RetryCase> cases = {
        {"rate limited", killCredit(17, "u1"), R"({"success":false,"message":"rate_limited"})", -1,
         {2.5, 3.5, 4.5, 5.5, 6.5}, "Zu viele Anfragen — kurz warten"},
        {"ws required", killCredit(17, "u2"), R"({"success":false,"message":"arena_ws_required"})", -1,
         {2.5, 3.5, 4.5, 5.5, 6.5}, "Kill wird nach WS-Verbindung nachgemeldet …"},
        {"token required", killCredit(17, "u3"), R"({"success":false,"message":"event_token_required"})", -1, {},
         "SP: Kill nicht bestätigt (Token). Seite neu laden oder WS prüfen."},
        {"stand-in without token", killCredit(17, "u4", ""), "", 0, {},
         "SP: Kill nicht bestätigt (Token). Seite neu laden oder WS prüfen."},
        {"farm limit", killCredit(17, "u5"), R"({"success":false,"message":"farm_rate_limited"})", -1, {},
         "Zu schnell hintereinander — kurz langsamer"},
        {"limited twice, then booked", killCredit(17, "u6"), R"({"success":false,"message":"rate_limited"})", 2,
         {2.5, 3.5}, ""},
        {"player kill refused", pvp, R"({"success":false,"message":"x"})", -1,
         {2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5}, "x"},
        {"player kill refused empty", json{{"t", "pvp_kill"}, {"target_id", 78}, {"kill_uid", "pk-2"}, {"event_token", "tok"}},
         R"({"success":false})", -1, {2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5}, "Belohnung fehlgeschlagen"},
        {"crate without answer", json{{"t", "crate_destroy_credit"}, {"crate_id", 31}, {"event_token", "ct"}}, "", 0,
         {2.5, 3.5, 4.5, 5.5, 6.5}, "", true},
    };
    // Kept because the unanswered case points the App at an address where nothing listens, which
    // must not carry over into the next case.
    const ClientConfig config = app.config;
    for (const RetryCase& c : cases) for (const bool screenGoes : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (screenGoes ? ", screen gone" : ""));
        if (c.unanswered) app.config.api_base = testing_support::deadBaseUrl() + "/public/api/";
        ArenaScreen& s = quietScreen();
        // The totals survive the new screen, so the last case's counts would otherwise still be
        // there.
        totals() = ArenaSessionTotals{};
        postTimes.clear();
        postBodies.clear();
        const std::string action = c.credit["t"] == "pvp_kill" ? "pvp_kill" : "kill_enemy";
        if (c.scriptedTimes < 0) web.arena->scriptAction(action, {200, c.reply});
        else if (c.scriptedTimes > 0) web.arena->scriptActionTimes(action, {200, c.reply}, c.scriptedTimes);
        s.dispatchEvent(c.credit);
        if (screenGoes) drainAfterTheScreen();
        else drain();
        web.arena->clearAction(action);
        app.config = config;
        expectGaps(gaps(), c.gaps, c.name);
        // A repeated post must be byte for byte the first one, since it is the same booking and
        // not a new one.
        for (const std::string& body : postBodies) EXPECT_EQ(body, postBodies.front());
        if (screenGoes) continue;  // nobody is left to show a text
        if (c.unanswered) {
            EXPECT_TRUE(s.floatingTexts.empty());
            EXPECT_EQ(totals().crates, 0);
        } else if (c.lastText.empty()) {
            EXPECT_NE(findText("120,0 Siegespunkte erhalten"), nullptr);
            EXPECT_EQ(s.bookedKillKeys.count("enemy:" + c.credit["kill_uid"].get<std::string>()), 1u);
        } else {
            ASSERT_FALSE(s.floatingTexts.empty());
            EXPECT_EQ(s.floatingTexts.back().text, c.lastText);
            // A refused kill leaves no key behind, so a later credit of the same kill may still be
            // booked.
            EXPECT_TRUE(s.bookedKillKeys.empty());
        }
    }
}

TEST_F(Rewards, KillBodyEchoesTheProofsAndTheCreaturesPlace) {
    ArenaScreen& s = quietScreen();
    Enemy wolf;
    wolf.id = 17;
    // Both coordinates are exact in binary, so the comparison with the JSON body below needs no
    // tolerance.
    wolf.x = 3.5f;
    wolf.z = -4.25f;
    s.world.enemies[17] = wolf;
    // Differs from the wolf's place, so the bodies show which of the two was sent.
    s.playerX = 9.0f;
    s.dispatchEvent(killCredit(17, "uid-9"));
    // The id comes as text and is still read as 23.
    s.dispatchEvent({{"t", "enemy_kill_credit"}, {"enemy_id", "23"}});  // unknown creature: the player's place
    s.dispatchEvent({{"t", "enemy_kill_credit"}, {"kill_uid", "no-id"}});  // no id: ignored
    drain();
    auto bodies = web.bookings("kill_enemy");
    ASSERT_EQ(bodies.size(), 2u);
    // The replies are not ordered by the queue, so the bodies are sorted by id before they are
    // compared.
    if (bodies[0]["db_id"] != 17) std::swap(bodies[0], bodies[1]);  // both were in flight at once
    EXPECT_EQ(bodies[0], json({{"action", "kill_enemy"}, {"db_id", 17}, {"kill_uid", "uid-9"}, {"event_token", "tok-1"},
                               {"kill_sig", "sig-uid-9"}, {"x", 3.5}, {"z", -4.25}}));
    EXPECT_EQ(bodies[1]["db_id"], 23);
    EXPECT_EQ(bodies[1]["x"], 9.0);
    EXPECT_EQ(bodies[1]["kill_uid"], "");
    EXPECT_EQ(totals().kills, 2);
    // Without a kill uid the key is made from the creature's id, so a credit that lacks one can
    // still be told from a repeat.
    EXPECT_EQ(totals().killKeys, (std::set<std::string>{"enemy:uid-9", "enemy_db:23"}));
}

TEST_F(Rewards, DuplicateConfirmsTheKeyAndShowsNothing) {
    ArenaScreen& s = quietScreen();
    // The reply carries amounts on purpose: with success false neither the SP nor the paragon may
    // be credited, yet the kill counts as settled.
    web.arena->scriptAction("kill_enemy", {200, R"({"success":false,"duplicate_kill_ignored":true,"amount":50,"amount_paragon":3})"});
    s.dispatchEvent(killCredit(17, "dup"));
    drain();
    EXPECT_TRUE(s.floatingTexts.empty()) << (floatingTextsShown().empty() ? "" : floatingTextsShown().front());
    EXPECT_EQ(s.bookedKillKeys.count("enemy:dup"), 1u);
    EXPECT_EQ(totals().sp, 0.0);
    // Confirmed: a later credit of the same kill is not posted.
    s.dispatchEvent(killCredit(17, "dup"));
    drain();
    EXPECT_EQ(web.bookings("kill_enemy").size(), 1u);
    // The kill itself is still counted, once, although its reply paid nothing.
    EXPECT_EQ(totals().kills, 1);
}

TEST_F(Rewards, SameKillCreditedTwiceInFlightPostsTwiceCountsOnce) {
    ArenaScreen& s = quietScreen();
    s.dispatchEvent(killCredit(17, "twice"));
    s.dispatchEvent(killCredit(17, "twice"));
    drain();
    // A key is confirmed only by a reply, so it cannot hold back a second credit that comes while
    // the first is still open. The session's own set of keys keeps the count at one.
    EXPECT_EQ(web.bookings("kill_enemy").size(), 2u);
    for (const standin::Request& r : web.requestsTo(standin::kGameloopPath))
        EXPECT_EQ(r.sessionCookie, Http::sessionId()) << r.body;
    EXPECT_EQ(totals().kills, 1);
    // The stand-in books the first and calls the second a duplicate: one SP text.
    const std::vector<std::string> shown = floatingTextsShown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "120,0 Siegespunkte erhalten"), 1);
}

TEST_F(Rewards, KillReplyAppliesSpLevelAndParagon) {
    struct Case {
        const char* name;
        std::string reply;
        // What the session's own sum gains, as opposed to spTotal, the player's whole SP, which
        // starts at 1000 in each case.
        double sessionSp;
        double spTotal;
        // Each case starts at level 7. The one after INT32_MAX expects 7 again, so this rests on
        // quietScreen() bringing the level back.
        int32_t level;
        std::vector<std::string> texts;
    };
    // A new_sp in the reply replaces the total; without one the amount is added, so 1000 and 20
    // make 1020. Paragon is cut to whole numbers, 2.9 to 2, and a level is taken only if it is
    // above the present one, limited to the int32 range.
    const std::vector<Case> cases = {
        {"sp", R"({"success":true,"amount":12.5,"new_sp":1012.5})", 12.5, 1012.5, 7, {"12,5 Siegespunkte erhalten"}},
        {"sp without total", R"({"success":true,"amount":20})", 20.0, 1020.0, 7, {"20,0 Siegespunkte erhalten"}},
        {"level", R"({"success":true,"amount":1,"new_level":9,"new_sp":2000,"amount_paragon":2.9})", 1.0, 2000.0, 9,
         {"1,0 Siegespunkte erhalten", "+2 Paragon"}},
        {"level far beyond int32", R"({"success":true,"new_level":1e12})", 0.0, 1000.0, INT32_MAX, {}},
        {"level not above", R"({"success":true,"new_level":3,"new_sp":5})", 0.0, 5.0, 7, {}},
        {"refused with amount", R"({"success":false,"amount":40})", 0.0, 1000.0, 7, {"Belohnung fehlgeschlagen"}},
        // A booked kill never takes SP from the session's sum.
        {"negative sp", R"({"success":true,"amount":-30,"new_sp":970})", 0.0, 970.0, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        totals() = ArenaSessionTotals{};
        s.spTotal = 1000.0;
        // Gives each case a clock time of its own, so levelUpAt can equal it only if this very
        // reply raised the level.
        clock.now += 1.0;
        // Applied directly, without the queue, so only the handling of the reply is tested and
        // nothing has to be drained.
        s.applyKillReply(json::parse(c.reply), glm::vec3(1.0f, 0.0f, 2.0f));
        EXPECT_DOUBLE_EQ(totals().sp, c.sessionSp);
        EXPECT_DOUBLE_EQ(s.spTotal, c.spTotal);
        EXPECT_EQ(app.session.level, c.level);
        EXPECT_EQ(s.levelUpAt == clock.now, c.level != 7);
        EXPECT_EQ(floatingTextsShown(), c.texts);
    }
    {
        // Past the largest double the sum stays there: an infinite one would be
        // booked as null at the session's end.
        ArenaScreen& s = quietScreen();
        totals() = ArenaSessionTotals{};
        // Two of these make 2e308, beyond the largest double of about 1.8e308, so a plain sum
        // would be infinite.
        s.applyKillReply(json::parse(R"({"success":true,"amount":1e308})"), glm::vec3(0.0f));
        s.applyKillReply(json::parse(R"({"success":true,"amount":1e308})"), glm::vec3(0.0f));
        EXPECT_EQ(totals().sp, std::numeric_limits<double>::max());
        // The total the bar shows, too.
        EXPECT_EQ(s.spTotal, std::numeric_limits<double>::max());
    }
    const FloatingText* sp = nullptr;
    {
        ArenaScreen& s = quietScreen();
        s.applyKillReply(json::parse(R"({"success":true,"amount":12.5})"), glm::vec3(1.0f, 0.0f, 2.0f));
        sp = findText("12,5 Siegespunkte erhalten");
        ASSERT_NE(sp, nullptr);
        EXPECT_TRUE(sp->spText);
        EXPECT_EQ(sp->colour, 0xFF37AFD4u);
        EXPECT_EQ(sp->size, 14.0f);
        // The text floats up at the place handed in with the reply, not at the player's.
        EXPECT_EQ(sp->pos, glm::vec3(1.0f, 0.0f, 2.0f));
    }
}

TEST_F(Rewards, StandInKillsCrossALevelAndDropTrophies) {
    ArenaScreen& s = quietScreen();
    // A value far from the expected one, so the 72 below shows that the level-up set the damage
    // anew.
    s.staticBaseDamage = 10.0;
    const double bookedAt = clock.now;  // each kill is booked at this clock time
    // One after another: replies of kills in flight together may come in any
    // order, and each one's new_sp sets the total.
    for (int i = 0; i < 3; ++i) {
        // drain() moves the clock on to show the drops one by one. Setting it back makes each
        // reply arrive at the same time, which the check of levelUpAt relies on.
        clock.now = bookedAt;
        s.dispatchEvent(killCredit(30 + i, "lv" + std::to_string(i)));
        drain();
    }
    EXPECT_EQ(app.session.level, 8);
    EXPECT_DOUBLE_EQ(s.spTotal, 1600.0);
    EXPECT_DOUBLE_EQ(s.staticBaseDamage, 72.0);
    EXPECT_DOUBLE_EQ(s.activeWeaponDamage, 54.0);
    EXPECT_DOUBLE_EQ(s.levelUpAt, bookedAt);
    // Three kills of 120 SP each.
    EXPECT_DOUBLE_EQ(totals().sp, 360.0);
    // Each kill drops two wolf teeth and one pig nose, so three kills give six and three.
    EXPECT_EQ(totals().teeth, 6);
    EXPECT_EQ(totals().pigNoses, 3);
    const std::vector<std::string> shown = floatingTextsShown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "+1 Runenaxt [Selten]"), 3);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "+2 Wolfszahn"), 3);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "+1 Lederriemen"), 3);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "+1 Paragon"), 3);
    const FloatingText* rare = findText("+1 Runenaxt [Selten]");
    // Stops the test here if the text is missing, as the next lines read through the pointer.
    ASSERT_NE(rare, nullptr);
    EXPECT_EQ(rare->icon, "assets/images/arena/drop_runenaxt.png");
    EXPECT_EQ(rare->colour, 0xFFCCFF99u);
}

TEST_F(Rewards, CountedKeyIsBookedAgainAfterASwitchButNotCounted) {
    // Goes to the first screen, which the call of quietScreen() below replaces.
    quietScreen().dispatchEvent(killCredit(17, "switch"));
    drain();
    ASSERT_EQ(totals().kills, 1);
    ArenaScreen& next = quietScreen();  // a new screen, as a switch builds it
    EXPECT_TRUE(next.bookedKillKeys.empty());
    next.dispatchEvent(killCredit(17, "switch"));
    drain();
    // The keys of booked kills belong to a screen, so the new one posts the kill again. The
    // counted keys belong to the session, so the count stays at one.
    EXPECT_EQ(web.bookings("kill_enemy").size(), 2u);
    EXPECT_EQ(totals().kills, 1);
    EXPECT_EQ(next.bookedKillKeys.count("enemy:switch"), 1u);
}

TEST_F(Rewards, RespawnedCreatureIsBookedAgain) {
    ArenaScreen& s = quietScreen();
    // Has no kill uid, so its key is built from the creature's id alone and two lives of the same
    // creature share it.
    const json credit = {{"t", "enemy_kill_credit"}, {"enemy_id", 17}, {"event_token", "t"}};
    s.dispatchEvent(credit);
    drain();
    ASSERT_EQ(s.bookedKillKeys.count("enemy_db:17"), 1u);
    s.dispatchEvent(credit);
    drain();
    EXPECT_EQ(web.bookings("kill_enemy").size(), 1u);
    // The spawn removes the booked key of this id. Without that, the next kill of the creature
    // would be taken for a repeat and never posted.
    s.dispatchEvent({{"t", "object_spawn"}, {"id", 17}});
    EXPECT_EQ(s.bookedKillKeys.count("enemy_db:17"), 0u);
    s.dispatchEvent(credit);
    drain();
    EXPECT_EQ(web.bookings("kill_enemy").size(), 2u);
    EXPECT_EQ(totals().kills, 1);  // its key stays counted in the session
}

// A respawn wins over a reply of the creature's last life that comes after
// it: the respawned creature's next kill is booked as well.
TEST_F(Rewards, RespawnOutlastsALateReplyOfTheLastLife) {
    struct Case {
        const char* name;
        int rateLimited;  // refusals before the booking is accepted
    };
    const std::vector<Case> cases = {{"reply on its way", 0}, {"retry waiting after rate_limited", 1}};
    const json credit = {{"t", "enemy_kill_credit"}, {"enemy_id", 17}, {"event_token", "t"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        const std::size_t before = web.bookings("kill_enemy").size();
        if (c.rateLimited > 0)
            web.arena->scriptActionTimes("kill_enemy", {200, R"({"success":false,"message":"rate_limited"})"},
                                         c.rateLimited);
        s.dispatchEvent(credit);
        // The first life's booking is out: on its way, or refused and waiting to be posted again.
        ASSERT_TRUE(arena_test::waitFor(
            [&] {
                // One request in the queue looks alike before its first post and while it waits
                // for the next. The arrived booking tells the two apart in the case that is
                // refused first.
                if (s.requests.size() != 1) return false;
                if (c.rateLimited == 0) return s.requests.front().started;
                return !s.requests.front().started && web.bookings("kill_enemy").size() == before + 1;
            },
            [&] { s.pumpRequests(); }));
        // The spawn arrives while the last life's booking is still open; its reply comes only in
        // the drain that follows.
        s.dispatchEvent({{"t", "object_spawn"}, {"id", 17}});
        drain();
        // The late success must not bring back the key that the spawn removed, or the next kill
        // would not be posted.
        EXPECT_EQ(s.bookedKillKeys.count("enemy_db:17"), 0u);
        s.dispatchEvent(credit);
        drain();
        // One booking for each life, plus the refused post where there is one: two in the first
        // case, three in the second.
        EXPECT_EQ(web.bookings("kill_enemy").size(), before + c.rateLimited + 2);
        EXPECT_EQ(s.bookedKillKeys.count("enemy_db:17"), 1u);
        // What the screen remembers about open bookings of creatures has to be gone once they are
        // settled, or it would grow with each kill.
        EXPECT_TRUE(s.creatureKillBookings.empty());
    }
}

TEST_F(Rewards, PlayerKillBodyAndIgnoredCredits) {
    ArenaScreen& s = quietScreen();
    // Two weapons share slot 2. The body below names the Lanze, so the later entry of the active
    // slot wins.
    s.weapons = {{1, 11, "Gladius", "", 5, 100, 1}, {2, 12, "Speer", "", 5, 100, 1}, {2, 13, "Lanze", "", 5, 100, 1}};
    s.activeWeaponSlot = 2;
    s.activeAlloyType = "fire";
    s.activeAlloyHits = 3;
    // A credit for the player's own id or for target 0 is dropped, so neither is posted nor
    // counted.
    s.dispatchEvent({{"t", "pvp_kill"}, {"target_id", arena_test::kOwnId}, {"kill_uid", "self"}});
    s.dispatchEvent({{"t", "pvp_kill"}, {"target_id", 0}, {"kill_uid", "none"}});
    // Without a kill uid the key is built from the target and the time of the kill, here
    // pvpk_fb_77_1700, and so comes out the same on each delivery.
    s.dispatchEvent({{"t", "pvp_kill"}, {"target_id", 77}, {"killed_at", "1700"}, {"event_token", "tok"},
                     {"damage_done", 31.5}});
    drain();
    const auto bodies = web.bookings("pvp_kill");
    ASSERT_EQ(bodies.size(), 1u);
    // Compared as a whole, so a missing proof has to be sent as an empty string and the unused
    // fields as null, not left out.
    EXPECT_EQ(bodies[0], json({{"action", "pvp_kill"}, {"target_user_id", 77}, {"target_id", 77},
                               {"kill_uid", "pvpk_fb_77_1700"}, {"event_token", "tok"}, {"kill_sig", ""},
                               {"weapon_name", "Lanze"}, {"damage_done", 31.5}, {"dust_used", "fire"},
                               {"item_used", nullptr}, {"target_protection", nullptr}}));
    EXPECT_EQ(totals().kills, 1);
}

// User ids are 64-bit: one beyond 2^53 keeps every digit in the booking and
// in the key, where a double would round it to a neighbour's id.
TEST_F(Rewards, PlayerKillTargetKeepsEveryDigit) {
    struct Case {
        const char* name;
        std::string targetId;  // as the server writes it
        int64_t target;
    };
    // The first id is 2^53 + 1, which a double would turn into 9007199254740992. The last is 2^64
    // - 1, too large for an int64, and is held at INT64_MAX.
    const std::vector<Case> cases = {
        {"just beyond 2^53", "9007199254740993", 9007199254740993},
        {"the largest int64", "9223372036854775807", INT64_MAX},
        {"beyond int64 saturates", "18446744073709551615", INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        const std::size_t before = web.bookings("pvp_kill").size();
        // Put together as text, so that the digits reach the JSON parser just as a server would
        // write them.
        const std::string credit = R"({"t":"pvp_kill","killed_at":"9","event_token":"tok","target_id":)";
        s.dispatchEvent(json::parse(credit + c.targetId + "}"));
        drain();
        const std::vector<json> bodies = web.bookings("pvp_kill");
        ASSERT_EQ(bodies.size(), before + 1);
        EXPECT_EQ(bodies.back()["target_user_id"].get<int64_t>(), c.target);
        EXPECT_EQ(bodies.back()["target_id"].get<int64_t>(), c.target);
        // The key is checked apart from the two id fields, as it is text and could lose digits on
        // a way of its own.
        EXPECT_EQ(bodies.back()["kill_uid"], "pvpk_fb_" + std::to_string(c.target) + "_9");
    }
}

// A player kill whose key the clock made would look new on every delivery:
// it is counted only when the back end confirms it as new.
TEST_F(Rewards, ClockKeyedPlayerKillCountsAtConfirmation) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // one per credit
        int32_t kills;
    };
    // In the first case both replies report success, and only the duplicate mark keeps the second
    // from being counted. In the last the refusal lasts through all repeats, so nothing is
    // counted.
    const std::vector<Case> cases = {
        {"booked, then the same kill again", {R"({"success":true})", R"({"success":true,"duplicate_kill":true})"}, 1},
        {"both new", {R"({"success":true})", R"({"success":true})"}, 2},
        {"refused for good", {R"({"success":false,"message":"x"})"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        totals() = ArenaSessionTotals{};
        for (const std::string& reply : c.replies) {
            web.arena->scriptAction("pvp_kill", {200, reply});
            // Moves the clock between two credits, so the keys made from it differ. The same kill
            // then looks like a new one, and only the reply can tell.
            clock.now += 0.5;
            const int32_t before = totals().kills;
            s.dispatchEvent({{"t", "pvp_kill"}, {"target_id", 77}, {"event_token", "tok"}});
            EXPECT_EQ(totals().kills, before) << "counted before the reply";
            drain();
        }
        // A script stays in force until it is cleared or replaced, so it would otherwise answer
        // the next case as well.
        web.arena->clearAction("pvp_kill");
        EXPECT_EQ(totals().kills, c.kills);
    }
}

TEST_F(Rewards, CountersSaturate) {
    ArenaScreen& s = quietScreen();
    totals().kills = INT32_MAX;
    // One below the limit, so adding 5 would overflow; the third counter starts at zero and meets
    // an amount that is itself beyond int32.
    totals().teeth = INT32_MAX - 1;
    s.dispatchEvent(killCredit(17, "sat"));
    s.countTrophyDrops(json::parse(R"([{"name":"Zahn","amount":5},{"name":"Schweinenase","amount":1e15}])"));
    EXPECT_EQ(totals().kills, INT32_MAX);
    EXPECT_EQ(totals().teeth, INT32_MAX);
    EXPECT_EQ(totals().pigNoses, INT32_MAX);
}

// A burst of credits against a back end that holds every answer: a few
// bookings run at once, each on a thread of its own, and the others wait their
// turn in queue order; once the answers come, each credit is posted once.
TEST_F(Rewards, BurstAgainstAHeldBackEndKeepsAFewBookingsInFlight) {
    ArenaScreen& s = quietScreen();
    constexpr int kBurst = 60;
    // Taken once the screen is up, so only the threads of the bookings come on top.
    const int threadsBefore = platform::threadCount();
    ASSERT_GT(threadsBefore, 0);
    web.server.delay(standin::kGameloopPath, standin::kHeldUntilReleased);
    for (int i = 0; i < kBurst; ++i) s.dispatchEvent(killCredit(100 + i, "burst-" + std::to_string(i)));
    // Dispatching only queues the bookings; none starts before the queue is pumped.
    ASSERT_EQ(s.requests.size(), static_cast<std::size_t>(kBurst));

    std::size_t mostInFlight = 0;
    int mostThreads = 0;
    bool startedBehindAWaitingOne = false;
    std::vector<std::string> startOrder;  // the kill uids as their bookings started
    std::set<std::string> seen;
    const auto pump = [&] {
        s.pumpRequests();
        std::size_t inFlight = 0;
        bool waiting = false;
        for (const PendingRequest& r : s.requests) {
            if (!r.started) {
                waiting = true;
                continue;
            }
            ++inFlight;
            // Set once a started post stands behind one still waiting, which would mean that the
            // queue order was broken.
            startedBehindAWaitingOne = startedBehindAWaitingOne || waiting;
            // Each body holds a uid of its own, so the first time it is seen in flight is the
            // moment its booking started.
            if (seen.insert(r.body).second) startOrder.push_back(json::parse(r.body)["kill_uid"].get<std::string>());
        }
        mostInFlight = std::max(mostInFlight, inFlight);
        mostThreads = std::max(mostThreads, platform::threadCount());
    };
    const auto arrived = [&] { return web.bookings("kill_enemy").size(); };

    // Held: the back end has the first few, and the rest stay queued.
    ASSERT_TRUE(arena_test::waitFor([&] { return arrived() >= ArenaScreen::kMaxRequestsInFlight; }, pump));
    // The first few are held by now. One more pump has to leave the number in flight as it is.
    pump();
    EXPECT_EQ(mostInFlight, ArenaScreen::kMaxRequestsInFlight);
    // One thread for each booking in flight, with two spare for others that may come and go
    // meanwhile.
    EXPECT_LE(mostThreads, threadsBefore + static_cast<int>(ArenaScreen::kMaxRequestsInFlight) + 2)
        << "threads before the burst: " << threadsBefore;

    // Takes the hold away, so the answers come and the queue can empty.
    web.server.delay(standin::kGameloopPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(arena_test::waitFor([&] { return s.requests.empty(); }, pump));
    EXPECT_EQ(mostInFlight, ArenaScreen::kMaxRequestsInFlight);
    EXPECT_FALSE(startedBehindAWaitingOne);
    std::vector<std::string> credited;
    for (int i = 0; i < kBurst; ++i) credited.push_back("burst-" + std::to_string(i));
    EXPECT_EQ(startOrder, credited);
    std::multiset<std::string> posted;
    for (const json& body : web.bookings("kill_enemy")) posted.insert(body["kill_uid"].get<std::string>());
    // Compared as multisets, so a kill posted twice would show as well as one left out.
    EXPECT_EQ(posted, std::multiset<std::string>(credited.begin(), credited.end()));
    EXPECT_EQ(totals().kills, kBurst);
    EXPECT_EQ(s.bookedKillKeys.size(), static_cast<std::size_t>(kBurst));
}

// ---- Crates

TEST_F(Rewards, CrateBookings) {
    struct Case {
        const char* name;
        int failPosts;
        std::string reply;  // "" for the stand-in's own answer
        int scriptedStatus;
        std::vector<double> gaps;
        int32_t crates;
        std::vector<std::string> texts;
    };
    const std::vector<std::string> drops = {"+1 Runenaxt [Selten]", "+2 Wolfszahn", "+1 Schweinenase",
                                            "+1 Lederriemen", "15,0 Siegespunkte erhalten"};
    // With an empty reply and status 500 the crate still counts: an answer came and it does not
    // refuse. No answer at all is asked again after 2.5 s and so on, and never counts the crate by
    // itself.
    const std::vector<Case> cases = {
        {"booked with drops shown once", 0, "", 200, {}, 1, {}},
        {"an answer without a body counts", 0, "", 500, {}, 1, {}},
        {"refused", 0, R"({"success":false,"message":"x"})", 200, {}, 0, {"x"}},
        {"no answer at all", 6, "", 200, {2.5, 3.5, 4.5, 5.5, 6.5}, 0, {}},
        {"no answer twice, then a duplicate", 2, R"({"success":false,"duplicate_kill_ignored":true})", 200, {2.5, 3.5}, 1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        totals() = ArenaSessionTotals{};
        postTimes.clear();
        postBodies.clear();
        failPosts = c.failPosts;
        if (!c.reply.empty() || c.scriptedStatus != 200) web.arena->scriptAction("crate_destroyed", {c.scriptedStatus, c.reply});
        // The generation is sent as 2.7 and has to arrive as the whole number 2 in the body.
        s.dispatchEvent({{"t", "crate_destroy_credit"}, {"crate_id", 5}, {"event_token", "ct"},
                         {"event_uid", std::string("cu-") + c.name}, {"drop_gen", 2.7}});
        drain();
        web.arena->clearAction("crate_destroyed");
        expectGaps(gaps(), c.gaps, c.name);
        for (const std::string& body : postBodies) EXPECT_EQ(body, postBodies.front());
        EXPECT_EQ(totals().crates, c.crates);
        if (std::string(c.name) == "booked with drops shown once") {
            std::vector<std::string> shown = floatingTextsShown();
            // Sorted on both sides, as this case is about each text showing exactly once and not
            // about their order.
            std::sort(shown.begin(), shown.end());
            std::vector<std::string> expected = drops;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(json::parse(postBodies.front()),
                      json({{"action", "crate_destroyed"}, {"db_id", 5}, {"event_token", "ct"},
                            {"event_uid", "cu-booked with drops shown once"}, {"crate_drop_gen", 2}}));
        } else {
            EXPECT_EQ(floatingTextsShown(), c.texts);
        }
    }
}

// A refused duplicate counts the crate only on a post again after one that got
// no answer: that one reached the back end and was booked. On the first post it
// means the crate was booked before, by no post of this credit.
TEST_F(Rewards, CrateDuplicateCountsOnlyAfterAPostWithoutAnswer) {
    struct Case {
        const char* reply;
        int32_t firstPost;  // crates counted when the first post gets the reply
        int32_t retry;      // when a post again after one without answer gets it
    };
    // Only a success that is present and false refuses, and the text "false" is read as false too.
    // An empty object is therefore as good as a success, on the first post and on a repeat.
    const std::vector<Case> cases = {
        {R"({})", 1, 1},
        {R"({"duplicate_kill_ignored":true})", 1, 1},
        {R"({"success":true})", 1, 1},
        {R"({"success":true,"duplicate_kill_ignored":true})", 1, 1},
        {R"({"success":false})", 0, 0},
        {R"({"success":false,"duplicate_kill_ignored":true})", 0, 1},
        {R"({"success":"false","duplicate_kill_ignored":true})", 0, 1},
    };
    for (const Case& c : cases) {
        for (const bool retry : {false, true}) {
            SCOPED_TRACE(std::string(c.reply) + (retry ? " on a retry" : " on the first post"));
            ArenaScreen& s = quietScreen();
            totals() = ArenaSessionTotals{};
            postTimes.clear();
            postBodies.clear();
            // With one failed post the scripted reply meets the second post; without one it meets
            // the first.
            failPosts = retry ? 1 : 0;
            web.arena->scriptAction("crate_destroyed", {200, c.reply});
            s.dispatchEvent({{"t", "crate_destroy_credit"}, {"crate_id", 8}, {"event_token", "ct"}, {"event_uid", "cu"}});
            drain();
            web.arena->clearAction("crate_destroyed");
            EXPECT_EQ(postBodies.size(), retry ? 2u : 1u);
            const int32_t expected = retry ? c.retry : c.firstPost;
            EXPECT_EQ(totals().crates, expected);
            // The crate's key goes with the count: it is there exactly when the crate was counted.
            EXPECT_EQ(totals().crateKeys.count("8"), static_cast<std::size_t>(expected));
        }
    }
}

// ---- Coin loot

// A coin is asked again by the same rule, with the same bytes at the same
// times, whether its screen stays, goes while the first post is on the wire
// (the App's outbox took it), or goes while the coin waits to be asked again.
enum class LootScreen { Stays, GoesWithTheFirstPost, GoesWhileTheCoinWaits };

TEST_F(Rewards, LootBookings) {
    struct Case {
        const char* name;
        int failPosts;     // the first posts without an answer, where the screen posts them
        bool unanswered;   // every post where nothing answers
        std::string reply;
        int scriptedTimes;  // -1: every booking, 0: the stand-in's own answer
        std::vector<double> gaps;
        std::string lastText;
        double silver;
    };
    // A coin waits 0.4 s and then 0.35 s more each time, for five posts at 0, 0.4, 1.15, 2.25 and
    // 3.7 s. A duplicate without an amount starts at 0.35 s and grows by 0.3. A rate limit, which
    // a kill is posted again for, is final here.
    const std::vector<Case> cases = {
        {"token not yet known", 0, false, R"({"success":false,"message":"loot_token_required"})", -1,
         {0.4, 0.75, 1.1, 1.45}, "loot_token_required", 0.0},
        {"already claimed once", 0, false, R"({"success":false,"message":"loot_already_claimed"})", 1, {0.4},
         "25,50 Silber erhalten !", 25.5},
        {"duplicate without amount", 0, false, R"({"success":false,"duplicate_loot_ignored":true})", -1,
         {0.35, 0.65, 0.95, 1.25}, "Belohnung fehlgeschlagen", 0.0},
        {"no answer at all", 0, true, "", 0, {0.4, 0.75, 1.1, 1.45}, "Belohnung fehlgeschlagen", 0.0},
        {"no answer once", 1, false, "", 0, {0.4}, "25,50 Silber erhalten !", 25.5},
        {"other refusal", 0, false, R"({"success":false,"message":"rate_limited"})", -1, {},
         "Zu viele Anfragen — kurz warten", 0.0},
    };
    const ClientConfig config = app.config;
    double standInSilver = 0.0;
    for (const Case& c : cases)
        for (const LootScreen when :
             {LootScreen::Stays, LootScreen::GoesWithTheFirstPost, LootScreen::GoesWhileTheCoinWaits}) {
            // Only a post the screen starts can be left unanswered by hand.
            if (c.failPosts > 0 && when == LootScreen::GoesWithTheFirstPost) continue;
            // Nothing to wait for when the first answer is final.
            if (c.gaps.empty() && when == LootScreen::GoesWhileTheCoinWaits) continue;
            SCOPED_TRACE(std::string(c.name) + (when == LootScreen::Stays                 ? ""
                                                : when == LootScreen::GoesWithTheFirstPost ? ", screen gone"
                                                                                           : ", screen gone while waiting"));
            if (c.unanswered) app.config.api_base = testing_support::deadBaseUrl() + "/public/api/";
            ArenaScreen& s = quietScreen();
            totals() = ArenaSessionTotals{};
            postTimes.clear();
            postBodies.clear();
            failPosts = c.failPosts;
            if (c.scriptedTimes < 0) web.arena->scriptAction("loot_crate", {200, c.reply});
            else if (c.scriptedTimes > 0) web.arena->scriptActionTimes("loot_crate", {200, c.reply}, c.scriptedTimes);
            // The uid names the case and the way the screen goes, so no run looks like a repeat of
            // an earlier one.
            s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 9}, {"type", "silver"}, {"event_token", "lt"},
                             {"event_uid", std::string("lu-") + c.name + "-" + std::to_string(static_cast<int>(when))}});
            switch (when) {
            case LootScreen::Stays:
                drain();
                break;
            case LootScreen::GoesWithTheFirstPost:
                drainAfterTheScreen();
                break;
            case LootScreen::GoesWhileTheCoinWaits: {
                // Taken before the first post, so that the posts of the screen and those of the
                // outbox are timed from the same moment.
                const double start = clock.now;
                // Stops as soon as the refused coin waits for its next try, before the clock has
                // moved on to it.
                drain([&] { return !screen->coinRetries.empty(); });
                ASSERT_EQ(s.coinRetries.size(), 1u);
                // The first post was recorded by the drain above; the outbox adds the repeats, and
                // the gaps between them must come out as if the screen had stayed.
                drainTheOutbox(start);
                break;
            }
            }
            web.arena->clearAction("loot_crate");
            app.config = config;
            expectGaps(gaps(), c.gaps, c.name);
            for (const std::string& body : postBodies) EXPECT_EQ(body, postBodies.front());
            ASSERT_FALSE(postBodies.empty());
            // rfind from position 0 is a test for the beginning, as what follows the coin's id and
            // type in pickup_seq is not fixed here.
            EXPECT_EQ(json::parse(postBodies.front())["pickup_seq"].get<std::string>().rfind("9-silver-", 0), 0u);
            // The stand-in's session_silver runs on over the cases.
            if (c.silver > 0.0) standInSilver += c.silver;
            if (when != LootScreen::Stays) continue;  // nobody is left to show or count it
            ASSERT_FALSE(s.floatingTexts.empty());
            EXPECT_EQ(s.floatingTexts.back().text, c.lastText);
            // A coin that was not granted must not be announced as one worth nothing.
            EXPECT_EQ(findText("+0,00 Silber"), nullptr);
            EXPECT_DOUBLE_EQ(totals().silver, c.silver > 0.0 ? standInSilver : 0.0);
            // Once settled, the coin no longer counts as on its way, whether it was granted or
            // not; the key of a granted coin stays behind.
            EXPECT_TRUE(s.coinsInFlight.empty());
            EXPECT_EQ(s.bookedCoinKeys.count("9:silver"), c.silver > 0.0 ? 1u : 0u);
        }
}

TEST_F(Rewards, LootCreditsWhileInFlightAndTypes) {
    ArenaScreen& s = quietScreen();
    const json first = {{"t", "coin_pickup_credit"}, {"crate_id", 5}, {"type", "silver"}, {"event_token", "a"}, {"event_uid", "e1"}};
    s.dispatchEvent(first);
    s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 5}, {"type", "silver"}});  // no token: dropped
    // The type has to be written exactly: "GOLD" is not gold and is booked as silver, as the body
    // and the key below show.
    s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 6}, {"type", "GOLD"}, {"event_token", "b"}});
    // A crate id of 0 is dropped, even with a token.
    s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 0}, {"type", "gold"}, {"event_token", "c"}});
    drain();
    auto bodies = web.bookings("loot_crate");
    ASSERT_EQ(bodies.size(), 2u);
    if (bodies[0]["db_id"] != 5) std::swap(bodies[0], bodies[1]);
    EXPECT_EQ(bodies[0]["db_id"], 5);
    EXPECT_EQ(bodies[0]["event_uid"], "e1");
    EXPECT_EQ(bodies[1]["db_id"], 6);
    EXPECT_EQ(bodies[1]["pickup_coin_type"], "silver");
    // A credit without an event uid leaves the field out of the body; it is not sent empty.
    EXPECT_FALSE(bodies[1].contains("event_uid"));
    // Granted: the same coin is not fetched again during the visit.
    s.dispatchEvent(first);
    drain();
    EXPECT_EQ(web.bookings("loot_crate").size(), 2u);
    // A second credit with a token goes out while the first is on its way.
    s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 7}, {"type", "gold"}, {"event_token", "x"}, {"event_uid", "g1"}});
    s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 7}, {"type", "gold"}, {"event_token", "y"}, {"event_uid", "g2"}});
    drain();
    EXPECT_EQ(web.bookings("loot_crate").size(), 4u);
    // The two credits for crate 7 share one key, and the dropped ones left none.
    EXPECT_EQ(s.bookedCoinKeys, (std::set<std::string>{"5:silver", "6:silver", "7:gold"}));
}

// A coin granted by a second credit while the first waits to be asked again:
// the screen asks nothing more for it, nor does the App's outbox once the
// screen has gone.
TEST_F(Rewards, ACoinGrantedWhileItWaitsIsNotAskedAgain) {
    for (const bool screenGoes : {false, true}) {
        SCOPED_TRACE(screenGoes ? "screen gone" : "screen stays");
        ArenaScreen& s = quietScreen();
        const std::size_t before = web.bookings("loot_crate").size();
        const std::string uid = screenGoes ? "-gone" : "-stays";
        web.arena->scriptActionTimes("loot_crate", {200, R"({"success":false,"message":"loot_token_required"})"}, 1);
        s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 9}, {"type", "silver"}, {"event_token", "a"},
                         {"event_uid", "first" + uid}});
        // Pumps without moving the clock. drain() would go on to the retry's due time and post it
        // before the second credit comes.
        ASSERT_TRUE(pumpUntil([&] { return !s.coinRetries.empty(); }));
        // Granted while the test clock stands: the first credit's retry still waits.
        s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 9}, {"type", "silver"}, {"event_token", "b"},
                         {"event_uid", "second" + uid}});
        ASSERT_TRUE(pumpUntil([&] { return s.bookedCoinKeys.count("9:silver") > 0; }));
        // The grant does not remove the waiting retry, so it has to be given up later, when its
        // time comes or when the screen hands over.
        ASSERT_EQ(s.coinRetries.size(), 1u);
        if (screenGoes) drainTheOutbox(clock.now);
        else drain();
        // One post for each credit; a repeat of the first would make three.
        EXPECT_EQ(web.bookings("loot_crate").size(), before + 2);
    }
}

TEST_F(Rewards, LootReplyApplied) {
    struct Case {
        const char* name;
        std::string reply;
        // The type the coin was credited with. A type in the reply goes before it, as in the first
        // case, where a silver coin turns out to be gold.
        std::string type;
        double silver, gold, jackpot, sp, spTotal;
        std::string text;
        ImU32 colour;
    };
    // A sum in the reply replaces the total only if it is a number: 1000 does, while as text it is
    // ignored and 5 + 2 = 7. In the SP case the amount says 0 but the total rises from 100 to 120,
    // so 20 is credited. A refusal ignores its amount of 9.
    const std::vector<Case> cases = {
        {"gold with its sum", R"({"success":true,"amount":250,"type":"gold","session_gold":1000})", "silver", 0, 1000, 0, 0,
         100, "250,00 Gold erhalten !", 0xFF37AFD4},
        {"gold sum as text is ignored", R"({"success":true,"amount":2,"type":"gold","session_gold":"1000"})", "silver", 0, 7,
         0, 0, 100, "2,00 Gold erhalten !", 0xFF37AFD4},
        {"jackpot", R"({"success":true,"amount":1500})", "jackpot", 0, 5, 1500, 0, 100, "1.500,00 Jackpot erhalten !",
         0xFF37AFD4},
        {"nothing with a text", R"({"success":true,"amount":0,"text":"Leer"})", "silver", 0, 5, 0, 0, 100, "Leer",
         0xFFC0C0C0},
        {"nothing gold", R"({"success":true,"amount":0})", "gold", 0, 5, 0, 0, 100, "+0,00 Gold", 0xFF00D7FF},
        {"sp from the new total", R"({"success":true,"amount":0,"amount_sp":0,"new_sp":120})", "silver", 0, 5, 0, 20, 120,
         "+0,00 Silber", 0xFFC0C0C0},
        {"refused", R"({"success":false,"message":"activity_pattern_blocked","amount":9})", "silver", 0, 5, 0, 0, 100,
         "Zu gleichmäßiges Tempo — kurz anders spielen", 0xFF6688FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        totals() = ArenaSessionTotals{};
        // Not zero, so that a replaced sum and an added amount give different results.
        totals().gold = 5.0;
        s.spTotal = 100.0;
        s.applyCoinLoot(json::parse(c.reply), c.type, glm::vec3(2.0f, 0.0f, 3.0f));
        EXPECT_DOUBLE_EQ(totals().silver, c.silver);
        EXPECT_DOUBLE_EQ(totals().gold, c.gold);
        EXPECT_DOUBLE_EQ(totals().jackpot, c.jackpot);
        EXPECT_DOUBLE_EQ(totals().sp, c.sp);
        EXPECT_DOUBLE_EQ(s.spTotal, c.spTotal);
        ASSERT_FALSE(s.floatingTexts.empty());
        EXPECT_EQ(s.floatingTexts.back().text, c.text);
        EXPECT_EQ(s.floatingTexts.back().colour, c.colour);
        if (c.sp > 0.0) {
            const FloatingText* sp = findText("20,0 Siegespunkte erhalten");
            ASSERT_NE(sp, nullptr);
            // The SP text starts 1.2 above the coin's place, clear of the text for the coin
            // itself.
            EXPECT_EQ(sp->pos, glm::vec3(2.0f, 1.2f, 3.0f));
            EXPECT_TRUE(sp->spText);
        }
    }
}

TEST_F(Rewards, EventItemsRiseOneAfterAnother) {
    ArenaScreen& s = quietScreen();
    const double start = clock.now;
    s.applyCoinLoot(json::parse(R"({"success":true,"amount":1,"event_items":[{"name":"Wolfszahn"},{},{"name":"Kürbis"}]})"),
                    "silver", glm::vec3(0.0f));
    ASSERT_EQ(s.delayedCalls.size(), 3u);
    const std::vector<double> due = {0.4, 0.7, 1.0};
    // The first item waits 0.4 s and each further one 0.3 s more.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(s.delayedCalls[i].dueAt - start, due[i], 1e-9);
    // Trophies are counted when the reply is applied, not when their text appears, so the tooth is
    // there before the clock has moved.
    EXPECT_EQ(totals().teeth, 1);
    // Past the last of the three due times, so one run of the timed tasks shows them all.
    clock.now = start + 1.5;
    s.runTimedDuties();
    // The item without a name is still shown, as "Item".
    const std::vector<std::string> names = {"\xF0\x9F\x93\xA6 Wolfszahn", "\xF0\x9F\x93\xA6 Item", "\xF0\x9F\x93\xA6 Kürbis"};
    for (std::size_t i = 0; i < 3; ++i) {
        const FloatingText* t = findText(names[i]);
        ASSERT_NE(t, nullptr) << names[i];
        // Each text starts 0.8 above the one before, at 0.8, 1.6 and 2.4, so they do not cover one
        // another.
        EXPECT_FLOAT_EQ(t->pos.y, 0.8f * static_cast<float>(i + 1));
        EXPECT_EQ(t->colour, 0xFF0B86B8u);
    }
}

// ---- SP and levels

TEST_F(Rewards, SpTotalRaisesTheLevelByTheTable) {
    struct Case {
        const char* name;
        std::map<int32_t, double> table;
        int32_t maxLevel;
        // A negative newSp means that no new total is known, and the delta is added to the 90 the
        // player has. Zero is a real total.
        double newSp, delta;
        double total;
        int32_t level;
    };
    // In the first case 90 + 170 = 260 passes the entries 100 and 250, which gives level 3. A
    // maxLevel of 2 stops the climb there, and 0 sets no limit. A table without level 2 stops at 1
    // even with 1000 SP, as the climb goes one level at a time.
    const std::vector<Case> cases = {
        {"added", {{1, 0}, {2, 100}, {3, 250}}, 0, -1, 170, 260, 3},
        {"capped", {{1, 0}, {2, 100}, {3, 250}}, 2, -1, 170, 260, 2},
        {"gap stops", {{1, 0}, {3, 250}}, 0, 1000, 0, 1000, 1},
        {"equal is enough", {{1, 0}, {2, 100}}, 0, 100, 0, 100, 2},
        {"new total wins", {{1, 0}}, 0, 500, 30, 500, 1},
        {"zero is a total", {{1, 0}}, 0, 0, 30, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        app.session.level = 1;
        s.levelTable = c.table;
        s.maxLevel = c.maxLevel;
        s.spTotal = 90.0;
        s.applySpTotal(c.newSp, c.delta);
        EXPECT_DOUBLE_EQ(s.spTotal, c.total);
        EXPECT_TRUE(s.spKnown);
        EXPECT_EQ(app.session.level, c.level);
        // -100 is the value before any level-up, so a total that raises nothing must leave it
        // untouched.
        EXPECT_EQ(s.levelUpAt, c.level > 1 ? clock.now : -100.0);
    }
    ArenaScreen& s = quietScreen();
    s.levelTable = {{1, 0}, {2, 100}, {3, 250}};
    app.session.level = 3;
    // The last level of the table has no next one, which is reported as -1. A level that the table
    // lacks has an entry of 0.
    EXPECT_EQ(s.nextLevelSp(), -1.0);
    EXPECT_EQ(s.levelEntry(), 250.0);
    app.session.level = 2;
    EXPECT_EQ(s.nextLevelSp(), 250.0);
    app.session.level = 9;
    EXPECT_EQ(s.levelEntry(), 0.0);
    // Looking up the next level must not add one to this value, as that would overflow.
    app.session.level = INT32_MAX;
    EXPECT_EQ(s.nextLevelSp(), -1.0);
    s.applySpTotal(1e9, 0);  // no level beyond the last whole number
    EXPECT_EQ(app.session.level, INT32_MAX);
}

// ---- Drops and trophies

TEST_F(Rewards, DropTextsAndTrophies) {
    ArenaScreen& s = quietScreen();
    const double start = clock.now;
    // An amount that is missing or 0 is shown as 1, and one beyond int32 is held at its limit. The
    // label goes before the rarity, so the ring is "Episch" and not "Selten". Normal and common
    // items carry no tag, and the leading slashes of an image path are removed.
    s.showItemDrops(json::parse(R"([
        {"name":"Axt","amount":3,"rarity":"rare"},
        {"name":"Fell","amount":0,"rarity_label":"Normal"},
        {"name":"Ring","rarity_label":"Episch","rarity":"rare"},
        {"name":"Stein","rarity":"common","image_path":"//assets/x.png"},
        {"name":"Krone","rarity":"legendary","amount":1e20}])"),
                    glm::vec3(4.0f, 0.0f, 5.0f));
    ASSERT_EQ(s.delayedCalls.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(s.delayedCalls[i].dueAt - start, 0.22 * static_cast<double>(i), 1e-9);
    // The texts are due 0.22 s apart, at 0, 0.22, 0.44, 0.66 and 0.88, so three are out after half
    // a second and the rest after a whole one.
    clock.now = start + 0.5;
    s.runTimedDuties();
    EXPECT_EQ(floatingTextsShown(), (std::vector<std::string>{"+3 Axt [Selten]", "+1 Fell", "+1 Ring [Episch]"}));
    clock.now = start + 1.0;
    s.runTimedDuties();
    EXPECT_EQ(floatingTextsShown().at(3), "+1 Stein");
    EXPECT_EQ(s.floatingTexts.at(3).icon, "assets/x.png");
    EXPECT_EQ(floatingTextsShown().at(4), "+2147483647 Krone [Legendär]");

    struct Trophy {
        const char* name;
        int amount;
        int32_t teeth, noses;
    };
    // Upper and lower case are alike for plain letters only. The capital umlaut is not turned into
    // the small one, so "zähn" is a tooth and "ZÄHN" is nothing. A name that fits both kinds
    // counts as a tooth alone.
    const std::vector<Trophy> trophies = {
        {"ZAHN", 2, 2, 0},           {"Wolfszahn", 1, 1, 0},     {"Bärenzähne", 1, 1, 0},
        {"BÄRENZÄHNE", 1, 0, 0},     {"SchweineNase", 1, 0, 1}, {"Zahn der Schweinenase", 4, 4, 0},
        {"zähn", 1, 1, 0},           {"ZÄHN", 1, 0, 0},         {"Horn", 1, 0, 0},
    };
    for (const Trophy& t : trophies) {
        SCOPED_TRACE(t.name);
        totals() = ArenaSessionTotals{};
        // A list with a single drop, so each name is judged by itself.
        s.countTrophyDrops(json::array({{{"name", t.name}, {"amount", t.amount}}}));
        EXPECT_EQ(totals().teeth, t.teeth);
        EXPECT_EQ(totals().pigNoses, t.noses);
    }
}

TEST_F(Rewards, AHugeDropListIsCountedWholeButAnnouncedOnlyInPart) {
    ArenaScreen& s = quietScreen();
    json drops = json::array();
    for (int i = 0; i < 100000; ++i) drops.push_back({{"name", "Wolfszahn"}, {"amount", 1}});
    totals() = ArenaSessionTotals{};
    s.showItemDrops(drops, glm::vec3(0.0f));
    // Only the texts are limited, so that a huge list cannot fill the timed calls; the count of
    // trophies goes over the whole list.
    EXPECT_EQ(s.delayedCalls.size(), combat::kMaxAnnouncedItems);
    EXPECT_EQ(totals().teeth, 100000);

    // Emptied so that the second half counts only its own calls.
    s.delayedCalls.clear();
    totals() = ArenaSessionTotals{};
    // Event items are announced in another way than drops but have the same limit.
    s.applyCoinLoot(json{{"success", true}, {"amount", 1}, {"event_items", drops}}, "silver", glm::vec3(0.0f));
    EXPECT_EQ(s.delayedCalls.size(), combat::kMaxAnnouncedItems);
    EXPECT_EQ(totals().teeth, 100000);
}

TEST(BookingTexts, RefusalCodesAndRetries) {
    // Codes without a text of their own are shown as they are, and the match is exact:
    // "Rate_limited" with a capital letter is passed through.
    const std::vector<std::pair<std::string, std::string>> codes = {
        {"", "Belohnung fehlgeschlagen"},
        {"arena_ws_required", "WS-Präsenz fehlt — Arena neu laden (F5)"},
        {"event_token_required", "Nicht bestätigt (Token) — F5 oder WS prüfen"},
        {"rate_limited", "Zu viele Anfragen — kurz warten"},
        {"farm_rate_limited", "Zu schnell hintereinander — kurz langsamer"},
        {"activity_cooldown", "Zu schnell hintereinander — kurz langsamer"},
        {"activity_pattern_blocked", "Zu gleichmäßiges Tempo — kurz anders spielen"},
        {"Rate_limited", "Rate_limited"},
        {"loot_token_required", "loot_token_required"},
    };
    for (const auto& [code, text] : codes) EXPECT_EQ(bookingErrorText(code), text) << code;

    // Three ways a post can end: answered, no answer at all (status 0), and a status of 200 with
    // an error during the transfer.
    HttpResponse ok;
    ok.status = 200;
    HttpResponse refused;
    refused.status = 0;
    HttpResponse broken;
    broken.status = 200;
    broken.error = "timeout";
    EXPECT_TRUE(isRetryableReply(json::object(), refused));
    // The transfer error decides here, although the body reports success.
    EXPECT_TRUE(isRetryableReply(json::parse(R"({"success":true})"), broken));
    EXPECT_TRUE(isRetryableReply(json::parse(R"({"success":false,"message":"rate_limited"})"), ok));
    // A reply without a success field is not a success, so its message still asks for another try.
    EXPECT_TRUE(isRetryableReply(json::parse(R"({"message":"arena_ws_required"})"), ok));
    // A success is never asked again, whatever its message says; otherwise a kill already booked
    // would be posted twice.
    EXPECT_FALSE(isRetryableReply(json::parse(R"({"success":true,"message":"rate_limited"})"), ok));
    // The space at the end makes it another message, and one that is not known is final.
    EXPECT_FALSE(isRetryableReply(json::parse(R"({"success":false,"message":"rate_limited "})"), ok));
    EXPECT_FALSE(isRetryableReply(json::object(), ok));
}

}  // namespace
