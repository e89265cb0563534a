/*
 * Serves a captcha picture and a login page whose contact form is answered by redirect. Fetching
 * the picture stores its code under the session, a POST is judged against that code and leaves a
 * notice under the same session, and the GET that follows the redirect takes the notice out and
 * shows it. Both maps live in one desk, which the route handlers and the caller share, so a test
 * can read the code before it posts. A POST from a session that never fetched a picture fails on
 * the code.
 */
#include "tests/standin/SupportRoutes.h"

#include "tests/standin/FormFields.h"
#include "tests/standin/StandIn.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace standin {

// These texts go into the page without escaping, so they must already be HTML, hence the &amp;.
const char* const kSupportOkHtml = "Danke! Deine Nachricht ist bei uns angekommen &amp; wird bearbeitet.";
const char* const kSupportWrongCodeHtml = "Der Sicherheitscode ist falsch. Bitte versuche es erneut.";
const char* const kSupportNoTypeHtml = "Bitte wähle die Art deiner Anfrage.";
const char* const kSupportBadEmailHtml = "Bitte gib eine gültige E-Mail-Adresse an.";
const char* const kSupportRejectedHtml = "Die Anfrage wurde abgelehnt.";

// Returns a copy made under the lock, so the caller holds nothing that a later request could
// change. The code stays stored and can be compared again.
std::string SupportDesk::captchaCode(const std::string& session) const {
    std::lock_guard lock(mutex_);
    auto it = captchas_.find(session);
    return it == captchas_.end() ? std::string() : it->second;
}

std::string SupportDesk::pendingNotice(const std::string& session) const {
    std::lock_guard lock(mutex_);
    auto it = notices_.find(session);
    return it == notices_.end() ? std::string() : it->second;
}

// Overwrites an earlier code, so only the newest picture of a session can be answered.
void SupportDesk::setCaptcha(const std::string& session, const std::string& code) {
    std::lock_guard lock(mutex_);
    captchas_[session] = code;
}

void SupportDesk::setNotice(const std::string& session, const std::string& html) {
    std::lock_guard lock(mutex_);
    notices_[session] = html;
}

// Finds and erases under one lock, so two simultaneous page loads can't both get the same notice.
std::string SupportDesk::takeNotice(const std::string& session) {
    std::lock_guard lock(mutex_);
    auto it = notices_.find(session);
    if (it == notices_.end()) return {};
    std::string html = std::move(it->second);
    notices_.erase(it);
    return html;
}

void SupportDesk::clearCaptcha(const std::string& session) {
    std::lock_guard lock(mutex_);
    captchas_.erase(session);
}

namespace {

// One generator for the process, seeded once. It has no lock of its own, so it must be reached
// through randomInt.
std::mt19937& engine() {
    static std::mt19937 random{std::random_device{}()};
    return random;
}

// Both ends are included: randomInt(0, 30) can return 0 and 30. The lock is needed because drawing
// a number changes the shared engine.
int randomInt(int lo, int hi) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<int>(lo, hi)(engine());
}

// Each channel must be within 0 to 255 to fill exactly two digits; 26, 0, 255 gives #1a00ff, which
// with the terminator fills the 8 bytes.
std::string hexColour(int r, int g, int b) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return text;
}

// Letters that cannot be mistaken for one another in a script face.
constexpr const char* kAlphabet = "ABCDEFGHJKLMNPRSTUVWXYZ23456789";

Reply captcha(SupportDesk& desk, const Request& request) {
    std::string code;
    // The alphabet has 31 characters, so 30 is the last valid index; change both together.
    for (int i = 0; i < 5; ++i) code.push_back(kAlphabet[randomInt(0, 30)]);
    desk.setCaptcha(request.session, code);

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"118\" height=\"40\" viewBox=\"0 0 118 40\">";
    svg += "<rect x=\"0\" y=\"0\" width=\"118\" height=\"40\" fill=\"#f3ead6\"/>";
    // SVG paints in document order, so these lines and the circles below lie under the letters.
    for (int i = 0; i < 4; ++i)
        svg += "<line x1=\"" + std::to_string(randomInt(0, 30)) + "\" y1=\"" + std::to_string(randomInt(0, 40)) +
               "\" x2=\"" + std::to_string(randomInt(88, 118)) + "\" y2=\"" + std::to_string(randomInt(0, 40)) +
               "\" stroke=\"" + hexColour(randomInt(150, 210), randomInt(140, 200), randomInt(120, 190)) +
               "\" stroke-width=\"1\"/>";
    for (int i = 0; i < 3; ++i)
        svg += "<circle cx=\"" + std::to_string(randomInt(5, 113)) + "\" cy=\"" + std::to_string(randomInt(5, 35)) +
               "\" r=\"" + std::to_string(randomInt(2, 6)) + "\" fill=\"" +
               hexColour(randomInt(200, 235), randomInt(190, 225), randomInt(160, 200)) + "\"/>";
    for (int i = 0; i < 5; ++i) {
        // Letters sit 21 apart with a small jitter: the first starts at 7 to 10, the last at 91 to
        // 94, inside the width of 118.
        const int x = 8 + 21 * i + randomInt(-1, 2);
        const int y = 28 + randomInt(-2, 2);
        // The rotation is centred on the letter's own x and y, so it tilts in place instead of
        // swinging around the picture's corner.
        svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" font-size=\"" +
               std::to_string(randomInt(20, 24)) + "\" transform=\"rotate(" + std::to_string(randomInt(-14, 14)) + " " +
               std::to_string(x) + " " + std::to_string(y) + ")\" fill=\"" +
               hexColour(randomInt(20, 70), randomInt(30, 80), randomInt(110, 170)) + "\">" + code[static_cast<std::size_t>(i)] +
               "</text>";
    }
    svg += "</svg>";

    Reply reply;
    reply.body = std::move(svg);
    reply.contentType = "image/svg+xml";
    // Each fetch replaces the stored code, so a cached picture would show letters that no longer
    // match.
    reply.headers.emplace("Cache-Control", "no-store");
    return reply;
}


