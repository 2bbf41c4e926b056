// Swept collision: an axis-aligned box travels from a start point toward an
// end point through an arena's BSP tree, stops where it first touches a
// solid triangle, or slides along the touched plane and tries again for a
// bounded number of passes.
#pragma once
#include <cstdint>

struct BspNode;
struct Triangle;
struct Vector;

// Called after each pass that hit: the hit node and triangle, the box centre
// where it touched, and 0 when the pass slid and another pass follows, 1
// when it hit without sliding.
using SweepHitFn = void (*)(BspNode* node, Triangle* triangle, const Vector* contact, int stopped);

// Moves a box of half-extents `extents` from start toward end with up to
// extra_passes more passes after the first; slide_factor bounds how head-on
// a hit may be and still slide (the squared normal part of the movement
// against factor times its squared length). Returns the triangle hit in the
// last pass, or null; *out receives the reached point and *out_node (when
// given; cleared first) the node of that hit. Null nodes or vertices do
// nothing and return null with *out untouched.
Triangle* sweep_box_bsp(const Vector* start, const Vector* end, const Vector* extents, Vector* out,
                        int extra_passes, BspNode* nodes, Triangle* triangles, const Vector* vertices,
                        float slide_factor, BspNode** out_node, SweepHitFn hit);
// The node (plane) of the last hit recorded.
BspNode* get_sweep_hit();

// The overlap test of a box (centre p, half-extents e) with a triangle lying
// in a plane of normal n; exposed for its tests.
bool box_overlaps_triangle(const Vector* p, const Vector* e, const Vector* n, const Vector* a, const Vector* b,
                           const Vector* c);
