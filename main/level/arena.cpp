// The arenas of a level: lookups by name, showing, preparing and releasing,
// the connections between arenas, the trigger boxes, teleports and the
// search for the alien the hero stands on.
#include "main/level/arena.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/soundset.h"
#include "main/app/zeffopen.h"
#include "main/level/arenastream.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/render/chunks.h"
#include "main/render/sky.h"
#include "main/render/trace.h"

// Keeps the level's arenas in one table and decides which of them is loaded beside the hero's
// current one. Hotspots join them: link_connections turns the numbers shared by two arenas into
// table indices, and find_crossed_connection depends on that to tell where a step leads. Trigger
// boxes, teleports and calls by name all work on the hero record's single secondary slot, with a
// flag for whether it is active. A teleport ends by searching for an object under the hero, and
// the result is left in the hero record.
Arena* arena_table;
int32_t arena_count;


namespace {

// Every kind's partner; kinds outside 0..7 accept any.
int partner_kind(int32_t kind) { return kind ^ 1; }
// The partner differs in the lowest bit, which pairs 0 with 1, 2 with 3, 4 with 5 and 6 with 7:
// the two directions through one box.
bool known_kind(int32_t kind) { return kind >= 0 && kind <= 7; }

// A step from p to q touches [lo, hi] when q lies in it or the step passes
// either end.
bool touches(float p, float q, float lo, float hi) {
    // Testing the ends catches a step that jumps the whole range: with 10 to 12, a move from 8 to
    // 15 ends outside but passes 10.
    return (q >= lo && q <= hi) || ((p < lo) != (q < lo)) || ((p < hi) != (q < hi));
}

// A box holds its low x, y, z in 0 to 2 and its high ones in 3 to 5.
bool touches_xy(const Vector& p, const Vector& q, const float* box) {
    return touches(p.x, q.x, box[0], box[3]) && touches(p.y, q.y, box[1], box[4]);
}

// The range reaches 5 units below the box, so a bottom at 20 counts from 15 up.
bool touches_z(const Vector& p, const Vector& q, const float* box) {
    return touches(p.z, q.z, box[2] - 5.0f, box[5]);
}

// The crossing test of one connection box of the kind.
bool crosses(int32_t kind, const float* b, const Vector& p, const Vector& q) {
    float z = b[2] - 0.5f;
    switch (kind) {
    // A step may start on the plane but must end beyond it, so a crossing counts once. With the
    // plane at 100, 101 to 100 is no crossing, and the following 100 to 99 is.
    case 0: return p.x >= b[0] && q.x < b[0] && touches(p.y, q.y, b[1], b[4]) && touches_z(p, q, b);
    case 1: return p.x <= b[0] && q.x > b[0] && touches(p.y, q.y, b[1], b[4]) && touches_z(p, q, b);
    case 2: return p.y >= b[1] && q.y < b[1] && touches(p.x, q.x, b[0], b[3]) && touches_z(p, q, b);
    case 3: return p.y <= b[1] && q.y > b[1] && touches(p.x, q.x, b[0], b[3]) && touches_z(p, q, b);
    case 6: return p.z >= z && q.z < z && touches_xy(p, q, b);
    case 7: return p.z <= z && q.z > z && touches_xy(p, q, b);
    default: break;
    }
    // Tells on which side of the box's diagonal the step ends. For a box from (0,0) to (10,10),
    // the point (6,2) gives 60 - 20 = 40, which suits kind 5, and (2,6) gives -40, which suits the
    // rest. The start point's side is not looked at.
    float side = (b[4] - b[1]) * (q.x - b[0]) - (q.y - b[1]) * (b[3] - b[0]);
    bool on_side = kind == 5 ? side > 0 : side < 0;
    return on_side && touches_xy(p, q, b) && touches_z(p, q, b);
}

// Null for -1 and for a connect number not yet turned into an index, so callers can test the
// result alone.
Arena* arena_at(int32_t index) { return index >= 0 && index < arena_count ? &arena_table[index] : nullptr; }

void box_of(const Hotspot& h, float* box) { memcpy(box, h.box, 6 * sizeof(float)); }

// With active 0 the arena is loaded ahead of need; show_arena then finds it in the slot and just
// has to activate it.
void make_secondary(Arena* arena, int32_t active) {
    Damp* hero = hero_record();
    hero->secondary_arena = arena;
    load_arena(arena);
    hero->secondary_active = active;
}

// Links h of arena a with the first fitting connection of arena b: 1 when
// linked, 0 when b has none of its number, -1 when their boxes differ.
int link_with(Arena* a, Hotspot* h, int32_t ai, Arena* b, int32_t bi) {
    Hotspot* g = b->hotspots;
    for (int32_t j = 0; j < b->hotspot_count; j++) {
        Hotspot gh = g[j];
        // A value below the base is an index and marks a connection already linked. This requires
        // the base to lie above every arena index.
        if (gh.type != HOTSPOT_CONNECT || gh.value < HOTSPOT_CONNECT_BASE || gh.value != h->value) continue;
        float hb[6], gb[6];
        box_of(*h, hb);
        box_of(gh, gb);
        bool same = true;
        // The comparison is exact, so both arenas must store the box with identical numbers.
        for (int k = 0; k < 6; k++) same = same && hb[k] == gb[k];
        if (!same) {
            log_debug_errorf("Mismatched connect coords %.8s,%.8s : connect_%d", a->name, b->name,
                             h->value - HOTSPOT_CONNECT_BASE);
            // Both ends are switched off, so the crossing test passes over them.
            g[j].type = HOTSPOT_NONE;
            h->type = HOTSPOT_NONE;
            return -1;
        }
        // A wrong direction is repaired instead of refused: h is taken as right and the other end
        // changed to suit, so two ends of kind 2 become 2 and 3.
        if (known_kind(h->kind) && gh.kind != partner_kind(h->kind)) {
            log_debug_errorf("Mismatched connect type %.8s,%.8s : connect_%d", a->name, b->name,
                             h->value - HOTSPOT_CONNECT_BASE);
            g[j].kind = partner_kind(h->kind);
        }
        // From here on each end holds the table index of the other's arena instead of the shared
        // number.
        h->value = bi;
        g[j].value = ai;
        return 1;
    }
    return 0;
}

void link_connection(int32_t ai, Hotspot* h) {
    Arena* a = &arena_table[ai];
    int32_t number = h->value - HOTSPOT_CONNECT_BASE;
    for (int32_t bi = 0; bi < arena_count; bi++) {
        // An arena cannot be connected with itself.
        if (bi == ai) continue;
        if (link_with(a, h, ai, &arena_table[bi], bi) == 1) return;
    }
    log_debug_errorf("Unmatched connect %.8s : connect_%d", a->name, number);
    h->type = HOTSPOT_NONE;
}

// Whether one of the arena's connections leads to the arena of the index.
bool has_connection_to(const Arena* arena, int32_t index) {
    // The overlay owner passed by load_lone_corridor can be null, and then nothing is joined to
    // it.
    if (!arena) return false;
    const Hotspot* h = arena->hotspots;
    for (int32_t i = 0; i < arena->hotspot_count; i++)
        if (h[i].type == HOTSPOT_CONNECT && h[i].value == index) return true;
    return false;
}

// A floor object is hit by the hero's vertical test segment.
bool standable(const Alien* a) {
    return a->in_use && a->hit_points != 0 && !(a->flags[0] & 0x10) && (a->flags[1] & 0x01);
}

}  // namespace

