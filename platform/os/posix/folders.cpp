// Paths, folder listing and creation on POSIX.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os.h"

namespace os {
namespace {

unsigned char upper(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// A Windows listing's order: letters compared as capitals (so "aB" comes
// before "a_b"), other bytes as they are; names that differ only in case,
// which only a POSIX folder can hold, keep one fixed order.
bool listedBefore(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

char pathSeparator() {
    return '/';
}

bool namesIgnoreCase() {
    return false;
}

bool isPathSeparator(char c) {
    return c == '/';
}

bool listFolder(const char* folder, const FolderVisitor& visit) {
    if (!folder || !*folder) return false;
    DIR* dir = opendir(folder);
    if (!dir) return false;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    const std::size_t base = path.size();
    // readdir's order is the file system's own (hash order on ext4); the
    // entries are handed out sorted, so the bank and the menu follow the
    // order the same folder has on Windows.
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = readdir(dir)) {
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not type their entries; a link counts as what it points to.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            path.resize(base);
            path += entry->d_name;
            struct stat info;
            isDirectory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries.emplace_back(entry->d_name, isDirectory);
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const std::pair<std::string, bool>& a, const std::pair<std::string, bool>& b) {
                  return listedBefore(a.first, b.first);
              });
    for (const std::pair<std::string, bool>& entry : entries)
        if (!visit(entry.first.c_str(), entry.second)) break;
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
