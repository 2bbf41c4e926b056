// The alien pool: allocation order and reuse, recycling from hidden arenas,
// exhaustion, unlinking, removing, forgetting and the reap.
#include <gtest/gtest.h>

#include <cstring>

#include "main/app/config.h"
#include "main/level/pickups.h"
#include "tests/main/aliens/script_world.h"

namespace {

// Takes records through the alien pool and checks where each one lands. A record leaves the free
// list for the front of an arena's list and comes back either at once, through unlink_alien, or
// later, when remove_alien marks it dead and reap_dead_aliens collects it. With the free list
// empty, alloc_alien may take a record from an arena out of play, judged partly by its type's
// name, so the fixture names the types again after a pool reset.
struct Pool : ScriptWorld {
    void SetUp() override {
        ScriptWorld::SetUp();
        game_state.quit_requested = 0;
        name_types();
    }
    // A fresh pool for arenas without aliens.
    void reset() {
        reset_alien_pool();
        for (int i = 0; i < ARENAS; i++) arenas[i].aliens = nullptr;
        name_types();
    }
    static void name_types() {
        const char* names[] = {"", "BOLT", "XG", "XF", "BIGBOLT", "GUARD"};
        for (int i = 0; i < 6; i++) memcpy(EnemyTypeTable[i].name, names[i], strlen(names[i]) + 1);
    }
    void TearDown() override {
        game_state.quit_requested = 0;
        ScriptWorld::TearDown();
    }
    // Every record taken, in arena 2 (neither current nor secondary), of the type.
    void fill(int type_index) {
        // Stops once the last free record is taken, so no call here reaches recycling. After a
        // reset the slots go out in rising order, which leaves the last slot at the head of arena
        // 2's list.
        while (alien_free_list) {
            Alien* a = alloc_alien(&arenas[2]);
            a->type_index = uint16_t(type_index);
            a->type = &EnemyTypeTable[0];
        }
    }
};

}  // namespace

TEST_F(Pool, RecordsComeInOrderAndFreedOnesFirst) {
    Alien* a = alloc_alien(&arenas[0]);
    Alien* b = alloc_alien(&arenas[0]);
    Alien* c = alloc_alien(&arenas[1]);
    EXPECT_EQ(a, &AlienPool[0]);
    EXPECT_EQ(b, &AlienPool[1]);
    EXPECT_EQ(c, &AlienPool[2]);
    EXPECT_EQ(arenas[0].aliens.get(), b);  // newest first
    EXPECT_EQ(b->next.get(), a);
    EXPECT_EQ(+b->in_use, 1);
    EXPECT_EQ(b->arena.get(), &arenas[0]);
    unlink_alien(b);
    EXPECT_EQ(arenas[0].aliens.get(), a);
    // The freed record goes to the front of the free list, so slot 1 is handed out before the
    // unused slot 3.
    EXPECT_EQ(alloc_alien(&arenas[1]), &AlienPool[1]);
}

TEST_F(Pool, AnEmptyPoolRecyclesFromHiddenArenas) {
    struct Case {
        int type_index;
        bool death_script, not_target;
        int32_t hp;
        bool recycled;
    };
    // A death script or flag 0x20 each keeps an XG from being taken, and an XF goes at 64999 hit
    // points but stays at 65000. BIGBOLT goes even with all three against it.
    const Case cases[] = {
        {1, false, false, 10, true},      {4, true, true, 70000, true},    // bolts always
        {2, false, false, 10, true},      {3, false, false, 64999, true},  // XG, XF when plain
        {2, true, false, 10, false},      {2, false, true, 10, false},     {3, false, false, 65000, false},
        {5, false, false, 10, false},     {0, false, false, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type_index);
        reset();
        delete_debug_log();
        fill(c.type_index);
        for (int i = 0; i < MAX_ALIENS; i++) {
            AlienPool[i].death_script = c.death_script ? reinterpret_cast<uint8_t*>(hero) : nullptr;
            if (c.not_target) AlienPool[i].flags[0] |= 0x20;
            AlienPool[i].hit_points = c.hp;
        }
        Alien* got = alloc_alien(&arenas[0]);
        EXPECT_EQ(got != nullptr, +c.recycled);
        EXPECT_EQ(log().find("No Aliens available!") != std::string::npos, !c.recycled);
        if (got) {
            EXPECT_EQ(got, &AlienPool[MAX_ALIENS - 1]);  // the head of the arena's list
        }
    }
    // Aliens of the current and the secondary arena are never taken.
    reset();
    while (alien_free_list) alloc_alien(&arenas[alien_free_list == &AlienPool[0] ? 1 : 0])->type_index = 1;
    // Every record is a BOLT, which a hidden arena would give up, so the null result comes from
    // the arenas alone: slot 0 is in arena 1, the rest in arena 0.
    hero->secondary_arena = &arenas[1];
    EXPECT_EQ(alloc_alien(&arenas[0]), nullptr);
}

