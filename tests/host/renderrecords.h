// A fixed set of host sessions (settings, sample rates, block sizes,
// automation between blocks) whose every output sample, meter reading and
// parameter text is recorded. The Linux .so and the Windows DLL must record
// the same bits; the input is made with + and * alone, so both platforms
// feed the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/testhost.h"

struct RenderRecord {
    std::string name;
    std::vector<std::uint32_t> bits;  // floats as bit patterns, or text bytes
};

// Everything, in a fixed order.
std::vector<RenderRecord> renderAllRecords(TestHost& host);

// A flat file image of the records.
std::vector<unsigned char> encodeRecords(const std::vector<RenderRecord>& records);
bool decodeRecords(const std::vector<unsigned char>& image, std::vector<RenderRecord>& records);
