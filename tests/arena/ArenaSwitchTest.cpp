// Switching arenas through the App against both stand-ins: what goes over the
// link and to the back end, the screen that replaces the old one, the lock it
// inherits, an abandoned switch, the refusals, and the password dialog for a
// listed arena and for the arena itself.
#include "app/ScreenMachine.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/HudTestSupport.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using standin::ArenaBackEnd;
using standin::ArenaFrame;
using testing_support::TextRecorder;

class ArenaSwitch : public ArenaFixture {
protected:
    // The App's screens go first, while everything ArenaFixture takes down is still there for them
    // to use.
    void TearDown() override {
        app.arenaScreen.reset();
        app.pendingArena.reset();
        ArenaFixture::TearDown();
    }
    // The order matters: a pending screen is swapped in at the frame start, then the outbox sends
    // what it holds, and only then is the screen now in place drawn. References to the previous
    // screen may be dead after this call.
    void appFrame() {
        screens::applyFrameStart(app);
        app.outbox.pump();
        ui.frame([&] {
            if (app.currentScreen == ScreenId::Arena && app.arenaScreen) app.arenaScreen->draw(1.0f / 60.0f);
        });
    }
    bool appFramesUntil(const std::function<bool()>& done) { return arena_test::waitFor(done, [&] { appFrame(); }); }
    // For the ui helpers, which draw frames of their own while typing and clicking. It only draws:
    // no screen is swapped and the outbox is not pumped, so a test needs appFrame() for those
    // steps.
    std::function<void()> appDraw() {
        return [this] {
            if (app.arenaScreen) app.arenaScreen->draw(1.0f / 60.0f);
        };
    }

    // Arena 7 entered through the App, joined, with the stand-in's list; its link.
    int joinedWithList() {
        arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
        app.enterArena(7, "wsj-arena-7-1");
        appFrame();
        EXPECT_EQ(app.currentScreen, ScreenId::Arena);
        const int link = upgradedConnection();
        ArenaScreen& s = *app.arenaScreen;
        // Waits for the entry booking as well as the join, so that the tests start from a settled
        // screen with no entry request still under way.
        EXPECT_TRUE(appFramesUntil([&] { return s.joined && !s.entryBookingInFlight; }));
        s.loadArenaList();
        EXPECT_TRUE(appFramesUntil([&] { return s.arenaListAnswered && !s.arenaListLoading; }));
        EXPECT_EQ(s.arenaList.size(), 31u);
        return link;
    }
    // The reference points into the screen's own list, so it holds only as long as that list is
    // neither reloaded nor replaced.
    const ArenaListEntry& listed(int32_t id) const {
        for (const ArenaListEntry& e : app.arenaScreen->arenaList)
            if (e.id == id) return e;
        // Static, so that the reference returned for a missing id stays valid after the call; the
        // test is marked as failed but runs on.
        static const ArenaListEntry none;
        ADD_FAILURE() << "arena " << id << " not listed";
        return none;
    }
    // Where in the request log the first request to path (with that gameloop action) lies.
    int indexOf(const std::string& path, const std::string& action = "") const {
        const std::vector<standin::Request> all = web.server.requests();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].path != path) continue;
            // An empty action accepts the first request to the path, and its body is then not
            // parsed.
            if (action.empty() || json::parse(all[i].body, nullptr, false).value("action", "") == action)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The first join the arena stand-in received on a connection after `after`, drawing frames meanwhile.
    json joinAfter(int after) {
        // Stays null when no join comes before the wait runs out, which is why the callers check
        // is_object() before reading from it.
        json join;
        appFramesUntil([&] {
            for (const standin::ArenaConnection& c : arenaServer.connections()) {
                // Connections up to and including `after` are passed over, so the join of the
                // arena just left is not taken for the new one.
                if (c.id <= after) continue;
                const std::vector<json> joins = arena_test::sentOfType(c, "join");
                if (!joins.empty()) {
                    join = joins[0];
                    return true;
                }
            }
            return false;
        });
        return join;
    }
};

