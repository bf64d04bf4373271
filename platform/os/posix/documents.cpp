// The documents folder as the desktop's user-dirs file names it.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace os {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    // A host started without HOME still has a passwd entry.
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return std::string();
}

void skipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/yyy" or "/yyy",
// shell-quoted. Empty when the line is not a valid documents entry.
std::string parseDocumentsLine(const char* p, const std::string& home) {
    static const char kKey[] = "XDG_DOCUMENTS_DIR";
    skipBlanks(p);
    if (std::strncmp(p, kKey, sizeof(kKey) - 1) != 0) return std::string();
    p += sizeof(kKey) - 1;
    skipBlanks(p);
    if (*p++ != '=') return std::string();
    skipBlanks(p);
    if (*p++ != '"') return std::string();

    std::string value;
    if (std::strncmp(p, "$HOME", 5) == 0 && (p[5] == '/' || p[5] == '"')) {
        if (home.empty()) return std::string();
        value = home;
        p += 5;
    } else if (*p != '/') {
        return std::string();  // only home-relative or absolute paths are valid
    }
    for (;; ++p) {
        if (*p == 0 || *p == '\n') return std::string();  // no closing quote
        if (*p == '"') break;
        if (*p == '\\' && p[1] != 0 && p[1] != '\n') ++p;
        value += *p;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
}

std::string userDirsDocuments(const std::string& home) {
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        config = xdg;
    else if (!home.empty())
        config = home + "/.config";
    else
        return std::string();

    std::FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "rb");
    if (!f) return std::string();
    std::string found;
    char line[4096];
    while (std::fgets(line, sizeof(line), f)) {
        std::string value = parseDocumentsLine(line, home);
        if (!value.empty()) found = value;  // the last entry wins, as when sourced
    }
    std::fclose(f);
    return found;
}

}  // namespace

bool documentsFolder(char* folder, std::size_t size) {
    if (!folder || size == 0) return false;
    const std::string home = homeFolder();
    std::string documents = userDirsDocuments(home);
    if (documents.empty()) {
        if (home.empty()) return false;
        documents = home;
        if (documents.back() != '/') documents += '/';
        documents += "Documents";
    }
    if (documents.size() >= size) return false;
    std::memcpy(folder, documents.c_str(), documents.size() + 1);
    return true;
}

}  // namespace os
