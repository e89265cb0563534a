// The patch run against the in-process stand-in: manifest filtering, hashing and
// the hash cache, verified parallel downloads, failure texts and cancelling;
// and what a download leaves on the disk at the moments a test cannot provoke
// by itself, reached through the platform's sync observer.
#include "launcher/Patcher.h"

#include "platform/Files.h"
#include "services/Http.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a Patcher against an in-process web server and compares the install folder, the cache file,
// the counters, the status text, the log and the server's request list with what the manifest
// should lead to. Smaller tests call the parsing, hashing and file time functions directly.
// PatchRun sets up only paths, so a run goes through fixed steps: write the site's files, call
// serve, set behaviours or a manifest on the desk, then make the patcher and run it to its end.
// PatcherDisk adds a sync observer that reports through variables at namespace scope.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parent folders are made first because a stream does not create them. An existing file is
// replaced, and the temporary stream closes at the end of the statement, so the bytes are in the
// file before the caller's next step, such as setting a file time.
void writeAll(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every file below dir, relative, "/"-separated.
std::set<std::string> filesBelow(const fs::path& dir) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // The iterator does not descend into linked folders by default, and is_regular_file would
        // follow a link to a file. With the extra test nothing behind a link is listed as part of
        // the folder.
        if (!it->is_symlink() && it->is_regular_file()) out.insert(it->path().lexically_relative(dir).generic_string());
    }
    return out;
}

// Checks the condition every 5 ms and gives up after the limit, so a run that hangs becomes a
// failed assertion. The condition is tested before the clock, and it must return by itself since
// nothing here interrupts it.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// These two states end a run. Tests that start the same patcher twice rely on start() having left
// the former end state when it returns, or the second wait would end at once.
bool finished(const Patcher& p) {
    const PatchState s = p.currentState();
    return s == PatchState::UpToDate || s == PatchState::Failed;
}

// A site with game files served by the stand-in, and an empty install folder.
class PatchRun : public ::testing::Test {
protected:
    // Only names the paths and creates no folders. A test that writes nothing below install
    // therefore runs the patcher with that folder still absent.
    void SetUp() override {
        Http::init();
        site = dir.path() / "site" / "public";
        install = dir.path() / "game" / "data" / "public";
        index = dir.path() / "game" / "data" / "patch_index.json";
    }

    // Adds the routes once the site's files are in place.
    void serve() {
        // The server's root is the folder above public, so request paths begin with /public/,
        // while the desk gets public itself and lists its files relative to that.
        server = std::make_unique<standin::Server>((dir.path() / "site").string());
        desk = standin::addLauncherRoutes(*server, site.string());
        ASSERT_TRUE(server->start());
    }

    // Needs serve() to have run, since both addresses come from the server. Every patcher made
    // within one test shares the install folder and the cache file, so a later one starts with
    // what an earlier one left.
    std::unique_ptr<Patcher> makePatcher() {
        // The web base without its slash: the patcher adds it.
        return std::make_unique<Patcher>(server->baseUrl() + "/public/api/", server->baseUrl() + "/public", install,
                                         index);
    }

    void runToEnd(Patcher& p) {
        p.start();
        // A failed ASSERT leaves only this helper and the test goes on, so callers still check the
        // state themselves.
        ASSERT_TRUE(waitFor([&] { return finished(p); })) << "state " << p.state.load();
    }

    // An unknown path throws, which GoogleTest reports as a failure of the test, so a misspelt
    // name cannot pass for a file without data.
    const standin::PatchFile& file(const std::string& path) const {
        for (const auto& f : desk->files())
            if (f.path == path) return f;
        throw std::runtime_error("no such site file: " + path);
    }

    // Builds the manifest form of a file, an array of path, size and sum, from the desk's true
    // values. Tests mix these with hand-written entries that are wrong on purpose.
    nlohmann::json entry(const std::string& path) const {
        const auto& f = file(path);
        return nlohmann::json::array({f.path, f.size, f.md5});
    }

