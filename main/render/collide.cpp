// The sweep looks at both sides of a plane while the start is within `reach`
// of it, so a box that straddles a plane still meets the triangles beyond.
#include "main/render/collide.h"

#include <cmath>
#include <initializer_list>

#include "main/render/bsp.h"
#include "main/render/maths.h"

namespace {

// Sweeps a box against the triangles stored on BSP planes and, where the hit is not too head-on,
// turns the rest of the movement along the plane it met. sweep_box_bsp loads the request into one
// shared SweepState; each pass then walks the tree with sweep_node, which keeps the earliest
// contact and lets slide prepare the next pass. A pass that slid restarts from the contact toward
// the new target. The helpers read and write that shared state, so one sweep has to finish before
// another begins, and a hit callback must not start one.
struct SweepState {
    Vector start, target, displacement, first_displacement, extents;
    float reach, slide_limit, best;
    Vector contact, new_target;
    BspNode* hit_node;
    Triangle* hit_triangle;
    bool more;       // a hit slid and another pass is wanted
    bool may_slide;  // every pass but the last
    BspNode* nodes;
    Triangle* triangles;
    const Vector* vertices;
};

SweepState sweep;

float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector along(const Vector& p, const Vector& d, float t) { return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t}; }

// Signed distance from the plane when the normal is a unit vector: positive on the side the normal
// points to.
float plane_value(const BspNode& n, const Vector& p) {
    return n.plane[0] * p.x + n.plane[1] * p.y + n.plane[2] * p.z + n.plane[3];
}

// One projection of the box test: the triangle's corners (u, v) relative to
// the box centre against the rectangle [-eu, eu] x [-ev, ev].
bool projection_overlaps(const float u[3], const float v[3], float eu, float ev) {
    // Bits 1 and 2 mark a corner below or above the u range, 4 and 8 the same for v. A corner
    // without bits is inside, which settles the test at once.
    int code[3];
    for (int i = 0; i < 3; i++) {
        code[i] = (u[i] < -eu ? 1 : u[i] > eu ? 2 : 0) | (v[i] < -ev ? 4 : v[i] > ev ? 8 : 0);
        if (!code[i]) return true;
    }
    if (code[0] & code[1] & code[2]) return false;
    if (!((code[0] | code[1] | code[2]) & 3)) {
        for (int i = 0; i < 3; i++) {
            int j = (i + 1) % 3;
            for (float edge : {-ev, ev}) {
                // Skipping edges with both ends on one side also keeps the divisor below from
                // being zero.
                if ((v[i] < edge) == (v[j] < edge)) continue;
                float cu = u[i] + (u[j] - u[i]) * (edge - v[i]) / (v[j] - v[i]);
                if (cu >= -eu && cu <= eu) return true;
            }
        }
        return false;
    }
    // The mask holds the v sides on which the triangle may still lie entirely while it is within
    // the u range. Corners in that range and edge crossings at -eu and eu each strike out the
    // opposite side. With ev = 1, crossings at v = -3 and v = 4 leave 12 & 4 & 8 = 0: the triangle
    // passes on both sides of the rectangle and so covers it.
    int mask = 4 | 8;
    for (int i = 0; i < 3; i++)
        if (!(code[i] & 3)) mask &= code[i] & 12;
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        for (float edge : {-eu, eu}) {
            if ((u[i] < edge) == (u[j] < edge)) continue;
            float cv = v[i] + (v[j] - v[i]) * (edge - u[i]) / (u[j] - u[i]);
            if (cv >= -ev && cv <= ev) return true;
            mask &= cv < -ev ? 4 : 8;
        }
    }
    return mask == 0;
}

Vector vertex(uint16_t i) { return sweep.vertices[i]; }

// The first solid triangle of a range that the box at p overlaps.
Triangle* range_hit(uint32_t range, const Vector& p, const Vector& n) {
    // The first index is in the high half and the count in the low half: 0x00050003 means
    // triangles 5, 6 and 7.
    uint32_t first = range >> 16, count = range & 0xffff;
    for (uint32_t k = first; k < first + count; k++) {
        Triangle* t = &sweep.triangles[k];
        Triangle tri = *t;
        if (tri.flags & TRI_NOT_SOLID) continue;
        Vector a = vertex(tri.vertex[0]), b = vertex(tri.vertex[1]), c = vertex(tri.vertex[2]);
        if (box_overlaps_triangle(&p, &sweep.extents, &n, &a, &b, &c)) return t;
    }
    return nullptr;
}

