// Velocity, position and path commands: placing, pushing and kicking an
// alien directly, a ballistic jump at the hero, the lane spot and the path
// switches.
#include <cmath>
#include <cstring>

#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/damp.h"

namespace {

// Passes of the lane search before it keeps the spot it has (a lane too
// crowded would step for ever); one per alien the pool can hold.
constexpr int LANE_PASSES = MAX_ALIENS;
// Two aliens at the same y closer than this in x count as crowding each other.
constexpr float LANE_GAP = 11.5f;
// Larger than LANE_GAP, so a spot moved this far from an alien is no longer blocked by that same
// alien.
constexpr float LANE_STEP = 12.0f;
// Seconds of the hero's present x speed by which the spot leads him: at x = 100, moving 0.5 in
// 0.05 seconds, the speed is 10 and the spot is about 126.7.
constexpr float LANE_LOOK_AHEAD = 2.673333333333334f;

// Adds to the push already there, so several pushes in one frame sum up. Angle 0 points along x: v
// = 4 at 90 degrees adds 4 to y. The z part is left alone.
void add_push(Alien* a, float v, float angle) {
    float s, c;
    sin_cos_deg(angle, &s, &c);
    Vector p = a->push;
    p.x += v * c;
    p.y += v * s;
    a->push = p;
}

void add_velocity(Alien* a, float x, float y, float z) {
    const Vector v = a->velocity;
    a->velocity = {v.x + x, v.y + y, v.z + z};
}

// A fraction 0.5..1.5 from one draw of the generator.
float random_factor() { return float(zef_rand() + 16384) / 32768.0f; }

}  // namespace

// last_position is not updated here, so a placement made during the script run of move_and_animate
// counts as motion in that frame: it shows in measured_velocity and carries along a hero standing
// on the alien.
int op_set_position(ScriptCall& call, ScriptCommand& c) {
    call.alien->position = {c.op[0].f, c.op[1].f, c.op[2].f};
    return STEP_CONTINUE;
}

// Clears the velocity only; what add_push gathered in push remains.
int op_clear_velocity(ScriptCall& call, ScriptCommand&) {
    call.alien->velocity = {0, 0, 0};
    return STEP_CONTINUE;
}

int op_push(ScriptCall& call, ScriptCommand& c) {
    add_push(call.alien, operand_f32(c.op[0]), call.alien->heading);
    return STEP_CONTINUE;
}

int op_push_angle(ScriptCall& call, ScriptCommand& c) {
    add_push(call.alien, c.op[0].f, call.alien->heading + c.op[1].f);
    return STEP_CONTINUE;
}

// A positive first operand drives the alien against its heading: 10 at heading 0 adds -10 to the x
// velocity. The third operand goes straight into z.
int op_add_velocity(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float fa = c.op[0].f, fb = c.op[1].f;
    float s, co;
    sin_cos_deg(a->heading, &s, &co);
    add_velocity(a, -fa * co - fb * s, -fb * co - fa * s, c.op[2].f);
    return STEP_CONTINUE;
}

int op_add_hit_velocity(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    float v = operand_f32(c.op[1]);
    // Mode 1 makes the strength an acceleration, spread over time when the command runs every
    // frame; any other mode adds the full amount on each call.
    if (c.op[0].u == 1) v *= game_timer.seconds;
    float s, co;
    sin_cos_deg(a->hit_heading, &s, &co);
    add_velocity(a, v * co, v * s, 0.0f);
    return STEP_CONTINUE;
}

int op_velocity_toward(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float s = c.op[0].f;
    const Vector p = a->position;
    const float dx = c.op[1].f - p.x, dy = c.op[2].f - p.y, dz = c.op[3].f - p.z;
    // The divisor is the sum of the absolute offsets, not the straight distance, so the added
    // parts sum to s in size: an offset of (3, 4, 0) with s = 7 adds (3, 4, 0). At the point
    // itself nothing is added.
    const float l = std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
    if (l > 0.0f) add_velocity(a, dx * s / l, dy * s / l, dz * s / l);
    return STEP_CONTINUE;
}

