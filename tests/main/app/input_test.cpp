/*
 * Drives the input code through virtual devices and checks what a poll makes of them. Tests queue
 * key, mouse or joystick events, or feed the window side through key_event and window_mouse;
 * poll_input then turns them into masks, flags, bindings and positions in the global input record,
 * which the tests read. Since nothing shows before a poll, the number and order of polls is part
 * of what is tested. Config, clock and device state are global too, so the fixtures rebuild them
 * before a test and release the devices after it. Later tests cover moving between device and
 * window input, waiting for key release, and demo playback and recording.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "main/app/display.h"
#include "main/app/input.h"
#include "tests/main/app/applog.h"
#include "tests/main/app/inputsetup.h"
#include "platform/win32.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/packetfile.h"

namespace {

// Gives a test the default bindings, the clock at 50000 and both devices open. Tests that need
// other device conditions release the devices and call init_dinput again.
struct InputTest : ::testing::Test {
    void SetUp() override { start_input_for_test(); }
    void TearDown() override {
        // start_input_for_test does not touch this flag. Left at 1 by the key-wait test, it would
        // end a later wait_keys_released at once.
        game_state.quit_requested = 0;
        stop_input_for_test();
    }
    // Queues the event at the virtual keyboard device; the masks change at the next poll_input.
    // Without the focus or an acquired device the event is lost.
    static void key(bool down, int scan, bool extended = false) { testing_dinput_key(down, scan, extended); }
    // After a poll, keys_previous holds what was held during it.
    static bool held(int code) { return mask_has(input.keys.keys_previous, code); }
    // A key is new when it is held in this poll and was not held in the one before, so a long
    // press is new for one poll.
    static bool is_new(int code) { return mask_has(input.keys.keys_new, code); }
};

TEST_F(InputTest, EventsBetweenPollsBecomeHeldAndNewMasks) {
    // Each step: events before a poll, then what the poll saw of key A (30).
    enum { DOWN, UP, NOTHING };
    struct Step {
        std::vector<int> events;
        bool held, is_new;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"tap_within_one_poll", {{{DOWN, UP}, true, true}, {{}, false, false}}},
        {"hold", {{{DOWN}, true, true}, {{}, true, false}, {{}, true, false}, {{UP}, true, false}, {{}, false, false}}},
        {"release_then_press_again", {{{DOWN}, true, true}, {{UP, DOWN}, true, false}, {{UP}, true, false}, {{}, false, false}}},
        // Held in the poll before, so not new: a tap in each of two polls in a row.
        {"tap_twice", {{{DOWN, UP}, true, true}, {{DOWN, UP}, true, false}, {{}, false, false}, {{DOWN, UP}, true, true}}},
        // A key let go stays held up to the poll after its release, so a
        // press again at the next poll is no new press: a letter typed twice
        // one poll apart counts once; with a poll between, twice.
        {"down_up_down_on_three_polls", {{{DOWN}, true, true}, {{UP}, true, false}, {{DOWN}, true, false}}},
        {"down_up_then_down_a_poll_later",
         {{{DOWN}, true, true}, {{UP}, true, false}, {{}, false, false}, {{DOWN}, true, true}}},
    };
    for (const Case& c : cases) {
        // Each case needs an empty history: a key still held from the case before would make the
        // first press count as not new.
        start_input_for_test();
        for (size_t i = 0; i < c.steps.size(); i++) {
            // An empty event list queues nothing, so the poll shows what is carried over from the
            // one before.
            for (int e : c.steps[i].events) key(e == DOWN, 30);
            poll_input();
            SCOPED_TRACE(std::string(c.name) + " poll " + std::to_string(i));
            EXPECT_EQ(held(30), c.steps[i].held);
            EXPECT_EQ(is_new(30), c.steps[i].is_new);
            // Key 30 is the one key used here, so the any-key flag must agree with its held bit.
            EXPECT_EQ(input.fixed.any_held, c.steps[i].held ? 1 : 0);
        }
    }
}

// Plain scan codes keep their number, while extended ones move to codes from 96 up. An extended
// key without a code of its own becomes 127, as 91, 30 and 0 do here.
TEST_F(InputTest, ScanCodesMapToKeyCodes) {
    struct Case {
        int scan;
        bool extended;
        int code;
    } cases[] = {
        {30, false, 30},  {1, false, 1},     {69, false, 69},   {127, false, 127},
        {28, true, 96},   {29, true, 97},    {53, true, 99},    {55, true, 100},  {56, true, 101},
        {71, true, 102},  {72, true, 103},   {73, true, 104},   {75, true, 105},  {77, true, 106},
        {79, true, 107},  {80, true, 108},   {81, true, 109},   {82, true, 110},  {83, true, 111},
        {111, true, 112}, {91, true, 127},   {30, true, 127},   {0, true, 127},
    };
    for (const Case& c : cases) {
        key(true, c.scan, c.extended);
        poll_input();
        EXPECT_TRUE(held(c.code)) << c.scan << (c.extended ? " extended" : "");
        EXPECT_EQ(first_new_key(), c.code == 0 ? 0 : c.code) << c.scan;
        key(false, c.scan, c.extended);
        // Two polls are needed after the release. The first still reports the key as held; the
        // second drops it. Three cases in a row give code 127, and with a single poll between them
        // the next press would not be new and first_new_key would return 0.
        poll_input();
        poll_input();
        EXPECT_EQ(first_new_key(), 0);
    }
}

TEST_F(InputTest, WindowMessageScanCodesOutsideTheTable) {
    // Plain codes of 128 and more have no key code; extended ones are "other".
    key_event(1, 200, 0);
    // Extended codes beyond the table and below zero both end up as 127, so neither may index
    // outside the masks.
    key_event(1, 300, 1);
    key_event(1, -4, 1);
    poll_input();
    for (int w = 0; w < 3; w++) EXPECT_EQ(input.keys.keys_previous[w], 0u) << w;
    // Code 127 is word 127 >> 5 = 3, bit 127 & 31 = 31. Comparing the whole word also shows that
    // no neighbouring bit was set.
    EXPECT_EQ(input.keys.keys_previous[3], 1u << 31);
}

// Each case names its flag by a pointer to member, so one loop can check any field of the record.
// The false cases press a near miss that shares a scan code with the right key but differs in the
// extended bit.
TEST_F(InputTest, FixedKeyFlags) {
    struct Case {
        std::vector<std::pair<int, bool>> keys;  // scan code, extended
        int32_t FixedKeyFlags::*flag;
        bool set;
    } cases[] = {
        {{{1, false}}, &FixedKeyFlags::new_esc, true},
        {{{75, true}}, &FixedKeyFlags::new_left, true},
        {{{75, true}}, &FixedKeyFlags::held_left, true},
        {{{75, false}}, &FixedKeyFlags::new_left, false},  // keypad 4 is not the arrow
        {{{21, false}}, &FixedKeyFlags::new_yes, true},
        {{{36, false}}, &FixedKeyFlags::new_yes, true},
        {{{29, false}, {69, false}}, &FixedKeyFlags::pause, true},
        {{{29, true}, {69, false}}, &FixedKeyFlags::pause, false},  // right Ctrl is not the Pause half
        {{{69, false}}, &FixedKeyFlags::held_numlock, true},
        {{{54, false}}, &FixedKeyFlags::shift_held, true},
        {{{56, true}}, &FixedKeyFlags::alt_new, true},
        {{{29, true}}, &FixedKeyFlags::ctrl_held, true},
        {{{15, false}}, &FixedKeyFlags::held_tab, true},
        {{{43, false}}, &FixedKeyFlags::new_backslash, true},
    };
    for (const auto& c : cases) {
        start_input_for_test();
        // All keys of a case go down before the one poll, because Pause is recognised from 29 and
        // 69 being seen together.
        for (auto [scan, ext] : c.keys) key(true, scan, ext);
        poll_input();
        EXPECT_EQ(input.fixed.*c.flag != 0, c.set) << c.keys[0].first;
    }
    start_input_for_test();
    key(true, 87);
    poll_input();
    // The index is the F-key number less one, so F11 is entry 10.
    EXPECT_EQ(input.fixed.new_fkey[10], 1);  // F11
    EXPECT_EQ(input.fixed.new_fkey[11], 0);
    // clear_input wipes the derived flags at once, without waiting for another poll.
    clear_input();
    EXPECT_EQ(input.fixed.new_fkey[10], 0);
}

// A tap within one poll is enough to set the latch, and neither a further poll nor clear_input
// takes it away. It therefore outlives the key's own new flag, which lasts one poll.
TEST_F(InputTest, F4LatchStaysUntilTheScriptClearsIt) {
    key(true, 62);
    key(false, 62);
    poll_input();
    EXPECT_EQ(debug_key_latch, 1);
    poll_input();
    clear_input();
    reset_input();
    EXPECT_EQ(debug_key_latch, 1);
}

TEST_F(InputTest, BindingsTakeEitherKeyOfAPairAndIgnoreCodesOutsideTheMasks) {
    config.KeyFire = 29;  // Ctrl
    key(true, 29, true);  // right Ctrl
    poll_input();
    // KeyFire holds the left code 29 while the key pressed has code 97, so the binding must test
    // both codes of the pair. is_key_held(29) answers yes for the same reason.
    EXPECT_EQ(input.bindings.held_fire, 1);
    EXPECT_EQ(is_key_held(29), 1);
    EXPECT_EQ(is_key_held(97), 1);
    // With every key down, codes outside 0..127 are still never held.
    config.KeySniper = 200;
    config.KeyJump = -3;
    // 127 is the highest code the masks hold. It must still work as a binding, while 200 and -3 on
    // either side of the range must not.
    config.KeyNumber[0] = 127;
    // Holding down every plain code means a lookup that wrapped an outside code into the masks
    // would find a set bit. For example, 200 & 127 is 72, which is down.
    for (int scan = 1; scan < 128; scan++) key(true, scan, false);
    key(true, 91, true);
    poll_input();
    EXPECT_EQ(input.bindings.new_sniper, 0);
    EXPECT_EQ(input.bindings.held_jump, 0);
    EXPECT_EQ(input.bindings.new_number[0], 1);
    EXPECT_EQ(is_key_held(128), 0);
    EXPECT_EQ(is_key_new(-1), 0);
    EXPECT_EQ(is_key_held(0x7FFFFFFF), 0);
}

// first_new_key reports the code as pressed, while the folded form turns right Shift 54 into 42,
// right Ctrl 97 into 29 and right Alt 101 into 56. Other keys, such as 30, pass unchanged.
TEST_F(InputTest, RightHandModifiersFoldToTheLeft) {
    struct Case {
        int scan;
        bool extended;
        int first, folded;
    } cases[] = {{54, false, 54, 42}, {29, true, 97, 29}, {56, true, 101, 56}, {30, false, 30, 30}};
    for (const Case& c : cases) {
        start_input_for_test();
        key(true, c.scan, c.extended);
        poll_input();
        EXPECT_EQ(first_new_key(), c.first);
        EXPECT_EQ(first_new_key_folded(), c.folded);
    }
}

// The lookup needs no input state, so no fixture is used. Letters come back in upper case, and a
// code without a character, negative or far too large gives 0.
TEST(KeyToChar, KeyCharacters) {
    struct Case {
        int code;
        int ch;
    } cases[] = {{2, '1'}, {11, '0'}, {12, '_'}, {16, 'Q'}, {30, 'A'}, {38, 'L'}, {44, 'Z'},
                 {50, 'M'}, {0, 0},  {13, 0},   {63, 0},   {64, 0},   {-1, 0},  {1000, 0}};
    for (const Case& c : cases) EXPECT_EQ(key_to_char(c.code), c.ch) << c.code;
}

// Typed text is taken from the new-key mask of a poll, which does not keep the order of the
// events. Several keys in one poll therefore come out in a fixed order, in lower case.
TEST_F(InputTest, TypedLettersGoIntoTheRingInAlphabeticalOrder) {
    reset_typed_text();
    EXPECT_EQ(read_typed_text(), nullptr);
    // z, 3, a typed within one poll: letters first, then digits.
    key(true, 44), key(false, 44), key(true, 4), key(false, 4), key(true, 30), key(false, 30);
    poll_input();
    // The result points at the terminating zero, and the last 32 characters lie directly before
    // it. Reading also clears the new-text flag, so a second call returns null until something
    // more is typed.
    const char* end = read_typed_text();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, 0);
    // Three characters were typed, so the other 32 - 3 = 29 places still hold the spaces put there
    // by the reset.
    EXPECT_EQ(std::string(end - 32, 32), std::string(29, ' ') + "az3");
    EXPECT_EQ(read_typed_text(), nullptr);  // nothing new since
    // 33 more characters wrap the ring: the oldest is overwritten.
    for (int i = 0; i < 33; i++) {
        // Two keys take turns because the same key tapped in consecutive polls is new just the
        // first time. With a single key, the 33 taps would add one character.
        int scan = i % 2 ? 48 : 46;  // b, c
        key(true, scan), key(false, scan);
        poll_input();
    }
    end = read_typed_text();
    ASSERT_NE(end, nullptr);
    std::string want;
    // The character of i = 0, a c, has been overwritten. The expected text runs from i = 1, a b,
    // to i = 32, a c.
    for (int i = 1; i < 33; i++) want += i % 2 ? 'b' : 'c';
    EXPECT_EQ(std::string(end - 32, 32), want);
    // Keys that type nothing leave the flag alone.
    key(true, 57), key(false, 57);
    poll_input();
    EXPECT_EQ(read_typed_text(), nullptr);
}

// Position and wheel carry over from case to case, so the rows depend on their order. The start is
// (300, 180): the first row gives 310 and 160, and the second would give 1310 and 1160 but stops
// at 599 and 359. The wheel just adds up: 0, 120, 120 - 240 = -120.
TEST_F(InputTest, MouseMotionIsClampedToTheView) {
    struct Case {
        int32_t dx, dy, dz;
        int32_t x, y, wheel;
    } cases[] = {
        {10, -20, 0, 310, 160, 0},
        {1000, 1000, 120, 599, 359, 120},
        {-2000, -2000, -240, 0, 0, -120},
        {299, 179, 0, 299, 179, -120},
    };
    for (const Case& c : cases) {
        testing_dinput_mouse(c.dx, c.dy, c.dz);
        poll_input();
        // The motion is reported as received, even when the position stops at the edge of the
        // view.
        EXPECT_EQ(input.mouse.mouse_dx, c.dx);
        EXPECT_EQ(input.mouse.mouse_x, c.x);
        EXPECT_EQ(input.mouse.mouse_y, c.y);
        EXPECT_EQ(input.mouse.mouse_wheel, c.wheel);
    }
    poll_input();
    EXPECT_EQ(input.mouse.mouse_dx, 0);  // motion is per poll
}

TEST_F(InputTest, MouseButtonsLeftOneRightTwoOnBothPaths) {
    testing_dinput_mouse_button(0, true);
    testing_dinput_mouse_button(1, true);
    testing_dinput_mouse_button(3, true);
    poll_input();
    // Button n of the device sets bit n: 0, 1 and 3 give 1, 2 and 8.
    EXPECT_EQ(input.mouse.mouse_buttons, 1 | 2 | 8);
    // The window's key-state word: left 1, right 2; Shift (4) and Ctrl (8)
    // ride along in it and are no buttons.
    start_input_for_test();
    testing_reset_dinput();
    // The refusal has to be in place before init_dinput, and the devices already opened by the
    // fixture must be released first. The mouse then stays unacquired and polls use window_mouse.
    testing_dinput_refuse(TESTING_DI_MOUSE);
    release_dinput();
    init_dinput(nullptr, nullptr);
    EXPECT_EQ(dinput_mouse_acquired, 0);
    window_mouse = {25, -7, 2 | 4 | 8};
    poll_input();
    EXPECT_EQ(input.mouse.mouse_buttons, 2);
    // The window sums move the same position as the device would: 300 + 25 = 325 and 180 - 7 =
    // 173.
    EXPECT_EQ(input.mouse.mouse_x, 325);
    EXPECT_EQ(input.mouse.mouse_y, 173);
    EXPECT_EQ(input.mouse.mouse_dz, 0);
    // A poll uses up the sums. If they stayed, the same motion would be added again at the next
    // poll.
    EXPECT_EQ(window_mouse.sum_x, 0);
    EXPECT_EQ(window_mouse.sum_y, 0);
}

// windowed_mode is read when the devices are opened, so the fixture's full-screen devices are
// released and opened again after it is set. The keyboard still comes from the device; just the
// mouse moves to the window.
TEST_F(InputTest, WindowedModeTakesTheMouseFromTheWindow) {
    release_dinput();
    windowed_mode = 1;
    init_dinput(nullptr, nullptr);
    EXPECT_EQ(dinput_mouse_acquired, 0);
    EXPECT_EQ(dinput_keyboard_acquired, 1);
    testing_dinput_mouse(50, 50, 0);  // no device to receive it
    window_mouse = {3, 4, 1};
    poll_input();
    EXPECT_EQ(input.mouse.mouse_dx, 3);
    EXPECT_EQ(input.mouse.mouse_buttons, 1);
}

TEST_F(InputTest, JoystickAxesReadWithADeadZone) {
    config.JoyOn = 1;
    // Three axes, eight buttons and a range of 0 to 1000, so the centre is 500 and the half-range
    // 500. The default map AB selects the first two axes, hence mask 3.
    testing_joystick_attach(3, 8, 0, 1000);
    joy_caps_pending = 1;
    pick_joystick_axes();
    EXPECT_EQ(input.joy.joy_axis_mask, 3);
    struct Case {
        uint32_t x, y;
        uint32_t buttons;
        float ax, ay;
    } cases[] = {
        {575, 500, 0, 0.0f, 0.0f},     // 15% of the half-range
        {625, 375, 5, 0.25f, -0.25f},  // 25%
        {1000, 0, 0x80, 1.0f, -1.0f},
        {399, 601, 0, -0.202f, 0.202f},
    };
    // An axis is (position - 500) / 500. At 575 that is 0.15, inside the dead zone, so it reads 0;
    // at 399 it is -0.202, outside. Values past the zone are not rescaled: 625 gives exactly 0.25.
    for (const Case& c : cases) {
        // The third axis is pushed to its end, so it would read 1.0 if the mask did not keep it
        // out.
        uint32_t pos[6] = {c.x, c.y, 1000, 0, 0, 0};
        testing_joystick_position(pos, c.buttons);
        poll_input();
        EXPECT_FLOAT_EQ(input.joy.joy_axes[0], c.ax) << c.x;
        EXPECT_FLOAT_EQ(input.joy.joy_axes[1], c.ay) << c.y;
        EXPECT_EQ(input.joy.joy_axes[2], 0.0f);  // not in the mask
        EXPECT_EQ(input.joy.joy_buttons, c.buttons);
    }
    int32_t buttons = 0, axes = 0;
    get_joystick_counts(&buttons, &axes);
    EXPECT_EQ(buttons, 8);
    EXPECT_EQ(axes, 3);
    // Unplugged: nothing for that poll.
    testing_joystick_failures(false, true);
    poll_input();
    EXPECT_EQ(input.joy.joy_axes[0], 0.0f);
    EXPECT_EQ(input.joy.joy_buttons, 0u);
    float out[6];
    uint32_t b;
    // A direct call reports the failure as a nonzero result; poll_input turns that into zeros.
    EXPECT_NE(poll_joystick(3, out, &b), 0u);
}

// The mask has a bit for each axis that is both mapped and present. A0C on three axes gives 1 + 4
// = 5, and ABCDEF on two axes is cut to 3. Lower case counts like upper case, and an empty map
// selects nothing.
TEST_F(InputTest, JoystickAxisChoiceFollowsTheLetterMap) {
    struct Case {
        const char* map;
        uint32_t axes;
        int32_t mask;
    } cases[] = {
        {"AB", 2, 3}, {"AB", 6, 3}, {"A0C", 3, 5}, {"ABCDEF", 2, 3}, {"ABCDEF", 6, 63}, {"", 4, 0}, {"ab", 2, 3},
    };
    for (const Case& c : cases) {
        strcpy(config.JoyWAxesMap, c.map);
        testing_joystick_attach(c.axes, 4, 0, 65535);
        joy_caps_pending = 1;
        pick_joystick_axes();
        EXPECT_EQ(input.joy.joy_axis_mask, c.mask) << c.map << " " << c.axes;
    }
}

// The first pass has no joystick; the second has one whose capabilities cannot be read. Both must
// end with no axes and an empty mask.
TEST_F(InputTest, NoJoystickOrUnreadableCapabilities) {
    config.JoyOn = 1;
    for (bool caps_fail : {false, true}) {
        if (caps_fail) {
            testing_joystick_attach(2, 4, 0, 1000);
            testing_joystick_failures(true, false);
        } else {
            testing_joystick_none();
        }
        joy_caps_pending = 1;
        pick_joystick_axes();
        poll_input();
        // Starting from -1 shows that the call writes the zero itself.
        int32_t buttons = -1, axes = -1;
        get_joystick_counts(&buttons, &axes);
        EXPECT_EQ(axes, 0);
        EXPECT_EQ(input.joy.joy_axis_mask, 0);
        for (float a : input.joy.joy_axes) EXPECT_EQ(a, 0.0f);
    }
}

TEST_F(InputTest, DeviceBufferIsReadSixtyFourAtATime) {
    // Fifty press and release pairs go round the keys 16 to 25, five taps each. With key 31 that
    // makes 101 events, more than one read of 64 returns.
    for (int i = 0; i < 100; i++) key(i % 2 == 0, 16 + (i / 2) % 10);
    key(true, 31);
    poll_input();
    for (int scan = 16; scan < 26; scan++) EXPECT_TRUE(held(scan)) << scan;
    // Key 31 is the last event, so it is seen just when the poll goes on reading after the first
    // 64.
    EXPECT_TRUE(held(31));
    EXPECT_TRUE(mask_has(input.keys.keys_live, 31));
    // keys_live is the state after the last event, so a tapped key is gone from it, though the
    // poll still counted it as held.
    EXPECT_FALSE(mask_has(input.keys.keys_live, 16));
}

TEST_F(InputTest, FocusLossHandsTheKeysToTheWindowAndBack) {
    ASSERT_EQ(dinput_keyboard_acquired, 1);
    // What was buffered before the focus went is still read.
    key(true, 30);
    key(false, 30);
    testing_dinput_focus(false);
    key(true, 31);  // arrives at no device
    poll_input();
    EXPECT_TRUE(held(30));
    // Reading the buffered events succeeded, so this poll had no reason to notice the loss.
    EXPECT_EQ(dinput_keyboard_acquired, 1);
    // The next read reports the loss; acquiring fails without the focus.
    poll_input();
    EXPECT_EQ(dinput_keyboard_acquired, 0);
    EXPECT_FALSE(held(31));
    // Meanwhile the window procedure delivers keys.
    key_event(1, 32, 0);
    poll_input();
    EXPECT_TRUE(held(32));
    // Released through the window before the device returns; the device would not report the
    // release of a key it did not see go down.
    key_event(0, 32, 0);
    // With the focus back the device is acquired again at the next poll.
    testing_dinput_focus(true);
    poll_input();
    EXPECT_EQ(dinput_keyboard_acquired, 1);
    key(true, 33);
    poll_input();
    EXPECT_TRUE(is_new(33));
    EXPECT_FALSE(mask_has(input.keys.keys_live, 32));
}

// The mouse falls back within the very poll that finds the loss, so the window's motion of 7 is
// used at once. Getting the device back also takes one poll, and motion sent before that poll is
// lost.
TEST_F(InputTest, MouseDeviceLossFallsBackToTheWindowSums) {
    ASSERT_EQ(dinput_mouse_acquired, 1);
    testing_dinput_focus(false);
    window_mouse = {7, 0, 0};
    poll_input();
    EXPECT_EQ(dinput_mouse_acquired, 0);
    EXPECT_EQ(input.mouse.mouse_dx, 7);
    testing_dinput_focus(true);
    testing_dinput_mouse(-5, 0, 0);  // lost: the device was not acquired yet
    poll_input();
    EXPECT_EQ(dinput_mouse_acquired, 1);
    EXPECT_EQ(input.mouse.mouse_dx, 0);
    testing_dinput_mouse(-5, 0, 0);
    poll_input();
    EXPECT_EQ(input.mouse.mouse_dx, -5);
}

// Keys from the host reach the game once, through whichever path serves:
// the device while it is acquired, the window procedure while it is not.
struct BothPaths : InputTest {
    void SetUp() override {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 1), 1);
        // The devices are left closed here, so that init_dinput below can open them with the real
        // instance and window instead of null.
        start_input_for_test(false);
        init_dinput(main_instance, main_window);
    }
    void TearDown() override {
        // Input is released while the window still exists; after that the display and window are
        // taken down.
        InputTest::TearDown();
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        main_window = nullptr;
    }
    static void pass() {
        // Messages are pumped first, so that keys and motion the window procedure collects are
        // part of this poll and not the next.
        pump_messages();
        poll_input();
    }
};

// testing_key_both sends each key to the device and to the window, as a real keyboard would. Each
// of the three stages checks a press and a release: the live bit must be clear afterwards, or the
// key would stick when the serving path changes.
TEST_F(BothPaths, EachKeyCountsOnceOnEitherPath) {
    ASSERT_EQ(dinput_keyboard_acquired, 1);
    testing_key_both(true, 30, false);
    pass();
    EXPECT_TRUE(is_new(30));
    testing_key_both(false, 30, false);
    pass();
    EXPECT_FALSE(mask_has(input.keys.keys_live, 30));
    // The device lost: after the loss is seen the window messages serve.
    testing_dinput_focus(false);
    pass();
    EXPECT_EQ(dinput_keyboard_acquired, 0);
    testing_key_both(true, 31, false);  // the device drops it, the window takes it
    pass();
    EXPECT_TRUE(is_new(31));
    testing_key_both(false, 31, false);
    pass();
    EXPECT_FALSE(mask_has(input.keys.keys_live, 31));
    // The focus back, the device takes over again at the next poll.
    testing_dinput_focus(true);
    pass();
    EXPECT_EQ(dinput_keyboard_acquired, 1);
    testing_key_both(true, 32, false);
    pass();
    EXPECT_TRUE(is_new(32));
    testing_key_both(false, 32, false);
    pass();
    EXPECT_FALSE(mask_has(input.keys.keys_live, 32));
}

TEST_F(BothPaths, WindowedMouseComesFromTheParkedCursor) {
    release_dinput();
    windowed_mode = 1;
    init_dinput(main_instance, main_window);
    ASSERT_EQ(dinput_mouse_acquired, 0);
    testing_mouse(WM_MOUSEMOVE, 340, 190, 0);
    testing_mouse(WM_LBUTTONDOWN, 330, 200, MK_LBUTTON | MK_SHIFT);
    pass();
    // Each message is measured from the parked point (320, 200), not from the message before: 340
    // - 320 = 20 and 330 - 320 = 10. A button message adds motion too. Vertically, 190 - 200 = -10
    // and 200 - 200 = 0.
    EXPECT_EQ(input.mouse.mouse_dx, 20 + 10);
    EXPECT_EQ(input.mouse.mouse_dy, -10);
    EXPECT_EQ(input.mouse.mouse_buttons, 1);
    EXPECT_EQ(input.mouse.mouse_x, 330);
}

TEST(InputStart, DeviceFailuresAreLoggedAndWindowMessagesServe) {
    struct Case {
        uint32_t refuse;
        const char* log;
        int keyboard, mouse;
    } cases[] = {
        {TESTING_DI_CREATE, "Cannot initialise directinput 0x80070015\n", 0, 0},
        {TESTING_DI_KEYBOARD, "Cannot initialise keyboard from directinput\n", 0, 1},
        {TESTING_DI_MOUSE, "Cannot initialise mouse from directinput\n", 1, 0},
        {TESTING_DI_ACQUIRE,
         "Cannot initialise mouse from directinput\nCannot initialise keyboard from directinput\n", 0, 0},
        {0, "", 1, 1},
    };
    for (const Case& c : cases) {
        AppLogDir logdir("dinput");
        // Resets the virtual device without opening it. The refusal must be set after this call,
        // which would clear it, and before init_dinput.
        start_input_for_test(false);
        testing_dinput_refuse(c.refuse);
        init_dinput(nullptr, nullptr);
        // When acquiring fails for both, the mouse message comes first, so the order of the two
        // set-ups shows in the log.
        EXPECT_EQ(logdir.log(), c.log);
        EXPECT_EQ(dinput_keyboard_acquired, c.keyboard);
        EXPECT_EQ(dinput_mouse_acquired, c.mouse);
        // Keys still arrive through the window procedure.
        testing_dinput_refuse(0);
        key_event(1, 30, 0);
        poll_input();
        EXPECT_TRUE(mask_has(input.keys.keys_previous, 30));
        stop_input_for_test();
    }
}

TEST_F(InputTest, ResetHappensOnceUntilReleased) {
    key(true, 30);
    poll_input();
    reset_input();  // already done by init_input
    EXPECT_TRUE(mask_has(input.keys.keys_live, 30));
    // init_input leaves the state marked as reset, which makes further reset_input calls do
    // nothing. Releasing lifts that mark, so the next reset clears the live keys.
    release_input();
    reset_input();
    EXPECT_FALSE(mask_has(input.keys.keys_live, 30));
}

TEST_F(InputTest, WaitForKeysReleased) {
    AppLogDir logdir("keywait");
    key(true, 30);
    poll_input();
    uint32_t now = timeGetTime();
    // The release is scheduled on the virtual clock, which moves on while the wait runs, so the
    // test takes no real time.
    testing_dinput_key_at(now + 200, false, 30, false);
    wait_keys_released();
    EXPECT_GE(timeGetTime(), now + 200);
    EXPECT_EQ(logdir.log(), "");
    EXPECT_EQ(input.fixed.new_esc, 0);
    EXPECT_EQ(input.keys.keys_held[0], 0u);
    // A stuck key: once Esc is up, a press and release of Esc ends the wait.
    key(true, 30);
    key(true, 1);
    poll_input();
    now = timeGetTime();
    // The Esc already down when the wait begins does not count. Up at 100, down at 200 and up at
    // 300 make one full press, and the wait must last until its end.
    testing_dinput_key_at(now + 100, false, 1, false);
    testing_dinput_key_at(now + 200, true, 1, false);
    testing_dinput_key_at(now + 300, false, 1, false);
    wait_keys_released();
    EXPECT_GE(timeGetTime(), now + 300);
    // The line lists the four mask words of the keys still down: key 30 is bit 30 of word 0, which
    // is 40000000 in hex. Esc, bit 1, is already up.
    EXPECT_EQ(logdir.log(), "KEYBITS 40000000 00000000 00000000 00000000\n");
    // Key 127 (an unknown extended key) is not waited for.
    key(false, 30);
    key(true, 91, true);
    poll_input();
    now = timeGetTime();
    wait_keys_released();
    EXPECT_LT(timeGetTime(), now + 100);
    // A quit request (the window's close) ends the wait at once, however
    // long the key stays down.
    key(false, 91, true);
    key(true, 30);
    poll_input();
    now = timeGetTime();
    // The release lies a minute ahead, so a wait that ignored the quit request would run far past
    // the 100 ms limit below.
    testing_dinput_key_at(now + 60000, false, 30, false);
    game_state.quit_requested = 1;
    wait_keys_released();
    EXPECT_LT(timeGetTime(), now + 100);
    EXPECT_EQ(logdir.log(), "KEYBITS 40000000 00000000 00000000 00000000\n") << "no second KEYBITS line";
}

// Demo recordings through the keyboard poll.
struct DemoInputTest : InputTest {
    std::string dir = testing_temp_dir("demoinput");
    // Writes the packets as a demo file and opens it for playback; each poll then takes one
    // packet. The playing flag is set after the file is open. TearDown closes the file through
    // savegame_end_demo.
    void play(const std::vector<PacketSpec>& packets) {
        std::string path = dir + "/keys.dem";
        ASSERT_TRUE(write_file(path, write_packet_file(packets)));
        ASSERT_TRUE(savegame_open(path.c_str()));
        demo_playing = 1;
    }
};

TEST_F(DemoInputTest, PlaybackTakesTheRecordedKeysAndSilencesTheMouse) {
    play({keys_packet({30, 105}), keys_packet({30})});
    testing_dinput_mouse(40, 0, 0);
    poll_input();
    EXPECT_TRUE(held(30));
    EXPECT_TRUE(held(105));
    // Flags are worked out from the recorded keys just as from real ones: code 105 is the left
    // arrow.
    EXPECT_EQ(input.fixed.new_left, 1);
    EXPECT_EQ(input.mouse.mouse_dx, 0);
    EXPECT_EQ(input.mouse.mouse_x, 0);  // the whole mouse record is cleared
    poll_input();
    EXPECT_TRUE(held(30));
    EXPECT_FALSE(is_new(30));
    // A recorded mask is taken as it stands, so a key absent from the packet is gone at once,
    // without the extra poll a device release gets.
    EXPECT_FALSE(held(105));
    // The end of the recording: on to the next demo of the set.
    poll_input();
    EXPECT_EQ(demo_playing, 0);
    EXPECT_EQ(game_state.demo_advance, 1);
}

TEST_F(DemoInputTest, RecordingWritesTheHeldKeysEachPoll) {
    std::string path = dir + "/rec.dem";
    ASSERT_TRUE(savegame_create(path.c_str()));
    demo_recording = 1;
    key(true, 30);
    poll_input();
    key(false, 30);
    key(true, 72, true);
    poll_input();
    // Ends the recording, so that the file is complete before it is read back.
    savegame_end_demo();
    // Key 30 is in the second packet although it was released before that poll: what is recorded
    // is the held mask, which keeps a key through the poll of its release. Playback therefore sees
    // the same keys as the live game did.
    std::vector<uint8_t> want = write_packet_file({keys_packet({30}), keys_packet({30, 103})});
    EXPECT_EQ(read_text_file(path), std::string(want.begin(), want.end()));
}

}  // namespace
