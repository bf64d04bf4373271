// Entries named like presets that are not regular files: a FIFO, a device,
// a folder. They are refused at once and never hold up a scan; a regression
// fails here within seconds instead of hanging the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include "presetsupport.h"
#include "support/fifo.h"

using PresetSpecialFiles = TempHome;

TEST_F(PresetSpecialFiles, ScanSkipsFifosDevicesAndFoldersWithoutBlocking) {
    const std::string folder = makeFolder("p");
    writePreset(folder + "Good.prg", makeRecord("Good", 0.2f));
    qztest::Fifo fifo(folder + "Fifo.prg");
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(symlink(fifo.path().c_str(), (folder + "ToFifo.prg").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "Zero.prg").c_str()), 0);
    fs::create_directory(folder + "Folder.prg");
    // A link to a regular preset is a preset.
    writePreset(home + "/Elsewhere.prg", makeRecord("Linked", 0.3f));
    ASSERT_EQ(symlink((home + "/Elsewhere.prg").c_str(), (folder + "Link.prg").c_str()), 0);

    PresetVST vst;
    VstInt32 count = -1;
    ASSERT_TRUE(qztest::returnsWithin(
        10, [&] { count = vst.scanPresets(folder.c_str()); }, [&] { fifo.release(); }))
        << "the scan blocked on a special file";
    EXPECT_EQ(count, 4);
    std::vector<std::string> names = {vst.record(2).name, vst.record(3).name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Good", "Linked"}));
}

TEST_F(PresetSpecialFiles, LoadRefusesEachAndLeavesTheRecord) {
    const std::string folder = makeFolder("p");
    qztest::Fifo fifo(folder + "Fifo.prg");
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(symlink("/dev/zero", (folder + "Zero.prg").c_str()), 0);
    fs::create_directory(folder + "Folder.prg");

    PresetVST vst;
    std::strcpy(vst.record(2).name, "kept");
    for (const char* name : {"Fifo.prg", "Zero.prg", "Folder.prg"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + name;
        bool loaded = true;
        ASSERT_TRUE(qztest::returnsWithin(
            10, [&] { loaded = vst.loadPreset(2, path.c_str()); }, [&] { fifo.release(); }))
            << "the load blocked";
        EXPECT_FALSE(loaded);
        EXPECT_STREQ(vst.record(2).name, "kept");
    }
}
