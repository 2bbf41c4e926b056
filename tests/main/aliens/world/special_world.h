// The world of the special aliens' tests: the command world with a level of
// the types the doors, swings, pick-ups, thrown items and the air strike
// use, still animation records of every length they need in the blob (the
// level's bundle animations point at them), and a settable frame timer.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "main/aliens/anim.h"
#include "main/aliens/behaviours.h"
#include "main/aliens/update.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "tests/main/aliens/world/world_fixture.h"
#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"

struct SpecialWorld : WorldCommands {
    // Type indexes in the table, in the order special_level writes them.
    enum { T_XT, T_GUARD, T_DOOR, T_CHUTE, T_H150, T_ITEM, T_NUKE, T_STRIKE, T_TOOTH, T_XF, T_SEAL, T_PLAIN };

    static ObjectDesc body(float half, float height) {
        ObjectDesc d;
        d.parts = {box_part("BODY", {-half, -half, 0}, {half, half, height}, -10)};
        return d;
    }
    static ObjectDesc door_model() {
        ObjectDesc d;
        d.parts = {box_part("PANEL", {-5, -1, 0}, {5, 1, 10}, -10), box_part("LOCK", {-1, -2, 4}, {1, 2, 6}, -11),
                   box_part("HC_LEFT", {-6, -1, 0}, {-5, 1, 10}, -12)};
        return d;
    }
    // The bomber: a body and the bomb parts "BOMB_0".."BOMB_{bombs-1}" in a
    // row under it.
    static ObjectDesc strike_model(int bombs) {
        ObjectDesc d;
        d.parts = {box_part("BODY", {-6, -3, 0}, {6, 3, 3}, -10)};
        for (int i = 0; i < bombs; i++) {
            const std::string name = "BOMB_" + std::to_string(i);
            const float x = float(i) - 5.0f;
            d.parts.push_back(box_part(name.c_str(), {x, -0.4f, -1}, {x + 0.8f, 0.4f, 0}, int16_t(-20 - i)));
        }
        return d;
    }

    void SetUp() override {
        WorldCommands::SetUp();
        level_sprites = LevelSprites{};
        memset(static_cast<void*>(player_stats_record()), 0, sizeof(PlayerStats));
        game_timer.turns = 1;
        game_timer.smoothed_factor = 1.0f;
        game_timer.seconds = 1.0f / 30;
    }
    void TearDown() override {
        level_sprites = LevelSprites{};
        memset(static_cast<void*>(player_stats_record()), 0, sizeof(PlayerStats));
        WorldCommands::TearDown();
    }
    // The source with the animation records after it, the types built;
    // the bomber has that many bomb parts; types named in missing are left
    // out (their place keeps the plain model under another name).
    void special_level(const std::string& source = "", int bombs = 10, std::vector<std::string> missing = {}) {
        const ObjectDesc item = body(1, 2);
        std::string s = source;
        s += "\ndoor_anim:\n" + bytes_as_data(still_anim_record(door_model().parts, 3));
        s += "item_anim:\n" + bytes_as_data(still_anim_record(item.parts, 3));
        s += "item_run:\n" + bytes_as_data(still_anim_record(item.parts, 3));
        s += "item_long:\n" + bytes_as_data(still_anim_record(item.parts, 128));
        s += "nuke_anim:\n" + bytes_as_data(still_anim_record(item.parts, 100));
        CmiFile f;
        const struct {
            const char* name;
            ObjectDesc model;
        } types[] = {{"XT", body(1, 2)},        {"GUARD", body(2, 6)},   {"DOOR", door_model()},
                     {"SW_CHUTE", body(2, 1)}, {"SW_H150", item},       {"ITEM", item},
                     {"SW_NUKE", item},        {"X_STRIKE", strike_model(bombs)}, {"X_TOOTH", body(0.4f, 1)},
                     {"XF", body(2, 6)},       {"SW_SEAL", item},       {"PLAIN", body(2, 6)}};
        for (const auto& t : types) {
            std::string name = t.name;
            for (const std::string& m : missing)
                if (m == name) name = "NO" + name.substr(0, 6);
            f.types.push_back({name, object_model_block(t.model, true)});
        }
        load(s, f);
        build_enemy_table(ScriptBlob, script_blob_size, get_enemy_type_dir(), EnemyTypeTable, MAX_ENEMY_TYPES,
                          script_blob_name);
        LevelSprites& ls = level_sprites;
        ls.idle_anim = ls.dummy_move_anim = ls.inter_anim = at("item_anim");
        ls.run_anim = at("item_run");
        ls.thumper_anim = at("item_long");
        ls.nuke_anim = at("nuke_anim");
    }
    // A live alien of the table type at the point in the arena, placed.
    Alien* make(int type, Vector p, int arena = 0) {
        Alien* a = create_enemy(&arenas[arena], p.x, p.y, p.z, 1, type, nullptr, 0);
        EXPECT_NE(a, nullptr);
        a->last_position = p;
        transform_alien(a);
        return a;
    }
    // A thrown item of the kind in flight at the point.
    Alien* thrown(int kind, Vector p, int type = T_ITEM) {
        Alien* a = make(type, p);
        a->flag_word |= 0x818a6;
        a->friction = 0.0f;
        a->scale = 1.0f;
        AlienThrown t = a->thrown;
        t.item_kind = kind;
        t.countdown = 150;
        a->thrown = t;
        return a;
    }
    // The frame: the arena's update and its reap.
    void frame(int arena = 0) {
        update_arena_aliens(&arenas[arena]);
        reap_dead_aliens(&arenas[arena]);
    }
    int live(int type, int arena = 0) {
        int n = 0;
        for (Alien* a = arenas[arena].aliens; a; a = a->next) n += a->in_use && a->type_index == type;
        return n;
    }
};
