/*
 * Checks how the view is moved for each eye: the separation and pixel shift chosen per mode, the
 * camera change that follows, and the undo. The functions take no camera argument. They share the
 * global camera, eye_separation and eye_pixel_shift, so the fixture builds a fresh camera for each
 * test. A separation has to be set before a shift, and the camera saved before a restore.
 */
#include "main/render/stereo.h"

#include <cstring>
#include <gtest/gtest.h>

#include "main/level/camera.h"
#include "main/render/maths.h"
#include "platform/space.h"

namespace {

struct StereoTest : testing::Test {
    void SetUp() override {
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        Camera c = {};
        // The translations below are minus each row times this eye: 2, -3 and 1 give -2, 3 and -1.
        c.eye = {1, 2, 3};
        // Right axis +y, down -z, forward +x: a camera looking along +x.
        const Matrix axes = {{0, 1, 0, -2, 0, 0, -1, 3, 1, 0, 0, -1}};
        c.axes = axes;
        c.view_matrix = axes;
        c.zoom = 2.4f;
        *camera = c;
    }
    void TearDown() override {
        space_free(camera);
        camera = nullptr;
    }
};

TEST_F(StereoTest, SeparationByModeAndThePixelShift) {
    // Mode 7 stands for a mode outside 0 to 2 and gets the same 20 as mode 1.
    struct {
        int mode;
        float separation;
        int shift_left, shift_right;
    } const cases[] = {{0, 12.0f, -12, 12}, {1, 20.0f, -20, 20}, {2, 15.0f, -15, 15}, {7, 20.0f, -20, 20}};
    for (const auto& t : cases) {
        set_eye_separation(t.mode);
        EXPECT_EQ(eye_separation, t.separation) << t.mode;
        set_eye_shift(-1);
        EXPECT_EQ(eye_pixel_shift, t.shift_left);
        set_eye_shift(1);
        EXPECT_EQ(eye_pixel_shift, t.shift_right);
        set_eye_shift(0);
        EXPECT_EQ(eye_pixel_shift, 0);
    }
}

TEST_F(StereoTest, ShiftMovesTheEyeAlongTheRightAxisAndSkewsTheView) {
    set_eye_separation(2);
    shift_camera_eye(-1);
    Vector eye = camera->eye;
    EXPECT_EQ(eye.x, 1.0f);
    // The eye moves by a sixtieth of the separation: 2 - 15/60 = 1.75.
    EXPECT_EQ(eye.y, 1.75f);
    EXPECT_EQ(eye.z, 3.0f);
    EXPECT_EQ(eye_pixel_shift, -15);
    Matrix v = camera->view_matrix;
    // Multiplying by the reciprocal, not dividing by 600, matters because m[0] is compared exactly
    // and the two can round differently.
    float k = -15.0f * (1.0f / 600.0f);
    EXPECT_EQ(v.m[0], k * 1.0f);
    EXPECT_EQ(v.m[1], 1.0f);
    EXPECT_EQ(v.m[2], 0.0f);
    // Translations from the moved eye: -(row . eye).
    EXPECT_FLOAT_EQ(v.m[3], -(k * 1.0f + 1.75f));
    EXPECT_FLOAT_EQ(v.m[7], 3.0f);
    EXPECT_FLOAT_EQ(v.m[11], -1.0f);
    // The point straight ahead of the moved eye moves by shift / 600 of the
    // view's half width.
    set_projection(0);
    const Vector ahead = {11, 1.75f, 3};
    Vector c;
    transform_point(&v, &ahead, &c);
    // By hand: depth is 10 and x is -0.025 * 11 + 1.75 - 1.725 = -0.25, so the ratio is -0.025.
    EXPECT_NEAR(c.x / c.z * 299.95f, -15.0f * 299.95f / 600.0f, 1e-3f);
}

TEST_F(StereoTest, RestoreBringsBackTheSavedCameraExactly) {
    Camera before = *camera;
    save_camera();
    shift_camera_eye(1);
    EXPECT_NE(memcmp(&before, camera, sizeof(Camera)), 0);
    restore_camera();
    EXPECT_EQ(memcmp(&before, camera, sizeof(Camera)), 0);
    // A second shift without a new save shows that restoring does not use up the saved camera.
    shift_camera_eye(-1);
    restore_camera();
    EXPECT_EQ(memcmp(&before, camera, sizeof(Camera)), 0);
}

}  // namespace
