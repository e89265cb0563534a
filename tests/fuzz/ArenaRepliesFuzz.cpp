// Any bytes as the back end's HTTP replies on the road into an arena and in it:
// the loading screen's loader data, level, entry grant and join token, and the
// arena screen's level, its booking queue (head-up display data, entry
// bookings, kills, crates, coins, items, alloys, the vendor, the skill, death,
// leaving, the arena list and the switch) and its other requests, through the
// screens' own reply handling, one headless frame after each reply.
//
// Selector: l loading screen, a arena screen. Replies (FuzzReplies.h):
//
//   loading screen: d loader data, v level, g entry grant, t join token
//   arena screen:   r as the first reply: the loader data the loading screen
//                   handed over, which the arena reads the player's profile
//                   from; v level (when one is out), q the oldest booking of
//                   the queue, w weapon switch, p password check (when one is
//                   out), c the camp page read after a refused death booking
//                   (when one is out)
//
// and what is no reply: x a click at "x y"; t (arena) a pause of the body's
// seconds; m (arena) server messages, one per line, taken as the link hands
// them over (they make the screen book kills, crates and coins); a (arena) a
// player's act, the body's first word: belt N, weapon N, skill, spear, alloy
// TYPE, vendor N, list, switch N, password N TEXT, leave, death, users.
// The arena's link stays down all along: the fuzzer is its server.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/ArenaSocket.h"
#include "arena/core/LoaderScreen.h"
#include "tests/fuzz/FuzzReplies.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_replies::Reply;
using nlohmann::json;

constexpr float kFrame = 0.1f;

// The screens' clocks, moved by the frames only.
double clockNow = 1000.0;

void advance(float dt) { clockNow += dt; }

void runLoader(App& app, const std::vector<Reply>& replies) {
    LoaderScreen screen(app, 5);
    const auto draw = [&] { screen.draw(kFrame); };
    const auto holdAll = [&] {
        for (RequestSlot* slot : {&screen.loaderRequest, &screen.levelRequest, &screen.grantRequest, &screen.tokenRequest})
            fuzz_replies::hold(*slot);
    };
    const auto step = [&](float dt) {
        fuzz_replies::frame(draw, dt);
        advance(dt);
        holdAll();
    };
    for (const Reply& reply : replies) {
        switch (fuzz_replies::pick(reply.kind, "dvgtx")) {
        case 0:
            fuzz_replies::answer(screen.loaderRequest, reply);
            break;
        case 1:
            fuzz_replies::answer(screen.levelRequest, reply);
            break;
        case 2:
            if (!screen.grantRequest) screen.refreshEntryGrant();
            fuzz_replies::answer(screen.grantRequest, reply);
            break;
        case 3:
            // The token is asked for once the grant has come back, whatever it says.
            if (!screen.tokenRequest) {
                if (!screen.grantRequest) screen.refreshEntryGrant();
                fuzz_replies::answer(screen.grantRequest, Reply{'g', 200, "{}"});
                step(kFrame);
            }
            fuzz_replies::answer(screen.tokenRequest, reply);
            break;
        default:
            fuzz_replies::click(reply.body, draw, holdAll);
            break;
        }
        step(kFrame);
    }
}

int32_t numberAfter(std::istringstream& words) {
    long long n = 0;
    words >> n;
    return static_cast<int32_t>(std::clamp<long long>(n, -1000, 1000));
}

void act(ArenaScreen& screen, const std::string& body) {
    std::istringstream words(body);
    std::string verb;
    words >> verb;
    if (verb == "belt") {
        screen.useBeltItem(numberAfter(words));
    } else if (verb == "weapon") {
        screen.switchWeapon(numberAfter(words));
    } else if (verb == "skill") {
        screen.activateSpecialSkill();
    } else if (verb == "spear") {
        screen.launchSpear();
    } else if (verb == "alloy") {
        std::string type;
        words >> type;
        screen.useAlloy(type, false);
    } else if (verb == "vendor") {
        const int32_t n = numberAfter(words);
        if (!screen.vendorOffers.empty())
            screen.vendorBuy(screen.vendorOffers[static_cast<std::size_t>(std::abs(n)) % screen.vendorOffers.size()]);
    } else if (verb == "list") {
        screen.arenaListOpen = true;
        screen.loadArenaList();
    } else if (verb == "switch" || verb == "password") {
        const int32_t n = numberAfter(words);
        std::string password;
        words >> password;
        if (!screen.arenaList.empty())
            screen.requestSwitch(screen.arenaList[static_cast<std::size_t>(std::abs(n)) % screen.arenaList.size()],
                                 verb == "password" && password.empty() ? std::string("geheim") : password);
    } else if (verb == "leave") {
        screen.requestLeave();
    } else if (verb == "death") {
        screen.world.localHp = 0.0;
        screen.beginDeathBook();
    } else if (verb == "users") {
        screen.openUsersWindow();
    }
}

