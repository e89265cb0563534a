/*
 * Serves a patch manifest, the files it lists and delayed news, with faults that can be switched
 * on while the server runs. addLauncherRoutes scans the site once, and its route handlers share
 * one PatchDesk with the caller. Handlers read the desk's settings when a request arrives;
 * streamed replies come back to it to count themselves and to poll for their release. One mutex
 * guards the changeable state and is held only for short reads and writes, not while a reply waits
 * or sends.
 */
#include "tests/standin/LauncherRoutes.h"

#include "tests/standin/StandIn.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace standin {

namespace fs = std::filesystem;

std::string md5Hex(const std::string& bytes) {
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string instead of 32 digits.
    if (EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_md5(), nullptr) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x5a becomes "5a".
        hex.push_back(digits[sum[i] >> 4]);
        hex.push_back(digits[sum[i] & 0xf]);
    }
    return hex;
}

PatchDesk::PatchDesk(std::string siteFolder, std::vector<PatchFile> files)
    : site_(std::move(siteFolder)), files_(std::move(files)) {}

// Needs no lock, because no method changes files_ after construction. Each entry becomes a
// three-element array, not an object.
std::string PatchDesk::defaultManifest() const {
    nlohmann::json list = nlohmann::json::array();
    for (const PatchFile& f : files_) list.push_back({f.path, f.size, f.md5});
    return nlohmann::json{{"files", list}}.dump();
}

void PatchDesk::setManifest(std::string body, int status) {
    std::lock_guard lock(mutex_);
    manifest_ = std::make_pair(std::move(body), status);
}

void PatchDesk::resetManifest() {
    std::lock_guard lock(mutex_);
    manifest_.reset();
}

std::pair<std::string, int> PatchDesk::manifest() const {
    {
        // The lock ends with this block, so the default manifest is built without holding up other
        // replies.
        std::lock_guard lock(mutex_);
        if (manifest_) return *manifest_;
    }
    return {defaultManifest(), 200};
}

void PatchDesk::holdManifest(bool on) {
    std::lock_guard lock(mutex_);
    manifestHeld_ = on;
}

bool PatchDesk::manifestHeld() const {
    std::lock_guard lock(mutex_);
    return manifestHeld_;
}

void PatchDesk::setBehaviour(const std::string& path, FileBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    // The key must equal PatchFile::path exactly, as the file routes look it up with that text.
    behaviours_[path] = behaviour;
}

FileBehaviour PatchDesk::behaviour(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = behaviours_.find(path);
    return it == behaviours_.end() ? FileBehaviour::Normal : it->second;
}

void PatchDesk::setTricklePace(std::size_t bytesPerPiece, std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    // A piece of 0 bytes would keep the trickle loop in fileReply from ever advancing.
    trickleBytes_ = std::max<std::size_t>(1, bytesPerPiece);
    tricklePause_ = pause;
}

std::pair<std::size_t, std::chrono::milliseconds> PatchDesk::tricklePace() const {
    std::lock_guard lock(mutex_);
    return {trickleBytes_, tricklePause_};
}

void PatchDesk::delayNews(const std::string& language, std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    newsDelays_[language] = wait;
}

std::chrono::milliseconds PatchDesk::newsDelay(const std::string& language) const {
    std::lock_guard lock(mutex_);
    auto it = newsDelays_.find(language);
    return it == newsDelays_.end() ? std::chrono::milliseconds(0) : it->second;
}

int PatchDesk::delayedNewsSent() const {
    std::lock_guard lock(mutex_);
    return delayedNewsSent_;
}

void PatchDesk::delayedNewsGoneOut() {
    std::lock_guard lock(mutex_);
    ++delayedNewsSent_;
}

int PatchDesk::stallsHolding() const {
    std::lock_guard lock(mutex_);
    return stalls_;
}

void PatchDesk::releaseStalls() {
    std::lock_guard lock(mutex_);
    // Nothing sets this back to false, so a Stall reply that starts later ends right after its
    // first half.
    released_ = true;
}

bool PatchDesk::released() const {
    std::lock_guard lock(mutex_);
    return released_;
}

void PatchDesk::stallBegins() {
    std::lock_guard lock(mutex_);
    ++stalls_;
}

void PatchDesk::stallEnds() {
    std::lock_guard lock(mutex_);
    --stalls_;
}

int PatchDesk::holdsWaiting() const {
    std::lock_guard lock(mutex_);
    return holds_;
}

