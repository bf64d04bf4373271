// qz-deess: de-esses audio files through the plug-in, as a host plays it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qzversion.h"
#include "tools/render/audiofile.h"
#include "tools/render/batch.h"
#include "tools/render/commandline.h"
#include "tools/render/demosignal.h"
#include "tools/render/pluginhost.h"
#include "tools/render/presetreader.h"
#include "tools/render/render.h"
#include "tools/render/report.h"
#include "tools/render/safeoutput.h"
#include "tools/render/tuning.h"
#include "tools/render/usage.h"

namespace {
// Status 2 is for commands that cannot be carried out as given, and 1 is for work that failed.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Shorter files finish before a bar would be worth reading.
constexpr double kProgressAfterSeconds = 5.0;

const char kDemoInputName[] = "demo-sibilant.wav";
const char kDemoOutputName[] = "demo-sibilant-deessed.wav";

// Returns the status it is given, so a caller can report and leave in one statement.
int fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "qz-deess: error: %s\n", message.c_str());
    return status;
}

// The first reason a write to standard output failed, for the one error line.
int gStdoutErrno = 0;

// errno is cleared first so that an older value is not recorded as the reason. Text may sit in the
// buffer without an error yet; finishStandardOutput flushes it and reports a failure that shows up
// then.
void say(FILE* to, const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), to) == EOF && to == stdout && !gStdoutErrno) gStdoutErrno = errno;
}

std::string printed(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass only measures, the second fills a string of that length. The copy
// of the arguments is needed because a va_list cannot be read again after vsnprintf has used it.
// For "%d" with 42, n is 2 and the second call gets a size of 3, the last character being the
// string's own terminator. A failed or empty format gives an empty string.
std::string printed(const char* fmt, ...) {
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "qz-deess: warning: %s\n", message.c_str());
}

