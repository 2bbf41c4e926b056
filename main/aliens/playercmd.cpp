// Commands on the player character, the camera and the level: teleports and
// the end of the level, scripted camera moves, knock-backs, slide zones, the
// shield and the hurt flash, the target bar, the camera's zoom and pitch,
// showing and preparing arenas, the background, a statistics counter,
// messages and the guided bullet.
#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/script.h"
#include "main/aliens/worldcmd.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/messages.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/player.h"
#include "main/level/weapons.h"
#include "main/render/cammode.h"
#include "main/render/sky.h"

namespace {

constexpr int32_t HOTSPOT_SLIDE = 9;
constexpr int32_t KNOCKED_STATE = 9;     // movement state while knocked back
constexpr int32_t KNOCK_ANIM = 901;
constexpr int32_t UNKNOCKABLE_ANIM = 800;
constexpr int STAT_SCRIPT_COUNTER = 4;   // the level statistic the scripts count
constexpr float TILT_LIMIT = -30.0f;

// A script value is read only as the command runs: a teleport to a point
// that is no number would leave the hero nowhere, so it is logged and not
// taken.
bool finite_point(Vector p) {
    if (vector_finite(p)) return true;
    log_debug_errorf("Teleport to (%f,%f,%f) not taken", double(p.x), double(p.y), double(p.z));
    return false;
}

// The heading comes onto the circle as it is stored: the camera and the aim
// check take it as an angle.
void request_teleport(Arena* arena, Vector at, float heading) {
    if (!finite_point(at)) return;
    Damp* hero = hero_record();
    hero->teleport_request = arena;
    hero->teleport_point = at;
    hero->teleport_heading = wrap_deg(heading);
}

// The arena of a teleport; none stops the script for good (logged).
Arena* teleport_arena(ScriptCall& call, const char* name) {
    Arena* arena = lookup_arena(name);
    if (!arena) {
        log_debug_errorf("Teleport %s not found", name);
        stop_script(call.alien);
    }
    return arena;
}

bool inside(const float* box, Vector p) {
    return p.x >= box[0] && p.x <= box[3] && p.y >= box[1] && p.y <= box[4] && p.z >= box[2] && p.z <= box[5];
}

// The first slide-zone hotspot of the arena that holds the point.
bool in_slide_zone(const Arena* arena, Vector p) {
    const Hotspot* list = arena ? static_cast<Hotspot*>(arena->hotspots) : nullptr;
    for (int32_t i = 0; list && i < arena->hotspot_count; i++) {
        if (list[i].type != HOTSPOT_SLIDE) continue;
        float box[6];
        memcpy(box, list[i].box, sizeof box);
        if (inside(box, p)) return true;
    }
    return false;
}

// The target bar's value from the command's operands; false when it has none.
bool target_bar_value(const ScriptCommand& c, const Arena* arena, int32_t* v, int32_t* total) {
    if (c.op[0].u == 0) {
        const int slot = part_slot_index(c.op[1].u);
        if (slot < 0) return false;
        *total = c.op[2].i;
        *v = hit_points_less(*total, arena->part_damage[slot]);
        return true;
    }
    if (c.op[0].u == 1) {
        const uint32_t j = c.op[1].u;
        int32_t raw = arena->script_vars[j <= 3 ? j : 0];
        float var;
        memcpy(&var, &raw, 4);
        const float lo = c.op[2].f, hi = c.op[3].f;
        *total = c.op[4].i;
        // An empty range has no fraction: the whole bar.
        *v = hi == lo ? *total : trunc_i32((hi - var) / (hi - lo) * float(*total));
        return true;
    }
    return false;
}

// The pitch the camera eases toward while the player faces the alien.
float tilt_target(const Alien* a, float height) {
    const Damp* hero = hero_record();
    const Arena* current = hero->current_arena;
    const float arena_pitch = current ? current->camera_pitch : 0.0f;
    const Vector p = hero->position, q = a->position;
    float d = wrap_deg(hero->heading - heading_to_point(&p, &q));
    if (d > 180.0f) d = 360.0f - d;
    if (d > 90.0f || height < p.z) return arena_pitch;
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float flat = std::sqrt(dx * dx + dy * dy);
    float pitch = -atan2_deg(height - p.z, flat) * ((120.0f - d) * (1.0f / 120));
    if (pitch > arena_pitch) pitch = arena_pitch;
    if (pitch < TILT_LIMIT) pitch = TILT_LIMIT;
    return pitch;
}

}  // namespace

