// Segment traces: where a segment first meets solid geometry of an arena's
// BSP tree (all planes, or floors and ceilings only) or of one alien's mesh,
// and the point-in-triangle test they share.
#pragma once
#include <cstdint>

struct Alien;
struct BspNode;
struct Triangle;
struct Vector;

// The node whose plane holds the first hit from the start, or null; on a hit
// *out (when given) receives the crossing point (untouched on a miss). Null
// vertices: null.
BspNode* trace_segment(const Vector* start, const Vector* end, const BspNode* nodes, const Triangle* triangles,
                       const Vector* vertices, Vector* out);
// The same, through planes whose normal z is at least 0.5 in magnitude.
BspNode* trace_segment_floor(const Vector* start, const Vector* end, const BspNode* nodes, const Triangle* triangles,
                             const Vector* vertices, Vector* out);
// The triangle hit by the last arena trace; null after a miss.
Triangle* get_trace_polygon();

// The nearest hit of the segment with the triangles of the alien's visible
// parts: the part index (also in *part, -1 on a miss) and the triangle index
// in *triangle; on a hit *end becomes the hit point in world space.
int trace_object_segment(const Vector* start, Vector* end, Alien* alien, int* part, int* triangle);
// The vertices trace_triangle reads (a part's, set by trace_object_segment).
void set_trace_vertices(const Vector* vertices);
// 1 and *end moved to the crossing when the segment meets the triangle
// (touching its plane counts), else 0.
int trace_triangle(const Vector* start, Vector* end, const Triangle* t);
// 1 when the point lies inside the triangle, projected along the normal's
// largest component.
int point_in_triangle(const Vector* p, const Vector* n, const Vector* a, const Vector* b, const Vector* c);
