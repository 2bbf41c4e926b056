// Mesh blocks: the geometry of an arena, from its overlay block or from a
// corridor model of the level sound archive, used in place.
//
// A block: u32 name count n; n face-texture name slots of 10 bytes; 2 bytes
// of padding when n is odd; u32 node count and the 44-byte BspNode records;
// u32 triangle count and the 36-byte Triangle records; u32 vertex count and
// the vertices (three f32); one u32 that is not read; then the data area that
// the nodes' two list fields point into (as offsets from its start, until
// the block is unpacked).
#pragma once
#include <cstdint>

struct Arena;
struct BspNode;
struct Triangle;
struct Vector;

// What unpacking a block gives.
struct MeshInfo {
    int32_t node_count;
    int32_t triangle_count;
    int32_t vertex_count;
    int32_t name_count;
    char* names;            // n ten-byte slots; null when n is 0
    BspNode* nodes;
    Triangle* triangles;
    Vector* vertices;
    uint8_t* data_area;
    uint32_t data_size;     // from the data area to the block's end
};

constexpr uint32_t MESH_NAME_SLOT = 10;

// Checks a block of size bytes without changing it: every section inside the
// bytes; at least one node (every walk starts at node 0); every vertex
// coordinate a finite number; every vertex index below the vertex count;
// every colour code of 0 or more below the name count (the face-material
// table has one entry per name); both ranges of every node inside the
// triangle array; every child below the node count, node 0 nobody's child
// and every other node the child of one node at most (so every walk of the
// tree ends); every list offset inside the data area. True, with the
// sections in *out, when it holds.
bool check_mesh(uint8_t* block, uint32_t size, MeshInfo* out);

// check_mesh, then the relocation: each node's two list fields become
// references into the data area. Inconsistent bytes are "Error in data in %s"
// with name. The relocation is done in place, so each block read is unpacked
// once.
void unpack_mesh(uint8_t* block, uint32_t size, const char* name, MeshInfo* out);

// The arena's mesh fields from an unpacked block.
void set_arena_mesh(Arena* arena, const MeshInfo& m);
