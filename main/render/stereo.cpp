// Stereo view: camera save area, eye separation, eye shift.
#include "main/render/stereo.h"

#include <cstring>
#include "main/level/camera.h"

float eye_separation = 20.0f;
int32_t eye_pixel_shift;
int32_t current_eye;

static Camera saved_camera;

void save_camera() {
    memcpy(&saved_camera, camera, sizeof(Camera));
}

void restore_camera() {
    memcpy(camera, &saved_camera, sizeof(Camera));
}

void set_eye_separation(int mode) {
    eye_separation = mode == 0 ? 12.0f : mode == 2 ? 15.0f : 20.0f;
}

void set_eye_shift(int eye) {
    current_eye = eye;
    eye_pixel_shift = int32_t(float(eye) * eye_separation);
}

void shift_camera_eye(int eye) {
    Matrix axes = camera->axes;
    Vector p = camera->eye;
    float step = float(eye) * EYE_STEP;
    p.x += step * axes.m[0];
    p.y += step * axes.m[1];
    p.z += step * axes.m[2];
    camera->eye = p;
    set_eye_shift(eye);
    // A pixel shift is 1/600 of the view's width at depth 1: the first row
    // gains that share of the depth row.
    Matrix v = camera->view_matrix;
    float k = float(eye_pixel_shift) * (1.0f / 600.0f);
    for (int c = 0; c < 3; c++)
        v.m[c] += k * v.m[8 + c];
    for (int r = 0; r < 3; r++) {
        const float* row = &v.m[4 * r];
        v.m[4 * r + 3] = -(row[0] * p.x + row[1] * p.y + row[2] * p.z);
    }
    camera->view_matrix = v;
}
