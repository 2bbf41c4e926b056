// Clipping of triangles and lines against the view volume |x| <= z,
// |y| <= z, z >= NEAR_PLANE_Z, in camera space.
#include "main/render/clip.h"
#include "main/render/clipstage.h"

#include <cmath>

#include "main/app/clock.h"
#include "main/level/camera.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "share/loadmats.h"

uint8_t* level_colour_tables;
int32_t level_colour_table_count;
int32_t floor_span_mode;
ref32<Material>* latched_face_materials;

// Texture coordinates carried through the stages.
struct ClipTex {
    TexCoord t;
    static ClipTex between(const ClipTex& p, const ClipTex& q, float t) {
        return {{p.t.u + (q.t.u - p.t.u) * t, p.t.v + (q.t.v - p.t.v) * t}};
    }
};

// Parameter of the crossing of edge P -> Q with the plane.
float plane_crossing(uint32_t plane, const ScreenVertex& p, const ScreenVertex& q) {
    switch (plane) {
    case OUT_NEAR:
        return (NEAR_PLANE_Z - p.z) / (q.z - p.z);
    case OUT_LEFT:
        return (-p.x - p.z) / ((q.x - p.x) + (q.z - p.z));
    case OUT_RIGHT:
        return (p.z - p.x) / ((q.x - p.x) - (q.z - p.z));
    case OUT_BOTTOM:
        return (p.z - p.y) / ((q.y - p.y) - (q.z - p.z));
    default:
        return (-p.z - p.y) / ((q.y - p.y) + (q.z - p.z));
    }
}

// The point at t on P -> Q placed on the plane, with the outcode it can still
// have there: after the near plane one side bit at most, after the left and
// right planes a vertical bit, after the bottom and top planes none. A point
// with no bit left is projected at once.
void place_on_plane(uint32_t plane, const ScreenVertex& p, const ScreenVertex& q, float t, ScreenVertex* out) {
    float x = p.x + (q.x - p.x) * t;
    float y = p.y + (q.y - p.y) * t;
    float z;
    uint32_t code = 0;
    switch (plane) {
    case OUT_NEAR:
        z = NEAR_PLANE_Z;
        if (x < -NEAR_PLANE_Z)
            code = OUT_LEFT;
        else if (x > NEAR_PLANE_Z)
            code = OUT_RIGHT;
        else if (y > NEAR_PLANE_Z)
            code = OUT_BOTTOM;
        else if (y < -NEAR_PLANE_Z)
            code = OUT_TOP;
        break;
    case OUT_LEFT:
    case OUT_RIGHT:
        z = plane == OUT_LEFT ? -x : x;
        if (y > z)
            code = OUT_BOTTOM;
        else if (y < -z)
            code = OUT_TOP;
        break;
    case OUT_BOTTOM:
        z = y;
        break;
    default:
        z = -y;
        break;
    }
    out->x = x;
    out->y = y;
    out->z = z;
    out->outcode = code;
    out->sx = 0.0f;
    out->sy = 0.0f;
    if (code == 0)
        project_vertex(out);
}

void clip_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code) {
    if (!draw_this_frame)
        return;
    uint32_t oa = a->outcode, ob = b->outcode, oc = c->outcode;
    if (oa & ob & oc)
        return;
    latched_face_materials = material_state.face_materials;
    if ((oa | ob | oc) == 0) {
        if (clip_drawable(*a) && clip_drawable(*b) && clip_drawable(*c))
            draw_triangle(a, b, c, ta, tb, tc, code);
        return;
    }
    ClipPoint<ClipTex> buf[2][CLIP_MAX];
    buf[0][0] = {*a, {*ta}};
    buf[0][1] = {*b, {*tb}};
    buf[0][2] = {*c, {*tc}};
    int n = 3;
    const ClipPoint<ClipTex>* out = clip_polygon(buf, &n, oa | ob | oc);
    if (!out)
        return;
    ScreenVertex v[CLIP_MAX];
    TexCoord t[CLIP_MAX];
    for (int i = 0; i < n; i++) {
        if (!clip_drawable(out[i].v))
            return;
        v[i] = out[i].v;
        t[i] = out[i].p.t;
    }
    draw_clipped_polygon(v, t, n, code);
}

// A line end on its way through the stages, with the share of the original
// line that it keeps (for the colour ramp of draw_line_3d).
struct LineEnd {
    ScreenVertex v;
    float kept;
    int colour;
};

// Clips both ends in stage order. With swap_ends the ends are exchanged
// before a stage whenever the first one is outside, so the second is always
// the one moved (and its kept share shrinks); otherwise the crossing is taken
// along a -> b and the end outside moves, the ends keeping their order.
// Returns false when nothing of the line is left, or an end left is no
// number (its kept share is then none either).
static bool clip_line_ends(LineEnd* a, LineEnd* b, bool swap_ends) {
    if (a->v.outcode & b->v.outcode)
        return false;
    for (uint32_t plane : CLIP_PLANES) {
        if (!((a->v.outcode | b->v.outcode) & plane))
            continue;
        if (a->v.outcode & b->v.outcode & plane)
            return false;
        if (swap_ends && (a->v.outcode & plane)) {
            LineEnd swap = *a;
            *a = *b;
            *b = swap;
        }
        float t = plane_crossing(plane, a->v, b->v);
        ScreenVertex moved;
        place_on_plane(plane, a->v, b->v, t, &moved);
        LineEnd* end = (a->v.outcode & plane) ? a : b;
        end->v = moved;
        end->kept *= t;
    }
    return (a->v.outcode | b->v.outcode) == 0 && clip_drawable(a->v) && clip_drawable(b->v);
}

void clip_line(const ScreenVertex* a, const ScreenVertex* b, int code) {
    LineEnd p = {*a, 1.0f, 0}, q = {*b, 1.0f, 0};
    if (!clip_line_ends(&p, &q, false))
        return;
    draw_clipped_line(&p.v, &q.v, code);
}

void draw_line_3d(const ScreenVertex* a, const ScreenVertex* b, int colour_a, int colour_b) {
    LineEnd p = {*a, 1.0f, colour_a}, q = {*b, 1.0f, colour_b};
    if (!clip_line_ends(&p, &q, true))
        return;
    float ca = float(p.colour), cb = float(q.colour);
    // The kept shares held to 0..1. Each stage's crossing lies between the
    // ends, but where the ends' coordinates are far larger than the line's
    // length the crossings' rounding can take a share past 1, and the stages
    // multiply it.
    int first = int(cb + (ca - cb) * clamp_unit(p.kept));
    int second = int(ca + (cb - ca) * clamp_unit(q.kept));
    draw_clipped_shaded_line(&p.v, &q.v, first, second);
}

void draw_line_object(ViewObject* o) {
    Matrix view = camera->view_matrix;
    const Vector from = {o->box[0], o->box[1], o->box[2]};
    const Vector to = {o->box[3], o->box[4], o->depth};
    ScreenVertex a, b;
    transform_vertex(&view, &from, &a);
    transform_vertex(&view, &to, &b);
    draw_line_3d(&a, &b, 17, 37);
}
