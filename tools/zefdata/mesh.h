// Writer of mesh blocks: the geometry of an arena (inside an overlay block,
// and the corridor models of the level sound archive), read in place.
//
// Layout, all little-endian: u32 name count n; n face-texture name slots of
// 10 bytes; 2 bytes of padding when n is odd; u32 node count and that many
// 44-byte nodes; u32 triangle count and that many 36-byte triangles; u32
// vertex count and that many vertices of three f32; one u32 that is not read;
// then the data area that the nodes' two list fields point into (offsets from
// the data area's start).
//
// Node (44 bytes): plane a, b, c, d (f32); s16 child on the negative side and
// s16 child on the positive side (below 0: none); u32 triangle range drawn
// when the eye is on the positive side, u32 range for an eye on the plane or
// below (first index in the high 16 bits, count in the low 16); two u32 list
// offsets; 8 bytes of run-time list heads, written as zero.
//
// Triangle (36 bytes): three u16 vertex indices, s16 colour code, three f32
// (u, v) texel pairs, u8 flags, u8 spare, u8 outline, u8 part id.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

// Triangle flags (byte 32).
constexpr uint8_t MESH_FLOOR_SPAN = 0x01;   // rows of constant depth when the camera is level
constexpr uint8_t MESH_BIND_HIDDEN = 0x02;  // hidden and not solid once bound
constexpr uint8_t MESH_SLIPPERY = 0x04;
constexpr uint8_t MESH_HIDDEN = 0x10;
constexpr uint8_t MESH_NOT_SOLID = 0x20;

struct MeshVec {
    float x, y, z;
};

struct MeshTriangle {
    uint16_t v[3] = {0, 0, 0};
    int16_t code = -1;
    float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    uint8_t flags = 0;
    uint8_t spare = 0;
    uint8_t outline = 0;
    uint8_t part = 0;
};

struct MeshNode {
    float plane[4] = {0, 0, 1, 0};
    int16_t negative = -1;
    int16_t positive = -1;
    uint16_t above_first = 0, above_count = 0;  // eye's value > 0
    uint16_t below_first = 0, below_count = 0;  // eye's value <= 0
    uint32_t list[2] = {0, 0};                  // offsets into the data area
};

struct MeshDesc {
    std::vector<std::string> face_names;  // at most 10 characters each
    std::vector<MeshNode> nodes;
    std::vector<MeshTriangle> triangles;
    std::vector<MeshVec> vertices;
    Bytes data_area;
};

constexpr size_t MESH_NAME_BYTES = 10;
constexpr size_t MESH_NODE_BYTES = 44;
constexpr size_t MESH_TRIANGLE_BYTES = 36;
constexpr size_t MESH_VERTEX_BYTES = 12;

Bytes mesh_block(const MeshDesc& m);
// One 36-byte triangle record.
void put_mesh_triangle(Bytes& b, const MeshTriangle& t);
// Where the sections of the block written for m start.
struct MeshOffsets {
    size_t nodes, triangles, vertices, data_area, end;
};
MeshOffsets mesh_offsets(const MeshDesc& m);
