// The free fall's objects: the hero, Bones, the radar beam, missiles with
// their trails, explosions and pick-ups on parachutes.
#include "main/level/fallobj.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/boxes.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/forcefb.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/sprite.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/fall_3d.h"
#include "main/level/pickups.h"
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "main/render/sortlist.h"
#include "main/render/trails.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

// Runs the free fall's objects as one linked list of pool records with the hero at its head. Each
// frame update_fall_objects picks a handler by type_index, and the handler returns the record to
// visit next, so it can free its own object. The hero has to be created first: the others are
// linked in behind him and read his position and world_box, which he has already moved by the time
// they run. build_radar_model fills the type slot that start_radar_beam clones. draw_fall_items
// turns the list into depth-sorted items and draws them.
const FallTypeName FALL_TYPES[FALL_TYPE_COUNT] = {
    {"", 0},         {"VOSK", 1},     {"RADAR", 0},    {"MISSILE", 1},  {"CHUTE", 1},    {"BONES", 1},
    {"SW_BONES", 0}, {"SW_GATT", 0},  {"SW_HGREN", 0}, {"SW_HBOMB", 0}, {"SW_HOME", 0},  {"SW_LGREN", 0},
    {"SW_SGREN", 0}, {"SW_SHOT", 0},  {"SW_H01", 0},   {"SW_H25", 0},   {"SW_H50", 0},   {"SW_H100", 0},
    {"SW_DUMMY", 1}, {"SW_H150", 1},  {"SW_THUMP", 1}, {"SW_TWIST", 1}, {"SW_INTER", 1}, {"SW_KEY", 0},
    {"EXPLODE", 0},
};

