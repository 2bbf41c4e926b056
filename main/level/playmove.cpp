// The hero on foot: one collision routine carries every displacement
// through the arenas and the aliens; on it sit walking, the look offset, the
// slide, the jump, gravity with the parachute, fans and landings, and the
// ledge grab.
#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/boxes.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/forcefb.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/render/bsp.h"
#include "main/render/collide.h"
#include "main/render/fans.h"
#include "main/render/maths.h"
#include "main/render/parts.h"
#include "main/render/trace.h"
#include "share/allocenm.h"
#include "share/setupob.h"

// The object carries whoever stands on it (flag byte 330, bit 7).
constexpr uint32_t ALIEN_CARRIES = 0x00800000u;
// Aliens that never block the hero: hidden ones and minor objects.
constexpr uint32_t ALIEN_NO_BLOCK = ALIEN_HIDDEN | ALIEN_MINOR;
// is_item_allowed refuses this code before it looks at the restriction, so the item key does not
// throw it.
constexpr int32_t ITEM_GATLING = 6;

namespace {

float turn_factor() { return game_timer.smoothed_factor; }
float frame_seconds() { return game_timer.seconds; }

bool on_ground(const Damp* hero) { return hero->ground_flags & GROUND_ON_GROUND; }

float wrap_heading(float h) {
    // fmod keeps the sign: 750 gives 30, while -30 stays -30 and is then lifted to 330.
    h = std::fmod(h, 360.0f);
    return h < 0 ? h + 360.0f : h;
}

Vector add(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector sub(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Sweeps the box through one arena's tree; the reached point stays at the
// end when the arena has no geometry in memory.
Triangle* sweep_arena(Arena* arena, const Vector& start, const Vector& end, const Vector& extents, Vector* reached,
                      int extra_passes, float slide_factor, BspNode** hit_node, SweepHitFn hit) {
    *reached = end;
    // hit_node is not written on this way out, so a caller that reads it must set it to null
    // beforehand.
    if (!arena) return nullptr;
    return sweep_box_bsp(&start, &end, &extents, reached, extra_passes, arena->nodes, arena->triangles,
                         arena->vertices, slide_factor, hit_node, hit);
}

// Step 4 of move_player: the end point after the parts of the current
// arena's aliens that the swept box meets; the count of part hits.
int collide_with_aliens(Damp* hero, const Vector& start, const Vector& extents, float dz, const Vector& disp,
                        Vector* end) {
    float swept[6];
    for (int k = 0; k < 6; k++) swept[k] = hero->box[k];
    const float d[3] = {disp.x, disp.y, disp.z};
    // Stretches the box along the step: a movement of +2 in x moves the high side from 5 to 7, one
    // of -2 moves the low side down instead, so the box covers start and end.
    for (int k = 0; k < 3; k++) swept[d[k] < 0 ? k : 3 + k] += d[k];
    *end = add(start, disp);
    int hits = 0;
    Arena* arena = hero->current_arena;
    for (Alien* a = arena ? arena->aliens.get() : nullptr; a; a = a->next) {
        if (!a->in_use || !a->hit_points || (a->flag_word & ALIEN_NO_BLOCK) || a == hero->held_alien.get()) continue;
        // For the object under his feet the box starts 1 unit above them, or the thing he stands
        // on would block his walk. For other aliens it reaches down by the fall of this step.
        swept[2] = a == hero->floor_object.get() ? hero->position.z + 1.0f : hero->box[2] + (dz < 0 ? dz : 0);
        if (!boxes_overlap(swept, a->world_box)) continue;
        EnemyType* type = a->type;
        ModelPart* parts = type ? type->parts.get() : nullptr;
        if (!parts) continue;
        const uint32_t hidden = a->hidden_parts | a->kept_hidden_parts;
        for (int i = 0; i < type->part_count; i++) {
            if (hidden & part_bit(i)) continue;
            const ModelPart& p = parts[i];
            if (!boxes_overlap(p.world_box, swept)) continue;
            // Set on the overlap of the boxes, before the finer test below, so brushing past a
            // part is enough for try_mount to find the alien.
            hero->touched_alien = a;
            // Growing the part by the hero's half sizes lets his centre be tested as a point on a
            // line: a part from x 10 to 12 with a half size of 0.6 becomes 9.4 to 12.6.
            const float grown[6] = {p.world_box[0] - extents.x, p.world_box[1] - extents.y,
                                    p.world_box[2] - extents.z, p.world_box[3] + extents.x,
                                    p.world_box[4] + extents.y, p.world_box[5] + extents.z};
            Vector point, slide;
            // The end moves with each hit and the next part is tested against the new one. The
            // first hit takes the slide point, later ones the contact point unless the kind is 2.
            int kind = segment_hits_box_sides(&start, end, grown, &point, &slide);
            if (!kind) continue;
            *end = hits == 0 || kind == 2 ? slide : point;
            hits++;
        }
    }
    return hits;
}

void start_firing(Damp* hero) {
    if (hero->player_firing) return;
    hero->player_firing = 1;
    set_fire_sound(1);
}

void stop_firing(Damp* hero) {
    if (!hero->player_firing) return;
    hero->player_firing = 0;
    set_fire_sound(0);
}

}  // namespace

// ---- rate functions ----

void decay_toward_zero(float* value, float rate) {
    // The rate is per turn. A value smaller than the step lands on 0: 0.3 with a step of 0.5 does
    // not become -0.2.
    const float s = rate * turn_factor();
    if (*value > 0) {
        *value = *value > s ? *value - s : 0;
    } else if (*value < 0) {
        *value = *value < -s ? *value + s : 0;
    }
}

void decay_two_rates(float* value, float inner, float outer, float band) {
    // Walking passes a band of 0.667 with the outer rate twice the inner one, so a fast run slows
    // quickly and then eases out.
    decay_toward_zero(value, std::fabs(*value) > band ? outer : inner);
}

// s is the step to add, perhaps scaled; step gives the direction, and limit must carry the same
// sign. A value running the other way is dropped at once: from 3 with s at -0.5 it becomes -0.5,
// not 2.5.
static void accelerate_by(float* value, float s, float step, float limit) {
    if (step < 0) {
        *value = *value > 0 ? s : *value + s;
        if (*value < limit) *value = limit;
    } else {
        *value = *value < 0 ? s : *value + s;
        if (*value > limit) *value = limit;
    }
}

void accelerate_to_limit(float* value, float step, float limit) { accelerate_by(value, step * turn_factor(), step, limit); }
void accelerate_to_limit_unscaled(float* value, float step, float limit) { accelerate_by(value, step, step, limit); }

float segment_cross_param(const Vector* a0, const Vector* a1, const Vector* b0, const Vector* b1) {
    const float ex = b1->x - b0->x, ey = b1->y - b0->y;
    const float gx = a1->x - a0->x, gy = a1->y - a0->y;
    // Zero when the lines are parallel or one of them has no length, which would divide by zero
    // below.
    const float den = ex * gy - ey * gx;
    if (den == 0) return -1.0f;
    // For a from (0,0) to (4,0) and b from (1,-1) to (1,1), den is -8 and t is -2 / -8 = 0.25, the
    // point x = 1. Just a is bounded; b counts as an endless line.
    const float t = (ey * (a0->x - b0->x) - ex * (a0->y - b0->y)) / den;
    return t >= 0 && t <= 1 ? t : -1.0f;
}

// ---- the collision routine ----

void hit_player_model_part(BspNode*, Triangle* triangle, const Vector* contact, int) {
    Damp* hero = hero_record();
    hit_model_part(hero->current_arena, triangle, 0, 8, -11, contact, &hero->position, &hero->prev_position);
}

Triangle* move_player(float dx, float dy, float dz, float slide_factor, const Vector* extents_in, BspNode** hit_node) {
    Damp* hero = hero_record();
    // A step that is no number (a speed restored past the float range), or
    // one that would take him past the range, would leave the hero nowhere:
    // he stays.
    if (!vector_finite(Vector{dx, dy, dz})) {
        if (hit_node) *hit_node = nullptr;
        return nullptr;
    }
    // These are half sizes, so he is 5 high. A vertical step uses the narrower box, which keeps a
    // wall that stopped the 0.6 box from catching the 0.4 one as he falls.
    const Vector extents = extents_in ? *extents_in : dz == 0 ? Vector{0.6f, 0.6f, 2.5f} : Vector{0.4f, 0.4f, 2.5f};
    // The position is at his feet. A walk lifts the box by half a unit so that low bumps pass
    // beneath it: at z 10 it spans 10.5 to 15.5. A fall needs the small lift to meet the floor
    // closely.
    const float lift = dz == 0 ? 0.5f : 0.01f;
    const Vector start{hero->position.x, hero->position.y, hero->position.z + extents.z + lift};
    const Vector end{start.x + dx, start.y + dy, start.z + dz};
    Vector disp{dx, dy, dz};
    Triangle* result = nullptr;
    if (hero->collision_on) {
        Vector reached;
        result = sweep_arena(hero->current_arena, start, end, extents, &reached, 4, slide_factor, hit_node,
                             hit_player_model_part);
        Arena* second = hero->secondary_arena;
        if (!result && second && !hero->overlay_streaming && hero->secondary_active && !hero->held_alien) {
            // The second arena is swept just when the first gave no triangle, and toward the point
            // already reached rather than the end asked for.
            const Vector first = reached;
            sweep_arena(second, start, first, extents, &reached, 0, slide_factor, hit_node, hit_player_model_part);
        }
        disp = sub(reached, start);
    } else if (hit_node) {
        *hit_node = nullptr;
    }
    const float box[6] = {start.x - extents.x, start.y - extents.y, start.z - extents.z,
                          start.x + extents.x, start.y + extents.y, start.z + extents.z};
    // Stored at the start of the step, not at its end, because collide_with_aliens stretches it by
    // the displacement itself.
    for (int k = 0; k < 6; k++) hero->box[k] = box[k];
    if (hero->aliens_active && player_alien_collision) {
        Vector stop;
        if (collide_with_aliens(hero, start, extents, dz, disp, &stop) && hero->collision_on) {
            Vector reached;
            // Sweeps again from the start to where the aliens left him, so that sliding off an
            // alien does not carry him through a wall. No hit function is given, as the first
            // sweep has already reported what it struck.
            sweep_arena(hero->current_arena, start, stop, extents, &reached, 0, slide_factor, nullptr, nullptr);
            disp = sub(reached, start);
        } else {
            // With no alien hit, stop is the start plus the displacement, so the step comes out as
            // it was.
            disp = sub(stop, start);
        }
    }
    const Vector moved = add(hero->position, disp);
    if (vector_finite(moved)) hero->position = moved;
    return result;
}

// ---- walking ----

namespace {

// input scales the side step and decay the slowing of both speeds. The forward step is not scaled
// by the surface.
struct SurfaceFactors {
    float input, decay;
};

SurfaceFactors surface_factors(const Triangle* floor) {
    if (!floor) return {0.75f, 0.75f};
    // A speed of 0.5 loses about 0.009 a turn here instead of 0.089, so he coasts some 56 turns
    // rather than 6.
    if (floor->flags & TRI_SLIPPERY) return {0.5f, 0.1f};
    return {1.0f, 1.0f};
}

void roll_with_turn(float turn_step, float forward_step) {
    // Backing up while turning leans the other way, since the product changes sign. A turn on the
    // spot gives 0 and leaves the roll to its decay.
    const float p = turn_step * forward_step;
    if (p == 0 || !camera) return;
    float roll = camera->roll;
    const float f = turn_factor();
    if (p > 0) {
        // The extra 2 swings a roll that still leans the wrong way over quickly: at factor 1 a
        // roll of -3 goes to -0.75, and only the quarter step remains once it is past 0.
        roll += 0.25f * f + (roll < 0 ? 2.0f : 0);
        if (roll > 10.0f) roll = 10.0f;
    } else {
        roll -= 0.25f * f + (roll > 0 ? 2.0f : 0);
        if (roll < -10.0f) roll = -10.0f;
    }
    camera->roll = roll;
    // Tells decay_camera_roll to leave the roll alone in this frame.
    camera_roll_held = 1;
}

void turn_input(Damp* hero, const ControlState& c) {
    // Values 1 and 2 lock turning. Lock 1 holds while the step is negative and lock 2 while it is
    // positive, so a turn held in that direction must be let go or reversed; the frame that frees
    // the lock does not turn yet.
    const int32_t lock = hero->turn_counter;
    if (c.turn_step != 0 && lock != 1 && lock != 2) {
        if (c.analogue_turning) {
            accelerate_to_limit(&hero->turn_rate, c.turn_step, c.turn_limit);
        } else {
            accelerate_to_limit_unscaled(&hero->turn_rate, c.turn_step, c.turn_limit);
        }
    }
    if (lock > 2 || (lock == 1 && c.turn_step >= 0) || (lock == 2 && c.turn_step <= 0)) hero->turn_counter = 0;
}

bool is_item_allowed(const Damp* hero, int32_t code) {
    if (code == ITEM_GATLING) return false;
    return !hero->item_use_restricted || code == 1 || code == 8 || code == 9;
}

void use_item_key(Damp* hero) {
    // While a remote bomb is out the key sets it off, and nothing new is thrown.
    if (hero->remote_bomb) {
        detonate_thrown_bomb(hero->remote_bomb);
        return;
    }
    PlayerStats* stats = player_stats_record();
    // The selection is checked against the array before it is used as an index below.
    if (stats->item_count <= 0 || stats->selected < 0 || stats->selected >= MAX_INVENTORY) return;
    if (!is_item_allowed(hero, stats->items[stats->selected].code)) return;
    const int32_t state = hero->anim_state;
    if (on_ground(hero) && hero->vertical_speed == 0) {
        // On the ground just the throw animation is asked for here. In a jump or under the
        // parachute the item leaves at once, and in a plain fall nothing happens.
        request_anim(ST_THROW, 8);
    } else if (state == ST_CHUTE || state == ST_JUMP || state == ST_RUN_JUMP) {
        stats->bar_timer = 60;
        throw_inventory_item();
        if (program_kind == PROGRAM_D3D) ff_set_special(1);
    }
}

void sniper_key(Damp* hero) {
    if (hero->anim_priority >= 8 || anim_request.priority >= 8) return;
    // With gravity on he must stand at rest on a floor that is not a conveyor, which would carry
    // him along in the scope.
    if (hero->gravity_on && !(on_ground(hero) && hero->vertical_speed == 0 &&
                              !on_conveyor(hero->current_arena, hero->player_floor)))
        return;
    stop_firing(hero);
    hero->sniper_mode = 1;
    hero->scope_phase = 0;
    // update_player does not call update_walk in sniper mode, so speeds left here would not decay
    // and would be there when walking resumes.
    hero->forward_speed = hero->side_speed = hero->turn_rate = hero->zoom_speed = 0;
    request_anim(ST_SNIPER_UP, 8);
}

void fire_key(Damp* hero, const ControlState& c) {
    // A state or request at 8 or more, such as a throw, a slide or the sniper pose, also silences
    // the gun.
    if (!c.fire || hero->anim_priority > 7 || anim_request.priority > 7) {
        stop_firing(hero);
        return;
    }
    start_firing(hero);
    // Reads what the movers asked for in this frame: in the air, turning or sidestepping he fires
    // without a change of animation, a run becomes the firing run, and the rest becomes the shot.
    const int32_t s = anim_request.state;
    if ((s >= ST_FALL && s <= ST_RUN_JUMP) || s == ST_TURN || s == ST_SIDE) return;
    if (s == ST_RUN) {
        request_anim(ST_RUN_FIRE, 6);
    } else {
        request_anim(ST_SHOOT, 3);
    }
}

}  // namespace

void update_walk() {
    Damp* hero = hero_record();
    if (hero->level_ending) return;
    const ControlState& c = controls;
    const SurfaceFactors surface = surface_factors(hero->player_floor);
    const float f = turn_factor();
    if (c.side_step != 0) accelerate_to_limit(&hero->side_speed, c.side_step * surface.input, c.side_limit);
    turn_input(hero, c);
    const bool carried = hero->floor_object && hero->carried;
    // follow_carrier resets x and y to the carrier, so forward input is ignored there and the
    // speed decays as if the key were up.
    const bool forward_given = c.forward_step != 0 && !carried;
    if (forward_given) {
        hero->forward_input = 1;
        accelerate_to_limit(&hero->forward_speed, c.forward_step, c.forward_limit);
        roll_with_turn(c.turn_step, c.forward_step);
    }
    if (!forward_given)
        decay_two_rates(&hero->forward_speed, surface.decay * 0.0888889f, surface.decay * 0.1777778f, 0.6666667f);
    if (c.side_step == 0)
        decay_two_rates(&hero->side_speed, surface.decay * 0.0888889f, surface.decay * 0.1777778f, 0.6666667f);
    if (c.turn_step == 0) decay_two_rates(&hero->turn_rate, 0.55f, 1.6f, 4.0f);

    Vector m{0, 0, 0};
    apply_conveyor_push(hero->current_arena, &m, hero->player_floor);
    float s, co;
    sin_cos_deg(hero->heading, &s, &co);
    const float v = hero->forward_speed, side = hero->side_speed, r = hero->turn_rate;
    if (v != 0) {
        request_anim(ST_RUN, 6);
        hero->run_direction = v > 0 ? 1 : -1;
        m.x += v * f * co;
        m.y += v * f * s;
    }
    if (side != 0) {
        if (v == 0) request_anim(ST_SIDE, 5);
        // Forward is (cos, sin) and sideways (sin, -cos), a quarter turn clockwise: at heading 0 a
        // positive side speed moves him toward negative y.
        m.x += side * f * s;
        m.y -= side * f * co;
    }
    if (r != 0) {
        if (c.side_step == 0 && v == 0) request_anim(ST_TURN, 4);
        // A positive turn rate lowers the heading, so it turns him clockwise.
        hero->heading = wrap_heading(hero->heading - r * f);
    }
    const Vector before = hero->position;
    move_player(m.x, m.y, m.z, 0.75f, nullptr, nullptr);
    // A run that moved him nowhere, as against a wall, loses its request so that he does not run
    // on the spot. This must come before the slide and the jump, which make requests of their own
    // and test the one standing.
    if (anim_request.state == ST_RUN && anim_request.priority == 6 && hero->position.x == before.x &&
        hero->position.y == before.y)
        anim_request = AnimRequest{};
    update_slide();
    // The movement asked for, conveyor included, not the one made; stick_downhill measures the
    // slope along it.
    const float movement[2] = {m.x, m.y};
    update_jump(movement);
    update_look();
    if (c.forward_step > 0 && hero->air_time > 20.0f) {
        // update_air_time adds 1 a turn, so taking 1.75 with forward held brings the count back
        // down to 20: at factor 1 a count of 70 is cut to 60 and then to 58.25.
        float air = hero->air_time > 60.0f ? 60.0f : hero->air_time;
        air -= 1.75f * f;
        hero->air_time = air < 20.0f ? 20.0f : air;
    }
    if (c.item_use) use_item_key(hero);
    if (c.sniper) sniper_key(hero);
    // Comes last because it reads and may replace the request left by walking, the jump and the
    // keys above.
    fire_key(hero, c);
}

void update_look() {
    Damp* hero = hero_record();
    const ControlState& c = controls;
    const float dt = frame_seconds();
    const Arena* arena = hero->current_arena;
    const float pitch = arena ? arena->camera_pitch : 0;
    const bool allowed = (hero->anim_priority < 8 || hero->anim_state == ST_LOOK) && hero->vertical_speed == 0 &&
                         on_ground(hero);
    float& o = hero->look_offset;
    if (allowed && c.look_up) {
        o -= 90.0f * dt;
        // The limits move with the arena's pitch so that pitch plus offset stays within -60 to 90:
        // at a pitch of 10 the offset runs from -70 to 80.
        if (o < -60.0f - pitch) o = -60.0f - pitch;
        request_anim(ST_LOOK, 8);
    } else if (allowed && c.look_down) {
        o += 90.0f * dt;
        if (o > 90.0f - pitch) o = 90.0f - pitch;
        request_anim(ST_LOOK, 8);
    } else {
        const bool was_looking = o != 0;
        const float step = 200.0f * dt;
        o = o > 0 ? (o > step ? o - step : 0) : (o < -step ? o + step : 0);
        // Tested on the offset before this step, so the frame that brings it to 0 still asks for
        // the look state.
        if (was_looking) request_anim(ST_LOOK, 8);
    }
}

// ---- the slide ----

namespace {

struct SlideSounds {
    bool bound;
    SoundSample* slide;
    SoundSample* brake;
};
SlideSounds slide_sounds;

void forget_slide_sounds() {
    // Before the first lookup the pointers are null, so there is nothing to stop. update_slide
    // comes here on frames without a slide too.
    if (slide_sounds.bound) {
        SOUND_StopSample(slide_sounds.slide);
        SOUND_StopSample(slide_sounds.brake);
    }
    slide_sounds = SlideSounds{};
}

void end_slide(Damp* hero) {
    hero->sliding = 0;
    // Slides run at priority 0 already; clearing it here too makes sure the fall at 7 can take
    // over.
    hero->anim_priority = 0;
    hero->slide_velocity[0] = hero->slide_velocity[1] = 0;
    request_anim(ST_FALL, 7);
    forget_slide_sounds();
}

// Step 5: the speed after the push or brake input, and the request.
float slide_speed_input(Damp* hero, float speed, int32_t* request) {
    const float p = controls.slide_push, dt = frame_seconds();
    float& top = hero->slide_max_speed;
    if (p > 0) {
        // Below 15 a push adds no speed, so the slope has to get him going; the top speed rises
        // all the same, by 10 a second up to 80.
        if (speed >= 15.0f) speed += p * dt;
        top += 10.0f * dt;
        if (top > 80.0f) top = 80.0f;
        *request = ST_SLIDE_PUSH;
    } else if (p < 0) {
        if (speed > 15.0f) {
            // p is negative here. Braking stops at 15 and does not lift a slower slide up to it.
            speed += p * dt;
            if (speed < 15.0f) speed = 15.0f;
        }
        top -= 25.0f * dt;
        if (top < 15.0f) top = 15.0f;
        *request = ST_SLIDE_BRAKE;
    } else {
        const float step = 20.0f * dt;
        // Without input the top speed drifts to 50 at 20 a second from either side and stops
        // there: 50.3 with a step of 0.6 becomes 50.
        top = top > 50.0f ? (top - step > 50.0f ? top - step : 50.0f) : (top + step < 50.0f ? top + step : 50.0f);
        *request = ST_SLIDE;
    }
    // The slip set by start_slide keeps asking for itself, so push and brake change the speed but
    // not this first animation.
    if (hero->anim_state == ST_SLIP) *request = ST_SLIP;
    return speed;
}

void slide_sound(int32_t request) {
    if (request == ST_SLIDE_PUSH) {
        SOUND_StopSample(slide_sounds.brake);
        SOUND_PlayFreqOnce(slide_sounds.slide, 0, 15000);
    } else if (request == ST_SLIDE_BRAKE) {
        SOUND_StopSample(slide_sounds.slide);
        SOUND_PlayOnce(slide_sounds.brake, 0);
    } else {
        SOUND_StopSample(slide_sounds.brake);
        SOUND_PlayFreqOnce(slide_sounds.slide, 0, 11025);
    }
}

bool step_blocked(float asked, float made) {
    // Asked for 2 and moved 0.9 counts as blocked. Steps of 0.5 or less are not judged, and
    // negative ones mirror the rule.
    return (asked > 0.5f && made < 0.5f * asked) || (asked < -0.5f && made > 0.5f * asked);
}

}  // namespace

void start_slide() {
    Damp* hero = hero_record();
    // A slide that is running out has a negative value and also counts, so it is not restarted.
    if (hero->sliding != 0) return;
    stop_firing(hero);
    hero->sliding = 1;
    hero->slide_max_speed = 50.0f;
    hero->slide_normal = Vector{0, 0, 1};
    hero->slide_velocity[0] = hero->slide_velocity[1] = 0;
    hero->anim_frame = 0;
    // Set directly instead of requested, so the slip shows whatever state was running.
    hero->anim_state = ST_SLIP;
}

void apply_slide_input(float x, float y) {
    Damp* hero = hero_record();
    const float dt = frame_seconds();
    // The dead zones: 0.1 for x but 0.01 for y.
    const float in[2] = {x, y}, zone[2] = {0.1f, 0.01f};
    for (int k = 0; k < 2; k++) {
        float& v = hero->slide_velocity[k];
        if (in[k] > zone[k]) {
            // The input works by its square, with the sign restored by the branches: 2 adds 4 a
            // second and 0.5 adds 0.25. Within the dead zone the speed fades by 2 a second
            // instead.
            v += in[k] * in[k] * dt;
        } else if (in[k] < -zone[k]) {
            v -= in[k] * in[k] * dt;
        } else {
            const float step = 2.0f * dt;
            v = v > 0 ? (v > step ? v - step : 0) : (v < -step ? v + step : 0);
        }
    }
}

void update_slide() {
    Damp* hero = hero_record();
    if (hero->sliding == 0) {
        forget_slide_sounds();
        return;
    }
    if (!slide_sounds.bound) slide_sounds = SlideSounds{true, SOUND_Find("BUTSLIDE"), SOUND_Find("BUTBRAKE")};
    if (hero->sliding < 0) {
        // A negative value is a slide running out, counted up by the turns: from -10 at 2 turns a
        // frame it ends on the fifth frame.
        hero->sliding += game_timer.turns;
        if (hero->sliding >= 0) return end_slide(hero);
    }
    if (hero->air_time > 20.0f) return end_slide(hero);
    const float dt = frame_seconds();
    float push[2] = {0, 0};
    Vector& sn = hero->slide_normal;
    if (const BspNode* node = hero->floor_node) {
        // Blends in a fifth of the floor's normal each frame so that a change of slope comes
        // gradually: on a floor with x 0.5 the value goes 0, 0.1, 0.18.
        sn.x = 0.2f * node->plane[0] + 0.8f * sn.x;
        sn.y = 0.2f * node->plane[1] + 0.8f * sn.y;
        sn.z = 0.5f * node->plane[2] + 0.5f * sn.z;
        // apply_slide_input squares this, so steepness counts strongly: a normal x of 0.5 gives 5
        // and adds 25 a second, one of 0.25 gives 6.25.
        push[0] = 10.0f * sn.x;
        push[1] = 10.0f * sn.y;
        hero->air_time = 0;
        if (push[0] == 0 && push[1] == 0 && hero->slide_velocity[0] == 0 && hero->slide_velocity[1] == 0) {
            hero->sliding = 0;
            hero->anim_priority = 0;
            // A slide that ends at rest asks for the knocked state at 9, not for the fall that
            // end_slide requests.
            request_anim(ST_KNOCKED, 9);
            hero->drawn_state = ST_KNOCKED;
            hero->anim_frame = anim_count(Q_BANG);
            forget_slide_sounds();
            return;
        }
    } else {
        // Counted here because update_jump skips update_air_time during a slide. More than 20
        // turns off the floor end the slide on a later frame.
        hero->air_time += float(game_timer.turns);
    }
    apply_slide_input(push[0], push[1]);
    float* vel = hero->slide_velocity;
    float heading = atan2_deg(vel[1], vel[0]);
    // Close to rest the angle of the velocity is unsteady, so he keeps the way he faces.
    if (std::fabs(vel[0]) + std::fabs(vel[1]) > 0.5f) hero->heading = wrap_heading(heading);
    if (controls.slide_steer != 0) {
        heading += controls.slide_steer * dt;
        hero->heading = wrap_heading(hero->heading + controls.slide_steer * dt);
    }
    float speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1]);
    if (speed > hero->slide_max_speed) speed = hero->slide_max_speed;
    int32_t request = ST_SLIDE;
    speed = slide_speed_input(hero, speed, &request);
    // The four slide states, 807 to 810, all divide to 8. The running priority is then cleared so
    // that the request is taken up afresh each frame.
    request_anim(request, request / 100);
    hero->anim_priority = 0;
    slide_sound(request);
    // Capped a second time, since the input may have added speed or lowered the top.
    if (speed > hero->slide_max_speed) speed = hero->slide_max_speed;
    vel[0] = speed * cos_deg(heading);
    vel[1] = speed * sin_deg(heading);
    const Vector before = hero->position;
    const float ask[2] = {vel[0] * dt, vel[1] * dt};
    move_player(ask[0], ask[1], 0, 0.75f, nullptr, nullptr);
    // Comes on top of the pull in apply_gravity and presses him to the slope. On a floor,
    // update_vertical_motion then replaces the speed by the drop really made, so it does not pile
    // up.
    hero->vertical_speed -= 128.0f * dt;
    const float made[2] = {hero->position.x - before.x, hero->position.y - before.y};
    if (step_blocked(ask[0], made[0]) || step_blocked(ask[1], made[1])) {
        heading = 0.5f * heading + 0.5f * atan2_deg(made[1], made[0]);
        const float length = std::sqrt(made[0] * made[0] + made[1] * made[1]);
        // A blocked slide goes on at the mean of the speed asked for and the speed made: 30 asked
        // and 10 made leave 20. The test on dt avoids a division by zero.
        speed = 0.5f * speed + 0.5f * (dt > 0 ? length / dt : 0);
        vel[0] = speed * cos_deg(heading);
        vel[1] = speed * sin_deg(heading);
    }
    // The bound also guards the divisions by speed below.
    if (speed > 0.01f && camera) {
        const float ux = vel[0] / speed, uy = vel[1] / speed;
        // Compares the normal's height with its lean across the direction of travel. On a level
        // floor the angle is 90 and the target roll 0; the camera goes a tenth of the way there
        // each frame.
        const float a = atan2_deg(sn.z, sn.x * uy - sn.y * ux);
        camera->roll = 0.9f * camera->roll + 0.1f * (90.0f - a);
        camera_roll_held = 1;
    }
}

