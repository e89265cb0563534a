// Http over libcurl's easy interface: a fresh handle per request, with cookies
// and DNS results shared process-wide through one share object.
#include "services/Http.h"

#include "config/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUserAgent = "VelmoraOrdelClient/0.1";
constexpr const char* kClientHeader = "X-Vlm-Client: desktop";
constexpr const char* kAllowedSchemes = "http,https";
constexpr long kMaxRedirects = 10;

// One mutex per curl_lock_data kind; libcurl 7.88 has eight (NONE .. HSTS).
std::array<std::mutex, 8> shareLocks;
CURLSH* share = nullptr;
std::mutex stateMutex;  // guards init/shutdown and the pointer above

// Asynchronous requests run on workers of their own. A worker's thread is kept
// until it has ended: shutdown joins them all, so no worker is still tearing
// down its request (or its thread) when the process goes on to exit.
struct Workers {
    struct Thread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::vector<Thread> threads;

    // Joins the threads that have ended; called with the mutex held.
    void reapEnded() {
        auto keep = threads.begin();
        for (auto it = threads.begin(); it != threads.end(); ++it) {
            if (it->ended->load()) {
                it->thread.join();
            } else {
                if (keep != it) *keep = std::move(*it);
                ++keep;
            }
        }
        threads.erase(keep, threads.end());
    }
};
// Never destroyed: a worker may still be returning while the process exits.
Workers& workers() {
    static Workers* w = new Workers;
    return *w;
}

std::mutex& lockFor(curl_lock_data kind) {
    const auto index = static_cast<size_t>(kind);
    return shareLocks[index < shareLocks.size() ? index : 0];
}

void lockShare(CURL*, curl_lock_data kind, curl_lock_access, void*) { lockFor(kind).lock(); }
void unlockShare(CURL*, curl_lock_data kind, void*) { lockFor(kind).unlock(); }

// Set by cancelAll, cleared by init; every transfer asks it while it runs.
std::atomic<bool> cancelled{false};

// What the callbacks of one transfer write into. Nothing may be thrown through
// libcurl: a failure is noted here and the callback tells libcurl to stop.
struct Transfer {
    std::string* body = nullptr;
    std::size_t limit = 0;
    bool tooLarge = false;
    bool noMemory = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) noexcept {
    auto* t = static_cast<Transfer*>(target);
    const size_t n = size * count;
    if (n > t->limit || t->body->size() > t->limit - n) {
        t->tooLarge = true;
        return 0;
    }
    try {
        t->body->append(data, n);
    } catch (...) {
        t->noMemory = true;
        return 0;
    }
    return n;
}

int checkCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept { return cancelled.load() ? 1 : 0; }

CURLSH* currentShare() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return share;
}

// The URL as it may appear in the log: query names kept, every value dropped,
// and no user info or fragment, since any of them may carry a password or token.
std::string loggableUrl(const std::string& url) {
    std::string out = url;
    const size_t hash = out.find('#');
    if (hash != std::string::npos) out.erase(hash);

    const size_t schemeEnd = out.find("://");
    if (schemeEnd != std::string::npos && schemeEnd < out.find_first_of("/?")) {
        const size_t hostStart = schemeEnd + 3;
        const size_t authorityEnd = std::min(out.find_first_of("/?", hostStart), out.size());
        const size_t at = out.substr(hostStart, authorityEnd - hostStart).rfind('@');
        if (at != std::string::npos) out.erase(hostStart, at + 1);
    }

    const size_t q = out.find('?');
    if (q == std::string::npos) return out;
    std::string names;
    size_t pos = q + 1;
    while (pos <= out.size()) {
        size_t end = out.find('&', pos);
        if (end == std::string::npos) end = out.size();
        const std::string part = out.substr(pos, end - pos);
        if (pos != q + 1) names += '&';
        names += part.substr(0, part.find('='));
        pos = end + 1;
    }
    return out.substr(0, q + 1) + names;
}

void warnFailure(const std::string& url, const std::string& error) {
    logWarn("HTTP " + loggableUrl(url) + " -> " + error);
}

