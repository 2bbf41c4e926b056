// Keyboard and mouse input, the input devices and the per-poll key step.
#include "main/app/input.h"
#include <cstring>
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/demo.h"
#include "main/frontend/savegame.h"
#include "platform/dinput.h"
#include "platform/win32.h"

// Gathers key events, mouse motion and joystick state and turns them once per poll into the global
// input that the game reads. Key changes land in two bit masks, and read_keyboard derives from
// them the newly pressed keys, the fixed flags, the configured bindings and the typed text.
// Recording and demo playback hook in between the raw masks and that derivation, so replayed keys
// take the same path as real ones. When an input device is absent or lost, the window's messages
// and mouse sums supply the data instead.
InputState input;
int32_t debug_key_latch;
int dinput_keyboard_acquired;
int dinput_mouse_acquired;

static DiObject* dinput;
static WinWindow* dinput_game_window;
// Starts at 1 so that the first capability read really asks the driver.
int32_t joy_caps_pending = 1;
static DiDevice* keyboard_device;
static DiDevice* mouse_device;
// Makes reset_input act once; release_input arms it again.
static bool input_reset_done;

// A batch that comes back shorter than this tells the reader that the buffer is empty.
constexpr int DINPUT_READ_EVENTS = 64;
constexpr uint32_t DINPUT_KEYBOARD_BUFFER = 128;
constexpr int32_t MOUSE_X_MAX = 599, MOUSE_Y_MAX = 359;
constexpr uint32_t KEY_WAIT_POLL_MS = 10;

// ---- key codes ----

#define X KEY_OTHER_EXTENDED
// Indexed by the scan code without its extended mark. The results start at 96, which keeps the
// grey keys apart from the keypad: plain 72 stays 72, extended 72 becomes 103 (KEY_UP).
const uint8_t KEY_EXTENDED_MAP[128] = {
    X, X,  X,  X, X, X, X,   X,   X,   X,   X, X,   X, X,   X, X,    // 0
    X, X,  X,  X, X, X, X,   X,   X,   X,   X, X,   96, 97, X, X,    // 16: keypad Enter, right Ctrl
    X, X,  X,  X, X, X, X,   X,   X,   X,   X, X,   X, X,   X, X,    // 32
    X, X,  X,  X, X, 99, X,  100, 101, X,   X, X,   X, X,   X, X,    // 48: keypad /, Print Screen, right Alt
    X, X,  X,  X, X, X, X,   102, 103, 104, X, 105, X, 106, X, 107,  // 64: Home, Up, Page Up, Left, Right, End
    108, 109, 110, 111, X, X, X, X, X, X, X, X, X, X, X, X,          // 80: Down, Page Down, Insert, Delete
    X, X,  X,  X, X, X, X,   X,   X,   X,   X, X,   X, X,   X, 112,  // 96
    X, X,  X,  X, X, X, X,   X,   X,   X,   X, X,   X, X,   X, X,    // 112
};
#undef X

// Indexed by key code, with '?' for codes that have no character: 2 gives '1', 16 gives 'Q', 30
// gives 'A'.
static const char KEY_CHARS[] =
    "??1234567890_???QWERTYUIOP????AS"
    "DFGHJKL?????ZXCVBNM?????????????";

// Letters a..z, then the digits 0..9: the order typed characters are appended.
static const uint8_t TYPED_KEYS[36] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38,
                                       50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45,
                                       21, 44, 11, 2,  3,  4,  5,  6,  7,  8,  9,  10};
