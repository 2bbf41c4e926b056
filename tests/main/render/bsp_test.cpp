// The BSP renderer on small hand-made trees and on a built room: the order of
// the walk, the placing of boxes, segments and multi-part aliens in the
// tree, the node lists, and the triangle drawer's flags and outlines. Fills
// reach the recording back-end.
#include <gtest/gtest.h>

#include <vector>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "tests/main/render/alien_draws.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/level/player.h"
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/sortlist.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/record.h"

namespace {

MeshTriangle tri_in_x(std::vector<MeshVec>& verts, float x, int16_t code, bool facing_plus) {
    uint16_t base = uint16_t(verts.size());
    verts.push_back({x, 0, 0});
    verts.push_back({x, 10, 0});
    verts.push_back({x, 0, 10});
    MeshTriangle t;
    t.v[0] = base;
    t.v[1] = uint16_t(facing_plus ? base + 1 : base + 2);
    t.v[2] = uint16_t(facing_plus ? base + 2 : base + 1);
    t.code = code;
    return t;
}

MeshNode x_node(float x, int neg, int pos, uint16_t above, uint16_t below) {
    MeshNode n;
    n.plane[0] = 1, n.plane[1] = 0, n.plane[2] = 0, n.plane[3] = -x;
    n.negative = int16_t(neg), n.positive = int16_t(pos);
    n.above_first = above, n.above_count = 1;
    n.below_first = below, n.below_count = 1;
    return n;
}

// Root x = 0 (codes -1 above, -2 below), its positive child x = 5 (-3, -5),
// its negative child x = -5 (-4, -6).
MeshDesc three_planes() {
    MeshDesc m;
    m.triangles = {tri_in_x(m.vertices, 0, -1, true), tri_in_x(m.vertices, 0, -2, false),
                   tri_in_x(m.vertices, 5, -3, true), tri_in_x(m.vertices, 5, -5, false),
                   tri_in_x(m.vertices, -5, -4, true), tri_in_x(m.vertices, -5, -6, false)};
    m.nodes = {x_node(0, 2, 1, 0, 1), x_node(5, -1, -1, 2, 3), x_node(-5, -1, -1, 4, 5)};
    m.data_area = Bytes(4, 0);
    return m;
}

// One node x = 0 with no children: code -1 above, -2 below; its two lists
// are the leaves.
MeshDesc one_plane() {
    MeshDesc m;
    m.triangles = {tri_in_x(m.vertices, 0, -1, true), tri_in_x(m.vertices, 0, -2, false)};
    m.nodes = {x_node(0, -1, -1, 0, 1)};
    m.data_area = Bytes(4, 0);
    return m;
}

// What was drawn, in order: fills by colour (positive) and probe objects by
// their number (negative, -1 - number).
std::vector<int> sequence;
struct Probe {
    int number;
    uint32_t part_mask;
    float box[6];
    float depth;
};
std::vector<Probe> probes;

void probe(ViewObject* o) {
    for (const DrawCall& c : draw_record)
        if (c.kind == DrawKind::flat) sequence.push_back(c.value);
    clear_draw_record();
    sequence.push_back(-1 - int(o->number));
    Probe p{int(o->number), o->part_mask, {}, o->depth};
    for (int k = 0; k < 6; k++) p.box[k] = o->box[k];
    probes.push_back(p);
}

struct BspTest : ::testing::Test {
    Matrix view;
    std::vector<ScreenVertex> verts;
    ScreenVertex* pool = nullptr;
    ViewObject objects[MaxObjects + 1];
    int count = 0;

