// Fans: lift volumes that pull the vertical speed of whatever moves through
// them toward their lift, and conveyors that push bodies standing on a part
// of the arena mesh and scroll its texture.
#include "main/render/fans.h"

#include <cmath>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/levelhelp.h"
#include "main/render/bsp.h"
#include "main/render/chunks.h"
#include "platform/space.h"

// Keeps lift fans and conveyors in one fixed pool whose records move, through their next links,
// between a free list and the list of an arena. init_fans has to run before a record is taken.
// update_fans moves each strength toward its target, then scrolls the conveyor's texture or may
// emit a chunk; apply_fan_lift and apply_conveyor_push use the resulting strengths to act on
// bodies. These steps scale with game_timer.seconds, but the flutter and the braking of fast
// risers advance per call. A conveyor's direction shares memory with a lift box, so the type must
// be checked before either is read.
static Fan* fan_pool;
static Fan* free_fans;

float fan_flutter = 0.0f;
int fan_flutter_rising = 1;

void init_fans() {
    // The memory is taken on the first call and reused later. Arena lists are not touched here, so
    // none may still hold fans from before.
    if (!fan_pool) fan_pool = static_cast<Fan*>(space_calloc(MAX_FANS * sizeof(Fan)));
    // Clearing also leaves the last record's next null, which ends the free list built below.
    memset(static_cast<void*>(fan_pool), 0, MAX_FANS * sizeof(Fan));
    for (int i = 0; i < MAX_FANS - 1; i++) fan_pool[i].next = &fan_pool[i + 1];
    free_fans = &fan_pool[0];
}

// A null on either side never matches, so an unnamed fan cannot be looked up or freed by name.
static bool fan_named(const Fan* f, const char* name) {
    const char* n = f->name;
    return n && name && strcmp(n, name) == 0;
}

Fan* find_fan(const char* name, Arena* arena) {
    if (!arena) return nullptr;
    // alloc_fan adds at the head, so of two fans with the same name the newer one is found.
    for (Fan* f = arena->fans; f; f = f->next)
        if (fan_named(f, name)) return f;
    return nullptr;
}

int32_t count_free_fans() {
    int32_t n = 0;
    // The bound stops a list that loops back on itself: the count then ends at 33 instead of
    // running for ever.
    for (Fan* f = free_fans; f && n <= MAX_FANS; f = f->next) n++;
    return n;
}

Fan* alloc_fan(Arena* arena) {
    Fan* f = free_fans;
    if (!f) {
        log_debug_error("No spare fans");
        return nullptr;
    }
    // The next record must be read before the clear wipes the link. Without an arena the fan is on
    // no list afterwards, and the caller holds the sole pointer to it.
    free_fans = f->next;
    memset(static_cast<void*>(f), 0, sizeof(Fan));
    if (arena) {
        f->next = arena->fans;
        arena->fans = f;
    }
    f->arena = arena;
    return f;
}

// Type 6 turns its strength into the lift that reaches the box top; a
// strength of 0.5 gives no such lift.
static bool lift_fan_valid(const char* name, int32_t type, float strength) {
    if (type == 6 && strength == 0.5f) {
        log_debug_errorf("Fan %s ignored: strength 0.5 for type 6", name ? name : "");
        return false;
    }
    return true;
}

// An empty name is none: "" need not lie in the level script file, and no
// lookup by name is meant to find such a fan.
static ref32<char> fan_name(const char* name) { return name && name[0] ? const_cast<char*>(name) : nullptr; }

// Callers run lift_fan_valid first; the type-6 division below relies on it.
static Fan* make_lift_fan(int32_t id, const char* name, Arena* arena, const float* box, int32_t uniform,
                          int32_t type, float strength) {
    Fan* f = alloc_fan(arena);
    if (!f) return nullptr;
    f->name = fan_name(name);
    f->id = id;
    f->uniform = uniform;
    f->type = type;
    for (int i = 0; i < 6; i++) f->box[i] = box[i];
    // Lowers the floor by half a unit, so a body at or slightly under the given floor is still
    // lifted. It also keeps the height above zero for a box whose top equals its floor.
    f->box[2] = box[2] - 0.5f;
    // Uses the floor as given, not the lowered one. A box 10 high with strength 1.5 gets 10 / 1.0
    // = 10, with 0.75 it gets 10 / 0.25 = 40.
    if (type == 6) strength = (box[5] - box[2]) / (strength - 0.5f);
    f->affects = 0xFFFFFFFFu;
    f->ramp = 0.0f;
    f->strength = strength;
    f->target_strength = strength;
    return f;
}

