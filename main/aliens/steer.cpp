// Movement modes and steering: the per-frame step that turns an alien, sets
// its speed and adds to its push by its movement mode, and the commands
// that start and stop the modes.
#include <cmath>
#include <cstring>

#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/boxes.h"
#include "main/aliens/death.h"
#include "main/aliens/goto.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/orders.h"
#include "main/aliens/script.h"
#include "main/aliens/sight.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/render/trace.h"

namespace {

enum MoveMode : uint8_t {
    MODE_NONE = 0, MODE_FORMATION = 1, MODE_APPROACH = 6, MODE_ALERT = 15, MODE_CHAIN = 30, MODE_GO_NEAR = 43,
    MODE_PROJECTILE = 61, MODE_RIDE = 74, MODE_GO_TO = 78, MODE_CRUISE = 88, MODE_ROAM = 197, MODE_JUMP = 229,
};

// A re-plan waits while the alien still turns this much in a frame.
constexpr float STUCK_TURN_LIMIT = 3.0f;

// A pointer can outlast the use of its record, so a non-null pointer alone does not prove that the
// alien exists.
bool live(const Alien* a) { return a && a->in_use; }

// Null without an arena, so the loops over the list simply run zero times.
Alien* first_in_arena(const Alien* a) { return a->arena ? a->arena->aliens.get() : nullptr; }

// ---- mode 1 ----

void steer_formation(Alien* a) {
    const Alien* leader = a->leader;
    // Without a leader there is no place to keep, so the mode ends.
    if (!leader) {
        a->move_mode = MODE_NONE;
        return;
    }
    float s, c;
    sin_cos_deg(leader->heading, &s, &c);
    const Vector o = a->waypoint, lp = leader->position, p = a->position;
    // The waypoint serves as an offset in the leader's frame: y is the distance behind, x the
    // distance to the side. With the leader at heading 0, an offset of (3, 10, 0) gives a point at
    // -10 in x and -3 in y from it.
    const Vector t = {lp.x - o.y * c + o.x * s, lp.y - o.y * s - o.x * c, lp.z + o.z};
    a->move_target = t;
    const float dx = t.x - p.x, dy = t.y - p.y, dz = t.z - p.z;
    // The distance the alien can cover this frame. From that far or farther it is pushed along;
    // nearer than that it is set right on its place, which avoids overshooting. Comparing squares
    // saves the root.
    const float reach = a->speed_a * game_timer.seconds;
    if (dx * dx + dy * dy + dz * dz >= reach * reach) {
        // The turn comes before the push, so the push follows the new heading even if that does
        // not yet point at the place.
        turn_toward_point(a, &t);
        float hs, hc;
        sin_cos_deg(a->heading, &hs, &hc);
        Vector push = a->push;
        push.x += a->speed_a * hc;
        push.y += a->speed_a * hs;
        // Height changes by at most this much in a frame. With a step of 1, a gap of 3 adds 1 to
        // the push, while a gap of 0.4 sets the push to exactly 0.4.
        const float turns = game_timer.smoothed_factor;
        if (t.z - turns >= p.z)
            push.z += turns;
        else if (t.z + turns > p.z)
            push.z = t.z - p.z;
        else
            push.z -= turns;
        a->push = push;
        return;
    }
    a->position = t;
    // Straight toward the leader's number, without wrapping.
    const float step = 180.0f * game_timer.seconds, want = leader->heading;
    if (a->heading < want)
        a->heading = std::fmin(a->heading + step, want);
    else if (a->heading > want)
        a->heading = std::fmax(a->heading - step, want);
}

// ---- mode 15 ----

void steer_alert(Alien* a) {
    Damp* hero = hero_record();
    if (a->arena.get() != hero->current_arena.get()) return;
    // The sound is started on one frame in 32; the counter below is renewed on every frame.
    if ((hero->frame_counter & 31) == 0) {
        const Vector p = a->position;
        SOUND_Play(nullptr, LevelSamples[SAMPLE_ALERT], 0x1000E, &p, &a->position, nullptr, 0x7FFF, 1.0f, 50);
    }
    // Set again each frame, so the counter stays up while an alien in the hero's arena is in this
    // mode.
    hero->alert_counter = 10;
}

// ---- mode 30 ----

// The live member of the chain of that leader with that id, first in list order.
Alien* chain_member(Alien* first, const Alien* leader, int id) {
    for (Alien* q = first; q; q = q->next)
        if (q->in_use && q->leader.get() == leader && q->instance_id == id) return q;
    return nullptr;
}

Vector ref_point(const Alien* a, int k) {
    // Reads the unrotated point of the type, not the alien's own ref_points, because rotated
    // applies the heading itself. Without a type the offset is zero.
    const EnemyType* t = a->type;
    return t ? t->ref_points[k] : Vector{0, 0, 0};
}

Vector rotated(const Alien* a, const Vector* v) {
    Matrix m;
    // The translation is zero, so the result is an offset to add to a position. The pitch is left
    // out.
    make_matrix_zyx(a->spin, 0.0f, a->heading, a->scale, 0, 0, 0, &m);
    Vector out;
    rotate_vector(&m, v, &out);
    return out;
}

void steer_chain(Alien* a) {
    const Alien* leader = a->leader;
    bool broken = !live(leader);
    Alien* first = first_in_arena(a);
    // Every lower id must be present. If ids 0, 1 and 3 remain, member 3 misses 2 and leaves the
    // chain, while 0 and 1 stay in it.
    for (int id = 0; !broken && id < a->instance_id; id++) broken = !chain_member(first, leader, id);
    if (broken) {
        a->leader = nullptr;
        a->move_mode = MODE_NONE;
        return;
    }
    // Member 0 places the whole chain in one pass, from the leader outward; the others only check
    // that the chain is whole.
    if (a->instance_id != 0) return;
    const Alien* p = leader;
    // The joint on the previous link: the leader joins at its point 0, each member carries the
    // next one at its point 1, and a member hangs by its own point 0.
    Vector j = ref_point(p, 0);
    for (int i = 0;; i++) {
        Alien* m = chain_member(first, leader, i);
        if (!m) break;
        // Headings of leader + 90 i, as the chain was built (not wrapped).
        m->heading = leader->heading + 90.0f * float(i);
        m->last_heading = m->heading;
        const Vector pj = rotated(p, &j), own = ref_point(m, 0), mj = rotated(m, &own), pp = p->position;
        // Puts the member's own point on the joint: with the previous link at x 100, its joint
        // offset 5 and the member's offset -2, the member goes to 107.
        m->position = {pp.x + pj.x - mj.x, pp.y + pj.y - mj.y, pp.z + pj.z - mj.z};
        p = m;
        j = ref_point(m, 1);
    }
}

// ---- mode 61 ----

void steer_projectile(Alien* a) {
    float s, c, sp, cp;
    sin_cos_deg(a->heading, &s, &c);
    sin_cos_deg(a->pitch, &sp, &cp);
    const float step = a->move_speed * game_timer.seconds;
    const Vector from = a->position;
    Vector to = {from.x + step * c * cp, from.y + step * s * cp, from.z + step * sp};
    // The projectile moves its position directly instead of adding to its push. The start is kept
    // in from, so the whole path of this frame can be tested and a fast projectile does not skip a
    // thin wall.
    a->position = to;
    float life;
    // The first float of kind_data is the remaining life in seconds, as op_set_kind_word can write
    // it.
    memcpy(&life, a->kind_data, 4);
    life -= game_timer.seconds;
    memcpy(a->kind_data, &life, 4);
    if (life <= 0.0f) {
        kill_alien(a);
        return;
    }
    Arena* arena = a->arena;
    Vector hit;
    if (arena && trace_segment(&from, &to, arena->nodes, arena->triangles, arena->vertices, &hit)) {
        // Moved back to the hit point before the kill, so that the death takes place at the wall
        // and not beyond it.
        a->position = hit;
        kill_alien(a);
        return;
    }
    float box[6];
    memcpy(box, hero_record()->box, sizeof box);
    // The hero's box is widened by 1 on each horizontal side, while its height is unchanged. It is
    // a copy, so the hero's own box stays as it was.
    box[0] -= 1.0f;
    box[1] -= 1.0f;
    box[3] += 1.0f;
    box[4] += 1.0f;
    Vector point;
    if (segment_hits_box(&from, &to, box, &point, nullptr)) {
        // A hit on the hero only sets the flag and stops the projectile at the box; this step does
        // not kill it. A miss clears the flag, so it speaks for the latest tested frame.
        a->contact |= CONTACT_PLAYER_BOX;
        a->position = point;
    } else {
        a->contact &= uint8_t(~CONTACT_PLAYER_BOX);
    }
}

// ---- mode 74 ----

void steer_ride(Alien* a) {
    const Alien* t = a->target;
    // Reference points are numbered 0..7; a larger number rides nothing.
    if (!live(t) || t->hit_points == 0 || a->target_a >= MAX_REF_POINTS || a->target_b >= MAX_REF_POINTS) {
        a->move_mode = MODE_NONE;
        return;
    }
    const Vector tb = t->ref_points[a->target_b], oa = a->ref_points[a->target_a], p = a->position;
    // Shifts the alien by the gap between the two points: with its own point at x 12 and the
    // target's at 15, it moves by 3. Heading and pitch are then taken from the target.
    a->position = {p.x + tb.x - oa.x, p.y + tb.y - oa.y, p.z + tb.z - oa.z};
    a->heading = t->heading;
    a->pitch = t->pitch;
}

// ---- mode 88 ----

void steer_cruise(Alien* a) {
    // A move_arg of 0 means braking to a stop, any other value means reaching speed_a. speed_b is
    // the gain per second and speed_c the loss: from 10 toward 20 with a gain of 40, a frame of
    // 0.05 seconds gives 12.
    const float target = a->move_arg ? a->speed_a : 0.0f;
    float v = a->move_speed;
    if (v < target)
        v = std::fmin(v + a->speed_b * game_timer.seconds, target);
    else if (v > target)
        v = std::fmax(v - a->speed_c * game_timer.seconds, target);
    a->move_speed = v;
    float s, c;
    sin_cos_deg(a->heading, &s, &c);
    Vector push = a->push;
    // Aliens that fall are pushed only along the ground and their pitch is ignored; for others the
    // push is split by pitch into level and upright parts.
    if (a->flag_word & ALIEN_FALLS) {
        push.x += v * c;
        push.y += v * s;
    } else {
        float sp, cp;
        sin_cos_deg(a->pitch, &sp, &cp);
        push.x += v * c * cp;
        push.y += v * s * cp;
        push.z += v * sp;
    }
    a->push = push;
    // The exact comparison works because fmin and fmax return the target itself once it is
    // reached. The mode therefore ends only when braking is complete.
    if (!a->move_arg && v == target) {
        a->move_mode = MODE_NONE;
        return;
    }
    const Vector p = a->position, l = a->last_position;
    const float moved = std::fabs(p.x - l.x) + std::fabs(p.y - l.y) + std::fabs(p.z - l.z);
    // Here detour_state counts frames in which the alien pushes but hardly moves. A push of 1 or
    // less, or a movement of at least 0.2, starts the count again.
    if (std::fabs(push.x) + std::fabs(push.y) + std::fabs(push.z) <= 1.0f || moved >= 0.2f)
        a->detour_state = 0;
    else
        a->detour_state++;
}

// ---- mode 229 ----

void steer_jump(Alien* a) {
    // The first two floats of kind_data are the jump's length and the time passed so far, in
    // seconds.
    float f[2];
    memcpy(f, a->kind_data, sizeof f);
    f[1] += game_timer.seconds;
    memcpy(a->kind_data, f, sizeof f);
    // Floor contact counts only from half time on: in a jump of 1 second, the floor is ignored for
    // the first 0.5, so the floor it left does not end the jump at once.
    if (f[1] >= f[0] * 0.5f && a->floor) {
        a->move_mode = MODE_NONE;
        a->velocity = {0, 0, 0};
    }
}

// ---- modes 43, 78, 197 ----

float turned_by(float before, float after) {
    float d = std::fabs(after - before);
    // Takes the shorter way round: from 350 to 10 the plain difference is 340, and the result is
    // 20. Both headings are expected within one turn.
    return d > 180.0f ? 360.0f - d : d;
}

void steer_going(Alien* a) {
    const float before = a->heading;
    if (a->flag_word & ALIEN_FALLS)
        steer_walker(a);
    else
        steer_flyer(a);
    // The step just taken may have ended the alien or its mode, so both are tested again. Beyond
    // this point only an alien whose contact asks for a new plan goes on.
    if (!a->in_use || a->move_mode == MODE_NONE || !(a->contact & CONTACT_REPLAN)) return;
    if (turned_by(before, a->heading) >= STUCK_TURN_LIMIT) return;
    // The count goes up here and again after a re-plan. If nothing else changes it, the first
    // blockage takes it from 0 to 1, re-plans and leaves 2; the next makes it 3 and goes to the
    // last resorts below.
    a->detour_state++;
    if (a->move_mode == MODE_ROAM) {
        a->move_mode = MODE_NONE;
        a->move_speed = 0.0f;
    } else if (a->detour_state <= 2) {
        replan_detour(a);
        a->detour_state++;
    } else if (a->move_mode == MODE_GO_TO) {
        // The last resort for an alien sent to a point: it is moved straight at the waypoint, each
        // axis limited to one frame's travel. With a limit of 2, a gap of 5 moves 2 and a gap of
        // -0.5 closes fully.
        const float m = a->move_speed * game_timer.seconds;
        const Vector w = a->waypoint, p = a->position;
        a->position = {p.x + std::fmax(-m, std::fmin(m, w.x - p.x)), p.y + std::fmax(-m, std::fmin(m, w.y - p.y)),
                       p.z + std::fmax(-m, std::fmin(m, w.z - p.z))};
    } else {
        a->move_mode = MODE_NONE;
        a->move_speed = 0.0f;
    }
}

// The point a percent of the distance toward the player point and b percent
// to its side, at the player point's height.
Vector near_player_point(const Alien* a, float pa, float pb) {
    const Vector p = a->position;
    const float dx = player_point.x - p.x, dy = player_point.y - p.y, dz = player_point.z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float h = heading_to_point(&p, &player_point);
    float s, c;
    sin_cos_deg(h, &s, &c);
    // With the player point 40 away at heading 0, 50 and 25 percent give 20 forward in x and -10
    // in y. The distance includes the height difference, though it is laid out level.
    return {p.x + (pa * c + pb * s) * d * 0.01f, p.y + (pa * s - pb * c) * d * 0.01f, player_point.z};
}

}  // namespace

