#include "tools/zefdata/mti.h"

#include <gtest/gtest.h>

namespace {

Bytes pad(const char* text, size_t n) {
    Bytes b(n, 0);
    for (size_t i = 0; text[i]; i++)
        b[i] = uint8_t(text[i]);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The image as the format lays it out: the own name, the count, 24-byte
// records, then each texture header with its texels.
TEST(MtiWriter, RecordsAndHeadersAsTheFormatLaysThemOut) {
    Bytes image = mti_image("T.MTI", {mti_plain("RED", 200), mti_texture("W", MTI_WRAP, 2, 1, {5, 6}, 40.0f, 0.5f),
                                      mti_strip("S", MTI_KEY, 1, 1, 2, {7, 8})});
    const Bytes want = cat({
        pad("T.MTI", 16), {3, 0, 0, 0},
        pad("RED", 8), {0xFF, 0xFF, 0xFF, 0xFF}, {200, 0, 0, 0}, Bytes(8, 0),
        pad("W", 8), {2, 0, 0, 0}, {0x00, 0x00, 0x20, 0x42}, {0x00, 0x00, 0x00, 0x3F}, {92, 0, 0, 0},
        pad("S", 8), {1, 0, 1, 0}, {0x00, 0x00, 0x20, 0x42}, {0x00, 0x00, 0x00, 0x3F}, {98, 0, 0, 0},
        {2, 0, 1, 0}, {5, 6},                    // 92: width, height, texels
        {2, 0, 0, 0, 1, 0, 1, 0}, {7, 8},        // 98: frames, unused, width, height, texels
    });
    EXPECT_EQ(image, want);
    Bytes file = mti_file("T.MTI", {mti_plain("RED", 200), mti_texture("W", MTI_WRAP, 2, 1, {5, 6}, 40.0f, 0.5f),
                                    mti_strip("S", MTI_KEY, 1, 1, 2, {7, 8})});
    EXPECT_EQ(file, cat({{uint8_t(want.size()), 0, 0, 0}, want}));
}

TEST(MtiWriter, DeltaBlockPatchesEachFrameIntoTheNext) {
    const Bytes a = {1, 2, 3, 4, 9, 9, 9, 9}, b = {1, 2, 3, 5, 9, 9, 9, 9};
    Bytes block = delta_anim_block({a, b}, 0.0f);
    const Bytes want = cat({
        {0, 0, 0, 0},                        // position
        {16, 0, 0, 0, 22, 0, 0, 0},          // patch headers, from the patch offset table
        {28, 0, 0, 0, 32, 0, 0, 0},          // patch data, from the same table
        {0, 0, 1, 0, 1, 0},                  // patch 0: word 0, one run: copy 1, skip 0
        {0, 0, 1, 0, 1, 0},                  // patch 1 back to the first frame
        {1, 2, 3, 5},                        // data of patch 0
        {1, 2, 3, 4},                        // data of patch 1
    });
    EXPECT_EQ(block, want);
    // Runs of changed words with unchanged ones between them.
    Bytes c(16, 0), d(16, 0);
    d[4] = 1;
    d[12] = 1;
    Bytes two = delta_anim_block({c, d}, 0.0f);
    const Bytes head = {1, 0, 2, 0, 1, 1, 1, 0};  // start word 1; copy 1 skip 1; copy 1
    EXPECT_EQ(Bytes(two.begin() + 20, two.begin() + 28), head);
}

}  // namespace
