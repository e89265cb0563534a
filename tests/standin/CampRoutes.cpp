#include "tests/standin/CampRoutes.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace standin {

namespace {

const char* const kIndexPath = "/public/index.php";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The first value of name among the "&"-separated pairs; "" when none.
std::string field(const std::string& pairs, const std::string& name) {
    std::size_t start = 0;
    while (start <= pairs.size()) {
        std::size_t end = pairs.find('&', start);
        if (end == std::string::npos) end = pairs.size();
        const std::string pair = pairs.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos && decode(pair.substr(0, eq)) == name) return decode(pair.substr(eq + 1));
        start = end + 1;
    }
    return "";
}

Reply redirect(const std::string& location) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/html";
    reply.body = "<html><body>Weiter: <a href=\"" + location + "\">hier</a></body></html>";
    reply.headers.emplace("Location", location);
    return reply;
}

}  // namespace

Reply campJson(bool ok, const std::string& message) {
    Reply reply;
    reply.body = nlohmann::json{{"ok", ok}, {"message", message}}.dump();
    return reply;
}

Reply campJsonWithoutMessage(bool ok) {
    Reply reply;
    reply.body = nlohmann::json{{"ok", ok}}.dump();
    return reply;
}

Reply campRedirectBack() { return redirect("index.php?page=lager"); }

Reply campRedirectToLogin() { return redirect("index.php?page=login"); }

Reply campHtmlPage(int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<!DOCTYPE html><html><head><title>Lagerstätte</title></head><body><h1>Lagerstätte</h1></body></html>";
    return reply;
}

void CampDesk::answer(const std::string& action, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[action] = std::move(reply);
}

Reply CampDesk::replyFor(const std::string& action) const {
    std::lock_guard lock(mutex_);
    const auto it = replies_.find(action);
    return it == replies_.end() ? campRedirectBack() : it->second;
}

std::shared_ptr<CampDesk> addCampRoutes(Server& server) {
    auto desk = std::make_shared<CampDesk>();
    auto before = server.routed("POST", kIndexPath);
    server.route("POST", kIndexPath, [desk, before, &server](const Request& request) {
        if (field(request.query, "page") != "lager") return before ? before(request) : server.fixtureReply(request);
        return desk->replyFor(field(request.body, "action"));
    });
    return desk;
}

}  // namespace standin
