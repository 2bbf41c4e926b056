// The start-up speed check: a grid of rotating textured triangles drawn for
// up to ten seconds. The figure is 125 at one game turn a frame (about 30
// frames a second); the front end refuses to run below 30.
#pragma once
#include "share/loadmats.h"

float measure_speed();
// One frame of the test scene into the view; each program's back-end has its
// form (game_soft's in soft/perfchec.cpp).
void draw_speed_test_grid();
// The 256 x 256 test texture that measure_speed sets up for the grid.
extern Material speed_test_material;

// The fields of a 256 x 256 test texture's material around its texels:
// log2 width 8, masks 255, 0xFF00 and -256, perspective depth 1.0e16.
void set_test_material(Material* m, uint8_t* texels);
// game_soft's grid of 12 x 8 rotating triangles of the material, shared by
// the speed check and the performance screen: cell (row i, column j) at
// (x0 + 48.333 j, 219.125 + row_pitch i); the angle grows 3 degrees a call.
void draw_test_grid(const Material* m, float* angle, float x0, float row_pitch);
