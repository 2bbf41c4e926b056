// What the hardware programs make of the level's sky picture and its
// explosion strip whatever their back-end: the scroll of the backdrop by the
// camera, the sky texture and the explosion frames' textures.
#pragma once
#include <cstdint>
#include "d3d/hw/backend.h"
#include "d3d/hw/textures.h"

// The backdrop's scroll for a target of w x h: sky_picture's scroll_x (the
// picture column at the target's left edge, wrapped into the picture) and
// pitch_rows and scroll_y (the picture row at its top, which may lie outside
// the picture), by the camera's heading and pitch.
void update_sky_scroll(int32_t w, int32_t h);

// The sky picture as a texture (width + 4 a row), registered by
// make_bg_texture; sky-coded triangles draw with it.
extern Material bg_texture_picture;
void make_bg_texture();
void free_bg_texture();

// The explosion frames: frame 0 the level material "EXPLODE" itself, the
// others copies of it stepped down its strip (in level memory).
// make_explosion_textures, free_explosion_textures and
// explosion_frame_texture (d3d/hw/backend.h) work on them.
extern Material** explosion_frames;
extern int32_t explosion_frame_count;
