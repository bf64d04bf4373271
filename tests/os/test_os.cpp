// The POSIX OS layer: the documents folder from the user-dirs file, folder
// listing and creation, replacing a file, and handing a page to xdg-open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "support/fifo.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Creates or truncates the file. The stream closes on return, so the text is written out before
// the caller's next step reads or moves the file.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that can't be opened gives an empty string rather than an error, so a missing file shows
// up as a failed comparison in the caller.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// HOME and the config folder apart, so each can be set or left out.
class OsLayer : public testing::Test {
protected:
    // Both variables are set again before each test, so a test may change or unset them without
    // upsetting the next one in this fixture. Neither folder holds a user-dirs file at the start.
    void SetUp() override {
        scratch = std::make_unique<qztest::ScratchDir>("os");
        tmp = scratch->path();
        home = tmp + "/home";
        config = tmp + "/config";
        fs::create_directories(home);
        fs::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override { scratch.reset(); }

    std::string documents() {
        char folder[256] = "untouched";
        if (!os::documentsFolder(folder, sizeof(folder))) return "<none>";
        return folder;
    }

    std::unique_ptr<qztest::ScratchDir> scratch;
    std::string tmp, home, config;
};

// The valid entries cover $HOME expansion, spaces around the equals sign, escaped quotes and
// backslashes, and an absolute path outside home. A trailing slash is dropped, so "$HOME/Papers/"
// gives home + "/Papers", and of two entries the later one wins.
TEST_F(OsLayer, DocumentsFolderFollowsTheUserDirsFile) {
    struct Case {
        const char* file;  // nullptr: no user-dirs file
        std::string expected;
    } cases[] = {
        {nullptr, home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "  XDG_DOCUMENTS_DIR = \"$HOME/Papers/\"\n",
         home + "/Papers"},
        {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Quoted\\\" \\\\Docs\"\n",
         home + "/My \"Quoted\" \\Docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B"},
        // Not valid entries: the default stands.
        {"XDG_DOCUMENTS_DIR=\"Relative/Docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Unclosed\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIRS=\"$HOME/Other\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"\"\n", home + "/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // Without this the file of the previous case would still be there for a case that wants
        // none. Removing a file that doesn't exist is no error.
        fs::remove(config + "/user-dirs.dirs");
        if (c.file) writeText(config + "/user-dirs.dirs", c.file);
        EXPECT_EQ(documents(), c.expected);
    }
}

TEST_F(OsLayer, UserDirsFileDefaultsToTheConfigFolderInHome) {
    unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(home + "/.config");
    writeText(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(documents(), home + "/Docs");
    // If the relative value were followed, no user-dirs file would be found there and the answer
    // would be home + "/Documents"; getting "/Docs" shows that $HOME/.config was used.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(documents(), home + "/Docs");
}

TEST_F(OsLayer, DocumentsFolderThatDoesNotFitIsNotHandedOut) {
    // The default path ends in "/Documents", ten characters before the terminator, so it can't fit
    // in eight bytes wherever the scratch folder lies. The old content must survive the refusal,
    // with no shortened path left behind.
    char small[8] = "keep";
    EXPECT_FALSE(os::documentsFolder(small, sizeof(small)));
    EXPECT_STREQ(small, "keep");
}

TEST_F(OsLayer, ListsEntriesWithTheirKind) {
    const std::string folder = tmp + "/list";
    fs::create_directories(folder + "/sub");
    writeText(folder + "/file.prg", "x");
    // A link to a folder must be reported as a folder, so the kind is that of the target and not
    // of the link itself.
    fs::create_directory_symlink(folder + "/sub", folder + "/link");

    std::vector<std::pair<std::string, bool>> entries;
    ASSERT_TRUE(os::listFolder(folder.c_str(), [&](const char* name, bool isDirectory) {
        entries.emplace_back(name, isDirectory);
        return true;
    }));
    // Sorted here so that this test depends only on names and kinds; the order of the listing has
    // its own test.
    std::sort(entries.begin(), entries.end());
    const std::vector<std::pair<std::string, bool>> expected = {
        {".", true}, {"..", true}, {"file.prg", false}, {"link", true}, {"sub", true}};
    EXPECT_EQ(entries, expected);

    // Stopping early from the callback still counts as success; false is kept for a folder that
    // can't be listed. The trailing slash checks that such a path is accepted too.
    int visits = 0;
    EXPECT_TRUE(os::listFolder((folder + "/").c_str(), [&](const char*, bool) {
        ++visits;
        return false;  // stop at once
    }));
    EXPECT_EQ(visits, 1);
    EXPECT_FALSE(
        os::listFolder((tmp + "/missing").c_str(), [](const char*, bool) { return true; }));
    EXPECT_FALSE(os::listFolder("", [](const char*, bool) { return true; }));
}

// "_x" after "Z" pins down how case is folded: '_' (0x5F) lies after 'Z' (0x5A) but before 'z'
// (0x7A), so comparing in lower case would put it first. "sub" is a folder and still sorts among
// the files.
TEST_F(OsLayer, ListsByNameWithoutRegardToCase) {
    const std::string folder = tmp + "/sorted";
    fs::create_directories(folder);
    for (const char* name : {"b", "Ab", "a", "A", "ab c", "_x", "Z", "sub"}) {
        if (std::strcmp(name, "sub") == 0)
            fs::create_directory(folder + "/" + name);
        else
            writeText(folder + "/" + name, "x");
    }
    std::vector<std::string> names;
    ASSERT_TRUE(os::listFolder(folder.c_str(), [&](const char* name, bool) {
        names.push_back(name);
        return true;
    }));
    // Names equal but for case keep byte order; a shorter name goes first.
    const std::vector<std::string> expected = {".",    "..", "A",   "a", "Ab",
                                               "ab c", "b",  "sub", "Z", "_x"};
    EXPECT_EQ(names, expected);
}

TEST_F(OsLayer, CreatesFoldersAndReplacesFiles) {
    const std::string made = tmp + "/made";
    EXPECT_TRUE(os::createFolder(made.c_str()));
    EXPECT_TRUE(os::folderExists(made.c_str()));
    EXPECT_TRUE(os::createFolder(made.c_str()));  // already there
    writeText(tmp + "/plain", "x");
    EXPECT_FALSE(os::createFolder((tmp + "/plain").c_str()));
    EXPECT_FALSE(os::folderExists((tmp + "/plain").c_str()));
    // Only the last part of a path is created; missing parents make the call fail.
    EXPECT_FALSE(os::createFolder((tmp + "/no/such/parent").c_str()));

    writeText(tmp + "/old", "old");
    writeText(tmp + "/new", "new");
    EXPECT_TRUE(os::replaceFile((tmp + "/new").c_str(), (tmp + "/old").c_str()));
    EXPECT_EQ(readText(tmp + "/old"), "new");
    EXPECT_FALSE(fs::exists(tmp + "/new"));
    EXPECT_FALSE(os::replaceFile((tmp + "/gone").c_str(), (tmp + "/old").c_str()));
    EXPECT_EQ(os::pathSeparator(), '/');
}

// The size must match exactly: the four-byte file is refused for 3 and for 5. "/dev/zero" could
// supply four bytes, so it has to be refused for its kind. Links are followed, both to the file
// and to the FIFO.
TEST_F(OsLayer, ReadsOnlyRegularFilesOfTheExactSizeAndNeverBlocks) {
    writeText(tmp + "/four", "abcd");
    fs::create_directory(tmp + "/folder");
    qztest::Fifo fifo(tmp + "/fifo");
    ASSERT_TRUE(fifo.made());
    fs::create_symlink(tmp + "/four", tmp + "/link");
    fs::create_symlink(tmp + "/fifo", tmp + "/linkToFifo");
    const struct {
        std::string path;
        std::size_t size;
        bool read;
    } cases[] = {
        {tmp + "/four", 4, true},        {tmp + "/link", 4, true},
        {tmp + "/four", 3, false},       {tmp + "/four", 5, false},
        {tmp + "/folder", 0, false},     {tmp + "/fifo", 0, false},
        {tmp + "/linkToFifo", 0, false}, {"/dev/zero", 4, false},
        {tmp + "/missing", 4, false},    {"", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.size));
        char data[8] = "-------";
        // Starts as the opposite of the expected result, so a call that never assigns it fails the
        // check.
        bool read = !c.read;
        // Opening a FIFO for reading normally waits for a writer, so the call runs under a time
        // limit.
        ASSERT_TRUE(qztest::returnsWithin(
            10, [&] { read = os::readRegularFile(c.path.c_str(), data, c.size); },
            [&] { fifo.release(); }))
            << "blocked";
        EXPECT_EQ(read, c.read);
        if (c.read) {
            EXPECT_EQ(std::string(data, 4), "abcd");
        }
    }
}

TEST_F(OsLayer, WebPageGoesToXdgOpenAsOneArgumentWithoutAShell) {
    const std::string bin = tmp + "/bin";
    const std::string out = tmp + "/args";
    fs::create_directories(bin);
    // Records its arguments, one per line, then moves the record into place.
    writeText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + out +
                                     ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\n");
    // The script must be executable to be started by name through PATH.
    chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

    // A shell would split this at the space and the ampersand and run the touch and id commands.
    // Passed on untouched, it arrives as one argument, so the record is "1" followed by the
    // address.
    const std::string address = "https://example.invalid/a b?x=1&y=$(touch " + tmp + "/pwned);`id`";
    const bool started = os::openWebPage(address.c_str());
    // The script may finish after openWebPage returns, so this polls for up to 200 × 50 ms, ten
    // seconds. The script's final mv keeps a half-written record from being seen under this name.
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // With no xdg-open to be found, the failed start must reach the caller as false.
    setenv("PATH", (tmp + "/nowhere").c_str(), 1);
    EXPECT_FALSE(os::openWebPage("https://example.invalid/"));
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_TRUE(started);
    EXPECT_EQ(readText(out), "1\n" + address + "\n");
    EXPECT_FALSE(fs::exists(tmp + "/pwned"));
    EXPECT_FALSE(os::openWebPage(""));
}

}  // namespace
