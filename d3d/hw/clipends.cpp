// The hardware programs' ends of the core clipper: a clipped piece goes to
// the back-end as one triangle or one polygon, a clipped line as one line.
#include "d3d/hw/prims.h"

void draw_clipped_polygon(const ScreenVertex* v, const TexCoord* t, int n, int code) {
    if (n == 3)
        draw_triangle(&v[0], &v[1], &v[2], &t[0], &t[1], &t[2], code);
    else
        draw_polygon(v, t, code, n);
}

void draw_clipped_line(const ScreenVertex* a, const ScreenVertex* b, int code) { draw_line(a, b, code, code); }

// The two palette indices as flat colour codes.
void draw_clipped_shaded_line(const ScreenVertex* a, const ScreenVertex* b, int colour_a, int colour_b) {
    draw_line(a, b, -colour_a, -colour_b);
}
