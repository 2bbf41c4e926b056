// The mesh-block and overlay-archive writers against their byte layouts, and
// the BSP builder against the properties the renderer, the sweep and the
// traces rely on, checked here on the description it returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mto.h"
#include "tools/zefdata/room.h"

namespace {

uint32_t u32_at(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
float f32_at(const Bytes& b, size_t at) {
    uint32_t u = u32_at(b, at);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

TEST(MeshWriter, LayoutWithAnOddNameCount) {
    MeshDesc m;
    m.face_names = {"WALL", "FLOOR", "CEIL"};
    MeshNode n;
    n.plane[0] = 1;
    n.plane[3] = -2;
    n.negative = -1;
    n.positive = 1;
    n.above_first = 0;
    n.above_count = 1;
    n.below_first = 1;
    n.below_count = 0;
    n.list[0] = 0;
    n.list[1] = 4;
    m.nodes = {n, MeshNode{}};
    MeshTriangle t;
    t.v[0] = 0, t.v[1] = 1, t.v[2] = 2;
    t.code = -7;
    t.uv[2][1] = 3.5f;
    t.flags = 0x21, t.spare = 9, t.outline = 0x90, t.part = 4;
    m.triangles = {t};
    m.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    m.data_area = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes b = mesh_block(m);

    EXPECT_EQ(u32_at(b, 0), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "WALL");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[14])), "FLOOR");
    EXPECT_EQ(b[33], 0);                    // last name slot ends at 34, then two bytes of padding
    EXPECT_EQ(u32_at(b, 36), 2u);           // node count after the padding
    size_t node = 40;
    EXPECT_EQ(f32_at(b, node), 1.0f);
    EXPECT_EQ(f32_at(b, node + 12), -2.0f);
    EXPECT_EQ(b[node + 16], 0xff);          // negative child -1
    EXPECT_EQ(b[node + 17], 0xff);
    EXPECT_EQ(b[node + 18], 1);             // positive child 1
    EXPECT_EQ(u32_at(b, node + 20), 0x00000001u);  // first 0, count 1
    EXPECT_EQ(u32_at(b, node + 24), 0x00010000u);  // first 1, count 0
    EXPECT_EQ(u32_at(b, node + 32), 4u);
    EXPECT_EQ(u32_at(b, node + 36), 0u);
    size_t tris = node + 2 * 44;
    EXPECT_EQ(u32_at(b, tris), 1u);
    size_t tri = tris + 4;
    EXPECT_EQ(b[tri + 2], 1);
    EXPECT_EQ(b[tri + 6], 0xf9);            // -7
    EXPECT_EQ(b[tri + 7], 0xff);
    EXPECT_EQ(f32_at(b, tri + 28), 3.5f);
    EXPECT_EQ(u32_at(b, tri + 32), 0x04900921u);  // flags, spare, outline, part
    size_t verts = tri + 36;
    EXPECT_EQ(u32_at(b, verts), 3u);
    EXPECT_EQ(f32_at(b, verts + 4 + 12 * 2 + 8), 9.0f);
    size_t data = verts + 4 + 36 + 4;
    ASSERT_EQ(b.size(), data + 8);
    EXPECT_EQ(b[data], 1);
    MeshOffsets o = mesh_offsets(m);
    EXPECT_EQ(o.nodes, node);
    EXPECT_EQ(o.triangles, tris + 4);
    EXPECT_EQ(o.data_area, data);
}

