// The key script of whole-program runs: lines delivered once due (by the
// clock or by pump passes), in file order, as the host would deliver them.
#include "platform/test_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/joystick.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"

namespace {

// Answers 0 to every message and does nothing else; the tests look at the queue, not at what a
// window does.
intptr_t quiet_proc(WinWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

// One keyboard message with its lparam taken apart. The defaulted comparison lets whole vectors of
// these be checked with EXPECT_EQ.
struct Taken {
    uint32_t message;
    int scan, extended, up;
    bool operator==(const Taken&) const = default;
};

// Gives each test a fresh visible window and a virtual clock at 1000, and afterwards removes the
// script, the windows and any joystick override, all of which are global to the process.
struct ScriptTest : testing::Test {
    std::string dir = testing_temp_dir("script");
    void SetUp() override {
        testing_reset_windows();
        WinClass c{};
        c.proc = quiet_proc;
        c.class_name = "SCRIPT";
        ASSERT_TRUE(win_register_class(&c));
        ASSERT_NE(win_create_window(0, "SCRIPT", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr),
                  nullptr);
        testing_set_clock(1000);
    }
    void TearDown() override {
        unsetenv("ZEF_TEST_SCRIPT");
        test_script_reset();
        testing_reset_windows();
        testing_joystick_use_host();
    }
    // The reset comes last, when the file and the variable that names it are both in place, so
    // that the next pump starts on the new script.
    void use(const std::string& text) {
        ASSERT_TRUE(write_text_file(dir + "/keys.txt", text));
        setenv("ZEF_TEST_SCRIPT", (dir + "/keys.txt").c_str(), 1);
        test_script_reset();
    }
    // One pass of the pump: every message up to the empty queue.
    static std::vector<Taken> pump() {
        std::vector<Taken> out;
        WinMsg m;
        while (win_peek_message(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A window goes on reporting WM_PAINT until it is painted, so without this call the
            // loop would never see an empty queue.
            if (m.message == WM_PAINT) win_begin_paint(m.window);
            if (m.message != WM_KEYDOWN && m.message != WM_KEYUP && m.message != WM_SYSKEYDOWN &&
                m.message != WM_SYSKEYUP)
                continue;
            uint32_t bits = uint32_t(m.lparam);
            // Bits 16 to 23 are the scan code, bit 24 marks an extended key and bit 31 a release.
            // For example, 0xC01C0001 gives scan 28, extended 0, up 1.
            out.push_back({m.message, int((bits >> 16) & 0xFF), int((bits >> 24) & 1), int(bits >> 31)});
        }
        return out;
    }
};

TEST_F(ScriptTest, KeysArriveWhenTheirTimeOrPassHasCome) {
    use(KeyScript().key_at(100, true, 28).key_at(100, false, 28).key_at_pass(3, true, SCRIPT_UP).text);
    EXPECT_TRUE(pump().empty()) << "nothing due at the start";
    // Script times count from the start of the script: with the clock at 1000, a line for 100 is
    // due at 1100, so 1099 is still too early.
    testing_advance_clock(99);
    EXPECT_TRUE(pump().empty());
    testing_advance_clock(1);
    std::vector<Taken> enter = {{WM_KEYDOWN, 28, 0, 0}, {WM_KEYUP, 28, 0, 1}};
    EXPECT_EQ(pump(), enter);
    // Three pump passes have gone by now: the arrow is due.
    std::vector<Taken> up = {{WM_KEYDOWN, 72, 1, 0}};
    // SCRIPT_UP arrives as scan code 72 with the extended bit set.
    EXPECT_EQ(pump(), up);
}

TEST_F(ScriptTest, LinesKeepTheirOrderAndABadLineIsSkipped) {
    // Only the two lines for key 30 are valid. The others are a comment, a blank, an unknown word,
    // a time that is no number, and a scan code of 300, which does not fit in the 8 bits of a
    // message.
    use("# a comment\n@0 down 30\n\n@0 sideways 3\n@0 up 30  # trailing words\n@x down 2\n@0 down 300\n");
    std::vector<Taken> want = {{WM_KEYDOWN, 30, 0, 0}, {WM_KEYUP, 30, 0, 1}};
    EXPECT_EQ(pump(), want);
    EXPECT_TRUE(pump().empty());
}

TEST_F(ScriptTest, TheMouseMovesTheCursorAndItsButtonsAreSeen) {
    // Mouse lines move the cursor relative to where it is, so a known start is needed: 100 + 15 =
    // 115 and 100 - 20 = 80.
    win_set_cursor_pos(100, 100);
    use(KeyScript().mouse_at_pass(0, 15, -20).button_at_pass(0, 0, true).text);
    std::vector<uint32_t> messages;
    WinMsg m;
    // pump() drops everything but keyboard messages, so this test runs its own loop.
    while (win_peek_message(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_PAINT) win_begin_paint(m.window);
        messages.push_back(m.message);
    }
    EXPECT_NE(std::find(messages.begin(), messages.end(), WM_MOUSEMOVE), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), WM_LBUTTONDOWN), messages.end());
    int x, y;
    win_get_cursor_pos(&x, &y);
    EXPECT_EQ(x, 115);
    EXPECT_EQ(y, 80);
}

TEST_F(ScriptTest, AJoystickLinePlugsOneInAndSetsItsPosition) {
    // Starting with no joystick shows that the one counted below comes from the script line.
    testing_joystick_none();
    const uint32_t axes[6] = {0, 65535, 32767, 32767, 32767, 32767};
    use(KeyScript().joy_at_pass(0, axes, 5).text);
    // Called for its effect: the joystick line is carried out during a pump pass.
    pump();
    ASSERT_EQ(joyGetNumDevs(), 1u);
    JoyInfoEx info{};
    info.size = sizeof info;
    // The six low bits ask for the six axes; the buttons need their own flag.
    info.flags = 0x3F | JOY_RETURNBUTTONS;
    ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
    EXPECT_EQ(info.pos[0], 0u);
    EXPECT_EQ(info.pos[1], 65535u);
    EXPECT_EQ(info.buttons, 5u);
}

}  // namespace
