// A write that stops part-way (a full disk, a quota) must not cost the
// preset already on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "presetsupport.h"

using PresetWriteFailure = TempHome;

TEST_F(PresetWriteFailure, ShortWriteKeepsTheOldFile) {
    const std::string folder = makeFolder("p");
    const std::string path = folder + "Vox.prg";
    ASSERT_TRUE(writePresetFile(path.c_str(), makeRecord("Old", 0.1f)));
    const std::vector<unsigned char> old = readBytes(path);

    // Files may grow to 40 bytes only: the write is cut short with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writePresetFile(path.c_str(), makeRecord("New", 0.9f));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(listedNames(folder), std::vector<std::string>{"Vox.prg"});
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1)
        << "a temporary file was left behind";
}
