// Pick-ups and the inventory: collection by skill, the bar's rules, the
// selection, removal, the throw and the bar's drawing.
#include "main/level/pickups.h"

#include <gtest/gtest.h>

#include "tests/main/level/enemy_types.h"

#include "main/app/config.h"
#include "main/app/messages.h"
#include "share/allocenm.h"
#include "share/setupob.h"
#include "tests/main/aliens/script_world.h"
#include "tests/main/level/hud_fixture.h"

namespace {

struct Pickups : ScriptWorld, HudScene {
    ModelPart* part = nullptr;
    int32_t old_skill = config.Skill;
    void SetUp() override {
        set_up();
        ScriptWorld::SetUp();
        part = static_cast<ModelPart*>(space_calloc(sizeof(ModelPart)));
        hero->position = hero->prev_position = Vector{0, 0, 0};
        player_stats_record()->health = 100;
        game_state.game_mode = MODE_FRONT_END;  // no sounds
    }
    void TearDown() override {
        config.Skill = old_skill;
        clear_messages();
        tear_down();
        clear_enemy_types();
        space_free(part);
        ScriptWorld::TearDown();
    }
    // A table type of that name with one empty part, so that clones work.
    int type(int index, const char* name) {
        name_enemy_type(index, name, part);
        return index;
    }
    // A pick-up alien of the named type lying at x on the hero's way (+x).
    Alien* pickup_at(const char* name, float x, int type_index) {
        Alien* a = alloc_alien(&arenas[0]);
        a->type = &EnemyTypeTable[type(type_index, name)];
        a->flags[2] |= 0x20;
        a->position = Vector{x, 0, 0};
        const float box[6] = {x - 2, -2, 0, x + 2, 2, 4};
        memcpy(a->world_box, box, sizeof box);
        a->screen_rect[0] = 100, a->screen_rect[1] = 200, a->screen_rect[2] = 120, a->screen_rect[3] = 220;
        return a;
    }
    void walk_to(float x) {
        hero->prev_position = hero->position;
        hero->position.x = x;
        collect_touched_pickups();
    }
    static PlayerStats* stats() { return player_stats_record(); }
};

TEST_F(Pickups, WeaponAndHealthPickupsBySkill) {
    struct Case {
        int skill, index, health_before;
        int weapon, ammo, health;
    } cases[] = {
        {0, 0, 100, 1, 8, 100},  {2, 0, 100, 1, 4, 100},  {2, 1, 100, 2, 1, 100},  {2, 4, 100, 5, 1, 100},
        {1, 3, 100, 4, 8, 100},  {7, 0, 100, 1, 4, 100},  {-3, 0, 100, 1, 8, 100},
        {1, 5, 95, 0, 0, 100},   {1, 5, 50, 0, 0, 60},    {1, 5, 100, 0, 0, 100},  {1, 6, 70, 0, 0, 100},
        {1, 7, 30, 0, 0, 100},   {1, 7, 120, 0, 0, 120},  {1, 8, 120, 0, 0, 150},  {1, 8, 10, 0, 0, 150},
        {1, 9, 99, 0, 0, 100},   {1, 9, 100, 0, 0, 100},  {1, 12, 40, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " index " << c.index);
        *stats() = PlayerStats{};
        stats()->health = c.health_before;
        config.Skill = c.skill;
        collect_pickup(c.index);
        EXPECT_EQ(+stats()->requested_weapon, c.weapon);
        if (c.weapon) {
            EXPECT_EQ(+stats()->ammo[c.weapon], c.ammo);
        }
        EXPECT_EQ(+stats()->health, c.health);
    }
    // Items by skill: the gatling's bullets and the bombs.
    for (int skill : {0, 2}) {
        *stats() = PlayerStats{};
        config.Skill = skill;
        collect_pickup_by_name("SW_GATT");
        collect_pickup_by_name("SW_HBOMB");
        collect_pickup_by_name("NOTHING");
        EXPECT_EQ(+stats()->ammo[0], skill == 0 ? 400 : 100);
        ASSERT_EQ(+stats()->item_count, 2);
        EXPECT_EQ(+stats()->items[1].count, skill == 0 ? 5 : 1);
    }
}

TEST_F(Pickups, OnePickupAFrameFromTheHerosWay) {
    config.Skill = 1;
    Alien* far = pickup_at("SW_HOME", 30, 1);
    Alien* near = pickup_at("SW_H25", 10, 2);
    pickup_at("SW_SGREN", 300, 3);
    stats()->health = 50;
    walk_to(40);  // through both: only the first in list order (the newest)
    EXPECT_EQ(+stats()->health, 60);
    EXPECT_EQ(+stats()->ammo[1], 0);
    EXPECT_EQ(+near->pickup.countdown, 30);
    EXPECT_EQ(near->flag_word & 0x41000, 0x41000u);
    EXPECT_EQ(+near->start_position.x, 10.0f);
    // Taken pick-ups are passed over.
    walk_to(41);
    EXPECT_EQ(+stats()->ammo[1], 0) << "not on the way from 40 to 41";
    hero->position.x = 20;
    walk_to(35);
    EXPECT_EQ(+stats()->ammo[1], 8);
    EXPECT_EQ(+far->pickup.countdown, 30);
    walk_to(36);
    EXPECT_EQ(+stats()->ammo[2], 0);
}

TEST_F(Pickups, AFullBarLeavesItemsButTakesMoreBombsAndBullets) {
    config.Skill = 0;
    for (int32_t code : {1, 5, 6, 3, 4}) add_inventory_item(code);
    ASSERT_EQ(+stats()->item_count, 5);
    EXPECT_EQ(+stats()->ammo[0], 400);
    Alien* key = pickup_at("SW_KEY", 10, 1);
    Alien* bombs = pickup_at("SW_HBOMB", 20, 2);
    Alien* gatling = pickup_at("SW_GATT", 30, 3);
    // The key stays; the scan goes on to the gatling (newest first) and stops.
    walk_to(40);
    EXPECT_EQ(+key->pickup.countdown, 0);
    EXPECT_EQ(+gatling->pickup.countdown, 30);
    EXPECT_EQ(+stats()->ammo[0], 800);
    hero->position.x = 0;
    walk_to(40);
    EXPECT_EQ(+bombs->pickup.countdown, 30);
    EXPECT_EQ(+stats()->items[1].count, 10);
    EXPECT_EQ(+stats()->selected, 1) << "more bombs select them";
    EXPECT_EQ(+stats()->item_count, 5);
    // A new entry flies from the pick-up's screen centre to its slot. A
    // rectangle a save brought back (the pick-up not drawn since) may hold
    // any words: the entry starts at the reach.
    struct Case {
        int32_t rect[4];
        float x, y;
    } cases[] = {{{100, 200, 120, 220}, 110.0f, 210.0f},
                 {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, SCREEN_REACH, SCREEN_REACH},
                 {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, -SCREEN_REACH, -SCREEN_REACH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect[0]);
        *stats() = PlayerStats{};
        stats()->bar_timer = 0;
        hero->position.x = 0;
        Alien* a = pickup_at("SW_DUMMY", 50, 4);
        memcpy(a->screen_rect, c.rect, sizeof c.rect);
        walk_to(60);
        ASSERT_EQ(+stats()->item_count, 1);
        const InventoryItem& it = stats()->items[0];
        EXPECT_EQ(+it.x, c.x);
        EXPECT_EQ(+it.y, c.y);
        EXPECT_EQ(+it.target_x, 32);
        EXPECT_EQ(+it.target_y, 328);
        EXPECT_EQ(+it.speed_x, 2.0f * (32 - c.x));
        EXPECT_EQ(+stats()->bar_timer, 60);
    }
}

TEST_F(Pickups, TheGatlingIsSkippedUnlessItIsAlone) {
    add_inventory_item(6);
    EXPECT_EQ(+stats()->selected, 0) << "the only item";
    add_inventory_item(1);
    EXPECT_EQ(+stats()->selected, 1);
    add_inventory_item(6);  // topped up, not a second entry
    EXPECT_EQ(+stats()->item_count, 2);
    add_inventory_item(3);
    EXPECT_EQ(+stats()->selected, 2);
    struct Step {
        int value, direct, selected;
    } steps[] = {{1, 0, 1}, {1, 0, 2}, {-1, 0, 1}, {-1, 0, 2}, {0, 1, 2}, {1, 1, 1}, {7, 1, 1}, {-1, 1, 1}};
    for (const Step& s : steps) {
        select_inventory_item(s.value, s.direct);
        EXPECT_EQ(+stats()->selected, s.selected) << s.value << " " << s.direct;
    }
    // Removal that leaves the selection on the gatling moves it back.
    stats()->selected = 1;
    remove_inventory_item(1);
    EXPECT_EQ(+stats()->item_count, 2);
    EXPECT_EQ(+stats()->selected, 1);
    EXPECT_EQ(+stats()->items[1].code, 3);
}

TEST_F(Pickups, RemovalSlidesTheLaterPicturesInHalfASecond) {
    for (int32_t code : {1, 2, 3}) add_inventory_item(code);
    stats()->selected = 2;
    remove_inventory_item(0);
    ASSERT_EQ(+stats()->item_count, 2);
    EXPECT_EQ(+stats()->selected, 1) << "the selection was on the last slot";
    for (int frame = 0; frame < 16; frame++)
        for (int i = 0; i < 2; i++) animate_inventory_item(&stats()->items[i]);
    EXPECT_EQ(+stats()->items[0].code, 2);
    EXPECT_EQ(+stats()->items[0].x, 32.0f);
    EXPECT_EQ(+stats()->items[1].x, 80.0f) << "stopped at the target";
    EXPECT_EQ(+stats()->items[1].target_x, 80);
    remove_inventory_item(5);
    remove_inventory_item(-1);
    EXPECT_EQ(+stats()->item_count, 2);
}

TEST_F(Pickups, AThrowNeedsTheItemsTypeAndUsesUpTheEntry) {
    load("");  // no entry scripts
    add_inventory_item(1);
    add_inventory_item(4);  // SW_THUMP: no such type in the level
    stats()->selected = 1;
    Alien* head = arenas[0].aliens;
    throw_inventory_item();
    EXPECT_EQ(arenas[0].aliens.get(), head) << "nothing thrown";
    EXPECT_EQ(+stats()->item_count, 2);
    type(0, "SW_THUMP");
    throw_inventory_item();
    EXPECT_EQ(+stats()->item_count, 2) << "the first type record is not thrown";

    type(5, "SW_DUMMY");
    stats()->selected = 0;
    hero->position = Vector{10, 20, 30};
    hero->heading = 90;
    throw_inventory_item();
    Alien* a = arenas[0].aliens;
    ASSERT_NE(a, head);
    EXPECT_EQ(+a->position.z, 34.0f);
    EXPECT_EQ(+a->thrown.countdown, 150);
    EXPECT_EQ(+a->thrown.item_kind, 1);
    EXPECT_EQ(a->flag_word & 0x818a6u, 0x818a6u);
    EXPECT_NEAR(+a->velocity.y, 25.0f, 1e-4);
    EXPECT_NEAR(+a->velocity.x, 0.0f, 1e-4);
    EXPECT_EQ(+a->velocity.z, 15.0f);
    EXPECT_EQ(+a->anim_frame, -1);
    EXPECT_EQ(+stats()->item_count, 1) << "its last one";
    EXPECT_EQ(+stats()->items[0].code, 4);
}

// The cow falls on the alien nearest ahead: the angle from the hero's
// heading adds 400 from 30 degrees and 1000 from 50; aliens too far, not to
// be hurt, shielded by flag or already under a falling cow are passed over.
TEST_F(Pickups, TheCowFallsOnTheNearestAlienAhead) {
    load("");
    const int cow_type = type(7, "SW_HCOW");
    hero->position = Vector{0, 0, 0};
    hero->heading = 0;
    auto target = [&](Vector p, int32_t hp = 20) {
        Alien* a = alloc_alien(&arenas[0]);
        a->type = &EnemyTypeTable[type(3, "XG")];
        a->position = p;
        a->hit_points = hp;
        return a;
    };
    auto drop = [&]() {
        Alien* head = arenas[0].aliens;
        drop_cow_on_target();
        Alien* cow = arenas[0].aliens;
        return cow != head ? cow : nullptr;
    };
    Alien* behind = target({-50, 0, 0});                  // 50 + 1000
    Alien* aside = target({0, 80, 0});                     // 80 + 1000 at 90 degrees
    Alien* slanted = target({100, 70, 0});                 // 122 + 400 at 35 degrees
    Alien* ahead = target({200, 10, 0});                   // 200.2 straight on
    target({150, 0, 0}, 65000);                            // not to be hurt
    target({610, 0, 0});                                   // beyond 600
    target({120, 0, 0})->flags[0] = 0x10;                  // left out of shots
    Alien* cow = drop();
    ASSERT_NE(cow, nullptr);
    EXPECT_EQ(+cow->type_index, cow_type);
    EXPECT_EQ(+cow->flag_word, 0x40000806u);
    EXPECT_EQ(+cow->hit_points, 65000);
    EXPECT_EQ(+cow->velocity.z, -cow->gravity);
    EXPECT_EQ(cow->bomb.fall_target.get(), &ahead->position);
    EXPECT_EQ(+cow->bomb.fuse, 0.5f);
    EXPECT_EQ(+cow->position.x, 200.0f);
    EXPECT_EQ(+cow->position.z, 100.0f) << "100 above its target";
    // The next cows take the next best, each target once.
    Alien* second = drop();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bomb.fall_target.get(), &slanted->position);
    EXPECT_EQ(drop()->bomb.fall_target.get(), &behind->position);
    EXPECT_EQ(drop()->bomb.fall_target.get(), &aside->position);
    Alien* last = drop();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->bomb.fall_target.get(), &hero->position) << "none left: over the hero";
    EXPECT_EQ(+last->position.z, 100.0f);
}