namespace {

// Speeds in units per second. Bones falls about 7.4 units a second faster than the hero, which is
// how he overtakes him from above.
constexpr float HERO_FALL_SPEED = 66.666664f;
constexpr float BONES_FALL_SPEED = 74.07407f;
// Speed lost per turn on an axis while the player isn't pushing along it; see steer.
constexpr float STEER_STEP = 11.764706f;
constexpr float MISSILE_SPEED = 250.0f;
constexpr float BEAM_RADIUS = 10.0f;
// These match the entries' places in FALL_TYPES, counted from 0 (EXPLODE is the last, 24), so
// reordering that table means changing them too.
constexpr int FALL_TYPE_MISSILE = 3, FALL_TYPE_CHUTE = 4, FALL_TYPE_BONES = 5, FALL_TYPE_EXPLODE = 24;

// Three rows of four; the translation sits in elements 3, 7 and 11.
const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

void play_once(int sample, int restart) {
    if (SoundSample* s = fall_state.samples[sample]) SOUND_PlayOnce(s, restart);
}
void play_flat(int sample) {
    if (SoundSample* s = fall_state.samples[sample]) SOUND_PlayFlat(s);
}

// Centres a 15-bit random number on zero: 0 gives -bound, 16384 gives 0 and 32767 just under
// bound.
float random_x(float bound) { return float(zef_rand() - 16384) * bound / 16384.0f; }

Alien* fall_hero() { return fall_state.objects; }

EnemyType* fall_clone(int slot) { return clone_enemy_type(&EnemyTypeTable[slot]); }

// Leaves the rotation alone. The missile depends on that, because it takes its up direction from
// the matrix of the frame before.
void set_translation(Alien* a) {
    a->world_matrix.m[3] = a->position.x;
    a->world_matrix.m[7] = a->position.y;
    a->world_matrix.m[11] = a->position.z;
}

// Matrices are built in a local and stored whole: the record's matrix is a
// packed member.
void model_matrix(Alien* a) {
    Matrix m;
    make_matrix_zyx(a->spin, a->pitch, a->heading, a->scale, a->position.x, a->position.y, a->position.z, &m);
    a->world_matrix = m;
}

// Frame and time of -1 mark an animation that has not begun. The loop flag is written both ways
// because the hero's record is reused for looping and one-shot animations.
void start_anim(Alien* a, uint8_t* record, bool loops) {
    a->anim = record;
    a->anim_stop = -1;
    a->anim_frame = -1;
    a->anim_time = -1.0f;
    if (loops)
        a->flag_word |= ALIEN_ANIM_LOOPS;
    else
        a->flag_word &= ~ALIEN_ANIM_LOOPS;
}

// A new object of the kind with a clone of the type slot, behind the hero.
Alien* new_object(FallObjectKind kind, int slot) {
    // The record comes back zeroed, so whatever isn't set here or by the caller starts at 0; the
    // radar beam's first phase relies on that. The result is null when the pool is empty. The type
    // clone belongs to the object and goes with it in free_fall_object.
    Alien* a = alloc_fall_object(fall_hero());
    if (!a) return nullptr;
    a->type_index = kind;
    a->type = fall_clone(slot);
    a->scale = 1.0f;
    a->world_matrix = IDENTITY;
    return a;
}

// ---- the hero ----

// One velocity component under the steering: a push accelerates it from 0
// when it pointed the other way and stops at the limit; none slows it to 0.
float steer(float v, float step, float limit, float turns) {
    // The limit must have the same sign as the step. With step 5, limit 30 and one turn, a
    // velocity of -20 first drops to 0 and becomes 5, while 28 would reach 33 and is held at 30.
    if (step != 0.0f) {
        if ((step > 0.0f && v < 0.0f) || (step < 0.0f && v > 0.0f)) v = 0.0f;
        v += step * turns;
        if (step > 0.0f ? v > limit : v < limit) v = limit;
        return v;
    }
    // Without a push the speed decays by d and stops at exactly 0 instead of swinging past it:
    // over one turn 30 becomes about 18.2, and 5 becomes 0.
    const float d = STEER_STEP * turns;
    if (v > 0.0f) return v > d ? v - d : 0.0f;
    return v < -d ? v + d : 0.0f;
}

// Zeroing the velocity at the edge lets the hero move away at once, with no leftover outward speed
// to work off first.
void keep_within(float* p, float* v, float bound) {
    if (*p < -bound || *p > bound) {
        *p = *p < 0.0f ? -bound : bound;
        *v = 0.0f;
    }
}

Alien* update_fall_hero(Alien* hero) {
    FallState& f = fall_state;
    const float seconds = game_timer.seconds, turns = game_timer.smoothed_factor;
    // An anim_stop of -256 is taken as the end of the current animation. This is what brings back
    // the looping fall after explode_missile has started the one-shot hit animation.
    if (hero->anim_stop == -256 || !hero->anim) start_anim(hero, f.hero_anim, true);
    step_alien_anim(hero);
    hero->position.z -= HERO_FALL_SPEED * seconds;
    handle_inventory_keys();
    if (f.fall_time <= FALL_FINISH_TIME) {
        read_fall_steering();
        hero->velocity.x = steer(hero->velocity.x, controls.fall_x_step, controls.fall_x_limit, turns);
        hero->velocity.y = steer(hero->velocity.y, controls.fall_y_step, controls.fall_y_limit, turns);
    } else {
        // The timer marks that the finish call has sounded.
        if (!hero->fall.timer) {
            play_once(FS_Q_FINISH, 1);
            hero->fall.timer = 1;
        }
        // Steering is over and the hero is drawn to the centre line: half the old velocity minus
        // the offset. At x 10 with velocity 4 the result is (4 - 20) / 2 = -8.
        hero->velocity.x = (hero->velocity.x - 2.0f * hero->position.x) * 0.5f;
        hero->velocity.y = (hero->velocity.y - 2.0f * hero->position.y) * 0.5f;
    }
    float x = hero->position.x, vx = hero->velocity.x, y = hero->position.y, vy = hero->velocity.y;
    x += vx * seconds;
    keep_within(&x, &vx, FALL_X_BOUND);
    y += vy * seconds;
    keep_within(&y, &vy, FALL_Y_BOUND);
    hero->position.x = x;
    hero->velocity.x = vx;
    hero->position.y = y;
    hero->velocity.y = vy;
    model_matrix(hero);
    // An 8 by 8 by 10 box around the new position. Missiles and pick-ups test their paths against
    // it later in the same pass, so it must be written after the move.
    const Vector p = hero->position;
    const float box[6] = {p.x - 4, p.y - 4, p.z - 5, p.x + 4, p.y + 4, p.z + 5};
    memcpy(hero->world_box, box, sizeof box);
    return hero->next;
}

Alien* update_fall_bones(Alien* bones) {
    FallState& f = fall_state;
    step_alien_anim(bones);
    bones->position.z -= BONES_FALL_SPEED * game_timer.seconds;
    const Alien* hero = fall_hero();
    // bones_passed is a latch: without it the sound would restart in each frame that Bones is
    // below the hero.
    if (!f.bones_passed && hero && bones->position.z < hero->position.z) {
        play_once(FS_BONES, 1);
        f.bones_passed = 1;
    }
    model_matrix(bones);
    return bones->next;
}

// ---- the radar beam ----

// The beam's mesh: the apex at the position, three rings part of the way and
// the fourth at the end, each a hexagon.
void shape_radar_beam(Alien* beam, float radius) {
    // Corners of a unit hexagon, 60 degrees apart, scaled by the ring's radius below.
    static const float HEX[6][2] = {{0.5f, 0.866f}, {1, 0}, {0.5f, -0.866f}, {-0.5f, -0.866f}, {-1, 0}, {-0.5f, 0.866f}};
    // The apex sits at height 0 and shifts against the camera by four times its sideways offset:
    // an eye x of 2 puts it at -8.
    beam->position = Vector{-4.0f * camera->eye.x, -4.0f * camera->eye.y, 0.0f};
    set_translation(beam);
    EnemyType* type = beam->type;
    if (!type || type->part_count < 1) return;
    ModelPart* part = type->parts;
    if (part->vertex_count < RADAR_VERTICES) return;
    Vector* v = part->vertices;
    v[0] = Vector{0, 0, 0};
    // Vertices are relative to the beam's position, while the aim point is in world space. Height
    // needs no subtraction because the position's z is 0.
    const Vector end{beam->fall.aim.x - beam->position.x, beam->fall.aim.y - beam->position.y, beam->fall.aim.z};
    Vector a{0, 0, 0};
    float r = 0.0f;
    // Each of the first three rings goes halfway from the last one to the end, so they lie at 1/2,
    // 3/4 and 7/8 of the length. For radius 10 their radii are 5, 7.5 and 8.75, and the fourth
    // ring has the full 10.
    for (int ring = 0; ring < 4; ring++) {
        if (ring < 3) {
            a = Vector{(a.x + end.x) / 2, (a.y + end.y) / 2, (a.z + end.z) / 2};
            r = (r + radius) / 2;
        } else {
            a = end;
            r = radius;
        }
        for (int k = 0; k < 6; k++) v[1 + 6 * ring + k] = Vector{a.x + r * HEX[k][0], a.y + r * HEX[k][1], a.z};
    }
}

// Ends the sweep. The beam's present end becomes the target so that update_radar_beam can draw it
// back along that line, and a timer of -1 selects that phase. As sweeping needs a timer of 0 or
// more, one beam can spot the hero just once.
void spot_hero(Alien* beam) {
    FallState& f = fall_state;
    beam->start_position.x = beam->fall.aim.x;
    beam->start_position.y = beam->fall.aim.y;
    beam->fall.timer = -1;
    f.palette_rate = 3.0f;
    f.palette_target -= 0.5f;
    // Repeated sightings lower the target by half a unit down to a floor: 1.5, 1.0, then 0.75.
    if (f.palette_target < 0.75f) f.palette_target = 0.75f;
    f.missiles_left += f.missiles_per_sighting + (zef_rand() & 1);
    f.missile_timer = 1;
    play_once(FS_Q_SEEN, 0);
}

// Moves the beam's far end towards start_position, which here holds the current target. Height is
// pinned to full each frame, so the end follows the hero down.
void sweep_radar_beam(Alien* beam, float full) {
    const float seconds = game_timer.seconds;
    Vector& end = beam->fall.aim;
    Vector& target = beam->start_position;
    end.z = full;
    const float dx = target.x - end.x, dy = target.y - end.y;
    const float d = sqrtf(dx * dx + dy * dy);
    // Scales the offset to the target to radar_speed; the test avoids dividing by zero when the
    // end is already there.
    const float k = d != 0.0f ? fall_state.radar_speed / d : 0.0f;
    // Keeps three quarters of the old velocity so the beam swings round instead of turning
    // sharply. From rest, with a wanted speed of 40, it goes 10, then 17.5, closing in on 40.
    beam->velocity.x = 0.75f * beam->velocity.x + 0.25f * k * dx;
    beam->velocity.y = 0.75f * beam->velocity.y + 0.25f * k * dy;
    end.x += beam->velocity.x * seconds;
    end.y += beam->velocity.y * seconds;
    beam->fall.timer = int16_t(beam->fall.timer + game_timer.turns);
    // A target counts as reached when both axes are within about 2.9 units. The 30-turn limit ends
    // a chase that circles without arriving; either way the end snaps to the target before a new
    // one is chosen.
    if ((fabsf(end.x - target.x) < 2.941176f && fabsf(end.y - target.y) < 2.941176f) || beam->fall.timer > 30) {
        play_once(FS_R_MOVE, 1);
        beam->fall.timer = 0;
        end.x = target.x;
        end.y = target.y;
        choose_radar_target(beam);
    }
    const Alien* hero = fall_hero();
    const float hx = hero->position.x - end.x, hy = hero->position.y - end.y;
    // 225 is 15 squared, so the hero is seen within 15 units of the beam's centre, measured
    // sideways.
    if (hx * hx + hy * hy < 225.0f) spot_hero(beam);
}

// Has three phases. With timer at 0 or more the end climbs until it reaches full, just below the
// hero, and then sweeps; a negative timer draws it back to the ground. The climb runs at twice the
// speed of the retreat. There the object is freed and radar_timer set to radar_gap plus 0 to 63.
Alien* update_radar_beam(Alien* beam) {
    FallState& f = fall_state;
    const float seconds = game_timer.seconds;
    const float full = fall_hero()->position.z - 3.0f;
    Vector& end = beam->fall.aim;
    Vector& target = beam->start_position;
    float radius = BEAM_RADIUS;
    if (end.z >= full && beam->fall.timer >= 0) {
        sweep_radar_beam(beam, full);
    } else {
        if (beam->fall.timer < 0) {
            end.z -= 1500.0f * seconds;
            if (end.z <= 0.0f) {
                f.radar_timer = f.radar_gap + (zef_rand() & 63);
                return free_fall_object(beam);
            }
        } else {
            end.z += 3000.0f * seconds;
        }
        // The climb has passed the hero's height: the end is placed on its target, and a fresh
        // random point becomes the first goal of the sweep.
        if (end.z > full) {
            end.x = target.x;
            end.y = target.y;
            target.x = random_x(FALL_X_BOUND);
            target.y = random_x(FALL_Y_BOUND);
        } else {
            // Keeps the end on the straight line from the origin to the target. Halfway up, the
            // sideways offsets are half the target's and the radius below is 5.
            end.x = target.x * end.z / full;
            end.y = target.y * end.z / full;
        }
        radius = end.z * BEAM_RADIUS / full;
    }
    shape_radar_beam(beam, radius);
    return beam->next;
}

// ---- missiles and explosions ----

Alien* update_fall_explosion(Alien* e) {
    const Alien* hero = fall_hero();
    // Holds the explosion at the hero's height, since he keeps falling while it plays.
    e->position.z = hero->position.z;
    e->anim_time += game_timer.smoothed_factor;
    const EnemyType* type = e->type;
    const Material* strip = type && type->material_count > 0 ? type->face_materials[0].get() : nullptr;
    // The upper 16 bits of the first face material's flags serve as the frame count. Without a
    // material it is 0 and the object is freed as soon as anim_time reaches 0.
    const int n = strip ? (strip->flags >> 16) : 0;
    if (!(float(n) > e->anim_time)) return free_fall_object(e);
    e->anim_frame = int16_t(trunc_i32(e->anim_time));
    // Grows from nothing to almost double size: with 16 frames, frame 8 has scale 1 and frame 15
    // has 1.875.
    e->scale = 2.0f * float(e->anim_frame) / float(n);
    Matrix m;
    make_matrix_zyx(0.0f, e->pitch, e->heading, e->scale, e->position.x, e->position.y, e->position.z, &m);
    e->world_matrix = m;
    return e->next;
}

void damage_hero(Alien* hero) {
    PlayerStats* stats = player_stats_record();
    // A hero with no health left takes no more damage, so further hits leave the palette and pad
    // alone.
    if (stats->health <= 0) return;
    int damage = 0;
    // Skill 0 costs 4 points, skill 1 costs 4 to 11, and skill 2 adds two such rolls for 8 to 22.
    // Other values cost nothing.
    switch (config.Skill) {
    case 0: damage = 4; break;
    case 1: damage = random_below(8) + 4; break;
    case 2:
        damage = random_below(8) + 4;
        damage += random_below(8) + 4;
        break;
    default: break;
    }
    stats->health -= damage;
    // The pad feels every free-fall hit alike, at full strength and from no
    // direction; the scaled damage and its point are the level's.
    if (program_kind == PROGRAM_D3D) ff_hit_from(10, nullptr);
    fall_state.palette_factor = 3.0f;
    // Overshoot is held at 0, and the hit animation is made to loop. explode_missile must
    // therefore start that animation before calling this, since start_anim clears the flag.
    if (stats->health < 0) {
        stats->health = 0;
        hero->flag_word |= ALIEN_ANIM_LOOPS;
    }
}

// The missile becomes an explosion at the hero.
Alien* explode_missile(Alien* m, const Vector& hit) {
    FallState& f = fall_state;
    Alien* hero = fall_hero();
    m->position = hit;
    start_anim(hero, f.hit_anim, false);
    damage_hero(hero);
    play_once((zef_rand() & 1) ? FS_EXPLODE2 : FS_EXPLODE1, 1);
    play_once(FS_Q_HIT1 + random_below(7), 0);
    m->type_index = FALL_EXPLOSION;
    if (m->type) free_enemy_clone(m->type);
    m->type = fall_clone(FALL_TYPE_EXPLODE);
    m->position = hero->position;
    m->heading = float(zef_rand()) * 360.0f / 32768.0f;
    m->pitch = 90.0f;
    m->scale = 1.0f;
    m->anim = nullptr;
    m->anim_frame = -1;
    m->anim_time = -1.0f;
    // Makes collect_fall_items add an explosion item for this record.
    m->fall.explosion = 1;
    model_matrix(m);
    // Sets up the first frame at once. The update may free the record, so its return value is the
    // one to pass on and m must not be used afterwards.
    return update_fall_explosion(m);
}

void home_on_hero(Alien* m) {
    const Alien* hero = fall_hero();
    const float dz = hero->position.z - m->position.z;
    // Missiles come from below. At 5 units or more above the hero this one has missed, and a timer
    // of -1 stops the homing and starts its countdown to removal.
    if (dz <= -5.0f) {
        play_flat(FS_M_PASS);
        m->fall.timer = -1;
        return;
    }
    // Aims below the hero to allow for his fall. h is the time to close the gap at 225 units a
    // second: 450 units give 2 seconds and a lead of 133 units. The lead is capped at ten seconds'
    // worth.
    const float h = dz / 225.0f;
    m->fall.aim.z = h >= 10.0f ? -666.6667f : -66.666664f * h;
    Vector d{hero->position.x + m->fall.aim.x - m->position.x, hero->position.y + m->fall.aim.y - m->position.y,
             hero->position.z + m->fall.aim.z - m->position.z};
    const float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // Exactly on the aim point there is no direction to steer in, so the old velocity stands.
    if (len == 0.0f) return;
    const float k = MISSILE_SPEED / len;
    // One fifth of the wanted velocity is mixed in per call, giving a curved approach. The aim's x
    // and y are the random miss offsets from launch_fall_missile.
    m->velocity.x = 0.8f * m->velocity.x + 0.2f * d.x * k;
    m->velocity.y = 0.8f * m->velocity.y + 0.2f * d.y * k;
    m->velocity.z = 0.8f * m->velocity.z + 0.2f * d.z * k;
}

Alien* update_fall_missile(Alien* m) {
    const float seconds = game_timer.seconds;
    const int turns = game_timer.turns;
    Alien* hero = fall_hero();
    m->last_position = m->position;
    m->position.x += m->velocity.x * seconds;
    m->position.y += m->velocity.y * seconds;
    m->position.z += m->velocity.z * seconds;
    // Below three quarters of the hero's height a missile climbs at four times its speed to catch
    // up. With the hero at 1000, that applies under 750.
    if (m->position.z < 0.75f * hero->position.z) m->position.z += 3.0f * m->velocity.z * seconds;
    set_translation(m);
    if (fall_state.fall_time < FALL_FINISH_TIME) {
        // Tests the whole path of this frame, not just the new position, so a fast missile can't
        // jump through the box between two frames. From the finish time on, missiles no longer
        // hit.
        const Vector from = m->last_position, to = m->position;
        float box[6];
        memcpy(box, hero->world_box, sizeof box);
        Vector hit;
        if (segment_hits_box(&from, &to, box, &hit, nullptr)) return explode_missile(m, hit);
    }
    Matrix w = m->world_matrix;
    // The third column of last frame's rotation is used as up, which keeps the roll steady from
    // frame to frame.
    const Vector up{w.m[2], w.m[6], w.m[10]}, v = m->velocity;
    orient_along_velocity(&w, &v, &up);
    m->world_matrix = w;
    if (m->fall.trail) push_trail_point(m->fall.trail);
    // The timer's sign is the missile's state: positive flies straight after launch while the
    // flare grows to 8, zero homes while it shrinks, negative has missed and lasts about 60 more
    // turns. The countdown stops at 0, because running below it would look like a miss.
    if (m->fall.timer > 0) {
        if (m->fall.flare < 8) m->fall.flare++;
        m->fall.timer = int16_t(m->fall.timer - turns > 0 ? m->fall.timer - turns : 0);
    } else if (m->fall.timer == 0) {
        if (m->fall.flare > 0) m->fall.flare--;
        home_on_hero(m);
    } else {
        m->fall.timer = int16_t(m->fall.timer - turns);
        if (m->fall.timer < -60) return free_fall_object(m);
    }
    return m->next;
}

// ---- pick-ups ----

Alien* update_fall_pickup(Alien* p) {
    const float seconds = game_timer.seconds;
    p->last_position = p->position;
    p->position.x += p->velocity.x * seconds;
    p->position.y += p->velocity.y * seconds;
    p->position.z += p->velocity.z * seconds;
    if (p->fall.parachute) p->heading += 30.0f * seconds;
    Matrix m;
    make_matrix_zx(0.0f, p->heading, p->position.x, p->position.y, p->position.z, &m);
    p->world_matrix = m;
    p->fall.timer = int16_t(p->fall.timer - game_timer.turns);
    // Until the timer runs out the pick-up just drops; it can't be collected before its parachute
    // opens.
    if (p->fall.timer > 0) return p->next;
    p->fall.timer = 0;
    if (!p->fall.parachute) {
        p->fall.parachute = fall_clone(FALL_TYPE_CHUTE);
        play_flat(FS_P_CHUTE);
    }
    // Brakes from the starting 133.33 to 50 units a second in about 1.25 seconds. That is slower
    // than the hero, so he catches up with the pick-up from above.
    if (p->velocity.z < -50.0f) {
        p->velocity.z += 66.666664f * seconds;
        if (p->velocity.z > -50.0f) p->velocity.z = -50.0f;
    }
    // Missed and now above the camera, so it is out of play.
    if (p->position.z > camera->eye.z) return free_fall_object(p);
    const Alien* hero = fall_hero();
    const Vector from = p->last_position, to = p->position;
    float box[6];
    memcpy(box, hero->world_box, sizeof box);
    Vector hit;
    if (!segment_hits_box(&from, &to, box, &hit, nullptr)) return p->next;
    play_flat(FS_P_COLL);
    play_once(random_below(2) ? FS_Q_COLL2 : FS_Q_COLL1, 0);
    // The name is read from the record, so this has to come before the free.
    collect_pickup_by_name(p->fall.pickup_name);
    return free_fall_object(p);
}

using FallUpdate = Alien* (*)(Alien*);
// Indexed by FallObjectKind, so the order must follow that enum, and a new kind also needs the
// range check in update_fall_objects raised.
const FallUpdate FALL_UPDATES[6] = {update_fall_hero,   update_fall_missile, update_fall_explosion,
                                    update_radar_beam, update_fall_pickup,  update_fall_bones};

}  // namespace

