#pragma once

#include <vector>

#include "plugin/varekvst.h"

// Records host callbacks for instances made directly in a test.
struct RecordingHost {
    struct Call {
        VstInt32 opcode;
        VstInt32 index;
        float opt;
    };
    static std::vector<Call>& calls() {
        static std::vector<Call> c;
        return c;
    }
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                              float opt) {
        calls().push_back({opcode, index, opt});
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

// Reaches the bank records that only a scan fills.
class TestableVST : public CVarekVST {
public:
    TestableVST() : CVarekVST(&RecordingHost::callback) {}
    ProgramRecord& record(int i) { return bank->records[i]; }
    using CVarekVST::releaseChannels;
    using CVarekVST::tryHoldChannels;
    void process(float* left, float* right, float* outLeft, float* outRight, VstInt32 n) {
        float* in[2] = {left, right};
        float* out[2] = {outLeft, outRight};
        processBlock(in, out, n);
    }
};
