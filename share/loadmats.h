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
