// The options menu, the display screen, the help page and the quit dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/textfmt.h"
#include "main/frontend/abortcon.h"
#include "main/frontend/optdispl.h"
#include "main/frontend/opthelp.h"
#include "main/frontend/optmenu.h"
#include "main/frontend/options.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/frontend.h"

namespace {

// Opens front-end screens through their enter functions and checks what a single key or mouse
// input does to the shared globals: the current menu screen, the game mode, the selections and the
// configuration. A test enters a screen, places its selection, then lets pass deliver the input to
// one update before it reads the result. The configuration path is redirected into the test's own
// directory before any screen runs, so a screen that saves on leaving writes there. The palette,
// line splitting and text formatting tests need no screen and call their functions directly.
struct ScreenTest : FrontEndWorld {
    std::string cfg_path;
    void SetUp() override {
        FrontEndWorld::SetUp();
        cfg_path = dirs.root + "/zef.cfg";
        setenv("zef_cfg", cfg_path.c_str(), 1);
        game_state.game_mode = MODE_FALL;  // a game runs under the screens
    }
    void TearDown() override { unsetenv("zef_cfg"); }
    // One pass of the open screen with the given edges, then quiet input
    // and the widgets at rest.
    static void pass(void (*update)(), int32_t FixedKeyFlags::*key = nullptr) {
        // The member pointer names the one key to set; null leaves the keys alone, so mouse fields
        // set by the caller still reach this update.
        if (key) input.fixed.*key = 1;
        update();
        // Cleared after the update, so an input counts for one pass; a caller has to set mouse
        // fields again before each pass.
        quiet_input();
        menu_widgets = MenuWidgets{};
    }
};

// The lock takes rows 2 to 4 out of the keyboard's path: up from 5 lands on 4 when unlocked but on
// 1 when locked, and down from 1 goes to 2 or 5. The ends wrap in both states, 0 up to 8 and 8
// down to 0.
TEST_F(ScreenTest, TheOptionsMenuOpensOnItsQuitRowAndLockingHidesThreeRows) {
    struct Case {
        int lock, from;
        int32_t FixedKeyFlags::*key;
        int to;
    } cases[] = {
        {0, 5, &FixedKeyFlags::held_up, 4},   {1, 5, &FixedKeyFlags::held_up, 1},
        {1, 1, &FixedKeyFlags::held_down, 5}, {0, 1, &FixedKeyFlags::held_down, 2},
        {0, 0, &FixedKeyFlags::held_up, 8},   {1, 8, &FixedKeyFlags::held_down, 0},
    };
    for (const Case& c : cases) {
        game_state.options_lock = c.lock;
        optmenu_enter();
        EXPECT_EQ(optmenu_selection, OPTMENU_ROWS - 1);
        optmenu_selection = c.from;
        pass(optmenu_update, c.key);
        EXPECT_EQ(optmenu_selection, c.to) << "lock " << c.lock << " from " << c.from;
        optmenu_leave();
    }
}

TEST_F(ScreenTest, TheMouseOverAHiddenRowDoesNothing) {
    for (int lock : {0, 1}) {
        game_state.options_lock = lock;
        optmenu_enter();
        for (int row = 0; row < OPTMENU_ROWS; row++) {
            // Restarting from row 8 shows a hidden row as an unchanged selection; without it the
            // row chosen in the previous turn would still stand.
            optmenu_selection = 8;
            input.mouse.mouse_dx = 1;
            // Rows are 36 high from y 23, and the 10 puts the pointer inside one: row 3 gives 23 +
            // 108 + 10 = 141.
            input.mouse.mouse_y = 23 + row * 36 + 10;
            pass(optmenu_update);
            bool hidden = lock && row >= 2 && row <= 4;
            EXPECT_EQ(optmenu_selection, hidden ? 8 : row) << "lock " << lock << " row " << row;
        }
        // Selecting a hidden row (the keyboard cannot reach it) opens nothing.
        optmenu_selection = 3;
        input.fixed.new_enter = 1;
        pass(optmenu_update);
        EXPECT_EQ(game_state.menu_screen, lock ? MENU_OPTIONS : MENU_MOUSE);
        // The unlocked turn has moved on to the mouse screen, so the options screen is put back
        // before it is left.
        game_state.menu_screen = MENU_OPTIONS;
        optmenu_leave();
    }
}

// Skill runs through 0, 1 and 2. Starting at 1, right gives 2 and then wraps to 0, Enter steps
// forward like right to 1, and left gives 0 and then wraps to 2, the value expected in the file.
TEST_F(ScreenTest, SkillWrapsBothWaysAndLeavingWritesTheConfigurationOnce) {
    optmenu_enter();
    optmenu_selection = 6;
    struct Step {
        int32_t FixedKeyFlags::*key;
        int skill;
    } steps[] = {{&FixedKeyFlags::held_right, 2}, {&FixedKeyFlags::held_right, 0}, {&FixedKeyFlags::new_enter, 1},
                 {&FixedKeyFlags::held_left, 0},  {&FixedKeyFlags::held_left, 2}};
    config.Skill = 1;
    for (const Step& s : steps) {
        pass(optmenu_update, s.key);
        EXPECT_EQ(config.Skill, s.skill);
    }
    EXPECT_EQ(config.settings_changed, 1);
    optmenu_leave();
    EXPECT_EQ(game_state.menu_screen, MENU_NONE);
    ASSERT_TRUE(DataDirs::exists(cfg_path));
    Bytes written = DataDirs::contents(cfg_path);
    EXPECT_NE(std::string(written.begin(), written.end()).find("Skill = 2"), std::string::npos);
    // With the first file gone, a file found after the second visit could only come from a new
    // write.
    remove(cfg_path.c_str());
    optmenu_enter();
    optmenu_leave();
    EXPECT_FALSE(DataDirs::exists(cfg_path)) << "written again without a change";
}

// Brightness runs from 0 to 7: left from 0 wraps to 7, right wraps back to 0, and Enter steps
// forward to 1. On the detail row left and Enter both flip the same setting, as it has only two
// values.
TEST_F(ScreenTest, BrightnessWrapsOnTheDisplayScreenAndDetailToggles) {
    optdispl_enter();
    EXPECT_EQ(game_state.menu_screen, MENU_DISPLAY);
    EXPECT_EQ(optdispl_selection, 2);
    optdispl_selection = 0;
    struct Step {
        int32_t FixedKeyFlags::*key;
        int brightness;
    } steps[] = {{&FixedKeyFlags::held_left, 7}, {&FixedKeyFlags::held_right, 0}, {&FixedKeyFlags::new_enter, 1}};
    config.Brightness = 0;
    for (const Step& s : steps) {
        pass(optdispl_update, s.key);
        EXPECT_EQ(config.Brightness, s.brightness);
    }
    optdispl_selection = 1;
    pass(optdispl_update, &FixedKeyFlags::held_left);
    EXPECT_EQ(config.ForcePCorrect, 1);
    pass(optdispl_update, &FixedKeyFlags::new_enter);
    EXPECT_EQ(config.ForcePCorrect, 0);
    optdispl_selection = 2;
    pass(optdispl_update, &FixedKeyFlags::new_enter);
    EXPECT_EQ(game_state.menu_screen, MENU_OPTIONS) << "back to the options menu";
    // The display screen is closed by now, so this call changes the setting without a selection or
    // a key.
    config.Brightness = 7;
    optdispl_cycle_brightness();
    EXPECT_EQ(config.Brightness, 0) << "F11 wraps the same way";
}

// Entries 0 to 63 are copied; the other 192 form ramps of 48 in grey, red, green and blue,
// starting at 64, 112, 160 and 208. A ramp goes from 0 to 255 in 47 steps, rounded down: entry 65
// is 255 / 47, or 5, and entry 111 is 255.
TEST(OptDispl, TheTestPaletteHoldsFourRampsOverTheEntryColours) {
    uint8_t entry[768], out[768];
    // The cast wraps at 256, which gives neighbouring bytes different values, so a shifted or
    // missing copy shows up in the compare.
    for (int i = 0; i < 768; i++) entry[i] = uint8_t(i * 7);
    optdispl_build_test_palette(entry, out);
    EXPECT_EQ(memcmp(out, entry, 64 * 3), 0);
    struct Case {
        int index;
        uint8_t r, g, b;
    } cases[] = {{64, 0, 0, 0},   {65, 5, 5, 5},     {111, 255, 255, 255}, {112, 0, 0, 0},
                 {159, 255, 0, 0}, {207, 0, 255, 0}, {208, 0, 0, 0},       {255, 0, 0, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(out[3 * c.index], c.r) << c.index;
        EXPECT_EQ(out[3 * c.index + 1], c.g) << c.index;
        EXPECT_EQ(out[3 * c.index + 2], c.b) << c.index;
    }
}

TEST_F(ScreenTest, TheQuitDialogAnswersByItsKeys) {
    struct Case {
        const char* what;
        int32_t FixedKeyFlags::*key;
        bool quits;
    } cases[] = {
        {"yes key", &FixedKeyFlags::new_yes, true}, {"N", &FixedKeyFlags::new_n, false},
        {"Esc", &FixedKeyFlags::new_esc, false},    {"select on quit", &FixedKeyFlags::new_enter, true},
    };
    DataDirs::put(DataDirs::at(dirs.cd, OPTIONS_PACK), make_bni(sample_front_end_items()));
    for (const Case& c : cases) {
        // Set again for each case because a quitting answer leaves the front-end mode behind, and
        // from that mode a yes asks the program to end instead.
        game_state.game_mode = MODE_FALL;
        abortcon_enter();
        EXPECT_EQ(game_state.menu_screen, MENU_QUIT);
        EXPECT_EQ(abortcon_selection, 0) << "opens on quit";
        pass(abortcon_update, c.key);
        EXPECT_EQ(game_state.menu_screen, MENU_NONE) << c.what;
        EXPECT_EQ(game_state.game_mode, c.quits ? MODE_FRONT_END : MODE_FALL) << c.what;
        // A quitting answer has gone to the front end, so its options are left before the next
        // case starts a game again.
        if (c.quits) options_leave();
    }
    // Select on "continue", then quitting on the front end ends the program.
    game_state.game_mode = MODE_FALL;
    abortcon_enter();
    abortcon_selection = 1;
    pass(abortcon_update, &FixedKeyFlags::new_enter);
    EXPECT_EQ(game_state.game_mode, MODE_FALL);
    game_state.game_mode = MODE_FRONT_END;
    abortcon_enter();
    pass(abortcon_update, &FixedKeyFlags::new_yes);
    EXPECT_EQ(game_state.quit_requested, 1);
}

// The page remembers the screen that was current on entry and puts it back on closing. Two
// different openers show that the way back is not fixed.
TEST_F(ScreenTest, HelpReturnsToTheScreenThatOpenedIt) {
    for (uint8_t opener : {uint8_t(MENU_NONE), uint8_t(MENU_OPTIONS)}) {
        game_state.menu_screen = opener;
        opthelp_enter();
        EXPECT_EQ(game_state.menu_screen, MENU_HELP);
        pass(opthelp_update);
        EXPECT_EQ(game_state.menu_screen, MENU_HELP) << "nothing pressed: the page stays";
        pass(opthelp_update, &FixedKeyFlags::held_right);
        EXPECT_EQ(game_state.menu_screen, opener);
    }
}

// The left part is copied into the caller's buffer, while the result points just past the first
// TAB, or is null without one. Later TABs stay in the right part, and a leading TAB gives an empty
// left part.
TEST(OptHelp, ALineSplitsAtItsFirstTab) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;  // null: no TAB
    } cases[] = {
        {"F1\tthis page", "F1", "this page"},
        {"no tab here", "no tab here", nullptr},
        {"a\tb\tc", "a", "b\tc"},
        {"\tright only", "", "right only"},
    };
    for (const Case& c : cases) {
        char left[64];
        const char* right = opthelp_split(c.text, left, sizeof left);
        EXPECT_STREQ(left, c.left);
        if (c.right)
            EXPECT_STREQ(right, c.right);
        else
            EXPECT_EQ(right, nullptr);
    }
    // Four bytes hold three characters and the terminator, so a long left part is cut to "lon".
    char tiny[4];
    opthelp_split("longer than four\tx", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "lon");
}

