/*
 * Runs chunks through their whole course: taken from a fixed pool, linked into an arena's list,
 * updated and sorted by update_chunks, handed to another arena or freed, and drawn. Most checks
 * step update_chunks by hand and compare lists, lives and positions with worked values. The first
 * fixture adds plain chunks with counting call-backs; a second one built on it draws single chunks
 * and reads the draw record or the view's pixels. A third adds materials to test how a sprite's
 * texture is looked up. Pool, arenas, script data and switches are shared globals, so tests that
 * change them put them back or leave that to the fixture.
 */
#include "main/render/chunks.h"

#include <cmath>
#include <algorithm>
#include <map>
#include <vector>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/memheap.h"
#include "main/render/sortlist.h"

#include "tests/main/render/effects_world.h"
#include "tools/zefdata/cmi.h"


namespace {

// Counts calls by the address of the record, so a record that is recycled during a pass goes on
// under the same key. SetUp clears it, because it outlives each test.
std::map<const Chunk*, int> update_calls;
// The result 0 keeps the chunk. Life is left alone, so a plain chunk has the same place in the
// sort order after any number of passes.
int stay_update(Chunk* c) {
    update_calls[c]++;
    return 0;
}
// The result 1 tells update_chunks to end the chunk, whatever life it has left.
int end_update(Chunk* c) {
    update_calls[c]++;
    return 1;
}

// The arena table is cleared before the base is torn down, because connect_a_to points it at
// arenas that belong to the base.
struct Chunks : EffectsWorld {
    void SetUp() override {
        EffectsWorld::SetUp();
        update_calls.clear();
    }
    void TearDown() override {
        arena_table = nullptr;
        arena_count = 0;
        EffectsWorld::TearDown();
    }
    // A connection of A at x = 1 crossed toward +x into the arena.
    void connect_a_to(Arena* into) {
        // The box is a sheet without thickness at x = 1, reaching from -100 to 100 in y and z. A
        // chunk crosses it when its step goes from below 1 to above 1, as from 0.5 to 1.5.
        Hotspot* door = static_cast<Hotspot*>(alloc_level_mem(sizeof(Hotspot)));
        memset(static_cast<void*>(door), 0, sizeof *door);
        door->type = HOTSPOT_CONNECT;
        door->kind = 1;
        const float box[6] = {1, -100, -100, 1, 100, 100};
        memcpy(door->box, box, sizeof box);
        // The table starts at A and holds three arenas, so the door's value is the index of the
        // target in that table.
        arena_table = A();
        arena_count = 3;
        door->value = arena_index(into);
        A()->hotspots = door;
        A()->hotspot_count = 1;
    }
    // Makes a chunk that stands still at the origin and does nothing but count its calls. Without
    // an arena it has no anchor. When the pool gives nothing the null is passed on, which the
    // tests of a full pool look at.
    Chunk* plain(Arena* a, int32_t priority, int32_t life, ChunkUpdateFn fn = stay_update) {
        Chunk* c = alloc_chunk(a ? arena_chunks(a) : nullptr, priority);
        if (c) {
            c->life = life;
            c->update = cb32<ChunkUpdateFn>::of(fn);
            c->matrix = Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        }
        return c;
    }
};

TEST_F(Chunks, PoolLinksAllNinetySixFree) {
    EXPECT_EQ(free_length(), MAX_CHUNKS);
    // The life differs for each chunk but the priority is the same, so no allocation here could
    // succeed by recycling: an equal priority takes nothing.
    for (int i = 0; i < MAX_CHUNKS; i++) ASSERT_NE(plain(A(), 5, i), nullptr);
    EXPECT_EQ(free_length(), 0);
    EXPECT_EQ(list_length(A()), MAX_CHUNKS);
    for (Chunk* c : list_of(A())) EXPECT_EQ(static_cast<Arena*>(c->section), A());
}

TEST_F(Chunks, AFullPoolRecyclesTheLeastImportantChunkOfTheArena) {
    // Lives in a scrambled order; one update pass sorts the list.
    for (int i = 0; i < MAX_CHUNKS; i++) plain(A(), 5, 100 + (i * 37) % MAX_CHUNKS);
    // 37 and 96 have no common factor, so the lives run through 100 to 195 once each: 100, 137,
    // 174, 115 and so on. After the sort the chunk with life 100 is at the front, and that is the
    // one to be recycled next.
    update_chunks(A());
    std::vector<Chunk*> order = list_of(A());
    for (size_t i = 1; i < order.size(); i++) ASSERT_LE(+order[i - 1]->life, +order[i]->life);
    Chunk* least = order.front();
    EXPECT_EQ(+least->life, 100);

    EXPECT_EQ(plain(A(), 5, 1), nullptr) << "an equal priority recycles nothing";
    const Vector p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 1, 0}, v = {0, 0, 0};
    const TexCoord uv = {0, 0};
    // A shard asks with priority 25 against the 5 of the sprites, so it may take a record although
    // the pool is empty. The list keeps its length, since the record leaves the front and comes
    // back at the end.
    Chunk* shard = make_shard_chunk(arena_chunks(A()), &p0, &p1, &p2, 0, &v, 1.0f, &uv, &uv, &uv, nullptr);
    ASSERT_EQ(shard, least) << "the shard takes the record of the sprite with the least life";
    EXPECT_EQ(+shard->priority, 25);
    EXPECT_EQ(list_length(A()), MAX_CHUNKS);
    EXPECT_EQ(list_of(A()).back(), shard);
}

TEST_F(Chunks, WithoutAnchorOrSectionAnEmptyPoolGivesNone) {
    for (int i = 0; i < MAX_CHUNKS; i++) plain(A(), 0, i);
    EXPECT_EQ(alloc_chunk(nullptr, 100), nullptr);
    // A chunk outside every list anchors nothing it could recycle.
    Chunk* head = arena_chunks(A());
    Chunk* loose = head->next;
    // The pool was empty, so the record just freed is the only one that can come back. Without an
    // anchor it is linked to itself, a ring of one, and has no section.
    free_chunk(loose);
    Chunk* alone = alloc_chunk(nullptr, 0);
    ASSERT_EQ(alone, loose);
    EXPECT_EQ(static_cast<Chunk*>(alone->next), alone);
    EXPECT_EQ(+alone->section, nullptr);
    // Priority 100 would beat every plain chunk here, but recycling goes through the anchor's
    // arena, and this anchor has none.
    EXPECT_EQ(alloc_chunk(alone, 100), nullptr);
}

