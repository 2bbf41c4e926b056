// Thrown items: the flight (growth, the busy word, the sweep against the
// other aliens), the settling of every kind, and the kinds' active steps.
#include <cmath>

#include "main/render/trails.h"
#include "tests/main/aliens/world/special_world.h"

namespace {

// Tests of thrown items from flight through settling to their end. A case puts an item in flight
// with thrown(), often sets a contact and calls update_thrown_item once to settle it, then
// shortens its countdown and runs level_frame until in_use clears. level_frame goes through the
// arena's update and reap, while a direct update_thrown_item call steps one item alone. Blasts and
// explosions are read from world_record, which a loop over several cases has to reset if it counts
// them.
struct Thrown : SpecialWorld {
    void SetUp() override {
        SpecialWorld::SetUp();
        effects();
        init_trails();
        special_level();
        // This has to follow the base SetUp, which assigns a fresh WorldRecord and would undo it.
        world_record.show_pass = false;
    }
    // A new frame of the level: the per-frame words cleared, one update.
    void level_frame() {
        // The items set these words again during the update. Without the clearing, bombs_updated
        // could not equal the number of bombs in this one frame.
        hero->item_use_restricted = 0;
        hero->bombs_updated = 0;
        frame();
    }
    int blasts() const { return int(world_record.blasts.size()); }
};

TEST_F(Thrown, HandBombsInFlightMakeTheHeroBusyFromTheThirdOn) {
    struct Case {
        int bombs;
        int other_kind;   // 0 none
        int busy;
    };
    // Two bombs of kind 5 leave the hero free and the third makes him busy, but a single item of
    // kind 6 is enough by itself.
    const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 1}, {1, 6, 1}};
    for (const Case& c : cases) {
        std::vector<Alien*> items;
        for (int i = 0; i < c.bombs; i++) items.push_back(thrown(5, {float(10 * i), 0, 100}));
        if (c.other_kind) items.push_back(thrown(c.other_kind, {50, 50, 100}));
        level_frame();
        // The unary plus passes a plain value, since the macro takes its arguments by reference;
        // for a small integer it also makes a failure print a number.
        EXPECT_EQ(+hero->item_use_restricted, c.busy) << c.bombs << " bombs and kind " << c.other_kind;
        EXPECT_EQ(+hero->bombs_updated, c.bombs);
        for (Alien* a : items) remove_alien(a);
        reap_dead_aliens(&arenas[0]);
    }
}

TEST_F(Thrown, InFlightItGrowsAndTheDecoyIsTheHeros) {
    Alien* a = thrown(1, {0, 0, 100});
    a->scale = 0.1f;
    level_frame();
    // One frame is a thirtieth of a second, so 0.1 + 3.0 / 30 = 0.2. Twenty more frames would pass
    // 1.0, where the growth must stop.
    EXPECT_FLOAT_EQ(+a->scale, 0.2f) << "3.0 a second";
    EXPECT_EQ(hero->decoy_item.get(), a);
    for (int i = 0; i < 20; i++) level_frame();
    EXPECT_FLOAT_EQ(+a->scale, 1.0f);
    EXPECT_EQ(+a->thrown.countdown, 150 - 21);

    Alien* tooth = thrown(129, {0, 50, 100});
    Alien* mark = thrown(8, {0, -50, 100});
    // Sixty frames are two seconds: 45 * 2 brings the pitch just to -90, and 30 * 2 gives a spin
    // of 60. The starting countdown of 150 outlasts them, so both items are still in flight.
    for (int i = 0; i < 60; i++) level_frame();
    EXPECT_FLOAT_EQ(+tooth->pitch, -90.0f) << "45 degrees a second down to -90";
    EXPECT_NEAR(+mark->spin, 60.0f, 1e-3) << "30 degrees a second";
}

