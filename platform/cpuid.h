// Stand-in for the processor identification the game does by hand: the ID
// bit of the flags register, the flags a division leaves, the CPUID leaves,
// the Cyrix configuration ports and the time-stamp counter.
//
// On x86-64 the answers are the machine's own (CPUID always exists there);
// elsewhere a fixed Pentium-class processor answers. ZEF_CPU_ID (a number,
// decimal or 0x-hex) replaces the processor with one whose identification
// word is that number: a 486 without CPUID for 4, a Cyrix without CPUID for
// 0x10004..0x10006 (with configuration ports that give that answer), else a
// processor with CPUID whose vendor, family and feature bits give the word.
// The configuration ports are absent (every read 0xFF) unless emulated.
#pragma once
#include <cstdint>

struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// Whether bit 21 of the flags register can be toggled (CPUID exists).
bool cpu_id_flag_toggles();
// The arithmetic flags after dividing 5 by 2 with the flags cleared first;
// exactly 0x02 on a Cyrix processor.
uint32_t cpu_flags_after_division();
void cpu_cpuid(uint32_t leaf, CpuidRegs* out);
// Configuration-register access through the index port 0x22 and the data
// port 0x23 (the game turns interrupts off around each pair).
uint8_t cpu_port_in(uint16_t port);
void cpu_port_out(uint16_t port, uint8_t value);
// An extended control register (xgetbv; register 0 says which register
// states the system saves). Ask only when CPUID reports OSXSAVE; 0 for an
// emulated processor and where the machine has none.
uint64_t cpu_xgetbv(uint32_t index);
// Whether the processor, as identified, has AVX2 and the system saves its
// registers (never for an emulated processor).
bool cpu_runs_avx2();
// The time-stamp counter: rdtsc where the machine has it, else a monotonic
// nanosecond count.
uint64_t cpu_read_tsc();
