// The 72-byte file image, its acceptance rules, names and the atomic write.
#include <gtest/gtest.h>

#include "presetsupport.h"

TEST(PresetImage, SwapFloatBytesReversesEveryPattern) {
    // Results are compared as bits, because a swapped float may be a NaN, which never equals
    // itself, and because 0.0 and -0.0 compare equal as floats.
    EXPECT_EQ(bitsOf(swapFloatBytes(fromBits(0x3f000000u))), 0x0000003fu);
    EXPECT_EQ(bitsOf(swapFloatBytes(fromBits(0x11223344u))), 0x44332211u);
    // Swapping twice must give back the same bits, for NaN patterns and negative zero too. A float
    // copy that changed a NaN's payload would fail here.
    for (std::uint32_t bits : {0x3f800000u, 0x7fc00d0au, 0xff800001u, 0x80000000u, 0x0d0a1a3fu})
        EXPECT_EQ(bitsOf(swapFloatBytes(swapFloatBytes(fromBits(bits)))), bits) << std::hex << bits;
}

TEST(PresetImage, LayoutIsIdentifierNameAndBigEndianValues) {
    ProgramRecord r = makeRecord("Soft", 0.0f);
    // This fills name bytes 5 to 30 and leaves the last one zero. The encoder has to stop at the
    // terminator and pad with zeros, or old memory would end up in the file.
    std::memset(r.name + 5, 'x', sizeof(r.name) - 6);  // stale bytes after the terminator
    r.identifier = fourCharCode('K', 'R', 'v', '3');
    r.values[0] = 0.5f;
    r.values[8] = 1.0f;
    unsigned char image[kPresetFileSize];
    encodePresetFile(r, image);

    // The identifier is stored low byte first, so the four characters appear reversed, while the
    // values are stored high byte first.
    const unsigned char id[4] = {'3', 'v', 'R', 'K'};
    EXPECT_EQ(std::memcmp(image, id, 4), 0);
    EXPECT_EQ(std::memcmp(image + 4, "Soft", 5), 0);
    // The name field covers bytes 4 to 35. "Soft" and its terminator end at byte 8, so everything
    // from 9 on must be padding.
    for (int i = 9; i < 36; ++i) EXPECT_EQ(image[i], 0) << i;
    const unsigned char half[4] = {0x3f, 0x00, 0x00, 0x00};
    const unsigned char one[4] = {0x3f, 0x80, 0x00, 0x00};
    // Value i starts at byte 36 + 4 * i, which puts value 0 at 36 and value 8 at 68, the last four
    // of the 72 bytes.
    EXPECT_EQ(std::memcmp(image + 36, half, 4), 0);
    EXPECT_EQ(std::memcmp(image + 68, one, 4), 0);
}

TEST(PresetImage, NameWithoutTerminatorIsCutAt31) {
    unsigned char image[kPresetFileSize] = {};
    // All 32 bytes of the name field are filled, so the image holds no terminator. Decoding must
    // give up the last character to make room for one.
    std::memset(image + 4, 'A', 32);
    ProgramRecord r;
    decodePresetFile(image, r);
    EXPECT_EQ(std::string(r.name), std::string(31, 'A'));
}

using PresetFile = TempHome;

TEST_F(PresetFile, RoundTripIsBitForBit) {
    // Patterns whose bytes read as CR, LF and end-of-file in text mode, and NaNs.
    const std::uint32_t patterns[kNumProgramValues] = {0x3f0d0a1au, 0x1a0a0d3fu, 0x0d0a1a0du,
                                                       0x0a1a0d00u, 0x3e1a1a1au, 0x7f800001u,
                                                       0xffc00d0au, 0x80000000u, 0x3f800000u};
    ProgramRecord r = makeRecord("Line\r\nEnds", 0.0f);
    r.identifier = 0x0a0d1a00;
    for (int i = 0; i < kNumProgramValues; ++i) r.values[i] = fromBits(patterns[i]);
    const std::string path = makeFolder("p") + "Round.prg";
    ASSERT_TRUE(writePresetFile(path.c_str(), r));
    EXPECT_EQ(readBytes(path).size(), 72u);

    ProgramRecord back;
    // The record starts as a known non-zero pattern, so a field that the read skipped would not
    // match by chance.
    std::memset(&back, 0x55, sizeof(back));
    ASSERT_TRUE(readPresetFile(path.c_str(), back));
    EXPECT_EQ(back.identifier, r.identifier);
    EXPECT_STREQ(back.name, r.name);
    // Bits again, since two of the patterns are NaNs and would fail a float comparison even when
    // read correctly.
    for (int i = 0; i < kNumProgramValues; ++i) EXPECT_EQ(bitsOf(back.values[i]), patterns[i]) << i;
}

TEST_F(PresetFile, OnlyExactlyNamedSeventyTwoByteFilesAreRead) {
    struct Case {
        const char* name;
        std::size_t size;
        bool accepted;
    } cases[] = {
        {"Soft.prg", 72, true}, {"Soft.PRG", 72, false}, {"Soft.prg.bak", 72, false},
        {"Soft", 72, false},    {"Soft.prg", 71, false}, {"Soft.prg", 73, false},
        {"Soft.prg", 0, false}, {"Soft.Prg", 72, false}, {".prg", 72, true},
    };
    const std::string folder = makeFolder("p");
    std::vector<unsigned char> image(kPresetFileSize);
    encodePresetFile(makeRecord("Soft", 0.25f), image.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.size);
        const std::string path = folder + c.name;
        std::vector<unsigned char> bytes = image;
        // Shrinking drops the last byte and growing adds zeros, so the contents stay those of a
        // valid preset and the size is the only thing wrong.
        bytes.resize(c.size, 0);
        writeBytes(path, bytes);

        ProgramRecord r, before;
        std::memset(&r, 0x55, sizeof(r));
        // A refused file must leave the caller's record as it was, byte for byte, so a copy is
        // kept for the comparison below.
        before = r;
        EXPECT_EQ(readPresetFile(path.c_str(), r), c.accepted);
        if (c.accepted)
            EXPECT_STREQ(r.name, "Soft");
        else
            EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0) << "a failed load touched the record";
        // The cases share names, so each file is removed before the next case writes its own.
        std::remove(path.c_str());
    }
    ProgramRecord r;
    EXPECT_FALSE(readPresetFile((folder + "Missing.prg").c_str(), r));
}

