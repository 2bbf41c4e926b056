// Triangle and line clipping against the view volume, the ColorCode
// convention and the display entry point draw_triangle.
//
// ColorCode (signed, carried by every triangle and 3D line):
//   0 and above     index into the current face-material table
//   -1 .. -255      flat palette colour -code
//   -990 .. -1010   sky triangle, picture shifted by 8 x (code + 1000) rows
//   -1024 .. -1027  translucent through colour table -1024 - code
//   -1028           distortion (the pixels under the triangle shift sideways)
//   -1029 and below translucent through colour table -1029 - code
//   anything else   flat colour by the low byte of -code
// Lines map codes below -1023 to colour table -1024 - code and draw every
// other code as a flat colour.
#pragma once
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/vertex.h"

struct Material;
struct ViewObject;

constexpr int CODE_SKY_FIRST = -1010;
constexpr int CODE_SKY_LAST = -990;
constexpr int CODE_SKY_CENTRE = -1000;
constexpr int CODE_REMAP_FIRST = -1027;  // tables 3 .. 0 up to -1024
constexpr int CODE_REMAP_LAST = -1024;
constexpr int CODE_WOBBLE = -1028;
constexpr int CODE_REMAP_HIGH = -1029;   // table 0 of the second range
constexpr int FLAT_NO_MATERIAL = 255;    // a missing or untextured material

// A texture-coordinate pair in texels.
#pragma pack(push, 1)
struct TexCoord {
    float u, v;
};
#pragma pack(pop)
static_assert(sizeof(TexCoord) == 8);

// The 256-byte tables that translucent codes read (table k at 256 k) and how
// many the current block holds; whoever installs a block sets both. An index
// at or beyond the count draws as a flat colour.
extern uint8_t* level_colour_tables;
extern int32_t level_colour_table_count;

// Read by the textured span set-up: rows of constant depth. The arena drawer
// sets it per triangle, the object drawers clear it.
extern int32_t floor_span_mode;

// The face-material table clip_triangle latched on entry; draw_triangle reads
// it for every piece of that triangle.
extern ref32<Material>* latched_face_materials;

// Clips one triangle against the near plane and the four sides of the view
// and draws what is left. The caller's vertices are not modified. Nothing is
// drawn on a frame that is not drawn (draw_this_frame 0).
void clip_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code);
// One-colour line; drawn also on frames that are not drawn.
void clip_line(const ScreenVertex* a, const ScreenVertex* b, int code);
// Line whose palette index runs from colour_a at a to colour_b at b.
void draw_line_3d(const ScreenVertex* a, const ScreenVertex* b, int colour_a, int colour_b);
// View object call-back: a line from the entry's first point (box 0..2) to
// its second (box 3, box 4, depth) in colours 17 and 37.
void draw_line_object(ViewObject* o);

// Display entry point: one projected triangle, all outcodes 0.
void draw_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code);

// The back-end ends of the clipper; each program links its own forms.
// A clipped convex polygon of 3..8 vertices, all outcodes 0 (game_soft draws
// it as a fan from its first vertex).
void draw_clipped_polygon(const ScreenVertex* v, const TexCoord* t, int n, int code);
// A clipped line, both ends projected.
void draw_clipped_line(const ScreenVertex* a, const ScreenVertex* b, int code);
void draw_clipped_shaded_line(const ScreenVertex* a, const ScreenVertex* b, int colour_a, int colour_b);
