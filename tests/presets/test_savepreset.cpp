// The preset folder and saving the current program into it.
#include <gtest/gtest.h>

#include "presetbanktarget.h"
#include "presets/presetfolder.h"
#include "presetsupport.h"

namespace {
// The product name is the last of the three folder levels under the documents folder.
const char kProduct[] = "QZ DeEsser KR4T-3";

// Reads the values through the instance's parameters, not from a bank record, so tests can tell
// what is playing from what was stored.
std::vector<float> liveValues(PresetVST& vst) {
    std::vector<float> v;
    for (VstInt32 i = 0; i < kNumParameters; ++i) v.push_back(vst.getParameter(i));
    return v;
}

// The name of the running program. The saving tests compare it and the current preset's name with
// the same text, since a save has to change both.
std::string programName(PresetVST& vst) {
    char name[64];
    vst.getProgramName(name);
    return name;
}

std::string currentPresetName(PresetVST& vst) {
    char name[64];
    vst.getCurrentPresetName(name);
    return name;
}
}  // namespace

// Every test of this fixture starts with the preset folder already made inside a temporary home.
class SavePreset : public TempHome {
protected:
    // The base goes first, so that the lookup finds the temporary home. A failed assertion here
    // keeps the test body from running with an empty folder.
    void SetUp() override {
        TempHome::SetUp();
        ASSERT_TRUE(findPresetFolder(kProduct, folder));
    }
    // What the editor does: the folder, then the typed name, then the save.
    std::string save(PresetVST& vst, const char* typed) {
        // Both calls below edit the path in place, so the buffer needs the full kPresetPathSize
        // and not just the length of the text.
        char path[kPresetPathSize];
        std::strcpy(path, folder);
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns a string.
        EXPECT_TRUE(appendPresetName(path, typed));
        vst.savePreset(path);
        // Returns the path as savePreset left it, with ".prg" added and leading dots and spaces of
        // the name dropped, which is the file really written.
        return path;
    }
    char folder[kPresetPathSize] = {};
};

using PresetFolder = TempHome;