// ---- the list ----

Alien* alloc_fall_object(Alien* after) {
    Alien* a = alien_free_list;
    if (!a) {
        log_debug_error("No free aliens");
        game_state.quit_requested = 1;
        return nullptr;
    }
    // The successor must be taken off before the clear below wipes it.
    alien_free_list = a->next;
    memset(static_cast<void*>(a), 0, sizeof(Alien));
    a->in_use = 1;
    if (after) {
        a->next = after->next;
        after->next = a;
    } else {
        // With no predecessor the record becomes the head with nothing after it; a list already
        // there would be lost.
        fall_state.objects = a;
    }
    return a;
}

Alien* free_fall_object(Alien* object) {
    // Saved first because next is reused below to link the record into the free list.
    Alien* next = object->next;
    if (object->fall.trail) free_trail(object->fall.trail, nullptr);
    object->fall.trail = nullptr;
    if (fall_state.objects == object) {
        fall_state.objects = next;
    } else {
        for (Alien* p = fall_state.objects; p; p = p->next) {
            if (p->next.get() == object) {
                p->next = next;
                break;
            }
        }
    }
    if (object->type) free_enemy_clone(object->type);
    if (object->fall.parachute) free_enemy_clone(object->fall.parachute);
    object->type = nullptr;
    object->fall.parachute = nullptr;
    object->in_use = 0;
    object->next = alien_free_list;
    alien_free_list = object;
    return next;
}

