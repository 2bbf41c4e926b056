// Vectors and 3x4 matrices of the 3D core, the rotation builders from angles
// in degrees, the vertex transform with its outcodes, the projection modes
// and trigonometry in degrees (all angles of the game are in degrees).
//
// Both are packed (alignment 1): model vertices are used in place inside
// loaded files at any byte offset, and records keep vectors and matrices at
// offsets that are not multiples of 4, so a Vector* or Matrix* may point at
// any byte.
#pragma once
#include <cmath>
#include <cstdint>

#pragma pack(push, 1)
// z is up; headings turn about z, 0 degrees along +x, 90 along +y.
struct Vector {
    float x, y, z;
};

// All three coordinates are numbers: a point that is no number (a script's
// operand, a value grown past the f32 range) must not be taken or drawn.
inline bool vector_finite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The one conversion of a computed float to an int: truncation toward zero;
// NaN and values outside the 32-bit range give INT32_MIN, the processor's
// answer, without undefined behaviour.
inline int32_t trunc_i32(float f) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return int32_t(f);
}

// How far off the view a screen position may lie and still be turned into
// integers by a draw: far beyond any screen, short of where the sums on it (a
// sprite's hot-spot and half size, a clip edge, a bound) could overflow.
constexpr float SCREEN_REACH = 32768.0f;

// A projected position a draw may take: both coordinates numbers within the
// reach. A finite world point can still project to an infinite or vast one
// (a vast eye or camera offset, a zoom of zero), so draws test the projection,
// once at their entry.
inline bool screen_reachable(float sx, float sy) {
    return sx > -SCREEN_REACH && sx < SCREEN_REACH && sy > -SCREEN_REACH && sy < SCREEN_REACH;
}

// A screen coordinate as an integer held within the reach: within it the
// plain truncation; beyond it the edge, so a position off every screen stays
// off; NaN the low edge.
inline int32_t screen_int(float v) {
    if (!(v > -SCREEN_REACH)) return -int32_t(SCREEN_REACH);
    if (v > SCREEN_REACH) return int32_t(SCREEN_REACH);
    return int32_t(v);
}

// Row-major 3x4: rows (m0 m1 m2 m3), (m4 m5 m6 m7), (m8 m9 m10 m11); the left
// 3x3 is the linear part, the fourth column the translation.
struct Matrix {
    float m[12];
};
#pragma pack(pop)

static_assert(sizeof(Vector) == 12 && alignof(Vector) == 1);
static_assert(sizeof(Matrix) == 48 && alignof(Matrix) == 1);

// Row-major 3x3 rotation.
#pragma pack(push, 1)
struct Rotation {
    float m[9];
};
#pragma pack(pop)
static_assert(sizeof(Rotation) == 36 && alignof(Rotation) == 1);

// out = A B as affine maps (B applied first); out is neither A nor B.
void compose_matrix(const Matrix* a, const Matrix* b, Matrix* out);
// out = M p; out may be p.
void transform_point(const Matrix* m, const Vector* p, Vector* out);
// out = the 3x3 part of M times v; out may be v.
void rotate_vector(const Matrix* m, const Vector* v, Vector* out);
// out = A B; out is neither A nor B.
void compose_rotation(const Rotation* a, const Rotation* b, Rotation* out);

// s Rx(a) Ry(b) Rz(h), translation scaled by s.
void make_matrix_xyz(float a, float b, float h, float s, float tx, float ty, float tz, Matrix* out);
// Rz(b) Rx(a).
void make_matrix_zx(float a, float b, float tx, float ty, float tz, Matrix* out);
// The object matrix of aliens and models: s Rz(h) Ry(-b) Rx(a) with roll a,
// pitch b (positive raises the forward axis) and heading h; translation
// unscaled.
void make_matrix_zyx(float a, float b, float h, float s, float tx, float ty, float tz, Matrix* out);
// s Rz(b) Rx(a), translation unscaled.
void make_matrix_zx_scaled(float a, float b, float s, float tx, float ty, float tz, Matrix* out);
// Rx(a) Ry(b).
void make_rotation_xy(float a, float b, Rotation* out);

struct ScreenVertex;

// Camera position M p, its outcode and, when its depth is not 0, its screen
// position through the current projection (also behind the near plane).
void transform_vertex(const Matrix* m, const Vector* p, ScreenVertex* out);
// Screen position from the camera position; (0, 0) at depth 0.
void project_vertex(ScreenVertex* v);

// 1, 2, 3, 4 select those modes; any other value mode 0 (the whole view).
void set_projection(int mode);
int current_projection();

// Degrees to radians and back.
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;

// Angle of (x, y), 0 when both are zero; negative results get 360 added.
float atan2_deg(float y, float x);
void sin_cos_deg(float angle, float* s, float* c);
float sin_deg(float angle);
float cos_deg(float angle);
// 0..180; outside -1..1 the library's domain error (reported to matherr).
float acos_deg(float x);

// The game's 32-bit counters and countdowns: a step past either end of the
// word wraps round to the other, as the words the records keep do, without
// undefined behaviour.
inline int32_t wrap_add_i32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub_i32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// A sum taken whole (in 64 bits) as a 32-bit word held at the nearer end,
// for the words that must not wrap round: hit points, a loss, a fade.
inline int32_t clamp_i32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

// A share or factor held to 0..1; NaN gives 0.
inline float clamp_unit(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }
