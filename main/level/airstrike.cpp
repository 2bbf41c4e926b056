// The air strike's fly-by. The level frame does not run while it plays: the
// sequence pumps messages, polls input, keeps the clock and honours pause,
// Esc and the screenshot key itself.
#include "main/level/airstrike.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/screenshot.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/pause.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/render/sky.h"
#include "main/render/sortlist.h"
#include "main/render/stereo.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

namespace {

// Flies a bomber past in a loop of its own, with the camera riding on the model. The palette is
// faded out, the bomber created at a fixed place, and each unpaused pass turns it, steps its
// animation, aims the camera from its reference points, draws and presents. The global camera is
// copied beforehand and put back afterwards, and projection and sound are switched around the loop
// in the same way. The hero's scope_faded flag ties the fades together, so a screen that is
// already dark is not faded again.
constexpr float STRIKE_ZOOM = 0.35265395f;
constexpr float STRIKE_PROJECTION = 1.2f;
constexpr float BOMBER_START[3] = {5000.0f, 5000.0f, 10000.0f};
constexpr float STRIKE_ANIM_RATE = 30.0f;
constexpr float STRIKE_TURN_RATE = 45.0f;  // degrees a second
// With the air-strike flag set, the player's bomber shows only these parts.
const char* const SHOWN_PARTS[] = {"AWING", "CANOPY", "LEVER", "LEVER01", "LEVER02", "LEVER03", "OBJECT"};

Vector sub(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(Vector a, Vector b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector of zero length comes back unchanged, which avoids dividing by zero.
Vector normalise(Vector v) {
    float l = std::sqrt(dot(v, v));
    if (l <= 0) return v;
    return {v.x / l, v.y / l, v.z / l};
}

// The flag is cleared again in run_strike_pass when the picture fades in, which lets the closing
// fade run.
void fade_out_once(Damp* hero) {
    if (hero->scope_faded) return;
    fade_palette_out(8, game_palette);
    hero->scope_faded = 1;
}

void show_only_listed_parts(Alien* bomber) {
    const EnemyType* type = bomber->type;
    // Starts with every part hidden and clears the bit of each listed one. Without a type or parts
    // the whole model stays hidden.
    uint32_t mask = ~0u;
    const ModelPart* parts = type ? type->parts.get() : nullptr;
    for (int32_t i = 0; parts && i < type->part_count; i++)
        for (const char* name : SHOWN_PARTS)
            if (match_name(parts[i].name, name)) mask &= ~part_bit(i);
    bomber->hidden_parts = mask;
}

// The pause of the main loop on the key states, without its sound handling:
// the sounds stay paused for the whole sequence.
void check_strike_pause() {
    FixedKeyFlags& k = input.fixed;
    if (!game_state.pause_enabled || game_state.menu_screen == MENU_PERFORMANCE) return;
    if (game_state.game_paused) {
        if (k.pause || k.new_p || k.new_esc) {
            game_state.game_paused = 0;
            // run_strike_pass tests new_esc right after this call, so the Esc that ends a pause
            // must be used up here or it would end the film too.
            k.new_esc = 0;
            pause_remove();
        }
    } else if (k.pause || k.new_p) {
        game_state.game_paused = 1;
    }
}

void draw_bomber(Alien* bomber) {
    const ViewSize size{VIEW_WIDTH, VIEW_HEIGHT};
    begin_level_scene();
    draw_background(nullptr, &size);
    transform_alien(bomber);
    const EnemyType* type = bomber->type;
    if (type && type->parts) {
        // The face materials are global to the renderer, so the previous ones are kept and put
        // back after the bomber's own have served.
        ref32<Material>* saved = material_state.face_materials;
        material_state.face_materials = type->face_materials;
        const Matrix view = bomber->view_matrix;
        draw_object_sorted(type->parts, type->part_count, &view, bomber->hidden_parts);
        material_state.face_materials = saved;
    }
    end_level_scene();
}

void aim_strike_camera(Alien* bomber) {
    const EnemyType* type = bomber->type;
    if (!type) return;
    const Matrix world = bomber->world_matrix;
    // Both points are stored in model space and moved to the world by the bomber's matrix. The eye
    // sits at point 1 and looks at point 0.
    Vector p0 = type->ref_points[0], p1 = type->ref_points[1];
    transform_point(&world, &p0, &p0);
    transform_point(&world, &p1, &p1);
    set_air_strike_camera(&p1, &p0);
    const float heading = bomber->heading;
    camera->yaw = heading;
    // The pitch sways by up to 5 degrees as the bomber turns: at a heading of about 51.4 the inner
    // angle is 90 and the pitch is 5 degrees. The field takes the sine of that pitch.
    camera->frame_pitch_sin = sin_deg(5.0f * sin_deg(1.75f * heading));
}

void draw_strike_frame(Alien* bomber) {
    if (!game_state.stereo_view) {
        draw_bomber(bomber);
        return;
    }
    for (int eye : {-1, 1}) {
        // Saved and restored for each eye, so the second shift starts from the middle again and
        // not from the first eye.
        save_camera();
        shift_camera_eye(eye);
        draw_bomber(bomber);
        restore_camera();
    }
}

// One pass of the sequence's own loop; false when it is over.
bool run_strike_pass(Alien* bomber, int* passes) {
    pump_messages();
    poll_input();
    count_pass();
    check_strike_pause();
    // A close or terminate request ends the sequence as Esc does: paused, it
    // would otherwise wait for a key that may never come.
    if (input.fixed.new_esc || game_state.quit_requested) return false;
    // Handled ahead of the pause test, so a screenshot can also be taken while paused.
    if (game_state.game_mode != MODE_FRONT_END && game_state.pause_enabled && game_state.letter_flag_l &&
        input.fixed.new_f)
        save_screenshot();
    // A paused pass returns before the pass count, the heading and the animation, so the film
    // resumes where it stopped.
    if (game_state.game_paused) {
        pause_update();
        return true;
    }
    Damp* hero = hero_record();
    // The first pass is drawn with the palette still dark, so the fade-in on the second reveals a
    // finished picture instead of the cleared screen.
    if (++*passes == 2) {
        fade_palette_in(8, game_palette);
        hero->scope_faded = 0;
    }
    // Scaled by the frame time: a frame of 0.02 seconds turns the bomber by 0.9 degrees.
    bomber->heading += STRIKE_TURN_RATE * game_timer.seconds;
    step_alien_anim(bomber);
    // Stepping the animation can take the bomber out of use, and it must not be drawn after that.
    if (!bomber->in_use) return false;
    aim_strike_camera(bomber);
    draw_strike_frame(bomber);
    present_view();
    sync_frame();
    return true;
}

}  // namespace

void set_air_strike_camera(const Vector* eye, const Vector* target) {
    Camera* c = camera;
    c->zoom = STRIKE_ZOOM;
    c->projection = STRIKE_PROJECTION;
    c->view_width = VIEW_WIDTH, c->view_height = VIEW_HEIGHT;
    c->centre_x = VIEW_WIDTH / 2, c->centre_y = VIEW_HEIGHT / 2;
    const Vector e = *eye;
    const Vector forward = normalise(sub(*target, e));
    // Looking along +y gives across +x and down -z. The line of sight must not be vertical, where
    // this product is zero and leaves no sideways axis.
    const Vector across = normalise(cross(Vector{0, 0, -1}, forward));
    // Needs no normalising, being the product of two unit vectors at right angles.
    const Vector down = cross(forward, across);
    // The scales come to about 5.67 across and 9.45 down; they differ by the factor 600/360.
    const float sx = 1.0f / (0.5f * STRIKE_ZOOM);
    const float sy = 1.0f / (STRIKE_ZOOM * 360.0f / 600.0f * 0.5f);
    set_camera_axes(c, e, across, down, forward, sx, sy);
}

void play_air_strike(int mode) {
    if (!camera) return;  // no view to fly the bomber past
    Damp* hero = hero_record();
    fade_out_once(hero);
    clear_screen();
    SOUND_PauseEffects();
    set_projection(0);
    Camera saved;
    memcpy(&saved, camera, sizeof saved);
    const int type = find_enemy_type(mode == 1 ? "X_STRIKD" : "X_STRIKB");
    Alien* bomber = type > 0 ? create_enemy(hero->current_arena, BOMBER_START[0], BOMBER_START[1], BOMBER_START[2], 1,
                                            type, nullptr, 0)
                             : nullptr;
    // The camera has not been touched yet, so undoing the projection and the sound pause is
    // enough. The palette stays faded out.
    if (!bomber) {
        set_projection(1);
        SOUND_ResumeAll();
        return;
    }
    if (mode == 0 && player_stats_record()->air_strike_called) show_only_listed_parts(bomber);
    start_alien_anim(bomber, mode == 1 ? find_overlay_anim("X_STRIKD") : level_sprites.strike_anim);
    bomber->anim_rate = STRIKE_ANIM_RATE;
    int passes = 0;
    while (bomber->in_use && bomber->anim && bomber->anim_stop != -256)
        if (!run_strike_pass(bomber, &passes)) break;
    // The bomber may already have gone while its animation was stepped, so it is removed only when
    // still in use.
    if (bomber->in_use) remove_alien(bomber);
    memcpy(camera, &saved, sizeof saved);
    set_projection(1);
    // When the film is stopped before its second pass, the flag is still set and this does
    // nothing.
    fade_out_once(hero);
    if (mode == 0) {
        if (scope_picture) present_picture(scope_picture);
        hero->scope_phase = 2;
    }
    SOUND_ResumeAll();
}
