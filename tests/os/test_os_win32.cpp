// The Win32 OS layer and the preset folder on it, against a documents
// folder the registry names for the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "plugin/varekvst.h"
#include "presets/presetfolder.h"
#include "support/personalfolder.h"

namespace {

// Answers the version query with 2400, which is VST 2.4, and every other opcode with 0.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Gives the names as the listing hands them over, "." and ".." included, with a backslash after
// each folder. Sorting makes the result independent of the order in which the file system lists.
// The result of listFolder is dropped, so a failed listing isn't told apart here.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    os::listFolder(folder.c_str(), [&](const char* name, bool isDirectory) {
        names.push_back(std::string(name) + (isDirectory ? "\\" : ""));
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces any earlier content and writes the bytes untranslated. The fatal assertion ends only
// this helper; the test that called it runs on.
void writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file that can't be opened reads as an empty string, so a comparison with the expected bytes
// fails rather than the helper.
std::string readFile(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, not a char, so that a byte of FF stays distinct from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return bytes;
}

class Win32Os : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without the redirected folder.
    void SetUp() override { ASSERT_TRUE(documents.ready()); }
    // gtest builds a new fixture for each test, so every test has a PersonalFolder object of its
    // own.
    PersonalFolder documents;
};

TEST_F(Win32Os, DocumentsFolderIsTheRegistryValue) {
    char folder[256] = "untouched";
    ASSERT_TRUE(os::documentsFolder(folder, sizeof(folder)));
    EXPECT_EQ(folder, documents.folder());
    // Too small a buffer: false, and the buffer stays as it was.
    char small[8] = "abc";
    EXPECT_FALSE(os::documentsFolder(small, sizeof(small)));
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(os::pathSeparator(), '\\');
}

TEST_F(Win32Os, ListCreateAndReplace) {
    const std::string base = documents.folder();
    EXPECT_TRUE(os::createFolder((base + "\\sub").c_str()));
    EXPECT_TRUE(os::createFolder((base + "\\sub").c_str())) << "an existing folder is fine";
    // Only the last level of a path is created; a missing parent is a failure.
    EXPECT_FALSE(os::createFolder((base + "\\missing\\deeper").c_str()));
    EXPECT_TRUE(os::folderExists((base + "\\sub").c_str()));
    EXPECT_FALSE(os::folderExists((base + "\\nothing").c_str()));
    writeFile(base + "\\a.prg", "old");
    writeFile(base + "\\.a.tmp", "new");
    // The sort is by byte: '.' is 2E, '\' is 5C and 'a' is 61, so "..\" comes before ".\" and both
    // before ".a.tmp".
    EXPECT_EQ(entries(base), (std::vector<std::string>{"..\\", ".\\", ".a.tmp", "a.prg", "sub\\"}));
    // The target exists: it is replaced in one step.
    EXPECT_TRUE(os::replaceFile((base + "\\.a.tmp").c_str(), (base + "\\a.prg").c_str()));
    EXPECT_EQ(readFile(base + "\\a.prg"), "new");
    EXPECT_EQ(entries(base), (std::vector<std::string>{"..\\", ".\\", "a.prg", "sub\\"}));
    EXPECT_FALSE(
        os::listFolder((base + "\\nothing").c_str(), [](const char*, bool) { return true; }));
}

