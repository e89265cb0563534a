#pragma once
// The stand-in's catacombs, with a memory per PHPSESSID. Every session is
// "marcus" (user 4711), owner of "[EIS] Die Eisernen" (6 members, 2
// applications, 12 history lines, 5 wall messages of which 2 are his, a
// treasury with gold, level 4 at 350/1000 SP), password "geheim", 2FA code
// "123456", three players to search for ("Marcus Aurel", "Ilva", "Aurora").
//   GET  /public/api/client/page.php?page=katakomben&client_snapshot=1
//        [&view=battles][&search_letter=X][&search_name=N]
//        -> the snapshot; with view=battles 10 sessions (one of 20 rows with a
//           death row holding sp, one with sp_label, one without money fields,
//           one without bonus_pct); a search that finds a player shows his profile
//   POST the same address with "action", the action's fields, client_snapshot
//        and _csrf -> the new snapshot with "message" and "success"; a wrong
//        csrf gives {"ok":false,"message"}
//   POST /public/api/clan_level.php {"action":"donate","sp":N} -> SP into the level
//   GET  /public/api/clan_reinforce.php?action=list -> the cards (donatable with
//        and without materials, locked with a message, at max level, one with
//        an empty key) and 12 history entries
//   POST /public/api/clan_reinforce.php {"action":"donate",...} -> gold and SP
//        into the card, the list with a message
// Other page.php requests go on to the route before, or to the fixture tree.
// Fixtures only: the values are canned, never game rules.

#include "tests/standin/StandIn.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace standin {

extern const char* const kCatacombsPath;      // client/page.php (with page=katakomben)
extern const char* const kClanLevelPath;      // clan_level.php
extern const char* const kClanReinforcePath;  // clan_reinforce.php

class CatacombsDesk {
public:
    // The next request of this kind is refused with the message: a form action
    // by its name, "clan_level" for the SP donation, "reinforce" for a reinforcement donation.
    void refuseNext(const std::string& kind, const std::string& message);
    std::optional<std::string> takeRefusal(const std::string& kind);
    // Page replies (snapshots and action replies) come wrapped in a member "json".
    void wrapJson(bool on);
    bool wrapped() const;
    // Every reply of the three endpoints is an HTML page with this status; nullopt ends it.
    void notJson(std::optional<int> status);
    std::optional<int> notJsonStatus() const;
    // Form POSTs are answered with 302 to the snapshot address.
    void redirectForms(bool on);
    bool redirectsForms() const;
    // Every reply waits this long first.
    void delay(std::chrono::milliseconds wait);
    std::chrono::milliseconds delayed() const;
    // While stopped, replies wait until released (or the server stops).
    void stop(bool stopped);
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> refusals_;
    bool wrap_ = false;
    std::optional<int> notJson_;
    bool redirect_ = false;
    std::chrono::milliseconds delay_{0};
    bool stopped_ = false;
};

std::shared_ptr<CatacombsDesk> addCatacombsRoutes(Server& server);

}  // namespace standin
