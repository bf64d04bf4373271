/*
 * Builds the floor loop with separate multiplies and adds, needing only SSE2.
 */
#include "bench/floorloop.h"

void bench::floorLoopSse2(benchmark::State& state) {
    floorpass::loop<false>(state);
}
