/*
 * Checks the message side of the Win32-style window layer: class names, creation, queue order,
 * filtering, key translation, closing and the cursor. Input enters through the testing hooks and
 * leaves through win_peek_message; dispatching hands it to recording_proc, which logs it in the
 * shared `seen`. Queue order and delivery are thus observed separately: drain returns what the
 * queue gave out, while `seen` also holds messages sent straight to the procedure. Window state is
 * global, so each test starts from a reset.
 */
#include "platform/win32_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing.h"

namespace {

struct Seen {
    uint32_t message;
    uintptr_t wparam;
};
std::vector<Seen> seen;
bool paint_validates = true;

// Logging comes before handling, so messages sent from inside win_def_window_proc land after the
// one that caused them. With paint_validates off, WM_PAINT is logged but the window stays invalid.
intptr_t recording_proc(WinWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    seen.push_back({message, wparam});
    if (message == WM_PAINT && paint_validates) win_begin_paint(w);
    if (message == WM_CLOSE) return win_def_window_proc(w, message, wparam, lparam);
    return 0;
}

// A fresh window system with one visible 640x480 window of the recording
// class; every message it was sent so far is in `seen`.
WinWindow* open_recorded_window() {
    testing_reset_windows();
    seen.clear();
    paint_validates = true;
    WinClass c{};
    c.proc = recording_proc;
    c.class_name = "TEST";
    if (!win_register_class(&c)) return nullptr;
    return win_create_window(0, "test", "t", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                             win_module_instance());
}

struct Window : testing::Test {
    WinWindow* w = nullptr;
    void SetUp() override {
        w = open_recorded_window();
        ASSERT_NE(w, nullptr);
        // Creation leaves a paint pending. Delivering it here and then clearing the log gives the
        // tests an empty record and no stray WM_PAINT at the end of a drain.
        win_update_window(w);
        seen.clear();
    }
    void TearDown() override { testing_reset_windows(); }

    // Every message the queue hands out now, dispatched.
    std::vector<uint32_t> drain() {
        std::vector<uint32_t> order;
        WinMsg m;
        // The loop ends at the first empty poll, so an invalid window needs paint_validates on;
        // otherwise WM_PAINT would keep coming back. Translation runs before dispatch, so the
        // character message is queued before its key reaches the procedure.
        while (win_peek_message(&m, nullptr, 0, 0, PM_REMOVE)) {
            order.push_back(m.message);
            win_translate_message(&m);
            win_dispatch_message(&m);
        }
        return order;
    }
};

TEST(WindowClass, NamesAreUniqueWithoutCase) {
    testing_reset_windows();
    WinClass c{};
    c.proc = recording_proc;
    c.class_name = "ZEF";
    EXPECT_TRUE(win_register_class(&c));
    c.class_name = "zef";
    EXPECT_FALSE(win_register_class(&c));
    // The reset left no class called "other", so creation must give null.
    EXPECT_EQ(win_create_window(0, "other", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr), nullptr);
    testing_reset_windows();
}

TEST(WindowCreate, SendsCreationActivationAndOnePaint) {
    WinWindow* w = open_recorded_window();
    ASSERT_TRUE(win_is_window(w));
    win_update_window(w);
    win_update_window(w);  // painted already: nothing more
    std::vector<uint32_t> got;
    for (const Seen& s : seen) got.push_back(s.message);
    EXPECT_EQ(got, (std::vector<uint32_t>{WM_CREATE, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS, WM_PAINT}));
    testing_reset_windows();
}

// The invalidation and the quit are requested first but come out last: both wait until the posted
// input is used up, and the paint waits for the quit as well.
TEST_F(Window, PostedMessagesComeFirstThenQuitThenPaint) {
    paint_validates = true;
    win_invalidate(w);
    win_post_quit_message(3);
    testing_key(true, 30, false);
    testing_mouse(WM_MOUSEMOVE, 5, 6, MK_LBUTTON);
    testing_key(false, 30, false);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{WM_KEYDOWN, WM_MOUSEMOVE, WM_KEYUP, WM_QUIT, WM_PAINT}));
}

TEST_F(Window, UnvalidatedPaintComesBackEveryPoll) {
    paint_validates = false;
    win_invalidate(w);
    WinMsg m;
    // Nothing is dispatched here, so the window procedure gets no chance to validate. PM_REMOVE
    // alone does not clear a paint; the direct win_begin_paint after the loop does, and the next
    // poll is empty.
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, uint32_t(WM_PAINT));
    }
    win_begin_paint(w);
    EXPECT_FALSE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Window, FilterAndNoRemoveLeaveOtherMessagesQueued) {
    testing_post(WM_KEYDOWN, 0, 0);
    testing_post(WM_MOUSEMOVE, 0, 0);
    WinMsg m;
    // Equal lower and upper bounds select one message type. The move is found behind the key, and
    // the length stays 2 because PM_NOREMOVE only looks; the same call with PM_REMOVE then takes
    // it out of the middle.
    ASSERT_TRUE(win_peek_message(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_MOUSEMOVE));
    EXPECT_EQ(testing_queue_length(), 2);
    ASSERT_TRUE(win_peek_message(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(testing_queue_length(), 1);
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_KEYDOWN));
}

