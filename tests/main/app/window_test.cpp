/*
 * Runs the window layer against a simulated platform: tests post messages, refuse windows or fail
 * a display call, then read back the cursor, screen, log and game globals. Platform state and
 * globals outlive a test, so reset_platform runs before a start-up and again after tests that open
 * a window. The GameWindow fixture puts that pair around an opened window; its tests queue input,
 * call pump_messages, and look at the key bits, window_mouse or game_state. Start-up and shut-down
 * tests skip the fixture because they arrange the state before init_windows themselves.
 */
#include "main/app/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "platform/testing.h"
#include "tests/main/app/applog.h"

namespace {

// What the window procedure handed to the input module: its key state.
bool key_held(int code) { return (input.keys.keys_held[code >> 5] >> (code & 31)) & 1; }
// Codes are packed 32 to a word, so code 101 is bit 5 of word 3. This reads the live bits, which
// drop on release; key_held reads bits that stay set after the key is let go, until clear_keys.
bool key_down(int code) { return (input.keys.keys_live[code >> 5] >> (code & 31)) & 1; }

void reset_platform() {
    exit_dd();
    testing_dd_reset();
    testing_reset_windows();
    windowed_mode = 0;
    main_window = nullptr;
    window_mouse = WindowMouse{};
    game_state.quit_requested = 0;
    dinput_keyboard_acquired = 0;
    dinput_mouse_acquired = 0;
    clear_keys();
}

// A failed ASSERT in SetUp skips the test body, but TearDown still runs, so a start-up that
// stopped halfway is undone as well.
struct GameWindow : testing::Test {
    void SetUp() override {
        reset_platform();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 1);
    }
    void TearDown() override { reset_platform(); }
};

TEST(InitWindows, OpensWindowDisplayAndPaletteAndParksTheCursor) {
    reset_platform();
    ASSERT_EQ(init_windows(win_module_instance(), nullptr, "-nosound", 1), 1);
    EXPECT_TRUE(win_is_window(main_window));
    EXPECT_EQ(main_instance, win_module_instance());
    EXPECT_EQ(windowed_mode, 0);
    TestingDdState st = testing_dd_state();
    EXPECT_TRUE(st.exclusive);
    EXPECT_EQ(st.palettes, 1);
    // Both buffers start as ones, so the zeros expected below must have come from the screen and
    // the back buffer.
    std::vector<uint8_t> s(640 * 480, 1), b(640 * 480, 1);
    testing_read_screen(s.data());
    testing_read_back_buffer(b.data());
    EXPECT_EQ(s, std::vector<uint8_t>(640 * 480, 0));
    EXPECT_EQ(b, std::vector<uint8_t>(640 * 480, 0));
    int x, y;
    win_get_cursor_pos(&x, &y);
    // This is the parking point; the mouse tests measure motion from it.
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(testing_cursor_count(), -1);
    EXPECT_EQ(win_get_cursor(), nullptr);
    reset_platform();
}

TEST(InitWindows, LogsTheStepThatFailed) {
    struct Case {
        const char* name;
        void (*arrange)();
        const char* log;
    } cases[] = {
        {"class taken",
         [] {
             // Taking the class name beforehand makes the game's own registration collide, which
             // fails the first start-up step.
             WinClass c{};
             c.proc = main_window_proc;
             c.class_name = "zef";
             win_register_class(&c);
         },
         "init_application failed\n"},
        {"no window", [] { testing_refuse_windows(true); }, "init_instance failed\n"},
        {"no display", [] { testing_dd_fail(TESTING_DD_CREATE, 0, -1); },
         "DirectDrawCreate failed\ninit_dd failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_platform();
        AppLogDir log("window");
        // Has to follow reset_platform, which would undo the arranged failure.
        c.arrange();
        EXPECT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 0);
        EXPECT_EQ(log.log(), c.log);
    }
    // Outside development mode there is no log: standard error says why.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_platform();
        AppLogDir log("window");
        game_state.development_mode = 0;
        c.arrange();
        std::string err = capture_fd(2, [] { EXPECT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 0); });
        std::string step = c.log;  // its last line: the step of the start-up
        // For the display case this leaves "DirectDrawCreate failed\ninit_dd failed", and the text
        // after the inner newline is "init_dd failed". A one-line log has no newline left: rfind
        // gives npos, npos + 1 wraps to 0, and the whole line is taken.
        step.pop_back();
        EXPECT_EQ(err, step.substr(step.rfind('\n') + 1) + "\n");
        EXPECT_EQ(log.log(), "");
    }
    reset_platform();
}

