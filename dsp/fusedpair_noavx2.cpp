#include "dsp/fusedpair.h"

// A build without the AVX2 path: never chosen, but the dispatch names it.
int dsp::fusedPairAvx2(FusedChannel& left, FusedChannel& right, bool bandPass, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, int n,
                       FusedPeaks& peaks, const FusedControls& controls) {
    return fusedPairSse2(left, right, bandPass, inLeft, inRight, outLeft, outRight, n, peaks,
                         controls);
}
