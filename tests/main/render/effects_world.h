// A small level world for the effect-object, fan and trail tests: level
// memory, the effect textures of the level material list, arenas with empty
// chunk lists, the hero record, a camera and the frame timer set directly.
#pragma once
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/render/chunks.h"
#include "main/render/fans.h"
#include "main/render/trails.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "share/loadmats.h"
#include "tests/main/app/applog.h"
#include "tests/main/render/effect_textures.h"
#include "tests/support/levelworld.h"
#include "tests/support/record.h"
#include "tools/zefdata/mti.h"


// The list is a ring closed by its head, which is no chunk itself: when head->next is the head
// again the count is 0. init_chunk_list must have run on the arena first, or the walk has no way
// back to the head.
inline int list_length(Arena* a) {
    int n = 0;
    Chunk* head = arena_chunks(a);
    for (Chunk* c = head->next; c != head; c = c->next) n++;
    return n;
}

// Copies the pointers in list order, not the chunks; the copy does not follow later changes to the
// list.
inline std::vector<Chunk*> list_of(Arena* a) {
    std::vector<Chunk*> v;
    Chunk* head = arena_chunks(a);
    for (Chunk* c = head->next; c != head; c = c->next) v.push_back(c);
    return v;
}

inline int free_length() {
    int n = 0;
    for (Chunk* c = free_chunks->next; c != free_chunks; c = c->next) n++;
    return n;
}

// The matrix is three rows of four, so the position is the last element of each row: 3, 7 and 11.
inline Vector chunk_pos(const Chunk* c) { return {c->matrix.m[3], c->matrix.m[7], c->matrix.m[11]}; }

// A derived fixture adds textures by overriding extra_materials. The arenas, the camera and the
// aliens come from level memory, so they are not freed one by one and their pointers are good only
// until that memory is emptied.
struct EffectsWorld : testing::Test {
    AppLogDir logdir{"effects"};
    static constexpr int ARENAS = 3;
    Arena* arenas = nullptr;
    Damp* hero = nullptr;
    Camera* cam = nullptr;

    void SetUp() override {
        start_level_world();
        game_state.render_switch_a = 0;
        clear_draw_record();
        // The virtual call reaches a derived fixture's override, since googletest runs SetUp after
        // the constructors have finished.
        load_effect_materials(extra_materials());
        init_vertex_pool();
        reset_vertex_pool();
        init_trails();
        init_fans();
        init_chunks();
        arenas = static_cast<Arena*>(alloc_level_mem(ARENAS * sizeof(Arena)));
        memset(static_cast<void*>(arenas), 0, ARENAS * sizeof(Arena));
        for (int i = 0; i < ARENAS; i++) {
            // Has to follow the memset, which would wipe the links of a list set up before it.
            init_chunk_list(&arenas[i]);
            arenas[i].name[0] = char('A' + i);
        }
        hero = hero_record();
        // The record is not allocated here and outlasts the test, so it is zeroed both before use
        // and in TearDown.
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        hero->current_arena = &arenas[0];
        cam = static_cast<Camera*>(alloc_level_mem(sizeof(Camera)));
        memset(static_cast<void*>(cam), 0, sizeof(Camera));
        // Looking along +y from the origin: camera x = world x, camera y =
        // -world z (down the screen), depth = world y.
        cam->view_matrix = Matrix{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}};
        cam->view_width = 600;
        cam->view_height = 360;
        cam->zoom = 2.4f;
        camera = cam;
        set_projection(0);
    }
    void TearDown() override {
        memset(static_cast<void*>(hero), 0, sizeof(Damp));
        // cam lies in level memory, so the global must not go on pointing at it after the test.
        camera = nullptr;
        set_frame_turns(1);
    }
    virtual std::vector<MtiMaterial> extra_materials() { return {}; }

    Arena* A() { return &arenas[0]; }
    Arena* B() { return &arenas[1]; }
    Arena* C() { return &arenas[2]; }

    Alien* new_alien(Arena* arena, Vector at) {
        Alien* a = static_cast<Alien*>(alloc_level_mem(sizeof(Alien)));
        memset(static_cast<void*>(a), 0, sizeof(Alien));
        a->in_use = 1;
        a->hit_points = 10;
        a->position = at;
        a->arena = arena;
        a->world_matrix = Matrix{{1, 0, 0, at.x, 0, 1, 0, at.y, 0, 0, 1, at.z}};
        const float box[6] = {at.x - 1, at.y - 1, at.z - 1, at.x + 1, at.y + 1, at.z + 1};
        memcpy(a->world_box, box, sizeof box);
        // A new alien goes in at the head, so the latest made comes first. With a null arena it is
        // in no list.
        if (arena) {
            a->next = arena->aliens;
            arena->aliens = a;
        }
        return a;
    }

    // Runs the lists of the live arenas for n frames, as the level step does.
    void run_frames(int n) {
        for (int i = 0; i < n; i++) {
            // The secondary arena is optional and runs first; the current arena must be set.
            if (hero->secondary_arena) update_chunks(hero->secondary_arena);
            update_chunks(hero->current_arena);
        }
    }
};
