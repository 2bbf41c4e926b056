// Writer of level data files (.DTI).
//
// The file is a length-prefixed blob; all values are little-endian 32-bit
// and all offsets count from the blob's first byte. Header: a 16-byte name
// field (the file's own base name and extension), then the u32 offsets of
// the start section, the teleport table, the arena table, the palette block
// and the sky picture's pixels.
//
// Start section (116 bytes): u32 start arena index; f32 x, y, z; f32
// heading; i32 sky top colour, sky bottom colour, sky picture y offset, x
// offset, width W, height H, reflection top colour (above 0: a reflected
// copy follows the picture), reflection bottom colour; four colour ramps of
// i32 red, green, blue and weight (of 256).
//
// Teleport table: u32 count, entries of i32 number, i32 arena index, f32 x,
// y, z, heading. Arena table: u32 count, entries of an 8-byte name, the u32
// offset of the arena's hotspot list and its f32 camera pitch. A hotspot
// list: u32 count, 36-byte hotspots (i32 type, i32 value, i32 kind; then
// either a box of six f32 or a point of three f32 and a 12-byte name).
// Palette block: u32 level colour count, then 256 RGB triples. Sky picture:
// H rows of W + 4 bytes, twice with the reflection.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr uint32_t DTI_HEADER = 36;
constexpr uint32_t DTI_START_SECTION = 116;
constexpr uint32_t DTI_HOTSPOT = 36;

struct DtiHotspot {
    int32_t type = 0, value = 0, kind = 0;
    float f[6] = {};   // a box: min x, y, z, max x, y, z; a point: x, y, z
    std::string name;  // given: a point and a name (at most 12 characters) over f[3..5]
};

struct DtiArena {
    std::string name;  // at most 8 characters
    uint32_t hotspot_offset = 0;  // 0: where the writer lays the list
    float camera_pitch = 0;
    std::vector<DtiHotspot> hotspots;
};

struct DtiTeleport {
    int32_t number = 0, arena = 0;
    float x = 0, y = 0, z = 0, heading = 0;
};

struct DtiLevel {
    uint32_t start_arena = 0;
    float start[3] = {0, 0, 0};
    float heading = 0;
    int32_t sky_top = 0, sky_bottom = 0, sky_y_offset = 0, sky_x_offset = 0;
    int32_t sky_width = 0, sky_height = 0, reflection_top = 0, reflection_bottom = 0;
    int32_t ramps[4][4] = {};  // red, green, blue, weight
    std::vector<DtiTeleport> teleports;
    std::vector<DtiArena> arenas;
    uint32_t level_colours = 0;
    Bytes palette;     // 768 bytes; shorter is padded with zeros
    Bytes sky_pixels;  // H x (W + 4), twice with a reflection
};

// Where the sections of a file written for a level lie.
struct DtiOffsets {
    uint32_t start, teleports, arenas, palette, sky, end;
};

DtiHotspot dti_box_hotspot(int32_t type, int32_t value, int32_t kind, const float min[3], const float max[3]);
DtiHotspot dti_point_hotspot(int32_t type, int32_t value, const float at[3], const char* name);

Bytes dti_image(const char* file_name, const DtiLevel& l, DtiOffsets* where = nullptr);
Bytes dti_file(const char* file_name, const DtiLevel& l);
