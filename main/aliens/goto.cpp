// Go-to movement: the walker and the flyer bring an alien to move_target
// through waypoint, watch for it being stuck against a wall and ask the
// steering step for a re-plan (contact bit 0x08); the planners choose the
// waypoint by segment tests against the arena.
#include "main/aliens/goto.h"

#include <cmath>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/app/clock.h"
#include "main/level/arena.h"
#include "main/render/trace.h"

namespace {

constexpr float PLAN_LIFT = 8.0f;        // the planners test segments this far above the feet
constexpr float HALF_SPEED_TURN = 80.0f; // turning by more than this runs at half speed

bool same_point(Vector a, Vector b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float manhattan(Vector d) { return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z); }

void clear_stuck_window(Alien* a) {
    a->detour_count = 0;
    a->detour_data = {0.0f, 0.0f, 0.0f};
}

void arrive(Alien* a) {
    a->move_mode = 0;
    a->move_speed = 0.0f;
    clear_stuck_watch(a);
    a->contact = uint8_t(a->contact & ~CONTACT_REPLAN);
}

// move_speed toward speed_a (half of it after a wide turn) at the alien's
// acceleration and deceleration.
void ease_speed(Alien* a, float turn) {
    float target = a->speed_a;
    if (std::fabs(turn) > HALF_SPEED_TURN) target *= 0.5f;
    const float dt = game_timer.seconds;
    float s = a->move_speed;
    if (s < target)
        s = std::fmin(s + a->speed_b * dt, target);
    else if (s > target)
        s = std::fmax(s - a->speed_c * dt, target);
    a->move_speed = s;
}

// The movement of this frame added to the window; the window full, a re-plan
// is asked for when the alien moved less than half its speed over it.
void watch_window(Alien* a, int window, bool inclusive) {
    const bool open = inclusive ? a->detour_count <= window : a->detour_count < window;
    if (open) {
        const Vector p = a->position, l = a->last_position, d = a->detour_data;
        a->detour_data = {d.x + (p.x - l.x), d.y + (p.y - l.y), d.z + (p.z - l.z)};
        a->detour_count = uint8_t(a->detour_count + game_timer.turns);
    } else if (manhattan(a->detour_data) < a->move_speed * 0.5f) {
        a->contact |= CONTACT_REPLAN;
    } else {
        clear_stuck_window(a);
    }
}

void walker_stuck_watch(Alien* a) {
    const bool wall = a->contact & CONTACT_WALL;
    if (a->move_mode == 43) {
        if (wall) {
            a->contact |= CONTACT_REPLAN;
            a->detour_count = 30;
        } else {
            clear_stuck_watch(a);
        }
        return;
    }
    if (!wall) {
        clear_stuck_watch(a);
    } else if (a->move_speed <= 2.0f) {
        if (a->move_mode == 197)
            clear_stuck_watch(a);
        else
            clear_stuck_window(a);
    } else {
        watch_window(a, a->move_mode == 197 ? 8 : 15, true);
    }
}

// Pulls the push on one axis back toward the waypoint when this frame's move
// would pass it by more than the correction.
float homing(float position, float push, float waypoint, float k) {
    const float dt = game_timer.seconds;
    const float n = position + push * dt;
    if (n > waypoint + k * dt) return push - k;
    if (n < waypoint - k * dt) return push + k;
    return push;
}

void home_in(Alien* a, bool vertical) {
    const float k = a->move_speed * 0.01f;
    const Vector p = a->position, w = a->waypoint;
    Vector push = a->push;
    push.x = homing(p.x, push.x, w.x, k);
    push.y = homing(p.y, push.y, w.y, k);
    if (vertical) push.z = homing(p.z, push.z, w.z, k);
    a->push = push;
}

// Straight flight at the waypoint without turning: each axis's share of
// this frame's step, never past the waypoint on that axis.
void fly_straight(Alien* a) {
    Vector p = a->position, w = a->waypoint;
    Vector d = {w.x - p.x, w.y - p.y, w.z - p.z};
    float length = manhattan(d);
    if (length < STRAIGHT_ARRIVAL) {
        if (same_point(w, a->move_target)) {
            a->position = w;
            arrive(a);
            return;
        }
        a->waypoint = w = a->move_target;
        d = {w.x - p.x, w.y - p.y, w.z - p.z};
        length = manhattan(d);
        if (length == 0.0f) return;
    }
    const float k = a->move_speed * game_timer.seconds / length;
    const float dv[3] = {d.x, d.y, d.z};
    float step[3];
    for (int i = 0; i < 3; i++) {
        step[i] = k * dv[i];
        if (std::fabs(step[i]) > std::fabs(dv[i])) step[i] = dv[i];
    }
    const Vector push = a->push;
    a->push = {push.x + step[0], push.y + step[1], push.z + step[2]};
}

// The segment from `from` to the candidate and on to `to` is free.
bool clear_via(const Vector& from, const Vector& c, const Vector& to, Arena* arena) {
    return !segment_blocked(&from, &c, arena) && !segment_blocked(&c, &to, arena);
}

struct DetourFrame {
    Vector from, to;   // raised by PLAN_LIFT
    Vector side;       // D (sin h, cos h, 0)
};

DetourFrame detour_frame(const Alien* a) {
    DetourFrame f;
    const Vector p = a->position, t = a->move_target;
    f.from = {p.x, p.y, p.z + PLAN_LIFT};
    f.to = {t.x, t.y, t.z + PLAN_LIFT};
    const float h = heading_to_point(&f.from, &f.to);
    const float dx = f.to.x - f.from.x, dy = f.to.y - f.from.y, dz = f.to.z - f.from.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float s, c;
    sin_cos_deg(h, &s, &c);
    f.side = {dist * s, dist * c, 0.0f};
    return f;
}

Vector beside(Vector base, const Vector& side, float amount) {
    return {base.x + amount * side.x, base.y + amount * side.y, base.z};
}

Vector mix(const Vector& a, float ka, const Vector& b, float kb) {
    return {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z};
}

}  // namespace

