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

}  // namespace assets
