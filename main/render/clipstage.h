// The clipping stages of clip_triangle, for any payload carried beside each
// vertex (texture coordinates here, vertex colours in the hardware
// programs' Gouraud clipper). A payload type gives
//   static P between(const P& p, const P& q, float t)
// for the point at t on the edge from p to q.
#pragma once
#include <cmath>
#include <cstdint>
#include "main/render/vertex.h"

// A vertex in view that the back-ends can take: its screen position and
// depth are numbers. Positions computed in play can be no number, and the
// clipper's own sums can overflow; the rasterizers turn these into integers.
inline bool clip_drawable(const ScreenVertex& v) {
    return std::isfinite(v.sx) && std::isfinite(v.sy) && std::isfinite(v.z);
}

// A triangle clipped by all five planes has at most 8 vertices; the buffers
// have room for 10, and a stage that would pass that drops the polygon.
constexpr int CLIP_MAX = 10;

// The planes in clipping order.
constexpr uint32_t CLIP_PLANES[5] = {OUT_NEAR, OUT_LEFT, OUT_RIGHT, OUT_BOTTOM, OUT_TOP};

// Parameter of the crossing of edge P -> Q with the plane.
float plane_crossing(uint32_t plane, const ScreenVertex& p, const ScreenVertex& q);
// The point at t on P -> Q placed on the plane, with the outcode it can
// still have there; projected when it has none.
void place_on_plane(uint32_t plane, const ScreenVertex& p, const ScreenVertex& q, float t, ScreenVertex* out);

template <class P>
struct ClipPoint {
    ScreenVertex v;
    P p;
};

// One stage: keeps the vertices inside the plane and adds the crossing of
// every edge whose ends lie on different sides. Returns the new count, or 0
// when the result has no room.
template <class P>
int clip_stage(uint32_t plane, const ClipPoint<P>* in, int n, ClipPoint<P>* out, uint32_t* or_codes) {
    int m = 0;
    uint32_t any = 0;
    for (int i = 0; i < n; i++) {
        const ClipPoint<P>& p = in[i];
        const ClipPoint<P>& q = in[i + 1 < n ? i + 1 : 0];
        bool p_out = p.v.outcode & plane;
        bool q_out = q.v.outcode & plane;
        if (m + 2 > CLIP_MAX) return 0;
        if (!p_out) {
            out[m] = p;
            any |= p.v.outcode;
            m++;
        }
        if (p_out != q_out) {
            float t = plane_crossing(plane, p.v, q.v);
            ClipPoint<P>& c = out[m++];
            place_on_plane(plane, p.v, q.v, t, &c.v);
            c.p = P::between(p.p, q.p, t);
            any |= c.v.outcode;
        }
    }
    *or_codes = any;
    return m;
}

// The stages the outcodes of buf[0]'s n points call for, in plane order,
// passing between the two buffers. Returns the buffer that holds the result
// and sets *n to its count; null when nothing is left inside every plane.
template <class P>
const ClipPoint<P>* clip_polygon(ClipPoint<P> (&buf)[2][CLIP_MAX], int* n, uint32_t codes) {
    int cur = 0;
    for (uint32_t plane : CLIP_PLANES) {
        if (!(codes & plane)) continue;
        *n = clip_stage(plane, buf[cur], *n, buf[cur ^ 1], &codes);
        cur ^= 1;
        if (*n < 3) return nullptr;
    }
    return codes == 0 ? buf[cur] : nullptr;
}
