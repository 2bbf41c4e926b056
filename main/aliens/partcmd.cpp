// Arena part commands: part states alone or in a wave round the player, the
// part slots (flags, kinds, script, damage), colours, shatters and the
// frames of the arena's animated materials; and the one-shot runner that
// runs a slot script when its part is hit.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/aliens/worldcmd.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/deltaanim.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/bsp.h"
#include "main/render/parts.h"
#include "platform/space.h"
#include "share/loadmats.h"

namespace {

// A one-shot script may set off a blast that hits another part with a slot
// script: each nested run gets a scratch record of its own.
constexpr int ONESHOT_DEPTH = 4;
Alien* scratch_aliens;
int oneshot_depth;

// The part's bit in a part mask; part ids share bits modulo 32.
void set_mask(uint32_t* mask, int id, bool on) {
    if (on)
        *mask |= part_bit(id);
    else
        *mask &= ~part_bit(id);
}

// Operation op on part id: its triangles and the arena's masks.
void apply_part_state(Arena* arena, int id, int op) {
    if (id < 1 || id > 255) return;
    set_part_flags(id, op, arena->triangle_count, arena->triangles);
    uint32_t pass = arena->non_solid_parts, hidden = arena->hidden_parts;
    switch (op) {
    case PART_HIDE_AND_PASS:
        set_mask(&pass, id, true);
        set_mask(&hidden, id, true);
        break;
    case PART_HIDE: set_mask(&hidden, id, true); break;
    case PART_SHOW: set_mask(&hidden, id, false); break;
    case PART_PASS: set_mask(&pass, id, true); break;
    case PART_SOLID: set_mask(&pass, id, false); break;
    default:
        set_mask(&pass, id, false);
        set_mask(&hidden, id, false);
        break;
    }
    arena->non_solid_parts = pass;
    arena->hidden_parts = hidden;
}

int opposite_state(int op) {
    switch (op) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    case 4: return 5;
    case 5: return 4;
    default: return 0;
    }
}

// Whether the operation would change the part, judged by the arena's masks.
bool changes_part(const Arena* arena, int id, int op) {
    const bool pass = arena->non_solid_parts & part_bit(id), hidden = arena->hidden_parts & part_bit(id);
    switch (op) {
    case PART_PASS: return !pass;
    case PART_SOLID: return pass;
    case PART_HIDE: return !hidden;
    case PART_SHOW: return hidden;
    case PART_HIDE_AND_PASS: return !pass || !hidden;
    default: return pass || hidden;
    }
}

void shatter_with(ScriptCommand& c, Arena* arena) {
    shatter_part(int(c.op[0].u), c.op[1].f, c.op[2].f, arena, c.op[3].f);
}

// The first material of the arena whose name is m.
Material* arena_material(const Arena* arena, const char* m) {
    ref32<Material>* list = arena->face_materials;
    for (int32_t i = 0; list && i < arena->face_name_count; i++) {
        Material* mat = list[i];
        if (!mat) continue;
        char name[sizeof mat->name + 1];
        memcpy(name, mat->name, sizeof mat->name);
        name[sizeof mat->name] = 0;
        if (strcmp(name, m) == 0) return mat;
    }
    return nullptr;
}

}  // namespace

int part_slot_index(uint32_t i) { return i == 0 ? -1 : int((i - 1) % ARENA_PART_SLOTS); }

int op_set_part_state(ScriptCall& call, ScriptCommand& c) {
    if (Arena* arena = call.alien->arena) apply_part_state(arena, int(c.op[0].u), int(c.op[1].u));
    return STEP_CONTINUE;
}

