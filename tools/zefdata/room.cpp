/*
 * Builds rooms out of flat faces and turns them into a mesh with a BSP tree. The room_ functions
 * append faces to a Room, most of them through add_facing, which settles the winding.
 * build_room_mesh then makes a Poly with a plane from each face, lets build divide them
 * recursively into nodes, runs mend_edges over the result and has an Emitter write vertices and
 * triangles node by node. Mending has to wait until the splitting is done, since each split can
 * add vertices, and has to come before emission, which fixes the triangles. A Poly points back to
 * its RoomFace for colours and flags, so the Room must stay unchanged during the build.
 */
#include "tools/zefdata/room.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

// ---- building faces ----

namespace {

struct D3 {
    double x, y, z;
};

D3 d3(MeshVec v) { return {v.x, v.y, v.z}; }
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Newell's normal of a polygon (not normalised): counter-clockwise points
// give a normal toward the viewer.
D3 newell(const std::vector<D3>& p) {
    // The length of the sum is twice the polygon's area: the unit square (0,0), (1,0), (1,1),
    // (0,1) at z = 0 gives (0, 0, 2). Points on one line give zero, which make_poly relies on to
    // find faces without area.
    D3 n{0, 0, 0};
    for (size_t i = 0; i < p.size(); i++) {
        const D3& a = p[i];
        const D3& b = p[(i + 1) % p.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Adds the face with its points turned so that it faces along `want`.
void add_facing(Room& r, std::vector<MeshVec> pts, D3 want, FaceStyle s) {
    std::vector<D3> p;
    for (const MeshVec& v : pts) p.push_back(d3(v));
    // A negative dot product means the points run clockwise seen from the wanted side. Callers can
    // therefore list corners in either direction, as long as they go round the outline.
    if (dot(newell(p), want) < 0) std::reverse(pts.begin(), pts.end());
    RoomFace f;
    f.points = pts;
    f.code = s.code;
    f.flags = s.flags;
    f.part = s.part;
    r.faces.push_back(f);
}

// An axis-aligned rectangle in the plane axis = at, spanning [a0, a1] on the
// first other axis and [b0, b1] on the second (x: y, z; y: x, z; z: x, y),
// facing the sign `facing` of its axis.
void add_rect(Room& r, int axis, float at, float a0, float a1, float b0, float b1, int facing, FaceStyle s) {
    // Empty and backward spans add nothing. room_box counts on this: a door whose bottom is the
    // floor leaves no strip below it, and a door that starts at the wall's end leaves none beside
    // it.
    if (a1 - a0 <= 0 || b1 - b0 <= 0) return;
    auto pt = [&](float a, float b) -> MeshVec {
        if (axis == 0) return {at, a, b};
        if (axis == 1) return {a, at, b};
        return {a, b, at};
    };
    D3 want{axis == 0 ? double(facing) : 0, axis == 1 ? double(facing) : 0, axis == 2 ? double(facing) : 0};
    // The corners run counter-clockwise for facing +1 on the x and z axes but clockwise on the y
    // axis, so add_facing has to correct the winding.
    add_facing(r, {pt(a0, b0), pt(a1, b0), pt(a1, b1), pt(a0, b1)}, want, s);
}

}  // namespace

// Keeps the points in the order given, unlike the other builders, so the caller's winding decides
// which side is the front.
void room_quad(Room& r, MeshVec a, MeshVec b, MeshVec c, MeshVec d, FaceStyle s) {
    RoomFace f;
    f.points = {a, b, c, d};
    f.code = s.code;
    f.flags = s.flags;
    f.part = s.part;
    r.faces.push_back(f);
}

void room_box(Room& r, MeshVec lo, MeshVec hi, const std::vector<FaceStyle>& styles,
              const std::vector<RoomDoor>& doors) {
    // An index past the end is clamped to the last style: with floor, ceiling and wall given,
    // indices 2 to 5 all yield wall. An empty list yields the default FaceStyle.
    auto style = [&](size_t i) { return styles.empty() ? FaceStyle{} : styles[std::min(i, styles.size() - 1)]; };
    add_rect(r, 2, lo.z, lo.x, hi.x, lo.y, hi.y, +1, style(0));
    add_rect(r, 2, hi.z, lo.x, hi.x, lo.y, hi.y, -1, style(1));
    // Walls: axis, where, facing, the span along the wall, outward direction.
    struct Wall {
        int axis;
        float at;
        int facing;
        float u0, u1;
    } walls[4] = {{1, lo.y, +1, lo.x, hi.x}, {0, hi.x, -1, lo.y, hi.y}, {1, hi.y, -1, lo.x, hi.x},
                  {0, lo.x, +1, lo.y, hi.y}};
    // The table's order is the numbering of RoomDoor::wall, so w selects both the openings and the
    // wall's style. Reordering the rows would move doors to other walls.
    for (int w = 0; w < 4; w++) {
        const Wall& wl = walls[w];
        FaceStyle s = style(2 + w);
        // Cut the wall into strips around its openings, sorted along the wall.
        std::vector<RoomDoor> ds;
        for (const RoomDoor& d : doors)
            if (d.wall == w) ds.push_back(d);
        std::sort(ds.begin(), ds.end(), [](const RoomDoor& a, const RoomDoor& b) { return a.from < b.from; });
        // u is the end of the part already covered. It moves in one direction only if the openings
        // are sorted, and openings of one wall must not overlap.
        float u = wl.u0;
        for (const RoomDoor& d : ds) {
            // In the sample room, wall 2 spans x 0 to 1024 with a door from 400 to 560 and z 0 to
            // 220. That gives a full-height strip from 0 to 400, nothing below the door, a piece
            // above it from z 220 to 320, and after the loop a strip from 560 to 1024.
            add_rect(r, wl.axis, wl.at, u, d.from, lo.z, hi.z, wl.facing, s);
            add_rect(r, wl.axis, wl.at, d.from, d.to, lo.z, d.bottom, wl.facing, s);
            add_rect(r, wl.axis, wl.at, d.from, d.to, d.top, hi.z, wl.facing, s);
            u = d.to;
            // The passage: outward is against the wall's facing.
            float out = wl.at - wl.facing * d.depth;
            // The two ends are ordered because add_rect drops a backward span. For the sample door
            // the wall is at y = 768, facing -1 with depth 96, so out is 864 and the passage
            // covers 768 to 864.
            float n0 = std::min(wl.at, out), n1 = std::max(wl.at, out);
            int along = wl.axis == 0 ? 1 : 0;  // the axis the door spans
            if (along == 0) {
                add_rect(r, 2, d.bottom, d.from, d.to, n0, n1, +1, style(0));
                add_rect(r, 2, d.top, d.from, d.to, n0, n1, -1, style(1));
                // The side at the door's start faces toward its end and the other faces back, so
                // both look into the passage.
                add_rect(r, 0, d.from, n0, n1, d.bottom, d.top, +1, s);
                add_rect(r, 0, d.to, n0, n1, d.bottom, d.top, -1, s);
            } else {
                add_rect(r, 2, d.bottom, n0, n1, d.from, d.to, +1, style(0));
                add_rect(r, 2, d.top, n0, n1, d.from, d.to, -1, style(1));
                add_rect(r, 1, d.from, n0, n1, d.bottom, d.top, +1, s);
                add_rect(r, 1, d.to, n0, n1, d.bottom, d.top, -1, s);
            }
        }
        // Covers what is left after the last opening, or the whole wall when it has none.
        add_rect(r, wl.axis, wl.at, u, wl.u1, lo.z, hi.z, wl.facing, s);
    }
}

void room_block(Room& r, MeshVec lo, MeshVec hi, FaceStyle top, FaceStyle sides) {
    add_rect(r, 2, hi.z, lo.x, hi.x, lo.y, hi.y, +1, top);
    add_rect(r, 0, lo.x, lo.y, hi.y, lo.z, hi.z, -1, sides);
    add_rect(r, 0, hi.x, lo.y, hi.y, lo.z, hi.z, +1, sides);
    add_rect(r, 1, lo.y, lo.x, hi.x, lo.z, hi.z, -1, sides);
    add_rect(r, 1, hi.y, lo.x, hi.x, lo.z, hi.z, +1, sides);
}

void room_ramp(Room& r, MeshVec lo, MeshVec hi, int dir, FaceStyle slope, FaceStyle sides) {
    // t runs along the rise (0 low end, 1 high end), w across it.
    bool along_x = dir == 0 || dir == 2;
    bool rising_up = dir == 0 || dir == 1;
    auto pt = [&](int t, int w, bool top) -> MeshVec {
        float a0 = along_x ? lo.x : lo.y, a1 = along_x ? hi.x : hi.y;
        // For dir 2 and 3 the high end sits at the smaller coordinate, so t = 1 picks a0. The
        // sample ramp has dir 0 from x 480 to 640, and pt(1, 0, true) is (640, 160, 128).
        float a = (t == 1) == rising_up ? a1 : a0;
        float c = w ? (along_x ? hi.y : hi.x) : (along_x ? lo.y : lo.x);
        // At t = 0 top and bottom are the same point, which is why each side is a triangle and the
        // low end needs no wall.
        float z = top && t == 1 ? hi.z : lo.z;
        return along_x ? MeshVec{a, c, z} : MeshVec{c, a, z};
    };
    D3 rise{along_x ? (rising_up ? 1.0 : -1.0) : 0, along_x ? 0 : (rising_up ? 1.0 : -1.0), 0};
    D3 across{along_x ? 0 : 1.0, along_x ? 1.0 : 0, 0};
    add_facing(r, {pt(0, 0, true), pt(1, 0, true), pt(1, 1, true), pt(0, 1, true)}, D3{0, 0, 1}, slope);
    add_facing(r, {pt(0, 0, false), pt(1, 0, false), pt(1, 0, true)}, D3{-across.x, -across.y, 0}, sides);
    add_facing(r, {pt(0, 1, false), pt(1, 1, false), pt(1, 1, true)}, across, sides);
    add_facing(r, {pt(1, 0, false), pt(1, 1, false), pt(1, 1, true), pt(1, 0, true)}, rise, sides);
}

// ---- the BSP builder ----

namespace {

constexpr double ON_PLANE = 1e-3;   // world units
// Rounding moves a point by at most sqrt(3)/2048, about 0.00085 units, which is less than
// ON_PLANE. A much coarser grid could push vertices visibly off their planes.
constexpr double SNAP = 1024.0;     // vertices are snapped to 1/1024 of a unit

struct Pt {
    D3 p;
    double u, v;
};

struct Poly {
    std::vector<Pt> pts;
    D3 n;      // unit facing normal
    double d;  // plane: n . p + d = 0
    const RoomFace* face;
};

struct Plane {
    D3 n;
    double d;
};

// The signed distance of p from the plane, positive on the side the normal points to. It is in
// world units because the normals have unit length, so it can be compared with ON_PLANE.
double value(const Plane& pl, D3 p) { return dot(pl.n, p) + pl.d; }

// Planar texture coordinates of an original face, from its own corner.
void planar_uv(Poly& p) {
    double ax = std::fabs(p.n.x), ay = std::fabs(p.n.y), az = std::fabs(p.n.z);
    double s = p.face->texel_scale;
    double umin = 1e30, vmin = 1e30;
    for (Pt& q : p.pts) {
        // Drops the axis the face looks along most, so the texture is stretched least; ties go to
        // the floor mapping first, then to x. On walls v is -z, so it grows downward.
        if (az >= ax && az >= ay) {
            q.u = q.p.x * s;
            q.v = q.p.y * s;
        } else if (ax >= ay) {
            q.u = q.p.y * s;
            q.v = -q.p.z * s;
        } else {
            q.u = q.p.x * s;
            q.v = -q.p.z * s;
        }
        umin = std::min(umin, q.u);
        vmin = std::min(vmin, q.v);
    }
    for (Pt& q : p.pts) {
        // Moves the smallest u and v to 0. The sample panel spans y 500 to 640 and z 60 to 200; at
        // 0.5 texels per unit both u and v run from 0 to 70, with v = 0 at the top.
        q.u -= umin;
        q.v -= vmin;
    }
}

Poly make_poly(const RoomFace& f) {
    Poly p;
    p.face = &f;
    std::vector<D3> ps;
    for (const MeshVec& v : f.points) ps.push_back(d3(v));
    D3 n = newell(ps);
    double len = std::sqrt(dot(n, n));
    if (f.points.size() < 3 || len == 0) {
        fprintf(stderr, "zefdata: a room face has no area\n");
        abort();
    }
    p.n = {n.x / len, n.y / len, n.z / len};
    D3 c{0, 0, 0};
    for (const D3& q : ps) c = {c.x + q.x, c.y + q.y, c.z + q.z};
    c = {c.x / ps.size(), c.y / ps.size(), c.z / ps.size()};
    // The plane passes through the mean of the points, so if they are slightly out of plane the
    // error is spread over them instead of falling on one corner.
    p.d = -dot(p.n, c);
    for (size_t i = 0; i < ps.size(); i++) {
        Pt q{ps[i], 0, 0};
        if (i < f.uv.size()) {
            q.u = f.uv[i].first;
            q.v = f.uv[i].second;
        }
        p.pts.push_back(q);
    }
    // A list of coordinates shorter than the points counts as none: the planar mapping overwrites
    // those already copied.
    if (f.uv.size() < f.points.size()) planar_uv(p);
    return p;
}

enum Side { ON, FRONT, BACK, SPANNING };

// Points within ON_PLANE count for neither side, so a polygon that merely touches the plane with
// an edge is FRONT or BACK and is not cut.
Side classify(const Poly& p, const Plane& pl) {
    bool front = false, back = false;
    for (const Pt& q : p.pts) {
        double v = value(pl, q.p);
        if (v > ON_PLANE) front = true;
        if (v < -ON_PLANE) back = true;
    }
    return front && back ? SPANNING : front ? FRONT : back ? BACK : ON;
}

Pt lerp(const Pt& a, const Pt& b, double t) {
    return {{a.p.x + (b.p.x - a.p.x) * t, a.p.y + (b.p.y - a.p.y) * t, a.p.z + (b.p.z - a.p.z) * t},
            a.u + (b.u - a.u) * t,
            a.v + (b.v - a.v) * t};
}

// Divides a spanning convex polygon in two. Both halves start as copies of p, so they keep its
// normal, plane and face; recomputing the plane from the cut points would let it drift.
void split(const Poly& p, const Plane& pl, Poly* front, Poly* back) {
    *front = *back = p;
    front->pts.clear();
    back->pts.clear();
    size_t n = p.pts.size();
    for (size_t i = 0; i < n; i++) {
        const Pt& a = p.pts[i];
        const Pt& b = p.pts[(i + 1) % n];
        double va = value(pl, a.p), vb = value(pl, b.p);
        int sa = va > ON_PLANE ? 1 : va < -ON_PLANE ? -1 : 0;
        int sb = vb > ON_PLANE ? 1 : vb < -ON_PLANE ? -1 : 0;
        // A point on the plane goes to both halves, and for that reason the crossing test below
        // demands strictly opposite signs: otherwise the same point would be added twice.
        if (sa >= 0) front->pts.push_back(a);
        if (sa <= 0) back->pts.push_back(a);
        if (sa * sb < 0) {
            // The crossing divides the edge in the ratio of the distances: with va = 3 and vb =
            // -1, t is 0.75. Texture coordinates are interpolated along with the position.
            Pt m = lerp(a, b, va / (va - vb));
            front->pts.push_back(m);
            back->pts.push_back(m);
        }
    }
}

struct BuildNode {
    Plane plane;
    // Indices into the node vector, -1 where there is no child.
    int negative = -1, positive = -1;
    std::vector<Poly> facing_positive, facing_negative;
};

bool same_plane(const Plane& a, const Poly& p) {
    double s = dot(a.n, p.n);
    if (std::fabs(std::fabs(s) - 1.0) > 1e-9) return false;
    // Opposite normals describe the same plane with d negated. At z = 128 a face looking up has d
    // = -128 and one looking down has d = 128, and both match.
    return std::fabs(a.d - (s > 0 ? p.d : -p.d)) <= ON_PLANE;
}

// The splitter: the plane of a face that splits least and balances best.
Plane choose_plane(const std::vector<Poly>& polys) {
    size_t best = 0;
    long best_score = -1;
    for (size_t i = 0; i < polys.size(); i++) {
        Plane pl{polys[i].n, polys[i].d};
        long splits = 0, front = 0, back = 0;
        for (const Poly& q : polys) {
            Side s = classify(q, pl);
            splits += s == SPANNING;
            front += s == FRONT;
            back += s == BACK;
        }
        // One split weighs as much as an imbalance of eight polygons: 2 splits with 5 in front and
        // 9 behind score 20. The earlier face wins a tie, so the tree depends on face order. Each
        // polygon is tested against each other one, so the cost is quadratic.
        long score = splits * 8 + std::labs(front - back);
        if (best_score < 0 || score < best_score) {
            best_score = score;
            best = i;
        }
    }
    return Plane{polys[best].n, polys[best].d};
}

int build(std::vector<BuildNode>& nodes, std::vector<Poly> polys) {
    if (polys.empty()) return -1;
    Plane pl = choose_plane(polys);
    int index = int(nodes.size());
    // The node is added before its children, so the root gets index 0 and a parent comes before
    // its descendants.
    nodes.push_back(BuildNode{pl, -1, -1, {}, {}});
    std::vector<Poly> front, back;
    for (Poly& p : polys) {
        Side s = classify(p, pl);
        if (s == ON && same_plane(pl, p)) {
            // The chosen planar face itself ends up in one of these lists, so it does not return
            // in the recursion and the work comes to an end.
            auto& list = dot(p.n, pl.n) > 0 ? nodes[index].facing_positive : nodes[index].facing_negative;
            list.push_back(p);
        } else if (s == ON || s == FRONT) {
            // A face on the plane but turned across it cannot happen for a
            // planar face; a tilted sliver within the tolerance goes front.
            front.push_back(p);
        } else if (s == BACK) {
            back.push_back(p);
        } else {
            Poly f, b;
            split(p, pl, &f, &b);
            front.push_back(f);
            back.push_back(b);
        }
    }
    // The calls grow nodes and may move its storage, so the node is addressed by index and no
    // reference to it is kept across them.
    int pos = build(nodes, std::move(front));
    int neg = build(nodes, std::move(back));
    nodes[index].positive = pos;
    nodes[index].negative = neg;
    return index;
}

D3 snap(D3 p) {
    return {std::round(p.x * SNAP) / SNAP, std::round(p.y * SNAP) / SNAP, std::round(p.z * SNAP) / SNAP};
}

// Inserts into each edge the vertices of other polygons that lie inside it.
void mend_edges(std::vector<BuildNode>& nodes) {
    std::vector<D3> all;
    std::map<std::tuple<double, double, double>, int> seen;
    for (BuildNode& n : nodes)
        for (auto* list : {&n.facing_positive, &n.facing_negative})
            for (Poly& p : *list)
                for (Pt& q : p.pts) {
                    // Snapping first makes points that different splits computed with tiny
                    // differences exactly equal, so the map can compare doubles directly.
                    q.p = snap(q.p);
                    if (seen.emplace(std::make_tuple(q.p.x, q.p.y, q.p.z), int(all.size())).second) all.push_back(q.p);
                }
    for (BuildNode& n : nodes)
        for (auto* list : {&n.facing_positive, &n.facing_negative})
            for (Poly& p : *list) {
                std::vector<Pt> out;
                for (size_t i = 0; i < p.pts.size(); i++) {
                    const Pt& a = p.pts[i];
                    const Pt& b = p.pts[(i + 1) % p.pts.size()];
                    out.push_back(a);
                    D3 e = sub(b.p, a.p);
                    double len2 = dot(e, e);
                    std::vector<std::pair<double, D3>> inside;
                    for (const D3& v : all) {
                        // t is how far along the edge the vertex projects, and the limits leave
                        // out the edge's own ends. An edge from (0, 0, 0) to (1024, 0, 0) with a
                        // vertex at (400, 0, 0) gets it at t = 0.390625. If snapping has collapsed
                        // an edge, len2 is 0, t is not a number and the distance test fails, so
                        // nothing is inserted.
                        double t = dot(sub(v, a.p), e) / len2;
                        if (t <= 1e-6 || t >= 1 - 1e-6) continue;
                        D3 off = sub(v, D3{a.p.x + e.x * t, a.p.y + e.y * t, a.p.z + e.z * t});
                        if (dot(off, off) < ON_PLANE * ON_PLANE) inside.push_back({t, v});
                    }
                    std::sort(inside.begin(), inside.end(),
                              [](const auto& x, const auto& y) { return x.first < y.first; });
                    for (const auto& [t, v] : inside) {
                        Pt m = lerp(a, b, t);
                        // Takes the found vertex itself, not the interpolated point, so the
                        // Emitter gives both polygons the same index.
                        m.p = v;
                        out.push_back(m);
                    }
                }
                // Assigned after the loop because a and b refer into p.pts.
                p.pts = out;
            }
}

struct Emitter {
    MeshDesc* m;
    std::map<std::tuple<float, float, float>, uint16_t> index;

    uint16_t vertex(D3 p) {
        MeshVec v{float(p.x), float(p.y), float(p.z)};
        // emplace keeps an existing entry, so a position used before returns its first index and
        // vertices are shared across the whole mesh.
        auto [it, added] = index.emplace(std::make_tuple(v.x, v.y, v.z), uint16_t(m->vertices.size()));
        if (added) {
            if (m->vertices.size() >= 65535) {
                fprintf(stderr, "zefdata: a room has too many vertices\n");
                abort();
            }
            m->vertices.push_back(v);
        }
        return it->second;
    }

    // Counter-clockwise a, b, c from the front: written a, c, b.
    void triangle(const Poly& p, const Pt& a, const Pt& b, const Pt& c) {
        MeshTriangle t;
        const Pt* corner[3] = {&a, &c, &b};
        for (int i = 0; i < 3; i++) {
            t.v[i] = vertex(corner[i]->p);
            t.uv[i][0] = float(corner[i]->u);
            t.uv[i][1] = float(corner[i]->v);
        }
        t.code = p.face->code;
        t.flags = p.face->flags;
        t.outline = p.face->outline;
        t.part = p.face->part;
        m->triangles.push_back(t);
    }

    static bool collinear_at(const Poly& p, size_t i) {
        size_t n = p.pts.size();
        D3 a = p.pts[(i + n - 1) % n].p, b = p.pts[i].p, c = p.pts[(i + 1) % n].p;
        D3 x = cross(sub(b, a), sub(c, b));
        // The cross product over both edge lengths is the sine of the turn at the point, so the
        // limit does not depend on the edges' size.
        return std::sqrt(dot(x, x)) < 1e-6 * std::sqrt(dot(sub(b, a), sub(b, a)) * dot(sub(c, b), sub(c, b)));
    }

    // A fan from the first point, or from the centre when a point lies on a
    // straight stretch of the outline (a fan through it would have no area).
    void polygon(const Poly& p) {
        bool straight = false;
        for (size_t i = 0; i < p.pts.size(); i++) straight |= collinear_at(p, i);
        if (!straight) {
            for (size_t i = 1; i + 1 < p.pts.size(); i++) triangle(p, p.pts[0], p.pts[i], p.pts[i + 1]);
            return;
        }
        Pt c{{0, 0, 0}, 0, 0};
        for (const Pt& q : p.pts) {
            c.p = {c.p.x + q.p.x, c.p.y + q.p.y, c.p.z + q.p.z};
            c.u += q.u;
            c.v += q.v;
        }
        double k = 1.0 / p.pts.size();
        // A polygon of n points gives n triangles here instead of n - 2: a square with one mended
        // point makes five. The centre lies inside the outline, so it puts no new vertex on a
        // neighbour's edge.
        c.p = snap({c.p.x * k, c.p.y * k, c.p.z * k});
        c.u *= k;
        c.v *= k;
        for (size_t i = 0; i < p.pts.size(); i++) triangle(p, c, p.pts[i], p.pts[(i + 1) % p.pts.size()]);
    }
};

uint16_t checked16(size_t v, const char* what) {
    if (v > 65535) {
        fprintf(stderr, "zefdata: a room has too many %s\n", what);
        abort();
    }
    return uint16_t(v);
}

}  // namespace

MeshDesc build_room_mesh(const Room& r) {
    std::vector<Poly> polys;
    for (const RoomFace& f : r.faces) polys.push_back(make_poly(f));
    std::vector<BuildNode> nodes;
    build(nodes, std::move(polys));
    mend_edges(nodes);
    MeshDesc m;
    m.face_names = r.face_names;
    Emitter e{&m, {}};
    checked16(nodes.size(), "nodes");
    // Nodes are written in the order of the build, so the child indices stay valid unchanged.
    for (size_t i = 0; i < nodes.size(); i++) {
        const BuildNode& b = nodes[i];
        MeshNode n;
        n.plane[0] = float(b.plane.n.x);
        n.plane[1] = float(b.plane.n.y);
        n.plane[2] = float(b.plane.n.z);
        n.plane[3] = float(b.plane.d);
        n.negative = int16_t(b.negative);
        n.positive = int16_t(b.positive);
        // Each range is the growth of the triangle array while one list is emitted. Nothing else
        // may add triangles between taking first and computing count.
        n.above_first = checked16(m.triangles.size(), "triangles");
        for (const Poly& p : b.facing_positive) e.polygon(p);
        n.above_count = checked16(m.triangles.size() - n.above_first, "triangles");
        n.below_first = checked16(m.triangles.size(), "triangles");
        for (const Poly& p : b.facing_negative) e.polygon(p);
        n.below_count = checked16(m.triangles.size() - n.below_first, "triangles");
        n.list[0] = uint32_t(8 * i);
        n.list[1] = uint32_t(8 * i + 4);
        m.nodes.push_back(n);
    }
    m.data_area.assign(8 * nodes.size(), 0);
    return m;
}

// ---- the sample arena ----

std::vector<MtiMaterial> sample_room_materials() {
    const float deep = 1.0e6f;  // always perspective-correct
    return {
        mti_texture("SWALL", MTI_WRAP, 64, 64, checker_texels(64, 64, 16, 120, 150), deep, 1.0f),
        mti_texture("SFLOOR", MTI_WRAP, 64, 64, gradient_texels(64, 64, 60, 110), deep, 1.0f),
        mti_texture("SSTONE", MTI_WRAP, 32, 32, checker_texels(32, 32, 4, 170, 200), deep, 1.0f),
        mti_texture("SRAMP", MTI_WRAP, 32, 32, gradient_texels(32, 32, 210, 250), deep, 1.0f),
    };
}

Room sample_room() {
    Room r;
    // The styles below use the codes 0 to 3 in the order of these names, so the two must change
    // together.
    r.face_names = {"SWALL", "SFLOOR", "SSTONE", "SRAMP"};
    const FaceStyle wall{0}, floor{1, MESH_FLOOR_SPAN}, ceiling{-40}, stone{2}, ramp{3};
    room_box(r, {0, 0, 0}, {1024, 768, 320}, {floor, ceiling, wall, wall, wall, wall},
             {{2, 400, 560, 0, 220, 96}});
    // The pillar reaches the ceiling at z = 320, so its top lies in the ceiling's plane but faces
    // the other way.
    room_block(r, {200, 200, 0}, {280, 280, 320}, stone, wall);
    room_block(r, {640, 80, 0}, {980, 360, 128}, stone, wall);
    // The ramp's high end meets the raised floor exactly, at x = 640 and z = 128.
    room_ramp(r, {480, 160, 0}, {640, 280, 128}, 0, ramp, wall);
    // A panel on the wall at x = 0, part 1.
    room_quad(r, {1, 500, 60}, {1, 640, 60}, {1, 640, 200}, {1, 500, 200}, FaceStyle{-90, 0, 1});
    return r;
}
