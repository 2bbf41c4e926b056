// The scripted camera of level scenes, and the shake, flash and present
// that end every level frame.
#include "main/render/cammode.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/frontend/savegame.h"
#include "main/level/airstrike.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/finish.h"
#include "main/level/hud.h"
#include "main/level/levelhelp.h"
#include "main/level/loadlevel.h"
#include "main/level/newgame.h"
#include "main/render/arena.h"
#include "main/render/bsp.h"
#include "main/render/chunks.h"
#include "main/render/fans.h"
#include "main/render/sky.h"
#include "main/render/stereo.h"
#include "share/allocenm.h"

// Runs level frames while a scripted scene holds the camera, and ends frames with the shake, the
// palette flash and the present. camera_command stores a scene character in the hero record, and
// for most scenes the followed object and a sub mode in scripted_camera. On each frame
// camera_mode_frame updates the aliens the character admits, moves the eye and angles by the sub
// mode, writes them into the camera record and draws the arena through a filter. The present step
// works from the hero record alone, where shake and flash fade a little with each call.
ScriptedCamera scripted_camera;

namespace {

constexpr int DYING = 1002;
constexpr int SCENE_START_STATE = 100;     // the hero's animation state on the air strike ride
// Either bit keeps an alien out of the scenes that go by flags instead of names.
constexpr uint32_t NOT_IN_SCENES = 0x1000 | 0x200000;
constexpr float LOWEST_APPROACH = -2260.0f;
constexpr float ORBIT_NEAR_Z = -2258.0f;
// The rising orbit may climb 12 units above the near orbit's height, from -2258 to -2246.
constexpr float ORBIT_RISE_LIMIT = -2246.0f;

// BOLT and BIGBOLT are named only in this list, so it can keep an alien moving that the draw list
// does not name.
const char* const SCENE_UPDATE_NAMES[] = {"XM5_FLAP", "XBN", "BOLT", "BIGBOLT", "SW_SBONE", "SW_SEAL"};
const char* const SCENE_DRAW_NAMES[] = {"XM5_FLAP", "XBN", "SW_SBONE", "SW_SEAL"};

// An alien without a type pointer is looked up in the type table by its index; with neither, the
// name is empty.
const char* type_name(const Alien* a) {
    const EnemyType* t = a->type;
    if (t) return t->name;
    if (EnemyTypeTable && a->type_index < MAX_ENEMY_TYPES) return EnemyTypeTable[a->type_index].name;
    return "";
}

template <size_t N>
bool named_one_of(const Alien* a, const char* const (&names)[N]) {
    const char* name = type_name(a);
    for (const char* n : names)
        if (match_name(name, n)) return true;
    return false;
}

// The aliens a scene updates (names) and draws (the shorter list in mode '4').
template <size_t N>
bool in_scene(const Alien* a, const char* const (&names)[N]) {
    int character = hero_record()->camera_character;
    // The characters compare by their ASCII order: '4' and '7' lie below '=' and use the name
    // lists, while 'G', 'Q' and ']' lie above it and use the flags. '[' admits every alien.
    if (character < '=') return named_one_of(a, names);
    if (character == '[') return true;
    return !(a->flag_word & NOT_IN_SCENES);
}

bool drawn_in_scene(const Alien* a) { return in_scene(a, SCENE_DRAW_NAMES); }

// Searches only the hero's current arena and returns the first match. Null makes the command that
// asked do nothing.
Alien* live_alien_named(const char* name) {
    Arena* arena = hero_record()->current_arena;
    if (!arena) return nullptr;
    for (Alien* a = arena->aliens; a; a = a->next)
        if (a->in_use && match_name(type_name(a), name)) return a;
    return nullptr;
}

void end_sniper_mode() {
    leave_sniper_mode();
    Damp* hero = hero_record();
    if (hero->player_firing) {
        hero->player_firing = 0;
        set_fire_sound(0);
    }
}

void start_air_strike_ride(Alien* caller) {
    Damp* hero = hero_record();
    ScriptedCamera& s = scripted_camera;
    play_air_strike(1);
    if (hero->scope_faded) {
        fade_palette_in(8, game_palette);
        hero->scope_faded = 0;
    }
    // The hero takes the caller's place before the caller is moved 4 along y; the other order
    // would put both on the same spot.
    hero->position = caller->position;
    hero->heading = caller->heading;
    Vector p = caller->position;
    caller->position = Vector{p.x, p.y + 4.0f, p.z};
    s.followed = caller;
    hero->anim_state = hero->drawn_state = SCENE_START_STATE;
    hero->anim_frame = 0;
    s.distance = 10.0f;
    Vector h = hero->position;
    s.eye[0] = h.x - 10.0f, s.eye[1] = h.y, s.eye[2] = h.z + 8.0f;
    s.pitch = 0;
    // Object headings turn from +x toward +y, camera headings from +y toward +x, hence 90 minus
    // the heading: an object heading of 0 becomes 90, and both face +x.
    s.heading = 90.0f - hero->heading;
    hero->camera_character = 'G';
}

// Leaves the stored eye, angles and distance alone, so the caller or the sub mode's update has to
// supply them.
void follow(Alien* a, int character, int sub_mode) {
    end_sniper_mode();
    scripted_camera.followed = a;
    hero_record()->camera_character = character;
    scripted_camera.sub_mode = sub_mode;
}

// Puts the eye 45 units in front of the gun and turns it round to look back. A gun at the origin
// with heading 0 gives the eye (45, 0, 3) and camera heading 270, facing -x. The view then stays
// put, as SCENE_FIXED has no step in update_scripted_camera.
void watch_gun(Alien* gun) {
    follow(gun, '=', SCENE_FIXED);
    ScriptedCamera& s = scripted_camera;
    float sh, ch;
    sin_cos_deg(gun->heading, &sh, &ch);
    Vector p = gun->position;
    s.distance = 45.0f;
    s.eye[0] = p.x + 45.0f * ch, s.eye[1] = p.y + 45.0f * sh, s.eye[2] = p.z + 3.0f;
    s.pitch = -20.0f;
    s.heading = 90.0f - gun->heading + 180.0f;
}

// Only the eye is given here; the angles are worked out at every update, so the view turns after
// the caller.
void watch_from(Alien* caller, int character, float x, float y, float z) {
    follow(caller, character, SCENE_WATCHING);
    scripted_camera.eye[0] = x, scripted_camera.eye[1] = y, scripted_camera.eye[2] = z;
}

// Heading, distance and pitch from the eye toward the object's point 3 above it.
void aim_at(const Vector& o, const float* eye, float* heading, float* distance, float* pitch) {
    *heading = 90.0f - atan2_deg(o.y - eye[1], o.x - eye[0]);
    const float op[3] = {o.x, o.y, o.z};
    *distance = get_flat_distance(op, eye);
    *pitch = -atan2_deg(o.z + 3.0f - eye[2], *distance);
    // Brings -350 back to 10, so that the blending in orbit does not swing the long way round. A
    // negative pitch looks up.
    if (*pitch < -180.0f) *pitch += 360.0f;
}

// The followed object's rise since the last update (0 for a new object).
float object_rise(ScriptedCamera& s, const Alien* o) {
    // Compared before the record is overwritten. A new object has no earlier height to subtract,
    // so it starts with no jump.
    float rise = o == s.risen ? o->position.z - s.risen_z : 0.0f;
    s.risen = o;
    s.risen_z = o->position.z;
    return rise;
}

// The eye stands at a fixed x and y, 25 below the object but not under the floor value: an object
// at z = -2240 would give -2265, which is raised to -2260.
void approach(ScriptedCamera& s, const Alien* o, float* eye) {
    Vector p = o->position;
    eye[0] = 423.0f, eye[1] = 85.0f, eye[2] = p.z - 25.0f;
    if (eye[2] < LOWEST_APPROACH) eye[2] = LOWEST_APPROACH;
    aim_at(p, eye, &s.heading, &s.distance, &s.pitch);
    // From the next update on the orbit takes over. The countdown is refilled on every approach,
    // so the orbit starts with its full blending time.
    if (s.distance >= 12.0f) s.sub_mode = SCENE_ORBIT_NEAR;
    s.blend_countdown = SCENE_BLEND_TURNS;
}

void orbit(ScriptedCamera& s, const Alien* o, float rise, float* eye) {
    Vector p = o->position;
    float wanted = s.sub_mode == SCENE_ORBIT_NEAR ? 12.0f : 25.0f;
    // Closes a tenth of the gap at each update: from 20 toward 12 the next distance is 19.2.
    s.distance = s.distance * 0.9f + wanted * 0.1f;
    float sa, ca;
    sin_cos_deg(o->heading + 150.0f, &sa, &ca);
    float z = ORBIT_NEAR_Z;
    if (s.sub_mode == SCENE_ORBIT_RISING) {
        // Climbs by as much as the object rose since the last update, starting from the eye's
        // present height.
        z = eye[2] + rise;
        if (z > ORBIT_RISE_LIMIT) z = ORBIT_RISE_LIMIT;
    }
    const float target[3] = {p.x + s.distance * ca, p.y + s.distance * sa, z};
    bool blending = s.blend_countdown > 0;
    // While blending, the eye covers a fifth of the way at each update; afterwards it sits exactly
    // on the target.
    for (int k = 0; k < 3; k++) eye[k] = blending ? 0.8f * eye[k] + 0.2f * target[k] : target[k];
    float heading, distance, pitch;
    // The distance goes into a local, so that the eased s.distance is not overwritten by the
    // measured one.
    aim_at(p, eye, &heading, &distance, &pitch);
    // The eye's place is at the object's heading h + 150, so it looks back along h + 330, the same
    // as h - 30; as a camera heading that is 90 - (h - 30).
    float heading_target = 90.0f - o->heading + 30.0f;
    if (blending) {
        s.pitch = 0.8f * s.pitch + 0.2f * pitch;
        s.heading = 0.8f * s.heading + 0.2f * heading_target;
        // Counts game turns rather than frames, so the blend does not last longer at a low frame
        // rate. It may pass below 0, which also ends it.
        s.blend_countdown -= game_timer.turns;
    } else {
        s.pitch = 0.3f * s.pitch + 0.7f * pitch;
        s.heading = 0.7f * s.heading + 0.3f * heading_target;
    }
}

// The scene's eye and angles into the camera record, as the level camera
// builds it, in the normal view's window.
void build_scene_camera(const ScriptedCamera& s, const float* eye) {
    Camera* c = camera;
    float sh, ch, sp, cp;
    sin_cos_deg(s.heading, &sh, &ch);
    sin_cos_deg(s.pitch, &sp, &cp);
    c->yaw = s.heading;
    c->frame_pitch = s.pitch, c->frame_pitch_sin = sp, c->frame_pitch_cos = cp;
    // Points out of the back of the camera: heading 90 with pitch 0 gives (-1, 0, 0), a view along
    // +x.
    c->back = {-sh * cp, -ch * cp, sp};
    c->eye = {eye[0], eye[1], eye[2]};
    build_camera_view(sh, ch, 0);
    c->projection = 2.4f;
    c->view_width = 600, c->view_height = 360;
    c->centre_x = 300, c->centre_y = 180;
    c->window_left = 0, c->window_top = 0;
}

void draw_scene(Arena* arena) {
    if (draw_this_frame) {
        ViewSize size = {VIEW_WIDTH, VIEW_HEIGHT};
        draw_background(nullptr, &size);
    }
    // Runs even when the frame is not shown, because collecting the arena's objects also
    // transforms its aliens and refreshes the hero's screen fields.
    draw_camera_arena(arena);
    draw_hud();
}

// The shake's offset on one axis about its centre, clamped to the view's margin.
int shake_offset(float shake, int centre, int high) {
    // 16384 is taken off so that the offset can go either way. A draw of 26384 with shake 10 and
    // centre 20 gives 10000 * 10 * 0.0001 + 20 = 30.
    int r = zef_rand();
    // Clamped before the conversion: a restored shake may be any float.
    // Below 1 (and NaN) gives 1, as the truncation then the clamp would.
    const float v = float(r - 16384) * shake * 0.0001f + float(centre);
    if (!(v >= 1.0f)) return 1;
    return v < float(high) ? int(v) : high;
}

void draw_demo_lines() {
    const char* lines[2] = {find_fti_entry("DEM_PLY1"), find_fti_entry("DEM_PLY2")};
    int a = measure_small_text(lines[0]), b = measure_small_text(lines[1]);
    // A tenth is added as a margin round the wider line: a text of 200 gets a strip of 220.
    int w = int(float(a > b ? a : b) * 1.1f);
    // Kept inside the view however wide the texts are.
    if (w > VIEW_WIDTH) w = VIEW_WIDTH;
    if (level_colour_tables) remap_rect(level_colour_tables, (VIEW_WIDTH - w) / 2, 4, w, 42);
    draw_small_text_centred(0, 16, lines[0]);
    draw_small_text_centred(0, 32, lines[1]);
}

void flash_palette(Damp* hero) {
    // The tint is redone only when a level differs from the one last applied; update_palette runs
    // either way.
    if (hero->flash_a != hero->flash_a_applied || hero->damage_flash != hero->damage_flash_applied) {
        tint_palette(flash_level(hero->flash_a), flash_level(hero->damage_flash));
        hero->flash_a_applied = hero->flash_a;
        hero->damage_flash_applied = hero->damage_flash;
    }
    if (demo_playing) draw_demo_lines();
    update_palette();
}

// The positions earlier presents left are shake offsets of 1..39 and 1..119;
// a save brings them back as any words, and the strips to clear are taken
// between them and this frame's.
int shaken_position(int32_t v, int high) { return v < 1 ? 1 : v > high ? high : v; }

void present_shaken(Damp* hero, int x, int y) {
    // Through the scope the view itself stays still, and the shake is stored as an offset from the
    // rest position 20, 60.
    if (hero->sniper_mode && hero->scope_phase != 0) {
        hero->scope_shake[0] = float(x - 20);
        hero->scope_shake[1] = float(y - 60);
        present_view();
    } else if (display_flipping) {
        // With page flipping the buffer now being filled last held the frame before the previous
        // one, so the older position tells what to clear; without it the previous frame's does.
        present_view_at(x, y, shaken_position(hero->shake_old_x, 39), shaken_position(hero->shake_old_y, 119));
    } else {
        present_view_at(x, y, shaken_position(hero->shake_x, 39), shaken_position(hero->shake_y, 119));
    }
    hero->shake -= 0.25f * game_timer.factor;
    // Held at 0.25 instead of reaching 0, because present_level_view stops calling this at 0 while
    // the strips of earlier shaken frames may still need clearing.
    if (hero->shake < 0.25f) hero->shake = 0.25f;
    // The shake ends only when this frame and both remembered ones sit at 20, 60.
    bool centred = hero->shake_x == 20 && hero->shake_y == 60 && hero->shake_old_x == 20 &&
                   hero->shake_old_y == 60 && x == 20 && y == 60;
    if (centred && hero->shake < 3.0f) hero->shake = 0;
    hero->shake_old_x = hero->shake_x, hero->shake_old_y = hero->shake_y;
    hero->shake_x = x, hero->shake_y = y;
}

// Compared before the drop, so that a level at the bottom of the word (a
// save brings back any) ends at 0 as every level below the drop does.
void decay_flash(int32_t* amount, int turns) {
    if (*amount == 0) return;
    // Four levels a turn: 100 after 3 turns becomes 88, and 10 becomes 0.
    const int32_t drop = 4 * turns;
    *amount = *amount > drop ? *amount - drop : 0;
}

}  // namespace

