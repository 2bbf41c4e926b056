/*
 * Moves an alien along a timed cubic curve stored as raw bytes. Each call of follow_alien_path
 * checks the record, may ease the speed by the alien's place relative to the hero, advances
 * path_time, evaluates the curve there and writes a position or a push. The curve routines read
 * points without bounds checks, so path_record_ok has to accept a path before they use it.
 */
#include "main/aliens/path.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/angles.h"
#include "main/aliens/levelscript.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "share/bytes.h"

namespace {

#pragma pack(push, 1)
struct PathPoint {
    int32_t time;
    Vector position;
    Vector tangent_in;
    Vector tangent_out;
};
#pragma pack(pop)
static_assert(sizeof(PathPoint) == PATH_POINT_BYTES);

// The record's alignment is not assumed, so fields are copied out rather than read through a cast
// pointer.
int32_t point_count(const uint8_t* path) {
    int32_t n;
    memcpy(&n, path, 4);
    return n;
}

PathPoint point_at(const uint8_t* path, int32_t i) {
    PathPoint p;
    memcpy(&p, path + 4 + size_t(i) * PATH_POINT_BYTES, sizeof p);
    return p;
}

float axis(const Vector& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

}  // namespace

bool check_path_record(const uint8_t* path, size_t size) {
    if (!path || size < 4) return false;
    uint32_t n;
    memcpy(&n, path, 4);
    // As an unsigned value a negative count is too large to pass, and dividing the size avoids an
    // overflowing product. With 84 bytes, (84 - 4) / 40 allows exactly 2 points.
    if (n < 2 || n > (size - 4) / PATH_POINT_BYTES) return false;
    for (uint32_t i = 1; i < n; i++)
        if (point_at(path, int32_t(i)).time < point_at(path, int32_t(i - 1)).time) return false;
    // The positions and tangents (9 floats after each time) become the
    // alien's position through the cubic: numbers, or the record is bad.
    for (uint32_t i = 0; i < n; i++)
        if (!blob_floats_finite(path + 4 + size_t(i) * PATH_POINT_BYTES + 4, 9)) return false;
    return true;
}

bool path_record_ok(const uint8_t* path) {
    if (!path) return false;
    // A record inside the blob may use only the bytes left after its start. Elsewhere no size is
    // known, so just the count is tested.
    if (ScriptBlob && path >= ScriptBlob && path < ScriptBlob + script_blob_size)
        return check_path_record(path, size_t(ScriptBlob + script_blob_size - path));
    return point_count(path) >= 2;
}

int32_t path_last_time(const uint8_t* path) { return point_at(path, point_count(path) - 1).time; }

void eval_path_spline(const uint8_t* path, float t, Vector* out) {
    // Searches back from the last segment, relying on times that never fall. With times 0, 10 and
    // 30, t = 15 gives segment 1 and u = 0.25, while t = 10 gives the end of segment 0. A time
    // outside the path extends the first or last segment.
    int32_t j = point_count(path) - 2;
    if (j < 0) j = 0;
    while (j > 0 && float(point_at(path, j).time) >= t) j--;
    const PathPoint p0 = point_at(path, j), p1 = point_at(path, j + 1);
    const float span = float(p1.time) - float(p0.time);
    const float u = span != 0.0f ? (t - float(p0.time)) / span : 0.0f;
    float v[3];
    for (int k = 0; k < 3; k++) {
        float a0 = axis(p0.position, k), d = axis(p1.position, k) - a0;
        float t0 = axis(p0.tangent_out, k), t1 = axis(p1.tangent_in, k);
        // Hermite form: u = 0 gives the start point and u = 1 gives a0 + d, the end point, with
        // slopes t0 and t1 there.
        float a = t0 + t1 - 2.0f * d, b = 3.0f * d - 2.0f * t0 - t1;
        v[k] = ((a * u + b) * u + t0) * u + a0;
    }
    *out = {v[0], v[1], v[2]};
}

void place_on_path(Alien* alien) {
    Vector p;
    eval_path_spline(alien->path, alien->path_time, &p);
    alien->position = {p.x + alien->path_offset.x, p.y + alien->path_offset.y, p.z + alien->path_offset.z};
}

// Speed easing: toward the speed for being ahead of, level with or behind
// the hero along his facing.
static void ease_path_speed(Alien* alien) {
    const Damp* hero = hero_record();
    float s, c;
    sin_cos_deg(hero->heading, &s, &c);
    const AlienEasing e = alien->easing;
    // Distance along the hero's heading, positive in front of him. With ease_distance 20,
    // speed_band applies from 15 to 25.
    float d = (alien->position.x - hero->position.x) * c + (alien->position.y - hero->position.y) * s;
    float target = d > e.ease_distance + 5.0f ? e.speed_ahead
                   : d < e.ease_distance - 5.0f ? e.speed_behind
                                                : e.speed_band;
    // Half the speed difference per second, so going from one outer speed to the other takes two
    // seconds.
    float step = std::fabs((e.speed_behind - e.speed_ahead) * 0.5f * game_timer.seconds);
    if (alien->path_speed < target)
        alien->path_speed = std::fmin(alien->path_speed + step, target);
    else
        alien->path_speed = std::fmax(alien->path_speed - step, target);
}

// Advances path_time by the step; false when a one-way path ended.
static bool advance_path_time(Alien* alien, float step, float last) {
    const bool ends = alien->flag_word & ALIEN_PATH_ENDS;
    const float stop = alien->path_stop;
    float t = alien->path_time;
    if (step >= 0.0f) {
        // A step that reaches or crosses path_stop lands exactly on it, so follow_alien_path holds
        // the alien there: 9.5 + 1 with a stop at 10 gives 10. A negative path_stop means no stop.
        t = alien->path_stop >= 0 && t <= stop && stop <= t + step ? stop : t + step;
        if (ends && t >= last - 2.0f) {
            alien->path_time = last - 2.0f;
            return false;
        }
        // A looping path repeats at last - 1: with last 100, 99.5 becomes 0.5, and backwards -0.5
        // becomes 98.5.
        if (!ends && t >= last - 1.0f) t -= last - 1.0f;
    } else {
        t = alien->path_stop >= 0 && t + step <= stop && stop <= t ? stop : t + step;
        if (t < 0.0f) {
            if (ends) {
                alien->path_time = 0.0f;
                return false;
            }
            t += last - 1.0f;
        }
    }
    alien->path_time = t;
    return true;
}

void follow_alien_path(Alien* alien) {
    const uint8_t* path = alien->path;
    if (!path) return;
    if (!path_record_ok(path)) {
        log_debug_errorf("bad path record %p", static_cast<const void*>(path));
        alien->path = nullptr;
        return;
    }
    if (alien->path_stop >= 0 && trunc_i32(alien->path_time) == alien->path_stop) return;
    if (alien->flag_word & ALIEN_PATH_EASED) ease_path_speed(alien);
    const float seconds = game_timer.seconds;
    const float last = float(path_last_time(path));
    // The local path is still used after the field is cleared, so the final position is applied.
    if (!advance_path_time(alien, game_timer.smoothed_factor * alien->path_speed, last)) alien->path = nullptr;

    const Vector old = alien->position;
    Vector p;
    eval_path_spline(path, alien->path_time, &p);
    const Vector off = alien->path_offset;
    Vector pos = {p.x + off.x, p.y + off.y, alien->flag_word & ALIEN_PATH_PUSH ? old.z : p.z + off.z};
    // The travel direction comes from the point half a time unit back, and a positive offset
    // shifts the alien to its left.
    if (alien->path_side_offset != 0.0f && alien->path_time > 0.5f) {
        Vector before;
        eval_path_spline(path, alien->path_time - 0.5f, &before);
        float s, c;
        sin_cos_deg(atan2_deg(p.y - before.y, p.x - before.x), &s, &c);
        pos.x -= alien->path_side_offset * s;
        pos.y += alien->path_side_offset * c;
    }
    const float dx = pos.x - old.x, dy = pos.y - old.y;
    if (!(alien->flag_word & ALIEN_PATH_NO_HEADING) && std::fabs(dx) + std::fabs(dy) > 0.5f * seconds) {
        alien->heading = atan2_deg(dy, dx);
        if (alien->path_heading_offset != 0.0f) alien->heading = wrap_deg(alien->heading + alien->path_heading_offset);
    }
    // The step becomes a velocity added to push while the position stays put: 2 units in 0.1
    // seconds add 20.
    if ((alien->flag_word & ALIEN_PATH_PUSH) && seconds > 0.0f) {
        alien->push.x += dx / seconds;
        alien->push.y += dy / seconds;
        pos = old;
    }
    alien->position = pos;
}
