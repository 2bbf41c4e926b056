// The 3D sound options screen: the rows, the keys and the mouse, the
// clamps of the factors, the slider bars and what leaving does to the layer.
#include <gtest/gtest.h>
#include <vector>

#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "main/frontend/optsound.h"
#include "platform/testing.h"
#include "sound3d/optsound3d.h"
#include "sound3d/w95sound3d.h"
#include "tests/main/level/level_services.h"

// The fills of the screen, recorded on their way to the back-end.
struct Fill {
    // Both corners belong to the fill, so its width is x1 - x0 + 1.
    int colour, x0, y0, x1, y1;
};
static std::vector<Fill> fills;
extern "C" void __real__Z9fill_rectiiiii(int, int, int, int, int);
// The linker sends calls of fill_rect here. Each one is recorded and then passed on to the real
// function, so the drawing still happens.
extern "C" void __wrap__Z9fill_rectiiiii(int colour, int x0, int y0, int x1, int y1) {
    fills.push_back({colour, x0, y0, x1, y1});
    __real__Z9fill_rectiiiii(colour, x0, y0, x1, y1);
}

namespace {

// Tests press keys or set the mouse in the global input, run the menu and look at the
// configuration, the selected row and the sound layer. SetUp switches 3D off before it starts the
// layer, so every test begins in mode 0.
struct Menu3d : ::testing::Test {
    void SetUp() override {
        services();
        config.S3DOn = 0;
        config.S3DDoppler = 0;
        config.S3DFallOff = 0;
        config.settings_changed = 0;
        w95_sound_initialize2d();
        sound3d_selection = 0;
        input = InputState{};
        enter_sound3d_menu();
    }
    void TearDown() override {
        input = InputState{};
        game_state.menu_screen = MENU_NONE;
        config.S3DOn = 0;
        w95_sound_initialize2d();
    }
    // One frame with the keys held (each fires on this frame).
    void frame(int up = 0, int down = 0, int left = 0, int right = 0, int enter = 0) {
        FixedKeyFlags& k = input.fixed;
        k.held_up = up;
        k.held_down = down;
        k.held_left = left;
        k.held_right = right;
        k.new_enter = enter;
        game_state.game_clock += 1000;
        run_sound3d_menu();
        k = FixedKeyFlags{};
        game_state.game_clock += 1000;
        run_sound3d_menu();  // the keys let go
    }
};

TEST_F(Menu3d, KeysMoveTheRowsRoundAndTheFactorsStayInside) {
    frame(1);
    EXPECT_EQ(sound3d_selection, 3) << "up from the first row";
    frame(0, 1);
    EXPECT_EQ(sound3d_selection, 0);
    frame(0, 1);
    // More presses than needed: 10 lead from 0 to the upper end and 20 from there to the lower
    // end, and the rest must change nothing.
    for (int i = 0; i < 25; i++) frame(0, 0, 0, 1);
    EXPECT_EQ(config.S3DDoppler, 10);
    for (int i = 0; i < 25; i++) frame(0, 0, 1, 0);
    EXPECT_EQ(config.S3DDoppler, -10);
    frame(0, 1);
    frame(0, 0, 0, 1);
    EXPECT_EQ(config.S3DFallOff, 1);
    frame(0, 0, 0, 0, 1);
    EXPECT_EQ(config.S3DFallOff, 1) << "Enter does not change a factor";
    EXPECT_EQ(config.settings_changed, 1);
    EXPECT_EQ(game_state.menu_screen, MENU_SOUND3D);
    // From the fall-off row down to row 3, the last one.
    frame(0, 1);
    frame(0, 0, 0, 0, 1);
    EXPECT_EQ(game_state.menu_screen, MENU_SOUND) << "Quit goes back to the sound screen";
}

TEST_F(Menu3d, AClickOnARowOnlySelectsIt) {
    input.mouse.mouse_x = 300;
    // Rows are 46 pixels high and start at 61, so y = 117 lies 56 below the top, which is in row
    // 1.
    input.mouse.mouse_y = 61 + 46 + 10;  // the Doppler row
    input.mouse.mouse_dy = 1;
    input.mouse.mouse_buttons = 1;
    run_sound3d_menu();
    EXPECT_EQ(sound3d_selection, 1);
    EXPECT_EQ(config.S3DDoppler, 0);
    EXPECT_EQ(config.S3DOn, 0);
    // The button has to be seen released before the second click can count as a new one.
    input.mouse = MouseInput{};
    run_sound3d_menu();
    input.mouse.mouse_x = 300;
    input.mouse.mouse_y = 61 + 5;  // the on/off row
    input.mouse.mouse_buttons = 1;
    run_sound3d_menu();
    EXPECT_EQ(sound3d_selection, 0);
    EXPECT_EQ(config.S3DOn, 1) << "a click on the switch toggles it";
}

TEST_F(Menu3d, TheSlidersReachFrom1To281Pixels) {
    // The bar is 1 + 14 * (value + 10) pixels wide: 0 gives 141 and 10 gives 281. A value of 40
    // would give 701, so it is held at the width for 10.
    struct {
        int value, pixels;
    } cases[] = {{-10, 1}, {0, 141}, {10, 281}, {40, 281}};
    for (auto c : cases) {
        fills.clear();
        config.S3DDoppler = c.value;
        draw_sound3d_slider(1, "S3D_DOPP", "Doppler", config.S3DDoppler);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].x1 - fills[0].x0 + 1, c.pixels) << c.value;
        EXPECT_EQ(fills[0].x0, 210);
        EXPECT_EQ(fills[0].y0, 87 + 46 - 12);
        EXPECT_EQ(fills[0].y1, 87 + 46 - 1);
        EXPECT_EQ(fills[0].colour, 4);
    }
}

