// The booking queue and the entry bookings against the stand-in back end, on
// the test clock: when requests start, how replies reach their callbacks and
// the log, the death booking with its one fallback read, and the entry chain.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using arena_test::readyReply;
using standin::ArenaBackEnd;
using testing_support::LogCapture;

// Counts matching lines, not occurrences: a line holding the text twice adds 1. Tests compare the
// result with 1 or 2, so a message logged once too often fails as well as a missing one.
int countLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// Everything here runs on one thread's pumping: a request goes out and a callback runs inside
// pumpRequests. A test can therefore look at the queue between two pumps without a callback
// changing it meanwhile.
class ArenaQueue : public ArenaFixture {
protected:
    // A screen whose own first bookings are dropped before they start.
    ArenaScreen& quietScreen() {
        ArenaScreen& s = enter(3);
        // With the screen's own requests gone, requests[0], the queue's size and the bookings
        // counted at the server belong to the test alone.
        s.requests.clear();
        return s;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return arena_test::waitFor(done, [&] { screen->pumpRequests(); });
    }
    // Waits, without pumping, until every started request of the queue has its answer.
    bool allAnswered() {
        return arena_test::waitFor(
            [&] {
                // The started test has to come first: it keeps wait_for away from the future of an
                // unstarted request, and on a future without shared state that call is undefined.
                // A wait of zero seconds polls without blocking. An empty queue counts as
                // answered.
                for (const PendingRequest& r : screen->requests)
                    if (!r.started || r.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                        return false;
                return true;
            },
            [] {});
    }
};

TEST_F(ArenaQueue, DelayedRequestStartsInTheFirstPumpAfterItsTime) {
    ArenaScreen& s = quietScreen();
    bool called = false;
    s.queueRequest("gameloop.php", {{"action", "weapon_decay"}}, [&](const json&, const HttpResponse&) { called = true; },
                   0.7);
    // 0.69 falls short of the delay of 0.7, so this pump leaves the request in place. The further
    // 0.01 below brings the sum to 0.70, and the next pump starts it.
    clock.now += 0.69;
    s.pumpRequests();
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_FALSE(s.requests[0].started);
    clock.now += 0.01;
    s.pumpRequests();
    EXPECT_TRUE(s.requests[0].started);
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_TRUE(s.requests.empty());
    EXPECT_EQ(web.bookings("weapon_decay").size(), 1u);
}

TEST_F(ArenaQueue, NullBodyIsAGetAndAnEmptyObjectAPost) {
    ArenaScreen& s = quietScreen();
    int done = 0;
    const auto count = [&](const json&, const HttpResponse&) { ++done; };
    // nullptr becomes a JSON null, which is not the same as json::object(): the null sends no body
    // at all, while the empty object is written out as "{}".
    s.post("client/arena_hud.php", nullptr, count);
    s.post("arena_client_enter.php", json::object(), count);
    ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
    // Requests are picked by path, so the two checks hold whichever of them reaches the server
    // first.
    const auto hud = web.requestsTo(standin::kArenaHudPath);
    ASSERT_EQ(hud.size(), 1u);
    EXPECT_EQ(hud[0].method, "GET");
    EXPECT_EQ(hud[0].body, "");
    EXPECT_EQ(hud[0].query, "");
    const auto enter = web.requestsTo(standin::kEnterPath);
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_EQ(enter[0].method, "POST");
    EXPECT_EQ(enter[0].body, "{}");
}

struct ReplyCase {
    const char* name;
    int status;
    std::string body;
    // Whether the reply must leave a warning in the log. The callback runs in either case.
    bool logged;
    json reply;  // what the callback receives
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class QueueReplies : public ArenaQueue, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(QueueReplies, ReachTheLogAndTheCallback) {
    const ReplyCase& c = GetParam();
    ArenaScreen& s = quietScreen();
    web.arena->scriptAction("probe", ArenaBackEnd::Answer{c.status, c.body});
    LogCapture log;
    // Doubles as the sign that the callback ran. An empty object is a valid reply here, so a plain
    // json could not tell "called with {}" from "not called yet".
    std::optional<json> got;
    // Starts at -1 because 0 is a real value: the status of a request that got no HTTP answer.
    int status = -1;
    s.post("gameloop.php", {{"action", "probe"}, {"n", 1}}, [&](const json& reply, const HttpResponse& response) {
        got = reply;
        status = response.status;
    });
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, c.reply);
    EXPECT_EQ(status, c.status);
    // The request is compared as dumped text, which works because json objects keep their keys
    // sorted: "action" comes before "n". The reply is expected cut to its first 600 characters.
    const std::string line = "WARN  POST fehlgeschlagen " + app.config.api_base + "gameloop.php HTTP " +
                             std::to_string(c.status) + " req={\"action\":\"probe\",\"n\":1} resp=" + c.body.substr(0, 600);
    if (c.logged) {
        EXPECT_EQ(countLines(log, line), 1) << log.all();
        // The check above searches for a substring and would also pass with an uncut reply. This
        // one proves the cut: the HTML case has 6 + 900 + 7 = 913 characters, so its first 601
        // must appear in no line. A shorter body is searched for whole and must appear once.
        EXPECT_EQ(countLines(log, c.body.substr(0, 601)), c.body.size() > 600 ? 0 : 1);
    } else {
        EXPECT_EQ(countLines(log, "POST fehlgeschlagen"), 0) << log.all();
    }
}

// A reply is logged for an error status or for a success value that reads as false, including the
// text "0"; a missing success key at status 200 is no failure. Bodies that are not JSON objects,
// such as HTML, nothing at all or an array, reach the callback as an empty object.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueReplies,
    ::testing::Values(ReplyCase{"SuccessFalse", 200, R"({"success":false})", true, {{"success", false}}},
                      ReplyCase{"SuccessZeroText", 200, R"({"success":"0","x":2})", true, {{"success", "0"}, {"x", 2}}},
                      ReplyCase{"HtmlError", 500, "<html>" + std::string(900, 'e') + "</html>", true, json::object()},
                      ReplyCase{"NoContent", 204, "", false, json::object()},
                      ReplyCase{"NoSuccessKey", 200, R"({"ok":true})", false, {{"ok", true}}},
                      ReplyCase{"ArrayBody", 200, "[1]", false, json::object()},
                      ReplyCase{"SuccessTrue", 201, R"({"success":1})", false, {{"success", 1}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaQueue, TransportFailureReachesTheCallbackWithStatusZero) {
    ArenaScreen& s = quietScreen();
    // Changed after the screen was entered and before the post, so this request is the one that
    // meets the dead address.
    app.config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    LogCapture log;
    std::optional<HttpResponse> got;
    s.post("gameloop.php", {{"action", "probe"}}, [&](const json& reply, const HttpResponse& response) {
        EXPECT_EQ(reply, json::object());
        got = response;
    });
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->status, 0);
    EXPECT_FALSE(got->error.empty());
    // The text stops at "req=" so that the check does not depend on the wording of the transport
    // error.
    EXPECT_EQ(countLines(log, "WARN  POST fehlgeschlagen " + app.config.api_base + "gameloop.php HTTP 0 req="), 1)
        << log.all();
}

TEST_F(ArenaQueue, RequestsFinishingTogetherCallBackInQueueOrderAfterLeavingTheQueue) {
    ArenaScreen& s = quietScreen();
    // The delay makes the first request's answer arrive last. Callbacks run in order of arrival
    // would then give "second", "first".
    web.arena->scriptAction("slow", ArenaBackEnd::Answer{200, R"({"success":true})", std::chrono::milliseconds(300)});
    std::vector<std::string> order;
    std::vector<std::size_t> queueSizes;
    const auto note = [&](const char* name) {
        // name is captured by value because it is a parameter of the outer lambda and is gone once
        // that returns. The other captures refer to locals of the test, which outlive the
        // callbacks.
        return [&, name](const json&, const HttpResponse&) {
            order.push_back(name);
            queueSizes.push_back(s.requests.size());
        };
    };
    s.post("gameloop.php", {{"action", "slow"}}, note("first"));
    s.post("gameloop.php", {{"action", "probe-fast"}}, note("second"));
    s.pumpRequests();
    // Waiting without pumping lets both answers become ready before the next pump, which then has
    // to deal with them together. It also requires that the single pump above started both
    // requests.
    ASSERT_TRUE(allAnswered());
    s.pumpRequests();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // Both finished requests leave the queue before the first callback runs. Removing them one at
    // a time would give 1, 0 instead.
    EXPECT_EQ(queueSizes, (std::vector<std::size_t>{0, 0}));
}

TEST_F(ArenaQueue, RequestQueuedByACallbackStartsInTheNextPump) {
    ArenaScreen& s = quietScreen();
    bool second = false;
    bool first = false;
    // The callback adds to the queue while the pump is still working on it.
    s.post("gameloop.php", {{"action", "weapon_decay"}}, [&](const json&, const HttpResponse&) {
        first = true;
        s.post("gameloop.php", {{"action", "armor_decay"}}, [&](const json&, const HttpResponse&) { second = true; });
    });
    ASSERT_TRUE(pumpUntil([&] { return first; }));
    ASSERT_EQ(s.requests.size(), 1u);
    // The pump that ran the callback did not also start the new request; that takes the explicit
    // pump below.
    EXPECT_FALSE(s.requests[0].started);
    s.pumpRequests();
    EXPECT_TRUE(s.requests[0].started);
    ASSERT_TRUE(pumpUntil([&] { return second; }));
}

TEST_F(ArenaQueue, DeathLockReadLogsAndBooksTheDeathAgain) {
    ArenaScreen& s = quietScreen();
    LogCapture log;
    // Puts the screen in the state after a refused death: the read counts as begun and its reply
    // is already there, so a single pump has to take it up.
    s.deathLockReadStarted = true;
    s.deathLockRead = readyReply(200, "<html>Lager</html>");
    s.pumpRequests();
    EXPECT_FALSE(s.deathLockRead.has_value());
    EXPECT_TRUE(log.contains("INFO  Todes-Sperre gelesen HTTP 200")) << log.all();
    EXPECT_TRUE(s.deathBookInFlight);
    ASSERT_TRUE(pumpUntil([&] { return s.deathBooked; }));
    ASSERT_EQ(web.bookings("player_died").size(), 1u);
    // The comparison covers the whole body: without pvpDeath there is no pvp_death key at all, not
    // one with the value 0.
    EXPECT_EQ(web.bookings("player_died")[0], (json{{"action", "player_died"}}));
}

TEST_F(ArenaQueue, RefusedDeathIsReadBackOnceAndThenGivenUp) {
    ArenaScreen& s = quietScreen();
    // The scripted refusal answers both attempts, so the chain is booking, read, booking, and then
    // the end.
    web.arena->scriptAction("player_died", ArenaBackEnd::Answer{200, R"({"success":false,"message":"gesperrt"})"});
    LogCapture log;
    s.pvpDeath = true;
    s.protectionCur = 40;
    s.beginDeathBook();
    // Protection drops to 0 as soon as the death is booked, before any reply, so a refusal does
    // not delay it.
    EXPECT_EQ(s.protectionCur, 0);
    s.beginDeathBook();  // in flight: nothing more
    // deathBooked also becomes true when the second attempt is refused. It means that the matter
    // is closed, not that the server accepted the death.
    ASSERT_TRUE(pumpUntil([&] { return s.deathBooked; }));
    const std::vector<json> posts = web.bookings("player_died");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0], (json{{"action", "player_died"}, {"pvp_death", 1}}));
    int reads = 0;
    for (const standin::Request& r : web.server.requests())
        if (r.path == "/public/index.php" && r.query == "page=lager&left_arena=1") ++reads;
    EXPECT_EQ(reads, 1);
    // Both attempts log the same line. The reply is dumped from the parsed object, so "message"
    // stands before "success" although the server sent them the other way round.
    EXPECT_EQ(countLines(log, R"(INFO  player_died pvp HTTP 200 {"message":"gesperrt","success":false})"), 2)
        << log.all();
    // Once deathBooked is set a further call queues nothing, so a death is not booked a third
    // time.
    s.beginDeathBook();
    EXPECT_TRUE(s.requests.empty());
}

