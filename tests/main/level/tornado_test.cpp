// The end-of-level tornado: the order triangles leave in, the launches of a
// frame, splitting to the set size, the waits and the flight out, the hero's
// lift with the camera's tilt and the white fade, and the pieces placed in
// the arena's tree for drawing.
#include "main/level/tornado.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "main/app/display.h"
#include "main/render/arena.h"
#include "tests/main/level/hero_world.h"

namespace {

// Triangles of the given corners, in the space, as the arena's mesh.
struct Mesh {
    std::vector<Vector> corners;
    Vector* vertices = nullptr;
    Triangle* triangles = nullptr;
    int count = 0;
    // Each triangle gets three vertices of its own, triangle i owning 3i to 3i + 2, so a test can
    // move one triangle's corners without bending a neighbour.
    explicit Mesh(const std::vector<std::array<Vector, 3>>& tris) {
        count = int(tris.size());
        vertices = static_cast<Vector*>(space_calloc(sizeof(Vector) * 3 * size_t(count)));
        triangles = static_cast<Triangle*>(space_calloc(sizeof(Triangle) * size_t(count)));
        for (int i = 0; i < count; i++)
            for (int k = 0; k < 3; k++) {
                vertices[3 * i + k] = tris[size_t(i)][size_t(k)];
                triangles[i].vertex[k] = uint16_t(3 * i + k);
                triangles[i].uv[k][0] = float(k);
                triangles[i].uv[k][1] = float(2 * k);
            }
    }
    ~Mesh() {
        space_free(vertices);
        space_free(triangles);
    }
    // The arena receives bare pointers and the Mesh keeps ownership, so the Mesh must stay alive
    // for as long as the arena's triangles are read.
    void attach(Arena* a) const {
        a->vertices = vertices;
        a->triangles = triangles;
        a->triangle_count = count;
        a->vertex_count = 3 * count;
    }
};

// A flat triangle at height z with legs of length 1. Its doubled area is 1 and its centre lies at
// (x + 1/3, 1/3, z), which the tests on splitting and on leaf lists count on.
std::array<Vector, 3> small_at(float x, float z) { return {Vector{x, 0, z}, Vector{x + 1, 0, z}, Vector{x, 1, z}}; }

// Length of the cross product of the two edges that leave corner 1. For (0, 0, 0), (300, 0, 0),
// (0, 0, 200) the edges are (-300, 0, 0) and (-300, 0, 200), and the product (0, 60000, 0) gives
// 60000.
float doubled_area(const Vector* v) {
    const Vector a{v[0].x - v[1].x, v[0].y - v[1].y, v[0].z - v[1].z};
    const Vector c{v[2].x - v[1].x, v[2].y - v[1].y, v[2].z - v[1].z};
    const Vector n{a.y * c.z - a.z * c.y, a.z * c.x - a.x * c.z, a.x * c.y - a.y * c.x};
    return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

// Fixture that starts the tornado around the hero. The tornado and level_finished are global, so
// both are reset before the base class tears its world down; otherwise one test's ending would
// carry into the next.
struct Tornado : HeroWorld {
    void TearDown() override {
        free_end_level();
        game_state.level_finished = 0;
        HeroWorld::TearDown();
    }
    void start() {
        const Vector centre = hero->position;
        start_end_level(&centre);
    }
    int active_count() const {
        int n = 0;
        for (const TornadoPiece* p = tornado.active; p; p = p->next) n++;
        return n;
    }
    // Counts the active pieces in one phase, each comparison adding 0 or 1. Triangles still
    // pending are in another list and are not counted.
    int phase_count(TornadoPhase phase) const {
        int n = 0;
        for (const TornadoPiece* p = tornado.active; p; p = p->next) n += p->phase == phase;
        return n;
    }
};

TEST_F(Tornado, TrianglesQueueHighestFirstTheLaterOfEqualHeightsFirstAndTakenOnesNot) {
    Mesh m({small_at(0, 10), small_at(2, 30), small_at(4, 30), small_at(6, 20), small_at(8, 50)});
    m.triangles[4].flags |= TRI_HIDDEN;  // already taken
    m.attach(arena);
    start();
    std::vector<int> order;
    for (const TornadoPending* e = tornado.pending; e; e = e->next) order.push_back(int(e->triangle - m.triangles));
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 0}));
    // Four pieces are reserved for each of the five triangles, the hidden one included, and
    // starting has used none of them yet.
    EXPECT_EQ(tornado.free_count, 4 * 5);
}