TEST(MtoWriter, DirectoryBlocksAndSections) {
    MtoBlock a;
    a.arena = "ROOM_A";
    a.anims = {{"WALK", {1, 2, 3}}};
    a.models = {{"DOOR", {0, 0, 0, 0, 9}}};
    a.sounds = {{"HUM", 1, 500, {7, 7, 7, 7}, 0}};
    a.palette = {10, 20, 30};
    a.mesh = {0xaa, 0xbb};
    MtoBlock b;
    b.arena = "EIGHTCHR";
    Bytes f = mto_file("LEVEL1O.MTO", {a, b});

    EXPECT_EQ(u32_at(f, 0), f.size() - 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[4])), "LEVEL1O.MTO");
    EXPECT_EQ(u32_at(f, 20), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[24])), "ROOM_A");
    EXPECT_EQ(memcmp(&f[36], "EIGHTCHR", 8), 0);
    uint32_t at_a = u32_at(f, 32), at_b = u32_at(f, 44);
    EXPECT_EQ(at_a, 48u);
    uint32_t size_a = u32_at(f, at_a);
    EXPECT_EQ(at_b, at_a + 4 + size_a);
    EXPECT_EQ(at_b + 4 + u32_at(f, at_b), f.size());

    Bytes blk(f.begin() + at_a + 4, f.begin() + at_a + 4 + size_a);
    uint32_t t = 4 + u32_at(blk, 0);
    uint32_t pal = u32_at(blk, 4), mesh = u32_at(blk, 8);
    EXPECT_EQ(u32_at(blk, 16 + 16), 0u);    // an empty material list
    EXPECT_EQ(t, 16u + 20u);
    EXPECT_EQ(u32_at(blk, t), 1u);
    EXPECT_EQ(u32_at(blk, t + 4), 1u);
    EXPECT_EQ(u32_at(blk, t + 8), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blk[t + 12])), "WALK");
    uint32_t walk = u32_at(blk, t + 20), door = u32_at(blk, t + 32);
    EXPECT_EQ(walk, 12u + 24u + 24u);
    EXPECT_EQ(blk[t + walk + 2], 3);
    EXPECT_EQ(blk[t + door + 4], 9);
    size_t snd = t + 36;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blk[snd])), "HUM");
    EXPECT_EQ(blk[snd + 12], 1);
    EXPECT_EQ(u32_at(blk, snd + 16), door + 5);
    EXPECT_EQ(u32_at(blk, snd + 20), 4u);
    EXPECT_EQ(blk[pal + 2], 30);
    EXPECT_EQ(blk[mesh + 1], 0xbb);
    EXPECT_EQ(mesh + 2, size_a);
}

// ---- the builder ----

