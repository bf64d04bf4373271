// The utility menu's web pages through the real opener: without one on PATH
// the user is shown the page's address instead of nothing happening.
#include <sys/stat.h>

#include <fstream>

#include "editorfixture.h"

namespace editortest {
namespace {

class EditorWebPages : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        const char* path = std::getenv("PATH");
        // Remembered apart from the text, because a PATH that was unset must be unset again, not
        // restored as empty.
        hadPath = path != nullptr;
        if (path) oldPath = path;
        desktop.realOpener = true;
    }
    void TearDown() override {
        if (hadPath)
            setenv("PATH", oldPath.c_str(), 1);
        else
            unsetenv("PATH");
        EditorTest::TearDown();
    }

    bool hadPath = false;
    std::string oldPath;
};

TEST_F(EditorWebPages, WithoutAnOpenerTheAddressIsShown) {
    const std::string withOpener = tempHome().makeFolder("with");
    const std::string withoutOpener = tempHome().makeFolder("without");
    {
        // The inner block closes the stream, so the script is complete on disk before it is made
        // executable and run.
        std::ofstream script(withOpener + "xdg-open");
        script << "#!/bin/sh\nexit 0\n";
    }
    chmod((withOpener + "xdg-open").c_str(), 0755);
    ASSERT_TRUE(open());

    // PATH becomes this one folder, so an opener installed on the machine cannot be found in its
    // place. The script names its shell by full path and runs regardless.
    setenv("PATH", withOpener.c_str(), 1);
    window.answerPopup(std::string("Online Support"));
    window.click(450, 10);
    EXPECT_EQ(desktop.pages.size(), 1u);
    EXPECT_TRUE(desktop.boxes.empty()) << "a page handed to the opener needs no box";

    setenv("PATH", withoutOpener.c_str(), 1);
    for (const WebPage& p : kWebPages) {
        // Emptied for each page, so the count of one below belongs to this entry alone.
        desktop.boxes.clear();
        window.answerPopup(std::string(p.entry));
        window.click(450, 10);
        ASSERT_EQ(desktop.boxes.size(), 1u) << p.entry;
        EXPECT_EQ(desktop.boxes[0].caption, p.entry);
        EXPECT_EQ(desktop.boxes[0].text, std::string(kNoWebOpenerText) + p.address);
    }
}

}  // namespace
}  // namespace editortest
