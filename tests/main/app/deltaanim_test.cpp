/*
 * Checks that stepping a delta-animated texture leaves exactly the texels of the wanted frame.
 * make_anim builds a material list image from generated frames and parses it; step_delta_anim then
 * applies one patch per frame and wraps at the end of the ring, while apply_delta_patch is also
 * tried alone. The block behind texels holds W * H texels, the current position as a float and
 * then the patch offset tables, and the tests read or damage it at those places.
 */
#include "main/app/deltaanim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/space.h"
#include "tools/zefdata/mti.h"

namespace {

constexpr int W = 16, H = 8;

// Frames that differ in scattered words, so patches have several runs.
std::vector<Bytes> frames_of(int n) {
    std::vector<Bytes> f;
    for (int k = 0; k < n; k++) {
        Bytes b = checker_texels(W, H, 4, 10, 20);
        // Row k is replaced whole and two in nine of the other texels are scattered, so a patch
        // has long and short runs.
        for (int i = 0; i < W * H; i++)
            if ((i * 7 + k * 13) % 9 < 2 || (i / 16 == k % H)) b[size_t(i)] = uint8_t(100 + k * 10 + i % 7);
        f.push_back(b);
    }
    return f;
}

struct Anim {
    std::vector<Bytes> frames;
    uint8_t* image = nullptr;
    Material* m = nullptr;
    Bytes texels() const { return Bytes(m->texels.get(), m->texels.get() + W * H); }
    float stored() const {
        float f;
        memcpy(&f, m->texels.get() + W * H, 4);
        return f;
    }
};

// A delta-animated material as the material list loader leaves it.
Anim make_anim(int n, float start) {
    Anim a;
    a.frames = frames_of(n);
    Bytes image = mti_image("ANIM.MTI", {mti_delta("SCREEN", 0, W, H, a.frames, start)});
    // The parser works on a copy in memory from space_calloc, because the material is used after
    // the local image is gone.
    a.image = static_cast<uint8_t*>(space_calloc(image.size()));
    memcpy(a.image, image.data(), image.size());
    int32_t count = 0;
    parse_materials(a.image, uint32_t(image.size()), "ANIM.MTI", &count, &a.m, [](uint32_t n) { return space_calloc(n); });
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(a.m->flags & MATERIAL_DELTA_ANIM);
    return a;
}

TEST(DeltaAnim, MovesToTheFrameOfThePosition) {
    struct Case {
        const char* name;
        int frames;
        float start;
        int relative;
        float position;
        float result;
        int frame_shown;
    } cases[] = {
        {"same_frame_applies_nothing", 4, 2.0f, 0, 2.0f, 2.0f, 2},
        {"fraction_within_the_frame", 4, 2.0f, 0, 2.75f, 2.75f, 2},
        {"forward", 4, 0.0f, 0, 3.0f, 3.0f, 3},
        {"relative_past_the_end", 4, 3.5f, 1, 1.0f, 0.5f, 0},
        {"backwards_round_the_ring", 8, 3.0f, 0, 1.0f, 1.0f, 1},
        {"negative_wraps", 4, 0.0f, 0, -0.5f, 3.5f, 3},
        {"relative_negative", 4, 1.0f, 1, -2.0f, 3.0f, 3},
        {"many_turns", 5, 0.0f, 0, 52.0f, 2.0f, 2},
        {"huge", 4, 1.0f, 0, 1e30f, std::fmod(1e30f, 4.0f), int(std::fmod(1e30f, 4.0f))},
    };
    // Positions wrap at the frame count: with four frames 3.5 + 1 = 4.5 becomes 0.5, and -0.5
    // becomes 3.5. Patches copy new words over old ones and cannot be undone, so going from frame
    // 3 to 1 of 8 takes six patches forward, through 7 and 0. 1e30f is a multiple of 4 and lands
    // on 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Anim a = make_anim(c.frames, c.start);
        ASSERT_EQ(a.texels(), a.frames[size_t(c.start)]);
        EXPECT_FLOAT_EQ(step_delta_anim(a.m, c.relative, c.position), c.result);
        EXPECT_FLOAT_EQ(a.stored(), c.result);
        EXPECT_EQ(a.texels(), a.frames[size_t(c.frame_shown)]);
    }
}