TEST_F(Chunks, AnAnchorWithoutSectionGetsItsNewChunkRightAfterIt) {
    Chunk* alone = alloc_chunk(nullptr, 0);
    // The two chunks form a ring of their own: the new one follows the anchor and leads back to
    // it. It takes over the anchor's missing section, so neither belongs to an arena.
    Chunk* c = alloc_chunk(alone, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<Chunk*>(alone->next), c);
    EXPECT_EQ(static_cast<Chunk*>(c->next), alone);
    EXPECT_EQ(+c->section, nullptr);
    EXPECT_EQ(+c->priority, 3);
    EXPECT_EQ(+c->flags, 0u);
}

TEST_F(Chunks, TheUpdateEndsAChunkByItsResult) {
    Chunk* keep = plain(A(), 1, 5);
    Chunk* gone = plain(A(), 1, 6, end_update);
    update_chunks(A());
    EXPECT_EQ(update_calls[keep], 1);
    EXPECT_EQ(update_calls[gone], 1);
    // The ended chunk has gone back to the pool, so only one record is in use. updating_chunk is
    // set just for the length of the pass and must be null after it.
    EXPECT_EQ(list_of(A()), std::vector<Chunk*>{keep});
    EXPECT_EQ(free_length(), MAX_CHUNKS - 1);
    EXPECT_EQ(updating_chunk, nullptr);
}

TEST_F(Chunks, SortOrdersByPriorityThenLife) {
    Chunk* a = plain(A(), 9, 1);
    Chunk* b = plain(A(), 2, 50);
    Chunk* c = plain(A(), 2, 10);
    Chunk* d = plain(A(), 0, 99);
    Chunk* e = plain(A(), 9, 0);
    update_chunks(A());
    // Priority comes first: 0, then the two with 2, then the two with 9. Within a priority the
    // shorter life leads, so c with 10 comes before b with 50, and e with 0 before a with 1.
    EXPECT_EQ(list_of(A()), (std::vector<Chunk*>{d, c, b, e, a}));
}

// The sparking chunk is last in the list and the pool is full: its spark
// takes the head's record, which then follows it and is updated in the
// same pass; every other chunk is updated exactly once.
TEST_F(Chunks, ASparkingChunkAtTheEndRecyclesTheHead) {
    for (int i = 0; i < MAX_CHUNKS - 1; i++) plain(A(), 0, 10 + i);
    Chunk* sparker = alloc_chunk(arena_chunks(A()), 50);
    const Vector at = {0, 5, 0};
    make_debris_chunk(sparker, &at, 2.0f, 48, 16);
    // Set after make_debris_chunk, which picks an update itself and by chance. A countdown of 1
    // runs out in the very first pass and then starts again from the interval, 2.
    sparker->update = cb32<ChunkUpdateFn>::of(sparking_chunk_update);
    sparker->spark_countdown = 1;
    sparker->spark_interval = 2;
    sparker->life = 1000;
    Chunk* head = list_of(A()).front();
    update_chunks(A());
    EXPECT_EQ(free_length(), 0);
    EXPECT_EQ(list_length(A()), MAX_CHUNKS);
    // The spark (life 11 less one turn) took the head's record.
    EXPECT_EQ(+head->priority, 10);
    EXPECT_EQ(+head->life, 10) << "the spark was updated in the same pass";
    EXPECT_EQ(+sparker->spark_countdown, 2);
    for (Chunk* c : list_of(A()))
        if (c != head && c != sparker) {
            EXPECT_EQ(update_calls[c], 1);
        }
}

// The same with the sparking chunk first: the record it recycles is the
// one that followed it.
TEST_F(Chunks, ASparkingChunkFirstRecyclesItsSuccessor) {
    Chunk* sparker = alloc_chunk(arena_chunks(A()), 0);
    const Vector at = {0, 5, 0};
    make_debris_chunk(sparker, &at, 2.0f, 48, 16);
    sparker->update = cb32<ChunkUpdateFn>::of(sparking_chunk_update);
    sparker->spark_countdown = 1;
    sparker->life = 5;
    for (int i = 0; i < MAX_CHUNKS - 1; i++) plain(A(), 0, 100 + i);
    std::vector<Chunk*> before = list_of(A());
    ASSERT_EQ(before.front(), sparker);
    // The sparker has the least life, 5, and stands at the front, yet it must not be recycled
    // while it is being updated. The spark takes the next best, the chunk with life 100.
    Chunk* successor = before[1];
    update_chunks(A());
    EXPECT_EQ(free_length(), 0);
    EXPECT_EQ(+successor->priority, 10);
    // The record after the sparker changes its place in the list in mid-pass. The chunks from the
    // third on must still be reached once each, so the pass may not rely on a link it read before
    // the update.
    for (size_t i = 2; i < before.size(); i++) EXPECT_EQ(update_calls[before[i]], 1);
}

