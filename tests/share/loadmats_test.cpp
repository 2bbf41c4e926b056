/*
 * Builds material list images in memory or on disk, runs them through the parser, the checker and
 * the loaders, and compares the resulting records, the log and the recorded back-end calls. The
 * parsing tests go through parse(), which places an image in the space and hands it to
 * parse_materials; textures may point straight into that image, so it has to stay in place as long
 * as the list is used. Lookup, face table and release tests work on the shared material_state,
 * which a fixture fills or the loaders set. Tests of fatal errors run in a child process, since
 * the code under test ends the program.
 */
#include "share/loadmats.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "main/app/deltaanim.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"
#include "tests/support/datadirs.h"
#include "tests/support/record.h"
#include "tools/zefdata/fall.h"
#include "tools/zefdata/mti.h"

namespace {

// The image in the space, where loaded files live.
uint8_t* place(const Bytes& image) {
    // The extra byte keeps the request above zero for an empty image. The block is not released
    // here, because parsed records may point into it.
    uint8_t* p = static_cast<uint8_t*>(space_calloc(image.size() + 1));
    memcpy(p, image.data(), image.size());
    return p;
}

void* level_alloc(uint32_t n) {
    return space_calloc(n);
}

struct Parsed {
    uint8_t* image;
    uint32_t size;
    // Starts at -1 so that a parser which never writes the count cannot pass for one that found an
    // empty list.
    int32_t count = -1;
    Material* list = nullptr;
};

Parsed parse(const std::vector<MtiMaterial>& mats, MaterialAllocator alloc = level_alloc) {
    Bytes image = mti_image("TEST.MTI", mats);
    Parsed p;
    p.image = place(image);
    p.size = uint32_t(image.size());
    // The allocator supplies the memory the parser needs beyond the image, such as padded copies
    // of textures that cannot be used in place.
    parse_materials(p.image, p.size, "TEST.MTI", &p.count, &p.list, alloc);
    return p;
}

std::string name_of(const Material& m) {
    // The field is eight bytes and a full-length name leaves no room for a terminator, so the
    // length is bounded.
    return std::string(m.name, strnlen(m.name, 8));
}

struct MaterialTest : testing::Test {
    AppLogDir logdir{"loadmats"};
    void SetUp() override {
        clear_draw_record();
        clear_materials();
        // clear_materials reports a free_texture call for each record of a list an earlier test
        // left behind, so the record is emptied again before the test body starts.
        clear_draw_record();
    }
};

TEST_F(MaterialTest, PlainColourAndTextureRecords) {
    Bytes texels = checker_texels(64, 64, 8, 70, 71);
    Parsed p = parse({mti_plain("RED", 200), mti_texture("WALL", 0, 64, 64, texels, 40.0f, 0.5f)});
    ASSERT_EQ(p.count, 2);
    const Material& red = p.list[0];
    EXPECT_EQ(name_of(red), "RED");
    EXPECT_EQ(red.flags, MATERIAL_PLAIN);
    // A plain record has no texels; its colour, here 200, is carried in height, and the masks stay
    // zero.
    EXPECT_EQ(red.height, 200);
    EXPECT_EQ(red.texels.raw(), 0u);
    EXPECT_EQ(red.u_mask, 0);
    EXPECT_EQ(red.v_mask, 0);
    const Material& wall = p.list[1];
    EXPECT_EQ(name_of(wall), "WALL");
    EXPECT_EQ(wall.flags, 0);
    EXPECT_EQ(wall.width, 64);
    EXPECT_EQ(wall.height, 64);
    EXPECT_EQ(wall.log2_width, 6);
    EXPECT_EQ(wall.u_mask, 63);
    // The row mask is moved above the column bits: 63 << 6 is 4032, so masked row and column bits
    // do not overlap and together give a texel index. u_high_mask is the complement of u_mask, ~63
    // = -64.
    EXPECT_EQ(wall.v_mask, 63 << 6);
    EXPECT_EQ(wall.u_high_mask, -64);
    EXPECT_EQ(wall.persp_depth, 40.0f);
    EXPECT_EQ(wall.persp_ratio, 0.5f);
    EXPECT_EQ(wall.reserved, 0);
    EXPECT_EQ(wall.texture, 0u);
    // Texels are used in place, just after the record's 4-byte header.
    EXPECT_EQ(wall.texels.get(), p.image + 20 + 2 * 24 + 4);
    // With two records the texels begin at 20 + 48 + 4 = 72: 20 bytes of name and count, two
    // records of 24, then the width and height.
    EXPECT_EQ(memcmp(wall.texels.get(), texels.data(), texels.size()), 0);
    // The back-end hears of the textured record only.
    ASSERT_EQ(draw_record.size(), 1u);
    EXPECT_EQ(draw_record[0].kind, DrawKind::make_texture);
    EXPECT_EQ(draw_record[0].material, &p.list[1]);
}

TEST_F(MaterialTest, AnEightCharacterNameEndsAtTheReservedWord) {
    Parsed p = parse({mti_plain("ABCDEFGH", 1)});
    EXPECT_EQ(memcmp(p.list[0].name, "ABCDEFGH", 8), 0);
    EXPECT_EQ(p.list[0].reserved, 0);
    // strlen runs past the end of the name field and stops at the zero bytes of reserved, which
    // follows it directly. Code that treats the name as a C string needs that word to stay 0.
    EXPECT_EQ(strlen(p.list[0].name), 8u);
}

TEST_F(MaterialTest, EmptyListHasNoRecords) {
    Parsed p = parse({});
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.list, nullptr);
}

