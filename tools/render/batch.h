// Many inputs into one folder, rendered by a pool of workers, each file
// through its own plug-in instance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/render/render.h"

// dir/name, with one '/' between them; name alone where dir is empty.
std::string joinPath(const std::string& dir, const std::string& name);

struct BatchItem {
    std::string input, output;
    std::string error;  // set when the plan already refuses the file
};

struct BatchPlan {
    std::string outDir;
    std::string suffix;  // inserted before the extension: "take-deessed.wav"
    std::string format;  // --format, whose file type sets the extension
    bool recursive = false;
    bool analyzeOnly = false;  // no outputs to name
};

// The inputs as files: folders give their audio files (sorted; with
// `recursive` their subfolders' too, keeping the tree under outDir). False
// only when outDir cannot be made or used.
bool planBatch(const BatchPlan& plan, const std::vector<std::string>& inputs,
               std::vector<BatchItem>& items, std::string& error);

struct FileResult {
    std::string input, output;
    bool ok = false;
    std::string error;
    RenderReport report;
    double seconds = 0;  // wall-clock time of the file's run
};

struct BatchProgress {
    int filesDone = 0, files = 0;
    double share = 0;  // of the whole batch, running files counted by their frames
};

// Renders each item as `base` says, `jobs` at a time, in input order per
// worker. `finished` is called once per file, one call at a time, as each
// ends; `progress` about ten times a second on the calling thread.
std::vector<FileResult> runBatch(const std::vector<BatchItem>& items, const RenderJob& base,
                                 int jobs, const std::function<void(const FileResult&)>& finished,
                                 const std::function<void(const BatchProgress&)>& progress);

// The default for --jobs: the number of cores.
int defaultJobs();
