// The Direct3D programs' sky backdrop (the level's panorama kept in up to
// three off-screen 16-bit surfaces and blitted behind the level, scrolled by
// the camera heading; a texture of the same picture for sky triangles), the
// explosion animation as one texture a frame, and the movie player's palette
// and frame call-backs.
#pragma once
#include <cstdint>
#include "d3d/hw/backend.h"
#include "platform/ddraw.h"
#include "share/loadmats.h"

constexpr int BG_SURFACES = 3;
constexpr int32_t BG_SURFACE_COLUMNS = 640;

struct D3dBackground {
    DdSurface* surfaces[BG_SURFACES];   // surface j holds columns 640 j .. 640 j + 639
    int32_t surface_count;
    Material texture_picture;           // the picture as a texture (width + 4 a row)
};
extern D3dBackground d3d_background;

// The explosion frames: frame 0 the level material "EXPLODE" itself, the
// others copies of it stepped down its strip (in level memory).
extern Material** explosion_frames;
extern int32_t explosion_frame_count;

void make_bg_surfaces();
void free_bg_surfaces();
// After a brightness change: made again when they exist.
void remake_bg_surfaces();
void make_bg_texture();
void free_bg_texture();

// The movie player's call-backs: 6-bit components of entries first ..
// first + count - 1 as 8-bit ones to set_palette, and a rectangle of the
// movie's 8-bit surface onto the front surface through the colour table.
void set_movie_palette(const uint8_t* rgb768, int first, int count);
int blit_movie_frame(DdSurface* movie, uint32_t unused_a, uint32_t unused_b, int sx, int sy, int w, int h, int dx,
                     int dy);