TEST_F(ArenaSwitch, LeavesOverTheLinkBooksFetchesATokenAndJoinsTheNewArena) {
    const int link = joinedWithList();
    // Kept to recognise the swap by its address. It is read through only until the App has
    // replaced the screen.
    ArenaScreen* old = app.arenaScreen.get();
    const double t = clock.now;
    old->arenaListOpen = true;
    old->requestSwitch(listed(2), "");
    EXPECT_TRUE(old->switching);
    EXPECT_FALSE(old->arenaListOpen);
    EXPECT_EQ(old->statusText, "Arena-Wechsel ...");
    // The session takes the new name as soon as the switch starts, whereas its arena id still is
    // the old one when a switch is abandoned.
    EXPECT_EQ(app.session.arena_name, "Nordtor");
    // The 25 s lock is written to the screen and to the session. The old screen goes away, so the
    // session is what carries the lock to its successor.
    EXPECT_DOUBLE_EQ(old->switchLockUntil, t + 25.0);
    EXPECT_DOUBLE_EQ(app.session.switchLockUntil, t + 25.0);
    // A second switch while one runs does nothing.
    old->softSwitchArena(3);

    // The arena stand-in: the switch, the leave, then the close frame.
    ASSERT_TRUE(linkEnded(link));
    std::vector<std::string> tail;
    for (const ArenaFrame& f : connection(link).frames) {
        if (f.kind == ArenaFrame::Kind::Close) tail.push_back("close " + std::to_string(f.closeCode));
        if (f.kind == ArenaFrame::Kind::Text) tail.push_back(json::parse(f.text).value("t", ""));
    }
    // Pings fall between the other messages at no fixed place, so they are dropped before the last
    // three are compared.
    std::erase(tail, "client_ping");
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"arena_switch", "leave", "close 1000"}));
    EXPECT_EQ(arena_test::sentOfType(connection(link), "arena_switch").at(0), (json{{"t", "arena_switch"}}));
    EXPECT_EQ(arena_test::sentOfType(connection(link), "leave").at(0), (json{{"t", "leave"}}));

    // The booking, then the token; the App swaps the new screen in.
    ASSERT_TRUE(appFramesUntil([&] { return app.arenaScreen.get() != old; }));
    const std::vector<json> bundles = web.bookings("arena_switch_bundle");
    ASSERT_EQ(bundles.size(), 1u);
    // The booking already names arena 2 as the current one, although the token for it is requested
    // only afterwards.
    EXPECT_EQ(bundles[0], (json{{"action", "arena_switch_bundle"},
                                {"current_arena_id", 2},
                                {"current_protection", 40},
                                {"player_max_hp", 60}}));
    const auto tokens = web.requestsTo(standin::kJoinTokenPath);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(json::parse(tokens[0].body), (json{{"arena_id", 2}}));
    // indexOf gives -1 for a request that is not there, which would pass as the earlier one. The
    // two size checks above rule that out.
    EXPECT_LT(indexOf(standin::kGameloopPath, "arena_switch_bundle"), indexOf(standin::kJoinTokenPath));

    ArenaScreen& fresh = *app.arenaScreen;
    EXPECT_EQ(app.currentScreen, ScreenId::Arena);
    EXPECT_EQ(app.session.arena_id, 2);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix of the token.
    EXPECT_EQ(app.session.ws_join_token.rfind("wsj-arena-2-", 0), 0u);
    EXPECT_DOUBLE_EQ(fresh.switchLockUntil, t + 25.0);
    EXPECT_FALSE(fresh.switching);
    // The list belongs to the screen, not to the session: the new screen starts without entries
    // and with no row selected.
    EXPECT_TRUE(fresh.arenaList.empty());
    EXPECT_EQ(fresh.arenaListSelected, -1);
    const json join = joinAfter(link);
    ASSERT_TRUE(join.is_object());
    EXPECT_EQ(join.value("arena", 0), 2);
    EXPECT_EQ(join.value("ws_token", ""), app.session.ws_join_token);
    // The lock holds in the new arena too.
    EXPECT_NEAR(fresh.switchLockRemaining(), 25.0, 1e-9);
}

