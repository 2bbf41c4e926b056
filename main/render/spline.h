// Timed keys of a scripted flight path with their spline tangents.
#pragma once
#include <cstddef>
#include <cstdint>
#include "main/render/maths.h"

#pragma pack(push, 1)
// 64 bytes: the outgoing tangent takes the last twelve bytes.
struct SplineKey {
    int32_t time;               // keys in strictly increasing time
    uint8_t unused0[4];
    float continuity;
    float tension;
    float bias;
    uint8_t unused1[8];
    Vector position;
    Vector tangent_in;
    Vector tangent_out;
};
#pragma pack(pop)

static_assert(sizeof(SplineKey) == 64);
static_assert(offsetof(SplineKey, continuity) == 8);
static_assert(offsetof(SplineKey, tension) == 12);
static_assert(offsetof(SplineKey, bias) == 16);
static_assert(offsetof(SplineKey, position) == 28);
static_assert(offsetof(SplineKey, tangent_in) == 40);
static_assert(offsetof(SplineKey, tangent_out) == 52);

// Kochanek-Bartels tangents from the neighbouring keys, with the correction
// for unevenly spaced key times. Equal neighbour times give zero tangents.
void key_tangents(const SplineKey* prev, SplineKey* key, const SplineKey* next);
// An open path: the first key is its own previous key, the last its own next.
void spline_tangents_open(int n, SplineKey* keys);
// A closed loop: the first and the last key are neighbours.
void spline_tangents_closed(int n, SplineKey* keys);