// ---- jumping and falling ----

namespace {

void update_air_time(Damp* hero) {
    float& air = hero->air_time;
    const float vs = hero->vertical_speed;
    if (air == 0) {
        // Counting starts below -16, which free fall reaches after a quarter of a second, so small
        // steps down do not count as a fall.
        if (vs < -16.0f) air = 1.0f;
    } else if (hero->anim_state == ST_CHUTE || vs <= 0) {
        // Once begun, the count runs until he rests on the ground. Rising sets it back to 0 unless
        // the parachute is out.
        air = on_ground(hero) && vs == 0 ? 0 : air + turn_factor();
    } else {
        air = 0;
    }
}

void jump_input(Damp* hero) {
    const bool held = controls.jump != 0;
    if (hero->jumping) {
        if (held) {
            // Compared before the drop: a save brings the word back as any.
            hero->jump_boost = hero->jump_boost > game_timer.turns ? hero->jump_boost - game_timer.turns : 0;
        } else {
            // An early release cuts the jump by a sixth of 20 for each turn of boost left: with 4
            // left it takes 13.3 off the speed. The boost is then 0, so later frames take nothing
            // more.
            hero->vertical_speed -= float(hero->jump_boost) * (20.0f / 6.0f);
            hero->jump_boost = 0;
            hero->takeoff_latch = 0;
        }
        return;
    }
    if (hero->anim_priority >= 7 || anim_request.priority >= 7 || hero->vertical_speed != 0 || !on_ground(hero))
        return;
    // The key has to be let go before the next jump, so holding it through a landing does not make
    // him hop on.
    if (hero->jump_latch) {
        if (!held) hero->jump_latch = 0;
        return;
    }
    if (!held) return;
    request_anim(hero->forward_input ? ST_RUN_JUMP : ST_JUMP, 7);
    hero->jumping = 1;
    hero->jump_boost = 6;
    hero->vertical_speed = 40.0f;
    hero->takeoff_latch = 1;
    hero->jump_latch = 1;
}

void glide_or_fall(Damp* hero) {
    hero->gliding = 0;
    if (hero->air_time == 0 || hero->sliding) return;
    const bool held = controls.jump != 0;
    // A held key opens the parachute once air time has begun; safe_fall keeps him in the plain
    // fall even then.
    if (!held || hero->safe_fall) {
        request_anim(ST_FALL, 7);
        if (!held) {
            hero->takeoff_latch = 0;
            // Latched in the air so that a press which opens the parachute does not turn into a
            // jump on landing.
            hero->jump_latch = 1;
        }
        return;
    }
    // A jump or fall runs at 7 as well, and an equal request would lose to it.
    if (hero->anim_priority == 7) hero->anim_priority = 0;
    request_anim(ST_CHUTE, 7);
    hero->gliding = 1;
}

}  // namespace