// A chunk can own something outside its record, marked by a flag: a trail from the trail pool or a
// copy of a model part from the heap. free_chunk gives back whichever the flags name.
TEST_F(Chunks, FreeingReleasesTheTrailAndThePartCopy) {
    const Vector at = {0, 0, 0};
    Chunk* c = make_trail_chunk(A(), &at);
    ASSERT_NE(c, nullptr);
    Trail* t = c->trail.trail;
    EXPECT_EQ(+c->flags, CHUNK_OWNS_TRAIL);
    free_chunk(c);
    EXPECT_EQ(alloc_trail(nullptr), t) << "the trail went back first on the free list";

    Alien* alien = new_alien(A(), {0, 0, 0});
    // Measured after the alien and before the copy, so the count can only match again if the copy
    // is freed. make_launched_piece_chunk takes the copy over; the test must not free it.
    const size_t before = space_bytes_in_use();
    ModelPart* copy = static_cast<ModelPart*>(MemAlloc(sizeof(ModelPart), "test", 1));
    memset(static_cast<void*>(copy), 0, sizeof(ModelPart));
    Chunk* p = alloc_chunk(arena_chunks(A()), 0);
    const Vector dir = {1, 0, 0};
    make_launched_piece_chunk(p, alien, copy, &dir);
    EXPECT_TRUE(p->flags & CHUNK_OWNS_PART);
    free_chunk(p);
    EXPECT_EQ(space_bytes_in_use(), before) << "the part copy went with the chunk";
    // The record stays in the pool and can be read after it is freed. With the flags cleared, its
    // next user does not seem to own a part that is already gone.
    EXPECT_EQ(+p->flags, 0u);
    EXPECT_EQ(list_length(A()), 0);
}

}  // namespace

namespace {

// Gives the number of the pass that emptied the arena's list, or -1 if something is left after the
// limit. It looks at the whole list, so other chunks in the arena must be gone first or end
// sooner.
int frames_until_gone(Arena* a, int limit) {
    for (int n = 1; n <= limit; n++) {
        update_chunks(a);
        if (list_length(a) == 0) return n;
    }
    return -1;
}

const TexCoord UV0 = {0, 0}, UV1 = {32, 0}, UV2 = {0, 32};

// An upright triangle whose centre is c: the corners' z offsets -1.5, -1.5 and 3 add up to 0, and
// so do the x offsets -1, 1 and 0. The chunk's position can therefore be compared with c directly.
Chunk* shard_at(Arena* a, Vector c, Vector v) {
    const Vector p0 = {c.x - 1, c.y, c.z - 1.5f}, p1 = {c.x + 1, c.y, c.z - 1.5f}, p2 = {c.x, c.y, c.z + 3};
    return make_shard_chunk(arena_chunks(a), &p0, &p1, &p2, 0, &v, 1.0f, &UV0, &UV1, &UV2, nullptr);
}

TEST_F(Chunks, AShardFliesUnderGravityAndEndsWithItsLife) {
    Chunk* c = shard_at(A(), {0, 0, 10}, {0.5f, 0, 1.0f});
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(chunk_pos(c).z, 10.0f, 1e-4);
    const int32_t life = c->life;
    EXPECT_GE(life, 40);
    EXPECT_LT(life, 40 + 64);
    update_chunks(A());
    // The step uses the speed from before the pass: z goes from 10 to 11 with speed 1. Gravity is
    // taken off afterwards, 0.284444 x 0.25 = 0.0711, which leaves about 0.9289 for the next pass.
    EXPECT_FLOAT_EQ(chunk_pos(c).x, 0.5f);
    EXPECT_NEAR(chunk_pos(c).z, 11.0f, 1e-4);
    EXPECT_NEAR(+c->velocity.z, 1.0f - 0.284444f * 0.25f, 1e-6);
    EXPECT_EQ(+c->life, life - 1);
    EXPECT_EQ(frames_until_gone(A(), 200), life - 1);
}

TEST_F(Chunks, LifeCountsWholeTurnsAndMotionTheSmoothedFactor) {
    Chunk* c = shard_at(A(), {0, 0, 0}, {1.0f, 0, 0});
    const int32_t life = c->life;
    // With three turns in a frame a speed of 1 moves the shard by 3, and its life falls by 3 as
    // well, so an effect lasts as long at a lower frame rate.
    set_frame_turns(3);
    update_chunks(A());
    EXPECT_FLOAT_EQ(chunk_pos(c).x, 3.0f);
    EXPECT_EQ(+c->life, life - 3);
}

TEST_F(Chunks, ASparkLivesElevenTurns) {
    Chunk* anchor = shard_at(A(), {0, 0, 0}, {0, 0, 0});
    Chunk* spark = make_spark_chunk(anchor);
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(+spark->priority, 10);
    EXPECT_EQ(static_cast<Arena*>(spark->section), A());
    // The spark took its arena from the anchor but does not need it any longer. The anchor is
    // freed because frames_until_gone waits for an empty list.
    free_chunk(anchor);
    EXPECT_EQ(frames_until_gone(A(), 50), 11);
}

// Sparking chunks leave a spark every interval; small debris never sparks.
TEST_F(Chunks, DebrisSparksOnlyFromSizeOne) {
    // Both chunks are freed in each round, so the pool never runs dry over the 64 rounds. Whether
    // large debris sparks is left to chance, so the count is only held between 5 and 31.
    const Vector at = {0, 0, 0};
    int sparking = 0;
    for (int i = 0; i < 64; i++) {
        Chunk* small = alloc_chunk(arena_chunks(A()), 0);
        make_debris_chunk(small, &at, 0.25f, 48, 16);
        EXPECT_EQ(small->update.get(), &flight_chunk_update);
        Chunk* big = alloc_chunk(arena_chunks(A()), 0);
        make_debris_chunk(big, &at, 4.0f, 48, 16);
        if (big->update.get() == &sparking_chunk_update) {
            sparking++;
            EXPECT_GE(+big->spark_interval, 1);
            EXPECT_LE(+big->spark_interval, 2);
            // The countdown starts at the full interval, so the first spark comes after one or two
            // turns and not at once.
            EXPECT_EQ(+big->spark_countdown, +big->spark_interval);
        }
        free_chunk(small);
        free_chunk(big);
    }
    EXPECT_GT(sparking, 4);
    EXPECT_LT(sparking, 32);
}

TEST_F(Chunks, DebrisIsATetrahedronOfItsSizeWithOutwardNormals) {
    const Vector at = {5, 6, 7};
    Chunk* d = alloc_chunk(arena_chunks(A()), 0);
    make_debris_chunk(d, &at, 2.0f, 48, 16);
    EXPECT_EQ(+d->mesh.triangle_count, 4);
    EXPECT_EQ(+d->mesh.vertex_count, 4);
    EXPECT_EQ(+d->mesh.base_colour, 48);
    EXPECT_EQ(+d->mesh.colour_range, 16);
    // The box reaches half the size to each side, so twice its corner gives the size that was
    // really used. It varies by chance from half to one and a half times the size asked for, here
    // 1 to 3.
    const float s = d->box_max.x * 2.0f;
    EXPECT_GE(s, 1.0f);
    EXPECT_LT(s, 3.0f);
    // Corners jitter by up to a third of the size.
    EXPECT_NEAR(d->mesh.vertices[0].z / s, 0.5f, 0.33f);
    EXPECT_NEAR(d->mesh.vertices[1].x / s, 0.5f, 0.33f);
    EXPECT_NEAR(chunk_pos(d).x, 5.0f, 1.0f);
    EXPECT_NEAR(chunk_pos(d).z, 7.0f, 0.5f);
    // Each face normal points away from the opposite corner.
    for (int f = 0; f < 4; f++) {
        const Triangle t = d->mesh.triangles[f];
        // The corner numbers 0 to 3 add up to 6, so taking away the three of a face leaves the
        // fourth: for a face of 0, 1 and 3 it is 2.
        int other = 6 - t.vertex[0] - t.vertex[1] - t.vertex[2];
        const Vector n = d->mesh.normals[f];
        const Vector a = d->mesh.vertices[t.vertex[0]];
        const Vector o = d->mesh.vertices[other];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-4);
        // The product of the normal with the way from a corner of the face to the opposite corner
        // is negative when the normal points out. An inward normal would make the drawing skip the
        // wrong faces.
        EXPECT_LT(n.x * (o.x - a.x) + n.y * (o.y - a.y) + n.z * (o.z - a.z), 0.0f) << f;
    }
}