int op_move_away_from(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t id = c.op[1].u;
    for (const Alien* q = a->arena ? a->arena->aliens.get() : nullptr; q; q = q->next) {
        if (!q->in_use || !q->type || strcmp(q->type->name, c.op[0].name) != 0) continue;
        // An id of all ones accepts any instance of the named type.
        if (id != 0xFFFFFFFFu && int32_t(id) != q->instance_id) continue;
        const Vector p = a->position, qp = q->position;
        const float dx = p.x - qp.x, dy = p.y - qp.y, dz = p.z - qp.z, qq = dx * dx + dy * dy + dz * dz;
        // At the very same position there is no direction to leave in, so velocity and path both
        // stay.
        if (qq > 0.0f) {
            const float k = c.op[2].f / std::sqrt(qq);
            a->velocity = {dx * k, dy * k, dz * k};
            // The velocity is replaced rather than added to, and the path is dropped so that
            // follow_alien_path no longer runs for this alien.
            a->path = nullptr;
        }
        // The search ends at the first match even when it gave no direction; later aliens are not
        // tried.
        break;
    }
    return STEP_CONTINUE;
}

int op_add_player_motion(ScriptCall& call, ScriptCommand& c) {
    const Damp* hero = hero_record();
    const float k = c.op[0].f, f = hero->forward_speed, sd = hero->side_speed;
    float s, co;
    sin_cos_deg(hero->heading, &s, &co);
    // The side speed acts at a right angle to the heading: at heading 0 a positive one adds to
    // negative y. Only the two flat parts take the factor 30.
    add_velocity(call.alien, (f * co + sd * s) * 30.0f * k, (f * s - sd * co) * 30.0f * k, hero->vertical_speed * k);
    return STEP_CONTINUE;
}

int op_random_kick(ScriptCall& call, ScriptCommand& c) {
    const float h = c.op[0].f, v = c.op[1].f;
    // Three separate draws in a fixed order: angle, flat strength, upward strength. Reordering
    // them would change the kicks that a given random sequence produces.
    const float angle = float(random_below(360));
    const float k = random_factor() * h;
    const float up = random_factor() * v;
    float s, co;
    sin_cos_deg(angle, &s, &co);
    add_velocity(call.alien, s * k, co * k, up);
    return STEP_CONTINUE;
}

// Gives both real roots, or false with the outputs untouched when there are none. It divides by
// 2a, so a must not be zero; op_jump_at_player ensures that by requiring positive gravity.
bool solve_quadratic(float a, float b, float c, float* t1, float* t2) {
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return false;
    const float r = std::sqrt(disc);
    *t1 = (r - b) / (2.0f * a);
    *t2 = (-b - r) / (2.0f * a);
    return true;
}

// Sets the flat velocity so that the present fall ends at the hero. Mode 0 takes the landing
// height from an operand, mode 1 from the hero; a landing height above the alien leaves it
// unchanged.
int op_jump_at_player(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t m = c.op[0].u;
    if (m > 1) return STEP_CONTINUE;
    const Damp* hero = hero_record();
    const float max = c.op[1].f, zt = m == 0 ? c.op[2].f : hero->position.z;
    const Vector p = a->position;
    const float dz = zt - p.z;
    // Without gravity pulling down there is no landing time to aim for.
    if (dz > 0.0f || !(a->gravity > 0.0f)) return STEP_CONTINUE;
    float t1, t2;
    if (!solve_quadratic(-0.5f * a->gravity, a->velocity.z, -dz, &t1, &t2)) return STEP_CONTINUE;
    // One root lies before now, the other is the landing. Gravity 10, upward speed 10 and dz = -40
    // give the roots -2 and 4, so the alien lands after 4 seconds.
    const float t = std::fmax(t1, t2);
    const float dx = hero->position.x - p.x, dy = hero->position.y - p.y, l = std::sqrt(dx * dx + dy * dy);
    if (!(t > 0.0f) || l == 0.0f) return STEP_CONTINUE;
    // Solves u * t - friction * t * t / 2 = l for the starting speed: l = 40, t = 4 and friction 2
    // give 4 + 10 = 14. With the cap at max the jump may fall short.
    const float u = std::fmin(0.5f * a->friction * t + l / t, max);
    const Vector v = a->velocity;
    // The vertical speed must stay as it was, since the landing time was worked out from it.
    a->velocity = {dx * u / l, dy * u / l, v.z};
    return STEP_CONTINUE;
}

