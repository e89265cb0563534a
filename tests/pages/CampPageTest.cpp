// The camp page's loading and the header values its replies carry: every
// reply, however malformed, ends as a status text or defaults, never a crash.
#include "pages/camp/CampPage.h"

#include "app/App.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>

namespace {

// Reached only if no status text ever comes; the loop ends as soon as there is one.
constexpr auto kGiveUpAfter = std::chrono::seconds(30);

// One reply as the server sends it, and the status text the page must show for it.
struct DataCase {
    const char* name;
    int status;
    const char* body;
    const char* contentType;
    const char* error;  // the page's status text afterwards
};

class CampPageReplyTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(CampPageReplyTest, AFailedCampReplyBecomesAStatusTextAndIsNotRetried) {
    const DataCase& c = GetParam();
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    // Both addresses give the same reply, so the extras fail along with the camp data and the
    // jackpot has to stay at its default of 0.
    backEnd.route("GET", "/public/api/arena_client_lager.php", standin::Reply{c.status, c.body, c.contentType, {}});
    backEnd.route("GET", "/public/api/client/lager_extra.php", standin::Reply{c.status, c.body, c.contentType, {}});
    Http::init();
    {
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        App app(config);
        // Values from before the load; a failed reply that still touched the header would change
        // them.
        app.session.username = "marcus";
        app.session.silver = 5.0;
        CampPage camp(app, [] {}, [](const std::string&) {});
        const auto start = std::chrono::steady_clock::now();
        // Nothing calls load() here: the page starts its first request by itself, and the repeated
        // update() calls take in the reply.
        while (camp.errorText().empty() && std::chrono::steady_clock::now() - start < kGiveUpAfter) {
            camp.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(camp.errorText(), c.error);
        EXPECT_FALSE(camp.dataLoaded());
        EXPECT_FALSE(app.session.headerLoaded);
        EXPECT_EQ(app.session.username, "marcus");
        EXPECT_DOUBLE_EQ(app.session.silver, 5.0);
        EXPECT_DOUBLE_EQ(camp.extraData().jackpot, 0.0);

        // Some 40 milliseconds of further updates give a page that retried the chance to send a
        // second request, which the count below would show.
        for (int i = 0; i < 20; ++i) {
            camp.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        size_t lagerRequests = 0;
        for (const standin::Request& r : backEnd.requests()) lagerRequests += r.path == "/public/api/arena_client_lager.php";
        EXPECT_EQ(lagerRequests, 1u) << "a failed load waits for the next navigation";

        // An explicit load starts over and clears the text.
        camp.load();
        // Checked before any further update(), so the new request's own failure cannot have put a
        // text back yet.
        EXPECT_TRUE(camp.errorText().empty());
    }
    Http::shutdown();
}

// A body that is not JSON gives the text with the HTTP code, even when the code is 200. Valid JSON
// without a boolean ok of true gives the server's message if that is a string, and otherwise the
// plain text without a code. That is why "ok":"true" and a bare array fail in the same way.
INSTANTIATE_TEST_SUITE_P(
    Replies, CampPageReplyTest,
    ::testing::Values(
        DataCase{"ServerError", 500, "<html><body>Internal Server Error</body></html>", "text/html",
                 "Lagerstätte nicht ladbar (HTTP 500)"},
        DataCase{"HtmlPage", 200, "<!DOCTYPE html><html></html>", "text/html", "Lagerstätte nicht ladbar (HTTP 200)"},
        DataCase{"Empty", 200, "", "application/json", "Lagerstätte nicht ladbar (HTTP 200)"},
        DataCase{"NotOk", 200, R"({"ok":false,"message":"Nicht eingeloggt"})", "application/json", "Nicht eingeloggt"},
        DataCase{"NotOkNoMessage", 200, R"({"ok":false,"message":{"de":"x"}})", "application/json", "Lagerstätte nicht ladbar."},
        DataCase{"OkAsText", 200, R"({"ok":"true","frame":{"rank":3}})", "application/json", "Lagerstätte nicht ladbar."},
        DataCase{"Array", 200, "[1,2]", "application/json", "Lagerstätte nicht ladbar."},
        DataCase{"Text", 200, "\"ok\"", "application/json", "Lagerstätte nicht ladbar."},
        DataCase{"Null", 200, "null", "application/json", "Lagerstätte nicht ladbar."}),
    [](const ::testing::TestParamInfo<DataCase>& param) { return std::string(param.param.name); });

// No server is needed, as the replies go straight into the parser.
TEST(CampPageTest, WrongTypesInTheFrameGiveDefaults) {
    App app(ClientConfig{});
    app.session.username = "marcus";
    app.session.character_name = "Versus";
    CampPage camp(app, [] {}, [](const std::string&) {});
    // Numbers in strings are read ("12.5" gives 12.5, "2" gives 2), and 1e20 is cut to the largest
    // 32-bit integer. A wrong type keeps the old user and character names, but gives 0 for rank
    // and gold and an empty clan tag.
    camp.parseData(nlohmann::json::parse(R"({"ok":true,"char_level":1e20,"training_tier":"2","character_name":[1],
        "frame":{"username":{"n":5},"rank":"x","silver":"12.5","gold":[1],"is_admin":"1","clan_tag":{},
                 "footer_registered":null,"footer_online":"7"}})"));
    // A reference, so the checks after the second parse see the session as it is by then.
    const SessionState& s = app.session;
    EXPECT_TRUE(camp.dataLoaded());
    EXPECT_TRUE(s.headerLoaded);
    EXPECT_EQ(s.username, "marcus");
    EXPECT_EQ(s.rank, 0);
    EXPECT_DOUBLE_EQ(s.silver, 12.5);
    EXPECT_DOUBLE_EQ(s.gold, 0.0);
    EXPECT_TRUE(s.is_admin);
    EXPECT_EQ(s.clan_tag, "");
    EXPECT_EQ(s.character_name, "Versus");
    EXPECT_EQ(s.level, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s.training_tier, 2);
    EXPECT_EQ(camp.data().footer_registered, 0);
    EXPECT_EQ(camp.data().footer_online, 7);

    // A reply without a frame object keeps the header values and zeroes the counters.
    app.session.rank = 4;
    // Rank 4 and the admin flag survive, while footer_online falls from 7 back to 0.
    camp.parseData(nlohmann::json::parse(R"({"ok":true,"frame":[1,2]})"));
    EXPECT_EQ(s.rank, 4);
    EXPECT_TRUE(s.is_admin);
    EXPECT_EQ(camp.data().footer_online, 0);
    EXPECT_EQ(s.character_id, 0);
}

TEST(CampPageTest, ExtrasReplaceAWholeRecordOnlyWhenOk) {
    App app(ClientConfig{});
    CampPage camp(app, [] {}, [](const std::string&) {});
    camp.parseExtraData(nlohmann::json::parse(R"({"ok":true,"jackpot":"12.25","unread_messages":3})"));
    EXPECT_DOUBLE_EQ(camp.extraData().jackpot, 12.25);
    EXPECT_EQ(camp.extraData().unread_messages, 3);
    // Only a boolean true counts as ok: a missing one, the string "true" and the number 1 all
    // leave the 12.25 from the first reply standing.
    for (const char* kept : {R"({"ok":false,"jackpot":1})", "[]", "null", R"({"jackpot":1})", R"({"ok":"true","jackpot":1})",
                             R"({"ok":1,"jackpot":1})"}) {
        SCOPED_TRACE(kept);
        camp.parseExtraData(nlohmann::json::parse(kept));
        EXPECT_DOUBLE_EQ(camp.extraData().jackpot, 12.25);
    }
    // With ok true the record is replaced even by unusable values: the jackpot becomes 0 instead
    // of staying at 12.25, and a hugely negative message count becomes 0 as well.
    camp.parseExtraData(nlohmann::json::parse(R"({"ok":true,"jackpot":{},"unread_messages":-1e30})"));
    EXPECT_DOUBLE_EQ(camp.extraData().jackpot, 0.0);
    EXPECT_EQ(camp.extraData().unread_messages, 0);
}

}  // namespace
