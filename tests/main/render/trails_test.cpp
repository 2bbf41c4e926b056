/*
 * Exercises trails from creation to drawing. A trail gets its edge points from a model part, each
 * push stores those points in a ring through a matrix, and the draw functions join neighbouring
 * rows into triangles. Edges have to be chosen before pushing, and at least two rows are needed
 * before the fading strip draws. The drawing tests read the shared draw_record, which the fixture
 * clears first.
 */
#include "main/render/trails.h"

#include <cmath>
#include <algorithm>
#include <map>

#include "share/allocenm.h"
#include "tests/main/render/effects_world.h"

namespace {

struct Trails : EffectsWorld {
    ModelPart* shape = nullptr;
    Matrix* place = nullptr;
    void SetUp() override {
        EffectsWorld::SetUp();
        // Two points on the z axis give every row a height of 2, centred on the path.
        shape = part_with({{0, 0, -1}, {0, 0, 1}});
        place = static_cast<Matrix*>(alloc_level_mem(sizeof(Matrix)));
        *place = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        level_colour_tables = static_cast<uint8_t*>(alloc_level_mem(64 * 256));
        level_colour_table_count = 64;
        // Looking along +y from 10 units back: depth = y + 10.
        cam->view_matrix = Matrix{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 10}};
        clear_draw_record();
    }
    // Builds a part in level memory from a list of points. The record is zeroed first, so the
    // copied name stays terminated if it is shorter than its field. The extra byte keeps the
    // vertex request above zero for an empty list.
    ModelPart* part_with(std::vector<Vector> v, const char* name = "") {
        ModelPart* p = static_cast<ModelPart*>(alloc_level_mem(sizeof(ModelPart)));
        memset(static_cast<void*>(p), 0, sizeof(ModelPart));
        memcpy(p->name, name, strlen(name));
        Vector* verts = static_cast<Vector*>(alloc_level_mem(uint32_t(v.size() * sizeof(Vector)) + 1));
        for (size_t i = 0; i < v.size(); i++) verts[i] = v[i];
        p->vertices = verts;
        p->vertex_count = int32_t(v.size());
        return p;
    }
    // Makes a trail along +x: push number i, counted from 0, is centred at x = step * i. All
    // ribbons share one matrix, which is harmless because a push stores its own points and later
    // moves do not alter them.
    Trail* ribbon(int length, int pushes, float step = 2.0f) {
        Trail* t = alloc_trail(nullptr);
        init_trail(t, shape, place, length);
        set_trail_edges(t, nullptr, 2);
        for (int i = 0; i < pushes; i++) {
            place->m[3] = step * float(i);
            push_trail_point(t);
        }
        return t;
    }
};

TEST_F(Trails, TheRingKeepsItsLengthInRingOrder) {
    Trail* t = ribbon(5, 7);
    // Seven pushes into a length of 5 drop the first two. Head is the next slot to write, 7, and
    // tail is head - filled = 2. The unary plus passes the field's value, so the macro does not
    // bind a reference to the field.
    EXPECT_EQ(+t->filled, 5);
    EXPECT_EQ(+t->head, 7);
    EXPECT_EQ(+t->tail, 2);
    // The oldest kept entry is the third push, stored about its centre.
    EXPECT_FLOAT_EQ(+t->ring[t->tail].centre.x, 4.0f);
    EXPECT_FLOAT_EQ(+t->ring[t->tail].points[0].z, -1.0f);
    EXPECT_FLOAT_EQ(+t->ring[t->tail].points[1].z, 1.0f);
    // Longer than the ring: held to it.
    Trail* big = ribbon(40, 50);
    EXPECT_EQ(+big->length, TRAIL_RING);
    EXPECT_EQ(+big->filled, TRAIL_RING);
}