void stick_downhill(Damp* hero, const float* movement) {
    const BspNode* node = hero->floor_node;
    if (!hero->player_floor || !node || hero->sliding || hero->jumping || !movement || hero->air_time != 0) return;
    float nx = node->plane[0], ny = node->plane[1], nz = node->plane[2];
    // The plane may face either way, so the normal is turned upward before its x and y are read as
    // the downhill direction.
    if (nz < 0) nx = -nx, ny = -ny, nz = -nz;
    // Floors steeper than about 75 degrees are left to the fall.
    if (nz <= 0.25f) return;
    // Positive when he moves the way the floor falls, negative uphill.
    const float t = nx * movement[0] + ny * movement[1];
    const float dt = frame_seconds();
    if (t <= 0 || dt <= 0) return;
    // With t at 0.3 and a frame of 1/30 second the speed is brought to -9, so the vertical move
    // that follows keeps him on the slope. A faster fall is kept.
    if (hero->vertical_speed > -t / dt) hero->vertical_speed = -t / dt;
}

void update_jump(const float* movement) {
    Damp* hero = hero_record();
    if (hero->sliding) {
        update_vertical_motion();
        return;
    }
    if (hero->jumping && hero->anim_state != ST_JUMP && hero->anim_state != ST_RUN_JUMP) hero->jumping = 0;
    // The order matters: the air time decides between glide, fall and slope below, the jump sets
    // the speed the vertical move uses in this same frame, and the ledge grab tests the speed that
    // move leaves.
    update_air_time(hero);
    jump_input(hero);
    glide_or_fall(hero);
    stick_downhill(hero, movement);
    update_vertical_motion();
    try_ledge_grab();
    // Cleared after the landing has read it, so it must be set anew for each frame it should
    // cover.
    hero->safe_fall = 0;
}

