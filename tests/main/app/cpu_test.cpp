/*
 * Checks how identify_cpu and probe_cyrix turn processor answers into one id word: the family in
 * the low byte, feature bits above it and the maker from bit 16 up. Tests describe a processor in
 * a TestingCpu, hand it to testing_set_cpu and compare the word returned; the last ones go through
 * the ZEF_CPU_ID variable and the real machine. The emulation is global state, so each test begins
 * with an EmulatedCpu, whose destructor switches it off however the test ends.
 */
#include "main/app/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/cpuid.h"
#include "platform/testing.h"

namespace {

struct EmulatedCpu {
    ~EmulatedCpu() { testing_set_cpu(nullptr); }
};

TestingCpu with_cpuid(const char* vendor, uint32_t family, uint32_t edx) {
    TestingCpu c{};
    c.has_cpuid = true;
    // Twelve letters and the terminating zero, so vendor must point to a string of at least twelve
    // characters.
    memcpy(c.vendor, vendor, 13);
    c.leaf1_eax = family << 8 | 0x3;  // the stepping never counts
    c.leaf1_edx = edx;
    return c;
}

constexpr uint32_t FPU = 1, TSC = 1u << 4, MMX = 1u << 23;

// FPU adds 0x200, TSC 0x400 and MMX 0x100 to the family. AMD family 5 with all three gives 0x20000
// + 0x700 + 5 = 0x20705, and CentaurHauls gets 0xFF in the maker bits.
TEST(IdentifyCpu, ProcessorsWithCpuid) {
    EmulatedCpu restore;
    struct Case {
        const char* vendor;
        uint32_t family, edx;
        int32_t want;
    } cases[] = {
        {"GenuineIntel", 6, FPU | TSC | MMX, 0x0706},  // Pentium II: span set 1 at start-up
        {"GenuineIntel", 5, FPU | TSC, 0x0605},
        {"GenuineIntel", 4, FPU, 0x0204},
        {"AuthenticAMD", 5, FPU | TSC | MMX, 0x20705},
        {"CentaurHauls", 6, 0, 0xFF0006},
        {"CyrixInstead", 5, FPU, 0x10205},  // its ports are absent: the probe answers 0x10004
        {"GenuineIntel", 0xF, FPU | TSC, 0x060F},
    };
    for (const Case& c : cases) {
        TestingCpu cpu = with_cpuid(c.vendor, c.family, c.edx);
        testing_set_cpu(&cpu);
        EXPECT_EQ(identify_cpu(), c.want) << c.vendor << " family " << c.family;
    }
}

TEST(IdentifyCpu, WithoutCpuidTheDivisionDecides) {
    EmulatedCpu restore;
    TestingCpu cpu{};
    testing_set_cpu(&cpu);
    EXPECT_EQ(identify_cpu(), 4) << "a 486";
    cpu.division_flags = 0x03;
    testing_set_cpu(&cpu);
    EXPECT_EQ(identify_cpu(), 4) << "only exactly 0x02 is the Cyrix behaviour";
    cpu.division_flags = 0x02;
    testing_set_cpu(&cpu);
    EXPECT_EQ(identify_cpu(), 0x10004) << "a Cyrix whose ports are absent";
}

TestingCpu cyrix(uint8_t dir0, bool c3_takes_change) {
    TestingCpu c{};
    c.division_flags = 0x02;
    c.cyrix_ports = true;
    c.regs[0xC2] = 0x5A;
    c.regs[0xC3] = 0x11;
    c.writable[0xC2] = 0xFF;
    // With mask 0x7F the top bit of C3 ignores writes; the probe then answers 0x10004 even for
    // dir0 0x30, which otherwise gives 0x10006.
    c.writable[0xC3] = c3_takes_change ? 0xFF : 0x7F;
    c.regs[0xFE] = dir0;
    c.writable[0xFE] = 0;
    return c;
}

TEST(ProbeCyrix, DeviceIdentificationTable) {
    EmulatedCpu restore;
    struct Case {
        uint8_t dir0;
        int32_t want;
    } cases[] = {
        {0x00, 0x10004}, {0x07, 0x10004}, {0x08, 0},       {0x0F, 0},       {0x10, 0x10004},
        {0x13, 0x10004}, {0x14, 0},       {0x1A, 0x10004}, {0x1B, 0x10004}, {0x1C, 0},
        {0x1F, 0x10004}, {0x27, 0},       {0x28, 0x10005}, {0x2F, 0x10005}, {0x30, 0x10006},
        {0x37, 0x10006}, {0x38, 0},       {0xFC, 0},       {0xFD, 0x10004}, {0xFE, 0x10004},
        {0xFF, 0},
    };
    for (const Case& c : cases) {
        TestingCpu cpu = cyrix(c.dir0, true);
        testing_set_cpu(&cpu);
        EXPECT_EQ(probe_cyrix(), c.want) << std::hex << int(c.dir0);
        EXPECT_EQ(identify_cpu(), c.want) << "without CPUID " << std::hex << int(c.dir0);
    }
}

TEST(ProbeCyrix, RegistersAreRestoredAndAStuckC3IsTheOldPart) {
    EmulatedCpu restore;
    TestingCpu cpu = cyrix(0x30, false);
    testing_set_cpu(&cpu);
    EXPECT_EQ(probe_cyrix(), 0x10004);
    // The index goes to port 0x22 first, since it selects the register that port 0x23 then reads.
    auto reg = [](uint8_t r) {
        cpu_port_out(0x22, r);
        return cpu_port_in(0x23);
    };
    EXPECT_EQ(reg(0xC2), 0x5A);
    EXPECT_EQ(reg(0xC3), 0x11);
    cpu = cyrix(0x30, true);
    testing_set_cpu(&cpu);
    EXPECT_EQ(probe_cyrix(), 0x10006);
    EXPECT_EQ(reg(0xC2), 0x5A);
    EXPECT_EQ(reg(0xC3), 0x11);
}

TEST(IdentifyCpu, TheOverrideWordComesBackWhole) {
    EmulatedCpu restore;
    const uint32_t words[] = {4, 0x10004, 0x10005, 0x10006, 0x0706, 0x0605, 0x0006, 0x20705, 0xFF0605, 0x10705};
    for (uint32_t w : words) {
        TestingCpu cpu = testing_cpu_for_word(w);
        testing_set_cpu(&cpu);
        EXPECT_EQ(uint32_t(identify_cpu()), w) << std::hex << w;
    }
    // The variable is set before testing_set_cpu(nullptr), which ends the emulation so that the
    // override can answer. Hexadecimal and decimal text both work.
    setenv("ZEF_CPU_ID", "0x20705", 1);
    testing_set_cpu(nullptr);
    EXPECT_EQ(identify_cpu(), 0x20705);
    setenv("ZEF_CPU_ID", "4", 1);
    testing_set_cpu(nullptr);
    EXPECT_EQ(identify_cpu(), 4);
    unsetenv("ZEF_CPU_ID");
}

TEST(IdentifyCpu, TheMachineItself) {
    EmulatedCpu restore;
    unsetenv("ZEF_CPU_ID");
    testing_set_cpu(nullptr);
    int32_t id = identify_cpu();
    EXPECT_GE(id & CPU_FAMILY_MASK, 5);
    EXPECT_NE(id & CPU_FEATURE_FPU, 0);
    EXPECT_NE(id & CPU_FEATURE_TSC, 0);
}

}  // namespace
