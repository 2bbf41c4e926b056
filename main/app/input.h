// Polled input: keyboard, mouse and joystick.
#pragma once

void release_input();
// One key change from a window message or an input-device event.
void key_event(int down, int scan_code, int extended);

// Non-zero while the input device delivers keys (or mouse motion) itself; the
// window procedure then ignores the matching window messages.
extern int dinput_keyboard_acquired;
extern int dinput_mouse_acquired;
