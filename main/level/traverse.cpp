// Level play: entering a level builds it in level memory; leaving releases
// what lies outside level memory and drops the level area. The level frame
// of this form ends the level at once, so the road of a game goes on to the
// stream.
#include "main/level/traverse.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/bundle.h"
#include "main/app/colour.h"
#include "main/app/control.h"
#include "main/app/palette.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/messages.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/newgame.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "main/render/overlay.h"
#include "main/render/sky.h"
#include "main/render/trails.h"
#include "share/loadmats.h"

constexpr int LEVEL_COLOUR_TABLES = 8;

namespace {

void reset_level_state() {
    Damp* hero = hero_record();
    memset(static_cast<void*>(hero), 0, sizeof *hero);
    hero->aliens_active = 1;
    hero->gravity_on = 1;
    hero->collision_on = 1;
    hero->refire_counter = 999;
    hero->sprite_offset = -101;
    hero->camera_distance = 8.0f;
    hero->camera_height = 4.5f;
    hero->shake_x = hero->shake_old_x = 20;
    hero->shake_y = hero->shake_old_y = 60;
    hero->shake = 0;
}

bool is_live(const Arena* a) {
    const Damp* hero = hero_record();
    return a == hero->current_arena || a == hero->secondary_arena;
}

void free_level_sounds() {
    SOUND_StopAll();
    free_sound_list(DAMP_OVERLAY_SOUNDS, hero_record()->overlay_sounds);
    SOUND_FreeAll();
    close_level_archive();
    forget_slot_sound_set();
    forget_level_sound_set();
    menu_load_push_sound();
}

}  // namespace

void remove_all_aliens(int reap) {
    (void)reap;
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* arena = &arena_table[i];
        for (Alien* a = arena->aliens; a;) {
            Alien* next = a->next;
            if (a->in_use) remove_alien(a);
            a = next;
        }
        Chunk* head = arena_chunks(arena);
        while (head->next.get() != head) free_chunk(head->next);
    }
    if (!EnemyTypeTable) return;
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (EnemyTypeTable[i].name[0]) free_enemy_type_data(&EnemyTypeTable[i]);
}

namespace {
ColourTree level_colour_tree;
}

void build_level_colour_ramps() {
    if (!level_colour_tables) return;
    build_colour_tree(&level_colour_tree, &palette_shadow[0][0]);
    for (int i = 0; i < LEVEL_RAMPS; i++)
        make_remap_table(&level_colour_tree, level_ramps[i], level_ramps[i][3], level_colour_tables + 256 * i);
}

void build_scope_tables() {
    if (!level_colour_tables) return;
    static const uint8_t red[3] = {0, 0, 200};  // blue, green, red
    static const int weights[4] = {64, 96, 128, 196};
    build_colour_tree(&level_colour_tree, &palette_shadow[0][0]);
    for (int i = 0; i < 4; i++)
        make_remap_table(&level_colour_tree, red, weights[i], level_colour_tables + 256 * (4 + i));
}

void free_arena_face_materials(Arena* arena) {
    if (!arena->face_materials) return;
    MemFree(arena->face_materials.get(), "traverse", __LINE__);
    arena->face_materials = nullptr;
}

void enter_level(int) {
    game_state.game_mode = MODE_LEVEL;
    clear_messages();
    clear_level_mem();
    zef_srand(GAME_RANDOM_SEED);
    level_colour_tables = static_cast<uint8_t*>(alloc_level_mem(LEVEL_COLOUR_TABLES * 256));
    level_colour_table_count = LEVEL_COLOUR_TABLES;
    init_trails();
    reset_level_state();
    load_level();
    reserve_overlay_area();
    background_mode = 0;
}

void run_level_frame() { game_state.level_finished = 1; }

void leave_level() {
    Damp* hero = hero_record();
    Arena* last[2] = {hero->last_current_arena, hero->last_secondary_arena};
    release_arena(hero->current_arena);
    release_arena(hero->secondary_arena);
    for (Arena* a : last)
        if (!is_live(a)) release_arena(a);
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* a = &arena_table[i];
        if (!(a->flags & ARENA_OVERLAY) && corridor_model_block(a, nullptr)) free_corridor_model(a);
    }
    remove_all_aliens(1);
    free_wreck_clones();
    free_overlay_materials();
    clear_materials();
    close_overlay();
    free_level_sounds();
    for (int32_t i = 0; i < arena_count; i++) free_arena_face_materials(&arena_table[i]);
    forget_bundle();
    exit_chunks();
    clear_level_mem();
    zef_srand(GAME_RANDOM_SEED);
    level_colour_tables = nullptr;
    level_colour_table_count = 0;
    forget_level_data();
    hero->current_arena = hero->secondary_arena = nullptr;
    hero->last_current_arena = hero->last_secondary_arena = nullptr;
}
