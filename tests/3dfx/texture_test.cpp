/*
 * Tests the texture memory allocator, the fitting of picture sizes and the cache that loads
 * textures onto the board. A registered slot gets a memory block when load_texture downloads it,
 * and joins the end of the resident ring; touch_texture moves it to the end again. When memory
 * runs out, a load evicts from the front of the ring, but only textures stamped in an earlier
 * frame. The tests set the frame stamp by hand, then read the ring, the free blocks and the number
 * of "fail" entries in the log to see what a step did.
 */
#include "3dfx/texture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "3dfx/polygon.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "share/loadmats.h"
#include "tests/main/app/applog.h"

namespace {

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

// Lists the free memory as (start, size) pairs in address order. The loop stops at 64, the size of
// the array, even if a larger count is returned.
Blocks free_blocks() {
    TexMemBlock out[64];
    int n = texmem_free_blocks(out, 64);
    Blocks b;
    for (int i = 0; i < n && i < 64; i++) b.emplace_back(out[i].start, out[i].size);
    return b;
}

int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    // The search goes on one character after each match, so overlapping matches would count as
    // well.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

TEST(TextureMemory, FirstFitAndMergingWithBothNeighbours) {
    AppLogDir logdir{"texmem"};
    texmem_init(0, 1000);
    TexMemBlock* a = texmem_alloc(100);
    TexMemBlock* b = texmem_alloc(200);
    TexMemBlock* c = texmem_alloc(100);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->start, 0u);
    EXPECT_EQ(b->start, 100u);
    EXPECT_EQ(c->start, 300u);
    // 100 + 200 + 100 bytes are taken from the bottom, which leaves 600 from 400 on.
    EXPECT_EQ(free_blocks(), (Blocks{{400, 600}}));
    texmem_free(b);
    texmem_free(a);
    // Block a joins the freed b to make 300 bytes; c still separates them from the free end.
    EXPECT_EQ(free_blocks(), (Blocks{{0, 300}, {400, 600}}));
    // The first block that fits, split at its start.
    TexMemBlock* d = texmem_alloc(250);
    EXPECT_EQ(d->start, 0u);
    // The 250 bytes join the 50 left over from the split, giving 300 at 0 again.
    texmem_free(d);
    // Block c lies between two free blocks, so freeing it joins 300 + 100 + 600 bytes into one.
    texmem_free(c);
    EXPECT_EQ(free_blocks(), (Blocks{{0, 1000}}));

    // Freed blocks merge down, up and both ways whatever the order.
    TexMemBlock* p[4];
    for (auto& q : p) q = texmem_alloc(250);
    texmem_free(p[2]);
    texmem_free(p[0]);
    EXPECT_EQ(free_blocks(), (Blocks{{0, 250}, {500, 250}}));
    // The block at 250 has free memory on both sides and closes the gap: 3 x 250 = 750.
    texmem_free(p[1]);
    EXPECT_EQ(free_blocks(), (Blocks{{0, 750}}));
    texmem_free(p[3]);
    EXPECT_EQ(free_blocks(), (Blocks{{0, 1000}}));

    // Too large: the map and "fail" are logged.
    EXPECT_EQ(texmem_alloc(1001), nullptr);
    std::string log = logdir.log();
    EXPECT_NE(log.find("| Texture memory map |"), std::string::npos);
    EXPECT_NE(log.find("1000 bytes at 0"), std::string::npos);
    // Only the request for 1001 bytes failed; the allocations before it logged nothing.
    EXPECT_EQ(count_of(log, "fail"), 1);
}

