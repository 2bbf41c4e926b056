// Sniper mode and the rides: leaving the scope, the hero's frame in the
// scope with its aim and zoom, the weapon keys, mounting and dismounting,
// the vehicle, the snowboard and the bomb ride with its overlay.
#include "main/level/sniper.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/debuglog.h"
#include "main/app/input.h"
#include "main/app/sprite.h"
#include "main/app/text.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/levelhelp.h"
#include "main/level/leveldraw.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "main/render/fans.h"
#include "main/render/maths.h"
#include "main/render/trace.h"
#include "share/allocenm.h"


#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "main/level/player.h"

namespace {

// Runs the hero's frame while he looks through the scope or rides an alien, and handles the
// changes between these modes. The modes share four speed fields of the hero record and give them
// different meanings: forward_speed is the pitch speed in the scope, the drive on a vehicle and
// the cross-hair's column on the bomb ride. So they are zeroed or set anew when a mode starts or
// ends. mount_alien puts the ridden alien in held_alien, the ride updates work on it, and
// dismount_alien lets it go. On the vehicle and the snowboard the hero is moved and the alien is
// placed on him; on the bomb ride he follows the alien.
struct Surface {
    float input, decay;
};
// The floor's grip, as walking takes it: none, slippery or firm.
Surface floor_factors(const Triangle* floor) {
    if (!floor) return {0.75f, 0.75f};
    // A slippery floor halves the input and cuts the decay to a tenth, so the hero gains speed
    // slowly and slides on for long.
    return floor->flags & TRI_SLIPPERY ? Surface{0.5f, 0.1f} : Surface{1.0f, 1.0f};
}

bool standing(const Damp* hero) { return hero->ground_flags & GROUND_ON_GROUND; }

float wrap_180(float a) {
    // fmod keeps the sign and leaves less than one full turn, so a single correction is enough:
    // 270 becomes -90.
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a < -180.0f) a += 360.0f;
    return a;
}

// The first frame of a frame list bound from the level bundle.
const RleSprite* first_frame(const uint32_t* list) {
    if (!list) return nullptr;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(list);
    int32_t count, offset;
    memcpy(&count, base, 4);
    if (count < 1) return nullptr;
    // The second word is the first frame's byte offset from the start of the list. It is read only
    // after the count has shown that there is a frame.
    memcpy(&offset, base + 4, 4);
    return reinterpret_cast<const RleSprite*>(base + offset);
}

}  // namespace

// Ends the scope at once, without the lowering animation that lower_rifle asks for. Outside sniper
// mode it does nothing, so a caller need not check first.
void leave_sniper_mode() {
    Damp* hero = hero_record();
    if (!hero->sniper_mode) return;
    hero->sniper_mode = 0;
    clear_screen();
    // The palette is brought back only if it was faded out; the flag keeps the fade from running
    // twice.
    if (hero->scope_faded) {
        fade_palette_in(1, game_palette);
        hero->scope_faded = 0;
    }
    Arena* arena = hero->current_arena;
    if (camera) {
        if (arena) camera->pitch = arena->camera_pitch;
        camera->zoom = 2.4f;
    }
    scope_overlay = 0;
    hero->forward_speed = 0;
    hero->side_speed = 0;
    hero->turn_rate = 0;
    hero->zoom_speed = 0;
    SOUND_SetRangeMode();
    SOUND_StopSample(LevelSamples[SAMPLE_ZOOM]);
    SOUND_StopSample(LevelSamples[SAMPLE_BREATH]);
    // Phase 0 marks the scope as closed: update_sniper_zoom and get_scope_picture both stop on it.
    hero->scope_phase = 0;
    hero->camera_height = 4.5f;
    hero->sprite_offset = -101;
    hero->look_offset = 0;
    hero->anim_priority = 0;
    hero->camera_distance = 8.0f;
    hero->anim_state = ST_STAND;
    scope_overlay = 0;
}


// ---- sniper mode ----