TEST_F(ArenaQueue, DuplicateDeathCountsAsRefused) {
    ArenaScreen& s = quietScreen();
    // success is true here, yet the duplicate flag outweighs it: the read is made and the death is
    // booked a second time, as after a plain refusal.
    web.arena->scriptAction("player_died", ArenaBackEnd::Answer{200, R"({"success":true,"duplicate_death_ignored":true})"});
    s.beginDeathBook();
    ASSERT_TRUE(pumpUntil([&] { return s.deathBooked; }));
    EXPECT_EQ(web.bookings("player_died").size(), 2u);
    EXPECT_TRUE(s.deathLockReadStarted);
}

// ---- Entry bookings

class ArenaEntry : public ArenaQueue {
protected:
    // The flag stays set from the entry request until the bundle has been answered, so tests can
    // count both requests as soon as this returns.
    bool entryDone() {
        return pumpUntil([&] { return !screen->entryBookingInFlight; });
    }
};

TEST_F(ArenaEntry, ArenaBelowOneBooksArenaOneInBothRequests) {
    ArenaScreen& s = enter(0);
    ASSERT_TRUE(entryDone());
    const auto enter = web.requestsTo(standin::kEnterPath);
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_EQ(json::parse(enter[0].body), (json{{"arena_id", 1}}));
    ASSERT_EQ(web.bookings("arena_join_bundle").size(), 1u);
    EXPECT_EQ(web.bookings("arena_join_bundle")[0], (json{{"action", "arena_join_bundle"}, {"current_arena_id", 1}}));
    EXPECT_TRUE(s.arenaStatusSet);
    // The stand-in's bundle leaves 2 uses.
    EXPECT_EQ(s.skillUsesLeft, 2);
}

