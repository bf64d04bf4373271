// Reading whole small files, and replacing them, on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/os.h"

namespace os {
namespace {

std::atomic<std::uint64_t> gTemporaries{0};

// Eight hex digits that another save, in this process or another, is
// unlikely to pick at the same time; the exclusive creation settles the rest.
void uniqueSuffix(char* out, std::size_t size) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = static_cast<std::uint64_t>(getpid()) << 40 ^ gTemporaries.fetch_add(1) << 20 ^
                      static_cast<std::uint64_t>(now.tv_sec) << 30 ^
                      static_cast<std::uint64_t>(now.tv_nsec);
    // splitmix64's finaliser spreads every input bit over the digits.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    std::snprintf(out, size, "%08x", static_cast<unsigned>(x));
}

bool writeAll(int fd, const void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

bool writeFileReplacing(const char* path, const void* data, std::size_t size) {
    if (!path || !*path || (!data && size)) return false;
    const char* slash = std::strrchr(path, '/');
    if (slash && slash[1] == 0) return false;  // names a folder, not a file
    const std::string folder(path, slash ? static_cast<std::size_t>(slash + 1 - path) : 0);

    // O_EXCL never opens what is there already (a planted link or FIFO
    // included), so the file written is this call's own.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        char suffix[16];
        uniqueSuffix(suffix, sizeof(suffix));
        temporary = folder + '.' + suffix;
        fd = open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR) return false;
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size);
    // On disk before it replaces the old file, so a crash leaves one or the other.
    ok = ok && (fsync(fd) == 0 || errno == EINVAL);
    ok = close(fd) == 0 && ok;
    if (ok && replaceFile(temporary.c_str(), path)) return true;
    unlink(temporary.c_str());
    return false;
}

bool readRegularFile(const char* path, void* data, std::size_t size) {
    if (!path || !*path || !data) return false;
    // Opening a FIFO waits for a writer, and opening a device may act on
    // it: look first, and open without blocking in case the entry changed.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<unsigned long long>(info.st_size) == size;
    std::size_t done = 0;
    while (ok && done < size) {
        const ssize_t n = read(fd, static_cast<char*>(data) + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            ok = false;  // shorter than it said, or unreadable
    }
    close(fd);
    return ok;
}

}  // namespace os