TEST_F(Window, KeyMessagesCarryTheScanCodeAndExtendedBit) {
    testing_key(true, 0x48, true);
    testing_key(false, 0x1D, false);
    WinMsg m;
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    // Narrowing to 32 unsigned bits makes the shift by 31 yield 0 or 1 without sign extension.
    // Bits 16 to 23 hold the scan code, bit 24 the extended flag, and bit 31 is set on release.
    uint32_t down = uint32_t(m.lparam);
    EXPECT_EQ((down >> 16) & 0xFF, 0x48u);
    EXPECT_EQ((down >> 24) & 1, 1u);
    EXPECT_EQ(down >> 31, 0u);
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    uint32_t up = uint32_t(m.lparam);
    EXPECT_EQ((up >> 16) & 0xFF, 0x1Du);
    EXPECT_EQ((up >> 24) & 1, 0u);
    EXPECT_EQ(up >> 30, 3u);  // previous state and transition
}

// The key-up is already queued when the key-down is translated, so WM_CHAR has to go in front of
// it rather than at the tail. In `seen`, entry 0 is the key-down and entry 1 the character.
TEST_F(Window, TranslatedCharacterComesRightAfterItsKey) {
    testing_post(WM_KEYDOWN, 'a', win_key_lparam(30, false, true, false));
    testing_post(WM_KEYUP, 0, win_key_lparam(30, false, false, false));
    testing_post(WM_SYSKEYDOWN, 'x', win_key_lparam(45, false, true, false));
    EXPECT_EQ(drain(), (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSCHAR}));
    EXPECT_EQ(seen[1].wparam, uintptr_t('a'));
}

// Dispatching WM_CLOSE destroys the window through the default procedure, and the key queued
// behind it goes too, so the drain sees one message. WM_KILLFOCUS and WM_DESTROY are sent directly
// and show up only in `seen`.
TEST_F(Window, CloseDestroysTheWindowAndDropsItsMessages) {
    testing_close_window();
    testing_key(true, 1, false);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{WM_CLOSE}));
    EXPECT_FALSE(win_is_window(w));
    std::vector<uint32_t> got;
    for (const Seen& s : seen) got.push_back(s.message);
    EXPECT_EQ(got, (std::vector<uint32_t>{WM_CLOSE, WM_KILLFOCUS, WM_DESTROY}));
    EXPECT_EQ(testing_queue_length(), 0);
    EXPECT_FALSE(win_post_message(w, WM_USER, 0, 0));
}

TEST_F(Window, SystemCloseCommandOfTheDefaultProcedurePostsClose) {
    win_def_window_proc(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    WinMsg m;
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_CLOSE));
    // The close was posted and not dispatched, so the window is still alive.
    EXPECT_TRUE(win_is_window(w));
}

TEST_F(Window, CloseAfterPassesPostsTheCloseOnce) {
    testing_close_after(3);
    WinMsg m;
    for (int pass = 1; pass <= 2; pass++) EXPECT_FALSE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE)) << pass;
    EXPECT_FALSE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));  // the third empty pass posts it
    ASSERT_TRUE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, uint32_t(WM_CLOSE));
    // The close is still undispatched and the window still exists, yet further empty passes must
    // not post a second one.
    for (int pass = 0; pass < 5; pass++) EXPECT_FALSE(win_peek_message(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(Cursor, CounterAndParkedPosition) {
    testing_reset_windows();
    EXPECT_EQ(win_show_cursor(false), -1);
    EXPECT_EQ(win_show_cursor(false), -2);
    EXPECT_EQ(win_show_cursor(true), -1);
    EXPECT_NE(win_get_cursor(), nullptr);  // the system arrow
    // Setting returns the previous cursor, here the arrow, so the result is non-null although null
    // is being set.
    EXPECT_NE(win_set_cursor(nullptr), nullptr);
    EXPECT_EQ(win_get_cursor(), nullptr);
    // Positions are clamped to a 640x480 screen: -5 becomes 0, and 700, 500 becomes 639, 479.
    struct Case {
        int x, y, want_x, want_y;
    } cases[] = {{320, 200, 320, 200}, {-5, 10, 0, 10}, {700, 500, 639, 479}};
    for (const Case& c : cases) {
        win_set_cursor_pos(c.x, c.y);
        int x, y;
        win_get_cursor_pos(&x, &y);
        EXPECT_EQ(x, c.want_x);
        EXPECT_EQ(y, c.want_y);
    }
    testing_reset_windows();
}

}  // namespace