TEST(PresetNames, TypedNamesStayInsideTheFolder) {
    struct Case {
        const char* typed;
        const char* appended;
    } cases[] = {
        {"Vox 1.2", "Vox 1.2"},
        {"../../x", ".._.._x"},
        {"a/b\\c", "a_b_c"},
        {"<>:\"|?*", "_______"},
        {"tab\there\nnew\x7f", "tab_here_new_"},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
        {"", ""},
    };
    // Each separator, reserved character or control character becomes one underscore. Dots are
    // kept at this stage: "../../x" turns into ".._.._x", which is a plain file name because no
    // slash is left.
    for (const Case& c : cases) {
        // appendPresetName writes into this buffer in place and measures against kPresetPathSize,
        // so a smaller array would be overrun.
        char path[kPresetPathSize] = "/presets/";
        ASSERT_TRUE(appendPresetName(path, c.typed)) << c.typed;
        EXPECT_EQ(std::string(path), std::string("/presets/") + c.appended) << c.typed;
    }
}

TEST(PresetNames, AppendThatWouldNotFitLeavesThePathAlone) {
    char path[kPresetPathSize];
    const std::string folder = "/" + std::string(249, 'f') + "/";  // 251 characters
    std::strcpy(path, folder.c_str());
    EXPECT_TRUE(appendPresetName(path, "abcd"));  // exactly 255
    // The first append succeeded and changed the path, so the folder has to be copied in again.
    // Five characters on top of 251 make 256, one more than fits beside the terminator.
    std::strcpy(path, folder.c_str());
    EXPECT_FALSE(appendPresetName(path, "abcde"));
    EXPECT_EQ(std::string(path), folder);
}

TEST(PresetNames, ProgramNameIsTheLastComponentUpToItsFirstDot) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/p/Vox 1.2", "Vox 1"},
        {"/p/Plain", "Plain"},
        {"/p.d/NoDot", "NoDot"},
        {"/p/.hidden", ""},
        {"/p/", ""},
        {"Bare", "Bare"},
        {"/p/0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
    };
    // Only the part after the last slash counts, so the dot in "/p.d/" does not cut "NoDot". A
    // component that starts with a dot gives an empty name.
    for (const Case& c : cases) {
        char name[kProgramNameSize];
        presetNameFromPath(c.path, name);
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

TEST_F(PresetFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string folder = makeFolder("p");
    const std::string path = folder + "Vox.prg";
    ASSERT_TRUE(writePresetFile(path.c_str(), makeRecord("Old", 0.1f)));
    const std::vector<unsigned char> old = readBytes(path);

    // The temporary file cannot be made: its folder is not there.
    EXPECT_FALSE(writePresetFile((folder + "gone/Vox.prg").c_str(), makeRecord("New", 0.9f)));
    // Writing a preset does not create missing folders.
    EXPECT_FALSE(fs::exists(folder + "gone"));

    // The move cannot be made: the target is a folder with something in it.
    const std::string blocked = folder + "Blocked.prg";
    // The folder must not be empty, because a rename can replace an empty folder in some cases but
    // not one with entries.
    fs::create_directories(blocked + "/inside");
    EXPECT_FALSE(writePresetFile(blocked.c_str(), makeRecord("New", 0.9f)));
    EXPECT_TRUE(fs::is_directory(blocked));

    std::vector<std::string> entries;
    // The plain directory iterator is used here because listedNames leaves out entries starting
    // with '.', and a hidden temporary would go unnoticed. The two expected entries are Vox.prg
    // and Blocked.prg.
    for (const auto& e : fs::directory_iterator(folder)) entries.push_back(e.path().filename());
    EXPECT_EQ(entries.size(), 2u) << "a temporary file was left behind";
}

TEST_F(PresetFile, PathsOfMoreThan255CharactersAreNeverWritten) {
    const std::string folder = makeFolder(std::string(150, 'd'));
    auto pathOfLength = [&](std::size_t length) {
        // The name is padded so that folder, name and ".prg" add up to exactly the length asked
        // for. The long folder keeps the file name itself well under the usual 255-byte limit of a
        // file system, so a refusal at 256 is about the whole path.
        return folder + std::string(length - folder.size() - 4, 'n') + ".prg";
    };
    ProgramRecord r = makeRecord("Long", 0.5f);
    EXPECT_TRUE(writePresetFile(pathOfLength(255).c_str(), r));
    EXPECT_FALSE(writePresetFile(pathOfLength(256).c_str(), r));
    EXPECT_FALSE(fs::exists(pathOfLength(256)));
    // Only the 255-character path left a file behind.
    EXPECT_EQ(listedNames(folder).size(), 1u);
    EXPECT_FALSE(writePresetFile("", r));
    EXPECT_FALSE(writePresetFile(folder.c_str(), r));  // no file name
}