// The flag tells whether the name should count as a body. The capital spelling is there to show
// that the comparison minds the case.
struct PieceCase {
    const char* name;
    bool body;
};

TEST_F(Chunks, APieceNamedBodyAlwaysSparksAndBreaksOnImpact) {
    Alien* alien = new_alien(A(), {1, 2, 3});
    alien->velocity = {0.25f, 0, 0};
    ModelPart* part = static_cast<ModelPart*>(alloc_level_mem(sizeof(ModelPart)));
    for (const PieceCase& pc : {PieceCase{"xg1_body", true}, PieceCase{"XG1_BODY", false}, PieceCase{"arm", false}}) {
        // The part is used again for each name and the names are copied without their end mark, so
        // it must be zeroed first. Otherwise "arm" written over "xg1_body" would read "arm_body"
        // and still be a body.
        memset(static_cast<void*>(part), 0, sizeof(ModelPart));
        memcpy(part->name, pc.name, strlen(pc.name));
        int sparking = 0;
        for (int i = 0; i < 32; i++) {
            Chunk* c = alloc_chunk(arena_chunks(A()), 7);
            make_piece_chunk(c, alien, part, nullptr);
            EXPECT_EQ(+c->priority, 7);
            EXPECT_EQ(c->draw.get(), &draw_piece_chunk);
            EXPECT_FLOAT_EQ(chunk_pos(c).z, 5.0f) << "placed 2 above the alien";
            EXPECT_EQ((c->flags & CHUNK_BODY) != 0, pc.body) << pc.name;
            if (pc.body) {
                // A body takes over the velocity of its alien.
                EXPECT_FLOAT_EQ(+c->velocity.x, 0.25f);
            }
            if (c->update.get() == &sparking_chunk_update) sparking++;
            free_chunk(c);
        }
        if (pc.body)
            EXPECT_EQ(sparking, 32) << pc.name;
        else
            EXPECT_LT(sparking, 32) << pc.name;
    }
}

TEST_F(Chunks, ALaunchedPieceStartsAlongItsPlacedDirection) {
    Alien* alien = new_alien(A(), {10, 0, 0});
    alien->heading = 90.0f;
    ModelPart* copy = static_cast<ModelPart*>(MemAlloc(sizeof(ModelPart), "test", 1));
    memset(static_cast<void*>(copy), 0, sizeof(ModelPart));
    Chunk* c = alloc_chunk(arena_chunks(A()), 0);
    const Vector dir = {4, 0, 0};
    // The heading of 90 degrees turns (4, 0, 0) into (0, 4, 0). Added to the alien's place, with
    // the 2 by which a piece is raised, it gives (10, 4, 2). The length of 4 counts for the place
    // only; the speed starts from the unit direction (0, 1, 0).
    make_launched_piece_chunk(c, alien, copy, &dir);
    // Turned by the heading: +x becomes +y.
    EXPECT_NEAR(chunk_pos(c).x, 10.0f, 1e-4);
    EXPECT_NEAR(chunk_pos(c).y, 4.0f, 1e-4);
    EXPECT_NEAR(chunk_pos(c).z, 2.0f, 1e-4);
    // The unit direction plus a jitter below 1 on each axis.
    EXPECT_NEAR(+c->velocity.y, 1.0f, 1.0f);
    EXPECT_NEAR(+c->velocity.x, 0.0f, 1.0f);
    free_chunk(c);
}

TEST_F(Chunks, AChunkCrossingIntoALiveArenaMovesThereAndElseEnds) {
    // B counts as live because it is the hero's secondary arena, while C is neither current nor
    // secondary. A chunk that passes a door into C has nowhere to go on and is freed.
    hero->secondary_arena = B();
    struct Case {
        Arena* into;
        bool moves;
    };
    for (const Case& k : {Case{B(), true}, Case{C(), false}}) {
        connect_a_to(k.into);
        // The first shard goes from -5 to -4.5 and stays on its side of x = 1. The other steps
        // from 0.5 to 1.5, through the door.
        Chunk* stay = shard_at(A(), {-5, 0, 0}, {0.5f, 0, 0});
        Chunk* cross = shard_at(A(), {0.5f, 0, 0}, {1.0f, 0, 0});
        update_chunks(A());
        EXPECT_EQ(list_of(A()), std::vector<Chunk*>{stay});
        if (k.moves) {
            EXPECT_EQ(list_of(B()).front(), cross);
            EXPECT_EQ(static_cast<Arena*>(cross->section), B());
            EXPECT_EQ(+cross->pending_section, nullptr);
            EXPECT_FLOAT_EQ(chunk_pos(cross).x, 1.5f);
        } else {
            EXPECT_EQ(list_length(C()), 0);
            // One record is held by the shard that stayed. The one that moved to B in the first
            // round is still there, so it is taken off too.
            EXPECT_EQ(free_length(), MAX_CHUNKS - 1 - list_length(B()));
        }
        free_chunk(stay);
    }
}