// Runs job on a worker that owns the promise, so dropping the future never waits.
template <class Job>
std::future<HttpResponse> runOnWorker(const std::string& url, Job job) {
    std::promise<HttpResponse> promise;
    std::future<HttpResponse> future = promise.get_future();
    Workers& w = workers();
    try {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.reapEnded();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        w.threads.reserve(w.threads.size() + 1);
        // The worker counts itself down under this lock, so it cannot do so before it is counted.
        std::thread thread([promise = std::move(promise), job = std::move(job), ended]() mutable {
            {
                // The job and what it holds go before the worker counts as done.
                auto work = std::move(job);
                try {
                    promise.set_value(work());
                } catch (...) {
                    promise.set_exception(std::current_exception());
                }
            }
            Workers& done = workers();
            {
                std::lock_guard<std::mutex> counted(done.mutex);
                if (--done.running == 0) done.idle.notify_all();
            }
            ended->store(true);
        });
        ++w.running;
        w.threads.push_back(Workers::Thread{std::move(thread), std::move(ended)});
    } catch (const std::system_error& e) {
        // The promise moved into the lambda went with the failed thread; answer here.
        HttpResponse failed;
        failed.error = e.what();
        warnFailure(url, failed.error);
        std::promise<HttpResponse> answer;
        future = answer.get_future();
        answer.set_value(std::move(failed));
    }
    return future;
}

}  // namespace

void Http::init() {
    std::lock_guard<std::mutex> lock(stateMutex);
    cancelled = false;
    if (share) return;
    curl_global_init(CURL_GLOBAL_ALL);
    share = curl_share_init();
    if (!share) {
        curl_global_cleanup();
        return;
    }
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
}

void Http::shutdown() {
    {
        Workers& w = workers();
        std::vector<Workers::Thread> threads;
        {
            std::unique_lock<std::mutex> lock(w.mutex);
            w.idle.wait(lock, [&] { return w.running == 0; });
            threads = std::move(w.threads);
            w.threads.clear();
        }
        for (Workers::Thread& t : threads) t.thread.join();
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!share) return;
    curl_share_cleanup(share);
    share = nullptr;
    curl_global_cleanup();
}

bool Http::initialised() { return currentShare() != nullptr; }

namespace {

struct Origin {
    std::string scheme, host, port, user;
};

// Scheme, host and port of an absolute URL (the port filled in from the scheme
// when absent), and its user name; false when it does not parse.
bool originOf(const std::string& url, Origin& out) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string& into, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(u, which, &text, flags) == CURLUE_OK && text) into = text;
        curl_free(text);
    };
    if (ok) {
        part(CURLUPART_SCHEME, out.scheme, 0);
        part(CURLUPART_HOST, out.host, 0);
        part(CURLUPART_PORT, out.port, CURLU_DEFAULT_PORT);
        part(CURLUPART_USER, out.user, 0);
        std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(out.host.begin(), out.host.end(), out.host.begin(), [](unsigned char c) { return std::tolower(c); });
        ok = !out.scheme.empty() && !out.host.empty();
    }
    curl_url_cleanup(u);
    return ok;
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

enum class RedirectCheck { Follow, BadScheme, Refused };

// A body (a password, a form) or a user name in the URL goes nowhere but where it was sent.
RedirectCheck checkRedirect(const std::string& from, const std::string& to, bool credentials) {
    Origin a, b;
    if (!originOf(from, a) || !originOf(to, b)) return RedirectCheck::BadScheme;
    if (!isWebScheme(b.scheme)) return RedirectCheck::BadScheme;
    if (a.scheme == "https" && b.scheme == "http") return RedirectCheck::Refused;
    if (credentials && (a.scheme != b.scheme || a.host != b.host || a.port != b.port)) return RedirectCheck::Refused;
    return RedirectCheck::Follow;
}

constexpr const char* kRedirectRefused = "Weiterleitung an eine andere Adresse abgelehnt";

}  // namespace

void Http::cancelAll() { cancelled = true; }

bool Http::redirectAllowed(const std::string& from, const std::string& to, bool credentials) {
    return checkRedirect(from, to, credentials) == RedirectCheck::Follow;
}