    // Compares the path alone, as the query is kept apart from it. Each attempt is a request of
    // its own, so the size of the result tells how often a file was tried.
    std::vector<standin::Request> requestsFor(const std::string& path) const {
        std::vector<standin::Request> out;
        for (const auto& r : server->requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    TempDir dir;
    fs::path site;
    fs::path install;
    fs::path index;
    std::unique_ptr<standin::Server> server;
    std::shared_ptr<standin::PatchDesk> desk;
};

}  // namespace

TEST(ManifestPath, OnlyPlainRelativePathsInsideTheFolder) {
    struct Case {
        const char* path;
        bool usable;
    };
    // Refused are empty and "." segments, a slash at either end, backslashes, colons, control
    // bytes including 0x7f, and names ending in .lpart. Bytes above 0x7f pass, as the accented
    // folder name shows.
    const Case cases[] = {
        {"a.txt", true},
        {"assets/images/logo.webp", true},
        {"d\xC3\xA9j\xC3\xA0/vu.txt", true},
        {"", false},
        {"/abs", false},
        {"\\lead.txt", false},
        {"a\\b", false},
        {"C:x", false},
        {"a/../../b", false},
        {"..", false},
        {"a..b", false},  // any ".." is refused, also inside a name
        {"a//b", false},
        {"./a", false},
        {"a/./b", false},
        {"a/", false},
        {"a/b\n", false},
        {"a\x7f", false},
        {"x.txt.lpart", false},  // the part file of x.txt
        {"x.lpart.txt", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isUsableManifestPath(c.path), c.usable) << '"' << c.path << '"';
    // The length is given explicitly because a plain C string would end at the zero byte, and the
    // function would then see only the usable name "a".
    EXPECT_FALSE(isUsableManifestPath(std::string_view("a\0b", 3)));
}

TEST(ManifestFiles, KeepsWellFormedEntriesInOrderOnce) {
    const auto files = nlohmann::json::parse(R"([
        ["first.txt", 3, "aaa"],
        "not an array",
        ["short.txt", 3],
        [7, 3, "aaa"],
        ["size-as-text.txt", "3", "aaa"],
        ["md5-as-number.txt", 3, 5],
        ["float.txt", 12.9, "bbb", "extra"],
        ["negative.txt", -1, "aaa"],
        ["huge.txt", 1e30, "aaa"],
        ["huge-int.txt", 18446744073709551615, "aaa"],
        ["first.txt", 4, "ccc"],
        ["../up.txt", 1, "aaa"],
        ["second.txt", 0, "ddd"]
    ])");
    // Three of thirteen entries survive. 12.9 is cut to 12 and its fourth element ignored, while
    // 1e30 and 18446744073709551615 do not fit a signed 64-bit size. The second first.txt loses to
    // the one before it, so size 3 and "aaa" stay. A size of 0 is valid, and the form of the sum
    // is not checked here.
    const std::vector<ManifestEntry> entries = parseManifestFiles(files);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "first.txt");
    EXPECT_EQ(entries[0].size, 3);
    EXPECT_EQ(entries[0].md5, "aaa");
    EXPECT_EQ(entries[1].path, "float.txt");
    EXPECT_EQ(entries[1].size, 12);
    EXPECT_EQ(entries[2].path, "second.txt");
    EXPECT_TRUE(parseManifestFiles(nlohmann::json::object()).empty());
}

TEST(PatchIndexFile, CompactKeySortedAndTolerant) {
    PatchIndex index;
    index["b/z.txt"] = {5, 133000000000000000, "0123"};
    index["a.txt"] = {0, 0, ""};
    index["B.txt"] = {1, 2, "x"};
    const std::string text = formatPatchIndex(index);
    // Keys are ordered by byte value, so the capital B comes before the small a whatever the order
    // of insertion. Each row holds size, time and sum.
    EXPECT_EQ(text, R"({"B.txt":[1,2,"x"],"a.txt":[0,0,""],"b/z.txt":[5,133000000000000000,"0123"]})");

    const PatchIndex back = parsePatchIndex(text);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.at("b/z.txt").mtime, 133000000000000000);
    EXPECT_EQ(back.at("b/z.txt").md5, "0123");

    const PatchIndex mixed = parsePatchIndex(
        R"({"ok":[4,5.7,"s",1],"short":[1,2],"text":["1",2,"s"],"nomd5":[1,2,3],"plain":7,"f":[2.9,1,"t"]})");
    // A bad row is dropped by itself and does not spoil its neighbours: of six members only "ok"
    // and "f" remain. Fractions are cut, so 5.7 becomes 5 and 2.9 becomes 2, and a fourth element
    // is ignored.
    EXPECT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed.at("ok").mtime, 5);
    EXPECT_EQ(mixed.at("f").size, 2);
    // Text that is no JSON object yields an empty index and no exception, so a damaged cache file
    // reads like one without entries.
    EXPECT_TRUE(parsePatchIndex("[1,2]").empty());
    EXPECT_TRUE(parsePatchIndex("{broken").empty());
    EXPECT_TRUE(parsePatchIndex("").empty());
}

