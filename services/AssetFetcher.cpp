/*
 * Turns a game file's path into a file on disk, and downloads what is absent from the web server
 * into a store folder. The main thread polls request with the same path: it tries the path itself,
 * then remembered results, then the store, and otherwise starts a worker and answers Pending until
 * the worker's future is ready. Workers run fetch and hand their result back through that future,
 * without touching State. They read config without a lock, so configure has to wait for them
 * before it changes the roots.
 */
#include "services/AssetFetcher.h"

#include "config/Log.h"
#include "config/MainThread.h"
#include "services/Http.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace assets {

namespace {

constexpr size_t maxDownloads = 6;
constexpr auto queueWarningGap = std::chrono::seconds(5);

// Written by configure only, after the workers are drained; read-only otherwise.
Roots config;

// Main thread only.
struct State {
    // Holds misses as well as hits, so a file the server lacks is not asked for again until
    // configure clears the map. Keys are paths relative to the public root, as in running.
    std::unordered_map<std::string, Result> remembered;
    // A finished task stays here until request is called again for its path, so the size of this
    // map is not the number of active downloads.
    std::unordered_map<std::string, std::future<Result>> running;
    std::unordered_set<std::string> refusedLogged;
    std::chrono::steady_clock::time_point lastQueueWarning{};
};

State& state() {
    static State s;
    return s;
}

// The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lower);
    return text;
}

// The ending must be given in lower case, since only the text is lowered.
bool endsWithNoCase(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && lowered(text.substr(text.size() - ending.size())) == ending;
}

// Compares whole segments, split at either slash: "a/../b" is caught, "a/..b" is not. The loop
// runs while start <= size so that a last segment after the final slash is looked at too.
bool hasDotDotSegment(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// NUL shown readably, so the log line stays one line of text.
void logRefusedOnce(const std::string& path) {
    // insert reports false for a path already in the set, so a caller polling a refused path logs
    // it once.
    if (!state().refusedLogged.insert(path).second) return;
    std::string shown;
    for (char c : path) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    logWarn("Asset-Pfad abgelehnt: " + shown);
}

// The web server's page for a missing file, never a game file.
bool looksLikeHtmlPage(const std::string& body) {
    // Skips a UTF-8 byte order mark, then white space. i never passes body.size(), so the unsigned
    // subtraction below cannot wrap.
    size_t i = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    auto startsWith = [&](const char* word) {
        const std::string w(word);
        return body.size() - i >= w.size() && lowered(body.substr(i, w.size())) == w;
    };
    return startsWith("<!doctype") || startsWith("<html");
}

// Drops parameters and surrounding blanks: "Text/HTML; charset=utf-8" becomes "text/html".
bool isHtmlContentType(const std::string& contentType) {
    std::string type = lowered(contentType.substr(0, contentType.find(';')));
    const size_t first = type.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    type = type.substr(first, type.find_last_not_of(" \t") - first + 1);
    return type == "text/html";
}

// Works on the text of the paths, so neither has to exist yet. With dir "store", "store/ui/a.png"
// gives "ui/a.png" and passes, while "store/../a.png" gives "../a.png" and fails. The folder
// itself fails too.
bool liesUnder(const std::string& dir, const std::string& file) {
    const fs::path base = fs::path(dir).lexically_normal();
    const fs::path rel = fs::path(file).lexically_normal().lexically_relative(base);
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

// Unique per download, so two tasks writing the same target never share a file.
std::string temporaryName(const std::string& target) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = [] {
        std::random_device rd;
        return (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }();
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx-%llu.part", static_cast<unsigned long long>(seed),
                  static_cast<unsigned long long>(counter.fetch_add(1)));
    return target + suffix;
}

bool writeFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error such as a full disk still shows in the
    // state returned below.
    out.close();
    return static_cast<bool>(out);
}

