// Http against the in-process stand-in back end on 127.0.0.1.
#include "services/Http.h"

#include "tests/standin/StandIn.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrickleServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::LogCapture;
using testing_support::TempDir;

// A listening socket on 127.0.0.1 that nobody answers: it shows whether a client connected.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ADD_FAILURE() << "no listening socket on 127.0.0.1";
            return;
        }
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    bool connected(int waitMs = 200) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, waitMs) > 0;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// gzip of `size` zero bytes: a few hundred kilobytes that decode to many megabytes.
std::string gzippedZeros(size_t size) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    std::string out;
    std::vector<unsigned char> chunk(1 << 16);
    size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const size_t take = std::min(left, zeros.size());
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = static_cast<uInt>(take);
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A port on 127.0.0.1 that was just free and has nobody listening.
int closedPort() {
    Listener l;
    const int port = l.port();
    l.close();
    return port;
}

std::string header(const standin::Request& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<none>") : it->second;
}

standin::Reply redirectTo(const std::string& location, std::string body = "moved") {
    standin::Reply r;
    r.status = 302;
    r.body = std::move(body);
    r.contentType = "text/plain";
    r.headers.emplace("Location", location);
    return r;
}

standin::Reply ok(std::string body, std::string contentType = "application/json") {
    standin::Reply r;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

int countHttpWarnings(const LogCapture& log) {
    const auto lines = log.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("WARN  HTTP ", 0) == 0; }));
}

// Each test starts with a fresh cookie store: Http is brought up and down around it.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        Http::init();
        ASSERT_TRUE(server.start());
        base = server.baseUrl();
    }
    void TearDown() override {
        Http::shutdown();
        server.stop();
    }
    std::vector<standin::Request> requestsTo(const std::string& path) const {
        std::vector<standin::Request> out;
        for (auto& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    TempDir fixtures;
    standin::Server server{fixtures.path().string()};
    std::string base;
};

TEST(HttpUrlEncode, EncodesEveryByteButUnreserved) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a b&c/ä", "a%20b%26c%2F%C3%A4"},
        {"-._~", "-._~"},
        {"AZaz09", "AZaz09"},
        {"+=?#%", "%2B%3D%3F%23%25"},
        {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Http::urlEncode(c.in), c.out) << c.in;
}

TEST(HttpUninitialised, SendsNothingBeforeInit) {
    Listener listener;
    LogCapture log;
    const HttpResponse r = Http::get("http://127.0.0.1:" + std::to_string(listener.port()) + "/x");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(listener.connected());
    EXPECT_EQ(countHttpWarnings(log), 1);
    EXPECT_EQ(Http::sessionId(), "");
}

TEST_F(HttpTest, IdentityHeadersAndDecodedBody) {
    static const char packed[] =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x48\x4c\xce\x4e\x4d\x51\xb2\x52\xaa\x4c\x2d\xd6\x51\x48"
        "\x49\x4d\xce\x4f\x01\x72\x6b\x01\x1a\xf5\x27\x0f\x19\x00\x00\x00";
    standin::Reply gz = ok(std::string(packed, sizeof packed - 1), "application/octet-stream");
    gz.headers.emplace("Content-Encoding", "gzip");
    server.route("GET", "/packed", gz);

    const HttpResponse r = Http::get(base + "/packed");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body, R"({"packed":"yes, decoded"})");
    EXPECT_EQ(r.contentType, "application/octet-stream");

    const auto seen = requestsTo("/packed");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(header(seen[0], "accept"), "application/json");
    EXPECT_EQ(header(seen[0], "x-vlm-client"), "desktop");
    EXPECT_EQ(header(seen[0], "user-agent"), "VelmoraOrdelClient/0.1");
    EXPECT_NE(header(seen[0], "accept-encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(header(seen[0], "content-type"), "<none>");
}

TEST_F(HttpTest, BodiesArriveByteExactWithTheirContentType) {
    server.route("POST", "/echo", ok("{}"));
    const std::string form = "application/x-www-form-urlencoded";
    const std::string json = "application/json";
    const std::string withZero("{\"a\":\"\0b\"}", 10);
    struct Case {
        const char* name;
        std::function<HttpResponse()> send;
        std::string contentType, body;
    };
    const Case cases[] = {
        {"ordered form", [&] { return Http::postForm(base + "/echo", {{"user", "x y"}, {"pass", "p&q"}}); }, form,
         "user=x%20y&pass=p%26q"},
        {"empty form", [&] { return Http::postForm(base + "/echo", {}); }, form, ""},
        {"async form", [&] { return Http::postFormAsync(base + "/echo", {{"a b", "ä"}, {"c", ""}}).get(); }, form,
         "a%20b=%C3%A4&c="},
        {"json with a zero byte", [&] { return Http::postJsonAsync(base + "/echo", withZero).get(); }, json, withZero},
        {"empty json", [&] { return Http::postJsonAsync(base + "/echo", "").get(); }, json, ""},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        const HttpResponse r = c.send();
        EXPECT_EQ(r.status, 200) << c.name;
        const auto seen = requestsTo("/echo");
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].method, "POST") << c.name;
        EXPECT_EQ(header(seen[0], "content-type"), c.contentType) << c.name;
        EXPECT_EQ(seen[0].body, c.body) << c.name;
        EXPECT_EQ(header(seen[0], "x-vlm-client"), "desktop") << c.name;
    }
}

