#include "tests/standin/StandIn.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <webp/decode.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

// The port is read here, so the server must already be started. The 60 s read timeout leaves
// plenty of room for replies the tests slow down on purpose.
httplib::Client clientFor(const standin::Server& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(5s);
    client.set_read_timeout(60s);
    return client;
}

// A status of 0 means no usable reply: the connection or the send failed, the header end never
// came, or the status line did not parse.
struct RawReply {
    int status = 0;
    std::string head;
    std::string body;
};

// Sends the request line byte for byte, so no client library can tidy the path first.
RawReply rawGet(int port, const std::string& target) {
    RawReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    // Connection: close asks the server to hang up after one reply. The receive loop below relies
    // on that, since it reads until the end of the stream and does not look at Content-Length.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // A short send counts as a failure; the requests here are far too small to need a resend loop.
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return reply;
    }
    std::string all;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The first blank line ends the headers, and the 4 skipped characters are its two CRLF pairs.
    // The body stays as it came over the wire, with no transfer decoding.
    const auto split = all.find("\r\n\r\n");
    if (split == std::string::npos) return reply;
    reply.head = all.substr(0, split);
    reply.body = all.substr(split + 4);
    // When the text does not match, sscanf leaves status at its initial 0.
    std::sscanf(reply.head.c_str(), "HTTP/1.1 %d", &reply.status);
    return reply;
}

// Group 1 captures the id, 32 lower-case hex digits. The pattern is anchored at both ends, so an
// additional or reordered cookie attribute fails the match.
const std::regex kSessionCookie("^PHPSESSID=([0-9a-f]{32}); path=/; HttpOnly$");

// Gives each test its own folder tree and running server. The server's root is the site folder,
// not the temp folder itself, which leaves room for a file outside the root.
class StandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("site/public/data.json", R"({"a":1})");
        dir.write("site/public/assets/pic.webp", "RIFFwebp");
        // The hex escape ends at P because P is no hex digit; a letter from A to F there would be
        // swallowed into the escape.
        dir.write("site/public/assets/pic.png", "\x89PNG");
        dir.write("site/public/assets/pic.jpg", "\xff\xd8jpeg");
        dir.write("site/public/assets/icon.svg", "<svg/>");
        dir.write("site/public/assets/theme.mp3", "ID3");
        dir.write("site/public/assets/blob.bin", "blob");
        dir.write("site/public/assets/UPPER.PNG", "upper");
        dir.write("site/public/api/arena_client_login.php.json", R"({"ok":true,"user":"x"})");
        // This plain file is the fallback for index.php queries that have no file of their own;
        // the two files below are picked only by their exact query text.
        dir.write("site/public/index.php.json", R"({"page":"default"})");
        dir.write("site/public/index.php@page=logout.json", R"({"ok":true})");
        dir.write("site/public/index.php@page=login&lang=de&support=1.json", R"({"page":"support"})");
        // Lies one level above the served root, so the path tests can tell by its text whether
        // something outside the root got out.
        dir.write("secret.json", "top secret");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // server that is not listening.
        ASSERT_TRUE(server.start());
    }

    // Must stay declared before the server: members are built in order, and the server's
    // initializer already calls dir.file. Destruction runs the other way, so the server has
    // stopped before dir goes.
    TempDir dir;
    standin::Server server{dir.file("site")};
};

