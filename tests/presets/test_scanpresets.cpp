// Scanning a folder into the bank: what counts as a preset, the order,
// the limit of 510, and what an unusable folder path yields.
#include <gtest/gtest.h>
#include <unistd.h>

#include "presetsupport.h"

using ScanPresets = TempHome;

// Scanned presets start at record 2 and the result is one past the last, so the single accepted
// file gives 3.
TEST_F(ScanPresets, SkipsEverythingButPresetFiles) {
    const std::string folder = makeFolder("p");
    writePreset(folder + "Good.prg", makeRecord("Good", 0.2f));
    // These files hold well-formed records, so only their names can rule them out: letter case,
    // extra suffix, missing extension or leading dot.
    for (const char* name : {"Soft.PRG", "Soft.prg.bak", "Soft", ".prg", ".Hidden.prg"})
        writePreset(folder + name, makeRecord(name, 0.3f));
    // The sizes lie one byte either side of 72, so a check that is off by one would raise the
    // count.
    std::vector<unsigned char> bytes(71, 0);
    writeBytes(folder + "Short.prg", bytes);
    bytes.resize(73, 0);
    writeBytes(folder + "Long.prg", bytes);
    // Neither a folder with the preset suffix nor the preset inside it may count, so the scan must
    // not descend.
    fs::create_directory(folder + "Sub.prg");
    writePreset(folder + "Sub.prg/Inner.prg", makeRecord("Inner", 0.4f));

    PresetVST vst;
    EXPECT_EQ(vst.scanPresets(folder.c_str()), 3);
    EXPECT_STREQ(vst.record(2).name, "Good");
    // The same folder named without its trailing separator.
    EXPECT_EQ(vst.scanPresets(folder.substr(0, folder.size() - 1).c_str()), 3);
}

TEST_F(ScanPresets, BadFilesUseNoRecordAndOrderIsTheListings) {
    const std::string folder = makeFolder("p");
    for (int i = 0; i < 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "P%02d.prg", i);
        if (i % 2 == 0)
            writePreset(folder + name, makeRecord(name, 0.05f * i));
        else
            writeBytes(folder + name, std::vector<unsigned char>(70, 0x41));
    }
    // The expected order is the listing's, not that of creation. For P04.prg, substr(1, 2) gives
    // 04, which is even and stays.
    std::vector<std::string> good;
    for (const std::string& name : listedNames(folder))
        if (std::stoi(name.substr(1, 2)) % 2 == 0) good.push_back(name);

    PresetVST vst;
    // Record 8 is the first after the six presets at 2 to 7. Marking it beforehand shows whether a
    // rejected file took a record.
    ProgramRecord& untouched = vst.record(2 + 6);
    std::strcpy(untouched.name, "beyond");
    ASSERT_EQ(vst.scanPresets(folder.c_str()), 2 + 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(vst.record(2 + i).name, good[i]) << i;
    EXPECT_STREQ(vst.record(2 + 6).name, "beyond");
    EXPECT_EQ(vst.getCurrentPreset(), 1);
}

// Made in an order that is neither sorted nor reversed, so neither a hash
// nor a newest-first listing can pass for sorted.
TEST_F(ScanPresets, BankFollowsTheNamesWithoutRegardToCase) {
    const std::string folder = makeFolder("p");
    for (const char* name : {"charlie", "ECHO", "a_b", "Bravo", "aB", "Delta", "alpha"})
        writePreset(folder + name + ".prg", makeRecord(name, 0.1f));
    PresetVST vst;
    ASSERT_EQ(vst.scanPresets(folder.c_str()), 2 + 7);
    // As capitals, the way Windows compares: "AB" < "ALPHA" < "A_B".
    const char* const expected[] = {"aB", "alpha", "a_b", "Bravo", "charlie", "Delta", "ECHO"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(vst.record(2 + i).name, expected[i]) << i;
}

TEST_F(ScanPresets, InvalidOnlyYieldsZeroAndOnePresetYieldsThree) {
    const std::string folder = makeFolder("p");
    writeBytes(folder + "Bad.prg", std::vector<unsigned char>(10, 0));
    PresetVST vst;
    // Nothing taken gives 0, not 2. Reusing one object also shows that no count carries over
    // between scans.
    EXPECT_EQ(vst.scanPresets(folder.c_str()), 0);
    writePreset(folder + "One.prg", makeRecord("One", 0.5f));
    EXPECT_EQ(vst.scanPresets(folder.c_str()), 3);
    EXPECT_EQ(vst.scanPresets(makeFolder("empty").c_str()), 0);
    EXPECT_EQ(vst.scanPresets((home + "/missing/").c_str()), 0);
}

TEST_F(ScanPresets, MoreThan510FilesFillTheBank) {
    const std::string folder = makeFolder("p");
    // One file too many: records 2 to 511 take order[0] to order[509], the result is 2 + 510 =
    // 512, and order[510] is left out.
    for (int i = 0; i < 511; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "N%03d.prg", i);
        writePreset(folder + name, makeRecord(name, 0.0f));
    }
    const std::vector<std::string> order = listedNames(folder);
    ASSERT_EQ(order.size(), 511u);

    PresetVST vst;
    ASSERT_EQ(vst.scanPresets(folder.c_str()), 512);
    for (int i = 0; i < 510; ++i) ASSERT_EQ(vst.record(2 + i).name, order[i]) << i;
}

