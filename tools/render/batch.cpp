/*
 * Turns a list of files and folders into render items, then runs them on a pool of threads.
 * planBatch expands folders, names the outputs and marks clashing files with an error instead of
 * stopping; runBatch passes those marks on as failed results and renders the rest. Workers draw
 * indexes from one atomic counter and fill separate slots of the results, while a mutex guards the
 * count of finished files and keeps the two callbacks from overlapping. The plan has to come
 * first, since runBatch makes subfolders but does not look for items that share an output.
 */
#include "tools/render/batch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "tools/render/audiofile.h"
#include "tools/render/safeoutput.h"
#include "tools/render/tuning.h"

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

namespace {
// Finds the dot that starts the extension, or npos. A leading dot does not count: in "dir/.wav"
// the slash is at 3 and the dot at 4, so 4 <= 3 + 1 gives npos. So does "a.b/c", whose dot lies
// before the slash.
std::size_t extensionAt(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1))
        return std::string::npos;
    return dot;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Audio files under `dir` as paths relative to it, sorted; hidden names
// (such as other runs' temporary files) are left out.
void listAudio(const std::string& dir, const std::string& relative, bool recursive,
               std::vector<std::string>& found) {
    DIR* d = ::opendir(joinPath(dir, relative).c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
    // readdir promises no order. Sorting keeps the plan the same from run to run, and with it
    // which of two clashing files is refused.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        if (isFolder(joinPath(dir, rel))) {
            if (recursive) listAudio(dir, rel, recursive, found);
        } else if (namesAudioFile(name)) {
            found.push_back(rel);
        }
    }
}

std::string baseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With outDir "out", suffix "-deessed" and no extension from the format, "sub/take.wav" becomes
// "out/sub/take-deessed.wav". An extension from the format replaces the input's own.
std::string outputName(const BatchPlan& plan, const std::string& relative) {
    std::string name = relative;
    std::size_t dot = extensionAt(name);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if (dot != std::string::npos) name.resize(dot);
    const std::string typeExt = extensionForFormat(plan.format);
    if (!typeExt.empty()) ext = "." + typeExt;
    return joinPath(plan.outDir, name + plan.suffix + ext);
}

