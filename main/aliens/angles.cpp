/*
 * Turns aliens toward points, moves them one step at a time and fires their beam. The turning code
 * works on the alien's heading in degrees and limits each turn to 180 degrees a second of
 * game_timer time. The approach step takes the target's heading, fires along the heading held
 * before the turn, then turns, adjusts the speed and moves along the new heading. The beam is
 * tested against the hero first and then against walls, and a wall hit ends the shot before any
 * damage.
 */
#include "main/aliens/angles.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/level/arena.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"
#include "main/render/trace.h"

float wrap_deg(float angle) {
    // An infinity would become NaN in fmod, and NaN fails both loop tests, so either would be
    // returned as NaN.
    if (!std::isfinite(angle)) {
        log_debug_errorf("angle %f wrapped to 0", double(angle));
        return 0.0f;
    }
    // Far from the circle, whole turns first; near it the plain loops keep
    // every rounding of repeated additions.
    if (std::fabs(angle) > 360.0f * 64.0f) angle = std::fmod(angle, 360.0f);
    while (angle < 0.0f) angle += 360.0f;
    while (angle >= 360.0f) angle -= 360.0f;
    // The subtracting loop has to come second: a tiny negative angle plus 360 can round to exactly
    // 360, which it then brings to 0.
    return angle;
}

float heading_to_point(const Vector* from, const Vector* to) {
    float dx = to->x - from->x, dy = to->y - from->y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    return atan2_deg(dy, dx);
}

// Expects both angles in [0, 360), since at most one turn is added or taken off.
float approach_angle(float target, float current, float step) {
    float d = target - current, up = current + step, down = current - step;
    // The short way up crosses 360. From 350 to 10 with step 30, up is 380, wraps to 20 and is
    // held at 10.
    if (d < -180.0f) {
        float r = up;
        if (r >= 360.0f) {
            r -= 360.0f;
            if (r > target) r = target;
        }
        return r;
    }
    if (d < 0.0f) return down < target ? target : down;
    if (d < 180.0f) return up > target ? target : up;
    float r = down;
    // Mirror case across 0: from 10 to 350 with step 30, down is -20, becomes 340 and is raised to
    // 350.
    if (r < 0.0f) {
        r += 360.0f;
        if (r < target) r = target;
    }
    return r;
}

// The target heading from the alien to the point; its own heading when the
// point lies straight above or below.
static float target_heading(const Alien* alien, const Vector* point) {
    float dx = point->x - alien->position.x, dy = point->y - alien->position.y;
    if (dx == 0.0f && dy == 0.0f) return alien->heading;
    return atan2_deg(dy, dx);
}

void turn_toward_point(Alien* alien, const Vector* point, float* difference) {
    float d = target_heading(alien, point) - alien->heading;
    // Brings the difference to the short way round: 350 gives trunc(530 / 360) = 1 turn off, so
    // -10.
    if (d > 180.0f) d -= float(trunc_i32((d + 180.0f) / 360.0f)) * 360.0f;
    if (d < -180.0f) d += float(trunc_i32((180.0f - d) / 360.0f)) * 360.0f;
    if (difference) *difference = d;
    float step = 180.0f * game_timer.seconds;
    if (d < 0.0f) {
        // The smaller of step and difference is taken, so the heading stops at the target instead
        // of swinging past it.
        alien->heading -= std::fmin(step, -d);
        if (alien->heading < 0.0f) alien->heading += 360.0f;
    } else if (d > 0.0f) {
        alien->heading += std::fmin(step, d);
        if (alien->heading >= 360.0f) alien->heading -= 360.0f;
    }
}

void turn_toward_point(Alien* alien, const Vector* point) { turn_toward_point(alien, point, nullptr); }

