// The sky triangle (the sky picture upside down inside the triangle) and the
// distortion triangle (view pixels shifted sideways row by row).
#include <cstring>

#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/render/vertex.h"
#include "soft/fills.h"
#include "soft/raster.h"
#include "soft/sky.h"

namespace {

// Rows ya .. yc - 1 between the long edge A-C and the short edges, in 16.16;
// row(y, i, left, right) covers columns left .. right - 1, i counting rows
// from 0. A half without rows gets no step.
template <class Row>
void walk_edges(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, Row row) {
    int ya = int(a->sy), yb = int(b->sy), yc = int(c->sy);
    if (yc <= ya)
        return;
    int32_t long_x = fixed_16(a->sx);
    int32_t long_dx = fixed_16(c->sx - a->sx) / (yc - ya);
    int32_t short_x = long_x, short_dx = 0;
    if (yb > ya)
        short_dx = fixed_16(b->sx - a->sx) / (yb - ya);
    for (int y = ya; y < yc; y++) {
        if (y == yb) {
            short_x = fixed_16(b->sx);
            short_dx = fixed_16(c->sx - b->sx) / (yc - yb);
        }
        int l = long_x < short_x ? long_x : short_x;
        int r = long_x < short_x ? short_x : long_x;
        row(y, y - ya, l >> 16, r >> 16);
        long_x = int32_t(uint32_t(long_x) + uint32_t(long_dx));
        short_x = int32_t(uint32_t(short_x) + uint32_t(short_dx));
    }
}

}  // namespace

void draw_sky_triangle(int k, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    const SkyPicture& s = sky_picture;
    bool reflection = s.has_reflection != 0;
    uint32_t base = reflection ? uint32_t(s.picture_size) : 0;
    uint32_t top = reflection ? s.reflection_top_colour : s.top_colour;
    uint32_t bottom = reflection ? s.reflection_bottom_colour : s.bottom_colour;
    int rows = s.pixels ? s.height : 0;
    uint32_t row_bytes = uint32_t(s.width) + 4;
    // The picture shows upside down: its row falls as the view row rises.
    // Far outside the picture every row is a fill row; the bound keeps the
    // row arithmetic inside 32 bits.
    int64_t row0 = int64_t(8 * k) + VIEW_HEIGHT - int(a->sy) - s.pitch_rows;
    const int64_t far = int64_t(1) << 30;
    int first = int(row0 < -far ? -far : row0 > far ? far : row0);
    walk_edges(a, b, c, [&](int y, int i, int left, int right) {
        uint8_t* d = ViewBuffer + y * VIEW_PITCH + left;
        int n = right - left;
        int r = first - i;
        if (n <= 0)
            return;
        if (r >= 0 && r < rows - 1)
            copy_sky_bytes(s, d, base + uint32_t(r) * row_bytes + uint32_t(s.scroll_x + left), n);
        else
            memset(d, uint8_t(r < 0 ? top : bottom), size_t(n));
    });
}

void draw_wobble_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    // One table entry further each row and each main-loop pass.
    int start = int((uint32_t(game_state.frame_count) + uint32_t(int(a->sy))) & 1023);
    walk_edges(a, b, c, [&](int y, int i, int left, int right) {
        int shift = wobble_table[start + i];
        uint8_t* row = ViewBuffer + y * VIEW_PITCH;
        auto source = [&](int x) {
            x += shift;
            return row[x < 0 ? 0 : x > VIEW_WIDTH - 1 ? VIEW_WIDTH - 1 : x];
        };
        // Each pixel reads its source before the row walk reaches it.
        if (shift > 0)
            for (int x = left; x < right; x++)
                row[x] = source(x);
        else if (shift < 0)
            for (int x = right - 1; x >= left; x--)
                row[x] = source(x);
    });
}