// Behind credits the back end holds, the old arena's position booking waits
// when the switch comes: sent on after the next arena's entry, it would place
// the player back in the arena left.
TEST_F(ArenaSwitch, OldArenasPositionNeverFollowsTheNextArenasEntry) {
    // Answers to kills are held for two seconds, which keeps the request slots taken long enough
    // for the position booking to queue up.
    web.arena->scriptAction("kill_enemy", ArenaBackEnd::Answer{200, R"({"success":true})", std::chrono::seconds(2)});
    arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
    app.enterArena(7, "wsj-arena-7-1");
    appFrame();
    ArenaScreen* old = app.arenaScreen.get();
    ASSERT_NE(old, nullptr);
    // Waits for a first position booking as well, so that the one looked for later is the next one
    // due and not the one from the entry.
    ASSERT_TRUE(appFramesUntil([&] {
        return old->joined && old->spawned && !old->entryBookingInFlight && !web.bookings("update_arena_position").empty();
    }));
    // Twice as many credits as may run at once: the first half fills the slots and the second half
    // waits, so whatever is queued later stands behind them.
    for (int i = 0; i < 2 * static_cast<int>(ArenaScreen::kMaxRequestsInFlight); ++i)
        old->dispatchEvent({{"t", "enemy_kill_credit"}, {"enemy_id", 100 + i}, {"kill_uid", "k-" + std::to_string(i)}});
    ASSERT_TRUE(appFramesUntil([&] { return web.bookings("kill_enemy").size() >= ArenaScreen::kMaxRequestsInFlight; }));
    // The next position booking falls due and waits behind the credits.
    clock.now += 15.0;
    appFrame();
    // True while a position booking is queued but not yet started. It is checked on both sides of
    // the switch call, so that the test really covers a booking that was still waiting when the
    // switch came.
    const auto positionWaits = [&] {
        return std::any_of(old->requests.begin(), old->requests.end(), [](const PendingRequest& r) {
            return !r.started && r.body.find("update_arena_position") != std::string::npos;
        });
    };
    ASSERT_TRUE(positionWaits());

    old->softSwitchArena(2);
    ASSERT_TRUE(positionWaits());
    ASSERT_TRUE(appFramesUntil([&] { return app.arenaScreen.get() != old; }));
    // Until the next arena is entered and the outbox has sent all it took.
    const auto joinedTwo = [&] {
        for (const json& bundle : web.bookings("arena_join_bundle"))
            if (bundle.value("current_arena_id", 0) == 2) return true;
        return false;
    };
    // The log is judged only once the outbox is empty. Looking earlier could miss a late booking
    // that was still to be sent.
    ASSERT_TRUE(appFramesUntil([&] { return joinedTwo() && app.outbox.pending().empty(); }));
    // Every credit must arrive in spite of the switch; only the old position is allowed to be
    // lost.
    EXPECT_EQ(web.bookings("kill_enemy").size(), 2 * ArenaScreen::kMaxRequestsInFlight);

    bool entered = false;
    std::vector<std::string> late;
    // Walks the requests in the order the log holds them. From the entry into arena 2 on, each
    // position booking that still names arena 7 is collected; those before it are allowed.
    for (const standin::Request& r : web.requestsTo(standin::kGameloopPath)) {
        const json body = json::parse(r.body, nullptr, false);
        if (!body.is_object()) continue;
        if (body.value("action", "") == "arena_join_bundle" && body.value("current_arena_id", 0) == 2) entered = true;
        if (entered && body.value("action", "") == "update_arena_position" && body.value("arena_id", 0) == 7)
            late.push_back(r.body);
    }
    ASSERT_TRUE(entered);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(late.empty()) << late.size() << " position bookings of arena 7 after the entry into arena 2: "
                              << late.front();
}

// One token reply that must end the switch, with the status line the player then reads.
struct AbandonCase {
    const char* name;
    std::string reply;
    const char* status;
};

// Lets GoogleTest print the case by its name instead of dumping the bytes of the struct.
void PrintTo(const AbandonCase& c, std::ostream* out) { *out << c.name; }

