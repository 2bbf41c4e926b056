// The primitive entry points of the hardware programs beside draw_triangle:
// each back-end (Direct3D, Glide) links its own forms. Vertices are projected
// ScreenVertex records with outcode 0, positions relative to the view.
#pragma once
#include <cstdint>
#include "main/render/clip.h"

// One triangle with per-vertex colours 0xAARRGGBB; nothing for the wobble code.
void draw_gouraud_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, int code,
                           const uint32_t* colour_a, const uint32_t* colour_b, const uint32_t* colour_c);
// A convex polygon of 3..1023 vertices as a fan; nothing for the wobble code.
void draw_polygon(const ScreenVertex* v, const TexCoord* t, int code, int count);
// The same with a colour 0xAARRGGBB per vertex.
void draw_gouraud_polygon(const ScreenVertex* v, const uint32_t* colours, int code, int count);
// One line, Gouraud between the two codes' colours when they differ.
void draw_line(const ScreenVertex* a, const ScreenVertex* b, int code_a, int code_b);
