// The DLL records, bit for bit, what the Linux .so recorded for the same
// host sessions (written by host_render_dump before this test).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/renderrecords.h"
#include "host/sweeprecords.h"

namespace {

std::vector<unsigned char> readFile(std::string path) {
    // A Unix path from the build tree: Wine's drive Z: is the Unix root.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

TEST(SameBits, DllRecordsWhatTheLinuxModuleRecorded) {
    const char* referencePath = std::getenv("QZ_LINUX_RECORDS");
    ASSERT_NE(referencePath, nullptr) << "QZ_LINUX_RECORDS names the Linux module's records";
    std::vector<RenderRecord> linux;
    ASSERT_TRUE(decodeRecords(readFile(referencePath), linux)) << referencePath;

    TestHost host;
    std::vector<RenderRecord> windows = renderAllRecords(host);
    // The same stride the Linux records were made with (QZ_SWEEP_STRIDE for both).
    const char* strideText = std::getenv("QZ_SWEEP_STRIDE");
    const unsigned stride =
        strideText ? static_cast<unsigned>(std::atoi(strideText)) : kSweepStride;
    ASSERT_GT(stride, 0u);
    const std::vector<RenderRecord> sweeps = sweepRecords(stride);
    windows.insert(windows.end(), sweeps.begin(), sweeps.end());
    ASSERT_EQ(windows.size(), linux.size());
    std::size_t values = 0;
    for (std::size_t r = 0; r < linux.size(); ++r) {
        const RenderRecord& a = linux[r];
        const RenderRecord& b = windows[r];
        ASSERT_EQ(a.name, b.name);
        ASSERT_EQ(a.bits.size(), b.bits.size()) << a.name;
        for (std::size_t i = 0; i < a.bits.size(); ++i) {
            if (a.bits[i] != b.bits[i]) {
                ADD_FAILURE() << a.name << ": first difference at " << i << ": Linux 0x" << std::hex
                              << a.bits[i] << ", Windows 0x" << b.bits[i];
                break;
            }
        }
        values += a.bits.size();
    }
    std::printf("%zu records, %zu values compared\n", linux.size(), values);
}
