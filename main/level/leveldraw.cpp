// Level drawing and the sniper scope: one level view into the view buffer
// (sky, the two live arenas, the scope with its lens, overlay and
// ammunition icon, the inventory bar, the target bar, the HUD, messages and
// the death skull), and the scope picture's services for the menus.
#include "main/level/leveldraw.h"

#include <cstring>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/messages.h"
#include "main/app/profile.h"
#include "main/app/sound.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/hud.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/level/sniper.h"
#include "main/level/traverse.h"
#include "main/level/weapons.h"
#include "main/render/arena.h"
#include "main/render/maths.h"
#include "main/render/sky.h"
#include "main/render/sortlist.h"
#include "main/render/stereo.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "share/readbin.h"

// Draws one eye's view back to front: background, arenas, scope lens and screen flash inside the
// 3D scene, then the inventory bar, scope overlay, ammunition icon and HUD over it. The icon is a
// small 3D scene of its own, which borrows the shared camera and material table and puts them
// back. Its motion comes from the player's switch_timer and rounds, advanced by step_ammo_icon and
// turned into poses by icon_pose. On frames that are not drawn, draw_this_frame skips much of the
// drawing while timers still advance.
LevelProfile level_profile;

const IconPose ICON_POSES[ICON_POSE_COUNT] = {
    {-225, -242, 65, {-30, 180, 90}, 4},
    {-203, -242, 107, {0, 180, 0}, 9},
    {-176, -242, 145, {0, 180, 0}, 9},
    {-154, -242, 174, {0, 180, 0}, 9},
};

namespace {

const char* const ICON_MODELS[SNIPER_WEAPONS] = {"SW_SHOT", "SW_HOME", "SW_SGREN", "SW_HGREN", "SW_LGREN", "SW_BONES"};
// Enemy-type index of each icon model, looked up once a level (a missing
// model is logged once, not every frame); -2 not looked up yet.
int icon_types[SNIPER_WEAPONS] = {-2, -2, -2, -2, -2, -2};

bool scope_up() {
    const Damp* hero = hero_record();
    return hero->sniper_mode && hero->scope_phase != 0;
}

bool inactive_secondary(const Arena* a) {
    const Damp* hero = hero_record();
    return a == hero->secondary_arena.get() && !hero->secondary_active;
}

void draw_target_bar() {
    const Damp* hero = hero_record();
    if (hero->health_bar_timer <= 0 || !hero->health_bar_alien) return;
    int w = target_bar_width(hero->health_bar_alien->hit_points);
    int frame = target_bar_width(hero->health_bar_alien->max_hit_points);
    fill_rect(3, 0, 4, w, 10);
    draw_rect(4, 0, 4, frame, 10);
}

void draw_death_skull() {
    const Damp* hero = hero_record();
    const LevelImage& skull = level_sprites.skull;
    if (player_stats_record()->health != 0 || hero->damage_flash <= 0 || hero->anim_state != ST_DYING ||
        !skull.pixels)
        return;
    ScaledSprite s{};
    s.x = 300;
    s.y = 180;
    s.x_scale = s.y_scale = flash_level(hero->damage_flash);
    s.width = skull.width;
    s.height = skull.height;
    s.pixels = skull.pixels;
    s.span = span_copy_transparent;
    draw_scaled_sprite(&s);
}

void play_reload_sound() {
    if (LevelSamples[SAMPLE_SNIPRELD]) SOUND_PlayOnce(LevelSamples[SAMPLE_SNIPRELD], 1);
}

int icon_type(int weapon) {
    if (weapon < 0 || weapon >= SNIPER_WEAPONS) return -1;
    // The result is cached even when it is -1, so a lookup made without an EnemyTypeTable also
    // stands until forget_ammo_icons resets the entry. The cached indices are positions in that
    // table and hold only as long as it does.
    if (icon_types[weapon] == -2) icon_types[weapon] = EnemyTypeTable ? find_enemy_type(ICON_MODELS[weapon]) : -1;
    return icon_types[weapon];
}

void set_icon_camera() {
    // This overwrites the shared camera in place, so the caller must keep a copy to restore.
    Camera* c = camera;
    c->zoom = c->projection = 2.4f;
    c->view_width = VIEW_WIDTH;
    c->view_height = VIEW_HEIGHT;
    c->centre_x = 300;
    c->centre_y = 180;
    c->window_left = c->window_top = 0;
    static const Matrix view = {{0.8333f, 0, 0, 0, 0, 0, 1.3889f, 0, 0, -1, 0, 0}};
    c->view_matrix = view;
}

void draw_icon_rounds(EnemyType* type) {
    const PlayerStats* stats = player_stats_record();
    const Matrix view = camera->view_matrix;
    // Rounds sit one pose apart: with switch_timer at 0.5, three rounds use t = 0.5, 1.5 and 2.5.
    // At rest the timer is 0, so round 0 is hidden and rounds 1 and 2 stand exactly on poses 1 and
    // 2.
    for (int k = 0; k < stats->rounds; k++) {
        IconPose p;
        if (!icon_pose(stats->switch_timer + float(k), &p)) continue;
        Matrix object, m;
        make_matrix_zyx(p.angle[0], p.angle[1], p.angle[2], p.scale, p.x, p.y, p.z, &object);
        compose_matrix(&view, &object, &m);
        draw_object_sorted(type->parts, type->part_count, &m, 0);
    }
}

}  // namespace

