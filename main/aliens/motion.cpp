/*
 * Moves an alien through one frame. Gravity and fan lift change its velocity, friction slows it,
 * and velocity, push and conveyor make up a step that is swept through the arena as an ellipsoid,
 * first sideways and then vertically. The sweep writes the position, and its hits become contact
 * bits, the floor and bounces. A passage into another arena is only noted in pending_arena. Pushes
 * must be added before the move, which clears them at its end; rolling is worked out from the last
 * and present positions, so it needs the move done.
 */
#include "main/aliens/motion.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/death.h"
#include "main/app/clock.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/render/bsp.h"
#include "main/render/collide.h"
#include "main/render/fans.h"
#include "main/render/parts.h"

namespace {

// The x extent alone decides: a box whose maximum x is not above its minimum, such as an all-zero
// one, sets no limit.
bool limited(const Alien* a) { return a->limit_box[3] > a->limit_box[0]; }

Vector clamp_to_limit(const Alien* a, Vector p) {
    const float b[6] = {a->limit_box[0], a->limit_box[1], a->limit_box[2],
                        a->limit_box[3], a->limit_box[4], a->limit_box[5]};
    p.x = std::fmin(std::fmax(p.x, b[0]), b[3]);
    p.y = std::fmin(std::fmax(p.y, b[1]), b[4]);
    p.z = std::fmin(std::fmax(p.z, b[2]), b[5]);
    return p;
}

Vector normal_of(const BspNode* node) { return {node->plane[0], node->plane[1], node->plane[2]}; }

// velocity += k n with k = -1.8 (n . velocity); the change of z, for the
// rest of this frame's move.
float bounce(Alien* alien, const BspNode* node) {
    const Vector n = normal_of(node);
    Vector v = alien->velocity;
    // On a level floor a fall at -10 gives k = 18 and so a velocity of +8: the alien leaves with
    // 0.8 of its speed, and motion along the surface is kept.
    const float k = ALIEN_BOUNCE * (n.x * v.x + n.y * v.y + n.z * v.z);
    v = {v.x + k * n.x, v.y + k * n.y, v.z + k * n.z};
    alien->velocity = v;
    return k * n.z;
}

Triangle* sweep_through(Arena* arena, const Vector& start, const Vector& end, const Vector& radii, float scale,
                        BspNode** plane, Vector* reached) {
    *reached = end;
    // Both outputs are set before the early return, so without geometry the caller finds the full
    // step and no plane.
    if (plane) *plane = nullptr;
    if (!arena || !arena->vertices) return nullptr;
    return sweep_box_bsp(&start, &end, &radii, reached, 4, arena->nodes, arena->triangles, arena->vertices, scale,
                         plane, nullptr);
}

}  // namespace

void apply_alien_gravity(Alien* alien) {
    if (!(alien->flag_word & ALIEN_FALLS)) return;
    Vector v = alien->velocity;
    v.z -= alien->gravity * game_timer.seconds;
    alien->velocity = v;
    // Fans don't lift rolling aliens on the level with index 1.
    if (!(game_state.level_index == 1 && (alien->flag_word & ALIEN_ROLLS)) && alien->arena) {
        const Vector p = alien->position;
        if (apply_fan_lift(alien->arena, &p, &v, 2)) {
            alien->velocity = v;
            const int32_t kind = alien->thrown.item_kind;
            // True when bit 0x1000 is set and both 0x4000 and 0x40000 are clear. Such an alien
            // loses nine tenths of its sideways speed in each frame of lift, except for the two
            // item kinds.
            if ((alien->flag_word & 0x45000) == 0x1000 && kind != 128 && kind != 4) {
                v.x *= 0.1f;
                v.y *= 0.1f;
            }
        }
        alien->velocity = v;
    }
    // Comes after the lift so that the cap holds for the final velocity; rising speed has no cap
    // here.
    if (v.z < -ALIEN_MAX_FALL_SPEED) {
        v.z = -ALIEN_MAX_FALL_SPEED;
        alien->velocity = v;
    }
}