    void SetUp() override {
        init_vertex_pool();
        reset_vertex_pool();
        set_projection(0);
        draw_this_frame = 1;
        game_state.render_switch_a = 1;
        game_state.render_switch_b = 1;
        clear_draw_record();
        alien_draws.clear();
        sequence.clear();
        probes.clear();
        memset(static_cast<void*>(objects), 0, sizeof objects);
        material_state.face_materials = nullptr;
    }
    void TearDown() override {
        game_state.render_switch_a = game_state.render_switch_b = 1;
        wire_colour = 0;
        camera_level = 1;
    }
    ViewObject* box_object(float x0, float y0, float z0, float x1, float y1, float z1, float depth = 10) {
        ViewObject* o = &objects[count];
        *o = ViewObject{};
        o->draw = probe;
        o->number = count++;
        const float b[6] = {x0, y0, z0, x1, y1, z1};
        for (int k = 0; k < 6; k++) o->box[k] = b[k];
        o->depth = depth;
        return o;
    }
    ViewObject* segment(Vector a, Vector b, uint32_t flags) {
        ViewObject* o = box_object(a.x, a.y, a.z, b.x, b.y, b.z);
        o->flags = flags;
        return o;
    }
    // Draws the mesh from the eye (looking along +y) and returns what was drawn.
    std::vector<int> draw(const BuiltRoom& m, Vector eye) {
        view = look_view(eye, 90, 0);
        pool = alloc_vertices(m.mesh.vertex_count);
        for (int i = 0; i < m.mesh.vertex_count; i++) {
            Vector v = m.mesh.vertices[i];
            transform_vertex(&view, &v, &pool[i]);
        }
        draw_bsp_model(&eye, m.nodes(), m.triangles(), pool, count, objects);
        free_vertices(pool, m.mesh.vertex_count);
        for (const DrawCall& c : draw_record)
            if (c.kind == DrawKind::flat) sequence.push_back(c.value);
        clear_draw_record();
        std::vector<int> out = sequence;
        sequence.clear();
        return out;
    }
};

TEST_F(BspTest, WalkDrawsFarSideFirstAndTheRangeOfTheEyesSide) {
    BuiltRoom m(three_planes());
    struct Case {
        float eye_x;
        std::vector<int> order;
    } cases[] = {
        {0, {5, 2, 4}},   // on the plane: positive side first, the range at 24
        {1, {4, 1, 5}},
        {-1, {5, 2, 4}},
        {7, {4, 1, 3}},
        {-7, {5, 2, 6}},
    };
    for (const Case& k : cases) EXPECT_EQ(draw(m, {k.eye_x, -20, 5}), k.order) << k.eye_x;
}

TEST_F(BspTest, BoxesGoToTheirSideAndStraddlersByTheMajorityRule) {
    BuiltRoom m(one_plane());
    // Eye at x = 10: negative list, the range at 20 (colour 1), positive list;
    // with render_switch_a on, each list in the reverse of its insertions.
    box_object(3, 1, 1, 5, 2, 2);       // 0: wholly positive
    box_object(-5, 1, 1, -3, 2, 2);     // 1: wholly negative
    box_object(-3, 1, 1, 1, 2, 2);      // 2: centre -1, far corner 1: d / e = -1, stays negative
    box_object(-2.5f, 1, 1, 1.5f, 2, 2); // 3: centre -0.5, far corner 1.5: toward the eye, positive
    box_object(-1, 1, 1, 0.5f, 2, 2);   // 4: centre -0.25, far corner 0.5: positive
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{-3, -2, 1, -5, -4, -1}));
    // The eye on the other side takes the straddlers whose centre is nearer
    // the plane with it.
    count = 0;
    box_object(-2.5f, 1, 1, 1.5f, 2, 2);  // 0
    box_object(-1.5f, 1, 1, 2.5f, 2, 2);  // 1: centre 0.5, far corner -1.5: toward the eye, negative
    box_object(-1, 1, 1, 3, 2, 2);        // 2: centre 1, far corner -1: stays positive
    EXPECT_EQ(draw(m, {-10, -20, 5}), (std::vector<int>{-3, 2, -2, -1}));
}

TEST_F(BspTest, SegmentsByTheirEnds) {
    BuiltRoom m(one_plane());
    segment({0, 1, 1}, {2, 1, 1}, VO_SEGMENT);    // 0: first end on the plane, the other positive
    segment({0, 1, 1}, {-2, 1, 1}, VO_SEGMENT);   // 1: the other negative
    segment({-2, 1, 1}, {0, 1, 1}, VO_SEGMENT);   // 2: second end on the plane: the first's side
    segment({-1, 1, 1}, {3, 1, 1}, VO_SEGMENT);   // 3: crossing, the larger end positive
    segment({-3, 1, 1}, {3, 1, 1}, VO_SEGMENT);   // 4: equal ends: the second's side
    segment({-5, 1, 1}, {3, 1, 1}, VO_SEGMENT);   // 5: the larger end negative
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{-6, -3, -2, 1, -5, -4, -1}));
}

