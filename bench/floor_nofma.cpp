#include "bench/benchsignal.h"

// A build without the AVX2 path has no fused floor either.
void bench::floorLoopFma(benchmark::State& state) {
    state.SkipWithError("built without FMA");
}
