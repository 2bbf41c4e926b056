// Segment traces through a built room and through a model's parts, and the
// point-in-triangle table.
#include <gtest/gtest.h>

#include <cmath>

#include "main/aliens/alien.h"
#include "main/render/trace.h"
#include "share/allocenm.h"
#include "share/setupob.h"
#include "tests/main/render/room_fixture.h"

namespace {

// The test drops one coordinate, chosen from the normal, and decides inside or outside in the
// remaining two. That is why the point at height 50 still counts as inside. Points exactly on an
// edge are expected to be outside, and swapping b and c must not change the answer.
TEST(PointInTriangle, Table) {
    const Vector up{0, 0, 1};
    const Vector a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    // The same triangle stood up in the x = 0 plane and in the y = 0 plane.
    const Vector ax{0, 0, 0}, bx{0, 4, 0}, cx{0, 0, 4};
    const Vector ay{0, 0, 0}, by{4, 0, 0}, cy{0, 0, 4};
    // The two tie rows show which coordinate is dropped. With normal (0.7, 0.7, 0) the point (1,
    // 7, 1) becomes (1, 1) in x, z and lies inside; projected on y, z the triangle would collapse
    // to a line, since its y is 0 throughout.
    struct Case {
        const char* what;
        Vector p, n;
        const Vector *a, *b, *c;
        int inside;
    } cases[] = {
        {"inside", {1, 1, 0}, up, &a, &b, &c, 1},
        {"inside, any height along the normal", {1, 1, 50}, up, &a, &b, &c, 1},
        {"beyond the long edge", {3, 3, 0}, up, &a, &b, &c, 0},
        {"left of it", {-1, 1, 0}, up, &a, &b, &c, 0},
        {"below it", {1, -1, 0}, up, &a, &b, &c, 0},
        {"far to the right", {9, 1, 0}, up, &a, &b, &c, 0},
        {"on the long edge: crossing at u = 0", {2, 2, 0}, up, &a, &b, &c, 0},
        {"on the edge x = 0", {0, 1, 0}, up, &a, &b, &c, 0},
        {"on the edge y = 0", {1, 0, 0}, up, &a, &b, &c, 0},
        {"reversed winding inside", {1, 1, 0}, up, &a, &c, &b, 1},
        {"x normal projects on y, z", {0, 1, 1}, {1, 0, 0}, &ax, &bx, &cx, 1},
        {"x normal, outside", {0, 3, 3}, {-1, 0, 0}, &ax, &bx, &cx, 0},
        {"y normal projects on x, z", {1, 0, 1}, {0, 1, 0}, &ay, &by, &cy, 1},
        {"x equal to y projects on x, z", {1, 7, 1}, {0.7f, 0.7f, 0}, &ay, &by, &cy, 1},
        {"z equal to x projects on x, y", {1, 1, 9}, {0.7f, 0, 0.7f}, &a, &b, &c, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(point_in_triangle(&k.p, &k.n, k.a, k.b, k.c), k.inside) << k.what;
}

// One expected trace, shared by the full and the floor-only tests. When code is 0 the field at is
// left empty and is not compared.
struct TraceCase {
    const char* what;
    Vector start, end;
    int code;  // of the triangle hit; 0 none
    Vector at;
};

// A hit is reported in three places that must agree: the returned node, the triangle from
// get_trace_polygon, and the point written to out. A miss gives null for the first two and leaves
// out alone.
TEST(TraceSegment, HitsTheFirstSolidTriangleAlongTheSegment) {
    BuiltRoom room(test_room());
    // The limits matter as much as the plain hits. A segment from x = 300 that ends at x = 800 has
    // only reached the wall's plane, which is a miss, while one going on to 900 hits it. A start
    // on a plane does not count as a hit on that plane either. Faces stop a segment from both
    // sides, as the traces from outside the room and from under the raised floor show.
    const TraceCase cases[] = {
        {"to the wall at x = 800", {300, 300, 150}, {900, 300, 150}, -13, {800, 300, 150}},
        {"down to the floor", {300, 300, 150}, {300, 300, -50}, -10, {300, 300, 0}},
        {"up to the ceiling", {300, 300, 150}, {300, 300, 400}, -11, {300, 300, 300}},
        {"through the pillar first", {50, 130, 100}, {-100, 130, 100}, -15, {0, 130, 100}},
        {"into the pillar before the wall", {300, 130, 100}, {-100, 130, 100}, -21, {160, 130, 100}},
        {"onto the raised floor", {600, 450, 200}, {600, 450, -100}, -22, {600, 450, 120}},
        {"onto the ramp's slope", {440, 460, 200}, {440, 460, -100}, -24, {440, 460, 60}},
        {"inside the room, short of everything", {300, 300, 150}, {350, 300, 150}, 0, {}},
        {"ending exactly on the wall's plane", {300, 300, 150}, {800, 300, 150}, 0, {}},
        {"starting on the pillar's plane, away from it", {160, 50, 100}, {900, 50, 100}, -13, {800, 50, 100}},
        {"from outside the room in: both faces count", {900, 300, 150}, {300, 300, 150}, -13, {800, 300, 150}},
        {"up into the raised floor from inside it", {600, 450, 50}, {600, 450, 200}, -22, {600, 450, 120}},
    };
    for (const TraceCase& k : cases) {
        // The value -1 is none of the expected x coordinates, so it shows whether a miss wrote to
        // out.
        Vector out{-1, -1, -1};
        BspNode* node = trace_segment(&k.start, &k.end, room.nodes(), room.triangles(), room.vertices(), &out);
        Triangle* t = get_trace_polygon();
        if (!k.code) {
            EXPECT_EQ(node, nullptr) << k.what;
            EXPECT_EQ(t, nullptr) << k.what;
            EXPECT_EQ(out.x, -1.0f) << "untouched on a miss: " << k.what;
            continue;
        }
        ASSERT_NE(node, nullptr) << k.what;
        ASSERT_NE(t, nullptr) << k.what;
        // The record is copied to a local first, so the macro's reference binds to an ordinary int
        // field of the copy.
        Triangle tri = *t;
        EXPECT_EQ(tri.color_code, k.code) << k.what;
        EXPECT_NEAR(out.x, k.at.x, 0.01) << k.what;
        EXPECT_NEAR(out.y, k.at.y, 0.01) << k.what;
        EXPECT_NEAR(out.z, k.at.z, 0.01) << k.what;
        // The triangle lies in the node's plane, and so does the point.
        BspNode n = *node;
        // With the plane stored as a, b, c, d, a point on it satisfies ax + by + cz + d = 0. This
        // ties the node to the point, which the code check alone would not do.
        EXPECT_NEAR(n.plane[0] * out.x + n.plane[1] * out.y + n.plane[2] * out.z + n.plane[3], 0, 0.01) << k.what;
    }
}

// Two flags are set against each other on one segment. From x = 300 it would normally stop at the
// pillar face at x = 160. With that face marked not solid it goes on to the wall at x = 0, which
// still stops it although it is hidden.
TEST(TraceSegment, NotSolidTrianglesArePassedThrough) {
    Room r = test_room();
    for (RoomFace& f : r.faces)
        if (f.code == -21) f.flags = TRI_NOT_SOLID;
    for (RoomFace& f : r.faces)
        if (f.code == -15) f.flags = TRI_HIDDEN;  // hidden but solid
    // The flags have to be changed before this, because the traced triangles come from the room
    // description passed in here.
    BuiltRoom room(r);
    Vector start{300, 130, 100}, end{-100, 130, 100}, out;
    ASSERT_NE(trace_segment(&start, &end, room.nodes(), room.triangles(), room.vertices(), &out), nullptr);
    EXPECT_EQ(get_trace_polygon()->color_code, -15) << "through the pillar, stopped by the hidden wall";
    EXPECT_NEAR(out.x, 0, 0.01);
}

// Runs the same segment through both traces, so the difference in result comes from the floor
// trace's choice of planes and not from the geometry.
TEST(TraceSegment, FloorTraceIgnoresWalls) {
    BuiltRoom room(test_room());
    // The segment sinks only from z = 100 to 50. It meets the wall x = 800 at a height of about 58
    // and never reaches the floor at z = 0.
    Vector start{300, 300, 100}, end{900, 300, 50}, out;
    EXPECT_NE(trace_segment(&start, &end, room.nodes(), room.triangles(), room.vertices(), &out), nullptr);
    EXPECT_EQ(get_trace_polygon()->color_code, -13);
    EXPECT_EQ(trace_segment_floor(&start, &end, room.nodes(), room.triangles(), room.vertices(), &out), nullptr);
    // The full trace above left the wall here, so a null shows that a miss clears the previous
    // triangle and does not keep a stale one.
    EXPECT_EQ(get_trace_polygon(), nullptr);

    // Of each plane with |c| >= 0.5 it tests the side that faces up: the
    // range at 20 when c >= 0.5, the one at 24 when c <= -0.5. Floors (and
    // the ramp, c = 0.707) stop it, a ceiling does not.
    const TraceCase cases[] = {
        {"floor", {300, 300, 100}, {900, 300, -100}, -10, {600, 300, 0}},
        {"ramp", {440, 460, 200}, {440, 460, -100}, -24, {440, 460, 60}},
        {"raised floor from inside it", {600, 450, 50}, {600, 450, 200}, -22, {600, 450, 120}},
        {"ceiling", {300, 300, 100}, {300, 300, 500}, 0, {}},
    };
    // The first row crosses z = 0 halfway between heights 100 and -100, so x is halfway between
    // 300 and 900, which is 600.
    for (const TraceCase& k : cases) {
        BspNode* node = trace_segment_floor(&k.start, &k.end, room.nodes(), room.triangles(), room.vertices(), &out);
        if (!k.code) {
            EXPECT_EQ(node, nullptr) << k.what;
            continue;
        }
        ASSERT_NE(node, nullptr) << k.what;
        EXPECT_EQ(get_trace_polygon()->color_code, k.code) << k.what;
        EXPECT_NEAR(out.x, k.at.x, 0.01) << k.what;
        EXPECT_NEAR(out.z, k.at.z, 0.01) << k.what;
    }
    // The same segment hit the wall when vertices were given. A null vertex array must yield a
    // miss instead of being read.
    EXPECT_EQ(trace_segment(&start, &end, room.nodes(), room.triangles(), nullptr, &out), nullptr);
}

// A model of two parts, each one triangle: part 0 in the plane x = 1, part 1
// in the plane x = 3, both covering y, z in [-1, 1] x [-1, 1] roughly.
struct TwoPartAlien {
    Vector v0[3] = {{1, -2, -2}, {1, 2, -2}, {1, 0, 3}};
    Vector v1[3] = {{3, -2, -2}, {3, 2, -2}, {3, 0, 3}};
    Triangle* tris;
    ModelPart* parts;
    EnemyType* type;
    Alien* alien;
    Vector* verts;

    // The records are built in the space allocator's memory and linked by pointers: alien to type,
    // type to parts, parts to their vertices and triangles.
    TwoPartAlien() {
        verts = static_cast<Vector*>(space_calloc(6 * sizeof(Vector)));
        memcpy(verts, v0, sizeof v0);
        memcpy(verts + 3, v1, sizeof v1);
        tris = static_cast<Triangle*>(space_calloc(2 * sizeof(Triangle)));
        for (int i = 0; i < 2; i++) {
            // Indices count from the part's own first vertex, so both triangles use 0, 1, 2 even
            // though part 1's vertices start at entry 3 of the shared block.
            tris[i].vertex[0] = 0, tris[i].vertex[1] = 1, tris[i].vertex[2] = 2;
            tris[i].color_code = int16_t(-1 - i);
        }
        parts = static_cast<ModelPart*>(space_calloc(2 * sizeof(ModelPart)));
        for (int i = 0; i < 2; i++) {
            parts[i].vertex_count = 3;
            parts[i].triangle_count = 1;
            parts[i].vertices = verts + 3 * i;
            parts[i].triangles = tris + i;
        }
        type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
        type->part_count = 2;
        type->parts = parts;
        alien = static_cast<Alien*>(space_calloc(sizeof(Alien)));
        alien->type = type;
        // Heading 90 (model +x along world +y), scale 2, at (100, 50, 10).
        alien->scale = 2;
        // The scale is already in the matrix: world y = 2 * model x + 50, world x = 100 - 2 *
        // model y, and world z = 2 * model z + 10.
        Matrix m = {{0, -2, 0, 100, 2, 0, 0, 50, 0, 0, 2, 10}};
        alien->world_matrix = m;
    }
    ~TwoPartAlien() {
        for (void* p : {static_cast<void*>(verts), static_cast<void*>(tris), static_cast<void*>(parts),
                        static_cast<void*>(type), static_cast<void*>(alien)})
            space_free(p);
    }
};

// The trace takes world coordinates, returns the part number or -1, and moves end to the hit
// point. The caller therefore gets the nearest hit in world space, not in the model's own.
TEST(TraceObjectSegment, NearestVisiblePartInWorldSpace) {
    TwoPartAlien a;
    // Along world +y through the model's x axis: x = 1 is world y = 52, x = 3 is 56.
    Vector start{100, 40, 10};
    struct Case {
        const char* what;
        uint32_t hidden;
        int part;
        float y;
    } cases[] = {
        {"both visible: the nearer part", 0, 0, 52},
        {"part 0 hidden: the farther one", 1, 1, 56},
        {"all hidden: nothing", 3, -1, 90},
    };
    for (const Case& k : cases) {
        // Bit i hides part i: 1 hides part 0, and 3 hides both.
        a.alien->hidden_parts = k.hidden;
        // Set again for each case because a hit overwrites it. When nothing is hit it must still
        // read 90.
        Vector end{100, 90, 10};
        // The 7 is no valid result, so it proves that both outputs are written even on a miss,
        // where they become -1.
        int part = 7, tri = 7;
        EXPECT_EQ(trace_object_segment(&start, &end, a.alien, &part, &tri), k.part) << k.what;
        EXPECT_EQ(part, k.part) << k.what;
        // The triangle number is relative to its part, so a hit on part 1 also gives 0.
        EXPECT_EQ(tri, k.part < 0 ? -1 : 0) << k.what;
        EXPECT_NEAR(end.y, k.y, 1e-4) << k.what;
        EXPECT_NEAR(end.x, 100, 1e-4) << k.what;
        EXPECT_NEAR(end.z, 10, 1e-4) << k.what;
    }
    // Ordered the other way: from beyond both parts back toward the start.
    a.alien->hidden_parts = 0;
    // Coming from y = 90, the plane at 56 is met before the one at 52. Nearest is measured from
    // the start, not by part order.
    Vector back_start{100, 90, 10}, end{100, 40, 10};
    int part, tri;
    EXPECT_EQ(trace_object_segment(&back_start, &end, a.alien, &part, &tri), 1);
    EXPECT_NEAR(end.y, 56, 1e-4);
}

// Checks the single-triangle step by itself. It returns 1 and pulls end back to the crossing on a
// hit, and returns 0 with end unchanged on a miss.
TEST(TraceTriangle, TouchingThePlaneCounts) {
    Vector v[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    Vector* verts = static_cast<Vector*>(space_calloc(sizeof v));
    memcpy(verts, v, sizeof v);
    Triangle t{};
    t.vertex[1] = 1, t.vertex[2] = 2;
    // trace_triangle has no vertex argument. The triangle's indices refer to the array given here,
    // so this comes before the first trace, and the array is freed only after the last.
    set_trace_vertices(verts);
    Vector start{1, 1, 5}, end{1, 1, 0};
    EXPECT_EQ(trace_triangle(&start, &end, &t), 1) << "ends on the plane";
    EXPECT_EQ(end.z, 0.0f);
    Vector short_end{1, 1, 1};
    EXPECT_EQ(trace_triangle(&start, &short_end, &t), 0);
    // The crossing is halfway, at (5, 5, 0). The long edge is x + y = 4, so the point lies
    // outside.
    Vector beside{9, 9, -5};
    EXPECT_EQ(trace_triangle(&start, &beside, &t), 0) << "crosses the plane outside the triangle";
    EXPECT_EQ(beside.z, -5.0f);
    // Both ends have distance 0 from the plane, so no crossing fraction can be formed from them.
    // The start is taken, and end.x goes from 2 to 1.
    Vector flat_start{1, 1, 0}, flat_end{2, 1, 0};
    EXPECT_EQ(trace_triangle(&flat_start, &flat_end, &t), 1) << "in the plane: the start is the crossing";
    EXPECT_EQ(flat_end.x, 1.0f);
    space_free(verts);
}

}  // namespace