int op_part_wave(ScriptCall&, ScriptCommand& c) {
    const Damp* hero = hero_record();
    Arena* arena = hero->current_arena;
    const Triangle* floor = hero->player_floor;
    if (!arena || !floor) return STEP_CONTINUE;
    const int op = int(c.op[0].u), lo = int(c.op[1].u), hi = int(c.op[2].u);
    const int before = int(c.op[3].u), after = int(c.op[4].u);
    const int on = floor->part_id;
    if (on <= 0 || on < lo || on > hi) return STEP_CONTINUE;
    for (int i = lo; i <= hi; i++) {
        const int k = i >= on - before && i <= on + after ? opposite_state(op) : op;
        if (changes_part(arena, i, k)) apply_part_state(arena, i, k);
    }
    return STEP_CONTINUE;
}

int op_set_slot_flags(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    const int slot = part_slot_index(c.op[0].u);
    if (!arena || slot < 0) return STEP_CONTINUE;
    const uint8_t v = uint8_t(c.op[1].u);
    arena->part_hit_flags[slot] = v;
    if (v & PART_HIT_FLASH) apply_part_state(arena, int(c.op[0].u), PART_HIDE);
    return STEP_CONTINUE;
}

int op_set_slot_script(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    const int slot = part_slot_index(c.op[1].u);
    if (!arena || slot < 0) return STEP_CONTINUE;
    arena->part_script_kinds[slot] = uint8_t(c.op[0].u);
    arena->part_scripts[slot] = c.op[2].pos;
    return STEP_CONTINUE;
}

int op_set_slot_damage(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    const int slot = part_slot_index(c.op[0].u);
    if (arena && slot >= 0) arena->part_damage[slot] = c.op[1].i;
    return STEP_CONTINUE;
}

int op_set_part_colour(ScriptCall& call, ScriptCommand& c) {
    if (Arena* arena = call.alien->arena) set_part_color(int(c.op[0].u), c.op[1].i, arena);
    return STEP_CONTINUE;
}

int op_shatter_part(ScriptCall& call, ScriptCommand& c) {
    if (Arena* arena = call.alien->arena) shatter_with(c, arena);
    return STEP_CONTINUE;
}

int op_shatter_part_from(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    if (!arena) return STEP_CONTINUE;
    const Vector point = {c.op[4].f, c.op[5].f, c.op[6].f}, direction = {c.op[7].f, c.op[8].f, c.op[9].f};
    set_shatter_source(&point, &direction);
    shatter_with(c, arena);
    return STEP_CONTINUE;
}

int op_shatter_part_at(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    if (!arena) return STEP_CONTINUE;
    const Vector point = {c.op[4].f, c.op[5].f, c.op[6].f}, none = {0.0f, 0.0f, 0.0f};
    set_shatter_source(&point, &none);
    shatter_with(c, arena);
    return STEP_CONTINUE;
}

int op_step_arena_material(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    Material* m = arena ? arena_material(arena, c.op[0].name) : nullptr;
    if (!m) return STEP_CONTINUE;
    const float v = c.op[2].f;
    switch (c.op[1].u) {
    case 0: step_delta_anim(m, 0, v - 1.0f); break;
    case 1: step_delta_anim(m, 1, v * game_timer.seconds); break;
    default: step_delta_anim(m, 1, v); break;
    }
    return STEP_CONTINUE;
}

void run_oneshot_script(uint8_t* script, Arena* arena, int kind) {
    if (!scratch_aliens) scratch_aliens = static_cast<Alien*>(space_calloc(ONESHOT_DEPTH * sizeof(Alien)));
    if (oneshot_depth >= ONESHOT_DEPTH) {
        log_debug_error("One-shot scripts nested too deep");
        return;
    }
    Alien* a = &scratch_aliens[oneshot_depth++];
    memset(static_cast<void*>(a), 0, sizeof *a);
    set_alien_motion_defaults(a);
    a->type = &EnemyTypeTable[0];
    a->arena = arena;
    a->hit_kind = int8_t(kind);
    a->script_pos = script;
    // In use while it runs, so that a command that removes it ends the call.
    a->in_use = 1;
    run_alien_script(a);
    a->in_use = 0;
    forget_alien(a);
    oneshot_depth--;
}