// Runs parallel to TYPED_KEYS, so both must change together: entry 0 pairs code 30 with 'a'.
static const char TYPED_CHARS[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Returns the raw bit, not 1: code 37 is bit 5 of word 1 and yields 32. Codes outside the masks
// read as up, so a configured binding may hold any number.
static uint32_t mask_bit(const uint32_t* mask, int code) {
    if (code < 0 || code >= KEY_CODES) return 0;
    return mask[code >> 5] & (1u << (code & 31));
}

// Neither this nor clear_bit checks the range; key_event passes them only codes 0..127.
static void set_bit(uint32_t* mask, int code) { mask[code >> 5] |= 1u << (code & 31); }
static void clear_bit(uint32_t* mask, int code) { mask[code >> 5] &= ~(1u << (code & 31)); }

// The right-hand partner of Shift, Ctrl and Alt; 0 for any other code.
static int pair_partner(int code) {
    switch (code) {
    case KEY_SHIFT: return KEY_RSHIFT;
    case KEY_CTRL: return KEY_RCTRL;
    case KEY_ALT: return KEY_RALT;
    default: return 0;
    }
}

// The result only means zero or non-zero. Left Shift (42) contributes 0x400 and right Shift (54)
// 0x400000, and both may be set at once.
static uint32_t pair_bits(const uint32_t* mask, int code) {
    int partner = pair_partner(code);
    return mask_bit(mask, code) | (partner ? mask_bit(mask, partner) : 0);
}

// Between polls this sees the keys down at the end of the last poll plus the presses since. Asking
// for a right-hand code tests that key alone.
int is_key_held(int code) { return pair_bits(input.keys.keys_held, code) != 0; }
int is_key_new(int code) { return pair_bits(input.keys.keys_new, code) != 0; }

// A press sets both masks but a release clears only the live one. A key tapped and released
// between two polls therefore still counts as held, and as new, in the next poll.
void key_event(int down, int scan_code, int extended) {
    int code;
    if (extended)
        code = scan_code >= 0 && scan_code < KEY_CODES ? int(KEY_EXTENDED_MAP[scan_code]) : int(KEY_OTHER_EXTENDED);
    else if (scan_code < 0 || scan_code >= KEY_CODES)
        return;  // no place among the 128 codes
    else
        code = scan_code;
    if (down) {
        set_bit(input.keys.keys_held, code);
        set_bit(input.keys.keys_live, code);
    } else {
        clear_bit(input.keys.keys_live, code);
    }
}

// Leaves keys_previous and keys_new alone, so the flags already derived stay until the next poll.
void clear_keys() {
    memset(input.keys.keys_held, 0, sizeof input.keys.keys_held);
    memset(input.keys.keys_live, 0, sizeof input.keys.keys_live);
}

// Keeps keys_live, which wait_keys_released tests right afterwards. The next poll sees only
// presses made since, but it ends by copying the live keys into the held ones, so a key still down
// shows up as new in the poll after that.
void clear_input() {
    memset(input.keys.keys_new, 0, sizeof input.keys.keys_new);
    memset(input.keys.keys_held, 0, sizeof input.keys.keys_held);
    memset(input.keys.keys_previous, 0, sizeof input.keys.keys_previous);
    input.fixed = FixedKeyFlags{};
}

void reset_input() {
    if (input_reset_done) return;
    input_reset_done = true;
    input.fixed = FixedKeyFlags{};
    clear_keys();
}

void release_input() { input_reset_done = false; }

// ---- flags ----

struct FixedKey {
    // A pointer to member lets one loop fill all the named flags from the table.
    int32_t FixedKeyFlags::*flag;
    uint8_t code;
    bool is_new;
};

// A key may have two rows, one for the press and one for the hold, as the arrows and Enter do.
static const FixedKey FIXED_KEYS[] = {
    {&FixedKeyFlags::new_left, KEY_LEFT, true},         {&FixedKeyFlags::new_right, KEY_RIGHT, true},
    {&FixedKeyFlags::new_up, KEY_UP, true},             {&FixedKeyFlags::new_down, KEY_DOWN, true},
    {&FixedKeyFlags::held_left, KEY_LEFT, false},       {&FixedKeyFlags::held_right, KEY_RIGHT, false},
    {&FixedKeyFlags::held_up, KEY_UP, false},           {&FixedKeyFlags::held_down, KEY_DOWN, false},
    {&FixedKeyFlags::new_esc, KEY_ESC, true},           {&FixedKeyFlags::new_enter, KEY_ENTER, true},
    {&FixedKeyFlags::held_enter, KEY_ENTER, false},     {&FixedKeyFlags::new_d, KEY_D, true},
    {&FixedKeyFlags::new_f, KEY_F, true},               {&FixedKeyFlags::new_g, KEY_G, true},
    {&FixedKeyFlags::new_j, KEY_J, true},               {&FixedKeyFlags::new_apostrophe, KEY_APOSTROPHE, true},
    {&FixedKeyFlags::new_n, KEY_N, true},               {&FixedKeyFlags::new_p, KEY_P, true},
    {&FixedKeyFlags::held_q, KEY_Q, false},             {&FixedKeyFlags::new_s, KEY_S, true},
    {&FixedKeyFlags::new_t, KEY_T, true},               {&FixedKeyFlags::held_w, KEY_W, false},
    {&FixedKeyFlags::new_equals, KEY_EQUALS, true},     {&FixedKeyFlags::held_page_up, KEY_PAGE_UP, false},
    {&FixedKeyFlags::held_page_down, KEY_PAGE_DOWN, false}, {&FixedKeyFlags::held_home, KEY_HOME, false},
    {&FixedKeyFlags::held_end, KEY_END, false},         {&FixedKeyFlags::held_insert, KEY_INSERT, false},
    {&FixedKeyFlags::held_delete, KEY_DELETE, false},   {&FixedKeyFlags::held_tab, KEY_TAB, false},
    {&FixedKeyFlags::new_backslash, KEY_BACKSLASH, true}, {&FixedKeyFlags::held_numlock, KEY_NUMLOCK, false},
    {&FixedKeyFlags::held_keypad7, KEY_KEYPAD7, false}, {&FixedKeyFlags::held_lbracket, KEY_LBRACKET, false},
    {&FixedKeyFlags::held_rbracket, KEY_RBRACKET, false}, {&FixedKeyFlags::new_b, KEY_B, true},
};

// F1 to F10 have consecutive codes; F11 and F12 sit apart at 87 and 88.
static const uint8_t FKEY_CODES[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, KEY_F11, KEY_F12};
static const uint8_t YES_KEYS[] = {KEY_T, KEY_Y, KEY_O, KEY_S, KEY_J};

// Reduces the raw bit to 1 or 0; bit 31 of a word would otherwise come out negative.
static int32_t bit_flag(const uint32_t* mask, int code) { return mask_bit(mask, code) ? 1 : 0; }

// Needs keys_new already computed and keys_held not yet replaced by the live state, or short taps
// would vanish from the held flags.
static void set_fixed_flags() {
    const KeyMasks& k = input.keys;
    FixedKeyFlags& f = input.fixed;
    for (const FixedKey& e : FIXED_KEYS) f.*e.flag = bit_flag(e.is_new ? k.keys_new : k.keys_held, e.code);
    f.any_held = (k.keys_held[0] | k.keys_held[1] | k.keys_held[2] | k.keys_held[3]) != 0;
    f.new_yes = 0;
    for (uint8_t c : YES_KEYS) f.new_yes |= bit_flag(k.keys_new, c);
    for (int i = 0; i < 12; i++) f.new_fkey[i] = bit_flag(k.keys_new, FKEY_CODES[i]);
    // These six keep raw bits, so compare them with zero and not with 1: left Alt alone gives
    // 0x1000000, right Alt alone 0x20.
    f.shift_held = int32_t(pair_bits(k.keys_held, KEY_SHIFT));
    f.ctrl_held = int32_t(pair_bits(k.keys_held, KEY_CTRL));
    f.alt_held = int32_t(pair_bits(k.keys_held, KEY_ALT));
    f.shift_new = int32_t(pair_bits(k.keys_new, KEY_SHIFT));
    f.ctrl_new = int32_t(pair_bits(k.keys_new, KEY_CTRL));
    f.alt_new = int32_t(pair_bits(k.keys_new, KEY_ALT));
    // The Pause key sends the codes of Ctrl and Num Lock together. Testing single bits here leaves
    // the right Ctrl out.
    f.pause = mask_bit(k.keys_held, KEY_CTRL) && mask_bit(k.keys_held, KEY_NUMLOCK);
}

struct BindingKey {
    int32_t BindingFlags::*flag;
    int32_t ConfigRecord::*key;
    bool is_new;
};

static const BindingKey BINDING_KEYS[] = {
    {&BindingFlags::held_side_l, &ConfigRecord::KeySideL, false},
    {&BindingFlags::held_side_r, &ConfigRecord::KeySideR, false},
    {&BindingFlags::held_left, &ConfigRecord::KeyLeft, false},
    {&BindingFlags::held_right, &ConfigRecord::KeyRight, false},
    {&BindingFlags::held_up, &ConfigRecord::KeyUp, false},
    {&BindingFlags::held_down, &ConfigRecord::KeyDown, false},
    {&BindingFlags::held_jump, &ConfigRecord::KeyJump, false},
    {&BindingFlags::held_side, &ConfigRecord::KeySide, false},
    {&BindingFlags::held_fire, &ConfigRecord::KeyFire, false},
    {&BindingFlags::new_sniper, &ConfigRecord::KeySniper, true},
    {&BindingFlags::held_turbo, &ConfigRecord::KeyTurbo, false},
    {&BindingFlags::new_sturbo, &ConfigRecord::KeySturbo, true},
    {&BindingFlags::held_look_up, &ConfigRecord::KeyLookUp, false},
    {&BindingFlags::held_look_down, &ConfigRecord::KeyLookDown, false},
    {&BindingFlags::held_zoom_in, &ConfigRecord::KeyZoomIn, false},
    {&BindingFlags::held_zoom_out, &ConfigRecord::KeyZoomOut, false},
    {&BindingFlags::new_zoom_in, &ConfigRecord::KeyZoomIn, true},
    {&BindingFlags::new_zoom_out, &ConfigRecord::KeyZoomOut, true},
    {&BindingFlags::new_item_next, &ConfigRecord::KeyItemNext, true},
    {&BindingFlags::new_item_prev, &ConfigRecord::KeyItemPrev, true},
    {&BindingFlags::new_item_use, &ConfigRecord::KeyItemUse, true},
};

// Reads the configuration on each poll, so a changed binding works from the next poll on. Going
// through is_key_held and is_key_new lets a binding to Shift, Ctrl or Alt answer to either key of
// the pair.
static void set_binding_flags() {
    BindingFlags& b = input.bindings;
    for (const BindingKey& e : BINDING_KEYS) {
        int code = config.*e.key;
        b.*e.flag = e.is_new ? is_key_new(code) : is_key_held(code);
    }
    for (int i = 0; i < 10; i++) b.new_number[i] = is_key_new(config.KeyNumber[i]);
}

// Keys first seen in the same poll are appended in table order, not in the order pressed: B and
// then A within one poll gives "ab". A key kept down adds its character once.
static void append_typed_text() {
    TypedText& t = input.typed;
    for (int i = 0; i < 36; i++) {
        if (!mask_bit(input.keys.keys_new, TYPED_KEYS[i])) continue;
        t.ring[t.write_pos] = TYPED_CHARS[i];
        // Wraps from 31 to 0, so write_pos names the oldest character, the one the next write
        // replaces.
        t.write_pos = (t.write_pos + 1) % TYPED_RING;
        t.new_text = 1;
    }
}

// Spaces, not zeros, keep the text a full 32 characters long. The new_text mark is left as it was.
void reset_typed_text() {
    memset(input.typed.ring, ' ', sizeof input.typed.ring);
    input.typed.write_pos = 0;
}

// Unrolls the ring into a static buffer that the next successful call overwrites. With write_pos 5
// the text starts at ring[5] and ends with ring[4], the newest. Callers look backwards from the
// returned end, so the last three characters start at the pointer minus 3.
const char* read_typed_text() {
    static char text[TYPED_RING + 1];
    TypedText& t = input.typed;
    if (!t.new_text) return nullptr;
    t.new_text = 0;
    for (int i = 0; i < TYPED_RING; i++) text[i] = t.ring[(t.write_pos + i) % TYPED_RING];
    text[TYPED_RING] = 0;
    return &text[TYPED_RING];
}

// ---- the keyboard poll ----

static bool any_key(const uint32_t* mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

// The recorded keys replace the held ones; false when the poll is over.
static bool play_recorded_keys() {
    if (any_key(input.keys.keys_held)) {  // a real key ends the whole demo list
        savegame_end_demo();
        demo_stop();
        // Emptying the masks keeps the key that ended the demo from acting in the game as well;
        // the nested poll then rebuilds the flags.
        clear_keys();
        read_keyboard();
        return false;
    }
    uint32_t packet[5];
    // Word 0 of the packet is not used here; words 1 to 4 are the held mask. When no packet can be
    // read the demo is over, and demo_advance is set for the code that moves on.
    if (!savegame_read_packet(TAG_KEYS, packet)) {
        savegame_end_demo();
        clear_keys();
        game_state.demo_advance = 1;
        return false;
    }
    memcpy(input.keys.keys_held, packet + 1, sizeof input.keys.keys_held);
    return true;
}

// The order matters: collect events, record or replay the held mask, derive the new keys, set the
// flags, and only then restart the held mask. Recording the mask before the derivation lets
// playback work out the same presses again.
void read_keyboard() {
    read_dinput_keyboard();
    if (demo_recording) {
        uint32_t packet[5] = {1};
        memcpy(packet + 1, input.keys.keys_held, sizeof input.keys.keys_held);
        savegame_write_packet(TAG_KEYS, packet);
    } else if (demo_playing && !play_recorded_keys()) {
        // Either the nested poll has done the rest, or the recording ran out and the flags keep
        // the values of the poll before.
        return;
    }
    KeyMasks& k = input.keys;
    for (int w = 0; w < KEY_MASK_WORDS; w++) {
        // With 0110 previously and 0011 now, only 0001 is new; the key that stayed down is not
        // reported again.
        k.keys_new[w] = k.keys_held[w] & ~k.keys_previous[w];
        k.keys_previous[w] = k.keys_held[w];
    }
    if (mask_bit(k.keys_held, KEY_F4)) debug_key_latch = 1;
    set_fixed_flags();
    set_binding_flags();
    append_typed_text();
    // Keys still down carry over and finished taps drop out. This also discards replayed keys, so
    // the next poll's test for a real key is not set off by the recording.
    memcpy(k.keys_held, k.keys_live, sizeof k.keys_held);
}

// A device that lost its acquisition is acquired again; when that fails the
// window messages take over until a later poll succeeds.
static bool reacquire(DiDevice* d, int* acquired) {
    *acquired = di_acquire(d) == DI_OK;
    return *acquired != 0;
}

// Drains the buffered events into key_event. Without a device it does nothing, and the masks hold
// what the window messages put there.
void read_dinput_keyboard() {
    if (!keyboard_device) return;
    DiDeviceData events[DINPUT_READ_EVENTS];
    // One reacquisition per call, so a device that keeps getting lost cannot hold the loop
    // forever.
    bool retried = false;
    for (;;) {
        // Goes in as the capacity and comes back as the number of events read, so it must be set
        // anew each round.
        uint32_t n = DINPUT_READ_EVENTS;
        DiResult r = di_get_device_data(keyboard_device, events, &n);
        if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
            if (retried || !reacquire(keyboard_device, &dinput_keyboard_acquired)) return;
            retried = true;
            continue;
        }
        if (di_failed(r)) return;
        // Bit 7 of the data means pressed, and bit 7 of the code means extended: code 0xC8 becomes
        // scan code 72, extended, which maps to KEY_UP.
        for (uint32_t i = 0; i < n; i++)
            key_event((events[i].data & 0x80) != 0, int(events[i].code & 0x7F), events[i].code >= 0x80);
        // A full batch may have left more events behind, so only a short one ends the loop.
        if (n < uint32_t(DINPUT_READ_EVENTS)) return;
    }
}

// ---- mouse ----

void read_mouse(int32_t* buttons, int32_t* dx, int32_t* dy, int32_t* dz) {
    // Any failure that one reacquisition does not cure falls through to the window's own counts
    // below.
    if (mouse_device) {
        DiMouseState s;
        DiResult r = di_get_device_state(mouse_device, &s);
        if ((r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) && reacquire(mouse_device, &dinput_mouse_acquired))
            r = di_get_device_state(mouse_device, &s);
        if (!di_failed(r)) {
            *buttons = 0;
            // Packs the pressed marks into bits: the first and third buttons together give 5.
            for (int i = 0; i < 4; i++)
                if (s.buttons[i] & 0x80) *buttons |= 1 << i;
            *dx = s.x;
            *dy = s.y;
            *dz = s.z;
            return;
        }
    }
    // The key-state word also carries Shift and Ctrl; only the two buttons
    // the window reports count (left 1, right 2).
    *buttons = window_mouse.buttons & 3;
    *dx = window_mouse.sum_x;
    *dy = window_mouse.sum_y;
    *dz = 0;
    // Reading consumes the motion; without the reset the next poll would add it again.
    window_mouse.sum_x = 0;
    window_mouse.sum_y = 0;
}

// The 64-bit sum cannot overflow before it is limited: 590 + 20 gives 599, and 5 - 9 gives 0.
static int32_t clamp_add(int32_t v, int32_t d, int32_t max) {
    int64_t r = int64_t(v) + d;
    return int32_t(r < 0 ? 0 : r > max ? max : r);
}

void poll_input() {
    read_keyboard();
    if (demo_playing || demo_recording) {
        // Demos carry keys only, so mouse and joystick are silenced while recording too; otherwise
        // they could steer a run that playback cannot repeat.
        input.mouse = MouseInput{};
        memset(input.joy.joy_axes, 0, sizeof input.joy.joy_axes);
        input.joy.joy_buttons = 0;
        return;
    }
    MouseInput& m = input.mouse;
    read_mouse(&m.mouse_buttons, &m.mouse_dx, &m.mouse_dy, &m.mouse_dz);
    m.mouse_x = clamp_add(m.mouse_x, m.mouse_dx, MOUSE_X_MAX);
    m.mouse_y = clamp_add(m.mouse_y, m.mouse_dy, MOUSE_Y_MAX);
    // Unsigned addition makes a wheel sum that overflows wrap around instead of being undefined.
    m.mouse_wheel = int32_t(uint32_t(m.mouse_wheel) + uint32_t(m.mouse_dz));
    if (config.JoyOn) poll_joystick(input.joy.joy_axis_mask, input.joy.joy_axes, &input.joy.joy_buttons);
}

// Puts the cursor in the middle of its 600 by 360 range. The configuration must be loaded first,
// because the axis choice reads its map.
void init_input() {
    reset_input();
    input.mouse.mouse_x = 300;
    input.mouse.mouse_y = 180;
    memset(input.joy.joy_axes, 0, sizeof input.joy.joy_axes);
    input.joy.joy_buttons = 0;
    pick_joystick_axes();
}

// ---- key queries and waits ----

int first_new_key() {
    // The lowest code wins when several keys are new, and 0 means none.
    for (int code = 0; code < KEY_CODES; code++)
        if (mask_bit(input.keys.keys_new, code)) return code;
    return 0;
}

// Folds a right-hand key to its left partner, the code for which is_key_held and is_key_new accept
// either key.
int first_new_key_folded() {
    int code = first_new_key();
    switch (code) {
    case KEY_RSHIFT: return KEY_SHIFT;
    case KEY_RCTRL: return KEY_CTRL;
    case KEY_RALT: return KEY_ALT;
    default: return code;
    }
}

int key_to_char(int code) {
    if (code < 0 || code >= 64 || KEY_CHARS[code] == '?') return 0;
    return KEY_CHARS[code];
}

// Bit 31 of the last word is code 127, shared by all unnamed extended keys, so it does not stand
// for any single key and is left out.
static bool keys_down_but_127() {
    const uint32_t* live = input.keys.keys_live;
    return live[0] || live[1] || live[2] || (live[3] & 0x7FFFFFFFu);
}

void wait_keys_released() {
    input.fixed.new_esc = bit_flag(input.keys.keys_new, KEY_ESC);
    // A way out when some key keeps reading as down: once Esc has been seen up, pressing and
    // releasing it ends the wait and logs the live masks.
    int esc_stage = 0;  // 0 Esc may still be down, 1 it is up, 2 pressed again
    for (;;) {
        // Releases may arrive as window messages, so without pumping them the live mask might
        // never empty.
        pump_messages();
        poll_input();
        clear_input();
        // A close or terminate request must not wait for a key that may
        // never come up: the main loop ends on it.
        if (!keys_down_but_127() || game_state.quit_requested) break;
        bool esc = mask_bit(input.keys.keys_live, KEY_ESC) != 0;
        if (esc_stage == 0 && !esc) {
            esc_stage = 1;
        } else if (esc_stage == 1 && esc) {
            esc_stage = 2;
        } else if (esc_stage == 2 && !esc) {
            const uint32_t* l = input.keys.keys_live;
            log_debug_errorf("KEYBITS %8.8X %8.8X %8.8X %8.8X", l[0], l[1], l[2], l[3]);
            break;
        }
        platform_wait(KEY_WAIT_POLL_MS);
    }
    clear_input();
}

// ---- input devices ----

static DiDevice* open_device(WinWindow* window, DiDeviceKind kind, uint32_t coop, DiDataFormat format, uint32_t buffer) {
    DiDevice* d = nullptr;
    if (di_create_device(dinput, kind, &d) != DI_OK) return nullptr;
    // Format and buffer size must be set before the device is acquired, and the chain stops at the
    // first step that fails. A buffer of 0 skips that step for a device read by its current state
    // only.
    bool ok = di_set_cooperative_level(d, window, coop) == DI_OK && di_set_data_format(d, format) == DI_OK &&
              (buffer == 0 || di_set_buffer_size(d, buffer) == DI_OK) && di_acquire(d) == DI_OK;
    if (ok) return d;
    // A device set up only halfway is given back, so the caller gets either a working device or
    // null.
    di_release_device(d);
    return nullptr;
}

DiObject* dinput_object() { return dinput; }
WinWindow* dinput_window() { return dinput_game_window; }

void init_dinput(WinInstance* instance, WinWindow* window) {
    dinput_game_window = window;
    DiResult r = di_create(instance, DIRECTINPUT_VERSION_300, &dinput);
    if (r != DI_OK) {
        log_debug_errorf("Cannot initialise directinput 0x%X", r);
        dinput = nullptr;
        return;
    }
    // The mouse is taken exclusively only in full screen. In windowed mode mouse_device stays null
    // and read_mouse uses the window's counts.
    if (!windowed_mode) {
        mouse_device = open_device(window, DI_SYS_MOUSE, DISCL_EXCLUSIVE | DISCL_FOREGROUND, DI_FORMAT_MOUSE, 0);
        if (!mouse_device) log_debug_error("Cannot initialise mouse from directinput");
    }
    dinput_mouse_acquired = mouse_device != nullptr;
    // Foreground access is lost when the window loses focus, which is why the readers reacquire.
    keyboard_device = open_device(window, DI_SYS_KEYBOARD, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DI_FORMAT_KEYBOARD,
                                  DINPUT_KEYBOARD_BUFFER);
    if (!keyboard_device) log_debug_error("Cannot initialise keyboard from directinput");
    dinput_keyboard_acquired = keyboard_device != nullptr;
}

// Devices go before the object that created them. Clearing each pointer and both acquired flags
// makes a second call harmless and hands input back to the window messages.
void release_dinput() {
    release_joystick();
    DiDevice** devices[] = {&mouse_device, &keyboard_device};
    for (DiDevice** d : devices) {
        if (!*d) continue;
        di_unacquire(*d);
        di_release_device(*d);
        *d = nullptr;
    }
    dinput_mouse_acquired = 0;
    dinput_keyboard_acquired = 0;
    if (dinput) di_release(dinput);
    dinput = nullptr;
}

void pick_joystick_axes() {
    read_joystick_caps();
    int32_t buttons = 0, axes = 0;
    get_joystick_counts(&buttons, &axes);
    // The mask and joy_axes cover six axes.
    if (axes > 6) axes = 6;
    const char* map = config.JoyWAxesMap;
    input.joy.joy_axis_mask = 0;
    // Position i of the map decides axis i, and any letter there turns it on: with four axes
    // "AB?D" gives bits 0, 1 and 3, so 11. The size test ends the scan even if the map has no
    // terminator.
    for (int i = 0; i < axes && i < int(sizeof config.JoyWAxesMap) && map[i]; i++) {
        char c = map[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) input.joy.joy_axis_mask |= 1 << i;
    }
}