AlienEllipsoid alien_ellipsoid(const Alien* alien) {
    const float b[6] = {alien->world_box[0], alien->world_box[1], alien->world_box[2],
                        alien->world_box[3], alien->world_box[4], alien->world_box[5]};
    const Vector p = alien->position;
    AlienEllipsoid e;
    // The ellipsoid is narrower than the box: a width of 16 gives a radius of 4. Its height runs
    // from the position to the box top, so a top 20 above gives a z radius of 10.
    e.radii = {(b[3] - b[0]) / 4.0f, (b[4] - b[1]) / 4.0f, std::fabs(b[5] - p.z) / 2.0f};
    // The extra 0.5 holds the ellipsoid's lowest point just above the feet, so a sideways sweep
    // doesn't catch on the floor.
    e.offset = {(b[3] + b[0]) / 2.0f - p.x, (b[4] + b[1]) / 2.0f - p.y, e.radii.z + 0.5f};
    return e;
}

// Moves the alien as far as the step allows and returns the triangle that stopped it, or null. A
// caller may pass its own ellipsoid to use one shape over several sweeps.
Triangle* sweep_alien(Alien* alien, float dx, float dy, float dz, const AlienEllipsoid* given, float scale,
                      BspNode** plane) {
    if (plane) *plane = nullptr;
    if (dx == 0.0f && dy == 0.0f && dz == 0.0f) return nullptr;
    // A step that is no number (a push toward a script's infinite point)
    // would leave the alien nowhere: it stays.
    if (!vector_finite(Vector{dx, dy, dz})) return nullptr;
    const Vector pos = alien->position;
    if (!(alien->flag_word & ALIEN_COLLIDES)) {
        Vector p = {pos.x + dx, pos.y + dy, pos.z + dz};
        alien->position = limited(alien) ? clamp_to_limit(alien, p) : p;
        return nullptr;
    }
    AlienEllipsoid e;
    if (given) {
        e = *given;
    } else {
        e = alien_ellipsoid(alien);
        // A vertical step starts closer to the feet, at 0.05, so the alien can settle nearer the
        // floor than the 0.5 kept for level steps.
        e.offset.z = e.radii.z + (dz != 0.0f ? 0.05f : 0.5f);
    }
    const Vector start = {pos.x + e.offset.x, pos.y + e.offset.y, pos.z + e.offset.z};
    Vector end = {start.x + dx, start.y + dy, start.z + dz};
    if (limited(alien)) end = clamp_to_limit(alien, end);
    Vector reached;
    Arena* arena = alien->arena;
    Triangle* hit = sweep_through(arena, start, end, e.radii, scale, plane, &reached);
    // The second arena is swept only when the alien's own arena let the step through.
    if (!hit && (alien->flag_word & ALIEN_USES_CONNECTIONS)) {
        const Damp* hero = hero_record();
        // Picks whichever of the hero's two arenas the alien is not in; an alien in neither gets
        // the current one.
        Arena* other = arena == hero->current_arena.get() ? hero->secondary_arena.get() : hero->current_arena.get();
        if (other && other != arena && !hero->overlay_streaming) {
            const Vector first = reached;
            hit = sweep_through(other, start, first, e.radii, scale, plane, &reached);
            if (hit) {
                // The alien's arena itself stays unchanged here. The local is switched so that the
                // hit below is reported with the arena that owns the triangle.
                alien->pending_arena = other;
                arena = other;
            }
        }
    }
    // The sweep moved the ellipsoid's centre, so the same displacement is applied to the position.
    // It is limited again because the end point's limit was applied to the centre.
    Vector p = {pos.x + reached.x - start.x, pos.y + reached.y - start.y, pos.z + reached.z - start.z};
    if (limited(alien)) p = clamp_to_limit(alien, p);
    alien->position = p;
    if (hit) hit_model_part(arena, hit, 0, 0x10, -10, &reached, &p, &pos);
    return hit;
}

