/*
 * Checks keyboard and mouse devices in the DirectInput style, first fed directly by testing hooks
 * and then through the host's SDL event handler. The base fixture acquires both devices, so a test
 * injects input and reads it back, the keyboard as a queue of events and the mouse as a state
 * snapshot. The derived fixture adds a window and compares the key messages it gets with the
 * events the device buffered. Input state lives in the platform layer, so set-up and tear-down
 * have to reset it.
 */
#include "platform/dinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/host.h"
#include "platform/testing.h"
#include "platform/win32_window.h"

namespace {

struct Devices : testing::Test {
    DiObject* di = nullptr;
    DiDevice* keyboard = nullptr;
    DiDevice* mouse = nullptr;
    // Acquiring comes last for each device because it is refused until a cooperative level and a
    // data format are set. The keyboard also gets a queue of 128 events, a size the overflow test
    // counts on.
    void SetUp() override {
        testing_reset_dinput();
        ASSERT_EQ(di_create(nullptr, DIRECTINPUT_VERSION_300, &di), DI_OK);
        ASSERT_EQ(di_create_device(di, DI_SYS_KEYBOARD, &keyboard), DI_OK);
        ASSERT_EQ(di_set_cooperative_level(keyboard, nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(di_set_data_format(keyboard, DI_FORMAT_KEYBOARD), DI_OK);
        ASSERT_EQ(di_set_buffer_size(keyboard, 128), DI_OK);
        ASSERT_EQ(di_acquire(keyboard), DI_OK);
        ASSERT_EQ(di_create_device(di, DI_SYS_MOUSE, &mouse), DI_OK);
        ASSERT_EQ(di_set_cooperative_level(mouse, nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(di_set_data_format(mouse, DI_FORMAT_MOUSE), DI_OK);
        ASSERT_EQ(di_acquire(mouse), DI_OK);
    }
    void TearDown() override { testing_reset_dinput(); }
    // The count passed to the device is the room available on entry and the number of events
    // delivered on return, so the vector shrinks to what arrived. Asking for fewer than are queued
    // leaves the rest for the next call.
    std::vector<DiDeviceData> read(uint32_t max, DiResult* result = nullptr) {
        std::vector<DiDeviceData> out(max);
        uint32_t n = max;
        DiResult r = di_get_device_data(keyboard, out.data(), &n);
        if (result) *result = r;
        out.resize(n);
        return out;
    }
};

TEST_F(Devices, KeyboardBuffersEventsInOrder) {
    testing_dinput_key(true, 30, false);
    testing_dinput_key(true, 72, true);
    testing_dinput_key(false, 30, false);
    std::vector<DiDeviceData> got = read(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, 30u);
    EXPECT_EQ(got[0].data, 0x80u);
    // An extended key sets the top bit of its code, so scan code 72 reads back as 200.
    EXPECT_EQ(got[1].code, 0x80u | 72);
    got = read(64);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, 0u);
    EXPECT_TRUE(read(64).empty());
}

TEST_F(Devices, AFullBufferLosesTheNewestAndSaysSo) {
    // Two events more than the queue holds: those with i = 128 and 129 are dropped. The last one
    // kept has i = 127 and code 2 + 7 = 9, whereas dropping the oldest would have ended on code
    // 11.
    for (int i = 0; i < 130; i++) testing_dinput_key(i % 2 == 0, 2 + i % 10, false);
    DiResult r;
    std::vector<DiDeviceData> got = read(200, &r);
    EXPECT_EQ(r, DI_BUFFEROVERFLOW);
    // Overflow counts as success, so a caller testing only for failure still takes the events
    // delivered with it.
    EXPECT_FALSE(di_failed(r));
    EXPECT_EQ(got.size(), 128u);
    EXPECT_EQ(got.back().code, uint32_t(2 + 127 % 10));
    read(1, &r);
    EXPECT_EQ(r, DI_OK);
}

TEST_F(Devices, FocusLossIsReportedAfterTheBufferedEvents) {
    testing_dinput_key(false, 17, false);
    testing_dinput_mouse(5, 0, 0);
    testing_dinput_focus(false);
    testing_dinput_key(true, 18, false);  // no longer received
    DiResult r;
    std::vector<DiDeviceData> got = read(64, &r);
    EXPECT_EQ(r, DI_OK);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 17u);
    // The loss shows once the queue is empty, and in one call only. After that the device is
    // simply not acquired, and it cannot be acquired again until focus returns.
    read(64, &r);
    EXPECT_EQ(r, DIERR_INPUTLOST);
    read(64, &r);
    EXPECT_EQ(r, DIERR_NOTACQUIRED);
    EXPECT_EQ(di_acquire(keyboard), DIERR_OTHERAPPHASPRIO);
    DiMouseState m;
    EXPECT_EQ(di_get_device_state(mouse, &m), DIERR_INPUTLOST);
    EXPECT_EQ(di_get_device_state(mouse, &m), DIERR_NOTACQUIRED);
    testing_dinput_focus(true);
    EXPECT_EQ(di_acquire(keyboard), DI_OK);
    EXPECT_EQ(di_acquire(mouse), DI_OK);
    EXPECT_EQ(di_get_device_state(mouse, &m), DI_OK);
    EXPECT_EQ(m.x, 0);  // motion from before the loss is gone
}

TEST_F(Devices, MouseStateIsMotionSinceTheLastRead) {
    testing_dinput_mouse(3, -4, 0);
    testing_dinput_mouse(2, 1, -120);
    testing_dinput_mouse_button(0, true);
    testing_dinput_mouse_button(2, true);
    testing_dinput_mouse_button(7, true);  // no such button
    DiMouseState m;
    ASSERT_EQ(di_get_device_state(mouse, &m), DI_OK);
    // Motion adds up across events: 3 + 2 = 5 and -4 + 1 = -3. Reading it starts the sums again
    // from zero.
    EXPECT_EQ(m.x, 5);
    EXPECT_EQ(m.y, -3);
    EXPECT_EQ(m.z, -120);
    EXPECT_EQ(m.buttons[0], 0x80);
    EXPECT_EQ(m.buttons[1], 0);
    EXPECT_EQ(m.buttons[2], 0x80);
    ASSERT_EQ(di_get_device_state(mouse, &m), DI_OK);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.buttons[0], 0x80);  // buttons are a state, not motion
}

TEST_F(Devices, SetUpRulesAndUnacquire) {
    DiDevice* d = nullptr;
    ASSERT_EQ(di_create_device(di, DI_SYS_KEYBOARD, &d), DI_OK);
    EXPECT_EQ(di_acquire(d), DIERR_INVALIDPARAM);  // no format or level yet
    EXPECT_EQ(di_set_cooperative_level(d, nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(di_set_cooperative_level(d, nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_INVALIDPARAM);
    EXPECT_EQ(di_set_data_format(d, DI_FORMAT_MOUSE), DIERR_INVALIDPARAM);
    EXPECT_EQ(di_set_buffer_size(mouse, 16), DIERR_INVALIDPARAM);
    di_release_device(d);
    // This press is queued but never read, so the empty read after the new acquisition proves that
    // the queue was cleared.
    testing_dinput_key(true, 30, false);
    EXPECT_EQ(di_unacquire(keyboard), DI_OK);
    DiResult r;
    read(64, &r);
    EXPECT_EQ(r, DIERR_NOTACQUIRED);
    EXPECT_EQ(di_acquire(keyboard), DI_OK);
    EXPECT_TRUE(read(64).empty());  // what came before the acquisition is not kept
    EXPECT_STREQ(di_result_name(DIERR_INPUTLOST), "DIERR_INPUTLOST");
}

TEST(DevicesRefused, TheTestInterfaceRefusesEachStep) {
    testing_reset_dinput();
    DiObject* di = nullptr;
    testing_dinput_refuse(TESTING_DI_CREATE);
    EXPECT_TRUE(di_failed(di_create(nullptr, DIRECTINPUT_VERSION_300, &di)));
    EXPECT_EQ(di, nullptr);
    testing_dinput_refuse(TESTING_DI_MOUSE);
    ASSERT_EQ(di_create(nullptr, DIRECTINPUT_VERSION_300, &di), DI_OK);
    DiDevice* d = nullptr;
    EXPECT_TRUE(di_failed(di_create_device(di, DI_SYS_MOUSE, &d)));
    EXPECT_EQ(di_create_device(di, DI_SYS_KEYBOARD, &d), DI_OK);
    testing_reset_dinput();
}

// The host hands every key and mouse event to the window and to the device.
intptr_t quiet_proc(WinWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

struct HostToBothPaths : Devices {
    void SetUp() override {
        Devices::SetUp();
        testing_reset_windows();
        WinClass c{};
        c.proc = quiet_proc;
        c.class_name = "HOSTINPUT";
        ASSERT_TRUE(win_register_class(&c));
        ASSERT_NE(win_create_window(0, "HOSTINPUT", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                    nullptr),
                  nullptr);
    }
    void TearDown() override {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        host_handle_event(&e);
        testing_reset_windows();
        Devices::TearDown();
    }
    static void key(bool down, SDL_Scancode sc, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.repeat = repeat;
        host_handle_event(&e);
    }
    static std::vector<uint32_t> window_keys() {  // lparam scan code | extended << 8 | up << 9
        std::vector<uint32_t> out;
        WinMsg m;
        while (win_peek_message(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Under Win32 rules a paint message keeps coming back until painting begins, so
            // without this call the loop might not end.
            if (m.message == WM_PAINT) win_begin_paint(m.window);
            if (m.message < WM_KEYDOWN || m.message > WM_SYSKEYUP) continue;
            uint32_t bits = uint32_t(m.lparam);
            // In a Win32 key message bits 16 to 23 of lparam hold the scan code, bit 24 is the
            // extended flag and bit 31 is set on release. Releasing the left arrow thus gives 75 |
            // 0x100 | 0x200.
            out.push_back(((bits >> 16) & 0xFF) | ((bits >> 24) & 1) << 8 | (bits >> 31) << 9);
        }
        return out;
    }
    std::vector<uint32_t> device_keys() {  // code | down << 8
        std::vector<uint32_t> out;
        // The pressed flag 0x80 moves up to 0x100 to keep clear of the code, where 0x80 already
        // marks an extended key. Pressing scan code 30 gives 0x11E and releasing it gives 30.
        for (const DiDeviceData& d : read(64)) out.push_back(d.code | (d.data & 0x80) << 1);
        return out;
    }
};

TEST_F(HostToBothPaths, KeysReachTheWindowAndTheDevice) {
    key(true, SDL_SCANCODE_A);
    key(true, SDL_SCANCODE_A, true);  // a repeat: the window only
    key(true, SDL_SCANCODE_UP);
    key(false, SDL_SCANCODE_A);
    // One press of Pause yields two scan codes, 29 and 69, both down and then both up, on either
    // path and without a key-up event from SDL.
    key(true, SDL_SCANCODE_PAUSE);
    EXPECT_EQ(window_keys(), (std::vector<uint32_t>{30, 30, 72 | 0x100, 30 | 0x200, 29, 69, 29 | 0x200, 69 | 0x200}));
    EXPECT_EQ(device_keys(), (std::vector<uint32_t>{30 | 0x100, 0x80 | 72 | 0x100, 30, 29 | 0x100, 69 | 0x100, 29, 69}));
}

TEST_F(HostToBothPaths, FocusLossReleasesHeldKeysOnBothPathsThenLosesTheDevice) {
    key(true, SDL_SCANCODE_W);
    key(true, SDL_SCANCODE_LEFT);
    window_keys();
    device_keys();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    host_handle_event(&e);
    EXPECT_EQ(window_keys(), (std::vector<uint32_t>{17 | 0x200, 75 | 0x100 | 0x200}));
    // Releases carry no 0x100, so these are bare codes. They can still be read before the device
    // reports the loss.
    EXPECT_EQ(device_keys(), (std::vector<uint32_t>{17, 0x80 | 75}));
    DiResult r;
    read(64, &r);
    EXPECT_EQ(r, DIERR_INPUTLOST);
    EXPECT_EQ(di_acquire(keyboard), DIERR_OTHERAPPHASPRIO);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    host_handle_event(&e);
    EXPECT_EQ(di_acquire(keyboard), DI_OK);
}

TEST_F(HostToBothPaths, MouseMotionButtonsAndWheel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 330;
    e.motion.y = 190;
    e.motion.xrel = 10;
    e.motion.yrel = -10;
    host_handle_event(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_X1;  // the device's fourth button; no window message
    host_handle_event(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -2;
    host_handle_event(&e);
    DiMouseState m;
    ASSERT_EQ(di_get_device_state(mouse, &m), DI_OK);
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, -10);
    EXPECT_EQ(m.z, -240);
    EXPECT_EQ(m.buttons[3], 0x80);
    WinMsg msg;
    ASSERT_TRUE(win_peek_message(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, uint32_t(WM_MOUSEMOVE));
    // Apart from a possible paint message nothing may follow the move, so neither the X1 button
    // nor the wheel reaches the window.
    EXPECT_FALSE(win_peek_message(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT);
}

}  // namespace
