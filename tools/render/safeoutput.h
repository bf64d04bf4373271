// Output files that appear whole or not at all: written to a temporary file
// beside the target and renamed over it only when complete. An interrupt
// (Ctrl-C, SIGTERM, SIGHUP) removes the temporary files still open.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};
// Follows symbolic links, so a link to a file is that file.
FileIdentity identify(const std::string& path);

struct ProtectedFile {
    std::string path;
    FileIdentity identity;
};

// Whether `target` may be written: never one of `protect` (the inputs),
// never a folder or a device, and an existing file only with `force`.
bool checkTarget(const std::string& target, bool force, const std::vector<ProtectedFile>& protect,
                 std::string& error);
// Two names for one place, existing or not ("out.wav" and "./out.wav").
bool sameTarget(const std::string& a, const std::string& b);

class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Makes the temporary file beside the target (through a symbolic link,
    // beside the file it names).
    bool begin(const std::string& target, bool force, std::string& error);
    int fd() const { return fd_; }
    const std::string& target() const { return target_; }
    // Flushes to disk and renames over the target; without force an
    // existing target is never replaced, even one that appeared meanwhile.
    bool commit(std::string& error);
    // Removes the temporary file; the target is untouched.
    void abandon();

private:
    std::string shownTarget_;  // as the user wrote it, for messages
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    long slot_ = -1;
    bool force_ = false;
    mode_t mode_ = 0644;
};

// Starts the thread that removes open temporary files on an interrupt. Call
// it before any other thread is made.
void installInterruptCleanup();
