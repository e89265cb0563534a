// Stands in for the game client beside the launcher: records where it was
// started and with which arguments in client_start.txt of its working
// directory (the folder first, then one argument per line), then ends.
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return 2;
    std::FILE* out = std::fopen("client_start.txt.part", "w");
    if (!out) return 3;
    std::fprintf(out, "%s\n", folder);
    for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    // Whole or not at all: the test reads it as soon as it appears.
    return std::rename("client_start.txt.part", "client_start.txt") == 0 ? 0 : 4;
}
