// The patch run, in four sections:
//   Manifest and hash cache   which entries are used; the cache file's text
//   Hashing and file times    md5File, fileLastWriteTime
//   Transfers                 libcurl with cancelling, the manifest GET, the
//                             download sink feeding launcher/HashPipe
//   The patch run             start, the run's steps, the check pass, the download threads
#include "launcher/Patcher.h"

#include "config/Log.h"
#include "config/SettingsFile.h"
#include "launcher/HashPipe.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "services/AssetFetcher.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

// [SECTION] Manifest and hash cache

bool isUsableManifestPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find("..") != std::string_view::npos) return false;
    // Such a file would be another entry's part file while that one downloads.
    if (path.ends_with(".lpart")) return false;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        const std::string_view segment = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (segment.empty() || segment == ".") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

namespace {

// A manifest size in bytes; false for negative, infinite or too large values.
bool readSize(const nlohmann::json& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return out >= 0;
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // 2^63 itself does not fit.
        if (!(d >= 0.0 && d < 9223372036854775808.0)) return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

std::int64_t indexNumber(const nlohmann::json& value) {
    return static_cast<std::int64_t>(clampedJsonInteger(value, INT64_MIN, INT64_MAX));
}

}  // namespace

std::vector<ManifestEntry> parseManifestFiles(const nlohmann::json& files) {
    std::vector<ManifestEntry> entries;
    if (!files.is_array()) return entries;
    std::unordered_set<std::string> seen;
    for (const nlohmann::json& element : files) {
        if (!element.is_array() || element.size() < 3) continue;
        const nlohmann::json& path = element[0];
        const nlohmann::json& size = element[1];
        const nlohmann::json& md5 = element[2];
        if (!path.is_string() || !size.is_number() || !md5.is_string()) continue;
        ManifestEntry entry;
        entry.path = path.get<std::string>();
        if (!isUsableManifestPath(entry.path) || !readSize(size, entry.size)) continue;
        // The first listing of a path wins; a second would race it on another thread.
        if (!seen.insert(entry.path).second) continue;
        entry.md5 = md5.get<std::string>();
        entries.push_back(std::move(entry));
    }
    return entries;
}

PatchIndex parsePatchIndex(std::string_view text) {
    PatchIndex index;
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return index;
    for (const auto& [path, value] : doc.items()) {
        if (!value.is_array() || value.size() < 3) continue;
        if (!value[0].is_number() || !value[1].is_number() || !value[2].is_string()) continue;
        index[path] = PatchIndexEntry{indexNumber(value[0]), indexNumber(value[1]), value[2].get<std::string>()};
    }
    return index;
}

std::string formatPatchIndex(const PatchIndex& index) {
    // nlohmann's objects are ordered maps, so members come out in byte order.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [path, entry] : index) doc[path] = nlohmann::json::array({entry.size, entry.mtime, entry.md5});
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// [SECTION] Hashing and file times

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string md5File(const fs::path& path, const std::atomic<bool>* cancel) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {};
    // Our own 1 MiB blocks go straight into the buffer, without stdio's copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    Md5Stream sum;
    if (!sum.reset()) return {};
    constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
    while (true) {
        const std::size_t n = std::fread(block.get(), 1, kBlock, file.get());
        sum.update(block.get(), n);
        if (cancel && cancel->load()) return {};
        if (n < kBlock) {
            if (std::ferror(file.get())) return {};
            break;
        }
    }
    return sum.finish();
}

std::int64_t fileLastWriteTime(const fs::path& path) {
    platform::FileFacts facts;
    return platform::regularFileFacts(path.string(), facts) ? facts.lastWriteTime : 0;
}

// [SECTION] Transfers

namespace {

constexpr const char* kUserAgent = "VelmoraLauncher/0.1";

void applyCurlDefaults(CURL* curl, const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A redirect may lead to another web server, never to a local file or another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 256L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// curl_easy_perform, but a set cancel flag ends the transfer within one poll
// interval, also while the server sends nothing at all.
CURLcode performCancellable(CURL* curl, const std::atomic<bool>* cancel) {
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (cancel && cancel->load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

std::string transferError(CURLcode code, const char* detail) {
    if (detail && detail[0]) return detail;
    return curl_easy_strerror(code);
}

struct TextSink {
    std::string* body;
    std::int64_t limit;
    std::int64_t taken = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancel;
};

size_t appendText(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<TextSink*>(userdata);
    const std::size_t n = size * count;
    if (sink->cancel && sink->cancel->load()) return 0;
    if (static_cast<std::int64_t>(n) > sink->limit - sink->taken) {
        sink->tooLarge = true;
        return 0;
    }
    try {
        sink->body->append(data, n);
    } catch (const std::exception&) {
        return 0;  // never unwind through libcurl
    }
    sink->taken += static_cast<std::int64_t>(n);
    return n;
}

}  // namespace

namespace {

// One download attempt's destination: the open .lpart file, the count of what
// went into it and the pipe that sums it.
struct DownloadSink {
    std::FILE* file = nullptr;
    std::int64_t written = 0;
    std::atomic<std::int64_t>* bytesDone = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::int64_t expected = 0;
    HashPipe* hasher = nullptr;
    CURL* curl = nullptr;
    bool oversize = false;
    long refusedStatus = 0;  // the status of an answer that is not the file
};

size_t writeToFileCallback(char* data, size_t size, size_t count, void* userdata) {
    auto* sink = static_cast<DownloadSink*>(userdata);
    if (sink->cancel->load()) return 0;
    const std::size_t n = size * count;
    // An error page is no file: nothing of it reaches the part file.
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        sink->refusedStatus = status;
        return 0;
    }
    // More than the manifest's size can never verify: stop reading at once.
    if (static_cast<std::int64_t>(n) > sink->expected - sink->written) {
        sink->oversize = true;
        return 0;
    }
    const std::size_t put = std::fwrite(data, 1, n, sink->file);
    // The sum of exactly the bytes in the file, taken as they pass instead of reading it back.
    if (put > 0) sink->hasher->feed(data, put);
    sink->written += static_cast<std::int64_t>(put);
    sink->bytesDone->fetch_add(static_cast<std::int64_t>(put));
    return put;
}

}  // namespace

bool httpGetText(const std::string& url, std::string& body, std::string& error, const std::atomic<bool>* cancel,
                 std::int64_t maxBytes) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "curl_easy_init fehlgeschlagen";
        return false;
    }
    char detail[CURL_ERROR_SIZE] = {};
    TextSink sink{&body, maxBytes, 0, false, cancel};
    applyCurlDefaults(curl, url);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = performCancellable(curl, cancel);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        error = sink.tooLarge ? "Antwort zu groß" : transferError(rc, detail);
        return false;
    }
    if (status != 200) {
        error = "HTTP " + std::to_string(status);
        return false;
    }
    return true;
}

