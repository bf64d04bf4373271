/*
 * Converts between ANSI paths and wide names, and leads a path with '?' in its last component back
 * to a real file. resolvePath widens the path first, then lists the folder wide and puts each
 * entry through ansiName, so names are compared in the form that conversion gives them. Nothing is
 * kept between calls.
 */
#include "platform/os/win32/ansinames.h"

#include <cstring>

namespace os {
namespace win32 {

bool widePath(const char* path, std::wstring& wide) {
    wide.clear();
    if (!path || !*path) return false;
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], n) != n) return false;
    // With -1 as the length, n counts the terminating null: "C:\a" gives n = 5 and 4 characters
    // stay.
    wide.resize(static_cast<std::size_t>(n - 1));
    return true;
}

std::string ansiName(const wchar_t* name) {
    const int n =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, nullptr, 0, "?", nullptr);
    if (n <= 0) return std::string();
    std::string ansi(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, &ansi[0], n, "?", nullptr);
    ansi.resize(static_cast<std::size_t>(n - 1));
    return ansi;
}

bool holdsReplacement(const char* path) {
    return path && std::strchr(path, '?') != nullptr;
}

bool resolvePath(const char* path, std::wstring& wide) {
    if (!widePath(path, wide)) return false;
    if (!holdsReplacement(path)) return true;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    // Only the name may have been replaced: the folder is a real path.
    if (std::strchr(name, '?') == nullptr) return false;
    // Without a separator, npos + 1 wraps to 0, so the pattern is "*" in the current folder.
    const std::size_t folderLength = wide.find_last_of(L"\\/") + 1;
    std::wstring pattern = wide.substr(0, folderLength);
    if (pattern.find(L'?') != std::wstring::npos) return false;
    pattern += L'*';

    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    std::wstring found;
    int matches = 0;
    do {
        // Compared exactly, case included; in the search pattern '?' would match any character.
        if (ansiName(data.cFileName) != name) continue;
        if (++matches == 1) found = data.cFileName;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    if (matches != 1) return false;
    wide.resize(folderLength);
    wide += found;
    return true;
}

}  // namespace win32
}  // namespace os
