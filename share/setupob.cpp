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
#include "share/bytes.h"
#include "share/loadmats.h"
#include "share/readbin.h"

namespace {

constexpr uint32_t FACE_ENTRY = 16;
// A name sits at the start of this block and the pivot at byte 12, so read_part copies the two
// separately.
constexpr uint32_t PART_HEAD = 24;  // full form: name and pivot
constexpr uint32_t SKIPPED = 24;

// A reader over the description that notes its first step past the bytes
// the file holds; every later step gives null.
struct DescReader {
    // Next unread byte; left counts the bytes from here to the end of the description.
    uint8_t* at;
    uint32_t left;
    bool ok = true;

    // Takes a 64-bit length so that a 32-bit count times an element size cannot wrap before the
    // comparison. A refused step moves neither at nor left: with 10 bytes left, take(4) leaves 6,
    // take(8) fails, and a later take(2) fails too although 6 remain.
    uint8_t* take(uint64_t n) {
        if (!ok || n > left) {
            ok = false;
            return nullptr;
        }
        uint8_t* p = at;
        at += n;
        left -= uint32_t(n);
        return p;
    }
    // Gives 0 past the end, so a count read after a failure is harmless, but callers must still
    // test ok to tell it from a stored 0.
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p ? blob_u32(p) : 0;
    }
};

// Writes the minimum x, y, z to box[0..2] and the maximum to box[3..5]. Without vertices the box
// is all zero.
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

// Later users index the vertices and the face names directly from these triangles, so both kinds
// of index are checked against the counts here.
bool triangles_ok(const Triangle* t, uint32_t count, uint32_t vertices, uint32_t names) {
    for (uint32_t i = 0; i < count; i++) {
        Triangle tri = t[i];
        for (uint16_t v : tri.vertex)
            if (v >= vertices) return false;
        // Only a color_code of zero or more is an index into the face names; a negative one passes
        // whatever the count.
        if (tri.color_code >= 0 && uint32_t(tri.color_code) >= names) return false;
    }
    return true;
}

// One part: checked, and filled in when part is given.
bool read_part(DescReader& r, int full, uint32_t names, ModelPart* part) {
    // The short form has no head, so its part keeps the zeroed name and pivot that setup_object
    // gave it.
    uint8_t* head = full ? r.take(PART_HEAD) : nullptr;
    uint32_t v = r.u32();
    if (v > uint32_t(VERTEX_POOL_SIZE)) return false;
    Vector* vertices = reinterpret_cast<Vector*>(r.take(uint64_t(v) * sizeof(Vector)));
    uint32_t t = r.u32();
    Triangle* triangles = reinterpret_cast<Triangle*>(r.take(uint64_t(t) * sizeof(Triangle)));
    if (full) r.take(SKIPPED);
    // The ok test must come first: after a failed take the pointers are null while v and t may
    // still hold large counts.
    if (!r.ok || !triangles_ok(triangles, t, v, names)) return false;
    if (!blob_floats_finite(reinterpret_cast<const uint8_t*>(vertices), uint64_t(v) * 3)) return false;
    // A pass without a part stops here, having read and checked exactly the bytes that a filling
    // pass would.
    if (!part) return true;
    if (head) {
        memcpy(part->name, head, sizeof part->name);
        memcpy(&part->pivot, head + 12, sizeof(Vector));
    }
    part->vertex_count = int32_t(v);
    // Vertices and triangles are not copied, so the loaded file must stay in place as long as the
    // type is used.
    part->vertices = vertices;
    part->triangle_count = int32_t(t);
    part->triangles = triangles;
    float box[6];
    bound_vertices(vertices, int32_t(v), box);
    memcpy(part->local_box, box, sizeof box);
    return true;
}

