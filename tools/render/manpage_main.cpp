// Writes qz-deess(1) at build time: qz-manpage VERSION DATE OUTPUT
#include <cstdio>
#include <string>

#include "tools/render/usage.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: qz-manpage VERSION DATE OUTPUT\n", stderr);
        return 2;
    }
    const std::string page = manualPage(argv[1], argv[2]);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    // The verdict waits for fclose, because buffered bytes may fail to reach the disk only there.
    // A partly written page is removed, so that a later build step cannot take it for a finished
    // one.
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[3]);
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
