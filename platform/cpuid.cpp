// The processor identification stand-in: the machine's own CPUID and
// time-stamp counter where it has them, or an emulated processor.
#include "platform/cpuid.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/testing.h"

namespace {

// Answers processor questions from one of two sources: the machine itself, or an emulated
// processor held in `emulated`. The public functions other than the time-stamp ones first reach
// `read_emulation`, which settles the source on first use, and then branch on `emulating`. The
// tests can replace that choice with `testing_set_cpu`. The counter is separate: it follows
// `tsc_fixed`, whatever processor is emulated.
constexpr uint16_t CYRIX_INDEX_PORT = 0x22;
constexpr uint16_t CYRIX_DATA_PORT = 0x23;
constexpr uint32_t CYRIX_DIVISION_FLAGS = 0x02;
constexpr uint32_t EDX_FPU = 1u << 0, EDX_TSC = 1u << 4, EDX_MMX = 1u << 23;

// Set before the variable is parsed, so an absent or malformed value is not looked at again until
// `testing_set_cpu` clears this.
bool emulation_read;
bool emulating;
TestingCpu emulated;
// The register number last written to the index port; a data port access uses it.
uint8_t port_index;
bool tsc_fixed;
uint64_t tsc_value;

void set_vendor(TestingCpu* c, const char* text) { memcpy(c->vendor, text, 13); }

// The emulation ZEF_CPU_ID asks for, once.
void read_emulation() {
    if (emulation_read) return;
    emulation_read = true;
    const char* s = getenv("ZEF_CPU_ID");
    if (!s || !*s) return;
    char* end = nullptr;
    // Base 0 lets strtoul take decimal, 0x-hex and leading-zero octal.
    unsigned long v = strtoul(s, &end, 0);
    // Trailing characters such as "5x", or a value above 32 bits, leave the real processor in
    // place.
    if (*end || v > 0xFFFFFFFFul) return;
    emulated = testing_cpu_for_word(uint32_t(v));
    emulating = true;
}

#if defined(__x86_64__) || defined(__i386__)
void machine_cpuid(uint32_t leaf, CpuidRegs* r) {
    uint32_t a, b, c, d;
    // ECX is 0 because leaf 7, which `cpu_runs_avx2` reads, selects a subleaf by it.
    asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(0u));
    *r = CpuidRegs{a, b, c, d};
}
uint64_t machine_tsc() { return __builtin_ia32_rdtsc(); }
uint64_t machine_xgetbv(uint32_t index) {
    uint32_t lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return uint64_t(hi) << 32 | lo;
}
#else
// A Pentium with its floating-point unit and time-stamp counter.
void machine_cpuid(uint32_t leaf, CpuidRegs* r) {
    if (leaf == 0)
        *r = CpuidRegs{1, 0x756e6547, 0x6c65746e, 0x49656e69};  // "GenuineIntel"
    else
        *r = CpuidRegs{5u << 8, 0, 0, EDX_FPU | EDX_TSC};
}
uint64_t machine_tsc() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 5 ns give 2000000005.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
uint64_t machine_xgetbv(uint32_t) { return 0; }
#endif

uint32_t vendor_word(const char* v, int i) {
    uint32_t w;
    memcpy(&w, v + 4 * i, 4);
    return w;
}

}  // namespace

bool cpu_id_flag_toggles() {
    read_emulation();
    return emulating ? emulated.has_cpuid : true;
}

uint32_t cpu_flags_after_division() {
    read_emulation();
    // Only processors without CPUID are asked; none of those is real here.
    return emulating ? emulated.division_flags : 0;
}

void cpu_cpuid(uint32_t leaf, CpuidRegs* out) {
    read_emulation();
    if (!emulating) {
        machine_cpuid(leaf, out);
        return;
    }
    // The vendor text is spread over EBX, EDX, ECX in that order, hence word 2 before word 1. The
    // highest leaf is 1, so `cpu_runs_avx2` stops there for an emulated processor.
    if (leaf == 0)
        *out = CpuidRegs{1, vendor_word(emulated.vendor, 0), vendor_word(emulated.vendor, 2),
                         vendor_word(emulated.vendor, 1)};
    else if (leaf == 1)
        *out = CpuidRegs{emulated.leaf1_eax, 0, 0, emulated.leaf1_edx};
    else
        *out = CpuidRegs{0, 0, 0, 0};
}

