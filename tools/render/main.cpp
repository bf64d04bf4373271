// qz-deess: de-esses audio files through the plug-in, as a host plays it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "qzversion.h"
#include "tools/render/audiofile.h"
#include "tools/render/commandline.h"
#include "tools/render/demosignal.h"
#include "tools/render/pluginhost.h"
#include "tools/render/presetreader.h"
#include "tools/render/render.h"
#include "tools/render/safeoutput.h"
#include "tools/render/usage.h"

namespace {
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Shorter files finish before a bar would be worth reading.
constexpr double kProgressAfterSeconds = 5.0;

const char kDemoInputName[] = "demo-sibilant.wav";
const char kDemoOutputName[] = "demo-sibilant-deessed.wav";

int fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "qz-deess: error: %s\n", message.c_str());
    return status;
}

void warn(const std::string& message) {
    std::fprintf(stderr, "qz-deess: warning: %s\n", message.c_str());
}

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { clear(); }

    void update(long long done, long long total, int sampleRate) {
        if (!enabled_ || total <= 0 || sampleRate <= 0) return;
        const double rate = sampleRate;
        if (double(total) / rate < kProgressAfterSeconds) return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && done < total && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double share = std::min(1.0, double(done) / double(total));
        const int width = 30, filled = int(share * width);
        std::string bar(filled, '#');
        bar += std::string(width - filled, '-');
        std::fprintf(stderr, "\rqz-deess: [%s] %3d%%  %.1f / %.1f s", bar.c_str(),
                     int(share * 100.0), double(done) / rate, double(total) / rate);
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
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

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Settings that show the plug-in at work on the demo signal's bursts.
Settings demoSettings() {
    Settings s;
    s.set(kParamThreshold, thresholdNormalised(-40.0));
    s.set(kParamRange, rangeNormalised(-40.0));
    s.set(kParamFrequency, frequencyNormalised(6500.0));
    s.set(kParamFilterMode, 1.0f);
    return s;
}

bool writeDemoInput(const std::string& path, bool force, std::string& error) {
    const DemoSignal signal = makeDemoSignal();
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
        const double t = (i + 0.5) * report.frameSeconds;
        bool core = false, near = false;
        for (const auto& s : spans) {
            core = core || (t > s.first + 0.04 && t < s.second - 0.04);
            near = near || (t > s.first - 0.06 && t < s.second + 0.06);
        }
        if (core) {
            burstSum += f.reductionDb;
            ++burstCount;
        } else if (!near && f.inRms > 0.01f) {
            voiceSum += f.reductionDb;
            ++voiceCount;
        }
    }
    bursts = burstCount ? burstSum / burstCount : 0.0;
    voice = voiceCount ? voiceSum / voiceCount : 0.0;
}

int runDemo(const CommandLine& cl, const PresetFile* preset, ProgressBar& bar) {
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
    if (!checkTarget(inPath, cl.force, protect, error) ||
        !checkTarget(outPath, cl.force, protect, error))
        return fail(error);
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

    std::printf("%s", formatSummary(job, report).c_str());
    if (report.summary.reductionMeasured) {
        double bursts = 0, voice = 0;
        demoReductions(report, bursts, voice);
        std::printf("  on the \"s\" bursts average reduction %.1f dB\n", bursts);
        std::printf("  on the voice      average reduction %.1f dB\n", voice);
    }
    std::printf("Listen to %s (before) and %s (after)%s%s.\n", inPath.c_str(), outPath.c_str(),
                cl.plotPath.empty() ? "" : "; the plot is ", cl.plotPath.c_str());
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) return fail(error, kExitUsage);
    if (cl.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        PluginHost host;
        const bool ok = host.open(48000.0, kRenderBlockSize, error);
        std::printf("qz-deess %s (%s, version %d)\n", QZ_VERSION,
                    ok ? host.effectName().c_str() : "plug-in unavailable",
                    ok ? host.vendorVersion() : 0);
        return ok ? 0 : kExitFailure;
    }

    PresetFile preset;
    const bool hasPreset = !cl.presetPath.empty();
    if (hasPreset && !loadPresetFile(cl.presetPath, preset, error)) return fail(error);

    if (cl.listParams) {
        std::string listing;
        if (!parameterListing(hasPreset ? &preset : nullptr, cl.settings, listing, error))
            return fail(error);
        std::fputs(listing.c_str(), stdout);
        return 0;
    }

    installInterruptCleanup();
    ProgressBar bar(!cl.quiet && ::isatty(STDERR_FILENO));
    if (cl.demo) return runDemo(cl, hasPreset ? &preset : nullptr, bar);

    RenderJob job;
    job.input = cl.files[0];
    job.output = cl.files[1];
    job.plot = cl.plotPath;
    job.format = cl.format;
    job.force = cl.force;
    job.preset = hasPreset ? &preset : nullptr;
    job.presetPath = cl.presetPath;
    job.settings = cl.settings;
    job.warn = [&](const std::string& text) {
        bar.clear();
        warn(text);
    };
    job.progress = [&](long long done, long long total, int rate) {
        bar.update(done, total, rate);
    };
    RenderReport report;
    if (!renderFile(job, report, error)) {
        bar.clear();
        return fail(error);
    }
    bar.clear();
    if (!cl.quiet) std::printf("%s", formatSummary(job, report).c_str());
    return 0;
}
