// The asset fetcher against the stand-in back end: fixture files the tests
// write into a temporary folder that the stand-in serves, real HTTP on 127.0.0.1.
#include "services/AssetFetcher.h"
#include "config/MainThread.h"
#include "services/Http.h"
#include "services/TextureCache.h"

#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using assets::Code;
using testing_support::findLine;
using testing_support::LogCapture;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Every file under a folder, relative to it, "/"-separated.
std::vector<std::string> filesUnder(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms keep a folder that does not exist from throwing: ec is set, the loop
    // ends before its first step and the list is empty.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) out.push_back(it->path().lexically_relative(dir).generic_string());
    }
    // Directory order is unspecified; sorted, the list can be compared with a whole expected
    // vector.
    std::sort(out.begin(), out.end());
    return out;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int countLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class AssetFetcher : public ::testing::Test {
protected:
    void SetUp() override {
        Http::init();
        ASSERT_TRUE(server.start());
        root = (local.path() / "public").generic_string();
        fs::create_directories(root);
        store = (storeDir.path() / "cache").generic_string();
        assets::configure(root, server.baseUrl() + "/public", store);
    }
    void TearDown() override {
        // Shut down first: it waits for running downloads, which still need the server and Http.
        // The empty configuration then keeps this test's folders and address from reaching a later
        // test.
        assets::shutdown();
        assets::configure("", "", "");
        server.stop();
        Http::shutdown();
    }

    // A file the stand-in serves under /public/<rel>.
    void serve(const std::string& rel, const std::string& content) { served.write("public/" + rel, content); }

    // Asks like a frame loop does until the answer is no longer pending.
    Code poll(const std::string& path, std::string& out, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // The limit turns a download that hangs into a failed expectation: past it, poll returns
        // Pending, which matches neither Available nor Missing. The steady clock keeps a change of
        // the system time from shortening or stretching the wait.
        const auto end = std::chrono::steady_clock::now() + limit;
        Code r = assets::request(path, out);
        while (r == Code::Pending && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            r = assets::request(path, out);
        }
        return r;
    }

    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> out;
        for (const std::string& f : filesUnder(storeDir.path())) {
            // Matches ".part" anywhere in the relative path, so a test that serves a file or
            // folder with that text in its name would see its own file counted as a leftover.
            if (f.find(".part") != std::string::npos) out.push_back(f);
        }
        return out;
    }

    TempDir served;
    TempDir local;
    TempDir storeDir;
    // Must stay below the folder it serves: members are built in the order of their declaration,
    // and this initializer reads served.path().
    standin::Server server{served.path().string()};
    std::string root;
    std::string store;
};

}  // namespace

// ---- Pure path work

TEST(AssetCandidates, ImagesGetTheOtherImageExtensions) {
    // The requested path comes first, exactly as written, followed by the other extensions in the
    // order webp, png, jpg, jpeg. The own extension is left out whatever its case: "a.JPEG" gives
    // webp, png and jpg, but no second jpeg. The dot in "dir.png/file" belongs to a folder, so
    // that path has no image extension and stays alone.
    const struct {
        const char* path;
        std::vector<std::string> expected;
    } cases[] = {
        {"img/a.PNG", {"img/a.PNG", "img/a.webp", "img/a.jpg", "img/a.jpeg"}},
        {"img/a.webp", {"img/a.webp", "img/a.png", "img/a.jpg", "img/a.jpeg"}},
        {"a.JPEG", {"a.JPEG", "a.webp", "a.png", "a.jpg"}},
        {"sound/b.mp3", {"sound/b.mp3"}},
        {"dir.png/file", {"dir.png/file"}},
        {"noext", {"noext"}},
        {"x.tar.jpg", {"x.tar.jpg", "x.tar.webp", "x.tar.png", "x.tar.jpeg"}},
    };
    for (const auto& k : cases) EXPECT_EQ(assets::candidates(k.path), k.expected) << k.path;
}

