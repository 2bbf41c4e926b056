/*
 * Exercises an allocator that serves blocks from one fixed address range, and the 32-bit handles
 * used alongside it. The tests share that single space, so each frees the blocks it takes. The
 * ref32 tests build on the allocator, because a pointer from outside the space cannot become a
 * ref32. Function handles need no block and stand apart.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "platform/ref32.h"
#include "platform/space.h"

TEST(Space, NeverHandsOutOffsetZeroAndAligns) {
    void* p = space_alloc(1);
    ASSERT_NE(p, nullptr);
    // Offset 0 has to stay unused because a null ref32 has the raw value 0; a block there could
    // not be told from null.
    EXPECT_NE(space_offset_of(p), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % SPACE_ALIGN, 0u);
    EXPECT_TRUE(space_free(p));
}

TEST(Space, FreeCoalescesNeighbours) {
    // Measured first, since the space is shared and need not be empty when this test starts.
    size_t base = space_bytes_in_use();
    void* a = space_alloc(1000);
    void* b = space_alloc(1000);
    void* c = space_alloc(1000);
    void* guard = space_alloc(16);  // keeps c's block away from the wilderness
    ASSERT_TRUE(a && b && c && guard);
    EXPECT_TRUE(space_free(a));
    EXPECT_TRUE(space_free(c));
    EXPECT_TRUE(space_free(b));  // joins a, b and c into one free block
    // 3000 bytes fit in none of the three 1000-byte holes, so getting the address of a back proves
    // that they were merged.
    void* big = space_alloc(3000);
    EXPECT_EQ(big, a) << "the merged range is reused from its start";
    EXPECT_TRUE(space_free(big));
    EXPECT_TRUE(space_free(guard));
    EXPECT_EQ(space_bytes_in_use(), base);
}

TEST(Space, LiveBlockQueryRefusesForeignAndFreed) {
    char* p = static_cast<char*>(space_alloc(64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(space_is_live_block(p));
    // An address inside a live block does not count; the query takes the start of a block.
    EXPECT_FALSE(space_is_live_block(p + 16));
    int local = 0;
    EXPECT_FALSE(space_is_live_block(&local));
    EXPECT_FALSE(space_free(&local));
    EXPECT_TRUE(space_free(p));
    EXPECT_FALSE(space_is_live_block(p));
    EXPECT_FALSE(space_free(p)) << "a double free is refused";
}

TEST(Space, ExhaustionGivesNull) {
    EXPECT_EQ(space_alloc(size_t(SPACE_SIZE) + 1), nullptr);
    std::vector<void*> blocks;
    for (;;) {
        void* p = space_alloc(64u << 20);
        if (!p) break;
        blocks.push_back(p);
    }
    // 16 blocks of 64 MiB make 1 GiB, the upper bound; up to two may be lost to bookkeeping or to
    // space already in use.
    EXPECT_GE(blocks.size(), 14u);
    EXPECT_LE(blocks.size(), 16u);
    for (void* p : blocks) EXPECT_TRUE(space_free(p));
    void* again = space_alloc(512u << 20);
    EXPECT_NE(again, nullptr) << "all of it comes back after the frees";
    space_free(again);
}

TEST(Space, ManyMixedAllocationsKeepContents) {
    std::vector<std::pair<uint8_t*, size_t>> live;
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; i++) {
        // The fixed seed and the wrapping 32-bit arithmetic give the same sequence on each run, so
        // a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        if (!live.empty() && (seed >> 16) % 3 == 0) {
            size_t k = (seed >> 8) % live.size();
            auto [p, n] = live[k];
            // The fill depends on the block's own size: with n = 300, byte 0 holds 300 mod 256 =
            // 44. A neighbour writing over this block would most likely break the pattern.
            for (size_t j = 0; j < n; j++) ASSERT_EQ(p[j], uint8_t(n + j));
            ASSERT_TRUE(space_free(p));
            live.erase(live.begin() + k);
        } else {
            size_t n = 1 + (seed >> 20) % 3000;
            uint8_t* p = static_cast<uint8_t*>(space_alloc(n));
            ASSERT_NE(p, nullptr);
            for (size_t j = 0; j < n; j++) p[j] = uint8_t(n + j);
            live.push_back({p, n});
        }
    }
    for (auto [p, n] : live) ASSERT_TRUE(space_free(p));
}

struct Node {
    int value;
    ref32<Node> next;
};

TEST(Ref32, ConvertsBothWaysAndCompares) {
    Node* a = static_cast<Node*>(space_calloc(sizeof(Node)));
    Node* b = static_cast<Node*>(space_calloc(sizeof(Node)));
    a->value = 7;
    b->value = 9;
    a->next = b;
    ref32<Node> r = a;
    EXPECT_EQ(r->value, 7);
    EXPECT_EQ((*r).next->value, 9);
    EXPECT_EQ(static_cast<Node*>(r), a);
    EXPECT_TRUE(r != nullptr);
    ref32<Node> n = nullptr;
    EXPECT_EQ(n.raw(), 0u);
    EXPECT_EQ(static_cast<Node*>(n), nullptr);
    EXPECT_FALSE(n);
    EXPECT_EQ(ref32<Node>(a), r);
    EXPECT_NE(ref32<Node>(b), r);
    space_free(a);
    space_free(b);
}

// The static raw(value) stores the bits as given, with no address check, so a marker such as -1
// survives although it is no pointer.
TEST(Ref32, RawSentinelIsKeptWithoutConversion) {
    ref32<Node> s = ref32<Node>::raw(0xFFFFFFFFu);
    EXPECT_EQ(s.raw(), 0xFFFFFFFFu);
    EXPECT_EQ(int32_t(s.raw()), -1);
}

TEST(Ref32, ByteArithmeticAcrossABlob) {
    uint8_t* blob = static_cast<uint8_t*>(space_alloc(256));
    for (int i = 0; i < 256; i++) blob[i] = uint8_t(i);
    ref32<uint8_t> r = blob;
    EXPECT_EQ(*r.add_bytes(200), 200);
    EXPECT_EQ(*r.add_bytes(200).add_bytes(-150), 50);
    // Bytes 4 to 7 hold 04 05 06 07, which a little-endian load reads as 0x07060504.
    ref32<uint32_t> w = r.add_bytes(4).as<uint32_t>();
    uint32_t v;
    memcpy(&v, w.get(), 4);
    EXPECT_EQ(v, 0x07060504u);
    space_free(blob);
}

TEST(Ref32DeathTest, AddressOutsideTheSpaceAborts) {
    // Static storage belongs to the program image, not to the space, so the conversion must abort.
    static int outside;
    EXPECT_DEATH({ ref32<int> r = &outside; (void)r; }, "outside the game address space");
}

static int add_one(int x) { return x + 1; }
static int twice(int x) { return x * 2; }

TEST(Cb32, SameFunctionSameIdAndCalls) {
    using Fn = int (*)(int);
    cb32<Fn> a = cb32<Fn>::of(add_one);
    cb32<Fn> b = cb32<Fn>::of(twice);
    EXPECT_NE(a, b);
    EXPECT_EQ(cb32<Fn>::of(add_one), a);
    EXPECT_EQ(a(4), 5);
    EXPECT_EQ(b(4), 8);
    cb32<Fn> none = nullptr;
    EXPECT_FALSE(none);
    // An id with no function behind it yields a null pointer from get().
    EXPECT_FALSE(cb32<Fn>::raw(9999).get() != nullptr);
}
