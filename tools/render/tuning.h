// Settings found from the file itself, before it is rendered:
// --frequency auto and --target-reduction.
#pragma once

#include <string>

#include "tools/render/render.h"

// Where the input's energy between 4 and 10 kHz peaks: the centre of the
// loudest of the 1/3-octave bands spaced 1/12 octave apart across that
// span (below the rate's Nyquist limit).
bool findSibilantFrequency(const RenderJob& job, double& frequencyHz, std::string& error);

// The threshold at which the average reduction on the sibilant stretches is
// `targetDb`, from exact renders of the file without writing: a scan from 0
// down to -60 dB in 2 dB steps, then a bisection of the first step that
// reaches the target. `reachedDb` is what the chosen threshold gives (the
// closest seen when no threshold reaches it).
bool findThresholdForReduction(const RenderJob& job, double targetDb, float& normalised,
                               double& reachedDb, std::string& error);

// renderFile() after --frequency auto and --target-reduction have set
// their parameters in `job`'s settings.
bool renderTuned(const RenderJob& job, RenderReport& report, std::string& error);
