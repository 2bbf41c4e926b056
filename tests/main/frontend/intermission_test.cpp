// The intermission: teletype escapes, the head grid, the statistics rows,
// the outcome texts, the counted enemy names and the pages run through.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "main/aliens/alien.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/frontend/intermission.h"
#include "main/frontend/optsave.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/stats.h"

Damp* hero_record();

namespace {

// The box around the drawn pixels. It starts inside out so that the first pixel found sets all
// four sides; a blank view leaves right and bottom at -1.
struct Ink {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

// Scans the whole view for nonzero pixels, so a test calls clear_view before each drawing it
// measures; otherwise the earlier ink would widen the box.
Ink ink() {
    Ink b;
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++)
            if (ViewBuffer[y * VIEW_PITCH + x]) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

struct TeletypeTest : FrontEndWorld {};

// A text is done once n reaches its counted length. In the case with 20p the escape counts as 20
// characters: 2 + 20 + 2 = 24, so 23 is one too few. Only three of the six letters count in the
// case with i and d, while q, z and a lone backslash at the end add nothing. A negative number
// before p lowers the count, so that text is done at 0.
TEST_F(TeletypeTest, CountsOnlyWhatTheEscapesLetCount) {
    struct Case {
        const char* text;
        int n, done;
    } cases[] = {
        {"abc", 3, 1},         {"abc", 5, 1},          {"abc", 2, 0},        {"abc", 0, 0},
        {"\\iabc\\ddef", 3, 1}, {"\\iabc\\ddef", 2, 0},  {"ab\\20pcd", 23, 0}, {"ab\\20pcd", 24, 1},
        {"\\-3pab", 0, 1},     {"\\nab", 2, 1},         {"a\\q\\zb", 2, 1},   {"", 0, 1},
        {"ab\\", 2, 1},        {"\\c\\-40cab", 2, 1},
    };
    for (const Case& c : cases) {
        clear_view();
        EXPECT_EQ(draw_teletype_text(c.text, c.n, 40, '_'), c.done) << c.text << " " << c.n;
    }
}

TEST_F(TeletypeTest, CentringLinesAndMoves) {
    clear_view();
    draw_teletype_text("\\cMMMM", 100, 40, '_');
    Ink centred = ink();
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 300.0, 3.0) << "c without a number centres on 300";
    clear_view();
    draw_teletype_text("\\100cMMMM", 100, 40, '_');
    Ink at100 = ink();
    EXPECT_NEAR((at100.left + at100.right) / 2.0, 100.0, 3.0);
    // A centred line cut by the count is centred on its full width.
    clear_view();
    // Four letters of width w centred on 100 start at 100 - 2w. Centring only the two shown would
    // start them at 100 - w, one letter too far right.
    draw_teletype_text("\\100cMMMM", 2, 40, ' ');
    EXPECT_NEAR(ink().left, at100.left, 1);
    clear_view();
    draw_teletype_text("M", 100, 40, '_');
    Ink one = ink();
    clear_view();
    draw_teletype_text("\\120nM", 100, 40, '_');
    // The 156 is the number 120 on top of the 36 px that the y escape moves below.
    EXPECT_EQ(ink().top, one.top + 156) << "n 120 moves 156 px down";
    clear_view();
    draw_teletype_text("\\yM", 100, 40, '_');
    EXPECT_EQ(ink().top, one.top + 36);
    clear_view();
    draw_teletype_text("\\200xM", 100, 40, '_');
    EXPECT_EQ(ink().left, one.left + 200);
    // A text cut by the count ends in the cursor; a whole one has none.
    clear_view();
    draw_teletype_text("M", 1, 40, '_');
    Ink whole = ink();
    clear_view();
    draw_teletype_text("MM", 1, 40, '_');
    EXPECT_GT(ink().right, whole.right) << "the cursor follows the shown part";
}

// Four heads still fit one row; from five on they are split, with the odd one in the first row: 5
// gives 3 and 2. Above 16 the slots stay at 16, and a negative count gives an empty grid.
TEST(IntermissionGrid, HeadsInOneRowThenTwoOfAtMostEight) {
    struct Case {
        int heads, first, second, slots;
    } cases[] = {{0, 0, 0, 0}, {4, 4, 0, 4}, {5, 3, 2, 5}, {16, 8, 8, 16}, {17, 8, 8, 16}, {-1, 0, 0, 0}};
    for (const Case& c : cases) {
        int per_row[2], slots;
        intermission_grid(c.heads, per_row, &slots);
        EXPECT_EQ(per_row[0], c.first) << c.heads;
        EXPECT_EQ(per_row[1], c.second) << c.heads;
        EXPECT_EQ(slots, c.slots) << c.heads;
    }
}

// The pointer s leads straight into the hero's level_stats, so a test sets the counts that the
// intermission code reads and sees what the counters write. The seven words start at zero for each
// test.
struct StatsTest : FrontEndWorld {
    int32_t* s = nullptr;
    void SetUp() override {
        FrontEndWorld::SetUp();
        s = hero_record()->level_stats;
        memset(s, 0, 7 * sizeof(int32_t));
    }
};

// Rows 1 and 3 are percentages held within 0 to 100: 50 hits of 200 rounds give 25, 40 of 10 are
// cut to 100, and no shots give 0 instead of a division by zero. For the big count, 1999999999 *
// 100 does not fit in 32 bits; the quotient is cut down to 99. Row 4 sets word 6 against word 5,
// and row 5 is its own maximum.
TEST_F(StatsTest, RowsCountToSafeValues) {
    struct Case {
        const char* what;
        int32_t stats[7];
        int row;
        int32_t value, maximum;
    } cases[] = {
        {"no rounds fired", {0, 0, 0, 0, 0, 0, 0}, 1, 0, 100},
        {"accuracy", {200, 50, 0, 0, 0, 0, 0}, 1, 25, 100},
        {"more hits than rounds", {10, 40, 0, 0, 0, 0, 0}, 1, 100, 100},
        {"no sniper shots", {0, 0, 0, 5, 0, 0, 0}, 3, 0, 100},
        {"a big count in 64 bits", {2000000000, 1999999999, 0, 0, 0, 0, 0}, 1, 99, 100},
        {"negative rounds", {-5, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {"kills of those met", {0, 0, 0, 0, 0, 12, 7}, 4, 7, 12},
        {"nobody met", {0, 0, 0, 0, 0, 0, 0}, 4, 0, 0},
        {"heads", {0, 0, 0, 0, 17, 0, 0}, 5, 17, 17},
    };
    for (const Case& c : cases) {
        memcpy(s, c.stats, sizeof c.stats);
        int32_t value, maximum;
        intermission_row_value(c.row, &value, &maximum);
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(maximum, c.maximum) << c.what;
    }
}

// The digit is level_index + 1, so index 2 reads DEB3 texts. Without the top bit there is one
// letter, and it is F only for the value 2. With the top bit there are two letters: the bit worth
// 2 turns the first to F and the bit worth 1 the second, so 5 gives SF. The low bits 0x1234 are
// set to show that they do not matter.
TEST_F(StatsTest, TheEightOutcomesPickTheirText) {
    struct Case {
        uint32_t top_bits;
        const char* key;
    } cases[] = {{0, "DEB3S"}, {1, "DEB3S"}, {2, "DEB3F"}, {3, "DEB3S"},
                 {4, "DEB3SS"}, {5, "DEB3SF"}, {6, "DEB3FS"}, {7, "DEB3FF"}};
    game_state.level_index = 2;
    for (const Case& c : cases) {
        player_stats_record()->level_end_flags = c.top_bits << 29 | 0x1234;
        char key[16];
        intermission_outcome_key(key, sizeof key);
        EXPECT_STREQ(key, c.key) << c.top_bits;
    }
}

// Names must match whole and in case: XGHEAD begins like a listed name and xg differs only in
// case, yet neither counts. The totals run on from case to case, so each check compares the
// difference.
TEST_F(StatsTest, OnlyTheListedTypesCount) {
    EnemyType* type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    Alien* a = static_cast<Alien*>(space_calloc(sizeof(Alien)));
    struct Case {
        const char* name;
        int counts;
    } cases[] = {{"XG", 1}, {"XGHTARG", 1}, {"XU", 1}, {"XG_BOMB1", 1}, {"XGHEAD", 0}, {"xg", 0}, {"X", 0}, {"", 0}};
    for (const Case& c : cases) {
        strcpy(type->name, c.name);
        a->type = type;
        int32_t met = s[5], killed = s[6];
        count_enemy_met(a);
        count_enemy_killed(a);
        EXPECT_EQ(s[5] - met, c.counts) << c.name;
        EXPECT_EQ(s[6] - killed, c.counts) << c.name;
    }
    // An alien without a type and a null alien must both be passed over, leaving the four kills
    // that the listed names added above.
    a->type = nullptr;
    count_enemy_killed(a);
    count_enemy_killed(nullptr);
    EXPECT_EQ(s[6], 4);
    space_free(a);
    space_free(type);
}

// ---- the pages ----

struct PagesTest : StatsTest {
    void SetUp() override {
        StatsTest::SetUp();
        ASSERT_TRUE(write_sample_stats(dirs.cd));
        ASSERT_TRUE(write_mti(DataDirs::at(dirs.cd, "MISC\\STATS.MTI"), "STATS.MTI", sample_sequence_materials()));
        init_vertex_pool();
        reset_alien_pool();
        game_state.content_switch = 1;
        text_screen_waiting = 1;
    }
    // These globals outlive the test object, so they are put back here; the save offer, for one,
    // would otherwise still be marked open in the next test.
    void TearDown() override {
        text_screen_waiting = 0;
        game_state.menu_screen = MENU_NONE;
    }
    // One pass of the intermission; Esc on the passes asked for.
    int pass(bool esc, bool fire = false) {
        // Clears the flags of the pass before, so that an Esc or Fire lasts for one pass only
        // unless it is asked for again.
        quiet_input();
        input.fixed.new_esc = esc;
        input.bindings.held_fire = fire;
        return intermission_update();
    }
};

TEST_F(PagesTest, ANewGameRunsTheBriefingToItsEnd) {
    game_state.level_index = 0;
    player_stats_record()->health = 40;
    intermission_enter(1);
    EXPECT_EQ(game_state.game_mode, MODE_INTERMISSION);
    EXPECT_EQ(intermission.page, INTERMISSION_BRIEFING);
    // Esc comes on every twentieth pass, first on pass 19. The limit of 400 passes, with 20
    // presses in all, turns a briefing that does not end into a failed check instead of a hang.
    int passes = 0, done = 0;
    while (!done && passes < 400) done = pass(passes % 20 == 19), passes++;
    EXPECT_EQ(done, 1);
    // The unary plus hands EXPECT_EQ a plain value instead of a reference to the record's field.
    // Health was set to 40 above so that the reset to 100 can be seen.
    EXPECT_EQ(+player_stats_record()->health, 100) << "the briefing's equipment reset";
    EXPECT_EQ(reinterpret_cast<uint8_t*>(player_stats_record())[198], 3);
    intermission_leave();
}

TEST_F(PagesTest, FireTypesFourTimesAsFastAndAnyBoundKeyEndsTheHold) {
    intermission_enter(1);
    // The typing speed is measured only after the fade-in is complete; the limit of 100 passes
    // keeps the loop finite.
    for (int i = 0; i < 100 && intermission.fade_in < 1.0f; i++) pass(false);
    ASSERT_EQ(intermission.fade_in, 1.0f);
    float at = intermission.text_pos;
    game_timer.seconds = 0.1f;
    pass(false);
    EXPECT_NEAR(intermission.text_pos - at, 1.5f, 1e-4) << "15 characters a second";
    at = intermission.text_pos;
    game_timer.seconds = 0.1f;
    pass(false, true);
    EXPECT_NEAR(intermission.text_pos - at, 6.0f, 1e-4) << "60 with Fire held";
    // At 15 characters a second, passes of one second type up to 1500 characters before the loop
    // gives up.
    for (int i = 0; i < 100 && !intermission.text_done; i++) {
        game_timer.seconds = 1.0f;
        pass(false);
    }
    ASSERT_EQ(intermission.text_done, 1);
    EXPECT_EQ(intermission.hold, 1);
    quiet_input();
    // The sniper key stands in for the bound keys; Fire and Esc are clear here, so neither of them
    // can be what ends the hold.
    input.bindings.new_sniper = 1;
    intermission_update();
    EXPECT_EQ(intermission.hold, 0) << "a bound key ends the hold";
    EXPECT_GT(intermission.fade_out, 0.0f);
    intermission_leave();
}

TEST_F(PagesTest, AfterALevelThePagesRunInOrderToTheOffer) {
    game_state.level_index = 1;
    // In the order of the rows test: 150 hits of 300 rounds, 9 of 10 for the sniper, 17 heads, and
    // 18 killed of 20 met.
    int32_t values[7] = {300, 150, 10, 9, 17, 20, 18};
    memcpy(s, values, sizeof values);
    intermission_enter(0);
    EXPECT_EQ(intermission.page, INTERMISSION_PICTURE);
    int order[8], seen = 0, passes = 0;
    order[seen++] = intermission.page;
    while (game_state.menu_screen != MENU_SAVE && passes < 2000) {
        pass(passes % 25 == 24);
        passes++;
        // Notes a page only when it differs from the last one noted, so order holds the sequence
        // and not the passes. The test on seen keeps the writes inside the array.
        if (intermission.page != order[seen - 1] && seen < 8) order[seen++] = intermission.page;
    }
    ASSERT_EQ(game_state.menu_screen, MENU_SAVE) << "the offer opened";
    ASSERT_EQ(seen, 4);
    EXPECT_EQ(order[1], INTERMISSION_DEBRIEFING);
    EXPECT_EQ(order[2], INTERMISSION_STATISTICS);
    EXPECT_EQ(order[3], INTERMISSION_BRIEFING);
    EXPECT_EQ(game_state.level_index, 2);
    EXPECT_EQ(int(intermission.shown[4]), 18);
    EXPECT_EQ(int(intermission.shown[5]), 17) << "17 head shots are counted";
    int heads = 0;
    for (Alien* a = intermission.head_list; a; a = a->next) heads++;
    EXPECT_EQ(heads, 16) << "16 of them are shown";
    EXPECT_EQ(intermission.heads_per_row[0], 8);
    // The save screen opened on top of the intermission, so it is left first.
    optsave_leave();
    intermission_leave();
}

// A mid-level save brings the level's counts back as any word: counts at
// the word's limit are shown in full (a float of them rounds past it), and
// the heads beyond the grid are counted without a pass over each.
TEST_F(PagesTest, CountsAtTheWordsLimitAreShownInFull) {
    game_state.level_index = 1;
    for (int i = 0; i < 7; i++) s[i] = INT32_MAX;
    intermission_enter(0);
    int passes = 0;
    while (game_state.menu_screen != MENU_SAVE && passes < 2000) pass(passes % 25 == 24), passes++;
    ASSERT_EQ(game_state.menu_screen, MENU_SAVE) << "the offer opened";
    // Rows 1 and 3 are left out because they hold percentages, which stop at 100. The rest are
    // compared as floats: float(INT32_MAX) is 2147483648, which no longer fits an int32_t.
    for (int r : {0, 2, 4, 5}) EXPECT_EQ(intermission.shown[r], float(INT32_MAX)) << r;
    int heads = 0;
    for (Alien* a = intermission.head_list; a; a = a->next) heads++;
    EXPECT_EQ(heads, 16) << "the grid is full";
    optsave_leave();
    intermission_leave();
}

}  // namespace
