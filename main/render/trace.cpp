// The arena trace walks the tree front to back from the segment's start: the
// near side, then the plane, then the far side, so the first hit found is
// the first along the segment.
#include "main/render/trace.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "share/allocenm.h"
#include "share/setupob.h"

namespace {

// One arena trace's working state, kept here so that trace_node's recursion passes just a node
// index. trace_arena fills it and range_hit records the hit in it, so one trace must end before
// the next starts.
struct TraceState {
    BspNode* nodes;
    Triangle* triangles;
    const Vector* vertices;
    Vector start, end;
    int floors_only;
    Vector crossing;
    Triangle* hit_triangle;
    BspNode* hit_node;
    const Vector* part_vertices;  // what trace_triangle reads
};

TraceState trace;

float plane_value(const BspNode& n, const Vector& p) {
    return n.plane[0] * p.x + n.plane[1] * p.y + n.plane[2] * p.z + n.plane[3];
}

// Where the segment meets the plane, from the start's value f1.
Vector crossing_point(float f1, const Vector& p1, const Vector& p2, const BspNode& n) {
    Vector d{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    float dn = n.plane[0] * d.x + n.plane[1] * d.y + n.plane[2] * d.z;
    // Solves f1 + t * dn = 0: with f1 = 3 and an end value of -1, dn is -4 and t is 0.75. A
    // segment parallel to the plane would divide by zero, so it takes t = 1, the end point.
    float t = dn == 0 ? 1.0f : -f1 / dn;
    return {p1.x + t * d.x, p1.y + t * d.y, p1.z + t * d.z};
}

bool range_hit(uint32_t range, const Vector& n, BspNode* node) {
    // The first triangle sits in the high half and the count in the low half: 0x00050003 covers
    // triangles 5, 6 and 7. A count of zero hits nothing.
    uint32_t first = range >> 16, count = range & 0xffff;
    for (uint32_t k = first; k < first + count; k++) {
        Triangle* t = &trace.triangles[k];
        Triangle tri = *t;
        if (tri.flags & TRI_NOT_SOLID) continue;
        Vector a = trace.vertices[tri.vertex[0]], b = trace.vertices[tri.vertex[1]], c = trace.vertices[tri.vertex[2]];
        if (point_in_triangle(&trace.crossing, &n, &a, &b, &c)) {
            trace.hit_triangle = t;
            trace.hit_node = node;
            return true;
        }
    }
    return false;
}

// Recurses into the near side and loops on into the far side. A negative index means no child and
// ends the walk.
BspNode* trace_node(int index) {
    while (index >= 0) {
        BspNode* np = &trace.nodes[index];
        BspNode node = *np;
        float h = plane_value(node, trace.start), m = plane_value(node, trace.end);
        int near = h < 0 ? node.negative_child : node.positive_child;
        if (near >= 0)
            if (BspNode* hit = trace_node(near)) return hit;
        Vector n{node.plane[0], node.plane[1], node.plane[2]};
        // The strict test leaves out a segment that merely touches the plane with an end. In a
        // floor trace a plane with a smaller normal z is not tested for a hit, but its children
        // are still walked.
        if (h * m < 0 && (!trace.floors_only || std::fabs(n.z) >= 0.5f)) {
            trace.crossing = crossing_point(h, trace.start, trace.end, node);
            if (!trace.floors_only) {
                if (range_hit(node.range_above, n, np) || range_hit(node.range_below, n, np)) return np;
            } else if (range_hit(n.z >= 0.5f ? node.range_above : node.range_below, n, np)) {
                return np;
            }
        }
        // The far side only when the end lies on it: a segment that stays on
        // the start's side (or ends on the plane) has nothing to meet there.
        bool reaches = h < 0 ? m > 0 : m < 0;
        index = reaches ? (h < 0 ? node.positive_child : node.negative_child) : -1;
    }
    return nullptr;
}

BspNode* trace_arena(const Vector* start, const Vector* end, const BspNode* nodes, const Triangle* triangles,
                     const Vector* vertices, Vector* out, int floors_only) {
    // Cleared before the null checks, so a call refused there also leaves get_trace_polygon null.
    trace.hit_triangle = nullptr;
    trace.crossing = {0, 0, 0};
    trace.floors_only = floors_only;
    if (!nodes || !vertices) return nullptr;
    // The mesh lives in writable memory; the hit is handed back as the
    // callers' records expect it.
    trace.nodes = const_cast<BspNode*>(nodes);
    trace.triangles = const_cast<Triangle*>(triangles);
    trace.vertices = vertices;
    trace.start = *start;
    trace.end = *end;
    BspNode* hit = trace_node(0);
    if (hit && out) *out = trace.crossing;
    return hit;
}

Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Into model space: the transposed 3x3 of M times (p - translation), over s^2.
Vector to_model(const Matrix& m, float s2, const Vector& p) {
    // For a rotation with uniform scale s the transpose is s^2 times the inverse, hence the
    // division: at s = 2 the bare transpose would give coordinates four times too large.
    Vector q{p.x - m.m[3], p.y - m.m[7], p.z - m.m[11]};
    return {(m.m[0] * q.x + m.m[4] * q.y + m.m[8] * q.z) / s2, (m.m[1] * q.x + m.m[5] * q.y + m.m[9] * q.z) / s2,
            (m.m[2] * q.x + m.m[6] * q.y + m.m[10] * q.z) / s2};
}

}  // namespace

BspNode* trace_segment(const Vector* start, const Vector* end, const BspNode* nodes, const Triangle* triangles,
                       const Vector* vertices, Vector* out) {
    return trace_arena(start, end, nodes, triangles, vertices, out, 0);
}

BspNode* trace_segment_floor(const Vector* start, const Vector* end, const BspNode* nodes, const Triangle* triangles,
                             const Vector* vertices, Vector* out) {
    return trace_arena(start, end, nodes, triangles, vertices, out, 1);
}

Triangle* get_trace_polygon() { return trace.hit_triangle; }

void set_trace_vertices(const Vector* vertices) { trace.part_vertices = vertices; }

int trace_triangle(const Vector* start, Vector* end, const Triangle* t) {
    Triangle tri = *t;
    Vector a = trace.part_vertices[tri.vertex[0]], b = trace.part_vertices[tri.vertex[1]];
    Vector c = trace.part_vertices[tri.vertex[2]];
    // The sign of this normal does not matter: the plane test uses the product of two values and
    // point_in_triangle takes magnitudes.
    Vector n = cross(sub(c, a), sub(b, a));
    float d = -dot(n, a);
    float f0 = dot(n, *start) + d, f1 = dot(n, *end) + d;
    if (f0 * f1 > 0) return 0;
    Vector seg = sub(*end, *start);
    float dn = dot(n, seg);
    // Here dn is 0 when the segment lies in the plane; its start is then the point tested.
    float k = dn == 0 ? 0.0f : -f0 / dn;
    Vector x{start->x + k * seg.x, start->y + k * seg.y, start->z + k * seg.z};
    if (!point_in_triangle(&x, &n, &a, &b, &c)) return 0;
    *end = x;
    return 1;
}

int trace_object_segment(const Vector* start, Vector* end, Alien* alien, int* part, int* triangle) {
    *part = -1;
    *triangle = -1;
    const Matrix m = alien->world_matrix;
    float s = alien->scale;
    Vector a = to_model(m, s * s, *start), b = to_model(m, s * s, *end);
    EnemyType* type = alien->type;
    uint32_t hidden = alien->hidden_parts;
    ModelPart* parts = type ? type->parts.get() : nullptr;
    int count = parts ? type->part_count : 0;
    for (int i = 0; i < count; i++) {
        // Bit i hides part i; the shift is masked to 0..31, so part 32 reads bit 0 again.
        if (hidden >> (i & 31) & 1) continue;
        ModelPart& p = parts[i];
        set_trace_vertices(p.vertices);
        Triangle* tris = p.triangles;
        // Each hit pulls b back to the hit point, so a later triangle must meet the shortened
        // segment and the last one recorded is the nearest.
        for (int j = 0; j < p.triangle_count; j++)
            if (trace_triangle(&a, &b, &tris[j])) {
                *part = i;
                *triangle = j;
            }
    }
    if (*part >= 0) transform_point(&m, &b, end);
    return *part;
}

int point_in_triangle(const Vector* p, const Vector* n, const Vector* a, const Vector* b, const Vector* c) {
    float ax = std::fabs(n->x), ay = std::fabs(n->y), az = std::fabs(n->z);
    int iu, iv;  // 0 x, 1 y, 2 z
    // Drops the axis where the normal is largest, which keeps the projection from collapsing to a
    // line: a normal of (0, 0, 1) keeps x and y.
    if (az >= std::fmax(ax, ay))
        iu = 0, iv = 1;
    else if (ax > ay)
        iu = 1, iv = 2;
    else
        iu = 0, iv = 2;
    const Vector* corner[3] = {a, b, c};
    const float pk[3] = {p->x, p->y, p->z};
    float u[3], v[3];
    for (int i = 0; i < 3; i++) {
        const float ck[3] = {corner[i]->x, corner[i]->y, corner[i]->z};
        u[i] = ck[iu] - pk[iu];
        v[i] = ck[iv] - pk[iv];
    }
    int crossings = 0;
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        // The point is now the origin, and edges are counted where they cross the positive u axis.
        // Zero counts as non-negative in v, so an edge that gets past here has a non-zero v[j] -
        // v[i] for the division below.
        if ((v[i] < 0) == (v[j] < 0)) continue;
        bool ui = u[i] >= 0, uj = u[j] >= 0;
        // When the ends differ in the sign of u, the meeting point decides: corners (-1, -1) and
        // (3, 1) meet v = 0 at u = -1 + 1 * 4 / 2 = 1, which counts.
        if (ui && uj)
            crossings++;
        else if (ui != uj && u[i] - v[i] * (u[j] - u[i]) / (v[j] - v[i]) > 0)
            crossings++;
    }
    return crossings & 1;
}
