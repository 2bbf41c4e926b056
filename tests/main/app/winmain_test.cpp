/*
 * Checks the services around the main program: the random generator, the game state block, fatal
 * exit, command-line words and the system palette. They work on process-wide globals, so tests
 * that change game_state either save and restore it themselves or use CommandLineTest, which does
 * so around each test. fatal_exit ends the process and is therefore run in a death-test child,
 * whose changes to memory never reach the parent, though files it writes do.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/app/palette.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/frontend/hidden.h"
#include "tests/support/textdata.h"
#include "main/app/winmain.h"
#include "tests/main/app/applog.h"

namespace {

// The numbers are fixed results: changing the generator changes each sequence drawn from a given
// seed, including the values expected of random_below.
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

// The result is draw * n / 32768, rounded down. With seed 1 the first draws are 41 and 18467, so n
// = 1000 gives 1 (1.25) and 563 (563.57), and n = 65536 simply doubles them to 82 and 36934.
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
        // The extremes start outside the valid range, so the first draw replaces both.
        int lo = n, hi = -1;
        for (int i = 0; i < 20000; i++) {
            int r = random_below(n);
            lo = r < lo ? r : lo;
            hi = r > hi ? r : hi;
        }
        EXPECT_GE(lo, 0) << n;
        EXPECT_LT(hi, n) << n;
        // Larger bounds are left out because 20000 draws need not hit the top. For 65536 it cannot
        // be hit at all: doubled 15-bit draws are even and end at 65534.
        if (n <= 360) {
            EXPECT_EQ(hi, n - 1) << "every value is reached for small n";
        }
    }
}

TEST(GameState, ClearZeroesTheWholeBlock) {
    GameState saved = game_state;
    // A nonzero pattern in each byte makes any byte the clear skips show up in the memcmp, padding
    // included.
    memset(&game_state, 0x5a, sizeof game_state);
    clear_game_state();
    static const GameState zero{};
    EXPECT_EQ(memcmp(&game_state, &zero, sizeof zero), 0);
    EXPECT_EQ(game_state.level_data_folder, nullptr);
    game_state = saved;
}

// A mid-level save restores both counters as it wrote them, INT_MAX
// included: they go on as 32-bit words, past the top to the bottom.
TEST(GameState, ThePassCountersWrapAsThirtyTwoBitWords) {
    // count_pass adds one to frame_count and the timer's turns to game_clock. INT_MAX - 1 plus 3
    // turns passes the top and lands on INT_MIN + 1. Signed overflow is undefined in C++, so the
    // sums must not be made as plain int additions.
    const GameState saved = game_state;
    const FrameTimer timer = game_timer;
    struct Case {
        int32_t frames, clock, turns, frames_after, clock_after;
    } cases[] = {
        {5, 10, 3, 6, 13},
        {INT_MAX, INT_MAX - 1, 3, INT_MIN, INT_MIN + 1},
        {-1, -2, 4, 0, 2},
    };
    for (const Case& c : cases) {
        game_state.frame_count = c.frames;
        game_state.game_clock = c.clock;
        game_timer.turns = c.turns;
        count_pass();
        EXPECT_EQ(game_state.frame_count, c.frames_after) << c.frames;
        EXPECT_EQ(game_state.game_clock, c.clock_after) << c.clock;
    }
    game_timer = timer;
    game_state = saved;
}

TEST(FatalExit, ExitsWithTheCodeGiven) {
    int codes[] = {999, 1, 0};
    // The system keeps only the low eight bits of an exit code: 999 arrives as 231.
    for (int code : codes) EXPECT_EXIT(fatal_exit(code), ::testing::ExitedWithCode(code & 0xff), "") << code;
}

TEST(FatalExit, ReportsTheDebugLogOnTheWayOut) {
    AppLogDir logdir("winmain");
    // EXPECT_EXIT matches standard error only, so the child first points standard output there to
    // have the report matched too.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            log_debug_error("something went wrong");
            fatal_exit(999);
        },
        ::testing::ExitedWithCode(EXIT_999), "^Debug error messages in debug.err file\n$");
    // The child wrote this to disk, so the parent can read it.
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

namespace {

// The member initialisers copy the globals when the fixture is built, before SetUp changes them.
// SetUp turns on the flags that options turn off, so that the change is visible; table tests call
// it again for each case.
struct CommandLineTest : ::testing::Test {
    GameState saved = game_state;
    int32_t saved_units = memblock.units;
    const char* saved_access = option_access_word;
    void SetUp() override {
        clear_game_state();
        game_state.sound_enabled = 1;
        game_state.frame_wait_enabled = 1;
        game_state.content_switch = 1;
        game_state.level_data_folder = LEVEL_DATA_FOLDER;
        memblock.units = MEMBLOCK_DEFAULT_UNITS;
    }
    void TearDown() override {
        game_state = saved;
        memblock.units = saved_units;
        option_access_word = saved_access;
        force_hel_usage = 0;
    }
    void parse(const char* line) {
        // split_command_line takes a writable buffer, so it gets a copy, which also allows the
        // check that the text is unchanged afterwards.
        std::string text = line;
        split_command_line(text.data());
        EXPECT_EQ(text, line) << "the command line is given back as it was";
    }
};

// An option matches when the word begins with it, so longer words count and shorter ones do not.
// Rows that expect the SetUp value show that a word was ignored. Words act from left to right, so
// "-lowfx -fullfx" ends at 1.
TEST_F(CommandLineTest, OptionWordsSetTheirFlags) {
    struct Case {
        const char* line;
        int GameState::*field;
        int want;
    } cases[] = {
        {"-nocheck", &GameState::skip_cpu_check, 1},
        {"-nocheckplease", &GameState::skip_cpu_check, 1},  // a longer word still matches
        {"-NoCheck", &GameState::skip_cpu_check, 1},        // letters are taken without case
        {"nocheck", &GameState::skip_cpu_check, 0},         // no '-': ignored
        {"-nochec", &GameState::skip_cpu_check, 0},         // shorter than the option
        {"--nocheck", &GameState::skip_cpu_check, 0},
        {"-nosound", &GameState::sound_enabled, 0},
        {"-nowait", &GameState::frame_wait_enabled, 0},
        {"-lowfx", &GameState::content_switch, 0},
        {"-lowfx -fullfx", &GameState::content_switch, 1},
        {"-develop", &GameState::development_mode, 1},
        {"-as486", &GameState::cpu_id, 4},
        {"-langf", &GameState::language_letter, 'F'},
        {"-lang7", &GameState::language_letter, '7'},
        {"-lang/", &GameState::language_letter, 0},  // only a letter or a digit names a text table
        {"-lang.", &GameState::language_letter, 0},
        {"-lang", &GameState::language_letter, 0},
        {"-flagsv", &GameState::letter_flag_v, 1},
        {"-flagsM", &GameState::letter_flag_m, 1},
        {"-flagst", &GameState::letter_flag_t, 1},
        {"-flagsg", &GameState::letter_flag_g, 1},
        {"-flagsl", &GameState::letter_flag_l, 1},
        {"-flagsd", &GameState::debug_mode, 1},
        {"-flagsd", &GameState::debug_overlay_bits, -1},
        {"-flagsxyz", &GameState::debug_mode, 0},
        {"-flags", &GameState::letter_flag_l, 0},
        {"-hel", &GameState::sound_enabled, 1},  // the Direct3D programs' word is not game_soft's
        {"  \t-nosound\n", &GameState::sound_enabled, 0},
    };
    for (const Case& c : cases) {
        // Without a fresh start, flags set by one row would carry over into the next.
        SetUp();
        parse(c.line);
        EXPECT_EQ(game_state.*c.field, c.want) << c.line;
    }
}

TEST_F(CommandLineTest, EveryWordOfTheLineActsInTurn) {
    // Words without '-' are passed over, blanks and tabs both separate, and one -flags word may
    // carry several letters.
    parse("junk -nosound debug\t-small   -mem500 -flagsVL");
    EXPECT_EQ(game_state.sound_enabled, 0);
    EXPECT_STREQ(game_state.level_data_folder, "TRAVSMAL");
    EXPECT_EQ(memblock.units, 500);
    EXPECT_EQ(game_state.letter_flag_v, 1);
    EXPECT_EQ(game_state.letter_flag_l, 1);
    EXPECT_EQ(game_state.letter_flag_m, 0);
    EXPECT_EQ(force_hel_usage, 0);
}

// A word without digits gives 0, a negative number is stored as it is, and a number too large
// stops at INT32_MAX instead of wrapping.
TEST_F(CommandLineTest, MemoryUnitsAreADecimalNumber) {
    struct Case {
        const char* line;
        int32_t want;
    } cases[] = {
        {"-mem2000", 2000}, {"-mem", 0}, {"-memx", 0}, {"-mem-3", -3}, {"-mem99999999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        SetUp();
        parse(c.line);
        EXPECT_EQ(memblock.units, c.want) << c.line;
    }
}

// Unlike the option words, a longer word such as "-sesamex" does not match. Giving the word twice
// turns the lock on and off again.
TEST_F(CommandLineTest, TheAccessWordTogglesTheLockAsAWholeWordWithoutCase) {
    option_access_word = "";
    parse("- -x");
    EXPECT_EQ(game_state.options_lock, 0) << "no access word is set by default";
    option_access_word = "Sesame";
    struct Case {
        const char* line;
        int want;
    } cases[] = {
        {"-sesame", 1}, {"-SESAME", 1}, {"-sesame -Sesame", 0}, {"-sesam", 0}, {"-sesamex", 0}, {"sesame", 0},
    };
    for (const Case& c : cases) {
        game_state.options_lock = 0;
        parse(c.line);
        EXPECT_EQ(game_state.options_lock, c.want) << c.line;
    }
}

// The stored word is in scrambled form, so match_option can only succeed by putting the typed
// letters through the same transformation. Only the stored word's length counts, which is why
// "HELLO there" passes and "hell" does not.
TEST_F(CommandLineTest, MatchOptionComparesTheTransformedPrefix) {
    char stored[16];
    scramble_word(5, "hello", stored);
    EXPECT_TRUE(match_option("hello", stored));
    EXPECT_TRUE(match_option("HELLO there", stored));
    EXPECT_FALSE(match_option("hell", stored));
    EXPECT_FALSE(match_option("hellp", stored));
    EXPECT_FALSE(match_option("hello", "hello")) << "the plain word is not the stored one";
}

}  // namespace

namespace {

TEST(SystemPalette, TheTablesColoursWithEntryZeroBlackBecomeTheFirst64) {
    ensure_text_view();
    Bytes pal;
    // Three bytes an entry make 192 in all. Entry 0 is (1, 1, 255), so forcing it to black is a
    // visible change.
    for (int i = 0; i < 64; i++) {
        put_u8(pal, uint8_t(i + 1));
        put_u8(pal, uint8_t(2 * i + 1));
        put_u8(pal, uint8_t(255 - i));
    }
    TextTableFixture table({{"SYS_PAL", pal}});
    memset(game_palette, 0xAB, sizeof game_palette);
    load_system_palette();
    EXPECT_EQ(game_palette[0], 0);
    EXPECT_EQ(game_palette[1], 0);
    EXPECT_EQ(game_palette[2], 0);
    // Skips the blackened entry: 3 + 189 reaches the end of the 64 entries.
    EXPECT_EQ(memcmp(game_palette + 3, pal.data() + 3, 189), 0);
    EXPECT_EQ(game_palette[192], 0xAB) << "entries from 64 on are the level's";
    const uint8_t* item = reinterpret_cast<const uint8_t*>(find_fti_entry("SYS_PAL"));
    EXPECT_EQ(item[0] | item[1] | item[2], 0) << "entry 0 is forced to black in the table itself";
    uint8_t shown[768];
    read_palette_shadow(0, 256, shown);
    EXPECT_EQ(memcmp(shown, game_palette, 192), 0) << "and the palette is applied";
}

}  // namespace