// ---- pieces with a result of their own ----

int target_bar_width(int32_t value) {
    // The 500-pixel bar stands for 900 hit points, so 450 gives 250. The product is taken in 64
    // bits because a large value times 500 would overflow 32.
    int64_t w = int64_t(value) * 500 / 900;
    return w < 0 ? 0 : w > 500 ? 500 : int(w);
}

bool icon_pose(float t, IconPose* out) {
    // Keeping t above 0 and below 3 keeps both i and i + 1 inside the four poses. The blend treats
    // x, y, z, the three angles and scale as seven floats in a row, so IconPose must keep that
    // order. At t = 0.5, x is -214, z is 86 and scale is 6.5.
    if (t == 0.0f || t >= 3.0f || t < 0.0f) return false;
    int i = int(t);
    float f = t - float(i);
    const float* a = &ICON_POSES[i].x;
    const float* b = &ICON_POSES[i + 1].x;
    float* o = &out->x;
    for (int k = 0; k < 7; k++) o[k] = a[k] + (b[k] - a[k]) * f;
    return true;
}

void step_ammo_icon(float s) {
    PlayerStats* stats = player_stats_record();
    if (stats->weapon != uint8_t(stats->requested_weapon)) {
        // The old weapon's rounds move out as the timer climbs to 3, and only then does the weapon
        // change. At s = 0.05 each call adds 0.4, so a switch from rest completes on the eighth
        // call, at 3.2.
        stats->switch_timer += 8.0f * s;
        if (stats->switch_timer >= 3.0f) {
            stats->rounds = 0;
            stats->weapon = uint8_t(stats->requested_weapon);
        }
    }
    // The frame that completes a switch also runs the reload.
    if (stats->weapon != uint8_t(stats->requested_weapon) || stats->switch_timer <= 0) return;
    stats->switch_timer -= 4.0f * s;
    if (stats->switch_timer < 0) stats->switch_timer = 0;
    if (stats->rounds >= 3) return;
    int w = stats->weapon;
    int32_t ammo = w < SNIPER_WEAPONS ? stats->ammo[w] : 0;
    // Weapon 0 loads without looking at its ammunition. The others stop at what they have: with 2
    // left, rounds goes to 1, then 2, one per call.
    if (w == 0 || stats->rounds < ammo) {
        stats->rounds++;
        play_reload_sound();
    } else if (ammo == 0 && stats->rounds == 0) {
        // An empty weapon falls back to weapon 0. Only the request changes here; the next call
        // sees the mismatch and runs the switch.
        stats->requested_weapon = 0;
        stats->rounds = 1;
        play_reload_sound();
    }
}

void forget_ammo_icons() {
    for (int& t : icon_types) t = -2;
}

// ---- the level view ----

