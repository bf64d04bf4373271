#include "tools/render/render.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/render/audiofile.h"
#include "tools/render/plot.h"
#include "tools/render/pluginhost.h"
#include "tools/render/safeoutput.h"

namespace {
constexpr double kLowestPluginRate = 44100.0;

std::string format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

// "-30.0 dB", "+3.0 dB"; never "-0.0".
std::string dbText(double db, const char* unit = "dB") {
    if (std::fabs(db) < 0.05) db = 0.0;
    return format(db > 0.0 ? "%+.1f " : "%.1f ", db) + unit;
}

std::string dbfsText(double linear) {
    const double db = toDb(linear);
    return std::isfinite(db) ? dbText(db, "dBFS") : std::string("-inf dBFS");
}

// Text from a file shown on a terminal: no control characters.
std::string printable(const std::string& s) {
    std::string out;
    for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

void applySettings(PluginHost& host, const PresetFile* preset, const Settings& settings) {
    if (preset)
        for (int i = 0; i < kNumParameters; ++i) host.setParameter(i, preset->values[i]);
    for (int i = 0; i < kNumParameters; ++i)
        if (settings.values[i]) host.setParameter(i, *settings.values[i]);
}

std::string describeSettings(PluginHost& host) {
    std::string s = "threshold " + dbText(thresholdDb(host.getParameter(kParamThreshold))) +
                    ", range " + dbText(rangeDb(host.getParameter(kParamRange))) + ", frequency " +
                    host.displayWithLabel(kParamFrequency) +
                    (switchOn(host.getParameter(kParamFilterMode)) ? " band-pass" : " high-pass") +
                    ", master " + dbText(masterDb(host.getParameter(kParamMasterLevel)));
    if (switchOn(host.getParameter(kParamListen))) s += ", listen";
    if (switchOn(host.getParameter(kParamBypass))) s += ", bypass";
    return s;
}

std::string channelsText(int channels) {
    return channels == 1 ? "mono" : "stereo";
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

bool renderFile(const RenderJob& job, RenderReport& report, std::string& error) {
    auto warn = [&](const std::string& text) {
        if (job.warn) job.warn(text);
    };
    AudioReader reader;
    if (!reader.open(job.input, error)) return false;
    const int channels = reader.channels();
    const int rate = reader.sampleRate();

    std::vector<ProtectedFile> protect = {{job.input, identify(job.input)}};
    if (!job.presetPath.empty()) protect.push_back({job.presetPath, identify(job.presetPath)});
    if (!checkTarget(job.output, job.force, protect, error)) return false;
    if (!job.plot.empty()) {
        if (sameTarget(job.plot, job.output)) {
            error = job.plot + ": the plot and the audio output are the same file";
            return false;
        }
        if (!checkTarget(job.plot, job.force, protect, error)) return false;
    }
    int outputFormat = 0;
    std::string formatWarning;
    if (!chooseOutputFormat(reader.format(), channels, rate, job.format, job.output, outputFormat,
                            formatWarning, error))
        return false;
    if (!formatWarning.empty()) warn(formatWarning);

    PluginHost host;
    if (!host.open(rate, kRenderBlockSize, error)) return false;
    applySettings(host, job.preset, job.settings);
    report.bypassed = switchOn(host.getParameter(kParamBypass));
    report.listening = switchOn(host.getParameter(kParamListen));
    report.settingsText = describeSettings(host);
    report.inputFormat = reader.format();
    report.outputFormat = outputFormat;
    if (rate < kLowestPluginRate) {
        const double ratio = rate / kLowestPluginRate;
        const double hz = frequencyHzInDouble(host.getParameter(kParamFrequency));
        warn(job.input + ": " + std::to_string(rate) +
             " Hz is below the plug-in's lowest rate of 44100 Hz; it processes as if at 44100 Hz,"
             " so its side-chain frequencies are off by the rate ratio " +
             format("%.3f", ratio) + " (" + format("%.0f", hz) + " Hz acts at " +
             format("%.0f", hz * ratio) + " Hz)");
    }

    SafeOutput output;
    if (!output.begin(job.output, job.force, error)) return false;
    AudioWriter writer;
    if (!writer.open(output.fd(), job.output, outputFormat, channels, rate, error)) return false;

    LevelAnalysis analysis(channels, rate, masterGainFor(host.getParameter(kParamMasterLevel)),
                           !report.bypassed && !report.listening, clipsAtFullScale(outputFormat));
    const std::size_t block = kRenderBlockSize;
    std::vector<float> interleaved(block * channels);
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    float* inputs[2] = {inL.data(), channels == 2 ? inR.data() : inL.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    const float* planarOut[2] = {outL.data(), outR.data()};
    const long long declared = reader.frames();
    long long done = 0;

    host.resume();
    for (;;) {
        const long long n = reader.read(interleaved.data(), static_cast<long long>(block), error);
        if (n < 0) return false;
        if (n == 0) break;
        for (long long i = 0; i < n; ++i) {
            inL[i] = interleaved[i * channels];
            if (channels == 2) inR[i] = interleaved[i * 2 + 1];
        }
        // Mono feeds the same samples to both inputs and keeps the left output.
        host.process(inputs, outputs, static_cast<int>(n));
        for (long long i = 0; i < n; ++i) {
            interleaved[i * channels] = outL[i];
            if (channels == 2) interleaved[i * 2 + 1] = outR[i];
        }
        if (!writer.write(interleaved.data(), n, error)) return false;
        analysis.add(inputs, planarOut, static_cast<int>(n));
        done += n;
        if (job.progress) job.progress(done, declared, rate);
    }
    host.suspend();
    host.close();

    if (done == 0) {
        error = job.input + ": holds no audio (0 frames)";
        return false;
    }
    if (!reader.complete(done, error)) return false;
    if (!writer.close(error)) return false;
    analysis.finish();
    report.summary = analysis.summary();
    report.frames = analysis.frames();
    report.frameSeconds = analysis.frameSeconds();
    if (report.summary.nonFiniteInput > 0)
        warn(job.input + ": " + std::to_string(report.summary.nonFiniteInput) +
             " samples are not finite numbers (NaN or infinity)" +
             (report.bypassed ? "; bypass passes them through" : "; the plug-in takes them as 0"));
    if (report.summary.clipped > 0)
        warn(job.output + ": " + std::to_string(report.summary.clipped) +
             " samples beyond full scale were clipped (output peak " +
             dbfsText(report.summary.outPeak) + "); lower --master to avoid it");

    SafeOutput plotOutput;
    if (!job.plot.empty()) {
        PlotData data;
        data.frames = &report.frames;
        data.frameSeconds = report.frameSeconds;
        data.seconds = report.summary.seconds();
        data.title = baseName(job.input) + " -> " + baseName(job.output);
        data.subtitle = report.settingsText;
        data.reductionMeasured = report.summary.reductionMeasured;
        data.reductionNote = report.bypassed    ? "bypassed: no gain reduction"
                             : report.listening ? "listen: the output is the side-chain"
                                                : "";
        if (!plotOutput.begin(job.plot, job.force, error)) return false;
        if (!writePlotPng(plotOutput.fd(), job.plot, data, error)) return false;
    }
    if (!output.commit(error)) return false;
    if (!job.plot.empty() && !plotOutput.commit(error)) return false;
    return true;
}

bool parameterListing(const PresetFile* preset, const Settings& settings, std::string& listing,
                      std::string& error) {
    PluginHost host;
    if (!host.open(48000.0, kRenderBlockSize, error)) return false;
    applySettings(host, preset, settings);
    char line[256];
    std::snprintf(line, sizeof line, "%-2s  %-13s %-12s %-16s %-10s  %s\n", "#", "name", "option",
                  "range", "normalised", "display");
    listing = line;
    for (int i = 0; i < kNumParameters && i < host.numParams(); ++i) {
        std::snprintf(line, sizeof line, "%-2d  %-13s %-12s %-16s %-10.6f  %s\n", i,
                      host.parameterName(i).c_str(),
                      *parameterOption(i).option ? parameterOption(i).option : "-",
                      parameterOption(i).range, double(host.getParameter(i)),
                      host.displayWithLabel(i).c_str());
        listing += line;
    }
    listing += "Threshold and Range show as positive dB; give them as 0 down to -60 and -46.\n";
    return true;
}

std::string formatSummary(const RenderJob& job, const RenderReport& report) {
    const RunSummary& s = report.summary;
    std::string out = job.input + " -> " + job.output + "\n";
    std::string fmt = describeFormat(report.inputFormat);
    if (report.outputFormat != report.inputFormat)
        fmt += " -> " + describeFormat(report.outputFormat);
    out += "  format          " + fmt + ", " + std::to_string(s.sampleRate) + " Hz, " +
           channelsText(s.channels) + "\n";
    if (job.preset)
        out += "  preset          " + printable(job.preset->name) + " (" + job.presetPath + ")\n";
    out += "  settings        " + report.settingsText + "\n";
    out += "  duration        " + format("%.3f s", s.seconds()) + " (" + std::to_string(s.frames) +
           " frames)\n";
    out += "  input           peak " + dbfsText(s.inPeak) + ", RMS " + dbfsText(s.inRms) + "\n";
    out += "  output          peak " + dbfsText(s.outPeak) + ", RMS " + dbfsText(s.outRms) + "\n";
    if (report.bypassed)
        out += "  gain reduction  none (bypassed)\n";
    else if (report.listening)
        out += "  gain reduction  not measured (listen: the output is the side-chain)\n";
    else
        out += "  gain reduction  largest " + format("%.1f dB", s.maxReductionDb) + ", average " +
               format("%.1f dB", s.meanReductionDb) + ", above 1 dB " +
               format("%.1f%%", 100.0 * s.shareAbove1Db) + " of the time\n";
    return out;
}