// Expected masks for one size. A width rounds up to a power of two but stops at 4096, so 100 gives
// log2 7 and 5000 gives log2 12. Heights round up too, with at least 16 rows in these cases: 600
// gives 1023 and 4 gives 15. The 1x1 texture is the exception, with both masks 0, although 4096x1
// still gets 15.
struct SizeCase {
    int width, height;
    int log2, u_mask, v_rows;
};

const SizeCase SIZES[] = {
    {64, 64, 6, 63, 63},     {64, 16, 6, 63, 15},    {64, 600, 6, 63, 1023}, {64, 8, 6, 63, 15},
    {32, 256, 5, 31, 255},   {128, 100, 7, 127, 127}, {1, 1, 0, 0, 0},        {256, 513, 8, 255, 1023},
    {100, 4, 7, 127, 15},    {5000, 2, 12, 4095, 15}, {4096, 1, 12, 4095, 15}, {16, 32, 4, 15, 31},
};

TEST_F(MaterialTest, MasksFollowTheSize) {
    std::vector<MtiMaterial> mats;
    for (const SizeCase& s : SIZES)
        mats.push_back(mti_texture("T", 0, s.width, s.height, Bytes(size_t(s.width) * s.height, 5)));
    Parsed p = parse(mats);
    // All records share the name T, so they are told apart by position; the parser keeps file
    // order.
    for (size_t i = 0; i < std::size(SIZES); i++) {
        const SizeCase& s = SIZES[i];
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        EXPECT_EQ(p.list[i].log2_width, s.log2);
        EXPECT_EQ(p.list[i].u_mask, s.u_mask);
        // This is the complement of u_mask, and it holds for the smallest case too: a mask of 0
        // gives -1, all bits set.
        EXPECT_EQ(p.list[i].u_high_mask, -(s.u_mask + 1));
        // For 100x4 this is 15 << 7 = 1920.
        EXPECT_EQ(p.list[i].v_mask, s.v_rows << s.log2);
    }
}

TEST_F(MaterialTest, NarrowRowsAreStoredAtThePitchTheRasterizerReads) {
    // Neighbouring texels and rows differ, so a row copied from the wrong offset is noticed.
    // Values wrap at 256: the last texel, 299, is stored as 43.
    Bytes texels;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 100; x++)
            texels.push_back(uint8_t(y * 100 + x));
    Parsed p = parse({mti_texture("NARROW", 0, 100, 3, texels)});
    const Material& m = p.list[0];
    EXPECT_EQ(m.width, 100);
    EXPECT_EQ(m.log2_width, 7);
    const uint8_t* t = m.texels.get();
    // Rows 100 apart in the file must be 128 apart in memory, which the image cannot offer in
    // place, so the allocator provides a separate block.
    EXPECT_FALSE(t >= p.image && t < p.image + p.size);  // a copy, not the file bytes
    for (int y = 0; y < 3; y++) {
        // Row y is at 128 * y in the copy but at 100 * y in the source; row 2 moves from 200 to
        // 256, and the 28 bytes after each row must be 0.
        EXPECT_EQ(memcmp(t + 128 * y, &texels[100 * y], 100), 0) << y;
        for (int x = 100; x < 128; x++)
            EXPECT_EQ(t[128 * y + x], 0) << y << " " << x;
    }
}

