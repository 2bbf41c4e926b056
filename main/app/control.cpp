// Control mapping from the polled input to the hero's per-frame controls.
#include "main/app/control.h"
#include <cmath>
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"

// Turns one frame of polled keys, joystick and mouse into the step and limit pairs in controls.
// map_controls resets the record, sets the key actions, lets the buttons add to them, reads the
// axes into an AxisInput and then writes the outputs: keys and joystick first, mouse over them,
// zoom last. The mappers write only for non-zero input, so they depend on that reset. The three
// read_ functions at the end fill the steering fields, which map_controls carries over unchanged.
ControlState controls;
// Sniper button state at the previous map_controls call, kept outside controls because that record
// is reset each time; it makes a held button count as one press.
static int32_t sniper_button_was_down;

constexpr float MOUSE_DEAD_ZONE = 0.2f;
constexpr float MOUSE_INPUT_MAX = 4.0f;
constexpr float FALL_STEP = 11.764706f, FALL_LIMIT = 117.64706f;
constexpr float STREAM_RATE = 180.0f;

// What the buttons ask for beside the actions they set directly.
struct ButtonInput {
    bool strafe, run, sniper_down;
    float side, forward;
};

// Bits only switch actions on, so buttons add to each other and to the key actions already in
// controls. For opposite directions the later test wins: 0x0800 with 0x1000 gives side 1. Two held
// zoom-in buttons add 2 per call.
static void apply_button_word(uint32_t w, ButtonInput* in) {
    ControlState& c = controls;
    if (w & BUTTON_FIRE) c.fire = 1;
    if (w & BUTTON_SNIPER) in->sniper_down = true;
    if (w & BUTTON_JUMP) c.jump = 1;
    if (w & BUTTON_LOOK_UP) c.look_up = 1;
    if (w & BUTTON_LOOK_DOWN) c.look_down = 1;
    if (w & BUTTON_ITEM_USE) c.item_use = 1;
    if (w & BUTTON_ITEM_NEXT) c.item_next = 1;
    if (w & BUTTON_ITEM_PREV) c.item_prev = 1;
    if (w & BUTTON_ZOOM_IN) c.zoom_counter++;
    if (w & BUTTON_ZOOM_OUT) c.zoom_counter--;
    if (w & BUTTON_STRAFE) in->strafe = true;
    if (w & BUTTON_SIDE_LEFT) in->side = -1.0f;
    if (w & BUTTON_SIDE_RIGHT) in->side = 1.0f;
    if (w & BUTTON_FORWARD) in->forward = -1.0f;
    if (w & BUTTON_BACKWARD) in->forward = 1.0f;
    if (w & BUTTON_RUN) in->run = true;
}

static const int32_t ConfigRecord::*const JOY_BUTTON_WORDS[16] = {
    &ConfigRecord::JoyWButtMapA, &ConfigRecord::JoyWButtMapB, &ConfigRecord::JoyWButtMapC,
    &ConfigRecord::JoyWButtMapD, &ConfigRecord::JoyWButtMapE, &ConfigRecord::JoyWButtMapF,
    &ConfigRecord::JoyWButtMapG, &ConfigRecord::JoyWButtMapH, &ConfigRecord::JoyWButtMapI,
    &ConfigRecord::JoyWButtMapJ, &ConfigRecord::JoyWButtMapK, &ConfigRecord::JoyWButtMapL,
    &ConfigRecord::JoyDButtMapA, &ConfigRecord::JoyDButtMapB, &ConfigRecord::JoyDButtMapC,
    &ConfigRecord::JoyDButtMapD,
};
static const int32_t ConfigRecord::*const MOUSE_BUTTON_WORDS[4] = {
    &ConfigRecord::MouseWButtMapA, &ConfigRecord::MouseWButtMapB, &ConfigRecord::MouseWButtMapC,
    &ConfigRecord::MouseWButtMapD,
};

// Must follow the copying of the key actions into controls, since apply_button_word writes there
// directly and a later copy would overwrite its work.
static ButtonInput read_buttons() {
    ButtonInput in{};
    in.strafe = input.bindings.held_side != 0;
    if (config.JoyOn)
        for (int b = 0; b < 16; b++)
            if (input.joy.joy_buttons & (1u << b)) apply_button_word(uint32_t(config.*JOY_BUTTON_WORDS[b]), &in);
    if (config.MouseOn)
        for (int b = 0; b < 4; b++)
            if (input.mouse.mouse_buttons & (1 << b)) apply_button_word(uint32_t(config.*MOUSE_BUTTON_WORDS[b]), &in);
    return in;
}

static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

static float joy_axis(int i) { return config.JoyOn ? input.joy.joy_axes[i] : 0.0f; }

