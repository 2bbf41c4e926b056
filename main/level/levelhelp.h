// Level helpers: what other modules call.
#pragma once

struct Arena;
struct Vector;

// The 3D distance of two points, its square, and the distance in x and y.
float get_distance(const float* a, const float* b);
float get_distance_squared(const float* a, const float* b);
float get_flat_distance(const float* a, const float* b);

// Whether the value v passed a cue between from and to in the direction
// (positive forward, else backward); a run that wraps past the end counts
// from the other side. from equal to to never passes.
bool frame_passed(float v, int direction, float from, float to);

// The arm gun while it fires: the frame's damage to the alien (or part)
// aimed at, with the target bar and the impact; with no alien in reach the
// wall ahead takes the shot.
void check_aimed_shot();
// The weighted squared distance (z counts twice) of the target point from
// the source, or -1 when it is out of reach of the box's size, outside the
// aim cone around the hero's heading, further than best (when best is 0 or
// more) or behind a wall. *heading receives the heading toward it; a wall in
// the way writes its crossing to *trace_end.
float check_aim_target(const float* box, const Vector* target, float best, Vector* trace_end, const Vector* source,
                       float* heading);
// count pieces of debris at the point, with a hit sound (by name; none: a
// random ricochet) unless a lone piece would sound while others still fly
// (then only every fourth frame). Style 0 the content colour, 1 slow dark
// sparks, others grey.
void spawn_effect_burst(Arena* arena, const Vector* point, const char* sound, int count, int style);

// A development line through the camera, in colour 1.
void draw_debug_line(float x1, float y1, float z1, float x2, float y2, float z2);
// The twelve edges of the box as development lines.
void draw_debug_box(const Vector* min, const Vector* max);
// Test hook: when set, told of every box draw_debug_box draws.
extern void (*debug_box_watch)(const Vector* min, const Vector* max);