void clear_stuck_watch(Alien* a) {
    a->detour_state = 0;
    a->detour_count = 0;
    a->detour_data = {0.0f, 0.0f, 0.0f};
}

int segment_blocked(const Vector* a, const Vector* b, Arena* arena) {
    if (!arena || !arena->vertices || !arena->nodes) return 0;
    return trace_segment(a, b, arena->nodes, arena->triangles, arena->vertices, nullptr) != nullptr;
}

void steer_walker(Alien* a) {
    const bool at_goal = same_point(a->waypoint, a->move_target);
    const Vector p = a->position, w = a->waypoint;
    if (std::fabs(w.x - p.x) + std::fabs(w.y - p.y) < WALKER_ARRIVAL) {
        if (at_goal) {
            arrive(a);
            return;
        }
        a->waypoint = a->move_target;
    }
    const Vector target = a->waypoint;
    float turn = 0.0f;
    turn_toward_point(a, &target, &turn);
    ease_speed(a, turn);
    walker_stuck_watch(a);
    float s, c;
    sin_cos_deg(a->heading, &s, &c);
    const Vector push = a->push;
    a->push = {push.x + a->move_speed * c, push.y + a->move_speed * s, push.z};
    home_in(a, false);
}

void steer_flyer(Alien* a) {
    const bool at_goal = same_point(a->waypoint, a->move_target);
    const bool straight = a->flags[2] & 0x01;
    float turn = 0.0f;
    Vector p = a->position, w = a->waypoint;
    if (!straight && std::fabs(w.x - p.x) + std::fabs(w.y - p.y) > 3.0f) turn_toward_point(a, &w, &turn);
    ease_speed(a, turn);
    if (straight) {
        fly_straight(a);
        return;
    }
    const float fx = w.x - p.x, fy = w.y - p.y;
    const float flat = std::sqrt(fx * fx + fy * fy);
    const float rise = std::fabs(w.z - p.z);
    const float f = flat + rise == 0.0f ? 0.0f : rise / (flat + rise);
    const float v = w.z < p.z ? -f : f;
    if ((a->contact & CONTACT_WALL) && a->move_speed > 2.0f)
        watch_window(a, 16, false);
    else
        clear_stuck_watch(a);
    float s, c;
    sin_cos_deg(a->heading, &s, &c);
    const float m = a->move_speed;
    const Vector push = a->push;
    a->push = {push.x + m * (1.0f - f) * c, push.y + m * (1.0f - f) * s, push.z + m * v};
    if (flat < FLYER_ARRIVAL_FLAT && rise < FLYER_ARRIVAL_HEIGHT) {
        if (at_goal) {
            a->position = w;
            arrive(a);
            return;
        }
        a->waypoint = a->move_target;
    }
    home_in(a, true);
}

void plan_detour(Alien* a) {
    a->waypoint = a->move_target;
    Arena* arena = a->arena;
    const DetourFrame f = detour_frame(a);
    if (!segment_blocked(&f.from, &f.to, arena)) return;
    const Vector middle = mix(f.from, 0.5f, f.to, 0.5f);
    // A float counter, as the game counts: eleven values from 0.1.
    for (float k = 0.1f; k <= 1.2f; k += 0.1f) {
        for (float side = -1.0f; side <= 1.0f; side += 2.0f) {
            const Vector c = beside(middle, f.side, k * side);
            if (clear_via(f.from, c, f.to, arena)) {
                a->waypoint = c;
                return;
            }
        }
    }
}

void replan_detour(Alien* a) {
    if (!same_point(a->waypoint, a->move_target)) {
        a->waypoint = a->move_target;
        clear_stuck_window(a);
        a->contact = uint8_t(a->contact & ~CONTACT_REPLAN);
        return;
    }
    Arena* arena = a->arena;
    const DetourFrame f = detour_frame(a);
    const Vector bases[3] = {mix(f.from, 0.25f, f.to, 0.75f), mix(f.from, 0.75f, f.to, 0.25f), f.from};
    for (const Vector& base : bases) {
        for (float k = 0.1f; k <= 2.0f; k += 0.3f) {
            for (float side = -1.0f; side <= 1.0f; side += 2.0f) {
                const Vector c = beside(base, f.side, k * side);
                if (clear_via(f.from, c, f.to, arena)) {
                    a->waypoint = c;
                    return;
                }
            }
        }
    }
}