TEST_F(BspTest, CuttableSegmentsAreSplitAtPlanes) {
    BuiltRoom m(three_planes());
    segment({-8, 1, 2}, {8, 1, 6}, VO_SEGMENT | VO_SPLIT_SEGMENT);
    // Cut at x = 0 and at x = +-5: four pieces, each in its own region, all
    // joined end to end.
    std::vector<int> order = draw(m, {1, -20, 5});
    ASSERT_EQ(probes.size(), 4u);
    float length = 0;
    for (const Probe& p : probes) {
        EXPECT_NEAR(p.depth, (p.box[2] + p.box[5]) * 0.5f, 1e-5);
        length += std::fabs(p.box[3] - p.box[0]);
        EXPECT_NEAR((p.box[5] - p.box[2]) / (p.box[3] - p.box[0]), 0.25f, 1e-5) << "on the line";
    }
    EXPECT_NEAR(length, 16, 1e-4);
    // Far to near from x = 1: the piece beyond x = -5, then x = -5 .. 0 around
    // the -5 plane's range, and so on.
    EXPECT_EQ(order.size(), 4u + 3u);
}

TEST_F(BspTest, NoSplitOnceTheListIsFull) {
    BuiltRoom m(one_plane());
    // A cuttable segment at index n - 1 of n entries: cut while n <= 190.
    for (int n : {MaxObjects - 1, MaxObjects}) {
        count = 0;
        probes.clear();
        for (int i = 0; i < n - 1; i++) box_object(3, 1, 1, 4, 2, 2);
        segment({-1, 1, 1}, {3, 1, 1}, VO_SEGMENT | VO_SPLIT_SEGMENT);
        draw(m, {10, -20, 5});
        int pieces = 0;
        for (const Probe& p : probes) pieces += p.number == n - 1;
        if (n == MaxObjects) {
            EXPECT_EQ(pieces, 1) << "191 entries: not cut";
            EXPECT_EQ(probes.size(), size_t(MaxObjects));
        } else {
            EXPECT_EQ(pieces, 2) << "190 entries: cut into a 191st";
            EXPECT_EQ(probes.size(), size_t(MaxObjects));
        }
    }
}

TEST_F(BspTest, WithSwitchAOffListsKeepDecreasingDepth) {
    game_state.render_switch_a = 0;
    BuiltRoom m(one_plane());
    box_object(3, 1, 1, 5, 2, 2, 5);
    box_object(3, 1, 1, 5, 2, 2, 9);
    box_object(3, 1, 1, 5, 2, 2, 9);
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{1, -3, -2, -1})) << "9 (second), 9 (first), 5";
}

TEST_F(BspTest, WithSwitchAOnSortItemsAreDrawnFarToNear) {
    BuiltRoom m(one_plane());
    ViewObject* a = box_object(3, 1, 1, 5, 2, 2, 5);
    ViewObject* b = box_object(3, 1, 1, 5, 2, 2, 12);
    ViewObject* c = box_object(3, 1, 1, 5, 2, 2, 8);
    box_object(3, 1, 1, 5, 2, 2, 1);  // drawn by its call-back while the list is collected
    a->flags = b->flags = c->flags = VO_SORT_ITEM;
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{1, -4, -2, -3, -1}));
    EXPECT_EQ(sort_list_count(), 0);
    EXPECT_EQ(vertices_in_use(), 0);
}

TEST_F(BspTest, HeroListTakesTheEntriesFlaggedForIt) {
    BuiltRoom m(one_plane());
    ViewObject* early = box_object(3, 1, 1, 5, 2, 2);  // 0: before the hero, no list known yet
    early->flags = VO_HERO_LIST;
    ViewObject* hero = box_object(-5, 1, 1, -3, 2, 2);  // 1: the hero, on the negative side
    hero->draw = animate_player;
    ViewObject* board = box_object(3, 1, 1, 5, 2, 2);  // 2: placed on the positive side...
    board->flags = VO_HERO_LIST;                        // ...but goes where the hero is
    hero_record()->anim_state = 100;
    hero_record()->drawn_state = 0;
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{-3, 1, -1}));
    EXPECT_EQ(hero_record()->drawn_state, 100);  // the hero's call-back ran
    hero_record()->anim_state = hero_record()->drawn_state = 0;
}

