// Writes what the Linux .so records for the fixed host sessions, for the
// Windows DLL's test under Wine to compare with.
#include <cstdio>
#include <cstdlib>

#include "host/renderrecords.h"
#include "host/sweeprecords.h"

// Exits with 2 for bad arguments and 1 when the plug-in or the output file fails, so a caller can
// tell a wrong command from a failed run. The session records come before the sweep records in the
// file.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT [SWEEP-STRIDE]\n", argv[0]);
        return 2;
    }
    const unsigned stride = argc == 3 ? static_cast<unsigned>(std::atoi(argv[2])) : kSweepStride;
    // A stride of 0 would never move the sweep's loop forward; atoi also gives 0 for text that is
    // not a number.
    if (stride == 0) return 2;
    TestHost host;
    std::vector<RenderRecord> records = renderAllRecords(host);
    if (records.empty()) {
        std::fprintf(stderr, "the plug-in %s could not be driven\n",
                     TestHost::modulePath().c_str());
        return 1;
    }
    const std::vector<RenderRecord> sweeps = sweepRecords(stride);
    records.insert(records.end(), sweeps.begin(), sweeps.end());
    const std::vector<unsigned char> image = encodeRecords(records);
    std::FILE* f = std::fopen(argv[1], "wb");
    // fclose counts as part of the write, because buffered bytes may reach the disk, and fail,
    // only there.
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu records from %s\n", records.size(), TestHost::modulePath().c_str());
    return 0;
}