// The explosion sprites that a fired chunk leaves in the arena's alien list.
static std::vector<float> sprite_scales(Arena* arena) {
    std::vector<float> scales;
    // An explosion sprite is an alien of the first entry in the type table. Entries not in use are
    // passed over, as they may still carry an old type.
    for (Alien* a = arena->aliens; a; a = a->next)
        if (a->in_use && a->type.get() == &EnemyTypeTable[0]) scales.push_back(a->scale);
    return scales;
}

TEST_F(Chunks, AChunkThatFiresLeavesAnExplosionScaledByItsBoxWidth) {
    reset_alien_pool();
    // An empty script file: the sprite's set-up looks for its entry script.
    const Bytes image = cmi_image("T.CMI", CmiFile{});
    uint8_t* blob = static_cast<uint8_t*>(alloc_level_mem(uint32_t(image.size())));
    memcpy(blob, image.data(), image.size());
    ScriptBlob = blob;
    script_blob_size = uint32_t(image.size());
    Chunk* c = shard_at(A(), {0, 0, 0}, {0, 0, 0});
    c->flags |= CHUNK_FIRES;
    // The width is 1.5 - (-1.5) = 3, which becomes the scale of the explosion. With life 2 the
    // first pass only counts down, and the second ends the shard and fires, so the alien list is
    // looked at after each.
    c->box_min = {-1.5f, 0, 0};
    c->box_max = {1.5f, 0, 0};
    c->life = 2;
    update_chunks(A());
    EXPECT_TRUE(sprite_scales(A()).empty());
    update_chunks(A());
    EXPECT_EQ(sprite_scales(A()), std::vector<float>{3.0f});
    // The script data is global and lies in level memory, so it is taken out again before other
    // tests run.
    ScriptBlob = nullptr;
    script_blob_size = 0;
    EXPECT_EQ(list_length(A()), 0);
}

TEST_F(Chunks, ABubbleRisesGrowsThenPlaysItsPopFrames) {
    const Vector at = {0, 0, 0};
    Chunk* b = make_bubble_chunk(&at, A());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->priority, 5);
    EXPECT_EQ(+b->life, 64);
    const float size = b->sprite.size;
    EXPECT_NEAR(size, 10.0f, 3.3f);
    ChunkStrip pop;
    uint8_t* pop_texels;
    find_chunk_texture("BUBB_POP", &pop_texels, &pop);
    // The 64 passes use up the bubble's whole life. It grows by 4/30 a turn, 64 x 4/30 = 8.53 in
    // all. The last pass does not end it but switches it to the pop texture with a new life, and
    // only when that runs out is the chunk freed.
    for (int i = 0; i < 64; i++) update_chunks(A());
    EXPECT_GT(chunk_pos(b).z, 0.5f);
    EXPECT_NEAR(+b->sprite.size, size + 64 * 4.0f / 30.0f, 1e-3);
    EXPECT_EQ(+b->sprite.popped, 1);
    EXPECT_EQ(static_cast<uint8_t*>(b->sprite.texels), pop_texels);
    EXPECT_EQ(+b->life, 2 * pop.frame_count - 1);
    const float z = chunk_pos(b).z;
    EXPECT_EQ(frames_until_gone(A(), 100), 2 * pop.frame_count - 1);
    (void)z;
}