void update_fall_objects() {
    Alien* a = fall_state.objects;
    while (a) {
        const uint16_t kind = a->type_index;
        // Follows the handler's return value, since after a free the record's own next leads into
        // the free list. A kind beyond the table is stepped over.
        a = kind <= FALL_BONES ? FALL_UPDATES[kind](a) : static_cast<Alien*>(a->next);
    }
}

// ---- creation ----

void create_fall_hero() {
    Alien* hero = alloc_fall_object(nullptr);
    if (!hero) return;
    hero->type_index = FALL_HERO;
    hero->type = fall_clone(FALL_TYPE_HERO);
    hero->heading = 90.0f;
    hero->pitch = -90.0f;
    hero->scale = 1.0f;
    hero->anim_rate = 30.0f;
    start_anim(hero, fall_state.hero_anim, true);
    model_matrix(hero);
}

void create_fall_bones() {
    Alien* bones = new_object(FALL_BONES, FALL_TYPE_BONES);
    if (!bones) return;
    bones->heading = 90.0f;
    bones->pitch = -90.0f;
    bones->anim = fall_state.bones_anim;
    // Set by hand and not through start_anim, as this animation uses a stop of -2 and a time of 0.
    bones->anim_stop = -2;
    bones->anim_time = 0.0f;
    bones->anim_rate = 30.0f;
    bones->flag_word |= ALIEN_ANIM_LOOPS;
    bones->position.z = 5290.0f;
    model_matrix(bones);
}

