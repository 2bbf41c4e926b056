// A level-play fixture for the hero: a built room as the current arena in
// level memory, the hero record as the level entry leaves it, a camera, the
// player's stats, the sample data's hero lists bound from memory, and the
// frame timer set directly. frame() runs one level frame of the hero: the
// update, then the animation as the arena drawing would call it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/render/chunks.h"
#include "platform/space.h"
#include "share/allocenm.h"
#include "share/setupob.h"
#include "tests/main/app/applog.h"
#include "tests/main/render/room_fixture.h"
#include "tests/support/levelworld.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/room.h"

// 400 x 300 x 100 with a ledge (a block at x 150..200, y 100..200, 15 high:
// above a standing jump, within reach of a hanging hero) and a
// pillar (x 300..320, y 40..60, to the ceiling).
inline Room hero_room() {
    Room r;
    room_box(r, {0, 0, 0}, {400, 300, 100}, {{-10}, {-11}, {-12}});
    room_block(r, {150, 100, 0}, {200, 200, 15}, {-20}, {-21});
    room_block(r, {300, 40, 0}, {320, 60, 100}, {-22}, {-23});
    return r;
}

struct HeroWorld : testing::Test {
    AppLogDir logdir{"hero"};
    std::unique_ptr<BuiltRoom> room;
    Arena* arena = nullptr;
    Damp* hero = nullptr;
    PlayerStats* stats = nullptr;
    uint8_t* anim_bytes = nullptr;

    void SetUp() override {
        start_level_world();
        config.Skill = 1;
        game_state.no_die = 0;
        memset(&input, 0, sizeof input);
        controls = ControlState{};
        stats = player_stats_record();
        memset(static_cast<void*>(stats), 0, sizeof *stats);
        stats->health = 100;
        camera = static_cast<Camera*>(alloc_level_mem(sizeof(Camera)));
        memset(static_cast<void*>(camera), 0, sizeof(Camera));
        camera->zoom = 2.4f;
        arena = static_cast<Arena*>(alloc_level_mem(sizeof(Arena)));
        use_room(hero_room());
        hero = hero_record();
        reset_hero({50, 150, 0}, 0);
        bind_sample_anims();
        reset_player_anim();
    }
    void TearDown() override {
        set_rle_source(RLE_IN_BUNDLE, nullptr, 0, nullptr);
        for (PlayerAnimList& a : player_anims) a = PlayerAnimList{};
        if (anim_bytes) space_free(anim_bytes);
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        camera = nullptr;
        controls = ControlState{};
        config.Skill = 1;
        set_frame_turns(1);
    }

    void use_room(const Room& r) {
        room = std::make_unique<BuiltRoom>(r);
        memset(static_cast<void*>(arena), 0, sizeof(Arena));
        memcpy(arena->name, "ROOM", 4);
        arena->vertices = room->vertices();
        arena->triangles = room->triangles();
        arena->nodes = room->nodes();
        arena->vertex_count = room->mesh.vertex_count;
        arena->triangle_count = room->triangle_count();
        arena->node_count = room->mesh.node_count;
        Vector lo = room->vertices()[0], hi = lo;
        for (int i = 0; i < room->mesh.vertex_count; i++) {
            const Vector v = room->vertices()[i];
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        arena->box_min = lo;
        arena->box_max = hi;
        init_chunk_list(arena);
    }

    // The record as the level entry leaves it, the hero at a point.
    void reset_hero(Vector at, float heading) {
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        hero->aliens_active = 1;
        hero->gravity_on = 1;
        hero->collision_on = 1;
        hero->refire_counter = 999;
        hero->sprite_offset = -101;
        hero->camera_distance = 8.0f;
        hero->camera_height = 4.5f;
        hero->shake_x = hero->shake_old_x = 20;
        hero->shake_y = hero->shake_old_y = 60;
        hero->position = hero->prev_position = at;
        hero->heading = heading;
        hero->current_arena = arena;
    }

    // The sample data's 29 lists, one after another in the space.
    void bind_sample_anims() {
        std::vector<Bytes> lists;
        uint32_t size = 0;
        for (const char* name : PLAYER_ANIM_NAMES) {
            lists.push_back(sample_hero_list(name));
            size += uint32_t((lists.back().size() + 3) & ~size_t(3));
        }
        anim_bytes = static_cast<uint8_t*>(space_alloc(size));
        uint32_t at = 0;
        for (int i = 0; i < PLAYER_ANIM_COUNT; i++) {
            memcpy(anim_bytes + at, lists[size_t(i)].data(), lists[size_t(i)].size());
            int32_t count;
            memcpy(&count, anim_bytes + at, 4);
            player_anims[i] = PlayerAnimList{anim_bytes + at, count};
            at += uint32_t((lists[size_t(i)].size() + 3) & ~size_t(3));
        }
        set_rle_source(RLE_IN_BUNDLE, anim_bytes, size, "TEST.BNI");
    }

    // One level frame with these controls: the update, then the animation.
    void frame(const ControlState& c = ControlState{}) {
        controls = c;
        hero->prev_position = hero->position;
        update_player();
        animate_hero();
    }
    // Frames until the hero stands on the ground.
    void settle(int frames = 5) {
        for (int i = 0; i < frames; i++) frame();
    }
    // A zeroed alien record in level memory, in no list.
    static Alien* new_alien() {
        Alien* a = static_cast<Alien*>(alloc_level_mem(sizeof(Alien)));
        memset(static_cast<void*>(a), 0, sizeof(Alien));
        return a;
    }
    bool on_ground() const { return hero->ground_flags & GROUND_ON_GROUND; }
};

inline ControlState forward_controls(float step = 0.3f, float limit = 1.5f) {
    ControlState c{};
    c.forward_step = step;
    c.forward_limit = limit;
    return c;
}
