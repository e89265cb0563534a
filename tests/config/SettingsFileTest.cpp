// Rewriting the settings files: what is kept, what is refused, what is left behind.
#include "config/ClientConfig.h"
#include "config/SettingsFile.h"
#include "platform/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// {"language": "en", "deep": [[[ ... ]]]} with the array nested `levels` deep.
std::string nestedSettings(int levels) {
    return "{\"language\": \"en\", \"deep\": " + std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + "}";
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

// A value nested beyond the limit makes the file broken: defaults, and a save
// leaves it as it is (writing 5,000 levels back grew 10 KB to 50 MB).
TEST(SettingsFile, FilesNestedTooDeepAreBrokenAndNeverRewritten) {
    struct Case {
        int levels;
        bool broken;
    };
    for (const Case c : {Case{255, false}, Case{300, true}, Case{5000, true}, Case{100000, true}}) {
        SCOPED_TRACE(c.levels);
        TempDir dir;
        const std::string original = nestedSettings(c.levels);
        const std::string path = dir.write("config/client_settings.json", original);
        LogCapture log;
        const ClientConfig loaded = loadClientConfig(path);
        EXPECT_EQ(loaded.language, c.broken ? "de" : "en");
        EXPECT_EQ(readSettingsFile(path).state, c.broken ? SettingsRead::Broken : SettingsRead::Ok);
        if (c.levels > 1000) continue;  // rewriting what is not broken is covered by the first case
        EXPECT_EQ(saveLanguageSetting("tr", path), !c.broken);
        if (c.broken) {
            EXPECT_EQ(dir.read("config/client_settings.json"), original);
            EXPECT_TRUE(log.contains("WARN  Sprache nicht gespeichert, " + path + " ist fehlerhaft.")) << log.all();
        } else {
            EXPECT_EQ(nlohmann::json::parse(dir.read("config/client_settings.json")).at("language"), "tr");
        }
    }
}

// A settings file that is a symbolic link (a shared configuration) stays a link:
// the new content goes to the file it names, written beside that file.
TEST(SettingsFile, ALinkIsWrittenThroughToItsTarget) {
    TempDir dir;
    const std::string real = dir.write("shared/settings.json", R"({"language": "en", "api_base": "http://x/"})");
    fs::create_directories(dir.file("config"));
    const std::string link = dir.file("config/client_settings.json");
    fs::create_symlink("../shared/settings.json", link);
    ASSERT_TRUE(saveLanguageSetting("es", link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../shared/settings.json");
    const nlohmann::json saved = nlohmann::json::parse(dir.read("shared/settings.json"));
    EXPECT_EQ(saved.at("language"), "es");
    EXPECT_EQ(saved.at("api_base"), "http://x/");
    EXPECT_EQ(folderEntries(dir.file("shared")), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(folderEntries(dir.file("config")), std::vector<std::string>{"client_settings.json"});
}

TEST(SettingsFile, ARewriteKeepsThePermissionBits) {
    TempDir dir;
    const std::string path = dir.write("config/launcher_settings.json", R"({"graphics": "low"})");
    for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read}) {
        fs::permissions(path, mode);
        ASSERT_EQ(patchSettingsFile(path, [](nlohmann::json& doc) { doc["graphics"] = "ultra"; }), SettingsPatch::Written);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, mode);
    }
}

// A save killed between writing its temporary file and renaming it leaves that
// file behind; the next save removes it, but never one another save still writes.
TEST(SettingsFile, TemporaryFilesOfKilledSavesAreRemovedAtTheNextSave) {
    TempDir dir;
    const std::string path = dir.write("config/client_settings.json", R"({"language": "de"})");
    const std::string stale = dir.write("config/client_settings.json.tmp-0123456789abcdef", R"({"lang)");
    const std::string busy = dir.write("config/client_settings.json.tmp-fedcba9876543210", R"({"language": "en")");
    const std::string other = dir.write("config/launcher_settings.json.tmp-0123456789abcdef", "{}");
    const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a save still writing holds it
    ASSERT_TRUE(saveLanguageSetting("en", path));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(other)) << "another file's temporary is not this save's business";
    ::close(held);
}

namespace {

// The other program's save, run at the worst moment of this one: just after
// this save made its temporary file and before it locked it.
std::string besideTarget;
bool besideRan = false;
bool besideSaved = false;

void saveBeside(const std::string& temporary) {
    if (besideRan || temporary.rfind(besideTarget + ".tmp-", 0) != 0) return;
    besideRan = true;
    besideSaved = writeFileAtomically(besideTarget, R"({"graphics": "low"})");
}

}  // namespace

// Client and launcher may save the shared file at the same moment: the one's
// clean-up of killed saves must not take the other's temporary file from it.
TEST(SettingsFile, TwoSavesAtOnceBothSucceedAndTheLaterRenameWins) {
    TempDir dir;
    const std::string path = dir.write("config/launcher_settings.json", R"({"graphics": "high"})");
    besideTarget = path;
    besideRan = false;
    besideSaved = false;
    platform::setTemporaryCreatedObserver(saveBeside);
    const bool saved = writeFileAtomically(path, R"({"graphics": "ultra"})");
    platform::setTemporaryCreatedObserver(nullptr);
    ASSERT_TRUE(besideRan);
    EXPECT_TRUE(besideSaved);
    EXPECT_TRUE(saved) << "the save beside took this one's temporary file";
    EXPECT_EQ(dir.read("config/launcher_settings.json"), R"({"graphics": "ultra"})");
    EXPECT_EQ(folderEntries(dir.file("config")), std::vector<std::string>{"launcher_settings.json"});
}

// Run as an ordinary user (the tests may run as root, who may read anything):
// a file that exists but cannot be read is no missing file; it is left alone.
TEST(SettingsFile, AFileThatCannotBeReadIsLeftAloneAndTheSaveSaysSo) {
    TempDir dir;
    const std::string kept = R"({"language": "tr", "api_base": "http://mine/"})";
    const std::string path = dir.write("config/client_settings.json", kept);
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.file("config"), fs::perms::all);
    // The player's own file that the player may write but not read: 0200.
    if (geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    fs::permissions(path, fs::perms::owner_write);
    const std::string logFile = dir.file("child.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        LogCapture log;
        const bool saved = saveLanguageSetting("en", path);
        const bool said = log.contains("WARN  Sprache nicht gespeichert, " + path + " ist nicht schreibbar.");
        _exit(saved ? 4 : said ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not become an ordinary user, 4: written, 5: not reported";
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_write);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.read("config/client_settings.json"), kept);
}
