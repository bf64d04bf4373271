// A temporary home: HOME points at a fresh scratch folder holding Documents,
// and XDG_CONFIG_HOME at its .config (no user-dirs file there), so the
// documents folder is $HOME/Documents (on Windows the registry's "Personal"
// names it). The old values come back at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/scratch.h"

namespace qztest {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& home() const { return folder_.path(); }
    std::string documents() const { return home() + "/Documents"; }
    // Where the plug-in keeps its presets under this home, with the separator.
    std::string presetFolder() const;
    // A folder of its own under the home, with a trailing separator.
    std::string makeFolder(const std::string& name) const;

private:
    ScratchDir folder_{"home"};
    struct Saved {
        bool set = false;
        std::string value;
    } oldHome_, oldConfig_;
};

// For fixtures: a temporary home for the length of each test.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<TempHome>();
        home = temp_->home();
        documents = temp_->documents();
    }
    void TearDown() override { temp_.reset(); }
    std::string makeFolder(const std::string& name) const { return temp_->makeFolder(name); }
    const TempHome& tempHome() const { return *temp_; }

    std::string home;
    std::string documents;

private:
    std::unique_ptr<TempHome> temp_;
};

}  // namespace qztest
