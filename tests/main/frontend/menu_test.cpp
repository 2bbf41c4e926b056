// The menu widgets: the arrow repeat rhythm, the select latch, the highlight
// pulse, the mouse rows, the cursor sprite's bounds and printed lines.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "main/frontend/menu.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/bytes.h"

namespace {

using MenuWidgetTest = FrontEndWorld;

// The game_clock turns at which a held Down fires, at a number of turns a
// pass, over the first 45 turns.
std::vector<int> fires_while_held(int turns_a_pass) {
    std::vector<int> fired;
    input.fixed.held_down = 1;
    for (int clock = 0; clock <= 45; clock += turns_a_pass) {
        game_state.game_clock = clock;
        if (menu_key_down()) fired.push_back(clock);
    }
    input.fixed.held_down = 0;
    return fired;
}

TEST_F(MenuWidgetTest, AHeldArrowFiresAtOnceAfterThirtyTurnsAndThenEveryThree) {
    struct Case {
        int turns;
        std::vector<int> fired;
    } cases[] = {
        {1, {0, 30, 33, 36, 39, 42, 45}},
        {2, {0, 30, 34, 38, 42}},
        {3, {0, 30, 33, 36, 39, 42, 45}},
        {4, {0, 32, 36, 40, 44}},
    };
    for (const Case& c : cases) {
        menu_widgets = MenuWidgets{};
        EXPECT_EQ(fires_while_held(c.turns), c.fired) << c.turns << " turns a pass";
    }
}

TEST_F(MenuWidgetTest, ReleasingStartsTheDelayAgainAndAFarDeadlineIsDropped) {
    input.fixed.held_up = 1;
    game_state.game_clock = 500;
    EXPECT_TRUE(menu_key_up());
    game_state.game_clock = 510;
    EXPECT_FALSE(menu_key_up());
    input.fixed.held_up = 0;
    EXPECT_FALSE(menu_key_up());
    input.fixed.held_up = 1;
    EXPECT_TRUE(menu_key_up()) << "a new press fires at once";
    // The clock goes back (a save restored it): the deadline lies more than
    // 100 turns ahead and is dropped, so the held key fires on the next pass.
    game_state.game_clock = 300;
    EXPECT_FALSE(menu_key_up());
    EXPECT_TRUE(menu_key_up());
}

TEST_F(MenuWidgetTest, AMouseButtonHeldAcrossScreensSelectsOnce) {
    input.mouse.mouse_buttons = 1;
    EXPECT_FALSE(menu_select_pressed()) << "held from before the first look";
    input.mouse.mouse_buttons = 0;
    EXPECT_FALSE(menu_select_pressed());
    input.mouse.mouse_buttons = 1;
    EXPECT_TRUE(menu_select_pressed());
    EXPECT_FALSE(menu_select_pressed()) << "the next screen sees the same press";
    EXPECT_FALSE(menu_select_pressed());
    input.fixed.new_enter = 1;
    EXPECT_TRUE(menu_select_pressed()) << "Enter counts while the button is held";
    input.fixed.new_enter = 0;
    input.mouse.mouse_buttons = 0;
    EXPECT_FALSE(menu_select_pressed());
    input.mouse.mouse_buttons = 2;
    EXPECT_TRUE(menu_select_pressed());
}

TEST_F(MenuWidgetTest, TheHighlightGrowsToFullSizeInFiveTurnsAndTheRowLeftShrinks) {
    game_timer.smoothed_factor = 1.0f;
    for (int i = 0; i < 6; i++) menu_highlight_scale(1, -1, 31);  // row 31 settled
    struct Step {
        float selected, left_behind;
    } steps[] = {{0.65f, 1.0f}, {0.72f, 0.93f}, {0.79f, 0.86f}, {0.86f, 0.79f}, {0.93f, 0.72f}, {1.0f, 0.65f},
                 {1.0f, 0.65f}};
    for (const Step& s : steps) {
        EXPECT_NEAR(menu_highlight_scale(1, -1, 67), s.selected, 1e-5);
        EXPECT_NEAR(menu_highlight_scale(0, -1, 31), s.left_behind, 1e-5);
        EXPECT_NEAR(menu_highlight_scale(0, -1, 103), 0.65f, 1e-6) << "a third row";
    }
}

TEST_F(MenuWidgetTest, TheMouseRowIsTakenOnlyWhenTheMouseActedAndTheCursorIsHeldIn) {
    input.mouse.mouse_x = 620;
    input.mouse.mouse_y = 400;
    EXPECT_EQ(menu_mouse_row(5, 36), -1) << "no motion, no button";
    EXPECT_EQ(input.mouse.mouse_x, 620);
    input.mouse.mouse_dy = 3;
    EXPECT_EQ(menu_mouse_row(5, 36), (350 - 5) / 36);
    EXPECT_EQ(input.mouse.mouse_x, 590);
    EXPECT_EQ(input.mouse.mouse_y, 350);
    input.mouse.mouse_dy = 0;
    input.mouse.mouse_buttons = 1;
    input.mouse.mouse_y = 0;
    EXPECT_EQ(menu_mouse_row(5, 36), 0) << "truncated toward zero";
    EXPECT_EQ(menu_mouse_row(149, 36), -4);
}

// A selection the configuration file set outside the rows (a brightness of
// INT_MAX) starts again at the first row going on or the last going back.
TEST(MenuWrap, StepsRoundTheRowsAndStartAgainFromASelectionOutsideThem) {
    struct Case {
        int selection, step, count, next;
    } cases[] = {
        {3, 1, 8, 4},        {7, 1, 8, 0},         {0, -1, 8, 7},        {3, -1, 8, 2},
        {INT_MAX, 1, 8, 0},  {INT_MAX, -1, 8, 0},  {INT_MIN, -1, 8, 7},  {INT_MIN, 1, 8, 7},
        {100, 1, 8, 0},      {-5, -1, 8, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_wrap(c.selection, c.step, c.count), c.next) << c.selection << " step " << c.step;
}

TEST_F(MenuWidgetTest, PrintedLinesSplitAtBackslashN) {
    char three[] = "one\\ntwo\\nthree";
    EXPECT_EQ(menu_print_lines(100, three), 3);
    EXPECT_STREQ(three, "one\\ntwo\\nthree") << "the breaks are put back";
    char one[] = "one line";
    EXPECT_EQ(menu_print_lines(100, one), 1);
}

TEST_F(MenuWidgetTest, ACursorSpriteOutsideTheTextTableIsADataError) {
    std::vector<FtiItem> items = sample_fti_items();
    for (FtiItem& it : items)
        if (it.key == "ARROW") set_u32(it.bytes, 8, 0x7FFFFF00u);
    TextTableFixture bad(items);
    EXPECT_EXIT(
        {
            text_screen_waiting = 1;  // the error screen would wait for a key
            menu_draw_cursor(10, 10);
        },
        testing::ExitedWithCode(999 & 0xFF), "Error in data in MISC.ZEFFONT.FTI");
}

}  // namespace
