/*
 * Checks the cycle-counter profiler against a counter whose value the tests set by hand. Timers
 * are added and given cycle counts, the counter is moved on, and draw_profile_bars turns each
 * count into a share of the cycles since its last stamp. Drawing also frees the timer slots, so
 * timers belong between two draw calls, and the first call merely sets the starting stamp. Results
 * are read back from the view buffer as colour runs.
 */
#include "main/app/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "platform/testing.h"

namespace {

// Decimal 238, which is how untouched pixels appear in the run strings.
constexpr uint8_t BG = 0xEE;

struct ProfileTest : ::testing::Test {
    int32_t saved_cpu = game_state.cpu_id;
    void SetUp() override {
        if (!ViewBuffer) {
            // The view buffer is set up once and kept for later tests. The memory block has to
            // exist before it, so it is initialised first if needed.
            if (!memblock.base) {
                memblock.units = 64;
                init_memblock();
            }
            alloc_view_buffer();
        }
        memset(ViewBuffer, BG, VIEW_BYTES);
        profiler = Profiler{};
        // An id for which the counter is read; otherwise the stamp of 1000 set below would come
        // back as 0.
        game_state.cpu_id = 0x0706;
        testing_set_tsc(1000);
    }
    void TearDown() override {
        testing_use_real_tsc();
        game_state.cpu_id = saved_cpu;
    }
    // The colours of row y from x, run-length coded as "colour:count ...".
    static std::string runs(int x, int y, int width) {
        std::string out;
        const uint8_t* p = ViewBuffer + y * VIEW_PITCH + x;
        for (int i = 0; i < width;) {
            int j = i;
            while (j < width && p[j] == p[i]) j++;
            out += std::to_string(p[i]) + ":" + std::to_string(j - i) + " ";
            i = j;
        }
        return out;
    }
};

// Only the low 32 bits are returned. The cases ask for a zero upper half and at least 5 in the
// lowest four bits: 0x0605 passes, 0x0010 has 0 there, and 0x20705 fails on its upper half.
TEST_F(ProfileTest, TheCounterIsReadOnlyOnIntelFamilyFiveOrLater) {
    testing_set_tsc(0x123456789ull);
    struct Case {
        int32_t cpu_id;
        uint32_t want;
    } cases[] = {
        {0x0605, 0x23456789}, {0x0706, 0x23456789}, {0x000F, 0x23456789}, {0x0204, 0},
        {0x0010, 0},          {0x20705, 0},         {0x10006, 0},         {4, 0},
    };
    for (const Case& c : cases) {
        game_state.cpu_id = c.cpu_id;
        EXPECT_EQ(read_cycle_counter(), c.want) << std::hex << c.cpu_id;
    }
}

TEST_F(ProfileTest, SlotsAreTakenLowestFirstAndTheThirtyThirdSharesSlotZero) {
    uint32_t* first = add_profile_timer("WORLD");
    *first = 77;
    EXPECT_EQ(first, &profiler.counters[0]);
    for (int i = 1; i < PROFILE_SLOTS; i++) EXPECT_EQ(add_profile_timer("X"), &profiler.counters[i]);
    EXPECT_EQ(profiler.slot_mask, 0xFFFFFFFFu);
    EXPECT_EQ(add_profile_timer("LATE"), &profiler.counters[0]);
    EXPECT_STREQ(profiler.names[0], "VOID");
    EXPECT_EQ(profiler.counters[0], 77u) << "the shared counter is not cleared";
    // Leaves just slot 0 taken, so the next timer lands in slot 1.
    profiler.slot_mask = 1;
    add_profile_timer("0123456789ABCDEFGH");
    EXPECT_STREQ(profiler.names[1], "0123456789ABCDE") << "names keep 15 characters";
}

TEST_F(ProfileTest, TheFirstCallOnlyTakesTheStampAndFreesTheSlots) {
    add_profile_timer("A");
    draw_profile_bars(1, 4, 44);
    EXPECT_EQ(profiler.last_stamp, 1000u);
    EXPECT_EQ(profiler.slot_mask, 0u);
    EXPECT_EQ(runs(0, 44, VIEW_WIDTH), "238:600 ");
}

TEST_F(ProfileTest, BarsShareTheCyclesSinceTheLastDrawing) {
    // Sets the stamp to 1000. It has to come before the timers are added, because drawing frees
    // their slots.
    draw_profile_bars(1, 4, 44);
    // 100 million cycles in the frame: far beyond what 32-bit products of
    // 512 could hold.
    *add_profile_timer("BG") = 25000000;
    *add_profile_timer("ARENA") = 50000000;
    testing_set_tsc(1000 + 100000000);
    draw_profile_bars(1, 4, 44);
    // The bar is 512 wide: 25 of 100 million cycles give 128 pixels, 50 give 256, and the
    // unclaimed rest is filled with colour 0. A timer's colour is its slot number plus 1.
    for (int y = 44; y < 52; y++) EXPECT_EQ(runs(0, y, 520), "238:4 1:128 2:256 0:128 238:4 ") << y;
    EXPECT_EQ(runs(0, 43, 520), "238:520 ");
    EXPECT_EQ(runs(0, 52 + 8, 520), "238:520 ");
    EXPECT_EQ(profiler.last_stamp, 100001000u);
}

TEST_F(ProfileTest, BarEndsNeverPassTheWidthNorGoBack) {
    draw_profile_bars(1, 10, 100);
    *add_profile_timer("A") = 600;
    *add_profile_timer("B") = 0;
    *add_profile_timer("C") = 900;
    testing_set_tsc(1000 + 1000);
    draw_profile_bars(1, 10, 100);
    // A ends at 600 * 512 / 1000 = 307. C would end at 1500 * 512 / 1000 = 768, so it stops at 512
    // and gets 205.
    EXPECT_EQ(runs(10, 100, 512), "1:307 3:205 ") << "B has no width; C is cut at 512";
}

TEST_F(ProfileTest, NothingIsDrawnWithoutShowOrWithoutACounter) {
    draw_profile_bars(1, 4, 44);
    *add_profile_timer("A") = 10;
    testing_set_tsc(2000);
    // The stamp moves on even when nothing is shown, so a later drawing does not count the hidden
    // frame's cycles.
    draw_profile_bars(0, 4, 44);
    EXPECT_EQ(runs(0, 44, VIEW_WIDTH), "238:600 ");
    EXPECT_EQ(profiler.last_stamp, 2000u);
    game_state.cpu_id = 0x20705;  // no Intel counter: every stamp is 0
    profiler = Profiler{};
    draw_profile_bars(1, 4, 44);
    *add_profile_timer("A") = 10;
    // Both stamps are 0, so no cycles have passed and there is no total to share out.
    draw_profile_bars(1, 4, 44);
    EXPECT_EQ(profiler.last_stamp, 0u);
    EXPECT_EQ(runs(0, 44, VIEW_WIDTH), "238:600 ");
}

}  // namespace