void draw_world(int eye, Arena* first, Arena* second) {
    const Damp* hero = hero_record();
    const bool running = hero->sniper_mode && (hero->scope_phase == 2 || hero->scope_phase == 3);
    // Only the 3D part uses the shifted camera. It is restored before the flat drawing, and the
    // HUD gets its stereo offset from set_eye_shift instead.
    if (eye != 0) {
        save_camera();
        shift_camera_eye(eye);
    }
    uint32_t bg_start = read_cycle_counter();
    if (draw_this_frame) {
        static const ViewOrigin scope_origin{108, 80}, view_origin{0, 0};
        static const ViewSize scope_size{384, 280}, view_size{VIEW_WIDTH, VIEW_HEIGHT};
        if (scope_up())
            draw_background(&scope_origin, &scope_size);
        else
            draw_background(&view_origin, &view_size);
    }
    if (level_profile.bg) *level_profile.bg += read_cycle_counter() - bg_start;
    begin_level_scene();
    draw_arenas(first, second);
    if (running) {
        draw_inset_views(0);
        draw_scope_lens();
    }
    draw_screen_flash();
    end_level_scene();
    if (eye != 0) restore_camera();
    draw_inventory_bar();
    if (running) {
        draw_inset_views(1);
        draw_sniper_overlay();
        draw_ammo_icon();
    }
    if (game_state.stereo_view) set_eye_shift(eye);
    draw_level_hud();
}

void draw_arenas(Arena* first, Arena* second) {
    uint32_t* draw = level_profile.draw;
    uint32_t drawn_before = draw ? *draw : 0;
    uint32_t* kept = profile_current_counter;
    profile_current_counter = draw;
    if (first && !inactive_secondary(first)) draw_arena(first);
    if (second && !inactive_secondary(second)) draw_arena(second);
    profile_current_counter = kept;
    // Clipping time is what remains after drawing time is taken out: 1000 cycles since clip_start
    // with 300 added to the draw counter adds 700.
    if (level_profile.clip)
        *level_profile.clip += read_cycle_counter() - level_profile.clip_start - (draw ? *draw - drawn_before : 0);
}

void draw_scope_marker() {
    const uint32_t* list = level_sprites.cross;
    // The list is a count followed by offsets from its own start. The word at byte 8 is the second
    // offset, hence the need for at least two entries.
    if (list && blob_u32(reinterpret_cast<const uint8_t*>(list)) >= 2) {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(list);
        draw_rle_sprite_at(299, 219, reinterpret_cast<const RleSprite*>(base + blob_u32(base + 8)));
    }
    Damp* hero = hero_record();
    if (hero->refire_counter < 999) hero->refire_counter++;
}

void draw_sniper_overlay() {
    if (!draw_this_frame) return;
    draw_scope_marker();
    if (level_sprites.scope_overlay) unpack_rle_screen(level_sprites.scope_overlay);
}

void draw_ammo_icon() {
    const Damp* hero = hero_record();
    if (!hero->sniper_mode || (hero->scope_phase != 2 && hero->scope_phase != 3)) return;
    // Stepping comes before the draw_this_frame test so that a switch or reload keeps its pace
    // over skipped frames.
    step_ammo_icon(game_timer.seconds);
    if (!draw_this_frame) return;
    int index = icon_type(player_stats_record()->weapon);
    if (index < 0 || !EnemyTypeTable[index].parts) return;
    EnemyType* type = &EnemyTypeTable[index];
    // The early returns are all above this point; from here on the camera, projection and face
    // materials are changed and must be restored together at the end.
    Camera kept = *camera;
    set_projection(0);
    set_icon_camera();
    ref32<Material>* materials = material_state.face_materials;
    material_state.face_materials = type->face_materials.get();
    begin_level_scene();
    draw_icon_rounds(type);
    end_level_scene();
    material_state.face_materials = materials;
    set_projection(1);
    *camera = kept;
}

void draw_level_hud() {
    const Damp* ridden = hero_record();
    if (ridden->held_alien && (ridden->ride_flags >> 16 & 4)) draw_bomb_ride_overlay();
    if (draw_this_frame) {
        draw_target_bar();
        draw_hud();
    }
    // Called on skipped frames too, with the flag telling it whether this frame is drawn.
    update_messages(draw_this_frame);
    draw_death_skull();
}
