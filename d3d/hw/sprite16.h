// The hardware programs' sixteen-bit blitters: scaled sprites, full-view
// run-coded images and the free-fall backdrop's span lists, each writing
// 16-bit pixels into the locked draw surface through a colour table.
#pragma once
#include <cstdint>
#include "d3d/hw/screen16.h"

// One scaled-sprite blit. Fractions are 16 bits in the upper half of a
// 32-bit word, so the carry of an addition moves the source one more byte
// (or row).
struct SpanBlit16 {
    const uint8_t* source_row;
    uint16_t* dest;
    int32_t dest_skip;          // bytes after each row: pitch minus twice the columns
    int32_t source_width;       // bytes added on a carry of the row fraction
    int32_t columns;
    int32_t rows;               // counted down to 0
    int32_t x_step;
    uint32_t x_fraction_step;
    uint32_t x_start_fraction;
    int32_t row_bytes;          // whole source rows of the vertical step, in bytes
    uint32_t y_fraction_step;
    uint32_t y_fraction;
    const void* extra;          // the sprite's table pointer, carried along
    uint16_t colours[SCREEN_COLOURS];   // screen_colours when the blit was set up
};

// The span routine of every scaled sprite of the hardware programs; source
// pixel 0 leaves the screen as it is.
void blit_scaled_sprite_16(SpanBlit16* b);

// Decodes a run-coded view image of length bytes into 600-pixel rows from
// dest, skip bytes between rows, through table; stops at the end code, at
// the stream's end and after 360 rows.
void blit_rle_sprite(const uint8_t* stream, uint32_t length, uint16_t* dest, int32_t skip, const uint16_t* table);

// Decodes an IntroStill's run-length image into 600-pixel rows from dest,
// pitch bytes apart, through table (the walk of main/frontend/introstill.h).
// The pixels written, or -1 when a count runs past the size bytes.
int decode_intro_still_16(const uint8_t* stream, uint32_t size, uint16_t* dest, int32_t pitch,
                          const uint16_t* table);

constexpr int SPAN_BLEND_WEIGHTS = 9;

// The sixteen-bit span-list blit of the free-fall backdrop.
struct SpanList16 {
    uint32_t x_start_fraction;
    uint32_t y_fraction;
    uint32_t x_fraction_step;
    uint32_t y_fraction_step;
    int32_t x_step;
    int32_t row_bytes;
    const uint8_t* source_row;  // rows of 1024 bytes
    const uint8_t* span_lists;  // one list for each pair of rows
    int32_t dest_skip;          // bytes after each 600-pixel row
    uint16_t* dest;
    const uint16_t* middle;     // 256 pixels for the middle groups
    uint16_t blend[SPAN_BLEND_WEIGHTS * SCREEN_COLOURS];   // weight x 256 + colour
};

// 360 rows into the locked screen; the caller has locked it. Stops at a
// list whose counts do not fit a row.
void draw_span_list(SpanList16* b);

struct RleSprite;
// The hero's sprite pair blitted into the screen, the second sprite (when
// there is one) at (x + dx, y + dy) under the first, inside a suspended
// scene.
void blit_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx, int dy);