// The cleared record has its aim at height 0 and its timer at 0, which is the climbing phase of
// update_radar_beam.
void start_radar_beam() {
    Alien* beam = new_object(FALL_RADAR, FALL_TYPE_RADAR);
    if (!beam) return;
    play_once(FS_R_START, 0);
    choose_radar_target(beam);
}

// Picks one point at random among the hero, the pick-ups and up to three random spots. With one
// pick-up out that makes five candidates, so the hero's chance is 1 in 5. The point is a copy and
// does not follow whatever was chosen.
void choose_radar_target(Alien* beam) {
    float xs[RADAR_CANDIDATES], ys[RADAR_CANDIDATES];
    int n = 0;
    for (Alien* a = fall_state.objects; a && n < RADAR_CANDIDATES; a = a->next) {
        if (a->type_index != FALL_HERO && a->type_index != FALL_PICKUP) continue;
        xs[n] = a->position.x;
        ys[n] = a->position.y;
        n++;
    }
    // With an empty list these three still make n at least 3, so there is always something to pick
    // from.
    for (int added = 0; added < 3 && n < RADAR_CANDIDATES; added++, n++) {
        xs[n] = random_x(FALL_X_BOUND);
        ys[n] = random_x(FALL_Y_BOUND);
    }
    const int pick = random_below(n);
    beam->start_position.x = xs[pick];
    beam->start_position.y = ys[pick];
}

