// The start-up speed check: a grid of rotating textured triangles drawn for
// up to ten seconds. The figure is 125 at one game turn a frame (about 30
// frames a second); the front end refuses to run below 30.
#pragma once
#include "main/render/clip.h"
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
// The grid of 12 x 8 rotating triangles shared by the speed check and the
// performance screen in every program: cell (row i, column j) at
// (x0 + 48.333 j, 219.125 + row_pitch i), columns inside rows; each
// triangle's corners at 0, 120 and 240 degrees past the angle, kept inside
// 10..590 x 210..356 and sorted top first with their texture pairs. The
// angle grows 3 degrees a call.
constexpr int TEST_GRID_TRIANGLES = 96;
struct TestTriangle {
    ScreenVertex v[3];
    TexCoord t[3];
};
void build_test_grid(float* angle, float x0, float row_pitch, TestTriangle* out);
// The cell origins of the speed check's grid and of the performance screen's.
constexpr float SPEED_GRID_X0 = 34.166667f, SPEED_GRID_ROW_PITCH = 18.25f;
constexpr float PERF_GRID_X0 = 18.25f, PERF_GRID_ROW_PITCH = 34.1667f;