// A multi-part alien: part j's world box at x from its table; anchor and
// attached parts as given.
struct SplitAlien {
    Alien* alien = static_cast<Alien*>(space_calloc(sizeof(Alien)));
    EnemyType* type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    ModelPart* parts = static_cast<ModelPart*>(space_calloc(4 * sizeof(ModelPart)));
    SplitAlien(std::vector<float> xs, uint8_t anchor, uint32_t attached) {
        for (size_t j = 0; j < xs.size(); j++) {
            const float b[6] = {xs[j] - 0.5f, 1, 1, xs[j] + 0.5f, 2, 2};
            for (int k = 0; k < 6; k++) parts[j].world_box[k] = b[k];
        }
        type->part_count = int32_t(xs.size());
        type->parts = parts;
        type->body_part = anchor;
        type->head_parts = attached;
        alien->type = type;
    }
    ~SplitAlien() {
        space_free(parts);
        space_free(type);
        space_free(alien);
    }
};

TEST_F(BspTest, MultiPartAliensSplitByParts) {
    BuiltRoom m(one_plane());
    struct Case {
        const char* what;
        std::vector<float> xs;  // part centres
        uint8_t anchor;
        uint32_t attached;
        float box_x0, box_x1;   // the entry's box across the plane
        uint32_t negative, positive;  // masks drawn on each side (0: none)
    } cases[] = {
        {"no anchor: by the parts' own sides", {-2, 2, 3}, 0xff, 0, -2.5f, 3.5f, 1, 6},
        {"the anchor moved: its attached parts follow", {2, -2, 3}, 1, 1u << 2, -2.5f, 3.5f, 6, 1},
        {"the anchor stayed: attached parts come back", {-2, -1, 3}, 0, 1u << 2, -2.5f, 3.5f, 7, 0},
        {"every part across: the whole entry changes side", {2, 3, 1}, 0xff, 0, -1.0f, 3.5f, 0, 7},
    };
    for (const Case& k : cases) {
        SplitAlien a(k.xs, k.anchor, k.attached);
        count = 0;
        probes.clear();
        alien_draws.clear();
        ViewObject* o = box_object(k.box_x0, 1, 1, k.box_x1, 2, 2);
        o->draw = draw_alien;
        o->object = a.alien;
        o->part_mask = 7;
        draw(m, {10, -20, 5});
        // Eye at x = 10: negative side first.
        std::vector<uint32_t> masks;
        for (int i = 0; i < int(alien_draws.size()); i++) masks.push_back(alien_draws[i].copy.part_mask);
        std::vector<uint32_t> want;
        if (k.negative) want.push_back(k.negative);
        if (k.positive) want.push_back(k.positive);
        EXPECT_EQ(masks, want) << k.what;
        // Each entry's box is the union of its parts' boxes.
        for (int i = 0; i < int(alien_draws.size()); i++) {
            const ViewObject& e = alien_draws[i].copy;
            float lo = 1e9f, hi = -1e9f;
            for (size_t j = 0; j < k.xs.size(); j++)
                if (e.part_mask >> j & 1) lo = std::fmin(lo, k.xs[j] - 0.5f), hi = std::fmax(hi, k.xs[j] + 0.5f);
            if (masks.size() == 2) {
                EXPECT_EQ(e.box[0], lo) << k.what;
                EXPECT_EQ(e.box[3], hi) << k.what;
            }
        }
    }
    // With the switch off the alien is not split: the majority rule places it.
    game_state.render_switch_b = 0;
    SplitAlien a({-2, 2, 3}, 0xff, 0);
    count = 0;
    alien_draws.clear();
    ViewObject* o = box_object(-2.5f, 1, 1, 3.5f, 2, 2);
    o->draw = draw_alien;
    o->object = a.alien;
    o->part_mask = 7;
    draw(m, {10, -20, 5});
    ASSERT_EQ(int(alien_draws.size()), 1);
    EXPECT_EQ(alien_draws[0].copy.part_mask, 7u);
}