// What the link's poll hands the screen, one text per line.
void deliver(ArenaScreen& screen, App& app, std::string_view texts) {
    while (!texts.empty()) {
        const std::size_t end = texts.find('\n');
        const json message = ArenaSocket::parseMessage(texts.substr(0, end));
        texts = end == std::string_view::npos ? std::string_view() : texts.substr(end + 1);
        if (!message.is_object()) continue;
        screen.world.applyMessage(message, app.session.user_id);
        screen.applyControlMessage(message);
    }
}

void runArena(App& app, std::vector<Reply> replies) {
    // What the loading screen handed over: the arena reads the player's profile from it.
    if (!replies.empty() && replies.front().kind == 'r') {
        app.session.loaderReply = std::move(replies.front().body);
        replies.erase(replies.begin());
    }
    ArenaScreen screen(app);
    // No reconnection: the messages come from the input, not from a link.
    screen.reconnectAt = std::numeric_limits<double>::max();
    const auto draw = [&] { screen.draw(kFrame); };
    const auto holdAll = [&] {
        for (RequestSlot* slot : {&screen.levelRequest, &screen.switchRequest, &screen.passwordCheck, &screen.deathLockRead})
            fuzz_replies::hold(*slot);
        for (PendingRequest& request : screen.requests)
            if (request.started) fuzz_replies::hold(request.future);
    };
    const auto step = [&](float dt) {
        fuzz_replies::frame(draw, dt);
        advance(dt);
        holdAll();
    };
    for (const Reply& reply : replies) {
        float dt = kFrame;
        switch (fuzz_replies::pick(reply.kind, "vqwpcxtma")) {
        case 0:
            fuzz_replies::answer(screen.levelRequest, reply);
            break;
        case 1:
            if (!screen.requests.empty()) {
                PendingRequest& oldest = screen.requests.front();
                oldest.started = true;
                oldest.future = fuzz_replies::readyReply(reply);
            }
            break;
        case 2:
            if (!screen.switchRequest) screen.switchWeapon(2);
            fuzz_replies::answer(screen.switchRequest, reply);
            break;
        case 3:
            fuzz_replies::answer(screen.passwordCheck, reply);
            break;
        case 4:
            fuzz_replies::answer(screen.deathLockRead, reply);
            break;
        case 5:
            fuzz_replies::click(reply.body, draw, holdAll);
            break;
        case 6:
            dt = fuzz_replies::pauseSeconds(reply.body);
            break;
        case 7:
            deliver(screen, app, reply.body);
            break;
        default:
            act(screen, reply.body);
            break;
        }
        step(dt);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    App& app = fuzz_replies::freshApp();
    static const bool clocksSet = [] {
        setArenaClock([] { return clockNow; });
        setEpochClock([] { return static_cast<int64_t>(clockNow * 1000.0) + 1'700'000'000'000; });
        LoaderScreen::setClocks([] { return clockNow; }, [] { return static_cast<int64_t>(clockNow) + 1'700'000'000; });
        return true;
    }();
    (void)clocksSet;
    clockNow = 1000.0;
    const std::vector<Reply> replies =
        fuzz_replies::splitReplies(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (fuzz_replies::pick(static_cast<char>(data[0]), "la") == 0)
        runLoader(app, replies);
    else
        runArena(app, replies);
    // A screen the replies made the App build goes with this input.
    app.pendingArena.reset();
    fuzz_replies::finishInput();
    return 0;
}