TEST(AssetEncodePath, EncodesEachSegmentAndKeepsTheSlashes) {
    // Encoding goes byte by byte: the two UTF-8 bytes C3 A4 of one letter become "%C3%A4". Empty
    // segments and a slash at the end survive, so "a//b c/" keeps its three slashes.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"assets/img/Mein Bild.png", "assets/img/Mein%20Bild.png"},
        {"a//b c/", "a//b%20c/"},
        {"\xC3\xA4/x?y#z.png", "%C3%A4/x%3Fy%23z.png"},
        {"plain-name_1.~x", "plain-name_1.~x"},
    };
    for (const auto& k : cases) EXPECT_EQ(assets::encodePath(k.in), k.out) << k.in;
}

TEST(AssetContainment, OnlyPlainRelativePathsStayInside) {
    // Two dots count only as a whole segment: "a..b/..c/c.." passes, while "assets/.." is refused
    // although it would end at the root itself. Backslashes and colons are refused wherever they
    // stand. The last row passes its length, 5 + 1 + 4 = 10, because a plain literal would end at
    // the zero byte and look like "a.png".
    const struct {
        std::string rel;
        bool inside;
    } cases[] = {
        {"assets/img/a.png", true},
        {"a..b/..c/c..", true},
        {"./a.png", true},
        {"", false},
        {"/etc/passwd", false},
        {"../a.png", false},
        {"assets/../../a.png", false},
        {"assets/..", false},
        {"assets\\a.png", false},
        {"C:/Windows/a.png", false},
        {"assets/a.png:stream", false},
        {std::string("a.png\0.txt", 10), false},
    };
    for (const auto& k : cases) EXPECT_EQ(assets::isContainedRelative(k.rel), k.inside) << k.rel;
}

TEST(AssetFormatSeconds, WholeMillisecondsAsSeconds) {
    // The clock runs on between this line and the formatting, so the text may show more than
    // 1.532. Checking just "1.5" leaves 67 ms before the result would reach 1.600. The rest, from
    // index 5, must be "000 s", which shows that parts of a millisecond are dropped.
    const std::string text = assets::formatSeconds(std::chrono::steady_clock::now() - std::chrono::milliseconds(1532));
    EXPECT_EQ(text.rfind("1.5", 0), 0u) << text;
    ASSERT_EQ(text.size(), 10u) << text;  // "1.532000 s"
    EXPECT_EQ(text.substr(5), "000 s") << text;
}

// ---- Local answers and the root

TEST_F(AssetFetcher, LocalFileAnswersEvenOutsideTheRootWithoutAnyRequest) {
    TempDir elsewhere;
    const std::string plain = elsewhere.write("x.mp3", "a");
    const std::string png = elsewhere.write("y.png", "b");
    std::string out;
    EXPECT_EQ(assets::request(plain, out), Code::Available);
    EXPECT_EQ(out, plain);
    out.clear();
    // No y.webp exists, but the candidates of that name include y.png, which does. For z.webp no
    // candidate exists, and a path outside the root has no counterpart on the server, so the
    // answer is Missing at the first call.
    EXPECT_EQ(assets::request(elsewhere.file("y.webp"), out), Code::Available);
    EXPECT_EQ(out, png);
    EXPECT_EQ(assets::request(elsewhere.file("z.webp"), out), Code::Missing);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AssetFetcher, RootPrefixIsCaseInsensitiveButMustEndAtASlash) {
    // The root is given with a slash at its end, yet "C:/game/public" is still the root itself and
    // names no file. "C:/game/publicity" begins with the same letters but goes on with "i" instead
    // of a slash. The drive's colon does no harm here, since it lies in the root and not in the
    // part behind it.
    assets::configure("C:/game/public/", server.baseUrl() + "/public", store);
    serve("assets/a.png", "png bytes");
    LogCapture log;
    std::string out;
    EXPECT_EQ(assets::request("C:/game/publicity/a.png", out), Code::Missing);
    EXPECT_EQ(assets::request("C:/game/public", out), Code::Missing);
    EXPECT_EQ(poll("c:/GAME/public/assets/a.png", out), Code::Available);
    // The store path is built from the part behind the root, so the different case of the
    // requested root leaves no trace in it.
    EXPECT_EQ(out, store + "/assets/a.png");
    EXPECT_TRUE(log.contains("INFO  Asset-Download startet: assets/a.png")) << log.all();
    EXPECT_EQ(countLines(log, "Asset-Download startet: "), 1) << log.all();
}

