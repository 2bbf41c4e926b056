// Processor identification: the family, three feature bits and the vendor of
// the processor in one word (game_state.cpu_id). The word picks the span set
// of the rasterizer, the profiler's cycle counter and whether the front end
// runs the start-up speed check.
#pragma once
#include <cstdint>

constexpr int32_t CPU_FAMILY_MASK = 0xFF;        // 4 for a processor without CPUID
constexpr int32_t CPU_FEATURE_MMX = 0x100;
constexpr int32_t CPU_FEATURE_FPU = 0x200;
constexpr int32_t CPU_FEATURE_TSC = 0x400;
constexpr int32_t CPU_FEATURE_MASK = 0xFF00;
constexpr int32_t CPU_VENDOR_INTEL = 0;          // also a Cyrix probe that answers 0
constexpr int32_t CPU_VENDOR_CYRIX = 0x10000;
constexpr int32_t CPU_VENDOR_AMD = 0x20000;
constexpr int32_t CPU_VENDOR_OTHER = 0xFF0000;
constexpr int32_t CPU_VENDOR_MASK = 0xFF0000;

int32_t identify_cpu();
// The Cyrix configuration registers: 0x10004, 0x10005, 0x10006, or 0 for a
// device identification the game does not know.
int32_t probe_cyrix();