TEST(Md5File, KnownSumsAcrossBlocksAndFailures) {
    TempDir dir;
    const std::string empty = dir.write("empty", "");
    const std::string fox = dir.write("fox", "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(md5File(empty), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5File(fox), "9e107d9d372bb6826bd81d3542a419d6");

    // Three whole blocks and a few bytes: the sum must cover every block exactly once.
    std::string big(3 * (1 << 20) + 7, '\0');
    // The low byte of i * 131 repeats every 256 bytes, and the XOR with i >> 11 changes that
    // pattern every 2048 bytes, so the data is not one constant run. The buffer has 3 * 1048576 +
    // 7 = 3145735 bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 11));
    const std::string bigPath = dir.write("big", big);
    EXPECT_EQ(md5File(bigPath), standin::md5Hex(big));
    // A file of exactly one block is the edge case in which the data ends on a block boundary with
    // no remainder to add.
    const std::string oneBlock = dir.write("block", big.substr(0, 1 << 20));
    EXPECT_EQ(md5File(oneBlock), standin::md5Hex(big.substr(0, 1 << 20)));

    EXPECT_EQ(md5File(dir.file("missing")), "");
    EXPECT_EQ(md5File(dir.path()), "");  // a folder cannot be read as a file
    std::atomic<bool> cancel{true};
    // Cancelling gives the same empty result as a file that cannot be read, so a caller that needs
    // to tell them apart has to look at the flag.
    EXPECT_EQ(md5File(bigPath, &cancel), "");
}

TEST(FileTimes, WindowsFileTimeFromTheModificationTime) {
    TempDir dir;
    const std::string p = dir.write("f", "x");
    using namespace std::chrono;
    // 2023-11-14 22:13:20 UTC and 1.2345678 s.
    const auto when = sys_seconds(seconds(1700000000)) + nanoseconds(1234567890);
    fs::last_write_time(p, file_clock::from_sys(when));
    // The result counts steps of 100 ns since 1601, and 11644473600 is the number of seconds from
    // there to 1970. The added 1234567890 ns make 12345678.9 steps, of which the fraction is cut,
    // so the value is 133444736012345678.
    EXPECT_EQ(fileLastWriteTime(p), (1700000000LL + 11644473600LL) * 10000000LL + 12345678LL);
    EXPECT_EQ(fileLastWriteTime(dir.file("missing")), 0);
}

TEST_F(PatchRun, ScenarioManifestEndsInTheRightFilesTextsAndCounts) {
    // The site: what the server lists and serves.
    writeAll(site / "good.txt", "good file\n");
    writeAll(site / "missing.txt", "arrives new\n");
    writeAll(site / "corrupt.txt", "right bytes\n");
    writeAll(site / "notfound.txt", "never served\n");
    writeAll(site / "upper.txt", "upper-case sum\n");
    writeAll(site / "wrong.txt", "flipped on the way\n");
    writeAll(site / "short.txt", "cut in half on the way\n");
    writeAll(site / "oversize.txt", "too long on the way\n");
    writeAll(site / "slow.txt", std::string(3000, 's'));
    writeAll(site / "nested/deep/er/a.txt", "deep inside\n");
    // Served and correctly summed, but installed through a link it would land outside.
    writeAll(site / "link/evil.txt", "escaped\n");
    writeAll(site / "link/sub/evil.txt", "escaped too\n");
    serve();
    desk->setBehaviour("notfound.txt", standin::FileBehaviour::NotFound);
    desk->setBehaviour("wrong.txt", standin::FileBehaviour::WrongBytes);
    desk->setBehaviour("short.txt", standin::FileBehaviour::Short);
    desk->setBehaviour("oversize.txt", standin::FileBehaviour::Oversize);
    desk->setBehaviour("slow.txt", standin::FileBehaviour::Trickle);
    // Arriving slowly is no failure: this file has to end up installed like the ones served
    // normally.
    desk->setTricklePace(500, std::chrono::milliseconds(10));

    // The install folder before the run, and a folder beside it that must stay untouched.
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    writeAll(install / "good.txt", "good file\n");
    writeAll(install / "corrupt.txt", "wrong bytes\n");  // same size, other content
    writeAll(install / "notfound.txt", "old version\n");
    // The names below link/ are plain relative paths, so the text check alone would accept them.
    // Only a look at the install folder shows that they lead outside.
    fs::create_directory_symlink(outside, install / "link");
    // A part file name taken by a link to a file outside: it must not be written through.
    writeAll(outside / "victim.txt", "victim\n");
    fs::create_symlink(outside / "victim.txt", install / "missing.txt.lpart");

    nlohmann::json upper = entry("upper.txt");
    // The served bytes are right and only the letter case of the listed sum differs. The
    // comparison is exact, so this file fails with a checksum error on every attempt.
    for (char& c : upper[2].get_ref<std::string&>()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    nlohmann::json listed = nlohmann::json::array({
        entry("good.txt"), entry("missing.txt"), entry("corrupt.txt"), entry("notfound.txt"), upper,
        entry("wrong.txt"), entry("short.txt"), entry("oversize.txt"), entry("slow.txt"),
        entry("nested/deep/er/a.txt"),
        // Duplicate: the first listing wins, this one's sum would never match.
        nlohmann::json::array({"good.txt", 10, "00000000000000000000000000000000"}),
        // Filtered: each could name a file outside the install folder.
        nlohmann::json::array({"\\lead.txt", 3, "x"}), nlohmann::json::array({"a/../../b", 3, "x"}),
        nlohmann::json::array({"/abs", 3, "x"}), nlohmann::json::array({"C:x", 3, "x"}),
        nlohmann::json::array({"a//b", 3, "x"}), nlohmann::json::array({"./a", 3, "x"}),
        entry("link/evil.txt"), entry("link/sub/evil.txt"),
    });
    desk->setManifest(nlohmann::json{{"files", listed}}.dump());

    LogCapture log;
    auto patcher = makePatcher();
    runToEnd(*patcher);

    EXPECT_EQ(patcher->currentState(), PatchState::Failed);
    EXPECT_EQ(patcher->status(), "5 Datei(en) konnten nicht geladen werden.");
    EXPECT_EQ(patcher->currentFile(), "");
    // Nineteen entries are listed. The duplicate, the six unusable paths and the two below the
    // link drop out before counting, which leaves ten.
    EXPECT_EQ(patcher->filesTotal.load(), 10);
    EXPECT_EQ(patcher->filesChecked.load(), 10);
    // Everything but good.txt has to load. Five are lost (notfound, upper, wrong, short and
    // oversize) and four arrive (missing, corrupt, slow and the nested one).
    EXPECT_EQ(patcher->filesToLoad.load(), 9);
    EXPECT_EQ(patcher->failures.load(), 5);
    EXPECT_EQ(patcher->filesDone.load() + patcher->failures.load(), patcher->filesToLoad.load());
    // A lost file adds its whole listed size however much of it came through, so the progress
    // reaches its full value in a failed run as well.
    EXPECT_EQ(patcher->bytesDone.load(), patcher->bytesToLoad.load());
    std::int64_t toLoad = 0;
    for (const char* p : {"missing.txt", "corrupt.txt", "notfound.txt", "upper.txt", "wrong.txt", "short.txt",
                          "oversize.txt", "slow.txt", "nested/deep/er/a.txt"})
        toLoad += file(p).size;
    EXPECT_EQ(patcher->bytesToLoad.load(), toLoad);

    // What arrived is verified; what failed left the old file or nothing; no part files anywhere.
    EXPECT_EQ(readAll(install / "good.txt"), "good file\n");
    EXPECT_EQ(readAll(install / "missing.txt"), "arrives new\n");
    EXPECT_EQ(readAll(install / "corrupt.txt"), "right bytes\n");
    EXPECT_EQ(readAll(install / "slow.txt"), std::string(3000, 's'));
    EXPECT_EQ(readAll(install / "nested/deep/er/a.txt"), "deep inside\n");
    EXPECT_EQ(readAll(install / "notfound.txt"), "old version\n");
    EXPECT_EQ(filesBelow(install), (std::set<std::string>{"good.txt", "missing.txt", "corrupt.txt", "notfound.txt",
                                                          "slow.txt", "nested/deep/er/a.txt"}));
    EXPECT_EQ(filesBelow(outside), std::set<std::string>{"victim.txt"});
    EXPECT_EQ(readAll(outside / "victim.txt"), "victim\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(install / "missing.txt.lpart")));
    // Seen from install, "a/../../b" would come to game/data/b. The folder above that is checked
    // too.
    EXPECT_FALSE(fs::exists(dir.path() / "game" / "b"));
    EXPECT_FALSE(fs::exists(dir.path() / "game" / "data" / "b"));

    // The log: the counts and one WARN line per lost file with its reason.
    const auto lines = log.lines();
    EXPECT_GE(testing_support::findLine(lines, "INFO  [launcher] Manifest: 10 Dateien"), 0);
    EXPECT_GE(testing_support::findLine(lines, "INFO  [launcher] Zu laden: 9 Dateien, " + std::to_string(toLoad) + " Bytes"), 0);
    for (const char* warn : {"[launcher] Download fehlgeschlagen: notfound.txt (HTTP 404)",
                             "[launcher] Download fehlgeschlagen: upper.txt (Prüfsumme falsch)",
                             "[launcher] Download fehlgeschlagen: wrong.txt (Prüfsumme falsch)",
                             "[launcher] Download fehlgeschlagen: short.txt (Prüfsumme falsch)",
                             "[launcher] Download fehlgeschlagen: oversize.txt (Prüfsumme falsch)"})
        EXPECT_GE(testing_support::findLine(lines, std::string("WARN  ") + warn), 0) << warn;
    EXPECT_EQ(testing_support::findLine(lines, "Alles aktuell"), -1);

    // Three attempts per lost file; the launcher's own identity and never a cookie.
    EXPECT_EQ(requestsFor("/public/notfound.txt").size(), 3u);
    EXPECT_EQ(requestsFor("/public/oversize.txt").size(), 3u);
    EXPECT_EQ(requestsFor("/public/missing.txt").size(), 1u);
    // The local copy had the listed sum already, so it was never requested.
    EXPECT_TRUE(requestsFor("/public/good.txt").empty());
    const auto all = server->requests();
    ASSERT_FALSE(all.empty());
    // This goes over every request of the run, the one for the manifest included. The header names
    // are looked up in lower case.
    for (const auto& r : all) {
        const auto agent = r.headers.find("user-agent");
        ASSERT_NE(agent, r.headers.end()) << r.path;
        EXPECT_EQ(agent->second, "VelmoraLauncher/0.1");
        EXPECT_EQ(r.headers.count("cookie"), 0u) << r.path;
    }
    EXPECT_EQ(all.front().query, "action=manifest");

    // "Erneut prüfen" with the server mended: only the lost files load again (the
    // upper-case sum can never match), the rest comes from the cache.
    for (const char* p : {"notfound.txt", "wrong.txt", "short.txt", "oversize.txt"})
        desk->setBehaviour(p, standin::FileBehaviour::Normal);
    patcher->start();
    ASSERT_TRUE(waitFor([&] { return finished(*patcher); }));
    EXPECT_EQ(patcher->filesToLoad.load(), 5);
    EXPECT_EQ(patcher->failures.load(), 1);
    EXPECT_EQ(patcher->status(), "1 Datei(en) konnten nicht geladen werden.");
    EXPECT_EQ(readAll(install / "notfound.txt"), "never served\n");
}

TEST_F(PatchRun, SecondRunTrustsTheCacheAndHashesNothing) {
    // File i holds 100 + i copies of one letter, so f0 is 100 times 'a' and f3 is 103 times 'd'.
    // The checks at the end use these values to tell original bytes from altered ones.
    for (int i = 0; i < 30; ++i) writeAll(site / "assets" / ("f" + std::to_string(i) + ".bin"), std::string(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i % 26)));
    serve();

    LogCapture log;
    auto patcher = makePatcher();
    runToEnd(*patcher);
    ASSERT_EQ(patcher->currentState(), PatchState::UpToDate);
    EXPECT_EQ(patcher->status(), "Alle Dateien sind aktuell.");
    EXPECT_EQ(patcher->filesDone.load(), 30);
    EXPECT_GE(testing_support::findLine(log.lines(), "INFO  [launcher] Alles aktuell"), 0);

    // The cache: compact JSON, members in key order, each file's size, time and sum.
    const std::string text = readAll(index);
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    // Reading and writing the text again gives the same bytes, which fixes the order of the
    // members too, because formatPatchIndex writes them sorted.
    EXPECT_EQ(text, formatPatchIndex(parsePatchIndex(text)));
    const auto doc = nlohmann::json::parse(text);
    ASSERT_EQ(doc.size(), 30u);
    std::string previous;
    for (const auto& [key, value] : doc.items()) {
        EXPECT_LT(previous, key);
        previous = key;
        EXPECT_EQ(value[0].get<std::int64_t>(), file(key).size);
        // The cached time has to be the one the installed file carries after the run. With any
        // other time the next run would not trust the entry and would hash the file again.
        EXPECT_EQ(value[1].get<std::int64_t>(), fileLastWriteTime(install / key));
        EXPECT_EQ(value[2], file(key).md5);
    }

    // Change every file's bytes but keep its size and time: a run that hashed would see it.
    for (const auto& f : desk->files()) {
        const fs::path p = install / f.path;
        // The time is read before the write, which would set a new one, and is put back
        // afterwards. Size and time then match the cache although the content is wrong.
        const auto time = fs::last_write_time(p);
        writeAll(p, std::string(static_cast<std::size_t>(f.size), '#'));
        fs::last_write_time(p, time);
    }
    server->clearRequests();
    runToEnd(*patcher);
    EXPECT_EQ(patcher->currentState(), PatchState::UpToDate);
    EXPECT_EQ(patcher->filesChecked.load(), 30);
    EXPECT_EQ(patcher->filesToLoad.load(), 0);
    EXPECT_EQ(server->requests().size(), 1u);  // the manifest only
    // The altered bytes are still there, so the run accepted the file by its size and time alone.
    EXPECT_EQ(readAll(install / "assets/f0.bin"), std::string(100, '#'));

    // A new time on one file makes that one file count again.
    const fs::path touched = install / "assets/f3.bin";
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(5));
    runToEnd(*patcher);
    // All thirty files hold wrong bytes, but only the touched one no longer matches its cached
    // time. It is hashed, found wrong and loaded again, while the others stay as they are.
    EXPECT_EQ(patcher->filesToLoad.load(), 1);
    EXPECT_EQ(readAll(touched), std::string(103, 'd'));
}

TEST_F(PatchRun, DestroyingDuringAStallReturnsPromptlyAndKeepsTheOldFile) {
    writeAll(site / "big.bin", std::string(200000, 'n'));
    writeAll(site / "kept.txt", "kept\n");
    serve();
    desk->setBehaviour("big.bin", standin::FileBehaviour::Stall);
    writeAll(install / "big.bin", "old version\n");
    writeAll(install / "kept.txt", "kept\n");

    LogCapture log;
    auto patcher = makePatcher();
    patcher->start();
    // The server reports the stall as soon as it holds the reply, but the patcher may count the
    // received bytes a little later. That is why the counter gets a wait of its own, for half of
    // the 200000 bytes.
    ASSERT_TRUE(waitFor([&] { return desk->stallsHolding() == 1; }));
    // Half the file has arrived and counts; the run waits for the rest.
    ASSERT_TRUE(waitFor([&] { return patcher->bytesDone.load() == 100000; }));
    EXPECT_EQ(patcher->currentState(), PatchState::Downloading);
    EXPECT_EQ(patcher->currentFile(), "big.bin");

    // A second start while downloading changes nothing.
    patcher->start();
    EXPECT_EQ(patcher->currentState(), PatchState::Downloading);
    EXPECT_EQ(patcher->filesToLoad.load(), 1);
    EXPECT_EQ(patcher->bytesDone.load(), 100000);

    const auto before = Clock::now();
    // The server lets go of the reply only at releaseStalls() further down, so destroying the
    // patcher has to break off the transfer by itself. It also has to remove the part file, as the
    // listing below shows.
    patcher.reset();
    const auto took = Clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(10));

    EXPECT_EQ(readAll(install / "big.bin"), "old version\n");
    EXPECT_EQ(filesBelow(install), (std::set<std::string>{"big.bin", "kept.txt"}));
    // The cache written after the check pass survives and already vouches for kept.txt.
    const PatchIndex saved = parsePatchIndex(readAll(index));
    ASSERT_EQ(saved.count("kept.txt"), 1u);
    EXPECT_EQ(saved.at("kept.txt").md5, file("kept.txt").md5);
    // A cancelled download is not a lost file and leaves no warning.
    EXPECT_FALSE(log.contains("Download fehlgeschlagen"));
    desk->releaseStalls();
}