// A player may write an absolute root with "..": it is kept as written, and
// only the part behind it has to stay inside.
TEST_F(AssetFetcher, ARootWrittenWithDotDotStillServesItsFiles) {
    const std::string dotted = (local.path() / "public" / ".." / "public").generic_string();
    assets::configure(dotted, server.baseUrl() + "/public", store);
    const std::string here = local.write("public/assets/here.mp3", "a");
    serve("assets/far.png", "png bytes");
    std::string out;
    EXPECT_EQ(assets::request(dotted + "/assets/here.mp3", out), Code::Available);
    // Both sides are normalized because the answer may keep the ".." of the root it was asked
    // with.
    EXPECT_EQ(fs::path(out).lexically_normal(), fs::path(here).lexically_normal());
    EXPECT_EQ(poll(dotted + "/assets/far.png", out), Code::Available);
    EXPECT_EQ(out, store + "/assets/far.png");
    // Behind the root this climbs two levels from one folder, so it leaves the root even though
    // the root's own ".." is allowed.
    EXPECT_EQ(assets::request(dotted + "/assets/../../secret.png", out), Code::Missing);
}

TEST_F(AssetFetcher, EmptyConfigurationAnswersMissingAtOnce) {
    const std::string dead = testing_support::deadBaseUrl() + "/";
    // Each row leaves out one of the three settings. A started download would answer Pending
    // first, so Missing at the very first call shows that none began, even where a base address is
    // set.
    const struct {
        std::string root;
        std::string base;
        std::string storeDir;
    } cases[] = {{"", dead, "/tmp/s"}, {"/r", "", "/tmp/s"}, {"/r", dead, ""}};
    for (const auto& k : cases) {
        assets::configure(k.root, k.base, k.storeDir);
        std::string out;
        EXPECT_EQ(assets::request(k.root + "/assets/a.png", out), Code::Missing) << k.root << k.base << k.storeDir;
    }
}

// ---- Downloads