TEST_F(Chunks, AnAttachedSpriteFollowsItsPointAndThrowsSparksTowardTheOther) {
    Alien* alien = new_alien(A(), {0, 0, 0});
    alien->ref_points[2] = {1, 1, 1};
    alien->ref_points[5] = {1, 1, 11};
    const Vector at = {0, 0, 0};
    EXPECT_EQ(attach_sprite_chunk(alien, &at, 2, 8), nullptr) << "no reference point 8";
    // The sprite sits at reference point 2, and its sparks fly toward point 5, which is 10
    // straight above it. At 32767 the chance is at its highest, so the first pass throws a spark
    // for certain.
    Chunk* s = attach_sprite_chunk(alien, &at, 2, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(+s->priority, 50);
    EXPECT_EQ(+s->sprite.attached.spark_chance, 32767);
    ChunkStrip big;
    uint8_t* t;
    find_chunk_texture("SL_BIG", &t, &big);
    EXPECT_EQ(+s->life, 2 * big.frame_count - 1);
    update_chunks(A());
    EXPECT_FLOAT_EQ(chunk_pos(s).z, 1.0f);
    EXPECT_EQ(+s->sprite.attached.spark_timer, 29);
    std::vector<Chunk*> l = list_of(A());
    ASSERT_EQ(l.size(), 2u);
    // The order of the two in the list is not what is tested, so the spark is simply the one that
    // is not s.
    Chunk* flung = l[0] == s ? l[1] : l[0];
    EXPECT_EQ(+flung->priority, 5);
    EXPECT_NEAR(+flung->velocity.z, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(+flung->sprite.frame_rate, 0.25f);
    // With n frames at 0.25 a turn the spark starts with life 4n - 1. That times 0.25 rounds down
    // to n - 1, which selects frame 0, so the strip plays from its start. The pass that made the
    // spark took one more turn off.
    EXPECT_EQ(+flung->life, 4 * flung->sprite.frame_count - 2) << "updated in the same pass";
    // The owner moves; the sprite follows. Every wrap of its life lowers
    // the spark chance by 128 to 255.
    alien->ref_points[2] = {3, 0, 0};
    // This many passes take the sprite through the end of its life once. It starts over where
    // another chunk would end, so the bounds below hold for a single wrap.
    for (int i = 0; i < 2 * big.frame_count; i++) update_chunks(A());
    EXPECT_FLOAT_EQ(chunk_pos(s).x, 3.0f);
    EXPECT_LE(+s->sprite.attached.spark_chance, 32767 - 128);
    EXPECT_GE(+s->sprite.attached.spark_chance, 32767 - 255);
}

TEST_F(Chunks, ATrailSparkSpiralsFourTurnsThenHomesOnEveryTarget) {
    Alien* near = new_alien(A(), {0, 30, 0});
    Alien* other = new_alien(A(), {0, -30, 0});
    Alien* hidden = new_alien(A(), {30, 0, 0});
    hidden->flag_word = ALIEN_HIDDEN;
    const Vector at = {0, 0, 0};
    Chunk* t = make_trail_chunk(A(), &at);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(+t->priority, 100);
    EXPECT_EQ(+t->trail.trail->filled, 0);
    int frames = 0;
    // The limit ends the loop if the spiral never goes over to homing. At 24 degrees a frame four
    // turns take 1440 / 24 = 60 passes.
    while (t->update.get() == &spiral_chunk_update && frames < 100) {
        update_chunks(A());
        frames++;
    }
    EXPECT_EQ(frames, 60) << "1440 degrees at 24 a frame";
    EXPECT_EQ(+hero->item_use_restricted, 1);
    // A point was added in every pass, yet the ribbon holds no more than five.
    EXPECT_EQ(+t->trail.trail->filled, 5);
    // The spiral widens: after four turns it is 15 up and 15 out.
    EXPECT_NEAR(chunk_pos(t).z, 15.0f, 0.3f);
    std::vector<Chunk*> sparks = list_of(A());
    // Two aliens are visible, so one clone is made: the first spark goes for one of them and the
    // clone for the other. The hidden alien gets none.
    ASSERT_EQ(sparks.size(), 2u);
    std::vector<Alien*> targets;
    for (Chunk* c : sparks) {
        EXPECT_EQ(c->update.get(), &homing_chunk_update);
        targets.push_back(c->trail.target);
    }
    EXPECT_NE(std::find(targets.begin(), targets.end(), near), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), other), targets.end());
    Chunk* clone = sparks[0] == t ? sparks[1] : sparks[0];
    // Each chunk frees the trail it owns, so a clone that shared the ribbon would lead to it being
    // given back twice.
    EXPECT_NE(+clone->trail.trail, +t->trail.trail);
    EXPECT_EQ(+clone->trail.trail->filled, 1) << "the clone's ribbon starts empty (pushed once since)";
}

TEST_F(Chunks, ATrailSparkWithNoTargetHomesOnNothingAndEnds) {
    const Vector at = {0, 0, 0};
    Chunk* t = make_trail_chunk(A(), &at);
    int frames = 0;
    while (t->update.get() == &spiral_chunk_update) {
        update_chunks(A());
        frames++;
    }
    EXPECT_EQ(+t->trail.target, nullptr);
    // Without a target the homing spark still flies for its full 150 turns before it ends. Its
    // trail goes back with it, so another one can be had afterwards.
    EXPECT_EQ(frames_until_gone(A(), 400), 150);
    EXPECT_EQ(alloc_trail(nullptr) != nullptr, true);
}

TEST_F(Chunks, AHomingSparkHurtsTheTargetWhoseBoxHoldsIt) {
    Alien* victim = new_alien(A(), {0, 0, 0.5f});
    victim->hit_points = 3;
    // A type the statistics count, so that the kill shows in them.
    EnemyType counted{};
    strcpy(counted.name, "XG");
    EnemyType* own_type = victim->type;
    // The victim gets a type record of its own before the name is changed, since the one it came
    // with may serve other aliens. If it had none, the zeroed record is used as it is.
    victim->type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    if (own_type) memcpy(static_cast<void*>(victim->type.get()), own_type, sizeof(EnemyType));
    strcpy(victim->type->name, counted.name);
    int32_t kills_before = hero_record()->level_stats[6];
    // A death script (any bytes will do: nothing runs it here) shows the death's start.
    uint8_t* death = victim->kind_data;
    victim->death_script = death;
    const Vector at = {0, 0, 0};
    Chunk* t = make_trail_chunk(A(), &at);
    t->update = cb32<ChunkUpdateFn>::of(homing_chunk_update);
    t->trail.target = victim;
    update_chunks(A());
    // One hit takes 2 of the 3 hit points, which does not kill yet, so the death script must not
    // have started.
    EXPECT_EQ(+victim->hit_points, 1);
    EXPECT_EQ(+victim->hit_mark, 255);
    EXPECT_EQ(+t->life, 148);
    EXPECT_FLOAT_EQ(+t->velocity.z, 20.0f) << "toward the target's box centre";
    EXPECT_EQ(victim->script_pos.get(), nullptr);
    // The first pass sent the spark off at speed 20, so it is put back at the origin, inside the
    // victim's box, and stopped. The next pass is then a second hit on the last hit point.
    t->matrix.m[3] = 0;
    t->matrix.m[7] = 0;
    t->matrix.m[11] = 0;
    t->velocity = {0, 0, 0};
    update_chunks(A());
    // The first hit took 2, but the count ends at 0 and not at -1. The kill is entered in the
    // statistics once, and the flag keeps other sparks from choosing the dying alien.
    EXPECT_EQ(+victim->hit_points, 0) << "the death sets no hit points";
    EXPECT_EQ(hero_record()->level_stats[6], kills_before + 1);
    EXPECT_EQ(victim->script_pos.get(), death) << "the death has started";
    EXPECT_TRUE(victim->flag_word & ALIEN_NOT_TARGET);
    update_chunks(A());
    EXPECT_EQ(+t->trail.target, nullptr) << "a dead target is let go";
}