TEST_F(Menu3d, LeavingRestartsTheLayerOnlyForANewModeAndAppliesTheFactors) {
    config.S3DOn = 1;
    leave_sound3d_menu();
    ASSERT_EQ(sound3d.mode, 1);
    int primaries = testing_sound_primary_count();
    EXPECT_EQ(primaries, 1);
    // Unchanged mode: a sound that plays keeps playing; the factors apply.
    SoundSample* s = SOUND_Find("SND_PUSH");
    ASSERT_TRUE(s);
    SoundVoice* v = SOUND_PlayFlat(s);
    ASSERT_TRUE(v);
    config.S3DDoppler = -4;
    config.S3DFallOff = 5;
    enter_sound3d_menu();
    leave_sound3d_menu();
    EXPECT_FALSE(v->mode & SND_ENDED) << "no restart";
    TestingSoundListener l = testing_sound_listener();
    // The setting of -4 becomes a factor of 0.25, so a negative step weakens the effect and does
    // not pass a negative number to the listener.
    EXPECT_FLOAT_EQ(l.doppler_factor, 0.25f);
    float vel[3];
    const float p[3] = {1, 2, 3}, f[3] = {1, 0, 0};
    // The fall-off is read back after an update of the listener, with the 5 of the setting as its
    // rolloff factor.
    w95_update_listener(p, f, vel, 0.0f);
    EXPECT_FLOAT_EQ(testing_sound_listener().rolloff_factor, 5.0f);
    // A new mode cuts the sounds.
    config.S3DOn = 0;
    leave_sound3d_menu();
    EXPECT_EQ(sound3d.mode, 0);
    EXPECT_TRUE(v->mode & SND_ENDED);
}

// ZEF.CFG holds any int for a factor: a step from either end of the word
// lands inside -10..10.
TEST_F(Menu3d, AFactorAtTheLimitOfAWordStepsIntoItsRange) {
    // One step up from INT32_MAX would overflow a signed int, so the value must be limited before
    // the step or the sum made in a wider type. A value far outside lands on the nearest end
    // whichever key is pressed, as 40 with left gives 10, while -3 with right is a plain step to
    // -2.
    struct Case {
        int row;
        int32_t value;
        int left, right;
        int32_t want;
    } cases[] = {
        {1, INT32_MAX, 0, 1, 10},  {1, INT32_MAX, 1, 0, 10},  {2, INT32_MIN, 1, 0, -10},
        {2, INT32_MIN, 0, 1, -10}, {1, 40, 1, 0, 10},         {2, -3, 0, 1, -2},
    };
    for (const Case& c : cases) {
        sound3d_selection = c.row;
        // A reference to the setting that belongs to the row, so the check below reads the value
        // the key press changed.
        int32_t& factor = c.row == 1 ? config.S3DDoppler : config.S3DFallOff;
        factor = c.value;
        frame(0, 0, c.left, c.right);
        EXPECT_EQ(factor, c.want) << "row " << c.row << " from " << c.value;
    }
}

}  // namespace
