// The instruction set a file is built for names the namespace its inline
// helpers land in. A file built with -mavx2 -mfma then holds its own copies
// of the shared helpers (numerics.h, lanes.h, channelkernel.h) under names of
// its own, so the linker can never pick an AVX2 copy for code that must run
// on any x86 processor.
#pragma once

#if defined(__AVX2__) && defined(__FMA__)
#define QZ_ISA_NAMESPACE avx2
#else
#define QZ_ISA_NAMESPACE sse2
#endif

// The per-frame steps are one loop body: every one is inlined, whatever the
// compiler's size limits would say, so that the recursions stay in registers.
#define QZ_STEP inline __attribute__((always_inline))
