// What a host was asked, for tests. RecordingHost is the callback of an
// instance made in the test process itself (TestHost loads the module).
#pragma once

#include <mutex>
#include <vector>

#include "platform/vst/aeffect.h"

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// Records every callback, from any thread, and answers audioMasterVersion
// with 2400 and everything else with 0.
struct RecordingHost {
    static std::vector<HostCall>& calls() {
        static std::vector<HostCall> recorded;
        return recorded;
    }
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                              float opt) {
        {
            std::lock_guard<std::mutex> guard(lock());
            calls().push_back({opcode, index, value, opt});
        }
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    // The calls of one opcode, in their order.
    static std::vector<HostCall> callsOf(VstInt32 opcode) {
        std::lock_guard<std::mutex> guard(lock());
        std::vector<HostCall> found;
        for (const HostCall& c : calls())
            if (c.opcode == opcode) found.push_back(c);
        return found;
    }

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
};