// The whole description; with a type, its parts are filled in (into parts,
// which holds the part count read).
bool walk_object(DescReader& r, int full, ModelPart* parts, uint32_t* part_count, uint8_t** names,
                 uint32_t* name_count, Vector** ref_points, uint32_t* ref_count) {
    *name_count = r.u32();
    *names = r.take(uint64_t(*name_count) * FACE_ENTRY);
    *part_count = full ? r.u32() : 1;
    // Every part holds at least its two counts.
    if (!r.ok || *part_count > r.left / 8) return false;
    // With neither output wanted, only the names and the two leading counts are read; *ref_count
    // is then left unset. setup_object needs this to size the part array before the filling walk.
    if (parts == nullptr && ref_points == nullptr) return true;
    for (uint32_t i = 0; i < *part_count; i++)
        if (!read_part(r, full, *name_count, parts ? &parts[i] : nullptr)) return false;
    r.take(SKIPPED);
    *ref_count = r.u32();
    // Points beyond the maximum are neither read nor required to be present, while *ref_count
    // keeps the stored number so that setup_object can log the excess.
    uint32_t kept = *ref_count > MAX_REF_POINTS ? MAX_REF_POINTS : *ref_count;
    *ref_points = reinterpret_cast<Vector*>(r.take(uint64_t(kept) * sizeof(Vector)));
    return r.ok && blob_floats_finite(reinterpret_cast<const uint8_t*>(*ref_points), uint64_t(kept) * 3);
}

// If several parts carry the body name, the last one wins. Heads collect into a bit mask: parts 2
// and 5 give 0x24. Parts of the short form have empty names, so they leave the sentinel and an
// empty mask.
void find_named_parts(EnemyType* type) {
    type->body_part = ENEMY_NO_BODY_PART;
    type->head_parts = 0;
    ModelPart* parts = type->parts;
    for (int32_t i = 0; i < type->part_count; i++) {
        if (strncmp(parts[i].name, "XG1_BODY", sizeof parts[i].name) == 0) {
            // The index must stay below the sentinel, or it would read as no body part.
            if (i < ENEMY_NO_BODY_PART) type->body_part = uint8_t(i);
        } else if (strncmp(parts[i].name, "XG1_HEAD", sizeof parts[i].name) == 0 && i < 32) {
            type->head_parts |= 1u << i;
        }
    }
}

}  // namespace

bool check_object(uint8_t* desc, uint32_t bytes, int full, uint32_t* used) {
    DescReader r{desc, bytes};
    uint32_t parts, name_count, ref_count;
    uint8_t* names;
    Vector* refs = nullptr;
    // Null parts with a non-null refs selects the full check that writes nothing.
    bool ok = walk_object(r, full, nullptr, &parts, &names, &name_count, &refs, &ref_count);
    // Set on failure as well, and then counts the bytes up to the step that failed.
    if (used) *used = bytes - r.left;
    return ok;
}

// Changes the description in place, and expects type->name to be filled already because the log
// below prints it.
void setup_object(uint8_t* desc, uint32_t bytes, int full, EnemyType* type, const char* file_name) {
    if (!check_object(desc, bytes, full)) fatal_data_error(file_name);
    DescReader head{desc, bytes};
    uint32_t p, n, c;
    uint8_t* names;
    Vector* refs = nullptr;
    walk_object(head, full, nullptr, &p, &names, &n, nullptr, &c);
    // Packs the 16-byte entries into the 10-byte slots that the material lookup steps by. Entry 1
    // moves from byte 16 to byte 10 and overlaps itself, hence memmove; going upwards, a slot
    // never reaches an entry still to be moved.
    for (uint32_t i = 0; i < n; i++) memmove(names + MATERIAL_NAME_SLOT * i, names + FACE_ENTRY * i, MATERIAL_NAME_SLOT);
    type->material_names = reinterpret_cast<char*>(names);
    type->material_count = int32_t(n);
    type->face_materials = map_face_materials_checked(int(n), reinterpret_cast<char*>(names), nullptr);

    ModelPart* parts = static_cast<ModelPart*>(MemAllocFatal(p * sizeof(ModelPart), "ol", "share\\setupob", 48));
    memset(static_cast<void*>(parts), 0, p * sizeof(ModelPart));
    type->part_count = int32_t(p);
    type->parts = parts;
    // A fresh reader starts over from the top. The packing stayed within the name entries, so the
    // counts and parts behind them are unchanged.
    DescReader r{desc, bytes};
    walk_object(r, full, parts, &p, &names, &n, &refs, &c);
    memset(static_cast<void*>(type->ref_points), 0, sizeof type->ref_points);
    if (c > MAX_REF_POINTS) {
        log_debug_errorf("Too many reference points for %.9s", type->name);
        c = MAX_REF_POINTS;
    }
    memcpy(static_cast<void*>(type->ref_points), refs, c * sizeof(Vector));
    find_named_parts(type);
}

