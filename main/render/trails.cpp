// Ribbon trails: the last positions of an object's edge points in a ring,
// drawn as a triangle strip that narrows toward its old end.
#include "main/render/trails.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/debuglog.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "platform/space.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

// Both are set by init_trails. A record not in use hangs on free_trails through its next field,
// the same field that links a caller's list.
static Trail* trail_pool;
static Trail* free_trails;

// Width of the newest rows of the fading strip, newest first.
static const float FADE_WIDTHS[6] = {1.0f, 1.25f, 1.2f, 1.1f, 1.05f, 1.0f};

// Texture coordinates of the textured strip's corners 0..3 by band: the
// ribbon texture is 16 texels wide with three bands of 16 rows.
static const TexCoord STRIP_BANDS[3][4] = {
    {{0.5f, 0.5f}, {15.5f, 0.5f}, {15.5f, 16.0f}, {0.5f, 16.0f}},
    {{0.5f, 16.0f}, {15.5f, 16.0f}, {15.5f, 32.0f}, {0.5f, 32.0f}},
    {{0.5f, 32.0f}, {15.5f, 32.0f}, {15.5f, 47.5f}, {0.5f, 47.5f}},
};

void init_trails() {
    if (!trail_pool) trail_pool = static_cast<Trail*>(space_calloc(MAX_TRAILS * sizeof(Trail)));
    // Wipes trails still in use as well, so pointers to them from before must be dropped.
    memset(static_cast<void*>(trail_pool), 0, MAX_TRAILS * sizeof(Trail));
    for (int i = 0; i < MAX_TRAILS - 1; i++) trail_pool[i].next = &trail_pool[i + 1];
    free_trails = &trail_pool[0];
}

// Hands back a record with its old contents apart from next, so attach_trail or init_trail must
// set it up before use.
Trail* alloc_trail(Trail* after) {
    Trail* t = free_trails;
    if (!t) return nullptr;
    free_trails = t->next;
    if (after) {
        t->next = after->next;
        after->next = t;
    } else {
        t->next = nullptr;
    }
    return t;
}

void free_trail(Trail* trail, Trail* head) {
    if (!trail) return;
    // Finds the record before the trail and links past it. A trail that is itself the head has
    // none, so the caller must move its own head on, reading next before this call overwrites it.
    for (Trail* p = head; p; p = p->next) {
        if (static_cast<Trail*>(p->next) == trail) {
            p->next = trail->next;
            break;
        }
    }
    trail->next = free_trails;
    free_trails = trail;
}

static void empty_trail(Trail* t, int32_t length) {
    // The ring holds TRAIL_RING rows; a longer trail would overrun it.
    t->length = length < TRAIL_RING ? length : TRAIL_RING;
    t->filled = 0;
    t->head = 0;
    t->tail = 0;
    t->edges = 0;
    for (auto& e : t->edge_points) e = nullptr;
}

// Keeps a pointer to the alien's matrix, so each push reads its current position. Edge points are
// cleared and must be added again with set_trail_edges.
void attach_trail(Trail* trail, Alien* alien, int32_t length) {
    trail->owner = alien;
    trail->shape = nullptr;
    trail->matrix = &alien->world_matrix;
    empty_trail(trail, length);
}

void init_trail(Trail* trail, ModelPart* shape, Matrix* matrix, int32_t length) {
    trail->owner = nullptr;
    trail->shape = shape;
    trail->matrix = matrix;
    empty_trail(trail, length);
}

// Without an owner the shape is used and the name ignored. A name not found is logged and yields
// null, which makes set_trail_edges add nothing.
static ModelPart* edge_part(Trail* t, const char* name) {
    Alien* owner = t->owner;
    if (!owner) return t->shape;
    if (name) {
        ModelPart* p = find_model_part(owner, name);
        if (!p) log_debug_error(name);
        return p;
    }
    EnemyType* type = owner->type;
    return type && type->part_count > 0 ? static_cast<ModelPart*>(type->parts) : nullptr;
}

