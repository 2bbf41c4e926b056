// Enemy-type records: clones that own their vertices, box types of the
// sprite aliens, overlay types built on first use, and the lookup by name.
#include "share/allocenm.h"

#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/zeffopen.h"
#include "main/render/chunks.h"
#include "main/render/overlay.h"
#include "share/readbin.h"

namespace {

// Builds, copies and frees the heap records that describe an enemy's shape. A record points to a
// part array, and each part points to its own vertex and triangle arrays. Cloning duplicates the
// record, parts and vertices but leaves triangles and materials pointing at the source, so the
// source has to outlive its clones. A record flagged by null parts is first filled from the
// current overlay, and one still without parts cannot be cloned.
constexpr const char* SOURCE = "share\\allocenm";

// Corner order of the box type's twelve triangles.
constexpr uint16_t BOX_FACES[12][3] = {{0, 1, 2}, {1, 2, 3}, {0, 4, 6}, {0, 2, 6}, {0, 1, 5}, {0, 5, 4},
                                       {1, 5, 7}, {1, 3, 7}, {3, 2, 6}, {3, 7, 6}, {5, 4, 6}, {5, 7, 6}};
// Given to all twelve triangles of a box as their color_code.
constexpr int16_t BOX_COLOUR = -1024;

// Zeroes the whole field, then copies at most size bytes. A terminator remains only when name is
// shorter than the field: 8 characters fit a 9-byte field.
void copy_name(char* out, size_t size, const char* name) {
    memset(out, 0, size);
    memcpy(out, name, strnlen(name, size));
}

}  // namespace

EnemyType* clone_enemy_type(EnemyType* type) {
    if (!type->parts) resolve_overlay_enemy(type);
    if (!type->parts) {
        log_debug_errorf("Failed to resolve overlay alien %.9s", type->name);
        return nullptr;
    }
    EnemyType* clone = static_cast<EnemyType*>(MemAllocFatal(sizeof(EnemyType), "cen", SOURCE, __LINE__));
    memcpy(static_cast<void*>(clone), type, sizeof(EnemyType));
    int32_t n = type->part_count;
    ModelPart* parts = static_cast<ModelPart*>(MemAllocFatal(size_t(n) * sizeof(ModelPart), "cob", SOURCE, __LINE__));
    memcpy(static_cast<void*>(parts), type->parts.get(), size_t(n) * sizeof(ModelPart));
    for (int32_t i = 0; i < n; i++) {
        size_t bytes = size_t(parts[i].vertex_count) * sizeof(Vector);
        // A part without vertices still gets a one-byte block, so every part of the clone owns a
        // block to free.
        Vector* v = static_cast<Vector*>(MemAllocFatal(bytes ? bytes : 1, "cvt", SOURCE, __LINE__));
        if (bytes) memcpy(static_cast<void*>(v), parts[i].vertices.get(), bytes);
        // Until this store the copied part still points at the source's vertices, and freeing the
        // clone would free those.
        parts[i].vertices = v;
    }
    clone->parts = parts;
    return clone;
}

// Vertex blocks go first because their pointers are stored in the part array. Triangles are left
// alone, as they belong to the source type.
void free_enemy_clone(EnemyType* clone) {
    ModelPart* parts = clone->parts;
    for (int32_t i = 0; parts && i < clone->part_count; i++)
        if (parts[i].vertices) MemFree(parts[i].vertices.get(), SOURCE, __LINE__);
    if (parts) MemFree(parts, SOURCE, __LINE__);
    MemFree(clone, SOURCE, __LINE__);
}

EnemyType* make_box_enemy_type(const char* name, float a, float b, float c) {
    EnemyType* type = static_cast<EnemyType*>(MemAllocFatal(sizeof(EnemyType), "cen", SOURCE, __LINE__));
    memset(static_cast<void*>(type), 0, sizeof(EnemyType));
    copy_name(type->name, sizeof type->name, name);
    type->body_part = ENEMY_NO_BODY_PART;
    type->part_count = 1;
    BoxTypeBlock* block = static_cast<BoxTypeBlock*>(MemAllocFatal(sizeof(BoxTypeBlock), "cob", SOURCE, __LINE__));
    memset(static_cast<void*>(block), 0, sizeof(BoxTypeBlock));
    Vector* v = static_cast<Vector*>(MemAllocFatal(BOX_TYPE_VERTEX_BYTES, "cpnt", SOURCE, __LINE__));
    float half[3] = {a / 2, b / 2, c / 2};
    // Bits 0, 1 and 2 of i pick the positive side in x, y and z, the numbering BOX_FACES relies
    // on. Corner 5 (binary 101) is (a/2, -b/2, c/2).
    for (int i = 0; i < 8; i++)
        v[i] = Vector{i & 1 ? half[0] : -half[0], i & 2 ? half[1] : -half[1], i & 4 ? half[2] : -half[2]};
    ModelPart part{};
    copy_name(part.name, sizeof part.name, name);
    part.vertex_count = 8;
    part.triangle_count = 12;
    part.vertices = v;
    part.triangles = block->triangles;
    // Minimum corner first, then maximum.
    const float box[6] = {-half[0], -half[1], -half[2], half[0], half[1], half[2]};
    memcpy(part.local_box, box, sizeof box);
    block->part = part;
    for (int t = 0; t < 12; t++) {
        Triangle tri{};
        memcpy(tri.vertex, BOX_FACES[t], sizeof tri.vertex);
        tri.color_code = BOX_COLOUR;
        block->triangles[t] = tri;
    }
    // The part is the block's first member, so this is also the block's address, and freeing parts
    // releases the triangles with it.
    type->parts = &block->part;
    // The hardware programs draw the sprite from its strip's texture, kept
    // here in place of the face-texture names a box type has none of.
    type->material_names = reinterpret_cast<char*>(get_chunk_texture(name));
    return type;
}

void resolve_overlay_enemy(EnemyType* type) {
    char name[sizeof type->name];
    memcpy(name, type->name, sizeof name);
    uint8_t* model = find_overlay_entry(1, name);
    if (!model) return;
    uint8_t* end = get_overlay_data() + overlay_block_size();
    // The entry must lie within the overlay and hold its leading 4-byte number before that is
    // read. With 100 bytes left, setup_object gets the 96 that follow. On either early return the
    // parts stay null, which clone_enemy_type tests.
    if (model > end || end - model < 4) return;
    setup_object(model + 4, uint32_t(end - model - 4), int(blob_u32(model)), type, name);
}

void free_enemy_type_data(EnemyType* type) { free_object(type); }

EnemyType* finish_enemy_type(EnemyType* type) { return type; }

int find_enemy_type(const char* name) {
    for (int i = 0; i < MAX_ENEMY_TYPES; i++)
        if (match_name(EnemyTypeTable[i].name, name)) return i;
    log_debug_errorf("ENEMY name %s not found", name);
    return -1;
}
