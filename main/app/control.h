// Control mapping: the polled input (key bindings, joystick, mouse) becomes
// the per-frame ControlState the hero reads, plus the steering of the free
// fall, the stream and the end-of-level tornado.
#pragma once
#include <cstdint>

struct Damp;

// A step is an acceleration per turn, a limit the speed it may reach.
struct ControlState {
    float aim_yaw_step, aim_yaw_limit;        // sniper aim
    float aim_pitch_step, aim_pitch_limit;
    float zoom_step, zoom_limit;
    float side_step, side_limit;
    float turn_step, turn_limit;
    float forward_step, forward_limit;        // negative backward
    float slide_steer;                        // degrees a second
    float slide_push;                         // positive push, negative brake
    float vehicle_turn_step, vehicle_turn_limit;
    float vehicle_forward_step, vehicle_forward_limit;
    float snowboard_turn, snowboard_speed;
    float bomb_x_step, bomb_x_limit;          // bomb-ride cross-hair
    float bomb_y_step, bomb_y_limit;
    float steer_x, steer_y;                   // read_steer_axes, -1..1
    float fall_x_step, fall_x_limit, fall_y_step, fall_y_limit;
    float stream_heading_rate, stream_pitch_rate;  // degrees a second
    int32_t zoom_counter;                     // turns of zooming still to apply, positive in
    int32_t analogue_turning;                 // the mouse turned
    int32_t jump;
    int32_t sniper;                           // pressed this frame
    int32_t fire;
    int32_t item_use, item_next, item_prev;
    int32_t look_up, look_down;
    int32_t number[10];                       // the number-key bindings pressed
};
static_assert(sizeof(ControlState) == 208);

extern ControlState controls;

// Button action words (joystick and mouse buttons): each set bit acts.
constexpr uint32_t BUTTON_FIRE = 0x0001;
constexpr uint32_t BUTTON_SNIPER = 0x0002;
constexpr uint32_t BUTTON_JUMP = 0x0004;
constexpr uint32_t BUTTON_LOOK_UP = 0x0008;
constexpr uint32_t BUTTON_LOOK_DOWN = 0x0010;
constexpr uint32_t BUTTON_ITEM_USE = 0x0020;
constexpr uint32_t BUTTON_ITEM_NEXT = 0x0040;
constexpr uint32_t BUTTON_ITEM_PREV = 0x0080;
constexpr uint32_t BUTTON_ZOOM_IN = 0x0100;
constexpr uint32_t BUTTON_ZOOM_OUT = 0x0200;
constexpr uint32_t BUTTON_STRAFE = 0x0400;
constexpr uint32_t BUTTON_SIDE_LEFT = 0x0800;
constexpr uint32_t BUTTON_SIDE_RIGHT = 0x1000;
constexpr uint32_t BUTTON_FORWARD = 0x2000;
constexpr uint32_t BUTTON_BACKWARD = 0x4000;
constexpr uint32_t BUTTON_RUN = 0x8000;

constexpr int32_t ZOOM_COUNTER_MAX = 8;

// Fills ControlState for the next frame; called at the end of the hero update.
void map_controls();
void read_steer_axes();
void read_fall_steering();
void read_stream_steering();

// The hero record (its run lock is toggled here and its gliding flag read);
// kept by the hero module.
Damp* hero_record();