// The first joystick axis lettered as one of the letters asked for that is
// non-zero: positive letters as they read, negative letters negated. 0 for
// a letter not asked for.
static float first_joy_axis(char plus, char minus, char plus2, char minus2) {
    if (!config.JoyOn) return 0.0f;
    const char* map = config.JoyWAxesMap;
    for (int i = 0; i < 6 && i < int(sizeof config.JoyWAxesMap) && map[i]; i++) {
        float v = input.joy.joy_axes[i];
        // A resting axis is passed over, so a second axis with the same letter can still answer.
        // The loop ends at the terminator, so a letter argument of 0 matches nothing.
        if (v == 0.0f) continue;
        char l = upper(map[i]);
        if (l == plus || l == plus2) return v;
        if (l == minus || l == minus2) return -v;
    }
    return 0.0f;
}

static float larger(float a, float b) { return std::fabs(a) > std::fabs(b) ? a : b; }  // b on a tie

static float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The keyboard and joystick inputs of one frame, and which axes run.
struct AxisInput {
    float turn, pitch, forward, side, aim;
    bool run_turn, run_forward, run_side, run_aim;
};

// Keys win over the joystick, and for side movement the joystick wins over the buttons. A non-zero
// JoyType makes an axis steered by the joystick run without the run key.
static AxisInput read_axes(const ButtonInput& in, bool run) {
    const BindingFlags& b = input.bindings;
    bool analogue_runs = config.JoyType != 0;
    AxisInput a{};
    a.run_turn = a.run_forward = a.run_side = run;
    if (b.held_left && !in.strafe) a.turn = -1.0f;
    else if (b.held_right && !in.strafe) a.turn = 1.0f;
    else if (!in.strafe && (a.turn = first_joy_axis('A', 'D', 0, 0)) != 0.0f) a.run_turn |= analogue_runs;

    // True when a key set the pitch, which then is the forward value too. Otherwise a button may
    // supply forward but never pitch, so it moves the hero without changing the aim.
    bool keys_forward = true;
    if (b.held_up) a.pitch = -1.0f;
    else if (b.held_down) a.pitch = 1.0f;
    else {
        keys_forward = false;
        if ((a.pitch = first_joy_axis('B', 'E', 0, 0)) != 0.0f) a.run_forward |= analogue_runs;
    }
    // A joystick value replaces the button input only when it is larger.
    a.forward = keys_forward ? a.pitch : larger(a.pitch, in.forward);

    if ((b.held_left && in.strafe) || b.held_side_l) a.side = -1.0f;
    else if ((b.held_right && in.strafe) || b.held_side_r) a.side = 1.0f;
    else if ((a.side = first_joy_axis('C', 'F', in.strafe ? 'A' : 0, in.strafe ? 'D' : 0)) != 0.0f)
        a.run_side |= analogue_runs;
    else a.side = in.side;

    // Turn -1 with side 0.5 gives aim -1 and the turn's run flag.
    a.aim = larger(a.turn, a.side);
    a.run_aim = a.aim == a.side ? a.run_side : a.run_turn;
    return a;
}

// Each limit carries the sign of its input: turn -1 at a walk gives a step of -0.9 and a limit of
// -4. Zero input leaves the fields as map_controls reset them.
static void map_key_outputs(const AxisInput& a, bool gliding) {
    ControlState& c = controls;
    if (float t = a.turn; t != 0.0f) {
        c.turn_step = t * (a.run_turn ? 1.3f : 0.9f);
        c.turn_limit = t * (a.run_turn ? 6.0f : 4.0f);
        c.vehicle_turn_step = t * 0.675f;
        c.vehicle_turn_limit = t * 3.0f;
    }
    if (float m = a.aim; m != 0.0f) {
        c.aim_yaw_step = m * (a.run_aim ? 0.6f : 0.4f);
        c.aim_yaw_limit = m * (a.run_aim ? 6.0f : 4.0f);
        c.slide_steer = -m * 45.0f;
        c.snowboard_turn = m * 4.0f;
        c.bomb_x_step = m / 3.0f;
        c.bomb_x_limit = m * 10.0f;
    }
    if (float s = a.side; s != 0.0f) {
        c.side_step = s * (a.run_side ? 0.0888889f : 0.0444444f);
        c.side_limit = s * (a.run_side ? 1.3333333f : 0.6666667f);
    }
    if (float f = a.forward; f != 0.0f) {
        float p = a.pitch;
        bool running = a.run_forward;
        c.aim_pitch_step = p * (running ? 0.6f : 0.4f);
        c.aim_pitch_limit = p * (running ? 6.0f : 4.0f);
        c.forward_step = -f * (running ? 0.0888889f : 0.0444444f);
        // Forward input is negative but forward speed positive, hence the minus signs: f = -1 at a
        // run gives 1.3333333, or 1 when gliding.
        c.forward_limit = running ? (gliding ? -f : -f * 1.3333333f) : -f * 0.6666667f;
        c.vehicle_forward_step = -f * 0.0222222f;
        c.vehicle_forward_limit = -f * 0.3333333f;
        c.snowboard_speed = -f * 0.05f;
        c.bomb_y_step = p / 3.0f;
        c.bomb_y_limit = p * 10.0f;
        c.slide_push = p < 0.0f ? -f * 15.0f : -f * 35.0f;
        // A step equal to the limit allows full speed after one turn. This comes last because it
        // replaces the forward pair set above.
        if (game_state.letter_flag_m && input.fixed.held_tab) c.forward_step = c.forward_limit = -f * 6.6666667f;
    }
}