class AbandonedSwitch : public ArenaSwitch, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(AbandonedSwitch, ReconnectsToTheOldArenaAndClearsTheHoleExit) {
    const std::string reply = GetParam().reply;
    // Registered before the arena is entered. The reply is captured by value because the handler
    // runs later, when the server receives the request.
    web.server.route("POST", standin::kJoinTokenPath, [reply](const standin::Request&) {
        standin::Reply r;
        r.body = reply;
        return r;
    });
    const int link = joinedWithList();
    ArenaScreen& s = *app.arenaScreen;
    // Sets the state of a switch that began at a hole. If it survived the abandoned switch, the
    // player would be back in arena 7 with an exit still marked as pending.
    app.session.exitPending = true;
    s.holeTransferStarted = true;
    // The re-join clears the status line: the way back waits until the text is read.
    arenaServer.holdUpgrades(true);
    s.requestSwitch(listed(2), "");
    ASSERT_TRUE(appFramesUntil([&] { return !s.switching; }));
    // An abandoned switch keeps the very same screen and leaves none waiting, so the reference s
    // stays valid to the end of this test.
    EXPECT_EQ(app.arenaScreen.get(), &s);
    EXPECT_FALSE(app.pendingArena);
    EXPECT_EQ(s.statusText, GetParam().status);
    EXPECT_FALSE(s.holeTransferStarted);
    EXPECT_FALSE(app.session.exitPending);
    // The id was never moved on to 2, so the new connection joins arena 7 again.
    EXPECT_EQ(app.session.arena_id, 7);
    // Back into arena 7 on a new connection.
    arenaServer.holdUpgrades(false);
    const json join = joinAfter(link);
    ASSERT_TRUE(join.is_object());
    EXPECT_EQ(join.value("arena", 0), 7);
    EXPECT_TRUE(s.joined);
}

