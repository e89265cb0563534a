#pragma once
// The stand-in's ranking:
//   GET /public/api/client/page.php?page=rank&client_snapshot=1&lang=..&type=..&start=..
//       [&player=..][&glad_type=..]
//       -> {"ok", the query as applied, captions, "types", "glad_types", "rows"}
// 500 places per type (clan names for "clan"), windows of `step` places from
// `start`, a `player` filter on a part of the name and a `glad_type` filter
// (not in the clan ranking). The session's player (PHPSESSID) is marked "me".
// Values alternate between numbers and texts. Other page.php requests are
// handed on to what was routed before.
// Switches for tests: captions and "types" left out, more places than a window holds, the reply wrapped in a
// "json" envelope, a redirect to the login page, an "error" member, any reply in place of the ranking (refusals, no JSON, any
// status), replies held back until released, and a delay (Server::delay).
// Fixtures only: the values are canned, never game rules.

#include "tests/standin/StandIn.h"

#include <memory>
#include <optional>
#include <string>

namespace standin {

class RankingBackEnd {
public:
    virtual ~RankingBackEnd() = default;
    // Leaves the captions ("statistics", "title", ...) and the "types" list out, or puts them back.
    virtual void setCaptions(bool present) = 0;
    virtual void setTypes(bool present) = 0;
    // The reply goes out as {"json": reply}.
    virtual void setEnvelope(bool wrapped) = 0;
    // The places per window ("step" in the reply); nullopt leaves "step" out (50 places are sent).
    virtual void setStep(std::optional<int> step) = 0;
    // Every reply carries this many places whatever the step (60: more than the
    // page shows); nullopt sends a step's worth again.
    virtual void setRowCount(std::optional<int> rows) = 0;
    // From now on this reply instead of the ranking; nullopt ends that.
    virtual void replaceReply(std::optional<Reply> reply) = 0;
    // The session is gone: a 302 to the site's login page, as the site answers then.
    virtual void setRedirect(bool redirect) = 0;
    // The reply carries this "error" (empty: none) beside its places.
    virtual void setError(const std::string& error) = 0;
    // Held replies go out once released (never when the server stops first).
    virtual void hold(bool held) = 0;
    // The name the session plays as (default "Marcus").
    virtual void setPlayer(const std::string& session, const std::string& name) = 0;
};

std::shared_ptr<RankingBackEnd> addRankingRoutes(Server& server);

// The path, for Server::delay and the request log.
extern const char* const kRankingPath;
// How many places each type has.
inline constexpr int kRankingPlaces = 500;

}  // namespace standin
