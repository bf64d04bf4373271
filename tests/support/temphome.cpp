/*
 * Points HOME and XDG_CONFIG_HOME into a scratch folder and puts them back in the destructor. The
 * environment belongs to the whole process, so nested objects must end in reverse order.
 */
#include "support/temphome.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace qztest {
namespace {

// A variable that was unset is kept apart from one set to an empty string, so restore can unset it
// again.
void keep(const char* name, bool& set, std::string& value) {
    const char* old = std::getenv(name);
    set = old != nullptr;
    value = old ? old : "";
}

void restore(const char* name, bool set, const std::string& value) {
    if (set)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

TempHome::TempHome() {
    keep("HOME", oldHome_.set, oldHome_.value);
    keep("XDG_CONFIG_HOME", oldConfig_.set, oldConfig_.value);
    std::error_code error;
    fs::create_directories(documents(), error);
    if (error) ADD_FAILURE() << "cannot make " << documents() << ": " << error.message();
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home() + "/.config").c_str(), 1);
}

// The body runs before folder_ is destroyed, so the variables stop naming the folder before it is
// removed.
TempHome::~TempHome() {
    restore("HOME", oldHome_.set, oldHome_.value);
    restore("XDG_CONFIG_HOME", oldConfig_.set, oldConfig_.value);
}

std::string TempHome::presetFolder() const {
    return documents() + "/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3/";
}

std::string TempHome::makeFolder(const std::string& name) const {
    std::error_code ignored;
    fs::create_directories(home() + "/" + name, ignored);
    return home() + "/" + name + "/";
}

}  // namespace qztest