bool finished(const std::future<Result>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Waits for every worker and discards the results; files already stored are found again by
// findLocal.
void drain() {
    for (auto& [rel, task] : state().running) {
        if (task.valid()) task.wait();
    }
    state().running.clear();
}

}  // namespace

void configure(const std::string& publicRoot, const std::string& webBase, const std::string& storeDir) {
    if (!mainthread::check("assets::configure")) return;
    drain();
    State& s = state();
    s.remembered.clear();
    s.refusedLogged.clear();
    s.lastQueueWarning = {};

    // Without trailing slashes the roots can be joined with a single "/": "C:\Game\" becomes
    // "C:/Game".
    auto directory = [](std::string d) {
        std::replace(d.begin(), d.end(), '\\', '/');
        while (!d.empty() && d.back() == '/') d.pop_back();
        return d;
    };
    config.publicRoot = directory(publicRoot);
    config.storeDir = directory(storeDir);
    config.webBase = webBase;
    // fetch appends the encoded path directly, so the slash must be here. An empty base stays
    // empty, because request takes that as downloads being off.
    if (!config.webBase.empty() && config.webBase.back() != '/') config.webBase += '/';
}

void shutdown() {
    if (!mainthread::check("assets::shutdown")) return;
    drain();
}

Roots configuredRoots() { return config; }

// The path as asked comes first, then the same stem with the other image endings: "ui/logo.PNG" is
// followed by .webp, .jpg and .jpeg. A dot before the last slash belongs to a folder and is no
// extension.
std::vector<std::string> candidates(const std::string& path) {
    std::vector<std::string> list{path};
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return list;
    const std::string ext = lowered(path.substr(dot));
    static const char* const images[] = {".webp", ".png", ".jpg", ".jpeg"};
    if (std::find(std::begin(images), std::end(images), ext) == std::end(images)) return list;
    const std::string stem = path.substr(0, dot);
    for (const char* other : images) {
        if (ext != other) list.push_back(stem + other);
    }
    return list;
}

std::string findLocal(const std::string& path) {
    for (const std::string& c : candidates(path)) {
        // With an error code the check does not throw on a file system error; such a candidate
        // counts as absent.
        std::error_code ec;
        if (fs::is_regular_file(c, ec)) return c;
    }
    return {};
}

std::string encodePath(const std::string& relativePath) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = relativePath.find('/', start);
        out += Http::urlEncode(relativePath.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        out += '/';
        start = end + 1;
    }
    return out;
}

bool isContainedRelative(const std::string& relativePath) {
    if (relativePath.empty()) return false;
    if (relativePath.front() == '/') return false;
    // The explicit length 3 is needed to include the NUL in the set. Refusing the colon keeps out
    // drive prefixes such as "C:".
    if (relativePath.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return false;
    return !hasDotDotSegment(relativePath);
}

std::string formatSeconds(std::chrono::steady_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(ms.count()) / 1000.0);
    return std::string(text) + " s";
}

