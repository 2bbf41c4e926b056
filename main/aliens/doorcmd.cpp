// Door and swing commands: the door between two arenas, made once by
// whichever arena script runs first, its animations, sounds, options and
// radius; and the swing from a pivot.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/aliens/worldcmd.h"
#include "main/app/zeffopen.h"
#include "main/app/control.h"
#include "main/level/arena.h"
#include "main/level/damp.h"

namespace {

// Replaces the new door's whole flag word, including what its entry script set.
constexpr uint32_t DOOR_FLAG_WORD = 0x1108000;
// Low bits of link_flags that op_set_door_options leaves alone; the 8 a new door starts with is
// among them.
constexpr uint32_t DOOR_STATE_BITS = 0xF;

// A sound name of the blob; "NONE" and an empty name store none.
ref32<char> door_sound(const char* name) {
    if (!name[0] || match_name(name, "NONE")) return nullptr;
    // The door keeps a pointer into the script data, not a copy, so that data must stay loaded as
    // long as the door.
    return const_cast<char*>(name);
}

// Rebuilds both part masks from nothing. "LOCK" must match in full while "HC" is only a beginning:
// "HC01" is a frame part, "LOCK2" is neither.
void mark_door_parts(Alien* d) {
    AlienDoor door = d->door;
    door.lock_parts = 0;
    door.frame_parts = 0;
    const EnemyType* type = d->type;
    for (int32_t i = 0; type && type->parts && i < type->part_count; i++) {
        const char* name = type->parts[i].name;
        if (strncmp(name, "LOCK", sizeof type->parts[i].name) == 0)
            door.lock_parts |= part_bit(i);
        else if (name[0] == 'H' && name[1] == 'C')
            door.frame_parts |= part_bit(i);
    }
    d->door = door;
}

}  // namespace

int op_make_door(ScriptCall& call, ScriptCommand& c) {
    Arena* other = find_arena(c.op[6].name);
    if (!other) return STEP_CONTINUE;
    const int k = find_enemy_type(c.op[5].name);
    if (k < 0) return STEP_CONTINUE;
    Arena* own = call.alien->arena;
    // Narrowed as instance_id is, so the search compares like with like.
    const int id = int16_t(c.op[4].u);
    Alien* d = find_arena_link(own, other, k, id);
    if (d) {
        const Damp* hero = hero_record();
        Arena* at = d->arena;
        // The door exists already. When it stands in neither of the hero's two arenas it is moved
        // over to the arena on its other side; a door the hero may be near stays put.
        if (at != hero->current_arena.get() && at != hero->secondary_arena.get()) {
            d->pending_arena = d->door.other_arena;
            change_alien_arena(d);
        }
        return STEP_CONTINUE;
    }
    d = create_enemy(own, c.op[0].f, c.op[1].f, c.op[2].f, id, k, c.op[7].pos, 1);
    if (!d) return STEP_CONTINUE;
    d->heading = c.op[3].f;
    // find_arena_link needs this field: without it the other arena's script would not find the
    // door and would make a second one.
    d->door.other_arena = other;
    d->flag_word = DOOR_FLAG_WORD;
    mark_door_parts(d);
    return STEP_CONTINUE;
}

int op_set_door_anims(ScriptCall& call, ScriptCommand& c) {
    uint8_t* open = c.op[0].pos;
    uint8_t* close = c.op[1].pos;
    // Works on local copies, so the script's operands stay unchanged and the command can run
    // again.
    resolve_anim_ref(&open);
    resolve_anim_ref(&close);
    call.alien->door.open_anim = open;
    call.alien->door.close_anim = close;
    return STEP_CONTINUE;
}

int op_set_door_sounds(ScriptCall& call, ScriptCommand& c) {
    AlienDoor door = call.alien->door;
    door.sound_opening = door_sound(c.op[0].name);
    door.sound_closing = door_sound(c.op[1].name);
    door.sound_opened = door_sound(c.op[2].name);
    door.sound_closed = door_sound(c.op[3].name);
    call.alien->door = door;
    return STEP_CONTINUE;
}

int op_set_door_options(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    // The door's state survives a change of options: flags 0x9 with operand 0x35 become 0x39, the
    // operand's own low four bits being dropped.
    a->door.link_flags = (a->door.link_flags & DOOR_STATE_BITS) | (c.op[0].u & ~DOOR_STATE_BITS);
    return STEP_CONTINUE;
}

int op_set_door_radius(ScriptCall& call, ScriptCommand& c) {
    call.alien->door.open_radius = c.op[0].f;
    return STEP_CONTINUE;
}

int op_swing(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const Vector pivot = {c.op[0].f, c.op[1].f, c.op[2].f};
    // The start position now serves as the pivot, so the point where the alien was made is no
    // longer kept there.
    a->start_position = pivot;
    AlienSwing s = a->swing;
    s.swing_speed = c.op[3].f;
    s.swing_gain = c.op[4].f;
    s.heading_target = a->heading;
    // Only the height difference counts: a pivot at 100 and an alien at 40 give 60, however far
    // apart they are sideways. The pivot should lie above the alien, or the length is not
    // positive.
    s.rope_length = pivot.z - a->position.z;
    a->swing = s;
    a->flag_word |= ALIEN_SWINGS;
    return STEP_CONTINUE;
}
