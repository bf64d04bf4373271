#include "dsp/fusedpair_impl.h"

int dsp::fusedPairSse2(FusedChannel& left, FusedChannel& right, bool bandPass, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, int n,
                       FusedPeaks& peaks, const FusedControls& controls) {
    return fusedPairFor<false>(left, right, bandPass, inLeft, inRight, outLeft, outRight, n, peaks,
                               controls);
}