// A conversion is filled only if the next argument exists and has its type; otherwise its text is
// copied as it stands. With the single argument 5, "%d%d" gives "5%d" and "%s%n" stays whole. The
// minus flag beats the zero, so "%-02d!" pads with a blank on the right, and a width of 99999 is
// refused.
TEST(TextFormat, OnlyTheNamedConversionsAreFilled) {
    struct Case {
        const char* format;
        const char* want;
    } cases[] = {
        {"Brightness %d", "Brightness 5"},
        {"%s%n", "%s%n"},
        {"%d%d", "5%d"},
        {"%3d|", "  5|"},
        {"100%% %d", "100% 5"},
        {"%", "%"},
        {"%-02d!", "5 !"},
        {"%99999d", "%99999d"},
    };
    TextArg five = text_arg_d(5);
    for (const Case& c : cases) {
        char out[64];
        format_table_text(out, sizeof out, c.format, &five, 1);
        EXPECT_STREQ(out, c.want) << c.format;
    }
    // The number conversion meets a float, stays as text and does not use the argument up, so 2.5
    // is still there for "%.1f".
    TextArg args[2] = {text_arg_s("SAVE1"), text_arg_f(2.5)};
    char out[64];
    format_table_text(out, sizeof out, "%s %d %.1f", args, 2);
    EXPECT_STREQ(out, "SAVE1 %d 2.5") << "the arguments are taken in order";
    // The size counts the terminator: 6 leaves room for five characters.
    format_table_text(out, 6, "Brightness %d", &five, 1);
    EXPECT_STREQ(out, "Brigh");
}

}  // namespace
