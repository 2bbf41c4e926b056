// Turning and aiming: commands that set or change the alien's heading,
// pitch and spin.
#include <cmath>
#include <cstring>

#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/boxtests.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"

namespace {

float flat_distance(const Vector& a, const Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The aiming error of one random draw: (r - 10) * (100 - accuracy) / d.
float aim_error(float accuracy, float d) { return float(random_below(20) - 10) * (100.0f - accuracy) / d; }

// The point (a along, b across) in the player's frame.
Vector player_frame_point(float a, float b) {
    // A positive a lies against the player's heading: at heading 0 the cosine is 1 and the sine 0,
    // so a = 10 gives player_point.x - 10.
    float s, c;
    sin_cos_deg(player_heading, &s, &c);
    return {player_point.x - a * c - b * s, player_point.y - b * c - a * s, player_point.z};
}

// Rates are in degrees per second: a rate of 90 over 0.05 seconds gives a step of 4.5 degrees, so
// the turning speed does not depend on the frame rate.
float turn_step(float rate) { return rate * game_timer.seconds; }

}  // namespace

// The operand is read as an integer, so only whole degrees can be set; wrapping lets a script pass
// values outside one turn.
int op_set_heading(ScriptCall& call, ScriptCommand& c) {
    call.alien->heading = wrap_deg(float(c.op[0].i));
    return STEP_CONTINUE;
}

int op_turn(ScriptCall& call, ScriptCommand& c) {
    call.alien->heading = wrap_deg(call.alien->heading + turn_step(operand_f32(c.op[0])));
    return STEP_CONTINUE;
}

int op_turn_spin(ScriptCall& call, ScriptCommand& c) {
    call.alien->spin = wrap_deg(call.alien->spin + turn_step(operand_f32(c.op[0])));
    return STEP_CONTINUE;
}

// Snaps the heading at once and leaves the pitch alone; op_turn_to_player_point is the gradual
// form.
int op_face_player(ScriptCall& call, ScriptCommand&) {
    const Vector p = call.alien->position;
    call.alien->heading = wrap_deg(heading_to_point(&p, &player_point));
    return STEP_CONTINUE;
}

int op_face_player_3d(ScriptCall& call, ScriptCommand&) {
    Alien* a = call.alien;
    const Vector p = a->position;
    const float f = flat_distance(p, player_point);
    // Almost above or below the player the flat direction swings wildly with tiny moves, so within
    // 2 units the old heading stays. The pitch is still set, because the height difference is then
    // what matters.
    if (f > 2.0f) a->heading = atan2_deg(player_point.y - p.y, player_point.x - p.x);
    a->pitch = atan2_deg(player_point.z + 3.0f - p.z, f);
    a->heading = wrap_deg(a->heading);
    return STEP_CONTINUE;
}

// The same pitch as op_face_player_3d, aimed 3 units above player_point, but without touching the
// heading.
int op_pitch_to_player(ScriptCall& call, ScriptCommand&) {
    Alien* a = call.alien;
    const Vector p = a->position;
    a->pitch = atan2_deg(player_point.z + 3.0f - p.z, flat_distance(p, player_point));
    return STEP_CONTINUE;
}

int op_aim_at_player(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float accuracy = c.op[0].f;
    const Vector p = a->position;
    const float dx = player_point.x - p.x, dy = player_point.y - p.y, dz = player_point.z + 3.0f - p.z;
    // The flat distance f serves the pitch angle, the full distance d the error. The added 0.1
    // keeps the division in aim_error away from zero when the alien is exactly at the aim point.
    const float f = std::sqrt(dx * dx + dy * dy), d = std::sqrt(dx * dx + dy * dy + dz * dz) + 0.1f;
    float h = atan2_deg(dy, dx), pitch = atan2_deg(dz, f);
    // An accuracy of 100 skips the draws altogether. Otherwise the miss shrinks with distance:
    // accuracy 50 at d = 100 with a draw of 0 gives -10 * 50 / 100 = -5 degrees. The pitch has its
    // own draw and a quarter of the spread.
    if (accuracy != 100.0f) {
        h += aim_error(accuracy, d);
        pitch += aim_error(accuracy, d * 4.0f);
    }
    a->heading = wrap_deg(h);
    a->pitch = pitch;
    return STEP_CONTINUE;
}

// Turns by at most one step per call toward a point that moves and turns with the player.
// Operands: rate, accuracy, the two offsets in the player's frame, then a height added to the
// point.
int op_turn_to_player_point(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float rate = c.op[0].f, accuracy = c.op[1].f;
    Vector t = player_frame_point(c.op[2].f, c.op[3].f);
    t.z += c.op[4].f;
    const Vector p = a->position;
    const float f = flat_distance(p, t);
    float ht = atan2_deg(t.y - p.y, t.x - p.x), pt = atan2_deg(t.z - p.z + a->hover_height, f);
    if (accuracy != 100.0f) {
        // The error is drawn anew on each call, so the target angle jitters while the alien turns.
        // The 1 in both divisors keeps them above zero when the alien stands on the point.
        ht += aim_error(accuracy, 1.0f + f);
        pt += aim_error(accuracy, 4.0f * f + 1.0f);
    }
    // The error can push the target past either end of the circle, so it is wrapped again before
    // it is compared with the wrapped heading.
    ht = wrap_deg(ht);
    a->heading = approach_angle(ht, wrap_deg(a->heading), turn_step(rate));
    a->pitch = approach_angle(pt, a->pitch, turn_step(rate));
    return STEP_CONTINUE;
}

// The heading half of op_turn_to_player_point: no height operand, no pitch change and a single
// error draw.
int op_turn_to_player_point_flat(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float rate = c.op[0].f, accuracy = c.op[1].f;
    const Vector t = player_frame_point(c.op[2].f, c.op[3].f), p = a->position;
    float ht = atan2_deg(t.y - p.y, t.x - p.x);
    if (accuracy != 100.0f) ht += aim_error(accuracy, 1.0f + flat_distance(p, t));
    a->heading = approach_angle(wrap_deg(ht), wrap_deg(a->heading), turn_step(rate));
    return STEP_CONTINUE;
}

// Turns the pitch toward a fixed angle the short way round. The pitch itself is not wrapped: from
// 350 toward 10 it climbs to 370, where the difference reduces to 0 and the turn ends.
int op_turn_pitch(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    float d = c.op[1].f - a->pitch;
    // An infinite or NaN difference has no direction to turn in, so the pitch stays as it is.
    if (!std::isfinite(d)) return STEP_CONTINUE;
    // Far from the circle, whole turns first: the steps of 360 would not
    // change the number.
    if (std::fabs(d) > 360.0f * 64.0f) d = std::fmod(d, 360.0f);
    while (d < 0.0f) d += 360.0f;
    while (d > 360.0f) d -= 360.0f;
    // Here d lies in 0..360, and more than half a turn is shorter the other way: from 10 to 350, d
    // = 340 becomes -20. Exactly 180 stays positive and turns upward.
    if (d > 180.0f) d -= 360.0f;
    const float step = turn_step(c.op[0].f);
    // The step is capped by what remains, so the pitch lands on the target instead of swinging
    // around it.
    if (d > 0.0f)
        a->pitch += std::fmin(step, d);
    else if (d < 0.0f)
        a->pitch -= std::fmin(step, -d);
    return STEP_CONTINUE;
}

// Modes 1 and 2 take the heading from the velocity, and 2 also takes the pitch; mode 3 copies
// another heading by type name. Any other mode changes nothing.
int op_face_velocity(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t m = c.op[0].u;
    const Vector v = a->velocity;
    if (m == 1 || m == 2) {
        if (v.x != 0.0f && v.y != 0.0f) a->heading = atan2_deg(v.y, v.x);
        const float f = std::sqrt(v.x * v.x + v.y * v.y);
        if (m == 2 && f != 0.0f && v.z != 0.0f) a->pitch = atan2_deg(v.z, f);
        a->heading = wrap_deg(a->heading);
    } else if (m == 3) {
        // The first match in list order wins; with no arena or no match the heading is kept.
        for (const Alien* q = a->arena ? a->arena->aliens.get() : nullptr; q; q = q->next) {
            if (!q->in_use || !q->type || strcmp(q->type->name, c.op[1].name) != 0) continue;
            a->heading = q->heading;
            break;
        }
    }
    return STEP_CONTINUE;
}

int op_turn_to_parent(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t what = c.op[0].u;
    const Alien* partner = a->parent;
    // Bit 0x01 enables the whole command, so 0x80, which adds the pitch, does nothing on its own.
    if (!(what & 0x01) || !partner) return STEP_CONTINUE;
    const float step = turn_step(c.op[1].f);
    const Vector t = partner->position, p = a->position;
    a->heading = approach_angle(wrap_deg(heading_to_point(&p, &t)), wrap_deg(a->heading), step);
    if (what & 0x80) a->pitch = approach_angle(atan2_deg(t.z - p.z + a->hover_height, flat_distance(p, t)), a->pitch, step);
    return STEP_CONTINUE;
}

// Reacts only to the first overlapping alien in list order and moves the heading a quarter of the
// way between the two numbers: 40 with an away heading of 80 becomes 50. Repeated calls turn it
// further while the boxes still touch.
void turn_from_touching_alien(Alien* a) {
    float box[6], other[6];
    // Both boxes are scaled in local copies, so the stored world boxes stay unscaled for their
    // other users.
    memcpy(box, a->world_box, sizeof box);
    scale_box(a->hit_box_scale, box);
    for (const Alien* q = a->arena ? a->arena->aliens.get() : nullptr; q; q = q->next) {
        if (!q->in_use || q == a || (q->flag_word & (ALIEN_HIDDEN | ALIEN_NOT_TARGET)) || q->hit_points == 0) continue;
        memcpy(other, q->world_box, sizeof other);
        scale_box(q->hit_box_scale, other);
        if (!boxes_overlap(box, other)) continue;
        const Vector p = a->position, qp = q->position;
        // The heading from q toward the alien: atan2 toward q plus half a turn.
        float away = atan2_deg(qp.y - p.y, qp.x - p.x) + 180.0f;
        // Adding half a turn can reach 360 or more, and one turn off brings it back into range
        // before the mean is taken.
        if (away >= 360.0f) away -= 360.0f;
        // A mean of the two numbers, not of the directions.
        a->heading = 0.75f * a->heading + 0.25f * away;
        return;
    }
}

int op_keep_apart(ScriptCall& call, ScriptCommand&) {
    turn_from_touching_alien(call.alien);
    return STEP_CONTINUE;
}
