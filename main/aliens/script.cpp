// One call of an alien's script: player point, wait, the command loop with
// its guard, the checked operand reader and the branch tail.
#include "main/aliens/script.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/overlay.h"
#include "platform/space.h"

// Set once at the start of run_alien_script and not refreshed as commands run: op_teleport_player
// moves the hero without touching this, so later commands of the same call still measure from the
// old point.
Vector player_point;
float player_heading;

namespace {

// The scratch cell and the scratch flag word, in the space.
uint8_t* scratch;

// Allocates both words on first use. k is 0 for the variable cell and 1 for the flag word. Every
// alien with a missing scope shares them, so what one script writes there another can read until
// the next reset.
uint8_t* scratch_word(int k) {
    if (!scratch) scratch = static_cast<uint8_t*>(space_calloc(8));
    return scratch + 4 * k;
}

uint8_t* bytes_of(void* record, size_t offset) { return static_cast<uint8_t*>(record) + offset; }

void set_player_point(const Alien* alien) {
    Damp* hero = hero_record();
    player_point = hero->position;
    player_heading = hero->heading;
    if (alien->lure_mode == 2) return;
    // A decoy wins over the lure alien. With lure_mode 2 the alien has already returned above and
    // keeps the hero himself as its target.
    const Alien* other = hero->decoy_item ? hero->decoy_item.get() : lure_alien;
    if (!other) return;
    player_point = other->position;
    player_heading = other->heading;
}

bool in_blob(const uint8_t* p) { return ScriptBlob && p >= ScriptBlob && p < ScriptBlob + script_blob_size; }

// Used for log text. The loop steps past the opcode byte before it looks the opcode up, so an
// unknown opcode at 0x40 is logged as 41.
uint32_t blob_offset(const uint8_t* p) { return ScriptBlob ? uint32_t(p - ScriptBlob) : 0; }

// Copies the whole name field and adds its own terminator, as the field may be full to its last
// byte. out must hold one byte more than the field.
const char* arena_name(const ScriptCall& call, char* out) {
    out[0] = 0;
    if (call.arena) {
        memcpy(out, call.arena->name, sizeof call.arena->name);
        out[sizeof call.arena->name] = 0;
    }
    return out;
}

void unknown_opcode(ScriptCall& call, int opcode) {
    char name[16];
    log_debug_errorf("%s %s Unknown command opcode %d %lx", arena_name(call, name), call_type_name(call), opcode,
                     static_cast<unsigned long>(blob_offset(call.p)));
    stop_script(call.alien);
}

void bad_data(ScriptCall& call) {
    char name[16];
    log_debug_errorf("%s %s bad script data %lx", arena_name(call, name), call_type_name(call),
                     static_cast<unsigned long>(blob_offset(call.p)));
    stop_script(call.alien);
}

// A target of none ends the call without a restart position.
int to_none(Alien* alien) {
    // Unlike stop_script this leaves gosub_depth as it is.
    alien->script_pos = nullptr;
    return STEP_END;
}

// The row's change needs a true condition as well as a followed branch: a gosub-else that goes to
// its second target on a false condition branches but changes nothing. The branch comes first
// because its success decides whether the change is made.
int branch_tail(ScriptCall& call, ScriptCommand& c, const ScriptOp* op, bool cond) {
    bool followed;
    int step = script_branch(call, c, cond, &followed);
    if (cond && op->taken && followed) op->taken(call, c);
    return step;
}

bool take_bytes(ScriptReader& r, uint32_t n, uint8_t** at) {
    // Compares with the bytes left instead of forming p + n, which could run past the end. It
    // relies on p never passing end.
    if (!r.ok || uint32_t(r.end - r.p) < n) {
        r.ok = false;
        *at = nullptr;
        return false;
    }
    *at = r.p;
    r.p += n;
    return true;
}

// Builds the number byte by byte, so neither alignment nor the host's byte order matters: 34 12
// gives 0x1234. n is at most 4.
uint32_t take_le(ScriptReader& r, uint32_t n) {
    uint8_t* at;
    if (!take_bytes(r, n, &at)) return 0;
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++) v |= uint32_t(at[i]) << (8 * i);
    return v;
}

