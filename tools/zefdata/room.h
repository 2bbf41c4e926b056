// Procedural rooms and the BSP builder that turns them into mesh blocks.
//
// A room is a list of convex planar faces. A face's points run counter-
// clockwise seen from the side it faces (its front); the builder writes each
// triangle the other way round, since the game's front faces run clockwise
// on the screen (y grows downward there).
//
// The tree that build_room_mesh writes keeps what the renderer, the sweep
// and the traces rely on:
// - every triangle lies in its node's plane;
// - a node's two ranges are contiguous runs of the triangle array, the one
//   at node byte 20 the triangles facing the plane's positive side, the one
//   at 24 those facing its negative side;
// - node 0 is the root and every other node has exactly one parent, so the
//   children form a tree;
// - no vertex lies inside another triangle's edge (split edges are mended),
//   so triangles that meet along an edge share its two vertices; only a
//   coplanar face turned the other way (never drawn with it) may differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mti.h"

struct RoomFace {
    std::vector<MeshVec> points;             // convex, counter-clockwise from the front
    std::vector<std::pair<float, float>> uv; // per point; empty: planar mapping at texel_scale
    int16_t code = -1;                        // ColorCode
    uint8_t flags = 0;
    uint8_t outline = 0;
    uint8_t part = 0;
    float texel_scale = 0.5f;                 // texels per world unit of the planar mapping
};

struct Room {
    std::vector<std::string> face_names;
    std::vector<RoomFace> faces;
};

// What a face added by the builders below looks like.
struct FaceStyle {
    int16_t code = -1;
    uint8_t flags = 0;
    uint8_t part = 0;
};

// A quad of four points counter-clockwise from its front.
void room_quad(Room& r, MeshVec a, MeshVec b, MeshVec c, MeshVec d, FaceStyle s);

// An opening in a wall of room_box: wall 0 faces +y (the wall at min y), 1
// faces -x (at max x), 2 faces -y (at max y), 3 faces +x (at min x); from and
// to along the wall (x for walls 0 and 2, y for 1 and 3), bottom and top in z.
// A passage of the given depth leads out of the box through it (its floor,
// ceiling and sides face inward; its far end is open).
struct RoomDoor {
    int wall = 0;
    float from = 0, to = 0;
    float bottom = 0, top = 0;
    float depth = 0;
};

// The inside of a box: floor, ceiling and four walls facing inward, with
// openings. styles: floor, ceiling, walls 0..3; faces past the end of the
// list take its last style (so one style serves all, and floor, ceiling and
// wall serve every wall).
void room_box(Room& r, MeshVec min, MeshVec max, const std::vector<FaceStyle>& styles,
              const std::vector<RoomDoor>& doors = {});
// A solid block standing in the room (a pillar or a raised floor): its top
// and four sides facing outward; no bottom.
void room_block(Room& r, MeshVec min, MeshVec max, FaceStyle top, FaceStyle sides);
// A ramp rising along +x (dir 0), +y (1), -x (2) or -y (3) from height
// min.z at its low end to max.z at its high end, over the box's footprint:
// the slope, its two side triangles and the high end's wall, facing outward.
void room_ramp(Room& r, MeshVec min, MeshVec max, int dir, FaceStyle slope, FaceStyle sides);

// The mesh block description of a room's BSP tree (see above). Each node's
// two lists point at a u32 count of 0 in the data area.
MeshDesc build_room_mesh(const Room& r);

// A sample arena: a 1024 x 768 x 320 room with a doorway and its passage,
// a pillar, a raised floor with a ramp onto it, a flat-coloured part (a
// panel, part 1) and a floor strip drawn with rows of constant depth. Its
// face names are those of sample_room_materials(), textures whose palette
// indices rise with brightness (the room looks right on a grey ramp).
Room sample_room();
std::vector<MtiMaterial> sample_room_materials();
