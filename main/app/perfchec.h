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