// Covers the mapping from URL to file as well as the types: upper-case extensions, escaped
// characters, the folder URL and the choice between query fixtures.
TEST_F(StandInTest, FixtureFilesAnswerWithTheirContentType) {
    struct Case {
        const char* target;
        const char* body;
        const char* type;
    };
    // Query example: page=logout has its own @ file and gets {"ok":true}, while page=lager has
    // none and falls back to index.php.json. The bare /public/ is answered like index.php, and %2E
    // is decoded to a dot before the lookup.
    const Case cases[] = {
        {"/public/data.json", R"({"a":1})", "application/json"},
        {"/public/assets/pic.webp", "RIFFwebp", "image/webp"},
        {"/public/assets/pic.png", "\x89PNG", "image/png"},
        {"/public/assets/pic.jpg", "\xff\xd8jpeg", "image/jpeg"},
        {"/public/assets/icon.svg", "<svg/>", "image/svg+xml"},
        {"/public/assets/theme.mp3", "ID3", "audio/mpeg"},
        {"/public/assets/blob.bin", "blob", "application/octet-stream"},
        {"/public/assets/UPPER.PNG", "upper", "image/png"},
        // .php paths answer from <path>.json, or <path>@<query>.json when that exists.
        {"/public/api/arena_client_login.php", R"({"ok":true,"user":"x"})", "application/json"},
        {"/public/index.php?page=logout", R"({"ok":true})", "application/json"},
        {"/public/index.php?page=login&lang=de&support=1", R"({"page":"support"})", "application/json"},
        {"/public/index.php?page=lager", R"({"page":"default"})", "application/json"},
        {"/public/index.php", R"({"page":"default"})", "application/json"},
        {"/public/", R"({"page":"default"})", "application/json"},
        {"/public/assets/pic%2Epng", "\x89PNG", "image/png"},
    };
    auto client = clientFor(server);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto res = client.Get(c.target);
        // The result is empty when no response arrived at all, so it has to be checked before it
        // is dereferenced.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    }
    // A .php form post is answered from the same fixture.
    auto post = client.Post("/public/api/arena_client_login.php", "user=x&pass=y", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_EQ(post->body, R"({"ok":true,"user":"x"})");
}

// The targets include an existing folder, with and without its slash: a folder is neither listed
// nor served, it counts as missing.
TEST_F(StandInTest, MissingFilesAnswer404WithAnHtmlPage) {
    auto client = clientFor(server);
    for (const char* target : {"/public/nothing.json", "/public/api/unknown.php", "/public/assets/", "/public/assets"}) {
        SCOPED_TRACE(target);
        auto res = client.Get(target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
        // rfind with position 0 is a prefix test. The type below is compared the same way, so a
        // charset suffix is allowed.
        EXPECT_EQ(res->body.rfind("<!DOCTYPE html>", 0), 0u) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u);
    }
}

// Refusal looks like a missing file, a plain 404, whichever way the path tries to leave the root.
TEST_F(StandInTest, PathsThatLeaveTheFixtureRootAreRefused) {
    // The link sits inside the root and its URL looks harmless; only where it points is outside.
    // It covers the case that checking the path text alone would not catch.
    std::filesystem::create_symlink(dir.file("secret.json"), dir.file("site/public/link.json"));
    // The same file reached the honest way is served, so the refusals below are about the path.
    ASSERT_EQ(rawGet(server.port(), "/public/data.json").status, 200);
    // The spellings cover plain and percent-encoded dots, encoded slashes, backslashes in both
    // forms, a doubled slash and a symlink. /public/./data.json names a file inside the root and
    // must still get 404, so dot segments are refused rather than resolved.
    for (const char* target : {
             "/../secret.json",
             "/public/../../secret.json",
             "/public/%2e%2e/%2e%2e/secret.json",
             "/public/..%2f..%2fsecret.json",
             "/public/%2E%2E%2F%2E%2E%2Fsecret.json",
             "/public/..\\..\\secret.json",
             "/public/%5c..%5c..%5csecret.json",
             "//secret.json",
             "/public/./data.json",
             "/public/link.json",
         }) {
        SCOPED_TRACE(target);
        // Goes out over the raw socket because an HTTP client may normalize or re-encode the path,
        // and the server would then see a different one.
        const auto reply = rawGet(server.port(), target);
        EXPECT_EQ(reply.status, 404) << reply.head;
        EXPECT_EQ(reply.body.find("top secret"), std::string::npos);
    }
    // A query is only part of a file name when it holds no slash; otherwise the plain fixture answers.
    EXPECT_EQ(rawGet(server.port(), "/public/index.php?x=../../secret").body, R"({"page":"default"})");
}

// httplib keeps no cookies between calls, so each request here carries exactly the Cookie header
// it is given, and the first one carries none.
TEST_F(StandInTest, NewSessionCookieIsSetOnceAndThenKept) {
    auto client = clientFor(server);
    auto first = client.Get("/public/data.json");
    ASSERT_TRUE(first);
    std::smatch match;
    const std::string cookie = first->get_header_value("Set-Cookie");
    ASSERT_TRUE(std::regex_match(cookie, match, kSessionCookie)) << cookie;
    const std::string id = match[1];
    EXPECT_EQ(server.sessions(), std::vector<std::string>{id});

    // The second header puts the session between two other cookies, so the id has to be found by
    // name and cut at the semicolon.
    for (const std::string& header : {"PHPSESSID=" + id, "lang=de; PHPSESSID=" + id + "; other=1"}) {
        SCOPED_TRACE(header);
        // Asks for a missing file on purpose: a 404 must not hand a known session a new cookie
        // either.
        auto again = client.Get("/public/nothing.json", {{"Cookie", header}});
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->has_header("Set-Cookie"));
        EXPECT_EQ(server.requests().back().sessionCookie, id);
    }
    // Still one: returning with a known id must not add a session.
    EXPECT_EQ(server.sessions().size(), 1u);

    // An id the server never handed out is replaced by a fresh one.
    auto stranger = client.Get("/public/data.json", {{"Cookie", "PHPSESSID=0123456789abcdef0123456789abcdef"}});
    ASSERT_TRUE(stranger);
    const std::string replaced = stranger->get_header_value("Set-Cookie");
    ASSERT_TRUE(std::regex_match(replaced, match, kSessionCookie)) << replaced;
    EXPECT_NE(match[1], id);
    EXPECT_EQ(server.sessions().size(), 2u);
}