void steer_alien(Alien* a) {
    // The count runs down only while the alien has no leader. It may pass below 0 by part of a
    // step, and stops there.
    if (!a->leader && a->settle_turns > 0) a->settle_turns = int16_t(a->settle_turns - game_timer.turns);
    switch (a->move_mode) {
    case MODE_FORMATION: steer_formation(a); break;
    case MODE_APPROACH: {
        const Vector t = {player_point.x, player_point.y, player_point.z + 8.0f};
        approach_step(a, &t);
        break;
    }
    case MODE_ALERT: steer_alert(a); break;
    case MODE_CHAIN: steer_chain(a); break;
    case MODE_PROJECTILE: steer_projectile(a); break;
    case MODE_RIDE: steer_ride(a); break;
    case MODE_CRUISE: steer_cruise(a); break;
    case MODE_JUMP: steer_jump(a); break;
    case MODE_GO_NEAR:
    case MODE_GO_TO:
    case MODE_ROAM: steer_going(a); break;
    // Modes without a step here, MODE_NONE among them, leave the alien as it is.
    default: break;
    }
}

// Callers set move_target first, then this enters the mode, drops the path and plans the way.
// Steering takes over from the next steer_alien.
void start_going(Alien* a, int mode) {
    a->move_mode = uint8_t(mode);
    a->path = nullptr;
    plan_detour(a);
    // Cleared after planning, so each journey starts with a fresh count of blockages. The flag
    // goes too, or a request left from an earlier journey would count as a blockage at once.
    a->detour_state = 0;
    a->detour_count = 0;
    a->detour_data = {0, 0, 0};
    a->contact &= uint8_t(~CONTACT_REPLAN);
}

