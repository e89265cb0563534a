#pragma once
// The stand-in's patch endpoints for the launcher:
//   GET /public/api/client/launcher.php?action=manifest -> {"files":[[path, size, md5], ...]}
//       listing every file under the listed folder of the site (sizes and sums taken
//       when the routes are added), or the body a test set
//   GET /public/<path> for each listed file -> its bytes as they are on disk now,
//       or what a test set for the path: 404, wrong bytes, short, oversize, a slow
//       trickle, a stall half way or a hold half way
//   GET /public/api/client/launcher.php?action=news&lang=<code> -> the fixture file
//       client/launcher.php@action=news&lang=<code>.json, held back for a while when
//       a test delays that language
// Other launcher.php actions fall through to the fixture tree.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class Server;

enum class FileBehaviour {
    Normal,
    NotFound,    // 404 with the web server's HTML page
    WrongBytes,  // right length, every byte changed
    Short,       // the first half, announced as such
    Oversize,    // the file followed by as many bytes again, announced as such
    Trickle,     // the right bytes, a small piece at a time
    Stall,       // the right length announced, half sent, then nothing until released
    Hold,        // the right length announced, half sent, the rest once the holds are released
    Cut,         // the right length announced, half sent, then the connection closed
};

struct PatchFile {
    std::string path;  // relative to the site folder, "/"-separated
    std::int64_t size = 0;
    std::string md5;
};

// What the routes serve; tests change it while the server runs.
class PatchDesk {
public:
    PatchDesk(std::string siteFolder, std::vector<PatchFile> files);

    const std::string& siteFolder() const { return site_; }
    // The listed files, in path order.
    const std::vector<PatchFile>& files() const { return files_; }
    // The manifest reply body listing files().
    std::string defaultManifest() const;

    // Replaces the manifest reply (body and status) until reset.
    void setManifest(std::string body, int status = 200);
    void resetManifest();
    std::pair<std::string, int> manifest() const;
    // While on, a manifest reply sends its headers and waits at a hold before its body.
    void holdManifest(bool on);
    bool manifestHeld() const;

    // Serves a path (relative to the site folder) with this behaviour; Normal serves the file.
    void setBehaviour(const std::string& path, FileBehaviour behaviour);
    FileBehaviour behaviour(const std::string& path) const;
    // Trickle pace: bytes per piece and the pause after each piece.
    void setTricklePace(std::size_t bytesPerPiece, std::chrono::milliseconds pause);
    std::pair<std::size_t, std::chrono::milliseconds> tricklePace() const;

    // Holds back the news reply for a language code by this long (0 sends it at once),
    // so that a later request can overtake it.
    void delayNews(const std::string& language, std::chrono::milliseconds wait);
    std::chrono::milliseconds newsDelay(const std::string& language) const;
    // Held-back news replies whose body has gone out.
    int delayedNewsSent() const;
    void delayedNewsGoneOut();

    // Stalled replies holding their connection now, and ending them (cut short).
    int stallsHolding() const;
    void releaseStalls();
    bool released() const;
    void stallBegins();
    void stallEnds();

    // Replies waiting at a hold now (a held manifest, the half of a Hold file),
    // and letting those go on to send the rest; later replies wait for the next release.
    int holdsWaiting() const;
    void releaseHolds();
    // For the replies: the release a reply waits for, and whether it has come.
    std::uint64_t holdBegins();
    bool holdReleased(std::uint64_t ticket) const;
    void holdEnds();

private:
    std::string site_;
    std::vector<PatchFile> files_;
    mutable std::mutex mutex_;
    std::optional<std::pair<std::string, int>> manifest_;
    std::map<std::string, FileBehaviour> behaviours_;
    std::map<std::string, std::chrono::milliseconds> newsDelays_;
    int delayedNewsSent_ = 0;
    std::size_t trickleBytes_ = 256;
    std::chrono::milliseconds tricklePause_{20};
    int stalls_ = 0;
    bool released_ = false;
    bool manifestHeld_ = false;
    int holds_ = 0;
    std::uint64_t holdReleases_ = 0;
};

// siteFolder is served under /public/; the manifest lists the files under
// siteFolder/listedFolder ("" lists the whole site). The routes share the desk.
std::shared_ptr<PatchDesk> addLauncherRoutes(Server& server, const std::string& siteFolder,
                                             const std::string& listedFolder = "");

// MD5 of bytes as 32 lower-case hex digits.
std::string md5Hex(const std::string& bytes);

}  // namespace standin