TEST_F(ArenaEntry, SecondCallDuringTheChainStartsNothing) {
    ArenaScreen& s = enter(4);
    // enter() has already begun the chain, so this is the second call. The count below is taken
    // before any pump, which shows that the call is refused when made and not filtered out later.
    s.markEntered();
    int entries = 0;
    for (const PendingRequest& r : s.requests)
        if (r.url.find("arena_client_enter.php") != std::string::npos) ++entries;
    EXPECT_EQ(entries, 1);
    ASSERT_TRUE(entryDone());
    EXPECT_EQ(web.requestsTo(standin::kEnterPath).size(), 1u);
    EXPECT_EQ(web.bookings("arena_join_bundle").size(), 1u);
}

struct EntryCase {
    const char* name;
    int status;
    const char* body;
    const char* logged;  // the warning, "" for none
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class EntryReplies : public ArenaEntry, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryReplies, NeverStopTheBundle) {
    // Scripted before enter(), because entering the screen is what queues the entry request.
    web.arena->scriptPath(standin::kEnterPath, ArenaBackEnd::Answer{GetParam().status, GetParam().body});
    LogCapture log;
    ArenaScreen& s = enter(6);
    ASSERT_TRUE(entryDone());
    EXPECT_EQ(web.bookings("arena_join_bundle").size(), 1u);
    EXPECT_TRUE(s.arenaStatusSet);
    // The colon and space matter in the search for no warning: the script's own name,
    // "arena_client_enter.php", does not match.
    if (*GetParam().logged)
        EXPECT_EQ(countLines(log, std::string("WARN  ") + GetParam().logged), 1) << log.all();
    else
        EXPECT_EQ(countLines(log, "arena_client_enter: "), 0) << log.all();
}

