// Scratch folders for tests. Every test process gets one short root of its
// own (under /tmp, not under the build folder), so no path a test composes
// depends on where the checkout lies; it is removed when the process ends.
#pragma once

#include <string>
#include <vector>

namespace qztest {

// The process's own root, made on first use.
const std::string& scratchRoot();

// A fresh folder under the root, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix = "scratch");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder, sorted; hidden ones included.
    std::vector<std::string> list() const;

private:
    std::string path_;
};

// A new folder named prefix-XXXXXX under parent; empty when none could be made.
std::string makeUniqueFolder(const std::string& parent, const char* prefix);

}  // namespace qztest
