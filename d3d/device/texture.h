// The Direct3D texture manager: 8-bit pictures registered once, made
// resident as textures of the device's best format on their first use in a
// frame, the least recently used evicted when video memory runs out (never
// one used in the current frame), and all of them rebuilt after a palette or
// option change.
#pragma once
#include <cstdint>
#include "d3d/hw/textures.h"
#include "platform/d3d.h"
#include "share/loadmats.h"

struct Material;

constexpr int TEXTURE_RECORDS = 512;
constexpr int TEXTURE_LOAD_RETRIES = 8;

// One registered picture. The records live in the game address space, so a
// picture's texture field holds the record's reference.
struct TextureRecord {
    TextureRecord* next;
    TextureRecord* prev;
    int32_t source_width, source_height;
    uint32_t flags;                // the picture's; TEXTURE_MASKED: index 0 is transparent
    int32_t source_pitch;          // bytes from one source row to the next
    const uint8_t* texels;         // the picture's own, not copied
    const uint8_t* palette;        // 256 RGB triples: the texture palette
    float u_scale, v_scale;        // 1 / source width, 1 / source height
    DdSurfaceDesc surface;         // the texture's size (fitted) and pixel format
    uint32_t handle;               // 0 when none
    DdSurface* video_surface;
    D3dTexture* texture;
    DdPalette* palette_object;
    uint32_t stamp;                // frame stamp of the last use; 0 while not resident
};

extern uint8_t texture_palette[768];

void init_textures();
void release_all_textures();
// step 3: red, green, blue triples; any other step: entries of that many
// bytes whose first three are blue, green, red.
void set_texture_palette(const uint8_t* data, int step);
void make_texture(Material* m);
// The same for a picture whose rows lie pitch bytes apart.
void make_texture_pitched(Material* m, int32_t pitch);
void free_texture(Material* m);
void unload_textures();

TextureRecord* register_texture(const uint8_t* texels, const uint8_t* palette, int32_t width, int32_t height,
                                uint32_t flags, int32_t pitch);
int load_texture(TextureRecord* t);
void unload_texture(TextureRecord* t);
void release_texture_record(TextureRecord* t);
// A polygon's use of the record in this frame: loaded when not resident,
// else made the most recently used once a frame. 1 when it is resident.
int use_texture(TextureRecord* t);
void fit_texture_size(int32_t width, int32_t height, int32_t* texture_width, int32_t* texture_height);
// DirectDraw2's available video memory for textures; 0 on success.
int32_t get_free_texture_memory(uint32_t* total, uint32_t* free);
// 30..0: the highest set bit (0 for 1).
int int_log2(int32_t n);

// The record a picture registered (null when none).
TextureRecord* material_texture(const Material* m);

// What the manager holds (for tests).
int texture_free_count();
int texture_registered_count();
int texture_resident_count();
// The resident records, least recently used first.
int texture_resident(TextureRecord** out, int max);
