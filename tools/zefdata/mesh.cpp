/*
 * Serializes a mesh description into one block and computes where each section of that block
 * starts. mesh_block and mesh_offsets walk the same layout separately, so a change to a count,
 * padding or record size in one must be made in the other.
 */
#include "tools/zefdata/mesh.h"

static uint32_t range(uint16_t first, uint16_t count) { return uint32_t(first) << 16 | count; }

MeshOffsets mesh_offsets(const MeshDesc& m) {
    // Each offset points past its section's count word, at the first record. One name and nothing
    // else gives nodes 4 + 10 + 2 + 4 = 20, triangles 24, vertices 28 and data area 32.
    MeshOffsets o;
    size_t n = m.face_names.size();
    o.nodes = 4 + MESH_NAME_BYTES * n + (n & 1 ? 2 : 0) + 4;
    o.triangles = o.nodes + MESH_NODE_BYTES * m.nodes.size() + 4;
    o.vertices = o.triangles + MESH_TRIANGLE_BYTES * m.triangles.size() + 4;
    o.data_area = o.vertices + MESH_VERTEX_BYTES * m.vertices.size() + 4;
    o.end = o.data_area + m.data_area.size();
    return o;
}

void put_mesh_triangle(Bytes& b, const MeshTriangle& t) {
    for (uint16_t v : t.v) put_u16(b, v);
    put_i16(b, t.code);
    for (int i = 0; i < 3; i++) {
        put_f32(b, t.uv[i][0]);
        put_f32(b, t.uv[i][1]);
    }
    put_u8(b, t.flags);
    put_u8(b, t.spare);
    put_u8(b, t.outline);
    put_u8(b, t.part);
}

Bytes mesh_block(const MeshDesc& m) {
    Bytes b;
    put_u32(b, uint32_t(m.face_names.size()));
    for (const std::string& s : m.face_names) put_name(b, s.c_str(), MESH_NAME_BYTES);
    // Names take 10 bytes each, so an odd count needs two more to bring the node count back to a
    // multiple of four.
    if (m.face_names.size() & 1) put_zeros(b, 2);
    put_u32(b, uint32_t(m.nodes.size()));
    for (const MeshNode& n : m.nodes) {
        for (float f : n.plane) put_f32(b, f);
        put_i16(b, n.negative);
        put_i16(b, n.positive);
        put_u32(b, range(n.above_first, n.above_count));
        put_u32(b, range(n.below_first, n.below_count));
        put_u32(b, n.list[0]);
        put_u32(b, n.list[1]);
        put_zeros(b, 8);
    }
    put_u32(b, uint32_t(m.triangles.size()));
    for (const MeshTriangle& t : m.triangles) put_mesh_triangle(b, t);
    put_u32(b, uint32_t(m.vertices.size()));
    for (const MeshVec& v : m.vertices) {
        put_f32(b, v.x);
        put_f32(b, v.y);
        put_f32(b, v.z);
    }
    put_u32(b, 0);
    put_bytes(b, m.data_area);
    return b;
}