// The first call picks the lowest and highest vertex along the axis, here v[2] at z = -3 and v[1]
// at z = 4. A later call adds one more point. Edges counts the gaps between points, so three
// points make 2, and a further call changes nothing.
TEST_F(Trails, EdgesAreTheExtremesAlongTheAxisAtMostThree) {
    ModelPart* rod = part_with({{0, 0, 1}, {0.5f, 0, 4}, {0, 0, -3}, {0, 0, 4}, {2, 0, 0}});
    Trail* t = alloc_trail(nullptr);
    init_trail(t, rod, place, 8);
    set_trail_edges(t, nullptr, 2);
    EXPECT_EQ(+t->edges, 1);
    Vector* v = rod->vertices;
    EXPECT_EQ(static_cast<Vector*>(t->edge_points[0]), &v[2]);
    EXPECT_EQ(static_cast<Vector*>(t->edge_points[1]), &v[1]) << "a later equal maximum does not replace it";
    set_trail_edges(t, nullptr, 2);
    EXPECT_EQ(+t->edges, 2);
    // Measured from v[1] at z = 4, the minimum is 7 away and the maximum is v[1] itself.
    EXPECT_EQ(static_cast<Vector*>(t->edge_points[2]), &v[2]) << "the minimum lies farther from the second point";
    set_trail_edges(t, nullptr, 0);
    EXPECT_EQ(+t->edges, 2);
    EXPECT_EQ(static_cast<Vector*>(t->edge_points[2]), &v[2]);
}

// Walks through the cases that must leave the trail without edges before the one that works. With
// an owner, the vertices come from its type's parts: by name if one is given, otherwise from the
// first part.
TEST_F(Trails, AnOwnerGivesItsPartsAndAMissingNameIsLogged) {
    Alien* alien = new_alien(A(), {3, 0, 0});
    EnemyType* type = static_cast<EnemyType*>(alloc_level_mem(sizeof(EnemyType)));
    memset(static_cast<void*>(type), 0, sizeof(EnemyType));
    alien->type = type;
    Trail* t = alloc_trail(nullptr);
    attach_trail(t, alien, 6);
    set_trail_edges(t, nullptr, 2);
    EXPECT_EQ(+t->edges, 0) << "a type without parts sets nothing";
    set_trail_edges(t, "WING", 2);
    EXPECT_NE(logdir.log().find("WING"), std::string::npos);
    ModelPart* parts = static_cast<ModelPart*>(alloc_level_mem(2 * sizeof(ModelPart)));
    memset(static_cast<void*>(parts), 0, 2 * sizeof(ModelPart));
    ModelPart* body = part_with({{-1, 0, 0}, {1, 0, 0}});
    // A plain record copy, so both records point to the same vertices.
    parts[0] = *body;
    memcpy(parts[1].name, "EMPTY", 5);
    type->parts = parts;
    type->part_count = 2;
    set_trail_edges(t, "EMPTY", 2);
    EXPECT_EQ(+t->edges, 0) << "a part without vertices sets nothing";
    set_trail_edges(t, nullptr, 0);
    ASSERT_EQ(+t->edges, 1);
    push_trail_point(t);
    // Through the owner's world matrix.
    EXPECT_FLOAT_EQ(+t->ring[0].centre.x, 3.0f);
    // Stored relative to the centre: the point is at world x = 4, the centre at 3, and 1 remains.
    EXPECT_FLOAT_EQ(+t->ring[0].points[1].x, 1.0f);
}

TEST_F(Trails, FreeingUnlinksFromTheCallersList) {
    Trail* head = alloc_trail(nullptr);
    Trail* a = alloc_trail(head);
    Trail* b = alloc_trail(a);
    EXPECT_EQ(static_cast<Trail*>(head->next), a);
    EXPECT_EQ(static_cast<Trail*>(a->next), b);
    free_trail(a, head);
    EXPECT_EQ(static_cast<Trail*>(head->next), b);
    // The next allocation returns the slot just freed, so it went back to the pool as well as out
    // of the list.
    EXPECT_EQ(alloc_trail(nullptr), a);
    int n = 0;
    while (alloc_trail(nullptr)) n++;
    // Three are in use at this point: head, b and the slot of a, taken again.
    EXPECT_EQ(n, MAX_TRAILS - 3);
}