Fan* make_hotspot_fan(int32_t id, const char* name, Arena* arena, int32_t uniform, int32_t type, float strength) {
    const Hotspot* h = nullptr;
    const Hotspot* list = arena ? static_cast<Hotspot*>(arena->hotspots) : nullptr;
    const int32_t count = list ? arena->hotspot_count : 0;
    // The first fan hotspot carrying the id wins. It is looked up before a record is taken, so a
    // failure costs nothing from the pool.
    for (int32_t i = 0; i < count && !h; i++)
        if (list[i].type == HOTSPOT_FAN && list[i].value == id) h = &list[i];
    if (!h) {
        log_debug_errorf("cannot find fan hotspot id %d for fan %s", int(id), name ? name : "");
        return nullptr;
    }
    if (!lift_fan_valid(name, type, strength)) return nullptr;
    float box[6];
    for (int i = 0; i < 6; i++) box[i] = h->box[i];
    return make_lift_fan(id, name, arena, box, uniform, type, strength);
}

Fan* make_box_fan(const char* name, Arena* arena, const float* box, int32_t uniform, int32_t type, float strength) {
    if (!lift_fan_valid(name, type, strength)) return nullptr;
    return make_lift_fan(0, name, arena, box, uniform, type, strength);
}

Fan* make_conveyor(int32_t part_id, const char* name, Arena* arena, float strength, const Vector* direction,
                   float u_rate, float v_rate) {
    const Vector d = *direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that a length that is not a number is refused too.
    if (!(length > 0.0f)) {
        log_debug_errorf("Conveyor %s ignored: no direction", name ? name : "");
        return nullptr;
    }
    Fan* f = alloc_fan(arena);
    if (!f) return nullptr;
    // Direction and texture rates are divided by the same length, so the scroll keeps pace with
    // the push. Direction (0, 4, 0) with u_rate 8 becomes (0, 1, 0) with 2; at strength 3 a body
    // moves 3 units and the texture 6 per second.
    const float n = 1.0f / length;
    f->type = FAN_CONVEYOR;
    f->name = fan_name(name);
    f->id = part_id;
    f->direction = {d.x * n, d.y * n, d.z * n};
    f->u_rate = u_rate * n;
    f->v_rate = v_rate * n;
    f->inv_length = n;
    f->u_scroll = 0.0f;
    f->v_scroll = 0.0f;
    f->ramp = 0.0f;
    f->affects = 0xFFFFFFFFu;
    f->strength = strength;
    f->target_strength = strength;
    return f;
}

void free_fan(const char* name, Arena* arena) {
    Fan* prev = nullptr;
    for (Fan* f = arena ? static_cast<Fan*>(arena->fans) : nullptr; f; prev = f, f = f->next) {
        if (!fan_named(f, name)) continue;
        if (prev)
            prev->next = f->next;
        else
            arena->fans = f->next;
        // The link may be reused only now that the neighbour or the arena head has taken over the
        // rest of the list.
        f->next = free_fans;
        free_fans = f;
        return;
    }
    log_debug_errorf("Fan %s not found", name ? name : "");
}

// The match is by name alone, whatever the type of the fan.
void free_conveyor(const char* name, Arena* arena) { free_fan(name, arena); }

void set_fan_strength(const char* name, Arena* arena, float target, float time) {
    Fan* f = find_fan(name, arena);
    if (!f) {
        log_debug_errorf("Fan %s not found", name ? name : "");
        return;
    }
    // The target is stored as given; the type-6 conversion of make_lift_fan is not applied, so for
    // that type it is the lift itself.
    f->target_strength = target;
    if (time == 0.0f) {
        f->strength = target;
        f->ramp = 0.0f;
    } else {
        // Going from 2 to 10 in 4 seconds gives a ramp of 2 per second, which update_fans applies.
        f->ramp = (target - f->strength) / time;
    }
}

void set_conveyor_speed(const char* name, Arena* arena, float target, float time) {
    set_fan_strength(name, arena, target, time);
}