// A countdown is a 32-bit word: from the bottom of the word it wraps to the
// top and counts on; one that reaches zero or below ends its flight.
TEST_F(Thrown, ACountdownCountsAsAWordThatWraps) {
    // For example INT32_MIN + 1 less 3 steps through INT32_MIN and INT32_MAX to INT32_MAX - 1,
    // which is positive, so the flight goes on. The field after is compared only for items still
    // in flight, because settling loads kind 1 with a new countdown.
    struct Case {
        int32_t countdown, turns, after;
        bool settles;
    } cases[] = {
        {INT32_MIN, 1, INT32_MAX, false},
        {INT32_MIN + 1, 3, INT32_MAX - 1, false},
        {INT32_MAX, 2, INT32_MAX - 2, false},
        {2, 2, 0, true},
        {-5, 1, -6, true},
    };
    for (const Case& c : cases) {
        Alien* a = thrown(1, {0, 0, 100});
        a->thrown.countdown = c.countdown;
        game_timer.turns = c.turns;
        update_thrown_item(a);
        const bool settled = (a->flag_word & ALIEN_HOLDS_LAST) != 0;
        EXPECT_EQ(settled, c.settles) << c.countdown << " - " << c.turns;
        if (!settled) {
            EXPECT_EQ(+a->thrown.countdown, c.after) << c.countdown << " - " << c.turns;
        }
        remove_alien(a);
        reap_dead_aliens(&arenas[0]);
    }
    game_timer.turns = 1;
}

