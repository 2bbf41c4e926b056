// Effect commands (attached sprites, bubbles and debris, sprays, the screen
// shake) and the fan and conveyor commands, all on the alien's arena.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/aliens/worldcmd.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/chunks.h"
#include "main/render/fans.h"
#include "platform/space.h"

namespace {

// The origin of sprays: identity rotation, its translation set by each spray.
Matrix* spray_matrix() {
    // One matrix serves every spray: it is allocated on the first call and kept, so a caller must
    // write its own translation before using it.
    static Matrix* m;
    if (!m) {
        m = static_cast<Matrix*>(space_calloc(sizeof(Matrix)));
        Matrix id = {};
        id.m[0] = id.m[5] = id.m[10] = 1.0f;
        *m = id;
    }
    return m;
}

// Null for an alien that is in no arena; the callers hand that null on as the anchor.
Chunk* arena_anchor(const Alien* a) {
    Arena* arena = a->arena;
    return arena ? arena_chunks(arena) : nullptr;
}

}  // namespace

// Slot i of effects belongs to reference point i, so an alien holds at most one attached sprite
// per point.
int op_attach_sprite(ScriptCall& call, ScriptCommand& c) {
    if (!full_effects()) return STEP_CONTINUE;
    Alien* a = call.alien;
    const uint32_t i = c.op[1].u, k = c.op[2].u;
    // i comes from the script and indexes both effects and ref_points, so this check has to stay
    // ahead of either access.
    if (!script_ref_index(call, i)) return STEP_CONTINUE;
    // OFF counts only when both indices agree: OFF with 3 and 3 empties slot 3, while OFF with 3
    // and 4 goes on to the attach below.
    if (match_name(c.op[0].name, "OFF") && k == i) {
        if (Chunk* e = a->effects[i]) free_chunk(e);
        a->effects[i] = nullptr;
        return STEP_CONTINUE;
    }
    // A filled slot keeps its sprite, so a script may repeat the command without stacking sprites
    // or losing the pointer to the first.
    if (a->effects[i]) return STEP_CONTINUE;
    const Vector at = a->ref_points[i];
    a->effects[i] = attach_sprite_chunk(a, &at, int(i), int(k));
    return STEP_CONTINUE;
}

// The first operand carries both the choice of effect and its chance. Below 150 it is the
// percentage for a bubble, so 30 gives 30 in 100 and 100 to 149 always make one. From 150 up, the
// excess is the percentage for debris, so 175 gives 25 in 100.
int op_bubbles(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t chance = c.op[0].u, i = c.op[1].u;
    Vector at;
    // 0xFF takes the point from the operands as it stands. A reference point that can't be had
    // ends the command, even for debris, which doesn't use the point.
    if (i == 0xFF)
        at = {c.op[2].f, c.op[3].f, c.op[4].f};
    else if (!script_ref_point(call, i, &at))
        return STEP_CONTINUE;
    if (chance < 150) {
        if (uint32_t(zef_rand() % 100) < chance) make_bubble_chunk(&at, a->arena);
        return STEP_CONTINUE;
    }
    if (uint32_t(zef_rand() % 100) >= chance - 150) return STEP_CONTINUE;
    Chunk* d = alloc_chunk(arena_anchor(a), 0);
    if (!d) return STEP_CONTINUE;
    const Vector p = a->position;
    // Debris starts 5 units above the alien's own position, not at the point worked out for
    // bubbles.
    const Vector above = {p.x, p.y, p.z + 5.0f};
    make_debris_chunk(d, &above, 0.25f, 48, 16);
    return STEP_CONTINUE;
}