// A save writes a new file of its own and moves it over the old one; a
// reader that has the old one open for a moment only holds the move up.
TEST_F(Win32Os, WriteFileReplacingWritesAFileOfItsOwnAndMovesItOver) {
    const std::string base = documents.folder() + "\\w";
    ASSERT_TRUE(os::createFolder(base.c_str()));
    writeFile(base + "\\a.prg", "old");
    // Opened before the save starts, so the target is in use when the move is first due. The share
    // flags let others read, write and delete the file meanwhile.
    HANDLE reader = CreateFileA((base + "\\a.prg").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread letGo([reader] {
        Sleep(20);
        CloseHandle(reader);
    });
    // Must not be a fatal assertion: returning before the join would destroy a joinable
    // std::thread, which ends the whole process.
    EXPECT_TRUE(os::writeFileReplacing((base + "\\a.prg").c_str(), "new!", 4));
    letGo.join();
    EXPECT_EQ(readFile(base + "\\a.prg"), "new!");
    char image[4] = {};
    EXPECT_TRUE(os::readRegularFile((base + "\\a.prg").c_str(), image, sizeof(image)));

    // The target is a folder, or the folder is missing: false, nothing left.
    ASSERT_TRUE(os::createFolder((base + "\\b.prg").c_str()));
    // Gives the folder content, so it isn't an empty one that could simply be removed.
    writeFile(base + "\\b.prg\\inside", "x");
    EXPECT_FALSE(os::writeFileReplacing((base + "\\b.prg").c_str(), "new!", 4));
    EXPECT_FALSE(os::writeFileReplacing((base + "\\gone\\c.prg").c_str(), "new!", 4));
    // A path that ends in the separator names no file.
    EXPECT_FALSE(os::writeFileReplacing((base + "\\").c_str(), "new!", 4));
    // A temporary file left by any of the three failed saves would show up as an extra entry.
    EXPECT_EQ(entries(base), (std::vector<std::string>{"..\\", ".\\", "a.prg", "b.prg\\"}));
}

TEST_F(Win32Os, PresetFolderIsMadeUnderDocumentsAndPresetsRoundTrip) {
    char folder[256] = "";
    ASSERT_TRUE(findPresetFolder("QZ DeEsser KR4T-3", folder));
    const std::string expected =
        documents.folder() + "\\Varekworks\\Plug-In Settings\\QZ DeEsser KR4T-3\\";
    // The folder comes back with its closing separator, so file names can be appended directly.
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(os::folderExists(expected.c_str()));

    CVarekVST vst(&quietHost);
    vst.setParameter(2, 0.25f);
    // savePreset appends ".prg" in this same buffer, so it needs room beyond the formatted name.
    char path[256];
    std::snprintf(path, sizeof(path), "%sVox 1.2", folder);
    vst.savePreset(path);
    EXPECT_FALSE(vst.lastSaveFailed());
    EXPECT_EQ(std::string(path), expected + "Vox 1.2.prg");
    const std::string image = readFile(expected + "Vox 1.2.prg");
    // 36 bytes come before the nine parameters of 4 bytes each: 36 + 36 = 72.
    ASSERT_EQ(image.size(), 72u);
    // The name stored at offset 4 stops at the dot of "Vox 1.2", while the file name keeps all of
    // it.
    EXPECT_STREQ(image.c_str() + 4, "Vox 1");
    // Big-endian 0.25 is 3E 80 00 00.
    EXPECT_EQ(image.substr(44, 4), std::string("\x3E\x80\x00\x00", 4));

    writeFile(expected + "Soft.prg.bak", image);  // not a preset
    CreateDirectoryA((expected + "Folder.prg").c_str(), nullptr);
    vst.setPresetCount(vst.scanPresets(folder));
    // Two entries come before the scanned ones, and only the saved file is added; the .bak file
    // and the folder are passed over.
    EXPECT_EQ(vst.getPresetCount(), 3);
    char name[64] = "";
    ASSERT_TRUE(vst.getPresetName(0, 2, name));
    EXPECT_STREQ(name, "Vox 1");
}

// A preset file named by the user, whatever the ANSI code page can hold.
void writePresetW(const std::wstring& path, const char* name, float threshold) {
    unsigned char image[72] = {};
    std::memcpy(image + 4, name, std::strlen(name));
    const float values[9] = {0.0f, 0.0f, threshold, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 9; ++i) {
        unsigned char b[4];
        std::memcpy(b, &values[i], 4);
        // Reverses the little-endian bytes in memory: 0.25 is held as 00 00 80 3E and stored as 3E
        // 80 00 00.
        for (int k = 0; k < 4; ++k) image[36 + 4 * i + k] = b[3 - k];
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, image, sizeof(image), &written, nullptr);
    CloseHandle(f);
    ASSERT_EQ(written, 72u);
}

// The ANSI listing named these with '?' (so they opened nothing) or left
// out the extension's other cases.
TEST_F(Win32Os, PresetsWithAnyNameAndExtensionCaseAreListedAndLoad) {
    char folder[256] = "";
    ASSERT_TRUE(findPresetFolder("QZ DeEsser KR4T-3", folder));
    std::wstring wideFolder(folder, folder + std::strlen(folder));  // the temp path is ASCII
    const struct {
        const wchar_t* file;
        const char* name;
        float threshold;
    } files[] = {
        {L"\x0412\x043e\x043a\x0430\x043b.prg", "Vokal", 0.1f},  // Cyrillic
        {L"\x65e5\x672c.prg", "Nihon", 0.2f},                    // Japanese
        {L"Caf\x00e9.prg", "Cafe", 0.3f},
        {L"Soft.PRG", "Soft", 0.4f},
        {L"Mixed.Prg", "Mixed", 0.5f},
        // The same ANSI form, "???.prg", where the code page has no Cyrillic.
        {L"\x0411\x0430\x0441.prg", "Bas", 0.6f},
        {L"\x0425\x043e\x0440.prg", "Khor", 0.7f},
    };
    for (const auto& f : files) writePresetW(wideFolder + f.file, f.name, f.threshold);
    // The extension has to match as a whole; ".prgx" merely begins like a preset's and must not be
    // counted.
    writePresetW(wideFolder + L"\x0416.prgx", "NotAPreset", 0.9f);

    CVarekVST vst(&quietHost);
    vst.setPresetCount(vst.scanPresets(folder));
    ASSERT_EQ(vst.getPresetCount(), 2 + 7);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // Searches by the name stored inside the file, so the order of the listing doesn't matter.
        int index = -1;
        for (int i = 2; i < vst.getPresetCount(); ++i) {
            char name[64] = "";
            vst.getPresetName(0, i, name);
            if (std::strcmp(name, f.name) == 0) index = i;
        }
        ASSERT_GE(index, 2) << "not listed";
        vst.selectPreset(index);
        // Exact equality holds because the float's bytes are only reordered on the way. Each file
        // has its own threshold, so loading the wrong one would show.
        EXPECT_EQ(vst.getParameter(2), f.threshold);
        char program[64] = "";
        vst.getProgramName(program);
        EXPECT_STREQ(program, f.name);
    }
}

