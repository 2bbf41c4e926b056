// The sprite forms shared by every program: run-length sprites by their hot
// spot, their bounds, and the transparent span routine.
#include "main/app/sprite.h"

#include <cstddef>

#include "main/app/spanstep.h"

// The stream past the header; the header itself must lie inside the
// sprite's blob.
static const uint8_t* sprite_stream(const RleSprite* s) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(s);
    rle_need(rle_limit(at), at, sizeof(RleSprite));
    return at + sizeof(RleSprite);
}

static RleSize sprite_size(const RleSprite* s) { return {s->width, s->height}; }

void draw_rle_sprite_at(int x, int y, const RleSprite* sprite) {
    if (!sprite) return;
    const uint8_t* stream = sprite_stream(sprite);
    int hot_x = sprite->hot_x, hot_y = sprite->hot_y;
    draw_rle_sprite_fast(x - hot_x, y - hot_y, sprite_size(sprite), stream);
}

void draw_rle_sprite_mirrored(int x, int y, int mirror_x, int flip_y, const RleSprite* sprite) {
    const uint8_t* stream = sprite_stream(sprite);
    RleSize size = sprite_size(sprite);
    // Mirroring measures the hot spot from the opposite edge. With x 100, hot_x 10 and width 40,
    // the plain left edge is 90 and the mirrored one 70, which puts the right edge at 110.
    int left_hot = x - sprite->hot_x, right_hot = x + sprite->hot_x - size.width;
    int top_hot = y - sprite->hot_y, bottom_hot = y + sprite->hot_y - size.height;
    if (mirror_x && flip_y)
        draw_rle_sprite_turned(right_hot, bottom_hot, size, stream);
    else if (mirror_x)
        draw_rle_sprite_mirror_x(right_hot, top_hot, size, stream);
    else if (flip_y)
        draw_rle_sprite_flip_y(left_hot, bottom_hot, size, stream);
    else
        draw_rle_sprite_view(left_hot, top_hot, size, stream);
}

namespace {

struct Bounds {
    int x, y;
    bool any = false;
    RleRect r{};
    // Columns [c0, c1) of sprite row row, clipped to the view.
    void mark(int c0, int c1, int row) {
        int top = y + row;
        int left = x + c0 > 0 ? x + c0 : 0;
        int right = x + c1 < VIEW_WIDTH ? x + c1 : VIEW_WIDTH;
        if (top < 0 || top >= VIEW_HEIGHT || left >= right) return;
        // The first visible span seeds the rectangle; until then r holds zeros, which would
        // wrongly pull left and top to 0.
        if (!any) r = {left, top, right, top + 1};
        any = true;
        if (left < r.left) r.left = left;
        if (right > r.right) r.right = right;
        if (top < r.top) r.top = top;
        if (top + 1 > r.bottom) r.bottom = top + 1;
    }
};

}  // namespace

// Walks the codes without drawing and merges every non-zero span into b. *out is written only when
// something is visible, so the caller must test the result first.
int get_rle_sprite_bounds(int x, int y, RleRect* out, RleSize size, const uint8_t* s) {
    Bounds b;
    b.x = x;
    b.y = y;
    RleLimit limit = rle_limit(s);
    for (int row = 0; row < size.height; row++) {
        int c = 0;
        for (;;) {
            rle_need(limit, s, 1);
            uint8_t code = *s++;
            // The payload is proved present before it is read: a literal of code 4 needs 5 bytes,
            // a run needs its single colour byte.
            if (code < RLE_END_ROW) rle_need(limit, s, code <= RLE_LITERAL_MAX ? code + 1u : 1u);
            // RLE_END stops the whole walk, even before size.height rows are done, while
            // RLE_END_ROW only moves to the next row.
            if (code == RLE_END) goto done;
            if (code == RLE_END_ROW) break;
            // Pixels past the sprite's width belong to no column.
            if (code <= RLE_LITERAL_MAX) {
                for (int i = 0; i <= code; i++)
                    if (s[i] && c + i < size.width) b.mark(c + i, c + i + 1, row);
                s += code + 1;
                c += code + 1;
            } else {
                int n = code - RLE_RUN_BIAS;
                // The colour byte is consumed even when it is 0, or the next code would be read
                // from the wrong place. A run starting past the width gives an empty span, which
                // mark rejects.
                if (*s++) b.mark(c, c + n < size.width ? c + n : size.width, row);
                c += n;
            }
        }
    }
done:
    if (b.any) *out = b.r;
    return b.any ? 1 : 0;
}