namespace {

// This is 1 / 2.4, so the aim speeds hold unchanged at the normal zoom of 2.4 and shrink with the
// zoom: at 0.6 the aim moves a quarter as fast.
constexpr float AIM_SCALE = 0.4166667f;  // aim speeds scaled by the zoom

float clamp_pitch(float p) { return p < -50.0f ? -50.0f : p > 50.0f ? 50.0f : p; }
float wrap_360(float a) {
    // fmod keeps the sign, so a negative rest is lifted by one turn: -10 becomes 350.
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

void stop_sample(int sample) {
    // A null entry in LevelSamples is passed over here and in play_once, so the callers need no
    // check of their own.
    if (SoundSample* s = LevelSamples[sample]) SOUND_StopSample(s);
}
void play_once(int sample, int restart) {
    if (SoundSample* s = LevelSamples[sample]) SOUND_PlayOnce(s, restart);
}

void zero_four_speeds(Damp* hero) {
    // Each mode reads these fields in its own way, so a value left over from one would act as a
    // false speed or place in the next.
    hero->forward_speed = hero->side_speed = hero->turn_rate = hero->zoom_speed = 0;
}

// The sniper key or a conveyor takes the hero out of the scope: the rifle
// comes down (state 900 fades the palette back in).
void lower_rifle(Damp* hero) {
    // With sniper_mode at 0, the update_sniper_zoom call that follows in the same frame returns
    // before it touches the zoom set below. scope_phase is left as it is, unlike in
    // leave_sniper_mode.
    hero->sniper_mode = 0;
    request_anim(ST_SNIPER_DOWN, 9);
    // scope_faded records that the palette is dark, so that the fade out is not started again and
    // leave_sniper_mode knows to fade back in.
    if (!hero->scope_faded) {
        fade_palette_out(8, game_palette);
        hero->scope_faded = 1;
    }
    clear_screen();
    const Arena* arena = hero->current_arena;
    if (camera) {
        if (arena) camera->pitch = arena->camera_pitch;
        camera->zoom = 2.4f;
    }
    hero->look_offset = 0;
    scope_overlay = 0;
    stop_sample(SAMPLE_BREATH);
    play_once(SAMPLE_SNIPEROFF, 1);
    hero->camera_height = 4.5f;
    hero->sprite_offset = -101;
    zero_four_speeds(hero);
    hero->camera_distance = 8.0f;
    SOUND_SetRangeMode();
    stop_sample(SAMPLE_ZOOM);
}

}  // namespace

// One frame in the scope. Falling and side steps come first, since a fall may end the mode before
// the aim is touched; then the aim from keys or mouse, and last the sniper key, the shot and the
// zoom.
void update_sniper_mode() {
    Damp* hero = hero_record();
    const ControlState& c = controls;
    const float f = game_timer.smoothed_factor;
    // A burst begun before the scope is ended here, together with its sound.
    if (hero->player_firing) {
        hero->player_firing = 0;
        set_fire_sound(0);
    }
    update_vertical_motion();
    const Surface surface = floor_factors(hero->player_floor);

    bool side_stepping = false;
    if (c.side_step != 0) {
        // In the scope turn_rate is the side step's speed, held to a quarter of the usual side
        // limit.
        accelerate_to_limit(&hero->turn_rate, c.side_step * surface.input, c.side_limit * 0.25f);
        side_stepping = true;
    } else {
        decay_two_rates(&hero->turn_rate, surface.decay * 0.0888889f, surface.decay * 0.1777778f, 0.6666667f);
    }
    if (hero->turn_rate != 0) {
        float s, k;
        sin_cos_deg(hero->heading, &s, &k);
        // The way forward is (cos, sin) of the heading, so (sin, -cos) is a right angle to it: at
        // heading 0 a positive speed moves the hero toward negative y.
        move_player(hero->turn_rate * f * s, -hero->turn_rate * f * k, 0, 0.75f, nullptr, nullptr);
    }

    // Off the ground, a rise or a fall faster than 30 throws the hero out of the scope. A slower
    // drop, as from a low step, keeps him in it.
    if (hero->gravity_on && (hero->vertical_speed < -30.0f || hero->vertical_speed > 0) && !standing(hero)) {
        snprintf(debug_message, sizeof debug_message, "Vel: %6.2f", double(hero->vertical_speed));
        leave_sniper_mode();
        return;
    }

    // Without a camera the normal 2.4 is used, which makes the factor zoom * AIM_SCALE equal to 1.
    const float zoom = camera ? camera->zoom : 2.4f;
    // A side step shuts out the aim keys and the mouse alike; the aim speeds then run down through
    // the decay below.
    const bool yaw_key = !side_stepping && c.aim_yaw_step != 0;
    const bool pitch_key = !side_stepping && c.aim_pitch_step != 0;
    if (yaw_key) accelerate_to_limit_unscaled(&hero->side_speed, c.aim_yaw_step, c.aim_yaw_limit);
    if (pitch_key) accelerate_to_limit_unscaled(&hero->forward_speed, c.aim_pitch_step, c.aim_pitch_limit);
    // The mouse turns the view directly and not through the speeds, and only while no aim key is
    // held. Ten counts at zoom 1.2 and a frame factor of 1 give 10 * 0.12 * 1.2 / 2.4 = 0.6
    // degrees.
    if (!yaw_key && !pitch_key && config.MouseOn && !side_stepping && camera) {
        const float yaw = 0.12f * float(input.mouse.mouse_dx);
        float pitch = 0.12f * float(input.mouse.mouse_dy);
        if (config.MouseYReversed != 0.0f) pitch = -pitch;
        camera->pitch = clamp_pitch(camera->pitch + pitch * f * zoom * AIM_SCALE);
        hero->heading = wrap_360(hero->heading - yaw * f * zoom * AIM_SCALE);
    }
    // In the scope side_speed is the yaw speed and forward_speed the pitch speed. Each decays only
    // while its own key is not in effect.
    if (!yaw_key) decay_two_rates(&hero->side_speed, 1.0666667f, 1.6f, 4.0f);
    if (!pitch_key) decay_two_rates(&hero->forward_speed, 1.0666667f, 1.6f, 4.0f);
    if (hero->forward_speed != 0 && camera)
        camera->pitch = clamp_pitch(camera->pitch + hero->forward_speed * f * zoom * AIM_SCALE);
    if (hero->side_speed != 0) hero->heading = wrap_360(hero->heading - hero->side_speed * f * zoom * AIM_SCALE);

    // The aim already moves in phase 0, but the sniper key, the shot and the zoom wait until the
    // phase has left 0.
    if (hero->scope_phase == 0) return;
    if (c.sniper || on_conveyor(hero->current_arena, hero->player_floor)) lower_rifle(hero);
    const PlayerStats* stats = player_stats_record();
    if (c.fire && hero->refire_counter >= 5 && stats->switch_timer == 0) fire_bullet();
    update_sniper_zoom();
}

// Changes the camera's zoom from the zoom keys. A smaller zoom value is a narrower view, so
// zooming in lowers it toward the limit a and zooming out raises it toward 1.
void update_sniper_zoom() {
    Damp* hero = hero_record();
    if (!hero->sniper_mode || hero->scope_phase == 0 || !camera) return;
    float a = 0.25f;
    // crosshair_alien counts only while crosshair_hit is set; without a target the limit stays at
    // 0.25.
    const Alien* target = hero->crosshair_hit ? hero->crosshair_alien.get() : nullptr;
    if (target) {
        float height = target->world_box[5] - target->world_box[2];
        // A low alien is taken as 10 high, so that its size alone cannot push the limit down
        // without end.
        if (height < 10.0f) height = 10.0f;
        const Vector at = target->position, me = hero->position;  // packed records, read by value
        const float d = get_distance(&me.x, &at.x);
        // A target at the hero's own place allows no more than the plain limit.
        hero->zoom_limit = d > 0 ? 1.5f * height / d : 1.0f;
        a = 0.25f * hero->zoom_limit;
        if (a > 0.25f) a = 0.25f;
    }
    const ControlState& c = controls;
    if (c.zoom_step != 0) accelerate_to_limit(&hero->zoom_speed, c.zoom_step, c.zoom_limit);
    else decay_toward_zero(&hero->zoom_speed, 0.015f);
    const float s = hero->zoom_speed;
    float zoom = camera->zoom;
    if (s < 0) {
        // If a far target is lost while the zoom is below 0.25, the zoom stays where it is; only
        // going further in is refused.
        if (zoom > a) {
            // Dividing by 1 - s mirrors the multiplication by 1 + s below, so equal speeds undo
            // each other: -0.25 takes 1 to 0.8 and +0.25 takes 0.8 back to 1.
            zoom = zoom / (1.0f - s);
            if (zoom < a) zoom = a;
            play_once(SAMPLE_ZOOM, 0);
        } else {
            stop_sample(SAMPLE_ZOOM);
        }
    } else if (s > 0) {
        if (zoom < 1.0f) {
            play_once(SAMPLE_ZOOM, 0);
            zoom = zoom * (1.0f + s);
        } else {
            stop_sample(SAMPLE_ZOOM);
        }
    } else {
        stop_sample(SAMPLE_ZOOM);
    }
    // This also brings the normal view's 2.4 down to 1, the widest zoom the scope allows.
    camera->zoom = zoom > 1.0f ? 1.0f : zoom;
}

// Only asks for a weapon through requested_weapon. Number keys come before the next and previous
// keys, and the lowest number held wins.
void select_sniper_weapon() {
    PlayerStats* s = player_stats_record();
    const ControlState& c = controls;
    // Weapon 0 needs no ammunition, so it can be chosen at any time.
    if (c.number[0]) {
        s->requested_weapon = 0;
        return;
    }
    for (int i = 1; i <= 5; i++)
        if (c.number[i]) {
            // A number without ammunition changes nothing, but it still ends the search, so the
            // item keys are not read in that frame.
            if (s->ammo[i] > 0) s->requested_weapon = int8_t(i);
            return;
        }
    const int step = c.item_next ? 1 : c.item_prev ? -1 : 0;
    if (!step) return;
    // The step starts from the weapon asked for, not the one in hand, so quick presses add up
    // while a switch is still running.
    int w = s->requested_weapon;
    // At most one lap of the six.
    for (int n = 0; n < SNIPER_WEAPONS + 1; n++) {
        w += step;
        if (w < 0) w = 5;
        if (w > 5) {
            w = 0;
            break;
        }
        // Weapon 0 ends the search in both directions. With ammunition only for 5, next goes from
        // 2 past 3 and 4 to 5, and the next press passes 5 and lands on 0.
        if (w == 0 || s->ammo[w] >= 1) break;
    }
    s->requested_weapon = int8_t(w);
}

// ---- mounting and dismounting ----

int32_t bomb_ride_words[2];

namespace {

struct RideName {
    const char* name;
    uint32_t flags;
};
constexpr RideName RIDES[] = {{"XD", RIDE_VEHICLE},       {"XD2", RIDE_VEHICLE}, {"XSNOWB", RIDE_SNOWBOARD},
                              {"X_STRIKE", RIDE_BOMB},    {"XE", RIDE_BOMB}};

// The kind is the third byte of ride_flags; dismount_alien tests it for 1, 2 and 4. The shift
// drops the lower bits, where the snowboard keeps RIDE_GROUNDED.
uint8_t ride_kind(const Damp* hero) { return uint8_t(hero->ride_flags >> 16); }

void stop_named(const char* name) {
    if (SoundSample* s = SOUND_Find(name)) SOUND_StopSample(s);
}

}  // namespace

// Puts the hero on the alien he touched. The alien's type name picks the ride from RIDES, a
// missing type counting as an empty name, and each kind then sets up the state its update expects.
void mount_alien(Alien* a) {
    Damp* hero = hero_record();
    const char* name = a->type ? a->type->name : "";
    uint32_t flags = 0;
    for (const RideName& r : RIDES)
        if (match_name(name, r.name)) flags = r.flags;
    // A vehicle is only boarded from the ground. What is not mounted is
    // still held, with no ride kind, so that the next frame's rider drops it
    // and takes its control bit: it is not tried again at every touch.
    if (flags == RIDE_VEHICLE && hero->air_time != 0) flags = 0;
    hero->held_alien = a;
    if (!flags) {
        log_debug_error("Unrecognised controlalien");
        hero->ride_flags = 0;
        return;
    }
    hero->ride_flags = flags;
    // An animation asked for on foot must not start on the ride.
    anim_request = AnimRequest{};
    hero->ridden_heading = a->heading;
    // This has to come before the bomb branch, which puts the cross-hair's place into two of these
    // fields.
    zero_four_speeds(hero);
    if (flags == RIDE_VEHICLE) {
        a->flags[2] |= 0x08;
        hero->position = a->position;
    } else if (flags == RIDE_SNOWBOARD) {
        a->flag_word = a->flag_word | 0x80800;
        if (hero->carried) {
            leave_sniper_mode();
            hero->carried = 0;
        }
        // The mask clears bits 23 and 8 only; bits 19 and 11, set above, stay.
        a->flag_word = a->flag_word & 0xff7ffeffu;
    } else {
        hero->heading = a->heading;
        camera_hold = 1;
        alien_debug_boxes = 0;
        bomb_ride_words[0] = bomb_ride_words[1] = 0;
        // update_bomb_ride lowers this by 25 a second, so the descent takes two seconds.
        top_down_height = 50.0f;
        hero->position = a->position;
        hero->dev_boxes = 0;
        // 300, 180 is the middle of the view, which drop_bomb subtracts again to get the aim's
        // offset.
        hero->forward_speed = 300.0f;  // the cross-hair
        hero->side_speed = 180.0f;
        hero->bomb_reload = 1.0f;
        hero->bombs_ready = 10;
        // Its losses from here on are the hero's.
        a->hit_points = 10000;
    }
}

// Ends the ride and gives the hero the motion that fits its kind: the snowboard flies on without
// him, the bomb ride gives back the camera, and the vehicle is left with a jump.
void dismount_alien() {
    Damp* hero = hero_record();
    Alien* a = hero->held_alien;
    const uint8_t kind = ride_kind(hero);
    if (a && (kind & 2)) {
        hero->anim_state = ST_STAND;
        hero->anim_priority = 0;
        float s, k;
        sin_cos_deg(hero->ridden_heading, &s, &k);
        const float fwd = hero->forward_speed, side = hero->side_speed;
        // The board keeps the way it was going, forward along the heading and sideways at a right
        // angle to it, as update_snowboard moves it. At heading 0 and speed 1.5 it flies off with
        // 49.5 along x.
        a->velocity = Vector{33.0f * (fwd * k + side * s), 33.0f * (fwd * s - side * k), hero->vertical_speed};
        a->gravity = 64.0f;
        a->friction = 0;
        a->position = hero->position;
        // The hero counts as in the air from here on, so mount_alien refuses a vehicle until the
        // air time is back to 0.
        hero->air_time = 1.0f;
        stop_named("SKI");
        stop_named("SKILAND");
        stop_named("SKITURN");
    } else if (a && (kind & 4)) {
        // This bit was set by update_bomb_ride at the end of its descent.
        a->flags[0] &= uint8_t(~0x10);
        camera_hold = 0;
        zero_four_speeds(hero);
    } else if (kind & 1) {
        hero->anim_state = ST_RUN_JUMP;
        hero->anim_priority = 7;
        hero->jumping = 1;
        hero->jump_boost = 0;
        // The hop off: an upward speed of 40 and a small forward speed, with the run-jump
        // animation set directly and not requested.
        hero->vertical_speed = 40.0f;
        hero->takeoff_latch = 1;
        hero->jump_latch = 1;
        hero->forward_speed = 0.6666667f;
        stop_sample(SAMPLE_DUMMY);
    }
    // For a held alien without a ride kind this line is all that happens. ride_flags is not
    // cleared here; mount_alien writes it anew at the next mount.
    hero->held_alien = nullptr;
}

// ---- the vehicle ----

void update_ride_vehicle() {
    // The hero is moved like a walker and the vehicle is placed on him at the end. ridden_heading
    // is the way the vehicle points, and the hero's own heading follows it.
    Damp* hero = hero_record();
    Alien* v = hero->held_alien;
    const ControlState& c = controls;
    const Surface surface = floor_factors(hero->player_floor);
    const float f = game_timer.smoothed_factor;
    // turn_counter is a turn lock here: 1 holds while the player keeps turning the negative way, 2
    // while he keeps turning the positive way. Letting go or turning back frees it, and a value
    // above 2, as a snowboard may leave, is dropped at once. Since the copy is tested, steering
    // returns on the next frame.
    const int32_t lock = hero->turn_counter;
    if (c.vehicle_turn_step != 0 && lock == 0)
        accelerate_to_limit(&hero->turn_rate, c.vehicle_turn_step, c.vehicle_turn_limit);
    if (lock > 2 || (lock == 1 && c.vehicle_turn_step >= 0) || (lock == 2 && c.vehicle_turn_step <= 0))
        hero->turn_counter = 0;
    if (c.vehicle_forward_step != 0) {
        hero->forward_input = 1;
        // The grip scales how fast the speed builds up, not the speed that can be reached.
        accelerate_to_limit(&hero->forward_speed, c.vehicle_forward_step * surface.input, c.vehicle_forward_limit);
    }
    if (c.vehicle_turn_step == 0 && c.vehicle_forward_step == 0) {
        // The engine is silent with both keys up, even if the vehicle still rolls. It is started
        // only when not already playing, so the volume is set once per start.
        stop_sample(SAMPLE_DUMMY);
    } else if (SoundSample* engine = LevelSamples[SAMPLE_DUMMY]; engine && !SOUND_IsPlaying(engine)) {
        if (SoundVoice* voice = SOUND_PlayOnce(engine, 0)) SOUND_SetVolume(voice, 8192);
    }
    if (c.vehicle_forward_step == 0)
        decay_two_rates(&hero->forward_speed, surface.decay * 0.0888889f * 0.75f, surface.decay * 0.1777778f,
                        0.6666667f);
    // Turning runs down at the same rate on all floors, unlike the forward speed above.
    if (c.vehicle_turn_step == 0) decay_two_rates(&hero->turn_rate, 0.4125f, 1.6f, 4.0f);
    v->anim_rate = hero->forward_speed != 0 || hero->turn_rate != 0 ? 30.0f : 0.0f;

    Vector push{0, 0, 0};
    apply_conveyor_push(hero->current_arena, &push, hero->player_floor);
    float s, k;
    sin_cos_deg(hero->ridden_heading, &s, &k);
    push.x += hero->forward_speed * f * k;
    push.y += hero->forward_speed * f * s;
    // The turn comes after the push is worked out, so this frame still moves along the old
    // heading. A positive turn_rate lowers the angle.
    hero->ridden_heading = wrap_360(hero->ridden_heading - hero->turn_rate * f);
    move_player(push.x, push.y, 0, 0.75f, nullptr, nullptr);

    // Air time as the jump step counts it, the parachute aside.
    float air = hero->air_time;
    if (air == 0) {
        // Air time starts only once the fall is faster than 16, so bumps do not count. It then
        // grows by the frame factor, and goes back to 0 on a landing or on any upward speed.
        if (hero->vertical_speed < -16.0f) air = 1.0f;
    } else if (hero->vertical_speed <= 0) {
        air = standing(hero) && hero->vertical_speed == 0 ? 0 : air + f;
    } else {
        air = 0;
    }
    hero->air_time = air;
    update_vertical_motion();
    update_look();

    if (c.fire) {
        // The vehicle's bit follows the fire key: set on each frame it is held and cleared on the
        // first frame it is not.
        v->flags[0] |= 0x01;
        play_once(SAMPLE_ALERT, 0);
        hero->alert_counter = 10;
    } else {
        hero->alert_counter = 0;
        v->flags[0] &= uint8_t(~0x01);
    }
    v->heading = hero->ridden_heading;
    v->position = hero->position;
    // Requests made during this update are dropped, so no walking or falling animation starts on
    // the vehicle.
    anim_request = AnimRequest{};
    // The view swings after the vehicle by at most 360 degrees a second, that is 12 degrees in a
    // thirtieth of a second.
    hero->heading = approach_angle(hero->ridden_heading, hero->heading, 360.0f * game_timer.seconds);
}

// ---- the bomb ride ----

namespace {

// The bombs' fall time to the aim point; no hit, no height or no gravity
// give the no-hit time.
float bomb_fall_time(bool hit, float height, float gravity) {
    // The tests are written as not greater than zero, so that a NaN takes the fixed time as well
    // and the root and the division stay defined.
    if (!hit || !(height > 0) || !(gravity > 0)) return 2.5f;
    // A height of 128 under gravity 64 gives the root of 4, two seconds.
    return std::sqrt(height * 2.0f / gravity);
}

// Traces a ray from the hero through the cross-hair and gives the new bomb the level speed that
// brings it to the point hit in the time it takes to fall there. The camera must exist;
// update_bomb_ride checks it before the call.
void drop_bomb(Damp* hero, Alien* bomber) {
    hero->bombs_ready -= 1;
    const Vector start{hero->position.x, hero->position.y, hero->position.z - 5.0f};
    const Matrix axes = camera->axes;
    const float cx = hero->forward_speed - 300.0f, cy = hero->side_speed - 180.0f;
    // The cross-hair's offset from the middle of the view is turned by the camera's axes. The
    // downward part is 250 at zoom 2.4, and a smaller zoom makes it longer and the ray steeper.
    const Vector dir{cx * axes.m[0] + cy * axes.m[1], cx * axes.m[4] + cy * axes.m[5], -600.0f / camera->zoom};
    Vector aim;
    const Vector from = hero->position;
    const bool hit = trace_ray(&from, &dir, 1000.0f, &aim, nullptr, nullptr, TRACE_RAY_ALIENS | TRACE_RAY_WORLD, 0x30, 0);
    const float t = bomb_fall_time(hit, start.z - aim.z, bomber->gravity);
    const int type = find_enemy_type("XBN_BOMB");
    // Without the type or a free record there is nothing to create, and the drop ends here.
    if (type < 0 || !alien_free_list) return;
    Alien* b = create_enemy(hero->current_arena, start.x, start.y, start.z, 1, type, nullptr, 0);
    if (!b || !b->in_use) return;
    // The record is copied, changed and written back whole, so its other fields keep what
    // create_enemy gave them.
    AlienThrown th = b->thrown;
    th.countdown = 900;
    th.item_kind = 129;
    b->thrown = th;
    b->scale = 1.0f;
    b->friction = 0;
    b->flag_word = 0x818a6;
    // An aim point 100 units off and a fall of two seconds give 50 a second. The vertical speed
    // starts at 0 because the fall time is worked out for a drop from rest.
    b->velocity = Vector{(aim.x - start.x) / t, (aim.y - start.y) / t, 0};
    b->heading = hero->heading;
    transform_alien(b);
    // The voice follows the falling bomb and is the bomb's own: its field
    // is cleared when the sound ends.
    if (SoundSample* drop = SOUND_Find("DROP"))
        SOUND_Play(&b->voice, drop, 0x2000e, &b->position, &b->position, nullptr, 32767, 1.0f, 0);
}

}  // namespace

float bomb_ride_fall_time(bool hit, float height, float gravity) { return bomb_fall_time(hit, height, gravity); }

// The bomber flies and the hero goes with it. forward_speed and side_speed hold the cross-hair's
// place, turn_rate and zoom_speed its speeds.
void update_bomb_ride() {
    Damp* hero = hero_record();
    Alien* bomber = hero->held_alien;
    const ControlState& c = controls;
    const float f = game_timer.smoothed_factor, dt = game_timer.seconds;
    hero->heading = bomber->heading;
    hero->position = bomber->position;
    top_down_height -= 25.0f * dt;
    if (top_down_height < 0) {
        top_down_height = 0;
        bomber->flags[0] |= 0x10;
    }
    // While this bit is set the cross-hair cannot be steered, and draw_bomb_ride_overlay does not
    // show it.
    if (bomber->flags[3] & 0x04) {
        hero->look_offset = 0;
        hero->zoom_speed = 0;
    } else {
        if (c.bomb_x_step != 0) accelerate_to_limit(&hero->turn_rate, c.bomb_x_step, c.bomb_x_limit);
        if (c.bomb_y_step != 0) accelerate_to_limit(&hero->zoom_speed, c.bomb_y_step, c.bomb_y_limit);
        if (c.bomb_x_step == 0 && c.bomb_y_step == 0 && config.MouseOn &&
            (input.mouse.mouse_dx != 0 || input.mouse.mouse_dy != 0)) {
            hero->forward_speed += float(input.mouse.mouse_dx) / 3.0f;
            hero->side_speed += float(input.mouse.mouse_dy) / 3.0f;
            // Moving the mouse cancels what is left of the key speeds, which would otherwise carry
            // the cross-hair on past the place chosen.
            hero->turn_rate = hero->zoom_speed = 0;
        }
        if (c.bomb_x_step == 0) decay_toward_zero(&hero->turn_rate, 0.6666667f);
        if (c.bomb_y_step == 0) decay_toward_zero(&hero->zoom_speed, 0.6666667f);
        float x = hero->forward_speed + hero->turn_rate * f, y = hero->side_speed + hero->zoom_speed * f;
        // The limits lie evenly about the middle: 172 to either side of 300, and 116 above and
        // below 180 on the next line.
        hero->forward_speed = x < 128 ? 128 : x > 472 ? 472 : x;
        hero->side_speed = y < 64 ? 64 : y > 296 ? 296 : y;
    }
    if (c.fire) {
        // 999 means the key was up. The press drops a bomb, and once the count has moved off 999,
        // holding the key drops no more until it is let go.
        if (hero->refire_counter == 999 && hero->bombs_ready >= 1 && camera) drop_bomb(hero, bomber);
        hero->refire_counter = wrap_sub_i32(hero->refire_counter, game_timer.turns);
    } else {
        hero->refire_counter = 999;
    }
    // Bombs come back one a second up to ten. The timer is held at 1 while the store is full, so
    // the first one used takes a full second to return.
    if (hero->bombs_ready > 9) {
        hero->bomb_reload = 1.0f;
    } else {
        hero->bomb_reload -= dt;
        if (hero->bomb_reload <= 0) {
            hero->bomb_reload = 1.0f;
            hero->bombs_ready += 1;
        }
    }
    // The bomber's hit points come back from a save as any word: the loss is
    // taken whole and passed on as the most the word holds.
    const int64_t lost = 10000 - int64_t(bomber->hit_points);
    // The points are filled up again on each frame, so the next loss is again only what has
    // happened since: 9960 passes 40 on to the hero.
    bomber->hit_points = 10000;
    if (lost > 0) damage_player_always(clamp_i32(lost), nullptr);
    if (player_stats_record()->health <= 0) {
        // The hero's death brings the bomber down too.
        bomber->hit_points = 0;
        kill_alien(bomber);
    }
}

// Draws the target, the cross-hair and the number of bombs left, and nothing when there is no
// bomber or the cross-hair cannot be steered.
void draw_bomb_ride_overlay() {
    const Damp* hero = hero_record();
    const Alien* bomber = hero->held_alien;
    if (!bomber || (bomber->flags[3] & 0x04)) return;
    draw_rle_sprite_at(300, 180, first_frame(level_sprites.bomb_target));
    // Only the ride's update keeps the cross on the view; on a frame that
    // skips it (the lift) a restored record's cross may be any float.
    draw_rle_sprite_at(screen_int(hero->forward_speed), screen_int(hero->side_speed),
                       first_frame(level_sprites.cross));
    // The longest int, with its sign, takes 11 characters, so it fits with the terminator.
    char text[16];
    snprintf(text, sizeof text, "%d", hero->bombs_ready);
    // The width is taken off, so the number ends at column 472 however many digits it has.
    draw_big_text(0, 472 - measure_big_text(text), 56, text);
}

// ---- the snowboard ----

namespace {

constexpr uint32_t BOARD_CONTROL_BIT = 0x02000000u;  // flag byte 331 bit 1: the hero steers it
constexpr uint32_t RIDE_GROUNDED = 0x00008000u;      // ride flags byte 629 bit 7
// Braking and climbing do not go below SLOW, the speed settles at CRUISE without input, the speed
// key reaches FAST, and only a slope leads on to DOWNHILL.
constexpr float BOARD_SLOW = 1.1666667f, BOARD_CRUISE = 1.5f, BOARD_FAST = 2.5f, BOARD_DOWNHILL = 2.6666667f;

// Time since the board last touched the ground. It serves the sounds only.
int32_t snowboard_air_count;

// Takes an angle of 0 to 360 and makes one step, so 350 becomes -10; wrap_180 handles larger
// angles.
float signed_angle(float a) { return a > 180.0f ? a - 360.0f : a; }

// A probe 3 units down to the point through the floors of the current arena,
// then (streaming aside) anything of the secondary arena.
bool probe_floor(const Damp* hero, Vector* p) {
    // p is both the lower end of the probe and the result: a hit moves it to the floor, a miss
    // leaves it as it was. Floor more than 3 units above p is not found.
    const Vector top{p->x, p->y, p->z + 3.0f};
    const Arena* a = hero->current_arena;
    Vector hit;
    if (a && a->nodes && a->vertices && trace_segment_floor(&top, p, a->nodes, a->triangles, a->vertices, &hit)) {
        *p = hit;
        return true;
    }
    const Arena* b = hero->overlay_streaming ? nullptr : hero->secondary_arena.get();
    if (b && b->nodes && b->vertices && trace_segment(&top, p, b->nodes, b->triangles, b->vertices, &hit)) {
        *p = hit;
        return true;
    }
    return false;
}

// Step 6: the board's bank follows the slope under it.
bool follow_slope(Damp* hero, Alien* board) {
    float s, k;
    sin_cos_deg(board->heading, &s, &k);
    const Vector at = board->position;
    // The slope is measured between points 4 units in front of the board and 4 behind it.
    Vector ahead{at.x + 4 * k, at.y + 4 * s, at.z - 0.01f}, behind{at.x - 4 * k, at.y - 4 * s, at.z - 0.01f};
    const bool hit_ahead = probe_floor(hero, &ahead), hit_behind = probe_floor(hero, &behind);
    if (!hit_ahead && !hit_behind) return false;
    // A side without floor is replaced by the board's own place, so the slope is then taken over
    // the half that was found.
    const Vector a = hit_ahead ? ahead : at, b = hit_behind ? behind : at;
    const float flat = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    // Floor 2 higher in front and 2 lower behind gives atan2(4, 8), about 26.6 degrees. Uphill is
    // positive; downhill ends up above 180 once wrapped.
    const float slope = atan2_deg(a.z - b.z, flat);
    float bank = board->pitch;
    // A board already tipped past 45 degrees is drawn back to that limit and not to the slope: 60
    // heads for 45 and 300 for 315.
    float target = bank <= 45.0f || bank >= 315.0f ? slope : bank < 180.0f ? 45.0f : 315.0f;
    // Both angles are made signed, so that the way from 350 to 10 is 20 degrees through zero and
    // not 340 the other way round.
    target = signed_angle(target);
    bank = signed_angle(bank);
    const float most = 90.0f * game_timer.seconds;
    // The bank changes by at most 90 degrees a second, so the board does not jump at an edge
    // between floors.
    bank += target - bank > most ? most : target - bank < -most ? -most : target - bank;
    board->pitch = wrap_360(bank);
    return true;
}

// Step 3: the lean from the turn input.
void lean_board(Damp* hero, Alien* board, bool steer, bool grounded) {
    const float input = controls.snowboard_turn, f = game_timer.smoothed_factor;
    float lean = board->path_heading_offset;
    if (input != 0 && steer) {
        hero->turn_counter = wrap_add_i32(hero->turn_counter, game_timer.turns);
        const float sign = input > 0 ? 1.0f : -1.0f;
        // A positive input makes the lean negative, so equal signs mean the player has reversed
        // the turn. The lean then drops to 0 at once and builds up the other way from the next
        // frame.
        if (lean * sign > 0) {
            lean = 0;
        } else {
            float rate = std::fabs(input);
            // On the ground a turn sets in gently: after 5 turns the rate is a third of the full
            // one, and at 15 it is whole.
            if (grounded && hero->turn_counter < 15) rate = float(hero->turn_counter) * rate * 2.0f / 30.0f;
            lean -= sign * rate * f;
            if (lean < -30.0f) lean = -30.0f;
            if (lean > 30.0f) lean = 30.0f;
        }
    } else {
        hero->turn_counter = 0;
        decay_toward_zero(&lean, 3.0f);
    }
    board->path_heading_offset = lean;
}

// Step 4: the speed and the side drift.
void board_speed(Damp* hero, float lean, bool steer, bool grounded) {
    const float f = game_timer.smoothed_factor, input = controls.snowboard_speed;
    if (!grounded) {
        // In the air the forward speed is kept and only the side drift slowly fades.
        decay_toward_zero(&hero->side_speed, 0.0055556f);
        return;
    }
    float speed = hero->forward_speed;
    // The drift grows with lean and speed and has the opposite sign to the lean: -30 at speed 1.5
    // gives about 0.47.
    if (lean != 0) hero->side_speed = lean * -0.8333333f * speed * 0.0125f;
    if (!steer) {
        // A board the hero does not steer gathers speed up to BOARD_FAST by itself.
        speed = speed + 0.05f * f > BOARD_FAST ? BOARD_FAST : speed + 0.05f * f;
    } else if (input > 0) {
        speed = speed + input * f > BOARD_FAST ? BOARD_FAST : speed + input * f;
    } else if (input < 0) {
        // Braking stops at BOARD_SLOW, and a board already slower is not lifted to it.
        if (speed > BOARD_SLOW) speed = speed + input * f < BOARD_SLOW ? BOARD_SLOW : speed + input * f;
    } else if (speed < BOARD_CRUISE) {
        speed = speed + 0.05f * f > BOARD_CRUISE ? BOARD_CRUISE : speed + 0.05f * f;
    } else if (speed > BOARD_CRUISE) {
        // Speed above cruise is lost slowly: from BOARD_FAST back to BOARD_CRUISE takes about 360
        // units of the frame factor, so speed won on a slope lasts.
        speed = speed - 0.0027778f * f < BOARD_CRUISE ? BOARD_CRUISE : speed - 0.0027778f * f;
    }
    hero->forward_speed = speed;
}

// Step 11: the point of the board's path nearest the hero, and the way the
// path runs there.
bool follow_path(Damp* hero, Alien* board, float moved, float* direction) {
    const uint8_t* path = board->path;
    if (!path) return false;
    const float last = script_path_last_time(path);
    float t = board->path_time;
    // At the end of the path there is nothing left to follow, and the board keeps its heading. A
    // NaN time ends here as well.
    if (!(t < last)) return false;
    Vector p;
    auto distance = [&](float time) {
        eval_path_spline(path, time, &p);
        return get_distance(&p.x, &hero->position.x);
    };
    float best = distance(t), step = 1.0f;
    // Walks forward in steps of 1 and then of 0.2 while the distance shrinks, going back one step
    // after each pass so that the fine one starts before the nearest point. From 10 with the
    // nearest at 12.25, the first pass stops at 12 and backs up to 11, and the second stops at
    // 12.2 and ends at 12, a little behind the hero.
    for (int pass = 0; pass < 2; pass++, step = 0.2f) {
        for (int n = 0; n < 1000; n++) {
            const float d = distance(t + step);
            if (!(d < best)) break;
            best = d;
            t += step;
        }
        t -= step;
        best = distance(t);
    }
    if (t == board->path_time) return false;
    Vector old;
    // The old point is needed for the direction and the push below, so it is worked out before
    // path_time is overwritten.
    eval_path_spline(path, board->path_time, &old);
    eval_path_spline(path, t, &p);
    board->path_time = t;
    board->path_stop = int16_t(trunc_i32(t));  // as the stop command takes a time
    *direction = atan2_deg(p.y - old.y, p.x - old.x);
    // A board with speed that hardly moved is caught on something. With two turns in the frame
    // that means less than 1 unit, and it is then pushed 2 units toward the old path point.
    if (hero->forward_speed >= BOARD_SLOW && moved < 0.5f * float(game_timer.turns)) {
        float dx = old.x - hero->position.x, dy = old.y - hero->position.y, len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) move_player(2.0f * dx / len, 2.0f * dy / len, 0, 0.75f, nullptr, nullptr);
    }
    return true;
}

// Keeps the sliding sound going on the ground and ends it in the air, but only after a count of 7,
// so that short hops do not break it off. Samples that were not found are skipped.
void board_sounds(SoundSample* ski, SoundSample* land, SoundSample* turn, bool grounded, float lean) {
    if (!grounded) {
        snowboard_air_count = wrap_add_i32(snowboard_air_count, trunc_i32(game_timer.smoothed_factor));
        if (snowboard_air_count >= 7 && ski && SOUND_IsPlaying(ski)) {
            SOUND_StopSample(ski);
            if (turn) SOUND_StopSample(turn);
        }
        return;
    }
    // Only a flight of 15 or more gets the landing sound, so the count is tested before it is
    // cleared.
    if (snowboard_air_count >= 15 && land) SOUND_PlayOnce(land, 1);
    snowboard_air_count = 0;
    if (ski) SOUND_PlayOnce(ski, 0);
    if (!turn) return;
    // The turning sound needs a lean above 22.5, three quarters of the limit of 30 in lean_board.
    if (std::fabs(lean) > 22.5f) SOUND_PlayOnce(turn, 0);
    else SOUND_StopSample(turn);
}

}  // namespace

