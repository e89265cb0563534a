#pragma once
// The client's only way to talk to the game's web back end: libcurl with one
// process-wide cookie and DNS store, so the session cookie travels with every
// request. Callers judge status and error themselves.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

struct HttpResponse {
    int32_t status = 0;  // 0 when no response arrived
    std::string body;
    std::string error;  // empty when the transfer worked
    std::string contentType;  // of the last response, "" when none (lets downloads spot HTML pages)
    // Where a redirect that was not followed points, as an absolute URL; "" when none.
    // Braced, so that replies written as {status, body, ...} need not name it.
    std::string redirectUrl{};
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class Http {
public:
    // The most bytes a reply body may hold once decoded; past it the transfer
    // ends as a failed request ("Antwort zu groß"). API replies and pages are
    // far smaller than game files.
    static constexpr std::size_t kReplyLimit = std::size_t{16} << 20;
    static constexpr std::size_t kDownloadLimit = std::size_t{256} << 20;

    // Process-wide transfer library state and the shared cookie and DNS store.
    static void init();
    // Waits for running transfers, then frees the shared store.
    static void shutdown();
    static bool initialised();
    // Ends every running transfer at once and fails every later one, until the
    // next init: the client's last step before it waits for its workers.
    static void cancelAll();

    // bodyKind 1 is a form, anything else JSON; no body when body is null.
    // Redirects are followed only over http and https, never from https to
    // http, and for a request with a body or a user name in its URL only to
    // the same scheme, host and port; any other is refused as a failure.
    static HttpResponse request(const std::string& url, const std::string* body, int bodyKind, bool followRedirects,
                                std::size_t maxBodyBytes = kReplyLimit);
    static HttpResponse get(const std::string& url, std::size_t maxBodyBytes = kReplyLimit);
    static HttpResponse postForm(const std::string& url, const FormFields& fields);
    static std::future<HttpResponse> getAsync(const std::string& url);
    static std::future<HttpResponse> postFormAsync(const std::string& url, const FormFields& fields);
    static std::future<HttpResponse> postJsonAsync(const std::string& url, const std::string& json);
    // Several blocking requests in a row on one worker (e.g. a post, then the page that
    // shows its outcome). Like the others, dropping the future never waits.
    static std::future<HttpResponse> runAsync(const std::string& url, std::function<HttpResponse()> job);
    // The redirect rule above: whether a request at `from` may follow a redirect to
    // `to` (both absolute); credentials: it carries a body or a user name.
    static bool redirectAllowed(const std::string& from, const std::string& to, bool credentials);
    // The PHPSESSID cookie of the shared store; empty when there is none.
    static std::string sessionId();
    static std::string urlEncode(const std::string& text);
};
