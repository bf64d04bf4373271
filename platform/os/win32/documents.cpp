// The documents folder as the shell records it for the current user.
#include <windows.h>

#include <cstring>

#include "platform/os/os.h"

namespace os {

bool documentsFolder(char* folder, std::size_t size) {
    if (!folder || size == 0) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char value[256];
    DWORD type = 0;
    // The query takes this as capacity and overwrites it with the stored byte count.
    DWORD bytes = sizeof(value) - 1;  // room for a terminator the value may lack
    const LONG result =
        RegQueryValueExA(key, "Personal", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // At most index 255, the byte held back above.
    value[bytes] = 0;

    char expanded[256];
    const char* documents = value;
    if (type == REG_EXPAND_SZ) {
        const DWORD n = ExpandEnvironmentStringsA(value, expanded, sizeof(expanded));
        // The count includes the terminator; one above the buffer size means the text did not fit.
        if (n == 0 || n > sizeof(expanded)) return false;
        documents = expanded;
    }
    // Trailing separators are not copied: "D:\Docs\" shrinks from 8 characters to 7.
    std::size_t length = std::strlen(documents);
    while (length > 0 && (documents[length - 1] == '\\' || documents[length - 1] == '/')) --length;
    // Equality is refused because the terminator needs a byte: a size of 10 takes 9 characters. Up
    // to here the caller's buffer is untouched.
    if (length == 0 || length >= size) return false;
    std::memcpy(folder, documents, length);
    folder[length] = 0;
    return true;
}

}  // namespace os
