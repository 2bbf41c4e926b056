// Textured triangle set-up: how much perspective a triangle needs, the edge
// walk with a span routine per row, and the affine set-up for the fillers.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "main/app/config.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/render/clip.h"
#include "share/loadmats.h"
#include "soft/fills.h"
#include "soft/raster.h"

namespace {

// Integer rows and columns of a triangle, shared by both set-ups.
struct TriRows {
    int ya;
    int dy_ab, dy_ac, dy_bc;
    int area;  // negative when B lies right of the long edge A-C
};

// x, 1/z, u/z and v/z of a vertex or an edge.
using Lanes = SpanLanes;
using Edge = SpanEdge;

inline Lanes splat(float f) {
    return Lanes{f, f, f, f};
}

Edge make_edge(Lanes p, Lanes q, int rows) {
    return {p, (q - p) / splat(float(rows))};
}

// The texels the loader checked. A still texture narrower than its pitch is
// stored padded to whole rows; an animated one (a frame strip, delta frames)
// keeps rows of its own width, so its last row ends width bytes after its
// start.
uint32_t texel_bytes(const Material* m) {
    if (m->height <= 0) return 0;
    int64_t pitch = int64_t(1) << m->log2_width;
    bool animated = (uint32_t(m->flags) >> 16) != 0;
    int64_t bytes = animated ? (m->height - 1) * pitch + m->width : pitch * m->height;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(bytes);
}

// The blocks of SpanParams that take a whole vector of lanes.
static_assert(offsetof(SpanParams, x_left) % 16 == 0 && offsetof(SpanParams, v_left) == offsetof(SpanParams, x_left) + 12 &&
              offsetof(SpanParams, x_right) % 16 == 0 && offsetof(SpanParams, v_right) == offsetof(SpanParams, x_right) + 12 &&
              offsetof(SpanParams, dx_dx) % 16 == 0 && offsetof(SpanParams, dv_dx) == offsetof(SpanParams, dx_dx) + 12 &&
              offsetof(SpanParams, dx_dx32) % 16 == 0 && offsetof(SpanParams, dv_dx32) == offsetof(SpanParams, dx_dx32) + 12);

// Rows y .. y + n - 1 between two edges: the rows routine standing for
// the span routine, else one span routine call a row, each end's four
// values going to the parameters as one block.
void walk_rows(SpanRoutine span, SpanRowsRoutine rows, int y, int n, Edge& left_edge, Edge& right_edge) {
    uint8_t* row = ViewBuffer + y * VIEW_PITCH;
    if (rows)
        return rows(row, n, left_edge, right_edge);
    SpanParams& p = span_params;
    walk_edge_rows(row, n, left_edge, right_edge, [&](uint8_t* dest, int lx, int count, Lanes left, Lanes right) {
        p.left_x = lx;
        p.dest = dest;
        p.count = count;
        memcpy(&p.x_left, &left, sizeof left);
        memcpy(&p.x_right, &right, sizeof right);
        span();
    });
}

// Gradients of the lanes across the triangle per pixel to the right, the
// area pushed away from zero by two pixels a row.
Lanes gradients(Lanes a, Lanes b, Lanes c, const TriRows& r, float area) {
    return ((c - a) * splat(float(r.dy_ab)) + (a - b) * splat(float(r.dy_ac))) / splat(area);
}

// The texels a triangle reads and the span kind's two flag bits: a wrapped
// animated texture whose frame its masks read past goes through its padded
// copy, or is drawn clamped when it has none.
static int texture_bits(const Material* m, const uint8_t** texels) {
    *texels = m->texels.get();
    int bits = m->flags & 3;
    if ((bits & MATERIAL_WRAP) && material_wants_wrap_copy(m)) {
        if (const uint8_t* copy = wrap_copy_texels(m))
            *texels = copy;
        else
            bits &= ~MATERIAL_WRAP;
    }
    return bits;
}

void draw_perspective(const Material* m, const ScreenVertex* const v[3], const TexCoord* const t[3],
                      const TriRows& r) {
    SpanParams& p = span_params;
    const int bits = texture_bits(m, &p.texels);
    p.log2_width = m->log2_width;
    p.width = 1 << m->log2_width;
    p.u_mask = m->u_mask;
    p.v_mask = m->v_mask;
    p.texel_limit = texel_bytes(m);

    int pushed = r.area > 0 ? r.area + 2 * r.dy_ac : r.area - 2 * r.dy_ac;
    float area = float(pushed);
    Lanes w = splat(1.0f) / Lanes{v[0]->z, v[1]->z, v[2]->z, 1.0f};
    Lanes pv[3];
    for (int i = 0; i < 3; i++)
        pv[i] = Lanes{v[i]->sx, w[i], t[i]->u * w[i], t[i]->v * w[i]};
    const Lanes &a = pv[0], &b = pv[1], &c = pv[2];
    Lanes g = gradients(a, b, c, r, area), g32 = g * splat(32.0f);
    memcpy(&p.dx_dx, &g, sizeof g);
    memcpy(&p.dx_dx32, &g32, sizeof g32);
    int kind = bits + (floor_span_mode ? SPAN_GROUP_ENDS : 0);
    SpanRoutine span = SpanTable[kind];
    SpanRowsRoutine rows = span_rows_of(kind);

    // No sub-pixel correction: the first row takes the vertex values as they are.
    Edge long_edge = make_edge(a, c, r.dy_ac);
    int y = r.ya;
    if (r.dy_ab > 0) {
        Edge short_edge = make_edge(a, b, r.dy_ab);
        if (long_edge.step[0] < short_edge.step[0])
            walk_rows(span, rows, y, r.dy_ab, long_edge, short_edge);
        else
            walk_rows(span, rows, y, r.dy_ab, short_edge, long_edge);
        y += r.dy_ab;
    }
    if (r.dy_bc > 0) {
        Edge short_edge = make_edge(b, c, r.dy_bc);
        if (long_edge.at[0] >= b[0])
            walk_rows(span, rows, y, r.dy_bc, short_edge, long_edge);
        else
            walk_rows(span, rows, y, r.dy_bc, long_edge, short_edge);
    }
}

// The integer and fraction parts of a 16.16 step as the fillers take them.
void split_step(int32_t du, int32_t dv, uint32_t width, uint32_t* step, uint32_t* step_carry,
                uint32_t* du_frac, uint32_t* dv_frac) {
    *step = uint32_t(dv >> 16) * width + uint32_t(du >> 16);
    *step_carry = *step + width;
    *du_frac = uint32_t(du) << 16;
    *dv_frac = uint32_t(dv) << 16;
}

// 16.16 x change per row of a short edge; over 0 or 1 rows the plain
// difference.
int32_t short_step(float from, float to, int rows) {
    return fixed_16(rows > 1 ? (to - from) / float(rows) : to - from);
}

void draw_affine_triangle(const Material* m, const ScreenVertex* const v[3], const TexCoord* const t[3],
                          const TriRows& r) {
    AffineFill& f = affine_fill;
    const uint8_t* texels;
    SpanRoutine fill = SpanTable[SPAN_GROUP_AFFINE + texture_bits(m, &texels)];
    uint32_t width = 1u << m->log2_width;
    float ua = t[0]->u, va = t[0]->v;
    float d = float(std::abs(r.area) + 2 * r.dy_ac);
    float dy_ab = float(r.dy_ab), dy_ac = float(r.dy_ac);
    // Per pixel walking away from the long edge, whichever side B is on.
    float du = ((t[1]->u - ua) * dy_ac - (t[2]->u - ua) * dy_ab) / d;
    float dv = ((t[1]->v - va) * dy_ac - (t[2]->v - va) * dy_ab) / d;
    float du_ac = (t[2]->u - ua) / dy_ac;
    float dv_ac = (t[2]->v - va) / dy_ac;

    int32_t ua_f = fixed_16(ua), va_f = fixed_16(va);
    split_step(fixed_16(du), fixed_16(dv), width, &f.step, &f.step_carry, &f.du_frac, &f.dv_frac);
    split_step(fixed_16(du_ac), fixed_16(dv_ac), width, &f.row_step, &f.row_step_carry, &f.row_du_frac,
               &f.row_dv_frac);
    f.u_frac = uint32_t(ua_f) << 16;
    f.v_frac = uint32_t(va_f) << 16;
    f.texel_row = (uint32_t(ua_f >> 16) & uint32_t(m->u_mask)) +
                  (uint32_t(va_f >> (16 - m->log2_width)) & uint32_t(m->v_mask));
    f.wrap_mask = uint32_t(m->u_mask | m->v_mask);
    f.texels = texels;
    f.texel_limit = texel_bytes(m);

    float xa = v[0]->sx, xb = v[1]->sx, xc = v[2]->sx;
    f.long_x = f.short_x = fixed_16(xa);
    f.long_dx = fixed_16((xc - xa) / dy_ac);
    f.short_dx = short_step(xa, xb, r.dy_ab);
    f.row_ptr = ViewBuffer + r.ya * VIEW_PITCH;
    f.rows = r.dy_ab + 1;
    fill();
    // The lower half: the long edge, texel position and row run on.
    f.short_x = fixed_16(xb);
    f.short_dx = short_step(xb, xc, r.dy_bc);
    f.rows = r.dy_bc + 1;
    fill();
}

// Affine is close enough when the triangle is far and its depth range small
// against its distance, scaled by how far the view is zoomed in.
bool affine_is_enough(const Material* m, float zmin, float zmax) {
    if (config.ForcePCorrect || !(zmin > m->persp_depth))
        return false;
    return zmin * (camera->zoom / camera->projection) > (zmax - zmin) * m->persp_ratio;
}

}  // namespace

