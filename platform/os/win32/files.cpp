// Reading whole small files on Windows.
#include <windows.h>

#include <string>

#include "platform/os/os.h"
#include "platform/os/win32/ansinames.h"

namespace os {

bool readRegularFile(const char* path, void* data, std::size_t size) {
    if (!path || !*path || !data) return false;
    // A listed name the code page cannot hold is found again by its '?' form.
    std::wstring wide;
    if (!win32::resolvePath(path, wide)) return false;
    // Folders and devices are refused before anything is opened; a pipe or
    // a device name (CON, NUL, ...) that still opens is told by its type.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) &&
              static_cast<unsigned long long>(length.QuadPart) == size;
    std::size_t done = 0;
    while (ok && done < size) {
        const std::size_t want = size - done;
        DWORD chunk = want > 0x40000000u ? 0x40000000u : static_cast<DWORD>(want);
        DWORD got = 0;
        ok = ReadFile(file, static_cast<char*>(data) + done, chunk, &got, nullptr) && got > 0;
        done += got;
    }
    CloseHandle(file);
    return ok;
}

}  // namespace os
