/*
 * Tests axis-aligned boxes and segments against one another and builds such boxes from points and
 * from model parts. The tests work on local copies of the packed boxes, taken with memcpy because
 * the source floats need not be aligned, and they keep no state between calls. The two contact
 * tests look for the face crossed at the smallest fraction of the move, starting from a bound of
 * 1.1 that means no contact yet. Box building goes through bound_points, which also encloses the
 * transformed corners of a part.
 */
#include "main/aliens/boxes.h"

#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"

#include "main/render/maths.h"
#include "share/setupob.h"

int boxes_overlap(const float* packed_a, const float* packed_b) {
    float a[6], b[6];
    memcpy(a, packed_a, sizeof a);
    memcpy(b, packed_b, sizeof b);
    // One separated axis is enough to reject. With a ending at x 10 and b starting at x 10 neither
    // comparison holds, so touching boxes overlap.
    for (int k = 0; k < 3; k++)
        if (a[3 + k] < b[k] || a[k] > b[3 + k]) return 0;
    return 1;
}

namespace {

// The contact with the x face at fx when from..to crosses it inside the y
// range, at a fraction below best.
void side_contact_x(const Vector& from, const Vector& to, const Vector& d, float fx, const float* box, float* best,
                    Vector* point, Vector* slide) {
    // The caller has checked that the ends lie on different sides of the face, or the start on it,
    // so d.x is not zero. From 0 to 10 with the face at 4 gives t = 0.4.
    float t = (fx - from.x) / d.x;
    if (!(t < *best)) return;
    float y = from.y + t * d.y;
    // Only y is checked here. Height was settled by the caller from the two ends, so the contact's
    // z may lie outside the box.
    if (y < box[1] || y > box[4]) return;
    *best = t;
    *point = Vector{fx, y, from.z + t * d.z};
    if (slide) *slide = Vector{fx, to.y, to.z};
}

void side_contact_y(const Vector& from, const Vector& to, const Vector& d, float fy, const float* box, float* best,
                    Vector* point, Vector* slide) {
    float t = (fy - from.y) / d.y;
    // Being strict, this keeps the x contact found earlier when a move meets a corner and both
    // fractions are equal.
    if (!(t < *best)) return;
    float x = from.x + t * d.x;
    if (x < box[0] || x > box[3]) return;
    *best = t;
    *point = Vector{x, fy, from.z + t * d.z};
    if (slide) *slide = Vector{to.x, fy, to.z};
}

// Inside: the end's coordinate when the move leads away from the centre.
float slide_inside(float from, float to, float lo, float hi) {
    // With a range of 0 to 10 the centre is 5: a move from 7 to 9 gives 9, while one from 7 to 6
    // stays at 7. A start exactly at the centre may move either way.
    float c = (lo + hi) * 0.5f;
    float d = to - from;
    return (from <= c && d < 0) || (from >= c && d > 0) ? to : from;
}

}  // namespace

int segment_hits_box_sides(const Vector* from_p, const Vector* to_p, const float* packed_box, Vector* point,
                           Vector* slide) {
    float box[6];
    memcpy(box, packed_box, sizeof box);
    const Vector from = *from_p, to = *to_p;
    if ((from.z < box[2] && to.z < box[2]) || (from.z > box[5] && to.z > box[5])) return 0;
    const Vector d{to.x - from.x, to.y - from.y, to.z - from.z};
    float best = 1.1f;
    bool outside = false;
    // A start exactly on a face counts as outside. Moving inward from there is a contact at
    // fraction 0, while moving along the face or away from it gives none, so a body resting
    // against the box can still leave.
    if (from.x <= box[0]) {
        outside = true;
        if (to.x > box[0]) side_contact_x(from, to, d, box[0], box, &best, point, slide);
    } else if (from.x >= box[3]) {
        outside = true;
        if (to.x < box[3]) side_contact_x(from, to, d, box[3], box, &best, point, slide);
    }
    if (from.y <= box[1]) {
        outside = true;
        if (to.y > box[1]) side_contact_y(from, to, d, box[1], box, &best, point, slide);
    } else if (from.y >= box[4]) {
        outside = true;
        if (to.y < box[4]) side_contact_y(from, to, d, box[4], box, &best, point, slide);
    }
    if (outside) return best <= 1.0f ? 1 : 0;
    *point = from;
    if (slide)
        *slide = Vector{slide_inside(from.x, to.x, box[0], box[3]), slide_inside(from.y, to.y, box[1], box[4]), to.z};
    return 2;
}

