#pragma once
// The stand-in's league and mercenary endpoints:
//   GET  /public/api/client/liga.php?view=<gladiator|clan|missions|turnier>
//        -> the fixture file liga.php@view=<view>.json (another view: the 404 page)
//   GET  /public/api/client/soeldner.php
//        -> the session's mercenary panel: the send-out form, a running contract
//           after "start", a finished one once it has run out, the form again
//           after "claim" or "cancel"
//   POST /public/api/client/soeldner.php with merc_action start, cancel, claim
//        or train_upgrade -> {"ok", "message"}; what the panel cannot do is
//        refused with ok false and a message
// A contract runs one stand-in minute per hour of its duration: its countdown
// falls by a game minute each real second, so a player sees it end.
// Switches for tests: a delayed reply is Server::delay on the paths above, a
// refused port is Server::stop (or a port nobody listens on), and any reply
// can be replaced per method (a body that is no JSON, any status).
// Fixtures only: the values are canned, never game rules.

#include "tests/standin/StandIn.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

enum class MercPanel { Form, Running, Finished };

class LeagueBackEnd {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    virtual ~LeagueBackEnd() = default;
    // From now on requests of this method ("GET" or "POST") to both endpoints get
    // this reply instead; nullopt ends that.
    virtual void replaceReplies(const std::string& method, std::optional<Reply> reply) = 0;
    // The decoded fields of every mercenary POST so far, in the order sent.
    virtual std::vector<Fields> posts() const = 0;
    // What the session's panel shows next.
    virtual MercPanel panel(const std::string& session) const = 0;
    // Lets the session's running contract end now.
    virtual void finishContract(const std::string& session) = 0;
};

std::shared_ptr<LeagueBackEnd> addLeagueRoutes(Server& server);

// The paths, for Server::delay and the request log.
extern const char* const kLigaPath;
extern const char* const kSoeldnerPath;

}  // namespace standin
