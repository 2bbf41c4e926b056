// Texture memory and the texture cache of the Glide program. The board only
// reports the range of its texture memory, so the range is shared out here
// (first fit, free blocks in address order, merged when they touch); on top
// of it 8-bit palettised textures are downloaded on first use in a frame and
// the least recently used are evicted when memory runs out. Pictures are
// registered through the same calls as in the Direct3D programs.
#pragma once
#include <cstdint>
#include "d3d/hw/lists.h"
#include "d3d/hw/textures.h"
#include "platform/glide.h"

struct Material;

constexpr int TEXMEM_NODES = 512;
constexpr int TEXTURE_SLOTS = 512;
constexpr int32_t MAX_TEXTURE_SIDE = 256;
constexpr uint32_t TEXTURE_UPLOAD_BYTES = 65536;

struct TexMemBlock {
    TexMemBlock* next;
    TexMemBlock* prev;
    uint32_t start;
    uint32_t size;
};

// One registered picture; the slots live in the game address space, so a
// picture's texture field can hold its reference.
struct TextureSlot {
    TextureSlot* next;
    TextureSlot* prev;
    int32_t source_width, source_height;
    uint32_t flags;             // TEXTURE_MASKED: index 0 is keyed out
    int32_t source_pitch;       // bytes from one source row to the next
    const uint8_t* texels;      // the picture's own, not copied
    const uint32_t* palette;    // the texture palette
    float s_scale, t_scale;     // source texels to Glide's s and t
    int32_t texture_width, texture_height;
    GrTexInfo info;
    TexMemBlock* block;         // null while not resident
    uint32_t stamp;             // frame of last use; 0 while not resident
};


// ---- texture memory ----
void texmem_init(uint32_t start, uint32_t size);
TexMemBlock* texmem_take_node();
TexMemBlock* texmem_alloc(uint32_t size);
void texmem_free(TexMemBlock* block);
void texmem_dump();
// The free blocks in address order (for tests): up to max of them, and the
// number there are.
int texmem_free_blocks(TexMemBlock* out, int max);

// ---- the texture cache ----
void init_textures();
void release_all_textures();
// set_texture_palette: step 3 red, green, blue triples; any other 4-byte
// entries blue, green, red, 0. Entry 0 is black whatever the data says.
TextureSlot* register_texture(const uint8_t* texels, const uint32_t* palette, int32_t width, int32_t height,
                              uint32_t flags, int32_t pitch);
int load_texture(TextureSlot* slot);
void unload_texture(TextureSlot* slot);
void release_texture_record(TextureSlot* slot);
// Texture sides for a source: each at most 256, a power of two, the longer
// at most 8 times the shorter; with info, its levels of detail and aspect.
void fit_texture_size(int32_t width, int32_t height, GrTexInfo* info, int32_t* texture_width,
                      int32_t* texture_height);
void set_texture_scale(TextureSlot* slot);
int int_log2(int32_t n);

// The slot a picture registered (null when none).
TextureSlot* material_texture(const Material* m);
// A resident slot used for the first time in this frame becomes the most
// recently used.
void touch_texture(TextureSlot* slot);

// What the cache holds (for tests).
extern uint32_t texture_palette[256];
int texture_free_count();
int texture_registered_count();
int texture_resident_count();
// The resident slots, least recently used first.
int texture_resident(TextureSlot** out, int max);
