/*
 * Feeds hand-made SDL events to host_handle_event and checks the Windows-style messages that come
 * out of the queue. The fixture creates the one window that receives them; key builds keyboard
 * events, and taken empties the queue and unpacks each message for comparison. The host remembers
 * held keys and the pointer position between events, so the order of events within a test matters.
 */
#include "platform/host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing.h"

namespace {

// Does nothing with a message, as the tests read the queue directly and never depend on the
// window's answer.
intptr_t quiet_proc(WinWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

// A key message with its lparam unpacked: the scan code from bits 16 to 23, the extended flag from
// bit 24 and the release flag from bit 31. The other lparam bits are dropped, so a test that needs
// them must peek for itself.
struct Msg {
    uint32_t message;
    int scan;
    int extended;
    int up;
    uintptr_t wparam;
    bool operator==(const Msg&) const = default;
};

// Lets GoogleTest print the fields when a comparison fails, in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Msg& m) {
    return os << "{" << m.message << " " << m.scan << " " << m.extended << " " << m.up << " " << m.wparam << "}";
}

// Headless the host still turns SDL events into the window's messages.
struct HostEvents : testing::Test {
    WinWindow* w = nullptr;
    void SetUp() override {
        testing_reset_windows();
        // The class must be registered before the window is created, since the window finds its
        // procedure by the class name.
        WinClass c{};
        c.proc = quiet_proc;
        c.class_name = "HOST";
        ASSERT_TRUE(win_register_class(&c));
        w = win_create_window(0, "HOST", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { testing_reset_windows(); }

    // Hands the event straight to the host without going through SDL's own queue. With the default
    // sym the resulting wparam is expected to be 0, so scan code tests can leave it out.
    static void key(bool down, SDL_Scancode sc, SDL_Keycode sym = SDLK_UNKNOWN, uint16_t mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        host_handle_event(&e);
    }
    static std::vector<Msg> taken() {
        std::vector<Msg> out;
        WinMsg m;
        while (win_peek_message(&m, nullptr, 0, 0, PM_REMOVE)) {
            // As on Windows, a paint message keeps coming back until the window's area is
            // validated. Beginning the paint does that; otherwise this loop would not end.
            if (m.message == WM_PAINT) {
                win_begin_paint(m.window);
                continue;
            }
            uint32_t bits = uint32_t(m.lparam);
            out.push_back({m.message, int((bits >> 16) & 0xFF), int((bits >> 24) & 1), int(bits >> 31), m.wparam});
        }
        return out;
    }
};

TEST_F(HostEvents, KeysBecomeSetOneScanCodes) {
    // Keys that share a code differ in the extended flag: Return and keypad Enter are both 28, the
    // latter with the flag set.
    struct Case {
        SDL_Scancode sc;
        int code, extended;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1, 0},   {SDL_SCANCODE_1, 2, 0},      {SDL_SCANCODE_0, 11, 0},
        {SDL_SCANCODE_Q, 16, 0},       {SDL_SCANCODE_P, 25, 0},     {SDL_SCANCODE_A, 30, 0},
        {SDL_SCANCODE_L, 38, 0},       {SDL_SCANCODE_Z, 44, 0},     {SDL_SCANCODE_M, 50, 0},
        {SDL_SCANCODE_RETURN, 28, 0},  {SDL_SCANCODE_LCTRL, 29, 0}, {SDL_SCANCODE_LSHIFT, 42, 0},
        {SDL_SCANCODE_RSHIFT, 54, 0},  {SDL_SCANCODE_SPACE, 57, 0}, {SDL_SCANCODE_F1, 59, 0},
        {SDL_SCANCODE_F10, 68, 0},     {SDL_SCANCODE_F11, 87, 0},   {SDL_SCANCODE_F12, 88, 0},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69, 0}, {SDL_SCANCODE_KP_7, 71, 0}, {SDL_SCANCODE_KP_PERIOD, 83, 0},
        {SDL_SCANCODE_KP_ENTER, 28, 1}, {SDL_SCANCODE_RCTRL, 29, 1}, {SDL_SCANCODE_KP_DIVIDE, 53, 1},
        {SDL_SCANCODE_RALT, 56, 1},    {SDL_SCANCODE_HOME, 71, 1},  {SDL_SCANCODE_UP, 72, 1},
        {SDL_SCANCODE_PAGEUP, 73, 1},  {SDL_SCANCODE_LEFT, 75, 1},  {SDL_SCANCODE_RIGHT, 77, 1},
        {SDL_SCANCODE_END, 79, 1},     {SDL_SCANCODE_DOWN, 80, 1},  {SDL_SCANCODE_PAGEDOWN, 81, 1},
        {SDL_SCANCODE_INSERT, 82, 1},  {SDL_SCANCODE_DELETE, 83, 1},
    };
    for (const Case& c : cases) {
        key(true, c.sc);
        // Releasing at once leaves no key held when the next row starts.
        key(false, c.sc);
        std::vector<Msg> got = taken();
        ASSERT_EQ(got.size(), 2u) << SDL_GetScancodeName(c.sc);
        // F10 and right Alt give the system variants of the messages even though no modifier is
        // set in the event.
        bool sys = c.sc == SDL_SCANCODE_F10 || c.sc == SDL_SCANCODE_RALT;
        EXPECT_EQ(got[0], (Msg{sys ? WM_SYSKEYDOWN : WM_KEYDOWN, c.code, c.extended, 0, 0}))
            << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(got[1], (Msg{sys ? WM_SYSKEYUP : WM_KEYUP, c.code, c.extended, 1, 0}))
            << SDL_GetScancodeName(c.sc);
    }
}

TEST_F(HostEvents, AltRepeatAndCharacters) {
    key(true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT);
    key(true, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, true);
    key(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    // Peeks one message at a time because bit 30, which tells whether the key was already down, is
    // not kept in Msg.
    WinMsg m;
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    // The wparam is the virtual key, an upper-case letter, although the SDL sym is the lower-case
    // one.
    EXPECT_EQ(m.wparam, uintptr_t('A'));
    EXPECT_EQ((uint32_t(m.lparam) >> 30) & 1, 0u);
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ((uint32_t(m.lparam) >> 30) & 1, 1u);  // auto-repeat: was down before
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_SYSKEYDOWN));
    EXPECT_EQ((uint32_t(m.lparam) >> 16) & 0xFF, 62u);
}