void launch_fall_missile() {
    Alien* m = new_object(FALL_MISSILE, FALL_TYPE_MISSILE);
    if (!m) return;
    const float q = float(zef_rand()) * 360.0f / 32768.0f;
    // Starts from the origin, climbing at 250 while moving outwards at 250 in a random compass
    // direction; homing begins once the 60 turns below are over.
    m->velocity = Vector{MISSILE_SPEED * sin_deg(q), MISSILE_SPEED * cos_deg(q), MISSILE_SPEED};
    m->fall.timer = 60;
    m->fall.aim.x = random_x(fall_state.missile_spread);
    m->fall.aim.y = random_x(fall_state.missile_spread);
    // The trail is optional: when none can be had, the missile flies without one.
    if (Trail* t = alloc_trail(nullptr)) {
        attach_trail(t, m, TRAIL_RING);
        set_trail_edges(t, nullptr, 0);
        m->fall.trail = t;
    }
    play_flat(FS_M_LNCH);
}

void drop_fall_pickup(const char* name) {
    int slot = find_enemy_type(name);
    // Slot 0 is empty and slot 1 is the hero, so anything lower than 2 is no pick-up. The fallback
    // shows the hero's model but still carries the requested name.
    if (slot < 2) {
        log_debug_error("Cannot find pickup model in fall3d");
        slot = 1;
    }
    Alien* p = new_object(FALL_PICKUP, slot);
    if (!p) return;
    const Alien* hero = fall_hero();
    // Twice the hero's fall speed: starting 15 units above him, the pick-up drops past and is
    // below him when its parachute slows it.
    p->velocity = Vector{0, 0, -133.33333f};
    p->position.x = float(zef_rand() - 16384) * FALL_X_BOUND * 0.95f / 16384.0f;
    p->position.y = float(zef_rand() - 16384) * FALL_Y_BOUND * 0.95f / 16384.0f;
    p->position.z = hero->position.z + 15.0f;
    set_translation(p);
    p->fall.timer = int16_t((zef_rand() & 63) + 30);
    // The pointer is kept, not the text, so the string must outlive the pick-up.
    p->fall.pickup_name = const_cast<char*>(name);
    play_flat(FS_P_FALL);
}