// Frees only the two heap blocks made by setup_object; names, vertices and triangles belong to the
// file's memory. Clearing the pointers makes a second call do nothing.
void free_object(EnemyType* type) {
    if (type->parts) MemFree(type->parts.get(), "share\\setupob", 0);
    if (type->face_materials) MemFree(type->face_materials.get(), "share\\setupob", 0);
    type->parts = nullptr;
    type->face_materials = nullptr;
}

namespace {

// Hands each entry of the directory (up to capacity) to fn with its index,
// name bytes, name length and offset; false at the first entry outside the
// blob or the first that fn refuses.
template <class Fn>
bool walk_types(uint8_t* blob, uint32_t blob_size, const uint8_t* directory, uint32_t capacity, Fn fn) {
    // Tested before the subtraction below, which would otherwise give a meaningless length.
    if (directory < blob || directory > blob + blob_size) return false;
    DescReader dir{const_cast<uint8_t*>(directory), uint32_t(blob + blob_size - directory)};
    uint32_t count = dir.u32();
    if (count > capacity) count = capacity;
    for (uint32_t i = 0; i < count && dir.ok; i++) {
        const uint8_t* len = dir.take(1);
        // The name is not terminated in the directory, so fn must go by the length passed with it.
        const char* name = len ? reinterpret_cast<const char*>(dir.take(*len)) : nullptr;
        uint32_t offset = dir.u32();
        if (!dir.ok) return false;
        if (!fn(i, name, *len, offset)) return false;
    }
    return dir.ok;
}

// A model block at the offset: its form flag and description inside the blob.
bool model_ok(uint8_t* blob, uint32_t blob_size, uint32_t offset) {
    // The first test keeps the subtraction from wrapping for an offset past the end.
    if (offset > blob_size || blob_size - offset < 4) return false;
    return check_object(blob + offset + 4, blob_size - offset - 4, int(blob_u32(blob + offset)));
}

}  // namespace

bool check_enemy_table(uint8_t* blob, uint32_t blob_size, const uint8_t* directory, int capacity) {
    // Offset 0 marks a type without a model in this blob, so there is nothing to check.
    return walk_types(blob, blob_size, directory, uint32_t(capacity), [&](uint32_t, const char*, uint8_t, uint32_t offset) {
        return offset == 0 || model_ok(blob, blob_size, offset);
    });
}

void build_enemy_table(uint8_t* blob, uint32_t blob_size, const uint8_t* directory, EnemyType* table,
                       int capacity, const char* file_name) {
    if (!check_enemy_table(blob, blob_size, directory, capacity)) fatal_data_error(file_name);
    if (blob_u32(directory) > uint32_t(capacity)) log_debug_error("Overflowed enemy table");
    walk_types(blob, blob_size, directory, uint32_t(capacity), [&](uint32_t i, const char* name, uint8_t len, uint32_t offset) {
        EnemyType* type = &table[i];
        // A name may end early at a zero byte; one that fills the field is cut so that a
        // terminator always fits.
        size_t n = strnlen(name, len);
        if (n >= sizeof type->name) {
            log_debug_errorf("Enemy type name %.*s cut to %zu characters", int(n), name, sizeof type->name - 1);
            n = sizeof type->name - 1;
        }
        memset(type->name, 0, sizeof type->name);
        memcpy(type->name, name, n);
        type->is_overlay = offset == 0;
        if (offset == 0) {
            type->parts = nullptr;
            return true;
        }
        // An earlier type's set-up may have changed these bytes (a model laid
        // over the directory): the offset is checked again before use.
        if (!model_ok(blob, blob_size, offset)) fatal_data_error(file_name);
        setup_object(blob + offset + 4, blob_size - offset - 4, int(blob_u32(blob + offset)), type, file_name);
        finish_enemy_type(type);
        return true;
    });
}
