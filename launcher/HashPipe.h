#pragma once
// MD5 sums for the patch run: an incremental sum, and a pipe that takes a
// download's bytes as they are written and sums them on a thread of its own.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct evp_md_ctx_st;

// MD5 over bytes given piece by piece; the sum as 32 lower-case hex digits.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    // Starts a new sum; false when no digest could be made (the sum is then "").
    bool reset();
    void update(const void* data, std::size_t n);
    // The sum of everything since reset(), "" when any step failed; a new
    // reset() is needed before the next sum.
    std::string finish();

private:
    evp_md_ctx_st* ctx_ = nullptr;
    bool ok_ = false;
};

// The MD5 of a download, taken while the transfer goes on: on a fast link
// hashing is slower than receiving, and this way the two overlap instead of
// adding up. feed() copies into a fixed ring that a hashing thread drains, so
// a long transfer allocates nothing and the sum covers exactly the bytes fed,
// in order. One per download thread, reused for every attempt; when the ring
// or the thread cannot be had it hashes in the caller.
class HashPipe {
public:
    static constexpr std::size_t kDefaultRing = 4u << 20;

    explicit HashPipe(std::size_t ringBytes = kDefaultRing);
    ~HashPipe();
    HashPipe(const HashPipe&) = delete;
    HashPipe& operator=(const HashPipe&) = delete;

    // Starts a new sum; waits for the hashing of an unfinished one to end.
    void begin();
    // Never throws: it runs inside libcurl's write callback. Blocks only while
    // the ring is full, which the hashing thread always empties.
    void feed(const char* data, std::size_t n) noexcept;
    // Waits for what was fed and gives its sum, "" when hashing failed.
    std::string finish();

private:
    void loop();
    void drain(std::unique_lock<std::mutex>& lock);

    Md5Stream sum_;
    std::unique_ptr<unsigned char[]> ring_;
    std::size_t capacity_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;  // bytes to hash, or quit
    std::condition_variable room_;  // bytes hashed
    std::uint64_t fed_ = 0;         // bytes copied into the ring since begin()
    std::uint64_t hashed_ = 0;      // of those, bytes summed
    bool quit_ = false;
    std::thread thread_;
};
