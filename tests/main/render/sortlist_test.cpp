/*
 * Checks depth-sorted drawing of triangles and view objects by reading back the record of draw
 * calls. Triangles are given in camera space, and most tests give them flat colours, so the
 * drawing order can be compared as a plain list of numbers. There are two routes: fill the shared
 * list and draw it between a push and a pop of the vertex pool, or draw an object directly, sorted
 * or in stored order, which returns its vertices itself. The list, the record and the pool are
 * shared state, so the fixture resets them before each test.
 */
#include "main/render/sortlist.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "share/setupob.h"
#include "tests/main/app/applog.h"
#include "tests/support/record.h"

namespace {

const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Camera-space triangles (the identity is the object matrix), each with a
// flat colour that names it in the record.
struct Tri {
    Vector a, b, c;
    // A negative code is a flat colour recorded with its sign turned, so -7 is read back as 7.
    // Code 0 is textured and picks entry 0 of the material table.
    int code;
};

// A triangle facing the eye at depth z: clockwise on the screen.
Tri facing(float z, int code, float dx = 0) {
    return {{dx, 0, z}, {dx + 1, 0, z}, {dx, 1, z}, code};
}
// The last two corners of facing are swapped, which reverses the winding and turns the back to the
// eye.
Tri away(float z, int code) {
    return {{0, 0, z}, {0, 1, z}, {1, 0, z}, code};
}

// Parts in the space, as a loaded model holds them.
struct Model {
    ModelPart* parts = nullptr;
    int count = 0;
    explicit Model(const std::vector<std::vector<Tri>>& part_tris) {
        count = int(part_tris.size());
        parts = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart) * count));
        for (int i = 0; i < count; i++) {
            const auto& tris = part_tris[i];
            int n = int(tris.size());
            // No corner is shared: triangle k owns vertices 3k to 3k + 2, so a part of two
            // triangles takes six vertices. The extra byte keeps the request above zero for a part
            // without triangles.
            Vector* v = static_cast<Vector*>(space_calloc(sizeof(Vector) * 3 * n + 1));
            Triangle* t = static_cast<Triangle*>(space_calloc(sizeof(Triangle) * n + 1));
            for (int k = 0; k < n; k++) {
                v[3 * k] = tris[k].a;
                v[3 * k + 1] = tris[k].b;
                v[3 * k + 2] = tris[k].c;
                Triangle tri = {};
                tri.vertex[0] = uint16_t(3 * k);
                tri.vertex[1] = uint16_t(3 * k + 1);
                tri.vertex[2] = uint16_t(3 * k + 2);
                tri.color_code = int16_t(tris[k].code);
                t[k] = tri;
            }
            ModelPart p = {};
            p.vertex_count = 3 * n;
            p.triangle_count = n;
            p.vertices = v;
            p.triangles = t;
            parts[i] = p;
        }
    }
};

// One part of n triangles that all use the three vertices of t.
ModelPart* shared_part(int n, const Tri& t) {
    // Three vertices serve however large n is, so a test can overfill the sort list without
    // needing thousands of vertices from the pool.
    ModelPart* p = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
    Vector* v = static_cast<Vector*>(space_calloc(sizeof(Vector) * 3));
    Triangle* tris = static_cast<Triangle*>(space_calloc(sizeof(Triangle) * n));
    v[0] = t.a;
    v[1] = t.b;
    v[2] = t.c;
    for (int k = 0; k < n; k++) {
        Triangle tri = {};
        // Corner 0 keeps index 0 from the initialiser.
        tri.vertex[1] = 1;
        tri.vertex[2] = 2;
        tri.color_code = int16_t(t.code);
        tris[k] = tri;
    }
    ModelPart part = {};
    part.vertex_count = 3;
    part.triangle_count = n;
    part.vertices = v;
    part.triangles = tris;
    *p = part;
    return p;
}

// The flat colours drawn, in order.
std::vector<int> drawn_colours() {
    // Textured calls are left out, and a clipped triangle appears once for each piece drawn.
    std::vector<int> out;
    for (const DrawCall& c : draw_record)
        if (c.kind == DrawKind::flat)
            out.push_back(c.value);
    return out;
}

// A view object whose call-back records its depth as a flat colour.
void draw_marker(ViewObject* o) {
    DrawCall c = {};
    c.kind = DrawKind::flat;
    // The offset keeps markers apart from the small triangle colours: depth 35 gives 1350 and
    // depth 5 gives 1050.
    c.value = 1000 + int(o->depth * 10);
    draw_record.push_back(c);
}

ViewObject marker(float depth) {
    ViewObject o = {};
    o.draw = draw_marker;
    o.depth = depth;
    return o;
}

struct SortTest : testing::Test {
    AppLogDir logdir{"sortlist"};
    void SetUp() override {
        init_vertex_pool();
        reset_vertex_pool();
        set_projection(0);
        // Mode 0 is the default for the tests; the one that changes it relies on this reset to
        // leave the next test unaffected.
        set_sort_mode(0);
        clear_sort_list();
        clear_draw_record();
        material_state.face_materials = nullptr;
    }
};

