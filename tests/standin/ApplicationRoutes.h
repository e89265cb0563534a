#pragma once
// The stand-in's volunteer applications (chat moderator, promoter):
//   GET  /public/api/client/page.php?page=lager&client_chatmod=1
//        -> {"json": {"username", "user_id", "csrf"}}; one csrf per PHPSESSID
//   GET  /public/api/chatmod_apply_captcha.php
//        -> a PNG with five letters, or (after useSvgCaptcha) SVG text with
//           four letters in three text elements; one answer per PHPSESSID
//   POST /public/api/client/page.php?page=lager&client_snapshot=1 with chatmod_apply
//        -> {"ok", "message"}: csrf, captcha, empty honeypot, known role and a
//           message are checked in that order; every check uses up the captcha
// Other requests to page.php go on to the fixture tree. The account is the
// login stand-in's "marcus" (4711).

#include <memory>
#include <string>

namespace standin {

class Server;

class ApplicationBackEnd {
public:
    virtual ~ApplicationBackEnd() = default;
    // From now on captchas come as SVG text (true) or as PNG images (false).
    virtual void useSvgCaptcha(bool svg) = 0;
    // The answer of the session's current captcha; empty when none is open.
    virtual std::string captchaAnswer(const std::string& session) const = 0;
    // The csrf value handed to the session; empty before its first data request.
    virtual std::string csrf(const std::string& session) const = 0;
};

std::shared_ptr<ApplicationBackEnd> addApplicationRoutes(Server& server);

}  // namespace standin