// Moves the point out of the plane's band of half-width q along its normal
// (in x and y only for the horizontal form).
void push_out(Vector* p, const BspNode& node, float q, bool horizontal) {
    float f = plane_value(node, *p);
    if (f < -q || f > q) return;
    // Moves to the nearer face of the band: with q = 3, f = 1 gives +2 and f = -1 gives -2. The
    // horizontal form leaves out the z share, so on a sloped plane it ends short of q.
    float by = f >= 0 ? q - f : -f - q;
    p->x += node.plane[0] * by;
    p->y += node.plane[1] * by;
    if (!horizontal) p->z += node.plane[2] * by;
}

void slide(const BspNode& node, const Vector& n, float t, float dv, float r, const Vector& p) {
    float nd = dot(n, sweep.first_displacement);
    // Compares the squared normal part of the original movement, not of the current pass. With a
    // factor of 0.5 and a movement of (3, 4, 0) the limit is 12.5: a wall facing x (9) lets the
    // box slide, one facing y (16) stops it.
    if (nd * nd > sweep.slide_limit) {
        sweep.more = false;
        sweep.new_target = p;
        return;
    }
    // The normal movement still unspent at the contact. With t = 0.25 and dv = -8 it is -6, so the
    // target moves 6 along the normal and keeps its motion parallel to the plane.
    float m = (1.0f - t) * dv;
    sweep.new_target.x = sweep.target.x - m * n.x;
    sweep.new_target.y = sweep.target.y - m * n.y;
    sweep.more = true;
    // A steep plane met from its facing side must not change the height of the target, so both the
    // correction and the push-out stay in x and y.
    bool steep = (n.z >= 0 && n.z < 0.75f && dv <= 0) || (n.z > -0.75f && n.z <= 0 && dv >= 0);
    sweep.new_target.z = steep ? sweep.target.z : sweep.target.z - m * n.z;
    push_out(&sweep.new_target, node, r + 0.01f, steep);
}

void sweep_node(int index) {
    while (index >= 0) {
        BspNode* np = &sweep.nodes[index];
        BspNode node = *np;
        Vector n{node.plane[0], node.plane[1], node.plane[2]};
        const Vector& e = sweep.extents;
        // Half-width of the box measured along the normal: its faces touch the plane when the
        // centre is this far away.
        float r = std::fabs(e.x * n.x) + std::fabs(e.y * n.y) + std::fabs(e.z * n.z);
        float ds = plane_value(node, sweep.start), de = plane_value(node, sweep.target);
        // The start's side is searched before this plane, both sides when the start is within
        // reach. Those hits lower sweep.best first, so this plane has to match or beat them.
        if (ds >= -sweep.reach && node.positive_child >= 0) sweep_node(node.positive_child);
        if (ds <= sweep.reach && node.negative_child >= 0) sweep_node(node.negative_child);
        int s = (ds >= -sweep.reach ? 1 : 0) | (ds <= sweep.reach ? 2 : 0);
        int en = (de >= -sweep.reach ? 1 : 0) | (de <= sweep.reach ? 2 : 0);
        bool toward = (ds < 0 && ds <= de) || (ds >= 0 && de <= ds);
        float dv = dot(n, sweep.displacement);
        if ((s | en) == 3 && toward && dv != 0) {
            // A box already overlapping the plane touches at t = 0. Otherwise, with ds = 10, r = 2
            // and dv = -16, t = -(10 - 2) / -16 = 0.5.
            float offset = ds >= 0 ? std::fmin(ds, r) : std::fmax(ds, -r);
            float t = -(ds - offset) / dv;
            if (t <= sweep.best && t <= 1.0f) {
                Vector p = along(sweep.start, sweep.displacement, t);
                uint32_t range = ds < 0 ? node.range_below : node.range_above;
                Triangle* hit = range_hit(range, p, n);
                if (!hit) {
                    // Where the box's centre meets the plane. A hit found
                    // there only counts while it is no later than the best
                    // hit so far: a later one must not let other later hits
                    // replace an earlier contact.
                    float t2 = std::fmin(-ds / dv, 1.0f);
                    if (t2 <= sweep.best) hit = range_hit(range, along(sweep.start, sweep.displacement, t2), n);
                    if (hit) t = t2;
                }
                if (hit) {
                    sweep.hit_triangle = hit;
                    sweep.hit_node = np;
                    // Each accepted hit overwrites the slide result, so after the walk it belongs
                    // to the last accepted one. The contact stays at the first touch even if the
                    // triangle was found at the centre crossing.
                    if (sweep.may_slide) slide(node, n, t, dv, r, p);
                    sweep.best = t;
                    sweep.contact = p;
                }
            }
        }
        // The loop goes on into the side that the end reaches and the start did not. With reach 4,
        // ds = 10 and de = -10 give the negative child; ds = 2 has already covered both, so the
        // walk ends.
        int only = en & ~s;
        index = only & 1 ? node.positive_child : only & 2 ? node.negative_child : -1;
    }
}

}  // namespace