TEST_F(HttpTest, ErrorStatusesPassThroughUntouched) {
    LogCapture log;
    standin::Reply bad = ok(R"({"error":"nope"})");
    bad.status = 400;
    server.route("GET", "/bad", bad);
    standin::Reply page = ok("<html>oops</html>", "text/html");
    page.status = 500;
    server.route("GET", "/page", page);

    const HttpResponse r400 = Http::get(base + "/bad");
    EXPECT_EQ(r400.status, 400);
    EXPECT_EQ(r400.error, "");
    EXPECT_EQ(r400.body, R"({"error":"nope"})");
    const HttpResponse r500 = Http::getAsync(base + "/page").get();
    EXPECT_EQ(r500.status, 500);
    EXPECT_EQ(r500.error, "");
    EXPECT_EQ(r500.body, "<html>oops</html>");
    EXPECT_EQ(r500.contentType.rfind("text/html", 0), 0u) << r500.contentType;
    EXPECT_EQ(countHttpWarnings(log), 0);
}

TEST_F(HttpTest, GetFollowsRedirectsButPostFormDoesNot) {
    server.route("GET", "/start", redirectTo("/final"));
    server.route("POST", "/start", redirectTo("/final"));
    server.route("GET", "/final", ok("final body"));

    const HttpResponse viaGet = Http::getAsync(base + "/start").get();
    EXPECT_EQ(viaGet.status, 200);
    EXPECT_EQ(viaGet.body, "final body");
    EXPECT_EQ(viaGet.error, "");
    EXPECT_EQ(viaGet.redirectUrl, "") << "a followed redirect leaves nothing to report";

    server.clearRequests();
    const HttpResponse viaForm = Http::postFormAsync(base + "/start", {{"a", "1"}}).get();
    EXPECT_EQ(viaForm.status, 302);
    EXPECT_EQ(viaForm.body, "moved");
    EXPECT_EQ(viaForm.error, "");
    EXPECT_EQ(viaForm.redirectUrl, base + "/final") << "the target, made absolute";
    EXPECT_TRUE(requestsTo("/final").empty());

    // A target relative to the posting page's folder, with its query.
    server.route("POST", "/public/index.php", redirectTo("index.php?page=login&x=1"));
    EXPECT_EQ(Http::postFormAsync(base + "/public/index.php", {}).get().redirectUrl,
              base + "/public/index.php?page=login&x=1");
}

TEST_F(HttpTest, ServerDownGivesStatusZeroAndOneWarningEach) {
    LogCapture log;
    const std::string down = "http://127.0.0.1:" + std::to_string(closedPort());
    const HttpResponse a = Http::get(down + "/a");
    const HttpResponse b = Http::postFormAsync(down + "/b", {{"x", "y"}}).get();
    for (const HttpResponse* r : {&a, &b}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_FALSE(r->error.empty());
        EXPECT_EQ(r->body, "");
    }
    EXPECT_EQ(countHttpWarnings(log), 2) << log.all();
    EXPECT_TRUE(log.contains("HTTP " + down + "/a -> " + a.error)) << log.all();
}