TEST(TextureMemory, ExactFitsUseNoNodeAndNoSpareNodeFailsQuietly) {
    AppLogDir logdir{"texmem-nodes"};
    texmem_init(0, 1000);
    TexMemBlock* whole = texmem_alloc(1000);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->size, 1000u);
    // The request took the free block as it was, so no empty remainder stays in the list.
    EXPECT_TRUE(free_blocks().empty());
    texmem_free(whole);
    EXPECT_EQ(free_blocks(), (Blocks{{0, 1000}}));

    // One node holds the free block: 511 pieces take the rest.
    texmem_init(0, 100000);
    // A split needs a node for the new piece besides the one for the rest, so the pieces use up
    // all the nodes. They take 511 x 10 = 5110 bytes, which leaves one free block of 94890.
    for (int i = 0; i < TEXMEM_NODES - 1; i++) ASSERT_NE(texmem_alloc(10), nullptr) << i;
    EXPECT_EQ(texmem_alloc(10), nullptr);
    // Running out of nodes returns null like running out of memory, but without the map and "fail"
    // in the log.
    EXPECT_EQ(logdir.log().find("fail"), std::string::npos);
    // An exact fit still works without a node.
    EXPECT_NE(texmem_alloc(100000 - 5110), nullptr);
}

TEST(TextureSize, PowersOfTwoAtMost256AndAtMost8To1) {
    struct Case {
        // Each side is rounded down to a power of two and held to 256, and then the longer side is
        // cut to eight times the shorter: 300 x 100 gives 256 x 64, and 2048 x 16 goes through 256
        // x 16 to 128 x 16.
        int32_t w, h, tw, th, lod, aspect;
    } cases[] = {
        {256, 64, 256, 64, GR_LOD_256, GR_ASPECT_4x1}, {300, 100, 256, 64, GR_LOD_256, GR_ASPECT_4x1},
        {64, 128, 64, 128, 1, GR_ASPECT_1x2},          {1, 1, 1, 1, GR_LOD_1, GR_ASPECT_1x1},
        {2048, 16, 128, 16, 1, GR_ASPECT_8x1},         {16, 2048, 16, 128, 1, GR_ASPECT_1x8},
        {600, 360, 256, 256, GR_LOD_256, GR_ASPECT_1x1}, {8, 1, 8, 1, 5, GR_ASPECT_8x1},
    };
    for (const Case& c : cases) {
        GrTexInfo info{};
        int32_t tw, th;
        fit_texture_size(c.w, c.h, &info, &tw, &th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
        EXPECT_EQ(info.large_lod, c.lod) << c.w << "x" << c.h;
        // Both ends of the detail range are the same, so a texture has a single level.
        EXPECT_EQ(info.small_lod, c.lod);
        EXPECT_EQ(info.aspect, c.aspect) << c.w << "x" << c.h;
        EXPECT_EQ(info.format, GR_TEXFMT_P_8);
    }
    struct Log2 {
        int32_t n;
        int log;
    } logs[] = {{1, 0}, {2, 1}, {3, 1}, {255, 7}, {256, 8}, {0x40000000, 30}, {0, 0}};
    // The logarithm is rounded down, so 255 gives 7, and 0 gives 0 instead of failing.
    for (const Log2& c : logs) EXPECT_EQ(int_log2(c.n), c.log) << c.n;
}

struct TextureCache : testing::Test {
    AppLogDir logdir{"texcache"};
    // Large enough for the biggest picture registered here, 300 x 100.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(300 * 300);

    void SetUp() override { open(2u << 20); }
    void TearDown() override {
        release_all_textures();
        testing_glide_reset();
    }
    // Opens a fresh board with the given texture memory. A test calls it again to get a smaller
    // one, so it first releases the slots that refer to the old board. The memory size is set
    // after the reset, and before the window opens and init_textures runs.
    void open(uint32_t memory) {
        release_all_textures();
        testing_glide_reset();
        testing_glide_set_texture_memory(memory);
        grGlideInit();
        ASSERT_TRUE(grSstWinOpen(nullptr, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                                 GR_ORIGIN_UPPER_LEFT, 2, 0));
        init_textures();
        // Frames start at 1 because a stamp of 0 marks a texture that is not resident.
        glide_state.frame_stamp = 1;
        // Neighbouring texels differ by 7 and neighbouring rows by 53 (2101 & 255), so a wrong
        // column or row shows in the comparisons.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 + i / 300);
    }
    TextureSlot* reg(int32_t w, int32_t h, uint32_t flags = 0) {
        return register_texture(pixels.data(), texture_palette, w, h, flags, w);
    }
    // The resident textures from the oldest to the most recently loaded or touched.
    std::vector<TextureSlot*> ring() {
        TextureSlot* out[TEXTURE_SLOTS];
        int n = texture_resident(out, TEXTURE_SLOTS);
        return std::vector<TextureSlot*>(out, out + n);
    }
};

TEST_F(TextureCache, ScalesSpan256OnTheLongerSide) {
    struct Case {
        int32_t w, h;
        float s, t;
    } cases[] = {{64, 32, 4.0f, 4.0f}, {32, 64, 4.0f, 4.0f}, {300, 100, 256.0f / 300, 0.64f}, {64, 64, 4.0f, 4.0f}};
    // The longer side spans 256 units and the shorter one its share by the aspect: 64 x 32 spans
    // 256 x 128, so both scales are 4. A 300 x 100 picture fits 256 x 64, so t is 64 / 100.
    for (const Case& c : cases) {
        TextureSlot* s = reg(c.w, c.h);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->s_scale, c.s) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(s->t_scale, c.t) << c.w << "x" << c.h;
    }
}