TEST_F(SortTest, TrianglesAndObjectsDrawFarToNear) {
    Model m({{facing(10, -1), facing(50, -2)}, {facing(30, -3), away(40, -4)}});
    ViewObject near_obj = marker(5), far_obj = marker(35);  // keys 3 d + 8000 in mode 0
    push_vertex_pool();
    add_object_to_sort_list(m.parts, m.count, &IDENTITY, nullptr, 0);
    add_sort_object(&near_obj);
    add_sort_object(&far_obj);
    EXPECT_EQ(sort_list_count(), 5);  // the back face is not added
    draw_sort_list();
    // From far to near the keys are 8150 for colour 2, 8105 for the marker at 35, 8090 for colour
    // 3, 8030 for colour 1 and 8015 for the marker at 5.
    EXPECT_EQ(drawn_colours(), (std::vector<int>{2, 1350, 3, 1, 1050}));
    // Drawing leaves the items in the list, so whoever fills it again must clear it first.
    EXPECT_EQ(sort_list_count(), 5);
    // Four triangles of three corners each: the culled back face's vertices are counted too.
    EXPECT_EQ(vertices_in_use(), 12);  // the vertices stay taken until the pop
    pop_vertex_pool();
    EXPECT_EQ(vertices_in_use(), 0);
    EXPECT_EQ(logdir.log(), "");
}

