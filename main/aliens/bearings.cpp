// The distance, position and heading tests.
#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/goto.h"
#include "main/aliens/conditions.h"
#include "main/aliens/script.h"
#include "main/aliens/sight.h"
#include "main/app/control.h"
#include "main/app/clock.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/level/weapons.h"

namespace {

float coordinate(const Vector& v, uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool within(float v, float lo, float hi) { return lo <= v && v <= hi; }

// In x and y of the four-number box x0, y0, x1, y1, or the six-number box
// x0, y0, z0, x1, y1, z1 (z tested only when asked).
bool in_box(const Vector& p, const ScriptOperand* b, bool flat, bool test_z) {
    if (flat) return within(p.x, b[0].f, b[2].f) && within(p.y, b[1].f, b[3].f);
    return within(p.x, b[0].f, b[3].f) && within(p.y, b[1].f, b[4].f) && (!test_z || within(p.z, b[2].f, b[5].f));
}

float player_distance(const Alien* a, bool flat) {
    const Vector p = player_point, q = a->position;
    return flat ? get_flat_distance(&p.x, &q.x) : get_distance(&p.x, &q.x);
}

// The angle between the heading and the direction to the point, folded into
// [0, 360) and then to half a turn either side (signed) or 0..180.
float bearing(const Alien* a, const Vector& to, bool signed_form) {
    const Vector at = a->position;
    const float x = wrap_deg(a->heading - atan2_deg(to.y - at.y, to.x - at.x));
    if (x > 180.0f) return signed_form ? x - 360.0f : 360.0f - x;
    return x;
}

bool aliens_in_box(const Alien* self, const char* name, const ScriptOperand* box, bool flat, bool test_z) {
    const Arena* arena = self->arena;
    for (const Alien* q = arena ? arena->aliens.get() : nullptr; q; q = q->next) {
        const EnemyType* t = q->type;
        if (q->in_use && t && match_name(t->name, name) && in_box(q->position, box, flat, test_z)) return true;
    }
    return false;
}

bool bullets_in_box(uint32_t kinds, const ScriptOperand* box, bool flat, bool test_z) {
    for (int i = 0; bullets && i < MAX_BULLETS; i++) {
        const Bullet& b = bullets[i];
        const int32_t kind = b.flight_kind;
        if (b.state == BULLET_FREE || kind < 1 || kind > 4 || !(kinds & (1u << (kind - 1)))) continue;
        if (in_box(b.position, box, flat, test_z)) return true;
    }
    return false;
}

// One axis of the step toward a point: the part of the step along it, never
// past the point, as a push for this frame.
void push_axis(float d, float step, float length, float seconds, float* push) {
    if (d == 0.0f) return;
    float v = step * d / length;
    if (d > 0.0f && v > d) v = d;
    if (d < 0.0f && v < d) v = d;
    *push = v / seconds;
}

}  // namespace

// ---- distance and position ----

int op_if_player_distance(ScriptCall& call, ScriptCommand& c) {
    return compared(c.op[0], player_distance(call.alien, false));
}

int op_if_player_flat_distance(ScriptCall& call, ScriptCommand& c) {
    return compared(c.op[0], player_distance(call.alien, true));
}

int op_if_target_distance(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    const Vector p = a->position, t = a->move_target;
    const float x = (a->contact & CONTACT_FLOOR) ? get_flat_distance(&p.x, &t.x) : get_distance(&p.x, &t.x);
    return compared(c.op[0], x);
}

int op_if_parent_distance(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    const Alien* parent = a->parent;
    float x = 0.0f;
    if (parent) {
        const Vector p = a->position, q = parent->position;
        x = get_distance(&p.x, &q.x);
        if (x < 1.0f) x = 1.0f;
    }
    return compared(c.op[0], x);
}

// Bit 0x80 keeps the sign; axes above 2 measure z.
int op_if_player_offset(ScriptCall& call, ScriptCommand& c) {
    const Vector h = hero_record()->position, p = call.alien->position;
    const Vector d{h.x - p.x, h.y - p.y, h.z - p.z};
    const uint32_t axis = c.op[0].u;
    const float v = coordinate(d, axis & 0x7F);
    return compared(c.op[1], (axis & 0x80) ? v : std::fabs(v));
}

int op_if_position(ScriptCall& call, ScriptCommand& c) {
    return compared(c.op[1], coordinate(call.alien->position, c.op[0].u));
}

int op_if_in_box(ScriptCall& call, ScriptCommand& c) { return in_box(call.alien->position, c.op, false, true); }
int op_if_player_in_rect(ScriptCall&, ScriptCommand& c) { return in_box(hero_record()->position, c.op, true, false); }
int op_if_player_in_box(ScriptCall&, ScriptCommand& c) { return in_box(hero_record()->position, c.op, false, true); }

// A named alien of the arena (selector 255) or a flying sniper projectile of
// the selector's kinds, inside the box; z is tested only with dims 3.
int op_if_object_in_box(ScriptCall& call, ScriptCommand& c) {
    int i = 0;
    const uint32_t sel = c.op[i++].u;
    const char* name = sel == 255 ? c.op[i++].name : nullptr;
    const uint32_t dims = c.op[i++].u;
    const ScriptOperand* box = &c.op[i];
    if (name) return aliens_in_box(call.alien, name, box, dims == 2, dims == 3);
    return bullets_in_box(sel, box, dims == 2, dims == 3);
}

int op_if_ground_below(ScriptCall& call, ScriptCommand& c) {
    const Vector from = call.alien->position, to{from.x, from.y, from.z - c.op[0].f};
    return segment_blocked(&from, &to, call.alien->arena);
}

// Pushes the alien toward the point by speed units a second along the
// |dx| + |dy| (+ |dz|) length; true on arrival. A falling alien keeps its
// height to gravity.
int op_step_toward(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const bool falls = a->flag_word & ALIEN_FALLS;
    const Vector p = a->position;
    const Vector d{c.op[1].f - p.x, c.op[2].f - p.y, c.op[3].f - p.z};
    float length = std::fabs(d.x) + std::fabs(d.y) + (falls ? 0.0f : std::fabs(d.z));
    if (length <= 0.1f) length = 0.1f;
    const float seconds = game_timer.seconds, step = c.op[0].f * seconds;
    Vector push = a->push;
    push_axis(d.x, step, length, seconds, &push.x);
    push_axis(d.y, step, length, seconds, &push.y);
    if (!falls) push_axis(d.z, step, length, seconds, &push.z);
    a->push = push;
    return length < 0.5f;
}

// ---- headings ----

// Whole turns off by the truncated count of turns (the factor is the
// single-precision 1/360); -360 gives 360.
float heading_in_range(float h) {
    const float turn = 0.0027777778f;
    if (h >= 360.0f) return h - float(trunc_i32(h * turn)) * 360.0f;
    if (h < 0.0f) return h + float(trunc_i32((360.0f - h) * turn)) * 360.0f;
    return h;
}

int op_if_heading(ScriptCall& call, ScriptCommand& c) { return compared(c.op[0], heading_in_range(call.alien->heading)); }

int op_if_player_bearing(ScriptCall& call, ScriptCommand& c) {
    return compared(c.op[0], bearing(call.alien, player_point, false));
}

int op_if_player_bearing_signed(ScriptCall& call, ScriptCommand& c) {
    return compared(c.op[0], bearing(call.alien, player_point, true));
}

int op_if_parent_bearing(ScriptCall& call, ScriptCommand& c) {
    const Alien* parent = call.alien->parent;
    return compared(c.op[0], parent ? bearing(call.alien, parent->position, true) : 0.0f);
}

// Turns toward the angle; with a branch operand (not the byte 255) the
// branch acts when the heading reaches it. The heading is wrapped after the
// branch unless that ended the call.
int op_turn_toward(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float angle = c.op[1].f;
    const float h = approach_angle(angle, a->heading, c.op[0].f * game_timer.seconds);
    a->heading = h;
    const int step = c.has_branch ? script_branch(call, c, h == angle) : STEP_CONTINUE;
    if (step != STEP_END) a->heading = wrap_deg(a->heading);
    return step;
}
