// qz-editor-snapshot as a user runs it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/offscreen/png.h"
#include "support/temphome.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Returns the program's exit status, or -1 if it could not be started or ended by a signal. The
// argv pointers lead into the strings of `all`, so that vector must be complete before the first
// pointer is taken.
int runSnapshot(const std::vector<std::string>& args) {
    std::vector<std::string> all{QZ_EDITOR_SNAPSHOT};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class Snapshot : public qztest::TempHomeTest {
protected:
    void SetUp() override {
        qztest::TempHomeTest::SetUp();
        // `home` comes from the base class, so its SetUp has to run first.
        out = home + "/editor.png";
    }

    std::string out;
};

TEST_F(Snapshot, WritesTheWindowWithTheGivenValues) {
    ASSERT_EQ(runSnapshot({out, "1=0"}), 0);
    qzgui::PixelBuffer off;
    ASSERT_TRUE(qzgui::readPng(out, off));
    EXPECT_EQ(off.width, 660);
    EXPECT_EQ(off.height, 289);
    EXPECT_TRUE(
        fs::is_directory(home + "/Documents/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3"));

    ASSERT_EQ(runSnapshot({out, "1=1"}), 0);
    qzgui::PixelBuffer on;
    ASSERT_TRUE(qzgui::readPng(out, on));
    const CRect bypass(554, 127, 615, 142);
    // An area with the same checksum as in a fresh buffer had nothing drawn in it, so there is no
    // lamp to compare.
    if (qzgui::checksum(off, bypass) == qzgui::checksum(qzgui::PixelBuffer(660, 289), bypass))
        GTEST_SKIP() << "built without the skin bitmaps";
    EXPECT_NE(qzgui::checksum(on, bypass), qzgui::checksum(off, bypass)) << "the Bypass lamp";
}

TEST_F(Snapshot, RefusesWhatIsNotASetting) {
    // Covers an unknown id, a value out of range, missing halves, trailing text and nan. Status 2
    // means bad arguments; the unwritable path below gives 1.
    for (const char* bad : {"9=0.5", "1=2", "x=1", "1=", "=1", "1=0.5x", "1=nan", "1"}) {
        EXPECT_EQ(runSnapshot({out, bad}), 2) << bad;
        EXPECT_FALSE(fs::exists(out)) << bad;
    }
    EXPECT_EQ(runSnapshot({}), 2);
    EXPECT_EQ(runSnapshot({home + "/missing-folder/editor.png"}), 1);
}

}  // namespace