TEST_F(Chunks, RunsFromOneSeedRepeatExactly) {
    auto run = [&] {
        while (list_length(A())) free_chunk(list_of(A()).front());
        zef_srand(77);
        const Vector at = {0, 0, 20};
        for (int i = 0; i < 12; i++) {
            Chunk* d = alloc_chunk(arena_chunks(A()), 0);
            make_debris_chunk(d, &at, 1.5f, 48, 16);
        }
        make_bubble_chunk(&at, A());
        for (int i = 0; i < 30; i++) update_chunks(A());
        std::vector<float> out;
        for (Chunk* c : list_of(A())) {
            const Vector p = chunk_pos(c);
            // The life is compared along with the position, so two runs that agree in their paths
            // but would end at different times do not pass as equal.
            out.insert(out.end(), {p.x, p.y, p.z, float(c->life)});
        }
        return out;
    };
    const std::vector<float> first = run();
    EXPECT_GT(first.size(), 12u * 4);
    EXPECT_EQ(run(), first);
}

}  // namespace

namespace {

// Calls a draw function directly on one chunk, without an arena or a view list around it. The
// record is cleared before each call, so recorded() shows the faces of that chunk alone.
struct ChunkDrawing : Chunks {
    ViewObject vo = {};
    void draw(Chunk* c, void (*fn)(ViewObject*)) {
        vo.object = c;
        clear_draw_record();
        fn(&vo);
    }
    // A strip of frames of solid colours 10, 11, ... in the space.
    uint8_t* solid_frames(int w, int h, int frames) {
        uint8_t* p = static_cast<uint8_t*>(alloc_level_mem(uint32_t(w * h * frames)));
        // Frame f starts at f x w x h and is filled with 10 + f. None of the colours is 0, so a
        // drawn pixel can be told from the cleared view and also names its frame.
        for (int f = 0; f < frames; f++) memset(p + f * w * h, 10 + f, size_t(w * h));
        return p;
    }
};

TEST_F(ChunkDrawing, DebrisFacesShadeFromBaseTowardBasePlusRange) {
    const Vector at = {0, 10, 0};
    for (int i = 0; i < 8; i++) {
        Chunk* d = alloc_chunk(arena_chunks(A()), 0);
        make_debris_chunk(d, &at, 2.0f, 48, 16);
        const int before = vertices_in_use();
        draw(d, draw_mesh_chunk);
        std::vector<DrawCall> faces = recorded(DrawKind::flat);
        EXPECT_GE(faces.size(), 1u);
        // From outside a tetrahedron at most three of its four faces can be seen. The vertices
        // used for drawing must be given back, or repeated draws would use up their store.
        EXPECT_LE(faces.size(), 3u) << "back faces are skipped";
        for (const DrawCall& f : faces) {
            EXPECT_GE(f.value, 48);
            EXPECT_LE(f.value, 64);
        }
        EXPECT_EQ(vertices_in_use(), before);
        free_chunk(d);
    }
}

// A script sizes debris with any float; corners that far apart give faces
// with no normal, which shade as a face turned away.
TEST_F(ChunkDrawing, DebrisOfAnySizeShadesInItsRange) {
    const Vector at = {0, 10, 0};
    // Edges of about 1e30 give cross products of about 1e60, far beyond the largest float of
    // 3.4e38, so the normals cannot be worked out. The test does not ask for any face to be drawn,
    // only that a drawn one has a colour from 48 to 64.
    for (float size : {1e30f, 3e38f}) {
        Chunk* d = alloc_chunk(arena_chunks(A()), 0);
        make_debris_chunk(d, &at, size, 48, 16);
        draw(d, draw_mesh_chunk);
        for (const DrawCall& f : recorded(DrawKind::flat)) {
            EXPECT_GE(f.value, 48) << size;
            EXPECT_LE(f.value, 64) << size;
        }
        free_chunk(d);
    }
}

TEST_F(ChunkDrawing, AShardDrawsItsFrontFaceWithItsOwnMaterials) {
    Material* m = find_material("SL_BIG");
    // The shard keeps the pointer and does not copy the table, so the table must last as long as
    // the shard; level memory does.
    ref32<Material>* table = static_cast<ref32<Material>*>(alloc_level_mem(sizeof(ref32<Material>)));
    table[0] = m;
    // Corners clockwise on the screen seen from the camera.
    const Vector p0 = {-1, 10, -1}, p1 = {0, 10, 1}, p2 = {1, 10, -1}, v = {0, 0, 0};
    Chunk* s = make_shard_chunk(arena_chunks(A()), &p0, &p1, &p2, 0, &v, 1.0f, &UV0, &UV1, &UV2, table);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<ref32<Material>*>(s->shard.materials), table);
    draw(s, draw_mesh_chunk);
    std::vector<DrawCall> faces = recorded(DrawKind::textured);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].material, m);
    EXPECT_EQ(material_state.face_materials, nullptr) << "the table is put back";
}

TEST_F(ChunkDrawing, ASpriteShowsTheFrameItsLifeSelects) {
    memset(ViewBuffer, 0, VIEW_BYTES);
    const Vector at = {0, 10, 0};
    Chunk* b = make_bubble_chunk(&at, A());
    b->sprite.texels = solid_frames(4, 4, 8);
    b->sprite.width = 4;
    b->sprite.height = 4;
    b->sprite.frame_size = 16;
    b->sprite.frame_count = 8;
    b->sprite.frame_rate = 0.5f;
    struct Case {
        int32_t life;
        int frame;
    };
    // Frame f = life x rate; shown: count - 1 - f mod count.
    for (const Case& k : {Case{64, 7}, Case{3, 6}, Case{14, 0}, Case{15, 0}, Case{0, 7}}) {
        // With 8 frames at a rate of 0.5, life 3 gives 1.5, so f = 1 and frame 7 - 1 = 6. Life 15
        // gives 7.5, so f = 7 and frame 0. Life 64 gives 32, which is 0 after the remainder, so
        // frame 7.
        b->life = k.life;
        draw(b, draw_sprite_chunk);
        EXPECT_EQ(ViewBuffer[180 * VIEW_PITCH + 300], 10 + k.frame) << "life " << k.life;
    }
    // A still texture has one frame.
    b->sprite.frame_count = 0;
    b->life = 5;
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw(b, draw_sprite_chunk);
    EXPECT_EQ(ViewBuffer[180 * VIEW_PITCH + 300], 10);
    // Behind the camera nothing is drawn.
    b->matrix.m[7] = -1.0f;
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw(b, draw_sprite_chunk);
    for (int i = 0; i < VIEW_BYTES; i++) ASSERT_EQ(ViewBuffer[i], 0) << i;
}

