/*
 * Checks how a bundle in level memory is validated, made current and searched by name. The fixture
 * copies built bytes into level memory and makes them current; lookups then work on that shared
 * bundle until it is replaced or forgotten. A bundle is a 4-byte count, then 16-byte entries of a
 * 12-byte name and a 4-byte offset, then items of a 4-byte header and a payload. Fatal errors end
 * the process, so calls that must fail run inside EXPECT_EXIT.
 */
#include "main/app/bundle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "main/app/memblock.h"
#include "tests/main/app/applog.h"
#include "tests/support/datadirs.h"
#include "tools/zefdata/bni.h"

namespace {

// A bundle in level memory as the loaders leave it, current until the next.
struct BundleTest : testing::Test {
    // The memory block is set up once and kept; a later test finds base set and only empties level
    // memory.
    void SetUp() override {
        if (!memblock.base) {
            memblock.units = 64;
            init_memblock();
        }
        clear_level_mem();
    }
    // The current bundle lies in level memory that the next SetUp clears, so it must not stay
    // current after the test.
    void TearDown() override { forget_bundle(); }
    // Returns the start of the level memory copy, so the caller's Bytes may be a temporary. The
    // name given here is the one a data error reports.
    static uint8_t* use(const Bytes& bundle) {
        uint8_t* p = static_cast<uint8_t*>(alloc_level_mem(uint32_t(bundle.size())));
        memcpy(p, bundle.data(), bundle.size());
        use_bundle(p, uint32_t(bundle.size()), "MISC\\TEST.BNI");
        return p;
    }
};

TEST_F(BundleTest, LookupsByExactNameFirstEntryWins) {
    // Headers 1 to 4 tell the entries apart: PIC must give 1, not the 3 of its second entry.
    uint8_t* b = use(make_bni_bundle({
        {"PIC", bni_item(1, {})},
        {"pic", bni_item(2, {})},
        {"PIC", bni_item(3, {})},
        {"PICTURE", bni_item(4, {})},
    }));
    struct Case {
        const char* name;
        int header;  // 0: not found
    } cases[] = {{"PIC", 1}, {"pic", 2}, {"Pic", 0}, {"PI", 0}, {"PICT", 0}, {"PICTURE", 4}, {"", 0}};
    for (const Case& c : cases) {
        uint8_t* item = find_bundle_item(c.name);
        SCOPED_TRACE(c.name);
        if (!c.header) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_GT(item, b);
        EXPECT_EQ(item[0], c.header);
        EXPECT_EQ(get_bundle_item(c.name), item);
    }
}

TEST_F(BundleTest, GettersHandOutTheItemOrWhatFollowsItsHeader) {
    use(make_bni_bundle({{"WORDS", bni_item(2, {10, 0, 0, 0, 20, 0, 0, 0})}}));
    uint8_t* item = get_bundle_item("WORDS");
    uint8_t* out = nullptr;
    EXPECT_EQ(get_bundle_item_ptr("WORDS", &out), item);
    EXPECT_EQ(out, item);
    get_bundle_payload("WORDS", &out);
    EXPECT_EQ(out, item + 4);
    uint32_t* words = nullptr;
    EXPECT_EQ(get_bundle_words("WORDS", &words), reinterpret_cast<uint32_t*>(item + 4));
    EXPECT_EQ(words[0], 10u);
    EXPECT_EQ(words[1], 20u);
}

TEST_F(BundleTest, ImageSizeAndPixels) {
    // Both sides are above 255 and the 216000 pixels above 65535, so a size or count cut short
    // would show.
    Bytes view(600 * 360);
    for (size_t i = 0; i < view.size(); i++) view[i] = uint8_t(i * 7);
    use(make_bni_bundle({{"PAL", bni_item(0, Bytes(768, 1))}, {"BACK", bni_image(600, 360, view)}}));
    int w = 0, h = 0, n = 0;
    uint8_t* pixels = nullptr;
    get_bundle_image("BACK", &w, &h, &n, &pixels);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(n, 216000);
    EXPECT_EQ(pixels, get_bundle_item("BACK") + 4);
    EXPECT_EQ(memcmp(pixels, view.data(), view.size()), 0);
}

// The header holds the width in its low 16 bits and the height in the high 16. use_bundle accepts
// this item; the 400 pixels are checked against the bytes left only when the image is asked for.
TEST_F(BundleTest, AnImagePastTheBundleEndIsADataError) {
    // The header claims 20 x 20 pixels; only 4 follow it.
    use(make_bni_bundle({{"SHORT", bni_item(20 | 20 << 16, {1, 2, 3, 4})}}));
    int w, h, n;
    uint8_t* pixels;
    EXPECT_EXIT(get_bundle_image("SHORT", &w, &h, &n, &pixels), testing::ExitedWithCode(EXIT_999),
                "Error in data in MISC\\\\TEST.BNI");
}

TEST_F(BundleTest, AMissingItemIsFatal) {
    use(make_bni_bundle({{"ONE", bni_item(0, {})}}));
    // A miss is null here, while the getters below end the process. Case counts, so "one" does not
    // find ONE.
    EXPECT_EQ(find_bundle_item("TWO"), nullptr);
    EXPECT_EXIT(get_bundle_item("TWO"), testing::ExitedWithCode(EXIT_999), "Error finding TWO");
    uint8_t* out;
    EXPECT_EXIT(get_bundle_payload("one", &out), testing::ExitedWithCode(EXIT_999), "Error finding one");
}

TEST_F(BundleTest, NoCurrentBundleFindsNothing) {
    use(make_bni_bundle({{"ONE", bni_item(0, {})}}));
    forget_bundle();
    EXPECT_EQ(current_bundle, nullptr);
    EXPECT_EQ(find_bundle_item("ONE"), nullptr);
}

// Only the first entry of a name is ever found: what a later one says is
// never read, so it may be damaged.
TEST_F(BundleTest, LaterEntriesOfANameAreNotChecked) {
    // The second entry starts at 4 + 16 = 20 and its offset field follows 12 name bytes, at 32.
    // Offsets are little-endian, so byte 3 is the highest.
    Bytes b = make_bni_bundle({{"A", bni_item(7, {1, 2, 3, 4})}, {"A", bni_item(8, {})}, {"B", bni_item(9, {})}});
    const size_t second_offset = 4 + 16 + 12;
    b[second_offset + 3] = 0x7f;  // the second "A" far past the end
    ASSERT_TRUE(check_bundle(b.data(), uint32_t(b.size())));
    use(b);
    EXPECT_EQ(get_bundle_item("A")[0], 7);
    EXPECT_EQ(get_bundle_item("B")[0], 9);
    Bytes first_bad = b;
    first_bad[4 + 12 + 3] = 0x7f;  // now the first "A": refused
    EXPECT_FALSE(check_bundle(first_bad.data(), uint32_t(first_bad.size())));
}

// The offset goes from 20 to 21, so the words would start at 25, off the 4-byte grid. The ninth
// payload byte keeps both words inside the bundle, leaving alignment as the only fault.
TEST_F(BundleTest, WordTableOffTheWordGridIsADataError) {
    Bytes b = make_bni_bundle({{"WORDS", bni_item(2, {10, 0, 0, 0, 20, 0, 0, 0, 30})}});
    b[4 + 12] += 1;  // the item one byte on: its header still inside
    use(b);
    uint32_t* words;
    EXPECT_EXIT(get_bundle_words("WORDS", &words), testing::ExitedWithCode(EXIT_999),
                "Error in data in MISC\\\\TEST.BNI");
}

TEST_F(BundleTest, DamagedDirectoriesAreRefused) {
    // 48 bytes: count, two entries, item A at 36 (8 bytes), item B at 44.
    Bytes good = make_bni_bundle({{"A", bni_item(0, {1, 2, 3, 4})}, {"B", bni_item(0, {})}});
    ASSERT_EQ(good.size(), 48u);
    ASSERT_TRUE(check_bundle(good.data(), uint32_t(good.size())));
    // Each case damages a fresh copy. Three entries need 4 + 48 = 52 bytes of the 48. A count of
    // 0x80000002 times 16 wraps to 32 in 32 bits and would seem to fit. B's header moved to 45
    // would end at 49.
    struct Case {
        const char* what;
        void (*damage)(Bytes& b);
    } cases[] = {
        {"count beyond the bytes", [](Bytes& b) { b[0] = 3; }},
        {"huge count", [](Bytes& b) { b[3] = 0x80; }},
        {"name without terminator", [](Bytes& b) { memset(b.data() + 4, 'X', 12); }},
        {"offset past the end", [](Bytes& b) { b[4 + 12 + 1] = 1; }},
        {"item header past the end", [](Bytes& b) { b[4 + 16 + 12] = 45; }},
        {"no room for the count", [](Bytes& b) { b.resize(3); }},
        {"shorter than its last item", [](Bytes& b) { b.resize(47); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(check_bundle(b.data(), uint32_t(b.size())));
    }
    Bytes bad = good;
    bad[0] = 9;
    EXPECT_EXIT(use(bad), testing::ExitedWithCode(EXIT_999), "Error in data in MISC\\\\TEST.BNI");
    Bytes empty = make_bni_bundle({});
    EXPECT_TRUE(check_bundle(empty.data(), uint32_t(empty.size())));
}

TEST_F(BundleTest, LoadersReadTheFileIntoLevelMemory) {
    // Mode 1 stages nothing: the scratch loader reads the data path's file.
    DataDirs dirs("bundle", 1);
    // The same name in both directories with different pixels: a first pixel of 1 or 9 tells which
    // one a loader read.
    DataDirs::put(DataDirs::at(dirs.cd, "MISC\\OPTIONS.BNI"), make_bni({{"LOGO", bni_image(2, 2, {1, 2, 3, 4})}}));
    DataDirs::put(DataDirs::at(dirs.hd, "MISC\\OPTIONS.BNI"), make_bni({{"LOGO", bni_image(1, 1, {9})}}));
    struct Case {
        void (*load)(const char*);
        uint8_t first_pixel;
    } cases[] = {{load_bundle, 1}, {load_bundle_hd, 9}, {load_bundle_scratch, 1}};
    for (const Case& c : cases) {
        clear_level_mem();
        // Taken before the load, because the bundle must start exactly where level memory was
        // free.
        uint8_t* level = memblock.level_top;
        c.load("MISC\\OPTIONS.BNI");
        EXPECT_EQ(current_bundle, level);
        int w, h, n;
        uint8_t* pixels;
        get_bundle_image("LOGO", &w, &h, &n, &pixels);
        EXPECT_EQ(pixels[0], c.first_pixel);
    }
}

}  // namespace
