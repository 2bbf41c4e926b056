// Model objects: the parts of a model, built from an object description that
// stays in place in a loaded file (the parts point into it).
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/maths.h"

struct Triangle;
struct ScreenVertex;

constexpr int MAX_REF_POINTS = 8;

#pragma pack(push, 1)
struct ModelPart {
    char name[12];                          // empty in the short form
    int32_t vertex_count;
    int32_t triangle_count;
    ref32<Vector> vertices;                 // model space
    ref32<Triangle> triangles;              // shared by clones
    ref32<ScreenVertex> drawn_vertices;     // first pool vertex while the part is drawn
    Vector pivot;                           // zero in the short form
    float local_box[6];                     // min x, y, z, max x, y, z of the vertices
    float world_box[6];                     // the part in the world this frame
};
#pragma pack(pop)

static_assert(sizeof(ModelPart) == 92);
static_assert(offsetof(ModelPart, vertex_count) == 12);
static_assert(offsetof(ModelPart, triangle_count) == 16);
static_assert(offsetof(ModelPart, vertices) == 20);
static_assert(offsetof(ModelPart, triangles) == 24);
static_assert(offsetof(ModelPart, drawn_vertices) == 28);
static_assert(offsetof(ModelPart, pivot) == 32);
static_assert(offsetof(ModelPart, local_box) == 44);
static_assert(offsetof(ModelPart, world_box) == 68);
