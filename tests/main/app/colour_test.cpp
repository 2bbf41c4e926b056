#include "main/app/colour.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "main/app/memblock.h"
#include "tests/main/app/applog.h"

namespace {

static_assert(offsetof(ColourNode, depth) == 3);
static_assert(offsetof(ColourNode, index) == 4);
static_assert(offsetof(ColourNode, child) == 8);

void ensure_nodes() {
    static bool done;
    if (done) return;
    if (!memblock.base) {
        memblock.units = 64;
        init_memblock();
    }
    alloc_colour_nodes();
    done = true;
}

// 256 entries of 4 bytes, each in a leaf of its own: a 6x6x6 cube of steps
// of 51 and a grey ramp for the rest (a leaf holds two values a component).
std::vector<uint8_t> distinct_palette() {
    std::vector<uint8_t> p(1024, 0);
    for (int i = 0; i < 256; i++) {
        uint8_t* e = &p[4 * i];
        if (i < 216) {
            e[0] = uint8_t(51 * (i % 6));
            e[1] = uint8_t(51 * (i / 6 % 6));
            e[2] = uint8_t(51 * (i / 36));
        } else {
            e[0] = e[1] = e[2] = uint8_t(10 + 6 * (i - 216));
        }
        e[3] = uint8_t(i);  // the fourth byte is ignored
    }
    return p;
}

struct Colours : testing::Test {
    ColourTree tree;
    void SetUp() override { ensure_nodes(); }
};

TEST_F(Colours, WeightZeroGivesTheIdentityTable) {
    std::vector<uint8_t> pal = distinct_palette();
    build_colour_tree(&tree, pal.data());
    EXPECT_EQ(memcmp(tree.palette, pal.data(), 1024), 0);
    uint8_t target[3] = {255, 0, 0};
    uint8_t table[256];
    make_remap_table(&tree, target, 0, table);
    for (int i = 0; i < 256; i++) EXPECT_EQ(table[i], i);
}

TEST_F(Colours, WeightFullMapsEverythingToTheTarget) {
    std::vector<uint8_t> pal = distinct_palette();
    build_colour_tree(&tree, pal.data());
    uint8_t target[3] = {102, 51, 255};  // entry 2 + 6 + 5*36 = 188
    uint8_t table[256];
    make_remap_table(&tree, target, 256, table);
    for (int i = 0; i < 256; i++) EXPECT_EQ(table[i], 188) << i;
    // Half way: entry 0 (black) toward white lands on a mid grey of the cube.
    uint8_t white[3] = {255, 255, 255};
    make_remap_table(&tree, white, 128, table);
    const uint8_t grey[3] = {127, 127, 127};
    EXPECT_EQ(table[0], find_nearest_colour(&tree, grey));
}

TEST_F(Colours, EqualEntriesMakeOneLeafOfTheLastIndex) {
    std::vector<uint8_t> pal(1024, 0);
    for (int i = 0; i < 256; i++) memset(&pal[4 * i], 77, 3);
    build_colour_tree(&tree, pal.data());
    const uint8_t probes[][3] = {{77, 77, 77}, {0, 0, 0}, {255, 255, 255}, {0, 255, 0}};
    for (const auto& c : probes) EXPECT_EQ(find_nearest_colour(&tree, c), 255);
    uint8_t table[256];
    uint8_t target[3] = {0, 0, 0};
    make_remap_table(&tree, target, 0, table);
    for (int i = 0; i < 256; i++) EXPECT_EQ(table[i], 255);
}

TEST_F(Colours, GreedySearchTriesTheNeighboursInOrder) {
    // Two colours: one in octant 1 of the root (first component high), one
    // in octant 6 (second and third high). A colour in octant 0 tries 1 first.
    std::vector<uint8_t> pal(1024, 0);
    for (int i = 0; i < 256; i++) {
        uint8_t* e = &pal[4 * i];
        if (i < 128) { e[0] = 200; e[1] = 10; e[2] = 10; }
        else { e[0] = 10; e[1] = 200; e[2] = 200; }
    }
    build_colour_tree(&tree, pal.data());
    struct Case {
        uint8_t c[3];
        int want;
    } cases[] = {
        {{0, 0, 0}, 127},      // octant 0: neighbour 1 first
        {{0, 0, 250}, 255},    // octant 4: 4^1=5 missing, 4^2=6 found
        {{200, 10, 10}, 127},
        {{10, 200, 200}, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(find_nearest_colour(&tree, c.c), c.want);
}

TEST_F(Colours, EmptyTreeIsIllegal) {
    AppLogDir log("colour");
    ColourTree empty{};
    memset(empty.root.centre, 128, 3);
    empty.root.index = -1;
    uint8_t c[3] = {1, 2, 3};
    EXPECT_EQ(find_nearest_colour(&empty, c), -1);
    EXPECT_EQ(log.log(), "Illegal tree\n");
}

TEST_F(Colours, ThePoolHoldsTheWidestTree) {
    AppLogDir log("colour");
    // Every entry in a cell of its own from the third level down: 8 + 64 +
    // 5 x 256 nodes, the whole pool.
    std::vector<uint8_t> pal(1024, 0);
    for (int i = 0; i < 256; i++) {
        pal[4 * i] = uint8_t(32 * (i & 7) + 16);
        pal[4 * i + 1] = uint8_t(32 * ((i >> 3) & 7) + 16);
        pal[4 * i + 2] = uint8_t(64 * ((i >> 6) & 3) + 16);
    }
    build_colour_tree(&tree, pal.data());
    uint8_t table[256];
    uint8_t target[3] = {0, 0, 0};
    make_remap_table(&tree, target, 0, table);
    for (int i = 0; i < 256; i++) ASSERT_EQ(table[i], i);
    EXPECT_EQ(log.log(), "");
}

TEST_F(Colours, WithoutThePoolEveryColourIsLeftOut) {
    AppLogDir log("colour");
    forget_colour_nodes();
    std::vector<uint8_t> pal = distinct_palette();
    build_colour_tree(&tree, pal.data());
    alloc_colour_nodes();
    uint8_t c[3] = {0, 0, 0};
    EXPECT_EQ(find_nearest_colour(&tree, c), -1);
    std::string want;
    for (int i = 0; i < 256; i++) want += "No more colour nodes\n";
    EXPECT_EQ(log.log(), want + "Illegal tree\n");
}

}  // namespace
