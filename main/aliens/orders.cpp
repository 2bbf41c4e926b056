/*
 * Passes commands from one alien to others in its arena by rewriting a receiver's move target or
 * script position. order_aliens walks the arena's list, filters it through selected and
 * alien_obeys, and hands the rest to give_order, which picks the routine for the order kind. A
 * routine that accepts the order also makes the giver the receiver's leader, and that link later
 * decides who may command it. The script tests at the end count aliens or read and clear such
 * links.
 */
#include "main/aliens/orders.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/goto.h"
#include "main/aliens/script.h"
#include "main/aliens/sight.h"
#include "main/app/control.h"
#include "main/app/zeffopen.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"

namespace {

// An alien without a type matches no name.
bool type_named(const Alien* a, const char* name) {
    const EnemyType* t = a->type;
    return t && match_name(t->name, name ? name : "");
}

float as_f32(uint32_t raw) {
    float f;
    memcpy(&f, &raw, 4);
    return f;
}

// The selection mode's own tests.
bool selected(const Alien* giver, const Alien* q, int mode, const char* name, uint32_t value) {
    // These two modes return before the name test, so name matters only to the modes below.
    if (mode == ORDER_ANY_TYPE) return true;
    if (mode == ORDER_FOLLOWERS_ANY_NAME) return q->leader.get() == giver;
    if (!type_named(q, name)) return false;
    switch (mode) {
    case ORDER_BY_ID: return int32_t(q->instance_id) == int32_t(value);
    case ORDER_IN_SIGHT: {
        const Vector a = giver->position, b = q->position;
        if (get_distance(&a.x, &b.x) > as_f32(value)) return false;
        const Vector from{a.x, a.y, a.z + 8.0f}, to{b.x, b.y, b.z + 8.0f};
        return !segment_blocked(&from, &to, giver->arena);
    }
    case ORDER_FOLLOWERS: return q->leader.get() == giver;
    case ORDER_BEYOND_Y: return q->position.y >= as_f32(value);
    default: return true;
    }
}

// The ordered position, a place in the script blob the receiver reads from.
uint8_t* script_position(const void* order) { return static_cast<uint8_t*>(const_cast<void*>(order)); }

// Receivers alternate sides and spread outward in pairs: counters 0, 1, 2, 3 give side offsets -5,
// 5, -10, 10, or four times that when big. With the giver at the origin and heading 0, counter 0
// gives waypoint (-5, -4, 8) and move_target (4, 5, 8).
void formation_order(Alien* giver, int counter, Alien* q) {
    const bool big = type_named(q, "XE");
    const float s = big ? 4.0f : 1.0f, d = big ? 2.5f : 1.0f;
    const float side = (counter & 1) ? 1.0f : -1.0f;
    const Vector w{side * 5.0f * float(counter / 2 + 1) * s, -4.0f * d, 8.0f};
    float sn, cs;
    sin_cos_deg(giver->heading, &sn, &cs);
    const Vector g = giver->position;
    q->waypoint = w;
    q->move_target = Vector{g.x - w.y * cs + w.x * sn, g.y - w.y * sn - w.x * cs, g.z + w.z};
    q->leader = giver;
    q->move_mode = 1;
    q->path = nullptr;
}

// Starts the receiver's script afresh at pos. Setting the depth to 0 drops any open subroutines,
// so their saved returns are not used.
void run_order(Alien* giver, uint8_t* pos, Alien* q) {
    q->wait_time = 0;
    q->script_pos = pos;
    q->wait_resume = pos;
    q->leader = giver;
    q->gosub_depth = 0;
    q->gosub_ticks[0] = 0;
    // Remembered so that order_aliens can skip a receiver already sent to this position.
    q->order_pos = pos;
}

void go_to_order(Alien* giver, const Vector* point, Alien* q) {
    // A receiver outside the hero's current arena keeps its old leader and movement.
    if (q->arena.get() != hero_record()->current_arena.get()) return;
    q->move_target = *point;
    q->leader = giver;
    q->move_mode = 43;
    q->path = nullptr;
    plan_detour(q);
    clear_stuck_watch(q);
    q->contact = uint8_t(q->contact & ~CONTACT_REPLAN);
}

// The receiver's return comes back to its old restart position.
void gosub_order(Alien* giver, uint8_t* pos, Alien* q) {
    const int depth = q->gosub_depth;
    // Tested before the saves below, which use depth as an index.
    if (depth < 0 || depth >= MAX_GOSUB_DEPTH) {
        report_gosub_error(q);
        return;
    }
    q->gosub_return[depth] = q->script_pos;
    q->gosub_restart[depth] = q->script_pos;
    q->gosub_depth = depth + 1;
    q->wait_time = 0;
    q->script_pos = pos;
    q->wait_resume = pos;
    q->leader = giver;
    // Ticks are kept per level with entry 0 for the outermost script, so the deepest call uses
    // index MAX_GOSUB_DEPTH.
    q->gosub_ticks[depth + 1] = 0;
}

}  // namespace

