#include <cpuid.h>

#include <cstdint>

#include "dsp/simdpath_cpu.h"

namespace dsp {
namespace {

// Which register states the OS saves on a switch (XCR0); only asked once
// CPUID says the OS has enabled XGETBV.
std::uint64_t savedRegisterStates() {
    std::uint32_t low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

bool cpuRunsAvx2Path() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool fma = ecx & bit_FMA, osxsave = ecx & bit_OSXSAVE, avx = ecx & bit_AVX;
    if (!fma || !osxsave || !avx) return false;
    // The processor having AVX is not enough: the OS must save the SSE and
    // the upper AVX halves of the registers, or a task switch loses them.
    constexpr std::uint64_t kSseAndAvxStates = 0x6;
    if ((savedRegisterStates() & kSseAndAvxStates) != kSseAndAvxStates) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return ebx & bit_AVX2;
}

}  // namespace dsp
