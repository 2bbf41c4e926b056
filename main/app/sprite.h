// Sprites over the 3D picture: run-length sprites placed by their hot spot,
// and scaled sprites drawn through a span routine chosen by the caller
// (transparent, opaque, or blended through a 64K colour table).
//
// draw_scaled_sprite, draw_rle_sprite_pair, span_copy_opaque and
// span_copy_blended are game_soft's forms in soft/sprite.cpp; the hardware
// programs bring their own draw_scaled_sprite and draw_rle_sprite_pair.
// draw_scaled_sprite_to is one form for every program.
#pragma once
#include <cstdint>
#include "main/app/viewbuf.h"

// ---- run-length sprites (RleSprite records, used in place) ----

// Nothing for null; else draw_rle_sprite_fast with the top-left corner at
// (x - hot x, y - hot y).
void draw_rle_sprite_at(int x, int y, const RleSprite* sprite);
// The second sprite (or null) at (x + dx, y + dy) first, then the first at
// (x, y).
void draw_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx,
                          int dy);
// The clipped forms placed by the hot spot: mirrored in x, flipped in y,
// both, or neither.
void draw_rle_sprite_mirrored(int x, int y, int mirror_x, int flip_y, const RleSprite* sprite);

// Right and bottom are one past the last covered pixel.
struct RleRect {
    int32_t left, top, right, bottom;
};
// The rectangle of the non-transparent pixels of a sprite stream with its
// top-left corner at (x, y), clipped to the view; 0 when nothing is visible.
int get_rle_sprite_bounds(int x, int y, RleRect* out, RleSize size, const uint8_t* stream);

// ---- scaled sprites ----

// What the blit hands to a span routine; the routine steps through it.
// Fractions are 16 bits in the upper half of a 32-bit word, so that the
// carry out of an addition moves the source one more byte or row.
struct SpanBlock {
    const uint8_t* source_row;
    uint8_t* dest;
    int32_t dest_advance;   // pitch minus columns
    int32_t source_width;   // bytes per source row
    int32_t columns;
    int32_t rows;
    int32_t x_step;         // whole source bytes per column
    uint32_t x_fraction_step;
    uint32_t x_start_fraction;
    int32_t row_bytes;      // whole source bytes per destination row
    uint32_t y_fraction_step;
    uint32_t y_fraction;
    const void* extra;
};
typedef void (*SpanRoutine)(SpanBlock* block);

// Filled by the caller for each draw.
struct ScaledSprite {
    int32_t x, y;              // view position of the centre
    int32_t x_scale, y_scale;  // 256 = natural size
    int32_t width, height;     // source size
    const uint8_t* pixels;     // width x height bytes, row by row
    SpanRoutine span;
    const void* extra;         // span_copy_blended: the 64K table
};

// A scaled sprite clipped to a rectangle: where its visible part starts in
// the rectangle, its size, and the source positions and steps (fractions in
// the upper 16 bits, as in SpanBlock).
struct ScaledClip {
    const uint8_t* source_row;
    int32_t left, top;          // in the rectangle
    int32_t columns, rows;
    int32_t x_step;
    uint32_t x_fraction_step;
    uint32_t x_start_fraction;
    int32_t row_bytes;
    uint32_t y_fraction_step;
    uint32_t y_fraction;
};
// False when the scaled size or the visible part is empty.
bool clip_scaled_sprite(const ScaledSprite* s, int clip_left, int clip_top, int clip_width, int clip_height,
                        ScaledClip* out);

// The source walk of a clipped sprite into a blit record of either depth
// (SpanBlock, or the hardware programs' 16-bit one: the same field names).
template <class Blit>
inline void set_blit_steps(Blit* b, const ScaledSprite* s, const ScaledClip& c) {
    b->source_row = c.source_row;
    b->source_width = s->width;
    b->columns = c.columns;
    b->rows = c.rows;
    b->x_step = c.x_step;
    b->x_fraction_step = c.x_fraction_step;
    b->x_start_fraction = c.x_start_fraction;
    b->row_bytes = c.row_bytes;
    b->y_fraction_step = c.y_fraction_step;
    b->y_fraction = c.y_fraction;
    b->extra = s->extra;
}

// Clipped to the current camera's viewport of the view.
void draw_scaled_sprite(const ScaledSprite* s);
// Into an 8-bit buffer of pitch bytes a row, clipped to the rectangle.
void draw_scaled_sprite_clipped(const ScaledSprite* s, int clip_left, int clip_top, int clip_width, int clip_height,
                                int pitch, uint8_t* base);
// Into any 8-bit buffer, clipped to 0..width-1 x 0..height-1.
void draw_scaled_sprite_to(const ScaledSprite* s, int width, int height, int pitch, uint8_t* dest);

// Leaves the destination where the source pixel is 0.
void span_copy_transparent(SpanBlock* b);
// Where the source pixel s is not 0 the destination d becomes
// table[s * 256 + d] (extra is the 64K table).
void span_copy_blended(SpanBlock* b);
// Every source pixel.
void span_copy_opaque(SpanBlock* b);
