// The sniper weapons: firing, the flights of the three projectile slots,
// their hits and explosions, the area damage of blasts, the ray traces of
// the aim, the inset views that follow the projectiles, and the drawing of
// flying projectiles in the main view.
#include "main/app/forcefb.h"
#include "main/level/weapons.h"

#include <cmath>
#include <cstring>
#include "main/aliens/alien.h"
#include "main/aliens/boxes.h"
#include "main/aliens/levelscript.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/sound.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/render/arena.h"
#include "main/render/bsp.h"
#include "main/render/collide.h"
#include "main/render/fans.h"
#include "main/render/maths.h"
#include "main/render/parts.h"
#include "main/render/sky.h"
#include "main/render/sortlist.h"
#include "main/render/stereo.h"
#include "main/render/trace.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "share/setupob.h"

namespace {

// The bullet a world-hit call-back is running for: set_bullet_path acts on it.
Bullet* bullet_in_hit;

// Carries a sniper round from the trigger to its last effect in one of a few bullet slots.
// fire_bullet fills a free slot and gives it a flight function; update_bullet then moves it, tests
// the stretch just flown against aliens and world, and turns a hit into a mark, a bounce or a
// blast, after which the slot lingers until it is free. Blasts spread through apply_blast_damage
// to aliens, hero and arena parts, each shielded by world geometry. World traces leave their
// triangle in get_trace_polygon, so it must be read before the next trace. The inset views borrow
// the global camera and put it back.
struct Weapon {
    int32_t life;
    float speed;
    const char* type;  // null: enemy type record 1
};
// Indexed by the requested weapon, 0 to 4; weapon 5, the air strike, uses no slot and has no row.
// Life is counted in game turns and speed in units a second. For weapon 4 fire_bullet takes the
// speed from its own 150, so changing the last row alone does not change the throw.
constexpr Weapon WEAPONS[5] = {
    {75, 1100.0f, nullptr}, {240, 400.0f, "SW_HOME"}, {75, 1100.0f, "SW_SGREN"},
    {240, 400.0f, "SW_HGREN"}, {450, 150.0f, "SW_LGREN"},
};
// The same names as in WEAPONS, by flight kind. Keep the two in step, or rebind_bullet_type would
// give a flying projectile another model than fire_bullet did.
constexpr const char* const FLIGHT_TYPES[5] = {nullptr, "SW_HOME", "SW_SGREN", "SW_HGREN", "SW_LGREN"};

struct Inset {
    int32_t x0, y0, x1, y1, cx, cy;
};
// The corners are inclusive: 72 to 211 is 140 pixels and 10 to 79 is 70, the size that
// set_inset_camera and the background use.
constexpr Inset INSETS[MAX_BULLETS] = {
    {72, 10, 211, 79, 141, 44}, {228, 0, 367, 69, 297, 34}, {384, 10, 523, 79, 453, 44}};

float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Brings an angle into 0 to 360. fmod keeps the sign, so -30 stays -30 and needs the added turn to
// become 330.
float wrap_360(float a) {
    a = std::fmod(a, 360.0f);
    return a < 0 ? a + 360.0f : a;
}
// Gives the shorter way round: 350 becomes -10, while 180 and -180 both become 180.
float wrap_180(float a) {
    a = wrap_360(a);
    return a > 180.0f ? a - 360.0f : a;
}

// Boxes are often fields of packed records: read byte-wise.
Vector box_centre(const float* packed) {
    float box[6];
    memcpy(box, packed, sizeof box);
    return {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
}

// The secondary arena where the aliens' and traces' tests may use it.
Arena* streamed_secondary(const Damp* hero) {
    return hero->overlay_streaming ? nullptr : hero->secondary_arena.get();
}
// Stricter than streamed_secondary: the arena must also be active. Tests against aliens and blasts
// use this one; world traces, fans and inset drawing use the other.
Arena* active_secondary(const Damp* hero) {
    return hero->secondary_active && !hero->overlay_streaming ? hero->secondary_arena.get() : nullptr;
}

// trace_segment through one arena's tree; null arenas or geometry miss.
BspNode* trace_arena(const Arena* arena, const Vector& from, const Vector& to, Vector* hit) {
    if (!arena || !arena->nodes || !arena->vertices) return nullptr;
    return trace_segment(&from, &to, arena->nodes, arena->triangles, arena->vertices, hit);
}

// The current arena, then the streamed secondary: the arena hit, or null.
Arena* trace_world(const Damp* hero, const Vector& from, const Vector& to, Vector* hit, BspNode** node) {
    // The first arena hit ends the search, so get_trace_polygon afterwards belongs to the arena
    // returned.
    Arena* arenas[2] = {hero->current_arena, streamed_secondary(hero)};
    for (Arena* a : arenas)
        if (BspNode* n = trace_arena(a, from, to, hit)) {
            if (node) *node = n;
            return a;
        }
    return nullptr;
}

// Heading turns from +x toward +y and a positive pitch points down: heading 90 with pitch 30 gives
// (0, 0.87, -0.5).
Vector flight_direction(const Bullet* b) {
    float sh, ch, sp, cp;
    sin_cos_deg(b->heading, &sh, &ch);
    sin_cos_deg(b->pitch, &sp, &cp);
    return {ch * cp, sh * cp, -sp};
}

void update_inset_eye(Bullet* b) {
    // Puts the eye straight behind the projectile along its flight. Call it after position or
    // inset_distance changes, or the view lags behind.
    const Vector d = flight_direction(b), p = b->position;
    const float k = b->inset_distance;
    b->inset_eye = Vector{p.x - k * d.x, p.y - k * d.y, p.z - k * d.z};
}

// Distance, zoom and eye of the inset camera as a projectile flies on.
void widen_inset(Bullet* b, float s) {
    // A round starts with distance 0 and zoom 2, so the eye is fully back at 10 units after one
    // second and the zoom reaches 1 after two.
    b->inset_distance = b->inset_distance + 10.0f * s > 10.0f ? 10.0f : b->inset_distance + 10.0f * s;
    b->inset_zoom = b->inset_zoom - 0.5f * s < 1.0f ? 1.0f : b->inset_zoom - 0.5f * s;
}

// The inset eye the distance behind the grenade on the line from the hero,
// raised by `above`.
void place_eye_behind(Bullet* b, float above) {
    const Vector h = hero_record()->position, p = b->position;
    float dx = p.x - h.x, dy = p.y - h.y, len = std::sqrt(dx * dx + dy * dy);
    // Directly above or below the hero there is no horizontal direction; dx and dy stay 0 and the
    // eye sits on the grenade's own axis.
    if (len > 0) dx /= len, dy /= len;
    const float k = b->inset_distance;
    b->inset_eye = Vector{p.x - k * dx, p.y - k * dy, p.z + above};
}

// The camera's view axis: row 2 of its view matrix, made a unit vector.
Vector view_direction() {
    const Vector d{camera->view_matrix.m[8], camera->view_matrix.m[9], camera->view_matrix.m[10]};
    const float len = std::sqrt(dot(d, d));
    return len > 0 ? Vector{d.x / len, d.y / len, d.z / len} : Vector{0, 0, 0};
}

// Ends a round without a blast. Life 0 in this state makes draw_inset_view play the animation from
// its first frame, and the slot is held for 30 more turns.
void end_bullet(Bullet* b) {
    b->state = BULLET_ENDED;
    b->life = 0;
    b->linger = 30;
    b->anim_counter = 0;
}

// ---- the four flights ----

void fly_straight(Bullet* b) {
    const float s = game_timer.seconds;
    const Vector d = flight_direction(b);
    const float k = s * b->speed;
    b->position = Vector{b->position.x + k * d.x, b->position.y + k * d.y, b->position.z + k * d.z};
    widen_inset(b, s);
    update_inset_eye(b);
}

void fly_homing(Bullet* b) {
    const float s = game_timer.seconds;
    // A homing round starts with life 240, so it flies straight for its first seven turns before
    // it begins to steer.
    if (b->target && b->life <= 233) {
        Alien* t = b->target;
        // The target's record has been freed, so both pointers are dropped and the round flies on
        // straight.
        if (!t->in_use) {
            b->target = nullptr;
            b->target_part = nullptr;
        } else {
            ModelPart* part = b->target_part;
            EnemyType* type = t->type;
            if (part && type && type->parts) {
                // The part's index comes from its place in the type's array. Once that part is
                // hidden the round aims at the centre of the whole body instead.
                const int index = int(part - type->parts.get());
                if (t->hidden_parts & part_bit(index)) part = b->target_part = nullptr;
            }
            const Vector aim = box_centre(part ? part->world_box : t->world_box);
            const float e = steer_bullet(b, &aim);
            // The summed heading and pitch error picks the speed: above 35 degrees the round
            // brakes toward 100 to turn tightly, otherwise it heads for 250. From its launch speed
            // of 400, braking at 500 a second, it reaches 250 in 0.3 seconds.
            const float wanted = e > 35.0f ? 100.0f : 250.0f;
            if (b->speed > wanted) b->speed = b->speed - 500.0f * s < wanted ? wanted : b->speed - 500.0f * s;
            else if (b->speed < wanted) b->speed = b->speed + 200.0f * s > wanted ? wanted : b->speed + 200.0f * s;
        }
    }
    fly_straight(b);
}

void fly_grenade(Bullet* b) {
    const float s = game_timer.seconds;
    float speed = b->speed, vertical = b->vertical_speed;
    // Splits a drag of 60 a second by the share of each speed. At 90 horizontal and 30 vertical r
    // is 0.75, so they lose 45 and 15 a second. A grenade at rest takes r as 1, which avoids
    // dividing zero by zero.
    const float r = speed == 0 && vertical == 0 ? 1.0f : speed / (std::fabs(vertical) + speed);
    speed = speed - 60.0f * r * s < 0 ? 0 : speed - 60.0f * r * s;
    // Drag slows the climb to zero at most; gravity of 32 a second then acts in every case, down
    // to a falling speed of 220.
    if (vertical > 0) vertical = vertical - 60.0f * (1 - r) * s < 0 ? 0 : vertical - 60.0f * (1 - r) * s;
    vertical = vertical - 32.0f * s < -220.0f ? -220.0f : vertical - 32.0f * s;
    const Damp* hero = hero_record();
    Vector push{0, 0, vertical};
    Vector at = b->position;
    // A fan in the current arena also cuts the horizontal speed to a quarter on each frame it
    // lifts. The secondary is asked when the current one gave no lift, and there the horizontal
    // speed is kept.
    if (hero->current_arena && apply_fan_lift(hero->current_arena, &at, &push, 4)) {
        speed *= 0.25f;
        vertical = push.z;
    } else if (Arena* second = streamed_secondary(hero)) {
        if (apply_fan_lift(second, &at, &push, 4)) vertical = push.z;
    }
    b->speed = speed;
    b->vertical_speed = vertical;
    float sh, ch;
    sin_cos_deg(b->heading, &sh, &ch);
    b->position = Vector{b->position.x + s * speed * ch, b->position.y + s * speed * sh, b->position.z + s * vertical};
    widen_inset(b, s);
    // While the grenade falls the eye rises above it: at distance 10 and vertical speed -100 it is
    // 5 units higher.
    place_eye_behind(b, vertical < 0 ? -b->inset_distance * vertical * 0.005f : 0.0f);
}

}  // namespace

// A path is a 4-byte count followed by 40-byte records that start with an integer time; this reads
// the last one. With count 3 that is at offset 4 + 80 = 84. A path outside the script data, a
// count below 1 or a record past the end gives 0. The 64-bit sum keeps a huge count from wrapping
// past the range test.
float script_path_last_time(const uint8_t* path) {
    if (!ScriptBlob || path < ScriptBlob || path + 4 > ScriptBlob + script_blob_size) return 0;
    int32_t count;
    memcpy(&count, path, 4);
    const uint64_t at = uint64_t(path - ScriptBlob) + 4 + 40 * (uint64_t(count > 0 ? count : 1) - 1);
    if (count < 1 || at + 4 > script_blob_size) return 0;
    int32_t t;
    memcpy(&t, ScriptBlob + at, 4);
    return float(t);
}

namespace {

// On a path, speed holds the time reached along it instead of a speed. Life is held at 99 on the
// way and set to 0 at the end, which makes update_bullet explode the grenade in the same frame. A
// path whose last time reads as 0 ends at once.
void fly_path(Bullet* b) {
    const float last = script_path_last_time(b->path) - 1.0f;
    float t = b->speed + game_timer.factor;
    if (t >= last) {
        t = last;
        b->life = 0;
    } else {
        b->life = 99;
    }
    b->speed = t;
    Vector p = b->position;
    eval_path_spline(b->path, t, &p);
    b->position = p;
    place_eye_behind(b, 0.25f * b->inset_distance);
}

// The position in this table is the code that get_bullet_callback_code gives out, so reordering it
// changes what a stored code means.
constexpr BulletFlightFn FLIGHTS[4] = {fly_straight, fly_homing, fly_grenade, fly_path};

// ---- hits ----

void bullet_hits_world(Arena* arena, Bullet* b, int damage, const Vector& hit, const Vector& from) {
    // Read first, while it is still the triangle of the trace that found this hit; the calls below
    // may trace again.
    const Triangle* polygon = get_trace_polygon();
    if (!polygon) return;
    const Vector position = b->position;
    // Direct hits register with hit kind 1, the blast's parts with 3 or 4.
    if (hit_model_part(arena, polygon, damage, 1, b->flight_kind, &hit, &position, &from) & PART_HIT_SCRIPT_RAN)
        spawn_effect_burst(arena, &hit, nullptr, 1, 2);
    else
        spawn_effect_burst(arena, &hit, nullptr, 3, 1);
}

// The alien struck is passed as source, so it takes the full damage whatever the distance. The
// hero is handled in a second call with half the damage, and its own cap of 15 applies there.
void explode_bullet(Bullet* b, int damage, float radius, Alien* hit) {
    const Vector p = b->position;
    apply_blast_damage(&p, damage, radius, 1, hit, BLAST_ALIENS | BLAST_ARENA_PARTS, -7);
    apply_blast_damage(&p, damage / 2, radius, 1, hit, BLAST_HERO, -7);
    fire_alien_projectile(b->arena, &p, 2.0f);
    b->state = BULLET_EXPLODED;
    b->life = 30;
    b->linger = 30;
    b->anim_counter = 0;
}

struct AlienHit {
    Alien* alien;
    int part;
    int triangle;
    Vector point;
};

void test_arena_aliens(Arena* arena, const Vector& from, const Vector& to, AlienHit* best) {
    if (!arena) return;
    for (Alien* a = arena->aliens; a; a = a->next) {
        // Freed and dead aliens are passed over, as are those with either 0x30 flag, the same set
        // that apply_blast_damage leaves out.
        if (!a->in_use || a->hit_points == 0 || (a->flags[0] & 0x30)) continue;
        if (!segment_box_overlap(&from, &to, a->world_box)) continue;
        // A fresh copy for each alien, because the trace moves the end to the point it hit.
        Vector end = to;
        int part = -1, triangle = -1;
        if (trace_object_segment(&from, &end, a, &part, &triangle) >= 0 && part >= 0)
            *best = AlienHit{a, part, triangle, end};
    }
}

// The world step; true when the frame ends with it.
bool hit_world(Bullet* b, const Vector& from) {
    // A grenade sweeps a small box and bounces, so it returns false and flies on. The other kinds
    // trace a line and end at the first wall: kinds 2 and 3 explode there, kinds 0 and 1 do 8
    // points of damage.
    Damp* hero = hero_record();
    if (b->flight_kind == 4) {
        static const Vector HALF{0.5f, 0.5f, 0.5f};
        Arena* arenas[2] = {hero->current_arena, streamed_secondary(hero)};
        for (Arena* arena : arenas) {
            if (!arena || !arena->nodes || !arena->vertices) continue;
            Vector to = b->position, out;
            BspNode* node = nullptr;
            Triangle* t = sweep_box_bsp(&from, &to, &HALF, &out, 0, arena->nodes, arena->triangles, arena->vertices,
                                        0.0f, &node, nullptr);
            if (!t || !node) continue;
            // Set for just this call, so a script run by the hit can reach the grenade through
            // set_bullet_path.
            bullet_in_hit = b;
            const int result = hit_model_part(arena, t, 0, 1, b->flight_kind, &out, &to, &from);
            bullet_in_hit = nullptr;
            // Must come before the bounce, which would overwrite speed; on a path that field is
            // already the path time.
            if (b->flags & BULLET_ON_PATH) return false;  // a path took the grenade over
            // A factor of 1 would cancel the motion into the surface and 2 would mirror it.
            // Falling at 20 onto a flat floor, 1.75 sends the grenade up at 15, and the 1.25 of a
            // PART_HIT_BOUNCE part at 5.
            const float f1 = result & PART_HIT_BOUNCE ? 1.05f : 1.75f, f2 = result & PART_HIT_BOUNCE ? 1.25f : 1.75f;
            const Vector n{node->plane[0], node->plane[1], node->plane[2]};
            float sh, ch;
            sin_cos_deg(b->heading, &sh, &ch);
            Vector v{b->speed * ch, b->speed * sh, b->vertical_speed};
            const float d = dot(v, n);
            v = Vector{v.x - f1 * d * n.x, v.y - f1 * d * n.y, v.z - f2 * d * n.z};
            b->position = out;
            // A rebound slower than 4 is dropped, so the grenade settles instead of hopping on in
            // ever smaller steps.
            b->vertical_speed = v.z > 0 && v.z < 4 ? 0 : v.z;
            b->speed = std::sqrt(v.x * v.x + v.y * v.y);
            if (b->speed > 0) b->heading = atan2_deg(v.y, v.x);
            // A grenade that has come to rest explodes within 15 turns; a shorter remaining life
            // is kept.
            if (b->life > 15 && b->speed < 0.5f && b->vertical_speed < 1) b->life = 15;
            return false;
        }
        return false;
    }
    Vector hit;
    BspNode* node = nullptr;
    Arena* arena = trace_world(hero, from, b->position, &hit, &node);
    if (!arena) return false;
    // One unit off the wall, back toward where the projectile came from.
    const Vector n{node->plane[0], node->plane[1], node->plane[2]};
    const float side = dot(sub(from, hit), n) >= 0 ? 1.0f : -1.0f;
    hit = Vector{hit.x + side * n.x, hit.y + side * n.y, hit.z + side * n.z};
    if (b->flight_kind == 2 || b->flight_kind == 3) {
        // No direct damage here, because the blast below does it. The position is moved off the
        // wall first, so that the blast's line traces start in front of it.
        bullet_hits_world(arena, b, 0, hit, from);
        b->position = hit;
        explode_bullet(b, 150, 25.0f, nullptr);
    } else {
        end_bullet(b);
        bullet_hits_world(arena, b, 8, hit, from);
    }
    return true;
}

// Records where and how the alien was struck, with the part counted from 1. hit_mark and the hit
// points are left to the caller.
void mark_hit(Alien* a, const Bullet* b, const AlienHit& h, const Vector& point) {
    a->hit_kind = int8_t(b->flight_kind);
    a->hit_point = point;
    a->hit_part = uint8_t(h.part + 1);
    a->hit_triangle = h.triangle;
    a->hit_heading = b->heading;
    a->hit_pitch = b->pitch;
}

void hit_alien(Bullet* b, const AlienHit& h) {
    Damp* hero = hero_record();
    Alien* a = h.alien;
    if (b->flight_kind >= 2) {
        explode_bullet(b, 150, b->flight_kind == 4 ? 50.0f : 25.0f, a);
        // The blast has already written hit_mark: the number of a numbered part it damaged, or -2
        // for the body. A part number is kept; otherwise the part actually struck goes in.
        if (int8_t(a->hit_mark) <= 0) {
            a->hit_mark = uint8_t(h.part + 1);
            mark_hit(a, b, h, b->position);
        }
        add_level_stat(hero, 3, 1);
        return;
    }
    // Stays at -2 while the damage and a possible death are handled; a survivor gets its part
    // number at the end.
    a->hit_mark = uint8_t(-2);
    mark_hit(a, b, h, h.point);
    // Hit points of 65000 and above are not reduced, so such an alien cannot be worn down.
    if (a->hit_points < 65000) a->hit_points = hit_points_less(a->hit_points, 8);
    add_level_stat(hero, 3, 1);
    if (a->hit_points > 0) {
        spawn_effect_burst(a->arena, &h.point, a->hit_effect, 3, a->hit_flag);
        b->state = BULLET_HIT;
    } else {
        count_enemy_killed(a);
        kill_alien(a);
        b->state = BULLET_KILLED;
    }
    // The inset goes on showing the alien for 30 turns, then is filled with one colour for the
    // last 15 of the 45. Meanwhile the eye closes in from 15 units at 5 a second.
    b->life = 30;
    b->linger = 45;
    b->anim_counter = 0;
    b->inset_distance = 15.0f;
    update_inset_eye(b);
    if (a->in_use && a->hit_points > 0) a->hit_mark = uint8_t(h.part + 1);
}

// ---- the blast ----

bool blocked(const Damp* hero, const Vector& from, const Vector& to) {
    Vector hit;
    // World geometry alone counts; aliens standing between the two points do not shield anything.
    return trace_world(hero, from, to, &hit, nullptr) != nullptr;
}

// Takes the greatest single damage among the numbered parts and the whole body, not their sum. The
// numbered parts lose their own hit counts as well, each by its own damage.
void blast_alien(Alien* a, const Vector* point, int damage, float radius, int count, Alien* source, int kind) {
    int best = 0, hit_part = -2;
    float reach = 0;
    Vector at = box_centre(a->world_box);
    EnemyType* type = a->type;
    if ((a->flag_word & ALIEN_NAMED) && type && type->parts && a->named.part_prefix) {
        ModelPart* parts = type->parts;
        const int n = type->part_count < 8 ? type->part_count : 8;
        // At most the first eight parts are looked at; hidden ones and those whose name does not
        // match the numbered pattern are passed over.
        for (int i = 0; i < n; i++) {
            if ((a->hidden_parts & part_bit(i)) ||
                !match_numbered_name(parts[i].name, a->named.part_prefix, int(a->named.digit_pos)))
                continue;
            Vector centre;
            float r2;
            const int d = compute_blast_damage(parts[i].world_box, &centre, point, damage, radius, &r2);
            if (d <= 0) continue;
            if (d > best) best = d, at = centre, reach = r2;
            // The record is copied out, changed and written back whole, and a count stops at 0
            // instead of wrapping.
            AlienNamed named = a->named;
            int left = int(named.part_hits[i]) - d;
            named.part_hits[i] = uint16_t(left < 0 ? 0 : left);
            a->named = named;
            a->hit_part = uint8_t(i + 1);
            a->hit_triangle = -1;
            hit_part = i + 1;
        }
    }
    // The alien struck directly gets the full damage with no distance or shielding test, and reach
    // 0 lets it pass any blast_range that is not negative.
    if (a == source) {
        best = damage;
        at = box_centre(a->world_box);
        reach = 0;
    } else {
        Vector centre;
        float r2;
        const int d = compute_blast_damage(a->world_box, &centre, point, damage, radius, &r2);
        if (d > best) best = d, at = centre, reach = r2;
    }
    // reach is a squared distance, so blast_range is compared as a square too.
    if (best <= 0 || reach > a->blast_range) return;
    // The heading runs from the blast to the alien; the death is given the opposite one, back
    // toward the blast.
    const float heading = atan2_deg(at.y - point->y, at.x - point->x);
    if (a->hit_points < 65000) a->hit_points = hit_points_less(a->hit_points, best);
    a->hit_mark = uint8_t(hit_part);
    a->hit_kind = int8_t(kind);
    a->hit_point = at;
    a->hit_triangle = -1;
    a->hit_heading = heading;
    if (a->hit_points <= 0) {
        if (count) count_enemy_killed(a);
        start_alien_death(a, &at, heading + 180.0f);
    }
}

void blast_arena_parts(Arena* arena, const Vector* point, int damage, float radius, int count, int kind) {
    if (!arena || !arena->triangles || !arena->vertices) return;
    // One bit for each part that has hit flags or a script, with part id 1 in bit 0;
    // ARENA_PART_SLOTS must therefore not exceed 32. A part's bit is cleared once it is hit, so a
    // blast strikes it once however many triangles it has, and the loop stops when no bit is left.
    uint32_t set = 0;
    for (int p = 0; p < ARENA_PART_SLOTS; p++)
        if (arena->part_hit_flags[p] || arena->part_scripts[p]) set |= 1u << p;
    const Triangle* tris = arena->triangles;
    const Vector* verts = arena->vertices;
    for (int32_t i = 0; i < arena->triangle_count && set; i++) {
        const Triangle& t = tris[i];
        const int part = t.part_id;
        if (part < 1 || part > ARENA_PART_SLOTS || !(set & (1u << (part - 1))) || (t.flags & TRI_NOT_SOLID))
            continue;
        const Vector &a = verts[t.vertex[0]], &b = verts[t.vertex[1]], &c = verts[t.vertex[2]];
        Vector centre{(a.x + b.x + c.x) * 0.3333333f, (a.y + b.y + c.y) * 0.3333333f, (a.z + b.z + c.z) * 0.3333333f};
        const float dist = std::sqrt(dot(sub(centre, *point), sub(centre, *point)));
        if (dist > radius) continue;
        Vector hit;
        // Something between the blast and the triangle shields it, unless that something belongs
        // to the same part; then the nearer point becomes the hit point.
        if (trace_arena(arena, *point, centre, &hit)) {
            const Triangle* other = get_trace_polygon();
            if (other && other->part_id != part) continue;
            centre = hit;
        }
        // Falls off linearly with distance: radius 25, damage 150 and distance 10 give 15 / 25 *
        // 150 = 90.
        const int d = trunc_i32((radius - dist) / radius * float(damage));
        hit_model_part(arena, &t, d, count ? 3 : 4, kind, &centre, &centre, point);
        set &= ~(1u << (part - 1));
    }
}

// ---- the inset views ----

void set_inset_camera(int slot) {
    // Overwrites the global camera with the view of one slot; draw_inset_views saves and restores
    // it around this.
    const Bullet* b = &bullets[slot];
    Camera* c = camera;
    float heading = b->heading, pitch = b->pitch;
    // A grenade has no pitch of its own in flight, so the view looks from the eye toward it and
    // tilts by half its vertical speed: falling at 40 looks 20 degrees down, with 60 as the limit
    // either way.
    if (b->flight_kind == 4) {
        heading = atan2_deg(b->position.y - b->inset_eye.y, b->position.x - b->inset_eye.x);
        pitch = -0.5f * b->vertical_speed;
        pitch = pitch < -60.0f ? -60.0f : pitch > 60.0f ? 60.0f : pitch;
    }
    c->yaw = 90.0f - heading;
    c->pitch = pitch;
    c->roll = 0;
    float A, B, sa, ca;
    sin_cos_deg(heading, &B, &A);
    sin_cos_deg(pitch, &sa, &ca);
    c->frame_pitch = pitch, c->frame_pitch_sin = sa, c->frame_pitch_cos = ca;
    const Vector back{-A * ca, -B * ca, sa};
    const Vector up{A * sa, B * sa, ca};
    // s points to the right of the view and t down: with heading and pitch 0, back is (-1, 0, 0),
    // s is (0, -1, 0) and t is (0, 0, -1).
    const Vector s = cross(up, back), t = cross(s, back);
    c->back = back;
    c->up = up;
    c->eye = b->inset_eye;
    const Vector eye = c->eye;
    const Vector rows[3] = {s, t, back};
    // Across, down and depth. The -1 turns the back axis round, so depth grows in front of the
    // eye. These must agree with scale_x, scale_y and depth_sign below.
    const float scales[3] = {1.0f, 2.0f, -1.0f};
    for (int r = 0; r < 3; r++) {
        const Vector v = rows[r];
        const float k = scales[r];
        c->view_matrix.m[4 * r + 0] = v.x * k;
        c->view_matrix.m[4 * r + 1] = v.y * k;
        c->view_matrix.m[4 * r + 2] = v.z * k;
        c->view_matrix.m[4 * r + 3] = -k * dot(v, eye);
        // axes holds the same three rows at unit length and without the scales.
        const float len = std::sqrt(dot(v, v)), l = len > 0 ? 1.0f / len : 0.0f;
        c->axes.m[4 * r + 0] = v.x * l;
        c->axes.m[4 * r + 1] = v.y * l;
        c->axes.m[4 * r + 2] = v.z * l;
        c->axes.m[4 * r + 3] = -dot(v, eye) * l;
    }
    c->scale_x = 1.0f;
    c->scale_y = 2.0f;
    c->depth_sign = -1.0f;
    c->zoom = b->inset_zoom;
    const Inset& in = INSETS[slot];
    c->view_width = 140, c->view_height = 70;
    c->window_left = in.x0, c->window_top = in.y0;
    c->centre_x = in.cx, c->centre_y = in.cy;
}

void draw_inset_arenas(int slot) {
    const Bullet* b = &bullets[slot];
    if (b->state == BULLET_FREE || b->life <= 0) return;
    Damp* hero = hero_record();
    const int mode = current_projection();
    // Projections 0 and 1 are the main view and the scope, so the insets start at 2. The mode
    // found on entry is put back at the end.
    set_projection(slot + 2);
    // The arena drawer takes the hero's arena to mean the main view.
    Arena* current = hero->current_arena;
    hero->current_arena = nullptr;
    if (Arena* second = streamed_secondary(hero)) draw_arena(second);
    if (current) draw_arena(current);
    // The hero's arena must be back before returning, since the rest of the frame reads it.
    hero->current_arena = current;
    set_projection(mode);
}

// The animation starts with a frame count, followed by one offset per frame measured from the
// start of the data. The index is clamped to the list; without data or frames the result is null.
const RleSprite* grenade_frame(int i, int* frames) {
    const uint8_t* list = reinterpret_cast<const uint8_t*>(level_sprites.grenade_anim);
    *frames = 0;
    if (!list) return nullptr;
    int32_t n, offset;
    memcpy(&n, list, 4);
    *frames = n;
    if (n < 1) return nullptr;
    i = i < 0 ? 0 : i >= n ? n - 1 : i;
    memcpy(&offset, list + 4 + 4 * i, 4);
    return reinterpret_cast<const RleSprite*>(list + offset);
}

void draw_inset_view(int slot, int pass) {
    Bullet* b = &bullets[slot];
    const Inset& in = INSETS[slot];
    int fill = -1;  // -1 live, -2 the SNIPERGA animation
    if (b->state == BULLET_FREE) fill = 0;
    else if (b->life < 1) fill = b->state == BULLET_ENDED ? -2 : b->state == BULLET_HIT ? 60 : 244;
    if (fill == -1) {
        // Live views are drawn in pass 0, fills and the animation in pass 1, so each window is
        // painted in one of the two passes.
        if (pass != 0) return;
        set_inset_camera(slot);
        if (game_state.stereo_view) shift_camera_eye(current_eye);
        if (draw_this_frame) {
            const ViewOrigin origin{in.x0, in.y0};
            const ViewSize size{140, 70};
            draw_background(&origin, &size);
        }
        draw_inset_arenas(slot);
        return;
    }
    if (pass != 1 || !draw_this_frame) return;
    if (fill >= 0) {
        fill_rect(fill, in.x0, in.y0, in.x1, in.y1);
        return;
    }
    int frames;
    draw_rle_sprite_at(in.cx, in.cy, grenade_frame(b->anim_counter / 2, &frames));
    // In stereo this runs once per eye; counting on the second eye alone keeps the animation at
    // its normal speed and both eyes on the same frame.
    if (game_state.stereo_view && current_eye < 0) return;
    // A 32-bit counter that wraps: a save brings it back as any word.
    b->anim_counter = wrap_add_i32(b->anim_counter, game_timer.turns < 2 ? game_timer.turns : 2);
    // Each frame lasts two counts and the last one is held: with 10 frames the counter stops at
    // 19, and 19 / 2 is frame 9.
    if (frames > 0 && b->anim_counter >= 2 * frames) b->anim_counter = 2 * frames - 1;
}

// A homing projectile's target part: a head at once, else the numbered part
// the view ray enters nearest to the eye.
ModelPart* choose_target_part(Alien* a, int* index) {
    EnemyType* type = a->type;
    *index = -1;
    if (!type || !type->parts) return nullptr;
    ModelPart* parts = type->parts;
    const Vector eye = camera->eye, d = view_direction();
    // The view ray is taken as a line of 10000 units, so a part beyond that is not found.
    const Vector far{eye.x + 10000.0f * d.x, eye.y + 10000.0f * d.y, eye.z + 10000.0f * d.z};
    ModelPart* best = nullptr;
    float best_d = 1e30f;
    const bool numbered = (a->flag_word & ALIEN_NAMED) && a->named.part_prefix;
    for (int32_t i = 0; i < type->part_count; i++) {
        // The name is a raw 12-byte copy from the model: only a terminated
        // one is searched.
        if (memchr(parts[i].name, 0, sizeof parts[i].name) && strstr(parts[i].name, "HEAD")) {
            *index = i;
            return &parts[i];
        }
        if (!numbered || (a->hidden_parts & part_bit(i)) ||
            !match_numbered_name(parts[i].name, a->named.part_prefix, int(a->named.digit_pos)))
            continue;
        Vector entry;
        float box[6];
        memcpy(box, parts[i].world_box, sizeof box);
        if (!segment_hits_box(&eye, &far, box, &entry, nullptr)) continue;
        // Squared distances are enough for finding the nearest part.
        const float dist = dot(sub(entry, eye), sub(entry, eye));
        if (dist < best_d) best_d = dist, best = &parts[i], *index = i;
    }
    return best;
}

// Needs at least one round on entry. With three rounds the first two add 1 to the switch timer and
// the last adds 3.
void spend_round(PlayerStats* s) {
    s->rounds = uint8_t(s->rounds - 1);
    s->switch_timer += s->rounds == 0 ? 3.0f : 1.0f;
}

}  // namespace

// A flight function that is not in the table gives 0, the code for straight flight.
int32_t get_bullet_callback_code(cb32<BulletFlightFn> flight) {
    const BulletFlightFn fn = flight.get();
    for (int i = 0; i < 4; i++)
        if (FLIGHTS[i] == fn) return i;
    return 0;
}

cb32<BulletFlightFn> get_bullet_callback(int32_t code) {
    // A code outside 0 to 3 falls back to straight flight, so the slot still gets a function it
    // can call.
    return cb32<BulletFlightFn>::of(code >= 0 && code < 4 ? FLIGHTS[code] : FLIGHTS[0]);
}

// With prefix GUN and digit place 3, GUN2 matches and GUNX does not. Which digit it is does not
// matter, nor does anything after it.
int match_numbered_name(const char* name, const char* prefix, int digit_pos) {
    // The script gives the digit's place; a part name has 12 bytes.
    if (digit_pos < 0 || digit_pos >= int(sizeof(ModelPart::name))) return 0;
    const size_t p = strlen(prefix);
    if (strncmp(name, prefix, p) != 0) return 0;
    // The digit lies within the name (a name holds at most 11 characters).
    for (int i = 0; i < digit_pos; i++)
        if (!name[i]) return 0;
    return name[digit_pos] >= '0' && name[digit_pos] <= '9';
}

// Turns a round toward a point for one frame and returns the heading and pitch errors, in degrees,
// as they were before the turn. fly_homing sets its speed by that sum.
float steer_bullet(Bullet* b, const Vector* point) {
    const float s = game_timer.seconds;
    const float dx = point->x - b->position.x, dy = point->y - b->position.y, dz = point->z - b->position.z;
    // A point straight above or below gives no heading, so the present one is kept and just the
    // pitch changes.
    const float wanted = dx == 0 && dy == 0 ? b->heading : atan2_deg(dy, dx);
    const float error = wrap_180(wanted - b->heading);
    float rate = b->turn_rate;
    if (error > 0) {
        // A turn the other way starts again from zero instead of first slowing the old one. The
        // rate grows by 540 degrees a second each second up to 270: after a first step of 1/30
        // second it is 18, a turn of 0.6 degrees.
        if (rate < 0) rate = 0;
        rate = rate + 540.0f * s > 270.0f ? 270.0f : rate + 540.0f * s;
    } else if (error < 0) {
        if (rate > 0) rate = 0;
        rate = rate - 540.0f * s < -270.0f ? -270.0f : rate - 540.0f * s;
    } else {
        rate = 0;
    }
    b->turn_rate = rate;
    float turn = rate * s;
    // Cuts the turn to the remaining error, so the heading does not swing past the target.
    if ((error > 0 && turn > error) || (error < 0 && turn < error)) turn = error;
    b->heading = wrap_360(b->heading + turn);
    const float flat = std::sqrt(dx * dx + dy * dy);
    // Pitch counts downward, so the elevation is negated: a point 30 degrees up gives 330, which
    // wraps to -30. The change is limited to 120 degrees a second.
    const float pitch_error = wrap_180(360.0f - atan2_deg(dz, flat) - b->pitch);
    const float most = 120.0f * s;
    b->pitch += pitch_error > most ? most : pitch_error < -most ? -most : pitch_error;
    return std::fabs(error) + std::fabs(pitch_error);
}

void fire_bullet() {
    Damp* hero = hero_record();
    PlayerStats* s = player_stats_record();
    const int weapon = s->requested_weapon;
    // The air strike needs a valid aim point and no earlier call still flagged; otherwise a sound
    // is played and nothing is spent. The flag is set from level index 4 on, so earlier levels
    // allow repeated calls.
    if (weapon == 5) {
        if (!hero->aim_valid || s->air_strike_called) {
            if (LevelSamples[SAMPLE_RASPBER]) SOUND_PlayOnce(LevelSamples[SAMPLE_RASPBER], 1);
            return;
        }
        if (game_state.level_index >= 4) s->air_strike_called = 1;
        spend_round(s);
        s->ammo[5] = wrap_sub_i32(s->ammo[5], 1);
        launch_air_strike();
        return;
    }
    if (weapon < 0 || weapon > 4 || !bullets) return;
    Bullet* b = nullptr;
    for (int i = 0; i < MAX_BULLETS && !b; i++)
        if (bullets[i].state == BULLET_FREE) b = &bullets[i];
    // With every slot in use nothing is fired and no round or ammunition is spent.
    if (!b) return;
    hero->refire_counter = 0;
    if (LevelSamples[SAMPLE_SNIPERSHOT]) SOUND_PlayFlat(LevelSamples[SAMPLE_SNIPERSHOT]);
    if (program_kind == PROGRAM_D3D) ff_set_weapon(weapon + 1);

    // Clears what the slot's last round left, such as its target, path flag, turn rate and inset
    // distance; the flights count on these starting at zero.
    memset(static_cast<void*>(b), 0, sizeof *b);
    const Weapon& w = WEAPONS[weapon];
    b->state = BULLET_FLYING;
    b->type = &EnemyTypeTable[1];
    b->position = camera->eye;
    b->heading = hero->heading;
    b->pitch = camera->pitch + hero->look_offset;
    b->inset_zoom = 2.0f;
    b->arena = hero->current_arena;
    b->flight_kind = weapon;
    b->life = w.life;
    b->flight = cb32<BulletFlightFn>::of(weapon == 1 || weapon == 3 ? fly_homing
                                         : weapon == 4                 ? fly_grenade
                                                                       : fly_straight);
    // The throw of 150 is split by the aim: 30 degrees up, a pitch of -30, gives about 130 forward
    // and 75 upward.
    if (weapon == 4) {
        float sp, cp;
        sin_cos_deg(b->pitch, &sp, &cp);
        b->speed = 150.0f * cp;
        b->vertical_speed = -150.0f * sp;
    } else {
        b->speed = w.speed;
    }
    // Weapon 0 uses up rounds but no ammunition count. When the named type is not found, the type
    // is null and draw_bullet skips the round.
    if (weapon > 0) {
        s->ammo[weapon] = wrap_sub_i32(s->ammo[weapon], 1);
        const int type = find_enemy_type(w.type);
        b->type = type >= 0 ? &EnemyTypeTable[type] : nullptr;
    }
    spend_round(s);
    Alien* target = hero->crosshair_hit ? hero->crosshair_alien.get() : nullptr;
    if (target) {
        b->target = target;
        if (weapon == 1 || weapon == 3) {
            int index;
            b->target_part = choose_target_part(target, &index);
            b->target_part_index = index;
        }
    }
    add_level_stat(hero, 2, 1);
}

void update_bullet(Bullet* b) {
    const float s = game_timer.seconds;
    const int turns = game_timer.turns;
    // Relies on the order of the states: BULLET_KILLED and those above it are the aftermath, which
    // no longer flies and just counts down until the slot is free.
    if (b->state >= BULLET_KILLED) {
        // A slot whose aftermath has run out is free again.
        if (b->linger <= 0) {
            b->state = BULLET_FREE;
            return;
        }
        if (b->life > 0) {
            b->life -= turns;
            // Kinds 0 and 1 move the inset eye closer during the aftermath; after an explosion the
            // eye stays where it was.
            if (b->flight_kind <= 1) {
                b->inset_distance -= s * 5.0f;
                update_inset_eye(b);
            }
        }
        b->linger -= turns;
        if (b->linger <= 0) b->state = BULLET_FREE;
        return;
    }
    if (b->state != BULLET_FLYING) return;
    // Kept from before the flight, because the hit tests need the whole stretch flown this frame
    // and a fast round could otherwise jump through a wall.
    const Vector from = b->position;
    if (program_kind == PROGRAM_D3D) ff_set_source(8, &from);
    if (BulletFlightFn fly = b->flight.get()) fly(b);

    Damp* hero = hero_record();
    AlienHit hit{nullptr, -1, -1, {}};
    // A grenade on a path passes aliens without hitting them; the world test still runs.
    if (!(b->flags & BULLET_ON_PATH)) {
        test_arena_aliens(hero->current_arena, from, b->position, &hit);
        test_arena_aliens(active_secondary(hero), from, b->position, &hit);
    }
    if (hit_world(b, from)) return;

    b->life = wrap_sub_i32(b->life, turns);
    // A grenade explodes when its time is up, at a resting place or in the air. An alien touched
    // in this same frame takes the full damage.
    if (b->flight_kind == 4 && b->life <= 0) {
        explode_bullet(b, 150, 50.0f, hit.alien);
        return;
    }
    // b->arena is the arena the round was fired in. Falling below its lowest point ends the round,
    // which stops one that left the geometry from falling on.
    const Arena* arena = b->arena;
    if ((arena && b->position.z < arena->box_min.z) || b->life <= 0) {
        end_bullet(b);
        return;
    }
    if (hit.alien) {
        hit_alien(b, hit);
        return;
    }
    if (b->flight_kind != 4) b->roll += s * 720.0f;
}

// Does something only while a grenade's hit_model_part call is running, and once per grenade.
// Speed is set to 0 because fly_path uses it as the time from the path's start.
void set_bullet_path(uint8_t* path) {
    Bullet* b = bullet_in_hit;
    if (!b || b->flight_kind != 4 || (b->flags & BULLET_ON_PATH)) return;
    b->flight = cb32<BulletFlightFn>::of(fly_path);
    b->speed = 0;
    b->path = path;
    b->flags |= BULLET_ON_PATH;
}

// Looks the projectile's type up again by name, for when the enemy type table may have changed
// under a used slot. Kinds without a name take record 1, or null when there is no table.
void rebind_bullet_type(Bullet* b) {
    if (b->state == BULLET_FREE) return;
    const int kind = b->flight_kind;
    if (kind < 1 || kind > 4) {
        b->type = EnemyTypeTable ? &EnemyTypeTable[1] : nullptr;
        return;
    }
    const int type = find_enemy_type(FLIGHT_TYPES[kind]);
    b->type = type >= 0 ? &EnemyTypeTable[type] : nullptr;
}

int compute_blast_damage(const float* packed_box, Vector* centre, const Vector* point, int damage, float radius,
                         float* reach2) {
    float box[6];
    memcpy(box, packed_box, sizeof box);
    const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    const float size2 = dx * dx + dy * dy + dz * dz;
    *centre = box_centre(box);
    const Vector d = sub(*point, *centre);
    // Takes a quarter of the squared diagonal off the squared distance, so a large box is reached
    // sooner. A 4 by 4 by 2 box with its centre 5 units away gives 25 - 9 = 16, a distance of 4;
    // with radius 25 and damage 150 that is 126. centre and reach2 are filled in even when the
    // result is 0.
    float r2 = dot(d, d) - size2 * 0.25f;
    *reach2 = r2 < 0 ? 0 : r2;
    if (radius * radius < r2) return 0;
    if (r2 < 0) r2 = 0;
    if (blocked(hero_record(), *point, *centre)) return 0;
    return trunc_i32((radius - std::sqrt(r2)) / radius * float(damage));
}

int blast_hero_damage(const Vector* point, int damage, float radius) {
    const Damp* hero = hero_record();
    // One unit above the hero's position, so that the floor he stands on does not shield him.
    const Vector at{hero->position.x, hero->position.y, hero->position.z + 1.0f};
    const float dist = std::sqrt(dot(sub(at, *point), sub(at, *point)));
    // The distance counts double, so a blast reaches the hero at less than half its radius. -1
    // means not reached, while 0 is a hit without damage. Radius 25 and damage 75 give 3 at
    // distance 12, and at most 15 nearer in.
    if (!(dist * 2 < radius) || blocked(hero, *point, at)) return -1;
    const int d = trunc_i32((radius - 2 * dist) / radius * float(damage));
    return d > 15 ? 15 : d;
}

void apply_blast_damage(const Vector* point, int damage, float radius, int count, Alien* source, int targets,
                        int kind) {
    Damp* hero = hero_record();
    // Every falloff divides by the radius; written this way the test also turns away a value that
    // is not a number.
    if (!(radius > 0)) return;
    if (targets & BLAST_ALIENS) {
        Arena* arenas[2] = {hero->current_arena, active_secondary(hero)};
        for (Arena* arena : arenas) {
            if (!arena) continue;
            for (Alien* a = arena->aliens; a; a = a->next)
                if (a->in_use && a->hit_points != 0 && !(a->flags[0] & 0x30) && a != hero->held_alien.get())
                    blast_alien(a, point, damage, radius, count, source, kind);
        }
    }
    if (targets & BLAST_HERO) {
        const int d = blast_hero_damage(point, damage, radius);
        if (d >= 0) {
            damage_player(d, point);
            // Doubled after damage_player, so it acts on the stun as that call left it.
            hero->hit_stun *= 2.0f;
            if (program_kind == PROGRAM_D3D) ff_set_jolt(FF_JOLT_BLAST, 1000 * d);
        }
    }
    if (targets & BLAST_ARENA_PARTS) {
        blast_arena_parts(hero->current_arena, point, damage, radius, count, kind);
        blast_arena_parts(active_secondary(hero), point, damage, radius, count, kind);
    }
}

int trace_ray(const Vector* origin, const Vector* dir, float length, Vector* out, Alien** out_alien,
              const Triangle** out_polygon, uint32_t flags, uint32_t exclude, uint32_t include) {
    Damp* hero = hero_record();
    if (flags & TRACE_RAY_UNIT_LENGTH) {
        const float l2 = dot(*dir, *dir);
        // Makes length count in world units: for a direction of length 2 and a length of 100, 50
        // steps of 2 are taken. Without the flag, length is a multiple of dir. A zero direction is
        // left alone.
        if (l2 != 1.0f && l2 > 0) length /= std::sqrt(l2);
    }
    const Vector end{origin->x + length * dir->x, origin->y + length * dir->y, origin->z + length * dir->z};
    Alien* alien_hit = nullptr;
    if (flags & TRACE_RAY_ALIENS) {
        Arena* arenas[2] = {hero->current_arena, active_secondary(hero)};
        for (Arena* arena : arenas) {
            if (!arena) continue;
            for (Alien* a = arena->aliens; a; a = a->next) {
                // One matching exclude bit rules an alien out; include 0 admits every kind, and
                // otherwise one matching bit is enough.
                if (!a->in_use || a->hit_points == 0 || (a->flag_word & exclude) ||
                    (include && !(a->flag_word & include)) || !segment_box_overlap(origin, &end, a->world_box))
                    continue;
                Vector e = end;
                int part = -1, triangle = -1;
                if (trace_object_segment(origin, &e, a, &part, &triangle) >= 0 && part >= 0) alien_hit = a;
            }
        }
    }
    if (flags & TRACE_RAY_WORLD) {
        Vector hit;
        if (trace_world(hero, *origin, end, &hit, nullptr)) {
            *out = hit;
            if (out_alien) *out_alien = nullptr;
            if (out_polygon) *out_polygon = get_trace_polygon();
            return 1;
        }
    }
    *out = end;
    if (out_alien) *out_alien = alien_hit;
    if (out_polygon) *out_polygon = nullptr;
    return alien_hit != nullptr;
}

// Finds the point under the centre of the view that an air strike could reach from above. out can
// be written although the result is 0, so callers must go by the return value.
int trace_aim_point(Vector* out) {
    Damp* hero = hero_record();
    if (hero->item_use_restricted || !camera) return 0;
    const Vector eye = camera->eye, dir = view_direction();
    Vector p;
    if (!trace_ray(&eye, &dir, 5000.0f, &p, nullptr, nullptr, TRACE_RAY_ALIENS | TRACE_RAY_WORLD, 0x30, 0))
        return 0;
    Vector back = sub(eye, p);
    const float len = std::sqrt(dot(back, back));
    // Moved one unit back toward the eye, so the trace from above does not stop at the very
    // surface that was hit.
    if (len > 0) p = Vector{p.x + back.x / len, p.y + back.y / len, p.z + back.z / len};
    *out = p;
    // Demands 1000 clear units above the point; under a roof the aim is refused.
    const Vector sky{p.x, p.y, p.z + 1000.0f};
    return blocked(hero, sky, p) ? 0 : 1;
}

void draw_inset_views(int pass) {
    if (!bullets || !camera) return;
    Damp* hero = hero_record();
    // set_inset_camera overwrites the global camera, so the main view's is kept here and put back
    // after the last slot.
    const Camera kept = *camera;
    hero->drawing_insets = 1;
    for (int slot = 0; slot < MAX_BULLETS; slot++) draw_inset_view(slot, pass);
    hero->drawing_insets = 0;
    *camera = kept;
}

// Must run before draw_bullet in a frame: it fills in the view matrix and the screen rectangle
// that draw_bullet reads.
void prepare_bullet_draw(Bullet* b) {
    Matrix world;
    const Vector p = b->position;
    if (b->flight_kind == 0) make_matrix_zyx(b->roll, 0, b->heading + 180.0f, 1.0f, p.x, p.y, p.z, &world);
    else make_matrix_zyx(0, 90, b->heading + 180.0f, 0.5f, p.x, p.y, p.z, &world);
    b->world_matrix = world;
    Matrix view;
    const Matrix cam = camera->view_matrix;
    compose_matrix(&cam, &world, &view);
    b->view_matrix = view;
    // Starts inside out, so the first part added sets all six bounds.
    float box[6] = {1e29f, 1e29f, 1e29f, -1e29f, -1e29f, -1e29f};
    const EnemyType* type = b->type;
    if (type && type->parts)
        for (int32_t i = 0; i < type->part_count; i++) grow_box_by_part(box, &type->parts.get()[i], &world);
    memcpy(b->world_box, box, sizeof box);
    int32_t rect[4] = {999999, 999999, -999999, -999999};
    float near = 1e29f, far = -1e29f;
    for (int c = 0; c < 8; c++) {
        // The three bits of c pick the low or high side of each axis: c = 5 takes high x, low y
        // and high z.
        const Vector corner{box[c & 1 ? 3 : 0], box[c & 2 ? 4 : 1], box[c & 4 ? 5 : 2]};
        ScreenVertex v;
        transform_vertex(&cam, &corner, &v);
        // Taken before the test below, so corners behind the eye still count in the depth range
        // though not in the rectangle. If all eight are left out, the rectangle stays inside out
        // and draw_bullet rejects it.
        near = v.z < near ? v.z : near;
        far = v.z > far ? v.z : far;
        // A corner that is no number bounds nothing; one beyond every screen
        // widens the bounds to the reach, which keeps them a true bound.
        if (v.z <= 0.05f || std::isnan(v.sx) || std::isnan(v.sy)) continue;
        const int32_t sx = screen_int(v.sx), sy = screen_int(v.sy);
        rect[0] = sx < rect[0] ? sx : rect[0];
        rect[1] = sy < rect[1] ? sy : rect[1];
        rect[2] = sx > rect[2] ? sx : rect[2];
        rect[3] = sy > rect[3] ? sy : rect[3];
    }
    memcpy(b->screen_rect, rect, sizeof rect);
    b->depth_range[0] = near;
    b->depth_range[1] = far;
}

void draw_bullet(ViewObject* o) {
    if (!bullets || o->number < 0 || o->number >= MAX_BULLETS) return;
    Bullet* b = &bullets[o->number];
    const EnemyType* type = b->type;
    if (!type || !type->parts) return;
    // Skips a projectile whose rectangle lies wholly outside a picture of 600 by 360.
    if (b->screen_rect[2] < 0 || b->screen_rect[0] > 599 || b->screen_rect[3] < 0 || b->screen_rect[1] > 359) return;
    const Matrix view = b->view_matrix;
    ref32<Material>* materials = type->face_materials;
    // Either the parts are queued in the sort list with their materials, or they are drawn now;
    // drawing now reads the materials from material_state, which is why they are swapped in and
    // the old ones put back.
    if (game_state.render_switch_a) {
        add_object_to_sort_list(type->parts, type->part_count, &view, materials, 0);
        return;
    }
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = materials;
    draw_object_sorted(type->parts, type->part_count, &view, 0);
    material_state.face_materials = saved;
}