TEST_F(PatchRun, DestroyingWhileTheManifestStallsReturnsPromptly) {
    serve();
    server->delay("/public/api/client/launcher.php", std::chrono::seconds(60));
    auto patcher = makePatcher();
    patcher->start();
    // Once the request is on record the patcher is known to be waiting for the reply. Without this
    // wait it could be destroyed before it had sent anything, and the test would prove little.
    ASSERT_TRUE(waitFor([&] { return !requestsFor("/public/api/client/launcher.php").empty(); }));
    EXPECT_EQ(patcher->currentState(), PatchState::Connecting);
    EXPECT_EQ(patcher->status(), "Verbinde mit Patch-Server …");
    const auto before = Clock::now();
    patcher.reset();
    // The manifest is held for 60 s.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
}

TEST_F(PatchRun, UnusableManifestRepliesFailTheRun) {
    serve();
    struct Case {
        std::string body;
        int status;
        std::string text;
    };
    // Four replies arrive with status 200 but carry no "files" array. The last has a usable body
    // and fails through its status alone, so the status decides before the content.
    const Case cases[] = {
        {"[]", 200, "Ungültige Antwort vom Patch-Server."},
        {"{\"files\":{}}", 200, "Ungültige Antwort vom Patch-Server."},
        {"{\"other\":[]}", 200, "Ungültige Antwort vom Patch-Server."},
        {"<html>maintenance</html>", 200, "Ungültige Antwort vom Patch-Server."},
        {"{\"files\":[]}", 500, "Patch-Server nicht erreichbar: HTTP 500"},
    };
    for (const Case& c : cases) {
        desk->setManifest(c.body, c.status);
        LogCapture log;
        auto patcher = makePatcher();
        runToEnd(*patcher);
        EXPECT_EQ(patcher->currentState(), PatchState::Failed) << c.body;
        EXPECT_EQ(patcher->status(), c.text) << c.body;
        EXPECT_EQ(log.contains("WARN  [launcher] Manifest nicht ladbar: HTTP 500"), c.status == 500) << c.body;
    }
    // None of the failed runs wrote a cache file, so an unusable reply cannot replace an existing
    // cache by an empty one.
    EXPECT_FALSE(fs::exists(index));
}

