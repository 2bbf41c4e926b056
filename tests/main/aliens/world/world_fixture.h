// The alien world of the command tests: the script world with a table of
// enemy types built from model blocks (a plain body, a guard of two parts,
// a shot and a door with a lock and a frame part), a camera, and a room with
// a pillar that arena 0 may use for its geometry.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "main/app/memblock.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/render/fans.h"
#include "share/allocenm.h"
#include "share/setupob.h"
#include "tests/main/aliens/script_world.h"
#include "tests/main/aliens/world/recorders.h"
#include "tests/main/render/effect_textures.h"
#include "tests/main/render/room_fixture.h"
#include "tools/zefdata/object.h"

struct WorldCommands : ScriptWorld {
    std::unique_ptr<BuiltRoom> room;

    void SetUp() override {
        ScriptWorld::SetUp();
        if (!camera) alloc_camera();
        memset(static_cast<void*>(camera), 0, sizeof *camera);
        camera->zoom = 2.4f;
        game_timer.seconds = 1.0f / 30;
        game_timer.turns = 1;
        world_record = WorldRecord{};
    }
    void TearDown() override {
        if (room) {
            arenas[0].nodes = nullptr;
            arenas[0].triangles = nullptr;
            arenas[0].vertices = nullptr;
        }
        world_record = WorldRecord{};
        for (int i = 0; i < MAX_ENEMY_TYPES; i++) free_enemy_type_data(&EnemyTypeTable[i]);
        ScriptWorld::TearDown();
    }
    // The effect-object pool with its textures and the fan pool, in level
    // memory; the arenas' lists empty.
    void effects() {
        if (!memblock.base) {
            memblock.units = 2048;
            init_memblock();
        }
        load_effect_pool();
        init_fans();
        for (int i = 0; i < ARENAS; i++) init_chunk_list(&arenas[i]);
        game_state.content_switch = 1;
    }
    int chunks_of(int arena) {
        int n = 0;
        Chunk* head = arena_chunks(&arenas[arena]);
        for (Chunk* c = head->next; c != head; c = c->next) n++;
        return n;
    }
    // Arena 0 gets the test room's geometry (the pillar at x and y 100..160).
    void use_room() {
        room = std::make_unique<BuiltRoom>(test_room());
        arenas[0].nodes = room->nodes();
        arenas[0].triangles = room->triangles();
        arenas[0].vertices = room->vertices();
    }
    // The scripts and the types XT (record 0), GUARD (body and head), BOLT
    // and DOOR (a panel, "LOCK" and "HC_LEFT").
    void level(const std::string& source, std::vector<CmiScript> entry = {}) {
        ObjectDesc box;
        box.parts = {box_part("", {-1, -1, 0}, {1, 1, 2}, -10)};
        ObjectDesc guard;
        guard.parts = {box_part("BODY", {-2, -2, 0}, {2, 2, 6}, -10), box_part("HEAD", {-1, -1, 6}, {1, 1, 8}, -11)};
        guard.ref_points = {{0, 0, 7}, {3, 0, 5}};
        ObjectDesc door;
        door.parts = {box_part("PANEL", {-5, -1, 0}, {5, 1, 10}, -10), box_part("LOCK", {-1, -2, 4}, {1, 2, 6}, -11),
                      box_part("HC_LEFT", {-6, -1, 0}, {-5, 1, 10}, -12)};
        CmiFile f;
        f.entry_scripts = entry;
        f.types = {{"XT", object_model_block(box, false)},
                   {"GUARD", object_model_block(guard, true)},
                   {"BOLT", object_model_block(box, false)},
                   {"DOOR", object_model_block(door, true)}};
        load(source, f);
        build_enemy_table(ScriptBlob, script_blob_size, get_enemy_type_dir(), EnemyTypeTable, MAX_ENEMY_TYPES,
                          script_blob_name);
    }
    // A live alien of type GUARD at the point, its script at the label.
    Alien* guard(const char* label, Vector at, float heading = 0.0f, int arena = 0) {
        Alien* a = alien_at(label, arena);
        a->type = clone_enemy_type(&EnemyTypeTable[1]);
        a->type_index = 1;
        a->position = a->last_position = at;
        a->heading = heading;
        a->hit_points = 10;
        a->scale = 1.0f;
        a->hit_box_scale = 1.0f;
        return a;
    }
    // The live aliens of the arena of that type name, in list order.
    std::vector<Alien*> of_type(const char* name, int arena = 0) {
        std::vector<Alien*> out;
        for (Alien* a = arenas[arena].aliens; a; a = a->next) {
            const EnemyType* t = a->type;
            if (a->in_use && t && strcmp(t->name, name) == 0) out.push_back(a);
        }
        return out;
    }
    // The same, in creation order (the list keeps the newest first).
    std::vector<Alien*> made(const char* name, int arena = 0) {
        std::vector<Alien*> v = of_type(name, arena);
        return std::vector<Alien*>(v.rbegin(), v.rend());
    }
};