TEST_F(Pickups, TheBarLightsTheSelectionAndCountsOutsideTheScope) {
    use_sample();
    config.Skill = 0;
    add_inventory_item(1);
    add_inventory_item(5);  // five bombs
    add_inventory_item(6);
    stats()->selected = 1;
    draw_inventory_bar();
    // The frame of slot 1 in colour 1, its inside remapped.
    EXPECT_EQ(view(56, 304), 1);
    EXPECT_EQ(view(103, 351), 1);
    EXPECT_EQ(view(56, 330), 1);
    EXPECT_EQ(view(103, 330), 1);
    EXPECT_EQ(view(8, 304), 0) << "slot 0 is not lit";
    // Pictures at their slots, the bomb count 12 pixels above, the gatling's
    // bullets above its picture.
    EXPECT_EQ(view(32, 328), SAMPLE_PICKUP_INK + 0 + 0);
    EXPECT_EQ(view(80, 328), SAMPLE_PICKUP_INK + 16 + 0);
    EXPECT_TRUE(shows_digit(5, 76, 316));
    EXPECT_TRUE(shows_digit(4, 116, 316) && shows_digit(0, 124, 316) && shows_digit(0, 132, 316));
    EXPECT_EQ(+stats()->bar_timer, 59);

    // In the scope the bar is hidden.
    hero->sniper_mode = 1;
    hero->scope_phase = 3;
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw_inventory_bar();
    EXPECT_EQ(inked(0, 290, 300, 360), 0);
    EXPECT_EQ(+stats()->bar_timer, 0);
}

