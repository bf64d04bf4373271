// One run of the renderer: a file through one plug-in instance into a new
// file, with its levels measured on the way.
#pragma once

#include <sndfile.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/render/analysis.h"
#include "tools/render/presetreader.h"
#include "tools/render/settings.h"

// Frames per processReplacing call.
constexpr int kRenderBlockSize = 1024;

struct RenderJob {
    std::string input, output, plot;  // "-" for standard input and output
    std::string format;               // --format, empty to keep the input's
    bool force = false;
    const PresetFile* preset = nullptr;
    std::string presetPath;
    Settings settings;           // applied after the preset
    std::optional<SF_INFO> raw;  // --raw-format: the input has no header
    bool analyzeOnly = false;    // process and measure, write no audio
    bool dither = false;         // TPDF dither into integer outputs of 24 bits or fewer
    bool frequencyAuto = false;  // --frequency auto
    std::optional<double> targetReductionDb;  // --target-reduction
    std::function<void(const std::string&)> warn;
    // Frames done, frames in all (-1 when unknown) and the rate, after every block.
    std::function<void(long long, long long, int)> progress;
};

struct RenderReport {
    RunSummary summary;
    int inputFormat = 0, outputFormat = 0;
    std::string settingsText;
    bool bypassed = false, listening = false;
    bool grewToRf64 = false;  // a WAV output too large for WAV's sizes
    bool dithered = false;
    int metadataCopied = 0;                 // text fields taken over from the input
    float parameters[kNumParameters] = {};  // normalised, as the run used them
    Sibilance sibilance;                    // when the reduction is measured
    std::optional<double> autoFrequencyHz, chosenThresholdDb, reachedReductionDb;
    std::vector<LevelFrame> frames;
    double frameSeconds = 0.01;
};

bool renderFile(const RenderJob& job, RenderReport& report, std::string& error);

// The nine parameters as the plug-in shows them after the preset and the
// settings: name, range, normalised value and display text.
bool parameterListing(const PresetFile* preset, const Settings& settings, std::string& listing,
                      std::string& error);

// The summary a run prints, one fact a line.
std::string formatSummary(const RenderJob& job, const RenderReport& report);