TEST_F(PresetFolder, OneLookupMakesAllThreeLevels) {
    ASSERT_FALSE(fs::exists(documents + "/Varekworks"));
    char folder[kPresetPathSize];
    ASSERT_TRUE(findPresetFolder(kProduct, folder));
    // The folder ends in a slash, so a name can be appended to it directly.
    const std::string expected = documents + "/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3/";
    EXPECT_EQ(std::string(folder), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // A second lookup meets folders that already exist and must give the same answer instead of
    // failing.
    char again[kPresetPathSize];
    ASSERT_TRUE(findPresetFolder(kProduct, again));
    EXPECT_STREQ(again, folder);
}

TEST_F(PresetFolder, MissingDocumentsFolderIsMadeButNotItsParents) {
    fs::remove_all(documents);
    char folder[kPresetPathSize];
    ASSERT_TRUE(findPresetFolder(kProduct, folder));
    EXPECT_EQ(std::string(folder), documents + "/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3/");
    EXPECT_TRUE(fs::is_directory(folder));

    // A home that is not there is not made up.
    setenv("HOME", (home + "/gone").c_str(), 1);
    EXPECT_FALSE(findPresetFolder(kProduct, folder));
    EXPECT_FALSE(fs::exists(home + "/gone"));
}

TEST_F(PresetFolder, FailedLookupMakesNothingAndLeavesNothingToScan) {
    // A file where the maker's folder belongs.
    writeBytes(documents + "/Varekworks", "");
    // Old text in the buffer shows that a failed lookup clears it rather than leaving a folder
    // that looks valid.
    char folder[kPresetPathSize] = "previous";
    EXPECT_FALSE(findPresetFolder(kProduct, folder));
    EXPECT_STREQ(folder, "");
    // With the blocking file gone, the next failure can only come from the length.
    fs::remove(documents + "/Varekworks");

    // A documents folder so deep that the preset folder would not fit.
    const std::string deep = home + "/" + std::string(200, 'd');
    fs::create_directories(deep);
    // Checks the premise: the full path has to exceed 255 characters or the case below would test
    // nothing.
    ASSERT_GT((deep + "/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3/").size(), 255u);
    fs::create_directories(home + "/.config");
    std::FILE* dirs = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(dirs, nullptr);
    // The user-dirs.dirs file names the documents folder, which is how the lookup is pointed at
    // the deep one.
    std::fprintf(dirs, "XDG_DOCUMENTS_DIR=\"%s\"\n", deep.c_str());
    std::fclose(dirs);
    std::strcpy(folder, "previous");
    EXPECT_FALSE(findPresetFolder(kProduct, folder));
    EXPECT_STREQ(folder, "");
    // The length is refused before the first level is created, so no half-made tree stays behind.
    EXPECT_FALSE(fs::exists(deep + "/Varekworks"));
    // Removing the setting brings back the ordinary documents folder for the last case.
    fs::remove(home + "/.config/user-dirs.dirs");

    // A lookup that worked, presets in it, then the documents folder is gone:
    // the instance's folder must not keep pointing at the old presets.
    PresetVST vst;
    // The lookup writes straight into the instance's own folder buffer, the same one the scans
    // below read.
    ASSERT_TRUE(findPresetFolder(kProduct, vst.getPresetFolder()));
    writePreset(std::string(vst.getPresetFolder()) + "Old.prg", makeRecord("Old", 0.5f));
    // The count is 3 because it includes the two reserved records besides the one preset found.
    ASSERT_EQ(vst.scanPresets(vst.getPresetFolder()), 3);
    setenv("HOME", (home + "/missing").c_str(), 1);
    EXPECT_FALSE(findPresetFolder(kProduct, vst.getPresetFolder()));
    EXPECT_EQ(vst.scanPresets(vst.getPresetFolder()), 0);
}

TEST_F(SavePreset, NameUpToTheFirstDotNamesTheProgram) {
    PresetVST vst;
    const std::string path = save(vst, "Vox 1.2");
    EXPECT_EQ(path, std::string(folder) + "Vox 1.2.prg");  // the caller's buffer
    EXPECT_FALSE(vst.lastSaveFailed());
    EXPECT_EQ(readBytes(path).size(), 72u);
    EXPECT_EQ(programName(vst), "Vox 1");
    EXPECT_EQ(currentPresetName(vst), "Vox 1");
    // scanPresets returns the count but the instance is told of it separately, so both calls are
    // needed before the presets can be listed or selected.
    vst.setPresetCount(vst.scanPresets(folder));
    EXPECT_EQ(vst.getPresetCount(), 3);
    char name[64];
    // Index 2 is the first scanned preset. Its listed name is the one stored inside the file, "Vox
    // 1", not the file name "Vox 1.2".
    ASSERT_TRUE(vst.getPresetName(0, 2, name));
    EXPECT_STREQ(name, "Vox 1");
}

TEST_F(SavePreset, FromTheFactoryProgramWritesIdentifierZeroAndTheLiveValues) {
    PresetVST vst;
    vst.setParameter(kParamThreshold, 0.3f);
    vst.setParameter(kParamFrequency, 0.8f);
    // The expected values are read back from the instance after the changes, because the save must
    // match what it reports, to the bit.
    const std::vector<float> live = liveValues(vst);
    const std::string path = save(vst, "Mine");
    const std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 72u);
    // No preset has been selected, so nothing has stamped record 1 and its identifier is still
    // zero.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_STREQ(vst.record(1).name, "Mine");
    for (int i = 0; i < kNumParameters; ++i) {
        EXPECT_EQ(bitsOf(vst.record(1).values[i]), bitsOf(live[i])) << i;
        std::uint32_t fileBits = 0;
        // Rebuilds the value with the first byte highest: bytes 3f 00 00 00 give 0x3f000000, which
        // is 0.5. Value 1 starts at byte 40.
        for (int b = 0; b < 4; ++b) fileBits = (fileBits << 8) | bytes[36 + 4 * i + b];
        EXPECT_EQ(fileBits, bitsOf(live[i])) << "value " << i << " big-endian";
    }
    // A second instance loads the same values bit for bit.
    PresetVST other;
    ASSERT_TRUE(other.loadPreset(2, path.c_str()));
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(bitsOf(other.record(2).values[i]), bitsOf(live[i])) << i;
}

TEST_F(SavePreset, AfterSelectingAPresetWritesTheUniqueIdentifier) {
    ProgramRecord stored = makeRecord("Stored", 0.4f);
    writePreset(std::string(folder) + "Stored.prg", stored);
    PresetVST vst;
    vst.setPresetCount(vst.scanPresets(folder));
    // Selecting stamps the identifier into record 2. The save then writes that record, which is
    // how the identifier reaches the file that was stored with zero.
    vst.selectPreset(2);
    const std::string path = save(vst, "Stored");
    const std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 72u);
    const std::vector<unsigned char> id = {'3', 'v', 'R', 'K'};
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4), id);
    // The name starts at byte 4 and has its terminator inside the field, so it can be read as a C
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4), "Stored");
}

