// The joystick through the input devices: the axes in the device's order,
// their scale and dead zone, the buttons read, the force-feedback flag, and
// the foreground rules (focus lost and regained, unplugging).
#include <gtest/gtest.h>

#include "main/app/config.h"
#include "main/app/input.h"
#include "platform/dinput.h"
#include "platform/testing.h"
#include "sound3d/joystick.h"

namespace {

// A test plugs in a device with open, sets its raw values with state and reads them through poll
// into axes and buttons. The axes have no initial value, so the zeros that tests expect there were
// written by the poll.
struct Joystick3d : ::testing::Test {
    float axes[6];
    uint32_t buttons = 0;

    void SetUp() override { testing_reset_dinput(); }
    void TearDown() override {
        release_dinput();
        testing_dinput_joystick_none();
        testing_reset_dinput();
    }
    // The order counts: the device must exist before the input object looks for it, and the
    // pending flag must be set before the capabilities are read.
    void open(const DiObjectType* types, int n, uint32_t button_count = 12, bool ff = false) {
        testing_dinput_joystick(types, n, button_count, ff);
        init_dinput(nullptr, nullptr);
        joy_caps_pending = 1;
        read_joystick_caps();
    }
    void state(int32_t x, int32_t y, uint32_t b = 0, int32_t z = 0) {
        const int32_t v[6] = {x, y, z, 0, 0, 0};
        testing_dinput_joystick_state(v, b);
    }
    // Bit i of the mask asks for slot i, so 0x3F asks for all six. The result is 0 on success and
    // an error code otherwise.
    uint32_t poll(int32_t mask = 0x3F) { return poll_joystick(mask, axes, &buttons); }
};

constexpr DiObjectType XY[] = {DI_OBJ_XAXIS, DI_OBJ_YAXIS};

TEST_F(Joystick3d, AxesFillTheSlotsInTheDevicesOrder) {
    const DiObjectType yx[] = {DI_OBJ_YAXIS, DI_OBJ_XAXIS};
    open(yx, 2);
    state(300, -700);
    ASSERT_EQ(poll(), 0u);
    EXPECT_FLOAT_EQ(axes[0], -0.7f) << "slot 0 reads Y";
    EXPECT_FLOAT_EQ(axes[1], 0.3f);
    EXPECT_FLOAT_EQ(axes[2], 0.3f) << "a slot without an axis reads X";
    int32_t b = 0, a = 0;
    get_joystick_counts(&b, &a);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 12);
    // Only the slots asked for are read.
    ASSERT_EQ(poll(0x2), 0u);
    // A slot left out of the mask is set to 0 and does not keep the -0.7 of the poll before.
    EXPECT_FLOAT_EQ(axes[0], 0.0f);
    EXPECT_FLOAT_EQ(axes[1], 0.3f);
    // The ranges were set for every axis.
    for (int i = 0; i < 6; i++) {
        int32_t lo = 0, hi = 0;
        testing_dinput_joystick_range(i, &lo, &hi);
        EXPECT_EQ(lo, -1000);
        EXPECT_EQ(hi, 1000);
    }
}

TEST_F(Joystick3d, RawValuesAreScaledWithADeadZone) {
    open(XY, 2);
    // Values below 200 count as 0, and beyond that the value is the raw one over 1000. The dead
    // zone is not taken off, so the axis jumps from 0 to about 0.2 at its edge: 201 gives 0.201.
    struct {
        int32_t raw;
        float value;
    } cases[] = {{199, 0.0f}, {-199, 0.0f}, {201, 0.201f}, {-201, -0.201f}, {1000, 1.0f}, {-1000, -1.0f}, {0, 0.0f}};
    for (auto c : cases) {
        state(c.raw, 0);
        ASSERT_EQ(poll(), 0u);
        EXPECT_FLOAT_EQ(axes[0], c.value) << c.raw;
    }
}

TEST_F(Joystick3d, TenOfTwelveButtonsAreRead) {
    open(XY, 2);
    state(0, 0, 0xFFF);
    ASSERT_EQ(poll(), 0u);
    // Twelve bits go in and the lowest ten come out; bit 9 is the last one read.
    EXPECT_EQ(buttons, 0x3FFu);
    state(0, 0, 1u << 9);
    poll();
    EXPECT_EQ(buttons, 1u << 9);
}

TEST_F(Joystick3d, TheForceFeedbackFlag) {
    for (bool ff : {false, true}) {
        open(XY, 2, 4, ff);
        // A joystick that is plugged in but has no force feedback answers 0 here, just like no
        // joystick at all.
        EXPECT_EQ(has_joystick(), ff ? 1 : 0);
        release_dinput();
    }
    testing_dinput_joystick_none();
    init_dinput(nullptr, nullptr);
    joy_caps_pending = 1;
    EXPECT_EQ(has_joystick(), 0);
    EXPECT_NE(poll(), 0u);
    for (float a : axes) EXPECT_EQ(a, 0.0f);
}

TEST_F(Joystick3d, AFocusLossIsSurvivedAndUnpluggingGivesItUp) {
    open(XY, 2);
    state(500, 0);
    testing_dinput_focus(false);
    EXPECT_EQ(poll(), DIERR_INPUTLOST);
    EXPECT_EQ(axes[0], 0.0f);
    EXPECT_NE(poll(), 0u) << "still without the focus";
    testing_dinput_focus(true);
    // This poll only gets the device back, so its result is not checked; the next one reads the
    // values.
    poll();  // acquires it again
    ASSERT_EQ(poll(), 0u);
    EXPECT_FLOAT_EQ(axes[0], 0.5f);
    testing_dinput_joystick_unplug();
    EXPECT_EQ(poll(), DIERR_INPUTLOST);
    EXPECT_NE(poll(), 0u);
    // Starting from -1 shows that the zeros were written by the call.
    int32_t b = -1, a = -1;
    get_joystick_counts(&b, &a);
    EXPECT_EQ(a, 0) << "forgotten once unplugged";
    EXPECT_EQ(b, 0);
}

TEST_F(Joystick3d, TheAxesAskedForByTheMap) {
    const DiObjectType three[] = {DI_OBJ_XAXIS, DI_OBJ_YAXIS, DI_OBJ_RZAXIS};
    open(three, 3);
    snprintf(config.JoyWAxesMap, sizeof config.JoyWAxesMap, "AB-D");
    pick_joystick_axes();
    // A and B set bits 0 and 1 and the dash sets none. With a fourth axis the D would add bit 3
    // and make the mask 0xB.
    EXPECT_EQ(input.joy.joy_axis_mask, 0x3) << "three axes: the fourth letter is beyond them";
}

}  // namespace
