// The vertex pool's projected vertex.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VERTEX_POOL_SIZE = 4096;
constexpr float NEAR_PLANE_Z = 0.05f;

// Outcode bits of a ScreenVertex (camera space: y grows down the screen).
constexpr uint32_t OUT_BOTTOM = 0x01;  // y > z
constexpr uint32_t OUT_TOP = 0x02;     // y < -z
constexpr uint32_t OUT_RIGHT = 0x04;   // x > z
constexpr uint32_t OUT_LEFT = 0x08;    // x < -z
constexpr uint32_t OUT_NEAR = 0x10;    // z < NEAR_PLANE_Z

#pragma pack(push, 1)
struct ScreenVertex {
    float x, y, z;     // camera space: x right, y down, z forward
    float sx, sy;      // view pixels; valid while OUT_NEAR is clear
    uint32_t outcode;
};
#pragma pack(pop)

static_assert(sizeof(ScreenVertex) == 24);
static_assert(offsetof(ScreenVertex, sx) == 12);
static_assert(offsetof(ScreenVertex, outcode) == 20);
