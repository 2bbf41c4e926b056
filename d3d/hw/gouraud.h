// Translucent triangles whose colour changes from vertex to vertex (the
// stream tube, the options screen's Gouraud test), clipped in camera space
// by the core's stages with a colour at every vertex, and submitted as one
// Gouraud triangle or polygon.
#pragma once
#include <cstdint>
#include "main/render/vertex.h"

// Skips the face (result 1) when the eye lies behind its plane (a, b, c, d);
// otherwise clips and draws it (result 0).
int draw_shaded_face(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const float* plane,
                     int code_a, int code_b, int code_c);
// The vertex colours are the translucent colours of the three codes; the
// primitive carries code_a. Nothing on a frame that is not drawn.
void clip_gouraud_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, int code_a,
                           int code_b, int code_c);
// The colour 0xAARRGGBB of a code at a vertex: its translucent colour, or
// the opaque palette colour of a code that has none.
uint32_t gouraud_colour(int code);
