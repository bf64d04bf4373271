// Built with -mavx2 -mfma; called only where the processor has both.
#include "dsp/fusedpair_impl.h"

int dsp::fusedPairAvx2(FusedChannel& left, FusedChannel& right, bool bandPass,
                       const FusedFrames& frames, FusedPeaks* peaks,
                       const FusedControls* controls) {
    return passFor<true>(left, right, bandPass, frames, peaks, controls);
}