void camera_command(Alien* caller, int character) {
    Damp* hero = hero_record();
    switch (character) {
    case '3':
        start_air_strike_ride(caller);
        break;
    case '4':
        if (Alien* a = live_alien_named("XBN")) follow(a, '4', SCENE_APPROACH);
        break;
    case '5':
    case '\\':
        hero->camera_character = 0;
        break;
    case '7':
        // Changes only how the camera moves; the followed object and the character stay those of
        // the scene already running.
        scripted_camera.sub_mode = SCENE_ORBIT_RISING;
        break;
    case '=':
        if (Alien* a = live_alien_named("XGUNTAM")) watch_gun(a);
        break;
    case '[':
        watch_from(caller, '[', -121.0f, 3347.0f, -350.0f);
        break;
    case ']':
        watch_from(caller, ']', 1158.0f, 5006.0f, 315.0f);
        break;
    case 'Q':
        hero->camera_character = 'Q';
        start_finish(1);
        break;
    default:
        break;
    }
}

void update_scripted_camera() {
    ScriptedCamera& s = scripted_camera;
    const Alien* o = s.followed;
    // The sub modes work on a copy, and the end of the function decides whether it is kept.
    float eye[3] = {s.eye[0], s.eye[1], s.eye[2]};
    if (o) {
        // Called in every sub mode, so that the remembered height is fresh when a rising orbit
        // begins.
        float rise = object_rise(s, o);
        switch (s.sub_mode) {
        case SCENE_APPROACH:
            approach(s, o, eye);
            break;
        case SCENE_ORBIT_NEAR:
        case SCENE_ORBIT_RISING:
            orbit(s, o, rise, eye);
            break;
        case SCENE_WATCHING:
            aim_at(o->position, eye, &s.heading, &s.distance, &s.pitch);
            // Refilled while watching, so that an orbit begun from here eases in.
            s.blend_countdown = SCENE_BLEND_TURNS;
            break;
        default:
            break;
        }
    }
    build_scene_camera(s, eye);
    // In this scene the stored eye stays as watch_from set it.
    if (hero_record()->camera_character == ']') return;
    for (int k = 0; k < 3; k++) s.eye[k] = eye[k];
}

