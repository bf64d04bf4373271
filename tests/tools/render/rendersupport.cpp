/*
 * Runs the renderer as a child process and makes, reads and compares the audio its tests need.
 * runDeess() is a Child started and then waited for; throughPipes() puts a feeding and a draining
 * thread around such a run. renderDirect() processes the same kind of samples inside the test
 * process through TestHost, without the command-line program.
 */
#include "tools/render/rendersupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/testhost.h"

namespace fs = std::filesystem;

// Forks; the parent returns at once with the pid while the child sets up its streams and becomes
// the program. A set-up step that ends in _exit(127) shows up in wait() as exit code 127.
Child::Child(const std::vector<std::string>& args, const RunOptions& options)
    : timeLimit_(options.timeLimitSeconds) {
    const std::string out = io_ / "stdout", err = io_ / "stderr";
    pid_ = fork();
    if (pid_ != 0) return;
    // Done before the files are opened, so relative stream and program paths count from the new
    // folder.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    const std::string outPath = options.stdoutPath.empty() ? out : options.stdoutPath;
    // Opening a named pipe blocks until its other end is opened. Here only the child waits for
    // that, not the test.
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int i =
        open(options.stdinPath.empty() ? "/dev/null" : options.stdinPath.c_str(), O_RDONLY);
    if (o < 0 || e < 0 || i < 0) _exit(127);
    dup2(i, STDIN_FILENO);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    if (options.fileSizeLimit >= 0) {
        // An ignored signal stays ignored across execv, and the limit is inherited too, so both
        // reach the program.
        signal(SIGXFSZ, SIG_IGN);  // so a write past the limit fails with EFBIG
        rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const auto& e : options.env) setenv(e.first.c_str(), e.second.c_str(), 1);
    std::vector<char*> argv;
    std::string program = options.program.empty() ? QZ_DEESS : options.program;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    // argv points into these strings, so program and copy must stay unchanged until execv.
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

// Kills and reaps a run that wait() never collected, as when a failed ASSERT leaves the test
// early.
Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

RunResult Child::wait() {
    RunResult r;
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit_);
    pid_t done;
    // Polls, because a blocking waitpid could not keep the time limit; 0 means the child is still
    // running.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            done = waitpid(pid_, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == pid_) {
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    }
    // The child is reaped and its pid may be reused, so the destructor must not signal it.
    pid_ = -1;
    // Missing when options.stdoutPath sent the output elsewhere; r.out then stays empty.
    if (exists(io_ / "stdout")) r.out = fileBytes(io_ / "stdout");
    r.err = fileBytes(io_ / "stderr");
    return r;
}

RunResult runDeess(const std::vector<std::string>& args, const RunOptions& options) {
    Child child(args, options);
    return child.wait();
}

std::vector<float> Audio::channel(int c) const {
    std::vector<float> out;
    // Steps over whole frames: channel 1 of a stereo file takes samples 1, 3, 5 and so on.
    for (std::size_t i = c; i < samples.size(); i += info.channels) out.push_back(samples[i]);
    return out;
}

void writeAudio(const std::string& path, int format, int channels, int rate,
                const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // Leaves only this function; the calling test goes on with the failure recorded.
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    // Counted in frames, not samples: 300 samples in 3 channels are 100 frames.
    EXPECT_EQ(sf_writef_float(f, interleaved.data(), sf_count_t(interleaved.size() / channels)),
              sf_count_t(interleaved.size() / channels));
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return a;
    }
    if (a.info.frames == SF_COUNT_MAX) {
        // A streamed FLAC leaves its length unknown: read to the end.
        std::vector<float> block(4096 * std::size_t(a.info.channels));
        sf_count_t n;
        while ((n = sf_readf_float(f, block.data(), 4096)) > 0)
            a.samples.insert(a.samples.end(), block.begin(), block.begin() + n * a.info.channels);
        // Replaces the unknown-length marker, so callers see a true frame count either way.
        a.info.frames = sf_count_t(a.samples.size()) / a.info.channels;
    } else {
        a.samples.resize(std::size_t(a.info.frames) * a.info.channels);
        EXPECT_EQ(sf_readf_float(f, a.samples.data(), a.info.frames), a.info.frames);
    }
    sf_close(f);
    return a;
}