// Gives -1 for null, for a missing table and for a pointer outside it; the subtraction has a
// meaning just within the table.
int32_t arena_index(const Arena* arena) {
    if (!arena || !arena_table || arena < arena_table || arena >= arena_table + arena_count) return -1;
    return int32_t(arena - arena_table);
}

Arena* lookup_arena(const char* name) {
    for (int32_t i = 0; i < arena_count; i++)
        if (match_name(name, arena_table[i].name)) return &arena_table[i];
    return nullptr;
}

Arena* find_arena(const char* name) {
    // NONE is a proper way to ask for no arena, so it returns null without the log line a misspelt
    // name gets.
    if (match_name(name, "NONE")) return nullptr;
    Arena* a = lookup_arena(name);
    if (!a) log_debug_errorf("arena %s not found", name);
    return a;
}

void BSPShow(const char* name) {
    if (match_name(name, "NONE")) {
        show_arena(nullptr);
        return;
    }
    Arena* a = lookup_arena(name);
    if (a)
        show_arena(a);
    else
        log_debug_errorf("BSPShow %s not found", name);
}

void prepare_arena(const char* name) {
    Arena* a = find_arena(name);
    // An arena already in the slot is left as it is, since make_secondary would switch a shown one
    // back to inactive.
    if (a && a != hero_record()->secondary_arena.get()) make_secondary(a, 0);
}

