// Box, segment and part tests of the aliens (boxes are min x, y, z, max x,
// y, z, read byte-wise; comparisons inclusive).
#pragma once

struct Alien;
struct ModelPart;
struct Vector;

// 1 when the boxes overlap or touch on every axis.
int boxes_overlap(const float* a, const float* b);
// Half sizes times the factor about the unchanged centre.
void scale_box(float factor, float* box);
// 1 when a visible part's world box overlaps the box (the first, copied out).
int find_touching_part(const float* box, float* out, Alien* alien);
int find_model_part_index(Alien* alien, const char* name);
// The world position of the mean of the named part's vertices; the alien's
// position when it has no such part.
void get_part_point(Alien* alien, const char* name, Vector* out);
