// Level play: entering a level builds it in level memory, the level frame
// runs one frame of play in a fixed order, and leaving releases what lies
// outside level memory and drops the level area.
#include "main/app/forcefb.h"
#include "main/level/traverse.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/colour.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/messages.h"
#include "main/app/palette.h"
#include "main/app/profile.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/hidden.h"
#include "main/frontend/menu.h"
#include "main/frontend/savegame.h"
#include "main/level/arena.h"
#include "main/level/arenastream.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/hud.h"
#include "main/level/leveldraw.h"
#include "main/level/levelhelp.h"
#include "main/level/loadlevel.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/level/tornado.h"
#include "main/render/bsp.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "main/render/fans.h"
#include "main/render/maths.h"
#include "main/render/mesh.h"
#include "main/render/overlay.h"
#include "main/render/cammode.h"
#include "main/render/parts.h"
#include "main/render/sky.h"
#include "main/render/stereo.h"
#include "main/render/trails.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

// Runs a level from entry to exit around one shared hero record, whose current and secondary
// arenas decide what is updated, drawn and kept loaded. A frame comes in two halves:
// run_level_step advances streaming, hero, aliens and camera and draws, and finish_level_frame,
// skipped when the step returns false, handles sound, presenting and waiting. Teleports and the
// level's end are requested through one hero field and taken up at set points of the frame, so the
// order of the calls matters. On leaving, level memory is cleared after the steps that still walk
// the arena table.
constexpr int LEVEL_COLOUR_TABLES = 8;