TEST_F(AssetFetcher, DownloadLandsInTheStoreAndIsRememberedForTheRun) {
    serve("assets/img/Mein Bild.png", "the picture");
    LogCapture log;
    const std::string path = root + "/assets/img/Mein Bild.png";
    std::string out;
    EXPECT_EQ(assets::request(path, out), Code::Pending);
    EXPECT_EQ(poll(path, out), Code::Available);
    const std::string stored = store + "/assets/img/Mein Bild.png";
    EXPECT_EQ(out, stored);
    // Listing the whole folder also proves that no temporary file stayed behind.
    EXPECT_EQ(filesUnder(storeDir.path()), std::vector<std::string>{"cache/assets/img/Mein Bild.png"});
    EXPECT_EQ(storeDir.read("cache/assets/img/Mein Bild.png"), "the picture");

    // Remembered: the deleted file still answers, and nothing is fetched again.
    // (The stored file can answer before its task is collected, so this may pend a moment.)
    fs::remove(stored);
    // Cleared so that the next answer has to fill in the path itself and cannot pass with the old
    // text.
    out.clear();
    EXPECT_EQ(poll(path, out), Code::Available);
    EXPECT_EQ(out, stored);
    EXPECT_EQ(assets::request(path, out), Code::Available);
    EXPECT_EQ(out, stored);
    // One request stands for all the calls so far: the first, the polling and the two after the
    // file was deleted.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/public/assets/img/Mein Bild.png");
    EXPECT_TRUE(log.contains("INFO  Asset vom Server geladen: assets/img/Mein Bild.png (")) << log.all();
    // ...unless the file turns up at the requested path itself.
    const std::string own = local.write("public/assets/img/Mein Bild.png", "own copy");
    EXPECT_EQ(assets::request(path, out), Code::Available);
    EXPECT_EQ(out, own);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AssetFetcher, ImageServedUnderAnotherExtensionIsStoredUnderIt) {
    // Just the PNG exists on the server. The request for x.webp fails there, x.png is next in the
    // candidate order and succeeds, and the search stops: two requests, none for jpg or jpeg. The
    // file keeps the extension it was found under, so its name fits its bytes.
    serve("img/x.png", "png instead");
    std::string out;
    EXPECT_EQ(poll(root + "/img/x.webp", out), Code::Available);
    EXPECT_EQ(out, store + "/img/x.png");
    EXPECT_EQ(storeDir.read("cache/img/x.png"), "png instead");
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/public/img/x.webp");
    EXPECT_EQ(reqs[1].path, "/public/img/x.png");
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(AssetFetcher, HtmlPagesAreNeverGameFiles) {
    // A reply counts as a page by its content type or by how its body begins. Case, white space
    // and a byte order mark in front do not hide it, and neither do parameters such as a charset.
    // "<html>" further inside, as in g.png, is harmless. A path that itself asks for .html accepts
    // a page.
    const struct {
        std::string name;
        std::string body;
        std::string contentType;
        Code expected;
    } cases[] = {
        {"a.png", "<!DOCTYPE html><p>not found</p>", "image/png", Code::Missing},
        {"b.png", "\xEF\xBB\xBF \r\n\t<HtMl><body/>", "image/png", Code::Missing},
        {"c.webp", "  <!doctype HTML>", "application/octet-stream", Code::Missing},
        {"d.png", "\x89PNG real enough", "text/html; charset=UTF-8", Code::Missing},
        {"e.mp3", "ID3 sound", " Text/HTML ", Code::Missing},
        {"f.html", "plain page text", "text/html", Code::Available},
        {"g.png", "\x89PNG <html> later is fine", "image/png", Code::Available},
        {"h.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml", Code::Available},
    };
    // Routes are used in place of served files because each reply needs its own content type.
    for (const auto& k : cases) server.route("GET", "/public/html/" + k.name, standin::Reply{200, k.body, k.contentType, {}});
    LogCapture log;
    for (const auto& k : cases) {
        std::string out;
        EXPECT_EQ(poll(root + "/html/" + k.name, out), k.expected) << k.name;
        if (k.expected == Code::Missing) {
            EXPECT_TRUE(log.contains("WARN  Asset fehlt lokal und auf dem Server: html/" + k.name + " (")) << log.all();
            // A Missing answer leaves the output empty, so no caller can pick up the path of a
            // rejected page.
            EXPECT_EQ(out, "") << k.name;
        } else {
            EXPECT_EQ(storeDir.read("cache/html/" + k.name), k.body);
        }
    }
    // Missing for the rest of the run: asking again fetches nothing.
    const size_t asked = server.requests().size();
    for (const auto& k : cases) {
        std::string out;
        // Asked once, without polling: both kinds of answer are remembered, so a Pending here
        // would mean that a new download had started.
        EXPECT_EQ(assets::request(root + "/html/" + k.name, out), k.expected) << k.name;
    }
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_TRUE(temporaryFiles().empty()) << ::testing::PrintToString(temporaryFiles());
}

TEST_F(AssetFetcher, FailedStoreLeavesNoTemporaryFile) {
    serve("img/d.png", "bytes");
    fs::create_directories(store + "/img/d.png");  // a folder where the file should go: the rename fails
    std::string out;
    // The server had the bytes, but a file that cannot be stored has no path to hand out, so the
    // answer is Missing.
    EXPECT_EQ(poll(root + "/img/d.png", out), Code::Missing);
    EXPECT_TRUE(temporaryFiles().empty()) << ::testing::PrintToString(temporaryFiles());
}

TEST_F(AssetFetcher, PathsThatLeaveTheRootAreRefusedWithoutARequest) {
    // Files that a climbing path would reach, locally and on the server.
    local.write("secret.png", "local secret");
    served.write("secret.png", "served secret");
    serve("a.png", "inside");
    // Each entry breaks a different rule behind the root. In "//etc/passwd" one slash ends the
    // root and the rest is an absolute path. The last entry has 6 + 1 + 14 = 21 characters with a
    // zero byte after "/a.png"; code that stopped at that byte would fetch a.png, which the server
    // does offer.
    const std::vector<std::string> refused = {
        root + "/../secret.png",
        root + "/assets/..\\..\\secret.png",
        root + "//etc/passwd",
        root + "/assets\\a.png",
        root + "/C:/a.png",
        root + "/a.png:x",
        root + std::string("/a.png\0/../secret.png", 21),
    };
    LogCapture log;
    for (const std::string& path : refused) {
        // Three frames for each path, yet one warning for each is expected below: 7 lines and not
        // 21. A caller that asks in every frame must not flood the log.
        for (int frame = 0; frame < 3; ++frame) {
            std::string out;
            EXPECT_EQ(assets::request(path, out), Code::Missing) << path;
            EXPECT_EQ(out, "") << path;
        }
    }
    // resolvePublicPath gives "" for such web paths: that must ask for nothing either.
    std::string out;
    EXPECT_EQ(assets::request("", out), Code::Missing);
    // Waits for any download that was started by mistake, so the two checks that follow cannot
    // come too early to see it.
    assets::shutdown();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(filesUnder(storeDir.path()).empty());
    EXPECT_EQ(countLines(log, "WARN  Asset-Pfad abgelehnt: "), static_cast<int>(refused.size())) << log.all();
    // The zero byte appears in the log as a backslash and the digit 0, so the line stays readable
    // and whole.
    EXPECT_TRUE(log.contains("Asset-Pfad abgelehnt: " + root + "/a.png\\0/../secret.png")) << log.all();
}

TEST_F(AssetFetcher, SixDownloadsAtOnceAndTheSeventhWaitsForASlot) {
    std::vector<std::string> paths;
    // One file more than the fetcher loads at a time: 0 to 5 take the six slots and number 6 has
    // to wait.
    for (int i = 0; i < 7; ++i) {
        const std::string rel = "q/" + std::to_string(i) + ".bin";
        serve(rel, "file " + std::to_string(i));
        // Held back until all seven are asked for while the first six still run.
        server.delay("/public/" + rel, standin::kHeldUntilReleased);
        paths.push_back(root + "/" + rel);
    }
    LogCapture log;
    std::string out;
    for (const std::string& p : paths) EXPECT_EQ(assets::request(p, out), Code::Pending) << p;
    // Waiting is also answered with Pending, so the codes alone cannot tell the two states apart;
    // the log does.
    EXPECT_EQ(countLines(log, "Asset-Download startet: "), 6) << log.all();
    EXPECT_EQ(countLines(log, "Asset-Download startet: q/6.bin"), 0) << log.all();
    const int warning = findLine(log.lines(), "WARN  Asset-Warteschlange voll, wartet: q/6.bin | laufend:");
    ASSERT_GE(warning, 0) << log.all();
    // The warning names all six running downloads, which tells a reader of the log what holds the
    // slots.
    for (int i = 0; i < 6; ++i) EXPECT_NE(log.lines()[static_cast<size_t>(warning)].find(" q/" + std::to_string(i) + ".bin"), std::string::npos);

    // Asked again in the next frames: still waiting, warned only once.
    EXPECT_EQ(assets::request(paths[6], out), Code::Pending);
    EXPECT_EQ(assets::request(paths[6], out), Code::Pending);
    EXPECT_EQ(countLines(log, "Asset-Warteschlange voll"), 1) << log.all();
    EXPECT_EQ(assets::downloadsRunning(), 6u);
    // Ends the hold, for the six requests already waiting and for the seventh, which has not been
    // sent yet.
    for (int i = 0; i < 7; ++i) server.delay("/public/q/" + std::to_string(i) + ".bin", std::chrono::milliseconds(0));
    // Finished, they count no more, though their answers wait to be asked for.
    ASSERT_TRUE(testing_support::waitUntil("the six downloads finished", [] { return assets::downloadsRunning() == 0; }));

    // A frame loop: every path asked each frame until none is pending.
    std::vector<Code> results(7, Code::Pending);
    // The seventh download has no slot reserved: it starts when its path is asked for again and a
    // slot is free. The loop therefore asks for all paths in each round, and the deadline keeps a
    // stuck one from hanging the test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::count(results.begin(), results.end(), Code::Pending) > 0 && std::chrono::steady_clock::now() < end) {
        for (size_t i = 0; i < paths.size(); ++i) results[i] = assets::request(paths[i], out);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(results[i], Code::Available) << paths[i];
        EXPECT_EQ(storeDir.read("cache/q/" + std::to_string(i) + ".bin"), "file " + std::to_string(i));
    }
    EXPECT_EQ(assets::downloadsRunning(), 0u);
    const int started = findLine(log.lines(), "INFO  Asset-Download startet: q/6.bin");
    // Line numbers in the log give the order: the seventh began after its warning, not before it.
    EXPECT_GT(started, warning) << log.all();
    EXPECT_EQ(countLines(log, "Asset-Warteschlange voll"), 1) << log.all();
}

