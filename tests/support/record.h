// The recording display back-end: what the core hands to the back-end's
// entry points, captured call by call, for tests that link it in place of a
// program's back-end (see tests/main/render/links.cmake). It records
// game_soft's fills (the ends of draw_triangle's dispatch and of the clipped
// lines) and the texture store calls.
#pragma once
#include <cstdint>
#include <vector>

#include "main/render/clip.h"

struct Material;

enum class DrawKind {
    textured,      // draw_textured_triangle: material
    sky,           // draw_sky_triangle: value = k
    wobble,        // draw_wobble_triangle
    flat,          // fill_flat_triangle: value = colour
    remap,         // fill_remap_triangle: table
    flat_line,     // draw_flat_line: value = colour, x0 .. y1
    remap_line,    // draw_remap_line: value = table number, x0 .. y1
    make_texture,  // material
    free_texture,  // material
};

struct DrawCall {
    DrawKind kind;
    int value;
    const Material* material;
    const uint8_t* table;
    ScreenVertex v[3];
    TexCoord t[3];
    int x0, y0, x1, y1;
};

extern std::vector<DrawCall> draw_record;

void clear_draw_record();
// The recorded calls of one kind.
std::vector<DrawCall> recorded(DrawKind kind);
