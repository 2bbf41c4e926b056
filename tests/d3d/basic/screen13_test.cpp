// Menu screen 13, the 3D sound screen of game_d3d: game_d3d_basic's sound
// screen has no row that opens it, and the empty form it links does nothing
// when the screen is set anyway.
#include <gtest/gtest.h>

#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/w95sound.h"
#include "main/app/winmain.h"
#include "main/frontend/optsound.h"
#include "platform/testing.h"
#include "sound3d/optsound3d.h"
#include "tests/main/level/level_services.h"

namespace {

struct Settings3d {
    int32_t on, doppler, falloff, changed;
    bool operator==(const Settings3d&) const = default;
};

Settings3d settings_3d() { return {config.S3DOn, config.S3DDoppler, config.S3DFallOff, config.settings_changed}; }

// One frame of a screen with the keys held (each fires on this frame), then
// one with them let go.
void frame(void (*update)(), int down, int right, int enter) {
    FixedKeyFlags& k = input.fixed;
    k.held_down = down;
    k.held_right = right;
    k.new_enter = enter;
    game_state.game_clock += 1000;
    update();
    k = FixedKeyFlags{};
    game_state.game_clock += 1000;
    update();
}

TEST(Screen13, NoSoundScreenRowOpensItAndTheEmptyFormDoesNothing) {
    services();
    input = InputState{};
    config.S3DOn = 1;
    config.S3DDoppler = -4;
    config.S3DFallOff = 7;
    config.settings_changed = 0;
    const Settings3d before = settings_3d();

    // The third row is game_d3d's "3D Sound"; here it is "Done".
    optsound_enter();
    frame(optsound_update, 1, 0, 0);
    frame(optsound_update, 1, 0, 0);
    ASSERT_EQ(optsound_selection, 2);
    frame(optsound_update, 0, 0, 1);
    EXPECT_EQ(game_state.menu_screen, MENU_OPTIONS);

    // Set anyway, the screen stays as it is through keys that would move a
    // factor and leave in game_d3d: nothing drawn or shown, no setting moved.
    game_state.menu_screen = MENU_SOUND3D;
    enter_sound3d_menu();
    const TestingDdCounts shown = testing_dd_counts();
    testing_dd_log_ops(true);
    for (int i = 0; i < 4; i++) frame(run_sound3d_menu, i & 1, 1, i == 3);
    EXPECT_EQ(game_state.menu_screen, MENU_SOUND3D);
    EXPECT_TRUE(settings_3d() == before);
    EXPECT_EQ(testing_dd_op_count(), 0);
    EXPECT_EQ(testing_dd_counts().flips, shown.flips);
    EXPECT_EQ(testing_dd_counts().locks, shown.locks);
    testing_dd_log_ops(false);
    game_state.menu_screen = MENU_NONE;
    // The sound layer's own tests start it themselves.
    SOUND_Shutdown();
    w95_sound_uninitialize();
}

}  // namespace
