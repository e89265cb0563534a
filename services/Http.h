#pragma once
// The client's only way to talk to the game's web back end: libcurl with one
// process-wide cookie and DNS store, so the session cookie travels with every
// request. Callers judge status and error themselves.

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
    // Process-wide transfer library state and the shared cookie and DNS store.
    static void init();
    static void shutdown();
    static bool initialised();

    // bodyKind 1 is a form, anything else JSON; no body when body is null.
    static HttpResponse request(const std::string& url, const std::string* body, int bodyKind, bool followRedirects);
    static HttpResponse get(const std::string& url);
    static HttpResponse postForm(const std::string& url, const FormFields& fields);
    static std::future<HttpResponse> getAsync(const std::string& url);
    static std::future<HttpResponse> postFormAsync(const std::string& url, const FormFields& fields);
    static std::future<HttpResponse> postJsonAsync(const std::string& url, const std::string& json);
    // Several blocking requests in a row on one worker (e.g. a post, then the page that
    // shows its outcome). Like the others, dropping the future never waits.
    static std::future<HttpResponse> runAsync(const std::string& url, std::function<HttpResponse()> job);
    // The PHPSESSID cookie of the shared store; empty when there is none.
    static std::string sessionId();
    static std::string urlEncode(const std::string& text);
};
