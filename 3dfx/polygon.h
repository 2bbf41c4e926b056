// Glide polygon state: what the last primitive left set, so that only the
// settings that differ are sent before the next one.
#pragma once
#include <cstdint>
#include "platform/glide.h"

struct TextureSlot;

// Mode words of a primitive.
constexpr int32_t GLIDE_MODE_FLAT = 0, GLIDE_MODE_ITERATED = 1, GLIDE_MODE_TEXTURED = 2, GLIDE_MODE_SKY = 6,
                  GLIDE_MODE_TRANSLUCENT = 8, GLIDE_MODE_TRANSLUCENT_ITERATED = 9;
constexpr int32_t GLIDE_MODE_MASKED = 0x10;   // with a textured mode: chroma keying on

struct GlideStateCache {
    int32_t mode;               // the mode word of the last primitive
    int64_t constant_colour;    // -1: not set yet
    int64_t texture_address;    // texture memory last sourced; -1: none
    int32_t colour_combine;     // 1 constant, 2 iterated, 3 textured; 0 not set yet
    int32_t alpha_combine;      // 1 constant, 2 iterated
    int32_t blend;              // 1 opaque, 2 alpha blend
    uint32_t frame_stamp;       // advanced by each scene; textures of this frame stay resident
    int32_t lock_buffer;        // of the frame-buffer lock: 1 back, 0 front
};
extern GlideStateCache glide_state;

// Every setting the primitives rely on, the combines and blend only where
// the cache differs; mode 0, no texture sourced.
void glide_default_state();
// The slot's texture and palette, when another address was sourced last.
void glide_source_texture(const TextureSlot* slot);
// The constant colour (0xAARRGGBB) and the settings of a mode word, each
// sent only when it differs from the cache.
void glide_set_mode(int32_t mode, uint32_t colour);

struct ScreenVertex;

// The polygon state of a colour code: the slot drawn with (only when slot is
// passed; null when untextured), the colour 0xAARRGGBB and the mode word
// without the masked bit. gouraud: the request of a Gouraud primitive or of
// a line whose codes differ.
int32_t select_poly_state(int code, TextureSlot** slot, uint32_t* colour, bool gouraud);
// The texture coordinates of a sky vertex, by the background's scroll.
void sky_tex_coords(const TextureSlot* slot, int code, const ScreenVertex* v, float* u, float* w);
// The background texture's slot, or null.
TextureSlot* sky_texture();
// The board's vertex of a projected vertex: on the 1/16-pixel grid at the
// view origin, depth 20 z and 1/w 0.05 / z.
GrVertex glide_vertex(const ScreenVertex* v);
