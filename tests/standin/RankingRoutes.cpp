/*
 * Builds a ranking reply from the query and a set of switches, and lays its handler over whatever
 * the path was routed to before. The handler parses the query, passes other pages on, and has
 * Ranking::answer make the JSON while holding the mutex that guards the switches. When the back
 * end is held at that point, heldBack wraps the finished reply in a stream that waits for release,
 * so the content stays that of the request's moment.
 */
#include "tests/standin/RankingRoutes.h"

#include "tests/standin/FormFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

const char* const kRankingPath = "/public/api/client/page.php";

namespace {

using nlohmann::json;


// The leading integer, or the fallback.
long long leadingNumber(const std::string& text, long long fallback) {
    // std::stoll stops at the first character that is no digit, so "51abc" gives 51. It throws on
    // empty or non-numeric text and on values out of range for long long; these end in the
    // fallback.
    try {
        return std::stoll(text);
    } catch (...) {
        return fallback;
    }
}

const char* const kGladNames[] = {"Hoplit", "Murmillo", "Retiarius", "Thraex"};

// The canned name of a place; a few read like real names, so searches find them.
std::string placeName(const std::string& type, int rank) {
    if (type == "clan") return "Clan " + std::to_string(rank);
    if (rank == 77) return "Mära xl";
    if (rank == 78) return "Mära Y";
    return "Gladiator " + std::to_string(rank);
}

class Ranking final : public RankingBackEnd {
public:
    void setCaptions(bool present) override { set(captions_, present); }
    void setTypes(bool present) override { set(types_, present); }
    void setEnvelope(bool wrapped) override { set(envelope_, wrapped); }
    void setStep(std::optional<int> step) override {
        std::lock_guard lock(mutex_);
        step_ = step;
    }
    void setRowCount(std::optional<int> rows) override {
        std::lock_guard lock(mutex_);
        rowCount_ = rows;
    }
    void replaceReply(std::optional<Reply> reply) override {
        std::lock_guard lock(mutex_);
        replacement_ = std::move(reply);
    }
    void hold(bool held) override { set(held_, held); }
    void setRedirect(bool redirect) override { set(redirect_, redirect); }
    void setError(const std::string& error) override {
        std::lock_guard lock(mutex_);
        error_ = error;
    }
    void setPlayer(const std::string& session, const std::string& name) override {
        std::lock_guard lock(mutex_);
        players_[session] = name;
    }

    // Takes the mutex itself, so answer() must not call it: std::mutex cannot be locked twice by
    // one thread.
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