// A missing field and an empty one look the same to callers.
std::string field(const std::map<std::string, std::string>& fields, const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// The cast to unsigned char matters: std::toupper is undefined for negative values, which bytes
// above 127 can be where char is signed.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

Reply htmlPage(const std::string& content, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=UTF-8";
    reply.body = "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Velmora Ordel</title></head>\n"
                 "<body><div class=\"lc-page\">\n" +
                 content + "\n</div></body></html>\n";
    return reply;
}

// The site checks a contact message the way the real one does: honeypot, captcha, type, address.
std::pair<bool, std::string> judge(SupportDesk& desk, const std::string& session,
                                   const std::map<std::string, std::string>& fields) {
    // The first failing check decides the text, so a wrong code hides a missing type.
    if (!field(fields, "hp_support_check").empty()) return {false, kSupportRejectedHtml};
    const std::string expected = desk.captchaCode(session);
    // Only the input is uppercased, as the alphabet has no small letters: k7m2p passes for K7M2P.
    // The empty test keeps a blank answer from matching when no captcha is stored.
    if (expected.empty() || upper(field(fields, "support_code")) != expected) return {false, kSupportWrongCodeHtml};
    static const char* const types[] = {"account", "payment", "bug", "player", "other"};
    const std::string type = field(fields, "support_type");
    bool knownType = false;
    // Compares contents exactly, so "Bug" or an empty type is unknown.
    for (const char* t : types) knownType = knownType || type == t;
    if (!knownType) return {false, kSupportNoTypeHtml};
    if (field(fields, "support_email").find('@') == std::string::npos) return {false, kSupportBadEmailHtml};
    return {true, kSupportOkHtml};
}

Reply loginPage(const Server& server, SupportDesk& desk, const Request& request) {
    const auto query = formMap(request.query);
    // The other pages under this path come from the fixture tree.
    if (field(query, "page") != "login") return server.fixtureReply(request);
    const std::string lang = field(query, "lang").empty() ? "de" : field(query, "lang");
    if (request.method == "POST") {
        const auto fields = formMap(request.body);
        // Returns before judging, so neither the captcha nor a waiting notice changes.
        if (field(fields, "landing_support") != "1")
            return htmlPage("<p>Unbekannte Anfrage.</p>", 400);
        const auto [ok, text] = judge(desk, request.session, fields);
        // Stored before the redirect is returned, because the next GET looks for it.
        desk.setNotice(request.session,
                       std::string("<p class=\"lc-support-") + (ok ? "ok" : "error") + "\">" + text + "</p>");
        // An accepted code can't be used twice; after a failure it stays valid, so the visitor can
        // correct the form with the same picture.
        if (ok) desk.clearCaptcha(request.session);
        Reply reply = htmlPage("<p>Weiterleitung...</p>", 302);
        reply.headers.emplace("Location", "index.php?page=login&lang=" + lang + "&support=1");
        return reply;
    }
    std::string content = "<h1>Velmora Ordel</h1>\n<form class=\"lc-login\"><input name=\"username\"></form>";
    if (field(query, "support") == "1") {
        // Shown once, as a flash message.
        const std::string notice = desk.takeNotice(request.session);
        // The div appears even when the notice was already taken, so a reload shows it empty.
        content += "\n<div class=\"lc-support\">" + notice + "</div>";
    }
    return htmlPage(content);
}

}  // namespace

std::shared_ptr<SupportDesk> addSupportRoutes(Server& server) {
    auto desk = std::make_shared<SupportDesk>();
    server.route("GET", "/public/api/landing_support_captcha.php",
                 std::function<Reply(const Request&)>([desk](const Request& r) { return captcha(*desk, r); }));
    // The handler holds the server by reference, so the server must outlive it, while its copy of
    // the pointer keeps the desk alive even if the caller drops the returned one.
    const std::function<Reply(const Request&)> page = [&server, desk](const Request& r) {
        return loginPage(server, *desk, r);
    };
    server.route("GET", "/public/index.php", page);
    server.route("POST", "/public/index.php", page);
    return desk;
}

}  // namespace standin