// A refused request gets no cookie and creates no session; otherwise a client could simply retry
// with the id from its own 401.
TEST_F(StandInTest, RequireSessionAnswers401WithoutAKnownSession) {
    server.requireSession("/public/api/arena_client_login.php");
    auto client = clientFor(server);

    auto anonymous = client.Get("/public/api/arena_client_login.php");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    EXPECT_FALSE(anonymous->has_header("Set-Cookie"));
    // A well-formed id is not enough: it must be one this server handed out.
    auto forged = client.Get("/public/api/arena_client_login.php", {{"Cookie", "PHPSESSID=ffffffffffffffffffffffffffffffff"}});
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 401);
    EXPECT_TRUE(server.sessions().empty());

    // Paths that were not marked stay open, and visiting one is how the client obtains the id used
    // below.
    auto open = client.Get("/public/data.json");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, 200);
    ASSERT_EQ(server.sessions().size(), 1u);
    const std::string id = server.sessions().front();
    auto member = client.Get("/public/api/arena_client_login.php", {{"Cookie", "PHPSESSID=" + id}});
    ASSERT_TRUE(member);
    EXPECT_EQ(member->status, 200);
    EXPECT_EQ(member->body, R"({"ok":true,"user":"x"})");
}

TEST_F(StandInTest, RoutesWinOverFixtureFiles) {
    standin::Reply canned;
    canned.body = R"({"canned":true})";
    canned.headers.emplace("X-Extra", "yes");
    // route takes the Reply by value, so changing canned later has no effect until it is routed
    // again, as happens at the end of this test.
    server.route("GET", "/public/data.json", canned);

    standin::Reply redirect;
    redirect.status = 302;
    redirect.contentType = "text/html";
    redirect.headers.emplace("Location", "/public/index.php?page=login");
    // Routes match on the path without its query, so the request for index.php?page=logout below
    // gets this redirect and not its query fixture. httplib does not follow redirects by default,
    // which keeps the 302 visible.
    server.route("GET", "/public/index.php", redirect);

    // Echoes what the handler was given, so one string comparison checks method, query and body:
    // "POST v=2 name=Ann".
    server.route("POST", "/public/api/arena_client_login.php", [](const standin::Request& r) {
        standin::Reply reply;
        reply.status = 201;
        reply.contentType = "text/plain";
        reply.body = r.method + " " + r.query + " " + r.body;
        return reply;
    });

    auto client = clientFor(server);
    auto got = client.Get("/public/data.json");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, R"({"canned":true})");
    EXPECT_EQ(got->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(got->get_header_value("X-Extra"), "yes");

    auto moved = client.Get("/public/index.php?page=logout");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), "/public/index.php?page=login");

    auto computed = client.Post("/public/api/arena_client_login.php?v=2", "name=Ann", "application/x-www-form-urlencoded");
    ASSERT_TRUE(computed);
    EXPECT_EQ(computed->status, 201);
    EXPECT_EQ(computed->body, "POST v=2 name=Ann");
    EXPECT_EQ(computed->get_header_value("Content-Type"), "text/plain");

    // Routes are per method: a GET of the posted path still reads the fixture.
    auto fixture = client.Get("/public/api/arena_client_login.php");
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->body, R"({"ok":true,"user":"x"})");

    // A later route for the same method and path replaces the earlier one.
    canned.body = R"({"canned":2})";
    server.route("GET", "/public/data.json", canned);
    auto replaced = client.Get("/public/data.json");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->body, R"({"canned":2})");
}

