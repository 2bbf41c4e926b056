// Level helpers: what other modules call.
#pragma once

struct Vector;

// The 3D distance of two points, its square, and the distance in x and y.
float get_distance(const float* a, const float* b);
float get_distance_squared(const float* a, const float* b);
float get_flat_distance(const float* a, const float* b);

// Whether the value v passed a cue between from and to in the direction
// (positive forward, else backward); a run that wraps past the end counts
// from the other side. from equal to to never passes.
bool frame_passed(float v, int direction, float from, float to);

// The twelve edges of the box as development lines.
void draw_debug_box(const Vector* min, const Vector* max);
