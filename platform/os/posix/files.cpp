// Reading whole small files on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/os.h"

namespace os {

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
