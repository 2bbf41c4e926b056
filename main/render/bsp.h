// Mesh triangles, BSP nodes and the view objects placed in the tree.
//
// Triangle and BspNode are used in place inside loaded mesh blocks, so their
// layouts are file formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"

// Triangle flags (byte 32).
constexpr uint8_t TRI_FLOOR_SPAN = 0x01;   // constant depth along rows when the camera is level
constexpr uint8_t TRI_BIND_HIDDEN = 0x02;  // made hidden and not solid when the mesh is bound
constexpr uint8_t TRI_SLIPPERY = 0x04;
constexpr uint8_t TRI_HIDDEN = 0x10;
constexpr uint8_t TRI_NOT_SOLID = 0x20;

// Triangle outline byte (byte 34).
constexpr uint8_t TRI_OUTLINE_ON = 0x80;
constexpr uint8_t TRI_EDGE_01 = 0x10;
constexpr uint8_t TRI_EDGE_12 = 0x20;
constexpr uint8_t TRI_EDGE_02 = 0x40;

// ViewObject flags.
constexpr uint32_t VO_SORT_ITEM = 0x01;      // one item of the node's sort list
constexpr uint32_t VO_SEGMENT = 0x02;        // box holds two end points
constexpr uint32_t VO_SPLIT_SEGMENT = 0x04;  // a segment that may be cut at node planes
constexpr uint32_t VO_HERO_LIST = 0x08;      // straight into the hero's node list

constexpr int MaxObjects = 191;  // view objects per arena and frame

#pragma pack(push, 1)
struct Triangle {
    uint16_t vertex[3];   // indices into the mesh's vertex array
    int16_t color_code;   // ColorCode
    float uv[3][2];       // texture coordinates of each corner, in texels
    uint8_t flags;        // TRI_*; bytes 32..35 are also read as one u32
    uint8_t spare;        // carried, never interpreted
    uint8_t outline;      // TRI_OUTLINE_ON and TRI_EDGE_*
    uint8_t part_id;      // 0 none
};

struct BspNode {
    float plane[4];              // a, b, c, d: value of p is a px + b py + c pz + d
    int16_t negative_child;      // node index; below 0 no child (an empty region)
    int16_t positive_child;
    uint32_t range_above;        // drawn when the eye's value is > 0: first << 16 | count
    uint32_t range_below;        // drawn when the eye's value is <= 0
    ref32<uint8_t> data_list[2]; // file offsets into the data area until the mesh is unpacked
    // Object lists of the two sides as the file carries them. They are never
    // followed: the renderer keeps the lists in a BspNodeObjects array indexed
    // like the nodes, so bytes read from a file are never used as pointers.
    uint32_t positive_objects;
    uint32_t negative_objects;
};
#pragma pack(pop)

static_assert(sizeof(Triangle) == 36);
static_assert(offsetof(Triangle, color_code) == 6);
static_assert(offsetof(Triangle, uv) == 8);
static_assert(offsetof(Triangle, flags) == 32);
static_assert(offsetof(Triangle, outline) == 34);
static_assert(offsetof(Triangle, part_id) == 35);

static_assert(sizeof(BspNode) == 44);
static_assert(offsetof(BspNode, negative_child) == 16);
static_assert(offsetof(BspNode, positive_child) == 18);
static_assert(offsetof(BspNode, range_above) == 20);
static_assert(offsetof(BspNode, range_below) == 24);
static_assert(offsetof(BspNode, data_list) == 28);
static_assert(offsetof(BspNode, positive_objects) == 36);
static_assert(offsetof(BspNode, negative_objects) == 40);

struct ViewObject;
using ViewObjectDrawFn = void (*)(ViewObject*);

// An entry of an arena's view object list. It is no file format and no
// record points into it, so it is an ordinary struct with ordinary pointers.
struct ViewObject {
    ViewObject* link;       // next entry in a node's object list
    ViewObjectDrawFn draw;
    float depth;            // camera z; larger is farther
    uint32_t flags;         // VO_*
    float box[6];           // min x, y, z, max x, y, z; or a segment's two end points
    union {
        void* object;       // what the call-back draws
        intptr_t number;    // or a number (a projectile slot, ...)
    };
    uint32_t part_mask;     // parts of a multi-part alien this entry draws; 0 all
};

// The run-time object lists of one BSP node (positive and negative side),
// kept beside the node array; empty between frames.
struct BspNodeObjects {
    ViewObject* positive;
    ViewObject* negative;
};

struct ScreenVertex;
struct Vector;

// ---- the BSP model renderer ----
// A model (an arena) is drawn far to near: the eye's side of each node plane
// decides which subtree comes first. View objects are dropped down the tree
// into the object list of a leaf side (where that side has no child) and
// drawn when the walk passes it. The lists live in a side array indexed like
// the nodes, emptied as they are drawn and cleared with every model drawn.

constexpr int MAX_BSP_NODES = 32768;  // a child index is an s16

// 1 while the camera has no roll: floor triangles may then use rows of
// constant depth. Set by the level's frame and the scripted camera.
extern int32_t camera_level;
// Non-zero: every drawn triangle is also outlined in this colour (a
// development key).
extern int32_t wire_colour;

// Draws the model and the count objects of the array (which has room for
// MaxObjects + 1 entries: split entries take free slots up to MaxObjects).
// Nothing when verts is null.
void draw_bsp_model(const Vector* eye, BspNode* nodes, Triangle* triangles, ScreenVertex* verts, int count,
                    ViewObject* objects);
// Draws the subtree of a node of the current model.
void walk_bsp_tree(int node);
// Draws triangles first .. first + count - 1 of the current model.
void draw_triangle_range(int count, int first);
void draw_node_objects(ViewObject* list, bool special);
void insert_node_object(ViewObject* o, ViewObject** list);
// Drops every entry into a leaf-side list of the current model's side array;
// returns the count, grown by the entries split off.
int place_view_objects(BspNode* nodes, int count, ViewObject* objects);
// The point where the segment p1 p2 meets the plane (f1 the plane value of p1).
void split_segment_at_plane(float f1, const Vector* p1, const Vector* p2, const BspNode* plane, Vector* out);
// The object list of a side of a node of the model being drawn (the
// tornado's pieces are put there).
ViewObject** bsp_node_list(int node, bool positive);