TEST_F(ChunkDrawing, ASpriteScalesWithItsSizeOverItsDepth) {
    const Vector at = {0, 10, 0};
    Chunk* b = make_bubble_chunk(&at, A());
    b->sprite.texels = solid_frames(16, 16, 1);
    b->sprite.width = 16;
    b->sprite.height = 16;
    b->sprite.frame_count = 1;
    b->sprite.frame_size = 256;
    // Scale = 600 x size / (10 x 2.4): size 2.56 is 64, a quarter of 16.
    b->sprite.size = 2.56f;
    memset(ViewBuffer, 0, VIEW_BYTES);
    // 600 x 2.56 / 24 = 64, where 256 is full size. The 16 x 16 texture shrinks to 4 x 4, so 16
    // pixels are covered.
    draw(b, draw_sprite_chunk);
    int covered = 0;
    for (int i = 0; i < VIEW_BYTES; i++) covered += ViewBuffer[i] != 0;
    EXPECT_EQ(covered, 16);
}

TEST_F(ChunkDrawing, APieceDrawsItsPartOrJoinsTheSortList) {
    ModelPart* part = static_cast<ModelPart*>(alloc_level_mem(sizeof(ModelPart)));
    memset(static_cast<void*>(part), 0, sizeof(ModelPart));
    Vector* v = static_cast<Vector*>(alloc_level_mem(3 * sizeof(Vector)));
    v[0] = {-1, 0, -1};
    v[1] = {0, 0, 1};
    v[2] = {1, 0, -1};
    Triangle* t = static_cast<Triangle*>(alloc_level_mem(sizeof(Triangle)));
    memset(static_cast<void*>(t), 0, sizeof(Triangle));
    t->vertex[0] = 0;
    t->vertex[1] = 1;
    t->vertex[2] = 2;
    // A negative code stands for a flat colour, its value without the sign, so the face is
    // expected with colour 5.
    t->color_code = -5;
    part->vertices = v;
    part->triangles = t;
    part->vertex_count = 3;
    part->triangle_count = 1;
    Alien* alien = new_alien(A(), {0, 10, -2});
    Chunk* c = alloc_chunk(arena_chunks(A()), 0);
    make_piece_chunk(c, alien, part, nullptr);
    // Replaces the random tumble with an upright pose 10 in front of the camera, so that the one
    // triangle surely turns its front to it.
    c->matrix = Matrix{{1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1, 0}};
    draw(c, draw_piece_chunk);
    std::vector<DrawCall> faces = recorded(DrawKind::flat);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].value, 5);

    // With the switch on, the piece is not drawn at once but entered in the sort list, so the draw
    // record stays empty. The list is cleared first so that the count of 1 is this piece, and list
    // and switch are put back because both are global.
    game_state.render_switch_a = 1;
    clear_sort_list();
    draw(c, draw_piece_chunk);
    EXPECT_TRUE(draw_record.empty());
    EXPECT_EQ(sort_list_count(), 1);
    clear_sort_list();
    game_state.render_switch_a = 0;
}

TEST_F(ChunkDrawing, ATrailSparkDrawsItsRibbon) {
    const Vector at = {0, 20, 0};
    Chunk* t = make_trail_chunk(A(), &at);
    // The ribbon gets a point in each pass, and with a single point there would be nothing to
    // span. Six passes are more than the five points it holds.
    for (int i = 0; i < 6; i++) update_chunks(A());
    draw(t, draw_trail_chunk);
    std::vector<DrawCall> strip = recorded(DrawKind::textured);
    EXPECT_GE(strip.size(), 8u);
    for (const DrawCall& s : strip) EXPECT_EQ(s.material, wmibtex_material);
}

}  // namespace

namespace {

// Adds one material for each case of the look-up: a plain colour without texels, a still texture
// of 8 x 8 and an animation of two 4 x 4 frames stored as changes.
struct ChunkTextures : EffectsWorld {
    std::vector<MtiMaterial> extra_materials() override {
        return {mti_plain("FLAT", 40), mti_texture("STILL", 0, 8, 8, Bytes(64, 3)),
                mti_delta("WAVE", 0, 4, 4, {Bytes(16, 1), Bytes(16, 2)}, 0.0f)};
    }
};

TEST_F(ChunkTextures, StripsCarryTheirFrameCountAndAStillTextureIsOneFrame) {
    uint8_t* texels;
    ChunkStrip s;
    find_chunk_texture("TRAIL", &texels, &s);
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 64);
    EXPECT_EQ(s.frame_count, 12);
    EXPECT_EQ(texels, static_cast<uint8_t*>(find_material("TRAIL")->texels));
    find_chunk_texture("STILL", &texels, &s);
    // The look-up reports a still texture as one frame, so a caller can work with the count as
    // with a strip's.
    EXPECT_EQ(s.frame_count, 1);
    EXPECT_EQ(wmibtex_material, find_material("WMIBTEX"));
}

TEST_F(ChunkTextures, ASpriteWithoutFramesOneAfterTheOtherIsADataError) {
    uint8_t* texels;
    ChunkStrip s;
    // EXPECT_EXIT runs the call in a process of its own, since the error ends the program. A
    // material of the wrong kind and a name that does not exist end with the same code, so the
    // message tells them apart.
    EXPECT_EXIT(find_chunk_texture("FLAT", &texels, &s), testing::ExitedWithCode(EXIT_999), "Error in data in FLAT");
    EXPECT_EXIT(find_chunk_texture("WAVE", &texels, &s), testing::ExitedWithCode(EXIT_999), "Error in data in WAVE");
    EXPECT_EXIT(find_chunk_texture("NONE", &texels, &s), testing::ExitedWithCode(EXIT_999), "Error finding NONE");
}

}  // namespace
