#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "tests/main/app/applog.h"

namespace {

TEST(Random, SequenceOfTheGamesGenerator) {
    struct Case {
        uint32_t seed;
        int first[5];
    } cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {12345, {7584, 19164, 25795, 22125, 5828}},
    };
    for (const Case& c : cases) {
        zef_srand(c.seed);
        for (int want : c.first) EXPECT_EQ(zef_rand(), want) << "seed " << c.seed;
    }
    zef_srand(1);
    int again = zef_rand();
    EXPECT_EQ(again, 41) << "seeding restarts the sequence";
}

TEST(Random, BelowScalesTheDrawBy15Bits) {
    struct Case {
        int n;
        int first[5];
    } cases[] = {
        {1, {0, 0, 0, 0, 0}},
        {1000, {1, 563, 193, 808, 584}},
        {65536, {82, 36934, 12668, 53000, 38338}},
    };
    for (const Case& c : cases) {
        zef_srand(1);
        for (int want : c.first) EXPECT_EQ(random_below(c.n), want) << "n " << c.n;
    }
}

TEST(Random, ResultsStayBelowTheBound) {
    zef_srand(7);
    int bounds[] = {2, 3, 7, 360, 32768, 65536};
    for (int n : bounds) {
        int lo = n, hi = -1;
        for (int i = 0; i < 20000; i++) {
            int r = random_below(n);
            lo = r < lo ? r : lo;
            hi = r > hi ? r : hi;
        }
        EXPECT_GE(lo, 0) << n;
        EXPECT_LT(hi, n) << n;
        if (n <= 360) {
            EXPECT_EQ(hi, n - 1) << "every value is reached for small n";
        }
    }
}

TEST(GameState, ClearZeroesTheWholeBlock) {
    GameState saved = game_state;
    memset(&game_state, 0x5a, sizeof game_state);
    clear_game_state();
    static const GameState zero{};
    EXPECT_EQ(memcmp(&game_state, &zero, sizeof zero), 0);
    EXPECT_EQ(game_state.level_data_folder, nullptr);
    game_state = saved;
}

TEST(FatalExit, ExitsWithTheCodeGiven) {
    int codes[] = {999, 1, 0};
    for (int code : codes) EXPECT_EXIT(fatal_exit(code), ::testing::ExitedWithCode(code & 0xff), "") << code;
}

TEST(FatalExit, ReportsTheDebugLogOnTheWayOut) {
    AppLogDir logdir("winmain");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            log_debug_error("something went wrong");
            fatal_exit(999);
        },
        ::testing::ExitedWithCode(EXIT_999), "^Debug error messages in debug.err file\n$");
    EXPECT_EQ(logdir.log(), "something went wrong\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            game_state.development_mode = 0;
            debug_log_count = 0;
            fatal_exit(1);
        },
        ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
