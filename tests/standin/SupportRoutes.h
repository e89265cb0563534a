#pragma once
// The stand-in's support contact form of the login page:
//   GET  /public/api/landing_support_captcha.php  -> a new 118x40 SVG captcha of five
//        letters (text elements over a few shapes); its code is kept per session
//   POST /public/index.php?page=login&lang=..      -> judges the form fields against
//        the session's captcha, keeps the outcome and redirects to the result page
//   GET  /public/index.php?page=login&lang=..&support=1 -> an HTML page with the
//        outcome as <p class="lc-support-ok"> or <p class="lc-support-error">, once
// Texts are the site's German ones.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace standin {

class Server;

// What the support routes remember, for tests to look into.
class SupportDesk {
public:
    // The code of the captcha last shown to the session, "" when none.
    std::string captchaCode(const std::string& session) const;
    // The text of the outcome notice the session's result page shows next, "" when none.
    std::string pendingNotice(const std::string& session) const;

    // Used by the routes.
    void setCaptcha(const std::string& session, const std::string& code);
    void setNotice(const std::string& session, const std::string& html);
    std::string takeNotice(const std::string& session);
    void clearCaptcha(const std::string& session);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> captchas_;
    std::map<std::string, std::string> notices_;
};

// The routes share the returned desk.
std::shared_ptr<SupportDesk> addSupportRoutes(Server& server);

// The confirmation and the error texts the result page can show, as they stand in its HTML.
extern const char* const kSupportOkHtml;
extern const char* const kSupportWrongCodeHtml;
extern const char* const kSupportNoTypeHtml;
extern const char* const kSupportBadEmailHtml;
extern const char* const kSupportRejectedHtml;

}  // namespace standin