// An offset: below the blob's length; 0 gives none unless zero_is_start.
uint8_t* take_offset(ScriptReader& r, uint32_t* raw, bool zero_is_start) {
    uint32_t v = take_le(r, 4);
    if (raw) *raw = v;
    if (!r.ok) return nullptr;
    // With a blob of 0x100 bytes, 0xFF passes and 0x100 fails. Only the position is checked here;
    // the bytes behind it are checked when something reads them.
    if (v >= script_blob_size) {
        r.ok = false;
        return nullptr;
    }
    return v == 0 && !zero_is_start ? nullptr : ScriptBlob + v;
}

// The length byte counts the terminator: 4 'a' 'b' 'c' 0 takes five bytes. The result points into
// the blob and is not a copy. A missing name is "" and not null, so handlers can test name[0].
const char* take_name(ScriptReader& r) {
    uint32_t n = take_le(r, 1);
    if (n == 0) return "";
    uint8_t* at;
    if (!take_bytes(r, n, &at)) return "";
    if (!memchr(at, 0, n)) {
        r.ok = false;
        return "";
    }
    return reinterpret_cast<const char*>(at);
}

// The mode decides the size: a goto or gosub takes 5 bytes, a gosub-else 9, a return or an
// unlisted mode just the mode byte. In a gosub-else offset 0 means the blob's first byte; in the
// one-target modes it means no target.
void take_branch(ScriptReader& r, ScriptCommand& c) {
    c.has_branch = true;
    c.branch_mode = uint8_t(take_le(r, 1));
    c.target[0] = c.target[1] = nullptr;
    if (c.branch_mode == BRANCH_GOTO || c.branch_mode == BRANCH_GOSUB) c.target[0] = take_offset(r, nullptr, false);
    if (c.branch_mode == BRANCH_GOSUB_ELSE) {
        c.target[0] = take_offset(r, nullptr, true);
        c.target[1] = take_offset(r, nullptr, true);
    }
}

void take_table(ScriptReader& r, ScriptCommand& c, bool weighted) {
    // The count is one byte, so at most 255, which is exactly SCRIPT_MAX_TABLE; widening the count
    // would need larger arrays or a check here.
    c.table_count = int(take_le(r, 1));
    for (int i = 0; i < c.table_count && r.ok; i++) {
        c.weight[i] = weighted ? uint8_t(take_le(r, 1)) : 1;
        c.table[i] = take_offset(r, nullptr, false);
    }
}

}  // namespace

uint8_t script_peek(ScriptReader& r) { return r.ok && r.p < r.end ? *r.p : 0; }

ScriptOperand& script_take(ScriptReader& r, ScriptCommand& c, char kind) {
    static ScriptOperand spare;
    // Operands past the last slot are still read, into a shared spare, so the reading position
    // stays right for what follows.
    ScriptOperand& o = c.count < SCRIPT_MAX_OPERANDS ? c.op[c.count++] : spare;
    o = ScriptOperand{};
    o.kind = kind;
    switch (kind) {
    case OPD_U8: o.u = take_le(r, 1); break;
    case OPD_S8: o.i = int8_t(take_le(r, 1)); break;
    case OPD_U16: o.u = take_le(r, 2); break;
    case OPD_S16: o.i = int16_t(take_le(r, 2)); break;
    case OPD_U32:
    case OPD_I32:
    case OPD_F32: o.u = take_le(r, 4); break;
    case OPD_NAME: o.name = take_name(r); break;
    case OPD_OFFSET: o.pos = take_offset(r, &o.u, false); break;
    case OPD_VALUE: {
        uint8_t source = uint8_t(take_le(r, 1));
        // This source code has the same number as SCOPE_PARENT, so a value operand with 3 is
        // always a literal; variable operands do reach the parent with 3.
        if (source == VALUE_IMMEDIATE) {
            o.u = take_le(r, 4);
            break;
        }
        o.code = uint8_t(take_le(r, 1));
        o.cell = get_script_var(r.alien, source, o.code);
        // u is a snapshot from decoding, while the cell stays live: operand_f32 reads the cell
        // again and sees a change made in between.
        o.u = cell_u32(o.cell);
        break;
    }
    case OPD_VARIABLE: {
        uint8_t scope = uint8_t(take_le(r, 1));
        o.cell = get_script_var(r.alien, scope, int(take_le(r, 1)));
        break;
    }
    case OPD_FLAG: {
        uint8_t scope = uint8_t(take_le(r, 1));
        // Keeps the bit number within the 32-bit word: 33 becomes 1.
        o.code = uint8_t(take_le(r, 1) & 31);
        o.cell = get_script_flags(r.alien, scope);
        break;
    }
    case OPD_COMPARISON: {
        o.code = uint8_t(take_le(r, 1));
        // Only the two range codes carry a second limit, so the operand takes 9 bytes for them and
        // 5 otherwise.
        uint32_t a = take_le(r, 4), b = o.code == 7 || o.code == 8 ? take_le(r, 4) : 0;
        memcpy(&o.a, &a, 4);
        memcpy(&o.b, &b, 4);
        break;
    }
    // Branches and tables are stored in the command itself, yet each still uses up an operand
    // slot, which counts when a handler indexes op.
    case OPD_BRANCH: take_branch(r, c); break;
    case OPD_TABLE: take_table(r, c, false); break;
    case OPD_WEIGHTED: take_table(r, c, true); break;
    case OPD_NAMES: {
        o.count = int(take_le(r, 1));
        for (int i = 0; i < o.count && r.ok; i++) {
            const char* n = take_name(r);
            if (i == 0) o.name = n;
        }
        break;
    }
    default: r.ok = false; break;
    }
    return o;
}

