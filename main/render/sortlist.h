// The depth sort list and the object drawers: model parts are transformed
// into the vertex pool, back faces are culled, and front faces are drawn in
// stored order, depth-sorted among themselves, or added to the one shared
// sort list that a BSP node empties far to near.
#pragma once
#include <cstdint>
#include "platform/ref32.h"

struct Material;
struct Matrix;
struct ModelPart;
struct ScreenVertex;
struct Triangle;
struct ViewObject;

constexpr int SORT_LIST_SIZE = 4096;
constexpr float SORT_KEY_BIAS = 8000.0f;

// One item: a triangle with the pool vertices its indices count from and its
// face-material table, or (triangle null) a view object drawn by call-back.
// A run-time list that no record points into: ordinary pointers.
struct SortItem {
    float key;  // larger is farther and drawn first
    const Triangle* triangle;
    union {
        ScreenVertex* base;
        ViewObject* object;
    };
    ref32<Material>* materials;
};

// Key of a triangle from its three depths: 0 the sum, 1 the largest, 2 the
// smallest (then the bias is added). Objects: 3 d in mode 0, else d.
void set_sort_mode(int mode);
int sort_mode();
void clear_sort_list();
int sort_list_count();
void add_sort_object(ViewObject* o);
// Transforms the visible parts into the pool (the vertices stay taken) and
// adds an item for every front-facing triangle.
void add_object_to_sort_list(ModelPart* parts, int part_count, const Matrix* m, ref32<Material>* materials,
                             uint32_t hidden_mask);
// Sorts the list and draws it far to near; the count is left as it was.
void draw_sort_list();
// One object's front faces sorted among themselves (through the shared item
// array, so never while the shared list holds items); its vertices are
// given back.
void draw_object_sorted(ModelPart* parts, int part_count, const Matrix* m, uint32_t hidden_mask);
// One object's front faces in stored order, part by part.
void draw_object_unsorted(ModelPart* parts, int part_count, const Matrix* m, uint32_t hidden_mask);

// Front-facing test of a triangle of pool vertices: clockwise on the screen,
// or by the camera-space normal when a vertex lies before the near plane.
// Edge-on (0) counts as front-facing.
bool is_front_facing(const ScreenVertex* v0, const ScreenVertex* v1, const ScreenVertex* v2);
