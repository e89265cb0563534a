#pragma once
// What a start-up child prints once its first frame is swapped: its resident memory.

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline long residentKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

inline void reportFirstFrame() {
    std::printf("rss_kb=%ld\n", residentKb());
    std::fflush(stdout);
}