// Either ok or success can grant the entry, and ok may be the text "true". A refusal is logged
// with the server's message, or with the HTTP status if there is none, even when that status is
// 200.
INSTANTIATE_TEST_SUITE_P(Cases, EntryReplies,
                         ::testing::Values(EntryCase{"Refused", 200, R"({"ok":false,"message":"x"})", "arena_client_enter: x"},
                                           EntryCase{"ServerError", 500, "Internal", "arena_client_enter: HTTP 500"},
                                           EntryCase{"RefusedWithoutText", 200, R"({"ok":false})", "arena_client_enter: HTTP 200"},
                                           EntryCase{"SuccessOnly", 200, R"({"success":true})", ""},
                                           EntryCase{"OkAsText", 200, R"({"ok":"true"})", ""}),
                         [](const auto& param) { return std::string(param.param.name); });

struct BundleCase {
    const char* name;
    int status;
    const char* body;
    bool statusSet;
    int32_t usesBefore;
    int32_t usesAfter;
    double cooldownBefore;
    double cooldownAfter;
    // Part of the one line expected: the success message or the warning.
    const char* logged;
};

void PrintTo(const BundleCase& c, std::ostream* out) { *out << c.name; }

class BundleReplies : public ArenaEntry, public ::testing::WithParamInterface<BundleCase> {};

