// Box and segment tests of the aliens, their commands and the hero: boxes
// are six floats, min x, y, z, max x, y, z, read byte-wise (they may be
// fields of packed records); comparisons are inclusive.
#pragma once

struct Vector;

// 1 when the boxes overlap or touch on every axis.
int boxes_overlap(const float* a, const float* b);
// segment_hits_box_sides (declared with the alien record, alien.h): a body
// moving in x and y from `from` to `to` against the four vertical faces of
// the box: 1 when it enters through one (*point the contact, *slide the end
// slid along that face), 2 when it starts strictly inside the box's x-y
// extent (*point = from; *slide keeps, per axis, the end's coordinate when
// the move leads away from the centre), else 0. Both ends above or both
// below the box: 0.
// 1 when the box spanned by the two points overlaps the box.
int segment_box_overlap(const Vector* from, const Vector* to, const float* box);
// The axis-aligned box of n points (n of 0 or less: the box unchanged).
void bound_points(float* box, const Vector* points, int n);
// The segment against the box's six faces: 2 when from lies inside the box
// (*point = from), 1 when it enters at a fraction of at most 1 (*point the
// entry point; *plane, when given, `to` moved onto the face entered), else 0.
int segment_hits_box(const Vector* from, const Vector* to, const float* box, Vector* point, Vector* plane);