int op_teleport_player(ScriptCall& call, ScriptCommand& c) {
    const char* name = c.op[0].name;
    const Vector at = {c.op[1].f, c.op[2].f, c.op[3].f};
    const float h = c.op[4].f;
    if (!name[0]) {
        if (!finite_point(at)) return STEP_CONTINUE;
        Damp* hero = hero_record();
        hero->position = at;
        hero->prev_position = at;
        hero->heading = wrap_deg(h);
        find_floor_object();
        flash_screen(5, 1);
        return STEP_CONTINUE;
    }
    Arena* arena = teleport_arena(call, name);
    if (!arena) return STEP_END;
    request_teleport(arena, at, h);
    return STEP_CONTINUE;
}

int op_teleport_player_by(ScriptCall& call, ScriptCommand& c) {
    const Damp* hero = hero_record();
    const Vector p = hero->position;
    const char* name = c.op[0].name;
    if (name[0]) {
        Arena* arena = teleport_arena(call, name);
        if (!arena) return STEP_END;
        request_teleport(arena, p, hero->heading);
        return STEP_CONTINUE;
    }
    Arena* arena = teleport_arena(call, c.op[1].name);
    if (!arena) return STEP_END;
    request_teleport(arena, {p.x + c.op[2].f, p.y + c.op[3].f, p.z + c.op[4].f}, hero->heading + c.op[5].f);
    return STEP_CONTINUE;
}

int op_camera_or_end(ScriptCall& call, ScriptCommand& c) {
    const int code = int(c.op[0].u);
    if (code > 50)
        camera_command(call.alien, code);
    else
        hero_record()->teleport_request = ref32<Arena>::raw(TELEPORT_END_LEVEL);
    return STEP_CONTINUE;
}

int op_knock_player(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    Damp* hero = hero_record();
    const float force = c.op[1].f;
    float px, py, lift;
    if (c.op[0].u == 0) {
        float s, k;
        sin_cos_deg(a->heading, &s, &k);
        const float side = c.op[2].f;
        px = -force * k - side * s;
        py = -side * k - force * s;
        lift = c.op[3].f;
    } else {
        // The hero himself is pushed, so along the line to him even while a
        // lure or decoy stands in for him as the player point.
        float ux = hero->position.x - a->position.x, uy = hero->position.y - a->position.y;
        const float l = std::sqrt(ux * ux + uy * uy);
        if (l > 0.0f) {
            ux /= l;
            uy /= l;
        } else {
            ux = 1.0f;
            uy = 0.0f;
        }
        px = force * ux;
        py = force * uy;
        lift = c.op[2].f;
    }
    // Judged before sniper mode ends: leaving it resets the movement state.
    const bool knocked = hero->anim_priority >= KNOCKED_STATE || hero->anim_state == UNKNOCKABLE_ANIM;
    if (hero->sniper_mode) leave_sniper_mode();
    if (knocked) return STEP_CONTINUE;
    const float dt = game_timer.seconds;
    hero->anim_state = KNOCK_ANIM;
    hero->anim_priority = KNOCKED_STATE;
    hero->knockback[0] += px * dt;
    hero->knockback[1] += py * dt;
    hero->vertical_speed += lift;
    if (hero->player_firing) {
        hero->player_firing = 0;
        set_fire_sound(0);
    }
    return STEP_CONTINUE;
}