TEST_F(SortTest, KeyModesSumLargestAndSmallestDepth) {
    // Depths 10, 30 and 20: keys 8060, 8030 and 8010 by mode; objects just
    // above and below each key bracket the triangle.
    const Tri t = {{0, 0, 10}, {30, 0, 30}, {0, 20, 20}, -7};
    // In mode 0 an object's depth counts three times, to compare with a sum of three corners: 3 x
    // 19.9 = 59.7 lies just under 10 + 30 + 20 = 60. In modes 1 and 2 it is compared with a single
    // corner, 30 or 10.
    struct {
        int mode;
        float below, above;  // object depths
    } const cases[] = {{0, 19.9f, 20.1f}, {1, 29.9f, 30.1f}, {2, 9.9f, 10.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Model m({{t}});
        clear_draw_record();
        set_sort_mode(c.mode);
        clear_sort_list();
        push_vertex_pool();
        ViewObject lo = marker(c.below), hi = marker(c.above);
        // The nearest item goes in first and the farthest last, so drawing in the order of adding
        // would fail.
        add_sort_object(&lo);
        add_object_to_sort_list(m.parts, m.count, &IDENTITY, nullptr, 0);
        add_sort_object(&hi);
        draw_sort_list();
        pop_vertex_pool();
        EXPECT_EQ(drawn_colours(), (std::vector<int>{1000 + int(c.above * 10), 7, 1000 + int(c.below * 10)}));
    }
}

TEST_F(SortTest, BackFacesAreCulledEdgeOnIsDrawn) {
    // Two equal corners make the area exactly zero, which pins the boundary of the test: only a
    // triangle truly turned away is dropped.
    const Tri edge_on = {{0, 0, 10}, {0, 0, 10}, {1, 0, 10}, -9};  // value exactly 0
    // Straddling the near plane, tested by the camera-space normal.
    const Tri near_front = {{-1, -1, 0.01f}, {1, -1, 5}, {-1, 1, 5}, -10};
    // The same corners as near_front with the last two swapped, so colour 11 must not appear.
    const Tri near_back = {{-1, -1, 0.01f}, {-1, 1, 5}, {1, -1, 5}, -11};
    Model m({{facing(10, -5), away(10, -6), edge_on, near_front, near_back}});
    draw_object_unsorted(m.parts, m.count, &IDENTITY, 0);
    // The near triangle is clipped by the near and left planes into three.
    EXPECT_EQ(drawn_colours(), (std::vector<int>{5, 9, 10, 10, 10}));
    EXPECT_EQ(vertices_in_use(), 0);
}

TEST_F(SortTest, HiddenPartsAreSkippedByBitModulo32) {
    std::vector<std::vector<Tri>> parts;
    for (int i = 0; i < 34; i++)
        parts.push_back({facing(10, -(i + 1))});
    Model m(parts);
    // Bit 1 hides parts 1 and 33, since 33 % 32 = 1, and bit 31 hides part 31. Part 32 falls on
    // bit 0 and is drawn.
    draw_object_unsorted(m.parts, m.count, &IDENTITY, (1u << 1) | (1u << 31));
    std::vector<int> want;
    for (int i = 0; i < 34; i++)
        if (i % 32 != 1 && i != 31)
            want.push_back(i + 1);
    EXPECT_EQ(drawn_colours(), want);
    // Still zero from the allocation, so a hidden part is skipped before it is given any vertices.
    EXPECT_EQ(m.parts[1].drawn_vertices.raw(), 0u);
}

TEST_F(SortTest, ObjectSortedDrawsItsOwnFacesAndGivesVerticesBack) {
    Model m({{facing(10, -1), facing(30, -2)}, {facing(20, -3)}});
    ViewObject o = marker(1);
    // This marker is dropped by the clear below; were it still listed, 1010 could turn up among
    // the colours.
    add_sort_object(&o);
    int before = vertices_in_use();
    // Needs the shared list empty; its count is not touched.
    clear_sort_list();
    draw_object_sorted(m.parts, m.count, &IDENTITY, 0);
    // Depths 30, 20 and 10: the sort runs across the parts, not within each one.
    EXPECT_EQ(drawn_colours(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(vertices_in_use(), before);
    EXPECT_EQ(sort_list_count(), 0);
}

// The same model as in the sorted test, so the differing order comes from the drawing route alone.
TEST_F(SortTest, UnsortedDrawsInStoredOrder) {
    Model m({{facing(10, -1), facing(30, -2)}, {facing(20, -3)}});
    draw_object_unsorted(m.parts, m.count, &IDENTITY, 0);
    EXPECT_EQ(drawn_colours(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(vertices_in_use(), 0);
}

TEST_F(SortTest, EachTriangleItemDrawsWithItsOwnMaterialTable) {
    ref32<Material>* a = static_cast<ref32<Material>*>(space_calloc(8));
    ref32<Material>* b = static_cast<ref32<Material>*>(space_calloc(8));
    Material* ma = static_cast<Material*>(space_calloc(sizeof(Material)));
    Material* mb = static_cast<Material*>(space_calloc(sizeof(Material)));
    uint8_t* texels = static_cast<uint8_t*>(space_calloc(16));
    ma->texels = texels;
    mb->texels = texels;
    a[0] = ma;
    b[0] = mb;
    // Both triangles have code 0, so the table handed over with each part is what decides the
    // material.
    Model near({{facing(10, 0)}}), far({{facing(20, 0)}});
    // A third table, used by neither triangle, shows whether drawing puts the current one back.
    ref32<Material>* current = static_cast<ref32<Material>*>(space_calloc(8));
    material_state.face_materials = current;
    push_vertex_pool();
    add_object_to_sort_list(near.parts, near.count, &IDENTITY, a, 0);
    add_object_to_sort_list(far.parts, far.count, &IDENTITY, b, 0);
    draw_sort_list();
    pop_vertex_pool();
    std::vector<DrawCall> tex = recorded(DrawKind::textured);
    ASSERT_EQ(tex.size(), 2u);
    // The far triangle is drawn first, so table b comes before table a although it was added
    // second.
    EXPECT_EQ(tex[0].material, mb);
    EXPECT_EQ(tex[1].material, ma);
    EXPECT_EQ(material_state.face_materials, current);
}

TEST_F(SortTest, FullListRefusesTheRestWithItsMessage) {
    ModelPart* big = shared_part(SORT_LIST_SIZE, facing(10, -1));
    ModelPart* rest = shared_part(1, facing(5, -2));
    push_vertex_pool();
    add_object_to_sort_list(big, 1, &IDENTITY, nullptr, 0);  // exactly 4096 items
    EXPECT_EQ(sort_list_count(), SORT_LIST_SIZE);
    EXPECT_EQ(logdir.log(), "");
    add_object_to_sort_list(rest, 1, &IDENTITY, nullptr, 0);
    ViewObject o = marker(1);
    add_sort_object(&o);
    EXPECT_EQ(sort_list_count(), SORT_LIST_SIZE);
    // One message for the refused triangle and one for the refused object. Filling the list to
    // exactly its size gave none.
    EXPECT_EQ(logdir.log(), "Too many polygons for current sort list\nToo many polygons for current sort list\n");
    pop_vertex_pool();
}

TEST_F(SortTest, ObjectSortedStopsAPartAtTheLimitAndTriesTheNext) {
    ModelPart* parts = static_cast<ModelPart*>(space_calloc(2 * sizeof(ModelPart)));
    // Five triangles too many here and three in the next part. Copying the record is enough, as it
    // refers to its vertices and triangles by pointer.
    parts[0] = *shared_part(SORT_LIST_SIZE + 5, facing(10, -1));
    parts[1] = *shared_part(3, facing(5, -2));
    draw_object_sorted(parts, 2, &IDENTITY, 0);
    // The first part fills the item array; the second part's triangles are
    // refused one by one as well, each with the message.
    EXPECT_EQ(drawn_colours(), std::vector<int>(SORT_LIST_SIZE, 1));
    EXPECT_EQ(vertices_in_use(), 0);
    std::string one = "Too many polygons for current sort list\n";
    // Eight triangles do not fit but only two messages appear, one for each part: a part is left
    // at its first refusal.
    EXPECT_EQ(logdir.log(), one + one);
}

}  // namespace
