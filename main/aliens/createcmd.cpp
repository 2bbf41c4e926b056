// The creation commands: enemies at a point, in the alien's frame, at a
// reference point, with a number, as a partner, in a row along a path, as a
// pick-up or a sprite, chains of followers and shots; pairing and choosing
// partners.
#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/boxtests.h"
#include "main/aliens/path.h"
#include "main/aliens/script.h"
#include "main/aliens/worldcmd.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/render/trace.h"

namespace {

// Assigned and not or-ed, so it replaces whatever flags the entry script left.
constexpr uint32_t PICKUP_FLAG_WORD = 0x2008A6;
constexpr uint32_t SHOT_FLAGS = 0x80820;
constexpr uint8_t SHOT_MOVE_MODE = 61;
constexpr uint8_t CHAIN_MOVE_MODE = 30;

// Reads three operands in a row as x, y and z, starting at the given one.
Vector operand_point(const ScriptCommand& c, int first) {
    return {c.op[first].f, c.op[first + 1].f, c.op[first + 2].f};
}

// An enemy of the named type at the point with the next free number of that
// type in the arena; null when the type is unknown or nothing was made.
Alien* create_of_type(ScriptCall& call, Vector at, int k, const char* type, uint8_t* script) {
    Arena* arena = call.alien->arena;
    // The first of its type in the arena gets number 0, since the search gives -1 when there is
    // none.
    const int id = highest_enemy_id(type, arena) + 1;
    return create_enemy(arena, at.x, at.y, at.z, id, k, script, 0);
}

Alien* create_numbered(ScriptCall& call, Vector at, const char* type, uint8_t* script) {
    const int k = find_enemy_type(type);
    return k < 0 ? nullptr : create_of_type(call, at, k, type, script);
}

// The first of the 80 table records with exactly that name, -1 none.
int table_type(const char* name) {
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (match_name(EnemyTypeTable[i].name, name)) return i;
    return -1;
}

// A fresh record of a table type at the point, before init_alien: false when
// no record is free or the clone failed (the record then keeps record 0).
Alien* take_typed_record(Arena* arena, int type_index, Vector at) {
    // The values are checked before a record is taken. The caller still has to run init_alien,
    // test in_use and set the number, heading and script it needs.
    if (!creatable(EnemyTypeTable[type_index].name, {at.x, at.y, at.z})) return nullptr;
    Alien* r = alloc_alien(arena);
    if (!r) return nullptr;
    EnemyType* clone = clone_enemy_type(&EnemyTypeTable[type_index]);
    if (!clone) {
        r->type = &EnemyTypeTable[0];
        return nullptr;
    }
    r->type = clone;
    r->type_index = uint16_t(type_index);
    r->start_position = r->position = r->last_position = at;
    r->arena = arena;
    return r;
}

float distance(Vector a, Vector b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool type_named(const Alien* a, const char* t) {
    const EnemyType* type = a->type;
    return type && match_name(type->name, t);
}

// Traces from 20 above the alien's position to 2 above the partner's. An arena without vertices or
// nodes has nothing to block the line, so it counts as clear sight.
bool partner_in_sight(const Alien* a, const Alien* q) {
    const Vector p = a->position, o = q->position;
    const Vector from = {p.x, p.y, p.z + 20.0f}, to = {o.x, o.y, o.z + 2.0f};
    Arena* arena = a->arena;
    if (!arena || !arena->vertices || !arena->nodes) return true;
    return !trace_segment(&from, &to, arena->nodes, arena->triangles, arena->vertices, nullptr);
}

}  // namespace

bool script_ref_index(const ScriptCall& call, uint32_t i) {
    // The index is unsigned, so a negative operand becomes a huge number and fails this one test.
    if (i < uint32_t(MAX_REF_POINTS)) return true;
    log_debug_errorf("%.9s reference point %u out of range", call_type_name(call), i);
    return false;
}

// The output is written only when the result is true; callers must not read it otherwise.
bool script_ref_point(const ScriptCall& call, uint32_t i, Vector* out) {
    if (!script_ref_index(call, i)) return false;
    *out = call.alien->ref_points[i];
    return true;
}

// Turns an offset by the alien's heading; x and y are subtracted and z is added. From (100, 50, 0)
// the offset (10, 0, 5) gives (90, 50, 5) at heading 0 and (100, 40, 5) at heading 90. Pitch plays
// no part.
Vector alien_frame_point(const Alien* alien, const Vector& o) {
    float s, c;
    sin_cos_deg(alien->heading, &s, &c);
    const Vector p = alien->position;
    return {p.x - o.x * c - o.y * s, p.y - o.y * c - o.x * s, p.z + o.z};
}

// The script goes on whether or not an alien was made; an unknown type or a spent pool does not
// stop it.
int op_create(ScriptCall& call, ScriptCommand& c) {
    create_numbered(call, operand_point(c, 0), c.op[3].name, c.op[4].pos);
    return STEP_CONTINUE;
}

int op_create_local(ScriptCall& call, ScriptCommand& c) {
    create_numbered(call, alien_frame_point(call.alien, operand_point(c, 0)), c.op[3].name, c.op[4].pos);
    return STEP_CONTINUE;
}

int op_create_at_ref_point(ScriptCall& call, ScriptCommand& c) {
    Vector at;
    if (script_ref_point(call, c.op[0].u, &at)) create_numbered(call, at, c.op[1].name, c.op[2].pos);
    return STEP_CONTINUE;
}

int op_create_with_id(ScriptCall& call, ScriptCommand& c) {
    const char* type = c.op[5].name;
    const int k = find_enemy_type(type);
    if (k < 0) return STEP_CONTINUE;
    Arena* arena = call.alien->arena;
    int id = c.op[4].i;
    // A negative operand asks for the next free number. Zero or more is used as it stands, even
    // when another alien of the type has it.
    if (id < 0) id = highest_enemy_id(type, arena) + 1;
    const Vector at = operand_point(c, 0);
    Alien* a = create_enemy(arena, at.x, at.y, at.z, id, k, c.op[6].pos, 0);
    // Set once the alien exists, so its entry script has already run without this heading.
    if (a) a->heading = c.op[3].f;
    return STEP_CONTINUE;
}

int op_create_partner(ScriptCall& call, ScriptCommand& c) {
    Alien* self = call.alien;
    const int k = find_enemy_type(c.op[0].name);
    if (k < 0) return STEP_CONTINUE;
    Alien* a = create_of_type(call, self->position, k, c.op[0].name, c.op[1].pos);
    // The old partner is dropped even when nothing could be made, and the alien then has none. An
    // unknown type returns earlier and leaves the old partner in place.
    self->parent = a;
    if (a) a->parent = self;
    return STEP_CONTINUE;
}

// Places aliens along the path at equal steps of path time, not of distance. With a last time of
// 10 and a step of 4 they stand at times 0, 4 and 8; the last time itself gets none.
int op_create_row(ScriptCall& call, ScriptCommand& c) {
    uint8_t* path = c.op[0].pos;
    const float step = c.op[1].f;
    const char* type = c.op[2].name;
    // A step of 0 or less would never leave the path's start.
    if (!(step > 0.0f) || !path_record_ok(path)) return STEP_CONTINUE;
    const int k = find_enemy_type(type);
    if (k < 0) return STEP_CONTINUE;
    Arena* arena = call.alien->arena;
    // Looked up once and then counted up for each point, also when that point got no alien, so the
    // numbers of a row may have gaps.
    int id = highest_enemy_id(type, arena) + 1;
    const float tmax = float(path_last_time(path));
    for (float t = 0.0f; t < tmax; t += step) {
        Vector at;
        eval_path_spline(path, t, &at);
        Alien* a = create_enemy(arena, at.x, at.y, at.z, id, k, c.op[3].pos, 0);
        if (a) a->flag_word = PICKUP_FLAG_WORD;
        id += 1;
        if (!a && !alien_free_list) break;  // the pool is spent: no later point gets one
        if (t + step == t) break;           // a step too small to move the time on
    }
    return STEP_CONTINUE;
}

int op_create_pickup(ScriptCall& call, ScriptCommand& c) {
    const Vector at = operand_point(c, 0);
    const char* type = c.op[3].name;
    uint8_t* script = c.op[4].pos;
    Arena* arena = call.alien->arena;
    Alien* a;
    // These two names become sprite boxes of fixed size and need no table lookup. Other names go
    // through the type table and get the next free number.
    if (match_name(type, "SW_YUL"))
        a = create_sprite_enemy(arena, at.x, at.y, at.z, 6.0f, 6.0f, 6.0f, "SW_YUL", script);
    else if (match_name(type, "BONEFLC"))
        a = create_sprite_enemy(arena, at.x, at.y, at.z, 9.0f, 9.0f, 6.0f, "BONEFLC", script);
    else
        a = create_numbered(call, at, type, script);
    if (a) a->flag_word = PICKUP_FLAG_WORD;
    return STEP_CONTINUE;
}

int op_create_sprite(ScriptCall& call, ScriptCommand& c) {
    const uint32_t src = c.op[0].u;
    Alien* self = call.alien;
    Vector at;
    // Index of the first size operand. Source 0 has no point, so the sizes are operands 1 to 3,
    // the material 4 and the script 5. Sources 1 and 2 carry a point first, which moves these to 4
    // to 6, 7 and 8.
    int next = 1;
    if (src == 0) {
        at = self->position;
    } else if (src == 1) {
        at = alien_frame_point(self, operand_point(c, 1));
        next = 4;
    } else if (src == 2) {
        at = operand_point(c, 1);
        next = 4;
    } else {
        return STEP_CONTINUE;  // no point of its own: nothing is made
    }
    create_sprite_enemy(self->arena, at.x, at.y, at.z, c.op[next].f, c.op[next + 1].f, c.op[next + 2].f,
                        c.op[next + 3].name, c.op[next + 4].pos);
    return STEP_CONTINUE;
}

int op_create_chain(ScriptCall& call, ScriptCommand& c) {
    Alien* self = call.alien;
    const char* type = c.op[1].name;
    const int k = table_type(type);
    if (k < 0) {
        log_debug_errorf("CreateChain %s not found", type);
        return STEP_CONTINUE;
    }
    Arena* arena = self->arena;
    // Followers the alien already has keep their numbers; new ones are counted from the highest of
    // them.
    int base = -1;
    for (const Alien* q = arena->aliens; q; q = q->next)
        if (q->in_use && q->leader.get() == self && q->instance_id > base) base = q->instance_id;
    // Runs downwards: three followers for an alien without any get numbers 2, 1 and 0, and two
    // more later get 4 and 3. A count of 0 makes none.
    for (int n = int(c.op[0].u) - 1; n >= 0; n--) {
        Alien* r = take_typed_record(arena, k, self->position);
        // Ends the command at the first record that cannot be had; the followers made so far stay,
        // and they hold the higher numbers.
        if (!r) return STEP_CONTINUE;
        init_alien(r);
        // The entry script removed this one. Its number stays unused and the loop goes on with the
        // next.
        if (!r->in_use) continue;
        r->settle_turns = 7;
        r->move_mode = CHAIN_MOVE_MODE;
        r->leader = self;
        r->instance_id = int16_t(base + n + 1);
        r->script_pos = c.op[2].pos;
    }
    return STEP_CONTINUE;
}

// Operand 0 picks the muzzle: 0 takes a reference point by index, any other value a part by name.
// The shot flies with the shooter's heading and pitch.
int op_fire(ScriptCall& call, ScriptCommand& c) {
    Alien* self = call.alien;
    Vector at;
    if (c.op[0].u == 0) {
        if (!script_ref_point(call, c.op[1].u, &at)) return STEP_CONTINUE;
    } else {
        get_part_point(self, c.op[1].name, &at);
    }
    const char* type = c.op[2].name;
    const int k = table_type(type);
    if (k < 0) {
        log_debug_errorf("Bullet %s not found", type);
        return STEP_CONTINUE;
    }
    Alien* r = take_typed_record(self->arena, k, at);
    if (!r) return STEP_CONTINUE;
    init_alien(r);
    if (!r->in_use) return STEP_CONTINUE;
    // The mode, flags and direction follow init_alien, so the shot's entry script cannot override
    // them.
    r->move_mode = SHOT_MOVE_MODE;
    r->flag_word |= SHOT_FLAGS;
    r->heading = self->heading;
    r->pitch = self->pitch;
    r->script_pos = c.op[3].pos;
    return STEP_CONTINUE;
}

int op_pair_up(ScriptCall& call, ScriptCommand& c) {
    const char* t = c.op[0].name;
    Alien* self = call.alien;
    // Without a type name the command touches only the calling alien: it drops its partner when
    // operand 1 is 0 and does nothing otherwise.
    if (!t[0]) {
        if (c.op[1].u == 0) self->parent = nullptr;
        return STEP_CONTINUE;
    }
    // Pairs the free aliens of the type across the whole arena, the caller being no special case.
    // Each takes the first free one in range further down the list, not the nearest; starting
    // behind p avoids testing a pair twice.
    for (Alien* p = self->arena->aliens; p; p = p->next) {
        if (!p->in_use || p->parent || !type_named(p, t)) continue;
        const Vector pp = p->position;
        for (Alien* q = p->next; q; q = q->next) {
            if (!q->in_use || q->parent || !type_named(q, t)) continue;
            const Vector qp = q->position;
            const float dx = qp.x - pp.x, dy = qp.y - pp.y, dz = qp.z - pp.z;
            // The squared distance saves a root: 10000 stands for 100 units, and exactly 100, such
            // as an offset of (60, 80, 0), is already too far.
            if (dx * dx + dy * dy + dz * dz >= 10000.0f) continue;
            p->parent = q;
            q->parent = p;
            break;
        }
    }
    return STEP_CONTINUE;
}

// Mode 0 takes a random candidate, 1 the nearest, 2 the nearest that passes further tests. The old
// partner is cleared first, so without a match, or with another mode, the alien ends up with none.
void choose_partner(Alien* alien, int k, const char* t) {
    alien->parent = nullptr;
    Arena* arena = alien->arena;
    if (!arena) return;
    auto candidate = [&](const Alien* q) { return q != alien && type_named(q, t); };
    if (k == 0) {
        int count = 0;
        for (Alien* q = arena->aliens; q; q = q->next) count += candidate(q);
        if (count == 0) return;
        // The second pass counts this down over the candidates: with three of them and a draw of
        // 1, n is 2 and the second is taken. The list must not change between the passes.
        int n = random_below(count) + 1;
        for (Alien* q = arena->aliens; q; q = q->next) {
            if (candidate(q) && --n == 0) {
                alien->parent = q;
                return;
            }
        }
        return;
    }
    if (k != 1 && k != 2) return;
    float best = 999999.0f;
    const Vector p = alien->position;
    for (Alien* q = arena->aliens; q; q = q->next) {
        if (!candidate(q)) continue;
        const float d = distance(p, q->position);
        if (k == 2) {
            const Vector o = q->position;
            // Mode 2 wants the flag bit set, a height of at most 9 above the alien and a distance
            // under 200. A candidate far below still passes the height test.
            if (!(q->flags[1] & 0x10) || o.z > p.z + 9.0f || d >= 200.0f) continue;
            // The trace runs only for a candidate that would beat the best so far, which spares
            // the others the cost.
            if (d < best && !partner_in_sight(alien, q)) continue;
        }
        if (d < best) {
            best = d;
            alien->parent = q;
        }
    }
}

int op_choose_partner(ScriptCall& call, ScriptCommand& c) {
    // With three operands the mode is operand 1 and the name operand 2; otherwise operand 0 is the
    // name and the choice is random.
    if (c.count == 3)
        choose_partner(call.alien, int(c.op[1].u), c.op[2].name);
    else
        choose_partner(call.alien, 0, c.op[0].name);
    return STEP_CONTINUE;
}
