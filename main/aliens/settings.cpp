// Alien settings, flags and variables: the commands most scripts begin with.
#include <cmath>
#include <cstring>

#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/death.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/forcefb.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "platform/space.h"

namespace {

// Goes through operand_f32 instead of reading .f, so the setters built on it take an operand that
// names a cell as well as a plain number.
float value(const ScriptCommand& c, int i) { return operand_f32(c.op[i]); }

}  // namespace

// An empty name, and a name that space_contains rejects, both become null. A field filled through
// here therefore holds either null or a non-empty name inside the space, and readers need only
// test for null.
ref32<char> blob_name(const char* name) {
    if (!name[0] || !space_contains(name)) return nullptr;
    return const_cast<char*>(name);
}

int op_set_group_rank(ScriptCall& call, ScriptCommand& c) {
    // Only the low 8 bits are kept: an operand of 256 is stored as 0. The obey limit and the hit
    // flag below are cut the same way.
    call.alien->group_rank = uint8_t(c.op[0].u);
    return STEP_CONTINUE;
}

int op_set_obey_limit(ScriptCall& call, ScriptCommand& c) {
    call.alien->obey_limit = uint8_t(c.op[0].u);
    return STEP_CONTINUE;
}

// Applies a signed change: a negative operand hurts the alien and also starts force feedback from
// its position, a positive one heals. Ends the script step when the alien dies of it.
int op_add_hit_points(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const int32_t d = c.op[0].i;
    if (d < 0) {
        // The position is copied to a local because the alien record is packed, and ff_set_source
        // needs a pointer to an aligned Vector.
        const Vector p = a->position;
        ff_set_source(d, &p);
    }
    // Hit points at or above ALIEN_UNHURT_HP are left as they are. The change is widened to 64
    // bits before it is negated, since negating the lowest int32 value would overflow.
    if (a->hit_points < ALIEN_UNHURT_HP) a->hit_points = hit_points_less(a->hit_points, -int64_t(d));
    // This test runs whatever the change was, so an alien already at 0 is killed here even by a
    // change of 0. STEP_END keeps the script from running on for an alien that has just been
    // killed.
    if (a->hit_points <= 0) {
        a->hit_points = 0;
        kill_alien(a);
        return STEP_END;
    }
    return STEP_CONTINUE;
}

int op_set_hit_flag(ScriptCall& call, ScriptCommand& c) {
    call.alien->hit_flag = uint8_t(c.op[0].u);
    return STEP_CONTINUE;
}

int op_set_id(ScriptCall& call, ScriptCommand& c) {
    // The low 16 bits are read back as signed, so 0xFFFF becomes an id of -1.
    call.alien->instance_id = int16_t(c.op[0].u & 0xFFFF);
    return STEP_CONTINUE;
}

int op_set_anim_sound(ScriptCall& call, ScriptCommand& c) {
    // The script's number is one above the stored frame: 5 is stored as 4, and 0 as -1.
    call.alien->anim_sound_frame = int16_t(int(c.op[0].u) - 1);
    call.alien->anim_sound = blob_name(c.op[1].name);
    return STEP_CONTINUE;
}

int op_set_death_sound(ScriptCall& call, ScriptCommand& c) {
    call.alien->death_sound = blob_name(c.op[0].name);
    return STEP_CONTINUE;
}

int op_set_hit_effect(ScriptCall& call, ScriptCommand& c) {
    call.alien->hit_effect = blob_name(c.op[0].name);
    return STEP_CONTINUE;
}

int op_set_death_script(ScriptCall& call, ScriptCommand& c) {
    // Only the position of the script is remembered; nothing jumps there now.
    call.alien->death_script = c.op[0].pos;
    return STEP_CONTINUE;
}

// Each use makes one command that resolves operand 0 and stores it in the named float field, with
// no clamping or range check.
#define SET_VALUE(fn, field)                            \
    int fn(ScriptCall& call, ScriptCommand& c) {        \
        call.alien->field = value(c, 0);                \
        return STEP_CONTINUE;                           \
    }
SET_VALUE(op_set_speed_a, speed_a)
SET_VALUE(op_set_speed_b, speed_b)
SET_VALUE(op_set_speed_c, speed_c)
SET_VALUE(op_set_move_speed, move_speed)
SET_VALUE(op_set_gravity, gravity)
SET_VALUE(op_set_friction, friction)
SET_VALUE(op_set_anim_rate, anim_rate)
SET_VALUE(op_set_hover_height, hover_height)
SET_VALUE(op_set_path_speed, path_speed)
SET_VALUE(op_set_path_side_offset, path_side_offset)
SET_VALUE(op_set_roll_radius, roll.roll_radius)
SET_VALUE(op_set_blast_range, blast_range)
SET_VALUE(op_set_hit_box_scale, hit_box_scale)
// The f32 operands read the same way (their cell is null).
SET_VALUE(op_set_path_heading_offset, path_heading_offset)
SET_VALUE(op_set_pitch, pitch)
#undef SET_VALUE