TEST_F(PatchRun, NoServerFailsWithTheTransferError) {
    serve();
    LogCapture log;
    // Only the address of the manifest is dead. The web base ends in a slash here, unlike in
    // makePatcher, so both forms are in use.
    Patcher patcher(testing_support::deadBaseUrl() + "/public/api/", server->baseUrl() + "/public/", install, index);
    runToEnd(patcher);
    EXPECT_EQ(patcher.currentState(), PatchState::Failed);
    const std::string status = patcher.status();
    // rfind with position 0 tests for a prefix. The text after it comes from the transfer, so the
    // test asks only that there is one and that the log gives the same reason.
    ASSERT_EQ(status.rfind("Patch-Server nicht erreichbar: ", 0), 0u) << status;
    const std::string reason = status.substr(std::string("Patch-Server nicht erreichbar: ").size());
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(log.contains("WARN  [launcher] Manifest nicht ladbar: " + reason));
}

TEST_F(PatchRun, EmptyManifestIsUpToDate) {
    serve();
    desk->setManifest(R"({"files":[]})");
    LogCapture log;
    auto patcher = makePatcher();
    runToEnd(*patcher);
    EXPECT_EQ(patcher->currentState(), PatchState::UpToDate);
    EXPECT_EQ(patcher->status(), "Alle Dateien sind aktuell.");
    const auto lines = log.lines();
    EXPECT_GE(testing_support::findLine(lines, "INFO  [launcher] Manifest: 0 Dateien"), 0);
    EXPECT_GE(testing_support::findLine(lines, "INFO  [launcher] Zu laden: 0 Dateien, 0 Bytes"), 0);
    // Even with nothing listed the run writes its cache, and it does so although neither the
    // fixture nor this test created the folder it belongs in.
    EXPECT_EQ(readAll(index), "{}");
}