void show_arena(Arena* arena) {
    if (!arena) {
        hide_secondary_arena();
        return;
    }
    Damp* hero = hero_record();
    // The current arena is loaded without entering the secondary slot, so whatever is there stays.
    if (arena == hero->current_arena.get())
        load_arena(arena);
    else if (arena != hero->secondary_arena.get()) {
        hero->secondary_arena = arena;
        load_arena(arena);
    }
    finish_arena_streaming();
    hero->secondary_active = 1;
    // The flag makes the aliens spawn on the first showing; later ones would otherwise add them
    // again.
    if (!(arena->flags & ARENA_SPAWNED)) {
        spawn_arena_aliens(arena);
        arena->flags |= ARENA_SPAWNED;
    }
}

void hide_secondary_arena() {
    Damp* hero = hero_record();
    // Compares with the secondary arena, so it has to come before that is cleared. The owner is
    // dropped only while its overlay is still streaming in.
    if (hero->overlay_streaming && hero->overlay_owner == hero->secondary_arena) hero->overlay_owner = nullptr;
    hero->secondary_arena = nullptr;
    hero->secondary_active = 0;
}

void release_arena(Arena* arena) {
    if (!arena) return;
    Chunk* head = arena_chunks(arena);
    while (head->next.get() != head) free_chunk(head->next);
    for (Alien* a = arena->aliens; a; a = a->next)
        if (a->in_use) release_alien_resources(a);
}

// Needs the hotspots of all arenas in place. Linking one end also fills in the other, whose value
// then lies below the base and is skipped when its turn comes.
void link_connections() {
    for (int32_t ai = 0; ai < arena_count; ai++) {
        Hotspot* h = arena_table[ai].hotspots;
        for (int32_t i = 0; i < arena_table[ai].hotspot_count; i++)
            if (h[i].type == HOTSPOT_CONNECT && h[i].value >= HOTSPOT_CONNECT_BASE) link_connection(ai, &h[i]);
    }
}

// The first crossed connection in the hotspot order wins; unlinked ones are skipped.
Arena* find_crossed_connection(Arena* arena, const Vector* from, const Vector* to) {
    if (!arena) return nullptr;
    const Hotspot* h = arena->hotspots;
    for (int32_t i = 0; i < arena->hotspot_count; i++) {
        Hotspot c = h[i];
        if (c.type != HOTSPOT_CONNECT || !arena_at(c.value)) continue;
        float box[6];
        box_of(c, box);
        if (crosses(c.kind, box, *from, *to)) return arena_at(c.value);
    }
    return nullptr;
}

void check_trigger_boxes() {
    Damp* hero = hero_record();
    Arena* arena = hero->current_arena;
    if (!arena) return;
    Vector p = hero->prev_position, q = hero->position;
    const Hotspot* h = arena->hotspots;
    for (int32_t i = 0; i < arena->hotspot_count; i++) {
        Hotspot t = h[i];
        float box[6];
        box_of(t, box);
        // Height plays no part here, unlike in the connections: a trigger works anywhere above or
        // below its box.
        if ((t.type != HOTSPOT_SHOW && t.type != HOTSPOT_PREPARE) || !touches_xy(p, q, box)) continue;
        Arena* target = arena_at(t.value);
        // The index -1 hides the secondary arena for both trigger types; other indices outside the
        // table are ignored.
        if (t.value == -1)
            hide_secondary_arena();
        else if (!target)
            continue;
        else if (t.type == HOTSPOT_SHOW)
            show_arena(target);
        else if (target != hero->secondary_arena.get())
            make_secondary(target, 0);
    }
}