int op_stop_moving(ScriptCall& call, ScriptCommand&) {
    // Only the mode ends; speed and path stay, unlike op_cruise with 2.
    call.alien->move_mode = MODE_NONE;
    return STEP_CONTINUE;
}

int op_approach_player(ScriptCall& call, ScriptCommand&) {
    call.alien->move_mode = MODE_APPROACH;
    return STEP_CONTINUE;
}

int op_alert(ScriptCall& call, ScriptCommand&) {
    call.alien->move_mode = MODE_ALERT;
    return STEP_CONTINUE;
}

int op_cruise(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t m = c.op[0].u;
    // 2 halts at once. 0 enters the cruise mode in order to brake, and that mode ends itself at
    // speed 0; other values speed up to speed_a.
    if (m == 2) {
        a->move_mode = MODE_NONE;
        a->move_speed = 0.0f;
        a->path = nullptr;
    } else {
        a->move_mode = MODE_CRUISE;
        a->move_arg = uint8_t(m);
    }
    return STEP_CONTINUE;
}

int op_go_to_point(ScriptCall& call, ScriptCommand& c) {
    call.alien->move_target = {c.op[0].f, c.op[1].f, c.op[2].f};
    start_going(call.alien, MODE_GO_TO);
    return STEP_CONTINUE;
}