TEST_F(PatchRun, CheckingStatusChangesEveryTwentyFifthFile) {
    serve();
    // This patcher is never started. checkFiles is called directly on the test's thread and needs
    // no server, so the addresses can be any text.
    Patcher patcher("unused", "unused", install, index);
    std::vector<ManifestEntry> entries(24);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = {"f" + std::to_string(i), 1, "x"};
    PatchIndex cache;
    // Holds pointers to the manifest entries, not copies, so both entry lists have to outlive it.
    std::vector<const ManifestEntry*> toLoad;
    ASSERT_TRUE(patcher.checkFiles(entries, cache, toLoad));
    EXPECT_EQ(patcher.status(), "");
    // The count carries over from the first call: 24 files leave the status empty and this one is
    // the 25th. None of the files exists, so each adds its size of 1 to the bytes to load.
    const std::vector<ManifestEntry> last{{"f24", 1, "x"}};
    ASSERT_TRUE(patcher.checkFiles(last, cache, toLoad));
    EXPECT_EQ(patcher.filesChecked.load(), 25);
    EXPECT_EQ(patcher.status(), "Prüfe Dateien …");
    EXPECT_EQ(patcher.bytesToLoad.load(), 25);
}

TEST_F(PatchRun, LargeDownloadsAreSummedAsTheyArriveAndBadOnesKeepTheOldFile) {
    // Several MiB each, so the sum taken during the transfer runs through its
    // ring many times and a damaged or missing stretch falls in the middle.
    const std::size_t size = (9u << 20) + 3;
    // The fixed seed gives the same bytes on every run. One generator runs on through all four
    // files, so their contents and sums differ.
    std::mt19937_64 rng(42);
    for (const char* name : {"big/fine.bin", "big/flipped.bin", "big/halved.bin", "big/cut.bin"}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        writeAll(site / name, bytes);
    }
    serve();
    struct Case {
        const char* path;
        standin::FileBehaviour behaviour;
        const char* reason;  // of the WARN line; empty when the file must arrive
    };
    const Case cases[] = {
        {"big/fine.bin", standin::FileBehaviour::Normal, ""},
        {"big/flipped.bin", standin::FileBehaviour::WrongBytes, "Prüfsumme falsch"},
        {"big/halved.bin", standin::FileBehaviour::Short, "Prüfsumme falsch"},
        // The connection drops half way: libcurl's own text, never a sum mismatch.
        {"big/cut.bin", standin::FileBehaviour::Cut, nullptr},
    };
    for (const Case& c : cases) {
        desk->setBehaviour(c.path, c.behaviour);
        // The three files that will fail get an older copy first, each with its own text, so the
        // checks below can tell that it was kept and not mixed up with another.
        if (c.behaviour != standin::FileBehaviour::Normal) writeAll(install / c.path, std::string("old ") + c.path);
    }

    LogCapture log;
    auto patcher = makePatcher();
    runToEnd(*patcher);

    EXPECT_EQ(patcher->currentState(), PatchState::Failed);
    EXPECT_EQ(patcher->status(), "3 Datei(en) konnten nicht geladen werden.");
    EXPECT_EQ(patcher->filesDone.load(), 1);
    EXPECT_EQ(patcher->failures.load(), 3);
    EXPECT_EQ(patcher->bytesToLoad.load(), 4 * static_cast<std::int64_t>(size));
    // Each file has 9437187 bytes, so both counters end at 37748748. The file cut off half way
    // counts in full as well.
    EXPECT_EQ(patcher->bytesDone.load(), patcher->bytesToLoad.load());
    const PatchIndex saved = parsePatchIndex(readAll(index));
    for (const Case& c : cases) {
        const std::string warn = std::string("WARN  [launcher] Download fehlgeschlagen: ") + c.path + " (";
        // An empty reason and a null one mean different things: empty stands for a file that must
        // arrive, null for a failure whose wording is not known beforehand. The pointer is
        // therefore tested before it is read.
        if (c.reason && !*c.reason) {
            EXPECT_EQ(readAll(install / c.path), readAll(site / c.path)) << c.path;
            ASSERT_EQ(saved.count(c.path), 1u);
            EXPECT_EQ(saved.at(c.path).md5, file(c.path).md5);
            EXPECT_FALSE(log.contains(warn)) << c.path;
            EXPECT_EQ(requestsFor(std::string("/public/") + c.path).size(), 1u) << c.path;
            continue;
        }
        EXPECT_EQ(readAll(install / c.path), std::string("old ") + c.path) << c.path;
        // A damaged, shortened or broken-off transfer is tried three times before the file is
        // given up.
        EXPECT_EQ(requestsFor(std::string("/public/") + c.path).size(), 3u) << c.path;
        if (c.reason) {
            EXPECT_TRUE(log.contains(warn + c.reason + ")")) << c.path;
        } else {
            EXPECT_TRUE(log.contains(warn)) << c.path;
            EXPECT_FALSE(log.contains(warn + "Prüfsumme falsch)")) << c.path;
        }
        // The failed file's cached sum, if any, is never the new one.
        if (saved.count(c.path)) {
            EXPECT_NE(saved.at(c.path).md5, file(c.path).md5) << c.path;
        }
    }
    EXPECT_EQ(filesBelow(install),
              (std::set<std::string>{"big/fine.bin", "big/flipped.bin", "big/halved.bin", "big/cut.bin"}));
}

