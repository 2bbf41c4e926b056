// Spline tangents of timed path keys.
#include "main/render/spline.h"

#include <cmath>

// Turns a key's tension, continuity and bias into its incoming and outgoing tangents; the open and
// closed drivers differ only in the neighbours they give the two end keys. Neighbours are read for
// time and position alone and only the key's tangents are written, so the order of calls does not
// matter and a key can be its own neighbour.
void key_tangents(const SplineKey* prev, SplineKey* key, const SplineKey* next) {
    int64_t tp = prev->time, tk = key->time, tn = next->time;
    Vector in = {0, 0, 0}, out = {0, 0, 0};
    if (tn != tp) {
        float span = float(tn - tp);
        // Even spacing makes both factors 1; times 0, 10 and 40 give r = 0.5 and o = 1.5.
        float r = 2.0f * float(tk - tp) / span;
        float o = 2.0f * float(tn - tk) / span;
        float c = key->continuity, t = key->tension, b = key->bias;
        float ac = std::fabs(c);
        // Continuity of either sign pulls the factors towards 1: at 0.5, r = 0.5 becomes 0.75.
        r = r + ac - r * ac;
        o = o + ac - o * ac;
        float s = 0.5f * (1.0f - t);
        Vector p = prev->position, k = key->position, n = next->position;
        const float d_in[3] = {k.x - p.x, k.y - p.y, k.z - p.z};
        const float d_out[3] = {n.x - k.x, n.y - k.y, n.z - k.z};
        float ti[3], to[3];
        for (int i = 0; i < 3; i++) {
            ti[i] = r * s * ((1 + b) * (1 - c) * d_in[i] + (1 - b) * (1 + c) * d_out[i]);
            to[i] = o * s * ((1 + b) * (1 + c) * d_in[i] + (1 - b) * (1 - c) * d_out[i]);
        }
        in = {ti[0], ti[1], ti[2]};
        out = {to[0], to[1], to[2]};
    }
    key->tangent_in = in;
    key->tangent_out = out;
}

static void middle_tangents(int n, SplineKey* keys) {
    for (int i = 1; i < n - 1; i++)
        key_tangents(&keys[i - 1], &keys[i], &keys[i + 1]);
}

void spline_tangents_open(int n, SplineKey* keys) {
    if (n < 2) {
        if (n == 1)
            key_tangents(&keys[0], &keys[0], &keys[0]);
        return;
    }
    // The absent side adds a zero chord; with all three controls at 0, the outgoing tangent is the
    // whole chord to the next key.
    key_tangents(&keys[0], &keys[0], &keys[1]);
    middle_tangents(n, keys);
    key_tangents(&keys[n - 2], &keys[n - 1], &keys[n - 1]);
}

void spline_tangents_closed(int n, SplineKey* keys) {
    if (n < 2) {
        if (n == 1)
            key_tangents(&keys[0], &keys[0], &keys[0]);
        return;
    }
    key_tangents(&keys[n - 1], &keys[0], &keys[1]);
    middle_tangents(n, keys);
    key_tangents(&keys[n - 2], &keys[n - 1], &keys[0]);
}
