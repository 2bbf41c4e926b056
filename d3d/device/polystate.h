// The Direct3D polygon state of a colour code: the texture, the vertex
// colour and the state word of each primitive, with only the render states
// that changed since the previous primitive written into the batch.
#pragma once
#include <cstdint>

struct TextureRecord;
struct ScreenVertex;

// State word bits.
constexpr uint32_t POLY_TEXTURED = 0x1, POLY_BLENDED = 0x2, POLY_GOURAUD = 0x8, POLY_MODULATE_ALPHA = 0x10;

// What the device was last given; begin_frame_states sets both to 0.
struct PolyStateCache {
    uint32_t state;
    uint32_t texture_handle;
};
extern PolyStateCache poly_state_cache;

// texture: passed by the textured primitives (null by the others); receives
// the record drawn with, or null. colour: the vertex colour 0xAARRGGBB.
// gouraud: the request of a line whose two codes differ.
uint32_t select_poly_state(int code, TextureRecord** texture, uint32_t* colour, bool gouraud);
// The texture coordinates of a sky vertex, by the background's scroll.
void sky_tex_coords(const TextureRecord* t, int code, const ScreenVertex* v, float* u, float* w);
// The background texture's record, or null.
TextureRecord* sky_texture();
