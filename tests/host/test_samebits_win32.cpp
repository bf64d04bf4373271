// The DLL records, bit for bit, what the Linux .so recorded for the same
// host sessions (written by host_render_dump before this test), and so does
// the code it links on every instruction-set path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/simdpaths.h"
#include "host/renderrecords.h"
#include "host/sweeprecords.h"
#include "plugin/varekvst.h"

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

std::vector<RenderRecord> linuxRecords() {
    std::vector<RenderRecord> records;
    const char* path = std::getenv("QZ_LINUX_RECORDS");
    EXPECT_NE(path, nullptr) << "QZ_LINUX_RECORDS names the Linux module's records";
    if (path) {
        EXPECT_TRUE(decodeRecords(readFile(path), records)) << path;
    }
    return records;
}

// The first windows.size() records of linux, bit for bit.
void expectSameBits(const std::vector<RenderRecord>& linux,
                    const std::vector<RenderRecord>& windows) {
    ASSERT_LE(windows.size(), linux.size());
    ASSERT_FALSE(windows.empty());
    std::size_t values = 0;
    for (std::size_t r = 0; r < windows.size(); ++r) {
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
    std::printf("%zu records, %zu values compared\n", windows.size(), values);
}

AEffect* linkedMain(audioMasterCallback audioMaster) {
    return effectEntry(audioMaster);
}

}  // namespace

// The DLL on the path it chooses on this processor.
TEST(SameBits, DllRecordsWhatTheLinuxModuleRecorded) {
    const std::vector<RenderRecord> linux = linuxRecords();
    ASSERT_FALSE(linux.empty());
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
    expectSameBits(linux, windows);
}

// The libraries the DLL links, on each path it can take, forced in turn:
// the sessions (the sweeps do not depend on the path).
class SameBitsOnEachPath : public OnEachPath {};

TEST_P(SameBitsOnEachPath, LinkedCodeRecordsWhatTheLinuxModuleRecorded) {
    const std::vector<RenderRecord> linux = linuxRecords();
    TestHost host(&linkedMain);
    expectSameBits(linux, renderAllRecords(host));
}

QZ_ON_EACH_PATH(SameBitsOnEachPath);
