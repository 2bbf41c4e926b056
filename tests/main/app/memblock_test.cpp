/*
 * Checks the block allocator that divides one heap block between a game area, a level area above
 * it, an overlay reserved at the level top and up to two corridors in the space left. The areas
 * are bump pointers in the global memblock record, so the order of calls matters: a game
 * allocation drops the level area, and a new reservation drops the corridors. The fixture gives
 * each test a small block and restores the outer record afterwards. Fatal cases run in child
 * processes, which leaves the parent's record unchanged.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <string>

#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"

namespace {

constexpr int32_t UNITS = 4;  // 64 KiB
constexpr int32_t BLOCK = UNITS * MEMBLOCK_UNIT;

// Each test works on a block of its own; a block that other tests of the
// program hold (the view buffer lives in one) is put back afterwards.
class MemBlockTest : public ::testing::Test {
protected:
    AppLogDir logdir{"memblock"};
    // Copied when the fixture is constructed, before SetUp overwrites the global record.
    MemBlockPools outer = memblock;
    void SetUp() override {
        // The heap has to be ready before init_memblock, which takes its block from it. The unit
        // count must be set before that call too, since a count of 0 makes it exit.
        MemTestReset();
        MemInit(0xffffffffu);
        memblock = MemBlockPools{};
        memblock.units = UNITS;
        init_memblock();
    }
    void TearDown() override {
        // The test's block is freed while memblock still points at it. Restoring the outer record
        // first would free the wrong block.
        free_memblock();
        MemTestReset();
        memblock = outer;
    }
    uint8_t* base() const { return memblock.base; }
};

TEST_F(MemBlockTest, StartsEmptyInsideOneHeapBlock) {
    ASSERT_NE(base(), nullptr);
    EXPECT_EQ(memblock.end - base(), BLOCK);
    EXPECT_EQ(memblock.game_top, base());
    EXPECT_EQ(memblock.level_base, base());
    EXPECT_EQ(memblock.level_top, base());
    EXPECT_TRUE(space_contains(memblock.end - 1));
    MemReportStats();
    EXPECT_NE(logdir.log().find("   65536 from memblock line 17 : Mem\n"), std::string::npos) << logdir.log();
}

// Sizes round up to a multiple of 8, so 1001 takes 1008, and the old top is returned. A size of 0
// returns the top without moving it. Level sizes run first because the first game allocation
// resets the level area.
TEST_F(MemBlockTest, BumpAllocationsRoundToEight) {
    struct Case {
        uint32_t n;
        int step;
    } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {1000, 1000}, {1001, 1008}};
    for (const Case& c : cases) {
        uint8_t* top = memblock.level_top;
        EXPECT_EQ(alloc_level_mem(c.n), top) << c.n;
        EXPECT_EQ(memblock.level_top - top, c.step) << c.n;
    }
    for (const Case& c : cases) {
        uint8_t* top = memblock.game_top;
        EXPECT_EQ(alloc_game_mem(c.n), top) << c.n;
        EXPECT_EQ(memblock.game_top - top, c.step) << c.n;
    }
}

TEST_F(MemBlockTest, GameAllocationDropsTheLevelArea) {
    // These take 104 and 56 bytes, all given up by the game allocation below, which starts at the
    // block start as if they had not been made.
    alloc_level_mem(100);
    alloc_level_mem(50);
    void* g = alloc_game_mem(24);
    EXPECT_EQ(g, base()) << "the game area starts at the block start";
    EXPECT_EQ(memblock.level_base, base() + 24);
    EXPECT_EQ(memblock.level_top, base() + 24);
    EXPECT_EQ(alloc_level_mem(8), base() + 24);
    clear_level_mem();
    EXPECT_EQ(memblock.level_top, memblock.game_top);
    EXPECT_EQ(memblock.level_base, memblock.game_top);
}

TEST_F(MemBlockTest, AreasFillTheBlockExactly) {
    // 61440 + 4096 = 65536, so the level top lands exactly on the end. A full block is allowed,
    // and so is a further request for 0 bytes.
    alloc_game_mem(BLOCK - 4096);
    alloc_level_mem(4096);
    EXPECT_EQ(memblock.level_top, memblock.end);
    EXPECT_EQ(alloc_level_mem(0), memblock.end);
    clear_level_mem();
    EXPECT_EQ(reserve_mto_mem(4096), memblock.game_top);
    EXPECT_EQ(memblock.corridor_base, memblock.end);
    EXPECT_EQ(memblock.corridor_space, 0);
}

// Sizes near 2^32 matter because rounding up can wrap: 0xfffffff9 + 7 is 0 in 32 bits, which would
// look like a tiny request. In the last case 1024 bytes remain and 512 + 520 = 1032 does not fit.
TEST_F(MemBlockTest, OverflowingAnAreaIsFatal) {
    struct Case {
        const char* what;
        void (*call)();
    } cases[] = {
        {"level", [] { alloc_level_mem(BLOCK + 1); }},
        {"level near 2^32", [] { alloc_level_mem(0xfffffffcu); }},
        {"game", [] { alloc_game_mem(0xffffffffu); }},
        {"mto", [] { reserve_mto_mem(BLOCK + 8); }},
        {"mto near 2^32", [] { reserve_mto_mem(0xfffffff9u); }},
        {"corridors", [] { reserve_mto_mem(1024); alloc_corridor_mem(BLOCK); }},
        {"second corridor", [] { reserve_mto_mem(BLOCK - 1024); alloc_corridor_mem(512); alloc_corridor_mem(520); }},
    };
    // Each call runs in a child process, so the reservations made inside a case do not reach the
    // next one.
    for (const Case& c : cases) EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(EXIT_999), "^OOM\n") << c.what;
}

TEST_F(MemBlockTest, OverlayAndCorridors) {
    alloc_game_mem(1000);
    alloc_level_mem(3000);
    uint8_t* top = memblock.level_top;
    EXPECT_EQ(reserve_mto_mem(5001), top);
    EXPECT_EQ(memblock.overlay_base, top);
    EXPECT_EQ(memblock.overlay_size, 5008);
    EXPECT_EQ(memblock.corridor_base, top + 5008);
    EXPECT_EQ(memblock.corridor_space, memblock.end - memblock.corridor_base);
    EXPECT_EQ(memblock.level_top, top) << "the reservation does not move the level top";

    // The first corridor is taken from the low end of the space and the second from the high end,
    // so either can be freed without moving the other. 203 rounds to 208, hence the address 208
    // below the end.
    void* c1 = alloc_corridor_mem(100);
    void* c2 = alloc_corridor_mem(203);
    EXPECT_EQ(c1, memblock.corridor_base);
    EXPECT_EQ(c2, memblock.end - 208);
    EXPECT_EQ(memblock.corridor1_size, 104);
    EXPECT_EQ(memblock.corridor2_size, 208);

    free_corridor_mem(c1);
    EXPECT_EQ(memblock.corridor1_size, 0);
    void* c3 = alloc_corridor_mem(50);
    EXPECT_EQ(c3, memblock.corridor_base) << "a freed low corridor is taken again";
    EXPECT_EQ(memblock.corridor2_size, 208) << "the high corridor stays";
    EXPECT_EXIT(alloc_corridor_mem(8), ::testing::ExitedWithCode(EXIT_999), "^3 Cooridors not allowed for arena\n");

    free_corridor_mem(c2);
    EXPECT_EQ(memblock.corridor2_size, 0);
    // The space is 65536 - 4000 - 5008 = 56528. The low corridor holds 50 rounded to 56, which
    // leaves 56472, already a multiple of 8.
    EXPECT_EQ(alloc_corridor_mem(memblock.corridor_space - 56), memblock.end - (memblock.corridor_space - 56))
        << "both corridors may fill the corridor space exactly";

    reserve_mto_mem(64);
    EXPECT_EQ(memblock.corridor1_size, 0) << "a new reservation frees both corridors";
    EXPECT_EQ(memblock.corridor2_size, 0);
}

TEST_F(MemBlockTest, LevelAllocationIntoTheOverlayIsLogged) {
    alloc_level_mem(64);
    uint8_t* overlay = static_cast<uint8_t*>(reserve_mto_mem(1024));
    EXPECT_EQ(logdir.log(), "");
    alloc_level_mem(0);
    EXPECT_EQ(logdir.log(), "") << "nothing taken, nothing overlaps";
    // The overlay starts at offset 64, where the level top still stands, so these 16 bytes overlap
    // it. The allocation succeeds all the same and is just logged.
    void* p = alloc_level_mem(16);
    EXPECT_EQ(p, overlay) << "the level area is only bounded by the block end";
    char want[128];
    snprintf(want, sizeof want, "alloc_level_mem: 16 bytes at 64 run into the mto area at 64\n");
    EXPECT_EQ(logdir.log(), want);

    clear_level_mem();
    // Covers offsets 0 to 2048, across the old overlay at 64 to 1088. No new log line shows that
    // clear_level_mem dropped the reservation.
    alloc_level_mem(2048);
    EXPECT_EQ(logdir.log(), want) << "a mode change ends the reservation";
}

TEST_F(MemBlockTest, Report) {
    alloc_game_mem(1000);
    alloc_level_mem(3000);
    reserve_mto_mem(5000);
    alloc_corridor_mem(100);
    alloc_corridor_mem(200);
    report_memblock();
    // 65536 - 9000 = 56536 bytes are left for corridors. The two take 104 + 200 = 304, as 100
    // rounds up, so 56232 remain available.
    int space = BLOCK - 1000 - 3000 - 5000;
    char want[512];
    snprintf(want, sizeof want,
             "Total memblock size %8d\nTotal game memory       1000\nTotal level memory      3000\n"
             "Total mto               5000\nUsed corridor            304\nAvail corridor      %8d\n",
             BLOCK, space - 304);
    EXPECT_EQ(logdir.log(), want);
}

TEST_F(MemBlockTest, FreeGivesTheBlockBackOnce) {
    // The address is kept because base is null after the free. The heap's header lies before it,
    // so the check steps back to the start of the underlying block.
    uint8_t* b = base();
    free_memblock();
    EXPECT_EQ(memblock.base, nullptr);
    EXPECT_FALSE(space_is_live_block(b - sizeof(MemHeader) - 16));
    free_memblock();  // a second call finds nothing to free
    EXPECT_EQ(logdir.log(), "");
    // Works without setting the units again, because free_memblock leaves the count in place.
    init_memblock();
}

// In the child only: the parent's record is not touched.
TEST(MemBlock, UnitsTheSpaceCannotHoldExitWithOne) {
    int32_t units[] = {0, -1, INT32_MIN, int32_t(SPACE_SIZE / MEMBLOCK_UNIT), int32_t(SPACE_SIZE / MEMBLOCK_UNIT) + 1,
                       1 << 20, INT32_MAX};
    // A count of 1 << 20 times 16384 bytes is 2^34, which is 0 in 32 bits, so the count must be
    // checked before it is multiplied. SPACE_SIZE / MEMBLOCK_UNIT units would fill the space and
    // leave no room for headers.
    for (int32_t u : units) {
        // The message goes to standard output, while a death test matches standard error, so the
        // child first joins the two.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                memblock = MemBlockPools{};
                memblock.units = u;
                init_memblock();
            },
            ::testing::ExitedWithCode(1), "^Insufficient memory available for ZEF\n$")
            << u;
    }
}

// With a zeroed record both frees find nothing to do, and base and end are equal, so even 8 bytes
// are too many. The saved record is put back because other tests may hold a block in it.
TEST(MemBlock, UntouchedBlockFailsSafely) {
    MemBlockPools saved = memblock;
    memblock = MemBlockPools{};
    free_memblock();
    free_corridor_mem(nullptr);
    EXPECT_EXIT(alloc_level_mem(8), ::testing::ExitedWithCode(EXIT_999), "^OOM\n");
    EXPECT_EXIT(alloc_corridor_mem(8), ::testing::ExitedWithCode(EXIT_999), "^OOM\n");
    memblock = saved;
}

}  // namespace
