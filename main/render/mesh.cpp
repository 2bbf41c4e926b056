// Mesh blocks: checked once when they are unpacked, so the renderer, the
// sweep and the traces can follow indices, ranges and links without checks.
#include "main/render/mesh.h"

#include <cstring>
#include <vector>

#include "main/app/debuglog.h"
#include "main/level/arena.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "share/bytes.h"

// Reads a u32 count at *at and steps over it and count records of `each`
// bytes; false when that leaves the block.
static bool take_section(uint32_t size, uint64_t* at, uint32_t each, const uint8_t* block, uint32_t* count) {
    if (*at + 4 > size) return false;
    *count = blob_u32(block + *at);
    *at += 4;
    uint64_t bytes = uint64_t(*count) * each;
    if (*count > INT32_MAX || bytes > size - *at) return false;
    *at += bytes;
    return true;
}

static bool range_ok(uint32_t range, uint32_t triangles) {
    return (range >> 16) + (range & 0xffff) <= triangles;
}

static bool triangles_ok(const Triangle* t, uint32_t count, uint32_t vertices, uint32_t names) {
    for (uint32_t i = 0; i < count; i++) {
        Triangle tri;
        memcpy(&tri, t + i, sizeof tri);
        for (uint16_t v : tri.vertex)
            if (v >= vertices) return false;
        if (tri.color_code >= 0 && uint32_t(tri.color_code) >= names) return false;
    }
    return true;
}

static bool nodes_ok(const BspNode* nodes, uint32_t count, uint32_t triangles) {
    std::vector<uint8_t> parents(count, 0);
    for (uint32_t i = 0; i < count; i++) {
        BspNode n;
        memcpy(&n, nodes + i, sizeof n);
        if (!range_ok(n.range_above, triangles) || !range_ok(n.range_below, triangles)) return false;
        for (int16_t child : {n.negative_child, n.positive_child}) {
            if (child < 0) continue;
            if (uint32_t(child) >= count || child == 0 || parents[child]++) return false;
        }
    }
    return true;
}

bool check_mesh(uint8_t* block, uint32_t size, MeshInfo* out) {
    MeshInfo m{};
    uint32_t names, nodes, tris, verts;
    uint64_t at = 0;
    if (!take_section(size, &at, MESH_NAME_SLOT, block, &names)) return false;
    if (names & 1) at += 2;
    uint64_t node_at = at + 4;
    // Every walk starts at node 0.
    if (!take_section(size, &at, sizeof(BspNode), block, &nodes) || nodes == 0) return false;
    uint64_t tri_at = at + 4;
    if (!take_section(size, &at, sizeof(Triangle), block, &tris)) return false;
    uint64_t vert_at = at + 4;
    // The arena drawer takes every vertex of a mesh from the vertex pool at once.
    if (!take_section(size, &at, sizeof(Vector), block, &verts) || verts > VERTEX_POOL_SIZE) return false;
    if (at + 4 > size) return false;
    at += 4;
    m.node_count = int32_t(nodes);
    m.triangle_count = int32_t(tris);
    m.vertex_count = int32_t(verts);
    m.name_count = int32_t(names);
    m.names = names ? reinterpret_cast<char*>(block + 4) : nullptr;
    m.nodes = reinterpret_cast<BspNode*>(block + node_at);
    m.triangles = reinterpret_cast<Triangle*>(block + tri_at);
    m.vertices = reinterpret_cast<Vector*>(block + vert_at);
    m.data_area = block + at;
    m.data_size = uint32_t(size - at);
    // Vertices become screen positions and contacts of the movers.
    if (!blob_floats_finite(block + vert_at, uint64_t(verts) * 3)) return false;
    if (!triangles_ok(m.triangles, tris, verts, names)) return false;
    if (!nodes_ok(m.nodes, nodes, tris)) return false;
    *out = m;
    return true;
}

void unpack_mesh(uint8_t* block, uint32_t size, const char* name, MeshInfo* out) {
    if (!check_mesh(block, size, out)) fatal_data_error(name);
    // Nothing reads the node lists; one that points past the data area
    // becomes a null reference rather than a reason to refuse the mesh.
    for (int32_t i = 0; i < out->node_count; i++) {
        BspNode& n = out->nodes[i];
        for (int k = 0; k < 2; k++) {
            uint32_t offset = n.data_list[k].raw();
            n.data_list[k] = offset <= out->data_size ? ref32<uint8_t>(out->data_area + offset) : ref32<uint8_t>(nullptr);
        }
    }
}

void set_arena_mesh(Arena* arena, const MeshInfo& m) {
    arena->vertex_count = m.vertex_count;
    arena->triangle_count = m.triangle_count;
    arena->node_count = m.node_count;
    arena->face_name_count = m.name_count;
    arena->face_names = m.names;
    arena->vertices = m.vertices;
    arena->triangles = m.triangles;
    arena->nodes = m.nodes;
    arena->node_data = m.data_area;
}