TEST_F(Thrown, EveryKindSettlesInItsOwnWay) {
    struct Row {
        int kind;
        uint8_t contact;
        bool settles;
        int32_t countdown;
        bool removed;
        int blasts;
    };
    // A countdown of 149 is the starting 150 less the one turn of the update, so settling left it
    // alone; the other positive values are loaded on settling. Kind 4 flies on after a wall and
    // settles only on a floor. The -1 of the removed kinds is not compared.
    const Row rows[] = {
        {1, CONTACT_WALL, true, 450, false, 0},  {2, CONTACT_FLOOR, true, 600, false, 0},
        {3, CONTACT_ALIEN, true, 60, false, 0},  {4, CONTACT_WALL, false, 149, false, 0},
        {4, CONTACT_FLOOR, true, 30, false, 0},  {5, CONTACT_WALL, true, -1, true, 2},
        {6, CONTACT_FLOOR, true, 149, false, 0}, {7, CONTACT_FLOOR, true, 900, false, 0},
        {8, CONTACT_FLOOR, true, 149, false, 0}, {9, CONTACT_WALL, true, 149, false, 0},
        {129, CONTACT_FLOOR, true, -1, true, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        world_record = WorldRecord{};
        // The fresh record above restores the default, so the flag must be cleared again for each
        // row.
        world_record.show_pass = false;
        const int trails = chunks_of(0);
        Alien* a = thrown(r.kind, {0, 0, 100});
        a->velocity = {10, 0, -3};
        a->heading = 90.0f;
        a->contact = r.contact;
        update_thrown_item(a);
        EXPECT_EQ(+a->in_use == 0, r.removed);
        if (r.removed) {
            // ASSERT leaves the test here if a blast is missing, before the two elements are
            // indexed.
            ASSERT_EQ(blasts(), r.blasts);
            const WorldRecord::Blast b0 = world_record.blasts[0], b1 = world_record.blasts[1];
            EXPECT_EQ(b0.damage, 150);
            EXPECT_EQ(b0.targets, 6);
            EXPECT_EQ(b1.damage, 75);
            EXPECT_EQ(b1.targets, 1);
            EXPECT_FLOAT_EQ(b0.radius, 40.0f);
            EXPECT_EQ(b0.kind, -7);
            EXPECT_EQ(b0.count_kills, 1);
            EXPECT_EQ(b0.source, nullptr) << "the item itself is gone";
            ASSERT_EQ(world_record.explosions.size(), 1u);
            EXPECT_FLOAT_EQ(world_record.explosions[0].scale, 2.0f);
            reap_dead_aliens(&arenas[0]);
            continue;
        }
        EXPECT_EQ((a->flag_word & ALIEN_HOLDS_LAST) != 0, r.settles) << "active";
        EXPECT_EQ(+a->thrown.countdown, r.countdown);
        if (r.settles) {
            EXPECT_EQ(+a->contact & 0x13, 0);
            const Vector v = a->velocity;
            // The item came in with velocity {10, 0, -3} and heading 90, and leaves with 5 along
            // y: the decoy takes a new velocity from its heading instead of keeping its old one.
            // thrown() sets both bits of 6, so the other kinds must have cleared them.
            if (r.kind == 1) {
                EXPECT_NEAR(v.y, 5.0f, 1e-5) << "walks along its heading";
                EXPECT_TRUE((a->flag_word & 6) == 6) << "falls and collides again";
            } else {
                EXPECT_EQ(v.x, 0.0f);
                EXPECT_EQ(v.z, 0.0f);
                EXPECT_FALSE(a->flag_word & 6);
            }
        }
        if (r.kind == 2) {
            EXPECT_EQ(a->anim.get(), level_sprites.inter_anim);
            EXPECT_EQ(+a->anim_stop, 0) << "held on its first frame";
        }
        if (r.kind == 3) {
            // This is the mark for the next trail: settling leaves 60 turns, and another trail
            // follows once fewer than 45 are left.
            EXPECT_EQ(+a->thrown.item_counter, 45);
            EXPECT_EQ(chunks_of(0), trails + 1) << "a trail";
        }
        if (r.kind == 4 && r.settles) {
            EXPECT_EQ(a->anim.get(), level_sprites.thumper_anim);
        }
        if (r.kind == 7) {
            // The item was made as T_ITEM, so settling itself swaps the type.
            EXPECT_EQ(+a->type_index, T_NUKE);
            EXPECT_EQ(a->anim.get(), level_sprites.nuke_anim);
            EXPECT_FLOAT_EQ(+a->anim_time, 1.0f);
            EXPECT_GE(+hero->flash_a, 255);
            EXPECT_STREQ(a->loop_sound.get(), "NUKE");
        }
        remove_alien(a);
        reap_dead_aliens(&arenas[0]);
        hero->flash_a = 0;
    }
    // The countdown's end settles an item that touched nothing.
    Alien* a = thrown(6, {0, 0, 100});
    // The single turn of the update brings 1 to 0, which settles the item without any contact.
    a->thrown.countdown = 1;
    update_thrown_item(a);
    EXPECT_TRUE(a->flag_word & ALIEN_HOLDS_LAST);
}

TEST_F(Thrown, ASweepThroughAThinPartIsCaught) {
    // The door's panel is 2 thick in y; the item crosses it in one frame.
    Alien* door = make(T_DOOR, {0, 0, 0}, 1);
    // The word contains 0x1000000, the flag that the sweep below requires, but not 0x2000000,
    // which a later call asks for in vain.
    door->flag_word = 0x1108000;
    transform_alien(door);
    hero->secondary_arena = &arenas[1];
    Alien* a = thrown(6, {0, -10, 3});
    // The door stands in arena 1 and the item in arena 0, so the sweep can reach it only through
    // the hero's secondary arena.
    a->flag_word |= ALIEN_USES_CONNECTIONS;
    a->last_position = {0, -10, 3};
    // Both ends of the path, y -10 and 10, lie well outside the panel's -1 to 1, so a test of the
    // end position alone would miss it. At x 0 and z 3 the path meets the panel below the lock.
    a->position = {0, 10, 3};
    Alien* hit = nullptr;
    EXPECT_EQ(hit_other_aliens(a, 0x810, 0x1000000, &hit), 1);
    EXPECT_EQ(hit, door);
    EXPECT_TRUE(a->contact & CONTACT_ALIEN);
    const Vector p = a->position;
    EXPECT_LT(p.y, -1.0f) << "put where it met the panel";
    // The item's own half width is 1, so it stops about that far short of the panel's face at -1.
    EXPECT_GT(p.y, -3.0f);
    EXPECT_EQ(a->pending_arena.get(), &arenas[1]) << "into the arena of what it hit";

    // Required flags the alien lacks, the secondary arena streaming, or a miss.
    a->position = {0, 10, 3};
    // The hit above moved the item back to the panel, so its end point had to be set again before
    // this sweep.
    EXPECT_EQ(hit_other_aliens(a, 0x810, 0x2000000, nullptr), 0);
    hero->overlay_streaming = 1;
    EXPECT_EQ(hit_other_aliens(a, 0x810, 0x1000000, nullptr), 0);
    hero->overlay_streaming = 0;
    // At x 20 the path passes beside the door, whose panel ends at x 5.
    a->last_position = {20, -10, 3};
    a->position = {20, 10, 3};
    transform_alien(a);
    EXPECT_EQ(hit_other_aliens(a, 0x810, 0x1000000, nullptr), 0);
}

// ---- active steps ----

TEST_F(Thrown, TheDecoyWalksUntilItsTimeRunsOut) {
    Alien* a = thrown(1, {0, 0, 100});
    a->contact = CONTACT_WALL;
    update_thrown_item(a);
    // The countdown is shortened only after settling, which loads its own value. From 3 it goes to
    // 2 and 1 in the loop, and the third frame brings it to 0 and kills the decoy.
    a->thrown.countdown = 3;
    for (int i = 0; i < 2; i++) {
        level_frame();
        EXPECT_EQ(hero->decoy_item.get(), a);
        EXPECT_EQ(a->anim.get(), level_sprites.dummy_move_anim);
        EXPECT_TRUE(a->flag_word & ALIEN_ANIM_LOOPS);
    }
    level_frame();
    EXPECT_EQ(+a->in_use, 0) << "killed";
    EXPECT_EQ(+hero->decoy_item.get(), nullptr);
}

TEST_F(Thrown, TheRemoteBombHoldsUntilDetonatedOrItsTimeIsUp) {
    struct Case {
        const char* what;
        int detonate_at;   // frame of the use key, -1 never
        int32_t life;
        int explodes_at;   // frame of the blast
    };
    // Released, its three-frame animation plays out before the blast.
    const Case cases[] = {{"detonated", 2, 600, 4}, {"time up", -1, 5, 6}};
    // Both cases blast two frames after the release. Detonation before frame 2 gives 4; a life of
    // 5 runs out in frame 4, counted from 0, and gives 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world_record = WorldRecord{};
        Alien* a = thrown(2, {0, 0, 100});
        a->contact = CONTACT_FLOOR;
        update_thrown_item(a);
        a->thrown.countdown = c.life;
        int exploded = -1;
        for (int f = 0; f < 12 && exploded < 0; f++) {
            if (f == c.detonate_at) detonate_thrown_bomb(hero->remote_bomb);
            level_frame();
            if (a->in_use) {
                EXPECT_EQ(hero->remote_bomb.get(), a);
                // level_frame clears this word first, so the bomb has to set it anew in every
                // frame it lives.
                EXPECT_EQ(+hero->item_use_restricted, 1);
            }
            if (!a->in_use) exploded = f;
        }
        EXPECT_EQ(exploded, c.explodes_at);
        ASSERT_EQ(world_record.blasts.size(), 2u);
        EXPECT_EQ(world_record.blasts[0].damage, 450);
        EXPECT_EQ(world_record.blasts[1].damage, 67);
        EXPECT_FLOAT_EQ(world_record.blasts[0].radius, 80.0f);
        EXPECT_EQ(world_record.blasts[0].kind, -9);
        EXPECT_FLOAT_EQ(world_record.explosions[0].scale, 3.0f);
        EXPECT_EQ(+hero->remote_bomb.get(), nullptr);
    }
    detonate_thrown_bomb(nullptr);  // no bomb: nothing
}

