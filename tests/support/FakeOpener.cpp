/*
 * Puts a recording script first on PATH and reads its log back. Each call appends its arguments,
 * one per line, and a closing "--" line.
 */
#include "tests/support/FakeOpener.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testing_support {

FakeOpener::FakeOpener(const TempDir& dir) : log_(dir.file("opened.txt")) {
    // One write per call: two openers running at once must not interleave their lines.
    const std::string script = dir.write(
        "bin/xdg-open", "#!/bin/sh\nout=''\nfor a in \"$@\"; do out=\"$out$a\n\"; done\nprintf '%s--\\n' \"$out\" >> '" + log_ + "'\n");
    // The shell's PATH lookup only runs files with execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
    ::setenv("PATH", (dir.path().string() + "/bin:" + oldPath_).c_str(), 1);
}

FakeOpener::~FakeOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }

std::vector<std::string> FakeOpener::calls(std::size_t count, std::chrono::seconds deadline) const {
    std::vector<std::string> out;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // The log is reread from its start on each pass, so earlier results are dropped first.
        // Lines after the last "--" belong to an unfinished record and are not returned.
        out.clear();
        std::ifstream in(log_);
        std::string line, current;
        while (std::getline(in, line)) {
            if (line == "--") {
                out.push_back(current);
                current.clear();
            } else {
                current += (current.empty() ? "" : " ") + line;
            }
        }
        // After the deadline the result may hold fewer than count calls.
        if (out.size() >= count || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
}

}  // namespace testing_support
