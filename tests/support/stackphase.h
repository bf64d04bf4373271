// Calls a function with the stack pointer at a chosen distance past a
// 32-byte boundary, as a host's own stack alignment may leave it: on 32-bit
// Windows a host may keep only 4-byte alignment, on 64-bit Windows the
// stack is 16-byte aligned and either half of a 32-byte line.
#pragma once

// The steps the platform's calling convention lets a caller's stack take.
unsigned stackPhaseStep();

// fn(arg) with the stack pointer phase bytes past a 32-byte boundary at the
// call (phase a multiple of stackPhaseStep(), below 32).
void callWithStackPhase(void (*fn)(void*), void* arg, unsigned phase);