namespace {

// Step 1: gravity, turn by turn while rising, by the frame's seconds
// otherwise; the height to move.
float apply_gravity(Damp* hero) {
    float& vs = hero->vertical_speed;
    const float dt = frame_seconds();
    if (vs > 0 && !hero->sliding) {
        float dz = 0;
        // A turn counts as 1/30 second: 2.1333 is 64 / 30, 0.7111 is 21.333 / 30 and 8.5333 is 256
        // / 30, the rates used below. Whole turns make the height of a jump independent of the
        // frame rate: 40 at the start rises about 11.8 units with the key held.
        for (int i = 0; i < game_timer.turns; i++) {
            if (hero->gliding) {
                vs += -0.7111111f;
                if (vs < -8.0f) {
                    vs += 8.5333333f;
                    if (vs > -8.0f) vs = -8.0f;
                }
            } else {
                vs += -2.1333333f;
                if (vs < -250.0f) vs = -250.0f;
            }
            dz += vs / 30.0f;
        }
        return dz;
    }
    if (hero->gliding) {
        vs -= 21.333333f * dt;
        if (vs < -8.0f) {
            // The parachute brakes over time instead of at once: opened at -100 it gains about 235
            // a second net and reaches -8 after some 0.4 seconds.
            vs += 256.0f * dt;
            if (vs > -8.0f) vs = -8.0f;
        }
    } else {
        vs -= 64.0f * dt;
        if (vs < -250.0f) vs = -250.0f;
    }
    return vs * dt;
}

// Step 2: the fans of the live arenas, or the rise cap.
float apply_fans(Damp* hero, float dz) {
    Vector speed{0, 0, hero->vertical_speed};
    int lifted = apply_fan_lift(hero->current_arena, &hero->position, &speed, 1);
    // The second arena's fans are asked just when the first arena gave no lift, so the two do not
    // add up.
    if (!lifted && hero->secondary_arena && !hero->overlay_streaming)
        lifted = apply_fan_lift(hero->secondary_arena, &hero->position, &speed, 1);
    const float dt = frame_seconds();
    if (lifted) {
        hero->vertical_speed = speed.z;
        if (hero->anim_priority == 7) hero->anim_priority = 0;
        request_anim(ST_CHUTE, 7);
        hero->air_time -= 1.75f * turn_factor();
        // Kept at 1 or more because 0 means he is not falling, and glide_or_fall would then return
        // without the parachute.
        if (hero->air_time < 1.0f) hero->air_time = 1.0f;
        hero->gliding = 1;
        SOUND_PlayOnce(LevelSamples[SAMPLE_FAN], 0);
        return hero->vertical_speed * dt;
    }
    if (hero->anim_state < ST_HANG && !hero->held_alien && hero->vertical_speed > 40.0f) {
        // Outside a fan, speed above that of a jump is cut back to 40, and the height already
        // worked out for this frame is replaced to match.
        hero->vertical_speed = 40.0f;
        dz = 40.0f * dt;
    }
    SOUND_StopSample(LevelSamples[SAMPLE_FAN]);
    return dz;
}

void land_on_object(Damp* hero) {
    Alien* object = hero->found_floor_object;
    hero->floor_object = object;
    hero->floor_part_mask = hero->found_floor_part_mask;
    // Without the flag he can stand on the object but is not moved with it.
    if (object && (object->flag_word & ALIEN_CARRIES)) {
        hero->carried = 1;
    } else if (hero->carried) {
        leave_sniper_mode();
        hero->carried = 0;
    }
}

bool riding_snowboard(const Damp* hero) { return hero->held_alien && (hero->ride_flags & RIDE_SNOWBOARD) == RIDE_SNOWBOARD; }

void land(Damp* hero, const Vector& before, bool on_object) {
    const float dt = frame_seconds();
    float& vs = hero->vertical_speed;
    // Free fall takes about 1.6 seconds to pass -100; slower landings do no harm.
    if (vs >= -100.0f || hero->safe_fall) {
        const Vector d = sub(hero->position, before);
        // Undoes a move slower than 0.35 units a second, about 0.012 in a frame of 1/30, so that
        // he does not creep on a floor where he should rest.
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.35f * dt) hero->position = before;
    } else if (!riding_snowboard(hero)) {
        request_anim(ST_CRASH, 8);
        // Cleared so that the crash at 8 can replace whatever state is running.
        hero->anim_priority = 0;
        damage_player_always(10, nullptr);
        // The 10 points just added to the stun, twice the knock-down threshold or so, would knock
        // him down on top of the crash.
        hero->hit_stun = 0;
    }
    hero->air_time = 0;
    vs = 0;
    hero->ground_flags |= GROUND_ON_GROUND;
    // The step aimed slightly above the object, so he is now set exactly on it.
    if (on_object) hero->position.z = hero->floor_height;
}

}  // namespace

