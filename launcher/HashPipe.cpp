#include "launcher/HashPipe.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace {

const EVP_MD* md5Algorithm() {
    // Fetched once from the default provider and kept for the process.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

// The hashing thread sums at most this much between two looks at the ring, so
// a writer waiting for room gets it back soon.
constexpr std::size_t kHashStep = 256u << 10;

}  // namespace

// [SECTION] Md5Stream

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(ctx_); }

bool Md5Stream::reset() {
    const EVP_MD* md = md5Algorithm();
    ok_ = ctx_ && md && EVP_DigestInit_ex(ctx_, md, nullptr) == 1;
    return ok_;
}

void Md5Stream::update(const void* data, std::size_t n) {
    if (ok_ && n > 0 && EVP_DigestUpdate(ctx_, data, n) != 1) ok_ = false;
}

std::string Md5Stream::finish() {
    if (!ok_) return {};
    ok_ = false;
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_, sum, &length) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[sum[i] >> 4]);
        hex.push_back(digits[sum[i] & 0xf]);
    }
    return hex;
}

// [SECTION] HashPipe

HashPipe::HashPipe(std::size_t ringBytes) {
    if (ringBytes == 0) return;
    ring_.reset(new (std::nothrow) unsigned char[ringBytes]);
    if (!ring_) return;
    // Touched once here, so no transfer pays for the ring's first page faults.
    std::memset(ring_.get(), 0, ringBytes);
    capacity_ = ringBytes;
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        ring_.reset();
        capacity_ = 0;
    }
}

HashPipe::~HashPipe() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HashPipe::drain(std::unique_lock<std::mutex>& lock) {
    room_.wait(lock, [this] { return hashed_ == fed_; });
}

void HashPipe::begin() {
    if (!thread_.joinable()) {
        sum_.reset();
        return;
    }
    std::unique_lock lock(mutex_);
    drain(lock);
    sum_.reset();
    fed_ = 0;
    hashed_ = 0;
}

void HashPipe::feed(const char* data, std::size_t n) noexcept {
    if (!thread_.joinable()) {
        sum_.update(data, n);
        return;
    }
    std::unique_lock lock(mutex_);
    while (n > 0) {
        room_.wait(lock, [this] { return fed_ - hashed_ < capacity_; });
        const std::size_t free = capacity_ - static_cast<std::size_t>(fed_ - hashed_);
        const std::size_t at = static_cast<std::size_t>(fed_ % capacity_);
        const std::size_t piece = std::min({n, free, capacity_ - at});
        // The hashing thread reads only below fed_, so this part of the ring is ours.
        lock.unlock();
        std::memcpy(ring_.get() + at, data, piece);
        lock.lock();
        fed_ += piece;
        data += piece;
        n -= piece;
        wake_.notify_one();
    }
}

std::string HashPipe::finish() {
    if (thread_.joinable()) {
        std::unique_lock lock(mutex_);
        drain(lock);
    }
    return sum_.finish();
}

void HashPipe::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return quit_ || hashed_ != fed_; });
        if (hashed_ == fed_) return;  // quit with nothing left
        const std::size_t at = static_cast<std::size_t>(hashed_ % capacity_);
        const std::size_t piece = std::min({static_cast<std::size_t>(fed_ - hashed_), capacity_ - at, kHashStep});
        lock.unlock();
        // sum_ changes only in begin() and finish(), which wait until the ring is drained.
        sum_.update(ring_.get() + at, piece);
        lock.lock();
        hashed_ += piece;
        room_.notify_all();
    }
}
