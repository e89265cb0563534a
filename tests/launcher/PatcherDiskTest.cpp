// What a download leaves on the disk at the moments a test cannot provoke by
// itself: the part file is synced before it takes the file's name, and a step
// that throws after the part file exists takes back its file and its bytes.
// Both moments are reached through the platform's sync observer.
#include "launcher/Patcher.h"

#include "platform/Files.h"
#include "services/Http.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeAll(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> filesBelow(const fs::path& dir) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file()) out.insert(it->path().lexically_relative(dir).generic_string());
    }
    return out;
}

// What the observer saw at each sync; the observer is a plain function, so it reports here.
struct SyncSeen {
    long position = 0;          // bytes written to the synced stream
    std::string targetContent;  // the install file's content at that moment
};
std::vector<SyncSeen> syncs;
fs::path watchedTarget;
bool throwAtSync = false;

void recordSync(std::FILE* file) {
    syncs.push_back(SyncSeen{std::ftell(file), readAll(watchedTarget)});
    if (throwAtSync) throw std::runtime_error("Datenträger weg");
}

class PatcherDisk : public ::testing::Test {
protected:
    void SetUp() override {
        Http::init();
        syncs.clear();
        throwAtSync = false;
        const fs::path site = dir.path() / "site" / "public";
        install = dir.path() / "game" / "data" / "public";
        writeAll(site / "maps/arena.bin", fresh);
        writeAll(install / "maps/arena.bin", old);
        watchedTarget = install / "maps/arena.bin";
        server = std::make_unique<standin::Server>((dir.path() / "site").string());
        desk = standin::addLauncherRoutes(*server, site.string());
        ASSERT_TRUE(server->start());
        platform::setSyncFileObserver(recordSync);
    }

    void TearDown() override { platform::setSyncFileObserver(nullptr); }

    // Runs the patcher over the site until it ends, with a deadline.
    std::unique_ptr<Patcher> run() {
        auto patcher = std::make_unique<Patcher>(server->baseUrl() + "/public/api/", server->baseUrl() + "/public",
                                                 install, dir.path() / "game" / "data" / "patch_index.json");
        patcher->start();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (true) {
            const PatchState s = patcher->currentState();
            if (s == PatchState::UpToDate || s == PatchState::Failed) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the run never ended, state " << patcher->state.load();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return patcher;
    }

    const std::string fresh = std::string(300000, 'n') + "end";
    const std::string old = "the old arena";
    TempDir dir;
    fs::path install;
    std::unique_ptr<standin::Server> server;
    std::shared_ptr<standin::PatchDesk> desk;
};

}  // namespace

TEST_F(PatcherDisk, ThePartFileIsSyncedWholeBeforeItTakesTheFilesName) {
    const auto patcher = run();
    ASSERT_EQ(patcher->currentState(), PatchState::UpToDate) << patcher->status();
    EXPECT_EQ(readAll(install / "maps/arena.bin"), fresh);
    ASSERT_EQ(syncs.size(), 1u) << "one sync of the one download";
    EXPECT_EQ(syncs[0].position, static_cast<long>(fresh.size())) << "synced after its last byte";
    EXPECT_EQ(syncs[0].targetContent, old) << "synced before the rename";
}

TEST_F(PatcherDisk, AThrowAfterThePartFileExistsLeavesNoPartFileAndCountsTheFileOnce) {
    throwAtSync = true;
    LogCapture log;
    const auto patcher = run();
    ASSERT_EQ(patcher->currentState(), PatchState::Failed);
    ASSERT_EQ(syncs.size(), 1u) << "the throw ends the file's attempts";
    EXPECT_EQ(patcher->failures.load(), 1);
    EXPECT_EQ(patcher->filesDone.load(), 0);
    EXPECT_EQ(patcher->bytesToLoad.load(), static_cast<std::int64_t>(fresh.size()));
    EXPECT_EQ(patcher->bytesDone.load(), patcher->bytesToLoad.load()) << "a lost file counts once, whole";
    EXPECT_EQ(filesBelow(install), std::set<std::string>{"maps/arena.bin"});
    EXPECT_EQ(readAll(install / "maps/arena.bin"), old);
    EXPECT_TRUE(log.contains("WARN  [launcher] Download fehlgeschlagen: maps/arena.bin (Datenträger weg)")) << log.all();
}
