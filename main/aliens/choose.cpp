/*
 * Picks where an alien goes next, starts its jumps and aims its shots down the lane, on behalf of
 * script conditions. The point choosers scan the arena's hotspots, draw one at random by weight
 * and hand it to start_movement. They return nothing: move_mode carries the outcome, 0 for no
 * point, and the op functions at the end compare it with the expected mode. The jump likewise
 * shows in move_mode, whereas the lane shot reports directly.
 */
#include "main/aliens/choose.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/goto.h"
#include "main/aliens/script.h"
#include "main/aliens/sight.h"
#include "main/app/control.h"
#include "main/app/clock.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/levelhelp.h"

namespace {

constexpr int NEAREST_KEPT = 3;
constexpr float LANE_HEADING = 270.0f;
constexpr int LANE_TARGETS = 4;

Vector raised(Vector p, float dz) { return {p.x, p.y, p.z + dz}; }

float distance(const Vector& a, const Vector& b, bool flat) {
    return flat ? get_flat_distance(&a.x, &b.x) : get_distance(&a.x, &b.x);
}

// The nearest few candidates. The first n entries of d and p belong together and stay in ascending
// order of distance.
struct Kept {
    int n = 0;
    float d[NEAREST_KEPT];
    Vector p[NEAREST_KEPT];

    // Sorted by distance, a newcomer after its equals; the farthest falls off.
    void add(float dist, const Vector& point) {
        int at = 0;
        while (at < n && d[at] <= dist) at++;
        if (at == NEAREST_KEPT) return;
        // When full, the shift starts at the last slot and so overwrites the farthest: adding 15
        // to 10, 20, 30 leaves 10, 15, 20.
        for (int i = (n < NEAREST_KEPT ? n : NEAREST_KEPT - 1); i > at; i--) {
            d[i] = d[i - 1];
            p[i] = p[i - 1];
        }
        d[at] = dist;
        p[at] = point;
        if (n < NEAREST_KEPT) n++;
    }

    // The nearer the likelier: weights S - d_i over the sum S of the distances.
    int pick() const {
        // A single entry would weigh S - d = 0, leaving nothing to draw from. At least one entry
        // must be kept before calling, since an empty list would yield index -1.
        if (n == 1) return 0;
        float sum = 0.0f, weights = 0.0f, w[NEAREST_KEPT];
        for (int i = 0; i < n; i++) sum += d[i];
        for (int i = 0; i < n; i++) weights += (w[i] = sum - d[i]);
        // Distances 10, 20, 30 sum to 60 and weigh 50, 40, 30, total 120. A roll of 70 falls to 20
        // after the first and to -20 after the second, so the second is picked.
        float r = float(random_below(trunc_i32(weights)));
        for (int i = 0; i < n - 1; i++) {
            r -= w[i];
            if (r <= 0.0f) return i;
        }
        return n - 1;
    }
};

// Hidden from the hero when the segment between the two raised points is
// blocked in the current arena or, past it, in the shown secondary arena.
bool hidden_from(const Vector& player, const Vector& p) {
    const Vector eye = raised(player, 5.0f), spot = raised(p, 5.0f);
    return !line_of_sight(&eye, &spot);
}

// The kept type-5 points: within the range, no farther than the hero, on
// the alien's side of the hero; for hiding, out of the hero's sight and in
// the alien's.
void choose_point(Alien* alien, bool hiding) {
    Arena* arena = alien->arena;
    const Vector at = alien->position, player = hero_record()->position;
    // Roaming measures in the plane, hiding in three dimensions.
    const bool flat = !hiding;
    const float lo = hiding ? 10.0f : 5.0f, dp = distance(player, at, flat);
    Kept kept;
    const int32_t count = arena ? arena->hotspot_count : 0;
    for (int32_t i = 0; i < count; i++) {
        const Hotspot& h = arena->hotspots[i];
        if (h.type != HOTSPOT_POINT) continue;
        const Vector p = h.position;
        const float d = distance(p, at, flat);
        // With the hero 100 away, a point 60 from the alien and 90 from the hero stays, while one
        // 120 from the hero is dropped.
        if (d < lo || d > 400.0f || dp < d || distance(player, p, flat) > dp) continue;
        if (hiding) {
            const Vector from = raised(at, 5.0f), to = raised(p, 5.0f);
            // The sight tests come last, so lines are traced only for points that passed the
            // distance limits.
            if (!hidden_from(player, p) || segment_blocked(&from, &to, arena)) continue;
        }
        kept.add(d, p);
    }
    if (kept.n == 0) {
        alien->move_mode = 0;
        return;
    }
    const Vector chosen = kept.p[kept.pick()];
    start_movement(alien, hiding ? MOVE_HIDE : MOVE_ROAM, &chosen);
    alien->waypoint = chosen;
}

// The weight of a numbered point: nearer the alien, near the hero, beyond
// the hero and level with the alien count for it.
int32_t numbered_weight(const Alien* alien, const Hotspot& h, int k, int32_t nearest_id) {
    const Vector at = alien->position, player = hero_record()->position, p = h.position;
    const float d = get_flat_distance(&p.x, &at.x);
    // With k of 1 the ids decide: for a nearest id of 7, points 4 to 10 except 7 qualify, at
    // whatever distance. The 64-bit difference cannot overflow. For other k the distance decides.
    if (k == 1 ? (h.value == nearest_id || std::abs(int64_t(h.value) - nearest_id) > 3) : (d < 50.0f || d > 500.0f))
        return 0;
    int32_t w = trunc_i32(500.0f - d);
    const float dp = get_flat_distance(&p.x, &player.x);
    if (dp < 200.0f) w = trunc_i32(float(w) + 200.0f - dp);
    // The bonus needs a point farther from the alien than the hero is, and farther still from the
    // hero. On a line with the alien at 0 and the hero at 100, a point at -200 gets it (200 and
    // 300), one at 300 does not (300 and 200).
    if (get_flat_distance(&at.x, &player.x) < d && dp > d) w += 250;
    w = trunc_i32(float(w) - std::fabs(p.z - at.z) * 0.5f);
    // A qualifying point keeps at least 1, so 0 is reserved for excluded ones. For d = 100, dp =
    // 150, the hero 60 from the alien and 40 of height difference: 400, then 450, 700 and 680.
    return w <= 0 ? 1 : w;
}

int32_t nearest_numbered_id(const Alien* alien, const Hotspot* list, int32_t count) {
    const Vector at = alien->position;
    float best = 999999.0f;
    int32_t id = 0;
    for (int32_t i = 0; i < count; i++) {
        if (list[i].type != HOTSPOT_NUMBERED) continue;
        const Vector p = list[i].position;
        const float d = get_distance(&p.x, &at.x);
        if (d < best) {
            best = d;
            id = list[i].value;
        }
    }
    return id;
}

}  // namespace