TEST_F(ScanPresets, NoFolderPathScansNothingNotEvenTheCurrentFolder) {
    const std::string folder = makeFolder("p");
    // A valid preset in the working directory would make the result 3 if an empty path were taken
    // as relative.
    writePreset(folder + "Here.prg", makeRecord("Here", 0.5f));
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    PresetVST vst;
    // Results are stored now and checked after the second chdir, because the working directory
    // belongs to the whole process.
    const VstInt32 fromEmpty = vst.scanPresets("");
    const VstInt32 fromNull = vst.scanPresets(nullptr);
    // The member a never-made lookup leaves empty.
    const VstInt32 fromMember = vst.scanPresets(vst.getPresetFolder());
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(fromEmpty, 0);
    EXPECT_EQ(fromNull, 0);
    EXPECT_EQ(fromMember, 0);
}

TEST_F(ScanPresets, EntriesWhosePathWouldNotFitAreSkipped) {
    const std::string folder = makeFolder(std::string(150, 'd'));
    // With a folder path of 200 characters, 51 letters plus .prg make 255, and tooLong makes 256.
    // The subtraction is unsigned, so the folder path may have at most 251.
    const std::string fits = std::string(255 - folder.size() - 4, 'f') + ".prg";
    const std::string tooLong = std::string(256 - folder.size() - 4, 'g') + ".prg";
    writePreset(folder + fits, makeRecord("Fits", 0.5f));
    writePreset(folder + tooLong, makeRecord("TooLong", 0.5f));
    PresetVST vst;
    EXPECT_EQ(vst.scanPresets(folder.c_str()), 3);
    EXPECT_STREQ(vst.record(2).name, "Fits");
}

TEST_F(ScanPresets, LoadPresetTakesOnlyBankIndices) {
    const std::string path = makeFolder("p") + "One.prg";
    writePreset(path, makeRecord("One", 0.5f));
    PresetVST vst;
    // 511 is the last record, so -1 and 512 are the nearest indices outside the bank.
    for (VstInt32 index : {-1, 512, 100000}) EXPECT_FALSE(vst.loadPreset(index, path.c_str()));
    EXPECT_FALSE(vst.loadPreset(2, nullptr));
    EXPECT_TRUE(vst.loadPreset(511, path.c_str()));
    EXPECT_STREQ(vst.record(511).name, "One");
}

TEST_F(ScanPresets, ValuesFromAFileGoThroughTheParameterRange) {
    const std::string folder = makeFolder("p");
    ProgramRecord r = makeRecord("Wild", 0.0f);
    // Finite values are expected to be clamped, 7 to 1 and -3 to 0, while NaN and infinity must
    // leave the parameter unchanged.
    r.values[2] = 7.0f;
    r.values[3] = -3.0f;
    r.values[4] = fromBits(0x7fc00000u);  // NaN
    r.values[6] = fromBits(0x7f800000u);  // +Inf
    writePreset(folder + "Wild.prg", r);

    PresetVST vst;
    const float frequencyBefore = vst.getParameter(kParamFrequency);
    const float levelBefore = vst.getParameter(kParamMasterLevel);
    vst.setPresetCount(vst.scanPresets(folder.c_str()));
    ASSERT_EQ(vst.getPresetCount(), 3);
    vst.selectPreset(2);
    EXPECT_EQ(vst.getParameter(kParamThreshold), 1.0f);
    EXPECT_EQ(vst.getParameter(kParamRange), 0.0f);
    EXPECT_EQ(vst.getParameter(kParamFrequency), frequencyBefore);
    EXPECT_EQ(vst.getParameter(kParamMasterLevel), levelBefore);
    for (VstInt32 i = 0; i < kNumParameters; ++i) {
        const float v = vst.getParameter(i);
        // Both comparisons are false for NaN, so this also catches one that got through.
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
    }
}
