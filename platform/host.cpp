// SDL2 host: the game's window on the real display and its events.
#include "platform/host.h"
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/host_audio.h"
#include "platform/raster16.h"
#include "platform/test_script.h"
#include "platform/dinput.h"
#include "platform/win32_window.h"

// Ties one SDL window, renderer and streaming texture to one game window and carries traffic both
// ways. Pictures go out through host_show, which converts them to 32-bit pixels in the texture and
// presents it. Events come in through host_poll_events and host_handle_event, which pass them to
// the key, mouse and window handlers; these feed the buffered input device (di_ calls) and post or
// send window messages (win_ calls). host_open_window must have made the texture before a picture
// can appear, and held, button_word and focused carry input state from one event to the next.
static SDL_Window* sdl_window;
static SDL_Renderer* renderer;
static SDL_Texture* texture;
// Receiver of every message made here; set even when headless.
static WinWindow* game_window;
// Size of the texture, which host_show clips to; the desktop window may be resized without
// changing it.
static int pic_width = 640, pic_height = 480;
// What the game asked for, kept apart from focused because relative mouse mode needs both.
static bool cursor_hidden;
static bool focused;
// MK_ bits of the buttons now down, sent along with each mouse message.
static uintptr_t button_word;
// Keys sent down and not yet up, by set-1 code (+128 when extended), so that
// they can be let go when the window loses the focus.
static bool held[256];

// Reads the environment once and keeps the answer, so a later change of the variable has no
// effect. Unset, empty and exactly "0" mean a real display; any other text means headless.
bool host_headless() {
    static int headless = -1;
    if (headless < 0) {
        const char* v = getenv("ZEF_HEADLESS");
        headless = v && *v && strcmp(v, "0") != 0;
    }
    return headless;
}

// Makes the window, renderer and texture in turn, each only if the one before exists, so the
// single test of texture catches a failure at any of these steps. Headless, it reports success
// with no SDL object made, which is why the other functions check for null.
bool host_open_window(WinWindow* window, const char* title, int width, int height) {
    game_window = window;
    if (host_headless()) return true;
    if (sdl_window) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "zef: cannot open the display: %s\n", SDL_GetError());
        return false;
    }
    sdl_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE);
    if (sdl_window) renderer = SDL_CreateRenderer(sdl_window, -1, 0);
    // Falls back to software drawing when SDL's preferred renderer cannot be made.
    if (sdl_window && !renderer) renderer = SDL_CreateRenderer(sdl_window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer) {
        // SDL then scales the picture to the window with its aspect kept, and also reports mouse
        // positions in picture coordinates, which on_motion relies on.
        SDL_RenderSetLogicalSize(renderer, width, height);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    }
    if (!texture) {
        fprintf(stderr, "zef: cannot make the window: %s\n", SDL_GetError());
        // Called after the message is printed, since the clean-up calls could replace SDL's error
        // text.
        host_close_window();
        return false;
    }
    pic_width = width;
    pic_height = height;
    // This stays the clear colour for redraw too, so the bars beside a scaled picture are black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return true;
}

