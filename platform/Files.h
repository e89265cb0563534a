#pragma once
// File facts and file creation the patcher needs beyond the standard library.

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

struct FileFacts {
    std::int64_t size = 0;
    // Last write as a Windows file time (100 ns steps since 1601-01-01), so a
    // stored time means the same on every platform; 0 when unknown.
    std::int64_t lastWriteTime = 0;
};

// Size and last-write time of a regular file, following symbolic links.
// False when it is missing, not a regular file or cannot be examined.
bool regularFileFacts(const std::string& path, FileFacts& out);

// Creates a new, empty file for writing without ever writing through a symbolic
// link: a file or link already at path is removed first (a link's target stays
// as it is). Not inherited by started programs. nullptr when it cannot be made.
std::FILE* createFileNoFollow(const std::string& path);

}  // namespace platform
