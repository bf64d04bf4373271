// Saving never harms another file and never empties one: whatever stands at
// the name a save used to write first (a link to another preset, a FIFO), and
// whoever else saves the same preset at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "presetsupport.h"
#include "support/fifo.h"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t entriesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

}  // namespace

using SafeSave = TempHome;

TEST_F(SafeSave, WhatIsPlantedBesideThePresetIsNeverWrittenThrough) {
    const std::string folder = makeFolder("p");
    const std::string keep = folder + "Keep.prg", other = folder + "Other.prg";
    writePreset(keep, makeRecord("Keep", 0.1f));
    writePreset(other, makeRecord("Other", 0.2f));
    const std::vector<unsigned char> otherBytes = readBytes(other);

    // A link to another preset where the temporary used to be, and one
    // standing in for the preset itself.
    ASSERT_EQ(symlink(other.c_str(), (folder + ".Keep.prg").c_str()), 0);
    ASSERT_TRUE(writePresetFile(keep.c_str(), makeRecord("New", 0.3f)));
    ASSERT_EQ(symlink(other.c_str(), (folder + "Linked.prg").c_str()), 0);
    ASSERT_TRUE(writePresetFile((folder + "Linked.prg").c_str(), makeRecord("Own", 0.4f)));
    EXPECT_EQ(readBytes(other), otherBytes);
    struct stat info;
    ASSERT_EQ(lstat(keep.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(lstat((folder + "Linked.prg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced, not written through";
    ProgramRecord r;
    ASSERT_TRUE(readPresetFile(keep.c_str(), r));
    EXPECT_STREQ(r.name, "New");
    fs::remove(folder + ".Keep.prg");

    // A FIFO there: the save neither blocks nor fails, through the instance too.
    qztest::Fifo fifo(folder + ".Keep.prg");
    ASSERT_TRUE(fifo.made());
    PresetVST vst;
    char path[kPresetPathSize];
    std::snprintf(path, sizeof(path), "%sKeep", folder.c_str());
    ASSERT_TRUE(qztest::returnsWithin(
        10, [&] { vst.savePreset(path); }, [&] { fifo.release(); }))
        << "the save blocked on a FIFO";
    EXPECT_FALSE(vst.lastSaveFailed());
    ASSERT_TRUE(readPresetFile(keep.c_str(), r));
    EXPECT_STREQ(r.name, "Keep");
    EXPECT_EQ(readBytes(other), otherBytes);
    // Keep, Other, Linked and the FIFO: no temporary left behind.
    EXPECT_EQ(entriesIn(folder), 4u);
}

// Two processes save one preset over and over while this one reads it: every
// read finds a whole preset of one save or the other, and no save fails.
TEST_F(SafeSave, TwoProcessesSavingOneNameNeverShowAShortFile) {
    const std::string folder = makeFolder("p");
    const std::string keep = folder + "Keep.prg";
    writePreset(keep, makeRecord("Keep", 0.1f));
    constexpr auto kSaving = std::chrono::milliseconds(2500);

    pid_t savers[2] = {-1, -1};
    for (int s = 0; s < 2; ++s) {
        savers[s] = fork();
        ASSERT_GE(savers[s], 0);
        if (savers[s] == 0) {
            const ProgramRecord mine = makeRecord(s ? "Second" : "First", 0.5f * s);
            int failed = 0;
            for (const Clock::time_point end = Clock::now() + kSaving; Clock::now() < end;)
                failed += !writePresetFile(keep.c_str(), mine);
            _exit(failed ? 1 : 0);
        }
    }

    int reads = 0, short_ = 0, unreadable = 0;
    const Clock::time_point end = Clock::now() + kSaving;
    while (Clock::now() < end) {
        const int fd = open(keep.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            ++unreadable;
            continue;
        }
        struct stat info;
        unsigned char image[kPresetFileSize + 1];
        const bool whole = fstat(fd, &info) == 0 && info.st_size == kPresetFileSize &&
                           read(fd, image, sizeof(image)) == kPresetFileSize;
        close(fd);
        short_ += !whole;
        ++reads;
    }

    // Each saver stops by itself; one that does not is stopped and fails.
    int failedSavers = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    for (pid_t saver : savers) {
        int status = 0;
        while (waitpid(saver, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(saver, SIGKILL);
                waitpid(saver, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        failedSavers += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    EXPECT_GT(reads, 100);
    EXPECT_EQ(short_, 0) << "reads that found less than a whole preset, of " << reads;
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(failedSavers, 0) << "a save failed or a saver hung";
    ProgramRecord r;
    ASSERT_TRUE(readPresetFile(keep.c_str(), r));
    EXPECT_TRUE(std::string(r.name) == "First" || std::string(r.name) == "Second") << r.name;
    EXPECT_EQ(entriesIn(folder), 1u) << "a temporary file was left behind";
}