TEST_F(BspTest, NodeListsAreEmptyEveryFrame) {
    BuiltRoom m(one_plane());
    box_object(3, 1, 1, 5, 2, 2);
    // The file bytes of the list heads are never followed.
    BspNode* n = m.nodes();
    n->positive_objects = 0xdeadbeef;
    n->negative_objects = 0x12345678;
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{1, -1}));
    count = 0;
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{1})) << "nothing left from the last frame";
    EXPECT_EQ(*bsp_node_list(0, true), nullptr);
}

TEST_F(BspTest, TriangleFlagsAndOutlines) {
    MeshDesc d = one_plane();
    d.triangles[0].flags = TRI_FLOOR_SPAN;
    d.triangles[0].outline = TRI_OUTLINE_ON | TRI_EDGE_01 | TRI_EDGE_02;
    BuiltRoom m(d);
    draw(m, {10, -20, 5});
    EXPECT_EQ(recorded(DrawKind::flat_line).size(), 0u);
    EXPECT_EQ(floor_span_mode, 1);

    struct Case {
        int16_t code;
        DrawKind kind;
        int value;
    } cases[] = {{3, DrawKind::flat_line, 1}, {-7, DrawKind::flat_line, 7}, {-300, DrawKind::flat_line, -300},
                 {-1030, DrawKind::remap_line, 6}};
    ref32<Material>* table = static_cast<ref32<Material>*>(space_calloc(4 * sizeof(ref32<Material>)));
    material_state.face_materials = table;
    uint8_t* tables = static_cast<uint8_t*>(space_calloc(8 * 256));
    level_colour_tables = tables;
    level_colour_table_count = 8;
    for (const Case& k : cases) {
        m.triangles()[0].color_code = k.code;
        view = look_view({10, -20, 5}, 90, 0);
        pool = alloc_vertices(m.mesh.vertex_count);
        for (int i = 0; i < m.mesh.vertex_count; i++) {
            Vector v = m.mesh.vertices[i];
            transform_vertex(&view, &v, &pool[i]);
        }
        Vector eye{10, -20, 5};
        clear_draw_record();
        draw_bsp_model(&eye, m.nodes(), m.triangles(), pool, 0, objects);
        free_vertices(pool, m.mesh.vertex_count);
        std::vector<DrawCall> lines = recorded(k.kind);
        ASSERT_EQ(lines.size(), 2u) << k.code;
        for (const DrawCall& c : lines) EXPECT_EQ(c.value, k.value) << k.code;
    }
    space_free(table);
    level_colour_tables = nullptr;
    level_colour_table_count = 0;
    space_free(tables);

    // Hidden triangles are not drawn; the wire colour outlines every drawn
    // one; no level camera, no rows of constant depth.
    m.triangles()[0].outline = 0;
    m.triangles()[0].color_code = -1;
    m.triangles()[1].flags = TRI_HIDDEN;
    wire_colour = 9;
    camera_level = 0;
    EXPECT_EQ(draw(m, {-10, -20, 5}), (std::vector<int>{}));
    EXPECT_EQ(recorded(DrawKind::flat_line).size(), 0u);
    EXPECT_EQ(draw(m, {10, -20, 5}), (std::vector<int>{1}));
    EXPECT_EQ(floor_span_mode, 0);
}

TEST_F(BspTest, NoVerticesNoDrawing) {
    BuiltRoom m(one_plane());
    box_object(3, 1, 1, 5, 2, 2);
    Vector eye{10, -20, 5};
    draw_bsp_model(&eye, m.nodes(), m.triangles(), nullptr, count, objects);
    EXPECT_TRUE(draw_record.empty());
    EXPECT_TRUE(probes.empty());
}

TEST(SplitSegmentAtPlane, CrossingPoint) {
    BspNode n{};
    n.plane[0] = 1;
    n.plane[3] = -2;
    Vector a{0, 0, 0}, b{4, 8, 4}, out;
    split_segment_at_plane(-2, &a, &b, &n, &out);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 4.0f);
    Vector c{0, 5, 0};  // parallel: t = 1, the second point
    split_segment_at_plane(-2, &a, &c, &n, &out);
    EXPECT_EQ(out.y, 5.0f);
}

}  // namespace