// The word must stand at the very start, in either case: a blank or '-' before it, or a missing
// last letter, leaves the game full screen, as does a null command line.
TEST(InitWindows, OnlyALeadingDebugWordSelectsAWindow) {
    struct Case {
        const char* command_line;
        int windowed;
    } cases[] = {
        {"debug", 1}, {"DEBUG -x", 1}, {"DeBuGger", 1}, {"-debug", 0}, {" debug", 0}, {"debu", 0}, {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_line ? c.command_line : "(none)");
        reset_platform();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, c.command_line, 1), 1);
        EXPECT_EQ(windowed_mode, c.windowed);
        EXPECT_EQ(testing_dd_state().exclusive, !c.windowed);
        // A window needs one clipper, exclusive mode none, so the count equals the flag.
        EXPECT_EQ(testing_dd_state().clippers, c.windowed);
    }
    reset_platform();
}

TEST_F(GameWindow, PumpTakesAtMostSeventeenMessagesAPass) {
    // Keys 2, 3, ... 41 each down once: the keys handed on show how far a
    // pass got.
    for (int i = 0; i < 40; i++) testing_key(true, 2 + i, false);
    // No key is released, so the live bits only add up; the difference from the last total is what
    // one pass took.
    int per_pass[3];
    int seen = 0;
    for (int& n : per_pass) {
        pump_messages();
        int now = 0;
        for (int i = 0; i < 40; i++) now += key_down(2 + i);
        n = now - seen;
        seen = now;
    }
    EXPECT_EQ(per_pass[0], 17);
    EXPECT_EQ(per_pass[1], 17);
    EXPECT_EQ(per_pass[2], 6);
    EXPECT_EQ(testing_queue_length(), 0);
}

TEST_F(GameWindow, KeyMessagesBecomeKeyEventsUnlessTheDeviceHasTheKeyboard) {
    // The virtual key is 'a' here and 0 in the other messages: the key code comes from the scan
    // code and extended bit in lparam.
    testing_post(WM_KEYDOWN, 'a', win_key_lparam(30, false, true, false));
    testing_post(WM_SYSKEYDOWN, 0, win_key_lparam(0x38, true, true, false));
    testing_post(WM_KEYUP, 0, win_key_lparam(0x48, true, false, false));
    testing_post(WM_SYSKEYUP, 0, win_key_lparam(0x38, true, false, false));
    pump_messages();
    // A down, right Alt (extended 0x38, code 101) down and up again, the Up
    // arrow (extended 0x48, code 103) let go.
    EXPECT_TRUE(key_down(30));
    EXPECT_TRUE(key_held(101));
    EXPECT_FALSE(key_down(101));
    EXPECT_FALSE(key_held(56));
    EXPECT_FALSE(key_held(103));
    // Code 30 is still held from the first half and would spoil the check below.
    clear_keys();
    dinput_keyboard_acquired = 1;
    testing_key(true, 30, false);
    pump_messages();
    EXPECT_FALSE(key_held(30));
}