TEST_F(MaterialTest, AnimatedFormsCarryTheFrameCountInTheUpperFlagBits) {
    Bytes strip = disc_strip_texels(16, 16, 8, 1.0f, 0.2f, false, 100);
    std::vector<Bytes> frames;
    for (int f = 0; f < 4; f++)
        frames.push_back(checker_texels(32, 32, 4 + f, uint8_t(80 + f), 90));
    Parsed p = parse({mti_strip("SPARK", MTI_WRAP, 16, 16, 8, strip), mti_delta("SCREEN", MTI_KEY, 32, 32, frames, 2.5f),
                      mti_texture("STILL", MTI_WRAP | MTI_KEY, 16, 16, Bytes(256, 1))});
    const Material& s = p.list[0];
    // The frame count goes in the upper 16 bits, 8 << 16 = 0x80000, and replaces the file's own
    // animation bit there; the low bits keep the wrap flag 2.
    EXPECT_EQ(s.flags, 0x80002);  // 0x10002 in the file: wrap kept, 8 frames
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.height, 16);
    EXPECT_EQ(s.flags >> 16, 8);
    EXPECT_EQ(memcmp(s.texels.get(), strip.data(), strip.size()), 0);  // after the 8-byte header
    const Material& d = p.list[1];
    EXPECT_EQ(d.flags, 0x40001 | MATERIAL_DELTA_ANIM);  // 0x20001 in the file
    // A stored position of 2.5 shows frame 2: the whole part selects the frame and the fraction
    // stays in the control block.
    EXPECT_EQ(memcmp(d.texels.get(), frames[2].data(), frames[2].size()), 0);
    // The control block follows the frame shown: its position first.
    float position;
    // The block starts right after the 32 x 32 = 1024 texels, and its bytes are copied out rather
    // than read through a float pointer.
    memcpy(&position, d.texels.get() + 32 * 32, 4);
    EXPECT_EQ(position, 2.5f);
    EXPECT_EQ(p.list[2].flags, MTI_WRAP | MTI_KEY);
    EXPECT_EQ(recorded(DrawKind::make_texture).size(), 3u);
}

TEST_F(MaterialTest, TheFlagWordSaysWhichKindOfTextureItIs) {
    std::vector<Bytes> frames = {Bytes(64, 1), Bytes(64, 2)};
    MtiMaterial both = mti_delta("BOTH", 0, 8, 8, frames, 0.0f);
    both.flags |= MTI_STRIP;  // both animation bits: the delta form
    MtiMaterial odd_still = mti_texture("ODD", 0x7F4C8001, 8, 8, Bytes(64, 1));  // bits no form defines
    MtiMaterial odd_strip = mti_strip("ODDS", 0x8000, 8, 8, 2, Bytes(128, 1));
    Parsed p = parse({both, odd_still, odd_strip});
    // Two frames give 0x20000, and the delta mark shows which of the two animation forms won.
    EXPECT_EQ(p.list[0].flags, 0x20000 | MATERIAL_DELTA_ANIM);
    // Upper bits in the file are not taken as a frame count for a still: of 0x7F4C8001 just the
    // key bit 1 is left.
    EXPECT_EQ(p.list[1].flags, 0x0001);  // a still texture has frame count 0
    EXPECT_EQ(p.list[2].flags, 0x20000);  // a strip never carries the delta mark
}

