/*
 * Carries out script commands that put an alien on a path, play its animations, and set its hit
 * points and flag bits. Operands come from the command and the results are stored in the alien.
 * Each returns STEP_CONTINUE, except that setting 0 hit points kills the alien and ends the step.
 */
#include "main/aliens/commands.h"

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/aliens/death.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/path.h"
#include "main/aliens/script.h"
#include "main/app/debuglog.h"

namespace {

int play_anim(ScriptCall& call, ScriptCommand& c, bool loops) {
    Alien* a = call.alien;
    uint8_t* record = c.op[0].pos;
    resolve_anim_ref(&record);
    // The same animation still running is not restarted, so a script may repeat the command. The
    // comparison must follow resolve_anim_ref, which can replace the record.
    if (record != a->anim.get() || a->anim_stop == -256) start_alien_anim(a, record);
    set_alien_flag(a, ALIEN_ANIM_LOOPS, loops);
    if (a->anim_stop >= 0) a->anim_stop = -1;
    return STEP_CONTINUE;
}

}  // namespace

int op_follow_path(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    uint8_t* path = c.op[0].pos;
    if (!path_record_ok(path)) {
        // Fewer than two points, or times that fall: nothing to follow.
        log_debug_errorf("%.9s bad path %lx", call_type_name(call), path ? long(path - ScriptBlob) : 0L);
        a->path = nullptr;
        return STEP_CONTINUE;
    }
    const uint32_t f1 = c.op[1].u, f2 = c.op[2].u, t = c.op[3].u, m = c.op[4].u;
    a->path = path;
    set_alien_flag(a, ALIEN_PATH_PITCH, f1 & 0x01);
    set_alien_flag(a, ALIEN_PATH_PUSH, f1 & 0x02);
    set_alien_flag(a, ALIEN_PATH_ENDS, f2 & 0x01);
    const bool from_end = f2 & 0x02;
    if (from_end) a->path_speed = -1.0f;
    // From the end, a time operand of 0 means one before the last: a last time of 120 starts at
    // 119.
    a->path_time = t != 0 || !from_end ? float(t) : float(path_last_time(path) - 1);
    if (m != 0) {
        Vector p;
        eval_path_spline(path, a->path_time, &p);
        const Vector here = a->position;
        // Keeps the alien where it stands by storing its distance from the path point at the
        // starting time. path_time must be set before this.
        a->path_offset = {here.x - p.x, here.y - p.y, here.z - p.z};
    } else {
        a->path_offset = {c.op[5].f, c.op[6].f, c.op[7].f};
    }
    a->path_stop = -1;
    place_on_path(a);
    return STEP_CONTINUE;
}

int op_play_anim(ScriptCall& call, ScriptCommand& c) { return play_anim(call, c, false); }
int op_play_anim_loop(ScriptCall& call, ScriptCommand& c) { return play_anim(call, c, true); }

int op_set_hit_points(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // Only the low 16 bits count, so 65536 becomes 0 and kills.
    const uint32_t h = c.op[0].u & 0xFFFF;
    a->hit_points = int32_t(h);
    a->max_hit_points = uint16_t(h);
    if (h >= uint32_t(ALIEN_UNHURT_HP)) {
        a->hit_flag = 1;
    } else if (h == 0) {
        kill_alien(a);
        return STEP_END;
    }
    return STEP_CONTINUE;
}

int op_set_flags(ScriptCall& call, ScriptCommand& c) {
    call.alien->flag_word |= c.op[0].u;
    return STEP_CONTINUE;
}

int op_clear_flags(ScriptCall& call, ScriptCommand& c) {
    call.alien->flag_word &= ~c.op[0].u;
    return STEP_CONTINUE;
}