TEST_F(AssetFetcher, RequestsSharingACandidateNeverMixBytes) {
    // Every reply of the shared file is a different letter, large enough that writes overlap.
    std::atomic<int> calls{0};
    // 16 MiB for each reply. The handler refers to this local and to the counter, so no request
    // may reach it after the test body ends. The counter is atomic because replies may be made on
    // several threads at once.
    const size_t size = 16u << 20;
    server.route("GET", "/public/img/s.png", [&](const standin::Request&) {
        const char letter = static_cast<char>('A' + calls.fetch_add(1) % 26);
        return standin::Reply{200, std::string(size, letter), "image/png", {}};
    });
    // Holds the replies back so that the four downloads overlap. The paths differ, but of all
    // their candidates the server knows just s.png: s.jpeg, for example, tries jpeg and webp
    // before it gets there.
    server.delay("/public/img/s.png", std::chrono::milliseconds(150));
    const std::vector<std::string> paths = {root + "/img/s.png", root + "/img/s.webp", root + "/img/s.jpg", root + "/img/s.jpeg"};
    LogCapture log;
    std::string out;
    for (const std::string& p : paths) EXPECT_EQ(assets::request(p, out), Code::Pending);
    // Waits for the four tasks, so the log lines counted next are complete.
    assets::shutdown();
    // Each task stored its own complete copy; none fell through to a failure.
    EXPECT_EQ(countLines(log, "INFO  Asset vom Server geladen: img/s.png ("), 4) << log.all();
    EXPECT_FALSE(log.contains("Asset fehlt")) << log.all();
    for (const std::string& p : paths) {
        EXPECT_EQ(poll(p, out), Code::Available) << p;
        EXPECT_EQ(out, store + "/img/s.png");
    }
    // Still four: the polls after the shutdown found their answers without another download.
    EXPECT_EQ(calls.load(), 4);
    const std::string bytes = storeDir.read("cache/img/s.png");
    ASSERT_EQ(bytes.size(), size);
    // Which of the four copies lies there last is open, but it must consist of one letter from end
    // to end. Two writers sharing a temporary file would leave a mixture.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), bytes[0]), static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(filesUnder(storeDir.path()), std::vector<std::string>{"cache/img/s.png"});
}

