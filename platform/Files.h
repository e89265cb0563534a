#pragma once
// Files beyond what the standard library gives: facts and creation the patcher
// needs, and replacing a small file (settings) so that it is either the old or
// the new content, whatever happens: a crash, a full disk, a power cut after the save.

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

enum class ReplaceResult {
    Written,
    NotWritable,  // the file exists but this process may not write it: left alone
    Failed,       // the folder refused the new file, or the disk ran full
};

// Flushes the stream and has the system put its bytes on the disk, so a file
// that then takes another's name is whole after a power cut, never one of the
// right size full of zeros. False when either step fails.
bool syncFile(std::FILE* file);

// Writes content to a new temporary file beside the file, syncs it to the disk,
// gives it the old file's permission bits and renames it over the file (then
// syncs the folder). A path that is a symbolic link is written through to the
// file the link names, beside that file. Temporary files left behind by earlier
// saves that were killed are removed first; one that another save is still
// writing is not touched. Two saves of one file at the same moment (client and
// launcher) both succeed; the later rename wins.
ReplaceResult replaceFile(const std::string& path, const std::string& content);

// True when the path exists (also as a dangling link) but cannot be opened for reading.
bool existsButUnreadable(const std::string& path);

// Tests only: observers of the two moments no test can reach otherwise. The first
// sees each stream syncFile has synced (it may throw, as a failing step after it
// would); the second sees each temporary file replaceFile has just created,
// before the save holds its lock on it. nullptr removes an observer.
void setSyncFileObserver(void (*observer)(std::FILE* file));
void setTemporaryCreatedObserver(void (*observer)(const std::string& temporary));

}  // namespace platform