HttpResponse Http::request(const std::string& url, const std::string* body, int bodyKind, bool followRedirects,
                           std::size_t maxBodyBytes) {
    HttpResponse response;
    CURLSH* shared = currentShare();
    if (!shared) {
        // Without init libcurl's global state is missing; no transfer is tried.
        response.error = "HTTP-Client nicht initialisiert";
        warnFailure(url, response.error);
        return response;
    }
    if (cancelled) {
        response.error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "curl_easy_init fehlgeschlagen";
        return response;
    }

    Transfer transfer{&response.body, maxBodyBytes, false, false};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedSchemes);
    curl_easy_setopt(curl, CURLOPT_SHARE, shared);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // Redirects are followed here, hop by hop, so each target can be judged first.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 8L);
    // Time-outs must not raise signals when transfers run on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    curl_slist* plain = nullptr;
    plain = curl_slist_append(plain, "Accept: application/json");
    plain = curl_slist_append(plain, kClientHeader);
    curl_slist* withBody = nullptr;
    withBody = curl_slist_append(withBody, "Accept: application/json");
    withBody = curl_slist_append(withBody, kClientHeader);
    withBody = curl_slist_append(withBody, bodyKind == 1 ? "Content-Type: application/x-www-form-urlencoded"
                                                         : "Content-Type: application/json");
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, body ? withBody : plain);

    Origin first;
    const bool credentials = body != nullptr || (originOf(url, first) && !first.user.empty());
    bool sendingBody = body != nullptr;
    std::string current = url;
    // One limit for the whole request, however many hops it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (long hops = 0;; ++hops) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left.count(), 1)));
        response.body.clear();
        response.contentType.clear();
        const CURLcode result = curl_easy_perform(curl);

        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        response.status = static_cast<int32_t>(code);
        const char* contentType = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
            response.contentType = contentType;
        if (result != CURLE_OK) {
            if (transfer.tooLarge || transfer.noMemory) {
                // What arrived is cut off and may be huge: none of it is handed on.
                response.error = transfer.tooLarge ? "Antwort zu groß (mehr als " + std::to_string(maxBodyBytes) + " Bytes)"
                                                   : "Antwort zu groß (kein Speicher)";
                std::string().swap(response.body);
            } else {
                response.error = curl_easy_strerror(result);
            }
            break;
        }

        const char* location = nullptr;
        if (!followRedirects || code < 300 || code > 399 || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
            !location)
            break;
        if (hops >= kMaxRedirects) {
            response.error = curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS);
            break;
        }
        const std::string next = location;
        const RedirectCheck check = checkRedirect(current, next, credentials);
        if (check != RedirectCheck::Follow) {
            response.error = check == RedirectCheck::BadScheme ? curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL) : kRedirectRefused;
            break;
        }
        // As browsers and libcurl do: 307 and 308 repeat the request with its body, the others fetch the target.
        if (sendingBody && code != 307 && code != 308) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, plain);
            sendingBody = false;
        }
        current = next;
        curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    }
    if (!response.error.empty()) warnFailure(url, response.error);
    // A redirect this request did not follow: where it pointed.
    const char* redirect = nullptr;
    if (response.error.empty() && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        response.redirectUrl = redirect;

    curl_slist_free_all(plain);
    curl_slist_free_all(withBody);
    curl_easy_cleanup(curl);
    return response;
}

HttpResponse Http::get(const std::string& url, std::size_t maxBodyBytes) { return request(url, nullptr, 0, true, maxBodyBytes); }

HttpResponse Http::postForm(const std::string& url, const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += urlEncode(name) + "=" + urlEncode(value);
    }
    return request(url, &body, 1, false);
}

std::future<HttpResponse> Http::getAsync(const std::string& url) {
    return runOnWorker(url, [url] { return get(url); });
}

std::future<HttpResponse> Http::postFormAsync(const std::string& url, const FormFields& fields) {
    return runOnWorker(url, [url, fields] { return postForm(url, fields); });
}

std::future<HttpResponse> Http::postJsonAsync(const std::string& url, const std::string& json) {
    return runOnWorker(url, [url, json] { return request(url, &json, 2, true); });
}

std::future<HttpResponse> Http::runAsync(const std::string& url, std::function<HttpResponse()> job) {
    return runOnWorker(url, std::move(job));
}

std::string Http::sessionId() {
    CURLSH* shared = currentShare();
    if (!shared) return {};
    CURL* curl = curl_easy_init();
    if (!curl) return {};
    curl_easy_setopt(curl, CURLOPT_SHARE, shared);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

    std::string value;
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        for (curl_slist* line = cookies; line; line = line->next) {
            // Netscape format: domain, subdomains, path, secure, expiry, name, value.
            std::array<std::string, 7> fields;
            size_t field = 0;
            for (const char* c = line->data; *c && field < fields.size(); ++c) {
                if (*c == '\t') {
                    ++field;
                } else {
                    fields[field] += *c;
                }
            }
            if (field >= 6 && fields[5] == "PHPSESSID") value = fields[6];
        }
    }
    curl_slist_free_all(cookies);
    curl_easy_cleanup(curl);
    return value;
}

std::string Http::urlEncode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
