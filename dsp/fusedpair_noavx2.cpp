#include "dsp/fusedpair.h"

// A build without the AVX2 path: never chosen, but the dispatch names it.
int dsp::fusedPairAvx2(FusedChannel& left, FusedChannel& right, bool bandPass,
                       const FusedFrames& frames, FusedPeaks* peaks,
                       const FusedControls* controls) {
    return fusedPairSse2(left, right, bandPass, frames, peaks, controls);
}