// A switch needs both a reply that says ok and a token in it. The first case is ok but brings no
// token, so the HTTP status is shown; the second brings a token but is refused, and its message is
// shown as it came.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbandonedSwitch,
    ::testing::Values(AbandonCase{"OkWithoutToken", R"({"ok":true})", "Arena-Wechsel fehlgeschlagen (HTTP 200)"},
                      AbandonCase{"RefusedWithMessage", R"({"ok":false,"ws_join_token":"x","message":"Arena gesperrt"})",
                                  "Arena gesperrt"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaSwitch, RefusalsOnlySetTheListsStatusLine) {
    // No link can come up at this address, so the screen's state is only what the test sets by
    // hand.
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(7);
    s.arenaList = {ArenaListEntry{2, "Nordtor", "", "", "", 0, 35, 1, false}, ArenaListEntry{12, "L\xC3\xB6wengrube", "", "", "", 35, 35, 1, false},
                   ArenaListEntry{14, "Vestas Hain", "", "", "", 3, 35, 1, true}};

    // A lock of 14.2 s reads as 15.
    s.lastCombatAt = clock.now - 10.8;
    // Combat locks switching for 25 s. The last fight was 10.8 s ago, which leaves 14.2 s, and the
    // display rounds up so that it never promises too early a moment.
    s.requestSwitch(s.arenaList[0], "");
    EXPECT_EQ(s.arenaListStatus, "Wechsel erst in 15s m\xC3\xB6glich.");
    // The lock is checked before the password: a locked arena does not even open its dialog while
    // the lock runs.
    s.requestSwitch(s.arenaList[2], "");
    EXPECT_FALSE(s.passwordDialogOpen);
    // In the safe zone the same fight counts 20 s: 9.2 left.
    s.playerX = -70.0f;
    s.requestSwitch(s.arenaList[0], "");
    EXPECT_EQ(s.arenaListStatus, "Wechsel erst in 10s m\xC3\xB6glich.");
    // Both combat conditions are taken back, so that from here on only switchLockUntil can refuse.
    s.lastCombatAt = 0.0;
    s.playerX = 0.0f;

    // A lock left from the previous arena.
    s.switchLockUntil = clock.now + 0.2;
    s.requestSwitch(s.arenaList[0], "");
    EXPECT_EQ(s.arenaListStatus, "Wechsel erst in 1s m\xC3\xB6glich.");
    // A lock that ends exactly now is over, so the next refusal comes from the full arena and not
    // from the lock.
    s.switchLockUntil = clock.now;

    s.requestSwitch(s.arenaList[1], "");
    EXPECT_EQ(s.arenaListStatus, "Diese Arena ist voll. Maximale Spielerzahl: 35.");

    // Leftovers of an earlier attempt. Opening the dialog has to clear both the typed text and the
    // error line.
    std::strcpy(s.passwordInput, "alt");
    s.passwordError = "alt";
    s.requestSwitch(s.arenaList[2], "");
    EXPECT_TRUE(s.passwordDialogOpen);
    EXPECT_EQ(s.passwordTarget.id, 14);
    EXPECT_STREQ(s.passwordInput, "");
    EXPECT_EQ(s.passwordError, "");

    // Submitting while the lock runs leaves the dialog open and checks nothing.
    s.lastDamageTakenAt = clock.now - 1.0;
    // Damage taken locks just as fighting does: 1 s ago leaves 24 of the 25 s. The refusal comes
    // before any request to check the password.
    s.requestSwitch(s.passwordTarget, "vesta");
    EXPECT_TRUE(s.passwordDialogOpen);
    EXPECT_FALSE(s.passwordCheck.has_value());
    EXPECT_EQ(s.arenaListStatus, "Wechsel erst in 24s m\xC3\xB6glich.");

    EXPECT_FALSE(s.switching);
    // Gives a request queued by mistake the chance to go out; without it the two empty logs would
    // prove little.
    for (int i = 0; i < 5; ++i) s.pumpRequests();
    EXPECT_TRUE(web.bookings("arena_switch_bundle").empty());
    EXPECT_TRUE(web.requestsTo(standin::kPasswordVerifyPath).empty());
}

TEST_F(ArenaSwitch, PasswordDialogWrongThenRight) {
    joinedWithList();
    ArenaScreen* old = app.arenaScreen.get();
    old->arenaListOpen = true;
    old->requestSwitch(listed(14), "");
    ASSERT_TRUE(old->passwordDialogOpen);
    // Its field takes the keyboard as the dialog appears.
    appFrame();
    // ImGui grants a keyboard focus asked for in one frame only in the next, so typing has to wait
    // for this second frame.
    appFrame();
    ui.type("falsch", appDraw());
    EXPECT_STREQ(old->passwordInput, "falsch");
    ui.pressKey(ImGuiKey_Enter, appDraw());
    // The stand-in may answer before the key's release frame is drawn, so the
    // check is followed to its end rather than caught while it runs.
    ASSERT_TRUE(appFramesUntil([&] { return !old->passwordCheck.has_value() && !old->passwordError.empty(); }));
    EXPECT_EQ(web.requestsTo(standin::kPasswordVerifyPath).size(), 1u);
    EXPECT_TRUE(old->passwordDialogOpen);
    EXPECT_EQ(old->passwordError, "Das Passwort stimmt nicht.");
    // While a check runs, its button says so and takes no click.
    std::promise<HttpResponse> running;
    // The test holds the other end of this future and never answers it, so the check counts as
    // running for as long as the dialog is looked at.
    old->passwordCheck = running.get_future();
    TextRecorder texts;
    appFrame();
    EXPECT_TRUE(texts.shows("PR\xC3\x9C" "FE ..."));
    // A click would empty the error line first.
    const std::string error = old->passwordError;
    old->passwordError = "noch da";
    ASSERT_TRUE(ui.clickButton("##pw", "##pwok", appDraw(), 0xFF10203Du, 0xFF070F1Du));
    EXPECT_EQ(old->passwordError, "noch da");
    EXPECT_EQ(web.requestsTo(standin::kPasswordVerifyPath).size(), 1u) << "no second check while one runs";
    // Ends the made-up check and restores the real error, which puts the dialog back to where the
    // wrong password had left it.
    old->passwordCheck.reset();
    old->passwordError = error;
    texts.clear();
    appFrame();
    EXPECT_TRUE(texts.shows("Das Passwort stimmt nicht."));
    EXPECT_TRUE(texts.shows("Passwort f\xC3\xBCr Vestas Hain:"));
    EXPECT_FALSE(old->switching);

    // Typed afresh into the emptied field.
    ImGui::ClearActiveID();
    // An active ImGui text field keeps its own copy of the text and would write it back over the
    // emptied buffer. That is why it is deactivated before this line.
    std::memset(old->passwordInput, 0, sizeof old->passwordInput);
    // The point has to lie on the password field; if the dialog's layout changes, it must be moved
    // along.
    ui.click(ImVec2(900.0f, 530.0f), appDraw());
    ui.type("vesta", appDraw());
    EXPECT_STREQ(old->passwordInput, "vesta");
    ASSERT_TRUE(ui.clickButton("##pw", "##pwok", appDraw(), 0xFF10203Du, 0xFF070F1Du));
    ASSERT_TRUE(appFramesUntil([&] { return old->switching; }));
    EXPECT_FALSE(old->passwordDialogOpen);
    EXPECT_FALSE(old->arenaListOpen);
    EXPECT_STREQ(old->passwordInput, "");
    EXPECT_EQ(app.session.arena_name, "Vestas Hain");
    // From here on old is only an address, so the checks below read the session and the server's
    // log instead.
    ASSERT_TRUE(appFramesUntil([&] { return app.arenaScreen.get() != old; }));

    ASSERT_TRUE(arena_test::waitFor([&] { return web.requestsTo(standin::kPasswordVerifyPath).size() >= 2; }, [] {}));
    const auto checks = web.requestsTo(standin::kPasswordVerifyPath);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].body, "arena_id=14&password=falsch");
    EXPECT_EQ(checks[1].body, "arena_id=14&password=vesta");
    EXPECT_EQ(app.session.arena_id, 14);
    // The test clock has not moved since the switch began, so the full 25 s are still ahead.
    EXPECT_DOUBLE_EQ(app.session.switchLockUntil, clock.now + 25.0);
    EXPECT_EQ(web.bookings("arena_switch_bundle").at(0)["current_arena_id"], 14);
}