// The mouse axes x, y and wheel: their motion this poll and their scales.
static void mouse_axes(int32_t motion[3], float scale[3]) {
    motion[0] = input.mouse.mouse_dx;
    // Reversing asks for the other sense of the forward and back motion.
    motion[1] = config.MouseYReversed != 0.0f ? -input.mouse.mouse_dy : input.mouse.mouse_dy;
    motion[2] = input.mouse.mouse_dz;
    scale[0] = config.MouseWXScale;
    scale[1] = config.MouseWYScale;
    scale[2] = config.MouseWZScale;
}

// Only the first axis lettered G or H counts: if it is still, the function returns without trying
// a later one.
static void map_mouse_zoom() {
    int32_t motion[3];
    float scale[3];
    mouse_axes(motion, scale);
    for (int i = 0; i < 3 && config.MouseWAxesMap[i]; i++) {
        char l = upper(config.MouseWAxesMap[i]);
        if (l != 'G' && l != 'H') continue;
        float m = float(motion[i]);
        if (m == 0.0f) return;
        // Adding one away from zero before truncating makes the smallest motion count as a step:
        // with a scale of 10, a motion of 3 gives 1 and -25 gives -3.
        float steps = std::trunc(m / scale[i] + (m >= 0.0f ? 1.0f : -1.0f));
        if (l == 'H') steps = -steps;
        ControlState& c = controls;
        // The clamp covers the whole counter, key and button counts included, so 7 plus 3 steps
        // becomes 8.
        c.zoom_counter = int32_t(clampf(float(c.zoom_counter) + steps, -ZOOM_COUNTER_MAX, ZOOM_COUNTER_MAX));
        return;
    }
}

// Must run after map_key_outputs, whose values stay in place for each output that the mouse does
// not move beyond the dead zone.
static void map_mouse_outputs(float f, bool strafe, bool gliding) {
    ControlState& c = controls;
    int32_t motion[3];
    float scale[3];
    mouse_axes(motion, scale);
    float turn = 0, forward = 0, side = 0;
    for (int i = 0; i < 3 && config.MouseWAxesMap[i]; i++) {
        if (motion[i] == 0) continue;
        float v = float(motion[i]) / scale[i];
        char l = upper(config.MouseWAxesMap[i]);
        if (l == 'D' || l == 'E' || l == 'F') v = -v;
        if (std::fabs(v) < MOUSE_DEAD_ZONE) v = 0.0f;
        // Strafing redirects the turn axes to side. If two moving axes share an output, the later
        // one in the map wins, even with a value the dead zone set to 0.
        if (l == 'A' || l == 'D') (strafe ? side : turn) = v;
        else if (l == 'B' || l == 'E') forward = v;
        else if (l == 'C' || l == 'F') side = v;
    }
    float aim = larger(turn, side);
    // A frame timer that never measured a tick must not be divided by.
    float sf = game_timer.smoothed_factor > 0.0f ? game_timer.smoothed_factor : 0.25f;
    // Dividing by the frame factor turns one frame's motion into a rate: 0.5 at a factor of 0.25
    // gives 2, while 2 would give 8 and is cut to 4.
    auto per_turn = [sf](float v) { return clampf(v / sf, -MOUSE_INPUT_MAX, MOUSE_INPUT_MAX); };
    if (turn != 0.0f) {
        float m = per_turn(turn);
        c.turn_limit = m * 3.0f;
        // The second division makes step times sf equal the limit again: m = 2 and sf = 0.25 give
        // a limit of 6 and a step of 24.
        c.turn_step = c.turn_limit / sf;
        c.vehicle_turn_step = 0.75f * c.turn_step;
        c.vehicle_turn_limit = 0.75f * c.turn_limit;
        c.analogue_turning = 1;
    }
    if (aim != 0.0f) {
        float m = per_turn(aim);
        c.snowboard_turn = m * 4.0f;
        c.slide_steer = -m * 45.0f;
    }
    if (side != 0.0f) {
        float m = per_turn(side);
        c.side_limit = m * 0.6666667f;
        c.side_step = c.side_limit / sf;
    }
    if (forward != 0.0f) {
        float m = per_turn(forward);
        c.forward_limit = gliding ? -m * 0.5f : -m * 0.6666667f;
        c.vehicle_forward_limit = -m * 0.1666667f;
        c.snowboard_speed = -m * 0.025f;
        c.slide_push = f * (m < 0.0f ? -7.5f : -17.5f);
        c.forward_step = c.forward_limit / sf;
        c.vehicle_forward_step = c.vehicle_forward_limit / sf;
    }
}

