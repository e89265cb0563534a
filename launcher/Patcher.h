#pragma once
// The patch run: brings the game files under data/public up to date with the
// back end's manifest. One run fetches the manifest, compares each file on disk
// with it (MD5 sums come from the hash cache while size and last-write time are
// unchanged), downloads what differs on four threads, verifies each download by
// size and MD5 and swaps it in with one rename, so an interrupted run always
// leaves the old file in place. The launcher reads the atomics and the two texts
// every frame; the run never touches the UI.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

enum class PatchState : std::int32_t {
    Idle = 0,         // constructed, never started
    Connecting = 1,   // run started, manifest being fetched
    Checking = 2,     // files being compared
    Downloading = 3,  // download threads running
    UpToDate = 4,     // every file present and verified
    Failed = 5,       // manifest unusable, or at least one download failed
};

struct ManifestEntry {
    std::string path;  // UTF-8, relative, "/"-separated
    std::int64_t size = 0;
    std::string md5;  // as the manifest gives it; only 32 lower-case hex digits can match
};

struct PatchIndexEntry {
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // Windows file time; 0 when unknown
    std::string md5;
};

// The hash cache data/patch_index.json: manifest path -> what was last hashed there.
using PatchIndex = std::unordered_map<std::string, PatchIndexEntry>;

// A manifest path the run may use: relative, "/"-separated segments none of which
// is empty, "." or "..", and no "..", backslash, colon, NUL or control character
// anywhere, so that joined to the install folder it names a file inside it; and
// no name ending in ".lpart", which downloads use for their part files.
bool isUsableManifestPath(std::string_view path);

// The usable entries of the manifest's files array, in manifest order. An element
// must be an array of path (string), size (number, a float is cut toward zero)
// and MD5 sum (string); entries with another shape, an unusable path, a negative
// or unrepresentable size, or a path listed before are left out.
std::vector<ManifestEntry> parseManifestFiles(const nlohmann::json& files);

// The cache file's text: a JSON object of path -> [size, mtime, md5]. Members of
// another shape are ignored; a text that is no JSON object gives an empty cache.
PatchIndex parsePatchIndex(std::string_view text);
// Compact JSON, members in byte order of their paths, no line feed.
std::string formatPatchIndex(const PatchIndex& index);

// The file's MD5 as 32 lower-case hex digits, read in 1 MiB blocks; "" when it
// cannot be read, or when cancel is set between two blocks.
std::string md5File(const std::filesystem::path& path, const std::atomic<bool>* cancel = nullptr);
// Last write as a Windows file time (100 ns since 1601), following symbolic links; 0 when unknown.
std::int64_t fileLastWriteTime(const std::filesystem::path& path);

// One blocking GET with the launcher's own identity and no cookies, any content
// encoding, 600 s at most. True only for a completed transfer with status 200;
// the body is appended. Otherwise error holds "curl_easy_init fehlgeschlagen",
// libcurl's error text, "HTTP " + status, or "Antwort zu groß" past maxBytes.
// Setting cancel aborts the transfer within a fraction of a second.
bool httpGetText(const std::string& url, std::string& body, std::string& error,
                 const std::atomic<bool>* cancel = nullptr, std::int64_t maxBytes = 64LL << 20);

class HashPipe;

class Patcher {
public:
    // webBase gains a trailing "/" when it has none.
    Patcher(std::string apiBase, std::string webBase, std::filesystem::path installDir, std::filesystem::path indexPath);
    // Stops the run (cancel reaches the manifest fetch, hashing and every
    // transfer) and joins it; returns promptly even while a server stalls.
    ~Patcher();
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    // Starts a run unless one is going; clears the counters, not the current file.
    void start();

    std::string status() const;
    std::string currentFile() const;

    // The manifest reply as the run reads it: the usable entries (parseManifestFiles)
    // whose folder lies inside the install folder; none when the reply is no
    // JSON object with a "files" array.
    std::optional<std::vector<ManifestEntry>> readManifest(std::string body) const;

    // The comparison of one run, over entries in order: appends what must be
    // downloaded to toLoad (adding to bytesToLoad and filesChecked) and records new
    // hashes in index. False when cancelled part way.
    bool checkFiles(const std::vector<ManifestEntry>& entries, PatchIndex& index,
                    std::vector<const ManifestEntry*>& toLoad);

    const std::string apiBase;
    const std::string webBase;
    const std::filesystem::path installDir;
    const std::filesystem::path indexPath;

private:
    std::thread patchThread;

public:
    std::atomic<bool> cancel{false};
    std::atomic<std::int32_t> state{static_cast<std::int32_t>(PatchState::Idle)};
    std::atomic<std::int32_t> filesTotal{0};
    std::atomic<std::int32_t> filesChecked{0};
    std::atomic<std::int32_t> filesToLoad{0};
    std::atomic<std::int32_t> filesDone{0};
    std::atomic<std::int32_t> failures{0};
    std::atomic<std::int64_t> bytesToLoad{0};
    std::atomic<std::int64_t> bytesDone{0};

    PatchState currentState() const { return static_cast<PatchState>(state.load()); }

private:
    struct DownloadContext;

    void run();
    void runSteps();
    // Drops entries whose folder resolves outside the install folder (a symbolic
    // link leading out of it).
    std::vector<ManifestEntry> keepInsideInstallDir(std::vector<ManifestEntry> entries) const;
    void downloadWorker(DownloadContext& context);
    bool downloadEntry(const ManifestEntry& entry, DownloadContext& context, HashPipe& hasher, std::string& error);
    void saveIndex(const PatchIndex& index) const;
    void setStatus(const std::string& text);
    void setCurrentFile(const std::string& path);
    void setState(PatchState s) { state = static_cast<std::int32_t>(s); }

    mutable std::mutex mutex;
    std::string statusText;
    std::string currentFileText;
};