TEST_F(ArenaSwitch, CancellingTheListsDialogOnlyClosesIt) {
    const int link = joinedWithList();
    ArenaScreen& s = *app.arenaScreen;
    s.arenaListOpen = true;
    s.requestSwitch(listed(14), "");
    appFrame();
    ASSERT_TRUE(ui.clickButton("##pw", "##pwcancel", appDraw(), 0xFF10203Du, 0xFF070F1Du));
    EXPECT_FALSE(s.passwordDialogOpen);
    EXPECT_TRUE(s.arenaListOpen);
    // This dialog was opened from the list, so the player stays in the arena with the link open.
    // Cancelling the dialog for the arena's own entry leads to the main frame instead.
    EXPECT_EQ(app.requestedScreen, ScreenId::Arena);
    EXPECT_EQ(s.socket.state.load(), ArenaSocket::Open);
    EXPECT_FALSE(connection(link).ended);
}

// Cancelling drops the check that runs: a right password that answers later
// switches nobody, and the dialog can check afresh at once.
TEST_F(ArenaSwitch, CancelledPasswordCheckIsIgnored) {
    joinedWithList();
    ArenaScreen* s = app.arenaScreen.get();
    // Name and lock change as soon as a switch starts, so comparing them later shows whether the
    // dropped check began one after all.
    const std::string name = app.session.arena_name;
    const double lock = s->switchLockUntil;
    s->arenaListOpen = true;
    s->requestSwitch(listed(14), "");
    ASSERT_TRUE(s->passwordDialogOpen);
    // Starts a real check first, to show that submitting sets passwordCheck; its future is then
    // exchanged for one the test answers itself.
    s->requestSwitch(s->passwordTarget, "vesta");
    ASSERT_TRUE(s->passwordCheck.has_value());
    // The check's answer is held back until the dialog is gone.
    std::promise<HttpResponse> answer;
    s->passwordCheck = answer.get_future();
    appFrame();
    ASSERT_TRUE(ui.clickButton("##pw", "##pwcancel", appDraw(), 0xFF10203Du, 0xFF070F1Du));
    EXPECT_FALSE(s->passwordDialogOpen);
    EXPECT_FALSE(s->passwordCheck.has_value());
    HttpResponse right;
    right.status = 200;
    right.body = R"({"success":true})";
    // Answering is still allowed although the screen has dropped its future, since the promise
    // keeps the shared state alive.
    answer.set_value(right);
    // In this frame a check that had been kept would be read and would start the switch.
    appFrame();
    EXPECT_FALSE(s->switching);
    EXPECT_TRUE(s->arenaListOpen);
    EXPECT_EQ(app.session.arena_name, name);
    EXPECT_DOUBLE_EQ(s->switchLockUntil, lock);
    EXPECT_EQ(app.arenaScreen.get(), s);
    EXPECT_FALSE(app.pendingArena);

    // Opened again, the dialog starts a check of its own.
    s->requestSwitch(listed(14), "");
    s->requestSwitch(s->passwordTarget, "vesta");
    ASSERT_TRUE(s->passwordCheck.has_value());
    ASSERT_TRUE(appFramesUntil([&] { return s->switching; }));
    ASSERT_TRUE(appFramesUntil([&] { return app.arenaScreen.get() != s; }));
    EXPECT_EQ(app.session.arena_id, 14);
}

