// Creating aliens: the common set-up with its entry script, the creators the
// commands call, and the aliens of an arena's hotspots.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/script.h"
#include "main/app/debuglog.h"
#include "main/app/zeffopen.h"
#include "main/frontend/intermission.h"
#include "main/level/arena.h"

namespace {

// Or-ed into the flag word once init_alien is done, so the bits the entry script set stay.
constexpr uint32_t PICKUP_FLAGS = 0x2008A0;

// Copies the whole name field and puts a zero behind it, so a name that fills the field still
// ends. The buffer must hold one byte more than the field.
void arena_name(const Arena* arena, char* out) {
    memcpy(out, arena->name, sizeof arena->name);
    out[sizeof arena->name] = 0;
}

// All three positions start equal, so a new alien has not moved since its last position. served()
// later looks for this exact start position.
void place(Alien* a, Vector at) { a->start_position = a->position = a->last_position = at; }

// The clone of a table type, record 0 when it cannot be made.
bool give_clone(Alien* a, int type_index) {
    EnemyType* clone = clone_enemy_type(&EnemyTypeTable[type_index]);
    a->type = clone ? clone : &EnemyTypeTable[0];
    return clone != nullptr;
}

// Finishes a creator's alien after init_alien; null when its entry script
// removed it (the record then waits for the reap).
Alien* settled(Alien* a, uint8_t* script) {
    // init_alien runs the entry script, so in_use has to be read again before the record is used.
    if (!a->in_use) return nullptr;
    a->settle_turns = 7;
    // Set after init_alien, which runs the entry script through this same field and then clears
    // it.
    a->script_pos = script;
    return a;
}

// Tells whether a hotspot already has its alien in the arena. The exact float comparison works
// because place() stores the hotspot's coordinates unchanged. Generators must also match by
// number, so two of them with different numbers can share one point; pick-ups match by type and
// point alone.
bool served(const Arena* arena, int type_index, int id, Vector at, bool by_id) {
    for (const Alien* a = arena->aliens; a; a = a->next) {
        Vector s = a->start_position;
        if (!a->in_use || a->type_index != type_index || s.x != at.x || s.y != at.y || s.z != at.z) continue;
        if (!by_id || a->instance_id == id) return true;
    }
    return false;
}

void spawn_hotspot(Arena* arena, const Hotspot& h) {
    bool gen = h.type == HOTSPOT_GEN;
    // A generator packs two values: 0x00050002 is type 5 with number 2, and a low half of 0xFFFF
    // reads as number -1. For a pick-up the value is the type index itself.
    int type_index = gen ? int(uint32_t(h.value) >> 16) : h.value;
    int id = gen ? int16_t(h.value & 0xFFFF) : 0;
    char aname[sizeof arena->name + 1];
    arena_name(arena, aname);
    if (type_index < 0 || type_index >= MAX_ENEMY_TYPES || !EnemyTypeTable[type_index].name[0]) {
        log_debug_errorf("Hotspot of %s: enemy type %d not in the table", aname, type_index);
        return;
    }
    Vector at = h.position;
    // Makes a repeated call for the same arena harmless: a hotspot whose alien is still in use at
    // its start position gets no second one.
    if (served(arena, type_index, id, at, gen)) return;
    Alien* a = alloc_alien(arena);
    if (!a) return;
    give_clone(a, type_index);
    a->type_index = uint16_t(type_index);
    if (gen) a->instance_id = int16_t(id);
    place(a, at);
    init_alien(a);
    if (!a->in_use) return;
    a->settle_turns = 7;
    // Taken from the table and not from a->type, which is record 0 after a failed clone, so the
    // script key still names the wanted type.
    const char* tname = EnemyTypeTable[type_index].name;
    char key[64];
    if (gen) {
        // With arena "CAVE", type "GRUNT" and number 2 the key is "CAVE$GRUNT_2"; a pick-up's key
        // ends after the type name.
        snprintf(key, sizeof key, "%s$%s_%d", aname, tname, id);
    } else {
        // Replaces the 10 hit points of the motion defaults, so it has to follow init_alien.
        a->hit_points = 1;
        a->flag_word |= PICKUP_FLAGS;
        snprintf(key, sizeof key, "%s$%s", aname, tname);
        if (match_name(tname, "SW_DUMMY")) {
            ModelPart* part = find_model_part(a, "SW_DUMMY");
            // The bit comes from the part's index in the alien's own type, found by its distance
            // from the first part.
            if (part) a->hidden_parts |= part_bit(int(part - a->type->parts.get()));
        }
    }
    a->script_pos = find_script_entry(1, key);
}

}  // namespace

void set_alien_motion_defaults(Alien* a) {
    a->hit_points = 10;
    a->speed_a = 50.0f;
    a->speed_b = 10.0f;
    a->speed_c = 15.0f;
    a->anim_rate = 30.0f;
    a->friction = 64.0f;
    a->gravity = 32.0f;
    a->scale = 1.0f;
    a->path_speed = 1.0f;
    // Only the three diagonal entries are set to 1; the other entries keep what the record held.
    Matrix m = a->world_matrix;
    m.m[0] = m.m[5] = m.m[10] = 1.0f;
    a->world_matrix = m;
}

