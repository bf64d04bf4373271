// On Windows the documents folder is the registry's "Personal" value: it
// names the temporary home's Documents while the object lives, and the old
// value comes back at the end.
#include <windows.h>

#include <filesystem>

#include "support/temphome.h"

namespace fs = std::filesystem;

namespace qztest {
namespace {

const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The size of a REG_SZ value counts its terminating zero, hence the + 1.
void setPersonal(HKEY key, const std::string& value) {
    RegSetValueExA(key, "Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

}  // namespace

// The folder is made before the registry names it, and the old value is read before it is
// overwritten. The value belongs to the user's registry, so other processes see the change while
// the object lives.
TempHome::TempHome() {
    std::error_code error;
    fs::create_directories(documents(), error);
    if (error) ADD_FAILURE() << "cannot make " << documents() << ": " << error.message();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open the shell folders key";
        return;
    }
    char old[512];
    // One byte is held back because registry strings need not end in a zero. At most 511 bytes are
    // read, so old[size] below stays inside the buffer.
    DWORD size = sizeof(old) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "Personal", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        old[size] = 0;
        oldHome_.set = true;
        oldHome_.value = old;
    }
    setPersonal(key, documents());
    RegCloseKey(key);
}

TempHome::~TempHome() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    // Without a saved string the value is deleted, so that it does not go on naming a folder that
    // folder_ removes right after this body.
    if (oldHome_.set)
        setPersonal(key, oldHome_.value);
    else
        RegDeleteValueA(key, "Personal");
    RegCloseKey(key);
}

std::string TempHome::presetFolder() const {
    return documents() + "\\Varekworks\\Plug-In Settings\\QZ DeEsser KR4T-3\\";
}

// A folder that already exists is no error, so a second call with the same name returns the same
// path.
std::string TempHome::makeFolder(const std::string& name) const {
    std::error_code ignored;
    fs::create_directories(home() + "\\" + name, ignored);
    return home() + "\\" + name + "\\";
}

}  // namespace qztest
