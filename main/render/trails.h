// Ribbon trails: a ring of the last positions of an object's edge points.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/maths.h"
#include "share/setupob.h"

struct Alien;

constexpr int MAX_TRAILS = 64;
constexpr int TRAIL_RING = 32;

#pragma pack(push, 1)
struct TrailRow {
    Vector points[3];           // relative to the centre
    Vector centre;
};

struct Trail {
    ref32<Trail> next;          // free list, or the caller's own list
    ref32<Alien> owner;         // none: the shape gives the edge points
    ref32<ModelPart> shape;
    ref32<Matrix> matrix;       // the owner's world matrix, or the one given at set-up
    int32_t filled;             // ring entries in use, up to length
    int32_t length;             // entries kept and drawn, at most TRAIL_RING
    int32_t edges;              // edge points minus one: 0 none, 1 two, 2 three
    int32_t head;               // written next
    int32_t tail;               // oldest
    ref32<Vector> edge_points[3];   // vertices of the part, model space
    TrailRow ring[TRAIL_RING];
};
#pragma pack(pop)

static_assert(sizeof(TrailRow) == 48);
static_assert(offsetof(Trail, filled) == 16);
static_assert(offsetof(Trail, tail) == 32);
static_assert(offsetof(Trail, edge_points) == 36);
static_assert(offsetof(Trail, ring) == 48);
static_assert(sizeof(Trail) == 48 + TRAIL_RING * 48);

// Clears the pool and links every record into the free list (level entry,
// free-fall start); the pool is taken from the space on the first call.
void init_trails();
// The first free trail, inserted after the given one (or with no next);
// none when the pool is empty.
Trail* alloc_trail(Trail* after);
// Unlinks the trail from the list that follows head (when it is in it) and
// puts it first on the free list.
void free_trail(Trail* trail, Trail* head);
void attach_trail(Trail* trail, Alien* alien, int32_t length);
void init_trail(Trail* trail, ModelPart* shape, Matrix* matrix, int32_t length);
// Adds the extreme vertices along the axis (0 x, 1 y, 2 z) of the named
// part of the owner, its first part, or the shape; at most three points.
void set_trail_edges(Trail* trail, const char* part_name, int axis);
void push_trail_point(Trail* trail);
// The translucent fading strip, and the textured one.
void draw_trail(Trail* trail, const Matrix* view);
void draw_trail_strip(Trail* trail, const Matrix* view);