// [SECTION] The patch run

struct Patcher::DownloadContext {
    std::atomic<std::uint64_t> next{0};
    std::vector<const ManifestEntry*> list;
    std::mutex mutex;  // guards index
    PatchIndex index;
    fs::path installRoot;  // the install folder, resolved
};

namespace {

std::string withTrailingSlash(std::string base) {
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// Whether path lies at or below root; both already resolved.
bool liesWithin(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

fs::path resolvedInstallRoot(const fs::path& installDir) {
    std::error_code ec;
    fs::create_directories(installDir, ec);
    fs::path root = fs::weakly_canonical(installDir, ec);
    return ec ? fs::path() : root;
}

}  // namespace

Patcher::Patcher(std::string apiBase_, std::string webBase_, fs::path installDir_, fs::path indexPath_)
    : apiBase(std::move(apiBase_)),
      webBase(withTrailingSlash(std::move(webBase_))),
      installDir(std::move(installDir_)),
      indexPath(std::move(indexPath_)) {}

Patcher::~Patcher() {
    cancel = true;
    if (patchThread.joinable()) patchThread.join();
}

void Patcher::start() {
    const PatchState s = currentState();
    if (s == PatchState::Connecting || s == PatchState::Checking || s == PatchState::Downloading) return;
    if (patchThread.joinable()) patchThread.join();
    cancel = false;
    filesTotal = 0;
    filesChecked = 0;
    filesToLoad = 0;
    filesDone = 0;
    failures = 0;
    bytesDone = 0;
    bytesToLoad = 0;
    setState(PatchState::Connecting);
    setStatus("Verbinde mit Patch-Server …");
    try {
        patchThread = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        logWarn(std::string("[launcher] Patch-Lauf nicht startbar: ") + e.what());
        setStatus("Patch-Lauf konnte nicht gestartet werden.");
        setState(PatchState::Failed);
    }
}

std::string Patcher::status() const {
    std::lock_guard lock(mutex);
    return statusText;
}

std::string Patcher::currentFile() const {
    std::lock_guard lock(mutex);
    return currentFileText;
}

void Patcher::setStatus(const std::string& text) {
    std::lock_guard lock(mutex);
    statusText = text;
}

void Patcher::setCurrentFile(const std::string& path) {
    std::lock_guard lock(mutex);
    currentFileText = path;
}

void Patcher::run() {
    try {
        runSteps();
    } catch (const std::exception& e) {
        // Running out of memory or threads: the run ends as failed instead of ending the launcher.
        logWarn(std::string("[launcher] Patch-Lauf abgebrochen: ") + e.what());
        setCurrentFile("");
        setStatus("Patch-Lauf abgebrochen.");
        setState(PatchState::Failed);
    }
}

void Patcher::runSteps() {
    std::string body;
    std::string error;
    if (!httpGetText(apiBase + "client/launcher.php?action=manifest", body, error, &cancel)) {
        if (cancel) return;
        logWarn("[launcher] Manifest nicht ladbar: " + error);
        setStatus("Patch-Server nicht erreichbar: " + error);
        setState(PatchState::Failed);
        return;
    }

    std::optional<std::vector<ManifestEntry>> read = readManifest(std::move(body));
    if (!read) {
        setStatus("Ungültige Antwort vom Patch-Server.");
        setState(PatchState::Failed);
        return;
    }

    const std::vector<ManifestEntry> entries = std::move(*read);
    filesTotal = static_cast<std::int32_t>(entries.size());
    logInfo("[launcher] Manifest: " + std::to_string(entries.size()) + " Dateien");

    DownloadContext context;
    context.installRoot = resolvedInstallRoot(installDir);
    if (const std::optional<std::string> text = readTextFile(indexPath.string())) context.index = parsePatchIndex(*text);

    setState(PatchState::Checking);
    if (!checkFiles(entries, context.index, context.list)) return;

    filesToLoad = static_cast<std::int32_t>(context.list.size());
    saveIndex(context.index);
    logInfo("[launcher] Zu laden: " + std::to_string(context.list.size()) + " Dateien, " +
            std::to_string(bytesToLoad.load()) + " Bytes");

    if (!context.list.empty()) {
        setState(PatchState::Downloading);
        setStatus("Lade Updates …");
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            try {
                workers.emplace_back([this, &context] { downloadWorker(context); });
            } catch (const std::system_error&) {
                break;  // fewer threads share the list
            }
        }
        if (workers.empty()) downloadWorker(context);
        for (std::thread& worker : workers) worker.join();
        saveIndex(context.index);
        if (cancel) return;
    }

    setCurrentFile("");
    const std::int32_t failed = failures.load();
    if (failed >= 1) {
        setStatus(std::to_string(failed) + " Datei(en) konnten nicht geladen werden.");
        setState(PatchState::Failed);
    } else {
        setStatus("Alle Dateien sind aktuell.");
        logInfo("[launcher] Alles aktuell");
        setState(PatchState::UpToDate);
    }
}

std::optional<std::vector<ManifestEntry>> Patcher::readManifest(std::string body) const {
    const nlohmann::json manifest = nlohmann::json::parse(body, nullptr, false);
    // The text goes before the entries are made: a large manifest is held once, not twice.
    body.clear();
    body.shrink_to_fit();
    const auto files = manifest.is_object() ? manifest.find("files") : manifest.end();
    if (!manifest.is_object() || files == manifest.end() || !files->is_array()) return std::nullopt;
    return keepInsideInstallDir(parseManifestFiles(*files));
}

std::vector<ManifestEntry> Patcher::keepInsideInstallDir(std::vector<ManifestEntry> entries) const {
    const fs::path root = resolvedInstallRoot(installDir);
    if (root.empty()) return entries;  // nothing can be written there anyway; downloads fail as unwritable
    // Most files share a few folders: each folder is resolved once.
    std::unordered_map<std::string, bool> folderInside;
    std::vector<ManifestEntry> kept;
    kept.reserve(entries.size());
    for (ManifestEntry& entry : entries) {
        const fs::path folder = (installDir / platform::pathFromUtf8(entry.path)).parent_path();
        auto [it, fresh] = folderInside.try_emplace(folder.string(), false);
        if (fresh) {
            std::error_code ec;
            const fs::path resolved = fs::weakly_canonical(folder, ec);
            it->second = !ec && liesWithin(root, resolved);
        }
        if (it->second) kept.push_back(std::move(entry));
    }
    return kept;
}

bool Patcher::checkFiles(const std::vector<ManifestEntry>& entries, PatchIndex& index,
                         std::vector<const ManifestEntry*>& toLoad) {
    for (const ManifestEntry& entry : entries) {
        if (cancel) return false;
        const fs::path target = installDir / platform::pathFromUtf8(entry.path);
        bool current = false;
        platform::FileFacts facts;
        if (platform::regularFileFacts(target.string(), facts) && facts.size == entry.size) {
            const auto cached = index.find(entry.path);
            if (cached != index.end() && cached->second.size == entry.size && cached->second.mtime == facts.lastWriteTime) {
                current = cached->second.md5 == entry.md5;
            } else {
                setCurrentFile(entry.path);
                std::string sum = md5File(target, &cancel);
                if (cancel) return false;
                current = sum == entry.md5;
                index[entry.path] = PatchIndexEntry{entry.size, facts.lastWriteTime, std::move(sum)};
            }
        }
        if (!current) {
            toLoad.push_back(&entry);
            bytesToLoad += entry.size;
        }
        if (++filesChecked % 25 == 0) setStatus("Prüfe Dateien …");
    }
    return true;
}

void Patcher::downloadWorker(DownloadContext& context) {
    if (cancel) return;
    HashPipe hasher;
    while (true) {
        const std::uint64_t i = context.next.fetch_add(1);
        if (i >= context.list.size()) return;
        const ManifestEntry& entry = *context.list[i];
        std::string error;
        bool succeeded = false;
        try {
            setCurrentFile(entry.path);
            succeeded = downloadEntry(entry, context, hasher, error);
        } catch (const std::exception& e) {
            // Out of memory: this entry is lost, the thread and the launcher go on.
            succeeded = false;
            error = e.what();
        }
        if (succeeded) {
            try {
                const std::int64_t written = fileLastWriteTime(installDir / platform::pathFromUtf8(entry.path));
                std::lock_guard lock(context.mutex);
                context.index[entry.path] = PatchIndexEntry{entry.size, written, entry.md5};
            } catch (const std::exception&) {
                // The new file is in place; without its cache entry the next run only hashes it again.
            }
        }
        if (succeeded) {
            ++filesDone;
        } else if (!cancel) {
            ++failures;
            // The bar still ends full: a lost file counts as handled.
            bytesDone += entry.size;
            logWarn("[launcher] Download fehlgeschlagen: " + entry.path + " (" + error + ")");
        }
        if (cancel) return;
    }
}

bool Patcher::downloadEntry(const ManifestEntry& entry, DownloadContext& context, HashPipe& hasher, std::string& error) {
    const fs::path target = installDir / platform::pathFromUtf8(entry.path);
    fs::path part = target;
    part += ".lpart";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    error.clear();

    // The folder was checked when the manifest was read; it may have changed since.
    const fs::path folder = fs::canonical(target.parent_path(), ec);
    if (ec || context.installRoot.empty() || !liesWithin(context.installRoot, folder)) {
        error = "Datei nicht schreibbar";
        return false;
    }

    const std::string url = webBase + assets::encodePath(entry.path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (cancel) return false;
        DownloadSink sink;
        // Every way out of an attempt but the rename, an exception included, takes
        // back its bytes and its part file: the caller counts a lost file whole.
        struct AttemptUndo {
            const fs::path& part;
            const DownloadSink& sink;
            std::atomic<std::int64_t>& bytesDone;
            bool kept = false;
            ~AttemptUndo() {
                if (kept) return;
                bytesDone -= sink.written;
                std::error_code ignored;
                fs::remove(part, ignored);
            }
        };
        std::FILE* file = platform::createFileNoFollow(part.string());
        if (!file) {
            error = "Datei nicht schreibbar";
            return false;
        }
        AttemptUndo undo{part, sink, bytesDone};
        std::unique_ptr<std::FILE, FileCloser> open(file);

        hasher.begin();
        sink.file = file;
        sink.bytesDone = &bytesDone;
        sink.cancel = &cancel;
        sink.expected = entry.size;
        sink.hasher = &hasher;

        char detail[CURL_ERROR_SIZE] = {};
        CURLcode rc = CURLE_FAILED_INIT;
        long status = 0;
        if (CURL* curl = curl_easy_init()) {
            applyCurlDefaults(curl, url);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
            // Large blocks: fewer calls into the write and hash path on fast links.
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFileCallback);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
            sink.curl = curl;
            rc = performCancellable(curl, &cancel);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_cleanup(curl);
        }
        const std::string sum = hasher.finish();
        const bool complete =
            rc == CURLE_OK && status == 200 && sink.written == entry.size && !sum.empty() && sum == entry.md5;
        // On the disk before it takes the file's name: after a power cut the cache
        // would trust a zero-filled file of the right size and time.
        const bool synced = !complete || platform::syncFile(open.get());
        const bool written = std::fclose(open.release()) == 0 && synced;

        if (complete && written) {
            // One atomic step: the old file stays whole until the new one takes its name.
            fs::rename(part, target, ec);
            if (!ec) {
                undo.kept = true;
                return true;
            }
            error = "Umbenennen fehlgeschlagen";
        } else if (sink.oversize) {
            error = "Prüfsumme falsch";
        } else if (sink.refusedStatus != 0) {
            error = "HTTP " + std::to_string(sink.refusedStatus);
        } else if (rc != CURLE_OK) {
            error = transferError(rc, detail);
        } else if (status == 200) {
            error = written ? "Prüfsumme falsch" : "Datei nicht schreibbar";
        } else {
            error = "HTTP " + std::to_string(status);
        }
    }
    return false;
}

void Patcher::saveIndex(const PatchIndex& index) const {
    std::error_code ec;
    fs::create_directories(indexPath.parent_path(), ec);
    // A cache that cannot be written only costs hashing next time.
    writeFileAtomically(indexPath.string(), formatPatchIndex(index));
}
