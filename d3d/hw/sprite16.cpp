// Sixteen-bit sprite and span blitters of the hardware programs.
#include "d3d/hw/sprite16.h"

#include <cstring>

#include "d3d/hw/backend.h"
#include "main/app/spanlist.h"
#include "main/app/spanstep.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"

namespace {

// Moves by bytes, since pitches and row skips are byte counts while the pointer counts pixels.
uint16_t* byte_step(uint16_t* p, int32_t bytes) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + bytes);
}

}  // namespace

// Uses up the block as it runs: rows, dest, source_row and y_fraction all change, so it must be
// set up again before another blit.
void blit_scaled_sprite_16(SpanBlit16* b) {
    for (; b->rows > 0; b->rows--) {
        RowWalk w{b->source_row, b->x_start_fraction, b->x_fraction_step, b->x_step};
        uint16_t* d = b->dest;
        for (int32_t i = 0; i < b->columns; i++, d++) {
            uint8_t p = w.next();
            // A transparent pixel still moves d, which keeps source and screen columns in step.
            if (p) *d = b->colours[p];
        }
        b->dest = byte_step(d, b->dest_skip);
        uint32_t before = b->y_fraction;
        b->y_fraction += b->y_fraction_step;
        // A sum smaller than before means the 32-bit fraction wrapped: 0xC0000000 + 0x80000000
        // gives 0x40000000, so one extra source_width is added.
        b->source_row += b->row_bytes + (b->y_fraction < before ? b->source_width : 0);
    }
}

void draw_scaled_sprite(const ScaledSprite* s) {
    int left = camera->window_left, top = camera->window_top;
    ScaledClip c;
    if (!clip_scaled_sprite(s, left, top, camera->view_width, camera->view_height, &c)) return;
    uint16_t* pixels;
    int32_t pitch;
    if (lock_screen(&pixels, &pitch) != 0) return;
    SpanBlit16 b;
    set_blit_steps(&b, s, c);
    // Rows are stepped in bytes, columns in pixels. The clip is relative to the window, so the
    // window's corner is added to both.
    b.dest = byte_step(pixels, (c.top + top) * pitch) + c.left + left;
    b.dest_skip = pitch - 2 * c.columns;
    memcpy(b.colours, screen_colours, sizeof b.colours);
    blit_scaled_sprite_16(&b);
    unlock_screen();
}

// ---- run-coded view images ----

void unpack_rle_screen(const uint8_t* stream) {
    RleLimit limit = rle_limit(stream);
    uint16_t* pixels;
    int32_t pitch;
    if (lock_screen(&pixels, &pitch) != 0) return;
    // After 600 pixels a 1280-byte pitch leaves a skip of 80 bytes; masking bit 0 keeps the skip
    // even for 16-bit pixels.
    blit_rle_sprite(stream, uint32_t(limit.end - stream), pixels, (pitch & ~1) - 2 * VIEW_WIDTH, screen_colours);
    unlock_screen();
}

// ---- span lists ----

// The blend table has weights 0..8; a larger weight byte reads as 8.
static const uint16_t* blend_row(const SpanList16* b, uint8_t weight) {
    // Weight 3 starts at entry 768; 8 and 200 both start at 2048.
    return b->blend + (weight < SPAN_BLEND_WEIGHTS ? weight : SPAN_BLEND_WEIGHTS - 1) * SCREEN_COLOURS;
}

void draw_span_list(SpanList16* b) {
    const uint8_t* list = b->span_lists;
    SpanListRecord r{};
    for (int row = 0; row < VIEW_HEIGHT; row++) {
        // A record is read on even rows only and kept in r for the odd row after it. When reading
        // fails, the rows already drawn stay.
        if ((row & 1) == 0 && !next_span_record(&list, &r)) return;
        RowWalk w{b->source_row, b->x_start_fraction, b->x_fraction_step, b->x_step};
        uint16_t* d = b->dest;
        // One walk feeds all three runs, so they must stay in left, middle, right order. Each
        // group is four pixels, and each edge pixel has its own weight.
        for (uint32_t i = 0; i < 4 * r.left_groups; i++) *d++ = blend_row(b, r.left[i])[w.next()];
        for (uint32_t i = 0; i < 4 * r.middle_groups; i++) *d++ = b->middle[w.next()];
        for (uint32_t i = 0; i < 4 * r.right_groups; i++) *d++ = blend_row(b, r.right[i])[w.next()];
        b->dest = byte_step(d, b->dest_skip);
        uint32_t before = b->y_fraction;
        b->y_fraction += b->y_fraction_step;
        b->source_row += b->row_bytes + (b->y_fraction < before ? SPAN_SOURCE_PITCH : 0);
    }
}

void blit_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx, int dy) {
    suspend_scene();
    if (second) draw_rle_sprite_at(x + dx, y + dy, second);
    draw_rle_sprite_at(x, y, sprite);
    resume_scene();
}