void approach_step(Alien* alien, const Vector* target) {
    const float t = target_heading(alien, target);
    float a = std::fabs(t - alien->heading);
    // A heading far off the circle (a negative turn rate leaves one) would
    // keep the loop below from ever ending: whole turns first.
    if (a > 360.0f * 64.0f) a = std::fmod(a, 360.0f);
    while (a >= 360.0f) a -= 360.0f;
    // Folds to the short way, 0 to 180: 350 degrees apart counts as 10.
    if (a > 180.0f) a = 360.0f - a;
    if (a < 30.0f) {
        float s, c;
        sin_cos_deg(alien->heading, &s, &c);
        // Points 30 degrees below the horizontal; 0.866 and 0.5 keep the length at about 1, which
        // fire_beam relies on.
        const Vector beam = {0.866f * c, 0.866f * s, -0.5f};
        fire_beam(alien, &beam);
    }
    const float turns = game_timer.smoothed_factor;
    // A near target at the side or behind leaves heading and speed alone, so the alien runs
    // straight on rather than circling it.
    bool close_behind = a >= 90.0f && std::fabs(alien->position.x - target->x) <= 30.0f &&
                        std::fabs(alien->position.y - target->y) <= 30.0f;
    if (!close_behind) {
        alien->heading = approach_angle(t, alien->heading, 180.0f * game_timer.seconds);
        // Over 22.5 degrees off, speed falls toward 1/3; under that it rises toward 7/3, faster
        // the better the aim (at 11.25 degrees, half the full gain).
        if (a > 22.5f)
            alien->move_speed = std::fmax(alien->move_speed - 0.05f * turns, 1.0f / 3.0f);
        else
            alien->move_speed = std::fmin(alien->move_speed + turns * (1.0f / 6.0f) * (22.5f - a) / 22.5f, 7.0f / 3.0f);
    }
    float s = alien->move_speed * turns, sh, ch;
    sin_cos_deg(alien->heading, &sh, &ch);
    alien->position.x += s * ch;
    alien->position.y += s * sh;
    // Height changes by a quarter of the horizontal step and is clamped at the target's z.
    if (alien->position.z < target->z)
        alien->position.z = std::fmin(alien->position.z + 0.25f * s, target->z);
    else
        alien->position.z = std::fmax(alien->position.z - 0.25f * s, target->z);
}

// Sparks where the segment meets the arena's walls; 1 on a hit.
static int beam_hits_wall(Arena* arena, const Vector* from, const Vector* to) {
    if (!arena || !arena->vertices) return 0;
    Vector hit;
    if (!trace_segment(from, to, arena->nodes, arena->triangles, arena->vertices, &hit)) return 0;
    spawn_effect_burst(arena, &hit, nullptr, 1, 1);
    return 1;
}

void fire_beam(Alien* alien, const Vector* d) {
    Damp* hero = hero_record();
    const Vector a = alien->position, p = hero->position;
    // Distance along the beam to its point nearest the hero, valid because the direction has unit
    // length. From (0, 0, 10) along (0.866, 0, -0.5) to a hero at (17.3, 0, 0), k is about 20 and
    // c lands almost on the hero.
    float k = d->x * (p.x - a.x) + d->y * (p.y - a.y) + d->z * (p.z - a.z);
    bool player_hit = false;
    Vector e = {a.x + 150.0f * d->x, a.y + 150.0f * d->y, a.z + 150.0f * d->z};
    if (k > 0.0f && k < 150.0f) {
        Vector c = {a.x + k * d->x, a.y + k * d->y, a.z + k * d->z};
        float dx = c.x - p.x, dy = c.y - p.y;
        if (dx * dx + dy * dy < 3.0f && c.z > p.z - 0.5f && c.z < p.z + 5.0f) {
            player_hit = true;
            // Ending the beam at the hero keeps walls behind the hero from stopping it.
            e = c;
        }
    }
    Arena* own = alien->arena;
    if (beam_hits_wall(own, &a, &e)) return;
    // The second wall test takes the hero's current arena, or the secondary one when the alien is
    // already in the current one.
    Arena* other = own != hero->current_arena.get() ? hero->current_arena.get() : hero->secondary_arena.get();
    if (other && !hero->overlay_streaming && beam_hits_wall(other, &a, &e)) return;
    if (!player_hit) return;
    spawn_effect_burst(hero->current_arena, &e, nullptr, 1, 0);
    damage_player(1, &a);
}
