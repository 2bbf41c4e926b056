#include "main/render/chunks.h"

#include <cmath>
#include <map>

#include "main/app/memheap.h"

#include "tests/main/render/effects_world.h"

// A connection at x = connection_x into connection_target, for the chunks
// of any arena: the level code's crossing test as far as these tests need.
static Arena* connection_target = nullptr;
static float connection_x = 0.0f;
Arena* find_crossed_connection(Arena*, const Vector* from, const Vector* to) {
    if (connection_target && from->x < connection_x && to->x >= connection_x) return connection_target;
    return nullptr;
}

// What the alien services were asked.
static int projectiles_fired = 0;
static float projectile_value = 0.0f;
static int kills_counted = 0;
static int deaths_started = 0;
void fire_alien_projectile(Arena*, const Vector*, float value) {
    projectiles_fired++;
    projectile_value = value;
}
void count_enemy_killed(Alien*) { kills_counted++; }
void start_alien_death(Alien*, const Vector*, float) { deaths_started++; }

namespace {

std::map<const Chunk*, int> update_calls;
int stay_update(Chunk* c) {
    update_calls[c]++;
    return 0;
}
int end_update(Chunk* c) {
    update_calls[c]++;
    return 1;
}

struct Chunks : EffectsWorld {
    void SetUp() override {
        EffectsWorld::SetUp();
        connection_target = nullptr;
        update_calls.clear();
        projectiles_fired = kills_counted = deaths_started = 0;
    }
    void TearDown() override {
        connection_target = nullptr;
        EffectsWorld::TearDown();
    }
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
    for (int i = 0; i < MAX_CHUNKS; i++) ASSERT_NE(plain(A(), 5, i), nullptr);
    EXPECT_EQ(free_length(), 0);
    EXPECT_EQ(list_length(A()), MAX_CHUNKS);
    for (Chunk* c : list_of(A())) EXPECT_EQ(static_cast<Arena*>(c->section), A());
}

TEST_F(Chunks, AFullPoolRecyclesTheLeastImportantChunkOfTheArena) {
    // Lives in a scrambled order; one update pass sorts the list.
    for (int i = 0; i < MAX_CHUNKS; i++) plain(A(), 5, 100 + (i * 37) % MAX_CHUNKS);
    update_chunks(A());
    std::vector<Chunk*> order = list_of(A());
    for (size_t i = 1; i < order.size(); i++) ASSERT_LE(order[i - 1]->life, order[i]->life);
    Chunk* least = order.front();
    EXPECT_EQ(least->life, 100);

    EXPECT_EQ(plain(A(), 5, 1), nullptr) << "an equal priority recycles nothing";
    const Vector p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 1, 0}, v = {0, 0, 0};
    const TexCoord uv = {0, 0};
    Chunk* shard = make_shard_chunk(arena_chunks(A()), &p0, &p1, &p2, 0, &v, 1.0f, &uv, &uv, &uv, nullptr);
    ASSERT_EQ(shard, least) << "the shard takes the record of the sprite with the least life";
    EXPECT_EQ(shard->priority, 25);
    EXPECT_EQ(list_length(A()), MAX_CHUNKS);
    EXPECT_EQ(list_of(A()).back(), shard);
}

TEST_F(Chunks, WithoutAnchorOrSectionAnEmptyPoolGivesNone) {
    for (int i = 0; i < MAX_CHUNKS; i++) plain(A(), 0, i);
    EXPECT_EQ(alloc_chunk(nullptr, 100), nullptr);
    // A chunk outside every list anchors nothing it could recycle.
    Chunk* head = arena_chunks(A());
    Chunk* loose = head->next;
    free_chunk(loose);
    Chunk* alone = alloc_chunk(nullptr, 0);
    ASSERT_EQ(alone, loose);
    EXPECT_EQ(static_cast<Chunk*>(alone->next), alone);
    EXPECT_EQ(alone->section, nullptr);
    EXPECT_EQ(alloc_chunk(alone, 100), nullptr);
}

TEST_F(Chunks, AnAnchorWithoutSectionGetsItsNewChunkRightAfterIt) {
    Chunk* alone = alloc_chunk(nullptr, 0);
    Chunk* c = alloc_chunk(alone, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<Chunk*>(alone->next), c);
    EXPECT_EQ(static_cast<Chunk*>(c->next), alone);
    EXPECT_EQ(c->section, nullptr);
    EXPECT_EQ(c->priority, 3);
    EXPECT_EQ(c->flags, 0u);
}

TEST_F(Chunks, TheUpdateEndsAChunkByItsResult) {
    Chunk* keep = plain(A(), 1, 5);
    Chunk* gone = plain(A(), 1, 6, end_update);
    update_chunks(A());
    EXPECT_EQ(update_calls[keep], 1);
    EXPECT_EQ(update_calls[gone], 1);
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
    sparker->update = cb32<ChunkUpdateFn>::of(sparking_chunk_update);
    sparker->spark_countdown = 1;
    sparker->spark_interval = 2;
    sparker->life = 1000;
    Chunk* head = list_of(A()).front();
    update_chunks(A());
    EXPECT_EQ(free_length(), 0);
    EXPECT_EQ(list_length(A()), MAX_CHUNKS);
    // The spark (life 11 less one turn) took the head's record.
    EXPECT_EQ(head->priority, 10);
    EXPECT_EQ(head->life, 10) << "the spark was updated in the same pass";
    EXPECT_EQ(sparker->spark_countdown, 2);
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
    Chunk* successor = before[1];
    update_chunks(A());
    EXPECT_EQ(free_length(), 0);
    EXPECT_EQ(successor->priority, 10);
    for (size_t i = 2; i < before.size(); i++) EXPECT_EQ(update_calls[before[i]], 1);
}

TEST_F(Chunks, FreeingReleasesTheTrailAndThePartCopy) {
    const Vector at = {0, 0, 0};
    Chunk* c = make_trail_chunk(A(), &at);
    ASSERT_NE(c, nullptr);
    Trail* t = c->trail.trail;
    EXPECT_EQ(c->flags, CHUNK_OWNS_TRAIL);
    free_chunk(c);
    EXPECT_EQ(alloc_trail(nullptr), t) << "the trail went back first on the free list";

    Alien* alien = new_alien(A(), {0, 0, 0});
    const size_t before = space_bytes_in_use();
    ModelPart* copy = static_cast<ModelPart*>(MemAlloc(sizeof(ModelPart), "test", 1));
    memset(static_cast<void*>(copy), 0, sizeof(ModelPart));
    Chunk* p = alloc_chunk(arena_chunks(A()), 0);
    const Vector dir = {1, 0, 0};
    make_launched_piece_chunk(p, alien, copy, &dir);
    EXPECT_TRUE(p->flags & CHUNK_OWNS_PART);
    free_chunk(p);
    EXPECT_EQ(space_bytes_in_use(), before) << "the part copy went with the chunk";
    EXPECT_EQ(p->flags, 0u);
    EXPECT_EQ(list_length(A()), 0);
}

}  // namespace
