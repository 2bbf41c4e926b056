// Level helpers: the arm gun's aimed shot, distances, animation cue frames,
// the impact effect burst and the development lines and boxes.
#include "main/app/forcefb.h"
#include "main/level/levelhelp.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "main/render/parts.h"
#include "main/render/trace.h"
#include "main/render/vertex.h"
#include "share/setupob.h"

// Turns a frame of arm gun fire into one hit, and supplies the distance, animation cue, debris and
// debug line helpers. check_aimed_shot first spends the frame's ammunition, then scores the aliens
// of the current arena and, when it is active, the secondary one through check_aim_target, keeping
// the lowest score in a Candidate. A winner goes to hit_alien, which uses hit_part when a named
// part was aimed at; without one, shoot_wall traces straight ahead. Hits on aliens that survive,
// and some wall hits, end in spawn_effect_burst, which takes its debris from the arena's chunk
// list.
void (*debug_box_watch)(const Vector* min, const Vector* max);

namespace {

constexpr float AIM_REACH = 140.0f;         // beyond the target's own size
constexpr float WALL_SHOT_REACH = 150.0f;
constexpr float MUZZLE_HEIGHT = 5.0f;
constexpr int GATLING_ITEM = 6;
constexpr int GATLING_DAMAGE = 6;           // a turn
constexpr uint8_t GATLING_HIT = 254, GUN_HIT = 255;
constexpr uint32_t NO_AIMED_SHOTS = ALIEN_HIDDEN | ALIEN_NOT_TARGET;
constexpr uint32_t RIDE_AIMED_SHOTS = 0x02;
constexpr int TARGET_BAR_MAX = 900;
constexpr int NAMED_PARTS = 8;              // the part counters of an alien
constexpr uint32_t BURST_SOUND_MODE = 0x10106;
constexpr int BURST_SOUND_SPARE = 50;

// The best target so far. distance is the score from check_aim_target, a weighted squared distance
// and not a length; part -1 stands for the whole body.
struct Candidate {
    float distance = -1.0f;                 // below 0: none yet
    Alien* alien = nullptr;
    int part = -1;
    Vector point{};
    float heading = 0;
};

Vector box_centre(const float* b) { return {(b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f}; }

// The secondary arena for line-of-sight tests: set and not being streamed.
Arena* second_arena_for_tests(const Damp* hero) {
    // While the overlay streams, the null result makes trace_arena report no hit, so the secondary
    // arena's walls do not block or take shots.
    return hero->overlay_streaming ? nullptr : hero->secondary_arena.get();
}

BspNode* trace_arena(Arena* arena, const Vector& from, const Vector& to, Vector* hit) {
    if (!arena) return nullptr;
    return trace_segment(&from, &to, arena->nodes, arena->triangles, arena->vertices, hit);
}

void consider(Candidate* best, Alien* a, int part, const float* box, const Vector& source) {
    // The current best score goes in as the limit, so a result of 0 or more replaces it without a
    // further comparison. An equal score also replaces it. end is scratch that nothing here reads.
    Vector point = box_centre(box), end;
    float heading;
    float q = check_aim_target(box, &point, best->distance, &end, &source, &heading);
    if (q < 0) return;
    *best = Candidate{q, a, part, point, heading};
}

void consider_alien(Candidate* best, Alien* a, const Vector& source) {
    bool part_won = false;
    EnemyType* type = a->type;
    if ((a->flag_word & ALIEN_NAMED) && type && type->parts) {
        ModelPart* parts = type->parts;
        const char* prefix = a->named.part_prefix;
        // The cap of 8 keeps i within the alien's part counters, which hit_part later indexes with
        // the same number.
        int32_t count = type->part_count < NAMED_PARTS ? type->part_count : NAMED_PARTS;
        for (int32_t i = 0; i < count; i++) {
            if ((a->hidden_parts & (1u << i)) || !prefix ||
                !match_numbered_name(parts[i].name, prefix, int(a->named.digit_pos)))
                continue;
            float box[6];
            for (int k = 0; k < 6; k++) box[k] = parts[i].world_box[k];
            consider(best, a, i, box, source);
            // consider gives no result, so the win is read back from best.
            if (best->alien == a && best->part == i) part_won = true;
        }
    }
    // The body box is tried only when none of this alien's parts took the lead. Otherwise the
    // larger box could steal the hit from the part aimed at.
    if (part_won) return;
    float box[6];
    for (int k = 0; k < 6; k++) box[k] = a->world_box[k];
    consider(best, a, -1, box, source);
}

void consider_arena(Candidate* best, Arena* arena, const Damp* hero, const Vector& source) {
    if (!arena) return;
    // The alien the hero rides is left out, or it would be the nearest target of its own rider.
    const Alien* ridden = hero->held_alien;
    for (Alien* a = arena->aliens; a; a = a->next)
        if (a != ridden && a->in_use && a->hit_points != 0 && !(a->flag_word & NO_AIMED_SHOTS))
            consider_alien(best, a, source);
}

void show_target_bar(Damp* hero, Alien* target) {
    hero->health_bar_alien = target;
    hero->health_bar_timer = 1.0f;
}

// A hit part loses the damage; a part at 0 records its own destruction.
void hit_part(Damp* hero, Alien* n, int part, int damage, float heading) {
    // The signed type lets the count go below 0: 3 points less 6 damage gives -3, which is then
    // stored as 0 instead of wrapping to 65533.
    int16_t left = int16_t(n->named.part_hits[part] - damage);
    n->named.part_hits[part] = uint16_t(left);
    if (left <= 0) {
        n->named.part_hits[part] = 0;
        n->hit_kind = 0;
        n->hit_triangle = 0;
        // Part numbers are stored plus one, so part 0 becomes 1. hit_alien sets the mark to 255
        // beforehand and uses the change to tell that a part was destroyed.
        n->hit_mark = uint8_t(part + 1);
        n->hit_part = uint8_t(part + 1);
        n->hit_heading = heading;
        n->hit_pitch = 0;
    }
    uint16_t bar = n->named.part_bars[part];
    if (bar > TARGET_BAR_MAX) return;
    Arena* arena = n->arena;
    // The target bar shows an alien, so the arena's script alien is lent the part's points and
    // maximum and displayed in its place.
    Alien* shown = &arena->script_alien;
    shown->in_use = 1;
    shown->hit_points = n->named.part_hits[part];
    shown->max_hit_points = bar;
    show_target_bar(hero, shown);
}

void hit_alien(Damp* hero, const Candidate& c, int damage, uint8_t code) {
    Alien* n = c.alien;
    uint8_t style = n->hit_flag;
    // 255 means that no part has been destroyed by this shot; hit_part overwrites it when one is.
    n->hit_mark = 255;
    if (c.part >= 0) hit_part(hero, n, c.part, damage, c.heading);
    add_level_stat(hero, 1, game_timer.turns);
    // Points at or above ALIEN_UNHURT_HP are left alone, so such an alien takes hits without
    // losing any.
    if (n->hit_points < ALIEN_UNHURT_HP) n->hit_points = hit_points_less(n->hit_points, damage);
    // After a part's destruction the kind, pitch and heading written by hit_part must stand, so
    // they are filled in only while the mark is still 255.
    if (n->hit_mark == 255) {
        n->hit_kind = int8_t(code);
        n->hit_pitch = 0;
        n->hit_heading = c.heading;
    }
    float s, k;
    sin_cos_deg(c.heading, &s, &k);
    Vector point = c.point;
    if (n->hit_points <= 0) {
        count_enemy_killed(n);
        // A gatling kill throws the body along the shot by 20 units of speed: at heading 0 all of
        // it goes into x. This comes before start_alien_death, so the new velocity is already in
        // the record.
        if (code == GATLING_HIT) {
            Vector v = n->velocity;
            n->velocity = Vector{v.x + 20.0f * k, v.y + 20.0f * s, v.z};
        }
        // The death gets the opposite of the shot's heading, pointing back at the shooter. A kill
        // returns here, so it shows neither the body's target bar nor the burst below.
        start_alien_death(n, &point, c.heading + 180.0f);
        return;
    }
    float box[6];
    if (c.part >= 0) {
        ModelPart* parts = n->type->parts;
        for (int i = 0; i < 6; i++) box[i] = parts[c.part].world_box[i];
    } else {
        for (int i = 0; i < 6; i++) box[i] = n->world_box[i];
    }
    // Moves the burst from the box's centre toward the side facing the shooter, by half the box's
    // extent along the heading. A box 20 wide in x, hit at heading 0, has its burst 10 units
    // nearer.
    point.x -= (box[3] - box[0]) * 0.5f * k;
    point.y -= (box[4] - box[1]) * 0.5f * s;
    // A part hit has already put up its own bar in hit_part, so the body's bar must not replace
    // it.
    if (c.part < 0 && n->max_hit_points <= TARGET_BAR_MAX) show_target_bar(hero, n);
    spawn_effect_burst(n->arena, &point, n->hit_effect, 1, style);
}

// No alien in reach: the shot strikes the wall ahead, if one is near.
void shoot_wall(Damp* hero, const Vector& source, int damage, uint8_t code) {
    float s, k;
    sin_cos_deg(hero->heading, &s, &k);
    // The end keeps the source's height, so the wall shot is level whatever lies ahead.
    const Vector end = {source.x + WALL_SHOT_REACH * k, source.y + WALL_SHOT_REACH * s, source.z};
    Vector hit;
    Arena* arena = hero->current_arena;
    if (!trace_arena(arena, source, end, &hit)) {
        // The secondary arena is tried only when the current one gives no hit. arena then names
        // the owner of the wall, which the damage and the burst below need.
        arena = second_arena_for_tests(hero);
        if (!trace_arena(arena, source, end, &hit)) return;
    }
    // The trace returns a node, and its triangle comes from this separate call, so it is read
    // before anything else can trace.
    const Triangle* polygon = get_trace_polygon();
    // Pulls the point one unit back toward the shooter, so that debris starts in front of the wall
    // and not in its plane.
    hit.x -= k;
    hit.y -= s;
    if (polygon && (hit_model_part(arena, polygon, damage, code, 2, &hit, &end, &source) & 1))
        spawn_effect_burst(arena, &hit, nullptr, 1, 2);
}

// The frame's damage and hit code; the gatling's last rounds still do its
// damage, then the gun goes back to the normal fire sound.
int frame_damage(Damp* hero, uint8_t* code) {
    PlayerStats* stats = player_stats_record();
    int turns = game_timer.turns;
    int damage = turns;
    *code = GUN_HIT;
    // Rounds go down by one a turn while each turn does 6 damage. With 2 rounds left and a frame
    // of 3 turns, the count reaches -1, the frame still does 18, and the count is then set to 0.
    if (stats->ammo[0] > 0) {
        stats->ammo[0] -= turns;
        damage = GATLING_DAMAGE * turns;
        *code = GATLING_HIT;
        if (stats->ammo[0] <= 0) {
            for (int i = 0; i < stats->item_count && i < MAX_INVENTORY; i++)
                if (stats->items[i].code == GATLING_ITEM) {
                    remove_inventory_item(i);
                    // One item is removed at most, and the loop stops because the list has just
                    // changed.
                    break;
                }
            stats->ammo[0] = 0;
            set_fire_sound(1);
        }
    }
    // Counted for every frame of fire, before it is known whether anything is hit.
    add_level_stat(hero, 0, damage);
    return damage;
}

void play_burst_sound(const Vector* point, const char* name) {
    SoundSample* s = nullptr;
    const float at[3] = {point->x, point->y, point->z};
    // A name that is not found stays silent; the ricochet is only for a null or empty name.
    if (name && *name) {
        if ((s = SOUND_Find(name)))
            SOUND_Restart(nullptr, s, BURST_SOUND_MODE, at, nullptr, nullptr, 32767, 1.0f, BURST_SOUND_SPARE);
        return;
    }
    if ((s = LevelSamples[SAMPLE_RICO1 + random_below(3)]))
        SOUND_Play(nullptr, s, BURST_SOUND_MODE, at, nullptr, nullptr, 32767, 1.0f, BURST_SOUND_SPARE);
}

}  // namespace

float get_distance_squared(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

float get_distance(const float* a, const float* b) { return std::sqrt(get_distance_squared(a, b)); }

float get_flat_distance(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// The start is excluded and the end included, so a cue on the border of two successive runs fires
// once. A forward run that wraps from 28 to 3 passes 30 and 2 but not 10.
bool frame_passed(float v, int direction, float from, float to) {
    if (from == to) return false;
    if (direction > 0) return from < to ? v > from && v <= to : v > from || v <= to;
    return from > to ? v < from && v >= to : v < from || v >= to;
}

float check_aim_target(const float* box, const Vector* target, float best, Vector* trace_end, const Vector* source,
                       float* heading) {
    const Damp* hero = hero_record();
    float ex = box[3] - box[0], ey = box[4] - box[1], ez = box[5] - box[2];
    // The size is the box's full diagonal. The floor of 10 keeps r - 2 at 8 or more, so the
    // division for the cone below cannot be by zero.
    float r = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (r < 10.0f) r = 10.0f;
    float dx = target->x - source->x, dy = target->y - source->y;
    float d = std::sqrt(dx * dx + dy * dy + (target->z - source->z) * (target->z - source->z));
    // Written so that a target or box that is no number is out of reach.
    if (!(d <= r + AIM_REACH)) return -1.0f;
    *heading = atan2_deg(dy, dx);
    // A script may leave the hero any heading until he turns.
    float angle = wrap_deg(*heading - hero->heading);
    // The cone narrows with distance: a size of 22 gives 45 degrees at distance 20 and 11.25 at
    // 140.
    float limit = 90.0f * (r - 2.0f) / (r - 2.0f + d);
    // The wrapped angle lies on one turn, so the cone has two ends: with a limit of 45, 44 and 316
    // pass and 180 fails.
    if (angle > limit && angle < 360.0f - limit) return -1.0f;
    // Height is taken from the hero's position and not from the raised muzzle. Being 10 above or
    // below costs 400, as much as 20 along the ground.
    float dz = target->z - hero->position.z;
    float q = dx * dx + dy * dy + 4.0f * dz * dz;
    // The cheap comparison comes before the two wall traces, sparing them for targets that cannot
    // win. *heading has been written by now, so it means nothing when the result is -1.
    if (best >= 0 && q > best) return -1.0f;
    if (trace_arena(hero->current_arena, *source, *target, trace_end)) return -1.0f;
    if (trace_arena(second_arena_for_tests(hero), *source, *target, trace_end)) return -1.0f;
    return q;
}

void check_aimed_shot() {
    Damp* hero = hero_record();
    // A rider fires aimed shots only when the ride flags allow it; otherwise no ammunition is
    // spent either.
    if (!hero->player_firing || (hero->held_alien && !(hero->ride_flags & RIDE_AIMED_SHOTS))) return;
    const Vector source = {hero->position.x, hero->position.y, hero->position.z + MUZZLE_HEIGHT};
    uint8_t code;
    int damage = frame_damage(hero, &code);
    Candidate best;
    consider_arena(&best, hero->current_arena, hero, source);
    if (hero->secondary_active) consider_arena(&best, hero->secondary_arena, hero, source);
    if (best.alien) {
        // The force feedback source is set before hit_alien, which may start the alien's death.
        if (program_kind == PROGRAM_D3D) {
            const Vector at = best.alien->position;
            ff_set_source(damage, &at);
        }
        hit_alien(hero, best, damage, code);
    }
    else
        shoot_wall(hero, source, damage, code);
}

void spawn_effect_burst(Arena* arena, const Vector* point, const char* sound, int count, int style) {
    int base = 10, range = 3;
    float speed = 1.0f;
    if (style == 0) {
        base = game_state.content_switch ? 3 : 13;
    } else if (style == 1) {
        base = 37, range = -16, speed = 0.5f;
    }
    Chunk* anchor = arena_chunks(arena);
    // The chunk list is a ring whose anchor points to itself when empty. This is read before the
    // loop, so the burst's own pieces do not count as still flying.
    bool flying = anchor->next.get() != anchor;
    if (!(flying && count <= 1 && (game_state.frame_count & 3) != 0)) play_burst_sound(point, sound);
    for (int i = 0; i < count; i++) {
        Chunk* c = alloc_chunk(anchor, 0);
        // A full pool costs only the piece; the sound has already played.
        if (!c) continue;
        make_debris_chunk(c, point, 0.5f, base, range);
        // make_debris_chunk sets the velocity, so the scaling has to follow it.
        Vector v = c->velocity;
        c->velocity = Vector{v.x * speed, v.y * speed, v.z * speed};
    }
}

void draw_debug_line(float x1, float y1, float z1, float x2, float y2, float z2) {
    const Matrix view = camera->view_matrix;
    const Vector a = {x1, y1, z1}, b = {x2, y2, z2};
    ScreenVertex p, q;
    transform_vertex(&view, &a, &p);
    transform_vertex(&view, &b, &q);
    clip_line(&p, &q, 1);
}

void draw_debug_box(const Vector* min, const Vector* max) {
    if (debug_box_watch) debug_box_watch(min, max);
    const float x[2] = {min->x, max->x}, y[2] = {min->y, max->y}, z[2] = {min->z, max->z};
    // Each of the four i, j pairs draws one edge along each axis, which makes the twelve.
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            draw_debug_line(x[0], y[i], z[j], x[1], y[i], z[j]);
            draw_debug_line(x[i], y[0], z[j], x[i], y[1], z[j]);
            draw_debug_line(x[i], y[j], z[0], x[i], y[j], z[1]);
        }
}
