// Level helpers: distances and animation cue frames.
#include "main/level/levelhelp.h"

#include <cmath>

float get_distance_squared(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

float get_distance(const float* a, const float* b) { return std::sqrt(get_distance_squared(a, b)); }

float get_flat_distance(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

bool frame_passed(float v, int direction, float from, float to) {
    if (from == to) return false;
    if (direction > 0) return from < to ? v > from && v <= to : v > from || v <= to;
    return from > to ? v < from && v >= to : v < from || v >= to;
}