// A single line on standard error, redrawn in place with a carriage return. It holds no lock:
// where several threads print, the callers hold the printing mutex around it. Other text must be
// preceded by clear(), or it lands on the same line as the bar.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { clear(); }

    void update(long long done, long long total, int sampleRate) {
        if (!enabled_ || total <= 0 || sampleRate <= 0) return;
        const double rate = sampleRate;
        // At 48000 Hz, 192000 frames last 4 seconds and draw no bar.
        if (double(total) / rate < kProgressAfterSeconds) return;
        const auto now = std::chrono::steady_clock::now();
        // Redraws are at least 100 ms apart, except the first, which has no earlier time to
        // compare with, and the last, so that the bar can reach its end.
        if (shown_ && done < total && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double share = std::min(1.0, double(done) / double(total));
        // For 240000 of 480000 frames at 48000 Hz the share is 0.5, which fills 15 of the 30
        // places and reads 50% and 5.0 / 10.0 s.
        const int width = 30, filled = int(share * width);
        std::string bar(filled, '#');
        bar += std::string(width - filled, '-');
        std::fprintf(stderr, "\rqz-deess: [%s] %3d%%  %.1f / %.1f s", bar.c_str(),
                     int(share * 100.0), double(done) / rate, double(total) / rate);
        std::fflush(stderr);
        shown_ = true;
    }
    // Files done of all, and the time left from the share done so far.
    void updateBatch(int filesDone, int files, double share, double elapsed) {
        // Nothing is drawn in the first second, so a short batch shows no bar.
        if (!enabled_ || files <= 0 || elapsed < 1.0) return;
        const int width = 30, filled = int(std::min(1.0, share) * width);
        std::string bar(filled, '#');
        bar += std::string(width - filled, '-');
        // Assumes the rest runs at the pace so far: 30 seconds for a share of 0.25 leave 30 * 0.75
        // / 0.25 = 90, shown as 1:30. Up to 1% done the estimate would swing too much, and -1
        // leaves the text out.
        const double left = share > 0.01 ? elapsed * (1.0 - share) / share : -1.0;
        char leftText[32] = "";
        if (left >= 0)
            std::snprintf(leftText, sizeof leftText, ", %d:%02d left", int(left) / 60,
                          int(left) % 60);
        // The trailing spaces cover what remains of a longer line drawn before, as when 10:00
        // becomes 9:59.
        std::fprintf(stderr, "\rqz-deess: [%s] %3d%%  %d/%d files%s   ", bar.c_str(),
                     int(share * 100.0), filesDone, files, leftText);
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
        // Makes repeated calls harmless, so callers clear without asking whether a bar is up, and
        // standard error gets no stray blanks when none was drawn.
        if (!shown_) return;
        std::fprintf(stderr, "\r%72s\r", "");
        std::fflush(stderr);
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Settings that show the plug-in at work on the demo signal's bursts.
Settings demoSettings() {
    Settings s;
    // The helpers turn dB and Hz into the plug-in's normalised values, the form in which Settings
    // holds them.
    s.set(kParamThreshold, thresholdNormalised(-40.0));
    s.set(kParamRange, rangeNormalised(-40.0));
    s.set(kParamFrequency, frequencyNormalised(6500.0));
    s.set(kParamFilterMode, 1.0f);
    return s;
}

// Writes the demo signal as a 24-bit stereo WAV. The writer is closed before the commit, so a
// failure while closing still keeps the file from being committed.
bool writeDemoInput(const std::string& path, bool force, std::string& error) {
    const DemoSignal signal = makeDemoSignal();
    // Left and right samples alternate. The writer is given the count of frames, so 48000 frames
    // stand for 96000 floats here.
    std::vector<float> interleaved(signal.left.size() * 2);
    for (std::size_t i = 0; i < signal.left.size(); ++i) {
        interleaved[2 * i] = signal.left[i];
        interleaved[2 * i + 1] = signal.right[i];
    }
    SafeOutput output;
    if (!output.begin(path, force, error)) return false;
    AudioWriter writer;
    if (!writer.open(output.fd(), path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, signal.sampleRate,
                     error) ||
        !writer.write(interleaved.data(), static_cast<long long>(signal.left.size()), error) ||
        !writer.close(error))
        return false;
    return output.commit(error);
}

// Average reduction over the frames whose centre lies in the bursts' cores,
// and over the voiced frames well away from any burst.
void demoReductions(const RenderReport& report, double& bursts, double& voice) {
    const std::vector<std::pair<double, double>> spans = demoBursts();
    double burstSum = 0, voiceSum = 0;
    int burstCount = 0, voiceCount = 0;
    for (std::size_t i = 0; i < report.frames.size(); ++i) {
        const LevelFrame& f = report.frames[i];
        // The middle of frame i: with frames of 0.01 s, frame 10 is placed at 0.105 s.
        const double t = (i + 0.5) * report.frameSeconds;
        bool core = false, near = false;
        for (const auto& s : spans) {
            // A burst from 1.00 to 1.20 s has its core from 1.04 to 1.16 s and counts as near from
            // 0.94 to 1.26 s. Frames between the two limits go into neither average, which keeps
            // the edges of a burst out of both figures.
            core = core || (t > s.first + 0.04 && t < s.second - 0.04);
            near = near || (t > s.first - 0.06 && t < s.second + 0.06);
        }
        if (core) {
            burstSum += f.reductionDb;
            ++burstCount;
        } else if (!near && f.inRms > 0.01f) {
            // Frames with an input level of 0.01 or less, 40 dB below full scale, are left out, as
            // silence would pull the voice's average down.
            voiceSum += f.reductionDb;
            ++voiceCount;
        }
    }
    // An empty group gives 0 instead of a division by zero.
    bursts = burstCount ? burstSum / burstCount : 0.0;
    voice = voiceCount ? voiceSum / voiceCount : 0.0;
}

int runDemo(const CommandLine& cl, const PresetFile* preset, ProgressBar& bar) {
    // The "." serves only the folder checks. The paths below are built from cl.outDir itself, so
    // without a folder the names are printed bare.
    const std::string dir = cl.outDir.empty() ? "." : cl.outDir;
    struct stat st {};
    // The folder itself may be new; its parent must exist.
    if (::stat(dir.c_str(), &st) != 0 && ::mkdir(dir.c_str(), 0777) != 0)
        return fail("--out-dir " + dir + ": cannot create the folder: " + std::strerror(errno));
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("--out-dir " + dir + ": not a folder");
    const std::string inPath = joinPath(cl.outDir, kDemoInputName);
    const std::string outPath = joinPath(cl.outDir, kDemoOutputName);
    std::string error;
    std::vector<ProtectedFile> protect;
    if (preset) protect.push_back({cl.presetPath, identify(cl.presetPath)});
    // Both targets are checked before either is written, so a refused second name does not leave a
    // new first file behind. The preset is passed along as a file to protect.
    if (!checkTarget(inPath, cl.force, protect, error) ||
        !checkTarget(outPath, cl.force, protect, error))
        return fail(error);
    // Neither demo file may exist yet, so the plot's path is compared with both names here, before
    // the input is made.
    if (!cl.plotPath.empty() &&
        (sameTarget(cl.plotPath, inPath) || sameTarget(cl.plotPath, outPath)))
        return fail(cl.plotPath + ": the plot would replace a demo audio file");
    if (!writeDemoInput(inPath, cl.force, error)) return fail(error);

    RenderJob job;
    job.input = inPath;
    job.output = outPath;
    job.plot = cl.plotPath;
    job.format = cl.format;
    job.force = cl.force;
    job.preset = preset;
    job.presetPath = cl.presetPath;
    // A preset takes the place of the demo's own settings, with the command line's passed beside
    // it. Without one, the command line's settings are laid over the demo's, so "--range" changes
    // the range and leaves the demo's threshold.
    if (preset) {
        job.settings = cl.settings;
    } else {
        job.settings = demoSettings();
        job.settings.overlay(cl.settings);
    }
    job.warn = [&](const std::string& text) {
        bar.clear();
        warn(text);
    };
    job.progress = [&](long long done, long long total, int rate) {
        bar.update(done, total, rate);
    };
    RenderReport report;
    if (!renderFile(job, report, error)) return fail(error);
    bar.clear();
    if (cl.quiet) return 0;

    say(stdout, formatSummary(job, report));
    if (report.summary.reductionMeasured) {
        double bursts = 0, voice = 0;
        demoReductions(report, bursts, voice);
        say(stdout, printed("  on the \"s\" bursts average reduction %.1f dB\n", bursts));
        say(stdout, printed("  on the voice      average reduction %.1f dB\n", voice));
    }
    say(stdout,
        printed("Listen to %s (before) and %s (after)%s%s.\n", inPath.c_str(), outPath.c_str(),
                cl.plotPath.empty() ? "" : "; the plot is ", cl.plotPath.c_str()));
    return 0;
}

std::string sibilanceLine(const RenderReport& report) {
    const Sibilance& s = report.sibilance;
    if (!s.measured) return "  sibilance       not measured (bypass or listen)\n";
    char line[256];
    // The text holds numbers only, no paths, so a fixed buffer does. A share of 0.125 prints as
    // 12.5%.
    std::snprintf(line, sizeof line,
                  "  sibilance       %d stretches, %.1f%% of the time (%.2f s), reduction on "
                  "them average %.1f dB, largest %.1f dB\n",
                  s.stretches, 100.0 * s.share, s.seconds, s.averageReductionDb,
                  s.largestReductionDb);
    return line;
}

// One line per finished file in a batch.
std::string fileLine(const FileResult& r) {
    // An empty output marks a file that was only analysed, so the line gives its sibilance in
    // place of a target. Where no reduction was measured, only the length follows the names.
    const RunSummary& s = r.report.summary;
    // Sized to the text: a batch's two paths can be long.
    if (r.output.empty())
        return printed("%s: %.3f s, sibilance %.1f%% of the time, average %.1f dB\n",
                       r.input.c_str(), s.seconds(), 100.0 * r.report.sibilance.share,
                       r.report.sibilance.averageReductionDb);
    if (s.reductionMeasured)
        return printed("%s -> %s: %.3f s, reduction largest %.1f dB, average %.1f dB\n",
                       r.input.c_str(), r.output.c_str(), s.seconds(), s.maxReductionDb,
                       s.meanReductionDb);
    return printed("%s -> %s: %.3f s\n", r.input.c_str(), r.output.c_str(), s.seconds());
}

// The files a report must never replace: the inputs and the preset.
std::vector<ProtectedFile> reportProtects(const CommandLine& cl) {
    std::vector<ProtectedFile> protect;
    // In a single run the files include OUTPUT, so the report is also kept off the audio. '-'
    // names a stream and has no file to identify.
    for (const std::string& f : cl.files)
        if (f != "-") protect.push_back({f, identify(f)});
    if (!cl.presetPath.empty()) protect.push_back({cl.presetPath, identify(cl.presetPath)});
    return protect;
}

// Has printed its own error when it returns false, so the callers only return the status.
bool writeJson(const CommandLine& cl, const std::vector<FileResult>& results) {
    const std::string text = jsonReport(results, QZ_VERSION);
    if (cl.jsonPath == "-") {
        say(stdout, text);
        return true;
    }
    std::string error;
    SafeOutput out;
    // run() made this check before the work began. It is repeated because files may have appeared
    // since, among them the outputs just rendered.
    if (!checkTarget(cl.jsonPath, cl.force, reportProtects(cl), error) ||
        !out.begin(cl.jsonPath, cl.force, error)) {
        fail(error);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted. A
        // return of 0 counts as a failure, since the loop might otherwise never end.
        const ssize_t n = ::write(out.fd(), text.data() + done, text.size() - done);
        if (n <= 0) {
            fail(cl.jsonPath + ": write failed: " + std::strerror(errno));
            return false;
        }
        done += std::size_t(n);
    }
    // Reached only with the whole text written, so a partial report is not committed.
    if (!out.commit(error)) {
        fail(error);
        return false;
    }
    return true;
}

int runMany(const CommandLine& cl, const RenderJob& base, ProgressBar& bar, std::mutex& printing) {
    BatchPlan plan;
    plan.outDir = cl.outDir;
    plan.suffix = cl.suffix;
    plan.format = cl.format;
    plan.recursive = cl.recursive;
    plan.analyzeOnly = cl.analyze;
    std::vector<BatchItem> items;
    std::string error;
    // Fails here only when the output folder cannot be used. Files the plan refused come back from
    // runBatch as failed results and are counted with the others.
    if (!planBatch(plan, cl.files, items, error)) return fail(error);
    // With the report on standard output, the lines about files move to standard error to keep the
    // JSON whole.
    FILE* talk = cl.jsonPath == "-" ? stderr : stdout;
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    const std::vector<FileResult> results = runBatch(
        items, base, cl.jobs > 0 ? cl.jobs : defaultJobs(),
        [&](const FileResult& r) {
            // runBatch already calls this for one file at a time, which is enough for the failed
            // count. The mutex is for job.warn, which takes it too and could otherwise print in
            // the middle of a line or onto the bar.
            std::lock_guard<std::mutex> hold(printing);
            bar.clear();
            if (!r.ok) {
                ++failed;
                std::fprintf(stderr, "qz-deess: error: %s\n", r.error.c_str());
            } else if (!cl.quiet) {
                say(talk, fileLine(r));
                std::fflush(talk);
            }
        },
        [&](const BatchProgress& p) {
            std::lock_guard<std::mutex> hold(printing);
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bar.updateBatch(p.filesDone, p.files, p.share, elapsed);
        });
    bar.clear();
    // Written even when files failed, so that their errors are in the report as well.
    if (!cl.jsonPath.empty() && !writeJson(cl, results)) return kExitFailure;
    if (failed) {
        std::fprintf(stderr, "qz-deess: %d of %zu files failed\n", failed, results.size());
        return kExitFailure;
    }
    return 0;
}

// Handles the commands that render nothing first, then makes the checks that can refuse a render,
// and only then sets up the job. A single file is rendered here; the demo and a batch go to
// runDemo and runMany.
int run(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) return fail(error, kExitUsage);
    if (cl.help) {
        say(stdout, usageText());
        return 0;
    }
    if (cl.version) {
        // The name and version number come from the plug-in itself, so it has to open. If it does
        // not, the line is still printed, but the status is a failure.
        PluginHost host;
        const bool ok = host.open(48000.0, kRenderBlockSize, error);
        say(stdout, printed("qz-deess %s (%s, version %d)\n", QZ_VERSION,
                            ok ? host.effectName().c_str() : "plug-in unavailable",
                            ok ? host.vendorVersion() : 0));
        return ok ? 0 : kExitFailure;
    }

    if (cl.listPresets) {
        std::vector<PresetEntry> presets;
        std::string folder;
        if (!listPresets(presets, folder, error)) return fail(error);
        if (presets.empty()) {
            say(stdout, "No presets in " + folder + "\n");
            return 0;
        }
        say(stdout, "Presets in " + folder + ":\n");
        for (const PresetEntry& p : presets) say(stdout, "  " + p.name + "\n");
        return 0;
    }

    PresetFile preset;
    const bool hasPreset = !cl.presetPath.empty();
    // The resolved path replaces the one given, so the later checks that protect the preset look
    // at the file that was really loaded.
    if (hasPreset && (!resolvePresetPath(cl.presetPath, cl.presetPath, error) ||
                      !loadPresetFile(cl.presetPath, preset, error)))
        return fail(error);

    // Comes after the preset is loaded, because the listing takes its values into account.
    if (cl.listParams) {
        std::string listing;
        if (!parameterListing(hasPreset ? &preset : nullptr, cl.settings, listing, error))
            return fail(error);
        say(stdout, listing);
        return 0;
    }

    // A report that could not be written is known before any work is done.
    if (!cl.jsonPath.empty() && cl.jsonPath != "-" &&
        !checkTarget(cl.jsonPath, cl.force, reportProtects(cl), error))
        return fail(error);
    // Applies to a single run with '-' as OUTPUT; in a batch or an analysis the second file would
    // not be an output.
    if (!cl.batch && !cl.analyze && cl.files.size() == 2 && cl.files[1] == "-" &&
        ::isatty(STDOUT_FILENO))
        return fail("standard output is a terminal; send the audio into a pipe or a file",
                    kExitUsage);
    // AIFF's header takes its sizes after the samples, which a pipe cannot go
    // back for: refused before anything is read or written.
    if (!cl.batch && !cl.analyze && cl.files.size() == 2 && cl.files[1] == "-" &&
        extensionForFormat(cl.format) == "aiff" && ::lseek(STDOUT_FILENO, 0, SEEK_CUR) < 0)
        return fail(
            "AIFF cannot be streamed into a pipe; choose --format wav or flac, or send "
            "standard output to a file",
            kExitUsage);

    // Installed before the demo or a render opens its first output.
    installInterruptCleanup();
    // The bar needs a terminal: in a log its carriage returns would only pile up text.
    ProgressBar bar(!cl.quiet && ::isatty(STDERR_FILENO));
    if (cl.demo) return runDemo(cl, hasPreset ? &preset : nullptr, bar);

    RenderJob job;
    job.plot = cl.plotPath;
    job.format = cl.format;
    job.force = cl.force;
    job.preset = hasPreset ? &preset : nullptr;
    job.presetPath = cl.presetPath;
    job.settings = cl.settings;
    job.analyzeOnly = cl.analyze;
    job.frequencyAuto = cl.frequencyAuto;
    job.dither = cl.dither;
    job.targetReductionDb = cl.targetReductionDb;
    if (!cl.rawFormat.empty()) {
        SF_INFO raw;
        // The result is not tested because parseCommandLine has already accepted the same text.
        parseRawFormat(cl.rawFormat, raw, error);
        job.raw = raw;
    }
    std::mutex printing;
    job.warn = [&](const std::string& text) {
        // In a batch each worker has a copy of this callback, and the copies share the one mutex
        // and bar.
        std::lock_guard<std::mutex> hold(printing);
        bar.clear();
        warn(text);
    };
    // Has to come before files[1] is read as an output, since in a batch the files are inputs.
    if (cl.batch) return runMany(cl, job, bar, printing);

    job.input = cl.files[0];
    // A single analysis has just one file, so files[1] must not be touched then.
    job.output = cl.analyze ? "" : cl.files[1];
    job.progress = [&](long long done, long long total, int rate) {
        bar.update(done, total, rate);
    };
    // One run is put in the same form as a batch's results, so writeJson serves both.
    FileResult result;
    result.input = job.input;
    result.output = job.output;
    const auto start = std::chrono::steady_clock::now();
    result.ok = renderTuned(job, result.report, error);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bar.clear();
    if (!result.ok) result.error = error;
    // With the audio or the report on standard output, the summary goes to
    // standard error.
    FILE* talk = job.output == "-" || cl.jsonPath == "-" ? stderr : stdout;
    if (result.ok && !cl.quiet) {
        say(talk, formatSummary(job, result.report));
        if (cl.analyze) say(talk, sibilanceLine(result.report));
    }
    // Comes before the failure is returned, so a failed run also leaves a report with its error.
    if (!cl.jsonPath.empty() && !writeJson(cl, {result})) return kExitFailure;
    if (!result.ok) return fail(error);
    return 0;
}

// Whatever went to standard output must have arrived: a listing or summary
// lost to a full disk or a closed pipe is a failure, not a success.
int finishStandardOutput(int status) {
    // Cleared so that a reason found after the flush belongs to the flush. If the flush succeeds
    // or gives no reason, the one kept by say() is used.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int e = !flushed && errno ? errno : gStdoutErrno;
    // The stream's error flag also catches text lost earlier, even when this last flush succeeds.
    // In that case a status of 0 becomes a failure.
    if (flushed && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "qz-deess: error: standard output: write failed%s%s\n", e ? ": " : "",
                 e ? std::strerror(e) : "");
    return kExitFailure;
}
}  // namespace

int main(int argc, char** argv) {
    // run() has returned by the time the output is flushed, so its bar is already cleared and the
    // error line starts on a clean line.
    return finishStandardOutput(run(argc, argv));
}