// While the player leaves, waits for the session end or lies dead, no road
// leads to another arena: the session end and the death's bookings come first.
TEST_F(ArenaSwitch, NoSwitchWhileLeavingOrDead) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    // The conditions that forbid a switch, as combinations of three flags. Dying has the exit
    // pending and the player dead, while Dead has only the death left, so neither flag alone may
    // be relied on.
    const struct {
        const char* name;
        bool pending;
        bool finishing;
        bool dead;
    } states[] = {{"Countdown", true, false, false}, {"SessionEnd", true, true, false},
                  {"Dying", true, false, true},      {"Dead", false, false, true}};
    const ArenaListEntry open{2, "Nordtor", "", "", "", 0, 35, 1, false};
    const ArenaListEntry locked{14, "Vestas Hain", "", "", "", 3, 35, 1, true};
    HttpResponse right;
    right.status = 200;
    right.body = R"({"success":true})";
    // The ways into a switch, each tried in each state, which makes 4 x 4 = 16 runs. PasswordReply
    // hands over a right answer directly, as if the check had begun before the state changed. Hole
    // skips the list and its checks and calls softSwitchArena itself.
    const struct {
        const char* name;
        std::function<void(ArenaScreen&)> attempt;
    } roads[] = {
        {"ListJoin", [&](ArenaScreen& s) { s.requestSwitch(open, ""); }},
        {"PasswordSubmit", [&](ArenaScreen& s) { s.requestSwitch(locked, "vesta"); }},
        {"PasswordReply",
         [&](ArenaScreen& s) {
             s.passwordTarget = locked;
             s.passwordCheckArenaId = locked.id;
             s.applyPasswordReply(right);
         }},
        {"Hole", [&](ArenaScreen& s) { s.softSwitchArena(open.id); }},
    };
    for (const auto& state : states) {
        for (const auto& road : roads) {
            const std::string what = std::string(state.name) + "/" + road.name;
            ArenaScreen& s = enter(7);
            app.session.arena_name = "Sandgrube";
            // Removes what entering the arena queued, so that a booking found below can only come
            // from the attempt.
            s.requests.clear();
            s.arenaListOpen = true;
            s.leavePending = state.pending;
            s.leaveFinishing = state.finishing;
            s.dead = state.dead;
            road.attempt(s);
            EXPECT_FALSE(s.switching) << what;
            EXPECT_FALSE(s.passwordCheck.has_value()) << what;
            // Not even the lock may be set: a refused attempt has to leave name, list, lock and
            // requests as they were.
            EXPECT_DOUBLE_EQ(s.switchLockUntil, 0.0) << what;
            EXPECT_EQ(app.session.arena_name, "Sandgrube") << what;
            EXPECT_TRUE(s.arenaListOpen) << what;
            EXPECT_EQ(s.statusText.find("Arena-Wechsel"), std::string::npos) << what;
            for (const PendingRequest& r : s.requests)
                EXPECT_EQ(r.body.find("arena_switch_bundle"), std::string::npos) << what;
        }
    }
    for (int i = 0; i < 5; ++i) screen->pumpRequests();
    EXPECT_TRUE(web.bookings("arena_switch_bundle").empty());
    EXPECT_TRUE(web.requestsTo(standin::kPasswordVerifyPath).empty());
}

