// Vectors and 3x4 matrices of the 3D core.
//
// Both are packed (alignment 1): model vertices are used in place inside
// loaded files at any byte offset, and records keep vectors and matrices at
// offsets that are not multiples of 4, so a Vector* or Matrix* may point at
// any byte.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
// z is up; headings turn about z, 0 degrees along +x, 90 along +y.
struct Vector {
    float x, y, z;
};

// Row-major 3x4: rows (m0 m1 m2 m3), (m4 m5 m6 m7), (m8 m9 m10 m11); the left
// 3x3 is the linear part, the fourth column the translation.
struct Matrix {
    float m[12];
};
#pragma pack(pop)

static_assert(sizeof(Vector) == 12 && alignof(Vector) == 1);
static_assert(sizeof(Matrix) == 48 && alignof(Matrix) == 1);