// Arena, type and position must be set before the call. The defaults come first so that the entry
// script can change them, and the transform follows so that it uses the script's values. The
// script may remove the alien, so callers test in_use afterwards.
void init_alien(Alien* a) {
    set_alien_motion_defaults(a);
    a->hit_box_scale = 1.0f;
    a->blast_range = 1000.0f;
    Arena* arena = a->arena;
    const EnemyType* type = a->type;
    if (arena && type) {
        char aname[sizeof arena->name + 1], key[64];
        arena_name(arena, aname);
        // Only the first nine characters of the type name count: "LONGTYPENAME" in arena "CAVE"
        // looks up "CAVE$LONGTYPEN".
        snprintf(key, sizeof key, "%s$%.9s", aname, type->name);
        uint8_t* entry = find_script_entry(3, key);
        if (entry) {
            a->script_pos = entry;
            run_alien_script(a);
            if (!a->in_use) return;
            // Ends the entry script's hold on the alien; the creator stores the script it will go
            // on with.
            a->script_pos = nullptr;
        }
    }
    transform_alien(a);
    count_enemy_met(a);
}

// Turns away NaN and infinities. The creators call it before they take a record, so a refusal
// leaves nothing to give back.
bool creatable(const char* what, std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) {
            log_debug_errorf("%.16s with a value that is no number not made", what);
            return false;
        }
    return true;
}

Alien* create_enemy(Arena* arena, float x, float y, float z, int id, int type_index, uint8_t* script, int door) {
    if (type_index < 0 || type_index >= MAX_ENEMY_TYPES) return nullptr;
    if (!creatable(EnemyTypeTable[type_index].name, {x, y, z})) return nullptr;
    Alien* a = alloc_alien(arena);
    if (!a) return nullptr;
    // After a failed clone the caller still gets the record, with type record 0 but without
    // position, number or script, and init_alien is not run.
    if (!give_clone(a, type_index)) return a;
    a->type_index = uint16_t(type_index);
    place(a, Vector{x, y, z});
    a->instance_id = int16_t(id);
    // The door fields are filled before init_alien, so the entry script can already change the
    // radius or the options.
    if (door) {
        AlienDoor d{};
        d.open_radius = 20.0f;
        d.link_flags = 8;
        a->door = d;
    }
    init_alien(a);
    return settled(a, script);
}

Alien* create_sprite_enemy(Arena* arena, float x, float y, float z, float width, float depth, float height,
                           const char* material, uint8_t* script) {
    if (!creatable(material, {x, y, z, width, depth, height})) return nullptr;
    Alien* a = alloc_alien(arena);
    if (!a) return nullptr;
    EnemyType* box = make_box_enemy_type(material, width, depth, height);
    if (!box) {
        log_debug_error("Cannot create enemy");
        a->type = &EnemyTypeTable[0];
        return a;
    }
    a->type = box;
    a->type_index = ALIEN_SPRITE_TYPE;
    place(a, Vector{x, y, z});
    init_alien(a);
    if (!a->in_use) return nullptr;
    a->settle_turns = 7;
    // With -1 a sprite never raises the result of highest_enemy_id, which starts from -1 itself.
    a->instance_id = -1;
    a->script_pos = script;
    AlienSprite s = a->sprite;
    s.width = width;
    s.depth = depth;
    s.height = height;
    // The field is cleared and at most its size less one is copied, so a long material name is cut
    // and still ends in a zero.
    memset(s.material, 0, sizeof s.material);
    memcpy(s.material, material, strnlen(material, sizeof s.material - 1));
    a->sprite = s;
    return a;
}

void spawn_arena_aliens(Arena* arena) {
    if (!AlienPool || !EnemyTypeTable) return;  // no level loaded: no pool to take from
    const Hotspot* h = arena->hotspots;
    for (int32_t i = 0; i < arena->hotspot_count; i++) {
        Hotspot spot = h[i];
        if (spot.type == HOTSPOT_GEN || spot.type == HOTSPOT_PICK) spawn_hotspot(arena, spot);
    }
}

// Gives -1 when the arena has none of the type, so callers that add 1 start numbering at 0.
// Records no longer in use are skipped, so a number can come round again.
int highest_enemy_id(const char* name, const Arena* arena) {
    int best = -1;
    for (const Alien* a = arena->aliens; a; a = a->next) {
        const EnemyType* t = a->type;
        if (a->in_use && t && match_name(t->name, name) && a->instance_id > best) best = a->instance_id;
    }
    return best;
}

// A door stands in one arena and names the other. Both lists are searched and both directions
// accepted, so the result does not depend on which arena asks or on which side the door now
// stands.
Alien* find_arena_link(Arena* a, Arena* b, int type_index, int id) {
    for (Arena* list : {a, b}) {
        for (Alien* q = list->aliens; q; q = q->next) {
            if (!q->in_use || q->type_index != type_index || q->instance_id != id) continue;
            Arena* other = q->door.other_arena;
            Arena* own = q->arena;
            if ((own == a && other == b) || (own == b && other == a)) return q;
        }
    }
    return nullptr;
}