// The script, the steering, the motion and the animation can each release the alien, so in_use is
// tested again after them and the remaining steps are skipped.
void update_scene_alien(Alien* a) {
    if (a->script_pos) run_alien_script(a);
    if (!a->in_use) return;
    if (a->path) follow_alien_path(a);
    steer_alien(a);
    if (!a->in_use) return;
    apply_alien_gravity(a);
    apply_alien_motion(a);
    if (!a->in_use) return;
    step_alien_anim(a);
    if (!a->in_use) return;
    a->last_position = a->position;
}

void draw_camera_arena(Arena* arena) {
    int character = hero_record()->camera_character;
    // The hero is drawn only in the ride ('G') and the finish ('Q').
    const SceneFilter scene = {character == 'G' || character == 'Q', drawn_in_scene};
    draw_arena_scene(arena, &scene);
}

void camera_mode_frame() {
    Damp* hero = hero_record();
    update_level_countdown();
    // Once the finish has begun, only the countdown above still runs here.
    if (hero->camera_character == 'Q') return;
    Arena* arena = hero->current_arena;
    if (arena)
        for (Alien* a = arena->aliens; a;) {
            // Taken before the update, which may release the alien and so change its link.
            Alien* next = a->next;
            if (a->in_use && in_scene(a, SCENE_UPDATE_NAMES)) update_scene_alien(a);
            a = next;
        }
    update_scripted_camera();
    // Has to follow the camera update and come before the drawing, where draw_triangle_range reads
    // it for the floor triangles.
    camera_level = camera->roll + camera->extra_roll == 0 ? 1 : 0;
    set_projection(0);
    if (arena) {
        update_chunks(arena);
        update_fans(arena);
    }
    if (arena && renderer_ready) {
        if (game_state.stereo_view) {
            save_camera();
            shift_camera_eye(-1);
            draw_scene(arena);
            // Undoes the first eye's shift, so that the second starts from the middle and the two
            // do not add up.
            restore_camera();
            shift_camera_eye(1);
            draw_scene(arena);
        } else {
            draw_scene(arena);
        }
    }
    SoundListener listener;
    memcpy(listener.m, camera->axes.m, sizeof listener.m);
    SOUND_Update(&listener);
    present_level_view();
    count_hero_frame(hero);
    sync_frame();
}

void present_level_view() {
    Damp* hero = hero_record();
    int x = 20, y = 60;
    // At 1 or below, the view rests at 20, 60 while present_shaken runs the shake out.
    if (hero->shake > 1.0f) {
        x = shake_offset(hero->shake, 20, 39);
        y = shake_offset(hero->shake, 60, 119);
    }
    // Comes before the present, so that the demo lines are drawn into the frame about to be shown.
    if (draw_this_frame) flash_palette(hero);
    if (hero->shake == 0)
        present_view();
    else
        present_shaken(hero, x, y);
    int turns = game_timer.turns;
    decay_flash(&hero->flash_a, turns);
    // The damage tint is held while the hero is dying instead of fading.
    if (hero->anim_state != DYING && hero->dying_countdown != 1) decay_flash(&hero->damage_flash, turns);
}