// On Pending localPath is left as it was; a miss reported by a finished download sets it to empty.
Code request(const std::string& requested, std::string& localPath) {
    if (!mainthread::check("assets::request")) return Code::Missing;
    std::string path = requested;
    std::replace(path.begin(), path.end(), '\\', '/');
    // The slash is part of the prefix, so root "data" does not match "data2/a.png".
    const std::string prefix = config.publicRoot.empty() ? std::string() : config.publicRoot + "/";
    const bool underRoot =
        !prefix.empty() && path.size() >= prefix.size() && lowered(path.substr(0, prefix.size())) == lowered(prefix);
    // Even a local hit may not climb out of its folder. The root itself is the
    // player's setting and may be written with "..": only what follows it counts.
    if (path.find('\0') != std::string::npos || hasDotDotSegment(underRoot ? path.substr(prefix.size()) : path)) {
        logRefusedOnce(requested);
        return Code::Missing;
    }

    if (std::string local = findLocal(path); !local.empty()) {
        localPath = local;
        return Code::Available;
    }
    if (config.publicRoot.empty() || config.webBase.empty() || config.storeDir.empty()) return Code::Missing;
    if (!underRoot) return Code::Missing;
    const std::string rel = path.substr(prefix.size());
    if (rel.empty()) return Code::Missing;
    // Checked on the caller's text: a backslash behind the root is refused, not turned into a separator.
    if (!isContainedRelative(requested.substr(prefix.size()))) {
        logRefusedOnce(requested);
        return Code::Missing;
    }

    State& s = state();
    if (auto it = s.remembered.find(rel); it != s.remembered.end()) {
        localPath = it->second.path;
        return it->second.code;
    }
    if (std::string stored = findLocal(config.storeDir + "/" + rel); !stored.empty()) {
        localPath = stored;
        return Code::Available;
    }

    if (auto it = s.running.find(rel); it != s.running.end()) {
        if (!finished(it->second)) return Code::Pending;
        // get leaves the future invalid, and finished needs a valid one, so the entry is erased at
        // once.
        Result done = it->second.get();
        s.running.erase(it);
        localPath = done.path;
        const Code code = done.code;
        s.remembered.emplace(rel, std::move(done));
        return code;
    }

    // Finished tasks not yet collected take no slot: with 8 entries of which 3 are finished, busy
    // is 5 and another download may start.
    size_t busy = 0;
    for (const auto& [r, task] : s.running) busy += finished(task) ? 0 : 1;
    if (busy < maxDownloads) {
        logInfo("Asset-Download startet: " + rel);
        // The async policy is required: a deferred task would never report ready, and the path
        // would stay Pending forever.
        s.running.emplace(rel, std::async(std::launch::async, fetch, rel));
        return Code::Pending;
    }

    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastQueueWarning > queueWarningGap) {
        s.lastQueueWarning = now;
        std::string line = "Asset-Warteschlange voll, wartet: " + rel + " | laufend:";
        for (const auto& [r, task] : s.running) {
            if (!finished(task)) line += " " + r;
        }
        logWarn(line);
    }
    // No list of waiting paths is kept; the caller's next poll tries for a slot again.
    return Code::Pending;
}

size_t downloadsRunning() {
    if (!mainthread::check("assets::downloadsRunning")) return 0;
    size_t n = 0;
    for (const auto& [rel, task] : state().running) n += finished(task) ? 0 : 1;
    return n;
}

// Runs on a worker. Whatever goes wrong with one candidate moves on to the next, and Missing is
// returned after the last.
Result fetch(const std::string& relativePath) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& c : candidates(relativePath)) {
        if (!isContainedRelative(c)) continue;
        const HttpResponse reply = Http::get(config.webBase + encodePath(c), Http::kDownloadLimit);
        if (!reply.error.empty() || reply.status < 200 || reply.status > 299 || reply.body.empty()) continue;
        if (looksLikeHtmlPage(reply.body)) continue;
        if (isHtmlContentType(reply.contentType) && !endsWithNoCase(c, ".html") && !endsWithNoCase(c, ".htm")) continue;

        const std::string target = config.storeDir + "/" + c;
        if (!liesUnder(config.storeDir, target)) continue;
        std::error_code ec;
        // The error is not checked here, because a folder that could not be made lets writeFile
        // fail just below.
        fs::create_directories(fs::path(target).parent_path(), ec);

        const std::string part = temporaryName(target);
        if (!writeFile(part, reply.body)) {
            fs::remove(part, ec);
            continue;
        }
        // The temporary file lies in the target's folder, so findLocal on the main thread meets
        // the target name only once its bytes are complete.
        fs::rename(part, target, ec);
        if (ec) {
            fs::remove(part, ec);
            continue;
        }
        logInfo("Asset vom Server geladen: " + c + " (" + formatSeconds(start) + ")");
        return Result{Code::Available, target};
    }
    logWarn("Asset fehlt lokal und auf dem Server: " + relativePath + " (" + formatSeconds(start) + ")");
    return Result{Code::Missing, {}};
}

}  // namespace assets
