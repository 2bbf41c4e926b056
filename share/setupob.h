// Model objects: the parts of a model, built from an object description that
// stays in place in a loaded file (the parts point into it).
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/maths.h"

struct Triangle;
struct ScreenVertex;

constexpr int MAX_REF_POINTS = 8;

#pragma pack(push, 1)
struct ModelPart {
    char name[12];                          // empty in the short form
    int32_t vertex_count;
    int32_t triangle_count;
    ref32<Vector> vertices;                 // model space
    ref32<Triangle> triangles;              // shared by clones
    ref32<ScreenVertex> drawn_vertices;     // first pool vertex while the part is drawn
    Vector pivot;                           // zero in the short form
    float local_box[6];                     // min x, y, z, max x, y, z of the vertices
    float world_box[6];                     // the part in the world this frame
};
#pragma pack(pop)

static_assert(sizeof(ModelPart) == 92);
static_assert(offsetof(ModelPart, vertex_count) == 12);
static_assert(offsetof(ModelPart, triangle_count) == 16);
static_assert(offsetof(ModelPart, vertices) == 20);
static_assert(offsetof(ModelPart, triangles) == 24);
static_assert(offsetof(ModelPart, drawn_vertices) == 28);
static_assert(offsetof(ModelPart, pivot) == 32);
static_assert(offsetof(ModelPart, local_box) == 44);
static_assert(offsetof(ModelPart, world_box) == 68);

struct EnemyType;

// Builds the type's face-material table, parts and reference points from the
// object description at desc (full form when full is set, else the short
// form of one unnamed part). The description stays where it lies: its name
// list is rewritten in place into packed 10-byte slots and the parts point
// at its vertices and triangles. bytes is what the loaded file holds from
// desc on; counts and sizes beyond it, vertex indices outside a part, colour
// codes of 0 or more beyond the face names, a part of more vertices than
// the vertex pool holds and a vertex or kept reference point that is no
// finite number are "Error in data in %s" with file_name.
void setup_object(uint8_t* desc, uint32_t bytes, int full, EnemyType* type, const char* file_name);

// The checks of setup_object without a report: true when it would build;
// *used (when given) the bytes the description takes.
bool check_object(uint8_t* desc, uint32_t bytes, int full, uint32_t* used = nullptr);
// The checks of build_enemy_table without a report.
bool check_enemy_table(uint8_t* blob, uint32_t blob_size, const uint8_t* directory, int capacity);

// Fills up to capacity records of table from a directory of enemy types
// (u32 count; entries of u8 L, L name bytes, u32 offset of the form flag and
// description from the blob start; offset 0 an overlay type) inside the
// blob of blob_size bytes. More entries than capacity log "Overflowed enemy
// table" and build capacity records; an entry or description outside the
// blob is "Error in data in %s" with file_name.
void build_enemy_table(uint8_t* blob, uint32_t blob_size, const uint8_t* directory, EnemyType* table,
                       int capacity, const char* file_name);

// The parts block and face-material table of a type set up here, freed.
void free_object(EnemyType* type);