TEST(DeltaAnim, StepsOneFrameAtATimeRoundTheRing) {
    Anim a = make_anim(6, 0.0f);
    // Fourteen steps pass the end of the six-frame ring twice, so the patch from frame 5 back to 0
    // is used too.
    for (int step = 1; step <= 14; step++) {
        step_delta_anim(a.m, 1, 1.0f);
        ASSERT_EQ(a.texels(), a.frames[size_t(step % 6)]) << step;
    }
}

TEST(DeltaAnim, NothingForUnusableInput) {
    float inf = std::numeric_limits<float>::infinity();
    float nan = std::numeric_limits<float>::quiet_NaN();
    for (float pos : {inf, -inf, nan}) {
        Anim a = make_anim(4, 1.0f);
        EXPECT_FLOAT_EQ(step_delta_anim(a.m, 0, pos), 1.0f);
        EXPECT_FLOAT_EQ(step_delta_anim(a.m, 1, pos), 1.0f);
        EXPECT_EQ(a.texels(), a.frames[1]);
    }
    // No frames, or not a delta texture: the texels stay as they are.
    Anim a = make_anim(4, 1.0f);
    int32_t flags = a.m->flags;
    a.m->flags = flags & 0xFFFF;
    step_delta_anim(a.m, 0, 3.0f);
    EXPECT_EQ(a.texels(), a.frames[1]);
    a.m->flags = flags & ~MATERIAL_DELTA_ANIM;
    step_delta_anim(a.m, 0, 3.0f);
    EXPECT_EQ(a.texels(), a.frames[1]);
}

TEST(DeltaAnim, PatchesThatLeaveTheTextureAreRefused) {
    Anim a = make_anim(4, 0.0f);
    uint8_t* table = a.m->texels.get() + W * H + 4;
    uint32_t head;
    // Entry 1 is an offset, counted from the table itself, to the patch that turns frame 1 into
    // frame 2.
    memcpy(&head, table + 4 * 1, 4);
    // Patch 1 now starts at the last word: its first run copies past it.
    uint16_t last = uint16_t(W * H / 4 - 1);
    memcpy(table + head, &last, 2);
    // The 16 bytes before the texels are kept to show that a refused patch writes nothing there.
    Bytes around(a.m->texels.get() - 16, a.m->texels.get());
    EXPECT_FLOAT_EQ(step_delta_anim(a.m, 0, 3.0f), 1.0f);  // stops at the frame shown
    EXPECT_EQ(a.texels(), a.frames[1]);
    EXPECT_FLOAT_EQ(a.stored(), 1.0f);
    // An offset into the offset tables is refused as well.
    uint32_t inside = 4;
    memcpy(table + 4 * 1, &inside, 4);
    EXPECT_FLOAT_EQ(step_delta_anim(a.m, 0, 2.0f), 1.0f);
    EXPECT_EQ(Bytes(a.m->texels.get() - 16, a.m->texels.get()), around);
}

TEST(DeltaAnim, PatchRunsCopyThenSkip) {
    // Start word 1; runs {copy 2, skip 1}, {copy 1, skip 9}: words 1, 2, 4;
    // the last skip is not applied.
    uint8_t pixels[24] = {};
    // Start word and run count are little-endian 16-bit values, the runs are byte pairs. The 12
    // data bytes land at bytes 4 to 11 and 16 to 19.
    uint8_t header[] = {1, 0, 2, 0, 2, 1, 1, 9};
    uint8_t data[12];
    for (int i = 0; i < 12; i++) data[i] = uint8_t(i + 1);
    EXPECT_TRUE(apply_delta_patch(pixels, 6, header, data));
    const uint8_t want[24] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(pixels, want, 24), 0);
    // Into a block of five words the second run fits; of four it does not.
    EXPECT_TRUE(apply_delta_patch(pixels, 5, header, data));
    EXPECT_FALSE(apply_delta_patch(pixels, 4, header, data));
}

}  // namespace