TEST_F(Pool, UnlinkingARecordMissingFromItsListQuits) {
    Alien* a = alloc_alien(&arenas[0]);
    // The record still hangs in arena 0's list, so the search of arena 1 fails; it is then left in
    // use, not put on the free list.
    a->arena = &arenas[1];
    unlink_alien(a);
    EXPECT_NE(log().find("Cannot delete alien from chain because its not in it!!"), std::string::npos);
    EXPECT_EQ(+game_state.quit_requested, 1);
    EXPECT_EQ(+a->in_use, 1);
}

TEST_F(Pool, RemovingKeepsTheLinkAndForgetsReferences) {
    Alien* a = alloc_alien(&arenas[0]);
    Alien* b = alloc_alien(&arenas[0]);
    Alien* c = alloc_alien(&arenas[0]);
    b->leader = a;
    b->target = a;
    c->parent = a;
    // The control: b is not the alien removed, so this reference must survive.
    c->leader = b;
    a->move_mode = 15;
    a->hit_points = 10;
    a->type = &EnemyTypeTable[1];  // shared: not freed
    lure_alien = a;
    hero->held_alien = a;
    hero->touched_alien = a;
    config.Skill = 1;
    player_stats_record()->health = 100;
    remove_alien(a);
    EXPECT_EQ(+a->in_use, 0);
    EXPECT_EQ(a->arena.get(), &arenas[0]);
    EXPECT_EQ(b->next.get(), a);
    EXPECT_EQ(+a->hit_points, 0);
    EXPECT_EQ(b->leader.get(), nullptr);
    EXPECT_EQ(b->target.get(), nullptr);
    EXPECT_EQ(c->parent.get(), nullptr);
    EXPECT_EQ(c->leader.get(), b);
    EXPECT_EQ(lure_alien, nullptr);
    EXPECT_EQ(hero->held_alien.get(), nullptr);
    EXPECT_EQ(hero->touched_alien.get(), nullptr);
    EXPECT_EQ(player_stats_record()->health, 50);  // the rider falls
    EXPECT_EQ(+hero->remove_countdown, 10);
}

TEST_F(Pool, TheReapReturnsDeadRecordsAndAgesWrecks) {
    Alien* a = alloc_alien(&arenas[0]);
    Alien* b = alloc_alien(&arenas[0]);
    Alien* c = alloc_alien(&arenas[0]);
    remove_alien(b);
    remove_alien(c);  // the head: the walk must read next first
    EnemyType* w1 = make_box_enemy_type("W1", 1, 1, 1);
    EnemyType* w2 = make_box_enemy_type("W2", 1, 1, 1);
    w1->wreck_countdown = 2;
    w2->wreck_countdown = 1;
    w1->wreck = w2;
    hero->wreck_clones = w1;
    reap_dead_aliens(&arenas[0]);
    EXPECT_EQ(arenas[0].aliens.get(), a);
    EXPECT_EQ(a->next.get(), nullptr);
    // The walk meets c first, then b, and pushes each onto the front of the free list, so b ends
    // up ahead of c.
    EXPECT_EQ(alien_free_list, b);
    EXPECT_EQ(b->next.get(), c);
    EXPECT_EQ(hero->wreck_clones.get(), w1);
    // One reap takes one from each countdown: w2 goes from 1 to 0 and is dropped from the chain,
    // while w1 goes from 2 to 1 and stays.
    EXPECT_EQ(w1->wreck.get(), nullptr);
    EXPECT_EQ(+w1->wreck_countdown, 1);
    reap_dead_aliens(&arenas[1]);  // not the current arena: wrecks wait
    EXPECT_EQ(hero->wreck_clones.get(), w1);
    free_wreck_clones();
    EXPECT_EQ(hero->wreck_clones.get(), nullptr);
}
