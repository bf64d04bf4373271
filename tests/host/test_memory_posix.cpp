// What each further instance costs a host that keeps many open: the skin's
// decoded bitmaps and the channels' constant tables belong to the module and
// are shared by all its instances, so an instance holds only its own state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "support/moduleloader.h"
#include "support/testhost.h"

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

long residentBytes() {
    long size = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace

TEST(Memory, AHundredFurtherInstancesCostAtMost64KBEach) {
    using MainProc = AEffect* (*)(audioMasterCallback);
    void* module = openModule(TestHost::modulePath().c_str());
    ASSERT_NE(module, nullptr);
    const auto entry = reinterpret_cast<MainProc>(moduleSymbol(module, "main"));
    ASSERT_NE(entry, nullptr);

    std::vector<float> left(512, 0.25f), right(512, -0.25f);
    std::vector<AEffect*> instances;
    auto openOne = [&] {
        AEffect* e = entry(&quietHost);
        if (!e) return false;
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        e->dispatcher(e, effSetBlockSize, 0, 512, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        float* io[2] = {left.data(), right.data()};
        e->processReplacing(e, io, io, 512);
        instances.push_back(e);
        return true;
    };
    // The first one builds what they all share.
    ASSERT_TRUE(openOne());
    const long before = residentBytes();
    ASSERT_GT(before, 0);
    constexpr int kFurther = 100;
    for (int i = 0; i < kFurther; ++i) ASSERT_TRUE(openOne());
    const long perInstance = (residentBytes() - before) / kFurther;
    std::printf("resident memory per further instance: %.1f KB\n", perInstance / 1024.0);
    RecordProperty("bytes_per_instance", static_cast<int>(perInstance));
    EXPECT_LE(perInstance, 64 * 1024);

    for (AEffect* e : instances) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    closeModule(module);
}