// ---- On the disk: the part file is synced before it takes the file's name,
// and a step that throws after the part file exists takes back its file and
// its bytes.

namespace {

// What the observer saw at each sync; the observer is a plain function, so it reports here.
struct SyncSeen {
    long position = 0;          // bytes written to the synced stream
    std::string targetContent;  // the install file's content at that moment
};
// These variables outlive each test, so SetUp resets them. The list has no lock: the fixture's
// site holds a single file, and the tests read the list only after the run has ended.
std::vector<SyncSeen> syncs;
fs::path watchedTarget;
bool throwAtSync = false;

// The sync is recorded before the throw, so a failing one is counted too. ftell gives the stream's
// position including bytes still in its buffer, which is the number written so far.
void recordSync(std::FILE* file) {
    syncs.push_back(SyncSeen{std::ftell(file), readAll(watchedTarget)});
    if (throwAtSync) throw std::runtime_error("Datenträger weg");
}

// One file on the site whose older copy is installed, a sync observer watching it.
class PatcherDisk : public PatchRun {
protected:
    // The order matters: the base class sets the paths, the site's file has to exist before
    // serve(), and watchedTarget has to be set before the observer can be called.
    void SetUp() override {
        PatchRun::SetUp();
        syncs.clear();
        throwAtSync = false;
        writeAll(site / "maps/arena.bin", fresh);
        writeAll(install / "maps/arena.bin", old);
        watchedTarget = install / "maps/arena.bin";
        serve();
        platform::setSyncFileObserver(recordSync);
    }