// Points the local y axis along v and leaves the translation untouched. For v (0, 250, 0) and up
// (0, 0, 1) the side is (1, 0, 0) and the third column (0, 0, 1), which is the identity rotation.
void orient_along_velocity(Matrix* m, const Vector* v, const Vector* up) {
    static const Vector Z{0, 0, 1};
    const Vector u = up ? *up : Z;
    auto normalise = [](Vector a) {
        const float sq = a.x * a.x + a.y * a.y + a.z * a.z;
        // A zero vector is returned as it is, which avoids dividing by zero.
        if (sq > 0.0f && sq != 1.0f) {
            const float k = 1.0f / sqrtf(sq);
            a = Vector{a.x * k, a.y * k, a.z * k};
        }
        return a;
    };
    auto cross = [](const Vector& a, const Vector& b) {
        return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const Vector side = normalise(cross(*v, u)), dir = normalise(*v);
    const Vector third = cross(side, dir);
    float* r = m->m;
    r[0] = side.x, r[1] = dir.x, r[2] = third.x;
    r[4] = side.y, r[5] = dir.y, r[6] = third.y;
    r[8] = side.z, r[9] = dir.z, r[10] = third.z;
}

// ---- RADAR ----

void build_radar_model() {
    // Indexes follow the layout shape_radar_beam writes: 0 is the apex and 1 + 6 * ring + k a ring
    // corner. The two must be changed together.
    static const uint8_t TRIS[RADAR_TRIANGLES][3] = {
        {0, 2, 1},    {0, 3, 2},    {0, 4, 3},    {0, 5, 4},    {0, 6, 5},    {0, 1, 6},    {1, 8, 7},
        {1, 2, 8},    {2, 9, 8},    {2, 3, 9},    {3, 10, 9},   {3, 4, 10},   {4, 11, 10},  {4, 5, 11},
        {5, 12, 11},  {5, 6, 12},   {6, 7, 12},   {6, 1, 7},    {7, 14, 13},  {7, 8, 14},   {8, 15, 14},
        {8, 9, 15},   {9, 16, 15},  {9, 10, 16},  {10, 17, 16}, {10, 11, 17}, {11, 18, 17}, {11, 12, 18},
        {12, 13, 18}, {12, 7, 13},  {13, 20, 19}, {13, 14, 20}, {14, 21, 20}, {14, 15, 21}, {15, 22, 21},
        {15, 16, 22}, {16, 23, 22}, {16, 17, 23}, {17, 24, 23}, {17, 18, 24}, {18, 19, 24}, {18, 13, 19},
        {24, 19, 21}, {21, 22, 24}, {23, 24, 22}, {19, 20, 21},
    };
    // Triangles by band: 6 of the apex fan, 12 for each of three ring pairs, 4 of the cap.
    static const int BAND_END[5] = {6, 18, 30, 42, 46};
    // Part, vertices and triangles share one block in that order, so a single free releases them
    // together.
    static_assert(sizeof(ModelPart) + RADAR_VERTICES * sizeof(Vector) + RADAR_TRIANGLES * sizeof(Triangle) <=
                  RADAR_BLOCK_BYTES);
    // From the heap, not level memory: the type's parts are freed with the
    // other fall types' when the fall ends.
    uint8_t* block = static_cast<uint8_t*>(MemAllocFatal(RADAR_BLOCK_BYTES, "Object", "main\\level\\fallobj", __LINE__));
    memset(block, 0, RADAR_BLOCK_BYTES);
    ModelPart* part = reinterpret_cast<ModelPart*>(block);
    Vector* vertices = reinterpret_cast<Vector*>(block + sizeof(ModelPart));
    Triangle* tris = reinterpret_cast<Triangle*>(block + sizeof(ModelPart) + RADAR_VERTICES * sizeof(Vector));
    memcpy(part->name, "RADAR", 6);
    part->vertex_count = RADAR_VERTICES;
    part->triangle_count = RADAR_TRIANGLES;
    part->vertices = vertices;
    part->triangles = tris;
    int band = 0;
    for (int i = 0; i < RADAR_TRIANGLES; i++) {
        // Moves to the next band at triangles 6, 18, 30 and 42, giving colour codes from -1029 at
        // the apex to -1033 on the cap. The last index, 45, stays below the final bound, so band
        // never passes 4.
        if (i == BAND_END[band]) band++;
        Triangle t{};
        for (int k = 0; k < 3; k++) t.vertex[k] = TRIS[i][k];
        t.color_code = int16_t(-1029 - band);
        memcpy(static_cast<void*>(&tris[i]), &t, sizeof t);
    }
    EnemyType* type = &EnemyTypeTable[FALL_TYPE_RADAR];
    memset(type->name, 0, sizeof type->name);
    memcpy(type->name, "RADAR", 6);
    type->body_part = ENEMY_NO_BODY_PART;
    type->part_count = 1;
    type->parts = part;
}

// ---- drawing ----

int compare_fall_depth(const FallDrawItem* a, const FallDrawItem* b) { return trunc_i32(a->depth - b->depth); }

// The offsets settle the order within one object: a flare comes after its missile and a parachute
// after its load. Explosions sit 5 above the camera to be drawn last, while trails at 0 go before
// whatever is higher up.
int collect_fall_items(FallDrawItem* items) {
    int n = 0;
    const float camera_z = camera->eye.z;
    for (Alien* a = fall_state.objects; a; a = a->next) {
        const float z = a->position.z;
        if (a->fall.trail) items[n++] = {0.0f, FALL_ITEM_TRAIL, a};
        if (a->fall.flare) items[n++] = {z + 10.0f, FALL_ITEM_FLARE, a};
        if (a->fall.explosion) items[n++] = {camera_z + 5.0f, FALL_ITEM_EXPLOSION, a};
        if (a->type) items[n++] = {z, FALL_ITEM_MODEL, a};
        if (a->fall.parachute) items[n++] = {z + 2.0f, FALL_ITEM_CHUTE, a};
    }
    for (int i = 1; i < n; i++) {
        const FallDrawItem item = items[i];
        int j = i;
        for (; j > 0 && compare_fall_depth(&items[j - 1], &item) > 0; j--) items[j] = items[j - 1];
        items[j] = item;
    }
    return n;
}

namespace {

// Sized for the whole pool with five items per record, so collect_fall_items needs no bounds
// check.
FallDrawItem scene_items[MAX_ALIENS * FALL_ITEMS_PER_OBJECT];

}  // namespace

// Matrix and hidden parts come from the object but the geometry from type, which lets a parachute
// be drawn in its pick-up's place.
void draw_fall_model(const Alien* a, EnemyType* type, bool unsorted) {
    Matrix m;
    const Matrix view = camera->view_matrix, world = a->world_matrix;
    compose_matrix(&view, &world, &m);
    // The face materials are shared state, so the previous set is put back after drawing.
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = type->face_materials;
    if (unsorted)
        draw_object_unsorted(type->parts, type->part_count, &m, a->hidden_parts);
    else
        draw_object_sorted(type->parts, type->part_count, &m, a->hidden_parts);
    material_state.face_materials = saved;
}

bool fall_flare_sprite(const ScreenVertex& at, ScaledSprite* s) {
    const FallImage& f = fall_state.flare[3];
    // These tests come before the conversions to int below, because converting a float outside
    // int's range is undefined.
    if ((at.outcode & OUT_NEAR) || !screen_reachable(at.sx, at.sy) || !f.pixels) return false;
    *s = ScaledSprite{};
    s->x = int(at.sx);
    s->y = int(at.sy);
    s->x_scale = s->y_scale = 128;
    s->width = f.width;
    s->height = f.height;
    s->pixels = f.pixels;
    return true;
}

void draw_fall_items(FallFlareDraw flare) {
    const int n = collect_fall_items(scene_items);
    const Matrix view = camera->view_matrix;
    for (int i = 0; i < n; i++) {
        Alien* a = scene_items[i].object;
        switch (scene_items[i].kind) {
        case FALL_ITEM_MODEL: draw_fall_model(a, a->type, false); break;
        case FALL_ITEM_CHUTE: draw_fall_model(a, a->fall.parachute, false); break;
        case FALL_ITEM_EXPLOSION: {
            Matrix m;
            const Matrix world = a->world_matrix;
            compose_matrix(&view, &world, &m);
            draw_explosion_frame(a->type, &m, a->hidden_parts, a->anim_frame < 0 ? 0 : a->anim_frame);
            break;
        }
        case FALL_ITEM_TRAIL: draw_trail(a->fall.trail, &view); break;
        case FALL_ITEM_FLARE: {
            ScreenVertex at;
            const Vector p = a->position;
            // The position is already in world space, so the view matrix alone is enough.
            transform_vertex(&view, &p, &at);
            flare(a, at);
            break;
        }
        }
    }
}
