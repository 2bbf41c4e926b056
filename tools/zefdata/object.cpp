/*
 * Serialises object descriptions field by field into one growing byte buffer, and builds
 * box-shaped parts to put in them. The block writer puts the form flag in front of the
 * description, which in turn writes face names, parts and reference points. The same full flag
 * must reach each level, since it decides which fields exist and nothing later in the data marks
 * them.
 */
#include "tools/zefdata/object.h"

static void put_vec(Bytes& b, const MeshVec& v) {
    put_f32(b, v.x);
    put_f32(b, v.y);
    put_f32(b, v.z);
}

static void put_part(Bytes& b, const ObjectPart& p, bool full) {
    if (full) {
        // A name of exactly 12 characters fills the field, so its bytes go in as they are.
        if (p.name.size() == 12)
            put_bytes(b, p.name.data(), 12);
        else
            put_name(b, p.name.c_str(), 12);
        put_vec(b, p.pivot);
    }
    put_u32(b, uint32_t(p.vertices.size()));
    for (const MeshVec& v : p.vertices) put_vec(b, v);
    put_u32(b, uint32_t(p.triangles.size()));
    for (const MeshTriangle& t : p.triangles) put_mesh_triangle(b, t);
    if (full) put_zeros(b, 24);
}

Bytes object_description(const ObjectDesc& d, bool full) {
    Bytes b;
    put_u32(b, uint32_t(d.face_names.size()));
    for (const std::string& n : d.face_names) {
        put_name(b, n.c_str(), OBJECT_FACE_NAME);
        put_zeros(b, OBJECT_FACE_ENTRY - OBJECT_FACE_NAME);
    }
    if (full) put_u32(b, uint32_t(d.parts.size()));
    // The short form has no part count, so one part is written even when the list is empty: an
    // empty one with zero vertices and triangles.
    size_t parts = full ? d.parts.size() : 1;
    for (size_t i = 0; i < parts; i++) put_part(b, i < d.parts.size() ? d.parts[i] : ObjectPart{}, full);
    put_zeros(b, 24);
    put_u32(b, uint32_t(d.ref_points.size()));
    for (const MeshVec& v : d.ref_points) put_vec(b, v);
    return b;
}

Bytes object_model_block(const ObjectDesc& d, bool full) {
    Bytes b;
    put_u32(b, full ? 1 : 0);
    put_bytes(b, object_description(d, full));
    return b;
}

ObjectPart box_part(const char* name, MeshVec min, MeshVec max, int16_t code) {
    ObjectPart p;
    p.name = name;
    // Bits 0, 1 and 2 of i choose max over min for x, y and z: corner 5 is (max.x, min.y, max.z).
    // The face table relies on this numbering.
    for (int i = 0; i < 8; i++)
        p.vertices.push_back({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z});
    // Each face as four corners counter-clockwise seen from outside; written
    // the other way round, as the game's front faces run clockwise on screen.
    static const uint16_t faces[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5},
    };
    for (const auto& f : faces) {
        // Splits the face into two triangles sharing corner f[0], with the last two corners
        // swapped to reverse the winding: {0, 2, 3, 1} gives 0, 3, 2 and 0, 1, 3.
        for (int k = 0; k < 2; k++) {
            MeshTriangle t;
            t.v[0] = f[0];
            t.v[1] = f[k + 2];
            t.v[2] = f[k + 1];
            t.code = code;
            p.triangles.push_back(t);
        }
    }
    return p;
}