int op_slide_zone(ScriptCall&, ScriptCommand& c) {
    Damp* hero = hero_record();
    if (c.op[0].u == 0) {
        hero->sliding = 0;
        hero->anim_priority = 0;
        return STEP_CONTINUE;
    }
    if (!in_slide_zone(hero->current_arena, hero->position)) return STEP_CONTINUE;
    hero->safe_fall = 1;
    if (hero->sliding || hero->floor_node) {
        const float h = wrap_deg(c.op[1].f), s = c.op[2].f;
        start_slide();
        hero->heading = h;
        float sn, cs;
        sin_cos_deg(h, &sn, &cs);
        apply_slide_input(cs * s, sn * s);
    } else {
        hero->vertical_speed -= game_timer.seconds * 128.0f;
    }
    return STEP_CONTINUE;
}

int op_hurt_flash(ScriptCall&, ScriptCommand& c) {
    Damp* hero = hero_record();
    const uint32_t m = c.op[0].u;
    if (m != 1)
        hero->hit_stun = float(m);
    else if (!(hero->invulnerable_time > 0.0f))
        hero->hit_stun = 5.0f;
    return STEP_CONTINUE;
}

int op_shield(ScriptCall&, ScriptCommand& c) {
    Damp* hero = hero_record();
    if (c.op[0].u == 0)
        hero->invulnerable_time = c.op[1].f;
    else
        hero->invulnerable_time += c.op[1].f;
    return STEP_CONTINUE;
}

int op_target_bar(ScriptCall& call, ScriptCommand& c) {
    Arena* arena = call.alien->arena;
    int32_t v, total;
    if (!arena || !target_bar_value(c, arena, &v, &total)) return STEP_CONTINUE;
    Damp* hero = hero_record();
    if (!hero->player_firing) return STEP_CONTINUE;
    if (v > total) v = total;
    Alien* bar = &arena->script_alien;
    hero->health_bar_timer = 1.0f;
    hero->health_bar_alien = bar;
    bar->in_use = 1;
    bar->hit_points = v;
    bar->max_hit_points = uint16_t(total);
    if (v <= 0) hero->health_bar_timer = 0.0f;
    return STEP_CONTINUE;
}

int op_sniper_zoom(ScriptCall&, ScriptCommand& c) {
    const Damp* hero = hero_record();
    if (!camera || !hero->sniper_mode || hero->scope_phase <= 0) return STEP_CONTINUE;
    if (camera->zoom < c.op[0].f) camera->zoom = c.op[0].f;
    return STEP_CONTINUE;
}

int op_set_camera_pitch(ScriptCall&, ScriptCommand& c) {
    Arena* current = hero_record()->current_arena;
    if (current) current->camera_pitch = operand_f32(c.op[0]);
    return STEP_END;
}

int op_look_at_alien(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    if (!camera || hero_record()->sniper_mode) return STEP_CONTINUE;
    camera->pitch_hold = 1;
    float height;
    if (c.op[0].u == 0)
        height = 0.3f * a->position.z + 0.7f * a->world_box[5];
    else
        height = (c.op[0].u == 1 ? c.op[1].f : 0.0f) * a->scale + a->position.z;
    camera->pitch = 0.85f * camera->pitch + 0.15f * tilt_target(a, height);
    return STEP_CONTINUE;
}

int op_set_background(ScriptCall&, ScriptCommand& c) {
    background_mode = c.op[0].i;
    return STEP_CONTINUE;
}

int op_add_stat(ScriptCall&, ScriptCommand& c) {
    if (c.op[0].u == 1) add_level_stat(hero_record(), STAT_SCRIPT_COUNTER, c.op[1].i);
    return STEP_CONTINUE;
}

int op_message(ScriptCall&, ScriptCommand& c) {
    const char* key = c.op[1].name;
    if (!lookup_fti_entry(key)) {
        log_debug_errorf("Message %s not found", key);
        return STEP_CONTINUE;
    }
    post_message(key, int32_t(c.op[0].u), c.op[2].f);
    return STEP_CONTINUE;
}

int op_bsp_show(ScriptCall&, ScriptCommand& c) {
    BSPShow(c.op[0].name);
    return STEP_CONTINUE;
}

int op_prepare_arena(ScriptCall&, ScriptCommand& c) {
    prepare_arena(c.op[0].name);
    return STEP_CONTINUE;
}

int op_guide_bullet(ScriptCall&, ScriptCommand& c) {
    set_bullet_path(c.op[0].pos);
    return STEP_CONTINUE;
}
