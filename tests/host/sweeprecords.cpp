/*
 * Steps settings through float values from 0 to 1, reads back what the channel or plug-in instance
 * derives from each, and folds the results into checksums. everyValue supplies the inputs,
 * Checksum collects the outputs, and sweepRecords turns each checksum into a named record. The
 * order of visits and of records must stay the same in both builds, because hashes depend on order
 * and records are compared by position.
 */
#include "host/sweeprecords.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"
#include "plugin/varekvst.h"

namespace {

struct Checksum {
    std::uint64_t hash = 1469598103934665603u;  // FNV-1a
    std::uint32_t count = 0;
    template <class T>
    void add(const T& v) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        // Bytes enter in memory order, so equal values give equal hashes only on machines with the
        // same byte order.
        for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211u;
        ++count;
    }
    RenderRecord record(const std::string& name) const {
        // Three words: the low half of the hash, the high half, and the number of values added.
        return {name,
                {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32), count}};
    }
};

// Adding field by field keeps any padding in the struct out of the hash.
void addBiquad(Checksum& sum, const Biquad& q) {
    sum.add(q.fb1);
    sum.add(q.fb2);
    sum.add(q.b0);
    sum.add(q.b1);
    sum.add(q.b2);
}

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Float values from 0 to 1 with the given stride through their bit patterns.
template <class Visit>
void everyValue(unsigned stride, Visit visit) {
    // The bit pattern of 1.0f. Patterns of non-negative floats rise with their values, so counting
    // up to it covers 0 to 1 in order. The stride must not be 0.
    const std::uint32_t one = 0x3f800000u;
    for (std::uint32_t b = 0; b <= one; b += stride) {
        float v;
        std::memcpy(&v, &b, sizeof(v));
        visit(v);
    }
    // Includes the end point even when the stride steps over it. A stride of 256 hits it exactly,
    // so 1.0 is then visited twice.
    visit(1.0f);
}

}  // namespace

std::vector<RenderRecord> sweepRecords(unsigned stride) {
    std::vector<RenderRecord> out;
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    for (double rate : rates) {
        COrviDeEsser channel(rate);
        Checksum sum;
        everyValue(stride * 4, [&](float v) {
            setChannelControl(channel, kParamFrequency, v);
            sum.add(channel.getFrequency());
            addBiquad(sum, channel.getLowPass());
            addBiquad(sum, channel.getHighPass());
        });
        out.push_back(sum.record("sweep filters@" + std::to_string(static_cast<int>(rate))));
    }
    {
        COrviDeEsser channel(44100.0);
        Checksum range, logTable;
        everyValue(stride, [&](float v) {
            setChannelControl(channel, kParamRange, v);
            range.add(channel.getRange());
        });
        out.push_back(range.record("sweep range"));
        // The level table is filled with log10 at construction.
        for (float level = 1e-6f; level < 100.0f; level *= 1.01f)
            logTable.add(channel.levelToDb(level));
        out.push_back(logTable.record("sweep level table"));
    }
    {
        CVarekVST vst(&quietHost);
        Checksum master, stored;
        everyValue(stride, [&](float v) {
            vst.setParameter(6, v);
            master.add(vst.getMasterGain());
        });
        // The three parameters share one checksum, so their order here is part of the result.
        for (int p : {2, 3, 4}) {
            everyValue(stride * 4, [&](float v) {
                vst.setParameter(p, v);
                stored.add(vst.getParameter(p));
            });
        }
        out.push_back(master.record("sweep master gain"));
        out.push_back(stored.record("sweep stored values"));
    }
    return out;
}
