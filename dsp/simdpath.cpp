/*
 * Holds one process-wide choice of instruction set: an atomic carries either a forced path or a
 * sentinel, and activePath falls back to the processor check when nothing is forced.
 */
#include "dsp/simdpath.h"

#include <atomic>

#include "dsp/simdpath_cpu.h"

namespace dsp {
namespace {

constexpr int kNotForced = -1;
std::atomic<int> forced{kNotForced};

}  // namespace

bool pathAvailable(SimdPath path) {
    return path == SimdPath::kSse2 || cpuRunsAvx2Path();
}

SimdPath activePath() {
    // Relaxed order is enough because this integer stands alone and publishes no other data.
    const int f = forced.load(std::memory_order_relaxed);
    if (f != kNotForced) return static_cast<SimdPath>(f);
    // Asked once: the answer does not change while the process runs.
    static const SimdPath best = cpuRunsAvx2Path() ? SimdPath::kAvx2 : SimdPath::kSse2;
    return best;
}

bool setForcedPath(SimdPath path) {
    if (!pathAvailable(path)) return false;
    forced.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void clearForcedPath() {
    forced.store(kNotForced, std::memory_order_relaxed);
}

}  // namespace dsp
