// The air strike: after the fly-by a bomber comes in high behind the hero
// and flies a five-key path over his aim point, dropping up to ten bombs
// from its numbered bomb parts; with the crash switch on it leaves its path
// half way and crashes into the target area.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/behaviours.h"
#include "main/aliens/boxtests.h"
#include "main/aliens/path.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/control.h"
#include "main/level/airstrike.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/pickups.h"
#include "main/render/collide.h"
#include "main/render/spline.h"
#include "platform/space.h"
#include "share/allocenm.h"

namespace {

constexpr int KEYS = 5;
constexpr uint32_t BOMBER_FLAG_WORD = 0x85E20;
constexpr float BEHIND = 50.0f;             // K0 behind the hero
constexpr float ABOVE_ARENA = 30.0f;        // K0 over the arena's highest point
constexpr float TARGET_LIFT = 32.0f;
constexpr float FIRST_KEY_STEP = 0.09f;     // of K2 - K0, per nudge of K1
constexpr float THIRD_KEY_STEP = 0.1f;      // of K2 - K4, per nudge of K3
constexpr int MAX_NUDGES = 10;
constexpr int NUDGES_BEFORE_CLIMB = 7;
constexpr float PATH_UNITS_PER_DISTANCE = 30.0f / 150.0f;
constexpr float KEY_CONTINUITY = 0.5f, KEY_TENSION = 1.0f, KEY_BIAS = 0.5f;
constexpr int BOMB_PARTS = 10;
constexpr int DROPS_BEFORE_KEY_2 = 5;
constexpr int CRASH_DAMAGE = 450, CRASH_HERO_DAMAGE = 67, CRASH_KIND = -6;
constexpr float CRASH_RADIUS = 80.0f;

constexpr int32_t TOOTH_LIFE = 900;
constexpr int32_t TOOTH_KIND = 5;
constexpr float TOOTH_DROP_SPEED = -5.0f;
constexpr uint32_t TOOTH_FLAGS = 0x818A6;

uint8_t* path_buffer = nullptr;

bool crash_switch() { return player_stats_record()->air_strike_called != 0; }

Vector lerp(const Vector& a, const Vector& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

bool sweep_hits(const Arena* arena, const Vector& from, const Vector& to) {
    static const Vector RADII = {3.0f, 3.0f, 1.5f};
    if (!arena || !arena->nodes || !arena->vertices) return false;
    Vector out;
    return sweep_box_bsp(&from, &to, &RADII, &out, 0, arena->nodes, arena->triangles, arena->vertices, 0.0f, nullptr,
                         nullptr) != nullptr;
}

// A sphere from the target to the key meets the current arena, or the
// shown secondary one while no overlay streams.
bool key_blocked(const Vector& target, const Vector& key) {
    const Damp* hero = hero_record();
    if (sweep_hits(hero->current_arena, target, key)) return true;
    const Arena* secondary = hero->secondary_active && !hero->overlay_streaming ? hero->secondary_arena.get() : nullptr;
    return sweep_hits(secondary, target, key);
}

// The key moves toward the target by the step until the target sees it,
// at most ten times; the steps taken.
int nudge_key(Vector* key, const Vector& target, float dx, float dy) {
    int n = 0;
    while (n < MAX_NUDGES && key_blocked(target, *key)) {
        key->x += dx;
        key->y += dy;
        n++;
    }
    return n;
}

void climb_over(Vector* k2, const Vector& k0, int nudges) {
    if (nudges > NUDGES_BEFORE_CLIMB) k2->z += (k0.z - k2->z) * float(nudges - 4) / 7.0f;
}

void plan_keys(Vector k[KEYS], const Vector& start, const Vector& target, bool crash) {
    k[0] = start;
    k[2] = target;
    if (crash) {
        k[4] = {2 * target.x - start.x, 2 * target.y - start.y, 2 * target.z - start.z};
        k[3] = lerp(k[2], k[4], 0.5f);
    } else {
        k[4] = {2 * target.x - start.x, 2 * target.y - start.y, start.z};
        k[3] = k[4];
    }
    k[1] = k[0];
    const int n1 = nudge_key(&k[1], k[2], FIRST_KEY_STEP * (k[2].x - k[0].x), FIRST_KEY_STEP * (k[2].y - k[0].y));
    if (crash) return;
    climb_over(&k[2], k[0], n1);
    const int n3 = nudge_key(&k[3], k[2], THIRD_KEY_STEP * (k[2].x - k[4].x), THIRD_KEY_STEP * (k[2].y - k[4].y));
    climb_over(&k[2], k[0], n3);
}

// The keys with their times (a path unit per 5 of distance) and tangents
// into the path buffer.
void write_path(const Vector k[KEYS]) {
    SplineKey keys[KEYS];
    memset(keys, 0, sizeof keys);
    for (int i = 0; i < KEYS; i++) {
        keys[i].position = k[i];
        keys[i].continuity = KEY_CONTINUITY;
        keys[i].tension = KEY_TENSION;
        keys[i].bias = KEY_BIAS;
        if (i == 0) continue;
        const Vector a = k[i - 1], b = k[i];
        const float d = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        keys[i].time = keys[i - 1].time + trunc_i32(d * PATH_UNITS_PER_DISTANCE);
    }
    spline_tangents_open(KEYS, keys);
    uint8_t* p = air_strike_path();
    const uint32_t count = KEYS;
    memcpy(p, &count, 4);
    for (int i = 0; i < KEYS; i++) {
        uint8_t* point = p + 4 + size_t(i) * PATH_POINT_BYTES;
        const int32_t t = keys[i].time;
        const Vector pos = keys[i].position, in = keys[i].tangent_in, out = keys[i].tangent_out;
        memcpy(point, &t, 4);
        memcpy(point + 4, &pos, 12);
        memcpy(point + 16, &in, 12);
        memcpy(point + 28, &out, 12);
    }
}

int32_t key_time(const uint8_t* path, int i) {
    int32_t t;
    memcpy(&t, path + 4 + size_t(i) * PATH_POINT_BYTES, 4);
    return t;
}

Alien* drop_tooth(Alien* bomber, const Vector& at) {
    const int type = find_enemy_type("X_TOOTH");
    if (type < 0) return nullptr;
    Alien* t = create_enemy(bomber->arena, at.x, at.y, at.z, 1, type, nullptr, 0);
    if (!t) return nullptr;
    AlienThrown th = t->thrown;
    th.countdown = TOOTH_LIFE;
    th.item_kind = TOOTH_KIND;
    t->thrown = th;
    t->friction = 0.0f;
    t->scale = 1.0f;
    t->velocity = {0.0f, 0.0f, TOOTH_DROP_SPEED};
    t->flag_word |= TOOTH_FLAGS;
    transform_alien(t);
    start_loop_sound(t, "DROP");
    return t;
}

// The path the flight reads its key times from. A script may give a bomber
// any path; one of fewer keys than the air strike's counts as ended.
const uint8_t* flight_path(const Alien* b) {
    const uint8_t* path = b->path;
    if (!path || path == path_buffer) return path;
    uint32_t n;
    memcpy(&n, path, 4);
    return n >= KEYS ? path : nullptr;
}

// One bomb an update at most, every 3 path units from 12 before key 2 on,
// the tenth 15 after it.
void drop_bombs(Alien* b, const uint8_t* path) {
    const int32_t dropped = b->thrown.bombs_dropped;
    const int k = trunc_i32((b->path_time - float(key_time(path, 2))) * 10.0f / 30.0f + float(DROPS_BEFORE_KEY_2));
    if (!(k > dropped && k <= BOMB_PARTS)) return;
    Vector centre;
    if (take_bomb_part(b, dropped, &centre))
        drop_tooth(b, centre);
    else
        log_debug_error("Bones tooth not found");
    b->thrown.bombs_dropped = dropped + 1;
}

void fly_crash(Alien* b, const uint8_t* path) {
    if (path) {
        const float middle = (float(key_time(path, 1)) + float(key_time(path, 2))) * 0.5f;
        if (b->path_time > middle) {
            const float s = game_timer.seconds;
            const Vector p = b->position, q = b->last_position;
            b->velocity = s > 0.0f ? Vector{(p.x - q.x) / s, (p.y - q.y) / s, (p.z - q.z) / s} : Vector{0, 0, 0};
            b->friction = 0.0f;
            b->path = nullptr;
            b->flag_word |= ALIEN_FALLS | ALIEN_COLLIDES;
        }
        mark_item_busy();
        return;
    }
    if (!(b->contact & (CONTACT_WALL | CONTACT_FLOOR))) {
        mark_item_busy();
        return;
    }
    blast_from_item(b, CRASH_DAMAGE, CRASH_HERO_DAMAGE, CRASH_RADIUS, CRASH_KIND);
    kill_alien(b);
}

}  // namespace

uint8_t* air_strike_path() {
    if (!path_buffer) path_buffer = static_cast<uint8_t*>(space_calloc(4 + KEYS * PATH_POINT_BYTES));
    return path_buffer;
}

int take_bomb_part(Alien* alien, int n, Vector* centre) {
    char name[16];
    snprintf(name, sizeof name, "BOMB_%d", n);
    const int i = find_model_part_index(alien, name);
    if (i < 0) return 0;
    alien->hidden_parts = alien->hidden_parts | part_bit(i);
    const EnemyType* type = alien->type;
    float box[6];
    memcpy(box, type->parts[i].world_box, sizeof box);
    *centre = {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
    return 1;
}

// The hero may use no other item while the bomber flies; the update that
// ends it (removed or crashed) leaves him free.
void update_bomber(Alien* b) {
    const uint8_t* path = flight_path(b);
    if (crash_switch()) {
        fly_crash(b, path);
        return;
    }
    if (!path) {
        remove_alien(b);
        return;
    }
    drop_bombs(b, path);
    mark_item_busy();
}

Alien* launch_air_strike() {
    play_air_strike(0);
    Damp* hero = hero_record();
    Arena* arena = hero->current_arena;
    if (!arena) return nullptr;
    const float h = hero->heading;
    float s, c;
    sin_cos_deg(h, &s, &c);
    const Vector me = hero->position;
    const Vector start = {me.x - BEHIND * c, me.y - BEHIND * s, arena->box_max.z + ABOVE_ARENA};
    const int type = find_enemy_type("X_STRIKE");
    if (type < 0) return nullptr;
    Alien* b = create_enemy(arena, start.x, start.y, start.z, 1, type, nullptr, 0);
    if (!b) return nullptr;
    b->flag_word = BOMBER_FLAG_WORD;
    b->hit_points = ALIEN_UNHURT_HP;
    b->heading = h;
    const Vector aim = hero->aim_point;
    const Vector target = {aim.x, aim.y, aim.z + TARGET_LIFT};
    b->move_target = target;
    Vector keys[KEYS];
    plan_keys(keys, start, target, crash_switch());
    write_path(keys);
    b->path = air_strike_path();
    b->path_time = 1.0f;
    b->path_speed = 1.0f;
    b->path_stop = -1;
    b->path_offset = {0.0f, 0.0f, 0.0f};
    b->thrown.item_kind = 128;
    return b;
}