// What the listing hands on for a name the code page cannot hold opens that
// file and no other.
TEST_F(Win32Os, ReplacedNamesOpenTheOneFileTheyStandFor) {
    const std::string base = documents.folder() + "\\";
    const std::wstring wideBase(base.begin(), base.end());
    writePresetW(wideBase + L"\x65e5\x672c 1.prg", "One", 0.1f);
    writePresetW(wideBase + L"\x65e5\x672c 2.prg", "Two", 0.2f);
    writePresetW(wideBase + L"\x0416\x0416 3.prg", "Three", 0.3f);
    writePresetW(wideBase + L"\x0417\x0417 3.prg", "Four", 0.4f);
    // Stays empty where the code page can hold all of these characters.
    std::vector<std::string> replaced;
    os::listFolder(base.c_str(), [&](const char* name, bool) {
        if (std::strchr(name, '?')) replaced.push_back(name);
        return true;
    });
    unsigned char image[72];
    for (const std::string& name : replaced) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(os::readRegularFile((base + name).c_str(), image, sizeof(image)));
        const std::string inside(reinterpret_cast<const char*>(image + 4));
        EXPECT_EQ(inside, name.find(" 1") != std::string::npos ? "One" : "Two");
    }
    // None, or two, that match: nothing is opened.
    EXPECT_FALSE(os::readRegularFile((base + "?? 9.prg").c_str(), image, sizeof(image)));
    if (!replaced.empty()) {
        EXPECT_FALSE(os::readRegularFile((base + "?? 3.prg").c_str(), image, sizeof(image)));
    }
}

TEST_F(Win32Os, NoDocumentsValueFindsNoFolder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, PersonalFolder::kKey, 0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "Personal");
    RegCloseKey(key);
    // Starts with text so that a buffer left alone would be noticed. Unlike os::documentsFolder,
    // which keeps the buffer on failure, findPresetFolder empties it.
    char folder[256] = "an earlier path\\";
    EXPECT_FALSE(findPresetFolder("QZ DeEsser KR4T-3", folder));
    EXPECT_STREQ(folder, "") << "a scan after a failed lookup must list nothing";
}

}  // namespace