// Expects the mode to fit in a byte. Only the replan bit of contact is cleared; the other contact
// bits survive.
void start_movement(Alien* alien, int mode, const Vector* target) {
    alien->move_mode = uint8_t(mode);
    alien->move_target = *target;
    clear_stuck_watch(alien);
    alien->contact = uint8_t(alien->contact & ~CONTACT_REPLAN);
}

void choose_hiding_point(Alien* alien) { choose_point(alien, true); }
void choose_roam_point(Alien* alien) { choose_point(alien, false); }

// Each point's weight is left in its third word (the level data in memory).
void choose_numbered_point(Alien* alien, int k) {
    const Arena* arena = alien->arena;
    Hotspot* list = arena ? arena->hotspots.get() : nullptr;
    const int32_t count = list ? arena->hotspot_count : 0;
    const int32_t nearest = k == 1 ? nearest_numbered_id(alien, list, count) : 0;
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        if (list[i].type != HOTSPOT_NUMBERED) continue;
        const int32_t w = numbered_weight(alien, list[i], k, nearest);
        list[i].kind = w;
        total += w;
    }
    // Qualifying points weigh at least 1, so a total of 0 means that none qualified.
    if (total == 0) {
        alien->move_mode = 0;
        return;
    }
    int64_t r = random_below(clamp_i32(total));
    for (int32_t i = 0; i < count; i++) {
        if (list[i].type != HOTSPOT_NUMBERED) continue;
        r -= list[i].kind;
        // The strict test keeps points of weight 0 from being picked. With weights 0, 300, 100 a
        // roll of 299 takes the second and 300 the third.
        if (r < 0) {
            const Vector p = list[i].position;
            start_movement(alien, MOVE_NUMBERED, &p);
            return;
        }
    }
}