// A wrapped still texture keeps its wrap whatever its size: one its masks do
// not cover exactly is stored padded to them, rows past its height repeating
// from the top and columns past its width 0, so every wrapped read finds the
// texel the tiling puts there.
TEST_F(MaterialTest, WrappedTexturesArePaddedToTheirMasks) {
    // In-place use needs a power-of-two width and a height that fills the rows of its mask. 64x8
    // does not: its mask covers 16 rows, so a copy is made in which rows 8 to 15 repeat rows 0 to
    // 7. 100x100 grows both ways, to 128x128.
    const struct {
        int width, height;
        bool in_place;
    } cases[] = {{64, 64, true}, {64, 16, true}, {32, 1024, true}, {128, 128, true}, {64, 2048, true},
                 {64, 8, false}, {64, 48, false}, {128, 100, false}, {100, 100, false}, {64, 600, false}};
    std::vector<MtiMaterial> mats;
    std::vector<Bytes> sources;
    for (const auto& c : cases) {
        Bytes t(size_t(c.width) * c.height);
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) t[size_t(y * c.width + x)] = uint8_t(1 + (x + 3 * y) % 250);
        // The source is kept beside the record, since a padded texture can only be checked against
        // the original texels. They run from 1 to 250, so a 0 read back can only be padding.
        sources.push_back(t);
        mats.push_back(mti_texture("W", MTI_WRAP | MTI_KEY, c.width, c.height, t));
    }
    // Added after the table's cases, so its index in the list is std::size(cases).
    mats.push_back(mti_texture("WIDE", MTI_WRAP, 5000, 16, Bytes(5000 * 16, 3)));
    Parsed p = parse(mats);
    for (size_t i = 0; i < std::size(cases); i++) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Material& m = p.list[i];
        EXPECT_EQ(m.flags, MTI_WRAP | MTI_KEY);
        const uint8_t* t = m.texels.get();
        EXPECT_EQ(t >= p.image && t < p.image + p.size, c.in_place);
        int pitch = 1 << m.log2_width;
        // Undoes the shift to get the stored rows: for 64x8 the mask is 15 << 6 = 960, and 960 >>
        // 6 gives 15, so 16 rows.
        int rows = (m.v_mask >> m.log2_width) + 1;
        bool all = true;
        for (int y = 0; y < rows && all; y++)
            for (int x = 0; x < pitch && all; x++) {
                // The modulo applies to rows only: in 64x48, row 50 must equal row 2, while
                // columns past the width are not repeated but 0.
                uint8_t want = x < c.width ? sources[i][size_t((y % c.height) * c.width + x)] : 0;
                // The first mismatch ends both loops, so a wrong texture gives one failure instead
                // of one for every texel.
                all = t[y * pitch + x] == want;
                EXPECT_EQ(t[y * pitch + x], want) << x << "," << y;
            }
    }
    // Wider than any pitch: drawn in place and without its wrap.
    EXPECT_EQ(p.list[std::size(cases)].flags, 0);
    // The whole log is compared, so the textures padded above must have been handled without a
    // message.
    EXPECT_EQ(logdir.log(), "Texture WIDE is 5000x16: drawn without wrapping\n");
}

// Byte changes that make an image inconsistent.
struct Corruption {
    const char* what;
    size_t at;       // offset in the image; (size_t)-1 cuts the image at cut
    uint32_t value;  // u32 written there
    int width;       // of the written field: 2 or 4
    // New length of the image, used only when at is (size_t)-1.
    size_t cut;
};

// The image of one textured record: name 0..15, count 16, record 20..43
// (header offset at 40), header 44 (u16 width, u16 height), texels 48.
TEST_F(MaterialTest, InconsistentImagesAreRefused) {
    Bytes good = mti_image("BAD.MTI", {mti_texture("T", 0, 16, 16, Bytes(256, 1))});
    // The untouched image has to pass first; otherwise the refusals below would show nothing about
    // the change made in each case.
    ASSERT_TRUE(check_materials(place(good), uint32_t(good.size())));
    // The image is 48 + 256 = 304 bytes. A height of 17 needs 17 x 16 = 272 texels, 16 more than
    // it holds. The huge count is chosen for overflow: 0x20000000 records of 24 bytes come to
    // 0x300000000, whose low 32 bits are 0, so a size worked out in 32 bits would seem to fit.
    const Corruption cases[] = {
        {"count beyond the records", 16, 2, 4, 0},
        {"huge count", 16, 0x20000000, 4, 0},
        {"header beyond the image", 40, 300, 4, 0},
        {"header cut", 40, uint32_t(good.size() - 2), 4, 0},
        {"zero width", 44, 0, 2, 0},
        {"zero height", 46, 0, 2, 0},
        {"texels beyond the image", 46, 17, 2, 0},
        {"image cut short", size_t(-1), 0, 0, good.size() - 1},
        {"no room for the count", size_t(-1), 0, 0, 19},
        {"strip without frames", 28, MTI_STRIP, 4, 0},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so that one change cannot hide behind another.
        Bytes b = good;
        if (c.at == size_t(-1)) {
            b.resize(c.cut);
        } else {
            // Writes the value low byte first and only as wide as the field, so that changing the
            // width leaves the height beside it intact.
            for (int i = 0; i < c.width; i++)
                b[c.at + i] = uint8_t(c.value >> (8 * i));
        }
        EXPECT_FALSE(check_materials(place(b), uint32_t(b.size())));
    }
}

