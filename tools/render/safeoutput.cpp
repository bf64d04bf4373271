/*
 * Writes an output under a temporary name in the target's folder and gives it the real name as the
 * last step. A caller first asks checkTarget, then calls begin, writes through fd(), and ends with
 * commit or abandon; the destructor abandons whatever is left open. The temporary names of all
 * SafeOutput objects are shared in one locked table, which the thread from installInterruptCleanup
 * reads to delete them when a signal arrives. Keeping the temporary file in the target's folder
 * lets the final rename stay within one directory.
 */
#include "tools/render/safeoutput.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The temporary files being written, by every thread. The interrupt thread
// removes them under the same lock that creating and naming one takes, so
// none can be made and missed in between.
std::mutex gTempsLock;
// Keyed by a number handed out in rising order from 1, so -1 can mean "no entry" in SafeOutput.
std::map<long, std::string> gTemps;
long gNextTemp = 0;

// The caller must already hold gTempsLock; the mutex is not recursive, so locking it again here
// would hang.
long recordTemp(const std::string& path) {
    gTemps[++gNextTemp] = path;
    return gNextTemp;
}

// Takes the lock itself, unlike recordTemp. A negative id means nothing was recorded and is
// ignored.
void forgetTemp(long id) {
    if (id < 0) return;
    std::lock_guard<std::mutex> hold(gTempsLock);
    gTemps.erase(id);
}

// The folder part of a path as something that can be opened: "out.wav" gives ".", "/out.wav" gives
// "/" and "a/b.wav" gives "a".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which checkTarget refuses.
std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns an empty string when the path cannot be resolved, for instance because it does not
// exist.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The existing file a target names, through any symbolic link.
std::string resolveTarget(const std::string& target) {
    // lstat looks at the link itself, where stat would look through it. If the link leads nowhere,
    // realPath fails and the link's own path is returned.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const std::string real = realPath(target);
        if (!real.empty()) return real;
    }
    return target;
}

mode_t defaultMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644, the mode an ordinarily created file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A rename changes the folder, so the folder has to be flushed as well for the new name to survive
// a power loss. This is best effort: the file is already in place, and failures are ignored.
void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

// On any stat failure exists stays false, and device and inode must then not be compared.
FileIdentity identify(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

// Existing files are compared by device and inode, so hard links and symbolic links to one file
// count as the same. If just one exists they differ. If neither does, the resolved folders and the
// last name parts must match; a folder that cannot be resolved matches nothing.
bool sameTarget(const std::string& a, const std::string& b) {
    const FileIdentity ia = identify(a), ib = identify(b);
    if (ia.exists && ib.exists) return ia.device == ib.device && ia.inode == ib.inode;
    if (ia.exists != ib.exists) return false;
    const std::string da = realPath(directoryOf(a)), db = realPath(directoryOf(b));
    return !da.empty() && da == db && baseOf(a) == baseOf(b);
}

bool checkTarget(const std::string& target, bool force, const std::vector<ProtectedFile>& protect,
                 std::string& error) {
    if (target.empty() || baseOf(target).empty()) {
        error = "'" + target + "': not a file name";
        return false;
    }
    const FileIdentity id = identify(target);
    // The inputs are compared before force is looked at, so --force does not permit writing over
    // one. Comparing identities also catches an input reached by another path or link.
    for (const ProtectedFile& p : protect) {
        if (id.exists && p.identity.exists && id.device == p.identity.device &&
            id.inode == p.identity.inode) {
            error = target + ": is the input file " + p.path + "; refusing to write over it";
            return false;
        }
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = target + ": is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = target + ": exists and is not a regular file; refusing to replace it";
            return false;
        }
        if (!force) {
            error = target + ": already exists (use --force to replace it)";
            return false;
        }
    }
    // The folder tested is the one where begin will create its temporary file: for a link to
    // /data/x.wav that is /data, not the folder holding the link.
    const std::string dir = directoryOf(resolveTarget(target));
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
        error = target + ": folder " + dir + " does not exist";
        return false;
    }
    return true;
}

SafeOutput::~SafeOutput() {
    abandon();
}

