#pragma once
// Asset fetcher: game files from the local tree first, else downloaded.
//
// Not built yet: configure only records the folders; nothing is fetched.

#include <string>

namespace assets {

// publicRoot: local mirror of the site's public tree; webBase: where missing files
// are downloaded from; storeDir: where downloads are written.
void configure(const std::string& publicRoot, const std::string& webBase, const std::string& storeDir);
// Waits for every running download.
void shutdown();

struct Roots {
    std::string publicRoot;
    std::string webBase;
    std::string storeDir;
};
Roots configuredRoots();

// Every caller reads the codes this way: Available fills in the local file,
// Pending means ask again in a later frame, Missing means give up.
enum class Result : int { Available = 0, Pending = 1, Missing = 2 };

// Asks for a game file by its local path under the asset root.
Result request(const std::string& path, std::string& localPath);

}  // namespace assets