// Brings the geometry of a corridor without it: the overlay arena that
// leads into it (the last in the table) is loaded as the inactive
// secondary, corridor models the overlay owner does not join are freed,
// and the corridor's own model is read.
void load_lone_corridor(Arena* corridor) {
    int32_t index = arena_index(corridor);
    // Searched from the end, so the first hit is the last overlay in the table, and the loop stops
    // there.
    for (int32_t i = arena_count - 1; i >= 0; i--) {
        Arena* a = &arena_table[i];
        if (!(a->flags & ARENA_OVERLAY) || !has_connection_to(a, index)) continue;
        make_secondary(a, 0);
        Arena* owner = hero_record()->overlay_owner;
        for (int32_t k = 0; k < arena_count; k++) {
            Arena* c = &arena_table[k];
            if (c->flags & ARENA_OVERLAY || !corridor_model_block(c, nullptr)) continue;
            // Keeps the models of corridors that the overlay owner leads to, as they can still be
            // reached from it.
            if (!has_connection_to(owner, k)) free_corridor_model(c);
        }
        break;
    }
    // Comes after the freeing, which could otherwise throw this model away again.
    load_corridor_model(corridor);
}

// The arena must not be null, as its flags are read without a test.
void teleport_player(Arena* arena, float x, float y, float z, float heading) {
    Damp* hero = hero_record();
    if (hero->held_alien) remove_alien(hero->held_alien);
    hero->position = Vector{x, y, z};
    hero->heading = wrap_deg(heading);
    // Without this the jump would look like one long step and could set off trigger boxes and
    // connections in between.
    hero->prev_position = hero->position;
    background_mode = 0;
    hero->current_arena = arena;
    if (!(arena->flags & ARENA_OVERLAY)) {
        // Missing vertices mean that the corridor's geometry is not in memory.
        if (!arena->vertices) load_lone_corridor(arena);
        finish_arena_streaming();
        clear_screen();
        // Also sets secondary_active, which brings in the overlay that load_lone_corridor may have
        // left waiting in the slot.
        show_arena(hero->current_arena);
    } else {
        // An overlay arena starts without a neighbour; the corridor branch keeps its secondary,
        // which may have just been loaded for it.
        hide_secondary_arena();
        clear_screen();
        show_arena(hero->current_arena);
        finish_arena_streaming();
    }
    find_floor_object();
}

void find_floor_object() {
    Damp* hero = hero_record();
    Vector at = hero->position;
    // The test segment runs from 3 units above the hero's position to 3 below: at height 50, from
    // 53 down to 47.
    Vector start{at.x, at.y, at.z + 3.0f};
    Vector end{at.x, at.y, at.z - 3.0f};
    hero->ground_flags = uint8_t(hero->ground_flags & ~GROUND_FLOOR_OBJECT);
    hero->found_floor_object = nullptr;
    Alien* stood = hero->floor_object;
    if (stood && !(stood->flags[2] & 0x80) && hero->carried) {
        leave_sniper_mode();
        hero->carried = 0;
    }
    if (stood && hero->carried) {
        hero->found_floor_object = stood;
        // A carried hero skips the search and moves with the object. With a feet height of 20, an
        // object that rises from 100 to 130 puts the floor at 150.
        hero->floor_height = stood->position.z + hero->feet_height;
        hero->ground_flags |= GROUND_FLOOR_OBJECT;
        hero->found_floor_part_mask = hero->floor_part_mask;
        return;
    }
    Alien* best = nullptr;
    Vector best_hit{0, 0, 0};
    int best_part = -1;
    Arena* arena = hero->current_arena;
    for (Alien* a = arena ? arena->aliens.get() : nullptr; a; a = a->next) {
        if (!standable(a)) continue;
        // The trace receives the segment's end and gives back the point hit, so it is set anew for
        // each object.
        Vector hit = end;
        int part = -1, triangle = -1;
        if (trace_object_segment(&start, &hit, a, &part, &triangle) < 0) continue;
        best = a;
        best_hit = hit;
        best_part = part;
    }
    if (best) {
        hero->found_floor_object = best;
        hero->floor_height = best_hit.z;
        // Kept relative to the object, so the carried case above can follow its movement.
        hero->feet_height = best_hit.z - best->position.z;
        hero->ground_flags |= GROUND_FLOOR_OBJECT;
        // Part 3 gives the mask 8. Parts outside 0 to 31 give 0, because shifting a 32-bit word
        // that far is undefined.
        hero->found_floor_part_mask = best_part >= 0 && best_part < 32 ? 1u << best_part : 0;
        return;
    }
    // Nothing lies underfoot, so the old floor object is forgotten and a hero still being carried
    // is let go.
    hero->floor_object = nullptr;
    if (hero->carried) {
        leave_sniper_mode();
        hero->carried = 0;
    }
}
