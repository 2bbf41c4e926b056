// Polled input: keyboard, mouse and joystick.
//
// Keys arrive as window messages (the window procedure calls key_event) or,
// while the input device is acquired, as buffered device events; both feed
// one state of 128 key codes. poll_input, once per main-loop pass, turns it
// into masks of held and newly pressed keys, the fixed-key flags, the flags of
// the configured bindings and the ring of typed letters and digits.
//
// Key codes 0..127: a plain key's code is its set-1 scan code; an extended
// key goes through KEY_EXTENDED_MAP (every extended key it does not name is
// 127).
#pragma once
#include <cstdint>

struct WinInstance;
struct WinWindow;

constexpr int KEY_CODES = 128;
constexpr int KEY_MASK_WORDS = 4;
constexpr int TYPED_RING = 32;

// Key codes the game names.
enum KeyCode : int {
    KEY_ESC = 1,
    KEY_EQUALS = 13,
    KEY_TAB = 15,
    KEY_Q = 16,
    KEY_W = 17,
    KEY_T = 20,
    KEY_Y = 21,
    KEY_O = 24,
    KEY_P = 25,
    KEY_LBRACKET = 26,
    KEY_RBRACKET = 27,
    KEY_ENTER = 28,
    KEY_CTRL = 29,
    KEY_S = 31,
    KEY_D = 32,
    KEY_F = 33,
    KEY_G = 34,
    KEY_J = 36,
    KEY_APOSTROPHE = 40,
    KEY_SHIFT = 42,
    KEY_BACKSLASH = 43,
    KEY_B = 48,
    KEY_N = 49,
    KEY_RSHIFT = 54,
    KEY_ALT = 56,
    KEY_F1 = 59,
    KEY_F4 = 62,
    KEY_F10 = 68,
    KEY_NUMLOCK = 69,  // also the second half of the Pause key
    KEY_KEYPAD7 = 71,
    KEY_F11 = 87,
    KEY_F12 = 88,
    KEY_RCTRL = 97,
    KEY_RALT = 101,
    KEY_HOME = 102,
    KEY_UP = 103,
    KEY_PAGE_UP = 104,
    KEY_LEFT = 105,
    KEY_RIGHT = 106,
    KEY_END = 107,
    KEY_DOWN = 108,
    KEY_PAGE_DOWN = 109,
    KEY_INSERT = 110,
    KEY_DELETE = 111,
    KEY_OTHER_EXTENDED = 127,
};

extern const uint8_t KEY_EXTENDED_MAP[128];

struct KeyMasks {
    uint32_t keys_held[KEY_MASK_WORDS];      // the live state at the last poll's end plus every key pressed since
    uint32_t keys_live[KEY_MASK_WORDS];      // down now
    uint32_t keys_previous[KEY_MASK_WORDS];  // keys_held of the previous poll
    uint32_t keys_new[KEY_MASK_WORDS];       // held and not previous: pressed since the last poll
};

// Fixed keys: each 1 or 0, but the six pair values, which are non-zero when
// either key of the pair qualifies.
struct FixedKeyFlags {
    int32_t new_left, new_right, new_up, new_down;
    int32_t held_left, held_right, held_up, held_down;
    int32_t new_esc, new_enter, held_enter, any_held;
    int32_t new_d, new_f, new_g, new_j, new_apostrophe, new_n, new_p, held_q, new_s, new_t, held_w;
    int32_t new_yes;  // any of T, Y, O, S, J
    int32_t new_equals;
    int32_t held_page_up, held_page_down, held_home, held_end, held_insert, held_delete, held_tab;
    int32_t new_backslash;
    int32_t new_fkey[12];  // F1..F12
    int32_t held_numlock, held_keypad7, held_lbracket, held_rbracket, new_b;
    int32_t shift_held, ctrl_held, alt_held;
    int32_t shift_new, ctrl_new, alt_new;
    int32_t pause;  // codes 29 and 69 both held
};

// The configured bindings, rebuilt every poll.
struct BindingFlags {
    int32_t held_side_l, held_side_r;
    int32_t held_left, held_right, held_up, held_down;
    int32_t held_jump, held_side, held_fire;
    int32_t new_sniper;
    int32_t held_turbo, new_sturbo;
    int32_t held_look_up, held_look_down;
    int32_t held_zoom_in, held_zoom_out, new_zoom_in, new_zoom_out;
    int32_t new_number[10];  // the number-key bindings, by default 1..9 and 0
    int32_t new_item_next, new_item_prev, new_item_use;
};
static_assert(sizeof(BindingFlags) == 31 * 4);

struct MouseInput {
    int32_t mouse_x, mouse_y;  // cursor 0..599 x 0..359
    int32_t mouse_wheel;       // sum of wheel motion
    int32_t mouse_buttons;     // bit 0 left, bit 1 right, bits 2, 3 the third and fourth button
    int32_t mouse_dx, mouse_dy, mouse_dz;  // motion of this poll
};

struct JoystickInput {
    int32_t joy_axis_mask;  // bit 0..5: axis X, Y, Z, R, U, V is polled
    uint32_t joy_buttons;
    float joy_axes[6];      // -1..1, X, Y, Z, R, U, V
};
static_assert(sizeof(JoystickInput) == 32);

struct TypedText {
    char ring[TYPED_RING];
    int32_t write_pos;
    int32_t new_text;
};

struct InputState {
    KeyMasks keys;
    FixedKeyFlags fixed;
    BindingFlags bindings;
    MouseInput mouse;
    JoystickInput joy;
    TypedText typed;
};
extern InputState input;

// Set whenever the keyboard poll sees F4 down; cleared only at start-up and
// by the script command that tests it.
extern int32_t debug_key_latch;

// Non-zero while the input device delivers keys (or mouse motion) itself; the
// window procedure then ignores the matching window messages.
extern int dinput_keyboard_acquired;
extern int dinput_mouse_acquired;

void init_input();
void reset_input();
void release_input();
void poll_input();
void read_keyboard();
// One key change from a window message or an input-device event.
void key_event(int down, int scan_code, int extended);
void read_dinput_keyboard();
void clear_keys();
void clear_input();
void wait_keys_released();
int first_new_key();
int first_new_key_folded();
// Upper-case letter or digit of a code 0..63; 0 for the rest.
int key_to_char(int code);
// Codes 29, 42 and 56 mean either key of their pair; codes outside 0..127 are
// never held.
int is_key_held(int code);
int is_key_new(int code);
void reset_typed_text();
// The 32 typed characters oldest first, as the address of the terminator
// after the newest; null when nothing new was typed since the last call.
const char* read_typed_text();
void read_mouse(int32_t* buttons, int32_t* dx, int32_t* dy, int32_t* dz);

struct DiObject;
void init_dinput(WinInstance* instance, WinWindow* window);
void release_dinput();
// The input-device object and the window init_dinput was given (null
// before, or when the object could not be made).
DiObject* dinput_object();
WinWindow* dinput_window();

// The joystick (game_d3d has its own forms of these and of release_joystick,
// which release_dinput calls first).
extern int32_t joy_caps_pending;  // set it to read the capabilities again
void pick_joystick_axes();
void release_joystick();
void read_joystick_caps();
uint32_t poll_joystick(int32_t axis_mask, float* axes, uint32_t* buttons);
void get_joystick_counts(int32_t* buttons, int32_t* axes);