TEST_F(AssetFetcher, ShutdownWaitsForRunningDownloads) {
    serve("slow.ogg", "sound");
    server.delay("/public/slow.ogg", std::chrono::milliseconds(300));
    std::string out;
    EXPECT_EQ(assets::request(root + "/slow.ogg", out), Code::Pending);
    // No polling in between: the file has to be complete in the store when shutdown returns,
    // although its reply takes 300 ms.
    assets::shutdown();
    EXPECT_EQ(filesUnder(storeDir.path()), std::vector<std::string>{"cache/slow.ogg"});
}

// ---- The calling thread

// The remembered answers and the running downloads have no lock: a call from
// any thread but main's is a mistake. The test programs end there, naming the function.
TEST(AssetThreads, AFetcherCallFromAnotherThreadEndsTheTestProgram) {
    // In this style the child process starts the test program anew and runs just this test,
    // instead of going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"assets::request", [] {
             std::string local;
             assets::request("/nirgends/public/a.png", local);
         }},
        {"assets::configure", [] { assets::configure("", "", ""); }},
        {"assets::shutdown", [] { assets::shutdown(); }},
        {"assets::downloadsRunning", [] { assets::downloadsRunning(); }},
        {"decodeImageAsset", [] {
             int w = 0, h = 0;
             std::vector<uint8_t> rgba;
             decodeImageAsset("/nirgends/public/a.png", w, h, rgba);
         }},
    };
    for (const auto& c : cases) {
        // The thread is made inside the statement, so it exists in the child process alone. A call
        // that came back without ending the program would let join return, and the expectation
        // would fail.
        EXPECT_DEATH(std::thread(c.call).join(), std::string(c.name) + " geh.* dem Hauptthread") << c.name;
        c.call();  // on the main thread: no complaint
    }
}

