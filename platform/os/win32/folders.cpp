// Paths, folder listing and creation on Windows.
#include <windows.h>

#include <cstring>

#include "platform/os/os.h"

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

}  // namespace

char pathSeparator() {
    return '\\';
}

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

bool listFolder(const char* folder, const FolderVisitor& visit) {
    char pattern[MAX_PATH];
    if (!searchPattern(folder, pattern)) return false;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    // The first entry is already in data when the search opens, hence the test at the end. A
    // visitor returning false stops the loop, yet the listing still succeeds.
    do {
        const bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!visit(data.cFileName, isDirectory)) break;
    } while (FindNextFileA(search, &data));
    FindClose(search);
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
