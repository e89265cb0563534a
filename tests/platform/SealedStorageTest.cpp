#include "platform/SealedStorage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <sys/stat.h>

using testing_support::TempDir;

namespace {

// Points the user data folder at a fresh temporary folder for one test.
class SealedStorageTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old, hadOld_ = true;
        ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
        keyPath_ = platform::sealFolder() + "/seal.key";
    }
    void TearDown() override {
        if (hadOld_) ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    TempDir dir_;
    std::string keyPath_;
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace

// A client killed while making the key once left a short key file behind; sealing must
// replace it rather than fail for good.
TEST_F(SealedStorageTest, BrokenKeyFileIsReplacedOnTheNextSeal) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{64}}) {
        SCOPED_TRACE(size);
        std::filesystem::remove_all(platform::sealFolder());
        ASSERT_EQ(::mkdir(platform::sealFolder().c_str(), 0700), 0);
        dir_.write("Velmora/seal.key", std::string(size, 'k'));
        ::chmod(keyPath_.c_str(), 0600);

        std::string sealed, why;
        ASSERT_TRUE(platform::seal("geheim", sealed, &why)) << why;
        EXPECT_EQ(std::filesystem::file_size(keyPath_), 32u);
        EXPECT_EQ(modeOf(keyPath_), 0600u);
        std::string plain;
        ASSERT_TRUE(platform::unseal(sealed, plain, &why)) << why;
        EXPECT_EQ(plain, "geheim");
        // Nothing but the key is left in the folder (no temporary files).
        std::size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(platform::sealFolder())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}

// Unsealing never makes a key: with a broken key file it fails and leaves the file alone.
TEST_F(SealedStorageTest, UnsealDoesNotRepairTheKey) {
    ASSERT_EQ(::mkdir(platform::sealFolder().c_str(), 0700), 0);
    dir_.write("Velmora/seal.key", "");
    ::chmod(keyPath_.c_str(), 0600);
    std::string plain, why;
    EXPECT_FALSE(platform::unseal(std::string(64, 'x'), plain, &why));
    EXPECT_EQ(std::filesystem::file_size(keyPath_), 0u);
}

// Several clients starting at once with no key must all succeed and end up with one key.
TEST_F(SealedStorageTest, SealingAtOnceWithoutAKeyAgreesOnOneKey) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(platform::sealFolder());
        std::vector<std::string> sealed(kThreads), why(kThreads);
        std::vector<char> ok(kThreads, 0);
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                ok[static_cast<std::size_t>(t)] =
                    platform::seal("wert" + std::to_string(t), sealed[static_cast<std::size_t>(t)],
                                   &why[static_cast<std::size_t>(t)]);
            });
        }
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) {
            const auto i = static_cast<std::size_t>(t);
            ASSERT_TRUE(ok[i]) << "thread " << t << ": " << why[i];
            std::string plain, whyOpen;
            ASSERT_TRUE(platform::unseal(sealed[i], plain, &whyOpen)) << "thread " << t << ": " << whyOpen;
            EXPECT_EQ(plain, "wert" + std::to_string(t));
        }
        EXPECT_EQ(std::filesystem::file_size(keyPath_), 32u);
    }
}
