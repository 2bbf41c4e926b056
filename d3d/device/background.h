// The Direct3D programs' sky backdrop (the level's panorama kept in up to
// three off-screen 16-bit surfaces and blitted behind the level, scrolled by
// the camera heading; its texture for sky triangles and the explosion
// animation's frame textures are d3d/hw/backdrop.h), and the movie player's
// frame call-back.
#pragma once
#include <cstdint>
#include "d3d/hw/backend.h"
#include "platform/ddraw.h"
#include "d3d/hw/textures.h"

constexpr int BG_SURFACES = 3;
constexpr int32_t BG_SURFACE_COLUMNS = 640;

struct D3dBackground {
    DdSurface* surfaces[BG_SURFACES];   // surface j holds columns 640 j .. 640 j + 639
    int32_t surface_count;
};
extern D3dBackground d3d_background;

void make_bg_surfaces();
void free_bg_surfaces();
// After a brightness change: made again when they exist.
void remake_bg_surfaces();

// The movie player's frame call-back (its palette call-back is the hardware
// programs' set_movie_palette, d3d/hw/screen16.h): a rectangle of the
// movie's 8-bit surface onto the front surface through the colour table.
int blit_movie_frame(DdSurface* movie, uint32_t unused_a, uint32_t unused_b, int sx, int sy, int w, int h, int dx,
                     int dy);