TEST_F(Trails, TheFadingStripDrawsNothingBelowTwoRows) {
    Trail* one = ribbon(5, 1);
    draw_trail(one, &camera->view_matrix);
    EXPECT_TRUE(draw_record.empty());
    Trail* two = ribbon(5, 2);
    draw_trail(two, &camera->view_matrix);
    std::vector<DrawCall> calls = recorded(DrawKind::remap);
    ASSERT_EQ(calls.size(), 2u);
    // Codes count down from -1029, one table of 256 bytes each, so -1065 is table 36. A single
    // segment already gets the newest segment's table, drawn as two triangles.
    for (const DrawCall& c : calls) EXPECT_EQ(c.table, level_colour_tables + 256 * (-1029 + 1065));
}

TEST_F(Trails, TheFadingStripDarkensItsNewestEightSegments) {
    // Twenty rows make 19 segments: 11 plain and 8 darkened. The small step keeps the strip 4.75
    // units long, in view at depth 10.
    Trail* t = ribbon(20, 20, 0.25f);
    draw_trail(t, &camera->view_matrix);
    std::map<int, int> by_table;
    for (const DrawCall& c : recorded(DrawKind::remap)) by_table[int(c.table - level_colour_tables) / 256]++;
    // Segments 1..11 use -1054 (table 25), the last eight -1058 .. -1065.
    EXPECT_EQ(by_table[25], 2 * 11);
    for (int code = -1058; code >= -1065; code--) EXPECT_EQ(by_table[-1029 - code], 2) << code;
}

// Vertical spread on the screen of the row at world x (depth 10).
float spread_at(float x) {
    // If no vertex matches, these starting values make the result hugely negative, which the
    // caller's check for a positive width catches.
    float lo = 1e9f, hi = -1e9f;
    for (const DrawCall& c : draw_record)
        for (const ScreenVertex& v : c.v) {
            Vector p = {x, 0, 0};
            ScreenVertex want;
            transform_vertex(&camera->view_matrix, &p, &want);
            // The points of a row share x and depth, so they share a screen x. Matching on it
            // finds the row without knowing the order of the draw calls.
            if (std::fabs(v.sx - want.sx) < 0.01f) {
                lo = std::min(lo, v.sy);
                hi = std::max(hi, v.sy);
            }
        }
    return hi - lo;
}

TEST_F(Trails, TheTexturedStripNarrowsTowardItsOldEnd) {
    Trail* t = ribbon(5, 5, 1.0f);
    draw_trail_strip(t, &camera->view_matrix);
    std::vector<DrawCall> calls = recorded(DrawKind::textured);
    ASSERT_EQ(calls.size(), 8u);
    for (const DrawCall& c : calls) EXPECT_EQ(c.material, wmibtex_material);
    const float full = spread_at(4.0f);
    ASSERT_GT(full, 0.0f);
    // Row i has (i + 1) / 4 of the full width, up to 1, so the last two rows are both full. Five
    // rows make four segments, hence eight triangles.
    const float want[5] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (int i = 0; i < 5; i++) EXPECT_NEAR(spread_at(float(i)) / full, want[i], 1e-3) << i;
    EXPECT_EQ(material_state.face_materials, nullptr) << "the table is put back";
}

TEST_F(Trails, TheTexturedStripTakesItsBandsBySegment) {
    Trail* t = ribbon(5, 3, 1.0f);
    draw_trail_strip(t, &camera->view_matrix);
    std::vector<DrawCall> calls = recorded(DrawKind::textured);
    ASSERT_EQ(calls.size(), 4u);
    // Reduces a triangle to its lowest and highest v. Both triangles of a segment must span the
    // same band, and the next segment takes another one.
    auto vs = [](const DrawCall& c) {
        float lo = 1e9f, hi = -1e9f;
        for (const TexCoord& tc : c.t) {
            lo = std::min(lo, tc.v);
            hi = std::max(hi, tc.v);
        }
        return std::make_pair(lo, hi);
    };
    EXPECT_EQ(vs(calls[0]), std::make_pair(0.5f, 16.0f));
    EXPECT_EQ(vs(calls[1]), std::make_pair(0.5f, 16.0f));
    EXPECT_EQ(vs(calls[2]), std::make_pair(32.0f, 47.5f));
    EXPECT_EQ(vs(calls[3]), std::make_pair(32.0f, 47.5f));
}

}  // namespace
