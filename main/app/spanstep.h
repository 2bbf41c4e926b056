// The stepping shared by the span routines of scaled sprites: for each row
// the x fraction restarts, each column handles one source pixel and moves
// the source by the whole step plus the carry of the fraction; after the row
// the source row moves by its whole bytes, plus one row on a carry of the y
// fraction. The block is left at the position after its last row.
#pragma once
#include "main/app/sprite.h"

// One source walk along a row of a span-list blit: the byte, then the
// fraction's carry and the whole step.
struct RowWalk {
    const uint8_t* s;
    uint32_t fraction;
    uint32_t step;
    int32_t whole;
    uint8_t next() {
        uint8_t v = *s;
        uint32_t before = fraction;
        fraction += step;
        s += whole + (fraction < before ? 1 : 0);
        return v;
    }
};

template <class Pixel>
inline void step_span_block(SpanBlock* b, Pixel pixel) {
    const uint8_t* row = b->source_row;
    uint8_t* d = b->dest;
    uint32_t y_fraction = b->y_fraction;
    for (int r = 0; r < b->rows; r++) {
        const uint8_t* s = row;
        uint32_t x_fraction = b->x_start_fraction;
        for (int c = 0; c < b->columns; c++) {
            pixel(d++, *s);
            uint32_t before = x_fraction;
            x_fraction += b->x_fraction_step;
            s += b->x_step + (x_fraction < before ? 1 : 0);
        }
        d += b->dest_advance;
        uint32_t before = y_fraction;
        y_fraction += b->y_fraction_step;
        row += b->row_bytes + (y_fraction < before ? b->source_width : 0);
    }
    b->source_row = row;
    b->dest = d;
    b->y_fraction = y_fraction;
}
