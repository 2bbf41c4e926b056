#include "main/aliens/boxes.h"

#include "main/aliens/alien.h"

#include "main/render/maths.h"

int boxes_overlap(const float* a, const float* b) {
    for (int k = 0; k < 3; k++)
        if (a[3 + k] < b[k] || a[k] > b[3 + k]) return 0;
    return 1;
}

namespace {

// The contact with the x face at fx when from..to crosses it inside the y
// range, at a fraction below best.
void side_contact_x(const Vector& from, const Vector& to, const Vector& d, float fx, const float* box, float* best,
                    Vector* point, Vector* slide) {
    float t = (fx - from.x) / d.x;
    if (!(t < *best)) return;
    float y = from.y + t * d.y;
    if (y < box[1] || y > box[4]) return;
    *best = t;
    *point = Vector{fx, y, from.z + t * d.z};
    if (slide) *slide = Vector{fx, to.y, to.z};
}

void side_contact_y(const Vector& from, const Vector& to, const Vector& d, float fy, const float* box, float* best,
                    Vector* point, Vector* slide) {
    float t = (fy - from.y) / d.y;
    if (!(t < *best)) return;
    float x = from.x + t * d.x;
    if (x < box[0] || x > box[3]) return;
    *best = t;
    *point = Vector{x, fy, from.z + t * d.z};
    if (slide) *slide = Vector{to.x, fy, to.z};
}

// Inside: the end's coordinate when the move leads away from the centre.
float slide_inside(float from, float to, float lo, float hi) {
    float c = (lo + hi) * 0.5f;
    float d = to - from;
    return (from <= c && d < 0) || (from >= c && d > 0) ? to : from;
}

}  // namespace

int segment_hits_box_sides(const Vector* from_p, const Vector* to_p, const float* box, Vector* point,
                           Vector* slide) {
    const Vector from = *from_p, to = *to_p;
    if ((from.z < box[2] && to.z < box[2]) || (from.z > box[5] && to.z > box[5])) return 0;
    const Vector d{to.x - from.x, to.y - from.y, to.z - from.z};
    float best = 1.1f;
    bool outside = false;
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
