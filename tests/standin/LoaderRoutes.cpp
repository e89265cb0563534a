/*
 * Registers two handlers on a server, one for the loader data and one for an arena join token. The
 * first takes the server's own fixture reply and rewrites its arena id when the query asks for a
 * valid league. The second builds its answer from the posted JSON and a counter.
 */
#include "tests/standin/LoaderRoutes.h"

#include "tests/standin/StandIn.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <string>

namespace standin {

namespace {

using nlohmann::json;

Reply jsonReply(const json& body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return reply;
}

// The value of name in a query, "" when absent.
std::string queryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    // The bound is inclusive, so an empty query still gets one pass. After the last pair, start
    // becomes size + 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// A positive arena id, or 0.
long leagueOf(const std::string& query) {
    const std::string text = queryValue(query, "league");
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "7" gives 7, while "7x", "-3", "" and an overflowing value
    // give 0.
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

}  // namespace

void addLoaderRoutes(Server& server) {
    server.route("GET", "/public/api/client/loader.php", [&server](const Request& request) {
        Request plain = request;
        // The fixture is looked up without its query, so every league shares one file.
        plain.query.clear();
        Reply reply = server.fixtureReply(plain);
        const long league = leagueOf(request.query);
        if (reply.status != 200 || league == 0) return reply;
        json body = json::parse(reply.body, nullptr, false);
        if (!body.is_object()) return reply;
        body["arena_id"] = league;
        return jsonReply(body);
    });

    server.route("POST", "/public/api/arena_ws_join_token.php", [](const Request& request) {
        // One count for the whole process, so tokens differ even between servers: wsj-arena-2-1,
        // then wsj-arena-2-2.
        static std::atomic<int> issued{0};
        const json body = json::parse(request.body, nullptr, false);
        const auto id = body.is_object() ? body.find("arena_id") : body.end();
        if (!body.is_object() || id == body.end() || !id->is_number_integer())
            return jsonReply({{"ok", false}, {"message", "Arena fehlt."}}, 400);
        const std::string token = "wsj-arena-" + std::to_string(id->get<long long>()) + "-" + std::to_string(++issued);
        return jsonReply({{"ok", true}, {"ws_join_token", token}});
    });
}

}  // namespace standin