// A mid-level save brings the entries back as it wrote them, so a slot's
// target may be any 32-bit word: the picture goes there and off the view,
// and a removal slides it on, with no sum overflowing on the way.
TEST_F(Pickups, TargetsAtTheWordsLimitsDrawNothingAndSlideOn) {
    use_sample();
    config.Skill = 0;
    const int32_t targets[][2] = {{INT32_MAX, 328}, {INT32_MIN, 328}, {32, INT32_MAX}, {32, INT32_MIN}};
    for (const auto& t : targets) {
        SCOPED_TRACE(testing::Message() << t[0] << ", " << t[1]);
        stats()->item_count = 0;
        add_inventory_item(1);
        add_inventory_item(5);
        stats()->selected = -1;  // no slot lit: only the pictures ink the view
        for (InventoryItem& it : stats()->items) {
            it.target_x = t[0], it.target_y = t[1];
            it.speed_x = float(t[0]) - it.x, it.speed_y = float(t[1]) - it.y;
        }
        memset(ViewBuffer, 0, VIEW_BYTES);
        for (int frame = 0; frame < 40; frame++) draw_inventory_bar();
        EXPECT_EQ(inked(0, 290, 640, 360), 0);
        remove_inventory_item(0);
        EXPECT_EQ(+stats()->items[0].target_x, int32_t(uint32_t(t[0]) - 48u));
    }
}

