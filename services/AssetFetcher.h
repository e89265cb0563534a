#pragma once
// Asset fetcher: game files from the local tree first, else downloaded in the
// background from the web server, at most six at a time. Callers never block:
// they ask again in a later frame while the answer is pending.
//
// request, configure, shutdown and downloadsRunning belong to the main thread:
// the remembered answers and the running downloads have no lock. Each checks
// its caller (config/MainThread.h); a worker that needs a game file gets its
// local path from the main thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace assets {

// publicRoot: local mirror of the site's public tree; webBase: where missing files
// are downloaded from; storeDir: where downloads are written.
// Meant to be called once at start; calling it again (tests) first drains the
// running downloads and forgets every remembered answer.
void configure(const std::string& publicRoot, const std::string& webBase, const std::string& storeDir);
// Waits for every running download; remembered answers stay.
void shutdown();

struct Roots {
    std::string publicRoot;
    std::string webBase;
    std::string storeDir;
};
Roots configuredRoots();

// Every caller reads the codes this way: Available fills in the local file,
// Pending means ask again in a later frame, Missing means give up.
enum class Code : int { Available = 0, Pending = 1, Missing = 2 };

// What a download task gives back: the path is the stored file when available.
struct Result {
    Code code = Code::Missing;
    std::string path;
};

// Asks for a game file by its local path under the asset root. Main thread
// only; called from another thread it answers Missing (after the check's error).
// Paths that could leave the root (".." segments, NUL, and in the part behind
// the root: an absolute path, a backslash or a drive colon) answer Missing.
Code request(const std::string& path, std::string& localPath);

// Downloads still running (not those finished and waiting for their file to be asked for again).
size_t downloadsRunning();

// The download task's body for a path relative to the root; runs on a worker.
Result fetch(const std::string& relativePath);

// The file names to try for a path: itself, then for images the other image extensions.
std::vector<std::string> candidates(const std::string& path);

// The first candidate that is a regular file, else "".
std::string findLocal(const std::string& path);

// Percent-encodes each "/"-separated segment.
std::string encodePath(const std::string& relativePath);

// True when a path relative to the root cannot leave it: not absolute, no ".."
// segment, no backslash, no drive colon, no NUL.
bool isContainedRelative(const std::string& relativePath);

// "0.532000 s": whole milliseconds since start, as seconds.
std::string formatSeconds(std::chrono::steady_clock::time_point start);

}  // namespace assets
