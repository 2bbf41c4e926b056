/*
 * Checks the joystick calls against a made-up stick whose axes, buttons, range and failures are
 * set through the testing hooks. Each test attaches or removes the stick first and then compares
 * results and error codes.
 */
#include "platform/joystick.h"

#include <gtest/gtest.h>

#include "platform/testing.h"

namespace {

struct Joystick : testing::Test {
    // Gives the calls back to the host, so a made-up stick does not outlive its test.
    void TearDown() override { testing_joystick_use_host(); }
};

TEST_F(Joystick, CapabilitiesAndPositions) {
    testing_joystick_attach(3, 10, 100, 900);
    EXPECT_EQ(joyGetNumDevs(), 1u);
    JoyCaps caps;
    ASSERT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(caps.num_axes, 3u);
    EXPECT_EQ(caps.num_buttons, 10u);
    for (int a = 0; a < JOY_MAX_AXES; a++) {
        EXPECT_EQ(caps.axis_min[a], 100u);
        EXPECT_EQ(caps.axis_max[a], 900u);
    }
    // The last three values belong to axes a three-axis stick lacks and must not be reported; such
    // an axis reads (100 + 900) / 2 = 500.
    uint32_t pos[6] = {100, 900, 250, 1, 2, 3};
    testing_joystick_position(pos, 0x205);
    JoyInfoEx info{};
    info.size = sizeof info;
    info.flags = JOY_RETURNX | JOY_RETURNZ | JOY_RETURNR | JOY_RETURNBUTTONS;
    ASSERT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
    EXPECT_EQ(info.pos[0], 100u);
    EXPECT_EQ(info.pos[1], 0u);    // not asked for
    EXPECT_EQ(info.pos[2], 250u);
    EXPECT_EQ(info.pos[3], 500u);  // an axis it lacks rests at the centre
    EXPECT_EQ(info.buttons, 0x205u);
}

TEST_F(Joystick, FailuresAndBadArguments) {
    testing_joystick_none();
    EXPECT_EQ(joyGetNumDevs(), 0u);
    JoyCaps caps;
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_PARMS);
    JoyInfoEx info{};
    info.size = sizeof info;
    EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
    // Device 0 is a valid number with nothing attached, while 16 is out of range, hence the
    // different errors.
    EXPECT_EQ(joyGetPosEx(16, &info), JOYERR_PARMS);
    testing_joystick_attach(2, 4, 0, 65535);
    EXPECT_EQ(joyGetDevCapsA(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
    info.size = 4;
    EXPECT_EQ(joyGetPosEx(0, &info), MMSYSERR_INVALPARAM);
    info.size = sizeof info;
    // The first flag makes only the capabilities call fail, the second the position call.
    testing_joystick_failures(true, false);
    EXPECT_NE(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
    EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_NOERROR);
    testing_joystick_failures(false, true);
    EXPECT_EQ(joyGetPosEx(0, &info), JOYERR_UNPLUGGED);
}

TEST_F(Joystick, HeadlessHostHasNone) {
    testing_joystick_use_host();
    EXPECT_EQ(joyGetNumDevs(), 0u);  // the tests run with ZEF_HEADLESS=1
    HostJoystick j;
    EXPECT_FALSE(host_joystick_read(0, &j));
}

}  // namespace