TEST_F(MaterialTest, InconsistentAnimationsAreRefused) {
    std::vector<Bytes> frames = {Bytes(256, 1), Bytes(256, 2), Bytes(256, 3)};
    auto image = [&](const MtiMaterial& m) { return mti_image("ANIM.MTI", {m}); };
    // Delta: header at 44 (frames, 0, width, height), texels 52, block 308:
    // position, three patch offsets, three data offsets.
    MtiMaterial delta = mti_delta("D", 0, 16, 16, frames, 0.0f);
    Bytes good = image(delta);
    ASSERT_TRUE(check_materials(place(good), uint32_t(good.size())));
    // The patch offsets lie at 312, 316 and 320 and the data offsets from 324 on. 0xFFFFFFFC is -4
    // as a signed number, which would point in front of the block.
    struct {
        const char* what;
        size_t at;
        uint32_t value;
    } const cases[] = {
        {"patch header beyond the image", 312, 100000},
        {"negative patch offset", 316, 0xFFFFFFFC},
        {"patch data beyond the image", 324, 100000},
        {"more frames than blocks", 44, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        for (int i = 0; i < 4 && c.at + i < b.size(); i++)
            b[c.at + i] = uint8_t(c.value >> (8 * i));
        if (c.at == 44) {
            b[44] = uint8_t(c.value);
            b[45] = 0;
            b[46] = 16;
            b[47] = 0;
        }
        EXPECT_FALSE(check_materials(place(b), uint32_t(b.size())));
    }
    // A run that copies past the end of the frame.
    Bytes runs = good;
    // Patch offsets count from byte 312, just past the position, and this follows the first of
    // them. A 16x16 frame is 256 bytes or 64 words, so a run starting at word 60 that copies 10
    // would end at 70.
    uint32_t head = 308 + 4 + (uint32_t(runs[312]) | uint32_t(runs[313]) << 8);
    runs[head] = 60;       // start word 60 of 64
    runs[head + 1] = 0;
    runs[head + 4] = 10;   // copy 10 words
    EXPECT_FALSE(check_materials(place(runs), uint32_t(runs.size())));
    // A strip must hold all its frames.
    Bytes strip = image(mti_strip("S", 0, 16, 16, 4, Bytes(3 * 256, 1)));
    // Four frames of 256 bytes need 1024, and only 768 are there.
    EXPECT_FALSE(check_materials(place(strip), uint32_t(strip.size())));
    // A narrow strip's last frame, read in rows of the pitch (128) from its
    // own start: 2 x 1000 + 9 x 128 + 100 bytes.
    for (uint32_t n : {3251u, 3252u}) {
        // The sum is 2000 + 1152 + 100 = 3252, so 3251 is one byte short. Frames lie 1000 bytes
        // apart as stored, and the last row counts only its 100 texels, not a full pitch.
        Bytes narrow = image(mti_strip("N", 0, 100, 10, 3, Bytes(n, 1)));
        EXPECT_EQ(check_materials(place(narrow), uint32_t(narrow.size())), n == 3252) << n << " bytes";
    }
}

// Delta textures the rasterizer cannot use as neatly as others still load: a
// width of no power of two is read in place in rows of the pitch (inside the
// bytes checked), and a stored position out of range shows frame 0.
TEST_F(MaterialTest, OddDeltaTexturesLoadAndAreLogged) {
    std::vector<Bytes> narrow = {Bytes(100 * 4, 1), Bytes(100 * 4, 2)};
    std::vector<Bytes> square = {Bytes(256, 1), Bytes(256, 2), Bytes(256, 3)};
    // Overwrites the position, the first four bytes of the control block, in a record built for
    // position 0, so nothing but the stored number is odd.
    auto at = [&](const char* name, float position) {
        MtiMaterial m = mti_delta(name, 0, 16, 16, square, 0.0f);
        memcpy(m.extra.data(), &position, 4);
        return m;
    };
    // P shows the upper limit: with three frames, position 3 is already out of range. R is there
    // because NaN compares false with every bound, so a check that only looks for values too low
    // or too high would let it through.
    Parsed p = parse({mti_delta("N", 0, 100, 4, narrow, 0.0f), at("P", 3.0f), at("Q", -1.0f), at("R", NAN)});
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.list[0].width, 100);
    EXPECT_EQ(p.list[0].log2_width, 7);
    EXPECT_EQ(logdir.log(),
              "Texture N: delta frames 100 wide, read in rows of 128\n"
              "Texture P: delta position 3 out of range, frame 0 shown\n"
              "Texture Q: delta position -1 out of range, frame 0 shown\n"
              "Texture R: delta position nan out of range, frame 0 shown\n");
    // From frame 0, one step on shows frame 1.
    for (int i = 1; i < 4; i++) {
        SCOPED_TRACE(i);
        // A result of exactly 1 shows that the stored position was reset to 0, not just ignored
        // for the first picture; frame 1 is filled with 2.
        EXPECT_EQ(step_delta_anim(&p.list[i], 1, 1.0f), 1.0f);
        EXPECT_EQ(p.list[i].texels[0], 2);
    }
}