void update_vertical_motion() {
    Damp* hero = hero_record();
    if (!hero->gravity_on || hero->hanging) return;
    float dz = apply_fans(hero, apply_gravity(hero));
    bool on_object = false;
    if (hero->vertical_speed < 0 && (hero->ground_flags & GROUND_FLOOR_OBJECT) &&
        hero->position.z + dz <= hero->floor_height) {
        // Aims 0.05 above the object's top so that the move does not run into it: at 20.1 over a
        // top of 20, a drop of 0.5 is cut to 0.05.
        dz = hero->floor_height + 0.05f - hero->position.z;
        on_object = true;
    }
    // Cleared before the move and set again by land, so it tells whether this frame ended on the
    // ground.
    hero->ground_flags &= uint8_t(~GROUND_ON_GROUND);
    const Vector before = hero->position;
    BspNode* node = nullptr;
    hero->player_floor = move_player(0, 0, dz, 0.5f, nullptr, &node);
    hero->floor_node = node;
    const float dt = frame_seconds();
    if (hero->player_floor || on_object) {
        if (!hero->player_floor) land_on_object(hero);
        if (hero->sliding) {
            // The slide keeps the vertical speed he really made along the slope instead of landing
            // him.
            hero->vertical_speed = dt > 0 ? (hero->position.z - before.z) / dt : 0;
        } else if (hero->vertical_speed > 0) {
            // Struck while rising, the triangle is a ceiling: it stops him but must not be kept as
            // his floor.
            hero->vertical_speed = 0;
            hero->player_floor = nullptr;
        } else {
            land(hero, before, on_object);
        }
    } else if (hero->position.z < before.z && dt > 0) {
        // Takes the speed from the distance really fallen, so a step cut short by an obstacle does
        // not leave him with more speed than he had.
        hero->vertical_speed = (hero->position.z - before.z) / dt;
    }
    const Arena* arena = hero->current_arena;
    if (arena && arena->box_min.z - PLAYER_KILL_DEPTH >= hero->position.z) {
        // Marked at rest on the ground as well as dead, so ready_to_fall lets the dying begin in
        // the void instead of waiting for a floor.
        player_stats_record()->health = 0;
        hero->vertical_speed = 0;
        hero->ground_flags |= GROUND_ON_GROUND;
    }
}