// Health is raised to 1 both at the start (from 0) and by an update (from -5), so the hero cannot
// die while the level ends. The hero's global flags are saved at the start as well.
TEST_F(Tornado, AStartHoldsTheHeroAliveAndASecondStartIsIgnored) {
    Mesh m({small_at(0, 10), small_at(2, 20)});
    m.attach(arena);
    stats->health = 0;
    hero->global_flags = 0xA0000000u;
    start();
    EXPECT_EQ(stats->health, 1);
    EXPECT_EQ(hero->level_ending, 1);
    const uint32_t flags = stats->level_end_flags;
    EXPECT_EQ(flags, 0xA0000000u);
    uint8_t* block = tornado.block;
    const TornadoPending* pending = tornado.pending;
    start();
    EXPECT_EQ(tornado.block, block) << "no second block over the first";
    EXPECT_EQ(tornado.pending, pending);
    stats->health = -5;
    update_end_level();
    EXPECT_EQ(stats->health, 1);
}

TEST_F(Tornado, AFrameLaunchesUpToSevenFromTheTopDown) {
    std::vector<std::array<Vector, 3>> tris;
    // Heights run from 0 to 36 and repeat, so the queue holds many ties as well as a clear
    // descent.
    for (int i = 0; i < 200; i++) tris.push_back(small_at(float(i), float(i % 37)));
    Mesh m(tris);
    m.attach(arena);
    zef_srand(7);
    start();
    std::set<int> seen;
    // Infinity lets the first frame pass, since no earlier queue head exists to compare with.
    float last_height = INFINITY;
    int launched = 0;
    for (int frame = 0; frame < 40; frame++) {
        const int before = launched;
        update_end_level();
        launched = 0;
        // Recounts the whole mesh, taking either flag as a sign that the triangle has left. The
        // total is cumulative, so the difference from the previous frame is what this frame
        // launched.
        for (int i = 0; i < m.count; i++) launched += (m.triangles[i].flags & (TRI_HIDDEN | TRI_NOT_SOLID)) != 0;
        const int n = launched - before;
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 7);
        seen.insert(n);
        // Everything still waiting lies no higher than what has left.
        for (const TornadoPending* e = tornado.pending; e; e = e->next) EXPECT_LE(e->height, last_height);
        // The queue is sorted highest first, so its head is the highest triangle still waiting and
        // bounds what the next frame may find there.
        if (tornado.pending) last_height = tornado.pending->height;
    }
    // At least five of the eight possible counts, 0 to 7, have to turn up; the fixed seed makes
    // the sequence repeatable.
    EXPECT_GT(seen.size(), 4u) << "the count varies from frame to frame";
    EXPECT_TRUE(seen.count(0) || seen.count(7));
}

// Its doubled area 60000 halves with each split: 256 pieces of 234 are the
// first at most sqrt(100000). 63 taken triangles give the block room for them.
TEST_F(Tornado, ALargeTriangleSplitsIntoPiecesOfTheSetSizeKeepingItsArea) {
    std::vector<std::array<Vector, 3>> tris = {{Vector{0, 0, 0}, Vector{300, 0, 0}, Vector{0, 0, 200}}};
    for (int i = 0; i < 63; i++) tris.push_back(small_at(float(i), 0));
    Mesh m(tris);
    // Hidden triangles never enter the queue but still add to the block: 64 triangles at four
    // pieces each make exactly the 256 that the large one needs.
    for (int i = 1; i < m.count; i++) m.triangles[i].flags |= TRI_HIDDEN;
    m.attach(arena);
    zef_srand(3);
    start();
    while (tornado.pending) update_end_level();
    // An empty queue does not mean the splitting is over, so frames go on until no piece is left
    // in the split phase, with a cap so that a stuck piece fails the test instead of hanging it.
    for (int frame = 0; frame < 40 && phase_count(tornado_piece_split); frame++) update_end_level();
    ASSERT_EQ(phase_count(tornado_piece_split), 0);
    const float whole = doubled_area(&m.vertices[0]);
    float sum = 0;
    for (const TornadoPiece* p = tornado.active; p; p = p->next) {
        const float a = doubled_area(p->vertices);
        // The threshold is compared with the square of the doubled area: 60000 / 256 = 234.4
        // squares to about 54900, while one split fewer gives 468.75 and about 219700. The factor
        // allows for float rounding.
        EXPECT_LE(a * a, tornado.split_threshold * 1.0001f);
        sum += a;
        // A piece's triangle indexes the piece's own three vertices, not the arena's.
        EXPECT_EQ(p->triangle.vertex[0], 0);
        EXPECT_EQ(p->triangle.vertex[2], 2);
    }
    EXPECT_NEAR(sum, whole, whole * 1e-4f) << "the halves cover the triangle exactly";
    EXPECT_EQ(active_count(), 256);
    EXPECT_EQ(tornado.free_count, 4 * 64 - 256);
}

