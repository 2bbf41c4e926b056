// The hardware programs' form of the speed check's scene: the speed check
// times the grid's geometry, the view clear and its text; nothing is
// submitted.
#include "main/app/perfchec.h"

static float test_angle;  // degrees; grows for the whole run of the program

void draw_speed_test_grid() {
    TestTriangle grid[TEST_GRID_TRIANGLES];
    build_test_grid(&test_angle, SPEED_GRID_X0, SPEED_GRID_ROW_PITCH, grid);
}
