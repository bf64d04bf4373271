/*
 * Runs one audio input through the plug-in, writes the result, and gathers levels for a report and
 * an optional plot; it can also list the parameters and word the report as text. renderFile
 * settles names and formats before it begins any output, then sends a fixed set of chunks round a
 * ring of queues. The calling thread drives the plug-in while three others read, measure and
 * write. Once they are joined, it checks for errors, completes the report and draws the plot.
 * Committing the output files comes last, so a failure before that point returns without putting
 * them in place.
 */
#include "tools/render/render.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/render/audiofile.h"
#include "tools/render/plot.h"
#include "tools/render/pluginhost.h"
#include "tools/render/safeoutput.h"

namespace {
// Frames a chunk of the read-ahead holds (a whole number of blocks), and
// chunks in flight between the three threads.
constexpr long long kChunkFrames = 64 * kRenderBlockSize;
// This also bounds memory: when all six chunks are further along the ring, the reader waits for a
// free one, so a slow writer holds back reading instead of letting audio pile up.
constexpr int kChunksInFlight = 6;

// A chunk belongs to whichever thread last popped it. Its fields have no lock of their own, so a
// thread must not touch it after pushing it on.
struct Chunk {
    std::vector<float> input, output;  // interleaved
    long long frames = 0;              // 0 at the end, -1 after a read error
};

// A hand-over between two threads; pop() waits, and answers null once
// closed and empty.
class ChunkQueue {
public:
    void push(Chunk* c) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            items_.push_back(c);
        }
        // Notified after the lock is released, so the woken thread doesn't have to wait for it.
        ready_.notify_one();
    }
    Chunk* pop() {
        std::unique_lock<std::mutex> hold(lock_);
        // The condition is checked before sleeping and after each wake-up, so an item pushed
        // earlier is not missed and a spurious wake-up does no harm.
        ready_.wait(hold, [&] { return closed_ || !items_.empty(); });
        // Empty at this point means closed. Items still queued at close() are handed out first, so
        // closing loses no audio.
        if (items_.empty()) return nullptr;
        Chunk* c = items_.front();
        items_.pop_front();
        return c;
    }
    void close() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
        }
        // A thread left asleep here would never see closed_, and joining it would hang.
        ready_.notify_all();
    }

private:
    // Guards both items_ and closed_.
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Chunk*> items_;
    bool closed_ = false;
};

// A rate outside these two limits brings a warning in renderFile; the run goes on.
constexpr double kLowestPluginRate = 44100.0;
constexpr double kHighestPluginRate = 768000.0;

// The format must take exactly one double. Text beyond 63 characters is cut.
std::string format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

// "-30.0 dB", "+3.0 dB"; never "-0.0".
std::string dbText(double db, const char* unit = "dB") {
    // A value of -0.04 would round to "-0.0". Setting it to zero also drops the plus sign from
    // 0.04, so both read "0.0 dB".
    if (std::fabs(db) < 0.05) db = 0.0;
    return format(db > 0.0 ? "%+.1f " : "%.1f ", db) + unit;
}

std::string dbfsText(double linear) {
    const double db = toDb(linear);
    // Digital silence has no finite level in dB, so it is worded here and not left to the number
    // format.
    return std::isfinite(db) ? dbText(db, "dBFS") : std::string("-inf dBFS");
}

