// Processor identification through the ID flag, CPUID and, for Cyrix parts,
// the configuration registers behind ports 0x22 and 0x23.
#include "main/app/cpu.h"

#include <cstring>

#include "platform/cpuid.h"

namespace {

constexpr uint16_t INDEX_PORT = 0x22;
constexpr uint16_t DATA_PORT = 0x23;
constexpr uint32_t CYRIX_DIVISION_FLAGS = 0x02;
constexpr uint32_t EDX_FPU = 1u << 0, EDX_TSC = 1u << 4, EDX_MMX = 1u << 23;

uint8_t read_register(uint8_t reg) {
    cpu_port_out(INDEX_PORT, reg);
    return cpu_port_in(DATA_PORT);
}

void write_register(uint8_t reg, uint8_t value) {
    cpu_port_out(INDEX_PORT, reg);
    cpu_port_out(DATA_PORT, value);
}

// Flips one bit of a register, reads it back past a dummy read of 0xC0 and
// restores it; true when the register took the change.
bool register_takes_change(uint8_t reg, uint8_t bit) {
    uint8_t old = read_register(reg);
    write_register(reg, uint8_t(old ^ bit));
    read_register(0xC0);
    uint8_t now = read_register(reg);
    write_register(reg, old);
    return ((now ^ old) & bit) != 0;
}

struct DeviceRange {
    uint8_t first, last;
    int32_t result;
};
// Device identification register 0xFE; anything not listed is 0.
const DeviceRange DEVICE_RANGES[] = {
    {0x00, 0x07, 0x10004}, {0x10, 0x13, 0x10004}, {0x1A, 0x1B, 0x10004}, {0x1F, 0x1F, 0x10004},
    {0xFD, 0xFE, 0x10004}, {0x28, 0x2F, 0x10005}, {0x30, 0x37, 0x10006},
};

int32_t vendor_of(const CpuidRegs& leaf0) {
    char text[13];
    memcpy(text, &leaf0.ebx, 4);
    memcpy(text + 4, &leaf0.edx, 4);
    memcpy(text + 8, &leaf0.ecx, 4);
    text[12] = 0;
    if (strcmp(text, "GenuineIntel") == 0) return CPU_VENDOR_INTEL;
    if (strcmp(text, "CyrixInstead") == 0) return probe_cyrix();
    if (strcmp(text, "AuthenticAMD") == 0) return CPU_VENDOR_AMD;
    return CPU_VENDOR_OTHER;
}

}  // namespace

int32_t probe_cyrix() {
    register_takes_change(0xC2, 0x04);
    if (!register_takes_change(0xC3, 0x80)) return 0x10004;
    uint8_t dir0 = read_register(0xFE);
    read_register(0xFF);
    for (const DeviceRange& r : DEVICE_RANGES)
        if (dir0 >= r.first && dir0 <= r.last) return r.result;
    return 0;
}

int32_t identify_cpu() {
    if (!cpu_id_flag_toggles()) return cpu_flags_after_division() == CYRIX_DIVISION_FLAGS ? probe_cyrix() : 4;
    CpuidRegs r;
    cpu_cpuid(0, &r);
    int32_t id = vendor_of(r);
    cpu_cpuid(1, &r);
    id |= int32_t((r.eax >> 8) & 0xF);
    if (r.edx & EDX_MMX) id |= CPU_FEATURE_MMX;
    if (r.edx & EDX_FPU) id |= CPU_FEATURE_FPU;
    if (r.edx & EDX_TSC) id |= CPU_FEATURE_TSC;
    return id;
}