// Changes bit 0, the FAN_HERO bit, and leaves the rest: a fan switched off still lifts for a
// caller passing FAN_ALIENS.
void switch_fan(Arena* arena, const char* name, int on) {
    Fan* f = find_fan(name, arena);
    if (!f) return;
    if (on)
        f->affects = f->affects | 1u;
    else
        f->affects = f->affects & ~1u;
}

// Lift falloff over the relative height t (1 at the box top).
static float falloff(int32_t type, float t, float max_z, float z) {
    // Halfway up, types 1 to 5 give 0.75, 0.25, 0.5, 0.875 and 0.125. Above the top t exceeds 1
    // and types 1, 3, 4 and 5 turn negative, while type 2 does not. Type 6 is full until 5 below
    // the top, 0 at the top and -1 at 5 above.
    switch (type) {
    case 1: return 1.0f - t * t;
    case 2: return (1.0f - t) * (1.0f - t);
    case 3: return 1.0f - t;
    case 4: return 1.0f - t * t * t;
    case 5: return (1.0f - t) * (1.0f - t) * (1.0f - t);
    case 6: return max_z - z >= 5.0f ? 1.0f : 1.0f - (z - (max_z - 5.0f)) * 0.2f;
    default: return 1.0f;
    }
}

static void step_flutter() {
    // The direction turns after a step has passed the limit, so the value can go slightly beyond 2
    // or -2.
    if (fan_flutter_rising) {
        fan_flutter += 0.1f;
        if (fan_flutter > 2.0f) fan_flutter_rising = 0;
    } else {
        fan_flutter -= 0.1f;
        if (fan_flutter < -2.0f) fan_flutter_rising = 1;
    }
}

int fan_lift(Fan* fan, const Vector* position, Vector* speed, uint32_t mask) {
    if (!(fan->affects & mask)) return 0;
    const Vector p = *position;
    const float min_x = fan->box[0], min_y = fan->box[1], min_z = fan->box[2];
    const float max_x = fan->box[3], max_y = fan->box[4], max_z = fan->box[5];
    // The volume reaches 5 above the box top, so a body that overshoots is still handled by the
    // negative falloffs.
    if (p.x < min_x || p.x > max_x || p.y < min_y || p.y > max_y || p.z < min_z || p.z > max_z + 5.0f) return 0;
    const float t = fan->uniform ? 1.0f : (p.z - min_z) / (max_z - min_z);
    const float f = falloff(fan->type, t, max_z, p.z);
    float lift = fan->strength * f;
    if (fan->type == 6) {
        if (max_z - p.z < 2.0f) {
            step_flutter();
            lift += fan_flutter;
        }
    } else if (f < 0.0f) {
        // A lift of -64 makes the gain term below zero, so above the top the fan pulls a body down
        // and never speeds it up.
        lift = -64.0f;
    }
    float vz = speed->z;
    // A body faster than the lift loses half the excess in each call: with lift 10, 20 becomes 15,
    // then 12.5. A slower one gains with time, capped at the lift: from 0 with lift 16 and 0.05
    // seconds it gets 80 x 0.05 = 4.
    if (vz > lift) vz = (vz + lift) * 0.5f;
    if (vz < lift) {
        vz += (lift + 64.0f) * game_timer.seconds;
        if (vz > lift) vz = lift;
    }
    speed->z = vz;
    return 1;
}

int apply_fan_lift(Arena* arena, const Vector* position, Vector* speed, uint32_t mask) {
    if (!arena) return 0;
    int acted = 0;
    // Overlapping fans act in list order, each on the speed the one before it left.
    for (Fan* f = arena->fans; f; f = f->next)
        if (f->type != FAN_CONVEYOR) acted |= fan_lift(f, position, speed, mask);
    return acted;
}

int apply_conveyor_push(Arena* arena, Vector* position, const Triangle* triangle) {
    if (!arena || !triangle) return 0;
    const int32_t part = triangle->part_id;
    const float dt = game_timer.seconds;
    for (Fan* f = arena->fans; f; f = f->next) {
        if (f->type != FAN_CONVEYOR || f->id != part) continue;
        // A negative strength pushes against the direction. Several conveyors on one part add up,
        // and the result is 0 in either case, so callers learn nothing from it.
        const float s = f->strength * dt;
        const Vector d = f->direction;
        position->x += d.x * s;
        position->y += d.y * s;
        position->z += d.z * s;
    }
    return 0;
}