namespace {

// Zeroes the whole camera and hero records, then sets the fields that must not start at zero. It
// has to run before load_level, because anything the load puts into the hero record would be wiped
// here. The player stats are not zeroed: the four fields below are reset and the rest carry over
// from before.
void reset_level_state() {
    draw_this_frame = 1;
    camera_level = 1;
    scope_overlay = 0;
    memset(static_cast<void*>(camera), 0, sizeof *camera);
    camera->pitch = 4.0f;
    camera->zoom = 2.4f;
    camera->eye_drop = 0;
    Damp* hero = hero_record();
    memset(static_cast<void*>(hero), 0, sizeof *hero);
    hero->aliens_active = 1;
    hero->gravity_on = 1;
    hero->collision_on = 1;
    hero->refire_counter = 999;
    hero->sprite_offset = -101;
    hero->camera_distance = 8.0f;
    hero->camera_height = 4.5f;
    // Old and current shake positions start equal, so the first frame sees no shake movement.
    hero->shake_x = hero->shake_old_x = SHAKE_CENTRE_X;
    hero->shake_y = hero->shake_old_y = SHAKE_CENTRE_Y;
    hero->shake = 0;
    PlayerStats* stats = player_stats_record();
    stats->weapon = 0;
    stats->requested_weapon = 0;
    stats->rounds = 3;
    stats->switch_timer = 0;
}

// Compares pointers with the hero's pair and ignores secondary_active, so an inactive secondary
// still counts as live and stays loaded.
bool is_live(const Arena* a) {
    const Damp* hero = hero_record();
    return a == hero->current_arena || a == hero->secondary_arena;
}

// The secondary arena when it is set and active.
Arena* active_secondary() {
    const Damp* hero = hero_record();
    return hero->secondary_active ? hero->secondary_arena.get() : nullptr;
}

void register_profile_slots() {
    LevelProfile& p = level_profile;
    p.bg = add_profile_timer("BG");
    p.clip = add_profile_timer("CLIP");
    p.draw = add_profile_timer("DRAW");
    p.copy = add_profile_timer("COPY");
    p.sync = add_profile_timer("SYNC");
    p.alien = add_profile_timer("ALIEN");
}

void enter_palette() {
    // Replaces entries 64 to 255, at three bytes each: 576 bytes from offset 192. The first 64
    // entries of game_palette keep what they held. The ramps come last because they are built over
    // the palette now shown.
    memcpy(game_palette + 3 * 64, level_palette + 3 * 64, 3 * 192);
    restore_game_palette();
    build_level_colour_ramps();
}

// ---- the level frame's steps ----

void enter_scope() {
    // Scope entry spans two calls. Phase 1 fades out, shows the scope picture and moves to phase
    // 2; the next call fades the palette in and moves to phase 3. Testing phase 2 first keeps one
    // call from doing both, so a frame can be drawn in between.
    Damp* hero = hero_record();
    if (hero->scope_phase == 2) {
        fade_palette_in(8, game_palette);
        hero->scope_faded = 0;
        hero->scope_phase = 3;
    }
    if (hero->scope_phase != 1) return;
    scope_fade_out();
    if (scope_picture) present_picture(scope_picture);
    scope_overlay = 1;
    camera->pitch = 0;
    hero->look_offset = 0;
    memset(hero->scope_words, 0, sizeof hero->scope_words);
    if (LevelSamples[SAMPLE_BREATH]) SOUND_PlayOnce(LevelSamples[SAMPLE_BREATH], 0);
    hero->scope_phase = 2;
    scope_colours();
    hero->scope_scale[0] = 1.0f;
    hero->scope_scale[1] = 1.0f;
}

void step_streaming() {
    // One kind of streaming advances per frame: the overlay goes first, then a pending corridor,
    // and music gets its turn when neither is waiting.
    const Damp* hero = hero_record();
    if (hero->overlay_streaming)
        step_overlay_stream();
    else if (hero->corridor_pending)
        step_corridor_loading();
    else if (hero->music_streaming)
        step_music_stream();
}

void set_hero_box() {
    // The hero's position is at the bottom centre of the box, which is 2.5 wide and 4.25 high.
    // Position (10, 20, 0) gives (8.75, 18.75, 0) to (11.25, 21.25, 4.25).
    Damp* hero = hero_record();
    const Vector p = hero->position;
    const float box[6] = {p.x - 1.25f, p.y - 1.25f, p.z, p.x + 1.25f, p.y + 1.25f, p.z + 4.25f};
    memcpy(hero->box, box, sizeof box);
}

void run_arena_script(Arena* arena) {
    if (arena && arena->script_alien.script_pos) run_alien_script(&arena->script_alien);
}

// Updates and reaps the current arena's aliens, then those of the active secondary. The arena
// scripts stand outside the aliens_active test, so they go on running after check_level_end has
// stopped the aliens.
void update_aliens() {
    Damp* hero = hero_record();
    uint32_t start = read_cycle_counter();
    if (hero->aliens_active) {
        // Cleared before the aliens run, so a restriction lasts beyond this frame only if it is
        // set again. While aliens are inactive the old value stays, and trace_aim_point still
        // obeys it.
        hero->item_use_restricted = 0;
        hero->bombs_updated = 0;
        update_arena_aliens(hero->current_arena);
        reap_dead_aliens(hero->current_arena);
        if (Arena* s = active_secondary()) {
            update_arena_aliens(s);
            reap_dead_aliens(s);
        }
    }
    run_arena_script(hero->current_arena);
    run_arena_script(active_secondary());
    // The unsigned subtraction gives the right time even if the cycle counter wraps between the
    // two reads.
    if (level_profile.alien) *level_profile.alien += read_cycle_counter() - start;
}

// A script's request names an arena pointer; only one of the level's table
// is followed.
void take_teleport_request() {
    Damp* hero = hero_record();
    ref32<Arena> request = hero->teleport_request;
    uint32_t raw = request.raw();
    // The end-level value is left in place here; check_level_end takes it at the end of the frame.
    if (raw == TELEPORT_NONE || raw == TELEPORT_END_LEVEL) return;
    // Cleared before the pointer is checked, so a bad request is logged once and not again on
    // every frame.
    hero->teleport_request = ref32<Arena>::raw(TELEPORT_NONE);
    // The index is turned back into a table address and compared with the request, so a pointer
    // that is not exactly the start of a table record is refused.
    int32_t index = arena_index(request.get());
    Arena* arena = index >= 0 ? &arena_table[index] : nullptr;
    if (arena != request.get()) {
        log_debug_errorf("Teleport request to no arena of the level (%08x)", raw);
        return;
    }
    Vector p = hero->teleport_point;
    teleport_player(arena, p.x, p.y, p.z, hero->teleport_heading);
}

void cross_connection() {
    // Tests the hero's path since the previous position against the connections of the current
    // arena. On a crossing the arena just left becomes the active secondary, so both sides of the
    // connection stay live.
    Damp* hero = hero_record();
    Vector from = hero->prev_position, to = hero->position;
    Arena* entered = find_crossed_connection(hero->current_arena, &from, &to);
    if (!entered) return;
    if (hero->sliding > 0) hero->sliding = SLIDE_ENDING;
    hero->secondary_arena = hero->current_arena;
    hero->secondary_active = 1;
    hero->current_arena = entered;
    show_arena(entered);
}

void update_effects(Arena* a, Arena* b) {
    Damp* hero = hero_record();
    if (hero->level_ending) update_end_level();
    // The same order as drawing, b before a. b is null while an overlay streams, hence the test.
    for (Arena* arena : {b, a}) {
        if (!arena) continue;
        update_chunks(arena);
        update_fans(arena);
    }
}

void update_target_bar() {
    Damp* hero = hero_record();
    if (hero->health_bar_timer > 0) hero->health_bar_timer -= game_timer.seconds;
    const Alien* t = hero->health_bar_alien;
    // Ends the bar at once in sniper mode, or when the alien is missing, freed, dead or has a
    // maximum outside 1 to 900 hit points.
    if (hero->sniper_mode || !t || !t->in_use || t->max_hit_points < 1 || t->max_hit_points > 900 ||
        t->hit_points <= 0)
        hero->health_bar_timer = 0;
}

void draw_frame(Arena* a, Arena* b) {
    Damp* hero = hero_record();
    // Cleared ahead of drawing; while it stays 0, fire_bullet refuses an air strike.
    hero->aim_valid = 0;
    if (!game_state.stereo_view) {
        draw_world(0, b, a);
        return;
    }
    set_eye_separation(hero->sniper_mode && (hero->scope_phase == 2 || hero->scope_phase == 3));
    // Stereo draws the world twice, eye -1 first and eye 1 second. draw_inset_view relies on that
    // order to advance its animation once per frame.
    draw_world(-1, b, a);
    draw_world(1, b, a);
}

void apply_masks() {
    apply_part_masks(hero_record()->current_arena, 0);
    if (Arena* s = active_secondary()) apply_part_masks(s, 0);
}

void draw_streaming_bar() {
    uint32_t total = overlay_stream_total + music_stream_total;
    // The remaining bytes are clamped to the total below, so the bar cannot start left of x 200.
    // With half left the fill ends at 580 - 190 = 390. The product is taken in 64 bits because
    // bytes times 380 overflows 32 bits beyond about 11 million.
    uint32_t remaining = overlay_bytes_left() + get_stream_remaining();
    if (total < 1) return;
    if (remaining > total) remaining = total;
    fill_rect(1, 200, 28, 580 - int(uint64_t(remaining) * 380 / total), 40);
    draw_rect(2, 200, 28, 580, 40);
}

void draw_development_texts() {
    const Damp* hero = hero_record();
    const int32_t bits = game_state.debug_overlay_bits;
    // A timer factor of 1 shows as 30 frames a second and a factor of 2 as 15. A zero factor shows
    // 0 instead of dividing by it.
    const float rate = game_timer.factor > 0 ? 30.0f / game_timer.factor : 0.0f;
    char text[160];
    if (game_state.profile_display && (bits & 2)) {
        const Arena* arena = hero->current_arena;
        snprintf(text, sizeof text, "Damp: %.8s: %4.2f %4.2f %4.2f VPN: %4.2f VPNZ: %4.2f", arena ? arena->name : "",
                 double(hero->position.x), double(hero->position.y), double(hero->position.z),
                 double(hero->heading), double(camera->pitch));
        draw_f8_text(10, 4, 16, text);
        const Triangle* floor = hero->player_floor;
        if (floor && (floor->flags & 4)) draw_f8_text(1, 0, 200, "SLIPPY");
        if (hero->overlay_streaming || hero->corridor_pending || hero->music_streaming) draw_streaming_bar();
    }
    if (game_state.profile_display && debug_message[0]) draw_f8_text(10, 4, 320, debug_message);
    if (game_state.profile_display && (bits & 4)) {
        // Static, so the last floor part's number stays on screen while the hero has no floor
        // under him.
        static char bsp_text[40];
        snprintf(text, sizeof text, "Rate: %2.2f     turn %d", double(rate), hero->frame_counter);
        draw_f8_text(10, 4, 4, text);
        if (const Triangle* floor = hero->player_floor) snprintf(bsp_text, sizeof bsp_text, "last BSP ID = %d", floor->part_id);
        draw_f8_text(1, 300, 4, bsp_text);
    } else if (!game_state.debug_mode && (bits & 4)) {
        snprintf(text, sizeof text, "%2d", int(rate + 0.5f));
        draw_f8_text(10, 570, 4, text);
    }
}

void release_dropped_arenas() {
    // Compares the pair remembered from the previous frame with the present one and releases what
    // fell out. Crossing from A into B with C as the secondary turns (A, C) into (B, A), so C is
    // released and A kept.
    Damp* hero = hero_record();
    if (!is_live(hero->last_current_arena)) release_arena(hero->last_current_arena);
    if (!is_live(hero->last_secondary_arena)) release_arena(hero->last_secondary_arena);
    hero->last_current_arena = hero->current_arena;
    hero->last_secondary_arena = hero->secondary_arena;
}

void check_level_end() {
    // Takes the end-level request once, stops the aliens and the firing sound, and starts the
    // ending at the hero's position.
    Damp* hero = hero_record();
    if (hero->teleport_request.raw() != TELEPORT_END_LEVEL) return;
    hero->teleport_request = ref32<Arena>::raw(TELEPORT_NONE);
    hero->aliens_active = 0;
    hero->player_firing = 0;
    set_fire_sound(0);
    const Vector centre = hero->position;
    start_end_level(&centre);
}

void free_level_sounds() {
    // Everything is stopped before its samples are freed. The menu's push sound is loaded last,
    // because SOUND_FreeAll would free it too.
    SOUND_StopAll();
    free_sound_list(DAMP_OVERLAY_SOUNDS, hero_record()->overlay_sounds);
    SOUND_FreeAll();
    close_level_archive();
    forget_slot_sound_set();
    forget_level_sound_set();
    menu_load_push_sound();
}

void release_level_arenas() {
    Damp* hero = hero_record();
    // The remembered pair is read before any release, and the is_live test below keeps an arena
    // that is also in the present pair from being released twice.
    Arena* last[2] = {hero->last_current_arena, hero->last_secondary_arena};
    release_arena(hero->current_arena);
    release_arena(hero->secondary_arena);
    for (Arena* a : last)
        if (!is_live(a)) release_arena(a);
    // Corridors may still hold a model block although they are in neither pair, so the whole table
    // is searched for them.
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* a = &arena_table[i];
        if (!(a->flags & ARENA_OVERLAY) && corridor_model_block(a, nullptr)) free_corridor_model(a);
    }
}

}  // namespace