void script_take_all(ScriptReader& r, ScriptCommand& c, const char* layout) {
    for (const char* k = layout; *k && r.ok; k++) script_take(r, c, *k);
}

bool decode_script_command(const ScriptOp* op, uint8_t* p, Alien* alien, ScriptCommand* c) {
    c->opcode = *p;
    c->start = p;
    c->count = 0;
    c->has_branch = false;
    c->branch_mode = 0;
    c->target[0] = c->target[1] = nullptr;
    // The loop reuses one command record, so the counts and branch fields are reset here. Old
    // entries of op, table and weight stay behind; only those below count and table_count belong
    // to this command.
    c->table_count = 0;
    ScriptReader r{p + 1, ScriptBlob + script_blob_size, alien, in_blob(p)};
    if (op->layout_fn)
        op->layout_fn(r, *c);
    else if (op->layout)
        script_take_all(r, *c, op->layout);
    c->end = r.p;
    return r.ok;
}

void reset_script_scratch() { memset(scratch_word(0), 0, 8); }

float cell_f32(const uint8_t* cell) {
    float v;
    memcpy(&v, cell, 4);
    return v;
}
void set_cell_f32(uint8_t* cell, float v) { memcpy(cell, &v, 4); }
uint32_t cell_u32(const uint8_t* cell) {
    uint32_t v;
    memcpy(&v, cell, 4);
    return v;
}
void set_cell_u32(uint8_t* cell, uint32_t v) { memcpy(cell, &v, 4); }

float operand_f32(const ScriptOperand& o) { return o.cell ? cell_f32(o.cell) : o.f; }

// An index outside 0 to 3 falls back to cell 0, and a scope without its own case goes to the
// parent. Index 2 lies 8 bytes into the variables.
uint8_t* get_script_var(Alien* alien, int scope, int index) {
    size_t cell = size_t(index >= 0 && index <= 3 ? index : 0) * 4;
    switch (scope) {
    case SCOPE_GLOBAL: return bytes_of(hero_record(), offsetof(Damp, global_vars) + cell);
    case SCOPE_ARENA:
        if (!alien->arena) return scratch_word(0);
        return bytes_of(alien->arena.get(), offsetof(Arena, script_vars) + cell);
    case SCOPE_OWN: return bytes_of(alien, offsetof(Alien, script_vars) + cell);
    default:
        if (!alien->parent) return scratch_word(0);
        return bytes_of(alien->parent.get(), offsetof(Alien, script_vars) + cell);
    }
}