TEST_F(Tornado, PiecesWaitUpToSixAndAHalfTurnsThenFlyOutAndComeFree) {
    std::vector<std::array<Vector, 3>> tris;
    for (int i = 0; i < 50; i++) tris.push_back(small_at(float(i), 5));
    Mesh m(tris);
    m.attach(arena);
    zef_srand(11);
    start();
    // Taken before the first launch, so it is the full stock that has to be back once both lists
    // are empty.
    const int pieces = tornado.free_count;
    bool flew = false;
    for (int frame = 0; frame < 2000 && (tornado.pending || tornado.active); frame++) {
        update_end_level();
        for (const TornadoPiece* p = tornado.active; p; p = p->next) {
            if (p->phase == tornado_piece_wait) {
                EXPECT_GE(p->wait_spin, -1.0f);
                // The longest wait is 32767 x 0.0002 = 6.5534 turns.
                EXPECT_LE(p->wait_spin, 32767 * 0.0002f);
            }
            if (p->phase == tornado_piece_fly) {
                flew = true;
                EXPECT_LE(p->risen, tornado.lift_limit + 20.0f);
                EXPECT_LE(p->wait_spin, 2.5f + 0.15f);
            }
        }
    }
    EXPECT_TRUE(flew);
    EXPECT_EQ(tornado.active, nullptr) << "every piece rose past the limit";
    EXPECT_EQ(tornado.free_count, pieces);
    EXPECT_GT(hero->shake, 5.0f - 1.01f);
}

TEST_F(Tornado, TheLiftedHeroTiltsTheCameraDownThenTheScreenWhitensAndTheLevelEnds) {
    Mesh m({small_at(0, 1)});
    m.attach(arena);
    arena->camera_pitch = 10.0f;
    // With the pitch at 10 the target is -35, the value look_offset must hold on the turn the fade
    // starts.
    const float target = (-60.0f - 10.0f) * 0.5f;
    uint8_t rgb[768];
    // Values stop at 199, so every entry has room to rise and the final 255 can only come from the
    // whitening.
    for (int i = 0; i < 768; i++) rgb[i] = uint8_t(i % 200);
    set_palette(0, 256, rgb);
    start();
    hero->lifted_off = 1;
    const float z0 = hero->position.z;
    int frames = 0, saved_at = -1;
    uint8_t last[768];
    get_palette(last);
    while (!game_state.level_finished && frames < 2000) {
        frames++;
        // Read before the call so that the one turn on which the fade begins can be told apart
        // from those after it.
        const bool was_started = tornado.fade_started;
        end_level_lift();
        if (!was_started && tornado.fade_started) {
            saved_at = frames;
            EXPECT_FLOAT_EQ(hero->look_offset, target);
        }
        uint8_t now[768];
        get_palette(now);
        for (int i = 0; i < 768; i++) ASSERT_GE(now[i], last[i]) << "the whitening never darkens";
        memcpy(last, now, sizeof last);
        if (!tornado.fade_started) {
            EXPECT_GE(hero->look_offset, target);
        }
    }
    ASSERT_TRUE(game_state.level_finished);
    ASSERT_GT(saved_at, 0);
    EXPECT_GT(hero->position.z, z0);
    // 37 turns of 8 reach only 296; the 38th reaches 304 and passes the limit.
    EXPECT_GT(tornado.fade_counter, 300);
    // 8 a turn: passing 300 takes 38 frames of one turn after the save.
    EXPECT_EQ(frames - saved_at, 38);
    for (int i = 0; i < 768; i++) EXPECT_EQ(last[i], 255);
}

