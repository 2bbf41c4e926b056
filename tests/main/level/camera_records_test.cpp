/*
 * Pins the byte layout of Camera, so that a field added, resized or moved fails here before it can
 * shift the saved bytes.
 */
#include "main/level/camera.h"
#include "tests/support/record_layout.h"

#define ROW(f, o, w) LAYOUT_ROW(Camera, f, o, w)

TEST(CameraRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Camera), 212u);
    // Rows leave no gaps: each offset is the one before plus its width, so view_matrix at 88 with
    // 48 bytes puts axes at 136, and depth_sign ends at 212, the full size.
    expect_layout<Camera>({
        ROW(eye, 0, 12), ROW(back, 12, 12), ROW(up, 24, 12), ROW(roll, 36, 4),
        ROW(yaw, 40, 4), ROW(pitch, 44, 4), ROW(zoom, 48, 4), ROW(eye_drop, 52, 4),
        ROW(extra_roll, 56, 4), ROW(projection, 60, 4), ROW(view_width, 64, 4),
        ROW(view_height, 68, 4), ROW(centre_x, 72, 4), ROW(centre_y, 76, 4),
        ROW(window_left, 80, 4), ROW(window_top, 84, 4), ROW(view_matrix, 88, 48),
        ROW(axes, 136, 48), ROW(frame_pitch, 184, 4), ROW(frame_pitch_sin, 188, 4),
        ROW(frame_pitch_cos, 192, 4), ROW(pitch_hold, 196, 4), ROW(scale_x, 200, 4),
        ROW(scale_y, 204, 4), ROW(depth_sign, 208, 4),
    });
    // a save keeps everything before the two scales and the depth sign
    EXPECT_EQ(CAMERA_SAVED_BYTES, 200u);
}
