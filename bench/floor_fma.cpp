// Built with -mavx2 -mfma; run only where the processor has them.
#include "bench/floorloop.h"

void bench::floorLoopFma(benchmark::State& state) {
    floorpass::loop<true>(state);
}