TEST_F(Thrown, TheTwisterSpinsLeavingATrailEveryHalfSecond) {
    Alien* a = thrown(3, {0, 0, 100});
    a->contact = CONTACT_FLOOR;
    update_thrown_item(a);
    const int first = chunks_of(0);
    int frames = 0;
    // The limit ends the loop if the item never dies, so a failure shows as a wrong count instead
    // of a hang.
    while (a->in_use && frames < 100) {
        level_frame();
        frames++;
    }
    EXPECT_EQ(frames, 60);
    // New trails below 45, 30 and 15 turns left; the kill adds its debris
    // and explosion, so count the trails by their priority.
    int trails = 0;
    // The chunk list is circular and its head is no chunk, so the walk starts after the head and
    // ends on coming back to it.
    Chunk* head = arena_chunks(&arenas[0]);
    for (Chunk* c = head->next; c != head; c = c->next) trails += c->priority == 100;
    EXPECT_EQ(trails, 1 + 3) << "the first at settling";
    EXPECT_GE(chunks_of(0), first + 3);
}

TEST_F(Thrown, TheThumperThumpsOnItsTableAndHurtsTheArenasAliens) {
    struct Case {
        int frames;
        int thumps;
    };
    // One frame less costs exactly one thump, so the last thump needs the full 128 frames.
    const Case cases[] = {{128, 15}, {127, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::string anim = "t" + std::to_string(c.frames);
        special_level(anim + ":\n" + bytes_as_data(still_anim_record(body(1, 2).parts, c.frames)));
        // special_level has just pointed thumper_anim at item_long, so this must come after it.
        level_sprites.thumper_anim = at(anim.c_str());
        Alien* guard = make(T_GUARD, {20, 0, 0});
        guard->flag_word = 0;
        guard->hit_points = 10;
        Alien* tough = make(T_GUARD, {-20, 0, 0});
        tough->flag_word = 0;
        tough->hit_points = ALIEN_UNHURT_HP;
        Alien* xf = make(T_XF, {0, 20, 0});
        xf->flag_word = 0;
        xf->hit_points = 10;
        // A save's word at the bottom of the range: dead, and stays so.
        Alien* low = make(T_GUARD, {0, 20, 5});
        low->flag_word = 0;
        // Taking damage off this value could pass the bottom of the range and wrap to a large
        // positive number, which would bring the alien back to life.
        low->hit_points = INT32_MIN + 1;
        hero->position = {0, -20, 0};
        Alien* a = thrown(4, {0, 0, 100});
        a->contact = CONTACT_FLOOR;
        update_thrown_item(a);
        // Each thump marks the tough alien it cannot hurt.
        int frames = 0, thumps = 0, shaken = 0;
        while (a->in_use && frames < 300) {
            // Both marks are cleared before each frame, so what is found afterwards comes from
            // that frame alone and a thump is never counted twice.
            hero->flash_a = 0;
            tough->hit_mark = 0;
            level_frame();
            if (tough->hit_mark == 0xFF) {
                thumps++;
                shaken += hero->flash_a >= 5;
            }
            frames++;
        }
        EXPECT_EQ(thumps, c.thumps);
        EXPECT_EQ(shaken, c.thumps) << "each thump shakes the screen";
        EXPECT_EQ(+xf->hit_points, 10) << "XF is never thumped";
        EXPECT_EQ(+tough->hit_points, ALIEN_UNHURT_HP);
        EXPECT_EQ(+tough->hit_kind, -3);
        EXPECT_EQ(+guard->hit_points, 0) << "died at the third thump";
        EXPECT_LE(+low->hit_points, 0);
        // Either outcome counts as killed: already out of use, or still in the list but no longer
        // a target.
        EXPECT_TRUE(!low->in_use || (low->flag_word & ALIEN_NOT_TARGET)) << "killed at the first thump";
        for (Alien* x : {guard, tough, xf, low}) remove_alien(x);
        reap_dead_aliens(&arenas[0]);
    }
}

TEST_F(Thrown, TheNukeShakesThenBlowsOpenTheDoorsNearIt) {
    // The doors stand 30 and 80 away from the item, on either side of the blast radius of 60
    // checked at the end.
    Alien* near = make(T_DOOR, {30, 0, 100});
    Alien* far = make(T_DOOR, {80, 0, 100});
    for (Alien* d : {near, far}) {
        d->flag_word = 0x1108000;
        d->hit_points = ALIEN_UNHURT_HP;
        // The extra bit 0x200 must survive in both doors. The near one keeps DOOR_CLOSED too, but
        // swaps DOOR_LOCKED and DOOR_STAYS_OPEN for DOOR_BLOWN_OPEN.
        d->door.link_flags = DOOR_CLOSED | DOOR_LOCKED | DOOR_STAYS_OPEN | 0x200;
    }
    Alien* a = thrown(7, {0, 0, 100});
    a->contact = CONTACT_FLOOR;
    update_thrown_item(a);
    int frames = 0, ramp = 0;
    while (a->in_use && frames < 200) {
        hero->shake = 0;
        level_frame();
        if (a->in_use) {
            EXPECT_GE(+hero->shake, 3.0f);
            // Overwritten in each late frame, ramp ends with the value from the last frame in
            // which the item was alive. It stays 0 if the animation never passes 70.
            if (a->anim_time > 70.0f) ramp = hero->flash_a;
        }
        frames++;
    }
    EXPECT_EQ(ramp, 255) << "the shake ramps up to 255 at the animation's end";
    EXPECT_EQ(+near->door.link_flags, DOOR_CLOSED | DOOR_BLOWN_OPEN | 0x200u);
    EXPECT_EQ(+far->door.link_flags, DOOR_CLOSED | DOOR_LOCKED | DOOR_STAYS_OPEN | 0x200u);
    ASSERT_EQ(world_record.blasts.size(), 2u);
    EXPECT_EQ(world_record.blasts[0].damage, 200);
    EXPECT_EQ(world_record.blasts[1].damage, 19);
    EXPECT_EQ(world_record.blasts[0].kind, -8);
    EXPECT_FLOAT_EQ(world_record.blasts[0].radius, 60.0f);
}

TEST_F(Thrown, LandingMarksBecomeCollectableInTheirLast600Turns) {
    struct Case {
        int kind;
        bool held;            // bit 0 of its script flags
        int32_t life;
        bool collectable;     // after 2 frames
        bool gone;            // after 40 frames
    };
    // From 601, two frames leave 599 for kind 8, inside the last 600 turns; from 700, forty frames
    // leave 660, still outside. A held mark with 3 turns neither becomes collectable nor goes.
    // Kind 9 stays even when started at 3.
    const Case cases[] = {
        {8, false, 601, true, false}, {8, false, 3, true, true}, {8, false, 700, false, false}, {8, true, 3, false, false},
        {9, false, 601, true, false}, {9, false, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.life << (c.held ? " held" : ""));
        Alien* a = thrown(c.kind, {0, 0, 100});
        a->contact = CONTACT_FLOOR;
        update_thrown_item(a);
        a->script_flags = c.held ? 1 : 0;
        a->thrown.countdown = c.life;
        // Starting at half size lets the check below show that a held mark is brought to full
        // size.
        a->scale = 0.5f;
        for (int i = 0; i < 2; i++) level_frame();
        EXPECT_EQ((a->flag_word & ALIEN_PICKUP) != 0, c.collectable);
        if (c.held) {
            EXPECT_FLOAT_EQ(+a->scale, 1.0f);
        }
        // With the two frames above this makes the 40 that the gone column refers to.
        for (int i = 0; i < 38 && a->in_use; i++) level_frame();
        EXPECT_EQ(a->in_use == 0, c.gone);
        if (c.kind == 9 && c.life > 600) {
            EXPECT_EQ(+a->thrown.countdown, 600) << "runs only down to 600";
        }
        if (a->in_use) remove_alien(a);
        reap_dead_aliens(&arenas[0]);
    }
}

TEST_F(Thrown, ACollectedPickupFliesIntoTheHeroShrinking) {
    hero->position = {30, 0, 0};
    Alien* a = make(T_ITEM, {0, 0, 0});
    // This replaces the whole flag word, so the item is treated as collected and not as one in
    // flight.
    a->flag_word = 0x41000;
    a->start_position = {0, 0, 0};
    a->thrown.countdown = 30;
    std::vector<float> xs;
    int updates = 0;
    while (a->in_use && updates < 100) {
        update_thrown_item(a);
        // The update that removes the item adds no position, so 30 updates give 29 entries.
        if (a->in_use) xs.push_back(+a->position.x);
        updates++;
    }
    EXPECT_EQ(updates, 30) << "removed when its countdown runs out";
    ASSERT_EQ(xs.size(), 29u);
    EXPECT_FLOAT_EQ(xs[10], 0.0f) << "full size and in place until 15 turns are left";
    // Entry 22 is written by update 23, which begins with 8 turns left, so the item has covered
    // 7/15 of the way: x = 14. Entry 28 begins with 2 left and gives x = 26.
    EXPECT_NEAR(xs[22], 30.0f * (1.0f - 8.0f / 15.0f), 1e-3);
    EXPECT_NEAR(xs[28], 30.0f * (1.0f - 2.0f / 15.0f), 1e-3);
    EXPECT_FLOAT_EQ(+a->scale, 0.0f);
}

}  // namespace
