// The stereo view: with stereo_view on, a 3D frame is drawn once per eye.
// The frame saves the camera, moves the eye half a step sideways and skews
// the view, draws, restores the camera and does the same for the other eye.
// 2D drawing over such a view moves sideways by eye_pixel_shift.
#pragma once
#include <cstdint>

constexpr float EYE_STEP = 0.25f;

extern float eye_separation;   // 20.0 at start-up
extern int32_t eye_pixel_shift;
// The eye of the last set_eye_shift: -1 the first eye's pass of a stereo
// frame, 1 the second's, 0 a plain frame.
extern int32_t current_eye;

// Copies the camera record into the save area, and back.
void save_camera();
void restore_camera();
// Separation 12.0 for mode 0, 15.0 for mode 2, 20.0 for any other mode.
void set_eye_separation(int mode);
// Pixel shift = trunc(eye x separation) for eye -1, 0 or 1.
void set_eye_shift(int eye);
// Moves the camera's eye by eye x EYE_STEP along its right axis and skews
// the view matrix by the eye's pixel shift.
void shift_camera_eye(int eye);
