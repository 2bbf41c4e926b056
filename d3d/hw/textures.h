// The texture registration that every hardware back-end offers beside the
// core's calls (share/loadmats.h).
#pragma once
#include <cstdint>
#include "share/loadmats.h"

// A picture's flag: texels of palette index 0 are transparent.
constexpr uint32_t TEXTURE_MASKED = 0x01;

// Bit 0: textures enabled; bit 1: at once a texture for every material of
// the level and overlay lists.
void set_texture_mode(uint32_t flags);
// make_texture for a picture whose rows lie pitch bytes apart.
void make_texture_pitched(Material* m, int32_t pitch);

// Each back-end's side of the calls above: a record for the material's
// texels through the back-end's texture palette, given as its place in the
// game space (0 when none could be made), and that record given back.
uint32_t register_material_texture(const Material* m, int32_t pitch);
void release_material_texture(uint32_t texture);
// The row pitch of a material's texels: still textures keep their rows at
// the power-of-two pitch the software rasterizer reads; frame strips keep
// their frames' rows packed.
inline int32_t material_texel_pitch(const Material* m) {
    bool strip = (m->flags >> 16) != 0 && !(m->flags & MATERIAL_DELTA_ANIM);
    return strip ? m->width : int32_t(1) << m->log2_width;
}