void choose_frame_arenas(Arena** a, Arena** b) {
    const Damp* hero = hero_record();
    *a = hero->current_arena;
    *b = hero->secondary_arena;
    // Tested first, so streaming wins even when the camera is in the secondary arena.
    if (hero->overlay_streaming) {
        *b = nullptr;
    } else if (camera_in_secondary) {
        *a = hero->secondary_arena;
        *b = hero->current_arena;
    }
}

// ---- teardown pieces ----

void remove_all_aliens(int reap) {
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* arena = &arena_table[i];
        for (Alien* a = arena->aliens; a;) {
            // The next pointer is read before the removal, which may unlink the record.
            Alien* next = a->next;
            if (a->in_use) remove_alien(a);
            a = next;
        }
        if (reap) reap_dead_aliens(arena);
        // The chunk list is a ring closed by its head, so it is empty when the head points to
        // itself. The loop ends because freeing a chunk takes it off the ring.
        Chunk* head = arena_chunks(arena);
        while (head->next.get() != head) free_chunk(head->next);
    }
    free_wreck_clones();
    if (!EnemyTypeTable) return;
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (EnemyTypeTable[i].name[0]) free_enemy_type_data(&EnemyTypeTable[i]);
}

void free_arena_face_materials(Arena* arena) {
    if (!arena->face_materials) return;
    MemFree(arena->face_materials.get(), "traverse", __LINE__);
    // With the pointer cleared, a second call for the same arena does nothing.
    arena->face_materials = nullptr;
}

