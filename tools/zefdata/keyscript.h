// Writer of the key scripts that drive whole programs (ZEF_TEST_SCRIPT, read
// by the platform's test interface): one line a step, "WHEN WHAT ARGS",
// WHEN in milliseconds of the platform clock since the script was read, or
// "@N" for the N-th pass of the message pump.
#pragma once
#include <cstdint>
#include <string>

struct KeyScript {
    std::string text;
    // A key by set-1 scan code (128 + code for an extended key).
    KeyScript& key_at(uint32_t ms, bool down, int code);
    KeyScript& key_at_pass(uint32_t pass, bool down, int code);
    // Pressed at a pump pass and let go at the next.
    KeyScript& tap(uint32_t pass, int code);
    // Pressed at ms and let go hold_ms later.
    KeyScript& tap_at(uint32_t ms, int code, uint32_t hold_ms = 100);
    KeyScript& mouse_at_pass(uint32_t pass, int dx, int dy);
    KeyScript& button_at_pass(uint32_t pass, int button, bool down);
    // Axes 0..65535 (centre 32767) and the button bits of one joystick.
    KeyScript& joy_at_pass(uint32_t pass, const uint32_t axes[6], uint32_t buttons);
    KeyScript& comment(const std::string& words);
};

// Scan codes the scripts press.
constexpr int SCRIPT_ESC = 1, SCRIPT_ENTER = 28, SCRIPT_SPACE = 57, SCRIPT_Y = 21, SCRIPT_N = 49;
constexpr int SCRIPT_F1 = 59, SCRIPT_F10 = 68, SCRIPT_F11 = 87, SCRIPT_F12 = 88;
constexpr int SCRIPT_UP = 128 + 72, SCRIPT_DOWN = 128 + 80, SCRIPT_LEFT = 128 + 75, SCRIPT_RIGHT = 128 + 77;
// The digit keys 1..9 and 0 are 2..11.
constexpr int script_digit(int n) { return n == 0 ? 11 : n + 1; }