// The lifted hero's sprite eases an eighth of the way a turn toward the
// steered point, (300, 270) with the stick centred; a save brings the anchor
// back as any word, and it eases in from there as well.
TEST_F(Tornado, TheLiftedHerosSpriteEasesInFromEitherEndOfTheWord) {
    Mesh m({small_at(0, 1)});
    m.attach(arena);
    start();
    hero->lifted_off = 1;
    // The expected values are worked out in 64 bits because 7 x INT32_MAX + 300 does not fit in
    // 32. The shift brings it back into range, here to 1879048228. The first case is the resting
    // point: (300 + 2100) / 8 = 300.
    struct Case {
        int32_t x, y, want_x, want_y;
    } cases[] = {
        {300, 270, 300, 270},
        {INT32_MAX, INT32_MIN, int32_t((300 + 7 * int64_t(INT32_MAX)) >> 3), int32_t((270 + 7 * int64_t(INT32_MIN)) >> 3)},
        {INT32_MIN, INT32_MAX, int32_t((300 + 7 * int64_t(INT32_MIN)) >> 3), int32_t((270 + 7 * int64_t(INT32_MAX)) >> 3)},
    };
    for (const Case& c : cases) {
        hero->sprite_x = c.x, hero->sprite_y = c.y;
        end_level_lift();
        EXPECT_EQ(hero->sprite_x, c.want_x) << c.x;
        EXPECT_EQ(hero->sprite_y, c.want_y) << c.y;
    }
}

TEST_F(Tornado, APitchAlreadyBelowItsTargetSavesThePaletteOnceAndFades) {
    Mesh m({small_at(0, 1)});
    m.attach(arena);
    arena->camera_pitch = 10.0f;
    // Already past the target of -35. The first lift must pull it back to -35 and start the fade
    // with its counter at 0, and the second must add 8 without starting over.
    hero->look_offset = -80.0f;
    start();
    tornado.hero_lift = 3.5f;
    end_level_lift();
    EXPECT_EQ(tornado.fade_started, 1);
    EXPECT_EQ(tornado.fade_counter, 0);
    EXPECT_FLOAT_EQ(hero->look_offset, -35.0f);
    end_level_lift();
    EXPECT_EQ(tornado.fade_counter, 8);
}

// Node 0 splits at x = 0 (children: negative side none, positive side node
// 1); node 1 at y = 0 with no children.
TEST_F(Tornado, PiecesGoIntoTheListOfTheLeafSideTheirCentreLiesIn) {
    BspNode nodes[2] = {};
    nodes[0].plane[0] = 1;
    nodes[0].negative_child = -1;
    nodes[0].positive_child = 1;
    nodes[1].plane[1] = 1;
    nodes[1].negative_child = nodes[1].positive_child = -1;
    Mesh m({small_at(-10, 0), small_at(10, 0)});
    // Vertices 3 to 5 belong to the second triangle. Its corners now have y of 0, -3 and -3, so
    // its centre is at y = -2, on the negative side of node 1.
    m.vertices[4].y = m.vertices[5].y = -3;  // the second one's centre lies below y = 0
    m.attach(arena);
    Arena other{};
    start();
    update_end_level();
    while (tornado.pending) update_end_level();
    // A third piece from another arena stays out.
    TornadoPiece* stray = tornado.free_pieces;
    ASSERT_NE(stray, nullptr);
    // The piece is unlinked from the free list before the copy below, which overwrites its next
    // pointer; next is then set again to put it at the head of the active list.
    tornado.free_pieces = stray->next;
    *stray = *tornado.active;
    stray->arena = &other;
    stray->next = tornado.active;
    tornado.active = stray;
    current_draw_arena = arena;
    insert_tornado_pieces(nodes);
    struct Case {
        int node;
        bool positive;
        float centre_x;
    } cases[] = {{0, false, -9.667f}, {1, false, 10.333f}};
    for (const Case& c : cases) {
        ViewObject* list = *bsp_node_list(c.node, c.positive);
        ASSERT_NE(list, nullptr) << c.node;
        const TornadoPiece* p = static_cast<const TornadoPiece*>(list->object);
        EXPECT_NEAR(p->centre.x, c.centre_x, 1e-3f);
        EXPECT_EQ(list->link, nullptr) << "one piece a list";
        EXPECT_EQ(list->draw, draw_tornado_piece);
        EXPECT_EQ(list->flags, VO_SORT_ITEM);
    }
    // Node 0 has a child on its positive side, so a piece there passes on to node 1 instead of
    // being listed; node 1's positive side has no piece above y = 0.
    EXPECT_EQ(*bsp_node_list(0, true), nullptr);
    EXPECT_EQ(*bsp_node_list(1, true), nullptr);
    *bsp_node_list(0, false) = nullptr;
    *bsp_node_list(1, false) = nullptr;
    // The node lists and the current arena are globals that refer to this test's pieces and arena,
    // so they are cleared before it ends.
    current_draw_arena = nullptr;
}

}  // namespace
