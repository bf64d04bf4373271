// Paths, folder listing and creation on POSIX.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/os/os.h"

namespace os {

char pathSeparator() {
    return '/';
}

bool isPathSeparator(char c) {
    return c == '/';
}

// Returning false from the visitor ends the listing early but still counts as success; false from
// here means only that the folder could not be opened. Entries are not filtered, so "." and ".."
// reach the visitor too.
bool listFolder(const char* folder, const FolderVisitor& visit) {
    if (!folder || !*folder) return false;
    DIR* dir = opendir(folder);
    if (!dir) return false;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    // Marks where names start, so each one overwrites the last: "/tmp/a" becomes "/tmp/a/" and
    // base is 7.
    const std::size_t base = path.size();
    while (const dirent* entry = readdir(dir)) {
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not type their entries; a link counts as what it points to.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            path.resize(base);
            path += entry->d_name;
            struct stat info;
            // A dangling link fails stat and is reported as a non-directory.
            isDirectory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!visit(entry->d_name, isDirectory)) break;
    }
    closedir(dir);
    return true;
}

bool folderExists(const char* path) {
    struct stat info;
    return path && *path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool createFolder(const char* path) {
    if (!path || !*path) return false;
    if (mkdir(path, 0777) == 0) return true;
    // EEXIST is also raised for a plain file of that name, so the type decides.
    return errno == EEXIST && folderExists(path);
}

bool replaceFile(const char* source, const char* target) {
    return source && target && std::rename(source, target) == 0;
}

}  // namespace os
