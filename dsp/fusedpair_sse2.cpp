/*
 * Instantiates the shared pass template for SSE2; without an AVX2 build, fusedPairAvx2 forwards
 * here too.
 */
#include "dsp/fusedpair_impl.h"

int dsp::fusedPairSse2(FusedChannel& left, FusedChannel& right, bool bandPass,
                       const FusedFrames& frames, FusedPeaks* peaks,
                       const FusedControls* controls) {
    return passFor<false>(left, right, bandPass, frames, peaks, controls);
}
