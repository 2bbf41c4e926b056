// game_soft's scaled sprites and its span routines over the 8-bit view.
#include "main/app/sprite.h"

#include "main/app/spanstep.h"
#include "main/level/camera.h"

// The camera must be set: it is read here untested, and draw_sprite_alien returns early without
// one.
void draw_scaled_sprite(const ScaledSprite* s) {
    draw_scaled_sprite_clipped(s, camera->window_left, camera->window_top, camera->view_width, camera->view_height,
                               VIEW_PITCH, ViewBuffer);
}

void draw_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx,
                          int dy) {
    // Drawn first, so the main sprite covers it where they overlap.
    if (second) draw_rle_sprite_at(x + dx, y + dy, second);
    draw_rle_sprite_at(x, y, sprite);
}

// Texel 0 is written too.
void span_copy_opaque(SpanBlock* b) {
    step_span_block(b, [](uint8_t* d, uint8_t s) { *d = s; });
}

void span_copy_blended(SpanBlock* b) {
    const uint8_t* table = static_cast<const uint8_t*>(b->extra);
    step_span_block(b, [table](uint8_t* d, uint8_t s) {
        // Rows by texel, columns by view pixel: texel 3 over 10 reads entry 778.
        if (s) *d = table[s * 256 + *d];
    });
}
