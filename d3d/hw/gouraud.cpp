// The Gouraud clipper: the core's clipping stages with a colour payload.
#include "d3d/hw/gouraud.h"

#include "d3d/hw/codes.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "main/app/clock.h"
#include "main/app/palette.h"
#include "main/level/camera.h"
#include "main/render/clipstage.h"
#include "main/render/maths.h"

namespace {

// Each byte of the colour moves toward the other end's, truncated toward zero.
struct ClipColour {
    uint32_t c;
    // t runs from p (0) to q (1). The difference is taken in float since it may be negative: 200
    // toward 100 at t = 0.25 gives 175.
    static ClipColour between(const ClipColour& p, const ClipColour& q, float t) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            float a = float((p.c >> shift) & 0xFF), b = float((q.c >> shift) & 0xFF);
            out |= (uint32_t(trunc_i32(a + (b - a) * t)) & 0xFF) << shift;
        }
        return {out};
    }
};

}  // namespace

// Material and sky codes also end in the palette branch, through their flat index: code 5 reads
// entry 251. Palette entries are stored blue, green, red.
uint32_t gouraud_colour(int code) {
    HwCode c = read_colour_code(code);
    if (c.kind == HW_CODE_TRANSLUCENT) return translucent_colours[c.index];
    const uint8_t* e = palette_shadow[c.flat];
    return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

void clip_gouraud_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, int code_a,
                           int code_b, int code_c) {
    uint32_t ca = gouraud_colour(code_a), cb = gouraud_colour(code_b), cc = gouraud_colour(code_c);
    if (!draw_this_frame) return;
    uint32_t oa = a->outcode, ob = b->outcode, oc = c->outcode;
    // A bit common to all three outcodes puts the whole triangle outside one plane, so nothing can
    // be visible.
    if (oa & ob & oc) return;
    // With no bit set there is nothing to cut, and the caller's vertices go straight to the
    // back-end.
    if ((oa | ob | oc) == 0) {
        if (clip_drawable(*a) && clip_drawable(*b) && clip_drawable(*c))
            draw_gouraud_triangle(a, b, c, code_a, &ca, &cb, &cc);
        return;
    }
    ClipPoint<ClipColour> buf[2][CLIP_MAX];
    buf[0][0] = {*a, {ca}};
    buf[0][1] = {*b, {cb}};
    buf[0][2] = {*c, {cc}};
    int n = 3;
    const ClipPoint<ClipColour>* out = clip_polygon(buf, &n, oa | ob | oc);
    if (!out) return;
    ScreenVertex v[CLIP_MAX];
    uint32_t colours[CLIP_MAX];
    for (int i = 0; i < n; i++) {
        // One undrawable vertex drops the whole piece; nothing has been submitted yet at this
        // point.
        if (!clip_drawable(out[i].v)) return;
        v[i] = out[i].v;
        colours[i] = out[i].p.c;
    }
    // Cutting off one corner leaves four vertices, so the polygon form is needed as well.
    if (n == 3)
        draw_gouraud_triangle(&v[0], &v[1], &v[2], code_a, &colours[0], &colours[1], &colours[2]);
    else
        draw_gouraud_polygon(v, colours, code_a, n);
}

int draw_shaded_face(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const float* plane,
                     int code_a, int code_b, int code_c) {
    Vector e = camera->eye;
    // An eye exactly on the plane (sum 0) still draws. The result 0 only says the face passed this
    // test; clipping may still leave nothing of it.
    if (plane[0] * e.x + plane[1] * e.y + plane[2] * e.z + plane[3] < 0.0f) return 1;
    clip_gouraud_triangle(a, b, c, code_a, code_b, code_c);
    return 0;
}