// One frame on the board. Lean and speed come from the input, the hero is moved, and the ground
// found there decides slope, jump and sound. Then the path turns the ride, and the board is placed
// under the hero last.
void update_snowboard() {
    Damp* hero = hero_record();
    Alien* board = hero->held_alien;
    const ControlState& c = controls;
    const float f = game_timer.smoothed_factor, dt = game_timer.seconds;
    const bool steer = !(board->flags[3] & 0x04);
    // This is the last frame's result; the new one is known only after the moves and is stored
    // near the end.
    bool grounded = hero->ride_flags & RIDE_GROUNDED;
    if (player_stats_record()->health <= 0 && !game_state.no_die) board->flag_word = board->flag_word & ~BOARD_CONTROL_BIT;
    SoundSample* ski = SOUND_Find("SKI");
    SoundSample* land = SOUND_Find("SKILAND");
    SoundSample* turn = SOUND_Find("SKITURN");
    request_anim(ST_SURF, 2);
    // The stored pitch includes a quarter of the lean. It is taken out here, so that follow_slope
    // works on the slope alone, and put back with the new lean below: with slope 10 and lean -20,
    // 15 becomes 10 again.
    board->pitch = board->pitch - 0.25f * std::fabs(board->path_heading_offset);

    lean_board(hero, board, steer, grounded);
    const float lean = board->path_heading_offset;
    board_speed(hero, lean, steer, grounded);

    // Kept from before the moves, so that follow_path can tell how far the hero really came.
    const Vector before = hero->position;
    float s, k;
    sin_cos_deg(hero->ridden_heading, &s, &k);
    const float movement[2] = {hero->forward_speed * f * k + hero->side_speed * f * s,
                               hero->forward_speed * f * s - hero->side_speed * f * k};
    move_player(hero->forward_speed * f * k, hero->forward_speed * f * s, 0, 0.75f, nullptr, nullptr);
    move_player(hero->side_speed * f * s, -hero->side_speed * f * k, 0, 0.75f, nullptr, nullptr);
    stick_downhill(hero, movement);
    update_vertical_motion();
    grounded = hero->player_floor != nullptr;
    // Floor found by the slope probes counts as ground too, even when the hero himself has none
    // under him.
    if (follow_slope(hero, board)) grounded = true;
    if (grounded) {
        const float bank = board->pitch, sb = sin_deg(bank);
        float speed = hero->forward_speed;
        // Above 180 the nose points down and the sine is negative, so the speed rises: a bank of
        // 330 adds 0.033 per unit of the frame factor, and 30 takes the same away.
        if (bank > 180.0f && speed < BOARD_DOWNHILL) {
            speed -= sb * 0.0666667f * f;
            if (speed > BOARD_DOWNHILL) speed = BOARD_DOWNHILL;
        } else if (bank > 0 && bank < 180.0f && speed > BOARD_SLOW) {
            speed -= sb * 0.0666667f * f;
            if (speed < BOARD_SLOW) speed = BOARD_SLOW;
        }
        hero->forward_speed = speed;
    }

    const Arena* arena = hero->current_arena;
    // The compare is bounded by the field's size, so a name that fills it without a terminator is
    // not read past its end.
    const bool blocked = arena && strncmp(arena->name, "CMEAT_1", sizeof arena->name) == 0 && hero->position.y >= 2131.0f;
    if (steer && c.jump && !blocked) {
        // jump_latch counts how long the key has been held. Pressed up to 12 turns before landing
        // it still gives a jump, and the 50 set at take-off prevents another until the key is let
        // go.
        if (grounded && hero->jump_latch <= 12) {
            hero->vertical_speed = 28.5f;
            hero->player_floor = nullptr;
            hero->jump_latch = 50;
            hero->anim_frame = 0;
            hero->anim_priority = 0;
            request_anim(ST_SURF_JUMP, 8);
            hero->position.z += 1.0f;
        }
        hero->jump_latch = wrap_add_i32(hero->jump_latch, game_timer.turns);
    } else {
        hero->jump_latch = 0;
    }
    board_sounds(ski, land, turn, grounded, lean);

    // An animation above priority 7 stops the fire. The jump asks for 8, so it breaks off a burst
    // in the same frame.
    if (c.fire && hero->anim_priority <= 7 && anim_request.priority <= 7) {
        if (!hero->player_firing) {
            hero->player_firing = 1;
            set_fire_sound(1);
        }
    } else if (hero->player_firing) {
        hero->player_firing = 0;
        set_fire_sound(0);
    }

    const float moved = get_flat_distance(&before.x, &hero->position.x);
    // Stays as it is when follow_path makes no progress, so the board then rides straight on.
    float direction = hero->ridden_heading;
    follow_path(hero, board, moved, &direction);
    float rate = 0.4f;
    if (grounded) {
        const float turn_by = wrap_180(direction - hero->ridden_heading);
        // Leaning into the turn speeds it up and leaning away slows it: for a positive turn, lean
        // 30 gives a rate of 2.33 and lean -30 gives 0.33. In the air it is 0.4 whatever the lean.
        rate = turn_by > 0 ? 1.3333333f + lean * 0.0333333f : 1.3333333f - lean * 0.0333333f;
    }
    hero->ridden_heading = approach_angle(direction, hero->ridden_heading, rate * f);
    hero->heading = approach_angle(hero->ridden_heading, hero->heading, 360.0f * dt);

    board->position = Vector{hero->position.x, hero->position.y, hero->position.z - 0.25f};
    // The lean also swings the board's nose away from the way it rides; ridden_heading itself is
    // not changed.
    board->heading = wrap_360(hero->ridden_heading + lean);
    board->pitch = board->pitch + 0.25f * std::fabs(lean);
    if (camera) {
        const float most = 45.0f * dt, d = board->spin - camera->roll;
        // The camera rolls toward the board's spin by at most 45 degrees a second.
        camera->roll += d > most ? most : d < -most ? -most : d;
        camera_roll_held = 1;
    }
    hero->ride_flags = grounded ? hero->ride_flags | RIDE_GROUNDED : hero->ride_flags & ~RIDE_GROUNDED;

    Alien* hit = hero->touched_alien;
    // The board runs over what the hero touches, except itself, aliens with one of these flag
    // bits, and those with no hit points or with 65000 and more.
    if (hit && hit != board && !(hit->flag_word & 0x40304000u) && hit->hit_points >= 1 && hit->hit_points <= 64999) {
        // The place is read before the kill, so the damage comes from where the alien was hit,
        // whatever kill_alien does to the record.
        const Vector at = hit->position;
        kill_alien(hit);
        damage_player(5, &at);
    }
}
