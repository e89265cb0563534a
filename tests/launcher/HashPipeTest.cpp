// The download hasher: MD5 over pieces, and the pipe that sums a transfer on a
// thread of its own through a ring that wraps many times per file.
#include "launcher/HashPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string md5Of(const std::string& bytes) {
    Md5Stream sum;
    EXPECT_TRUE(sum.reset());
    sum.update(bytes.data(), bytes.size());
    return sum.finish();
}

std::string noise(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Feeds bytes in pieces of the given sizes, repeated until all is fed.
void feedInPieces(HashPipe& pipe, const std::string& bytes, const std::vector<std::size_t>& pieces) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(pieces[i % pieces.size()], bytes.size() - at);
        pipe.feed(bytes.data() + at, n);
        at += n;
    }
}

}  // namespace

TEST(Md5Stream, KnownSumsWholeAndInPieces) {
    // Sums from RFC 1321's test suite.
    struct Case {
        std::string text;
        std::string sum;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    Md5Stream sum;
    for (const Case& c : cases) {
        EXPECT_EQ(md5Of(c.text), c.sum) << c.text;
        // One byte at a time, on a reused stream.
        ASSERT_TRUE(sum.reset());
        for (const char ch : c.text) sum.update(&ch, 1);
        EXPECT_EQ(sum.finish(), c.sum) << c.text;
    }
    // A finished sum needs a new start: without one there is no sum to give.
    EXPECT_EQ(sum.finish(), "");
}

TEST(HashPipe, SumsExactlyWhatWasFedAcrossRingWraps) {
    const std::string bytes = noise(3 * 1024 * 1024 + 17, 7);
    const std::string expected = md5Of(bytes);
    struct Case {
        const char* name;
        std::size_t ring;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        // Pieces that straddle the ring's end at ever other offsets.
        {"tiny ring, odd pieces", 4093, {1, 4092, 4093, 4094, 7, 10000}},
        {"pieces larger than the ring", 1000, {65536, 1, 333333}},
        {"default ring, transfer-sized pieces", HashPipe::kDefaultRing, {524288, 16384, 1, 524287}},
        {"no ring: hashed by the caller", 0, {4096, 3}},
    };
    for (const Case& c : cases) {
        HashPipe pipe(c.ring);
        pipe.begin();
        feedInPieces(pipe, bytes, c.pieces);
        EXPECT_EQ(pipe.finish(), expected) << c.name;
    }
}

TEST(HashPipe, EachAttemptIsSummedOnItsOwn) {
    const std::string first = noise(100000, 1);
    const std::string second = noise(250000, 2);
    HashPipe pipe(8192);

    pipe.begin();
    feedInPieces(pipe, first, {3000});
    EXPECT_EQ(pipe.finish(), md5Of(first));

    // An attempt given up part way: its bytes must not leak into the next sum.
    pipe.begin();
    feedInPieces(pipe, first.substr(0, 50000), {7000});
    pipe.begin();
    feedInPieces(pipe, second, {5000});
    EXPECT_EQ(pipe.finish(), md5Of(second));

    // The same bytes with one changed give another sum.
    std::string changed = second;
    changed[123456] = static_cast<char>(changed[123456] ^ 1);
    pipe.begin();
    feedInPieces(pipe, changed, {5000});
    EXPECT_NE(pipe.finish(), md5Of(second));
}
