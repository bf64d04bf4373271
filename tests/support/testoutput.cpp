/*
 * Picks the output folder from the environment and creates it on demand; an empty QZ_TEST_TMP
 * counts as unset, and folder errors are not thrown.
 */
#include "support/testoutput.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qzgui {

std::string testOutputPath(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    const char* root = std::getenv("QZ_TEST_TMP");
    fs::path folder =
        root && *root ? fs::path(root) : fs::temp_directory_path(error) / "qz-gui-tests";
    fs::create_directories(folder, error);
    return (folder / fileName).string();
}

}  // namespace qzgui