// Text from a file shown on a terminal: no control characters.
std::string printable(const std::string& s) {
    std::string out;
    // Without the cast, bytes from 0x80 up could count as negative and UTF-8 letters would turn
    // into question marks.
    for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

// The preset goes in first, so a setting given on its own overrides the preset's value. A
// parameter named by neither keeps what the instance started with.
void applySettings(PluginHost& host, const PresetFile* preset, const Settings& settings) {
    if (preset)
        for (int i = 0; i < kNumParameters; ++i) host.setParameter(i, preset->values[i]);
    for (int i = 0; i < kNumParameters; ++i)
        if (settings.values[i]) host.setParameter(i, *settings.values[i]);
}

// Values are read back from the instance, so the text shows what it holds after the preset and the
// settings are combined. Call it after applySettings.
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

// The report is filled in step by step, so after a false return it may be only partly set.
bool renderFile(const RenderJob& job, RenderReport& report, std::string& error) {
    auto warn = [&](const std::string& text) {
        if (job.warn) job.warn(text);
    };
    // Opened first because the channel count, rate and format decide the output format, the
    // plug-in's setup and the buffer sizes.
    AudioReader reader;
    if (!reader.open(job.input, error, job.raw ? &*job.raw : nullptr)) return false;
    const int channels = reader.channels();
    const int rate = reader.sampleRate();

    // The files this run reads must not be replaced by what it writes. Standard input has no file
    // to protect.
    std::vector<ProtectedFile> protect;
    if (job.input != "-") protect.push_back({job.input, identify(job.input)});
    if (!job.presetPath.empty()) protect.push_back({job.presetPath, identify(job.presetPath)});
    const bool toStdout = job.output == "-";
    if (!job.analyzeOnly && !toStdout && !checkTarget(job.output, job.force, protect, error))
        return false;
    if (!job.plot.empty()) {
        // Tested apart from checkTarget, so `force` cannot let the plot and the audio replace each
        // other.
        if (sameTarget(job.plot, job.output)) {
            error = job.plot + ": the plot and the audio output are the same file";
            return false;
        }
        if (!checkTarget(job.plot, job.force, protect, error)) return false;
    }
    int outputFormat = 0;
    std::string formatWarning;
    // Standard output carries WAV unless --format names another type.
    const std::string nameHint = toStdout && !formatNamesType(job.format) ? "-.wav" : job.output;
    if (!chooseOutputFormat(reader.format(), channels, rate, job.format, nameHint, outputFormat,
                            formatWarning, error))
        return false;
    if (!formatWarning.empty()) warn(formatWarning);
    // Kept because fitOutputSize may change outputFormat to one that holds longer files. Comparing
    // the two afterwards tells whether it did.
    const int chosenFormat = outputFormat;
    if (!fitOutputSize(outputFormat, channels, reader.frames(), job.output, error)) return false;
    report.grewToRf64 = outputFormat != chosenFormat;

    PluginHost host;
    if (!host.open(rate, kRenderBlockSize, error)) return false;
    applySettings(host, job.preset, job.settings);
    // Read from the instance, since either the preset or a single setting may have switched these
    // on.
    report.bypassed = switchOn(host.getParameter(kParamBypass));
    report.listening = switchOn(host.getParameter(kParamListen));
    report.settingsText = describeSettings(host);
    for (int i = 0; i < kNumParameters; ++i) report.parameters[i] = host.getParameter(i);
    report.inputFormat = reader.format();
    report.outputFormat = outputFormat;
    if (rate < kLowestPluginRate || rate > kHighestPluginRate) {
        const bool low = rate < kLowestPluginRate;
        const double limit = low ? kLowestPluginRate : kHighestPluginRate;
        // At 22050 Hz the ratio to the lowest rate is 0.5, so a frequency set to 6000 Hz acts at
        // 3000 Hz.
        const double ratio = rate / limit;
        const double hz = frequencyHzInDouble(host.getParameter(kParamFrequency));
        warn(
            job.input + ": " + std::to_string(rate) + " Hz is " +
            (low ? "below the plug-in's lowest rate of " : "above the plug-in's highest rate of ") +
            format("%.0f", limit) + " Hz; it processes as if at " + format("%.0f", limit) +
            " Hz, so its side-chain frequencies are off by the rate ratio " +
            format("%.3f", ratio) + " (" + format("%.0f", hz) + " Hz acts at " +
            format("%.0f", hz * ratio) + " Hz)");
    }

    // Negative when the length isn't known ahead, as may happen with a stream.
    const long long declared = reader.frames();
    SafeOutput output;
    AudioWriter writer;
    if (!job.analyzeOnly) {
        const auto metadata = reader.metadata();
        writer.setMetadata(metadata);
        report.metadataCopied = static_cast<int>(metadata.size());
        // Must come before the writer opens, because the writer is given this object's descriptor.
        if (!toStdout && !output.begin(job.output, job.force, error)) return false;
        const bool opened = writer.open(toStdout ? STDOUT_FILENO : output.fd(),
                                        toStdout ? "standard output" : job.output, outputFormat,
                                        channels, rate, error, declared >= 0, declared);
        if (!opened) return false;
    }

    // TPDF dither of one step of the output's integer format, from a fixed
    // seed, so a file dithers the same in every run.
    const double ditherStep = quantisationStep(outputFormat);
    // 32-bit integers hold more than the float processing does: no dither.
    report.dithered = job.dither && !job.analyzeOnly && ditherStep > 1.0 / 2147483648.0;
    // Must not be zero: the shifts and exclusive-ors below would then give zero for ever. The
    // state carries on from chunk to chunk, so the noise does not repeat with each one.
    std::uint32_t ditherState = 0x9E3779B9u;
    auto ditherChunk = [&](Chunk* c) {
        auto uniform = [&] {
            ditherState ^= ditherState << 13;
            ditherState ^= ditherState >> 17;
            ditherState ^= ditherState << 5;
            return double(ditherState) / 4294967296.0;
        };
        // Each draw lies between 0 and 1, so the difference of two lies between -1 and 1 and is
        // triangular around zero. The noise thus stays within one step either way and adds no
        // offset.
        float* out = c->output.data();
        for (long long i = 0, n = c->frames * channels; i < n; ++i)
            out[i] = static_cast<float>(out[i] + (uniform() - uniform()) * ditherStep);
    };

    // Reduction can be measured only when the output is the processed signal. Under bypass or
    // listen the output is something else, so that argument is false.
    LevelAnalysis analysis(channels, rate, masterGainFor(host.getParameter(kParamMasterLevel)),
                           !report.bypassed && !report.listening, clipsAtFullScale(outputFormat));
    const int block = kRenderBlockSize;
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    // For mono both inputs point at the left buffer and inR stays unused. The outputs still need
    // two separate buffers, as the plug-in writes both.
    float* inputs[2] = {inL.data(), channels == 2 ? inR.data() : inL.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    long long done = 0;

    // Reading, processing, measuring and writing overlap, each on a thread
    // of its own, handing chunks on in order: free -> read -> process ->
    // measure -> write -> free.
    std::vector<Chunk> chunks(kChunksInFlight);
    // The queues hold pointers into `chunks`, so the vector must not be resized while the threads
    // run.
    ChunkQueue free, toProcess, toMeasure, toWrite;
    for (Chunk& c : chunks) {
        c.input.resize(std::size_t(kChunkFrames) * channels);
        c.output.resize(std::size_t(kChunkFrames) * channels);
        free.push(&c);
    }
    // Each string is written by one thread and read here only after that thread is joined.
    // writeFailed is atomic because the processing loop looks at it while the writer is still
    // running.
    std::string readError, writeError;
    std::atomic<bool> writeFailed{false};
    // The chunk that marks the end or an error is passed on too, which is how the processing loop
    // learns of it. After an early stop, the null from the closed `free` queue ends this thread
    // instead.
    std::thread readThread([&] {
        while (Chunk* c = free.pop()) {
            c->frames = reader.read(c->input.data(), kChunkFrames, readError);
            toProcess.push(c);
            if (c->frames <= 0) return;
        }
    });
    // This thread alone touches `analysis` until it is joined. When only analysing, chunks skip
    // the writer and go straight back to the reader.
    std::thread measureThread([&] {
        while (Chunk* c = toMeasure.pop()) {
            analysis.addInterleaved(c->input.data(), c->output.data(), int(c->frames));
            (job.analyzeOnly ? free : toWrite).push(c);
        }
        // Lets the writer finish what is queued and stop. When only analysing, it is also what
        // ends the writer, which never gets a chunk.
        toWrite.close();
    });
    std::thread writeThread([&] {
        while (Chunk* c = toWrite.pop()) {
            // Dither goes in after measuring, so the reported levels are those of the plug-in's
            // own output.
            if (report.dithered) ditherChunk(c);
            if (!writeFailed && !writer.write(c->output.data(), c->frames, writeError))
                writeFailed = true;
            // Chunks go back even after a failed write. Otherwise the ring would run dry and the
            // other threads would wait for ever.
            free.push(c);
        }
    });
    // The order follows the audio: measuring drains and closes toWrite, then writing drains, then
    // `free` is closed to release a waiting reader. The reader may still fill chunks left in
    // `free`, but pushing never blocks, so the last join returns.
    auto finishThreads = [&] {
        toMeasure.close();
        measureThread.join();
        writeThread.join();
        free.close();
        readThread.join();
    };

    host.resume();
    bool readFailed = false;
    for (;;) {
        Chunk* c = toProcess.pop();
        if (!c || c->frames < 0) {
            readFailed = true;
            break;
        }
        if (c->frames == 0) break;
        // Only the last piece of a chunk can be shorter than a block. With blocks of 1024, a chunk
        // of 2500 frames goes through as 1024, 1024 and 452.
        for (long long at = 0; at < c->frames; at += block) {
            const int n = static_cast<int>(std::min<long long>(block, c->frames - at));
            const float* in = c->input.data() + at * channels;
            float* out = c->output.data() + at * channels;
            for (int i = 0; i < n; ++i) {
                inL[i] = in[i * channels];
                if (channels == 2) inR[i] = in[i * 2 + 1];
            }
            // Mono feeds the same samples to both inputs and keeps the left output.
            host.process(inputs, outputs, n);
            for (int i = 0; i < n; ++i) {
                out[i * channels] = outL[i];
                if (channels == 2) out[i * 2 + 1] = outR[i];
            }
        }
        // Counted before the push, since the chunk may be refilled by the reader soon after it is
        // handed on.
        done += c->frames;
        toMeasure.push(c);
        if (writeFailed) break;
        if (job.progress) job.progress(done, declared, rate);
    }
    // Must run before any return from here on: destroying a thread that hasn't been joined ends
    // the program. It also makes readError and writeError readable.
    finishThreads();
    if (readFailed) {
        error = readError;
        return false;
    }
    host.suspend();
    host.close();
    if (writeFailed) {
        error = writeError;
        return false;
    }

    // The output has been begun by now but not committed, and returning here leaves it so.
    if (done == 0) {
        error = job.input + ": holds no audio (0 frames)";
        return false;
    }
    if (!reader.complete(done, error)) return false;
    // Closing can still fail the run, so it comes before the levels are reported and well before
    // the commit.
    if (!job.analyzeOnly && !writer.close(error)) return false;
    // An RF64 begun for a length not known ahead is a plain WAV again when it ended small.
    if (report.grewToRf64 && reader.frames() < 0 && !passesWavLimit(outputFormat, channels, done)) {
        report.grewToRf64 = false;
        report.outputFormat = chosenFormat;
    }
    // Must come before the summary and frames are taken, and after the measuring thread is joined.
    analysis.finish();
    report.summary = analysis.summary();
    report.frames = analysis.frames();
    report.frameSeconds = analysis.frameSeconds();
    if (report.summary.reductionMeasured)
        report.sibilance = findSibilance(report.frames, report.frameSeconds);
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
        // Borrowed, not copied: report.frames must stay unchanged until the plot is written.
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
    // Both files are fully written before either is committed, so a failed plot also holds back
    // the audio. If only the plot's commit fails, the audio file is already in place.
    if (!job.analyzeOnly && !toStdout && !output.commit(error)) return false;
    if (!job.plot.empty() && !plotOutput.commit(error)) return false;
    return true;
}

bool parameterListing(const PresetFile* preset, const Settings& settings, std::string& listing,
                      std::string& error) {
    PluginHost host;
    // The instance is opened just to convert and word the values. No audio runs, so it is never
    // resumed.
    if (!host.open(48000.0, kRenderBlockSize, error)) return false;
    applySettings(host, preset, settings);
    char line[256];
    std::snprintf(line, sizeof line, "%-2s  %-13s %-12s %-16s %-10s  %s\n", "#", "name", "option",
                  "range", "normalised", "display");
    listing = line;
    // Bounded by the plug-in's own count as well, so it is not asked for a parameter it doesn't
    // have.
    for (int i = 0; i < kNumParameters && i < host.numParams(); ++i) {
        // The widths match the heading line above and must change with it. Anything past 255
        // characters is cut.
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
    const std::string in = job.input == "-" ? "standard input" : job.input;
    const std::string outName = job.output == "-" ? "standard output"
                                : job.analyzeOnly ? "(analysis only)"
                                                  : job.output;
    std::string out = in + " -> " + outName + "\n";
    std::string fmt = describeFormat(report.inputFormat);
    if (report.outputFormat != report.inputFormat)
        fmt += " -> " + describeFormat(report.outputFormat);
    if (report.grewToRf64) fmt += " (as RF64: the WAV would pass 4 GiB)";
    if (report.dithered) fmt += ", TPDF dither";
    out += "  format          " + fmt + ", " + std::to_string(s.sampleRate) + " Hz, " +
           channelsText(s.channels) + "\n";
    // The name comes from bytes in the file, hence printable().
    if (job.preset)
        out += "  preset          " + printable(job.preset->name) + " (" + job.presetPath + ")\n";
    if (report.autoFrequencyHz)
        out += "  frequency auto  " + format("%.0f Hz", *report.autoFrequencyHz) +
               ", where the input's 4 to 10 kHz energy peaks\n";
    // reachedReductionDb is read without a test of its own, so whoever sets chosenThresholdDb must
    // set both.
    if (report.chosenThresholdDb)
        out += "  target          threshold " + dbText(*report.chosenThresholdDb) +
               format(" gives %.2f dB", *report.reachedReductionDb) +
               " average reduction on the sibilant stretches\n";
    out += "  settings        " + report.settingsText + "\n";
    out += "  duration        " + format("%.3f s", s.seconds()) + " (" + std::to_string(s.frames) +
           " frames)\n";
    out += "  input           peak " + dbfsText(s.inPeak) + ", RMS " + dbfsText(s.inRms) + "\n";
    out += "  output          peak " + dbfsText(s.outPeak) + ", RMS " + dbfsText(s.outRms) + "\n";
    // Bypass is tested first, so with both switches on the report says bypassed, as the plot's
    // note does. The share is a fraction: 0.125 prints as 12.5%.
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