uint8_t* get_script_flags(Alien* alien, int scope) {
    switch (scope) {
    case SCOPE_GLOBAL: return bytes_of(hero_record(), offsetof(Damp, global_flags));
    case SCOPE_ARENA:
        if (!alien->arena) return scratch_word(1);
        return bytes_of(alien->arena.get(), offsetof(Arena, script_flags));
    case SCOPE_OWN: return bytes_of(alien, offsetof(Alien, script_flags));
    case SCOPE_LINK:
        // The link word is used only when this flag bit is set; other aliens get the scratch word.
        if (!(alien->flags[2] & 0x10)) return scratch_word(1);
        return bytes_of(alien, offsetof(Alien, door.link_flags));
    default:
        if (!alien->parent) return scratch_word(1);
        return bytes_of(alien->parent.get(), offsetof(Alien, script_flags));
    }
}

void report_gosub_error(Alien* alien) {
    const EnemyType* t = alien->type;
    const char* name = t ? t->name : "";
    // Told apart by depth alone: a failed return at depth 0 is the underflow, and everything else
    // is logged as an overflow.
    if (alien->gosub_depth != 0)
        log_debug_errorf("Gosub overflow on %.9s ID %d", name, alien->instance_id);
    else
        log_debug_errorf("Gosub underflow on %.9s ID %d", name, alien->instance_id);
}

// Codes 3 and 4 widen the limit by the tolerance: with a = 10, x = 10.04 passes both. Codes 7 and
// 8 both include their limits, so x equal to a passes either one. A NaN x fails every code.
bool compare_by_code(int code, float x, float a, float b) {
    switch (code) {
    case 1: return x < a;
    case 2: return x > a;
    case 3: return x < a + CMP_TOLERANCE;
    case 4: return x > a - CMP_TOLERANCE;
    case 5: return std::fabs(x - a) < CMP_TOLERANCE;
    case 6: return std::fabs(x - a) >= CMP_TOLERANCE;
    case 7: return a <= x && x <= b;
    case 8: return x <= a || x >= b;
    default: return false;
    }
}

bool compared(const ScriptOperand& cmp, float x) { return compare_by_code(cmp.code, x, cmp.a, cmp.b); }

uint8_t* find_overlay_anim(const char* name) { return find_overlay_entry(0, name); }

void resolve_anim_ref(uint8_t** ref) {
    uint8_t* p = *ref;
    if (!in_blob(p) || ScriptBlob + script_blob_size - p < 4) {
        *ref = nullptr;
        return;
    }
    if (cell_u32(p) != 0) return;
    // The named form is 12 bytes, a zero word and 8 characters, so it needs a second length check.
    // The name may fill all 8, hence the added terminator.
    if (ScriptBlob + script_blob_size - p < 12) {
        *ref = nullptr;
        return;
    }
    char name[9];
    memcpy(name, p + 4, 8);
    name[8] = 0;
    *ref = find_overlay_anim(name);
}

// This does not end the running call: call.p is untouched, so a handler that stops the script must
// also return STEP_END, as the teleport commands do.
void stop_script(Alien* alien) {
    alien->script_pos = nullptr;
    alien->gosub_depth = 0;
    alien->gosub_ticks[0] = 0;
}

const char* call_type_name(const ScriptCall& call) { return call.type ? call.type->name : ""; }

// Sets two positions: call.p goes on there now, and script_pos makes the next call start there
// too. The level's tick count starts over with the new position.
int script_goto(ScriptCall& call, uint8_t* target) {
    Alien* a = call.alien;
    if (!target) return to_none(a);
    a->script_pos = target;
    call.p = target;
    int depth = a->gosub_depth;
    if (depth >= 0 && depth <= MAX_GOSUB_DEPTH) a->gosub_ticks[depth] = 0;
    return STEP_CONTINUE;
}

int script_gosub(ScriptCall& call, uint8_t* target) {
    Alien* a = call.alien;
    int depth = a->gosub_depth;
    // Saved positions use levels 0 to MAX_GOSUB_DEPTH - 1, but ticks are also written at
    // MAX_GOSUB_DEPTH, so that array needs one entry more.
    if (depth < 0 || depth >= MAX_GOSUB_DEPTH) {
        report_gosub_error(a);
        return to_none(a);
    }
    // The loop has already moved call.p past the whole command, so the return goes on with the
    // command after the gosub.
    a->gosub_return[depth] = call.p;
    a->gosub_restart[depth] = a->script_pos;
    a->gosub_depth = ++depth;
    // The level is already pushed here, so script_branch counts a gosub without a target as
    // followed although it ends the call.
    if (!target) return to_none(a);
    a->script_pos = target;
    call.p = target;
    a->gosub_ticks[depth] = 0;
    return STEP_CONTINUE;
}

