#pragma once

#include <cmath>
#include <random>
#include <vector>

// A voiced tone under noise loud enough to keep the side-chain above any threshold.
inline std::vector<float> sibilantInput(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
    std::vector<float> x(frames);
    for (int i = 0; i < frames; ++i)
        x[i] = static_cast<float>(0.45 * std::sin(i * 0.9)) + noise(rng);
    return x;
}
