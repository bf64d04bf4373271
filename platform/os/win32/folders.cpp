// Paths, folder listing and creation on Windows.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/os/win32/ansinames.h"

namespace os {
namespace {

// "folder\*" for FindFirstFileA; false when it would not fit.
bool searchPattern(const char* folder, char (&pattern)[MAX_PATH]) {
    if (!folder || !*folder) return false;
    const std::size_t length = std::strlen(folder);
    const bool separated = isPathSeparator(folder[length - 1]);
    // Counts the star and, if missing, the separator; the strict limit leaves a byte for the
    // terminator. With MAX_PATH at 260, an unseparated folder of 257 characters fits and one of
    // 258 is refused.
    if (length + (separated ? 1 : 2) >= sizeof(pattern)) return false;
    std::memcpy(pattern, folder, length);
    std::size_t n = length;
    if (!separated) pattern[n++] = '\\';
    pattern[n++] = '*';
    pattern[n] = 0;
    return true;
}

struct ListedEntry {
    std::string name;       // ANSI, '?' where the code page has no character
    std::string shortName;  // the file system's 8.3 name, if it keeps one
    bool isDirectory;
};

const char* extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.c_str() + dot;
}

// The name to hand on: the ANSI one, unless another entry has the same '?'
// form (which then finds neither): the 8.3 name tells them apart when it
// keeps the same extension.
const std::string& nameToHandOn(const std::vector<ListedEntry>& entries, const ListedEntry& e) {
    if (!win32::holdsReplacement(e.name.c_str())) return e.name;
    int same = 0;
    for (const ListedEntry& other : entries) same += other.name == e.name;
    if (same > 1 && !e.shortName.empty() && !win32::holdsReplacement(e.shortName.c_str()) &&
        lstrcmpiA(extensionOf(e.shortName), extensionOf(e.name)) == 0)
        return e.shortName;
    return e.name;
}

}  // namespace

char pathSeparator() {
    return '\\';
}

bool namesIgnoreCase() {
    return true;
}

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Listed wide: the ANSI listing names what its code page cannot hold with
// '?', which then opens nothing.
bool listFolder(const char* folder, const FolderVisitor& visit) {
    char pattern[MAX_PATH];
    std::wstring widePattern;
    if (!searchPattern(folder, pattern) || !win32::widePath(pattern, widePattern)) return false;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(widePattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    std::vector<ListedEntry> entries;
    do {
        entries.push_back(ListedEntry{win32::ansiName(data.cFileName),
                                      win32::ansiName(data.cAlternateFileName),
                                      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    for (const ListedEntry& e : entries)
        if (!visit(nameToHandOn(entries, e).c_str(), e.isDirectory)) break;
    return true;
}

// Tests by starting a listing, so a plain file fails: nothing matches beneath it.
bool folderExists(const char* path) {
    char pattern[MAX_PATH];
    if (!searchPattern(path, pattern)) return false;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool createFolder(const char* path) {
    if (!path || !*path) return false;
    if (CreateDirectoryA(path, nullptr)) return true;
    // The error code is read first, before the search in folderExists can replace it.
    return GetLastError() == ERROR_ALREADY_EXISTS && folderExists(path);
}

// Without the copy flag, a move to another volume fails instead of turning into a copy.
bool replaceFile(const char* source, const char* target) {
    // The C run time's rename refuses an existing target here.
    return source && target &&
           MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace os
