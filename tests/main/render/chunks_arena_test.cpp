// Effect objects flying through a room built by the BSP builder.
#include "main/render/chunks.h"

#include <algorithm>
#include "main/render/arena.h"
#include "main/render/mesh.h"
#include "tests/main/render/effects_world.h"
#include "tests/main/render/room_fixture.h"

namespace {

// Only arena A is given the room's geometry; B and C stay without walls, which the test of chunks
// changing arenas relies on. The fixture owns the room. It is built after the base set-up, because
// A must exist first, and deleted before the base is torn down.
struct ChunksInRoom : EffectsWorld {
    BuiltRoom* room = nullptr;
    void SetUp() override {
        EffectsWorld::SetUp();
        room = new BuiltRoom(test_room());
        give_geometry(A(), *room);
    }
    void TearDown() override {
        delete room;
        EffectsWorld::TearDown();
    }
    static void give_geometry(Arena* a, const BuiltRoom& r) { set_arena_mesh(a, r.mesh); }
    // The room spans 0 to 800 in x, 0 to 600 in y and 0 to 300 in z. The slack widens each side,
    // so a chunk resting on a wall with a rounding error such as z = -0.005 still counts as
    // inside.
    static bool inside_room(Vector p, float slack = 0.01f) {
        return p.x >= -slack && p.x <= 800 + slack && p.y >= -slack && p.y <= 600 + slack && p.z >= -slack &&
               p.z <= 300 + slack;
    }
    // Makes n pieces from one point with so much life that neither 600 frames nor the turns lost
    // to impacts can end them. The update is set after make_debris_chunk, which may choose the
    // sparking one for sizes from 1; plain flight keeps extra chunks out of the list.
    std::vector<Chunk*> debris(Arena* a, int n, Vector at, float size = 1.0f) {
        std::vector<Chunk*> made;
        for (int i = 0; i < n; i++) {
            Chunk* d = alloc_chunk(arena_chunks(a), 0);
            make_debris_chunk(d, &at, size, 48, 16);
            d->life = 100000;
            d->update = cb32<ChunkUpdateFn>::of(flight_chunk_update);
            made.push_back(d);
        }
        return made;
    }
};

TEST_F(ChunksInRoom, DebrisBouncesAndSettlesOnTheFloor) {
    std::vector<Chunk*> d = debris(A(), 24, {300, 300, 40}, 0.5f);
    std::vector<int> bounces(d.size(), 0);
    for (int frame = 0; frame < 600; frame++) {
        std::vector<float> vz;
        // The speeds are saved before the pass, so that a bounce shows as a change from falling to
        // rising within one update. The unary plus makes a plain value of the field, since
        // push_back would otherwise bind a reference to a field of the packed record.
        for (Chunk* c : d) vz.push_back(+c->velocity.z);
        update_chunks(A());
        for (size_t i = 0; i < d.size(); i++) {
            ASSERT_TRUE(inside_room(chunk_pos(d[i]))) << "chunk " << i << " frame " << frame << " at "
                                                      << chunk_pos(d[i]).x << " " << chunk_pos(d[i]).y << " "
                                                      << chunk_pos(d[i]).z;
            if (vz[i] < 0 && d[i]->velocity.z > 0) bounces[i]++;
        }
    }
    for (size_t i = 0; i < d.size(); i++) {
        EXPECT_GT(bounces[i], 0) << i;
        EXPECT_LT(chunk_pos(d[i]).z, 0.5f) << "settled on the floor";
    }
}

TEST_F(ChunksInRoom, EachImpactCostsTwentyTurnsOfLife) {
    std::vector<Chunk*> d = debris(A(), 1, {300, 300, 0.5f});
    // Velocity and spin replace the random ones from make_debris_chunk, so the result can be
    // worked out. From about z = 0.5 a step of -2 ends below the floor at 0, so the first pass is
    // an impact.
    d[0]->velocity = {0, 0, -2};
    d[0]->spin = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    const int32_t life = d[0]->life;
    update_chunks(A());
    // One turn for the pass and 20 for the impact make 21. The speed goes from -2 to 2 x 0.4 =
    // 0.8, with no gravity taken off in the turn of the impact.
    EXPECT_EQ(+d[0]->life, life - 21);
    EXPECT_NEAR(+d[0]->velocity.z, 0.8f, 1e-4) << "the normal part reverses and keeps 0.4";
    EXPECT_NEAR(chunk_pos(d[0]).z, 0.1f, 1e-4) << "left just above the floor";
}

TEST_F(ChunksInRoom, ABodyPieceBreaksIntoAPuffAndDebrisOnItsFirstImpact) {
    // A piece is placed 2 above its alien, so it starts at z = 0.5, and a step of -1 takes it
    // through the floor in the first pass.
    Alien* alien = new_alien(A(), {300, 300, -1.5f});
    ModelPart* part = static_cast<ModelPart*>(alloc_level_mem(sizeof(ModelPart)));
    memset(static_cast<void*>(part), 0, sizeof(ModelPart));
    memcpy(part->name, "xg1_body", 8);
    Chunk* p = alloc_chunk(arena_chunks(A()), 30);
    make_piece_chunk(p, alien, part, nullptr);
    p->velocity = {0, 0, -1.0f};
    update_chunks(A());
    std::vector<Chunk*> l = list_of(A());
    int puffs = 0, bits = 0;
    for (Chunk* c : l) {
        if (c == p) continue;
        // The new chunks are told apart by their draw function; the puff also by its priority 10
        // and size 16. The piece is still held while they are allocated, so none of them takes
        // over its record and the search for p below means what it says.
        if (c->draw.get() == &draw_sprite_chunk && c->priority == 10 && c->sprite.size == 16.0f) puffs++;
        if (c->draw.get() == &draw_mesh_chunk) bits++;
    }
    EXPECT_EQ(puffs, 1);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(std::find(l.begin(), l.end(), p), l.end()) << "300 turns of life gone: the piece ends";
}

TEST_F(ChunksInRoom, ABubbleThatTouchesTheCeilingPops) {
    const Vector at = {300, 300, 299};
    Chunk* b = make_bubble_chunk(&at, A());
    // A step of 2 from z = 299 would reach 301. The bubble is stopped at the ceiling, 300, loses
    // its speed and goes over to its pop frames, whose life is two turns a frame less one.
    b->velocity = {0, 0, 2};
    update_chunks(A());
    EXPECT_EQ(+b->sprite.popped, 1);
    EXPECT_NEAR(chunk_pos(b).z, 300.0f, 1e-3);
    EXPECT_EQ(+b->velocity.z, 0.0f);
    EXPECT_EQ(+b->life, 2 * b->sprite.frame_count - 1);
}

TEST_F(ChunksInRoom, AChunkHittingTheCurrentArenasWallsMovesIntoIt) {
    // The chunk belongs to an arena without geometry in memory; the current
    // arena's floor stops it and takes it over.
    hero->current_arena = A();
    std::vector<Chunk*> d = debris(B(), 1, {300, 300, 1});
    // From z = 1 a step of -3 ends at -2, below A's floor. B has no walls of its own, so only the
    // test against the current arena can stop the chunk.
    d[0]->velocity = {0, 0, -3};
    update_chunks(B());
    EXPECT_EQ(list_length(B()), 0);
    EXPECT_EQ(list_of(A()), d);
    EXPECT_EQ(static_cast<Arena*>(d[0]->section), A());
    // The secondary arena's floor too, unless an overlay block streams.
    hero->current_arena = B();
    hero->secondary_arena = A();
    // With the block streaming the chunk stays in C, so the expected list length is 1, the same as
    // the flag; without it the chunk moves to A and C holds 0. The first round frees its chunk so
    // that the second starts with an empty C.
    for (int streaming : {1, 0}) {
        hero->overlay_streaming = streaming;
        std::vector<Chunk*> e = debris(C(), 1, {300, 300, 1});
        e[0]->velocity = {0, 0, -3};
        update_chunks(C());
        EXPECT_EQ(list_length(C()), streaming) << streaming;
        if (streaming) {
            free_chunk(e[0]);
        } else {
            EXPECT_EQ(static_cast<Arena*>(e[0]->section), A());
        }
    }
}

TEST_F(ChunksInRoom, ARunOfFramesRepeatsFromTheSameSeed) {
    // Chunks left over are freed before seeding, as they would draw random numbers and add
    // positions of their own. The second run may get its records in another order from the free
    // list, so the results must not depend on which record a chunk has.
    auto run = [&] {
        while (list_length(A())) free_chunk(list_of(A()).front());
        zef_srand(4242);
        const Vector at = {200, 200, 60};
        for (int i = 0; i < 20; i++) {
            Chunk* d = alloc_chunk(arena_chunks(A()), 0);
            make_debris_chunk(d, &at, 1.2f, 48, 16);
        }
        const Vector top = {400, 300, 100};
        make_trail_chunk(A(), &top);
        make_bubble_chunk(&at, A());
        std::vector<float> out;
        // Each frame adds three floats for each chunk in list order, so a chunk that ends a frame
        // early, or a different sort, shows up as well as a different path. The size check after
        // the first run keeps two nearly empty runs from passing as equal.
        for (int f = 0; f < 90; f++) {
            update_chunks(A());
            for (Chunk* c : list_of(A())) {
                const Vector p = chunk_pos(c);
                out.insert(out.end(), {p.x, p.y, p.z});
            }
        }
        return out;
    };
    const std::vector<float> first = run();
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(run(), first);
}

TEST_F(ChunksInRoom, TheArenaDrawsItsChunksAmongItsWalls) {
    // The eye looks along +y: the debris is 30 straight ahead, the bubble 60 ahead and 10 to the
    // side. Base colour 48 and range 16 give the debris faces values from 48 to 64, by which they
    // are counted below.
    cam->eye = {400, 100, 60};
    cam->view_matrix = look_view(cam->eye, 90, 0);
    std::vector<Chunk*> d = debris(A(), 1, {400, 130, 60}, 4.0f);
    const Vector at = {390, 160, 60};
    Chunk* b = make_bubble_chunk(&at, A());
    ASSERT_NE(b, nullptr);
    memset(ViewBuffer, 0, VIEW_BYTES);
    clear_draw_record();
    draw_arena(A());
    int debris_faces = 0;
    for (const DrawCall& c : recorded(DrawKind::flat))
        if (c.value >= 48 && c.value <= 64) debris_faces++;
    EXPECT_GE(debris_faces, 1);
    EXPECT_EQ(vertices_in_use(), 0);
}

// A chunk made at a point that is no number (a script's infinite operand
// through the view) is nowhere: it draws nothing, the arena's walls and its
// other chunks draw as before.
TEST_F(ChunksInRoom, AChunkAtAPointThatIsNoNumberIsNotDrawn) {
    cam->eye = {400, 100, 60};
    cam->view_matrix = look_view(cam->eye, 90, 0);
    const Vector at = {390, 160, 60};
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        init_chunk_list(A());
        const Vector nowhere = {390, bad, 60};
        // Making the bubble must succeed even at such a point; it is the drawing that leaves it
        // out. The second bubble, at a good point, shows that the drawing goes on past the bad
        // one.
        ASSERT_NE(make_bubble_chunk(&nowhere, A()), nullptr);
        ASSERT_NE(make_bubble_chunk(&at, A()), nullptr);
        memset(ViewBuffer, 0, VIEW_BYTES);
        clear_draw_record();
        draw_arena(A());
        // Wall faces are looked up in the draw record, while sprites write their pixels into
        // ViewBuffer, so the two checks cover different things.
        EXPECT_GE(recorded(DrawKind::flat).size(), 1u) << "the walls";
        EXPECT_TRUE(std::any_of(ViewBuffer, ViewBuffer + VIEW_BYTES, [](uint8_t p) { return p != 0; }))
            << "the bubble beside it";
        EXPECT_EQ(vertices_in_use(), 0);
    }
}

