// Glide backgrounds: the level's panorama kept as 16-bit pixels and copied
// straight into the frame behind each level frame, and the stream's
// wrap-around sky.
#pragma once
#include <cstdint>

// The panorama at 5:6:5, width x height pixels (sky_picture's shape without
// the 4 extra bytes a row); null while no level background is loaded.
extern uint16_t* Background;
extern int32_t background_width, background_height;

// Display entry point: the backdrop into the target (view coordinates, none
// = (0, 0)) of the back buffer: sky fills above and below the picture, the
// visible rows of Background, and the flash over them.
struct ViewOrigin;
struct ViewSize;
void draw_background(const ViewOrigin* origin, const ViewSize* size);
// The stream's sky into the whole view, scrolled by the camera's turn.
void draw_stream_sky();

// Allocates Background for sky_picture and converts it; frees it.
void make_bg_surfaces();
void free_bg_surfaces();
// Background := the picture through the texture palette, when it exists.
void convert_bg_picture();
// The target rows the picture covers: target row i (dst + i x pitch pixels)
// from picture row top_row + i, w pixels from column scroll_x, taken in
// pieces that wrap to column 0 until w are covered. Rows outside the
// picture are left alone.
void copy_background(uint16_t* dst, int32_t pitch, int32_t w, int32_t h, int32_t top_row, int32_t scroll_x);

// The stream sky: a 600 x 360 picture scrolled by the camera's turning.
constexpr int32_t STREAM_SKY_W = 600, STREAM_SKY_H = 360;
struct StreamSky {
    int32_t h_offset;           // 0..599
    int32_t v_offset;           // 0..359
    float previous[12];         // the camera matrix of the frame before
};
extern StreamSky stream_sky;
// Moves the offsets by the turn from the previous camera matrix to m (and
// the stereo eye's shift), then keeps m.
void stream_sky_step(const float* m, int32_t eye_shift);
// The 360 view rows from the picture at the offsets, through colours.
void copy_stream_sky(uint16_t* dst, int32_t pitch, const uint8_t* picture, const uint16_t* colours);