    Reply answer(const Request& request, const std::map<std::string, std::string>& fields) const {
        std::lock_guard lock(mutex_);
        // A replacement wins over the redirect, and the redirect over the ranking.
        if (replacement_) return *replacement_;
        if (redirect_) {
            Reply reply{302, "", "text/html", {{"Location", "/public/index.php?page=login"}}, {}, -1};
            return reply;
        }
        const auto field = [&](const char* key) {
            const auto it = fields.find(key);
            return it == fields.end() ? std::string() : it->second;
        };
        const std::string type = field("type").empty() ? std::string("bester") : field("type");
        // A missing, unreadable, zero or negative start counts as 1.
        const long long start = std::max(1LL, leadingNumber(field("start"), 1));
        const int step = step_.value_or(50);
        // The row count overrides how many rows go out but not the "step" member: rows 60 with
        // step 50 sends up to 60 rows and says 50.
        const int places = rowCount_.value_or(step);
        const std::string player = field("player");
        // Types out of range are clamped, 9 to 4 and -1 to 0, where 0 turns the filter off.
        const int gladType = type == "clan" ? 0 : static_cast<int>(std::clamp(leadingNumber(field("glad_type"), 0), 0LL, 4LL));
        const auto me = players_.find(request.session);
        const std::string myName = me == players_.end() ? std::string("Marcus") : me->second;

        json rows = json::array();
        long long matched = 0;
        // A count of zero or less still lets one row through.
        for (int rank = 1; rank <= kRankingPlaces && static_cast<long long>(rows.size()) < std::max(places, 1); ++rank) {
            // The session's player takes rank 42 before the filters run, so a search can find that
            // name.
            const std::string name = rank == 42 && type != "clan" ? myName : placeName(type, rank);
            if (!player.empty() && name.find(player) == std::string::npos) continue;
            // Types go round with the rank: 42 % 4 + 1 is 3, so glad_type 3 keeps rank 42.
            if (gladType > 0 && rank % 4 + 1 != gladType) continue;
            // start counts the rows left after both filters, not ranks. With glad_type 3 the
            // matches are ranks 2, 6, 10 and so on, and start=2 begins at rank 6.
            if (++matched < start) continue;
            json row{{"rank", rank}, {"name", name}};
            // Falls by 10 a place: rank 1 has 5000, sent as text, and rank 2 has 4990, sent as a
            // number.
            const int value = (kRankingPlaces + 1 - rank) * 10;
            if (rank % 2 == 0) row["value"] = value;
            else row["value"] = std::to_string(value) + " Punkte";
            if (name == myName && type != "clan") row["me"] = true;
            rows.push_back(std::move(row));
        }

        json body{{"ok", true}, {"type", type}, {"start", start}, {"glad_type", gladType}, {"player", player}, {"rows", rows}};
        if (step_) body["step"] = *step_;
        json glad = json::array();
        for (int i = 0; i < 4; ++i) glad.push_back({{"id", i + 1}, {"name", kGladNames[i]}});
        body["glad_types"] = glad;
        if (captions_) {
            body["statistics"] = "Wertung";
            body["show_from"] = "Ab Platz";
            body["update"] = "Neu laden";
            body["search_ph"] = "Spielername";
            body["glad_ph"] = "Alle Typen";
            body["header"] = type == "clan" ? "Clanwertung" : "Spielerwertung";
            body["title"] = type == "clan" ? "Die besten Clans" : "Die Besten";
        }
        if (types_)
            body["types"] = json::array({{{"id", "bester"}, {"label", "Beste Spieler"}},
                                         {{"id", "clan"}, {"label", "Bester Clan"}},
                                         {{"id", "kills"}, {"label", "Getötete Gegner"}}});
        if (!error_.empty()) body["error"] = error_;
        Reply reply;
        reply.body = (envelope_ ? json{{"json", body}} : body).dump();
        return reply;
    }

private:
    void set(bool& flag, bool value) {
        std::lock_guard lock(mutex_);
        flag = value;
    }

    mutable std::mutex mutex_;
    bool captions_ = true;
    bool types_ = true;
    bool envelope_ = false;
    bool held_ = false;
    bool redirect_ = false;
    std::string error_;
    std::optional<int> step_ = 50;
    std::optional<int> rowCount_;
    std::optional<Reply> replacement_;
    std::map<std::string, std::string> players_;
};

// The reply goes out once the back end lets it (or not at all when the server stops).
Reply heldBack(Reply reply, std::shared_ptr<Ranking> ranking) {
    std::string body = std::move(reply.body);
    // The length is taken before the lambda moves the body away; afterwards size() could not be
    // relied on.
    reply.streamLength = static_cast<std::int64_t>(body.size());
    reply.stream = [ranking, body = std::move(body)](ReplyStream& out) {
        // Polls every 10 ms; when pause reports a stopping server, nothing is written.
        while (ranking->held())
            if (!out.pause(std::chrono::milliseconds(10))) return;
        out.write(body);
    };
    return reply;
}

}  // namespace

std::shared_ptr<RankingBackEnd> addRankingRoutes(Server& server) {
    auto ranking = std::make_shared<Ranking>();
    // Has to be read before route() replaces the entry, or the handler would hand other pages to
    // itself.
    auto before = server.routed("GET", kRankingPath);
    server.route("GET", kRankingPath, [ranking, before, &server](const Request& request) {
        const std::map<std::string, std::string> fields = formMap(request.query);
        const auto page = fields.find("page");
        if (page == fields.end() || (page->second != "rank" && page->second != "rangliste"))
            return before ? before(request) : server.fixtureReply(request);
        Reply reply = ranking->answer(request, fields);
        return ranking->held() ? heldBack(std::move(reply), ranking) : reply;
    });
    return ranking;
}

}  // namespace standin
