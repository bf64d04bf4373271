// The system's paths are ANSI text; the file system's names are wide. A name
// the ANSI code page cannot hold is handed on with '?' for each character it
// cannot hold: a character no Windows file name has, so such a path is told
// apart and is found again by a wide search for it.
#pragma once

#include <windows.h>

#include <string>

namespace os {
namespace win32 {

// The ANSI path as wide text; false when it does not convert.
bool widePath(const char* path, std::wstring& wide);
// The name in ANSI, exact when the code page holds it, else with '?' for
// each character it cannot hold (never a look-alike: "ā" is not "a").
std::string ansiName(const wchar_t* name);
bool holdsReplacement(const char* path);
// The wide path of the one file whose ANSI name is path's last component:
// the path itself when it has no '?', else the only entry of its folder that
// matches; false when none or several do.
bool resolvePath(const char* path, std::wstring& wide);

}  // namespace win32
}  // namespace os