// Only the lower bound is checked; an upper bound would fail on a busy machine.
TEST_F(StandInTest, DelayHoldsTheReplyBack) {
    server.delay("/public/data.json", 400ms);
    auto client = clientFor(server);
    const auto before = std::chrono::steady_clock::now();
    auto slow = client.Get("/public/data.json");
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
    EXPECT_GE(took, 400ms);
}

TEST_F(StandInTest, StopCutsAPendingDelayShort) {
    server.delay("/public/data.json", 60s);
    // The call blocks until the server lets go, so it needs its own thread. The port is captured
    // by value at creation because port() returns 0 after stop.
    std::thread caller([port = server.port()] { rawGet(port, "/public/data.json"); });
    // Waits until the request is recorded. Stopping earlier could hit a server with nothing
    // pending, and the test would prove nothing.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    // 20 s is far above a normal stop and far below the 60 s delay, so passing means the wait was
    // really cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
    caller.join();
    EXPECT_EQ(server.port(), 0);
}

TEST_F(StandInTest, ClearingADelayReleasesTheReplyItHolds) {
    server.delay("/public/data.json", 60s);
    // Lets the test look at progress while the thread runs. The reply itself is not atomic and is
    // read only after the join.
    std::atomic<bool> answered{false};
    RawReply reply;
    std::thread caller([&, port = server.port()] {
        reply = rawGet(port, "/public/data.json");
        answered = true;
    });
    const auto arrived = std::chrono::steady_clock::now() + 10s;
    while (server.requests().empty() && std::chrono::steady_clock::now() < arrived) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.requests().size(), 1u);  // not ASSERT: the caller thread is joined below
    std::this_thread::sleep_for(200ms);  // room for a reply that wrongly skipped the hold
    EXPECT_FALSE(answered);

    const auto before = std::chrono::steady_clock::now();
    // Zero clears the delay for later requests and must also wake the one already waiting; without
    // the wake-up the loop below would run into its 20 s limit.
    server.delay("/public/data.json", 0ms);
    const auto deadline = before + 20s;
    while (!answered && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
    caller.join();
    EXPECT_EQ(reply.status, 200);
}