struct V3 {
    double x, y, z;
};
V3 vec(const MeshVec& v) { return {v.x, v.y, v.z}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double plane_value(const MeshNode& n, V3 p) { return n.plane[0] * p.x + n.plane[1] * p.y + n.plane[2] * p.z + n.plane[3]; }

double face_area(const RoomFace& f) {
    V3 s{0, 0, 0};
    for (size_t i = 1; i + 1 < f.points.size(); i++) {
        V3 c = cross(sub(vec(f.points[i]), vec(f.points[0])), sub(vec(f.points[i + 1]), vec(f.points[0])));
        s = {s.x + c.x, s.y + c.y, s.z + c.z};
    }
    return std::sqrt(dot(s, s)) / 2;
}

Room plain_box() {
    Room r;
    room_box(r, {0, 0, 0}, {400, 300, 200}, {{-10}, {-11}, {-12}, {-13}, {-14}, {-15}});
    return r;
}

Room furnished_room() {
    Room r;
    room_box(r, {0, 0, 0}, {800, 600, 300}, {{-10}, {-11}, {-12}, {-13}, {-14}, {-15}},
             {{0, 300, 420, 0, 180, 64}, {1, 100, 220, 40, 200, 64}});
    room_block(r, {100, 100, 0}, {160, 160, 300}, {-20}, {-21});   // a pillar
    room_block(r, {500, 350, 0}, {780, 580, 120}, {-22}, {-23});   // a raised floor
    room_ramp(r, {380, 400, 0}, {500, 520, 120}, 0, {-24}, {-25}); // up onto it
    room_ramp(r, {600, 150, 0}, {700, 250, 60}, 1, {-26}, {-27});
    return r;
}

using RoomMaker = Room (*)();

struct BuiltRoom : ::testing::TestWithParam<RoomMaker> {};

TEST_P(BuiltRoom, KeepsTheTreeInvariants) {
    Room r = GetParam()();
    MeshDesc m = build_room_mesh(r);
    ASSERT_FALSE(m.nodes.empty());
    const size_t nt = m.triangles.size();

    // Children form a tree rooted at node 0, every node reached once.
    std::vector<int> parents(m.nodes.size(), 0);
    for (const MeshNode& n : m.nodes)
        for (int c : {int(n.negative), int(n.positive)})
            if (c >= 0) {
                ASSERT_LT(size_t(c), m.nodes.size());
                parents[c]++;
            }
    EXPECT_EQ(parents[0], 0);
    for (size_t i = 1; i < parents.size(); i++) EXPECT_EQ(parents[i], 1) << "node " << i;

    // Ranges are contiguous runs that cover every triangle once; each
    // triangle lies in its node's plane and faces the side of its range.
    std::vector<int> owner(nt, -1);
    for (size_t i = 0; i < m.nodes.size(); i++) {
        const MeshNode& n = m.nodes[i];
        for (int side = 0; side < 2; side++) {
            size_t first = side ? n.below_first : n.above_first;
            size_t count = side ? n.below_count : n.above_count;
            ASSERT_LE(first + count, nt);
            for (size_t k = first; k < first + count; k++) {
                EXPECT_EQ(owner[k], -1) << "triangle " << k << " in two ranges";
                owner[k] = int(i);
                const MeshTriangle& t = m.triangles[k];
                V3 a = vec(m.vertices[t.v[0]]), b = vec(m.vertices[t.v[1]]), c = vec(m.vertices[t.v[2]]);
                for (V3 p : {a, b, c}) EXPECT_NEAR(plane_value(n, p), 0.0, 0.01) << "triangle " << k;
                // The game's front face: (C - A) x (B - A) points to the viewer.
                V3 facing = cross(sub(c, a), sub(b, a));
                double along = facing.x * n.plane[0] + facing.y * n.plane[1] + facing.z * n.plane[2];
                if (side == 0)
                    EXPECT_GT(along, 0) << "triangle " << k;
                else
                    EXPECT_LT(along, 0) << "triangle " << k;
            }
        }
    }
    for (size_t k = 0; k < nt; k++) EXPECT_NE(owner[k], -1) << "triangle " << k << " in no range";

    // Everything below a node's positive child lies on its positive side,
    // everything below the negative child on the negative side.
    std::function<void(int, std::vector<size_t>&)> collect = [&](int i, std::vector<size_t>& out) {
        if (i < 0) return;
        const MeshNode& n = m.nodes[i];
        for (size_t k = n.above_first; k < size_t(n.above_first + n.above_count); k++) out.push_back(k);
        for (size_t k = n.below_first; k < size_t(n.below_first + n.below_count); k++) out.push_back(k);
        collect(n.negative, out);
        collect(n.positive, out);
    };
    for (const MeshNode& n : m.nodes)
        for (int side = 0; side < 2; side++) {
            std::vector<size_t> below;
            collect(side ? n.positive : n.negative, below);
            for (size_t k : below)
                for (uint16_t v : m.triangles[k].v) {
                    double val = plane_value(n, vec(m.vertices[v]));
                    if (side)
                        EXPECT_GT(val, -0.01);
                    else
                        EXPECT_LT(val, 0.01);
                }
        }

    // No vertex lies inside another triangle's edge (one of a face seen from
    // the other side, coplanar and turned away, is never drawn with it), and
    // the triangles cover exactly the faces' area.
    auto unit_normal = [&](const MeshTriangle& t) {
        V3 n = cross(sub(vec(m.vertices[t.v[2]]), vec(m.vertices[t.v[0]])),
                     sub(vec(m.vertices[t.v[1]]), vec(m.vertices[t.v[0]])));
        double l = std::sqrt(dot(n, n));
        return V3{n.x / l, n.y / l, n.z / l};
    };
    auto drawn_with = [&](size_t vi, const MeshTriangle& t) {
        V3 n = unit_normal(t);
        for (const MeshTriangle& u : m.triangles) {
            if (u.v[0] != vi && u.v[1] != vi && u.v[2] != vi) continue;
            bool turned_away = dot(unit_normal(u), n) < -0.9999 &&
                               std::fabs(dot(n, sub(vec(m.vertices[u.v[0]]), vec(m.vertices[t.v[0]])))) < 0.01;
            if (!turned_away) return true;
        }
        return false;
    };
    double area = 0, want = 0;
    for (const RoomFace& f : r.faces) want += face_area(f);
    for (const MeshTriangle& t : m.triangles) {
        V3 p[3] = {vec(m.vertices[t.v[0]]), vec(m.vertices[t.v[1]]), vec(m.vertices[t.v[2]])};
        V3 c = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        area += std::sqrt(dot(c, c)) / 2;
        for (int e = 0; e < 3; e++) {
            V3 a = p[e], b = p[(e + 1) % 3], d = sub(b, a);
            for (size_t vi = 0; vi < m.vertices.size(); vi++) {
                const MeshVec& mv = m.vertices[vi];
                V3 v = vec(mv);
                double s = dot(sub(v, a), d) / dot(d, d);
                if (s <= 1e-4 || s >= 1 - 1e-4) continue;
                V3 off = sub(v, {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s});
                if (dot(off, off) <= 1e-4) {
                    EXPECT_FALSE(drawn_with(vi, t)) << "a vertex inside an edge";
                }
            }
        }
    }
    EXPECT_NEAR(area, want, want * 1e-5);

    // Every list field points at a zero count inside the data area.
    for (const MeshNode& n : m.nodes)
        for (uint32_t l : n.list) EXPECT_LE(l + 4, m.data_area.size());
}

INSTANTIATE_TEST_SUITE_P(Rooms, BuiltRoom, ::testing::Values(&plain_box, &furnished_room, &sample_room));

TEST(RoomBuilder, FacesPointWhereTheyShould) {
    Room r = furnished_room();
    // Each face's counter-clockwise normal: the box's floor up, the pillar's
    // top up, the ramps' slopes up, and the box's walls inward.
    auto normal = [](const RoomFace& f) {
        V3 n = cross(sub(vec(f.points[1]), vec(f.points[0])), sub(vec(f.points[2]), vec(f.points[0])));
        double l = std::sqrt(dot(n, n));
        return V3{n.x / l, n.y / l, n.z / l};
    };
    auto all_at = [](const RoomFace& f, float MeshVec::*axis, float at) {
        for (const MeshVec& p : f.points)
            if (p.*axis != at) return false;
        return true;
    };
    std::set<int> seen;
    for (const RoomFace& f : r.faces) {
        V3 n = normal(f);
        switch (f.code) {
            case -10: case -20: case -22: case -24: case -26: EXPECT_GT(n.z, 0.4); break;
            case -11: EXPECT_LT(n.z, -0.99); break;
            // The walls themselves (their passages share the walls' style).
            case -12: if (all_at(f, &MeshVec::y, 0)) { EXPECT_GT(n.y, 0.99); } break;
            case -13: if (all_at(f, &MeshVec::x, 800)) { EXPECT_LT(n.x, -0.99); } break;
            case -14: if (all_at(f, &MeshVec::y, 600)) { EXPECT_LT(n.y, -0.99); } break;
            case -15: if (all_at(f, &MeshVec::x, 0)) { EXPECT_GT(n.x, 0.99); } break;
            default: break;
        }
        seen.insert(f.code);
    }
    EXPECT_EQ(seen.size(), 14u);
}

// Upright faces (walls and the passage's sides) take the wall styles, the
// rest the floor's or the ceiling's; a short list's last style stands for
// the faces past its end, so a floor, ceiling and wall list never puts the
// floor's style on a wall.
TEST(RoomBuilder, ShortStyleListsRepeatTheirLastStyle) {
    struct Case {
        std::vector<FaceStyle> styles;
        std::set<int> floor, upright;
    } cases[] = {
        {{{-10}}, {-10}, {-10}},
        {{{-10}, {-11}, {-12}}, {-10, -11}, {-12}},
        {{{-10}, {-11}, {-12}, {-13}, {-14}, {-15}}, {-10, -11}, {-12, -13, -14, -15}},
    };
    for (const Case& c : cases) {
        Room r;
        room_box(r, {0, 0, 0}, {400, 300, 200}, c.styles, {{0, 100, 200, 0, 150, 32}});
        std::set<int> flat, upright;
        for (const RoomFace& f : r.faces) {
            bool level = true;
            for (const MeshVec& p : f.points) level = level && p.z == f.points[0].z;
            (level ? flat : upright).insert(f.code);
        }
        EXPECT_EQ(flat, c.floor) << c.styles.size() << " styles";
        EXPECT_EQ(upright, c.upright) << c.styles.size() << " styles";
    }
}

}  // namespace
