// The instance's stereo loop written out step by step, as the fast paths
// are checked against it: the input guard, process on each channel, the
// master gain and the five peak followers.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/orvideesser.h"

namespace {

std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

float guard(float v) {
    const double g = static_cast<double>(1e-18f);
    return static_cast<float>(static_cast<double>(static_cast<float>(v + g)) - g);
}

// The stereo loop step by step.
struct LiteralLoop {
    float in = 0, inRight = 0, out = 0, outRight = 0, reduction = 0;
    double decay;

    explicit LiteralLoop(double rate) : decay(1.0 / std::pow(10.0, 1.0 / rate)) {}

    void follow(float& f, float v) const { f = f < v ? v : static_cast<float>(f * decay); }

    void active(COrviDeEsser& c0, COrviDeEsser& c1, float x0, float x1, float master, float& y0,
                float& y1) {
        float l = std::isfinite(x0) ? guard(x0) : 0.0f;
        float r = std::isfinite(x1) ? guard(x1) : 0.0f;
        follow(in, l);
        follow(inRight, r);
        const float a = 1.0f - c0.process(l, &l);
        const float b = 1.0f - c1.process(r, &r);
        follow(reduction, b >= a ? b : a);
        y0 = master * l;
        y1 = master * r;
        follow(out, y0);
        follow(outRight, y1);
        in = in < inRight ? inRight : in;
        out = out < outRight ? outRight : out;
        for (float* f : {&in, &inRight, &reduction, &out, &outRight}) {
            *f = guard(*f);
            if (!std::isfinite(*f)) *f = 0.0f;  // an overflowed output
        }
    }

    void bypassed() {
        for (float* f : {&in, &inRight, &reduction, &out, &outRight})
            *f = guard(static_cast<float>(*f * decay));
    }
};

bool sameChannel(const COrviDeEsser& a, const COrviDeEsser& b) {
    return bits(a.getWindowSum()) == bits(b.getWindowSum()) &&
           bits(a.getMeter()) == bits(b.getMeter()) &&
           bits(a.getSideChain()) == bits(b.getSideChain()) &&
           bits(a.getLevelDb()) == bits(b.getLevelDb()) &&
           bits(a.getReduction()) == bits(b.getReduction()) && a.getRingPos() == b.getRingPos() &&
           std::memcmp(&a.getHighPass(), &b.getHighPass(), sizeof(Biquad)) == 0 &&
           std::memcmp(&a.getLowPass(), &b.getLowPass(), sizeof(Biquad)) == 0;
}

// Sibilant bursts over a saw, levels spread over many decades, some silence,
// now and then a non-finite, tiny or huge sample.
std::vector<float> material(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_real_distribution<float> decade(-7.0f, 1.0f);
    std::vector<float> v(n);
    float scale = 0.1f;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 700 == 0) scale = std::pow(10.0f, decade(rng));
        const float saw = static_cast<float>(std::fmod(i * 0.0071, 1.0) - 0.5);
        v[i] = (i / 1300) % 5 == 4 ? 0.0f : 0.2f * saw + scale * noise(rng);
        if (rng() % 5000 == 0) v[i] = std::numeric_limits<float>::quiet_NaN();
        if (rng() % 5000 == 0) v[i] = -std::numeric_limits<float>::infinity();
        if (rng() % 3000 == 0) v[i] = 1e-33f;
        // Finite but huge: the pair overflows a filter step.
        if (i > 0 && rng() % 9000 == 0) v[i - 1] = FLT_MAX, v[i] = -FLT_MAX;
    }
    return v;
}

// The window's values, which the channel keeps to itself.
struct WindowedChannel : COrviDeEsser {
    using COrviDeEsser::COrviDeEsser;
    bool sameWindow(const WindowedChannel& o) const {
        return std::memcmp(ring, o.ring, sizeof(float) * static_cast<std::size_t>(windowLength)) ==
               0;
    }
    // A window of +0 values whose sum is held at sum: +0 in, +0 out.
    void holdSum(float sum) { windowSum = sum; }
};

}  // namespace