bool clip_scaled_sprite(const ScaledSprite* s, int clip_left, int clip_top, int clip_width, int clip_height,
                        ScaledClip* out) {
    int64_t w = (int64_t(s->width) * s->x_scale) >> 8;
    int64_t h = (int64_t(s->height) * s->y_scale) >> 8;
    // Must come before the divisions below, since a tiny scale can round the size down to 0.
    if (w <= 0 || h <= 0) return false;
    // Steps are 16.16 source pixels per drawn pixel: width 64 at scale 128 gives w 32 and a step
    // of 2.0. Rounding down keeps the last column inside the source row.
    int64_t x_step = (int64_t(s->width) << 16) / w;
    int64_t y_step = (int64_t(s->height) << 16) / h;
    const uint8_t* source = s->pixels;
    uint32_t x_start = 0, y_start = 0;
    // The centre becomes a left edge relative to the clip rectangle. With x 10, w 32, step 2.0 and
    // clip_left 0, left is -6: the source skips 12 bytes and 26 columns remain.
    int64_t left = s->x - (w >> 1) - clip_left;
    if (left < 0) {
        w += left;
        if (w < 1) return false;
        int64_t sx = -left * x_step;
        source += sx >> 16;
        // The fraction moves to the upper half so that 32-bit overflow acts as the carry: two
        // steps of 0x80000000 wrap once and advance one extra pixel.
        x_start = uint32_t(sx & 0xFFFF) << 16;
        left = 0;
    }
    int64_t top = s->y - (h >> 1) - clip_top;
    if (top < 0) {
        h += top;
        if (h < 1) return false;
        int64_t sy = -top * y_step;
        source += int64_t(s->width) * (sy >> 16);
        y_start = uint32_t(sy & 0xFFFF) << 16;
        top = 0;
    }
    // left and top are at least 0 here, so this rejects sprites wholly beyond the right or bottom
    // edge, and empty rectangles.
    if (clip_width - left <= 0 || clip_height - top <= 0) return false;
    // Trimming the right or bottom needs no source change, because the walk starts at the top
    // left.
    if (w > clip_width - left) w = clip_width - left;
    if (h > clip_height - top) h = clip_height - top;
    out->source_row = source;
    out->left = int32_t(left);
    out->top = int32_t(top);
    out->columns = int32_t(w);
    out->rows = int32_t(h);
    out->x_step = int32_t(x_step >> 16);
    out->x_fraction_step = uint32_t(x_step & 0xFFFF) << 16;
    out->x_start_fraction = x_start;
    // Whole rows only, in bytes; step_span_block adds another source_width on a carry. A y step of
    // 1.5 at width 64 advances by 64 and 128 bytes in turn.
    out->row_bytes = int32_t((y_step >> 16) * s->width);
    out->y_fraction_step = uint32_t(y_step & 0xFFFF) << 16;
    out->y_fraction = y_start;
    return true;
}

// Into base (pitch bytes a row) at the rectangle's corner, through the
// sprite's span routine.
static void span_blit_8(const ScaledSprite* s, const ScaledClip& c, int clip_left, int clip_top, int pitch,
                        uint8_t* base) {
    SpanBlock b;
    set_blit_steps(&b, s, c);
    // c.left and c.top are relative to the clip rectangle, so its origin is added back.
    b.dest = base + ptrdiff_t(clip_top + c.top) * pitch + clip_left + c.left;
    // The span routine has already moved dest by the columns drawn; this is the rest of the row.
    b.dest_advance = pitch - c.columns;
    s->span(&b);
}

// The rectangle is not compared with the buffer, so the caller must keep it inside base and pitch.
void draw_scaled_sprite_clipped(const ScaledSprite* s, int clip_left, int clip_top, int clip_width, int clip_height,
                                int pitch, uint8_t* base) {
    ScaledClip c;
    if (clip_scaled_sprite(s, clip_left, clip_top, clip_width, clip_height, &c))
        span_blit_8(s, c, clip_left, clip_top, pitch, base);
}

void draw_scaled_sprite_to(const ScaledSprite* s, int width, int height, int pitch, uint8_t* dest) {
    draw_scaled_sprite_clipped(s, 0, 0, width, height, pitch, dest);
}

void span_copy_transparent(SpanBlock* b) {
    // step_span_block advances both pointers itself, so a skipped pixel still takes up its column.
    step_span_block(b, [](uint8_t* d, uint8_t s) {
        if (s) *d = s;
    });
}
