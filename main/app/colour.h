// The colour octree that finds a palette index for any colour, and the
// 256-byte remap tables built with it (fog, tint and fade tables).
#pragma once
#include <cstdint>

#include "platform/ref32.h"

// One octree node. Components are compared position by position in the
// order of the palette the tree was built from (a tree of palette_shadow
// works in blue, green, red order). Child bits of the octant: 1 first
// component at or above the centre, 2 second, 4 third. A free node links the
// free list through child[0].
#pragma pack(push, 1)
struct ColourNode {
    uint8_t centre[3];
    uint8_t depth;       // 0 root .. 7 leaf
    int32_t index;       // palette index of a leaf, -1 none
    ref32<ColourNode> child[8];
};
#pragma pack(pop)
static_assert(sizeof(ColourNode) == 40);

constexpr int COLOUR_NODE_COUNT = 1352;
constexpr int COLOUR_LEAF_DEPTH = 7;

// The root and the 1024-byte palette (256 entries of 4 bytes, the fourth
// ignored) the tree was built from.
#pragma pack(push, 1)
struct ColourTree {
    ColourNode root;
    uint8_t palette[1024];
};
#pragma pack(pop)
static_assert(sizeof(ColourTree) == 1064);

// The node pool: taken once from the game area (start-up), forgotten at
// shut-down. Building a tree relinks the whole pool, so only the tree built
// last is valid.
void alloc_colour_nodes();
void forget_colour_nodes();
void reset_colour_nodes();
void build_colour_tree(ColourTree* tree, const uint8_t* palette1024);
void free_colour_subtree(ColourNode* node);
// The index of the leaf a greedy descent reaches; -1 ("Illegal tree" logged)
// at a node without children.
int find_nearest_colour(const ColourTree* tree, const uint8_t* colour);
// out[i] = nearest index of entry i blended toward target by weight/256.
void make_remap_table(const ColourTree* tree, const uint8_t* target, int weight, uint8_t* out);