TEST_F(SavePreset, TypedNamesNeverLeaveThePresetFolder) {
    struct Case {
        const char* typed;
        const char* file;
        const char* program;
    } cases[] = {
        {"../../x", "_.._x.prg", ""},
        {"a/b:c", "a_b_c.prg", "a_b_c"},
        {"..\\..\\y", "_.._y.prg", ""},
        {"", ".prg", ""},
    };
    // Two steps shape the file name. For "../../x", appendPresetName gives ".._.._x", then
    // savePreset drops the leading dots and writes "_.._x.prg". The program name is cut at the
    // first dot of ".._.._x" and so comes out empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new instance for each case, so a name left by the case before can't satisfy the
        // checks.
        PresetVST vst;
        save(vst, c.typed);
        EXPECT_FALSE(vst.lastSaveFailed());
        EXPECT_EQ(readBytes(std::string(folder) + c.file).size(), 72u);
        EXPECT_EQ(programName(vst), c.program);
        EXPECT_EQ(currentPresetName(vst), c.program);
    }
    // Nothing landed beside or above the preset folder.
    EXPECT_FALSE(fs::exists(documents + "/Varekworks/x.prg"));
    // The one entry allowed here is the "Plug-In Settings" folder.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(documents + "/Varekworks"), fs::directory_iterator{}),
        1);
    // Only the empty name gives a file that a scan passes over.
    PresetVST vst;
    // Two reserved records plus three of the four files saved above. The file named just ".prg" is
    // not counted.
    EXPECT_EQ(vst.scanPresets(folder), 5);

    // A path composed without the helper still gets a safe file name.
    PresetVST raw;
    char path[kPresetPathSize];
    std::strcpy(path, (std::string(folder) + "what?").c_str());
    raw.savePreset(path);
    // savePreset cleans the file name itself and writes the result back into the caller's buffer,
    // so the question mark is already an underscore in both the path and the program name.
    EXPECT_EQ(std::string(path), std::string(folder) + "what_.prg");
    EXPECT_EQ(programName(raw), "what_");
}

// The file of a name typed with leading dots or spaces is never hidden from
// the menu; the program keeps the name as typed (up to its first '.').
TEST_F(SavePreset, LeadingDotsAndSpacesNeverHideTheFile) {
    struct Case {
        const char* typed;
        const char* file;
        const char* program;
    } cases[] = {
        {".hidden", "hidden.prg", ""},
        {"  Lead", "Lead.prg", "  Lead"},
        {" . .Vox 1.2", "Vox 1.2.prg", " "},
        {"..", ".prg", ""},
    };
    // Only the leading run of dots and spaces is dropped from the file name. " . .Vox 1.2" is
    // saved as "Vox 1.2.prg", keeping its inner dot, while the program name stops at the very
    // first dot and is a single space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PresetVST vst;
        const std::string path = save(vst, c.typed);
        EXPECT_FALSE(vst.lastSaveFailed());
        EXPECT_EQ(path, std::string(folder) + c.file);
        EXPECT_EQ(readBytes(path).size(), 72u);
        EXPECT_EQ(programName(vst), c.program);
        EXPECT_EQ(currentPresetName(vst), c.program);
    }
    // Each but the name of dots alone is listed.
    PresetVST vst;
    // The two reserved records plus hidden, Lead and Vox 1.2.
    EXPECT_EQ(vst.scanPresets(folder), 2 + 3);
}

TEST_F(SavePreset, PathThatWouldNotFitWritesNothingAndIsReported) {
    PresetVST vst;
    char path[kPresetPathSize];
    // Characters left after the folder, to be shared by the name and ".prg".
    const std::size_t room = 255 - std::strlen(folder);
    // 251 characters: with ".prg" exactly 255.
    std::snprintf(path, sizeof(path), "%s%s", folder, std::string(room - 4, 'a').c_str());
    vst.savePreset(path);
    EXPECT_FALSE(vst.lastSaveFailed());
    // The extension was added in place and the path now fills the buffer up to its terminator.
    EXPECT_EQ(std::strlen(path), 255u);

    // One character more than before would make 256 with the extension, so the save must refuse
    // it.
    std::snprintf(path, sizeof(path), "%s%s", folder, std::string(room - 3, 'b').c_str());
    const std::string before = path;
    vst.savePreset(path);
    EXPECT_TRUE(vst.lastSaveFailed());
    // A refused path goes back to the caller without a partly added extension.
    EXPECT_EQ(std::string(path), before);
    EXPECT_EQ(listedNames(folder).size(), 1u);
}

