/*
 * Answers the login request from two fixed accounts. The login function checks step by step: a
 * JSON object, both fields present, matching credentials, then the second factor for the one
 * account that has it. Only a request that passes them all reaches the account data. No state is
 * kept between requests, so the second factor needs the name and password sent again.
 */
#include "tests/standin/LoginRoutes.h"

#include "tests/standin/StandIn.h"

#include <nlohmann/json.hpp>

#include <string>

namespace standin {

namespace {

Reply jsonReply(const nlohmann::json& body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

nlohmann::json account(const std::string& name) {
    if (name == "marcus")
        return {{"ok", true},           {"user_id", 4711},     {"username", "marcus"},
                {"character_id", 90210}, {"character_name", "Marcus Ferox"}, {"player_name", "Marcus"},
                {"level", 12},          {"training_tier", 3},  {"clan_id", 17},
                {"arena_id", 2},        {"ws_join_token", "wsj-marcus-1"}};
    // Reached for each name but the first; login lets just the two known names through to here.
    return {{"ok", true},        {"user_id", 4712},    {"username", "twofa"},   {"character_id", 90211},
            {"character_name", "Tessa"}, {"level", 3}, {"training_tier", 1}, {"clan_id", 0},
            {"arena_id", 1},     {"ws_join_token", "wsj-twofa-1"}};
}

Reply login(const Request& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return jsonReply({{"ok", false}, {"message", "Ungültige Anfrage."}}, 400);
    // A missing field and one that is no string both become "", so they end in the same refusal as
    // an empty input.
    const auto text = [&](const char* key) {
        auto it = body.find(key);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string user = text("username");
    const std::string pass = text("password");
    // Refusals from here on keep status 200 and speak through ok false; only a body that is no
    // JSON object gets 400.
    if (user.empty() || pass.empty())
        return jsonReply({{"ok", false}, {"message", "Benutzername und Passwort erforderlich."}});
    if ((user != "marcus" && user != "twofa") || pass != "gladius")
        return jsonReply({{"ok", false}, {"message", "Benutzername oder Passwort ist falsch."}});
    if (user == "twofa") {
        // The code travels as text, exactly as typed.
        const auto code = body.find("totp_code");
        // A missing code asks for one, while a wrong code gets its own message. A code sent as a
        // JSON number counts as wrong.
        if (code == body.end())
            return jsonReply({{"ok", false},
                              {"two_factor_required", true},
                              {"message", "Bitte gib den Code aus deiner Authenticator-App ein."}});
        if (!code->is_string() || code->get<std::string>() != "123456")
            return jsonReply({{"ok", false}, {"two_factor_required", true}, {"message", "Der Zwei-Faktor-Code ist falsch."}});
    }
    return jsonReply(account(user));
}

}  // namespace

void addLoginRoutes(Server& server) {
    server.route("POST", "/public/api/arena_client_login.php", std::function<Reply(const Request&)>(login));
}

}  // namespace standin