// In the client the same mistake is logged once per function and refused: a
// file that lies right there answers Missing, and nothing is downloaded.
TEST_F(AssetFetcher, OutsideTheTestsACallFromAnotherThreadIsLoggedOnceAndRefused) {
    // The switch holds for the whole process. The guard below turns it back when the test body is
    // left, even by an exception; otherwise later tests would no longer end on such a mistake.
    mainthread::setMistakesFatal(false);
    struct Fatal {
        ~Fatal() { mainthread::setMistakesFatal(true); }
    } fatalAgain;
    local.write("public/img/hier.png", "png");
    serve("img/fern.png", "png");
    LogCapture log;
    std::vector<Code> answers;
    // Joined before the answers are read, so the vector needs no lock.
    std::thread([&] {
        std::string out;
        answers.push_back(assets::request(root + "/img/hier.png", out));
        answers.push_back(assets::request(root + "/img/fern.png", out));
    }).join();
    EXPECT_EQ(answers, (std::vector<Code>{Code::Missing, Code::Missing}));
    // Two refused calls, one line: the second call of the same function stays silent.
    EXPECT_EQ(countLines(log, "assets::request geh"), 1) << log.all();
    EXPECT_EQ(server.requests().size(), 0u);
    std::string out;
    // The refusal was not remembered: the same path, answered Missing a moment ago, is found from
    // the main thread.
    EXPECT_EQ(assets::request(root + "/img/hier.png", out), Code::Available);
}

// ---- Decoded image bounds

namespace {

// Makes a plain lossless WebP of the given size. The encoder allocates the output itself, so the
// bytes are copied into the string before WebPFree releases them.
std::string webpOf(int w, int h) {
    const std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 200);
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string pngOf(int w, int h) {
    const std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 90);
    std::string bytes;
    // The writer may hand over the file in several pieces; the callback appends each to the string
    // passed as context. The last argument is the length of a row in bytes, four for each pixel.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int n) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(n)); },
        &bytes, w, h, 4, rgba.data(), w * 4);
    return bytes;
}

}  // namespace

