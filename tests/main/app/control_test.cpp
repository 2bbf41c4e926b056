/*
 * Checks how one frame of keys, mouse and joystick becomes the steps and limits in the shared
 * controls record. A test fills input, config, the hero's record and the frame timer by hand,
 * calls map_controls once per frame and reads controls. Some state lasts between frames: the run
 * lock, the zoom counter and whether the sniper button was already down. Steering for falls and
 * streams comes from separate readers, which the last test calls itself. Table tests call SetUp
 * again before each case so that such state does not leak.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "main/app/control.h"
#include "main/level/damp.h"
#include "tests/main/app/inputsetup.h"

namespace {

// Prepared input and configuration, one frame of map_controls at a time.
struct ControlTest : ::testing::Test {
    // The closing map_controls must follow clear_frame: mapping a frame with no buttons is what
    // makes the next sniper press count as new. The timer reset gives one turn and a smoothed
    // factor of 1, which the expected numbers assume unless a case changes them.
    void SetUp() override {
        start_input_for_test(false);
        controls = ControlState{};
        hero_record()->run_lock = 0;
        hero_record()->gliding = 0;
        game_state.letter_flag_m = 0;
        reset_frame_timer(&game_timer);
        clear_frame();
        map_controls();  // forget the last test's sniper button
    }
    void TearDown() override { stop_input_for_test(); }
    // Nothing pressed, no motion.
    static void clear_frame() {
        // Clears the input only. The configuration, the hero's record and controls keep their
        // values, so a test can change the keys between two frames and still see what carries
        // over.
        input.bindings = BindingFlags{};
        input.fixed = FixedKeyFlags{};
        input.mouse = MouseInput{};
        memset(input.joy.joy_axes, 0, sizeof input.joy.joy_axes);
        input.joy.joy_buttons = 0;
    }
    static void joystick(float x, float y) {
        config.JoyOn = 1;
        input.joy.joy_axes[0] = x;
        input.joy.joy_axes[1] = y;
    }
};

// Which of the prepared inputs a case holds.
struct Frame {
    // The defaults mean nothing held, so a case names just the inputs it uses.
    bool left = false, right = false, up = false, down = false;
    bool side = false, side_l = false, turbo = false, tab = false;
    float joy_x = 0, joy_y = 0;
    uint32_t joy_buttons = 0;
    int joy_type = 0;
    bool gliding = false;
};

// Writes each field of the frame, held or not. The joystick is switched on only if the case moves
// an axis or presses a button, so a joy_type alone has no effect.
static void prepare(const Frame& f) {
    BindingFlags& b = input.bindings;
    b.held_left = f.left, b.held_right = f.right, b.held_up = f.up, b.held_down = f.down;
    b.held_side = f.side, b.held_side_l = f.side_l, b.held_turbo = f.turbo;
    input.fixed.held_tab = f.tab;
    config.JoyOn = f.joy_x != 0 || f.joy_y != 0 || f.joy_buttons;
    input.joy.joy_axes[0] = f.joy_x;
    input.joy.joy_axes[1] = f.joy_y;
    input.joy.joy_buttons = f.joy_buttons;
    config.JoyType = f.joy_type;
    hero_record()->gliding = f.gliding;
}

// A full key gives turn step 0.9 and limit 4, or 1.3 and 6 when running; an axis scales both, so
// 0.5 gives 0.45 and 2. Running doubles side and forward values, and gliding cuts the forward
// limit to three quarters (1.3333333 to 1.0) but not the step. Aim steps follow the same input at
// 0.4, or 0.6 running, even while strafing stops the turn. Tab alone changes nothing while
// letter_flag_m is 0.
TEST_F(ControlTest, KeysAndJoystickBecomeStepsAndLimits) {
    struct Case {
        const char* name;
        Frame in;
        float turn_step, turn_limit, side_step, side_limit, fwd_step, fwd_limit, yaw_step, pitch_step;
    } cases[] = {
        {"left", {.left = true}, -0.9f, -4.0f, 0, 0, 0, 0, -0.4f, 0},
        {"left_running", {.left = true, .turbo = true}, -1.3f, -6.0f, 0, 0, 0, 0, -0.6f, 0},
        // Strafing: the hero side-steps and does not turn.
        {"left_strafe", {.left = true, .side = true}, 0, 0, -0.0444444f, -0.6666667f, 0, 0, -0.4f, 0},
        {"side_key", {.side_l = true, .turbo = true}, 0, 0, -0.0888889f, -1.3333333f, 0, 0, -0.6f, 0},
        {"up", {.up = true}, 0, 0, 0, 0, 0.0444444f, 0.6666667f, 0, -0.4f},
        {"down_running", {.down = true, .turbo = true}, 0, 0, 0, 0, -0.0888889f, -1.3333333f, 0, 0.6f},
        {"up_running_gliding", {.up = true, .turbo = true, .gliding = true}, 0, 0, 0, 0, 0.0888889f, 1.0f, 0, -0.6f},
        // A joystick axis lettered A overrides nothing while a key turns.
        {"key_over_joystick", {.right = true, .joy_x = -0.8f}, 0.9f, 4.0f, 0, 0, 0, 0, 0.4f, 0},
        {"joystick_turn", {.joy_x = 0.5f, .joy_y = -0.25f}, 0.45f, 2.0f, 0, 0, 0.0111111f, 0.1666667f, 0.2f, -0.1f},
        // Proportional joystick: its axes run.
        {"joystick_runs", {.joy_x = 0.5f, .joy_type = 1}, 0.65f, 3.0f, 0, 0, 0, 0, 0.3f, 0},
        // Strafing turns the A axis into a side input.
        {"joystick_strafe", {.side = true, .joy_x = 0.5f}, 0, 0, 0.0222222f, 0.3333333f, 0, 0, 0.2f, 0},
        // Button forward (joystick button 1 set to 0x2000) against the axis:
        // the axis replaces it only when it is larger.
        {"button_forward", {.joy_y = 0.5f, .joy_buttons = 1}, 0, 0, 0, 0, 0.0444444f, 0.6666667f, 0, 0.2f},
        {"letter_m_tab", {.up = true, .tab = true}, 0, 0, 0, 0, 0.0444444f, 0.6666667f, 0, -0.4f},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set for all cases, but it matters only where joy_buttons has bit 0 set.
        config.JoyWButtMapA = BUTTON_FORWARD;
        prepare(c.in);
        map_controls();
        SCOPED_TRACE(c.name);
        const ControlState& s = controls;
        EXPECT_NEAR(s.turn_step, c.turn_step, 1e-6);
        EXPECT_NEAR(s.turn_limit, c.turn_limit, 1e-6);
        EXPECT_NEAR(s.side_step, c.side_step, 1e-6);
        EXPECT_NEAR(s.side_limit, c.side_limit, 1e-6);
        EXPECT_NEAR(s.forward_step, c.fwd_step, 1e-6);
        EXPECT_NEAR(s.forward_limit, c.fwd_limit, 1e-6);
        EXPECT_NEAR(s.aim_yaw_step, c.yaw_step, 1e-6);
        EXPECT_NEAR(s.aim_pitch_step, c.pitch_step, 1e-6);
        // Keys and joystick leave this at 0, even for a part-way axis; the mouse tests below see
        // it set by a mouse turn.
        EXPECT_EQ(s.analogue_turning, 0);
    }
}

// The other outputs are scaled from the same turn and forward inputs. Left gives a vehicle turn of
// three quarters of the hero's, 0.75 x -0.9 = -0.675 with limit -3, and up gives half the hero's
// forward values. slide_steer has the opposite sign to the turn.
TEST_F(ControlTest, DerivedOutputsOfTurnAimAndForward) {
    input.bindings.held_left = 1;
    input.bindings.held_up = 1;
    map_controls();
    const ControlState& s = controls;
    EXPECT_FLOAT_EQ(s.vehicle_turn_step, -0.675f);
    EXPECT_FLOAT_EQ(s.vehicle_turn_limit, -3.0f);
    EXPECT_FLOAT_EQ(s.slide_steer, 45.0f);
    EXPECT_FLOAT_EQ(s.snowboard_turn, -4.0f);
    EXPECT_FLOAT_EQ(s.bomb_x_step, -1.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.bomb_x_limit, -10.0f);
    EXPECT_FLOAT_EQ(s.aim_pitch_limit, -4.0f);
    EXPECT_FLOAT_EQ(s.vehicle_forward_step, 0.0222222f);
    EXPECT_FLOAT_EQ(s.vehicle_forward_limit, 0.3333333f);
    EXPECT_FLOAT_EQ(s.snowboard_speed, 0.05f);
    EXPECT_FLOAT_EQ(s.bomb_y_step, -1.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.bomb_y_limit, -10.0f);
    EXPECT_FLOAT_EQ(s.slide_push, 15.0f);  // pushing forward
    clear_frame();
    input.bindings.held_down = 1;
    map_controls();
    EXPECT_FLOAT_EQ(controls.slide_push, -35.0f);  // braking
    // The development letter M with Tab: a fast walk.
    game_state.letter_flag_m = 1;
    input.fixed.held_tab = 1;
    clear_frame();
    input.bindings.held_up = 1;
    // Tab has to be set after clear_frame, which wipes the fixed keys. The walk then has a limit
    // ten times the usual 0.6666667, with a step as large as the limit.
    input.fixed.held_tab = 1;
    map_controls();
    EXPECT_FLOAT_EQ(controls.forward_step, 6.6666667f);
    EXPECT_FLOAT_EQ(controls.forward_limit, 6.6666667f);
}

TEST_F(ControlTest, ActionsFromKeysAndButtons) {
    input.bindings.held_jump = 1;
    input.bindings.held_fire = 1;
    // Items and numbers are read from the new_ flags, jump, fire and look from the held_ ones.
    input.bindings.new_item_next = 1;
    input.bindings.new_number[3] = 1;
    input.bindings.held_look_down = 1;
    map_controls();
    EXPECT_EQ(controls.jump, 1);
    EXPECT_EQ(controls.fire, 1);
    EXPECT_EQ(controls.item_next, 1);
    EXPECT_EQ(controls.number[3], 1);
    EXPECT_EQ(controls.look_down, 1);
    EXPECT_EQ(controls.sniper, 0);
    // Mouse button 2 jumps and button 1 fires by default; joystick button 2 fires.
    clear_frame();
    input.mouse.mouse_buttons = 2;
    config.JoyOn = 1;
    input.joy.joy_buttons = 1u << 1;
    map_controls();
    EXPECT_EQ(controls.jump, 1);
    EXPECT_EQ(controls.fire, 1);
    // Outputs are worked out afresh each frame: look_down drops to 0 once its key is no longer
    // held.
    EXPECT_EQ(controls.look_down, 0);
    // Off in the configuration, a device's buttons do nothing.
    config.JoyOn = 0;
    config.MouseOn = 0;
    map_controls();
    EXPECT_EQ(controls.jump, 0);
    EXPECT_EQ(controls.fire, 0);
}

// The button stays down for four frames, and only the first may report it.
TEST_F(ControlTest, SniperButtonCountsOnTheFrameItIsFirstPressed) {
    input.mouse.mouse_buttons = 4;  // button 3: sniper
    int seen[4];
    for (int& s : seen) {
        map_controls();
        s = controls.sniper;
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[3], 0);
    input.mouse.mouse_buttons = 0;
    // The release has to be mapped as a frame of its own; without this call the next press would
    // look like the same one still held.
    map_controls();
    input.mouse.mouse_buttons = 4;
    map_controls();
    EXPECT_EQ(controls.sniper, 1);
}

TEST_F(ControlTest, StickyRunTogglesAndHolds) {
    input.bindings.new_sturbo = 1;
    input.bindings.held_left = 1;
    map_controls();
    EXPECT_EQ(hero_record()->run_lock, 1);
    EXPECT_FLOAT_EQ(controls.turn_step, -1.3f);
    input.bindings.new_sturbo = 0;
    map_controls();
    EXPECT_FLOAT_EQ(controls.turn_step, -1.3f);
    input.bindings.new_sturbo = 1;
    map_controls();
    EXPECT_EQ(hero_record()->run_lock, 0);
    EXPECT_FLOAT_EQ(controls.turn_step, -0.9f);
}

TEST_F(ControlTest, ZoomCounterDrainsByTurns) {
    struct Case {
        const char* name;
        int32_t counter_before;
        bool zoom_in, zoom_out;
        int32_t turns;
        float step, limit;
        int32_t counter_after;
    } cases[] = {
        {"key_in_two_turns", 0, true, false, 2, -0.01f, -0.15f, 0},
        {"key_out_one_turn", 0, false, true, 1, 0.01f, 0.15f, 0},
        {"draining_in", 5, false, false, 2, -0.01f, -0.15f, 3},
        {"draining_out", -5, false, false, 4, 0.01f, 0.15f, -1},
        {"idle", 0, false, false, 1, 0.0f, 0.0f, 0},
        {"both_keys", 3, true, true, 1, -0.01f, -0.15f, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set after SetUp, which clears controls and maps a frame of its own.
        controls.zoom_counter = c.counter_before;
        input.bindings.held_zoom_in = c.zoom_in;
        input.bindings.held_zoom_out = c.zoom_out;
        game_timer.turns = c.turns;
        map_controls();
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(controls.zoom_step, c.step);
        EXPECT_FLOAT_EQ(controls.zoom_limit, c.limit);
        EXPECT_EQ(controls.zoom_counter, c.counter_after);
    }
}

// The third letter of the map belongs to the wheel. The steps are dz / 50 plus one, truncated: 120
// gives 3, and one turn of draining leaves 2. From -8 a dz of 1000 still ends at 7, so the limit
// of 8 applies to the resulting counter; cutting the 21 steps to 8 before adding them would give
// 0.
TEST_F(ControlTest, MouseWheelZoomsInStepsClampedToEight) {
    struct Case {
        const char* map;
        int32_t dz;
        int32_t counter_before, counter_after;  // after one turn of draining
    } cases[] = {
        {"ABG", 10, 0, 0},     // a fifth of the scale still zooms one step, drained at once
        {"ABG", 120, 0, 2},    // 2.4 + 1: three steps
        {"ABG", 1000, 0, 7},   // 21 steps, kept at 8
        {"ABG", -10, 0, 0},
        {"ABG", -120, 0, -2},
        {"ABH", 120, 0, -2},   // H reverses
        {"ABG", 1000, -8, 7},
        {"AB0", 120, 0, 0},    // no zoom axis
        {"ABG", 0, 3, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        strcpy(config.MouseWAxesMap, c.map);
        controls.zoom_counter = c.counter_before;
        input.mouse.mouse_dz = c.dz;
        map_controls();
        EXPECT_EQ(controls.zoom_counter, c.counter_after) << c.map << " " << c.dz;
    }
    // The first axis lettered G or H is the one that zooms, moving or not.
    strcpy(config.MouseWAxesMap, "GAH");
    controls.zoom_counter = 0;
    input.mouse.mouse_dx = 0;
    input.mouse.mouse_dz = 500;
    map_controls();
    EXPECT_EQ(controls.zoom_counter, 0);
}

// Motion is divided by 16 and, for turning, by the smoothed factor, then kept within 4. The limit
// is three times that and the step is the limit over the factor again: 32 at factor 2 gives 1,
// limit 3, step 1.5. With factor 0 the numbers are those of 0.25: 2 / 0.25 = 8, kept at 4, limit
// 12, step 48. Side steps and walking are not scaled up in this way, and motion of 3 or less is
// ignored.
TEST_F(ControlTest, MouseMotionTurnsSideStepsAndWalks) {
    struct Case {
        const char* name;
        const char* map;
        int32_t dx, dy;
        float smoothed;
        bool strafe, gliding;
        float turn_step, turn_limit, side_step, side_limit, fwd_step, fwd_limit;
        int analogue;
    } cases[] = {
        {"turn", "ABG", 32, 0, 1.0f, false, false, 6.0f, 6.0f, 0, 0, 0, 0, 1},
        {"turn_long_frame", "ABG", 32, 0, 2.0f, false, false, 1.5f, 3.0f, 0, 0, 0, 0, 1},
        {"turn_clamped", "ABG", 1600, 0, 1.0f, false, false, 12.0f, 12.0f, 0, 0, 0, 0, 1},
        {"dead_zone", "ABG", 3, 2, 1.0f, false, false, 0, 0, 0, 0, 0, 0, 0},
        {"reversed_turn", "DBG", 32, 0, 1.0f, false, false, -6.0f, -6.0f, 0, 0, 0, 0, 1},
        {"strafe", "ABG", 32, 0, 1.0f, true, false, 0, 0, 1.3333334f, 1.3333334f, 0, 0, 0},
        {"walk", "ABG", 0, -16, 1.0f, false, false, 0, 0, 0, 0, 0.6666667f, 0.6666667f, 0},
        {"walk_gliding", "ABG", 0, -16, 1.0f, false, true, 0, 0, 0, 0, 0.5f, 0.5f, 0},
        {"side_axis", "CEG", 16, 16, 1.0f, false, false, 0, 0, 0.6666667f, 0.6666667f, 0.6666667f, 0.6666667f, 0},
        // A letter given twice: the later axis wins.
        {"later_axis_wins", "AAG", 32, -16, 1.0f, false, false, -3.0f, -3.0f, 0, 0, 0, 0, 1},
        // A frame timer that never counted a tick is not divided by.
        {"no_ticks", "ABG", 32, 0, 0.0f, false, false, 48.0f, 12.0f, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        strcpy(config.MouseWAxesMap, c.map);
        input.mouse.mouse_dx = c.dx;
        input.mouse.mouse_dy = c.dy;
        input.bindings.held_side = c.strafe;
        hero_record()->gliding = c.gliding;
        // Replaces the 1.0 that SetUp's timer reset left, so it has to come after it.
        game_timer.smoothed_factor = c.smoothed;
        map_controls();
        SCOPED_TRACE(c.name);
        const ControlState& s = controls;
        EXPECT_FLOAT_EQ(s.turn_step, c.turn_step);
        EXPECT_FLOAT_EQ(s.turn_limit, c.turn_limit);
        EXPECT_FLOAT_EQ(s.side_step, c.side_step);
        EXPECT_FLOAT_EQ(s.side_limit, c.side_limit);
        EXPECT_FLOAT_EQ(s.forward_step, c.fwd_step);
        EXPECT_FLOAT_EQ(s.forward_limit, c.fwd_limit);
        EXPECT_EQ(s.analogue_turning, c.analogue);
        EXPECT_FLOAT_EQ(s.vehicle_turn_step, 0.75f * c.turn_step);
        // The mouse never aims the sniper weapons.
        EXPECT_EQ(s.aim_yaw_step, 0.0f);
        EXPECT_EQ(s.aim_pitch_step, 0.0f);
        EXPECT_TRUE(std::isfinite(s.turn_step));
    }
}

// Turn 2 gives 2 x 4 = 8 for the snowboard and 2 x -45 = -90 for the slide. Moving back 0.5 gives
// the vehicle limit half as much per unit as the held up key does.
TEST_F(ControlTest, MouseOutputsOfAimAndForward) {
    input.mouse.mouse_dx = 32;  // turn 2
    input.mouse.mouse_dy = 8;   // forward 0.5: back
    map_controls();
    EXPECT_FLOAT_EQ(controls.snowboard_turn, 8.0f);
    EXPECT_FLOAT_EQ(controls.slide_steer, -90.0f);
    EXPECT_FLOAT_EQ(controls.vehicle_forward_limit, -0.5f * 0.1666667f);
    EXPECT_FLOAT_EQ(controls.snowboard_speed, -0.0125f);
    EXPECT_FLOAT_EQ(controls.slide_push, 0.0f);  // the keyboard's forward input times -17.5
    input.bindings.held_up = 1;
    map_controls();
    EXPECT_FLOAT_EQ(controls.slide_push, 17.5f);
    // Reversing the mouse's y axis walks the other way.
    config.MouseYReversed = 1.0f;
    // With the key released only the mouse walks: 8 / 16 = 0.5, now forward, times 0.6666667.
    input.bindings.held_up = 0;
    map_controls();
    EXPECT_FLOAT_EQ(controls.forward_limit, 0.3333333f);
    // The mouse switched off moves nothing.
    config.MouseOn = 0;
    map_controls();
    EXPECT_EQ(controls.turn_step, 0.0f);
    EXPECT_EQ(controls.forward_limit, 0.0f);
}

// A held key counts as a full -1 or 1 and replaces the joystick axis, so left beats an axis of
// 0.5. Falling uses x as it is and y with its sign turned, with limits ten times the steps. Stream
// rates are -180 times the axis: 0.5 gives a heading of -90 and -0.25 a pitch of 45.
TEST_F(ControlTest, SteeringReaders) {
    struct Case {
        const char* name;
        bool left, right, up, down;
        float joy_x, joy_y;
        bool joy_on;
        float steer_x, steer_y, fall_x, fall_y, heading, pitch;
    } cases[] = {
        {"left_up", true, false, true, false, 0, 0, true, -1, -1, -1, 1, 180, 180},
        {"right_down", false, true, false, true, 0, 0, true, 1, 1, 1, -1, -180, -180},
        {"joystick", false, false, false, false, 0.5f, -0.25f, true, 0.5f, -0.25f, 0.5f, 0.25f, -90, 45},
        {"keys_over_joystick", true, false, false, false, 0.5f, 0, true, -1, 0, -1, 0, 180, 0},
        {"joystick_off", false, false, false, false, 0.5f, -0.25f, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        BindingFlags& b = input.bindings;
        b.held_left = c.left, b.held_right = c.right, b.held_up = c.up, b.held_down = c.down;
        joystick(c.joy_x, c.joy_y);
        // Has to follow joystick(), which switches JoyOn on; otherwise the joystick_off case would
        // steer.
        config.JoyOn = c.joy_on;
        read_steer_axes();
        read_fall_steering();
        read_stream_steering();
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(controls.steer_x, c.steer_x);
        EXPECT_FLOAT_EQ(controls.steer_y, c.steer_y);
        EXPECT_FLOAT_EQ(controls.fall_x_step, c.fall_x * 11.764706f);
        EXPECT_FLOAT_EQ(controls.fall_x_limit, c.fall_x * 117.64706f);
        EXPECT_FLOAT_EQ(controls.fall_y_step, c.fall_y * 11.764706f);
        EXPECT_FLOAT_EQ(controls.fall_y_limit, c.fall_y * 117.64706f);
        EXPECT_FLOAT_EQ(controls.stream_heading_rate, c.heading);
        EXPECT_FLOAT_EQ(controls.stream_pitch_rate, c.pitch);
        // The mapping leaves the readers' fields alone.
        map_controls();
        EXPECT_FLOAT_EQ(controls.stream_heading_rate, c.heading);
        EXPECT_FLOAT_EQ(controls.fall_y_limit, c.fall_y * 117.64706f);
    }
}

}  // namespace
