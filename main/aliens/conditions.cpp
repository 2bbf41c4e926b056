// The state, hit, motion and hero tests.
#include "main/aliens/conditions.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/boxes.h"
#include "main/aliens/boxtests.h"
#include "main/aliens/script.h"
#include "main/app/control.h"
#include "main/app/clock.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "share/setupob.h"

namespace {

constexpr int8_t MARK_BLAST = -3;
constexpr int AMMO_WORDS = 9;   // the ammunition and the three words after it

int8_t mark_of(const Alien* a) { return int8_t(a->hit_mark); }

bool part_named(const ModelPart* part, const char* name) {
    const size_t n = strlen(name);
    return n <= sizeof part->name && strnlen(part->name, sizeof part->name) == n && memcmp(part->name, name, n) == 0;
}

// The part name of the command: an empty first name is followed by the real one.
const char* part_hit_name(const ScriptCommand& c) { return c.op[0].name[0] ? c.op[0].name : c.op[1].name; }

}  // namespace

// ---- state, time and chance ----

// The counter of the current gosub level counts turns; reaching the time
// clears it and is true. Every timer test at one level shares it.
int op_if_timer(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    int depth = a->gosub_depth;
    if (depth < 0 || depth > MAX_GOSUB_DEPTH) depth = 0;
    const uint16_t ticks = a->gosub_ticks[depth];
    if (operand_f32(c.op[0]) * 30.0f <= float(ticks)) {
        a->gosub_ticks[depth] = 0;
        return 1;
    }
    a->gosub_ticks[depth] = uint16_t(ticks + game_timer.turns);
    return 0;
}

int op_if_chance(ScriptCall&, ScriptCommand& c) { return float(random_below(10000)) < c.op[0].f * 100.0f; }

int op_if_chance_per_second(ScriptCall&, ScriptCommand& c) {
    const float threshold = game_timer.seconds / c.op[0].f * 100.0f * 100.0f;
    return float(random_below(10000)) < threshold;
}

int op_if_flag_set(ScriptCall&, ScriptCommand& c) { return (cell_u32(c.op[0].cell) >> c.op[0].code) & 1; }
int op_if_flag_clear(ScriptCall&, ScriptCommand& c) { return !((cell_u32(c.op[0].cell) >> c.op[0].code) & 1); }

// Part ids 1..16 name the slots (17 wraps to the first); 0 names none and
// measures 0.
int op_if_slot_damage(ScriptCall& call, ScriptCommand& c) {
    const Arena* arena = call.alien->arena;
    const uint32_t n = c.op[0].u;
    const float x = n == 0 || !arena ? 0.0f : float(arena->part_damage[(n - 1) % ARENA_PART_SLOTS]);
    return compared(c.op[1], x);
}

int op_if_debug_key(ScriptCall&, ScriptCommand&) { return game_state.debug_mode && debug_key_latch; }
void taken_if_debug_key(ScriptCall&, ScriptCommand&) { debug_key_latch = 0; }

int op_if_full_effects(ScriptCall&, ScriptCommand& c) { return int32_t(c.op[0].u) == game_state.content_switch; }

// ---- hits ----

int op_if_hit(ScriptCall& call, ScriptCommand&) {
    const int8_t m = mark_of(call.alien);
    return m != 0 && m != MARK_BLAST;
}

int op_if_blasted(ScriptCall& call, ScriptCommand&) { return mark_of(call.alien) == MARK_BLAST; }

int op_if_part_hit(ScriptCall& call, ScriptCommand& c) {
    const int m = mark_of(call.alien);
    const EnemyType* t = call.alien->type;
    if (!t || !t->parts || m < 1 || m > t->part_count) return 0;
    const char* name = part_hit_name(c);
    return match_name(name, "ANY") || part_named(&t->parts[m - 1], name);
}

// An empty first name keeps the mark.
void taken_if_part_hit(ScriptCall& call, ScriptCommand& c) {
    if (c.op[0].name[0]) call.alien->hit_mark = 0;
}

int op_if_hit_kind(ScriptCall& call, ScriptCommand& c) { return call.alien->hit_kind == c.op[0].i; }

int op_if_hit_points(ScriptCall& call, ScriptCommand& c) { return compared(c.op[0], float(call.alien->hit_points)); }

int op_if_part_hidden(ScriptCall& call, ScriptCommand& c) {
    const int i = find_model_part_index(call.alien, c.op[0].name);
    return i != -1 && (call.alien->hidden_parts & part_bit(i));
}

void taken_clear_mark(ScriptCall& call, ScriptCommand&) { call.alien->hit_mark = 0; }

// ---- motion and animation ----

int op_if_anim_done(ScriptCall& call, ScriptCommand&) {
    const Alien* a = call.alien;
    return !a->anim || a->anim_stop == -256;
}

