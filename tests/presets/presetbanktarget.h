// A program target that records what a bank applies and renames, and whose
// live values a test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presets/presetbank.h"

class RecordingTarget : public CProgramTarget {
public:
    struct Applied {
        std::vector<float> values;
        std::string name;
    };
    void applyProgram(const float* values, const char* name) override {
        applied.push_back(Applied{{values, values + kNumProgramValues}, name});
    }
    float liveValue(std::int32_t index) override { return live[index]; }
    void setProgramName(const char* name) override { renamed.push_back(name); }

    std::vector<Applied> applied;
    std::vector<std::string> renamed;
    float live[kNumProgramValues] = {};
};

constexpr std::int32_t kTestIdentifier = 0x4b527633;
