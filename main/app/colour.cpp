// Colour octree over a fixed pool of nodes in the game area.
#include "main/app/colour.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/memblock.h"

// Maps colours to palette indices through an octree whose leaves sit seven levels down. Building
// relinks the pool, then inserts the 256 palette entries under a root kept in the ColourTree;
// nodes below it come from one shared free list. Lookups walk down greedily, and a remap table is
// 256 such lookups of blended entries. alloc_colour_nodes must come before the first build.
static ColourNode* node_pool;
static ColourNode* free_nodes;

// Siblings tried, in this order, when the octant's own child is missing.
static const uint8_t NEIGHBOUR_ORDER[7] = {1, 2, 4, 3, 5, 6, 7};

void reset_colour_nodes() {
    free_nodes = node_pool;
    if (!node_pool) return;
    for (int i = 0; i < COLOUR_NODE_COUNT; i++) {
        node_pool[i] = ColourNode{};
        node_pool[i].child[0] = i + 1 < COLOUR_NODE_COUNT ? &node_pool[i + 1] : nullptr;
    }
}

void alloc_colour_nodes() {
    node_pool = static_cast<ColourNode*>(alloc_game_mem(COLOUR_NODE_COUNT * sizeof(ColourNode)));
    reset_colour_nodes();
}

void forget_colour_nodes() {
    node_pool = nullptr;
    free_nodes = nullptr;
}

static ColourNode* take_node() {
    ColourNode* n = free_nodes;
    if (!n) return nullptr;
    // The link must be read before the node is cleared; left in place, it would look like a child
    // in octant 0.
    free_nodes = n->child[0];
    *n = ColourNode{};
    return n;
}

static int octant(const ColourNode* n, const uint8_t* c) {
    return (c[0] >= n->centre[0]) | (c[1] >= n->centre[1]) << 1 | (c[2] >= n->centre[2]) << 2;
}

static void insert_colour(ColourNode* node, const uint8_t* c, int index) {
    while (node->depth < COLOUR_LEAF_DEPTH) {
        int o = octant(node, c);
        ColourNode* next = node->child[o];
        if (!next) {
            next = take_node();
            if (!next) {
                log_debug_error("No more colour nodes");
                return;
            }
            // The step halves per level, 64 under the root down to 1 above the leaves: a component
            // of 200 goes from centre 128 to 192, then 224.
            int step = 1 << (6 - node->depth);
            next->depth = uint8_t(node->depth + 1);
            next->index = -1;
            for (int k = 0; k < 3; k++)
                next->centre[k] = uint8_t(node->centre[k] + ((o >> k) & 1 ? step : -step));
            node->child[o] = next;
        }
        node = next;
    }
    // A leaf spans two values per component, so 100 and 101 share one, and the later palette entry
    // wins.
    memcpy(node->centre, c, 3);
    node->index = index;
}

void build_colour_tree(ColourTree* tree, const uint8_t* palette) {
    // A full pool always suffices: 256 colours need at most 8 + 64 + 5 x 256 = 1352 nodes.
    reset_colour_nodes();
    tree->root = ColourNode{};
    memset(tree->root.centre, 128, 3);
    tree->root.index = -1;
    for (int i = 0; i < 256; i++) insert_colour(&tree->root, palette + 4 * i, i);
    memcpy(tree->palette, palette, sizeof tree->palette);
}

void free_colour_subtree(ColourNode* node) {
    if (!node) return;
    // Children go first, since clearing the node drops its links to them.
    for (int o = 0; o < 8; o++) free_colour_subtree(node->child[o]);
    *node = ColourNode{};
    // A tree's root lives in the tree itself, not in the pool.
    if (node < node_pool || node >= node_pool + COLOUR_NODE_COUNT) return;
    node->child[0] = free_nodes;
    free_nodes = node;
}

int find_nearest_colour(const ColourTree* tree, const uint8_t* c) {
    const ColourNode* node = &tree->root;
    while (node->depth < COLOUR_LEAF_DEPTH) {
        int o = octant(node, c);
        const ColourNode* next = node->child[o];
        // Flips one component, then two, then all three: for octant 5 it tries 4, 7, 1, 6, 0, 3,
        // 2.
        for (int k = 0; !next && k < 7; k++) next = node->child[o ^ NEIGHBOUR_ORDER[k]];
        if (!next) {
            log_debug_error("Illegal tree");
            return -1;
        }
        node = next;
    }
    return node->index;
}

void make_remap_table(const ColourTree* tree, const uint8_t* target, int weight, uint8_t* out) {
    for (int i = 0; i < 256; i++) {
        const uint8_t* p = tree->palette + 4 * i;
        uint8_t blend[3];
        // Weight 0 keeps the entry and 256 gives the target; 64 takes 200 toward 0 as 192 x 200 >>
        // 8 = 150.
        for (int k = 0; k < 3; k++) blend[k] = uint8_t((weight * target[k] + (256 - weight) * p[k]) >> 8);
        out[i] = uint8_t(find_nearest_colour(tree, blend));
    }
}
