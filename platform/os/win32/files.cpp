// Reading whole small files, and replacing them, on Windows.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/os/os.h"
#include "platform/os/win32/ansinames.h"

namespace os {
namespace {

std::atomic<std::uint32_t> gTemporaries{0};

// Eight hex digits that another save, in this process or another, is
// unlikely to pick at the same time; the exclusive creation settles the rest.
// Short, so a temporary beside a 255-character path still fits in MAX_PATH.
void uniqueSuffix(char* out, std::size_t size) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t x = static_cast<std::uint64_t>(GetCurrentProcessId()) << 40 ^
                      static_cast<std::uint64_t>(gTemporaries.fetch_add(1)) << 20 ^
                      static_cast<std::uint64_t>(now.QuadPart);
    // splitmix64's finaliser spreads every input bit over the digits.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    std::snprintf(out, size, "%08x", static_cast<unsigned>(x));
}

bool writeAll(HANDLE file, const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t want = size - done;
        const DWORD chunk = want > 0x40000000u ? 0x40000000u : static_cast<DWORD>(want);
        DWORD wrote = 0;
        if (!WriteFile(file, static_cast<const char*>(data) + done, chunk, &wrote, nullptr) ||
            wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

}  // namespace

bool writeFileReplacing(const char* path, const void* data, std::size_t size) {
    if (!path || !*path || (!data && size)) return false;
    std::size_t name = 0;
    for (std::size_t i = 0; path[i]; ++i)
        if (isPathSeparator(path[i]) || path[i] == ':') name = i + 1;
    if (path[name] == 0) return false;  // names a folder, not a file
    const std::string folder(path, name);

    // CREATE_NEW never opens what is there already, so the file written is
    // this call's own.
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 64 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[16];
        uniqueSuffix(suffix, sizeof(suffix));
        temporary = folder + '.' + suffix;
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAll(file, data, size);
    // On disk before it replaces the old file, so a crash leaves one or the other.
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    // A reader that has the old file open without sharing its deletion holds
    // the move up for a moment: try again briefly before giving up.
    for (int attempt = 0; ok && attempt < 50; ++attempt) {
        if (replaceFile(temporary.c_str(), path)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        Sleep(2);
    }
    DeleteFileA(temporary.c_str());
    return false;
}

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
    // Shared for deletion too, so a save can replace the file meanwhile.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