int op_set_kind_word(ScriptCall& call, ScriptCommand& c) {
    const float v = c.op[0].f;
    // The bits of the float go into the first four bytes of kind_data, which several features
    // share: a projectile keeps its remaining life there, a jump its times, op_set_tilt an integer
    // and op_freeze_orientation a rotation. Whichever writes last wins, so these uses must not
    // overlap on one alien.
    memcpy(call.alien->kind_data, &v, 4);
    return STEP_CONTINUE;
}

int op_set_anim_rate_by_speed(ScriptCall& call, ScriptCommand& c) {
    // A divisor of 0 (or one so small the quotient leaves the f32 range)
    // would make the rate infinite: the rate stays.
    const float n = c.op[1].f;
    if (n == 0.0f) return STEP_CONTINUE;
    // With a speed of 12 and a divisor of 40 the rate is 12 * 30 / 40 = 9. It is worked out from
    // the speed at this moment and does not follow later changes.
    const float rate = call.alien->move_speed * 30.0f / n;
    if (std::isfinite(rate)) call.alien->anim_rate = rate;
    return STEP_CONTINUE;
}

// Two forms: a plain value sets the scale at once, otherwise operands 1 and 2 are a target and a
// rate and each run takes one step toward the target. The script has to run the command again for
// the next step.
int op_scale(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    if (c.op[0].kind == OPD_VALUE) {
        a->scale = value(c, 0);
        return STEP_CONTINUE;
    }
    const float target = c.op[1].f, rate = c.op[2].f, t = game_timer.seconds;
    float s = a->scale;
    if (target > s) {
        // Growth is a factor per frame: with 0.1 seconds and a rate of 2, a scale of 1 becomes
        // 1.2. Shrinking goes at half the rate, so the same numbers give 0.9. Both branches stop
        // exactly at the target, so the scale cannot swing around it.
        s *= 1.0f + t * rate;
        if (s > target) s = target;
    } else if (target < s) {
        s *= 1.0f - t * 0.5f * rate;
        if (s < target) s = target;
    }
    a->scale = s;
    return STEP_CONTINUE;
}

int op_set_collides(ScriptCall& call, ScriptCommand& c) {
    set_alien_flag(call.alien, ALIEN_COLLIDES, c.op[0].u != 0);
    return STEP_CONTINUE;
}

int op_set_falls(ScriptCall& call, ScriptCommand& c) {
    set_alien_flag(call.alien, ALIEN_FALLS, c.op[0].u != 0);
    return STEP_CONTINUE;
}

int op_set_visible(ScriptCall& call, ScriptCommand& c) {
    // The flag means hidden, the operand visible, so the test is inverted; op_set_spin_allowed
    // does the same with its flag.
    set_alien_flag(call.alien, ALIEN_HIDDEN, c.op[0].u == 0);
    return STEP_CONTINUE;
}

int op_set_spin_allowed(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    set_alien_flag(a, ALIEN_NO_SPIN, c.op[0].u == 0);
    // Spin is one of the angles of the alien's matrix, so forbidding it also clears the angle
    // already reached.
    if (c.op[0].u == 0) a->spin = 0.0f;
    return STEP_CONTINUE;
}

int op_set_tilt(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    set_alien_flag(a, ALIEN_TILT, c.op[0].u != 0);
    if (c.op[0].u != 0) {
        // An integer 1, not the float 1.0, is written to the first four bytes of kind_data.
        // Switching the tilt off leaves those bytes alone and clears the spin instead.
        const int32_t one = 1;
        memcpy(a->kind_data, &one, 4);
    } else {
        a->spin = 0.0f;
    }
    return STEP_CONTINUE;
}

int op_set_standable(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t b = c.op[0].u;
    set_alien_flag(a, ALIEN_STANDABLE, b != 0);
    // Operand 0 clears both flags, 2 sets both, and any other value sets only the first.
    set_alien_flag(a, ALIEN_STANDABLE_2, b == 2);
    // If the hero stands on this very alien, sniper mode ends together with the footing.
    if (b == 0 && hero_record()->floor_object.get() == a) leave_sniper_mode();
    return STEP_CONTINUE;
}