int op_spray(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    int count = int(c.op[0].u);
    const float vx = c.op[1].f, vy = c.op[2].f, vz = c.op[3].f;
    float spread = c.op[4].f;
    Matrix* m = spray_matrix();
    Vector origin = {c.op[6].f, c.op[7].f, c.op[8].f};
    // A zero here makes the origin an offset from the alien, added without turning it by the
    // heading; other values take it as a position in the arena.
    if (c.op[5].u == 0) {
        const Vector p = a->position;
        origin = {origin.x + p.x, origin.y + p.y, origin.z + p.z};
    }
    m->m[3] = origin.x;
    m->m[7] = origin.y;
    m->m[11] = origin.z;
    // Without full effects a spray of two or more shrinks to one sprite, and a spray of one is
    // dropped.
    if (!full_effects()) count = count > 1 ? 1 : 0;
    // Scales the random draws to fractions of spread: with a spread of 10, a draw of 0 gives (0 -
    // 16384) / 32768 * 10 = -5 on x or y.
    spread *= 1.0f / 32768;
    const float life = c.op[9].f;
    for (int n = 0; n < count; n++) {
        const float r1 = float(zef_rand() - 16384);
        const float r2 = float(zef_rand() - 16384);
        // The smaller offset tilts the scatter upward: a draw of 0 takes only 1/16 of spread off
        // vz, while a draw of 16384 adds 7/16 of it.
        const float r3 = float(zef_rand() - 2048);
        const Vector v = {r1 * spread + vx, r2 * spread + vy, r3 * spread + vz};
        // Drawn into a local like the other three, which fixes the order of the draws; inside the
        // call's arguments it would not be fixed.
        const float r4 = float(zef_rand());
        fling_sprite_chunk(m, &v, arena_anchor(a), r4 * 0.0005f + life);
    }
    return STEP_CONTINUE;
}

int op_shake(ScriptCall&, ScriptCommand& c) {
    raise_screen_shake(c.op[0].f);
    return STEP_CONTINUE;
}

int op_shake_level(ScriptCall&, ScriptCommand& c) {
    const int32_t n = trunc_i32(operand_f32(c.op[0]));
    Damp* hero = hero_record();
    // The level is only ever raised here, so a weaker shake can't cut short a stronger one.
    if (hero->flash_a < n) hero->flash_a = n;
    return STEP_CONTINUE;
}

int op_make_hotspot_fan(ScriptCall& call, ScriptCommand& c) {
    make_hotspot_fan(int32_t(c.op[0].u), c.op[1].name, call.alien->arena, int32_t(c.op[2].u), int32_t(c.op[3].u),
                     c.op[4].f);
    return STEP_CONTINUE;
}

int op_make_box_fan(ScriptCall& call, ScriptCommand& c) {
    const float box[6] = {c.op[1].f, c.op[2].f, c.op[3].f, c.op[4].f, c.op[5].f, c.op[6].f};
    make_box_fan(c.op[0].name, call.alien->arena, box, int32_t(c.op[7].u), int32_t(c.op[8].u), c.op[9].f);
    return STEP_CONTINUE;
}

int op_set_fan_strength(ScriptCall& call, ScriptCommand& c) {
    set_fan_strength(c.op[0].name, call.alien->arena, c.op[1].f, c.op[2].f);
    return STEP_CONTINUE;
}

int op_switch_fan(ScriptCall& call, ScriptCommand& c) {
    // The operands are the other way round from the other fan commands that take a name first: the
    // switch is operand 0 and the name operand 1.
    switch_fan(call.alien->arena, c.op[1].name, c.op[0].u != 0);
    return STEP_CONTINUE;
}

int op_remove_fan(ScriptCall& call, ScriptCommand& c) {
    free_fan(c.op[0].name, call.alien->arena);
    return STEP_CONTINUE;
}

int op_make_conveyor(ScriptCall& call, ScriptCommand& c) {
    const Vector d = {c.op[3].f, c.op[4].f, c.op[5].f};
    make_conveyor(int32_t(c.op[0].u), c.op[1].name, call.alien->arena, c.op[2].f, &d, c.op[6].f, c.op[7].f);
    return STEP_CONTINUE;
}

int op_set_conveyor_speed(ScriptCall& call, ScriptCommand& c) {
    set_conveyor_speed(c.op[0].name, call.alien->arena, c.op[1].f, c.op[2].f);
    return STEP_CONTINUE;
}

int op_remove_conveyor(ScriptCall& call, ScriptCommand& c) {
    free_conveyor(c.op[0].name, call.alien->arena);
    return STEP_CONTINUE;
}
