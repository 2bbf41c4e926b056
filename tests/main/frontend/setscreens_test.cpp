// The sound, joystick, mouse, keys and performance screens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/app/config.h"
#include "main/app/cpu.h"
#include "main/app/viewbuf.h"
#include "main/frontend/optjoy.h"
#include "main/frontend/optkeys.h"
#include "main/frontend/optmouse.h"
#include "main/frontend/optperf.h"
#include "main/frontend/optsound.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/frontend.h"

namespace {

// Checks the settings screens at two levels: the functions that step, toggle, format or score a
// value are called with tables of edge cases, and the screens themselves are driven through enter
// and update. A driven test sets a selection and an input, runs one pass, and reads the shared
// configuration and the screen's state. Each pass clears the input and the captured key bits
// afterwards, so a key must be pressed again for the next step. Performance tests reset their
// running totals first, because these live in a global.
TEST(SoundScreen, VolumesStepByTenWithinZeroToAHundred) {
    struct Case {
        int from, step, want;
    } cases[] = {{5, -10, 0},        {0, -10, 0},          {100, 10, 100},      {95, 10, 100},
                 {50, 10, 60},       {50, -10, 40},        {INT32_MAX, 10, 100}, {INT32_MAX, -10, 100},
                 {INT32_MIN, -10, 0}, {INT32_MIN, 10, 0}};
    // The result is held within 0 to 100 whatever the start: 95 + 10 gives 100, and INT32_MAX
    // gives 100 in both directions, so the sum must not overflow on the way.
    for (const Case& c : cases) EXPECT_EQ(optsound_step_volume(c.from, c.step), c.want) << c.from << " " << c.step;
}

// A position cycles through '0', then 'A' up to the given last letter. A map too short for the
// axis is first filled with '0': "AB" at axis 5 becomes "AB0000", and the step turns the final '0'
// into 'A'. A letter beyond the last one, such as 'Z' with 'F', steps forward to '0'.
TEST(MapScreens, AxisMapCharactersStepThroughZeroAndTheLetters) {
    struct Case {
        const char* map;
        int axis, direction;
        char last;
        const char* want;
    } cases[] = {
        {"", 2, 1, 'F', "00A"},    {"A", 0, -1, 'F', "0"},   {"0", 0, -1, 'F', "F"},  {"F", 0, 1, 'F', "0"},
        {"C", 0, 1, 'F', "D"},     {"Z", 0, 1, 'F', "0"},    {"ABC", 1, -1, 'F', "AAC"},
        {"H", 0, 1, 'H', "0"},     {"0", 0, -1, 'H', "H"},   {"G", 0, 1, 'H', "H"},
        {"AB", 5, 1, 'F', "AB000A"},
    };
    for (const Case& c : cases) {
        char map[7] = {};
        // Copying at most 6 characters into 7 zeroed bytes keeps the terminator in place.
        strncpy(map, c.map, 6);
        step_axis_map_char(map, sizeof map, c.axis, c.direction, c.last);
        EXPECT_STREQ(map, c.want) << c.map << " axis " << c.axis << " dir " << c.direction;
    }
    char full[4] = "ABC";
    step_axis_map_char(full, sizeof full, 3, 1, 'H');  // no room for a fourth axis
    EXPECT_STREQ(full, "ABC");
}

// Each row stands for one bit, and only switching it on clears others. Rows 0 and 1 exclude each
// other, while row 2 leaves both alone: 0x3 becomes 0x7. Row 8 turns 0x2c0 into 0x100, dropping
// bits 6, 7 and 9.
TEST(MapScreens, SwitchingAnActionOnClearsItsExclusionsFirst) {
    struct Case {
        int32_t word;
        int row;
        int32_t want;
    } cases[] = {
        {0xFFFF & ~0x8, 3, 0xFFFF & ~0x7c10},  // on: 0x7c18 cleared, then bit 3 set
        {0x7c18, 3, 0x7c10},                   // off: only the bit goes
        {0x2, 0, 0x1},  {0x1, 1, 0x2},  {0x3, 2, 0x7},  {0x0, 15, 0x8000},  {0x2c0, 8, 0x100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggle_button_action(c.word, c.row), c.want) << std::hex << c.word << " row " << std::dec << c.row;
    // On and off again: the cleared bits stay cleared.
    EXPECT_EQ(toggle_button_action(toggle_button_action(0x7c10 | 0x3, 3), 3), 0x3);
}

struct SetScreens : FrontEndWorld {
    void SetUp() override {
        FrontEndWorld::SetUp();
        game_state.game_mode = MODE_FALL;
    }
    // The attached test joystick outlives the test that set it up, so it is taken away here.
    void TearDown() override { testing_joystick_none(); }
    static void press_key(int code) {
        // The mask is an array of 32-bit words: code 40 sets bit 8 of word 1. Bits add up until
        // pass clears them.
        input.keys.keys_new[code / 32] |= 1u << (code % 32);
    }
    static void pass(void (*update)()) {
        update();
        quiet_input();
        input.keys = KeyMasks{};
        menu_widgets = MenuWidgets{};
    }
};

// ZEF.CFG holds any int for a volume: the bar shows it as the nearer end of
// 0..100.
TEST_F(SetScreens, AVolumeOutsideZeroToAHundredShowsTheBarOfTheNearerEnd) {
    ASSERT_TRUE(ViewBuffer);
    optsound_selection = -1;  // the label unlit, the same on every draw
    const auto slider = [](int value) {
        // A blank buffer before each draw leaves only this slider's pixels in the copy, so equal
        // copies mean equal bars.
        memset(ViewBuffer, 0, VIEW_BYTES);
        optsound_draw_slider(0, "SND_FX", value);
        return std::string(reinterpret_cast<const char*>(ViewBuffer), VIEW_BYTES);
    };
    // The last value, 7669585, is the smallest whose product with 280 no longer fits in 32 bits.
    struct Case {
        int value, like;
    } cases[] = {{INT32_MAX, 100}, {101, 100}, {INT32_MIN, 0}, {-1, 0}, {2147483647 / 280 + 1, 100}};
    for (const Case& c : cases) EXPECT_TRUE(slider(c.value) == slider(c.like)) << c.value;
    // Shows that the compare can tell two bars apart.
    EXPECT_FALSE(slider(50) == slider(100));
}

TEST_F(SetScreens, ACapturedKeyChangesTheBindingAndTheSameCodeChangesNothing) {
    optkeys_enter();
    EXPECT_EQ(optkeys_selection, OPTKEYS_ROW_QUIT);
    optkeys_selection = 4;  // jump
    // The expected bindings are read here, before the first pass, so they keep the starting key.
    // Pressing that key again ends the capture without marking a change; the right shift is stored
    // as the common shift code and does mark one.
    struct Step {
        int code;  // 0: Enter starts the capture
        int32_t jump;
        int changed;
    } steps[] = {{0, config.KeyJump, 0}, {int(config.KeyJump), config.KeyJump, 0}, {0, config.KeyJump, 0},
                 {KEY_RSHIFT, KEY_SHIFT, 1}};
    for (const Step& s : steps) {
        if (s.code)
            press_key(s.code);
        else
            input.fixed.new_enter = 1;
        pass(optkeys_update);
        EXPECT_EQ(config.KeyJump, s.jump);
        EXPECT_EQ(config.settings_changed, s.changed);
        EXPECT_EQ(optkeys_capture, s.code ? 0 : 1);
    }
    // The reset row restores every binding.
    optkeys_selection = OPTKEYS_ROW_RESET;
    input.fixed.new_enter = 1;
    pass(optkeys_update);
    EXPECT_EQ(config.KeyJump, ConfigDefaults.KeyJump);
    // Esc during a capture cancels it and stays on the screen.
    optkeys_selection = 0;
    input.fixed.new_enter = 1;
    pass(optkeys_update);
    // The first Esc is used up by the capture; only the second, with no capture running, leaves
    // the screen.
    input.fixed.new_esc = 1;
    pass(optkeys_update);
    EXPECT_EQ(optkeys_capture, 0);
    EXPECT_EQ(game_state.menu_screen, MENU_KEYS);
    input.fixed.new_esc = 1;
    pass(optkeys_update);
    EXPECT_EQ(game_state.menu_screen, MENU_OPTIONS);
}

// The language picks the table, so code 21 is 'Y' in English and 'Z' in German. Tables end at
// different codes: English has nothing at 113, while French still answers at 127. Negative codes
// and codes past the end give 0, and characters such as 0xDC come back as positive numbers.
TEST_F(SetScreens, KeyNamesFollowTheLanguageAndCodesOutsideTheTableHaveNone) {
    struct Case {
        const char* lang;
        int code;
        int want;
    } cases[] = {
        {"ENGLISH", 21, 'Y'}, {"ENGLISH", 2, '1'},  {"ENGLISH", 56, 0x07}, {"ENGLISH", 80, 0x1F},
        {"ENGLISH", 102, 0x88}, {"ENGLISH", 112, 0x92}, {"ENGLISH", 113, 0}, {"ENGLISH", 128, 0},
        {"ENGLISH", -1, 0},   {"FRANCAIS", 16, 'A'}, {"FRANCAIS", 54, 'a'}, {"FRANCAIS", 125, 'z'},
        {"FRANCAIS", 127, '?'}, {"GERMAN", 21, 'Z'}, {"GERMAN", 12, '\\'}, {"GERMAN", 26, 0xDC},
        {"GERMAN", 90, 'f'},  {"GERMAN", 200, 0},
    };
    for (const Case& c : cases) {
        // A new copy for each case, in which only the language text is replaced.
        std::vector<FtiItem> items = sample_fti_items();
        for (FtiItem& i : items)
            if (i.key == "LANG") i.bytes = fti_text(c.lang);
        TextTableFixture t(items);
        EXPECT_EQ(optkeys_key_name(c.code), c.want) << c.lang << " " << c.code;
    }
}

TEST_F(SetScreens, AJoystickOfThirtyTwoButtonsEditsSixteenWords) {
    testing_joystick_attach(8, 32, 0, 65535);
    config.JoyOn = 1;
    // Taken before the screen opens, as the reference for what an edit may change.
    ConfigRecord before = config;
    optjoy_enter();
    // The device reports 32 buttons and 8 axes, but the screen keeps at most 16 and 6, one button
    // for each word it can edit.
    EXPECT_EQ(optjoy_screen.buttons, 16);
    EXPECT_EQ(optjoy_screen.axes, 6);
    EXPECT_EQ(config.JoyOn, 0) << "the screen polls the joystick itself";
    // The last action row, the mouse over the last box and beyond.
    optjoy_screen.selection = OPTJOY_FIRST_AXIS_ROW + 6 + 15;
    input.mouse.mouse_dx = 1;
    input.mouse.mouse_x = 590;
    input.mouse.mouse_y = 33 + 15 * 16 + 4;
    pass(optjoy_update);
    EXPECT_EQ(optjoy_screen.column, 15);
    input.fixed.new_enter = 1;
    pass(optjoy_update);
    // The column picks the button's word and the row picks the bit: column 15 is the D word and
    // row 15 is 0x8000. The exclusive or accepts either starting state.
    EXPECT_EQ(config.JoyDButtMapD, before.JoyDButtMapD ^ 0x8000);
    // The edit raises this flag, so both copies get the same value and it cannot make the compare
    // fail.
    before.settings_changed = config.settings_changed = 1;
    EXPECT_EQ(memcmp(&config.MouseWButtMap, &before.MouseWButtMap,
                     sizeof config - offsetof(ConfigRecord, MouseWButtMap)),
              0)
        << "nothing after the sixteen words changed";
    optjoy_screen.selection = OPTJOY_ROW_QUIT;
    input.fixed.new_enter = 1;
    pass(optjoy_update);
    EXPECT_EQ(game_state.menu_screen, MENU_OPTIONS);
    // Leaving puts back the joystick setting that entering had switched off.
    EXPECT_EQ(config.JoyOn, 1);
}

TEST_F(SetScreens, TheMouseScreenTogglesTheReversalAsAFloat) {
    optmouse_enter();
    config.MouseYReversed = 0.0f;
    for (float want : {1.0f, 0.0f, 1.0f}) {
        input.mouse.mouse_dx = 1;
        input.mouse.mouse_x = 100;
        // Rows are 16 high from y 2, so row 2 starts at 34 and the pointer is at 37.
        input.mouse.mouse_y = 2 + 2 * 16 + 3;  // row 2
        input.fixed.held_right = 1;
        pass(optmouse_update);
        EXPECT_EQ(config.MouseYReversed, want);
    }
    EXPECT_EQ(config.settings_changed, 1);
    input.fixed.new_esc = 1;
    pass(optmouse_update);
    EXPECT_EQ(game_state.menu_screen, MENU_OPTIONS);
}

// The score is 125 divided by the average, rounded to the nearest whole number: 1.93 gives 64.8,
// shown as 65. A shorter average gives a longer bar.
TEST(PerformanceScreen, BarsAndScoresOfTheReferenceAverages) {
    struct Case {
        float average;
        int score, end;
    } cases[] = {{1.25f, 100, 428}, {0.1f, 1250, 500}, {2.83f, 44, 267}, {1.93f, 65, 326}, {5.0f, 25, 212}};
    for (const Case& c : cases) {
        EXPECT_EQ(optperf_score(c.average), c.score) << c.average;
        EXPECT_EQ(optperf_bar_end(c.average), c.end) << c.average;
    }
    optperf = OptPerfState{};
    EXPECT_FLOAT_EQ(optperf_add_frame(0.05f), 0.1f) << "an average below 0.1 counts as 0.1";
}

// After 1800 frames of 1 and 1800 of 2 the average is 5400 / 3600 = 1.5. The next frame restarts
// the count at 1 with the average as the total, so all earlier frames now weigh as one: a
// following 1.0 counts for half.
TEST(PerformanceScreen, TheAverageCarriesOnAfter3600Frames) {
    optperf = OptPerfState{};
    float average = 0.0f;
    for (int i = 0; i < 3600; i++) average = optperf_add_frame(i < 1800 ? 1.0f : 2.0f);
    EXPECT_EQ(optperf.frames, 3600);
    EXPECT_FLOAT_EQ(average, 1.5f);
    average = optperf_add_frame(2.0f);
    EXPECT_EQ(optperf.frames, 1);
    EXPECT_NEAR(optperf.total, average, 1e-6);
    EXPECT_NEAR(optperf_add_frame(1.0f), (average + 1.0f) / 2.0f, 1e-6);
}

// The low number chooses the group and the vendor chooses the text within it. Below 5 the vendor
// makes no difference, the MMX flag does not affect the AMD text, and 15 is treated like 6.
TEST(PerformanceScreen, ProcessorTextsAndVideoMemory) {
    struct Case {
        int32_t cpu;
        const char* key;
    } cases[] = {
        {4, "DG_P486"},
        {3 | CPU_VENDOR_AMD, "DG_P486"},
        {5 | CPU_VENDOR_INTEL, "DG_PIP"},
        {5 | CPU_VENDOR_CYRIX, "DG_PC5"},
        {5 | CPU_VENDOR_AMD | CPU_FEATURE_MMX, "DG_PAMD5"},
        {5 | CPU_VENDOR_OTHER, "DG_P5"},
        {6, "DG_PIPP"},
        {6 | CPU_VENDOR_CYRIX, "DG_PC6"},
        {15 | CPU_VENDOR_AMD, "DG_PAMD6"},
        {6 | CPU_VENDOR_OTHER, "DG_P6"},
    };
    for (const Case& c : cases) EXPECT_STREQ(optperf_processor_key(c.cpu), c.key) << std::hex << c.cpu;
    // Tenths are cut off, not rounded: 1023 KB is 0.999 and prints as 0.9. The largest input needs
    // more than 32 bits if it is multiplied before the division.
    struct Memory {
        uint32_t bytes;
        const char* text;
    } memory[] = {{4u << 20, "4.0Mb"}, {(2u << 20) + (512u << 10), "2.5Mb"}, {1023u << 10, "0.9Mb"}, {0, "0.0Mb"},
                  {0xFFFFFFFFu, "4095.9Mb"}};
    for (const Memory& m : memory) {
        char text[32];
        optperf_format_memory(m.bytes, text, sizeof text);
        EXPECT_STREQ(text, m.text) << m.bytes;
    }
}

}  // namespace