TEST_F(TextureCache, FiveHundredAndTwelveSlots) {
    TextureSlot* first = nullptr;
    for (int i = 0; i < TEXTURE_SLOTS; i++) {
        TextureSlot* s = reg(8, 8);
        ASSERT_NE(s, nullptr) << i;
        if (!first) first = s;
        EXPECT_TRUE(space_contains(s));
    }
    // With all slots taken, registering returns null and the count stays as it was.
    EXPECT_EQ(reg(8, 8), nullptr);
    EXPECT_EQ(texture_registered_count(), TEXTURE_SLOTS);
    release_texture_record(first);
    // The released slot is the only free one, so it has to come back.
    EXPECT_EQ(reg(8, 8), first);
}

TEST_F(TextureCache, LoadsDownloadTheTexelsAtTheTextureSize) {
    TextureSlot* same = reg(64, 32);
    TextureSlot* resampled = reg(300, 100);
    ASSERT_EQ(load_texture(same), 1);
    ASSERT_EQ(load_texture(resampled), 1);
    uint32_t size;
    const uint8_t* mem = testing_glide_texture_memory(&size);
    ASSERT_NE(same->block, nullptr);
    EXPECT_EQ(same->block->size, 64u * 32u);
    // A picture that already has the texture's size is copied unchanged.
    EXPECT_EQ(memcmp(mem + same->block->start, pixels.data(), 64 * 32), 0);
    // 300 x 100 to 256 x 64: steps of 65536 x 300 / 256 and 65536 x 100 / 64.
    ASSERT_EQ(resampled->block->size, 256u * 64u);
    const uint8_t* r = mem + resampled->block->start;
    // The steps are 16.16 fixed point, 76800 and 102400. Column 255 reads source column 298 (298.8
    // cut), and row 33 reads row 51 (51.6 cut); nothing is averaged.
    uint32_t ss = uint32_t(65536.0 * 300 / 256), st = uint32_t(65536.0 * 100 / 64);
    for (int y : {0, 1, 33, 63})
        for (int x : {0, 1, 100, 255})
            EXPECT_EQ(r[y * 256 + x], pixels[((y * st) >> 16) * 300 + ((x * ss) >> 16)]) << x << " " << y;
    EXPECT_EQ(ring(), (std::vector<TextureSlot*>{same, resampled}));
    EXPECT_EQ(same->stamp, 1u);

    // Rows lying further apart than the width (a material's power-of-two
    // rows): each row from its own place, at both sizes.
    TextureSlot* pitched = register_texture(pixels.data(), texture_palette, 8, 4, 0, 16);
    TextureSlot* pitched_resampled = register_texture(pixels.data(), texture_palette, 12, 4, 0, 16);
    ASSERT_EQ(load_texture(pitched), 1);
    ASSERT_EQ(load_texture(pitched_resampled), 1);
    const uint8_t* p = mem + pitched->block->start;
    const uint8_t* q = mem + pitched_resampled->block->start;
    // A step of 1.5 texels takes columns 0, 1, 3, 4, 6, 7, 9 and 10 of the 12.
    uint32_t qs = uint32_t(65536.0 * 12 / 8);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(p[y * 8 + x], pixels[y * 16 + x]) << x << " " << y;
            EXPECT_EQ(q[y * 8 + x], pixels[y * 16 + ((x * qs) >> 16)]) << x << " " << y;
        }
}

