// Finding a model part of an alien by name, its world centre, the first
// visible part touching a box, and a box scaled about its centre.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/boxtests.h"
#include "share/setupob.h"

// Gives the first part whose name matches exactly, case included, or -1 when the type, its parts,
// the name or a match is missing.
int find_model_part_index(Alien* alien, const char* name) {
    EnemyType* type = alien->type;
    if (!type || !type->parts || !name) return -1;
    const size_t n = strlen(name);
    // A name may fill the whole field with no zero after it, so equal length is allowed and
    // strnlen bounds the read below.
    if (n > sizeof ModelPart::name) return -1;
    for (int32_t i = 0; i < type->part_count; i++) {
        const char* part = type->parts[i].name;
        if (strnlen(part, sizeof ModelPart::name) == n && memcmp(part, name, n) == 0) return i;
    }
    return -1;
}

ModelPart* find_model_part(Alien* alien, const char* name) {
    int i = find_model_part_index(alien, name);
    return i < 0 ? nullptr : &alien->type->parts[i];
}

// The point is the plain average of the part's vertices, taken to the world by the alien's matrix.
// A missing or empty part leaves the alien's position in out, so callers get a usable point either
// way.
void get_part_point(Alien* alien, const char* name, Vector* out) {
    *out = alien->position;
    ModelPart* part = find_model_part(alien, name);
    if (!part || part->vertex_count <= 0 || !part->vertices) return;
    Vector sum = {0, 0, 0};
    const Vector* v = part->vertices;
    for (int32_t i = 0; i < part->vertex_count; i++) sum = {sum.x + v[i].x, sum.y + v[i].y, sum.z + v[i].z};
    const float k = 1.0f / float(part->vertex_count);
    Vector mean = {sum.x * k, sum.y * k, sum.z * k};
    const Matrix m = alien->world_matrix;
    transform_point(&m, &mean, out);
}

// out receives the part's world box only when 1 is returned; otherwise it keeps its old contents.
// Hidden parts can't be touched.
int find_touching_part(const float* box, float* out, Alien* alien) {
    EnemyType* type = alien->type;
    for (int32_t i = 0; type && type->parts && i < type->part_count; i++) {
        if (alien->hidden_parts & part_bit(i)) continue;
        float b[6];
        memcpy(b, type->parts[i].world_box, sizeof b);
        if (!boxes_overlap(b, box)) continue;
        memcpy(out, b, sizeof b);
        return 1;
    }
    return 0;
}

// Boxes hold three minima, then three maxima. An axis from 2 to 6 with factor 0.5 has centre 4 and
// half size 1, so it becomes 3 to 5.
void scale_box(float factor, float* box) {
    float b[6];
    memcpy(b, box, sizeof b);
    for (int k = 0; k < 3; k++) {
        const float c = (b[k] + b[k + 3]) / 2.0f, half = (b[k + 3] - b[k]) / 2.0f * factor;
        b[k] = c - half;
        b[k + 3] = c + half;
    }
    memcpy(box, b, sizeof b);
}