int op_if_anim_frame(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    return !a->anim || a->anim_stop == -256 || int(a->anim_frame) >= int(c.op[0].u) - 1;
}

int op_if_path_at(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    return !a->path || int64_t(trunc_i32(a->path_time)) >= int64_t(c.op[0].i) - 1;
}

int op_if_no_path(ScriptCall& call, ScriptCommand&) { return !call.alien->path; }
int op_if_idle(ScriptCall& call, ScriptCommand&) { return call.alien->move_mode == 0; }

int op_if_stopped_stuck(ScriptCall& call, ScriptCommand&) {
    return call.alien->move_mode == 0 && call.alien->detour_state != 0;
}

int op_if_on_floor(ScriptCall& call, ScriptCommand&) { return (call.alien->contact & CONTACT_FLOOR) != 0; }
int op_if_collected(ScriptCall& call, ScriptCommand&) { return (call.alien->flags[2] & 0x04) != 0; }
int op_if_move_speed(ScriptCall& call, ScriptCommand& c) { return compared(c.op[0], call.alien->move_speed); }
int op_if_vertical_speed(ScriptCall& call, ScriptCommand& c) { return compared(c.op[0], call.alien->velocity.z); }

// A flying projectile reports the touch through its contact bit; any other
// alien needs its scaled box and one of its visible parts on the hero's box.
int op_if_touches_player(ScriptCall& call, ScriptCommand&) {
    Alien* a = call.alien;
    if (a->move_mode == 61) return (a->contact & CONTACT_PLAYER_BOX) != 0;
    float box[6], hero[6], part[6];
    memcpy(box, a->world_box, sizeof box);
    memcpy(hero, hero_record()->box, sizeof hero);
    scale_box(a->hit_box_scale, box);
    return boxes_overlap(box, hero) && find_touching_part(hero, part, a);
}

// ---- the hero, the world and sound ----

// The counter loses a frame's turns at a time and may pass below 0.
int op_if_alert(ScriptCall&, ScriptCommand&) { return hero_record()->alert_counter > 0; }

int op_if_player_stands_on(ScriptCall& call, ScriptCommand&) {
    return hero_record()->floor_object.get() == call.alien;
}

int op_if_player_fires_on(ScriptCall& call, ScriptCommand&) {
    const Damp* hero = hero_record();
    return hero->floor_object.get() == call.alien && hero->player_firing != 0 &&
           hero->position.z <= hero->floor_height;
}

int op_if_player_on_floor(ScriptCall&, ScriptCommand&) { return !!hero_record()->player_floor; }
int op_if_held(ScriptCall& call, ScriptCommand&) { return hero_record()->held_alien.get() == call.alien; }
int op_if_no_remote_bomb(ScriptCall&, ScriptCommand&) { return !hero_record()->remote_bomb; }

int op_if_other_arena(ScriptCall& call, ScriptCommand&) {
    return call.alien->arena.get() != hero_record()->current_arena.get();
}

int op_if_player_health(ScriptCall&, ScriptCommand& c) {
    return compared(c.op[0], float(player_stats_record()->health));
}

// k 0..5 the ammunition; 6, 7 and 8 read the words after it (deaths, the
// air strike, the level-end flags) as the counts' table runs on into them;
// beyond them lies no count and k measures 0.
int op_if_ammo(ScriptCall&, ScriptCommand& c) {
    const uint32_t k = c.op[0].u;
    int32_t count = 0;
    if (k < uint32_t(AMMO_WORDS))
        memcpy(&count, reinterpret_cast<const uint8_t*>(player_stats_record()) + offsetof(PlayerStats, ammo) + 4 * k, 4);
    return compared(c.op[1], float(count));
}

int op_if_item_count(ScriptCall&, ScriptCommand& c) {
    const PlayerStats* s = player_stats_record();
    int32_t used = s->item_count;
    if (used > MAX_INVENTORY) used = MAX_INVENTORY;
    int64_t sum = 0;
    for (int i = 0; i < used; i++)
        if (s->items[i].code == int32_t(c.op[0].u)) sum += s->items[i].count;
    return compared(c.op[1], float(sum));
}

int op_if_sound_playing(ScriptCall&, ScriptCommand& c) {
    SoundSample* s = SOUND_Find(c.op[0].name);
    return s && SOUND_IsPlaying(s);
}

// The name of kind 1 follows the branch operand.
int op_if_voice(ScriptCall& call, ScriptCommand& c) {
    const Alien* a = call.alien;
    switch (c.op[0].u) {
    case 0: return !!a->voice;
    case 1: {
        const char* name = a->loop_sound;
        return a->voice && name && match_name(name, c.op[2].name);
    }
    default: return !a->voice;
    }
}
