/*
 * Creates randomly named folders and removes them again. A function-local static holds the process
 * root, made when the first ScratchDir asks for it, and each ScratchDir makes its own folder below
 * that root. Failure to make a folder shows as an empty path plus a test failure, and the
 * destructors skip empty paths.
 */
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace qztest {
namespace {

// A TMPDIR deep in some checkout would bring the path length back.
constexpr std::size_t kLongestBase = 40;

// A temporary path of 41 characters or more gives way to /tmp, but is still used if /tmp is no
// folder.
fs::path baseFolder() {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (!error && temp.string().size() <= kLongestBase) return temp;
    if (fs::is_directory("/tmp", error)) return "/tmp";
    return temp;
}

class Root {
public:
    Root() : path_(makeUniqueFolder(baseFolder().string(), "qz")) {
        if (path_.empty()) ADD_FAILURE() << "no scratch root under " << baseFolder();
    }
    ~Root() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::string makeUniqueFolder(const std::string& parent, const char* prefix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 pick{std::random_device{}()};
    // The array holds 36 characters and a terminating zero, so sizeof is 37 and the last usable
    // index 35.
    std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof(kLetters)) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + "-";
        for (int i = 0; i < 6; ++i) name += kLetters[letter(pick)];
        const fs::path folder = fs::path(parent) / name;
        std::error_code error;
        // False without an error means that the name is taken, so another is tried; a real error
        // ends the search.
        if (fs::create_directory(folder, error)) return folder.string();
        if (error) return {};
    }
    return {};
}

const std::string& scratchRoot() {
    static const Root root;
    return root.path();
}

ScratchDir::ScratchDir(const char* prefix) : path_(makeUniqueFolder(scratchRoot(), prefix)) {
    if (path_.empty()) ADD_FAILURE() << "no scratch folder under " << scratchRoot();
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::list() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code overload, an unreadable folder yields an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(path_, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qztest