void turn_and_jump(Alien* alien, float rate) {
    const Vector at = alien->position, target = alien->move_target;
    const float h = atan2_deg(target.y - at.y, target.x - at.x);
    const float heading = approach_angle(h, alien->heading, rate * game_timer.seconds);
    alien->heading = heading;
    // The jump needs exact equality, so a turn may take several calls. Until then the heading is
    // all that changes.
    if (heading != h) return;
    const float g = alien->gravity;
    if (!(g > 0.0f)) {
        // Nothing pulls it down again: no jump.
        alien->move_mode = 0;
        return;
    }
    start_movement(alien, MOVE_JUMP, &target);
    // The top lies at least 10 above the higher end and 30 above the lower, so it is above the
    // start and vz is positive. From 0 to a target at 50 it is 60.
    const float top = at.z > target.z ? std::fmax(at.z + 10.0f, target.z + 30.0f)
                                      : std::fmax(target.z + 10.0f, at.z + 30.0f);
    const float vz = std::sqrt(2.0f * g * (top - at.z));
    float q = vz * vz + 2.0f * g * (at.z - target.z);
    if (q < 0.0f) q = 0.0f;
    // The later root is the landing on the way down. With gravity 60, both ends at 0 and the top
    // at 30, vz is 60 and t is 2 seconds.
    const float t = (vz + std::sqrt(q)) / g;
    const float dx = target.x - at.x, dy = target.y - at.y;
    const float d = get_flat_distance(&target.x, &at.x);
    // Makes up for what friction takes off during the flight: d = 100, friction 10 and t = 2 give
    // 60, and 60 * 2 - 20 is 100 again.
    const float v = (d + alien->friction * t * t / 2.0f) / t;
    // With the target straight above or below, d is 0 and there is no direction to divide out, so
    // the jump is purely vertical.
    alien->velocity = d > 0.0f ? Vector{dx / d * v, dy / d * v, vz} : Vector{0.0f, 0.0f, vz};
    alien->flight.life = t;
    alien->flight.elapsed = 0.0f;
}

// Tries the hero's predicted position first, then up to four aliens standing in the lane, then the
// hero again without the chance roll. The heading is written even when the result is false.
bool aim_down_lane(Alien* alien, float a, float b) {
    const Damp* hero = hero_record();
    const Vector at = alien->position, player = hero->position;
    // The hero's x speed over the last frame: 2 units in 0.04 seconds is 50 a second, which leads
    // the aim by about 83.7.
    const float s = (player.x - hero->prev_position.x) / game_timer.seconds;
    const float ahead = player.x + s * 1.6733333f;
    const float jitter = float(random_below(500)) * 0.001f - 0.25f;
    const float ang = atan2_deg(player.y - at.y, ahead - at.x) + jitter;
    const bool aimed = std::fabs(ang - LANE_HEADING) <= 3.0f;
    // A hero standing still is taken here 10 times in 70, and one moving at 60 or more every time.
    if (aimed && random_below(70) < trunc_i32(std::fabs(s)) + 10) {
        alien->heading = ang;
        return true;
    }
    float lane[LANE_TARGETS];
    int n = 0;
    const Arena* arena = alien->arena;
    for (const Alien* q = arena ? arena->aliens.get() : nullptr; q && n < LANE_TARGETS; q = q->next) {
        const Vector p = q->position;
        if (!q->in_use || std::fabs(p.y - a) > 2.0f || std::fabs(p.z - b) > 3.0f) continue;
        const float d = atan2_deg(p.y - at.y, p.x - at.x);
        if (std::fabs(d - LANE_HEADING) <= 3.0f) lane[n++] = d;
    }
    if (n > 0) {
        alien->heading = lane[n > 1 ? random_below(n) : 0];
        return true;
    }
    if (aimed) {
        alien->heading = ang;
        return true;
    }
    alien->heading = LANE_HEADING;
    // No target was in line: the alien faces straight down the lane and still reports a shot for
    // rolls 71 to 99, 29 in 100.
    return random_below(100) > 70;
}

int op_if_hide_chosen(ScriptCall& call, ScriptCommand&) {
    choose_hiding_point(call.alien);
    return call.alien->move_mode == MOVE_HIDE;
}

int op_if_roam_chosen(ScriptCall& call, ScriptCommand&) {
    choose_roam_point(call.alien);
    return call.alien->move_mode == MOVE_ROAM;
}

int op_if_point_chosen(ScriptCall& call, ScriptCommand& c) {
    choose_numbered_point(call.alien, int(c.op[0].u));
    return call.alien->move_mode == MOVE_NUMBERED;
}

// Meant to be tested repeatedly, since each call turns a little further. While the turn is
// unfinished, move_mode stays as it was.
int op_if_jump_started(ScriptCall& call, ScriptCommand& c) {
    turn_and_jump(call.alien, c.op[0].f);
    return call.alien->move_mode == MOVE_JUMP;
}

int op_if_lane_shot(ScriptCall& call, ScriptCommand& c) { return aim_down_lane(call.alien, c.op[0].f, c.op[1].f); }
