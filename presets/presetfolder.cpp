#include "presets/presetfolder.h"

#include <cstring>
#include <string>

#include "platform/os/os.h"
#include "presets/presetfile.h"

const char kMakerFolderName[] = "Varekworks";
const char kSettingsFolderName[] = "Plug-In Settings";

namespace {

bool lookUp(const char* productName, char* folder) {
    if (!productName || !*productName) return false;
    char documents[kPresetPathSize];
    if (!os::documentsFolder(documents, sizeof(documents))) return false;

    const char separator = os::pathSeparator();
    const char* const names[] = {kMakerFolderName, kSettingsFolderName, productName};
    std::string levels[3];
    std::string path = documents;
    for (int i = 0; i < 3; ++i) {
        if (path.empty() || !os::isPathSeparator(path.back())) path += separator;
        path += names[i];
        levels[i] = path;
    }
    path += separator;
    // Measured before anything is made, so no level is made for a path
    // that could only be handed out cut off.
    if (path.size() > static_cast<std::size_t>(kPresetPathSize - 1)) return false;

    // A fresh account may have no documents folder yet (nothing has made
    // ~/Documents); it is made like the levels below it, but never its parents.
    if (!os::folderExists(documents) && !os::createFolder(documents)) return false;
    for (const std::string& level : levels)
        if (!os::folderExists(level.c_str()) && !os::createFolder(level.c_str())) return false;
    std::memcpy(folder, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

bool findPresetFolder(const char* productName, char* folder) {
    if (!folder) return false;
    if (lookUp(productName, folder)) return true;
    // An earlier path left here would make the next scan list a folder
    // this lookup could not confirm.
    folder[0] = 0;
    return false;
}
