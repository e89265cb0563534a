// Request slots and the reply envelope every page reads.
#include "frontend/Requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using nlohmann::json;

TEST(RequestSlot, ReadyOnlyWhenTheReplyIsThere) {
    RequestSlot slot;
    EXPECT_FALSE(isFutureReady(slot));

    std::promise<HttpResponse> reply;
    slot = reply.get_future();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(isFutureReady(slot));  // still running: answered at once, not waited for
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));  // a wait would never end

    HttpResponse done;
    done.status = 200;
    reply.set_value(done);
    EXPECT_TRUE(isFutureReady(slot));
    EXPECT_EQ(slot->get().status, 200);
    // A taken future is no longer valid: the slot does not report it again.
    EXPECT_FALSE(isFutureReady(slot));
}

TEST(UnwrapJsonReply, AnObjectUnderJsonStandsForTheReply) {
    struct Case {
        const char* reply;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"json":{"ok":true,"n":1},"ok":false})", R"({"n":1,"ok":true})"},
        {R"({"json":5,"ok":true})", R"({"json":5,"ok":true})"},
        {R"({"json":[1,2]})", R"({"json":[1,2]})"},
        {R"({"json":null})", R"({"json":null})"},
        {R"({"ok":true})", R"({"ok":true})"},
        {R"([{"json":{"a":1}}])", R"([{"json":{"a":1}}])"},
        {R"("json")", R"("json")"},
        {R"({"json":{}})", R"({})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(unwrapJsonReply(json::parse(c.reply)), json::parse(c.expected));
    }
}

}  // namespace
