// Where tests put the files they write.
#pragma once

#include <string>

namespace qzgui {

// A file path for test output: under $QZ_TEST_TMP when set, else under a
// folder of the system's temporary directory. The folder is created.
std::string testOutputPath(const std::string& fileName);

}  // namespace qzgui