// ---- enter, frame, leave ----

void enter_level(int flags) {
    camera_hold = 0;
    game_state.game_mode = MODE_LEVEL;
    clear_messages();
    // Must come before the first alloc_level_mem, since it drops whatever level memory held.
    clear_level_mem();
    // A fixed seed, so the random sequence starts the same on each entry.
    zef_srand(GAME_RANDOM_SEED);
    lure_alien = nullptr;
    forget_ammo_icons();
    camera_lag = 0;
    camera_lift = 0;
    level_colour_tables = static_cast<uint8_t*>(alloc_level_mem(LEVEL_COLOUR_TABLES * 256));
    level_colour_table_count = LEVEL_COLOUR_TABLES;
    init_trails();
    reset_level_state();
    load_level();
    // The display's level textures take level memory below the overlay area.
    enter_level_display();
    reserve_overlay_area();
    background_mode = 0;
    draw_this_frame = 1;
    reset_frame_timer(&game_timer);
    if (flags & ENTER_FADE) fade_to_black(32);
    clear_screen();
    enter_palette();
    Damp* hero = hero_record();
    // With ENTER_FROM_SAVE this setup is left out, since the restored save supplies it.
    if (!(flags & ENTER_FROM_SAVE)) {
        // A corridor's model comes only with an overlay owner that joins it,
        // and there is none yet.
        Arena* start = hero->current_arena;
        if (!(start->flags & ARENA_OVERLAY) && !start->vertices) {
            load_lone_corridor(start);
            finish_arena_streaming();
        }
        show_arena(start);
        if (hero->secondary_arena) load_arena(hero->secondary_arena);
        // Without this the first cross_connection would test a line from the zeroed previous
        // position to the start point and could report a crossing.
        hero->prev_position = hero->position;
        find_floor_object();
    }
    register_profile_slots();
    wait_keys_released();
    clear_input();
    // Reset again because the fade, the arena load and the wait for keys would otherwise count as
    // the first frame's time.
    reset_frame_timer(&game_timer);
}

