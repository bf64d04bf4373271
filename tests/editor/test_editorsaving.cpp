// Saving from the editor's save menu: the name dialog's rules, the current
// preset's name, the rebuilt menu, and the errors the user is told of.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "editorfixture.h"

namespace editortest {
namespace {

// Drives the save menu like a user. The menu answer is set before the click because the menu, and
// any name dialog after it, run inside that click. A test that expects the dialog therefore has to
// queue the typed name before calling saveNew() or saveCurrent().
class EditorSaving : public EditorTest {
protected:
    void choose(const char* entry) {
        window.answerPopup(std::string(entry));
        window.click(200, 14);
    }
    void saveNew() { choose("Save New Preset As..."); }
    void saveCurrent() { choose("Save Current Preset"); }

    // A file that does not exist gives an empty vector, so comparing the size with 72 also checks
    // that the file was written.
    std::vector<unsigned char> fileBytes(const std::string& fileName) const {
        std::ifstream in(presetFolder + fileName, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    std::string programName() const {
        char name[kProgramNameSize];
        vst->getFullProgramName(name);
        return name;
    }
};

TEST_F(EditorSaving, SaveNewPresetWritesTheFileListsItAndShowsItsName) {
    vst->setParameter(kParamThreshold, 0.5f);
    ASSERT_TRUE(open());
    // The dot separates two rules: the file keeps the whole text as "Vox 1.2.prg", while the
    // stored name, the program name and the menu entry stop before the dot at "Vox 1".
    desktop.typeName("Vox 1.2");
    saveNew();

    EXPECT_EQ(desktop.dialogs, 1);
    EXPECT_TRUE(desktop.boxes.empty());
    const std::vector<unsigned char> bytes = fileBytes("Vox 1.2.prg");
    // Must stop the test when the size is wrong, as the decoder gets only a pointer and cannot
    // know how many bytes there are.
    ASSERT_EQ(bytes.size(), 72u);
    ProgramRecord saved;
    decodePresetFile(bytes.data(), saved);
    EXPECT_STREQ(saved.name, "Vox 1");
    EXPECT_EQ(saved.values[kParamThreshold], 0.5f);
    EXPECT_EQ(programName(), "Vox 1");
    EXPECT_EQ(programNameShown(), "Vox 1");
    EXPECT_EQ(callsOf(audioMasterUpdateDisplay).size(), 1u);
    // One file plus the two places before it, counted right after the save without reopening the
    // editor.
    EXPECT_EQ(vst->getPresetCount(), 3);
    EXPECT_EQ(presetMenuEntries(), (std::vector<std::string>{"Factory Setting", "-", "Vox 1"}));
}

TEST_F(EditorSaving, SaveCurrentPresetAsksOnlyWhileTheNameIsUntitled) {
    writePreset("soft-file.prg", "Soft", 0.25f);
    ASSERT_TRUE(open());

    desktop.typeName("Mine");
    saveCurrent();  // the factory program's record is still "Untitled"
    EXPECT_EQ(desktop.dialogs, 1);
    EXPECT_EQ(fileBytes("Mine.prg").size(), 72u);

    vst->setParameter(kParamRange, 1.0f);
    saveCurrent();  // now named: saved again at once
    // The count is still 1: the first save gave the program a name, so this one overwrites
    // Mine.prg without asking.
    EXPECT_EQ(desktop.dialogs, 1);
    ProgramRecord saved;
    decodePresetFile(fileBytes("Mine.prg").data(), saved);
    EXPECT_EQ(saved.values[kParamRange], 1.0f);

    std::vector<std::string> entries = presetMenuEntries();
    // Searched by text because the folder decides the order. The distance from the start is the
    // menu position, which is the number the pop-up answer expects.
    auto soft = std::find(entries.begin(), entries.end(), "Soft");
    ASSERT_NE(soft, entries.end());
    window.answerPopup(static_cast<std::int32_t>(soft - entries.begin()));
    window.click(300, 14);
    ASSERT_EQ(programName(), "Soft");
    saveCurrent();
    EXPECT_EQ(desktop.dialogs, 1);
    // The file is named after the preset's stored name, not after the file it was loaded from, so
    // Soft.prg appears beside soft-file.prg.
    ASSERT_EQ(fileBytes("Soft.prg").size(), 72u);
    EXPECT_EQ(fileBytes("Soft.prg")[0], 0x33) << "the applied preset carries the identifier";
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorSaving, EmptyOrCancelledNamesSaveNothing) {
    ASSERT_TRUE(open());
    desktop.typeName("First");
    saveNew();
    ASSERT_EQ(presetFiles(), std::vector<std::string>{"First.prg"});

    const struct {
        const char* what;
        bool answered;
        int command;
        const char* typed;
    } cases[] = {
        // Right after a named save, so no earlier name may come back.
        {"a dialog that could not be shown", false, 0, ""},
        {"OK on an empty field", true, kDialogOk, ""},
        {"Cancel", true, kDialogCancel, "Typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Queuing no answer is how the first case stands for a dialog that never appeared. The
        // Cancel case carries text on purpose, to show that it is ignored.
        if (c.answered) desktop.answers.push_back({c.command, c.typed});
        // Cleared for each case because the save of "First" has already sent a display update.
        RecordingHost::calls().clear();
        saveNew();
        EXPECT_EQ(presetFiles(), std::vector<std::string>{"First.prg"});
        EXPECT_TRUE(callsOf(audioMasterUpdateDisplay).empty());
        EXPECT_EQ(programName(), "First");
    }
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(EditorSaving, TypedNamesKeepTheirFirst31CharactersAndStayInTheFolder) {
    ASSERT_TRUE(open());
    const std::string typed = "A forty character preset name 0123456789";
    ASSERT_EQ(typed.size(), 40u);
    desktop.typeName(typed);
    saveNew();
    // The cut comes right after the first digit, leaving "A forty character preset name 0". Entry,
    // program name and file name all have to use the same 31 characters.
    EXPECT_EQ(editor()->getEnteredName(), typed.substr(0, 31));
    EXPECT_EQ(programName(), typed.substr(0, 31));
    EXPECT_EQ(presetFiles(), std::vector<std::string>{typed.substr(0, 31) + ".prg"});

    desktop.typeName("up/../out");
    saveNew();
    // Each slash becomes an underscore and the dots stay, so the text is one plain file name and
    // cannot lead to the folder above.
    EXPECT_EQ(fileBytes("up_.._out.prg").size(), 72u);
    EXPECT_FALSE(fs::exists(presetFolder + "../out.prg"));
}

TEST_F(EditorSaving, AFolderThatCannotBeMadeShowsTheSavingErrorBox) {
    // A file where the maker's folder belongs.
    std::ofstream(home + "/Documents/Varekworks") << "in the way";
    // The temporary stream above closes at the end of its own statement, so the blocking file is
    // on disk before opening looks for the folder.
    ASSERT_TRUE(open());
    const std::vector<std::string> entriesBefore = presetMenuEntries();
    desktop.typeName("Lost");
    RecordingHost::calls().clear();
    saveNew();

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].caption, "SAVING ERROR!");
    EXPECT_EQ(desktop.boxes[0].text,
              "The Presets Directory does not exist.\n\nPlease ensure the installation succeeded "
              "successfully, reinstall if necessary.");
    EXPECT_TRUE(callsOf(audioMasterUpdateDisplay).empty());
    // The folder is checked before the name is taken, so this failure leaves program and menu as
    // they were. A failure while writing the file comes later and leaves the new name in place.
    EXPECT_EQ(programName(), "Factory Setting");
    EXPECT_EQ(presetMenuEntries(), entriesBefore);
}

TEST_F(EditorSaving, APresetThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(open());
    fs::create_directories(presetFolder + "Vox.prg");  // a folder where the file would go
    desktop.typeName("Vox");
    saveNew();

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].caption, "SAVING ERROR!");
    EXPECT_EQ(desktop.boxes[0].text, kPresetNotWrittenText);
    EXPECT_TRUE(fs::is_directory(presetFolder + "Vox.prg"));
    // A folder is not listed as a preset even though its name ends in .prg.
    EXPECT_EQ(presetMenuEntries(), (std::vector<std::string>{"Factory Setting", "-"}));
    // The program has taken the name all the same, as a save does before writing.
    EXPECT_EQ(programNameShown(), "Vox");
}

}  // namespace
}  // namespace editortest