int script_return(ScriptCall& call) {
    Alien* a = call.alien;
    int depth = a->gosub_depth;
    if (depth <= 0 || depth > MAX_GOSUB_DEPTH) {
        report_gosub_error(a);
        return to_none(a);
    }
    // Restores both positions but leaves the caller's tick count alone, so it carries on from
    // where the gosub interrupted it.
    a->gosub_depth = --depth;
    call.p = a->gosub_return[depth];
    a->script_pos = a->gosub_restart[depth];
    return STEP_CONTINUE;
}

int script_branch(ScriptCall& call, ScriptCommand& c, bool cond, bool* followed) {
    if (followed) *followed = false;
    if (!c.has_branch) return STEP_CONTINUE;
    Alien* a = call.alien;
    // Taken before the branch, because a gosub that overflowed shows only as an unchanged depth.
    const int depth = a->gosub_depth;
    int step;
    switch (c.branch_mode) {
    case BRANCH_GOTO: step = cond ? script_goto(call, c.target[0]) : STEP_CONTINUE; break;
    case BRANCH_GOSUB: step = cond ? script_gosub(call, c.target[0]) : STEP_CONTINUE; break;
    case BRANCH_RETURN: step = cond ? script_return(call) : STEP_CONTINUE; break;
    case BRANCH_GOSUB_ELSE: step = script_gosub(call, cond ? c.target[0] : c.target[1]); break;
    default: return STEP_CONTINUE;  // no target: a test without a branch
    }
    // A goto cannot fail, even without a target. A return fails when there was no level to leave.
    const bool failed = (c.branch_mode == BRANCH_GOSUB || c.branch_mode == BRANCH_GOSUB_ELSE) ? a->gosub_depth == depth
                        : c.branch_mode == BRANCH_RETURN ? depth == 0
                                                         : false;
    if (followed) *followed = (cond || c.branch_mode == BRANCH_GOSUB_ELSE) && !failed;
    return step;
}

void run_alien_script(Alien* alien) {
    set_player_point(alien);
    ScriptCall call{alien, alien->arena, alien->type, alien->script_pos, 0, alien->in_use != 0};
    // A running wait uses up the frame: 0.05 left with a 0.02 step leaves 0.03 and no command
    // runs. Once it has run out, the script goes on at wait_resume instead of script_pos, and the
    // overshoot is dropped.
    if (alien->wait_time > 0) {
        float left = alien->wait_time - game_timer.seconds;
        alien->wait_time = left;
        if (left > 0) return;
        alien->wait_time = 0;
        call.p = alien->wait_resume;
    }
    ScriptCommand c;
    for (;;) {
        // Checked before every opcode, since a handler or branch may have moved call.p. A null
        // position fails here too.
        if (!in_blob(call.p)) {
            bad_data(call);
            return;
        }
        int opcode = *call.p++;
        // The normal end of a call: script_pos stays, so the next call starts there again. Only
        // this exit clears hit_mark.
        if (opcode == SCRIPT_END_MARK) {
            alien->hit_mark = 0;
            return;
        }
        // Stops a script whose gotos never reach an end mark from hanging the game: 1000 commands
        // may run, and the next one drops the restart position.
        if (++call.commands > MAX_COMMANDS_PER_CALL) {
            log_debug_errorf("Alien %s looped %d commands, off %lx", call_type_name(call), call.commands,
                             static_cast<unsigned long>(blob_offset(call.p)));
            alien->script_pos = nullptr;
            return;
        }
        const ScriptOp* op = script_op(opcode);
        if (!op) {
            unknown_opcode(call, opcode);
            return;
        }
        if (!decode_script_command(op, call.p - 1, alien, &c)) {
            bad_data(call);
            return;
        }
        // Must come before the handler, which may replace call.p with a branch target or save it
        // as a return position.
        call.p = c.end;
        int r = op->handler(call, c);
        int step = op->test ? branch_tail(call, c, op, r != 0) : r;
        if (step == STEP_END) return;
        // Ends the call when a command took the alien out of use. One that was not in use at the
        // start runs on.
        if (call.was_in_use && !alien->in_use) return;
    }
}
