// The demo's test signal, made on the spot: a voiced tone with vibrato and
// bursts of 5 to 9 kHz noise standing in for the "s" sounds of a voice.
#pragma once

#include <utility>
#include <vector>

struct DemoSignal {
    int sampleRate = 48000;
    std::vector<float> left, right;
};

DemoSignal makeDemoSignal();
// Start and end of each burst, in seconds.
std::vector<std::pair<double, double>> demoBursts();
