// Shared by the renderer's tests: a scratch folder, the program run as a
// child process, and small audio files made and read with libsndfile.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/scratch.h"

using qztest::ScratchDir;

struct RunResult {
    int exitCode = -1;  // -1 when killed by a signal
    int signal = 0;
    bool timedOut = false;  // killed after the run's time limit
    std::string out, err;
};

struct RunOptions {
    std::string program;  // the program to run; qz-deess when empty
    std::string cwd;
    long long fileSizeLimit = -1;  // RLIMIT_FSIZE for the child, SIGXFSZ ignored
    // A run that hangs is killed after this, so the test fails instead.
    double timeLimitSeconds = 60;
    // Where standard input comes from and output goes, instead of /dev/null
    // and a captured file.
    std::string stdinPath, stdoutPath;
    std::vector<std::pair<std::string, std::string>> env;  // set in the child
};

// A running qz-deess (or options.program); wait() collects it.
class Child {
public:
    Child(const std::vector<std::string>& args, const RunOptions& options = {});
    ~Child();
    pid_t pid() const { return pid_; }
    RunResult wait();

private:
    ScratchDir io_;
    pid_t pid_ = -1;
    double timeLimit_;
};

RunResult runDeess(const std::vector<std::string>& args, const RunOptions& options = {});
// Runs with `input` written into a pipe as standard input and standard
// output read from another; answers what came out. The run must succeed
// unless `result` is given to take how it ended.
std::string throughPipes(const ScratchDir& dir, const std::vector<std::string>& args,
                         const std::string& input, RunResult* result = nullptr);

struct Audio {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
    std::vector<float> channel(int c) const;
};

void writeAudio(const std::string& path, int format, int channels, int rate,
                const std::vector<float>& interleaved);
Audio readAudio(const std::string& path);
// Interleaved; a voiced tone with bursts of noise, different per channel.
std::vector<float> sibilantSignal(int channels, int rate, double seconds);

using qztest::fileBytes;
using qztest::writeBytes;
bool exists(const std::string& path);
// A rendered file's bytes with the time stamp of a float WAV's PEAK chunk
// zeroed: libsndfile writes the clock's second there, so two renders of
// the same audio differ in it when they straddle a second.
std::string renderedBytes(const std::string& path);

// A .prg image: identifier, name, nine big-endian values.
std::string presetImage(const char* name, const float values[9]);

// Runs the module through its own `main`, as a host does, with the given
// normalised settings; mono feeds one signal to both inputs.
std::vector<float> renderDirect(const std::vector<float>& interleaved, int channels, float rate,
                                const std::vector<std::pair<int, float>>& settings);

using qztest::sameBits;
