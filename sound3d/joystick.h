// game_d3d's joystick through the input devices: the first joystick found,
// six axes read as -1..1 with a dead zone and ten buttons. The input poll,
// the control mapping and the joystick screen use the common joystick
// functions of main/app/input.h; this adds what force feedback asks.
#pragma once
#include <cstdint>

// After the set-up: 1 when the joystick has force feedback.
int has_joystick();