int op_go_near_player(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // With the hero in another arena nothing changes, and the alien goes on in whatever mode it
    // had.
    if (a->arena.get() != hero_record()->current_arena.get()) return STEP_CONTINUE;
    Vector t = near_player_point(a, c.op[0].f, c.op[1].f);
    t.z += a->hover_height;
    a->move_target = t;
    start_going(a, MODE_GO_NEAR);
    return STEP_CONTINUE;
}

int op_go_near_remote_bomb(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const Alien* bomb = hero_record()->remote_bomb;
    if (!bomb) return STEP_CONTINUE;
    float r = c.op[0].f;
    const Vector b = bomb->position, p = a->position;
    float ux = p.x - b.x, uy = p.y - b.y;
    const float len = std::sqrt(ux * ux + uy * uy);
    // Standing exactly over the bomb leaves no direction; the zeros are kept, which avoids a
    // division by zero and makes the bomb's own place the goal.
    if (len > 0.0f) {
        ux /= len;
        uy /= len;
    }
    Vector t = {b.x + ux * r, b.y + uy * r, b.z + 2.5f + a->hover_height};
    // The goal stays the full distance from the bomb, but the sideways scatter is capped at 6.
    // With an operand of 10 and a random number of 24576, j is 6 * 8192 / 16384 = 3, applied at
    // right angles to the line from the bomb.
    r = std::fmin(r, 6.0f);
    const float j = r * float(zef_rand() - 16384) / 16384.0f;
    t.x += j * -uy;
    t.y += j * ux;
    a->move_target = t;
    start_going(a, MODE_GO_TO);
    return STEP_CONTINUE;
}