TEST_F(TextureCache, EvictionTakesTheOldestOfEarlierFramesOnly) {
    // Room for three 64 x 64 textures of 4096 bytes.
    open(3 * 4096);
    TextureSlot* t[6];
    for (auto& s : t) s = reg(64, 64);
    for (int i = 0; i < 3; i++) ASSERT_EQ(load_texture(t[i]), 1);
    // From here on the three loaded textures count as drawn in an earlier frame.
    glide_state.frame_stamp = 2;
    ASSERT_EQ(load_texture(t[3]), 1);   // evicts t0
    EXPECT_EQ(t[0]->block, nullptr);
    EXPECT_EQ(t[0]->stamp, 0u);
    // The first try at memory fails and is logged; the one after the eviction succeeds.
    EXPECT_EQ(count_of(logdir.log(), "fail"), 1);
    // Touching gives t1 the current stamp and moves it to the end, so t2 is now the oldest.
    touch_texture(t[1]);
    EXPECT_EQ(ring(), (std::vector<TextureSlot*>{t[2], t[3], t[1]}));
    ASSERT_EQ(load_texture(t[4]), 1);   // evicts t2, not the touched t1
    EXPECT_EQ(ring(), (std::vector<TextureSlot*>{t[3], t[1], t[4]}));
    // Everything resident was drawn in this frame: nothing goes.
    EXPECT_EQ(load_texture(t[5]), 0);
    // A load that fails leaves the ring as it was.
    EXPECT_EQ(ring(), (std::vector<TextureSlot*>{t[3], t[1], t[4]}));
    EXPECT_EQ(t[5]->stamp, 0u);
    // The count takes in only slots without texture memory, here t0, t2 and t5; the three resident
    // ones are not in it.
    EXPECT_EQ(texture_registered_count(), 3);
    // The next frame it loads.
    glide_state.frame_stamp = 3;
    EXPECT_EQ(load_texture(t[5]), 1);
}

TEST_F(TextureCache, AtMostEightEvictionsALoadAndAFailureStaysRegistered) {
    // 256 bytes hold sixteen 4 x 4 textures of 16 bytes.
    open(256);
    TextureSlot* small[16];
    for (auto& s : small) {
        s = reg(4, 4);
        ASSERT_EQ(load_texture(s), 1);
    }
    TextureSlot* big = reg(16, 16);
    glide_state.frame_stamp = 2;
    // The 16 x 16 texture needs all 256 bytes, but the eight evictions allowed free only 8 x 16 =
    // 128.
    EXPECT_EQ(load_texture(big), 0);
    EXPECT_EQ(texture_resident_count(), 8);
    EXPECT_EQ(ring().front(), small[8]);
    // One failed try before the evictions and one after each of the eight.
    EXPECT_EQ(count_of(logdir.log(), "fail"), 9);
    EXPECT_EQ(big->block, nullptr);
    // The eight evicted textures and the big one, all waiting without memory.
    EXPECT_EQ(texture_registered_count(), 9);
    glide_state.frame_stamp = 3;
    // The evictions of the failed load still count, so the other eight now make enough room.
    EXPECT_EQ(load_texture(big), 1);
    EXPECT_EQ(ring(), (std::vector<TextureSlot*>{big}));
}

TEST_F(TextureCache, EveryDownloadForgetsTheSourcedAddress) {
    open(4096);
    TextureSlot* a = reg(64, 64);
    TextureSlot* b = reg(32, 32);
    ASSERT_EQ(load_texture(a), 1);
    // Set by hand, as no polygon is drawn here.
    glide_state.texture_address = a->block->start;   // as the polygon state sources it
    glide_state.frame_stamp = 2;
    ASSERT_EQ(load_texture(b), 1);   // evicts a; b lies where a was
    EXPECT_EQ(b->block->start, 0u);
    // Texture b has the address a had. Had the cache kept that address, sourcing b would be
    // skipped and a's settings would stay in use.
    EXPECT_EQ(glide_state.texture_address, -1);
}

