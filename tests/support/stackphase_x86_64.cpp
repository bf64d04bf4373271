#include "support/stackphase.h"

unsigned stackPhaseStep() {
    return 16;
}

// The 64-bit Windows convention: the argument in rcx, 32 bytes of home
// space above the return address, rax to r11 and xmm0 to xmm5 not kept.
void callWithStackPhase(void (*fn)(void*), void* arg, unsigned phase) {
    unsigned long long offset = phase;
    __asm__ volatile(
        "movq %%rsp, %%r12\n\t"
        "andq $-32, %%rsp\n\t"
        "subq $96, %%rsp\n\t"
        "addq %%rax, %%rsp\n\t"
        "movq %%rbx, %%rcx\n\t"
        "call *%%rsi\n\t"
        "movq %%r12, %%rsp\n\t"
        : "+a"(offset)
        : "S"(fn), "b"(arg)
        : "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4",
          "xmm5", "memory", "cc");
}