int op_flank(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const Alien* partner = a->parent;
    if (!partner) return STEP_CONTINUE;
    const Vector p = a->position, q = partner->position;
    float a1 = heading_to_point(&player_point, &p);
    // Both angles are taken at the player point and the difference is folded into -180 to 180: the
    // alien at 10 and its partner at 350 give 340, then -20.
    float d = heading_to_point(&player_point, &q) - a1;
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    // More than 120 degrees apart already, so the script simply goes on to its next command.
    if (std::fabs(d) > 120.0f) return STEP_CONTINUE;
    // Jumps to the first position only if the two are close together, the hero is in view within
    // 32, and the 42 ahead have floor at their end and no wall.
    if (std::fabs(d) < 45.0f && alien_sees_player(a, 32.0f, 10.0f) && probe_floor(a, -42.0f, 0.0f, 0.0f) &&
        !probe_wall(a, 0.0f, 42.0f))
        return script_goto(call, c.op[0].pos);
    // Turns the outward direction 60 degrees to the partner's side: with the alien at 10 and a
    // difference of -20, it becomes -50. The goal lies 20 from the alien that way, and the script
    // jumps to the second position.
    a1 += d > 0.0f ? 60.0f : -60.0f;
    float s, co;
    sin_cos_deg(a1, &s, &co);
    a->move_target = {p.x + 20.0f * co, p.y + 20.0f * s, player_point.z + a->hover_height};
    start_going(a, MODE_GO_NEAR);
    return script_goto(call, c.op[1].pos);
}