bool box_overlaps_triangle(const Vector* p, const Vector* e, const Vector* n, const Vector* a, const Vector* b,
                           const Vector* c) {
    const Vector* corner[3] = {a, b, c};
    const float nk[3] = {n->x, n->y, n->z};
    const float ek[3] = {e->x, e->y, e->z};
    const float pk[3] = {p->x, p->y, p->z};
    for (int k = 0; k < 3; k++) {
        // Along this axis the triangle is seen nearly edge-on and its projection is a sliver, so
        // the other axes decide. The distance to the plane is not tested here; the caller has to
        // place the box.
        if (std::fabs(nk[k]) < 0.1f) continue;
        int iu = k == 0 ? 1 : 0, iv = k == 2 ? 1 : 2;
        float u[3], v[3];
        for (int i = 0; i < 3; i++) {
            const float ck[3] = {corner[i]->x, corner[i]->y, corner[i]->z};
            u[i] = ck[iu] - pk[iu];
            v[i] = ck[iv] - pk[iv];
        }
        if (!projection_overlaps(u, v, ek[iu], ek[iv])) return false;
    }
    return true;
}

Triangle* sweep_box_bsp(const Vector* start, const Vector* end, const Vector* extents, Vector* out,
                        int extra_passes, BspNode* nodes, Triangle* triangles, const Vector* vertices,
                        float slide_factor, BspNode** out_node, SweepHitFn hit) {
    if (out_node) *out_node = nullptr;
    if (!nodes || !vertices) return nullptr;
    sweep.start = *start;
    sweep.target = *end;
    sweep.extents = *extents;
    sweep.nodes = nodes;
    sweep.triangles = triangles;
    sweep.vertices = vertices;
    const Vector& e = sweep.extents;
    // Twice the sum of the half-extents, which is at least twice the half-width along a unit
    // normal. Extents (1, 1, 2) give 8.
    sweep.reach = (std::fabs(e.x) + std::fabs(e.y) + std::fabs(e.z)) * 2.0f;
    sweep.first_displacement = {end->x - start->x, end->y - start->y, end->z - start->z};
    sweep.slide_limit = slide_factor * dot(sweep.first_displacement, sweep.first_displacement);
    sweep.best = 5000.0f;
    sweep.hit_triangle = nullptr;
    sweep.more = true;
    // With extra_passes = 2, the passes n = 2 and n = 1 may slide and n = 0 may not, which ends
    // the loop and makes its hit report 1.
    for (int n = extra_passes; n >= 0 && sweep.more; n--) {
        sweep.displacement = {sweep.target.x - sweep.start.x, sweep.target.y - sweep.start.y,
                              sweep.target.z - sweep.start.z};
        sweep.more = false;
        sweep.may_slide = n != 0;
        sweep.best = 5000.0f;
        sweep.hit_triangle = nullptr;
        sweep_node(0);
        if (sweep.more) {
            sweep.start = sweep.contact;
            sweep.target = sweep.new_target;
            if (hit) hit(sweep.hit_node, sweep.hit_triangle, &sweep.contact, 0);
        } else if (sweep.hit_triangle && hit) {
            hit(sweep.hit_node, sweep.hit_triangle, &sweep.contact, 1);
        }
    }
    // Accepted hits have t at most 1, so 5000 still standing means the last pass met nothing and
    // the box reached its possibly redirected target.
    if (sweep.best < 100.0f) {
        *out = sweep.contact;
        if (out_node) *out_node = sweep.hit_node;
        return sweep.hit_triangle;
    }
    *out = sweep.target;
    return nullptr;
}

// The node is not cleared between passes or calls, so it survives a later sweep that misses.
BspNode* get_sweep_hit() { return sweep.hit_node; }
