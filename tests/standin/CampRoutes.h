#pragma once
// The stand-in's camp actions:
//   POST /public/index.php?page=lager with form fields, "action" among them
//        -> what the test chose for that action (CampDesk::answer), else a 302
//           back to the camp, as the site answers a form it took
// Other requests to index.php go on to the route that was there before, or to
// the fixture tree. The camp's data and extras (arena_client_lager.php,
// client/lager_extra.php) are fixture files.

#include "tests/standin/StandIn.h"

#include <map>
#include <memory>
#include <mutex>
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
    // The chosen answer, or the redirect back to the camp.
    Reply replyFor(const std::string& action) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
};

std::shared_ptr<CampDesk> addCampRoutes(Server& server);

}  // namespace standin