TEST_F(GameWindow, MouseMessagesSumMotionFromTheParkedCursor) {
    testing_mouse(WM_MOUSEMOVE, 330, 195, 0);
    testing_mouse(WM_LBUTTONDOWN, 322, 201, MK_LBUTTON);
    testing_mouse(WM_RBUTTONDOWN, 310, 200, MK_LBUTTON | MK_RBUTTON);
    pump_messages();
    // Each message is measured from (320, 200), not from the message before: x gives 10, 2 and
    // -10, y gives -5, 1 and 0.
    EXPECT_EQ(window_mouse.sum_x, 10 + 2 - 10);
    EXPECT_EQ(window_mouse.sum_y, -5 + 1 + 0);
    EXPECT_EQ(window_mouse.buttons, int32_t(MK_LBUTTON | MK_RBUTTON));
    int x, y;
    win_get_cursor_pos(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 200);
    dinput_mouse_acquired = 1;
    testing_mouse(WM_MOUSEMOVE, 400, 300, 0);
    pump_messages();
    // With the mouse acquired by the device the sum stays at 2, and the cursor is left at 400
    // instead of being parked again.
    EXPECT_EQ(window_mouse.sum_x, 2);
    win_get_cursor_pos(&x, &y);
    EXPECT_EQ(x, 400);
}

TEST_F(GameWindow, TheCloseButtonEndsTheGameThroughDestroy) {
    testing_close_window();
    WinMsg m;
    // Dispatched by hand because a pump pass could also take the quit message, which has to be
    // seen still posted.
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    win_dispatch_message(&m);
    EXPECT_EQ(game_state.quit_requested, 1);
    EXPECT_FALSE(win_is_window(main_window));
    EXPECT_TRUE(testing_quit_posted());
    pump_messages();  // takes the quit message; nothing else happens
    EXPECT_FALSE(testing_quit_posted());
}

TEST_F(GameWindow, SystemCommandsDoNothing) {
    for (uintptr_t command : {SC_CLOSE, SC_KEYMENU, SC_MINIMIZE}) testing_post(WM_SYSCOMMAND, command, 0);
    pump_messages();
    // The second pass would deliver anything the first one had posted.
    pump_messages();
    EXPECT_EQ(game_state.quit_requested, 0);
    EXPECT_TRUE(win_is_window(main_window));
    EXPECT_FALSE(testing_quit_posted());
}

TEST_F(GameWindow, ProcedureResults) {
    struct Case {
        uint32_t message;
        intptr_t result;
    } cases[] = {
        {WM_ACTIVATE, 0}, {WM_SETFOCUS, 0}, {WM_KILLFOCUS, 0}, {WM_ACTIVATEAPP, 0}, {WM_SYSCOMMAND, 0},
        {WM_PAINT, 1},    {WM_ERASEBKGND, 1}, {WM_SETCURSOR, 1}, {WM_CHAR, 0},     {WM_LBUTTONDBLCLK, 0},
    };
    // The point passed is the parking point, so the double click adds no motion.
    for (const Case& c : cases)
        EXPECT_EQ(main_window_proc(main_window, c.message, 0, win_point_lparam(320, 200)), c.result) << c.message;
}

TEST(WindowProcedure, SetCursorClearsTheShape) {
    reset_platform();
    ASSERT_NE(win_get_cursor(), nullptr);  // the system arrow
    EXPECT_EQ(main_window_proc(nullptr, WM_SETCURSOR, 0, 0), 1);
    EXPECT_EQ(win_get_cursor(), nullptr);
}

TEST(HideCursor, BringsTheCounterToMinusOne) {
    struct Case {
        int start, want;
    } cases[] = {{0, -1}, {2, -1}, {-1, -1}, {-3, -3}};
    for (const Case& c : cases) {
        reset_platform();
        while (testing_cursor_count() < c.start) win_show_cursor(true);
        while (testing_cursor_count() > c.start) win_show_cursor(false);
        // It only ever lowers the counter: a start of 2 comes down to -1, while -3 stays at -3.
        hide_cursor();
        EXPECT_EQ(testing_cursor_count(), c.want) << c.start;
        EXPECT_EQ(win_get_cursor(), nullptr);
    }
    reset_platform();
}

TEST(CloseWindows, ReleasesTheDisplayAndShowsTheCursor) {
    reset_platform();
    close_windows();  // safe before anything was opened
    reset_platform();
    ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 1);
    close_windows();
    TestingDdState st = testing_dd_state();
    EXPECT_EQ(st.objects + st.surfaces + st.palettes, 0);
    EXPECT_EQ(testing_cursor_count(), 0);
    reset_platform();
}

}  // namespace