uint64_t cpu_xgetbv(uint32_t index) {
    read_emulation();
    return emulating ? 0 : machine_xgetbv(index);
}

uint8_t cpu_port_in(uint16_t port) {
    read_emulation();
    if (!emulating || !emulated.cyrix_ports) return 0xFF;
    if (port == CYRIX_DATA_PORT) return emulated.regs[port_index];
    return 0xFF;
}

void cpu_port_out(uint16_t port, uint8_t value) {
    read_emulation();
    if (!emulating || !emulated.cyrix_ports) return;
    if (port == CYRIX_INDEX_PORT) {
        port_index = value;
    } else if (port == CYRIX_DATA_PORT) {
        uint8_t w = emulated.writable[port_index];
        // Bits outside the writable mask keep their value: 0x0F with mask 0xF0 and value 0xAB
        // becomes 0xAF.
        emulated.regs[port_index] = uint8_t((emulated.regs[port_index] & ~w) | (value & w));
    }
}

uint64_t cpu_read_tsc() { return tsc_fixed ? tsc_value : machine_tsc(); }

bool cpu_runs_avx2() {
    constexpr uint32_t ECX_OSXSAVE_AVX = 1u << 27 | 1u << 28, EBX7_AVX2 = 1u << 5;
    constexpr uint64_t XCR0_SSE_AVX = 6;  // the system saves both register sets
    if (!cpu_id_flag_toggles()) return false;
    CpuidRegs leaf0, leaf1, leaf7;
    cpu_cpuid(0, &leaf0);
    cpu_cpuid(1, &leaf1);
    // OSXSAVE must be confirmed before `cpu_xgetbv`, since the instruction faults without it.
    if (leaf0.eax < 7 || (leaf1.ecx & ECX_OSXSAVE_AVX) != ECX_OSXSAVE_AVX) return false;
    if ((cpu_xgetbv(0) & XCR0_SSE_AVX) != XCR0_SSE_AVX) return false;
    cpu_cpuid(7, &leaf7);
    return (leaf7.ebx & EBX7_AVX2) != 0;
}

TestingCpu testing_cpu_for_word(uint32_t word) {
    TestingCpu c{};
    uint32_t family = word & 0xFF, features = (word >> 8) & 0xFF, vendor = (word >> 16) & 0xFF;
    if (word == 4) return c;  // a 486 without CPUID
    if (vendor == 1 && features == 0 && family >= 4 && family <= 6) {
        // A Cyrix without CPUID whose configuration registers give the word.
        c.division_flags = CYRIX_DIVISION_FLAGS;
        c.cyrix_ports = true;
        c.writable[0xC2] = 0xFF;
        c.writable[0xC3] = family == 4 ? 0x00 : 0xFF;
        c.regs[0xFE] = family == 5 ? 0x28 : 0x30;
        return c;
    }
    c.has_cpuid = true;
    // Each name is 12 characters, so the 13 bytes copied include the terminator.
    set_vendor(&c, vendor == 0 ? "GenuineIntel" : vendor == 1 ? "CyrixInstead" : vendor == 2 ? "AuthenticAMD"
                                                                                             : "AnyOtherCPU!");
    // Word 0x0705 gives EAX 0x500 and EDX 0x800011: family 5 with MMX, FPU and TSC.
    c.leaf1_eax = (family & 0xF) << 8;
    c.leaf1_edx = (features & 1 ? EDX_MMX : 0) | (features & 2 ? EDX_FPU : 0) | (features & 4 ? EDX_TSC : 0);
    return c;
}

void testing_set_cpu(const TestingCpu* cpu) {
    // Null returns to the environment's choice, read afresh. Otherwise `emulation_read` is set
    // again below, so the variable cannot replace the given processor.
    emulation_read = false;
    emulating = false;
    port_index = 0;
    if (!cpu) {
        read_emulation();
        return;
    }
    emulation_read = true;
    emulating = true;
    emulated = *cpu;
}

void testing_set_tsc(uint64_t value) {
    tsc_fixed = true;
    tsc_value = value;
}

void testing_use_real_tsc() { tsc_fixed = false; }