TEST_F(MaterialTest, ParsingInconsistentDataStopsWithTheDataError) {
    Bytes b = mti_image("BAD.MTI", {mti_texture("T", 0, 16, 16, Bytes(256, 1))});
    b.resize(b.size() - 10);
    uint8_t* image = place(b);
    // The message carries the name passed to parse_materials, not the BAD.MTI inside the image.
    // Four backslashes in the pattern stand for a single one in the text.
    EXPECT_EXIT(
        {
            int32_t count;
            Material* list;
            parse_materials(image, uint32_t(b.size()), "LEVEL1\\LEVEL1S.MTI", &count, &list, level_alloc);
        },
        testing::ExitedWithCode(EXIT_999), "Error in data in LEVEL1\\\\LEVEL1S.MTI");
}

// The level list as the loaders leave it, and an overlay section.
struct ListsTest : MaterialTest {
    void SetUp() override {
        // Has to come first, because it clears the lists that are set up below.
        MaterialTest::SetUp();
        // SHARED occurs twice here and once more in the overlay, with different colours, so the
        // tests can tell which record a lookup settles on.
        Parsed level = parse({mti_plain("SHARED", 1), mti_texture("FLOOR", 0, 8, 8, Bytes(64, 2)), mti_plain("SHARED", 9)});
        // The parser only hands back the list; lookups read material_state, so it is filled in by
        // hand here.
        material_state.level_list = level.list;
        material_state.level_count = level.count;
        material_state.level_image = level.image;
        Bytes section = mti_image("ARENA", {mti_plain("SHARED", 3), mti_texture("DOOR", 0, 8, 8, Bytes(64, 4))});
        load_overlay_materials(place(section), uint32_t(section.size()), "TLEVEL.MTO");
        clear_draw_record();
    }
};

// The two lookups differ in reach and in failure: get_material goes on to the overlay list and
// returns null with a log line when a name is in neither, while find_material ends the program.
TEST_F(ListsTest, LookupsByName) {
    EXPECT_EQ(find_material("SHARED"), &material_state.level_list[0]);  // the first of that name
    EXPECT_EQ(find_material("FLOOR"), &material_state.level_list[1]);
    EXPECT_EQ(get_material("SHARED"), &material_state.level_list[0]);  // the level list first
    EXPECT_EQ(get_material("DOOR"), &material_state.overlay_list[1]);
    EXPECT_EQ(get_material("NONE"), nullptr);
    EXPECT_EQ(logdir.log(), "Texture NONE not in material list\n");
}

TEST_F(ListsTest, FindingAMissingMaterialIsFatal) {
    // DOOR is present in the overlay, so this also shows that find_material searches the level
    // list alone.
    EXPECT_EXIT(find_material("DOOR"), testing::ExitedWithCode(EXIT_999), "Error finding DOOR");
}

// Ten-byte name slots as the mesh blocks hold them.
std::string slots(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) {
        std::string slot = n;
        // Pads with zeros to the fixed slot size, so that name i starts at i * MATERIAL_NAME_SLOT;
        // FLOOR gets five zero bytes.
        slot.resize(MATERIAL_NAME_SLOT, '\0');
        s += slot;
    }
    return s;
}