    // The observer is set for the whole process. If it stayed, downloads of later tests would go
    // through recordSync and could still throw there.
    void TearDown() override { platform::setSyncFileObserver(nullptr); }

    // Returns the patcher alive so that a test can read its counters and status after the run.
    std::unique_ptr<Patcher> run() {
        std::unique_ptr<Patcher> patcher = makePatcher();
        runToEnd(*patcher);
        return patcher;
    }

    // Made by appending: GCC 12 warns (stringop-overread) about a literal added with operator+.
    const std::string fresh = std::string(300000, 'n').append("end");
    const std::string old = "the old arena";
};

}  // namespace

TEST_F(PatcherDisk, ThePartFileIsSyncedWholeBeforeItTakesTheFilesName) {
    const auto patcher = run();
    ASSERT_EQ(patcher->currentState(), PatchState::UpToDate) << patcher->status();
    EXPECT_EQ(readAll(install / "maps/arena.bin"), fresh);
    ASSERT_EQ(syncs.size(), 1u) << "one sync of the one download";
    // The content has 300000 + 3 = 300003 bytes, and the one sync has to see the stream at exactly
    // that position.
    EXPECT_EQ(syncs[0].position, static_cast<long>(fresh.size())) << "synced after its last byte";
    EXPECT_EQ(syncs[0].targetContent, old) << "synced before the rename";
}

TEST_F(PatcherDisk, AThrowAfterThePartFileExistsLeavesNoPartFileAndCountsTheFileOnce) {
    // Set after SetUp, which clears the flag, and before the run starts its download.
    throwAtSync = true;
    LogCapture log;
    const auto patcher = run();
    ASSERT_EQ(patcher->currentState(), PatchState::Failed);
    // Unlike a wrong checksum, which leads to three attempts, an exception gives the file up after
    // the first.
    ASSERT_EQ(syncs.size(), 1u) << "the throw ends the file's attempts";
    EXPECT_EQ(patcher->failures.load(), 1);
    EXPECT_EQ(patcher->filesDone.load(), 0);
    EXPECT_EQ(patcher->bytesToLoad.load(), static_cast<std::int64_t>(fresh.size()));
    // The transfer was complete when the throw came, so its 300003 bytes may already have been
    // counted. The failure must not add the file's size on top of them.
    EXPECT_EQ(patcher->bytesDone.load(), patcher->bytesToLoad.load()) << "a lost file counts once, whole";
    EXPECT_EQ(filesBelow(install), std::set<std::string>{"maps/arena.bin"});
    EXPECT_EQ(readAll(install / "maps/arena.bin"), old);
    // The exception's own text appears as the reason in brackets, in the place where a checksum or
    // HTTP error would stand.
    EXPECT_TRUE(log.contains("WARN  [launcher] Download fehlgeschlagen: maps/arena.bin (Datenträger weg)")) << log.all();
}
