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

// The vertex pool: VERTEX_POOL_SIZE ScreenVertex records in the game space
// (model parts keep references into it while they are drawn), handed out
// strictly as a stack. It is empty between frames.
extern ScreenVertex* vertex_pool;

// Allocates the pool at start-up; later calls do nothing.
void init_vertex_pool();
// n consecutive vertices, or null with the quit flag set when the pool would
// overflow (the caller draws nothing of that object).
ScreenVertex* alloc_vertices(int n);
// Gives back the n vertices taken at p; only the newest run can be given back.
void free_vertices(ScreenVertex* p, int n);
// A stack of eight saved positions; a pop gives back everything taken since
// its push.
void push_vertex_pool();
void pop_vertex_pool();
// Vertices handed out.
int vertices_in_use();
// Empties the pool and its stack (tests: the game's pool is empty between
// frames by itself).
void reset_vertex_pool();