void PatchDesk::releaseHolds() {
    std::lock_guard lock(mutex_);
    ++holdReleases_;
}

// The returned ticket is the number of releases so far, taken under the same lock as the count of
// waiters. Once holdsWaiting shows a reply, the next releaseHolds is therefore sure to free it.
// With 3 releases so far the ticket is 3; the next release makes the count 4 and frees it, while a
// reply arriving after that gets 4 and waits for the fifth.
std::uint64_t PatchDesk::holdBegins() {
    std::lock_guard lock(mutex_);
    ++holds_;
    return holdReleases_;
}

bool PatchDesk::holdReleased(std::uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    return holdReleases_ != ticket;
}

void PatchDesk::holdEnds() {
    std::lock_guard lock(mutex_);
    --holds_;
}

namespace {

// Waits at the desk's hold until the next release; false when the server stops first.
bool waitAtHold(PatchDesk& desk, ReplyStream& out) {
    const std::uint64_t ticket = desk.holdBegins();
    bool going = true;
    while (going && !desk.holdReleased(ticket)) going = out.pause(std::chrono::milliseconds(20));
    // Runs on both ways out, otherwise holdsWaiting would go on counting a reply that has ended.
    desk.holdEnds();
    return going;
}

std::optional<std::string> readBytes(const fs::path& file) {
    // Binary mode keeps line endings untouched, so size and MD5 match the bytes on disk.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

Reply notFound() {
    Reply reply;
    reply.status = 404;
    reply.contentType = "text/html; charset=UTF-8";
    reply.body = "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
                 "<body><h1>Not Found</h1></body></html>\n";
    return reply;
}

Reply fileReply(const std::shared_ptr<PatchDesk>& desk, const std::string& path) {
    // Read once per request: a later setBehaviour affects the next request, not a reply already
    // begun.
    const FileBehaviour behaviour = desk->behaviour(path);
    if (behaviour == FileBehaviour::NotFound) return notFound();
    // Read from disk on every request, while the manifest's size and sum date from the scan, so a
    // file changed since then no longer matches its entry.
    std::optional<std::string> bytes = readBytes(fs::path(desk->siteFolder()) / path);
    if (!bytes) return notFound();

    Reply reply;
    reply.contentType = "application/octet-stream";
    switch (behaviour) {
    case FileBehaviour::Normal:
    // NotFound has already returned above; the label only completes the switch.
    case FileBehaviour::NotFound: reply.body = std::move(*bytes); break;
    case FileBehaviour::WrongBytes:
        // XOR with a nonzero constant changes every byte and keeps the length.
        for (char& c : *bytes) c = static_cast<char>(c ^ 0x5a);
        reply.body = std::move(*bytes);
        break;
    // Half is rounded down: 5 bytes become 2 here and 11 in the Oversize case.
    case FileBehaviour::Short: reply.body = bytes->substr(0, bytes->size() / 2); break;
    case FileBehaviour::Oversize: reply.body = *bytes + *bytes + "!"; break;
    case FileBehaviour::Trickle: {
        const auto [piece, pause] = desk->tricklePace();
        // The length has to be taken before the capture below moves the bytes away; the other
        // streamed cases keep the same order.
        reply.streamLength = static_cast<std::int64_t>(bytes->size());
        reply.stream = [data = std::move(*bytes), piece = piece, pause = pause](ReplyStream& out) {
            for (std::size_t at = 0; at < data.size(); at += piece) {
                // substr shortens the last piece by itself: 600 bytes at 256 per piece go out as
                // 256, 256 and 88.
                if (!out.write(std::string_view(data).substr(at, piece))) return;
                if (!out.pause(pause)) return;
            }
        };
        break;
    }
    case FileBehaviour::Stall:
        reply.streamLength = static_cast<std::int64_t>(bytes->size());
        reply.stream = [desk, data = std::move(*bytes)](ReplyStream& out) {
            if (!out.write(std::string_view(data).substr(0, data.size() / 2))) return;
            desk->stallBegins();
            // Ends on releaseStalls or when pause reports false; in both cases the second half is
            // not sent.
            while (!desk->released() && out.pause(std::chrono::milliseconds(50))) {
            }
            desk->stallEnds();
        };
        break;
    case FileBehaviour::Hold:
        reply.streamLength = static_cast<std::int64_t>(bytes->size());
        reply.stream = [desk, data = std::move(*bytes)](ReplyStream& out) {
            const std::string_view all(data);
            if (!out.write(all.substr(0, all.size() / 2))) return;
            if (waitAtHold(*desk, out)) out.write(all.substr(all.size() / 2));
        };
        break;
    case FileBehaviour::Cut:
        reply.streamLength = static_cast<std::int64_t>(bytes->size());
        // Less than announced: the server drops the connection after it.
        reply.stream = [data = std::move(*bytes)](ReplyStream& out) {
            out.write(std::string_view(data).substr(0, data.size() / 2));
        };
        break;
    }
    return reply;
}

// Compares whole undecoded parts, so "action=newsletter" does not count as "action=news".
bool asksFor(const std::string& query, const std::string& pair) {
    std::istringstream in(query);
    std::string part;
    while (std::getline(in, part, '&'))
        if (part == pair) return true;
    return false;
}

// The raw value of a query parameter, "" when it is missing.
std::string queryValue(const std::string& query, const std::string& name) {
    std::istringstream in(query);
    std::string part;
    while (std::getline(in, part, '&'))
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    return {};
}

// The fixture's news reply, sent only after the language's delay; the headers
// go out at once, the body when the wait is over (or never, when the server stops).
Reply newsReply(const std::shared_ptr<PatchDesk>& desk, Server& server, const Request& request) {
    Reply reply = server.fixtureReply(request);
    const std::chrono::milliseconds wait = desk->newsDelay(queryValue(request.query, "lang"));
    if (wait.count() <= 0) return reply;
    // Taken before the body moves into the stream, so that the announced length is that of the
    // fixture.
    reply.streamLength = static_cast<std::int64_t>(reply.body.size());
    reply.stream = [desk, body = std::move(reply.body), wait](ReplyStream& out) {
        // Counted only when both the wait and the write succeeded.
        if (out.pause(wait) && out.write(body)) desk->delayedNewsGoneOut();
    };
    // A moved-from string has no specified content, so it is emptied explicitly.
    reply.body.clear();
    return reply;
}

std::vector<PatchFile> listFiles(const fs::path& site, const std::string& listedFolder) {
    std::vector<PatchFile> files;
    std::error_code ec;
    const fs::path start = listedFolder.empty() ? site : site / listedFolder;
    // A start folder that cannot be opened gives an empty list, and an error while advancing ends
    // the scan with what was found so far.
    for (auto it = fs::recursive_directory_iterator(start, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::optional<std::string> bytes = readBytes(it->path());
        if (!bytes) continue;
        PatchFile file;
        // Relative to the site and not to the listed folder, since the path also forms the URL and
        // the place fileReply reads from.
        file.path = it->path().lexically_relative(site).generic_string();
        file.size = static_cast<std::int64_t>(bytes->size());
        file.md5 = md5Hex(*bytes);
        files.push_back(std::move(file));
    }
    // Directory iteration has no specified order; sorting keeps the manifest the same from run to
    // run.
    std::sort(files.begin(), files.end(), [](const PatchFile& a, const PatchFile& b) { return a.path < b.path; });
    return files;
}

}  // namespace

std::shared_ptr<PatchDesk> addLauncherRoutes(Server& server, const std::string& siteFolder,
                                             const std::string& listedFolder) {
    auto desk = std::make_shared<PatchDesk>(siteFolder, listFiles(siteFolder, listedFolder));
    // The handler keeps a reference to the server, which must outlive it, and shares ownership of
    // the desk.
    server.route("GET", "/public/api/client/launcher.php", [desk, &server](const Request& request) {
        if (asksFor(request.query, "action=news")) return newsReply(desk, server, request);
        if (!asksFor(request.query, "action=manifest")) return server.fixtureReply(request);
        // The body is fixed here, before any hold, so a setManifest during the wait does not
        // change this reply.
        auto [body, status] = desk->manifest();
        Reply reply;
        reply.status = status;
        if (!desk->manifestHeld()) {
            reply.body = std::move(body);
            return reply;
        }
        reply.streamLength = static_cast<std::int64_t>(body.size());
        reply.stream = [desk, held = std::move(body)](ReplyStream& out) {
            if (waitAtHold(*desk, out)) out.write(held);
        };
        return reply;
    });
    // Routes exist only for files found by the scan; one added to the folder later gets none from
    // here.
    for (const PatchFile& file : desk->files()) {
        server.route("GET", "/public/" + file.path,
                     [desk, path = file.path](const Request&) { return fileReply(desk, path); });
    }
    return desk;
}

}  // namespace standin
