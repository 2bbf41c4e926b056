// The shared depth sort list and the three object drawers.
#include "main/render/sortlist.h"

#include <algorithm>
#include <cstring>
#include "main/app/debuglog.h"
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "share/loadmats.h"
#include "share/setupob.h"

struct SortList {
    SortItem items[SORT_LIST_SIZE];
    SortItem* order[SORT_LIST_SIZE];
    int count;
    int key_mode;
};

static SortList sort_list;

void set_sort_mode(int mode) {
    sort_list.key_mode = mode;
}

int sort_mode() {
    return sort_list.key_mode;
}

void clear_sort_list() {
    sort_list.count = 0;
}

int sort_list_count() {
    return sort_list.count;
}

static void report_full() {
    log_debug_error("Too many polygons for current sort list");
}

bool is_front_facing(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2) {
    float value;
    if ((v0->outcode | v1->outcode | v2->outcode) & OUT_NEAR) {
        float ax = v1->x - v0->x, ay = v1->y - v0->y, az = v1->z - v0->z;
        float bx = v2->x - v1->x, by = v2->y - v1->y, bz = v2->z - v1->z;
        float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        value = v1->x * nx + v1->y * ny + v1->z * nz;
    } else {
        value = (v1->sx - v0->sx) * (v2->sy - v0->sy) - (v1->sy - v0->sy) * (v2->sx - v0->sx);
    }
    return !(value < 0.0f);
}

static float triangle_key(float z0, float z1, float z2) {
    float k;
    switch (sort_list.key_mode) {
    case 1:
        k = std::max(z0, std::max(z1, z2));
        break;
    case 2:
        k = std::min(z0, std::min(z1, z2));
        break;
    default:
        k = z0 + z1 + z2;
        break;
    }
    return k + SORT_KEY_BIAS;
}

// Keys are compared as the signed integers of their bit patterns (the order
// of depth for the biased positive keys), three-way so no difference can
// overflow. Larger keys come first.
static int32_t key_bits(float key) {
    int32_t bits;
    memcpy(&bits, &key, 4);
    return bits;
}

static void sort_items(SortItem** order, int n) {
    std::sort(order, order + n, [](const SortItem* a, const SortItem* b) { return key_bits(a->key) > key_bits(b->key); });
}

// Allocates and transforms part i into the pool; false when it is hidden or
// the pool refused it (its pool reference is then none).
static bool transform_part(ModelPart* part, const Matrix* m) {
    int n = part->vertex_count;
    ScreenVertex* pool = alloc_vertices(n);
    part->drawn_vertices = pool;
    if (!pool)
        return false;
    const Vector* model = part->vertices;
    for (int i = 0; i < n; i++)
        transform_vertex(m, &model[i], &pool[i]);
    return true;
}

static bool part_hidden(int i, uint32_t hidden_mask) {
    return (hidden_mask >> (i & 31)) & 1;
}

// The pool vertices of a triangle's corners.
static void corners(const Triangle* t, ScreenVertex* base, ScreenVertex** v) {
    v[0] = base + t->vertex[0];
    v[1] = base + t->vertex[1];
    v[2] = base + t->vertex[2];
}

static void clip_item(const Triangle* t, ScreenVertex* base) {
    ScreenVertex* v[3];
    corners(t, base, v);
    const TexCoord uv[3] = {{t->uv[0][0], t->uv[0][1]}, {t->uv[1][0], t->uv[1][1]}, {t->uv[2][0], t->uv[2][1]}};
    clip_triangle(v[0], v[1], v[2], &uv[0], &uv[1], &uv[2], t->color_code);
}

// The front-facing triangle t of a drawn part as item slot, with its key.
static bool front_item(const Triangle* t, ScreenVertex* base, SortItem* item) {
    ScreenVertex* v[3];
    corners(t, base, v);
    if (!is_front_facing(v[0], v[1], v[2]))
        return false;
    item->key = triangle_key(v[0]->z, v[1]->z, v[2]->z);
    item->triangle = t;
    item->base = base;
    return true;
}

void add_sort_object(ViewObject* o) {
    if (sort_list.count >= SORT_LIST_SIZE) {
        report_full();
        return;
    }
    SortItem* item = &sort_list.items[sort_list.count];
    float d = o->depth;
    item->key = (sort_list.key_mode == 0 ? 3.0f * d : d) + SORT_KEY_BIAS;
    item->triangle = nullptr;
    item->object = o;
    item->materials = nullptr;
    sort_list.order[sort_list.count++] = item;
}

// Appends an item for every front-facing triangle of part i (when it is shown
// and the pool takes it) to the shared item array from slot *count on, with
// the given face-material table. False when the array is full: the message
// is logged and the part's remaining triangles are not added.
static bool add_part_items(ModelPart* parts, int i, const Matrix* m, uint32_t hidden_mask,
                           ref32<Material>* materials, int* count) {
    ModelPart* part = &parts[i];
    if (part_hidden(i, hidden_mask) || !transform_part(part, m))
        return true;
    const Triangle* tris = part->triangles;
    ScreenVertex* base = part->drawn_vertices;
    int n = part->triangle_count;
    for (int k = 0; k < n; k++) {
        SortItem item;
        if (!front_item(&tris[k], base, &item))
            continue;
        if (*count >= SORT_LIST_SIZE) {
            report_full();
            return false;
        }
        item.materials = materials;
        sort_list.items[*count] = item;
        sort_list.order[*count] = &sort_list.items[*count];
        (*count)++;
    }
    return true;
}

void add_object_to_sort_list(ModelPart* parts, int part_count, const Matrix* m, ref32<Material>* materials,
                             uint32_t hidden_mask) {
    // A full list refuses the rest of the object.
    for (int i = 0; i < part_count; i++)
        if (!add_part_items(parts, i, m, hidden_mask, materials, &sort_list.count))
            return;
}

void draw_sort_list() {
    floor_span_mode = 0;
    sort_items(sort_list.order, sort_list.count);
    for (int i = 0; i < sort_list.count; i++) {
        SortItem* item = sort_list.order[i];
        if (!item->triangle) {
            item->object->draw(item->object);
            continue;
        }
        ref32<Material>* saved = material_state.face_materials;
        material_state.face_materials = item->materials;
        clip_item(item->triangle, item->base);
        material_state.face_materials = saved;
    }
}

void draw_object_sorted(ModelPart* parts, int part_count, const Matrix* m, uint32_t hidden_mask) {
    floor_span_mode = 0;
    push_vertex_pool();
    // The object's own count; a full array ends only the current part.
    int count = 0;
    for (int i = 0; i < part_count; i++)
        add_part_items(parts, i, m, hidden_mask, material_state.face_materials, &count);
    sort_items(sort_list.order, count);
    for (int i = 0; i < count; i++)
        clip_item(sort_list.order[i]->triangle, sort_list.order[i]->base);
    pop_vertex_pool();
}

void draw_object_unsorted(ModelPart* parts, int part_count, const Matrix* m, uint32_t hidden_mask) {
    floor_span_mode = 0;
    for (int i = 0; i < part_count; i++) {
        ModelPart* part = &parts[i];
        if (part_hidden(i, hidden_mask) || !transform_part(part, m))
            continue;
        const Triangle* tris = part->triangles;
        ScreenVertex* base = part->drawn_vertices;
        for (int k = 0; k < part->triangle_count; k++) {
            ScreenVertex* v[3];
            corners(&tris[k], base, v);
            if (is_front_facing(v[0], v[1], v[2]))
                clip_item(&tris[k], base);
        }
        free_vertices(base, part->vertex_count);
    }
}