// A chunk at a point that is a number can still lie beyond every screen
// through the view: a point or an eye restored far off, a zoom of -0.0 (the
// view's rows divided by it) or near 0. Its sprite is not drawn and its
// view position is never made an integer.
TEST_F(ChunksInRoom, AChunkProjectedBeyondEveryScreenIsNotDrawn) {
    const Vector eye = {400, 100, 60};
    const Matrix plain = look_view(eye, 90, 0);
    // Takes the usual zoom of 2.4 out of the first two rows of the view and puts the given one in.
    // For -0.0 the factor is minus infinity, and an element of 0 times that is no number. For
    // 1e-38 it is 2.4e38, still a float, but a product with a coordinate can overflow.
    auto zoomed = [&](float zoom) {
        Matrix m = plain;
        for (int k = 0; k < 8; k++) m.m[k] *= 2.4f / zoom;
        return m;
    };
    // 3e38 lies just under the largest float, about 3.4e38, so the inputs are finite and only the
    // arithmetic of the projection overflows. The last case leaves the matrix sound and spoils
    // only the camera's zoom, which the sprite's scale divides by.
    struct Case {
        const char* what;
        Vector at;
        Matrix view;
        float zoom;
    } cases[] = {
        {"x at 3e38", {3e38f, 160, 60}, plain, 2.4f},
        {"x at -3e38", {-3e38f, 160, 60}, plain, 2.4f},
        {"z at 3e38", {390, 160, 3e38f}, plain, 2.4f},
        {"the eye at 3e38", {390, 160, 60}, look_view({400, 100, 3e38f}, 90, 0), 2.4f},
        {"a zoom of -0.0", {390, 160, 60}, zoomed(-0.0f), -0.0f},
        {"a zoom of 1e-38", {395, 160, 62}, zoomed(1e-38f), 1e-38f},
        {"only the camera's zoom -0.0", {390, 3e38f, 60}, plain, -0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        init_chunk_list(A());
        Chunk* b = make_bubble_chunk(&c.at, A());
        ASSERT_NE(b, nullptr);
        cam->view_matrix = c.view;
        cam->zoom = c.zoom;
        memset(ViewBuffer, 0, VIEW_BYTES);
        ViewObject o{};
        o.object = b;
        // The sprite is drawn directly and not through the arena, so any pixel that is not 0 could
        // only come from it.
        draw_sprite_chunk(&o);
        EXPECT_TRUE(std::all_of(ViewBuffer, ViewBuffer + VIEW_BYTES, [](uint8_t p) { return p == 0; }));
    }
    cam->zoom = 2.4f;
}

}  // namespace
