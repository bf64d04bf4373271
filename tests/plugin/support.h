#pragma once

#include <vector>

#include "plugin/varekvst.h"
#include "support/recordinghost.h"

// Reaches the bank records that only a scan fills.
class TestableVST : public CVarekVST {
public:
    TestableVST() : CVarekVST(&RecordingHost::callback) {}
    ProgramRecord& record(int i) { return programs.record(i); }
    using CVarekVST::releaseChannels;
    // Only resting frames look the windows over (and find them all +0).
    bool windowsFoundQuiet() const { return quietWindows.known && quietWindows.allZero; }
    using CVarekVST::tryHoldChannels;
    void process(float* left, float* right, float* outLeft, float* outRight, VstInt32 n) {
        float* in[2] = {left, right};
        float* out[2] = {outLeft, outRight};
        processBlock(in, out, n);
    }
};
