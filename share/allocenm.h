// Enemy types: the shape of an alien (model parts, reference points, the
// destroyed variant), their clones and box types.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "share/setupob.h"

struct Material;

constexpr int MAX_ENEMY_TYPES = 80;  // EnemyTypeTable, in the space from start-up
constexpr uint8_t ENEMY_NO_BODY_PART = 0xFF;

#pragma pack(push, 1)
struct EnemyType {
    char name[9];               // at most 8 characters, zero-terminated
    uint8_t wreck_countdown;    // frames left, only in clones on the wreck list
    uint8_t is_overlay;         // model lives in the arena overlay, built on first use
    // Index of the part named "XG1_BODY", ENEMY_NO_BODY_PART none. It is also
    // the anchor part when a multi-part alien is split at a BSP plane (32 or
    // more: no anchor), and head_parts the parts that follow the anchor.
    uint8_t body_part;
    uint32_t head_parts;        // bit i: part i is named "XG1_HEAD"
    ref32<ref32<Material>> face_materials;  // one Material per face-texture name; shared by clones
    // The packed 10-byte face-texture names inside the loaded file. In the
    // hardware programs a box type keeps its chunk texture here instead.
    ref32<char> material_names;
    int32_t material_count;
    int32_t part_count;
    ref32<ModelPart> parts;     // null for an overlay type not yet built
    Vector ref_points[MAX_REF_POINTS];  // model space, unused ones zero
    // Table records: the destroyed variant (the type named like this one with
    // "D" appended). Clones on the wreck list: the list link.
    ref32<EnemyType> wreck;
};

// The block of a box type: its one part followed by its twelve triangles.
// The eight vertices are a separate block of BOX_TYPE_VERTEX_BYTES.
struct BoxTypeBlock {
    ModelPart part;
    Triangle triangles[12];
};
#pragma pack(pop)

constexpr size_t BOX_TYPE_VERTEX_BYTES = 8 * sizeof(Vector);

static_assert(sizeof(EnemyType) == 136);
static_assert(offsetof(EnemyType, wreck_countdown) == 9);
static_assert(offsetof(EnemyType, is_overlay) == 10);
static_assert(offsetof(EnemyType, body_part) == 11);
static_assert(offsetof(EnemyType, head_parts) == 12);
static_assert(offsetof(EnemyType, face_materials) == 16);
static_assert(offsetof(EnemyType, material_names) == 20);
static_assert(offsetof(EnemyType, material_count) == 24);
static_assert(offsetof(EnemyType, part_count) == 28);
static_assert(offsetof(EnemyType, parts) == 32);
static_assert(offsetof(EnemyType, ref_points) == 36);
static_assert(offsetof(EnemyType, wreck) == 132);
static_assert(sizeof(BoxTypeBlock) == 524);
static_assert(BOX_TYPE_VERTEX_BYTES == 96);

// ---- type records (the table itself is EnemyTypeTable, main/aliens) ----
// A copy of the record with its own part array and vertex arrays; triangles
// and material tables stay shared. An overlay type without parts is built
// first; one that stays without parts logs "Failed to resolve overlay alien
// %s" and gives null.
EnemyType* clone_enemy_type(EnemyType* type);
// Frees a clone's vertex arrays, its part array and the record.
void free_enemy_clone(EnemyType* clone);
// A record of one box part of a by b by c centred on the origin, named so.
EnemyType* make_box_enemy_type(const char* name, float a, float b, float c);
// Builds an overlay type's parts from the model of its name in the current
// arena overlay; nothing when there is none.
void resolve_overlay_enemy(EnemyType* type);
// The parts and face materials of a table record, freed and cleared.
void free_enemy_type_data(EnemyType* type);
// Called for every type built from a model block; returns it.
EnemyType* finish_enemy_type(EnemyType* type);
// Index of the first table record of exactly that name, else "ENEMY name
// %s not found" and -1.
int find_enemy_type(const char* name);
