#include "support/stackphase.h"

unsigned stackPhaseStep() {
    return 4;
}

void callWithStackPhase(void (*fn)(void*), void* arg, unsigned phase) {
    // The argument push leaves the pointer at the phase.
    unsigned offset = phase + 4;
    __asm__ volatile(
        "movl %%esp, %%edi\n\t"
        "andl $-32, %%esp\n\t"
        "subl $64, %%esp\n\t"
        "addl %%eax, %%esp\n\t"
        "pushl %%ebx\n\t"
        "call *%%esi\n\t"
        "movl %%edi, %%esp\n\t"
        : "+a"(offset)
        : "S"(fn), "b"(arg)
        : "ecx", "edx", "edi", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
          "memory", "cc");
}
