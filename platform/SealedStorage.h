#pragma once
// Small secrets sealed for the current user: an authenticated secret box under a
// random per-user key that lives only in the user's private data folder
// (userDataDir()/Velmora, mode 0700; the key file 0600). A sealed file copied to
// another account or machine cannot be opened.

#include <cstddef>
#include <string>

namespace platform {

// The folder that holds the key and the sealed files; "" when the user has no data folder.
std::string sealFolder();

// plain -> nonce + authenticated cipher text. Creates the key on first use.
// False (and why filled in) when the key cannot be had or made.
bool seal(const std::string& plain, std::string& sealedOut, std::string* why = nullptr);

// The reverse; never creates a key. False for a missing or refused key or when
// the bytes were not sealed with it. The caller wipes plainOut after use.
bool unseal(const std::string& sealedIn, std::string& plainOut, std::string* why = nullptr);

// Overwrites memory with zeros in a way the compiler does not drop.
void wipeMemory(void* data, std::size_t size);
inline void wipeString(std::string& text) {
    if (!text.empty()) wipeMemory(text.data(), text.size());
    text.clear();
}

// Writes a file readable by its owner only, through a temporary file in the
// same folder and a rename. The folder must exist.
bool writePrivateFile(const std::string& path, const std::string& content);

}  // namespace platform