int op_freeze_orientation(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    if (c.op[0].u == 0) {
        a->flag_word &= ~ALIEN_ROLLS;
        return STEP_CONTINUE;
    }
    // A script may run this repeatedly; returning here keeps the orientation captured the first
    // time instead of replacing it with the current one.
    if (a->flag_word & ALIEN_ROLLS) return STEP_CONTINUE;
    a->flag_word |= ALIEN_ROLLS;
    const Matrix m = a->world_matrix;
    // The matrix is stored in rows of four, so elements 3 and 7 are skipped to leave the nine
    // rotation values, 36 bytes in kind_data.
    const float r[9] = {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
    memcpy(a->kind_data, r, sizeof r);
    return STEP_CONTINUE;
}

int op_set_lure_mode(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    a->lure_mode = uint8_t(c.op[0].u);
    // The global lure is released only if it is this alien; another alien's lure stays.
    if (a->lure_mode == 0 && lure_alien == a) lure_alien = nullptr;
    if (a->lure_mode == 2) {
        // Mode 2 puts the player point and heading back on the hero himself, which the movement
        // modes that aim at player_point then follow.
        const Damp* hero = hero_record();
        player_point = hero->position;
        player_heading = hero->heading;
    }
    return STEP_CONTINUE;
}

int op_add_var(ScriptCall&, ScriptCommand& c) {
    set_cell_f32(c.op[0].cell, cell_f32(c.op[0].cell) + c.op[1].f);
    return STEP_CONTINUE;
}

int op_add_var_per_second(ScriptCall&, ScriptCommand& c) {
    // The operand is an amount per second: 10 in a frame of 0.05 seconds adds 0.5, so the sum does
    // not depend on the frame rate if the command runs each frame.
    set_cell_f32(c.op[0].cell, cell_f32(c.op[0].cell) + c.op[1].f * game_timer.seconds);
    return STEP_CONTINUE;
}

int op_set_flag(ScriptCall&, ScriptCommand& c) {
    // The operand's code is a bit number and must be 0 to 31, the width of the cell. Code 3 sets
    // the bit worth 8 and keeps the others.
    set_cell_u32(c.op[0].cell, cell_u32(c.op[0].cell) | 1u << c.op[0].code);
    return STEP_CONTINUE;
}

int op_clear_flag(ScriptCall&, ScriptCommand& c) {
    set_cell_u32(c.op[0].cell, cell_u32(c.op[0].cell) & ~(1u << c.op[0].code));
    return STEP_CONTINUE;
}

int op_toggle_flag(ScriptCall&, ScriptCommand& c) {
    set_cell_u32(c.op[0].cell, cell_u32(c.op[0].cell) ^ 1u << c.op[0].code);
    return STEP_CONTINUE;
}

int op_set_limit_box(ScriptCall& call, ScriptCommand& c) {
    float box[6];
    for (int i = 0; i < 6; i++) box[i] = c.op[i].f;
    // Built in an aligned local and copied as bytes, because the field lies in the packed record.
    memcpy(call.alien->limit_box, box, sizeof box);
    return STEP_CONTINUE;
}

int op_set_lines(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // Turning the lines off clears only the mask; the stored lines and colour stay.
    if (c.op[0].u == 0) {
        a->line_mask = 0;
        return STEP_CONTINUE;
    }
    a->line_colour = 1;
    a->line_mask = 0xFF;
    float lines[12];
    for (int i = 0; i < 12; i++) lines[i] = c.op[1 + i].f;
    memcpy(a->lines, lines, sizeof lines);
    return STEP_CONTINUE;
}

int op_make_name_holder(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    a->flag_word |= ALIEN_NAMED;
    a->named.part_prefix = blob_name(c.op[0].name);
    a->named.digit_pos = c.op[1].u;
    // The operands are not in field order: operand 3 is the part value, while operand 2 is the hit
    // count that all sixteen parts start with, cut to 16 bits.
    a->named.part_value = c.op[3].u;
    uint16_t hits[16];
    for (uint16_t& h : hits) h = uint16_t(c.op[2].u & 0xFFFF);
    memcpy(reinterpret_cast<uint8_t*>(a) + offsetof(Alien, named.part_hits), hits, sizeof hits);
    return STEP_CONTINUE;
}

int op_remove(ScriptCall& call, ScriptCommand&) {
    remove_alien(call.alien);
    // The alien is gone, so the script must not go on with it.
    return STEP_END;
}