bool run_level_step() {
    Damp* hero = hero_record();
    if (hero->camera_character) {
        camera_mode_frame();
        return false;
    }
    update_level_countdown();
    update_music_fades();
    enter_scope();
    step_streaming();
    update_player();
    // update_player can take the hero out of level mode; the rest of the frame must then not touch
    // the level.
    if (game_state.game_mode != MODE_LEVEL) return false;
    // Set after the hero has moved and before the aliens update, so they meet this frame's box.
    set_hero_box();
    check_aimed_shot();
    update_aliens();
    take_teleport_request();
    cross_connection();
    check_trigger_boxes();
    update_camera();
    camera_level = camera->roll + camera->extra_roll == 0.0f;
    set_projection(scope_overlay ? 1 : 0);

    Arena *a, *b;
    choose_frame_arenas(&a, &b);
    // Cleared before drawing; fire_bullet takes the crosshair alien as its target while this is
    // set.
    hero->crosshair_hit = 0;

    level_profile.clip_start = read_cycle_counter();
    update_effects(a, b);
    update_target_bar();
    if (renderer_ready) draw_frame(a, b);
    apply_masks();
    find_floor_object();
    draw_profile_bars(game_state.profile_display, 4, 44);
    register_profile_slots();
    draw_development_texts();
    return true;
}

void finish_level_frame() {
    Damp* hero = hero_record();
    SOUND_Update(reinterpret_cast<const SoundListener*>(&camera->axes));
    if (program_kind == PROGRAM_D3D) ff_update();
    uint32_t copy_start = read_cycle_counter();
    present_level_view();
    if (level_profile.copy) *level_profile.copy += read_cycle_counter() - copy_start;
    count_hero_frame(hero);
    uint32_t sync_start = read_cycle_counter();
    sync_frame();
    check_hidden_words();
    if (level_profile.sync) *level_profile.sync += read_cycle_counter() - sync_start;
    // Done after presenting, so an arena dropped during this frame stays loaded until its last
    // picture is out.
    release_dropped_arenas();
    check_level_end();
}

void run_level_frame() {
    if (run_level_step()) finish_level_frame();
}

void leave_level() {
    set_projection(0);
    camera_hold = 0;
    release_level_arenas();
    remove_all_aliens(1);
    exit_pickups();
    exit_player();
    free_overlay_materials();
    clear_materials();
    close_overlay();
    free_level_sounds();
    exit_hud();
    // Needs the arena table, so it has to come before clear_level_mem.
    for (int32_t i = 0; i < arena_count; i++) free_arena_face_materials(&arena_table[i]);
    forget_bundle();
    free_end_level();
    exit_chunks();
    leave_level_display();
    clear_level_mem();
    // These pointers led into level memory, which is now cleared, so they are dropped along with
    // the hero's arena pointers below.
    level_colour_tables = nullptr;
    level_colour_table_count = 0;
    forget_level_data();
    scope_overlay = 0;
    Damp* hero = hero_record();
    hero->current_arena = hero->secondary_arena = nullptr;
    hero->last_current_arena = hero->last_secondary_arena = nullptr;
}
