// The Direct3D options menu, menu screen 14, opened from the options menu's
// "Direct3D" row: the rendering features of the option word, and a features
// test that draws a moving spiral with each kind of primitive for two
// seconds a page.
#pragma once
#include <cstdint>

#include "main/render/maths.h"
#include "share/loadmats.h"

constexpr int OPTD3D_ROWS = 9;          // 0..6 options, 7 "Test", 8 quit
constexpr int OPTD3D_TEST_ROW = 7, OPTD3D_QUIT_ROW = 8;
constexpr int OPTD3D_PAGES = 7;
constexpr float OPTD3D_PAGE_SECONDS = 2.0f;
constexpr int OPTD3D_SPIRAL_POINTS = 512;
constexpr int OPTD3D_SPIRAL_TURN = 36;  // points i and i + 36 lie on neighbouring turns
constexpr int OPTD3D_QUADS = 475;
constexpr int OPTD3D_TEXTURE_WIDTH = 256, OPTD3D_TEXTURE_HEIGHT = 128;

struct OptD3dState {
    int cursor;          // 0..8
    int page;            // 0 no test running, else 1..7
    float page_time;     // seconds on this page
    float phase;         // the spiral's wave phase
    int counter;         // 0..255, one step each time the phase wraps
    uint8_t saved_camera[212];
    uint32_t saved_colours[4];   // translucent_colours 0..3
    uint8_t* texels;             // "wibble": the test picture's 256 x 128 texels
    Material picture;
};
extern OptD3dState optd3d;

void optd3d_enter();
void optd3d_leave();
void optd3d_menu();
// One option row: label at x 100, value text at x 350 ("Not available" when
// the device lacks the feature), row r at y 104 + 20 r; value is the row's
// option bit (0, 1) or, on row 4, the size 0..3.
void optd3d_draw_row(int row, int highlight, int value, int not_available);
void optd3d_start_test();
void optd3d_end_test();
// Frees the test page's texture and nothing else: the shut-down's, for a
// window closed on the test.
void optd3d_release();
void optd3d_draw_test();
// The camera record looking from the eye at the target, projection 2.4 over
// the 600 x 360 view, with (0, 0, -1) as its down direction.
void optd3d_test_camera(const Vector& eye, const Vector& target);
// Ramp colour of position 0..255 into translucent_colours[entry].
void optd3d_colour_ramp(int entry, int position);