void apply_alien_motion(Alien* alien) {
    alien->contact &= uint8_t(~(CONTACT_WALL | CONTACT_FLOOR | 0x10));
    const float seconds = game_timer.seconds;
    const bool falls = alien->flag_word & ALIEN_FALLS;
    Vector v = alien->velocity;
    // For a falling alien friction works on x and y only, leaving the fall to gravity.
    const float s = falls ? std::sqrt(v.x * v.x + v.y * v.y) : std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (s != 0.0f) {
        // Speed 10 with friction 20 over 0.1 s leaves 8, so k is 0.8. The floor of zero stops
        // friction from reversing the motion.
        const float k = std::fmax(0.0f, s - alien->friction * seconds) / s;
        v.x *= k;
        v.y *= k;
        if (!falls) v.z *= k;
        alien->velocity = v;
    }
    AlienEllipsoid e = alien_ellipsoid(alien);
    Vector d = {0.0f, 0.0f, 0.0f};
    // Uses the floor found by the previous move, so it must run before floor is replaced below.
    // The conveyor's part goes into d directly and is not multiplied by seconds here.
    if (alien->floor && alien->arena) apply_conveyor_push(alien->arena, &d, alien->floor);
    const Vector push = alien->push;
    d = {d.x + (v.x + push.x) * seconds, d.y + (v.y + push.y) * seconds, d.z + (v.z + push.z) * seconds};
    BspNode* plane = nullptr;
    if (sweep_alien(alien, d.x, d.y, 0.0f, &e, 0.75f, &plane)) {
        alien->contact |= CONTACT_WALL;
        // The sideways step is done, so only the bounce's change in z can still act in this frame;
        // the rest shows in the next.
        if ((alien->flag_word & ALIEN_BOUNCES) && plane) d.z += bounce(alien, plane) * seconds;
    }
    // in_use is read again after each sweep, so an alien released during one is not moved further.
    if (!alien->in_use) return;
    // These two lines put the lowest point hover_height below the position: for 10, the radius
    // grows by 5 and the centre drops by 5.5, taking the bottom from +0.5 to -10. The alien thus
    // comes to rest above the floor.
    e.radii.z += alien->hover_height / 2.0f;
    e.offset.z -= alien->hover_height / 2.0f + 0.5f;
    BspNode* floor_plane = nullptr;
    // With no vertical step the sweep returns null at once, and floor is then cleared too.
    Triangle* floor = sweep_alien(alien, 0.0f, 0.0f, d.z, &e, 0.5f, &floor_plane);
    alien->floor = floor;
    alien->floor_plane = floor_plane;
    if (floor) {
        // A hit on the way up is a ceiling, which must not count as standing.
        if (d.z > 0.0f)
            alien->floor = nullptr;
        else
            alien->contact |= CONTACT_FLOOR;
        if ((alien->flag_word & ALIEN_BOUNCES) && floor_plane) {
            bounce(alien, floor_plane);
        } else {
            // Applies to ceilings as well as floors; without it gravity would keep building up
            // speed while the alien stands.
            Vector w = alien->velocity;
            w.z = 0.0f;
            alien->velocity = w;
        }
    }
    if (!alien->in_use) return;
    alien->push = {0.0f, 0.0f, 0.0f};
    Arena* arena = alien->arena;
    if (arena && arena->box_min.z - 200.0f > alien->position.z) {
        drop_fallen_alien(alien);
        if (!alien->in_use) return;
    }
    // An arena noted by the sweep takes precedence; the search for a crossed connection runs only
    // when none is pending.
    if ((alien->flag_word & ALIEN_USES_CONNECTIONS) && !alien->pending_arena && arena) {
        const Vector from = alien->last_position, to = alien->position;
        alien->pending_arena = find_crossed_connection(arena, &from, &to);
    }
}

void roll_alien(Alien* alien) {
    const Vector p = alien->position, q = alien->last_position;
    const float dx = p.x - q.x, dy = p.y - q.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Without sideways movement there is no direction to roll in, and the ratios below would
    // divide by zero.
    if (d == 0.0f) return;
    // Rounding can put the ratios a hair outside [-1, 1].
    const float a = acos_deg(std::fmax(-1.0f, std::fmin(1.0f, dy / d)));
    const float b = acos_deg(std::fmax(-1.0f, std::fmin(1.0f, dx / d)));
    float r = alien->roll.roll_radius;
    if (!(r > 0.0f)) r = 1.0f;
    // Distance over circumference, in degrees: with radius 10, a move of 31.4 is half the
    // circumference and turns the alien by 180.
    const float turn = d / (r * 2.0f * 3.14159265f) * 360.0f;
    Rotation rot, old, out;
    // The direction splits the turn between the axes: a move along +x has a = 90 and b = 0, so all
    // of it goes to the first angle; a diagonal with dx = dy gives half to each.
    make_rotation_xy(-a * turn / 90.0f, b * turn / 90.0f, &rot);
    memcpy(&old, alien->roll.orientation, sizeof old);
    compose_rotation(&rot, &old, &out);
    memcpy(alien->roll.orientation, &out, sizeof out);
}
