// Explosions, contact damage and blasts: an explosion sprite at a point,
// with or without a blast there; damage to whatever touches the alien's box;
// blowing the alien up; hurting the player character directly.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/boxtests.h"
#include "main/aliens/death.h"
#include "main/aliens/script.h"
#include "main/aliens/worldcmd.h"
#include "main/app/control.h"
#include "main/app/forcefb.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/player.h"
#include "main/level/weapons.h"

namespace {

constexpr int BLAST_HIT_KIND = -5;
constexpr int8_t CONTACT_HIT_KIND = -4;
constexpr uint8_t CONTACT_HIT_MARK = 0xFD;
constexpr uint32_t CONTACT_SKIPPED = 0x820;  // not a target, or a projectile
constexpr int BLAST_ALL = -1;

// The explosion point of the command's operands from op[0] on; false for a
// reference point past the alien's eight. *next is the first operand after it.
bool explosion_point(const ScriptCall& call, const ScriptCommand& c, Vector* out, int* next) {
    // The first operand picks how the point is given. With 3, the second operand numbers a
    // reference point, so the remaining operands start at op[2]; otherwise three floats follow and
    // they start at op[4].
    const Alien* a = call.alien;
    const uint32_t src = c.op[0].u;
    if (src == 3) {
        *next = 2;
        return script_ref_point(call, c.op[1].u, out);
    }
    *next = 4;
    const Vector v = {c.op[1].f, c.op[2].f, c.op[3].f};
    const Vector p = a->position;
    if (src == 1)
        *out = {p.x + v.x, p.y + v.y, p.z + v.z};
    else if (src == 2)
        *out = alien_frame_point(a, v);
    else
        *out = v;
    return true;
}

float truncated(float f) { return float(trunc_i32(f)); }

// Scales a copy, so the alien's own world_box stays as it was.
void scaled_box(const Alien* a, float* box) {
    memcpy(box, a->world_box, 6 * sizeof(float));
    scale_box(a->hit_box_scale, box);
}

// The scaled box only gates the test: a hit also needs a visible part whose own unscaled box meets
// the hero's. Damage is dealt per touching part, so three parts at damage 10 call damage_player
// three times. An alien without a type or parts never hits.
bool touch_player(Alien* a, const float* box, int damage) {
    Damp* hero = hero_record();
    float player[6];
    memcpy(player, hero->box, sizeof player);
    if (!boxes_overlap(box, player)) return false;
    const EnemyType* type = a->type;
    bool hit = false;
    for (int32_t i = 0; type && type->parts && i < type->part_count; i++) {
        if (a->hidden_parts & part_bit(i)) continue;
        float part[6];
        memcpy(part, type->parts[i].world_box, sizeof part);
        if (!boxes_overlap(part, player)) continue;
        const Vector p = a->position;
        damage_player(damage, &p);
        hit = true;
    }
    return hit;
}

// Unlike the hero's test, this compares whole boxes, and each alien touched is hurt at most once
// per call.
bool touch_aliens(Alien* a, const float* box, int damage) {
    bool hit = false;
    for (Alien* q = a->arena->aliens; q; q = q->next) {
        if (!q->in_use || (q->flag_word & CONTACT_SKIPPED) || q == a) continue;
        float other[6];
        memcpy(other, q->world_box, sizeof other);
        if (!boxes_overlap(box, other)) continue;
        hit = true;
        q->hit_mark = CONTACT_HIT_MARK;
        q->hit_kind = CONTACT_HIT_KIND;
        q->hit_heading = a->heading;
        q->hit_pitch = a->pitch;
        const Vector at = q->position;
        ff_set_source(damage, &at);
        // Aliens at or above this limit lose no points, yet they are still marked and count as
        // hit.
        if (q->hit_points < ALIEN_UNHURT_HP) {
            q->hit_points = hit_points_less(q->hit_points, damage);
            if (q->hit_points <= 0) kill_alien(q);
        }
    }
    return hit;
}

}  // namespace

int contact_damage(Alien* alien, int targets, int damage, uint32_t options) {
    float box[6];
    scaled_box(alien, box);
    bool hit = false;
    if (targets & 0x01) hit = touch_player(alien, box, damage);
    // The call stands left of the || so that the aliens are hurt even when the hero was already
    // hit; the other way round it would be skipped. The arena is checked first because
    // touch_aliens reads its list.
    if ((targets & 0x02) && alien->arena) hit = touch_aliens(alien, box, damage) || hit;
    if (hit && (options & 0x01)) {
        alien->hit_points = 0;
        kill_alien(alien);
    }
    return hit ? 1 : 0;
}

int op_explosion(ScriptCall& call, ScriptCommand& c) {
    Vector at;
    int next;
    if (explosion_point(call, c, &at, &next)) spawn_explosion(call.alien->arena, &at, c.op[next].f);
    return STEP_CONTINUE;
}

// After the point come the explosion's operand, the radius, the damage and the blast's integer
// argument: op[2] to op[5] for a reference point, else op[4] to op[7]. Radius and damage lose
// their fractions.
int op_explosion_blast(ScriptCall& call, ScriptCommand& c) {
    Vector at;
    int next;
    if (!explosion_point(call, c, &at, &next)) return STEP_CONTINUE;
    spawn_explosion(call.alien->arena, &at, c.op[next].f);
    const float radius = truncated(c.op[next + 1].f);
    const int damage = trunc_i32(c.op[next + 2].f);
    apply_blast_damage(&at, damage, radius, 1, nullptr, int(c.op[next + 3].u), BLAST_HIT_KIND);
    return STEP_CONTINUE;
}

int op_contact_damage(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t options = c.op[2].u;
    const int hit = contact_damage(a, int(c.op[0].u), int(c.op[1].u), options);
    // Zero points tell that contact_damage killed the alien itself, so ending the script wins over
    // the jump on a hit.
    if (a->hit_points == 0) return STEP_END;
    if (hit && (options & 0x02)) return script_goto(call, c.op[3].pos);
    return STEP_CONTINUE;
}

int op_blow_up(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const float radius = c.op[0].f, damage = c.op[1].f, k = c.op[2].f;
    a->flag_word |= ALIEN_NOT_TARGET;
    // A zero radius or damage leaves out the blast, but the alien still dies.
    if (radius != 0.0f && damage != 0.0f) {
        const Vector p = a->position;
        apply_blast_damage(&p, trunc_i32(damage), truncated(radius), 0, nullptr, BLAST_ALL, BLAST_HIT_KIND);
    }
    float box[6];
    memcpy(box, a->world_box, sizeof box);
    // Stretches the box in height about its middle before kill_alien runs: from 0 to 10 with k
    // 0.5, the middle is 5 and the box becomes 2.5 to 7.5.
    const float m = (box[2] + box[5]) / 2;
    box[5] = (box[5] - m) * k + m;
    box[2] = (box[2] - m) * k + m;
    memcpy(a->world_box, box, sizeof box);
    kill_alien(a);
    return STEP_END;
}

// No touch or distance is tested here; the alien gives only its heading.
int op_damage_player(ScriptCall& call, ScriptCommand& c) {
    damage_player_at(int32_t(c.op[0].u), call.alien->heading);
    return STEP_CONTINUE;
}
