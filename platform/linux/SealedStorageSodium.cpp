// Sealed storage on libsodium: crypto_secretbox (XSalsa20-Poly1305) with a
// 32-byte key file kept beside the sealed files in the user's private folder.

#include "platform/SealedStorage.h"

#include "platform/Paths.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kKeyFile = "/seal.key";

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

bool sodiumReady() { return sodium_init() >= 0; }

// mkdir -p for the parents; the last folder gets 0700 and loses group/other bits when it had them.
bool ensurePrivateFolder(const std::string& folder, std::string* why) {
    for (std::size_t at = 1; at != std::string::npos && at < folder.size(); at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(why, "cannot create " + part);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(why, "cannot create " + folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return fail(why, folder + " is not a folder of this user");
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return fail(why, "cannot restrict " + folder);
    return true;
}

bool readAll(int fd, unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class KeyRead { Ok, Missing, Broken, Refused };

// A key file readable by anyone but its owner is refused rather than used. One of
// another size is broken: nothing sealed with it can be opened, so it may be replaced.
KeyRead readKey(const std::string& path, unsigned char* key, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT;
        fail(why, missing ? "no key file" : "cannot open the key file");
        return missing ? KeyRead::Missing : KeyRead::Refused;
    }
    struct stat st {};
    KeyRead result = KeyRead::Ok;
    if (::fstat(fd, &st) != 0) {
        result = KeyRead::Refused;
        fail(why, "cannot open the key file");
    } else if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        result = KeyRead::Refused;
        fail(why, "key file refused: open to other users or not this user's");
    } else if (st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES)) {
        result = KeyRead::Broken;
        fail(why, "key file refused: wrong size");
    } else if (!readAll(fd, key, crypto_secretbox_KEYBYTES)) {
        result = KeyRead::Refused;
        fail(why, "key file unreadable");
    }
    ::close(fd);
    if (result != KeyRead::Ok) sodium_memzero(key, crypto_secretbox_KEYBYTES);
    return result;
}

// Writes through a synced 0600 temporary file and a rename: a reader sees the old
// file or the whole new one, never a part, even when the writer is killed half-way.
bool replaceWithPrivateBytes(const std::string& path, const unsigned char* data, std::size_t size) {
    std::string temp = path + ".tmpXXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    const bool ok = writeAll(fd, data, size) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Called with the folder locked, so one client at a time makes (or replaces) the key.
bool makeKey(const std::string& path, int folderFd, unsigned char* key, std::string* why) {
    const KeyRead now = readKey(path, key, why);
    if (now == KeyRead::Ok) return true;  // another client made it meanwhile
    if (now == KeyRead::Refused) return false;
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    if (!replaceWithPrivateBytes(path, key, crypto_secretbox_KEYBYTES)) {
        sodium_memzero(key, crypto_secretbox_KEYBYTES);
        return fail(why, "cannot write the key file");
    }
    ::fsync(folderFd);
    return true;
}

bool loadOrCreateKey(unsigned char* key, std::string* why) {
    const std::string folder = sealFolder();
    if (folder.empty()) return fail(why, "no user data folder");
    if (!ensurePrivateFolder(folder, why)) return false;
    const std::string path = folder + kKeyFile;
    const KeyRead first = readKey(path, key, why);
    if (first == KeyRead::Ok) return true;
    if (first == KeyRead::Refused) return false;
    // Clients starting at once take turns here, so only one of them makes (or replaces) the key
    // and the others read it; a lock on the folder works across processes and threads alike.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) return fail(why, "cannot open " + folder);
    while (::flock(folderFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(folderFd);
            return fail(why, "cannot lock " + folder);
        }
    }
    const bool ok = makeKey(path, folderFd, key, why);
    ::close(folderFd);  // releases the lock
    return ok;
}

}  // namespace

std::string sealFolder() {
    const std::string base = userDataDir();
    if (base.empty()) return {};
    return base + "/Velmora";
}

void wipeMemory(void* data, std::size_t size) {
    if (data && size) sodium_memzero(data, size);
}

bool seal(const std::string& plain, std::string& sealedOut, std::string* why) {
    if (!sodiumReady()) return fail(why, "libsodium unavailable");
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadOrCreateKey(key, why)) return false;
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    const int rc = crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                                         reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), bytes, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) return fail(why, "sealing failed");
    sealedOut = std::move(out);
    return true;
}

bool unseal(const std::string& sealedIn, std::string& plainOut, std::string* why) {
    if (!sodiumReady()) return fail(why, "libsodium unavailable");
    if (sealedIn.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return fail(why, "too short");
    const std::string folder = sealFolder();
    if (folder.empty()) return fail(why, "no user data folder");
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (readKey(folder + kKeyFile, key, why) != KeyRead::Ok) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealedIn.data());
    const std::size_t cipherSize = sealedIn.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                              bytes + crypto_secretbox_NONCEBYTES, cipherSize, bytes, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        wipeString(plain);
        return fail(why, "not sealed with this user's key, or altered");
    }
    wipeString(plainOut);
    plainOut = std::move(plain);
    return true;
}

bool writePrivateFile(const std::string& path, const std::string& content) {
    return replaceWithPrivateBytes(path, reinterpret_cast<const unsigned char*>(content.data()), content.size());
}

}  // namespace platform