TEST(PlayerStatsCheck, ALoadedRecordHoldsWhatTheGameCanUse) {
    struct Case {
        const char* what;
        void (*change)(PlayerStats*);
        int ok;
    } cases[] = {
        {"as it is", [](PlayerStats*) {}, 1},
        {"health 150", [](PlayerStats* s) { s->health = 150; }, 1},
        {"health 151", [](PlayerStats* s) { s->health = 151; }, 0},
        {"health -1", [](PlayerStats* s) { s->health = -1; }, 0},
        {"six entries", [](PlayerStats* s) { s->item_count = 6; }, 0},
        {"no entries, selection 0", [](PlayerStats* s) { s->item_count = 0, s->selected = 0; }, 1},
        {"no entries, selection 1", [](PlayerStats* s) { s->item_count = 0, s->selected = 1; }, 0},
        {"selection past the entries", [](PlayerStats* s) { s->selected = 2; }, 0},
        {"code 0", [](PlayerStats* s) { s->items[1].code = 0; }, 0},
        {"code 10", [](PlayerStats* s) { s->items[0].code = 10; }, 0},
        {"code past the count", [](PlayerStats* s) { s->items[3].code = 77; }, 1},
        {"weapon 6", [](PlayerStats* s) { s->weapon = 6; }, 0},
        {"requested -1", [](PlayerStats* s) { s->requested_weapon = -1; }, 0},
        {"requested 5", [](PlayerStats* s) { s->requested_weapon = 5; }, 1},
        {"rounds 4", [](PlayerStats* s) { s->rounds = 4; }, 0},
    };
    for (const Case& c : cases) {
        PlayerStats s{};
        s.health = 100;
        s.item_count = 2;
        s.selected = 1;
        s.items[0].code = 1;
        s.items[1].code = 9;
        s.rounds = 3;
        c.change(&s);
        EXPECT_EQ(check_player_stats(&s), c.ok) << c.what;
    }
}

}  // namespace