static float axis_of(const Vector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

static float distance_sq(const Vector& a, const Vector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The first call that finds a part with vertices adds two points, the second adds one more, and
// later calls do nothing. What is stored are pointers to the part's vertices, so those must
// outlive the trail's pushes.
void set_trail_edges(Trail* trail, const char* part_name, int axis) {
    if (trail->edges >= 2) return;
    ModelPart* part = edge_part(trail, part_name);
    if (!part || part->vertex_count <= 0 || !part->vertices) return;
    Vector* v = part->vertices;
    int lo = 0, hi = 0;
    for (int i = 1; i < part->vertex_count; i++) {
        const float a = axis_of(v[i], axis);
        // Strict comparisons keep the first of equal vertices; a part flat along the axis gives
        // vertex 0 for both ends.
        if (a < axis_of(v[lo], axis)) lo = i;
        if (a > axis_of(v[hi], axis)) hi = i;
    }
    if (trail->edges == 0) {
        trail->edge_points[0] = &v[lo];
        trail->edge_points[1] = &v[hi];
        trail->edges = 1;
        return;
    }
    const Vector second = *static_cast<Vector*>(trail->edge_points[1]);
    // The strip joins point 0 to 1 and 1 to 2, so the extreme farther from point 1 gives the
    // second span its width; a tie takes the high one.
    const bool min_farther = distance_sq(v[lo], second) > distance_sq(v[hi], second);
    trail->edge_points[2] = &v[min_farther ? lo : hi];
    trail->edges = 2;
}

void push_trail_point(Trail* trail) {
    if (!trail || (!trail->owner && !trail->shape) || trail->edges == 0 || !trail->matrix) return;
    const Matrix m = *static_cast<Matrix*>(trail->matrix);
    const int n = trail->edges + 1;
    const int h = trail->head;
    Vector p[3];
    Vector centre = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        const Vector e = *static_cast<Vector*>(trail->edge_points[i]);
        transform_point(&m, &e, &p[i]);
        centre.x += p[i].x;
        centre.y += p[i].y;
        centre.z += p[i].z;
    }
    centre = {centre.x / float(n), centre.y / float(n), centre.z / float(n)};
    TrailRow row = {};
    // Points are stored relative to their mean so that drawing can widen or narrow a row about its
    // centre. With two points the third stays zero.
    for (int i = 0; i < n; i++) row.points[i] = {p[i].x - centre.x, p[i].y - centre.y, p[i].z - centre.z};
    row.centre = centre;
    trail->ring[h] = row;
    trail->head = (h + 1) % TRAIL_RING;
    // Once full, the tail moves with the head and the oldest row drops out: at length 10 the
    // eleventh push writes row 10, then head is 11 and tail is 1.
    if (trail->filled >= trail->length)
        trail->tail = (trail->tail + 1) % TRAIL_RING;
    else
        trail->filled = trail->filled + 1;
}

// Rows oldest first, each point widened by its row's factor about the
// centre and taken through the view; a local array, not the vertex pool.
struct TrailRows {
    ScreenVertex v[TRAIL_RING][3];
    int points;
    int rows;
};

template <class Width>
static bool project_rows(const Trail* t, const Matrix* view, TrailRows* out, Width width) {
    const int filled = t->filled < TRAIL_RING ? t->filled : TRAIL_RING;
    if (filled < 2 || t->edges <= 0) return false;
    const Matrix vm = *view;
    out->points = t->edges + 1;
    out->rows = filled;
    for (int i = 0; i < filled; i++) {
        const TrailRow row = t->ring[(t->tail + i) % TRAIL_RING];
        const float w = width(i);
        for (int j = 0; j < out->points; j++) {
            const Vector p = {row.centre.x + row.points[j].x * w, row.centre.y + row.points[j].y * w,
                              row.centre.z + row.points[j].z * w};
            transform_vertex(&vm, &p, &out->v[i][j]);
        }
    }
    return true;
}

void draw_trail(Trail* trail, const Matrix* view) {
    TrailRows r;
    const int filled = trail->filled;
    const int length = trail->length;
    auto width = [&](int i) {
        // Age 0 is the newest row. From age 6 the width falls in a straight line: at length 20,
        // age 6 gives 1, age 13 gives 0.5 and age 19 about 0.07. An age of 6 needs seven rows, so
        // the divisor is at least 1.
        const int age = filled - 1 - i;
        return age < 6 ? FADE_WIDTHS[age] : 1.0f - float(age - 6) / float(length - 6);
    };
    if (!project_rows(trail, view, &r, width)) return;
    static const TexCoord Z = {0.0f, 0.0f};
    for (int k = 1; k < r.rows; k++) {
        // The last eight spans get their own codes: with 20 rows, k = 12 gives -1058 and k = 19
        // gives -1065, while k below 12 stays at -1054.
        const int code = k < r.rows - 8 ? -1054 : r.rows - k - 1066;
        for (int j = 0; j + 1 < r.points; j++) {
            const ScreenVertex &a = r.v[k - 1][j], &b = r.v[k - 1][j + 1], &c = r.v[k][j], &d = r.v[k][j + 1];
            clip_triangle(&a, &b, &d, &Z, &Z, &Z, code);
            clip_triangle(&a, &c, &d, &Z, &Z, &Z, code);
        }
    }
}

void draw_trail_strip(Trail* trail, const Matrix* view) {
    TrailRows r;
    const int filled = trail->filled;
    const int length = trail->length;
    auto width = [&](int i) {
        // A full trail of length 10 runs from 1/9 at the oldest row to 8/9, then 1 for the last
        // two. A part-filled one starts wider: with 4 rows of 10 the oldest gets 7/9.
        return i >= filled - 2 ? 1.0f : float(i + 1 + length - filled) / float(length - 1);
    };
    if (!project_rows(trail, view, &r, width)) return;
    // A one-entry table of the ribbon texture for the call.
    static ref32<Material> strip_table[1];
    strip_table[0] = wmibtex_material;
    // The table is shared state, so it is put back after drawing; the early return above comes
    // before the swap.
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = strip_table;
    for (int k = 1; k < r.rows; k++) {
        // Five rows take bands 0, 1, 1, 2 from old to new; with two rows the single span takes
        // band 0.
        const TexCoord* band = STRIP_BANDS[k == 1 ? 0 : k == r.rows - 1 ? 2 : 1];
        for (int j = 0; j + 1 < r.points; j++) {
            const ScreenVertex &a = r.v[k - 1][j], &b = r.v[k - 1][j + 1], &c = r.v[k][j], &d = r.v[k][j + 1];
            clip_triangle(&a, &b, &d, &band[0], &band[1], &band[2], 0);
            clip_triangle(&a, &c, &d, &band[0], &band[3], &band[2], 0);
        }
    }
    material_state.face_materials = saved;
}
