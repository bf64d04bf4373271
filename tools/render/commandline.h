// The command line of qz-deess.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/settings.h"

struct CommandLine {
    bool help = false, version = false, demo = false, listParams = false, listPresets = false;
    bool force = false, quiet = false, recursive = false, analyze = false, dither = false;
    bool batch = false;  // -o DIR: every file is an input
    bool frequencyAuto = false;
    std::optional<double> targetReductionDb;
    int jobs = 0;  // 0: one per core
    std::string presetPath, plotPath, format, outDir, suffix, jsonPath, rawFormat;
    Settings settings;
    std::vector<std::string> files;
};

// False with a one-line `error` for anything that is not a valid command.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& cl, std::string& error);
