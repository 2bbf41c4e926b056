// game_soft's triangle and line fills, reached from draw_triangle's dispatch
// by ColorCode and from the clipped lines. Vertices come ordered by screen y,
// top first, all inside the view.
#pragma once
#include <cstdint>

struct Material;
struct ScreenVertex;
struct TexCoord;

// The padded copy a wrapped animated texture is drawn from (soft/loadmats),
// brought to the frame its texels point at; null when it has none.
const uint8_t* wrap_copy_texels(const Material* m);
// Perspective-correct (or, where it is safe, affine) texture mapping.
void draw_textured_triangle(const Material* m, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                            const TexCoord* ta, const TexCoord* tb, const TexCoord* tc);
// The sky picture mirrored inside the triangle, k = code + 1000 (-10..10).
void draw_sky_triangle(int k, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);
// Shifts the view pixels under the triangle sideways.
void draw_wobble_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);
void fill_flat_triangle(uint8_t colour, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);
// Nothing unless every vertex lies in 0 <= x < 600, 0 <= y < 360; the
// vertices in any order.
void fill_flat_triangle_guarded(uint8_t colour, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);
// Every pixel p under the triangle becomes table[p].
void fill_remap_triangle(const uint8_t* table, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);
void draw_flat_line(int colour, int x0, int y0, int x1, int y1);
// Pixels p become table[p] of colour table number table of
// level_colour_tables.
void draw_remap_line(int table, int x0, int y0, int x1, int y1);