TEST_F(TextureCache, PaletteEntriesByStepWithEntryZeroBlack) {
    uint8_t triples[768], quads[1024];
    for (int i = 0; i < 768; i++) triples[i] = uint8_t(i + 1);
    for (int i = 0; i < 1024; i++) quads[i] = uint8_t(i * 3 + 1);
    glide_state.texture_address = 1234;
    set_texture_palette(triples, 3);
    // The bytes given for entry 0 are 1, 2 and 3, but it is stored as black anyway.
    EXPECT_EQ(texture_palette[0], 0u);
    // Entry 1 starts at byte 3, which holds 4, 5 and 6. With a step of 3 the order is red, green,
    // blue.
    EXPECT_EQ(texture_palette[1], 0x00040506u);
    // Forgetting the address makes the next texture source itself again, which also downloads the
    // new palette.
    EXPECT_EQ(glide_state.texture_address, -1);
    set_texture_palette(quads, 4);
    EXPECT_EQ(texture_palette[0], 0u);
    // Blue, green, red, 0 in memory.
    EXPECT_EQ(texture_palette[1], uint32_t(quads[4] | quads[5] << 8 | quads[6] << 16 | quads[7] << 24));
}

TEST_F(TextureCache, PicturesRegisterThroughTheirTextureField) {
    auto* mats = static_cast<Material*>(space_calloc(sizeof(Material) * 3));
    auto* texels = static_cast<uint8_t*>(space_calloc(64 * 64));
    for (int i = 0; i < 3; i++) {
        mats[i].width = mats[i].height = 64;
        mats[i].u_mask = 63;
        mats[i].v_mask = 63 << 6;
        mats[i].texels = texels;
        mats[i].flags = i == 1 ? MATERIAL_MASKED : 0;
    }
    mats[2].texels = nullptr;
    mats[2].flags = MATERIAL_PLAIN;

    // In mode 0 make_texture registers nothing and clears the coordinate masks.
    set_texture_mode(0);
    make_texture(&mats[0]);
    EXPECT_EQ(mats[0].texture, 0u);
    EXPECT_EQ(mats[0].u_mask, 0);
    EXPECT_EQ(mats[0].v_mask, 0);

    // set_texture_mode registers the materials of this list, so the list is set before the mode
    // is.
    material_state.level_list = mats;
    material_state.level_count = 3;
    set_texture_mode(3);
    TextureSlot* s0 = material_texture(&mats[0]);
    TextureSlot* s1 = material_texture(&mats[1]);
    ASSERT_TRUE(s0 && s1);
    // The plain material has no texels and gets no slot.
    EXPECT_EQ(mats[2].texture, 0u);
    EXPECT_EQ(s0->texels, texels);
    // The material's masked flag is carried over to the slot's own.
    EXPECT_EQ(s1->flags & TEXTURE_MASKED, TEXTURE_MASKED);
    EXPECT_EQ(texture_registered_count(), 2);
    make_texture(&mats[0]);   // already has one
    EXPECT_EQ(material_texture(&mats[0]), s0);

    ASSERT_EQ(load_texture(s0), 1);
    // Unloading gives back the texture memory but keeps both slots registered, so they could be
    // loaded again.
    unload_textures();
    EXPECT_EQ(texture_resident_count(), 0);
    EXPECT_EQ(texture_registered_count(), 2);
    free_texture(&mats[0]);
    EXPECT_EQ(mats[0].texture, 0u);
    // Only the slot of material 1 is still in use.
    EXPECT_EQ(texture_free_count(), TEXTURE_SLOTS - 1);

    // Empties the global list, which would otherwise go on naming this test's materials.
    material_state.level_list = nullptr;
    material_state.level_count = 0;
    release_all_textures();
    EXPECT_EQ(texture_free_count(), TEXTURE_SLOTS);
    EXPECT_EQ(load_texture(s1), 0);   // no upload space any more
}

}  // namespace