std::vector<float> sibilantSignal(int channels, int rate, double seconds) {
    // A fixed seed, so equal arguments give equal samples and separate renders can be compared bit
    // for bit.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const std::size_t frames = std::size_t(seconds * rate);
    std::vector<float> v(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // Noise fills the last 0.08 s of each 0.2 s: at 0.15 s it is on, at 0.25 s (0.05 into the
        // second period) off. A signal of 0.12 s or less has none.
        const bool burst = std::fmod(t, 0.2) > 0.12;
        for (int c = 0; c < channels; ++c)
            v[i * channels + c] =
                static_cast<float>(0.3 * std::sin(2 * M_PI * (180 + 20 * c) * t)) +
                (burst ? 0.3f * noise(rng) : 0.0f);
    }
    return v;
}

// With the chunk id found at byte 60, bytes 72 to 75 are zeroed. Files that do not start as RIFF
// or RF64, such as FLAC, come back unchanged.
std::string renderedBytes(const std::string& path) {
    std::string bytes = fileBytes(path);
    const std::string::size_type peak = bytes.find("PEAK");
    // Chunk id and size, then the version, then the time stamp.
    if (bytes.size() >= 12 &&
        (bytes.compare(0, 4, "RIFF") == 0 || bytes.compare(0, 4, "RF64") == 0) &&
        peak != std::string::npos && peak + 16 <= bytes.size())
        bytes.replace(peak + 12, 4, 4, '\0');
    return bytes;
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // Looks at a link itself, not its target, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(path, ignored));
}

// Builds 72 bytes: 4 of identifier, 32 of name, then nine 4-byte floats from offset 36. The name
// is cut to 31 characters, which leaves byte 35 as its terminating zero.
std::string presetImage(const char* name, const float values[9]) {
    std::string image(72, '\0');
    std::memcpy(&image[0], "3vRK", 4);
    std::strncpy(&image[4], name, 31);
    for (int i = 0; i < 9; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        // Most significant byte first on any machine: 1.0f, bits 0x3F800000, is stored as 3F 80 00
        // 00.
        for (int b = 0; b < 4; ++b) image[36 + 4 * i + b] = char((bits >> (24 - 8 * b)) & 0xFF);
    }
    return image;
}

std::vector<float> renderDirect(const std::vector<float>& interleaved, int channels, float rate,
                                const std::vector<std::pair<int, float>>& settings) {
    const std::size_t frames = interleaved.size() / channels;
    std::vector<float> left(frames), right(frames), outL, outR;
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = interleaved[i * channels];
        // For mono, channels - 1 is 0, so this is the left sample again.
        right[i] = interleaved[i * channels + channels - 1];
    }
    TestHost host;
    if (!host.load()) {
        ADD_FAILURE() << "the plug-in module did not load";
        return {};
    }
    host.start(rate, 300);  // another block size than the renderer's
    for (const auto& s : settings) host.setParameter(s.first, s.second);
    host.process(left, right, outL, outR, 300);
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i * channels] = outL[i];
        if (channels == 2) out[i * 2 + 1] = outR[i];
    }
    return out;
}

// Both threads must be running before the child starts, because each end of a named pipe waits for
// the other to open. Draining during the run also keeps the child from stalling on a full output
// pipe, which would stall the feed in turn.
std::string throughPipes(const ScratchDir& dir, const std::vector<std::string>& args,
                         const std::string& input, RunResult* result) {
    const std::string in = dir / "stdin.pipe", out = dir / "stdout.pipe";
    EXPECT_EQ(mkfifo(in.c_str(), 0600), 0);
    EXPECT_EQ(mkfifo(out.c_str(), 0600), 0);
    std::string streamed;
    std::thread feed([&] {
        // A run that stops reading early ends the feed, not the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // Blocked for this thread alone: write then returns an error instead of the signal ending
        // the test process.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = open(in.c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < input.size();) {
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        // Closing the write end is what gives the child its end of input.
        if (fd >= 0) close(fd);
    });
    std::thread drain([&] {
        const int fd = open(out.c_str(), O_RDONLY);
        char buffer[65536];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) streamed.append(buffer, n);
        if (fd >= 0) close(fd);
    });
    RunOptions options;
    options.stdinPath = in;
    options.stdoutPath = out;
    const RunResult r = runDeess(args, options);
    feed.join();
    // Only after this join may streamed be read here, since the drain thread appends to it.
    drain.join();
    if (result)
        *result = r;
    else
        EXPECT_EQ(r.exitCode, 0) << r.err;
    unlink(in.c_str());
    unlink(out.c_str());
    return streamed;
}
