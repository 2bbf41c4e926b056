// Writer of object descriptions: the models of enemy types, pick-ups,
// projectiles and props, as the level script's model blocks and the overlay
// model tables carry them, used in place by the game.
//
// Description, all little-endian: u32 n face-texture names; n entries of 16
// bytes (the name in the first 10, zero-padded); in the full form only a u32
// part count p (the short form has one part); each part: in the full form
// its 12-byte name and three f32 (its pivot); u32 vertex count v and v
// vertices of three f32; u32 triangle count t and t 36-byte triangles; in the
// full form 24 further bytes; then 24 bytes; u32 reference point count c and
// c points of three f32.
//
// A model block is a u32 form flag (1 full, 0 short) followed by the
// description.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/mesh.h"

struct ObjectPart {
    std::string name;                    // full form only; at most 12 characters
    MeshVec pivot{0, 0, 0};              // full form only
    std::vector<MeshVec> vertices;
    std::vector<MeshTriangle> triangles;
};

struct ObjectDesc {
    std::vector<std::string> face_names;  // at most 10 characters each
    std::vector<ObjectPart> parts;        // the short form writes only the first
    std::vector<MeshVec> ref_points;
};

constexpr size_t OBJECT_FACE_ENTRY = 16;
constexpr size_t OBJECT_FACE_NAME = 10;

Bytes object_description(const ObjectDesc& d, bool full);
Bytes object_model_block(const ObjectDesc& d, bool full);

// A part shaped as a box from min to max, its six faces facing outward in
// the colour code (a flat colour below 0, else a face-name index).
ObjectPart box_part(const char* name, MeshVec min, MeshVec max, int16_t code);