void draw_textured_triangle(const Material* m, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                            const TexCoord* ta, const TexCoord* tb, const TexCoord* tc) {
    TriRows r;
    r.ya = int(a->sy);
    r.dy_ac = int(c->sy) - r.ya;
    if (r.dy_ac <= 0 || texel_bytes(m) == 0)
        return;
    int xa = int(a->sx), xb = int(b->sx), xc = int(c->sx);
    r.dy_ab = int(b->sy) - r.ya;
    r.dy_bc = r.dy_ac - r.dy_ab;
    r.area = (xc - xa) * r.dy_ab + (xa - xb) * r.dy_ac;
    if (r.area == 0)
        return;

    const ScreenVertex* v[3] = {a, b, c};
    const TexCoord* t[3] = {ta, tb, tc};
    float zmin = a->z, zmax = a->z;
    for (int i = 1; i < 3; i++) {
        zmin = v[i]->z < zmin ? v[i]->z : zmin;
        zmax = v[i]->z > zmax ? v[i]->z : zmax;
    }
    if (zmax > 64.0f * zmin) {
        // Very deep triangles: the near vertices are pushed back to 1/64 of
        // the farthest depth for this triangle only.
        float limit = zmax / 64.0f;
        ScreenVertex pushed[3];
        for (int i = 0; i < 3; i++) {
            if (v[i]->z < limit) {
                pushed[i] = *v[i];
                pushed[i].z = limit;
                v[i] = &pushed[i];
            }
        }
        draw_perspective(m, v, t, r);
        return;
    }
    if (affine_is_enough(m, zmin, zmax))
        draw_affine_triangle(m, v, t, r);
    else
        draw_perspective(m, v, t, r);
}