bool makeFolders(const std::string& path, std::string& error) {
    std::size_t at = 0;
    // The search starts at index 1, past a leading '/', and what follows the last '/' is the file
    // name, which is not made: "out/sub/take.wav" makes "out" and "out/sub". EEXIST is accepted
    // because another worker may have just made the same folder.
    while ((at = path.find('/', at + 1)) != std::string::npos) {
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = part + ": cannot create the folder: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
}  // namespace

int defaultJobs() {
    // hardware_concurrency returns 0 when the count is unknown, which gives one worker. The cap of
    // 256 is also the most that --jobs accepts.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? static_cast<int>(std::min(cores, 256u)) : 1;
}

bool planBatch(const BatchPlan& plan, const std::vector<std::string>& inputs,
               std::vector<BatchItem>& items, std::string& error) {
    if (!plan.analyzeOnly) {
        struct stat st {};
        // The folder itself may be new; its parent must exist.
        if (::stat(plan.outDir.c_str(), &st) != 0 && ::mkdir(plan.outDir.c_str(), 0777) != 0) {
            error = plan.outDir + ": cannot create the folder: " + std::strerror(errno);
            return false;
        }
        // Asked again because the path may have existed as something other than a folder.
        if (::stat(plan.outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = plan.outDir + ": not a folder";
            return false;
        }
    }
    std::map<std::string, std::string> claimed;  // output -> the input that has it
    for (const std::string& input : inputs) {
        std::vector<std::pair<std::string, std::string>> files;  // path, relative name
        if (isFolder(input)) {
            std::vector<std::string> found;
            listAudio(input, "", plan.recursive, found);
            if (found.empty()) {
                items.push_back({input, "",
                                 input + ": holds no audio files" +
                                     std::string(plan.recursive ? ""
                                                                : " (--recursive descends into "
                                                                  "its folders)")});
                continue;
            }
            // The relative name leaves out the input folder's own name, so "a/take.wav" from
            // folder a and "b/take.wav" from folder b both aim at "take.wav" under outDir.
            for (const std::string& rel : found) files.push_back({joinPath(input, rel), rel});
        } else {
            files.push_back({input, baseName(input)});
        }
        for (const auto& f : files) {
            BatchItem item{f.first, plan.analyzeOnly ? "" : outputName(plan, f.second), ""};
            if (!plan.analyzeOnly) {
                // The first input to claim an output keeps it; a later one gets an error and is
                // still listed, so the other files go on. A refused item claims nothing.
                auto at = claimed.find(item.output);
                if (sameTarget(item.input, item.output))
                    item.error = item.input +
                                 ": its output would be the input itself; give a "
                                 "--suffix or another folder";
                else if (at != claimed.end())
                    item.error = item.input + ": its output " + item.output + " is also " +
                                 at->second + "'s; give the inputs apart";
                else
                    claimed[item.output] = item.input;
            }
            items.push_back(item);
        }
    }
    return true;
}

std::vector<FileResult> runBatch(const std::vector<BatchItem>& items, const RenderJob& base,
                                 int jobs, const std::function<void(const FileResult&)>& finished,
                                 const std::function<void(const BatchProgress&)>& progress) {
    std::vector<FileResult> results(items.size());
    // Each running file's share done, in millionths, for the one bar.
    std::unique_ptr<std::atomic<int>[]> shares(new std::atomic<int>[items.size()]);
    // The atomics come from a plain new[] and need a value before the progress sum reads them.
    for (std::size_t i = 0; i < items.size(); ++i) shares[i] = 0;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;

    auto work = [&] {
        for (;;) {
            // The atomic increment hands an index to one worker alone, so the slot in results
            // needs no lock. The vector has its full size already and does not move.
            const std::size_t i = next++;
            if (i >= items.size()) return;
            FileResult& r = results[i];
            r.input = items[i].input;
            r.output = items[i].output;
            const auto start = std::chrono::steady_clock::now();
            if (!items[i].error.empty()) {
                r.error = items[i].error;
            } else {
                RenderJob job = base;
                job.input = items[i].input;
                job.output = items[i].output;
                job.progress = [&shares, i](long long d, long long total, int) {
                    // 24000 of 48000 frames store 500000. With an unknown total the share stays 0
                    // until the file ends.
                    if (total > 0) shares[i] = int(1e6 * std::min(1.0, double(d) / total));
                };
                std::string error;
                r.ok = (job.analyzeOnly || makeFolders(job.output, error)) &&
                       renderTuned(job, r.report, error);
                if (!r.ok) r.error = error;
            }
            r.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            shares[i] = 1000000;
            // Held through finished as well, so that callback must not wait for another file to
            // end.
            std::lock_guard<std::mutex> hold(lock);
            ++done;
            if (finished) finished(r);
            changed.notify_all();
        }
    };
    // Eight jobs for three items start three threads. With no items one thread starts and returns
    // at once.
    const int workers = std::max(1, std::min<int>(jobs, static_cast<int>(items.size())));
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> hold(lock);
        while (done < static_cast<int>(items.size())) {
            // The wait releases the lock so workers can report. It ends on a finished file or
            // after 100 ms, and the loop tests done again, so a spurious wake-up only costs one
            // extra progress call.
            changed.wait_for(hold, std::chrono::milliseconds(100));
            if (!progress) continue;
            BatchProgress p;
            p.files = static_cast<int>(items.size());
            p.filesDone = done;
            double sum = 0;
            // With three files, one done, one halfway and one waiting, the share is (1 + 0.5 + 0)
            // / 3 = 0.5.
            for (std::size_t i = 0; i < items.size(); ++i) sum += shares[i] / 1e6;
            p.share = sum / double(items.size());
            progress(p);
        }
    }
    for (std::thread& t : pool) t.join();
    return results;
}
