// Any bytes as the back end's replies to the login screen (the login, the
// support form's captcha and its result page) and to the main frame's
// applications dialog (the applicant's data, the captcha, the submission),
// through the screens' own reply handling, one headless frame after each.
//
// Selector: l login screen, a applications dialog. Replies (FuzzReplies.h):
//
//   login screen:  l login, c support captcha, s support result
//   applications:  d applicant data, c captcha, s submission; x a click at "x y"
//
// The login screen takes no clicks: its language buttons save the choice
// under the working folder.
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "pages/league/BankPage.h"
#include "pages/league/LeaguePage.h"
#include "pages/profile/ArenaEditorPage.h"
#include "pages/profile/CatacombsPage.h"
#include "pages/profile/RankingPage.h"
#include "tests/fuzz/FuzzReplies.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_replies::Reply;

void runLogin(App& app, const std::vector<Reply>& replies) {
    LoginScreen screen(app);
    const auto draw = [&] { screen.draw(0.1f); };
    for (const Reply& reply : replies) {
        switch (fuzz_replies::pick(reply.kind, "lcs")) {
        case 0:
            if (!screen.loginRequest) {
                std::strcpy(screen.username, "marcus");
                std::strcpy(screen.password, "geheim");
                screen.submitLogin();
            }
            fuzz_replies::answer(screen.loginRequest, reply);
            break;
        case 1:
            if (!screen.captchaRequest) screen.openSupport();
            fuzz_replies::answer(screen.captchaRequest, reply);
            break;
        default:
            if (!screen.supportRequest) {
                if (!screen.supportOpen) screen.openSupport();
                screen.supportType = 2;
                std::strcpy(screen.supportUser, "marcus");
                std::strcpy(screen.supportEmail, "marcus@example.org");
                std::strcpy(screen.supportReason, "Passwort vergessen");
                std::strcpy(screen.supportCode, "ABCD");
                screen.submitSupport();
            }
            fuzz_replies::answer(screen.supportRequest, reply);
            break;
        }
        fuzz_replies::frame(draw);
        for (RequestSlot* slot : {&screen.loginRequest, &screen.captchaRequest, &screen.supportRequest})
            fuzz_replies::hold(*slot);
    }
}

void runApplications(App& app, const std::vector<Reply>& replies) {
    MainFrame frame(app);
    frame.openApplications();
    const auto draw = [&] { frame.draw(0.1f); };
    // The dialog's requests, and those of the pages and the logout a click may start.
    const auto holdAll = [&] {
        for (RequestSlot* slot :
             {&frame.applicationDataRequest, &frame.captchaRequest, &frame.applicationSubmitRequest, &frame.skinRequest,
              &frame.campPage->dataRequest, &frame.campPage->extraRequest, &frame.campPage->actionRequest,
              &frame.campPage->upgradeRequest, &frame.campPage->repairRequest, &frame.marketPage->pending,
              &frame.leaguePage->request, &frame.bankPage->pending, &frame.catacombsPage->pageRequest,
              &frame.catacombsPage->reinforceRequest, &frame.rankingPage->pageRequest, &frame.arenaEditorPage->request,
              &app.logoutReply})
            fuzz_replies::hold(*slot);
    };
    for (const Reply& reply : replies) {
        switch (fuzz_replies::pick(reply.kind, "dcsx")) {
        case 0:
            if (!frame.applicationDataRequest) frame.openApplications();
            fuzz_replies::answer(frame.applicationDataRequest, reply);
            break;
        case 1:
            if (!frame.captchaRequest) frame.requestApplicationCaptcha();
            fuzz_replies::answer(frame.captchaRequest, reply);
            break;
        case 2:
            // Nothing the submission set up is read when its answer comes.
            frame.applicationSubmitRequest = fuzz_replies::readyReply(reply);
            break;
        default:
            fuzz_replies::click(reply.body, draw, holdAll);
            break;
        }
        fuzz_replies::frame(draw);
        holdAll();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    App& app = fuzz_replies::freshApp();
    const std::vector<Reply> replies =
        fuzz_replies::splitReplies(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (fuzz_replies::pick(static_cast<char>(data[0]), "la") == 0)
        runLogin(app, replies);
    else
        runApplications(app, replies);
    fuzz_replies::finishInput();
    return 0;
}