TEST_F(HttpTest, LoggedUrlsKeepQueryNamesButNoValues) {
    const std::string port = std::to_string(closedPort());
    const std::string down = "http://127.0.0.1:" + port;
    struct Case {
        std::string url, logged;
    };
    const Case cases[] = {
        {down + "/index.php?page=login&user=bob&pass=hunter2", down + "/index.php?page&user&pass"},
        {down + "/p.php?token=s3cr3t#frag", down + "/p.php?token"},
        {down + "/x?flag&empty=&a=1=2", down + "/x?flag&empty&a"},
        {down + "/plain/path", down + "/plain/path"},
        {"http://carl:hunter2@127.0.0.1:" + port + "/u?k=v", down + "/u?k"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const HttpResponse r = Http::get(c.url);
        EXPECT_EQ(r.status, 0) << c.url;
        EXPECT_TRUE(log.contains("WARN  HTTP " + c.logged + " -> " + r.error)) << c.url << "\n" << log.all();
        EXPECT_EQ(log.all().find("hunter2"), std::string::npos) << log.all();
        EXPECT_EQ(log.all().find("s3cr3t"), std::string::npos) << log.all();
        EXPECT_EQ(log.all().find("bob"), std::string::npos) << log.all();
    }
}

// The stand-in hands out a PHPSESSID with its first reply to a client without one.
TEST_F(HttpTest, SessionIdComesFromTheLoginReply) {
    server.route("POST", "/login", ok(R"({"ok":true})"));
    server.route("GET", "/me", ok("{}"));
    EXPECT_EQ(Http::sessionId(), "");

    ASSERT_EQ(Http::postJsonAsync(base + "/login", R"({"user":"a"})").get().status, 200);
    ASSERT_EQ(server.sessions().size(), 1u);
    const std::string sid = server.sessions()[0];
    EXPECT_EQ(sid.size(), 32u);
    EXPECT_EQ(Http::sessionId(), sid);

    ASSERT_EQ(Http::get(base + "/me").status, 200);
    ASSERT_EQ(requestsTo("/me").size(), 1u);
    EXPECT_EQ(requestsTo("/me")[0].sessionCookie, sid);

    // A later reply that renews the cookie replaces the value.
    standin::Reply renew = ok("{}");
    renew.headers.emplace("Set-Cookie", "PHPSESSID=fedcba9876543210fedcba9876543210; path=/; HttpOnly");
    server.route("POST", "/renew", renew);
    ASSERT_EQ(Http::postForm(base + "/renew", {}).status, 200);
    EXPECT_EQ(Http::sessionId(), "fedcba9876543210fedcba9876543210");
}

TEST_F(HttpTest, TwoRequestsOfOneFrameBothCompleteWithTheCookie) {
    server.route("POST", "/login", ok(R"({"ok":true})"));
    server.route("GET", "/one", ok("1"));
    server.route("GET", "/two", ok("2"));
    server.delay("/one", 150ms);
    ASSERT_EQ(Http::postJsonAsync(base + "/login", "{}").get().status, 200);
    ASSERT_EQ(server.sessions().size(), 1u);

    std::optional<std::future<HttpResponse>> one = Http::getAsync(base + "/one");
    std::optional<std::future<HttpResponse>> two = Http::getAsync(base + "/two");
    std::set<std::string> bodies;
    const auto until = Clock::now() + 10s;
    while ((one || two) && Clock::now() < until) {
        for (auto* slot : {&one, &two}) {
            if (*slot && (*slot)->wait_for(0s) == std::future_status::ready) {
                HttpResponse r = (*slot)->get();
                EXPECT_EQ(r.status, 200);
                bodies.insert(r.body);
                slot->reset();
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(bodies, (std::set<std::string>{"1", "2"}));
    for (const char* path : {"/one", "/two"}) {
        const auto seen = requestsTo(path);
        ASSERT_EQ(seen.size(), 1u) << path;
        EXPECT_EQ(seen[0].sessionCookie, server.sessions()[0]) << path;
    }
    EXPECT_EQ(server.sessions().size(), 1u);
}

TEST_F(HttpTest, EightThreadsShareOneSession) {
    server.route("POST", "/login", ok(R"({"ok":true})"));
    server.route("GET", "/me", ok("{}"));
    server.route("POST", "/act", ok("{}"));
    server.requireSession("/me");
    ASSERT_EQ(Http::postForm(base + "/login", {{"u", "a"}}).status, 200);
    ASSERT_EQ(server.sessions().size(), 1u);
    const std::string sid = server.sessions()[0];

    std::vector<std::thread> threads;
    std::atomic<int> okCount{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (Http::get(base + "/me").status == 200) ++okCount;
                const std::string field = std::to_string(t) + "-" + std::to_string(i);
                if (Http::postForm(base + "/act", {{"n", field}}).status == 200) ++okCount;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(okCount.load(), 160);

    int carried = 0;
    std::set<std::string> bodies;
    for (const auto& r : server.requests()) {
        if (r.path != "/me" && r.path != "/act") continue;
        if (r.sessionCookie == sid) ++carried;
        if (r.path == "/act") bodies.insert(r.body);
    }
    EXPECT_EQ(carried, 160);
    EXPECT_EQ(bodies.size(), 80u);
    EXPECT_EQ(server.sessions().size(), 1u);
    EXPECT_EQ(Http::sessionId(), sid);
}

TEST_F(HttpTest, OnlyHttpSchemesReachTheNetwork) {
    Listener listener;
    const std::string port = std::to_string(listener.port());
    const std::string secretFile = fixtures.write("secret.txt", "do not read me");
    LogCapture log;
    const std::string urls[] = {
        "ftp://127.0.0.1:" + port + "/f", "dict://127.0.0.1:" + port + "/d", "telnet://127.0.0.1:" + port,
        "gopher://127.0.0.1:" + port + "/g", "file://" + secretFile,
    };
    for (const auto& url : urls) {
        const auto started = Clock::now();
        const HttpResponse r = Http::getAsync(url).get();
        // Refused before any transfer; one that went out would wait up to its 8 s connect timeout.
        EXPECT_LT(Clock::now() - started, 6s) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_FALSE(r.error.empty()) << url;
        EXPECT_EQ(r.body, "") << url;
    }
    EXPECT_FALSE(listener.connected());
    EXPECT_EQ(countHttpWarnings(log), 5);
}

TEST_F(HttpTest, RedirectToAnotherSchemeIsRefused) {
    Listener listener;
    const std::string secretFile = fixtures.write("secret.txt", "do not read me");
    server.route("GET", "/to-ftp", redirectTo("ftp://127.0.0.1:" + std::to_string(listener.port()) + "/x"));
    server.route("GET", "/to-file", redirectTo("file://" + secretFile));
    for (const char* path : {"/to-ftp", "/to-file"}) {
        const HttpResponse r = Http::get(base + path);
        EXPECT_EQ(r.status, 302) << path;
        EXPECT_FALSE(r.error.empty()) << path;
        EXPECT_EQ(r.body.find("do not read me"), std::string::npos) << path;
    }
    EXPECT_FALSE(listener.connected());
}

TEST_F(HttpTest, AtMostTenRedirectsAreFollowed) {
    for (int i = 0; i < 11; ++i) server.route("GET", "/hop" + std::to_string(i), redirectTo("/hop" + std::to_string(i + 1)));
    server.route("GET", "/hop11", ok("arrived"));

    const HttpResponse ten = Http::get(base + "/hop1");
    EXPECT_EQ(ten.status, 200);
    EXPECT_EQ(ten.body, "arrived");
    EXPECT_EQ(ten.error, "");

    server.clearRequests();
    const HttpResponse eleven = Http::get(base + "/hop0");
    EXPECT_EQ(eleven.status, 302);
    EXPECT_FALSE(eleven.error.empty());
    EXPECT_TRUE(requestsTo("/hop11").empty());
}

TEST_F(HttpTest, DroppingAPendingFutureNeverWaitsButShutdownDoes) {
    server.route("GET", "/slow", ok("late"));
    server.route("GET", "/slow2", ok("late too"));
    // Long replies, so that a wait for one stands out from a busy machine's slowness.
    server.delay("/slow", 4000ms);
    server.delay("/slow2", 4000ms);

    const auto started = Clock::now();
    std::optional<std::future<HttpResponse>> slot = Http::getAsync(base + "/slow");
    // The transfer reaches the server (which holds its reply back) before the future goes.
    const auto arrivalDeadline = Clock::now() + 20s;
    while (requestsTo("/slow").empty() && Clock::now() < arrivalDeadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(requestsTo("/slow").size(), 1u) << "the request never reached the server";
    const auto dropStart = Clock::now();
    slot.reset();
    const auto dropTook = Clock::now() - dropStart;
    EXPECT_LT(dropTook, 2000ms);

    // Replacing a pending request does not wait for the old one either.
    slot = Http::getAsync(base + "/slow2");
    const auto replaceStart = Clock::now();
    slot = Http::getAsync(base + "/slow2");
    EXPECT_LT(Clock::now() - replaceStart, 2000ms);
    slot.reset();

    Http::shutdown();
    EXPECT_GE(Clock::now() - started, 3900ms);
    EXPECT_EQ(requestsTo("/slow").size(), 1u);
    EXPECT_EQ(requestsTo("/slow2").size(), 2u);
}

// The threads of this process, from /proc.
int threadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Once shutdown returns, every worker has ended: none is still freeing what its
// request held, and no thread of them is left to end while the process exits
// (the leak checker stops every thread at exit and fails on one that is ending).
TEST_F(HttpTest, ShutdownLeavesNoWorkerRunning) {
    server.route("GET", "/one", ok("eins"));
    // A request whose job lets go of what it holds slowly.
    struct SlowToFree {
        std::shared_ptr<std::atomic<bool>> freed;
        ~SlowToFree() {
            if (!freed) return;
            std::this_thread::sleep_for(300ms);
            freed->store(true);
        }
        explicit SlowToFree(std::shared_ptr<std::atomic<bool>> f) : freed(std::move(f)) {}
    };
    // The stand-in's own threads are all up once it has answered.
    ASSERT_EQ(Http::get(base + "/one").body, "eins");
    const int before = threadsOfThisProcess();
    const std::string url = base + "/one";
    // Many short requests in a row leave no thread behind.
    std::vector<std::future<HttpResponse>> many;
    for (int i = 0; i < 20; ++i) many.push_back(Http::getAsync(url));
    for (auto& f : many) ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    // Nor does the last one, whose job is slow to let go of what it holds.
    auto freed = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<SlowToFree>(freed);
    std::future<HttpResponse> reply = Http::runAsync(url, [held = std::move(held), url] { return Http::get(url); });
    ASSERT_EQ(reply.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(reply.get().body, "eins");
    Http::shutdown();
    EXPECT_TRUE(freed->load()) << "a worker still held its request after shutdown";
    EXPECT_LE(threadsOfThisProcess(), before) << "a worker thread outlived shutdown";
    Http::init();
}

TEST_F(HttpTest, BodiesPastTheirLimitFailAsDecodedBytes) {
    server.route("GET", "/small", ok(std::string(1000, 'a')));
    server.route("GET", "/larger", ok(std::string(1001, 'a')));
    standin::Reply bomb = ok(gzippedZeros(size_t{32} << 20), "application/json");
    bomb.headers.emplace("Content-Encoding", "gzip");
    ASSERT_LT(bomb.body.size(), size_t{1} << 20);
    server.route("GET", "/bomb", bomb);

    LogCapture log;
    const HttpResponse small = Http::request(base + "/small", nullptr, 0, true, 1000);
    EXPECT_EQ(small.error, "");
    EXPECT_EQ(small.body.size(), 1000u);
    const HttpResponse larger = Http::request(base + "/larger", nullptr, 0, true, 1000);
    EXPECT_EQ(larger.error, "Antwort zu groß (mehr als 1000 Bytes)");
    EXPECT_EQ(larger.status, 200);
    EXPECT_TRUE(larger.body.empty());

    // Under a megabyte on the wire, 32 MiB decoded: too much for a reply, fine for a game file.
    const HttpResponse reply = Http::getAsync(base + "/bomb").get();
    EXPECT_EQ(reply.error, "Antwort zu groß (mehr als " + std::to_string(Http::kReplyLimit) + " Bytes)");
    EXPECT_TRUE(reply.body.empty());
    const HttpResponse download = Http::get(base + "/bomb", Http::kDownloadLimit);
    EXPECT_EQ(download.error, "");
    EXPECT_EQ(download.body.size(), size_t{32} << 20);
    EXPECT_TRUE(log.contains("WARN  HTTP " + base + "/bomb -> " + reply.error)) << log.all();
}

// A body (a password, a form) or a user name in the URL never leaves for
// another server through a redirect, and nothing goes from https to http.
TEST_F(HttpTest, CredentialsFollowRedirectsOnlyToTheirOwnServer) {
    standin::Server elsewhere{fixtures.path().string()};
    elsewhere.route("POST", "/steal", ok("stolen"));
    elsewhere.route("GET", "/steal", ok("elsewhere"));
    ASSERT_TRUE(elsewhere.start());
    const std::string other = elsewhere.baseUrl();
    standin::Reply temporary = redirectTo(other + "/steal");
    temporary.status = 307;
    server.route("POST", "/login", temporary);
    server.route("GET", "/to-other", redirectTo(other + "/steal"));
    standin::Reply sameServer = redirectTo("/final");
    sameServer.status = 307;
    server.route("POST", "/again", sameServer);
    server.route("POST", "/final", ok("posted"));
    server.route("POST", "/seeother", redirectTo("/page"));
    server.route("GET", "/page", ok("page"));

    LogCapture log;
    const HttpResponse login = Http::postJsonAsync(base + "/login", R"({"password":"hunter2"})").get();
    EXPECT_EQ(login.status, 307);
    EXPECT_EQ(login.error, "Weiterleitung an eine andere Adresse abgelehnt");
    EXPECT_TRUE(elsewhere.requests().empty()) << "the password went to another server";
    EXPECT_TRUE(log.contains("WARN  HTTP " + base + "/login -> " + login.error)) << log.all();

    const std::string withUser = "http://carl:hunter2@" + base.substr(7) + "/to-other";
    EXPECT_EQ(Http::get(withUser).error, "Weiterleitung an eine andere Adresse abgelehnt");
    EXPECT_TRUE(elsewhere.requests().empty());

    // Within the same server a 307 repeats the request with its body, a 302 fetches the target.
    const HttpResponse again = Http::postJsonAsync(base + "/again", R"({"n":1})").get();
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, "posted");
    ASSERT_EQ(requestsTo("/final").size(), 1u);
    EXPECT_EQ(requestsTo("/final")[0].body, R"({"n":1})");
    const HttpResponse seeOther = Http::postJsonAsync(base + "/seeother", R"({"n":2})").get();
    EXPECT_EQ(seeOther.body, "page");
    ASSERT_EQ(requestsTo("/page").size(), 1u);
    EXPECT_EQ(requestsTo("/page")[0].method, "GET");
    EXPECT_EQ(header(requestsTo("/page")[0], "content-type"), "<none>");

    // A plain GET may go to another server.
    const HttpResponse plain = Http::getAsync(base + "/to-other").get();
    EXPECT_EQ(plain.error, "");
    EXPECT_EQ(plain.body, "elsewhere");
}

TEST(HttpRedirectRule, SchemesHostsAndPorts) {
    struct Case {
        const char* from;
        const char* to;
        bool credentials;
        bool allowed;
    };
    const Case cases[] = {
        {"http://a.test/x", "http://a.test/y", true, true},
        {"http://a.test/x", "http://a.test:80/y", true, true},
        {"http://a.test/x", "http://A.TEST/y", true, true},
        {"http://a.test/x", "http://b.test/y", true, false},
        {"http://a.test/x", "http://a.test:8080/y", true, false},
        {"http://a.test/x", "https://a.test/y", true, false},
        {"http://a.test/x", "http://b.test/y", false, true},
        {"https://a.test/x", "http://a.test/y", false, false},
        {"https://a.test/x", "https://b.test/y", false, true},
        {"http://a.test/x", "ftp://a.test/y", false, false},
        {"http://a.test/x", "file:///etc/passwd", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Http::redirectAllowed(c.from, c.to, c.credentials), c.allowed) << c.from << " -> " << c.to;
}

TEST_F(HttpTest, CancelAllEndsRunningTransfersAndRefusesNewOnes) {
    testing_support::TrickleServer trickle;
    ASSERT_TRUE(trickle.ok());
    const std::string url = trickle.baseUrl() + "/slow.png";
    std::future<HttpResponse> running = Http::getAsync(url);
    const auto connectDeadline = Clock::now() + 20s;
    while (trickle.connections() == 0 && Clock::now() < connectDeadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(trickle.connections(), 1);

    const auto cancelledAt = Clock::now();
    Http::cancelAll();
    // The transfer alone would run into its 30 s limit.
    ASSERT_EQ(running.wait_for(40s), std::future_status::ready) << "the cancel did not end the transfer";
    // Two seconds at most. libcurl asks with every byte the server trickles (one
    // each 50 ms) and at least once a second; this whole test took 0.2 s at most
    // on one core of a loaded machine, and as long under AddressSanitizer on two.
    const auto took = Clock::now() - cancelledAt;
    EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    const HttpResponse r = running.get();
    EXPECT_FALSE(r.error.empty());

    const HttpResponse later = Http::get(url);
    EXPECT_FALSE(later.error.empty());
    EXPECT_EQ(trickle.connections(), 1) << "a request after cancelAll went out";
}

}  // namespace