// Also cleans up after a half-finished open, hence the separate null checks. Held keys are
// forgotten without key-up messages, as the game window is already let go. The texture goes before
// its renderer and the renderer before its window.
void host_close_window() {
    game_window = nullptr;
    memset(held, 0, sizeof held);
    if (!sdl_window) return;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(sdl_window);
    texture = nullptr;
    renderer = nullptr;
    sdl_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void host_set_fullscreen(bool on) {
    // The desktop variant keeps the display's own video mode and lets the renderer scale the
    // picture.
    if (sdl_window) SDL_SetWindowFullscreen(sdl_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Has to run after a change of either cursor_hidden or focused. Relative mode captures the
// pointer, so it is given up without the focus even while the game still hides the cursor.
static void apply_cursor() {
    if (!sdl_window) return;
    SDL_ShowCursor(cursor_hidden ? SDL_DISABLE : SDL_ENABLE);
    SDL_SetRelativeMouseMode(cursor_hidden && focused ? SDL_TRUE : SDL_FALSE);
}

void host_set_cursor_hidden(bool hidden) {
    if (hidden == cursor_hidden) return;
    // Recorded even with no window open; the next focus gain then applies it.
    cursor_hidden = hidden;
    apply_cursor();
}

// Presents the texture's last contents again, so an exposed window can be restored without a new
// picture from the game. The clear is needed because the picture may not cover the whole window.
static void redraw() {
    if (!renderer) return;
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// Copies the part of the picture that fits the texture, then presents it. A bpp of 8 goes through
// the palette, 15 is read as 5:5:5 and any other value as 5:6:5. Without a texture, as when
// headless, it does nothing.
void host_show(const uint8_t* pixels, int width, int height, int32_t pitch, int bpp, const uint8_t* rgb) {
    if (!texture || !pixels) return;
    void* out;
    int out_pitch;
    if (SDL_LockTexture(texture, nullptr, &out, &out_pitch) != 0) return;
    uint32_t colours[256] = {};
    // Builds opaque ARGB entries: the triple 255, 128, 0 becomes 0xFFFF8000. With a null palette
    // the loop is skipped and the entries stay zero.
    for (int i = 0; rgb && i < 256; i++)
        colours[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    int w = width < pic_width ? width : pic_width, h = height < pic_height ? height : pic_height;
    for (int y = 0; y < h; y++) {
        const uint8_t* src = pixels + size_t(y) * pitch;
        // Rows are found through SDL's pitch, which may be larger than four bytes times the width.
        uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(y) * out_pitch);
        if (bpp == 8) {
            for (int x = 0; x < w; x++) dst[x] = colours[src[x]];
        } else {
            R16PixelFormat f = bpp == 15 ? R16_PIXEL_555 : R16_PIXEL_565;
            // Pixels are put together from bytes, low byte first, so neither alignment nor the
            // machine's byte order matters: 0x1F, 0xF8 gives 0xF81F.
            for (int x = 0; x < w; x++)
                dst[x] = 0xFF000000u | r16_expand(f, uint16_t(src[2 * x] | src[2 * x + 1] << 8));
        }
    }
    SDL_UnlockTexture(texture);
    redraw();
}

// ---- keyboard ----

struct KeyCode {
    // Fits in 7 bits; 0 means the key has no mapping.
    uint8_t code;
    // Tells apart keys that share a code, such as Enter and keypad Enter, both 0x1C.
    bool extended;
};

// SDL scancodes to PC set-1 make codes with the extended (E0) flag.
static KeyCode set1_code(SDL_Scancode sc) {
    // Set-1 codes run along the keyboard rows while SDL's run through the alphabet, so letters are
    // listed by row and the position is added to the row's first code: E is third, giving 0x10 + 2
    // = 0x12.
    static const SDL_Scancode letters_row1[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                                                SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I,
                                                SDL_SCANCODE_O, SDL_SCANCODE_P};
    static const SDL_Scancode letters_row2[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                                SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                                SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
    static const SDL_Scancode letters_row3[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                                SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};
    for (int i = 0; i < 10; i++)
        if (sc == letters_row1[i]) return {uint8_t(0x10 + i), false};
    for (int i = 0; i < 9; i++)
        if (sc == letters_row2[i]) return {uint8_t(0x1E + i), false};
    for (int i = 0; i < 7; i++)
        if (sc == letters_row3[i]) return {uint8_t(0x2C + i), false};
    // Both numberings put 0 after 9, so 1 gives 0x02 and 0 gives 0x0B.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return {uint8_t(0x02 + (sc - SDL_SCANCODE_1)), false};
    // Stops at F10 (0x44), since F11 and F12 do not follow on in set 1 and are in the table.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return {uint8_t(0x3B + (sc - SDL_SCANCODE_F1)), false};
    static const struct {
        SDL_Scancode sc;
        KeyCode key;
    } table[] = {
        {SDL_SCANCODE_ESCAPE, {0x01, false}},     {SDL_SCANCODE_MINUS, {0x0C, false}},
        {SDL_SCANCODE_EQUALS, {0x0D, false}},     {SDL_SCANCODE_BACKSPACE, {0x0E, false}},
        {SDL_SCANCODE_TAB, {0x0F, false}},        {SDL_SCANCODE_LEFTBRACKET, {0x1A, false}},
        {SDL_SCANCODE_RIGHTBRACKET, {0x1B, false}}, {SDL_SCANCODE_RETURN, {0x1C, false}},
        {SDL_SCANCODE_LCTRL, {0x1D, false}},      {SDL_SCANCODE_SEMICOLON, {0x27, false}},
        {SDL_SCANCODE_APOSTROPHE, {0x28, false}}, {SDL_SCANCODE_GRAVE, {0x29, false}},
        {SDL_SCANCODE_LSHIFT, {0x2A, false}},     {SDL_SCANCODE_BACKSLASH, {0x2B, false}},
        {SDL_SCANCODE_COMMA, {0x33, false}},      {SDL_SCANCODE_PERIOD, {0x34, false}},
        {SDL_SCANCODE_SLASH, {0x35, false}},      {SDL_SCANCODE_RSHIFT, {0x36, false}},
        {SDL_SCANCODE_KP_MULTIPLY, {0x37, false}}, {SDL_SCANCODE_LALT, {0x38, false}},
        {SDL_SCANCODE_SPACE, {0x39, false}},      {SDL_SCANCODE_CAPSLOCK, {0x3A, false}},
        {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, false}}, {SDL_SCANCODE_SCROLLLOCK, {0x46, false}},
        {SDL_SCANCODE_KP_7, {0x47, false}},       {SDL_SCANCODE_KP_8, {0x48, false}},
        {SDL_SCANCODE_KP_9, {0x49, false}},       {SDL_SCANCODE_KP_MINUS, {0x4A, false}},
        {SDL_SCANCODE_KP_4, {0x4B, false}},       {SDL_SCANCODE_KP_5, {0x4C, false}},
        {SDL_SCANCODE_KP_6, {0x4D, false}},       {SDL_SCANCODE_KP_PLUS, {0x4E, false}},
        {SDL_SCANCODE_KP_1, {0x4F, false}},       {SDL_SCANCODE_KP_2, {0x50, false}},
        {SDL_SCANCODE_KP_3, {0x51, false}},       {SDL_SCANCODE_KP_0, {0x52, false}},
        {SDL_SCANCODE_KP_PERIOD, {0x53, false}},  {SDL_SCANCODE_NONUSBACKSLASH, {0x56, false}},
        {SDL_SCANCODE_F11, {0x57, false}},        {SDL_SCANCODE_F12, {0x58, false}},
        {SDL_SCANCODE_KP_ENTER, {0x1C, true}},    {SDL_SCANCODE_RCTRL, {0x1D, true}},
        {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},   {SDL_SCANCODE_PRINTSCREEN, {0x37, true}},
        {SDL_SCANCODE_RALT, {0x38, true}},        {SDL_SCANCODE_HOME, {0x47, true}},
        {SDL_SCANCODE_UP, {0x48, true}},          {SDL_SCANCODE_PAGEUP, {0x49, true}},
        {SDL_SCANCODE_LEFT, {0x4B, true}},        {SDL_SCANCODE_RIGHT, {0x4D, true}},
        {SDL_SCANCODE_END, {0x4F, true}},         {SDL_SCANCODE_DOWN, {0x50, true}},
        {SDL_SCANCODE_PAGEDOWN, {0x51, true}},    {SDL_SCANCODE_INSERT, {0x52, true}},
        {SDL_SCANCODE_DELETE, {0x53, true}},      {SDL_SCANCODE_LGUI, {0x5B, true}},
        {SDL_SCANCODE_RGUI, {0x5C, true}},        {SDL_SCANCODE_APPLICATION, {0x5D, true}},
    };
    for (const auto& e : table)
        if (e.sc == sc) return e.key;
    // on_key drops a key that comes back with code 0.
    return {0, false};
}

// The character a key types (our stand-in for the virtual-key code).
static uintptr_t key_char(const SDL_Keysym& k) {
    switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_ESCAPE: return 27;
    default: break;
    }
    // Keys without a printable ASCII symbol, such as arrows and function keys, give 0.
    if (k.sym < 32 || k.sym > 126) return 0;
    int c = int(k.sym);
    // SDL's symbol ignores Shift, so letters are raised here, 'a' (97) to 'A' (65). Digits and
    // punctuation keep the unshifted character.
    if ((k.mod & (KMOD_SHIFT | KMOD_CAPS)) && c >= 'a' && c <= 'z') c -= 32;
    return uintptr_t(c);
}

// The common way out for real, scripted and forced key changes, which keeps the message, the input
// device and held in step. Key-up messages carry no character.
static void post_key(bool down, KeyCode key, bool sys, bool repeat, uintptr_t ch) {
    uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    win_post_message(game_window, msg, down ? ch : 0, win_key_lparam(key.code, key.extended, down, repeat));
    // The buffered input device sees every change of state, never a repeat.
    if (!repeat) di_host_key(uint32_t(key.code) | (key.extended ? 0x80u : 0u), down);
    // The extended flag takes bit 7, so right Ctrl (0x1D, extended) is entry 157.
    held[key.code | (key.extended ? 128 : 0)] = down;
}

static void on_key(const SDL_KeyboardEvent& e) {
    bool down = e.type == SDL_KEYDOWN;
    if (e.keysym.scancode == SDL_SCANCODE_PAUSE) {
        // The Pause key sends Ctrl and Num Lock made and broken at once.
        if (down && !e.repeat) {
            post_key(true, {0x1D, false}, false, false, 0);
            post_key(true, {0x45, false}, false, false, 0);
            post_key(false, {0x1D, false}, false, false, 0);
            post_key(false, {0x45, false}, false, false, 0);
        }
        // The real release sends nothing, because both codes were already let go on the press.
        return;
    }
    KeyCode key = set1_code(e.keysym.scancode);
    if (!key.code) return;
    // Alt itself is tested by scancode because the modifier state may no longer include it when
    // its own release arrives.
    bool alt = (e.keysym.mod & KMOD_ALT) || e.keysym.scancode == SDL_SCANCODE_LALT ||
               e.keysym.scancode == SDL_SCANCODE_RALT;
    bool sys = alt || e.keysym.scancode == SDL_SCANCODE_F10;
    post_key(down, key, sys, down && e.repeat, key_char(e.keysym));
}

void host_post_key(bool down, int scan_code, bool extended) {
    bool sys = scan_code == 0x38 || scan_code == 0x44;  // Alt (either) and F10
    // Masking leaves bit 7 to the extended flag. Scripted keys carry no character and never count
    // as repeats.
    post_key(down, {uint8_t(scan_code & 127), extended}, sys, false, 0);
}

// Undoes the indexing of post_key: entry 157 is let go as code 0x1D, extended. post_key clears
// each entry as it goes, so a second call sends nothing.
static void release_held_keys() {
    for (int i = 1; i < 256; i++)
        if (held[i]) post_key(false, {uint8_t(i & 127), i >= 128}, false, false, 0);
}

// ---- mouse ----

static void on_motion(const SDL_MouseMotionEvent& e) {
    // The device gets the raw motion, independent of where the cursor ends up.
    di_host_mouse_motion(e.xrel, e.yrel, 0);
    int x, y;
    win_get_cursor_pos(&x, &y);
    // In relative mode the pointer does not travel, so the cursor is moved on from its last
    // position by the motion; otherwise SDL's own position is taken.
    if (sdl_window && SDL_GetRelativeMouseMode()) {
        x += e.xrel;
        y += e.yrel;
    } else {
        x = e.x;
        y = e.y;
    }
    win_set_cursor_pos(x, y);
    // Read back so that the message carries the position actually kept, not the one asked for.
    win_get_cursor_pos(&x, &y);
    win_post_message(game_window, WM_MOUSEMOVE, button_word, win_point_lparam(x, y));
}

// Moves the cursor by the motion whatever the mouse mode, so scripts behave the same with and
// without a window.
void host_post_mouse_motion(int dx, int dy) {
    di_host_mouse_motion(dx, dy, 0);
    int x, y;
    win_get_cursor_pos(&x, &y);
    win_set_cursor_pos(x + dx, y + dy);
    win_get_cursor_pos(&x, &y);
    win_post_message(game_window, WM_MOUSEMOVE, button_word, win_point_lparam(x, y));
}

// The input device's buttons: left, right, middle, then the first side button.
static int device_button(uint8_t sdl_button) {
    // SDL counts middle before right, the device right before middle, so the number cannot be used
    // directly.
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

static void on_wheel(const SDL_MouseWheelEvent& e) {
    // A flipped wheel reports reversed signs, which are turned back: -2 becomes 2 notches, or 240
    // units. No window message is posted for the wheel.
    int32_t notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    di_host_mouse_motion(0, 0, notches * 120);  // a notch is 120 wheel units
}

// Serves both real and scripted buttons. The side button reaches the device only, as the switch
// returns before any message is posted.
void host_post_mouse_button(int button, bool down) {
    di_host_mouse_button(button, down);
    uintptr_t bit;
    uint32_t msg;
    switch (button) {
    case 0: bit = MK_LBUTTON; msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case 1: bit = MK_RBUTTON; msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case 2: bit = MK_MBUTTON; msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
    }
    // Updated before posting, so a press includes its own bit and a release does not.
    button_word = down ? button_word | bit : button_word & ~bit;
    int x, y;
    win_get_cursor_pos(&x, &y);
    win_post_message(game_window, msg, button_word, win_point_lparam(x, y));
}

static void on_button(const SDL_MouseButtonEvent& e) {
    host_post_mouse_button(device_button(e.button), e.type == SDL_MOUSEBUTTONDOWN);
}

// ---- window ----

static void on_window(const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Set first because apply_cursor reads it.
        focused = true;
        apply_cursor();
        win_send_message(game_window, WM_ACTIVATEAPP, 1, 0);
        win_send_message(game_window, WM_ACTIVATE, WA_ACTIVE, 0);
        win_set_focus(game_window);
        di_host_focus(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused = false;
        apply_cursor();
        // Done before di_host_focus(false), so the device gets the key releases while it still
        // counts as focused. Releases made in another window would not arrive here.
        release_held_keys();
        // The buttons are forgotten without button-up messages; only the device is told.
        button_word = 0;
        for (int b = 0; b < 4; b++) di_host_mouse_button(b, false);
        di_host_focus(false);
        win_send_message(game_window, WM_ACTIVATE, WA_INACTIVE, 0);
        win_send_message(game_window, WM_ACTIVATEAPP, 0, 0);
        win_set_focus(nullptr);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // The old picture is put back at once, then the game's window is marked for repainting.
        redraw();
        win_invalidate(game_window);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Only a request: the SDL window stays until host_close_window is called.
        win_post_message(game_window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// Takes events from any source, so one can be passed in without going through SDL's queue. Types
// not listed are ignored.
void host_handle_event(const SDL_Event* e) {
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: on_key(e->key); break;
    case SDL_MOUSEMOTION: on_motion(e->motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: on_button(e->button); break;
    case SDL_MOUSEWHEEL: on_wheel(e->wheel); break;
    case SDL_WINDOWEVENT: on_window(e->window); break;
    case SDL_QUIT: win_post_message(game_window, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

void host_poll_events() {
    // Sound and scripts are served before the window check, so they get their turn without a
    // window too.
    host_audio_pump();
    test_script_poll();
    if (!sdl_window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) host_handle_event(&e);
}