// ---- the ledge grab ----

namespace {

struct LedgeHit {
    Arena* arena;
    BspNode* node;
    Vector point;
    int step;
};

bool find_ledge_floor(Damp* hero, float c, float s, LedgeHit* out) {
    Arena* arenas[2] = {hero->current_arena, nullptr};
    if (hero->secondary_arena && !hero->overlay_streaming) arenas[1] = hero->secondary_arena;
    for (int i = 1; i <= 3; i++) {
        // The probe lies 1, 2 and then 3 units ahead at the height of his grip. Traced from the
        // last position to this one, it finds a floor that the grip passed in falling during this
        // frame.
        const Vector off{float(i) * c, float(i) * s, LEDGE_HEIGHT};
        const Vector a = add(hero->prev_position, off), b = add(hero->position, off);
        for (Arena* arena : arenas) {
            if (!arena) continue;
            Vector hit;
            BspNode* node = trace_segment_floor(&a, &b, arena->nodes, arena->triangles, arena->vertices, &hit);
            if (node) {
                *out = LedgeHit{arena, node, hit, i};
                return true;
            }
        }
    }
    return false;
}

// The edge of the node's front triangles that the segment from the hit back
// toward the hero crosses last; false when none.
bool find_ledge_edge(const LedgeHit& h, float c, float s, Vector* p, Vector* edge) {
    // Runs level from the floor hit back to a point above the hero, as long as the probe was ahead
    // of him.
    const Vector back{h.point.x - float(h.step) * c, h.point.y - float(h.step) * s, h.point.z};
    const Triangle* tris = h.arena->triangles;
    const Vector* verts = h.arena->vertices;
    const uint32_t range = h.node->range_above;
    // The high half is the first triangle and the low half the count: 0x00120003 means 3 triangles
    // from number 18.
    const uint32_t first = range >> 16, count = range & 0xFFFF;
    // Added in 64 bits so that the sum cannot wrap, and checked before the triangles are read.
    if (uint64_t(first) + count > uint64_t(uint32_t(h.arena->triangle_count))) return false;
    float best = -1.0f;
    for (uint32_t t = first; t < first + count; t++) {
        for (int e = 0; e < 3; e++) {
            const Vector& e0 = verts[tris[t].vertex[e]];
            const Vector& e1 = verts[tris[t].vertex[(e + 1) % 3]];
            const float along = segment_cross_param(&h.point, &back, &e0, &e1);
            // Keeps the crossing farthest from the hit and so nearest to him; edges shared by
            // triangles inside the floor are crossed earlier and give way to the outer one.
            if (along < 0 || along <= best) continue;
            // The first call took the edge as an endless line. Swapping the pair bounds the edge
            // too and gives the place of the crossing along it.
            const float u = segment_cross_param(&e0, &e1, &h.point, &back);
            if (u < 0) continue;
            best = along;
            *p = Vector{e0.x + u * (e1.x - e0.x), e0.y + u * (e1.y - e0.y), e0.z + u * (e1.z - e0.z)};
            *edge = sub(e1, e0);
        }
    }
    return best >= 0;
}

float heading_difference(float a, float b) {
    // Takes the short way round: 350 and 10 differ by 340, which becomes 20.
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

}  // namespace

void try_ledge_grab() {
    Damp* hero = hero_record();
    if (!(controls.forward_step > 0) || hero->vertical_speed > -0.25f || hero->hanging ||
        hero->anim_state == ST_HANG || hero->anim_priority > 8)
        return;
    float s, c;
    sin_cos_deg(hero->heading, &s, &c);
    LedgeHit hit;
    if (!find_ledge_floor(hero, c, s, &hit)) return;
    // Floors tilted more than about 32 degrees cannot be grabbed; the sign is dropped since the
    // plane may face either way.
    if (std::fabs(hit.node->plane[2]) < 0.85f) return;
    Vector p{0, 0, 0}, edge{0, 0, 0};
    if (!find_ledge_edge(hit, c, s, &p, &edge)) return;
    // A quarter turn from the edge's direction: an edge running toward +y, at 90, gives 0. The
    // triangle's winding thus picks the side, and the test below drops edges that do not face him
    // within 30 degrees.
    const float ledge = wrap_heading(atan2_deg(edge.y, edge.x) - 90.0f);
    if (heading_difference(ledge, hero->heading) > 30.0f) return;
    Arena* arena = hero->current_arena;
    if (arena) {
        const Vector from{p.x - c, p.y - s, p.z + 2.5f}, to{p.x + 0.5f * c, p.y + 0.5f * s, p.z + 2.5f};
        const Vector extents{0.5f, 0.5f, 2.0f};
        Vector reached;
        // Needs room on top: a box reaching from 0.5 to 4.5 above the edge must pass from one unit
        // before it to half a unit beyond.
        if (sweep_arena(arena, from, to, extents, &reached, 0, 0, nullptr, nullptr)) return;
    }
    // Any value but 0 stops update_vertical_motion, so he no longer falls.
    hero->hanging = 2;
    hero->heading = ledge;
    request_anim(ST_HANG, 8);
    // The test above lets states up to 8 through, and the hang at 8 would not replace one of its
    // own priority.
    hero->anim_priority = 0;
    hero->air_time = 0;
    hero->vertical_speed = 0;
    float ls, lc;
    sin_cos_deg(ledge, &ls, &lc);
    // One unit back from the edge and as far below it as the probe was above him, so his grip
    // meets the ledge.
    hero->position = Vector{p.x - lc, p.y - ls, p.z - LEDGE_HEIGHT};
}