TEST_F(SavePreset, FailedSaveKeepsTheOldPresetAndIsReported) {
    PresetVST vst;
    vst.setParameter(kParamThreshold, 0.25f);
    const std::string path = save(vst, "Vox");
    ASSERT_FALSE(vst.lastSaveFailed());
    const std::vector<unsigned char> old = readBytes(path);
    // A successful save copies the live values into the current record. They are kept here to show
    // that a failed one does not.
    const std::vector<float> savedValues(vst.record(1).values, vst.record(1).values + 9);

    // The preset folder went away since it was looked up.
    const std::string moved = std::string(folder, std::strlen(folder) - 1) + " moved";
    fs::rename(folder, moved);
    // The live value now differs from the saved one, so a record or file that was changed by
    // mistake would show.
    vst.setParameter(kParamThreshold, 0.75f);
    save(vst, "Vox");
    EXPECT_TRUE(vst.lastSaveFailed());
    EXPECT_FALSE(fs::exists(path));
    // Moving the folder back makes the old file reachable again for the comparison.
    fs::rename(moved, folder);
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(std::vector<float>(vst.record(1).values, vst.record(1).values + 9), savedValues);

    save(vst, "Vox");
    EXPECT_FALSE(vst.lastSaveFailed());
    // The same save works once the folder is back, and the changed threshold makes the bytes
    // differ.
    EXPECT_NE(readBytes(path), old);
    EXPECT_EQ(listedNames(folder), std::vector<std::string>{"Vox.prg"});
    // This count includes entries starting with '.', which listedNames leaves out, so a hidden
    // temporary would be caught here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1)
        << "a temporary file was left behind";
}

// The bank saves whatever its target reports live, not the record's own
// values, and renames the program through it; a save that writes nothing
// says so and keeps the new name.
TEST_F(SavePreset, BankWritesTheTargetsLiveValuesAndNamesTheProgram) {
    RecordingTarget target;
    CPresetBank bank(target, kTestIdentifier);
    // Multiples of 0.125 are exact in binary, so the comparisons below need no tolerance.
    for (int i = 0; i < kNumProgramValues; ++i) target.live[i] = 0.125f * i;
    // The live value at this index is 0.25. If the bank saved the record's own value, 0.9 would
    // appear in the file.
    bank.record(1).values[2] = 0.9f;

    char path[kPresetPathSize];
    std::strcpy(path, folder);
    // The leading space separates the two names: the file loses it, the program keeps it.
    ASSERT_TRUE(appendPresetName(path, " Vox 1.2"));
    ASSERT_TRUE(bank.savePreset(path));
    EXPECT_EQ(std::string(path), std::string(folder) + "Vox 1.2.prg");
    ProgramRecord saved;
    const std::vector<unsigned char> image = readBytes(path);
    ASSERT_EQ(image.size(), 72u);
    decodePresetFile(image.data(), saved);
    EXPECT_EQ(std::vector<float>(saved.values, saved.values + 9),
              std::vector<float>(target.live, target.live + 9));
    // After the save the record holds the live values too, so the 0.9 set above is gone.
    EXPECT_EQ(std::vector<float>(bank.record(1).values, bank.record(1).values + 9),
              std::vector<float>(target.live, target.live + 9));
    // The program is renamed through the target exactly once for the save.
    EXPECT_EQ(target.renamed, std::vector<std::string>{" Vox 1"});
    char name[64];
    bank.getCurrentPresetName(name);
    EXPECT_STREQ(name, " Vox 1");
    // Saving changes no sound: the values came from the target and are not applied back to it.
    EXPECT_TRUE(target.applied.empty());

    // scanPresetFolder looks up the folder from the product name, scans it and sets the count
    // itself, so no setPresetCount is needed here.
    bank.scanPresetFolder(kProduct);
    EXPECT_EQ(bank.getPresetCount(), 3);
    EXPECT_EQ(std::string(bank.presetFolder()), folder);

    // snprintf cuts the text at 255 characters, which fills the buffer and leaves no room for
    // ".prg".
    std::snprintf(path, sizeof(path), "%s%s", folder, std::string(255, 'b').c_str());
    EXPECT_FALSE(bank.savePreset(path));
    // The second rename shows that the program takes the new name even when no file is written.
    EXPECT_EQ(target.renamed.size(), 2u);
    EXPECT_EQ(listedNames(folder).size(), 1u);
}