namespace {

float axis(const Vector& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
void set_axis(Vector& v, int i, float f) { (i == 0 ? v.x : i == 1 ? v.y : v.z) = f; }

}  // namespace

int segment_box_overlap(const Vector* from, const Vector* to, const float* packed_box) {
    float box[6];
    memcpy(box, packed_box, sizeof box);
    for (int i = 0; i < 3; i++) {
        float a = axis(*from, i), b = axis(*to, i);
        float lo = a < b ? a : b, hi = a < b ? b : a;
        // This compares extents, not the line itself: in x and y, a segment from (0, 9) to (9, 0)
        // passes a box of 0 to 4 without touching it and still returns 1.
        if (hi < box[i] || lo > box[3 + i]) return 0;
    }
    return 1;
}

int segment_box_overlap_margin(const Vector* from, const Vector* to, const float* packed_box, const Vector* margin) {
    float box[6];
    memcpy(box, packed_box, sizeof box);
    const Vector m = *margin;
    for (int i = 0; i < 3; i++) {
        // Only the local copy grows, by the margin on both sides of each axis, so the caller's box
        // is unchanged.
        box[i] -= axis(m, i);
        box[3 + i] += axis(m, i);
    }
    return segment_box_overlap(from, to, box);
}

int segment_hits_box(const Vector* from, const Vector* to, const float* packed_box, Vector* point, Vector* plane) {
    float box[6];
    memcpy(box, packed_box, sizeof box);
    const Vector f = *from, e = *to;
    const Vector d{e.x - f.x, e.y - f.y, e.z - f.z};
    float best = 1.1f;
    bool outside = false;
    for (int i = 0; i < 3; i++) {
        for (int side = 0; side < 2; side++) {
            const float face = box[3 * side + i];
            // Strict, unlike segment_hits_box_sides: a start lying on a face is not outside of it,
            // and with the other axes inside too the result is 2.
            const bool out = side == 0 ? axis(f, i) < face : axis(f, i) > face;
            if (!out) continue;
            outside = true;
            const bool reaches = side == 0 ? axis(e, i) >= face : axis(e, i) <= face;
            if (!reaches) continue;
            // The start is strictly beyond the face and the end reaches it, so the divisor cannot
            // be zero. An end exactly on the face gives t = 1, which still counts.
            const float t = (face - axis(f, i)) / axis(d, i);
            if (!(t < best)) continue;
            const Vector p{f.x + t * d.x, f.y + t * d.y, f.z + t * d.z};
            bool within = true;
            for (int k = 0; k < 3; k++)
                if (k != i && (axis(p, k) < box[k] || axis(p, k) > box[3 + k])) within = false;
            if (!within) continue;
            best = t;
            *point = p;
            // Puts the coordinate exactly on the face, removing the rounding of f + t * d.
            set_axis(*point, i, face);
            if (plane) {
                *plane = e;
                set_axis(*plane, i, face);
            }
        }
    }
    if (!outside) {
        *point = f;
        if (plane) {
            for (int i = 0; i < 3; i++) {
                // A move outward from past the centre is held at the nearer face.
                const float c = (box[i] + box[3 + i]) * 0.5f, di = axis(d, i);
                // For a range of 0 to 10 and a start at 7, an end at 8 gives 10, but an end at 6
                // is kept as 6.
                float v = axis(e, i);
                if (axis(f, i) >= c && di > 0) v = box[3 + i];
                if (axis(f, i) <= c && di < 0) v = box[i];
                set_axis(*plane, i, v);
            }
        }
        return 2;
    }
    return best <= 1.0f ? 1 : 0;
}

void bound_points(float* box, const Vector* points, int n) {
    if (n <= 0) return;
    // Starting from the first point makes the old contents of box irrelevant.
    float b[6] = {points[0].x, points[0].y, points[0].z, points[0].x, points[0].y, points[0].z};
    for (int i = 1; i < n; i++) {
        const float v[3] = {points[i].x, points[i].y, points[i].z};
        for (int k = 0; k < 3; k++) {
            if (v[k] < b[k]) b[k] = v[k];
            if (v[k] > b[3 + k]) b[3 + k] = v[k];
        }
    }
    memcpy(box, b, sizeof b);
}

// Extends box, which must already hold valid bounds, by the part's transformed box, and leaves
// that box in part->world_box as well.
void grow_box_by_part(float* box, ModelPart* part, const Matrix* m) {
    float local[6];
    memcpy(local, part->local_box, sizeof local);
    Vector corners[8];
    for (int c = 0; c < 8; c++) {
        // The bits of c pick min or max per axis: c = 5 takes max x, min y, max z. All eight
        // corners are needed because a rotation can make any of them the new extreme.
        const Vector corner{local[c & 1 ? 3 : 0], local[c & 2 ? 4 : 1], local[c & 4 ? 5 : 2]};
        transform_point(m, &corner, &corners[c]);
    }
    float own[6];
    bound_points(own, corners, 8);
    memcpy(part->world_box, own, sizeof own);
    float b[6];
    memcpy(b, box, sizeof b);
    for (int k = 0; k < 3; k++) {
        if (own[k] < b[k]) b[k] = own[k];
        if (own[3 + k] > b[3 + k]) b[3 + k] = own[3 + k];
    }
    memcpy(box, b, sizeof b);
}
