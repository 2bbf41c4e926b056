// game_soft's backdrop: the source picture stepped across each view row,
// the edges through the weight table.
#include "main/app/spanlist.h"

#include "main/app/spanstep.h"
#include "main/app/viewbuf.h"

// Each span record serves two rows, read on the even one, and a failed read ends the drawing with
// the rows below untouched. Edge pixels look up weight * 256 + texel. A y_fraction sum smaller
// than before has wrapped, which adds one more source row. Both source_row and y_fraction advance
// inside b, so a repeat draw needs them set again.
void draw_span_list(SpanListBlit* b) {
    const uint8_t* list = b->span_list;
    SpanListRecord r{};
    for (int row = 0; row < VIEW_HEIGHT; row++) {
        if ((row & 1) == 0 && !next_span_record(&list, &r)) return;
        RowWalk w{b->source_row, b->x_start_fraction, b->x_fraction_step, b->x_step};
        uint8_t* d = b->dest + row * VIEW_PITCH;
        for (uint32_t i = 0; i < 4 * r.left_groups; i++) *d++ = b->table[r.left[i] * 256 + w.next()];
        for (uint32_t i = 0; i < 4 * r.middle_groups; i++) *d++ = w.next();
        for (uint32_t i = 0; i < 4 * r.right_groups; i++) *d++ = b->table[r.right[i] * 256 + w.next()];
        uint32_t before = b->y_fraction;
        b->y_fraction += b->y_fraction_step;
        b->source_row += b->row_bytes + (b->y_fraction < before ? SPAN_SOURCE_PITCH : 0);
    }
}