bool SafeOutput::begin(const std::string& target, bool force, std::string& error) {
    // Lets one object be used again: an unfinished earlier output is dropped first.
    abandon();
    shownTarget_ = target;
    target_ = resolveTarget(target);
    force_ = force;
    struct stat st {};
    // A replaced file keeps its permission bits. mkostemp creates the file for its owner alone, so
    // the mode is remembered here and applied in commit.
    mode_ = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : defaultMode();

    // A hidden name, so a folder listing made meanwhile does not show it.
    std::string base = baseOf(target_);
    // Leaves room for the additions: 1 + 200 + 12 bytes make 213, below the usual limit of 255 for
    // a file name.
    if (base.size() > 200) base.resize(200);
    const std::string dir = directoryOf(target_);
    std::string pattern = (dir == "/" ? std::string() : dir) + "/." + base + ".part-XXXXXX";
    // mkostemp writes the chosen letters into its argument, so it needs a writable, terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made and recorded under one lock, so an interrupt removes it either way.
    std::unique_lock<std::mutex> hold(gTempsLock);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    // Saved at once, because later calls may change errno before the message is built.
    const int createError = errno;
    if (fd >= 0) {
        temp_ = name.data();
        fd_ = fd;
        slot_ = recordTemp(temp_);
    }
    hold.unlock();
    if (fd < 0) {
        error = target + ": cannot create a file in " + dir + ": " + std::strerror(createError);
        return false;
    }
    return true;
}

bool SafeOutput::commit(std::string& error) {
    if (fd_ < 0) {
        error = shownTarget_ + ": nothing to write";
        return false;
    }
    bool ok = true;
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (::fsync(fd_) != 0 || ::fchmod(fd_, mode_) != 0) {
        error = shownTarget_ + ": write failed: " + std::strerror(errno);
        ok = false;
    }
    // close can report a late write error. An earlier message is kept, since it names the first
    // cause.
    if (::close(fd_) != 0 && ok) {
        error = shownTarget_ + ": write failed: " + std::strerror(errno);
        ok = false;
    }
    // The descriptor is closed whether or not close succeeded. Clearing it stops abandon from
    // closing a number another thread may have been given since.
    fd_ = -1;
    if (!ok) {
        abandon();
        return false;
    }

    int result = 0;
    if (force_) {
        result = ::rename(temp_.c_str(), target_.c_str());
    } else {
        result = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        // These codes mean that the filesystem or the kernel lacks the flag. Other errors, EEXIST
        // among them, go straight to the message below.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No no-replace rename here: a hard link never replaces either.
            result = ::link(temp_.c_str(), target_.c_str());
            // The file now has two names, so dropping the temporary one completes the move.
            if (result == 0) {
                ::unlink(temp_.c_str());
            } else if (errno == EPERM || errno == EOPNOTSUPP) {
                // Nor hard links: the best left is to look just before renaming.
                struct stat st {};
                // result is still nonzero here, so setting errno sends this case to the same
                // "appeared while rendering" message.
                if (::lstat(target_.c_str(), &st) == 0)
                    errno = EEXIST;
                else
                    result = ::rename(temp_.c_str(), target_.c_str());
            }
        }
    }
    if (result != 0) {
        const int e = errno;
        error = shownTarget_ +
                (e == EEXIST ? ": appeared while rendering; left as it is (use "
                               "--force to replace it)"
                             : ": cannot rename into place: " + std::string(std::strerror(e)));
        abandon();
        return false;
    }
    // The temporary name no longer exists. Clearing the slot and temp_ leaves the destructor
    // nothing to delete.
    forgetTemp(slot_);
    slot_ = -1;
    temp_.clear();
    syncDirectory(directoryOf(target_));
    return true;
}

// May be called repeatedly, since each part is reset once handled. The file is deleted before its
// table entry, so an interrupt in between still finds the name.
void SafeOutput::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    forgetTemp(slot_);
    slot_ = -1;
}

void installInterruptCleanup() {
    // Interrupts are taken by one thread of their own (every thread made
    // later inherits the mask), never in a handler that could cut into a
    // thread holding the lock.
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaddset(&interrupts, sig);
    }
    // If blocking fails no thread is started, and the signals keep the handling they had.
    if (::pthread_sigmask(SIG_BLOCK, &interrupts, nullptr) != 0) return;
    std::thread([interrupts] {
        int sig = 0;
        while (::sigwait(&interrupts, &sig) != 0) {
        }
        // Held until the process ends, so begin in another thread cannot create a further
        // temporary file after the deletions.
        std::lock_guard<std::mutex> hold(gTempsLock);
        for (const auto& temp : gTemps) ::unlink(temp.second.c_str());
        static const char kSaid[] =
            "\nqz-deess: interrupted; files finished before stay, no "
            "partial file is left\n";
        if (::write(STDERR_FILENO, kSaid, sizeof kSaid - 1) < 0) {
        }
        // Die of the same signal, so the caller sees an interrupted run.
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        std::raise(sig);
        // Reached only if the raised signal did not end the process. The status follows the shell
        // convention: SIGINT, number 2, gives 130.
        std::_Exit(128 + sig);
    }).detach();
}