// For a password asked on entering an arena, where the player has no arena to fall back to. The
// dialog is the same as for a listed arena, but entryPasswordRequired makes cancelling and a right
// answer end differently.
class ArenaEntryPassword : public ArenaSwitch {
protected:
    // Arena 7 entered through the App whose level asks for its password.
    ArenaScreen& askedForPassword() {
        web.arena->scriptPath(standin::kLevelPath,
                              ArenaBackEnd::Answer{200, R"({"arena_password_required":true,"arena_id":7,"arena_name":"Sandgrube"})"});
        arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
        app.enterArena(7, "wsj-arena-7-1");
        // The screen still waits in pendingArena here and is moved to arenaScreen at a frame
        // start. The object itself stays the same, so this reference outlives the move.
        ArenaScreen& s = *app.pendingArena;
        EXPECT_TRUE(appFramesUntil([&] { return s.passwordDialogOpen; }));
        EXPECT_TRUE(s.entryPasswordRequired);
        EXPECT_EQ(s.passwordTarget.id, 7);
        // One more frame with the dialog open, so that the tests can click its buttons and type
        // into its field at once.
        appFrame();
        return s;
    }
};

TEST_F(ArenaEntryPassword, CancelReturnsToTheMainFrameWithoutBookings) {
    ArenaScreen& s = askedForPassword();
    const int link = upgradedConnection();
    ASSERT_TRUE(ui.clickButton("##pw", "##pwcancel", appDraw(), 0xFF10203Du, 0xFF070F1Du));
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
    EXPECT_FALSE(s.passwordDialogOpen);
    EXPECT_FALSE(s.entryPasswordRequired);
    // Cancelling closes the link without a leave message and without any booking for an exit, as
    // the arena was never really entered.
    EXPECT_EQ(s.socket.state.load(), ArenaSocket::Idle);
    ASSERT_TRUE(linkEnded(link));
    EXPECT_TRUE(arena_test::sentOfType(connection(link), "leave").empty());
    for (const char* action : {"mark_arena_exit_intent", "finish_arena_session", "save_protection", "arena_switch_bundle"})
        EXPECT_TRUE(web.bookings(action).empty()) << action;
}

TEST_F(ArenaEntryPassword, RightPasswordLoadsTheLevelAgainWhateverTheLock) {
    ArenaScreen& s = askedForPassword();
    // Entering the own arena is no switch: a running lock does not refuse it.
    s.switchLockUntil = clock.now + 20.0;
    // Counted before the password is sent, so that the check below shows exactly one further load
    // whatever number came before.
    const std::size_t levels = web.requestsTo(standin::kLevelPath).size();
    // Takes the scripted demand back, so that the second load gets the level. With the script
    // still in place the arena would only ask for the password again.
    web.arena->clearPath(standin::kLevelPath);
    ui.type("vesta", appDraw());
    ui.pressKey(ImGuiKey_Enter, appDraw());
    ASSERT_TRUE(appFramesUntil([&] { return !s.passwordDialogOpen; }));
    EXPECT_FALSE(s.entryPasswordRequired);
    EXPECT_STREQ(s.passwordInput, "");
    ASSERT_TRUE(appFramesUntil([&] { return s.levelLoaded && s.joined; }));
    EXPECT_EQ(web.requestsTo(standin::kLevelPath).size(), levels + 1);
    EXPECT_EQ(web.requestsTo(standin::kLevelPath).back().query, "league=7");
    EXPECT_EQ(web.requestsTo(standin::kPasswordVerifyPath).at(0).body, "arena_id=7&password=vesta");
    EXPECT_FALSE(s.switching);
    // The lock still ends where the test put it, 20 s ahead; a switch would have set it to 25 s.
    EXPECT_DOUBLE_EQ(s.switchLockUntil, clock.now + 20.0);
    EXPECT_TRUE(web.bookings("arena_switch_bundle").empty());
}

}  // namespace