bool alien_obeys(const Alien* q, const Alien* giver, bool giver_included) {
    if (!q->in_use || (!giver_included && q == giver) || q->arena.get() != giver->arena.get()) return false;
    const Alien* leader = q->leader;
    // For a giver of rank 3, a receiver led by another alien of rank 2 can be taken over, but one
    // led by another of rank 3 cannot.
    const bool free = !leader || leader == giver || leader->group_rank < giver->group_rank;
    return free && q->obey_limit >= giver->group_rank;
}

void give_order(Alien* giver, int kind, const void* order, int* counter, Alien* q) {
    switch (kind) {
    case ORDER_FORMATION: formation_order(giver, (*counter)++, q); break;
    case ORDER_RUN: run_order(giver, script_position(order), q); break;
    case ORDER_GO_TO: go_to_order(giver, static_cast<const Vector*>(order), q); break;
    case ORDER_GOSUB: gosub_order(giver, script_position(order), q); break;
    default: break;
    }
}

void order_aliens(Alien* giver, int kind, const void* order, int mode, const char* name, uint32_t value) {
    int counter = 0;
    // The parent gets the order directly, without the arena, rank and hit point tests of the loop.
    if (mode == ORDER_PARENT) {
        if (Alien* p = giver->parent) give_order(giver, kind, order, &counter, p);
        return;
    }
    const Arena* arena = giver->arena;
    if (!arena) return;
    Alien* next;
    for (Alien* q = arena->aliens; q; q = next) {
        next = q->next;
        if (!q->in_use || q == giver || q->arena.get() != arena) continue;
        if (!selected(giver, q, mode, name, value) || !alien_obeys(q, giver, false)) continue;
        // Running the same order again would restart the script from its beginning. With
        // ORDER_FIRST the search moves on to the next match.
        if (kind == ORDER_RUN && q->order_pos.get() == order) continue;
        if (q->hit_points == 0) continue;
        give_order(giver, kind, order, &counter, q);
        if (mode == ORDER_FIRST) return;
    }
}

// ---- group tests ----

int op_if_group_count(ScriptCall& call, ScriptCommand& c) {
    Alien* self = call.alien;
    const Arena* arena = self->arena;
    uint32_t n = 0;
    for (const Alien* q = arena ? arena->aliens.get() : nullptr; q; q = q->next)
        if (type_named(q, c.op[0].name) && alien_obeys(q, self, true)) n++;
    // The alien can count itself, since alien_obeys is told to include the giver. Without an arena
    // the count is 0.
    return n == c.op[1].u;
}

int op_if_type_count(ScriptCall& call, ScriptCommand& c) {
    const Arena* arena = call.alien->arena;
    int n = 0;
    for (const Alien* q = arena ? arena->aliens.get() : nullptr; q; q = q->next)
        if (q->in_use && type_named(q, c.op[0].name) && q->hit_points > 0) n++;
    return compare_by_code(c.op[1].code, float(n), c.op[1].a, c.op[1].b);
}

int op_if_no_leader(ScriptCall& call, ScriptCommand&) { return !call.alien->leader; }

void taken_if_no_leader(ScriptCall& call, ScriptCommand&) { call.alien->move_mode = 0; }

// The follower in mode 30 with the highest id, the first of equals.
static Alien* last_follower(Alien* self) {
    const Arena* arena = self->arena;
    Alien* best = nullptr;
    int best_id = -1;
    for (Alien* q = arena ? arena->aliens.get() : nullptr; q; q = q->next) {
        if (!q->in_use || q->arena.get() != arena || q->leader.get() != self || q->move_mode != 30) continue;
        if (q->instance_id > best_id) {
            best = q;
            best_id = q->instance_id;
        }
    }
    return best;
}

// Each pass that finds no follower runs the branch once, as a true test.
int op_release_followers(ScriptCall& call, ScriptCommand& c) {
    // Releasing clears the leader, so the next pass finds another follower: with ids 4 and 7 and a
    // count of 3, the passes release 7, then 4, then run the branch.
    for (uint32_t pass = 0; pass < c.op[0].u; pass++) {
        if (Alien* q = last_follower(call.alien)) {
            q->leader = nullptr;
            q->move_mode = 0;
        } else if (script_branch(call, c, true) == STEP_END) {
            return STEP_END;
        }
    }
    return STEP_CONTINUE;
}
