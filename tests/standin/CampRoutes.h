#pragma once
// The stand-in's camp:
//   POST /public/index.php?page=lager with form fields, "action" among them
//        -> what the test chose for that action (CampDesk::answer), else
//           upgrade_item: {"ok","message","gold","silver","level"}, the level
//             being upgrade_target_level, or the item's level plus
//             upgrade_amount (at most 250); the session remembers it
//           repair_weapon, repair_armor, buy_speer, buy_alloy, buy_ability,
//             train_char: {"ok":true,"message":...} naming what was asked
//           anything else: a 302 back to the camp, as the site answers a form it took
//   POST /public/api/arena_client_lager.php {"action":"switch_char","char_id":N}
//        -> ok for an owned gladiator of the session's camp, which the session
//           then keeps as its active one; a refusal otherwise
//   GET  /public/api/arena_client_lager.php
//        -> the fixture of the session's gladiator (arena_client_lager.php@char=N.json,
//           the plain fixture while none was chosen or it has no file of its own),
//           with the levels the session's upgrades reached
// Other requests to index.php go on to the route that was there before, or to
// the fixture tree. The extras (client/lager_extra.php) are a fixture file.
// CampDesk::hold keeps an action's replies back until it is released, for
// tests of what the page does while a request is in flight.

#include "tests/standin/StandIn.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace standin {

// The answers a test can choose for an action.
Reply campJson(bool ok, const std::string& message);
Reply campJsonWithoutMessage(bool ok);
Reply campRedirectBack();       // 302 to index.php?page=lager
Reply campRedirectToLogin();    // 302 to index.php?page=login: the session is gone
Reply campHtmlPage(int status = 200);

class CampDesk {
public:
    // From now on the action is answered with reply.
    void answer(const std::string& action, Reply reply);
    // The chosen answer, if the test chose one.
    std::optional<Reply> chosenReply(const std::string& action) const;
    // The chosen answer, or the redirect back to the camp.
    Reply replyFor(const std::string& action) const;

    // While held, replies to the action ("switch_char" included) wait; they go
    // out once it is released, or never when the server stops first.
    void hold(const std::string& action, bool held);
    bool held(const std::string& action) const;

    // What a session chose: its active gladiator (0: the fixture's own) and the
    // levels its upgrades reached, by inventory id.
    int32_t activeGladiator(const std::string& session) const;
    void setActiveGladiator(const std::string& session, int32_t id);
    std::map<int64_t, int32_t> upgradedLevels(const std::string& session) const;
    void setUpgradedLevel(const std::string& session, int64_t inventoryId, int32_t level);

private:
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::set<std::string> held_;
    std::map<std::string, int32_t> active_;
    std::map<std::string, std::map<int64_t, int32_t>> levels_;
};

std::shared_ptr<CampDesk> addCampRoutes(Server& server);

}  // namespace standin
