// game_soft's scaled sprites and its span routines over the 8-bit view.
#include "main/app/sprite.h"

#include <cstddef>

#include "main/app/spanstep.h"
#include "main/level/camera.h"

// The scaled blit into base (pitch bytes a row), clipped to the rectangle
// at (clip_left, clip_top) of clip_width x clip_height.
static void scaled_blit(const ScaledSprite* s, int clip_left, int clip_top, int clip_width,
                        int clip_height, int pitch, uint8_t* base) {
    int64_t w = (int64_t(s->width) * s->x_scale) >> 8;
    int64_t h = (int64_t(s->height) * s->y_scale) >> 8;
    if (w <= 0 || h <= 0) return;
    int64_t x_step = (int64_t(s->width) << 16) / w;
    int64_t y_step = (int64_t(s->height) << 16) / h;
    const uint8_t* source = s->pixels;
    uint32_t x_start = 0, y_start = 0;
    int64_t left = s->x - (w >> 1) - clip_left;
    if (left < 0) {
        w += left;
        if (w < 1) return;
        int64_t sx = -left * x_step;
        source += sx >> 16;
        x_start = uint32_t(sx & 0xFFFF) << 16;
        left = 0;
    }
    int64_t top = s->y - (h >> 1) - clip_top;
    if (top < 0) {
        h += top;
        if (h < 1) return;
        int64_t sy = -top * y_step;
        source += int64_t(s->width) * (sy >> 16);
        y_start = uint32_t(sy & 0xFFFF) << 16;
        top = 0;
    }
    if (clip_width - left <= 0 || clip_height - top <= 0) return;
    if (w > clip_width - left) w = clip_width - left;
    if (h > clip_height - top) h = clip_height - top;
    SpanBlock b;
    b.source_row = source;
    b.dest = base + ptrdiff_t(clip_top + top) * pitch + clip_left + left;
    b.dest_advance = int32_t(pitch - w);
    b.source_width = s->width;
    b.columns = int32_t(w);
    b.rows = int32_t(h);
    b.x_step = int32_t(x_step >> 16);
    b.x_fraction_step = uint32_t(x_step & 0xFFFF) << 16;
    b.x_start_fraction = x_start;
    b.row_bytes = int32_t((y_step >> 16) * s->width);
    b.y_fraction_step = uint32_t(y_step & 0xFFFF) << 16;
    b.y_fraction = y_start;
    b.extra = s->extra;
    s->span(&b);
}

void draw_scaled_sprite(const ScaledSprite* s) {
    scaled_blit(s, camera->window_left, camera->window_top, camera->view_width, camera->view_height,
                VIEW_PITCH, ViewBuffer);
}

void draw_scaled_sprite_to(const ScaledSprite* s, int width, int height, int pitch, uint8_t* dest) {
    scaled_blit(s, 0, 0, width, height, pitch, dest);
}

void draw_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx,
                          int dy) {
    if (second) draw_rle_sprite_at(x + dx, y + dy, second);
    draw_rle_sprite_at(x, y, sprite);
}

void span_copy_opaque(SpanBlock* b) {
    step_span_block(b, [](uint8_t* d, uint8_t s) { *d = s; });
}

void span_copy_blended(SpanBlock* b) {
    const uint8_t* table = static_cast<const uint8_t*>(b->extra);
    step_span_block(b, [table](uint8_t* d, uint8_t s) {
        if (s) *d = table[s * 256 + *d];
    });
}
