// Polled input: keyboard, mouse and joystick.
#pragma once

void release_input();