TEST(DecodeBounds, ImagesAboveTheSideLimitAreRefusedWithTheFormatsWarning) {
    TempDir dir;
    // The limit is 8192 on either side: 8193 is refused and 8192 accepted, tried for width and
    // height and for both decoders. The other side is kept at 1 or 2, so even the largest accepted
    // image takes just 8192 * 2 * 4 = 65,536 bytes.
    const struct {
        std::string name;
        std::string bytes;
        bool decoded;
        const char* warning;
    } cases[] = {
        {"wide.webp", webpOf(8193, 1), false, "WebP-Decode fehlgeschlagen: "},
        {"tall.png", pngOf(1, 8193), false, "Bild-Decode fehlgeschlagen: "},
        {"edge.webp", webpOf(8192, 2), true, nullptr},
        {"edge.png", pngOf(2, 8192), true, nullptr},
    };
    for (const auto& k : cases) {
        const std::string path = dir.write(k.name, k.bytes);
        LogCapture log;
        // Starts at -1 so that a decoder that reports success without setting the size fails the
        // checks below.
        int w = -1, h = -1;
        std::vector<uint8_t> rgba;
        EXPECT_EQ(decodeImageFile(path, w, h, rgba), k.decoded) << k.name;
        if (k.decoded) {
            EXPECT_EQ(rgba.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4) << k.name;
            EXPECT_EQ(std::max(w, h), 8192) << k.name;
        } else {
            EXPECT_TRUE(rgba.empty()) << k.name;
            EXPECT_TRUE(log.contains(std::string("WARN  ") + k.warning + path)) << log.all();
        }
    }
}

namespace {

// Appends one PNG chunk: length, type, data and checksum. The length counts the data alone, while
// the checksum covers type and data together, hence the joined string. The type must have four
// characters.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    auto be32 = [&](uint32_t v) {
        // PNG numbers put the highest byte first: 8000 is 0x1F40 and becomes the bytes 00 00 1F
        // 40.
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A valid, plain grey RGBA PNG of any size; deflated row by row, so the
// pixels never sit in memory here.
std::string greyPng(uint32_t w, uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
    // The length is passed because the text holds zero bytes, at which a plain literal would end.
    // With the 8 bytes for width and height this makes the 13 bytes an IHDR chunk must have.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    appendChunk(png, "IHDR", ihdr);

    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    // One byte for the row's filter, then four for each pixel: 32,001 bytes at a width of 8000.
    // The same row serves for the whole image.
    std::string row(1 + static_cast<size_t>(w) * 4, '\x80');
    row[0] = 0;  // filter: none
    std::string idat;
    char buffer[1 << 16];
    // Runs h + 1 times: one pass for each row and a last one without input that finishes the
    // stream. Without it the data still held by deflate would be lost and the image cut short.
    for (uint32_t y = 0; y <= h; ++y) {
        const bool last = y == h;
        // Set again in each pass, because deflate moves the pointer forward as it reads.
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room. The amount appended is what it wrote, not the size of the buffer.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", "");
    return png;
}

}  // namespace

TEST(DecodeBounds, ManyPixelsWithinTheSideLimitAreRefused) {
    // Both sizes pass the limit of 8192 for a side, so the number of pixels alone decides. One
    // more row of 8000 pixels takes the image over 64,000,000.
    const struct {
        uint32_t w, h;
        bool decoded;
    } cases[] = {
        {8000, 8001, false},  // 64,008,000 pixels, each side allowed
        {8000, 8000, true},   // exactly 64 million
    };
    TempDir dir;
    for (const auto& k : cases) {
        const std::string path = dir.write("huge.png", greyPng(k.w, k.h));
        LogCapture log;
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        EXPECT_EQ(decodeImageFile(path, w, h, rgba), k.decoded) << k.w << "x" << k.h;
        // The warning must appear exactly when the image is refused, so an accepted image also has
        // to leave the log without it.
        EXPECT_EQ(log.contains("WARN  Bild-Decode fehlgeschlagen: " + path), !k.decoded) << log.all();
        if (k.decoded) {
            EXPECT_EQ(w, 8000);
            EXPECT_EQ(rgba.size(), size_t{8000} * 8000 * 4);
            // Pixel 12345 lies in the second row, at column 4345, so this also reads past a row's
            // end: a filter byte left in the output would shift what follows.
            EXPECT_EQ(rgba[4 * 12345 + 2], 0x80);
        } else {
            // A refused image leaves the size as the caller set it, or at zero.
            EXPECT_EQ(w, 0);
        }
    }
}