TEST_P(BundleReplies, SetTheArenaStatus) {
    const BundleCase& c = GetParam();
    web.arena->scriptAction("arena_join_bundle", ArenaBackEnd::Answer{c.status, c.body});
    // Head-up display data without skill uses, so only the entry's answer sets them.
    web.arena->scriptPath(standin::kArenaHudPath, ArenaBackEnd::Answer{200, R"({"ok":true})"});
    LogCapture log;
    ArenaScreen& s = enter(6);
    // Set after entering but before the first pump. The bundle's answer is handled while pumping,
    // so it finds these values and either replaces or keeps them.
    s.skillUsesLeft = c.usesBefore;
    s.skillCooldownLeft = c.cooldownBefore;
    ASSERT_TRUE(entryDone());
    EXPECT_EQ(s.arenaStatusSet, c.statusSet);
    EXPECT_EQ(s.skillUsesLeft, c.usesAfter);
    EXPECT_DOUBLE_EQ(s.skillCooldownLeft, c.cooldownAfter);
    EXPECT_EQ(countLines(log, c.logged), 1) << log.all();
}

// Uses are cut to whole numbers and held within 0 to 3: 7 gives 3, -1 gives 0, 2.9 gives 2, and
// the text "2" is read as a number. Without the key the old count stays. A cooldown replaces the
// running one only when above zero, so 0 and -5 both leave 4.5 standing. A refusal changes neither
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, BundleReplies,
    ::testing::Values(
        BundleCase{"WithoutUses", 200, R"({"success":true})", true, 2, 2, 0, 0, "INFO  Arena-Status gesetzt (Nutzungen 2)"},
        BundleCase{"UsesAboveThree", 200, R"({"success":true,"arena_uses_remaining":7})", true, 1, 3, 0, 0,
                   "Arena-Status gesetzt (Nutzungen 3)"},
        BundleCase{"UsesBelowZero", 200, R"({"success":true,"arena_uses_remaining":-1})", true, 2, 0, 0, 0,
                   "Arena-Status gesetzt (Nutzungen 0)"},
        BundleCase{"UsesAsText", 200, R"({"success":true,"arena_uses_remaining":"2"})", true, 0, 2, 0, 0,
                   "Arena-Status gesetzt (Nutzungen 2)"},
        BundleCase{"UsesFraction", 200, R"({"success":true,"arena_uses_remaining":2.9})", true, 0, 2, 0, 0,
                   "Arena-Status gesetzt (Nutzungen 2)"},
        BundleCase{"CooldownZeroKeepsTheRunningOne", 200, R"({"ok":true,"skill_cooldown_remaining":0})", true, 1, 1, 4.5,
                   4.5, "Arena-Status gesetzt (Nutzungen 1)"},
        BundleCase{"CooldownNegative", 200, R"({"success":true,"skill_cooldown_remaining":-5})", true, 1, 1, 4.5, 4.5,
                   "Arena-Status gesetzt"},
        BundleCase{"CooldownSet", 200, R"({"success":true,"skill_cooldown_remaining":12.5})", true, 1, 1, 0, 12.5,
                   "Arena-Status gesetzt"},
        BundleCase{"Refused", 200, R"({"success":false,"message":"Sperre"})", false, 1, 1, 0, 0,
                   "WARN  mark_arena_entered fehlgeschlagen: Sperre"},
        BundleCase{"ServerError", 503, "down", false, 1, 1, 0, 0, "WARN  mark_arena_entered fehlgeschlagen: HTTP 503"}),
    [](const auto& param) { return std::string(param.param.name); });