TEST_F(StandInTest, EveryRequestIsRecorded) {
    auto client = clientFor(server);
    auto first = client.Get("/public/index.php?page=logout", {{"X-Vlm-Client", "ordel"}, {"Accept", "application/json"}});
    ASSERT_TRUE(first);
    const std::string id = server.sessions().at(0);
    // No fixture exists for this path, so the answer is a 404; the assertion only asks that a
    // response came. What matters is that unanswerable requests are recorded too.
    ASSERT_TRUE(client.Post("/public/client/page.php", {{"Cookie", "PHPSESSID=" + id}}, R"({"action":"buy"})", "application/json"));

    // The fields are name, content, file name and content type. The first item leaves the last two
    // empty, so its recorded part has neither a filename nor a Content-Type line.
    httplib::MultipartFormDataItems form = {{"message", "hello", "", ""}, {"file", "bytes", "a.txt", "text/plain"}};
    auto multipart = client.Post("/public/index.php?page=login&support=1", form);
    ASSERT_TRUE(multipart) << httplib::to_string(multipart.error());
    EXPECT_EQ(multipart->status, 200);

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/public/index.php");
    EXPECT_EQ(log[0].query, "page=logout");
    // Holds what the request carried, so it is empty here even though the reply to this request
    // handed out an id.
    EXPECT_EQ(log[0].sessionCookie, "");
    EXPECT_TRUE(log[0].body.empty());
    ASSERT_EQ(log[0].headers.count("x-vlm-client"), 1u);
    EXPECT_EQ(log[0].headers.find("x-vlm-client")->second, "ordel");
    // The map compares names case-sensitively, so this shows that the name was stored in lower
    // case and not in both forms.
    EXPECT_EQ(log[0].headers.count("X-Vlm-Client"), 0u);
    EXPECT_EQ(log[0].headers.find("accept")->second, "application/json");
    // Entries about the peer that an HTTP library may add are not headers the client sent, so they
    // must not show up in the record.
    EXPECT_EQ(log[0].headers.count("remote_addr"), 0u);
    EXPECT_EQ(log[0].headers.count("remote_port"), 0u);

    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].path, "/public/client/page.php");
    EXPECT_EQ(log[1].query, "");
    EXPECT_EQ(log[1].body, R"({"action":"buy"})");
    EXPECT_EQ(log[1].sessionCookie, id);
    EXPECT_EQ(log[1].headers.find("content-type")->second, "application/json");

    // Multipart bodies are recorded part by part in their wire form.
    EXPECT_EQ(log[2].query, "page=login&support=1");
    const std::string type = log[2].headers.find("content-type")->second;
    // The 9 is the length of "boundary=". The client picks a boundary per request, so the expected
    // body has to be built from the recorded one.
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    EXPECT_EQ(log[2].body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhello\r\n" +
                               "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n" +
                               "Content-Type: text/plain\r\n\r\nbytes\r\n--" + boundary + "--\r\n");

    server.clearRequests();
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(client.Get("/x"));
    EXPECT_EQ(server.requests().size(), 1u);
}

// 8 threads with 25 requests each make 200. No request carries a cookie, so each one must also
// create its own session, and a lost update in either list shows up as a smaller count.
TEST_F(StandInTest, ConcurrentClientsAreAllAnsweredAndRecorded) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            auto client = clientFor(server);
            for (int i = 0; i < 25; ++i) {
                // The added n makes each query unique (thread 3, request 7 sends n=307), so no
                // query fixture matches and the plain index.php answer is expected.
                auto res = client.Get("/public/index.php?page=logout&n=" + std::to_string(t * 100 + i));
                if (res && res->status == 200 && res->body == R"({"page":"default"})") ++ok;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ok.load(), 200);
    EXPECT_EQ(server.requests().size(), 200u);
    EXPECT_EQ(server.sessions().size(), 200u);
}

// Local addresses of the sockets listening on a port, from the kernel's table.
std::vector<std::string> listenersOn(int port) {
    // Reads both the IPv4 and the IPv6 table, so a listener on either family is found.
    std::vector<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // Drops the column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.rfind(':');
            // State 0A is LISTEN; other rows, such as finished connections on the same port, are
            // skipped.
            if (state != "0A" || colon == std::string::npos) continue;
            // The port is written in hex after the colon: 1F90 is 8080.
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) addresses.push_back(local.substr(0, colon));
        }
    }
    return addresses;
}

TEST_F(StandInTest, ListensOnLoopbackOnly) {
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(listenersOn(server.port()), std::vector<std::string>{"0100007F"});

    // A port in use must make start return false rather than be shared between two servers.
    standin::Server second(dir.file("site"));
    EXPECT_FALSE(second.start(server.port()));
}