TEST_F(HostEvents, PauseSendsCtrlAndNumLockAtOnce) {
    key(true, SDL_SCANCODE_PAUSE);
    key(false, SDL_SCANCODE_PAUSE);
    // One key gives two scan codes, 29 and then 69, and neither carries the extended flag, so two
    // events make four messages.
    EXPECT_EQ(taken(), (std::vector<Msg>{{WM_KEYDOWN, 29, 0, 0, 0},
                                         {WM_KEYDOWN, 69, 0, 0, 0},
                                         {WM_KEYUP, 29, 0, 1, 0},
                                         {WM_KEYUP, 69, 0, 1, 0}}));
}

TEST_F(HostEvents, LosingTheFocusLetsHeldKeysGo) {
    key(true, SDL_SCANCODE_W);
    key(true, SDL_SCANCODE_LEFT);
    key(true, SDL_SCANCODE_D);
    key(false, SDL_SCANCODE_D);
    // Discards the messages of the presses and of D's release, so that only what the loss of focus
    // causes is compared.
    taken();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    host_handle_event(&e);
    // D was already released and must not be released a second time.
    EXPECT_EQ(taken(), (std::vector<Msg>{{WM_KEYUP, 17, 0, 1, 0}, {WM_KEYUP, 75, 1, 1, 0}}));
}

TEST_F(HostEvents, MouseAndClose) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    host_handle_event(&e);
    // SDL_Event is a union, so it is cleared before reuse; otherwise the motion fields would be
    // read as button fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    host_handle_event(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    host_handle_event(&e);
    WinMsg m;
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_MOUSEMOVE));
    EXPECT_EQ(m.lparam, win_point_lparam(100, 50));
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_RBUTTONDOWN));
    EXPECT_EQ(m.wparam, MK_RBUTTON);
    // The button event itself has a zero position, so 100, 50 must come from the motion before it.
    EXPECT_EQ(m.lparam, win_point_lparam(100, 50));
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_CLOSE));
}

}  // namespace