int op_move_to_parent(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const Alien* partner = a->parent;
    if (!partner) return STEP_CONTINUE;
    Vector p = partner->position;
    // The offset is in world axes and does not turn with the parent's heading.
    if (c.op[0].u != 0) p = {p.x + c.op[1].f, p.y + c.op[2].f, p.z + c.op[3].f};
    a->position = p;
    return STEP_CONTINUE;
}

void place_in_lane(Alien* a, float low, float high, float limit) {
    const Damp* hero = hero_record();
    const float px = hero->position.x;
    // One draw picks the rule: below 25 a random spot in the lane, 25 to 49 the hero's own x, from
    // 50 up the led x. A hero outside low..high or beyond limit forces the random spot.
    const int r = random_below(100);
    float x;
    if (r >= 25 && px >= low && px <= high && hero->position.y <= limit)
        x = r < 50 ? px : px + (px - hero->prev_position.x) / game_timer.seconds * LANE_LOOK_AHEAD;
    else
        x = low + float(random_below(10000)) * (high - low) * 0.0001f;
    // Leading a hero who moves toward low can pass that end, and the spot then comes in one lane
    // width further up: with a lane of 0..100, -20 becomes 80.
    if (x < low) x += high - low;
    const float y = a->position.y;
    // Each shift restarts the scan from the head of the list, because the new spot may crowd an
    // alien already passed. With others at 50 and then 40, a start of 45 goes to 38, then to 28.
    for (int pass = 0; pass < LANE_PASSES; pass++) {
        const Alien* q = a->arena ? a->arena->aliens.get() : nullptr;
        for (; q; q = q->next)
            if (q->in_use && q != a && q->position.y == y && std::fabs(x - q->position.x) < LANE_GAP) break;
        if (!q) break;
        x = q->position.x - LANE_STEP;
    }
    Vector p = a->position;
    p.x = x;
    a->position = p;
}

int op_pick_lane_position(ScriptCall& call, ScriptCommand& c) {
    place_in_lane(call.alien, c.op[0].f, c.op[1].f, c.op[2].f);
    return STEP_CONTINUE;
}

// Position and velocity are kept; the alien just stops being moved by follow_alien_path.
int op_leave_path(ScriptCall& call, ScriptCommand&) {
    call.alien->path = nullptr;
    return STEP_CONTINUE;
}

int op_set_path_stop(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    a->path_stop = int16_t(c.op[0].u & 0xFFFF);
    // A stop of -2 means the present place on the path: a path_time of 37.8 stores 37.
    if (a->path_stop == -2) a->path_stop = int16_t(trunc_i32(a->path_time));
    return STEP_CONTINUE;
}

int op_set_path_easing(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // Switching off clears only the flag; path_speed and the stored values stay as they were.
    if (c.op[0].u == 0) {
        a->flag_word &= ~ALIEN_PATH_EASED;
        return STEP_CONTINUE;
    }
    const float e[4] = {c.op[1].f, c.op[2].f, c.op[3].f, c.op[4].f};
    memcpy(a->kind_data, e, sizeof e);
    // The third of the four values is also the speed the path starts with from here.
    a->path_speed = e[2];
    a->flag_word |= ALIEN_PATH_EASED;
    return STEP_CONTINUE;
}
