// Materials: a texture or a plain colour, found by name, from a material list
// file or from the overlay block's material section.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"

constexpr int32_t MATERIAL_PLAIN = -1;            // flags of a plain-colour material
constexpr int32_t MATERIAL_MASKED = 0x01;         // colour 0 is transparent
// Selects the wrapping span routines; the hit code also reads this bit as
// "no bullet holes on this surface".
constexpr int32_t MATERIAL_WRAP = 0x02;
constexpr int32_t MATERIAL_ANIMATED_BITS = 0x30000;  // in the file; replaced by the frame count

// The core is compiled once for all programs, so every program keeps the
// hardware programs' 56-byte record (texture handle last). game_soft's own
// records are 52 bytes; MATERIAL_BYTES_SOFT is that size, for anything that
// must count in the software program's records.
constexpr size_t MATERIAL_BYTES_SOFT = 52;
constexpr size_t MATERIAL_BYTES_HW = 56;

#pragma pack(push, 1)
struct Material {
    int32_t log2_width;     // smallest j in 0..12 with 2^j >= width
    int32_t width;
    int32_t height;         // a plain colour: the palette colour
    int32_t flags;          // MATERIAL_*; upper 16 bits the frame count when animated
    int32_t u_mask;
    int32_t v_mask;         // row mask shifted left by log2_width
    int32_t u_high_mask;
    float persp_depth;
    float persp_ratio;
    ref32<uint8_t> texels;  // inside the loaded file image; null for a plain colour
    char name[8];           // NUL-padded
    int32_t reserved;       // zero; ends a name of eight characters
    uint32_t texture;       // hardware programs: the back-end's texture; 0 none
};
#pragma pack(pop)

static_assert(sizeof(Material) == MATERIAL_BYTES_HW);
static_assert(offsetof(Material, texture) == MATERIAL_BYTES_SOFT);
static_assert(offsetof(Material, flags) == 12);
static_assert(offsetof(Material, u_mask) == 16);
static_assert(offsetof(Material, persp_depth) == 28);
static_assert(offsetof(Material, texels) == 36);
static_assert(offsetof(Material, name) == 40);
static_assert(offsetof(Material, reserved) == 48);

// Materials of a loaded list, as the parser leaves them:
// - a plain colour has flags MATERIAL_PLAIN, the colour in height, no texels;
// - a still texture has its texel rows 2^log2_width bytes apart (the pitch
//   the rasterizer reads); rows of other widths are stored padded to it;
// - a frame strip (file flag 0x10000) keeps frame count frames of
//   width x height bytes one after the other, rows width bytes apart;
// - a delta-animated texture (file flag 0x20000; with both animation flags
//   the file means this form) keeps the frame shown followed by its
//   animation control block, and has MATERIAL_DELTA_ANIM set;
// the upper 16 bits of flags are the frame count (0 for a still texture).
// Readers of frame strips refuse a material with MATERIAL_DELTA_ANIM, and
// the delta animation touches only materials that have it.
// The wrap bit (MATERIAL_WRAP) survives on every texture no wider than 4096:
// a still one is stored padded to its masks, so a wrapped read never leaves
// the texels; an animated one whose frame does not fill its masks
// (material_wants_wrap_copy) is drawn by the software back-end from a padded
// copy of the frame it shows.
constexpr int32_t MATERIAL_FILE_STRIP = 0x10000;
constexpr int32_t MATERIAL_FILE_DELTA = 0x20000;
constexpr int32_t MATERIAL_DELTA_ANIM = 0x8000;
constexpr int MATERIAL_NAME_SLOT = 10;  // bytes per face-texture name

struct MaterialState {
    ref32<Material>* face_materials;  // the table the drawing reads for the current object
    Material* level_list;
    int32_t level_count;
    Material* overlay_list;
    int32_t overlay_count;
    uint8_t* level_image;
    Material* default_material;       // what a missing name yields: none
};
extern MaterialState material_state;

typedef void* (*MaterialAllocator)(uint32_t n);

// Checks a material list image (a .MTI blob or an overlay material section)
// of size bytes: records, texture headers and texel extents inside the
// image, animation blocks consistent. True when parse_materials accepts it.
bool check_materials(const uint8_t* image, uint32_t size);
// Builds the records of the image (which must stay in place: texels are used
// where they lie) with alloc, or from the debug heap ("matdef") without one.
// Inconsistent data is "Error in data in %s" with name.
void parse_materials(const uint8_t* image, uint32_t size, const char* name, int32_t* count, Material** list,
                     MaterialAllocator alloc);

// The level list from a file through the scratch copy (load_materials) or a
// staging slot (load_level_materials); both clear the material state first.
void load_materials(const char* path, MaterialAllocator alloc);
void load_level_materials(const char* path, const char* slot, MaterialAllocator alloc);
// The overlay list from the overlay block's material section.
void load_overlay_materials(const uint8_t* section, uint32_t size, const char* name);
// Forgets the current table, both lists and the level image; the level
// list's records go with level memory.
void clear_materials();
void free_overlay_materials();

// The level material of that name; a missing one is fatal ("Error finding").
Material* find_material(const char* name);
// Level list, then overlay list; a missing name is logged and yields the
// default material (none).
Material* get_material(const char* name);
// The same lookup without the log: null for a missing name.
Material* lookup_material(const char* name);

// A face-material table of n entries for n ten-byte name slots: filled into
// table, or into a new heap block ("matlkup") when table is null. Returns the
// table (null for n = 0). With an empty level list the table is all none.
ref32<Material>* map_face_materials(int n, const char* names, ref32<Material>* table, int report);
ref32<Material>* map_face_materials_quiet(int n, const char* names, ref32<Material>* table);
ref32<Material>* map_face_materials_checked(int n, const char* names, ref32<Material>* table);

// Rows the wrap masks of a texture of that size reach.
int32_t material_mask_rows(int32_t width, int32_t height, int32_t log2_width);
// A wrapped animated texture whose frame the masks read past (a height below
// the mask rows, or a width below the pitch): its frame, in place with rows
// of its own width, cannot be drawn wrapped as it lies.
bool material_wants_wrap_copy(const Material* m);

// Display entry points of the hardware programs' texture store, called for
// every textured record as it is parsed and for every record of a list that
// is dropped. game_soft's forms keep only the padded copy that a wrapped
// animated texture is drawn from (made again on every make_texture, as after
// a delta step); the rest it draws straight from the texels. The hardware form of make_texture
// also clears the record's u_mask and v_mask, which only the software
// rasterizer reads.
void make_texture(Material* m);
void free_texture(Material* m);
// The texture store's palette: 256 RGB triples (step 3), or 4-byte entries
// of blue, green, red (any other step). game_soft has none.
void set_texture_palette(const uint8_t* data, int step);
// Bit 0: textures enabled; bit 1: at once a texture for every material of
// the level and overlay lists. game_soft has none.
void set_texture_mode(uint32_t flags);
// Every texture made again at its next use (after a brightness or option
// change), with the palette and brightness of then.
void unload_textures();