// The counter is spent by the turns passed and stops at 0 instead of crossing it: with 2 turns, 5
// becomes 3 and 1 becomes 0. The frame that empties it still zooms.
static void drain_zoom() {
    ControlState& c = controls;
    int32_t turns = game_timer.turns;
    if (c.zoom_counter > 0) {
        c.zoom_step = -0.01f;
        c.zoom_limit = -0.15f;
        c.zoom_counter = c.zoom_counter > turns ? c.zoom_counter - turns : 0;
    } else if (c.zoom_counter < 0) {
        c.zoom_step = 0.01f;
        c.zoom_limit = 0.15f;
        c.zoom_counter = c.zoom_counter < -turns ? c.zoom_counter + turns : 0;
    } else {
        c.zoom_step = c.zoom_limit = 0.0f;
    }
}

// Needs an existing hero record, which it uses without a null test. Call it once per poll: a
// second call on the same input would toggle the run lock back and count held zoom keys twice.
void map_controls() {
    ControlState& c = controls;
    const BindingFlags& b = input.bindings;
    Damp* hero = hero_record();
    if (b.new_sturbo) hero->run_lock = !hero->run_lock;
    // Everything but the zoom counter is worked out afresh; the steering
    // fields belong to their readers.
    ControlState kept = c;
    c = ControlState{};
    c.zoom_counter = kept.zoom_counter;
    c.steer_x = kept.steer_x;
    c.steer_y = kept.steer_y;
    c.fall_x_step = kept.fall_x_step;
    c.fall_x_limit = kept.fall_x_limit;
    c.fall_y_step = kept.fall_y_step;
    c.fall_y_limit = kept.fall_y_limit;
    c.stream_heading_rate = kept.stream_heading_rate;
    c.stream_pitch_rate = kept.stream_pitch_rate;
    c.jump = b.held_jump;
    c.sniper = b.new_sniper;
    c.fire = b.held_fire;
    c.item_use = b.new_item_use;
    c.item_next = b.new_item_next;
    c.item_prev = b.new_item_prev;
    for (int i = 0; i < 10; i++) c.number[i] = b.new_number[i];
    c.look_up = b.held_look_up;
    c.look_down = b.held_look_down;
    if (b.held_zoom_in) c.zoom_counter++;
    if (b.held_zoom_out) c.zoom_counter--;

    ButtonInput in = read_buttons();
    if (in.sniper_down && !sniper_button_was_down) c.sniper = 1;
    sniper_button_was_down = in.sniper_down;
    bool run = b.held_turbo || hero->run_lock || in.run;
    AxisInput a = read_axes(in, run);
    bool gliding = hero->gliding != 0;
    if (config.MouseOn) map_mouse_zoom();
    map_key_outputs(a, gliding);
    if (config.MouseOn) map_mouse_outputs(a.forward, in.strafe, gliding);
    drain_zoom();
}

// Keys give full deflection and win over joystick axes 0 and 1, which are read by number, not
// through JoyWAxesMap. Up is -1 here but 1 in read_fall_steering.
void read_steer_axes() {
    const BindingFlags& b = input.bindings;
    controls.steer_x = b.held_left ? -1.0f : b.held_right ? 1.0f : joy_axis(0);
    controls.steer_y = b.held_up ? -1.0f : b.held_down ? 1.0f : joy_axis(1);
}

void read_fall_steering() {
    const BindingFlags& b = input.bindings;
    float x = b.held_left ? -1.0f : b.held_right ? 1.0f : joy_axis(0);
    float y = b.held_up ? 1.0f : b.held_down ? -1.0f : -joy_axis(1);
    controls.fall_x_step = x * FALL_STEP;
    controls.fall_x_limit = x * FALL_LIMIT;
    controls.fall_y_step = y * FALL_STEP;
    controls.fall_y_limit = y * FALL_LIMIT;
}

void read_stream_steering() {
    const BindingFlags& b = input.bindings;
    // Left and up are positive here, so the joystick axes are negated: axis 0 at -0.5 gives 90
    // degrees a second.
    controls.stream_heading_rate = b.held_left ? STREAM_RATE : b.held_right ? -STREAM_RATE : -joy_axis(0) * STREAM_RATE;
    controls.stream_pitch_rate = b.held_up ? STREAM_RATE : b.held_down ? -STREAM_RATE : -joy_axis(1) * STREAM_RATE;
}
