// Flat and remap triangles and the two line routines behind the clipped 3D
// lines. Coordinates are taken as integers (rounded down) and edges walked
// in 16.16 from the pixel centre.
#include "soft/fills.h"

#include <cstring>

#include "main/app/viewbuf.h"
#include "main/render/clip.h"
#include "main/render/vertex.h"

namespace {

// row(y, left, right) with 16.16 edge positions for rows ya .. yc - 1. The
// upper rows keep the left/right choice made from the steps; the lower rows
// compare the two edges on every row.
template <class Row>
void walk_flat_edges(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, Row row) {
    int xa = int(a->sx), ya = int(a->sy);
    int xb = int(b->sx), yb = int(b->sy);
    int xc = int(c->sx), yc = int(c->sy);
    if (yc - ya <= 0)
        return;
    int32_t long_x = xa * 65536 + 32768;
    int32_t long_dx = (xc - xa) * 65536 / (yc - ya);
    int y = ya;
    if (yb > ya) {
        int32_t short_x = long_x;
        int32_t short_dx = (xb - xa) * 65536 / (yb - ya);
        bool long_left = long_dx < short_dx;
        for (; y < yb; y++) {
            if (long_left)
                row(y, long_x, short_x);
            else
                row(y, short_x, long_x);
            long_x += long_dx;
            short_x += short_dx;
        }
    }
    if (yc > yb) {
        int32_t short_x = xb * 65536 + 32768;
        int32_t short_dx = (xc - xb) * 65536 / (yc - yb);
        for (; y < yc; y++) {
            if (long_x < short_x)
                row(y, long_x, short_x);
            else
                row(y, short_x, long_x);
            long_x += long_dx;
            short_x += short_dx;
        }
    }
}

}  // namespace

void fill_flat_triangle(uint8_t colour, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    walk_flat_edges(a, b, c, [&](int y, int32_t left, int32_t right) {
        int l = left >> 16, n = (right >> 16) - l + 1;
        if (n > 0)
            memset(ViewBuffer + y * VIEW_PITCH + l, colour, size_t(n));
    });
}

// One column fewer on the right than the flat fill.
void fill_remap_triangle(const uint8_t* table, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    walk_flat_edges(a, b, c, [&](int y, int32_t left, int32_t right) {
        uint8_t* d = ViewBuffer + y * VIEW_PITCH + (left >> 16);
        uint8_t* end = ViewBuffer + y * VIEW_PITCH + (right >> 16);
        for (; d < end; d++)
            *d = table[*d];
    });
}

void fill_flat_triangle_guarded(uint8_t colour, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    const ScreenVertex* v[3] = {a, b, c};
    for (const ScreenVertex* p : v)
        if (!(p->sx >= 0.0f && p->sx < float(VIEW_WIDTH) && p->sy >= 0.0f && p->sy < float(VIEW_HEIGHT)))
            return;
    auto order = [&](int i, int j) {
        if (v[i]->sy > v[j]->sy) {
            const ScreenVertex* t = v[i];
            v[i] = v[j];
            v[j] = t;
        }
    };
    order(0, 1);
    order(0, 2);
    order(1, 2);
    fill_flat_triangle(colour, v[0], v[1], v[2]);
}

namespace {

// Runs along the major axis: every run but the first may be one longer when
// the fraction of the run length carries. pixel(p) draws at view offset p.
template <class Pixel>
void draw_runs(int x0, int y0, int x1, int y1, Pixel pixel) {
    if (x0 > x1) {
        int t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
    }
    int dx = x1 - x0, dy = y1 - y0;
    int row_step = VIEW_PITCH;
    if (dy < 0) {
        row_step = -VIEW_PITCH;
        dy = -dy;
    }
    // Mostly horizontal: runs along rows, one row further after each; else
    // runs down (or up) columns, one column right after each.
    bool flat = dx >= dy;
    int runs = (flat ? dy : dx) + 1;
    int along = flat ? 1 : row_step, across = flat ? row_step : 1;
    uint32_t run = uint32_t((flat ? dx : dy) + 1) * 65536u / uint32_t(runs);
    uint32_t whole = run >> 16, frac = run << 16, acc = 0;
    int p = y0 * VIEW_PITCH + x0;
    for (int i = 0; i < runs; i++) {
        uint32_t next = acc + frac;
        uint32_t n = whole + (next < acc);
        acc = next;
        for (uint32_t j = 0; j < n; j++, p += along)
            pixel(p);
        p += across;
    }
}

}  // namespace

void draw_flat_line(int colour, int x0, int y0, int x1, int y1) {
    draw_runs(x0, y0, x1, y1, [&](int p) { ViewBuffer[p] = uint8_t(colour); });
}

void draw_remap_line(int table, int x0, int y0, int x1, int y1) {
    if (!level_colour_tables || table < 0 || table >= level_colour_table_count)
        return;
    const uint8_t* t = level_colour_tables + 256 * table;
    draw_runs(x0, y0, x1, y1, [&](int p) { ViewBuffer[p] = t[ViewBuffer[p]]; });
}
