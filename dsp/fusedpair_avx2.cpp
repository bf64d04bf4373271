// Built with -mavx2 -mfma; called only where the processor has both.
#include "dsp/fusedpair_impl.h"

int dsp::fusedPairAvx2(FusedChannel& left, FusedChannel& right, bool bandPass, const float* inLeft,
                       const float* inRight, float* outLeft, float* outRight, int n,
                       FusedPeaks& peaks, const FusedControls& controls) {
    return fusedPairFor<true>(left, right, bandPass, inLeft, inRight, outLeft, outRight, n, peaks,
                              controls);
}