TEST_F(ListsTest, FaceTablesMapNamesThroughBothLists) {
    std::string names = slots({"DOOR", "FLOOR", "GONE", "SHARED"});
    // With a null table the function allocates one itself. Entry i belongs to name slot i, and an
    // unknown name leaves a null entry instead of stopping.
    ref32<Material>* table = map_face_materials_checked(4, names.data(), nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(space_contains(table));
    EXPECT_EQ(table[0].get(), &material_state.overlay_list[1]);
    EXPECT_EQ(table[1].get(), &material_state.level_list[1]);
    EXPECT_EQ(table[2].get(), nullptr);
    EXPECT_EQ(table[3].get(), &material_state.level_list[0]);
    EXPECT_EQ(logdir.log(), "Texture GONE not in material list\n");
    // Refilled in place, quietly.
    ref32<Material>* again = map_face_materials_quiet(4, names.data(), table);
    EXPECT_EQ(again, table);
    // Still a single line, although GONE was looked up again.
    EXPECT_EQ(logdir.log(), "Texture GONE not in material list\n");
    // A count of 0 gives null even when a table is passed in.
    EXPECT_EQ(map_face_materials(0, names.data(), table, 1), nullptr);
}

// DOOR is still in the overlay list, yet it maps to null: without a level list no name is searched
// for, and nothing is logged even by the checked form.
TEST_F(ListsTest, WithoutALevelListEveryFaceIsNone) {
    material_state.level_list = nullptr;
    material_state.level_count = 0;
    std::string names = slots({"DOOR", "SHARED"});
    ref32<Material>* table = map_face_materials_checked(2, names.data(), nullptr);
    EXPECT_EQ(table[0].get(), nullptr);
    EXPECT_EQ(table[1].get(), nullptr);
    EXPECT_EQ(logdir.log(), "");
}

TEST_F(ListsTest, ReleasingTheListsTellsTheBackEnd) {
    // The addresses are saved first because releasing resets the pointers in material_state;
    // afterwards they are only compared, never read through.
    Material* level = material_state.level_list;
    Material* overlay = material_state.overlay_list;
    free_overlay_materials();
    EXPECT_EQ(material_state.overlay_list, nullptr);
    EXPECT_EQ(material_state.overlay_count, 0);
    material_state.face_materials = static_cast<ref32<Material>*>(space_calloc(4));
    clear_materials();
    EXPECT_EQ(material_state.level_list, nullptr);
    EXPECT_EQ(material_state.level_count, 0);
    EXPECT_EQ(material_state.level_image, nullptr);
    EXPECT_EQ(material_state.face_materials, nullptr);
    std::vector<const Material*> freed;
    for (const DrawCall& c : recorded(DrawKind::free_texture))
        freed.push_back(c.material);
    // Plain records are reported on release as well, although only textured ones are announced
    // when made. The overlay's two come first because it was released first.
    EXPECT_EQ(freed, (std::vector<const Material*>{&overlay[0], &overlay[1], &level[0], &level[1], &level[2]}));
    free_overlay_materials();  // nothing left: nothing happens
    EXPECT_EQ(recorded(DrawKind::free_texture).size(), 5u);
}

}  // namespace

