// The hardware programs' sprite strips as textures: every strip packed into
// one texture with its frames side by side in a grid, and the sprites drawn
// as screen-aligned quads of two textured triangles (debris and puffs,
// sprite aliens, the stream's actors).
#pragma once
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/chunks.h"
#include "share/loadmats.h"

struct Alien;
struct ViewObject;

// The texel position of a frame's top-left corner.
#pragma pack(push, 1)
struct ChunkFrame {
    float u, v;
};

// One packed strip (in the game space): the image in the shape the texture
// store takes (still texture, rows of its own width, flags masked; it is
// registered with that pitch, so its log2_width is not read),
// its frame table and the frames it holds.
struct ChunkTexture {
    Material image;
    ref32<ChunkFrame> frames;
    int32_t frame_room;        // entries of the frame table
    int32_t frame_count;       // frames packed
    int32_t frame_width, frame_height;
    ref32<const Material> source;   // on-demand slots: the material packed
};
#pragma pack(pop)

// The fixed sets, one for each strip of the chunk module (made at every
// level entry, by the strip's index), then the on-demand slots.
constexpr int CHUNK_SET_DEMAND = CHUNK_STRIPS;
constexpr int CHUNK_DEMAND_SLOTS = 8;
constexpr int CHUNK_TEXTURES = CHUNK_SET_DEMAND + CHUNK_DEMAND_SLOTS;

// The texture of set or slot i (0 .. CHUNK_TEXTURES - 1); null before the
// first level entry.
ChunkTexture* chunk_texture(int i);

// Packs n frames of w x h bytes (one after the other from pixels) into the
// record, at most frame_room of them, and registers its texture. A strip of
// width or height 0 registers nothing.
void pack_chunk_texture(ChunkTexture* t, const uint8_t* pixels, const ChunkStrip& strip);
// At level entry: the trail, the five sprite sets and the two bubble sets;
// the on-demand slots are free again.
void make_chunk_textures();

// The set a chunk's strip was packed into, or null.
ChunkTexture* chunk_texture_of_strip(const uint8_t* texels);

// The hardware form of the chunks' sprite call-back.
void draw_chunk_billboard(ViewObject* o);
