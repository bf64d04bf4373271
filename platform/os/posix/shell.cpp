// Message box and web pages on POSIX desktops.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/os.h"

extern char** environ;

namespace os {
namespace {

// Resolved before forking: only async-signal-safe calls may follow a fork
// in a host that runs other threads.
bool findProgram(const char* name, std::string& found) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry would mean the current folder: never run from there.
        if (end > start) {
            std::string candidate = dirs.substr(start, end - start) + '/' + name;
            struct stat info;
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                access(candidate.c_str(), X_OK) == 0) {
                found = candidate;
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

// Until the toolkit draws its own box, the text goes to the host's error output.
void showMessageBox(const char* caption, const char* text) {
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
}

bool openWebPage(const char* address) {
    if (!address || !*address) return false;
    std::string program;
    if (!findProgram("xdg-open", program)) return false;
    char name[] = "xdg-open";
    char* const argv[] = {name, const_cast<char*>(address), nullptr};

    // Forked twice so the opener is never our child: nothing waits for the
    // browser and no zombie is left behind.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t opener = fork();
        if (opener == 0) {
            setsid();  // away from the host's terminal
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                if (null > 2) close(null);
            }
            execve(program.c_str(), argv, environ);
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        return errno == ECHILD;  // a host ignoring SIGCHLD has it reaped already
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace os