int op_ride(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t ra = c.op[0].u, rb = c.op[1].u;
    // Tested before the numbers are cut to 8 bits, since 256 would otherwise pass as point 0.
    if (ra >= MAX_REF_POINTS || rb >= MAX_REF_POINTS) {
        log_debug_errorf("%s ride on reference points %u, %u", call_type_name(call), unsigned(ra), unsigned(rb));
        return STEP_CONTINUE;
    }
    a->target_a = uint8_t(ra);
    a->target_b = uint8_t(rb);
    char key[32];
    for (Alien* q = first_in_arena(a); q; q = q->next) {
        if (!q->in_use || q->arena.get() != a->arena.get() || !q->type) continue;
        // An alien is named by its type name, an underscore and its id, such as name_3 for id 3.
        snprintf(key, sizeof key, "%s_%d", q->type->name, q->instance_id);
        if (strcmp(key, c.op[2].name) != 0) continue;
        // The search does not stop at a match, so the last one in the list is ridden. Without a
        // match the mode stays as it was, though the two point numbers are already stored.
        a->target = q;
        a->leader = q;
        a->move_mode = MODE_RIDE;
    }
    return STEP_CONTINUE;
}

int op_order(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // The operands vary in number with the kind and the selector, so i walks through them and each
    // branch must step past just what it used.
    int i = 0, kind = int(c.op[i++].u);
    const void* order = nullptr;
    // Declared out here because order may hold its address until order_aliens is called.
    Vector point;
    bool given = true;
    if (kind == 7) {
        const uint32_t m = c.op[i++].u;
        if (m == 0xFE) {
            order = ScriptBlob + c.op[i].u;  // an offset of 0 stays the blob's start here
            i += 2;
        } else if (m == 0xFC || m == 0x0C) {
            order = c.op[i++].pos;
            if (m == 0xFC) kind = 252;
        } else {
            // Nothing will be sent, but the operands that follow are still read in turn.
            given = false;  // no ordered position
        }
    } else if (kind == 43) {
        point = near_player_point(a, c.op[i].f, c.op[i + 1].f);
        order = &point;
        i += 2;
    }
    const int s = int(c.op[i++].u);
    uint32_t v = 0;
    const char* name = "";
    // The number comes before the name for selectors 6 and 10, but after it for 5, hence two
    // separate tests in this order.
    if (s == 6 || s == 10) v = c.op[i++].u;
    if (s == 2 || s == 4 || s == 5 || s == 6 || s == 7 || s == 10) name = c.op[i++].name;
    if (s == 5) v = c.op[i++].u;
    if (given) order_aliens(a, kind, order, s, name, v);
    return STEP_CONTINUE;
}
