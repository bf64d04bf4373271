// A picture of a run: input and output level envelopes over time, and the
// gain reduction beneath, with a time axis and dB scales.
#pragma once

#include <string>
#include <vector>

#include "tools/render/analysis.h"

struct PlotData {
    const std::vector<LevelFrame>* frames = nullptr;
    double frameSeconds = 0.01;
    double seconds = 0.0;
    std::string title, subtitle;
    bool reductionMeasured = true;
    std::string reductionNote;  // shown instead of the curve when not measured
};

// Writes the PNG into an open descriptor, which stays open.
bool writePlotPng(int fd, const std::string& path, const PlotData& data, std::string& error);