// Uses the fixture tree the build produces instead of a temp folder, and judges the two button
// images by their decoded pixels, not by exact bytes.
TEST(StandInFixtures, BuiltTreeAnswersLogoutAndButtonPlates) {
    standin::Server server(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(server.start());
    auto client = clientFor(server);

    auto logout = client.Get("/public/index.php?page=logout");
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 200);
    EXPECT_EQ(logout->body, R"({"ok":true})");

    double meanLuma[2] = {0, 0};
    const char* names[2] = {"button-normal.webp", "button-hover.webp"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        auto res = client.Get(std::string("/public/assets/ordel-reference/") + names[i]);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/webp");
        int w = 0, h = 0;
        // The decoder allocates the buffer, four bytes per pixel, and fills in w and h. The caller
        // owns it and releases it with WebPFree.
        std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size(), &w, &h);
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 64);
        // Rows are packed without padding: in a 256 wide image, pixel (128, 32) starts at byte (32
        // * 256 + 128) * 4 = 33280.
        auto at = [&](int x, int y) { return rgba + (static_cast<std::size_t>(y) * w + x) * 4; };
        // Weighted brightness from 0 to 255; alpha is ignored, so transparent pixels count with
        // whatever colour they store.
        auto luma = [&](int x, int y) { return 0.3 * at(x, y)[0] + 0.59 * at(x, y)[1] + 0.11 * at(x, y)[2]; };
        // Warm plate: red over green over blue in the middle; rounded, transparent corners.
        const auto* mid = at(w / 2, h / 2);
        EXPECT_GT(mid[0], mid[1] + 20);
        EXPECT_GT(mid[1], mid[2] + 20);
        EXPECT_EQ(mid[3], 255);
        EXPECT_LT(at(0, 0)[3], 40);
        // The border is clearly darker than the plate, and the top is lighter than the bottom.
        EXPECT_LT(luma(w / 2, 0) + 60, luma(w / 2, h / 2));
        EXPECT_GT(luma(w / 2, 10), luma(w / 2, h - 10));
        double sum = 0;
        // Leaves out 8 pixels on each side so the border and the rounded corners do not affect the
        // mean. For 256 by 64 that is 240 * 48 = 11520 pixels, the same count the sum is divided
        // by.
        for (int y = 8; y < h - 8; ++y)
            for (int x = 8; x < w - 8; ++x) sum += luma(x, y);
        meanLuma[i] = sum / ((w - 16) * (h - 16));
        WebPFree(rgba);
    }
    EXPECT_GT(meanLuma[1], meanLuma[0] + 15) << "the hover plate is lighter";
}

// Runs the real executable and learns its port from the line it prints, since port 0 lets the
// system choose. Checks that could end the test early wait until the child has been stopped and
// reaped.
TEST(StandInProgram, StartsAnswersAndExitsCleanlyOnSigterm) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(VLM_STANDIN_PROGRAM, VLM_STANDIN_PROGRAM, "--port", "0", "--fixtures", VLM_STANDIN_FIXTURES,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The stream takes over the descriptor, so fclose below closes it too. The parent's copy of
    // the write end is already closed; otherwise fgets would hang instead of seeing end of file
    // when the child dies without printing.
    FILE* stream = ::fdopen(out[0], "r");
    char line[256] = {};
    // Blocks until the whole line is there. The program prints it only after it has started
    // listening, so no retry is needed before connecting.
    const bool gotLine = std::fgets(line, sizeof line, stream) != nullptr;
    std::fclose(stream);

    std::smatch match;
    const std::string text = line;
    const bool announced = std::regex_match(text, match, std::regex(R"(^Stand-in back end on http://127\.0\.0\.1:(\d+)/\n$)"));
    // Stays 0 when the line did not match, which skips the request but still lets the child be
    // stopped.
    int port = announced ? std::stoi(match[1]) : 0;
    if (port > 0) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5s);
        // No ASSERT before the child is stopped.
        auto res = client.Get("/public/index.php?page=logout");
        EXPECT_TRUE(res && res->status == 200 && res->body.find(R"({"ok":true})") != std::string::npos);
    }

    ::kill(pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // With WNOHANG, waitpid returns 0 while the child is still running, which makes it possible to
    // poll against a deadline.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Kill and reap before failing, so a hanging program does not outlive the test.
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "vlm_standin did not stop on SIGTERM";
    }
    ASSERT_TRUE(gotLine);
    EXPECT_TRUE(announced) << text;
    // True only for a normal exit. A child killed by SIGTERM itself would fail here, so this
    // proves that the program took the signal and returned from main.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