class SkillDuringEntry : public ArenaEntry, public ::testing::WithParamInterface<bool> {};

TEST_P(SkillDuringEntry, IsCarriedOutOnceWhenTheStatusArrives) {
    const bool succeeds = GetParam();
    if (!succeeds) web.arena->scriptAction("arena_join_bundle", ArenaBackEnd::Answer{200, R"({"success":false})"});
    ArenaScreen& s = enter(6);
    const int link = upgradedConnection();
    ASSERT_NE(link, 0);
    // The socket must be open before the skill can be sent. This wait does not pump the queue, so
    // it does not carry the entry chain forward.
    ASSERT_TRUE(arena_test::waitFor([&] { return s.socket.state.load() == ArenaSocket::Open; }, [] {}));
    s.skillName = "Akute St\xC3\xA4rke";
    s.activateSpecialSkill();
    // Both presses show the notice, hence two floating texts, but they leave a single wish in
    // skillAfterEntry.
    s.activateSpecialSkill();
    EXPECT_TRUE(s.skillAfterEntry);
    ASSERT_EQ(s.floatingTexts.size(), 2u);
    EXPECT_EQ(s.floatingTexts.back().text, "Arena-Status wird gesetzt \xE2\x80\xA6");
    EXPECT_EQ(s.floatingTexts.back().colour, 0xFF44AAFFu);
    ASSERT_TRUE(entryDone());
    // Pressing the skill while the status is missing must not begin a second entry chain.
    EXPECT_EQ(web.requestsTo(standin::kEnterPath).size(), 1u);
    if (succeeds) {
        EXPECT_FALSE(s.skillAfterEntry);
        EXPECT_TRUE(s.skillRequestPending);
        EXPECT_EQ(s.skillRequestId, "skill_1000000");
        // Sending and arriving are separate steps, so the test waits until the server holds the
        // message before counting.
        ASSERT_TRUE(arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const auto& c : all)
                    if (c.id == link) return !arena_test::sentOfType(c, "skill_try_use").empty();
                return false;
            },
            std::chrono::seconds(30)));
        const auto tries = arena_test::sentOfType(connection(link), "skill_try_use");
        // Two presses during the entry lead to one message.
        ASSERT_EQ(tries.size(), 1u);
        EXPECT_EQ(tries[0], (json{{"t", "skill_try_use"}, {"request_id", "skill_1000000"}, {"skill_name", s.skillName}}));
    } else {
        // After a refusal the wish stays noted, but no request is made and no id is given out.
        EXPECT_TRUE(s.skillAfterEntry);
        EXPECT_FALSE(s.skillRequestPending);
        EXPECT_EQ(s.skillRequestId, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SkillDuringEntry, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Granted" : "Refused"; });

}  // namespace