namespace {

// The level's list with the effect textures every level list carries.
std::vector<MtiMaterial> level_list() {
    std::vector<MtiMaterial> list = mti_effect_textures();
    list.push_back(mti_texture("WALL", MTI_WRAP, 64, 64, checker_texels(64, 64, 8, 70, 90)));
    list.push_back(mti_plain("GREY", 80));
    return list;
}

TEST(MaterialFiles, ListsLoadThroughTheirReaders) {
    for (int mode : {1, 4}) {
        SCOPED_TRACE(mode);
        DataDirs w("mtifiles", mode);
        ASSERT_TRUE(write_mti(DataDirs::at(w.cd, "LEVEL\\LEVEL1\\LEVEL1S.MTI"), "LEVEL1S.MTI", level_list()));
        ASSERT_TRUE(write_mti(DataDirs::at(w.cd, "FALL3D\\FALL3D_1.MTI"), "FALL3D_1.MTI",
                              {mti_plain("SPACE", 3), mti_texture("STAR", MTI_KEY, 8, 8, Bytes(64, 7))}));
        load_level_materials("LEVEL\\LEVEL1\\LEVEL1S.MTI", "TLEVEL.MTI", level_alloc);
        // Nine effect textures plus WALL and GREY.
        ASSERT_EQ(material_state.level_count, 11);
        // The image stays loaded because textures used in place, such as the 64x64 WALL, point
        // into it.
        EXPECT_TRUE(space_contains(material_state.level_image));
        EXPECT_EQ(material_state.default_material, nullptr);
        Material* wall = find_material("WALL");
        EXPECT_EQ(wall->flags, MTI_WRAP);
        // The checker's cells are 8 wide, so texel 9 of the top row lies in the second cell, which
        // has the other colour.
        EXPECT_EQ(wall->texels.get()[9], 90);
        EXPECT_EQ(find_material("GREY")->height, 80);
        // Loading another list replaces the level list.
        load_materials("FALL3D\\FALL3D_1.MTI", level_alloc);
        EXPECT_EQ(material_state.level_count, 2);
        EXPECT_EQ(find_material("STAR")->width, 8);
        clear_materials();
    }
}

TEST(MaterialFiles, EveryLevelListCarriesTheEffectTextures) {
    Bytes image = mti_image("LEVEL1S.MTI", mti_effect_textures());
    Parsed p;
    p.image = place(image);
    parse_materials(p.image, uint32_t(image.size()), "LEVEL1S.MTI", &p.count, &p.list, level_alloc);
    // find_material reads the shared state, so the parsed list is put there for the test and taken
    // out again at the end; no fixture does it here.
    material_state.level_list = p.list;
    material_state.level_count = p.count;
    const struct {
        const char* name;
        int width, height, frames_at_least;
    } want[] = {{"WMIBTEX", 32, 32, 0}, {"TRAIL", 64, 64, 12}, {"SL_BIG", 32, 32, 2}, {"SL_MED", 16, 16, 2},
                {"SL_SMA", 8, 8, 2},    {"SB_MED", 16, 16, 2}, {"SB_SMA", 8, 8, 2},    {"BUBB", 16, 16, 2},
                {"BUBB_POP", 16, 16, 2}};
    for (const auto& t : want) {
        SCOPED_TRACE(t.name);
        Material* m = find_material(t.name);
        EXPECT_EQ(m->width, t.width);
        EXPECT_EQ(m->height, t.height);
        int frames = m->flags >> 16;
        EXPECT_GE(frames, t.frames_at_least);
        // A minimum of 0 stands for a still texture, so the two bounds together demand exactly 0
        // frames; for TRAIL they allow 12 to 32.
        EXPECT_LE(frames, t.frames_at_least ? 32 : 0);
        EXPECT_EQ(m->flags & MATERIAL_DELTA_ANIM, 0);
        if (frames) {  // sprites: colour 0 around the shape is transparent
            EXPECT_EQ(m->flags & MATERIAL_MASKED, MATERIAL_MASKED);
        }
    }
    material_state.level_list = nullptr;
    material_state.level_count = 0;
}

TEST(MaterialFilesDeath, DamagedListsStopWithTheirName) {
    DataDirs w("mtibad", 1);
    Bytes f = mti_file("LEVEL1S.MTI", {mti_texture("T", 0, 16, 16, Bytes(256, 1))});
    // The offset is 4 for the blob's length, 20 for the image's name and count, and 20 to reach
    // the header offset inside the first record.
    set_u32(f, 4 + 20 + 20, 5000);  // the texture header far beyond the image
    DataDirs::put(DataDirs::at(w.cd, "LEVEL\\LEVEL1\\LEVEL1S.MTI"), f);
    EXPECT_EXIT(load_level_materials("LEVEL\\LEVEL1\\LEVEL1S.MTI", "TLEVEL.MTI", level_alloc),
                testing::ExitedWithCode(EXIT_999), "Error in data in LEVEL\\\\LEVEL1\\\\LEVEL1S.MTI");
    // This list was never written to the directories, so it fails on opening, with a different
    // message from the damaged one.
    EXPECT_EXIT(load_materials("STREAM\\STREAM.MTI", level_alloc), testing::ExitedWithCode(EXIT_999),
                "Error opening/accessing STREAM\\\\STREAM.MTI");
}

}  // namespace

namespace {

TEST(MaterialFiles, TheSampleDataListsLoad) {
    DataDirs w("mtisample", 1);
    ASSERT_TRUE(write_sample_materials(w.cd));
    ASSERT_TRUE(write_sample_fall(w.cd));
    std::vector<std::string> names = {"FALL3D\\FALL3D_1.MTI", "FALL3D\\FALL3D_5.MTI", "STREAM\\STREAM.MTI",
                                      "MISC\\STATS.MTI"};
    for (int level = 1; level <= 6; level++)
        names.push_back("TRAVERSE\\LEVEL" + std::to_string(level) + "\\LEVEL" + std::to_string(level) + "S.MTI");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        load_materials(name.c_str(), level_alloc);
        // More than nine means the list holds at least one material besides the nine effect
        // textures.
        EXPECT_GT(material_state.level_count, 9);
        for (const char* effect : {"WMIBTEX", "TRAIL", "SL_BIG", "SL_MED", "SL_SMA", "SB_MED", "SB_SMA", "BUBB",
                                   "BUBB_POP"})
            EXPECT_NE(find_material(effect), nullptr);
        clear_materials();
    }
}

}  // namespace
