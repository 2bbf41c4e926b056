// The level camera record. The save file keeps its first CAMERA_SAVED_BYTES.
#pragma once
#include <cstddef>
#include <cstdint>
#include "main/render/maths.h"

constexpr size_t CAMERA_SAVED_BYTES = 200;

#pragma pack(push, 1)
struct Camera {
    Vector eye;
    Vector back;                // unit vector from the hero toward the eye's direction
    Vector up;
    float roll;                 // degrees, set by the hero's movement
    float yaw;                  // 90 - the hero's heading
    float pitch;                // degrees, damped toward the arena pitch ("VPNZ")
    float zoom;                 // 2.4 after a reset
    float eye_drop;             // subtracted from the hero's camera height
    float extra_roll;           // the scripted camera's
    float projection;           // 2.4 normal view, 1.0 scope
    int32_t view_width;         // 600, scope 384
    int32_t view_height;        // 360, scope 280
    int32_t centre_x;           // 300, scope 299
    int32_t centre_y;           // 180, scope 219
    int32_t window_left;        // 0, scope 107
    int32_t window_top;         // 0, scope 79
    Matrix view_matrix;
    Matrix axes;                // rows s, t, b with -(row . eye): the sound listener
    float frame_pitch;          // pitch with look offset, lag and lift, this frame
    float frame_pitch_sin;
    float frame_pitch_cos;
    int32_t pitch_hold;         // skip the pitch damping once
    float scale_x;
    float scale_y;
    float depth_sign;           // -1 normal view, 1 top-down
};
#pragma pack(pop)

static_assert(sizeof(Camera) == 212);
static_assert(offsetof(Camera, roll) == 36);
static_assert(offsetof(Camera, pitch) == 44);
static_assert(offsetof(Camera, zoom) == 48);
static_assert(offsetof(Camera, view_width) == 64);
static_assert(offsetof(Camera, view_matrix) == 88);
static_assert(offsetof(Camera, axes) == 136);
static_assert(offsetof(Camera, frame_pitch) == 184);
static_assert(offsetof(Camera, pitch_hold) == 196);
static_assert(offsetof(Camera, scale_x) == CAMERA_SAVED_BYTES);
static_assert(offsetof(Camera, depth_sign) == 208);

// The one camera record, in the game space from alloc_camera on (start-up).
extern Camera* camera;
void alloc_camera();

// The eye's vertical lag behind jumps and falls and its lift while the hero
// is in the air; both cleared at level entry.
extern float camera_lag, camera_lift;
// Set while the hero rides the air-strike object: the camera looks straight
// down from top_down_height above him.
extern int32_t camera_hold;
extern float top_down_height;
// 1 when this frame's eye lies beyond a connection of the current arena that
// leads into the secondary arena.
extern int32_t camera_in_secondary;
// The eye's line of sight pushes the hero away from walls and solid aliens.
extern int32_t camera_collision_enabled;

// The level camera, once a level frame after everything has moved.
void update_camera();
// The camera straight above the hero, turned with his heading.
void set_top_down_camera();
// A scripted camera at the eye looking along the unit rows across, down and
// forward: the listener axes are the rows with -(row . eye), the view matrix
// the same with the across and down rows scaled by sx and sy.
void set_camera_axes(Camera* c, const Vector& eye, const Vector& across, const Vector& down, const Vector& forward,
                     float sx, float sy);
// The rest of a camera from its back axis, eye, frame pitch and roll: the up,
// side and third axes, the scales, the view matrix and the listener axes. A
// and B are the cosine and sine of the heading that the yaw (90 - heading)
// turns from. keep_clear lets the hero's line of sight move him (and the
// eye) when the developer switch allows it and he does not look up or down.
void build_camera_view(float a, float b, int keep_clear);
