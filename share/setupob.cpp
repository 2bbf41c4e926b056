// Model objects: an object description lying in a loaded file becomes an
// enemy type whose parts point into it.
#include "share/setupob.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/aliens/alien.h"
#include "main/app/memheap.h"
#include "main/render/bsp.h"
#include "main/render/vertex.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "share/readbin.h"

namespace {

constexpr uint32_t FACE_ENTRY = 16;
constexpr uint32_t PART_HEAD = 24;  // full form: name and pivot
constexpr uint32_t SKIPPED = 24;

// A reader over the description that stops the program at its first step
// past the bytes the file holds.
struct DescReader {
    uint8_t* at;
    uint32_t left;
    const char* file;

    uint8_t* take(uint64_t n) {
        if (n > left) fatal_data_error(file);
        uint8_t* p = at;
        at += n;
        left -= uint32_t(n);
        return p;
    }
    uint32_t u32() { return blob_u32(take(4)); }
};

void bound_vertices(const Vector* v, int32_t n, float* box) {
    if (n <= 0) {
        memset(box, 0, 6 * sizeof(float));
        return;
    }
    Vector first = v[0];
    box[0] = box[3] = first.x;
    box[1] = box[4] = first.y;
    box[2] = box[5] = first.z;
    for (int32_t i = 1; i < n; i++) {
        Vector p = v[i];
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; k++) {
            if (c[k] < box[k]) box[k] = c[k];
            if (c[k] > box[3 + k]) box[3 + k] = c[k];
        }
    }
}

bool triangles_ok(const Triangle* t, uint32_t count, uint32_t vertices, uint32_t names) {
    for (uint32_t i = 0; i < count; i++) {
        Triangle tri = t[i];
        for (uint16_t v : tri.vertex)
            if (v >= vertices) return false;
        if (tri.color_code >= 0 && uint32_t(tri.color_code) >= names) return false;
    }
    return true;
}

void read_part(DescReader& r, int full, uint32_t names, ModelPart* part) {
    if (full) {
        uint8_t* head = r.take(PART_HEAD);
        memcpy(part->name, head, sizeof part->name);
        memcpy(&part->pivot, head + 12, sizeof(Vector));
    }
    uint32_t v = r.u32();
    if (v > uint32_t(VERTEX_POOL_SIZE)) fatal_data_error(r.file);
    Vector* vertices = reinterpret_cast<Vector*>(r.take(uint64_t(v) * sizeof(Vector)));
    uint32_t t = r.u32();
    Triangle* triangles = reinterpret_cast<Triangle*>(r.take(uint64_t(t) * sizeof(Triangle)));
    if (!triangles_ok(triangles, t, v, names)) fatal_data_error(r.file);
    part->vertex_count = int32_t(v);
    part->vertices = vertices;
    part->triangle_count = int32_t(t);
    part->triangles = triangles;
    float box[6];
    bound_vertices(vertices, int32_t(v), box);
    memcpy(part->local_box, box, sizeof box);
    if (full) r.take(SKIPPED);
}

void find_named_parts(EnemyType* type) {
    type->body_part = ENEMY_NO_BODY_PART;
    type->head_parts = 0;
    ModelPart* parts = type->parts;
    for (int32_t i = 0; i < type->part_count; i++) {
        if (strncmp(parts[i].name, "XG1_BODY", sizeof parts[i].name) == 0) {
            if (i < ENEMY_NO_BODY_PART) type->body_part = uint8_t(i);
        } else if (strncmp(parts[i].name, "XG1_HEAD", sizeof parts[i].name) == 0 && i < 32) {
            type->head_parts |= 1u << i;
        }
    }
}

}  // namespace

void setup_object(uint8_t* desc, uint32_t bytes, int full, EnemyType* type, const char* file_name) {
    DescReader r{desc, bytes, file_name};
    uint32_t n = r.u32();
    uint8_t* names = r.take(uint64_t(n) * FACE_ENTRY);
    for (uint32_t i = 0; i < n; i++) memmove(names + MATERIAL_NAME_SLOT * i, names + FACE_ENTRY * i, MATERIAL_NAME_SLOT);
    type->material_names = reinterpret_cast<char*>(names);
    type->material_count = int32_t(n);
    type->face_materials = map_face_materials_checked(int(n), reinterpret_cast<char*>(names), nullptr);

    uint32_t p = full ? r.u32() : 1;
    // Every part holds at least its two counts.
    if (p > r.left / 8) fatal_data_error(file_name);
    ModelPart* parts = static_cast<ModelPart*>(MemAllocFatal(p * sizeof(ModelPart), "ol", "share\\setupob", 48));
    memset(static_cast<void*>(parts), 0, p * sizeof(ModelPart));
    type->part_count = int32_t(p);
    type->parts = parts;
    for (uint32_t i = 0; i < p; i++) read_part(r, full, n, &parts[i]);

    r.take(SKIPPED);
    uint32_t c = r.u32();
    memset(static_cast<void*>(type->ref_points), 0, sizeof type->ref_points);
    if (c > MAX_REF_POINTS) {
        log_debug_errorf("Too many reference points for %.9s", type->name);
        c = MAX_REF_POINTS;
    }
    memcpy(static_cast<void*>(type->ref_points), r.take(uint64_t(c) * sizeof(Vector)), c * sizeof(Vector));
    find_named_parts(type);
}

void free_object(EnemyType* type) {
    if (type->parts) MemFree(type->parts.get(), "share\\setupob", 0);
    if (type->face_materials) MemFree(type->face_materials.get(), "share\\setupob", 0);
    type->parts = nullptr;
    type->face_materials = nullptr;
}

void build_enemy_table(uint8_t* blob, uint32_t blob_size, const uint8_t* directory, EnemyType* table,
                       int capacity, const char* file_name) {
    DescReader dir{const_cast<uint8_t*>(directory), uint32_t(blob + blob_size - directory), file_name};
    if (directory < blob || directory > blob + blob_size) fatal_data_error(file_name);
    uint32_t count = dir.u32();
    if (count > uint32_t(capacity)) {
        log_debug_error("Overflowed enemy table");
        count = uint32_t(capacity);
    }
    for (uint32_t i = 0; i < count; i++) {
        EnemyType* type = &table[i];
        uint8_t len = *dir.take(1);
        const char* name = reinterpret_cast<const char*>(dir.take(len));
        uint32_t offset = dir.u32();
        size_t n = strnlen(name, len);
        if (n >= sizeof type->name) {
            log_debug_errorf("Enemy type name %.*s cut to %zu characters", int(n), name, sizeof type->name - 1);
            n = sizeof type->name - 1;
        }
        memset(type->name, 0, sizeof type->name);
        memcpy(type->name, name, n);
        if (offset == 0) {
            type->is_overlay = 1;
            type->parts = nullptr;
            continue;
        }
        type->is_overlay = 0;
        if (offset > blob_size || blob_size - offset < 4) fatal_data_error(file_name);
        setup_object(blob + offset + 4, blob_size - offset - 4, int(blob_u32(blob + offset)), type, file_name);
        finish_enemy_type(type);
    }
}