int on_conveyor(Arena* arena, const Triangle* triangle) {
    if (!arena || !triangle) return 0;
    // A conveyor that stands still or runs backwards does not count here.
    for (Fan* f = arena->fans; f; f = f->next)
        if (f->type == FAN_CONVEYOR && f->id == triangle->part_id && f->strength > 0.0f) return 1;
    return 0;
}

// Keeps a scroll accumulator within 512 of its start, taking the same
// whole texture widths out of the step.
static float wrap_scroll(float* acc, float step) {
    *acc += step;
    if (*acc > 512.0f) {
        *acc -= 512.0f;
        // With the accumulator at 510, a step of 5 gives 515, stored as 3, and the step becomes
        // -507. The triangles shift by the same net amount as the accumulator, so their
        // coordinates do not grow without end.
        step -= 512.0f;
    } else if (*acc < -512.0f) {
        *acc += 512.0f;
        step += 512.0f;
    }
    return step;
}

static void scroll_conveyor(Fan* f, Arena* arena) {
    const float dt = game_timer.seconds;
    float u = f->u_scroll;
    float v = f->v_scroll;
    const float du = wrap_scroll(&u, f->u_rate * f->strength * dt);
    const float dv = wrap_scroll(&v, f->v_rate * f->strength * dt);
    f->u_scroll = u;
    f->v_scroll = v;
    // The accumulators have already advanced at this point, with or without a mesh to scroll.
    Triangle* tris = arena->triangles;
    if (!tris) return;
    for (int32_t i = 0; i < arena->triangle_count; i++) {
        if (tris[i].part_id != f->id) continue;
        for (int j = 0; j < 3; j++) {
            tris[i].uv[j][0] += du;
            tris[i].uv[j][1] += dv;
        }
    }
}

// One time in eight a small debris chunk rises from the fan's floor.
static void emit_particle(Fan* f, Arena* arena) {
    if ((zef_rand() & 7) != 0) return;
    const float rx = float(zef_rand());
    const float ry = float(zef_rand());
    // The draws are scaled by 32768, so 16384 lands in the middle of the box. The height is 0.25
    // above the stored floor, which is 0.25 below the floor given at creation.
    const Vector p = {f->box[0] + rx / 32768.0f * (f->box[3] - f->box[0]),
                      f->box[1] + ry / 32768.0f * (f->box[4] - f->box[1]), f->box[2] + 0.25f};
    Chunk* c = alloc_chunk(arena_chunks(arena), 0);
    if (!c) return;
    make_debris_chunk(c, &p, 0.5f, 48, 16);
    c->matrix.m[3] = p.x;
    c->matrix.m[7] = p.y;
    c->matrix.m[11] = p.z;
    // Set after make_debris_chunk, so the chunk starts at rest whatever that call put there.
    c->velocity = {0.0f, 0.0f, 0.0f};
}

void update_fans(Arena* arena) {
    if (!arena) return;
    const float dt = game_timer.seconds;
    for (Fan* f = arena->fans; f; f = f->next) {
        const float target = f->target_strength;
        if (f->strength != target) {
            float s = f->strength + f->ramp * dt;
            // The product is zero or negative once the step reaches or passes the target, from
            // either side. From 2 toward 3, a step to 3.4 gives -1 x 0.4, so the strength snaps to
            // 3 and the ramp ends.
            if ((f->strength - target) * (s - target) <= 0.0f) {
                s = target;
                f->ramp = 0.0f;
            }
            f->strength = s;
        }
        if (f->type == FAN_CONVEYOR)
            scroll_conveyor(f, arena);
        else
            emit_particle(f, arena);
    }
}

void draw_fan_boxes(Arena* arena) {
    if (!arena) return;
    for (Fan* f = arena->fans; f; f = f->next) {
        // For a conveyor these bytes hold its direction and rates, not corners. Lift boxes show
        // with their lowered floor.
        if (f->type == FAN_CONVEYOR) continue;
        const Vector lo = {f->box[0], f->box[1], f->box[2]};
        const Vector hi = {f->box[3], f->box[4], f->box[5]};
        draw_debug_box(&lo, &hi);
    }
}
