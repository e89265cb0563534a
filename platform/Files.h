#pragma once
// Replacing a small file (settings) so that it is either the old or the new
// content, whatever happens: a crash, a full disk, a power cut after the save.

#include <string>

namespace platform {

enum class ReplaceResult {
    Written,
    NotWritable,  // the file exists but this process may not write it: left alone
    Failed,       // the folder refused the new file, or the disk ran full
};

// Writes content to a new temporary file beside the file, syncs it to the disk,
// gives it the old file's permission bits and renames it over the file (then
// syncs the folder). A path that is a symbolic link is written through to the
// file the link names, beside that file. Temporary files left behind by earlier
// saves that were killed are removed first; one that another save is still
// writing is not touched.
ReplaceResult replaceFile(const std::string& path, const std::string& content);

// True when the path exists (also as a dangling link) but cannot be opened for reading.
bool existsButUnreadable(const std::string& path);

}  // namespace platform
