/*
 * Writes length-prefixed blobs and .LBB pictures to temporary data directories and reads them back
 * through each reader, checking bytes, sizes and who allocates. Most readers take an allocator,
 * and counting_alloc logs the requested sizes in the shared alloc_calls, which a test clears
 * before the read it looks at. Missing and damaged files end the program, so those reads run as
 * death tests; for some readers the form of the open error depends on text_table_loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "main/app/memheap.h"
#include "platform/space.h"
#include "share/readbin.h"
#include "tests/main/app/applog.h"
#include "tests/support/datadirs.h"
#include "tools/zefdata/blob.h"
#include "tools/zefdata/lbb.h"

namespace {

// An allocator of the kind the readers are given, counting its calls.
std::vector<uint32_t> alloc_calls;
void* counting_alloc(uint32_t n) {
    // Logs the size as asked for, then allocates at least one byte, so that an empty blob still
    // gets a real address.
    alloc_calls.push_back(n);
    return space_alloc(n ? n : 1);
}

Bytes body_of(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 13 + 1);
    return b;
}

// Sets text_table_loaded for one scope and puts the old value back on leaving it, so that no later
// test sees the change.
struct TextTable {
    explicit TextTable(int loaded) : old(text_table_loaded) { text_table_loaded = loaded; }
    ~TextTable() { text_table_loaded = old; }
    int old;
};

TEST(ReadBin, EveryReaderReturnsTheWholeBlob) {
    enum Reader { ALLOC, DATA, HD, SCRATCH, SLOT, SLOT_SIZE };
    Bytes body = make_named_blob("LEVEL1.DTI", body_of(1000));
    // The first four bytes are the blob's length; readers return what follows it.
    Bytes want(body.begin() + 4, body.end());
    for (Reader r : {ALLOC, DATA, HD, SCRATCH, SLOT, SLOT_SIZE}) {
        for (int mode : {1, 4}) {
            DataDirs w("readbin", mode);
            DataDirs::put(DataDirs::at(w.cd, "TRAVERSE\\LEVEL1\\LEVEL1.DTI"), body);
            const char* name = "TRAVERSE\\LEVEL1\\LEVEL1.DTI";
            void* p = nullptr;
            uint32_t size = 0, n = 0;
            alloc_calls.clear();
            switch (r) {
            case ALLOC: n = read_bin_alloc(name, &p); break;
            case DATA: n = read_bin(name, &p, counting_alloc); break;
            case HD: n = read_bin_hd(name, &p, counting_alloc); break;
            case SCRATCH: n = read_bin_scratch(name, &p, counting_alloc); break;
            case SLOT: n = read_bin_slot(name, "TLEVEL.DTI", &p, counting_alloc); break;
            case SLOT_SIZE: n = read_bin_slot_size(name, "TLEVEL.DTI", &p, &size, counting_alloc); break;
            }
            SCOPED_TRACE("reader " + std::to_string(r) + " mode " + std::to_string(mode));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(n, want.size());
            EXPECT_EQ(memcmp(p, want.data(), want.size()), 0);
            if (r == SLOT_SIZE) {
                EXPECT_EQ(size, want.size());
            }
            // read_bin_alloc takes no allocator and its block goes back through MemFree; the
            // others return what the callback gave them. Each block must be released by its own
            // heap's function.
            if (r == ALLOC) {
                EXPECT_TRUE(alloc_calls.empty());
                MemFree(p, __FILE__, __LINE__);
            } else {
                // One call with the exact size: the length is known before memory is requested,
                // and nothing is allocated for temporary use through the callback.
                EXPECT_EQ(alloc_calls, std::vector<uint32_t>{uint32_t(want.size())});
                space_free(p);
            }
        }
    }
}

TEST(ReadBin, HardDiskReaderPrefersTheHardDisk) {
    DataDirs w("readhd", 2);
    DataDirs::put(DataDirs::at(w.cd, "MISC\\ZEFFONT.FTI"), make_blob({'c', 'd'}));
    // Both copies have two bytes, so only the contents can tell which one was read.
    DataDirs::put(DataDirs::at(w.hd, "MISC\\ZEFFONT.FTI"), make_blob({'h', 'd'}));
    void* p = nullptr;
    ASSERT_EQ(read_bin_hd("MISC\\ZEFFONT.FTI", &p, counting_alloc), 2u);
    EXPECT_EQ(memcmp(p, "hd", 2), 0);
    space_free(p);
}

TEST(ReadBin, EmptyBlobGetsAnAddressAndReadsNothing) {
    DataDirs w("readempty", 1);
    DataDirs::put(DataDirs::at(w.cd, "E.BIN"), make_blob({}));
    void* p = nullptr;
    alloc_calls.clear();
    EXPECT_EQ(read_bin("E.BIN", &p, counting_alloc), 0u);
    EXPECT_NE(p, nullptr);
    // The allocator is called even for an empty blob, with a size of 0.
    EXPECT_EQ(alloc_calls, std::vector<uint32_t>{0});
    space_free(p);
    p = nullptr;
    EXPECT_EQ(read_bin_alloc("E.BIN", &p), 0u);
    EXPECT_NE(p, nullptr);
    MemFree(p, __FILE__, __LINE__);
}

TEST(ReadBin, StreamRefusesShortFilesBeforeAllocating) {
    // The large lengths probe the arithmetic: 0xFFFFFFFF plus the 4 length bytes wraps to 3 in 32
    // bits, which would fit a 7-byte file, and 0x80000000 is negative as a signed number.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no length", {1, 2}},
        {"one byte short", [] { Bytes b = make_blob(body_of(100)); b.pop_back(); return b; }()},
        {"length near 4 GiB", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
        {"length 2 GiB", {0x00, 0x00, 0x00, 0x80, 1}},
    };
    for (const Case& c : cases) {
        FILE* f = tmpfile();
        fwrite(c.file.data(), 1, c.file.size(), f);
        // The stream stands at its end after writing, and the reader has to start at the length.
        rewind(f);
        void* p = nullptr;
        uint32_t n = 0;
        alloc_calls.clear();
        EXPECT_FALSE(read_bin_stream(f, &p, &n, counting_alloc)) << c.what;
        EXPECT_TRUE(alloc_calls.empty()) << c.what;
        fclose(f);
    }
}

TEST(ReadBinDeath, OpenFailuresBeforeAndAfterTheTextTable) {
    DataDirs w("readmiss", 1);
    using Fn = void (*)();
    struct Case {
        const char* what;
        Fn read;
        bool early_form;  // exit 1 with the "check manual" line before the text table
    } cases[] = {
        {"read_bin_alloc", [] { void* p; read_bin_alloc("MISC\\NONE.FTI", &p); }, true},
        {"read_bin", [] { void* p; read_bin("MISC\\NONE.FTI", &p, counting_alloc); }, true},
        {"read_bin_hd", [] { void* p; read_bin_hd("MISC\\NONE.FTI", &p, counting_alloc); }, true},
        {"read_bin_scratch", [] { void* p; read_bin_scratch("MISC\\NONE.FTI", &p, counting_alloc); }, false},
        {"read_bin_slot", [] { void* p; read_bin_slot("MISC\\NONE.FTI", "TLEVEL.FTI", &p, counting_alloc); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope ends before the second TextTable is made, so the flag is restored
            // and then set to 1 for the same reader.
            TextTable t(0);
            if (c.early_form) {
                // The dot in the pattern matches the backslash of the path.
                EXPECT_EXIT(c.read(), testing::ExitedWithCode(1), "Error opening MISC.NONE.FTI - check manual");
            } else {
                EXPECT_EXIT(c.read(), testing::ExitedWithCode(EXIT_999), "Error opening/accessing .*NONE.FTI");
            }
        }
        TextTable t(1);
        EXPECT_EXIT(c.read(), testing::ExitedWithCode(EXIT_999), "Error opening/accessing .*NONE.FTI");
    }
}

TEST(ReadBinDeath, ShortBlobsAreDataErrors) {
    DataDirs w("readshort", 1);
    Bytes b = make_blob(body_of(100));
    // The length still says 100 while only 46 bytes follow it. TINY.BIN is shorter still, with two
    // of the four length bytes.
    b.resize(50);
    DataDirs::put(DataDirs::at(w.cd, "SHORT.BIN"), b);
    DataDirs::put(DataDirs::at(w.cd, "TINY.BIN"), {7, 0});
    // Even before the text table is loaded, damaged data ends with EXIT_999; the early form with
    // exit code 1 belongs to open failures.
    TextTable t(0);
    EXPECT_EXIT({ void* p; read_bin("SHORT.BIN", &p, counting_alloc); }, testing::ExitedWithCode(EXIT_999),
                "Error in data in SHORT.BIN");
    EXPECT_EXIT({ void* p; read_bin_alloc("TINY.BIN", &p); }, testing::ExitedWithCode(EXIT_999),
                "Error in data in TINY.BIN");
}

// ---- .LBB pictures ----

Bytes lbb_file(uint16_t w, uint16_t h) {
    // The sample is made at least 1x1 and the real size is put in afterwards, which allows headers
    // with a zero width or height and no pixels.
    LbbPicture p = sample_lbb(w ? w : 1, h ? h : 1, 2);
    p.width = w;
    p.height = h;
    p.pixels.resize(size_t(w) * h);
    return make_lbb(p);
}

TEST(ReadLbb, PaletteSizeAndPixels) {
    DataDirs w("lbb", 1);
    // Unequal sides make swapped width and height show up.
    LbbPicture pic = sample_lbb(37, 21, 5);
    DataDirs::put(DataDirs::at(w.cd, "MISC\\LOAD_1.LBB"), make_lbb(pic));
    int width = 0, height = 0;
    uint8_t* bm = nullptr;
    uint8_t palette[LBB_PALETTE_SIZE];
    read_lbb("MISC\\LOAD_1.LBB", &width, &height, &bm, palette);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 21);
    EXPECT_EQ(memcmp(palette, pic.palette, LBB_PALETTE_SIZE), 0);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(memcmp(bm, pic.pixels.data(), pic.pixels.size()), 0);
    // The reader allocates the pixels and the caller releases them; the palette goes into the
    // caller's own array.
    MemFree(bm, __FILE__, __LINE__);
}

TEST(ReadLbbDeath, DamagedPicturesAreDataErrors) {
    DataDirs w("lbbbad", 1);
    // The size follows 768 palette bytes as two 16-bit values, so NOSIZE.LBB ends after the width.
    // HUGE.LBB claims 65535 x 65535 = 4294836225 pixels, which would be -131071 as a signed 32-bit
    // product, but holds one.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"ZEROW.LBB", lbb_file(0, 10)},
        {"ZEROH.LBB", lbb_file(10, 0)},
        {"SHORT.LBB", [] { Bytes b = lbb_file(10, 10); b.pop_back(); return b; }()},
        {"NOSIZE.LBB", Bytes(770, 0)},
        {"HUGE.LBB", [] { Bytes b = lbb_file(1, 1); b[768] = b[769] = b[770] = b[771] = 0xFF; return b; }()},
    };
    for (const Case& c : cases) DataDirs::put(DataDirs::at(w.cd, c.name), c.file);
    for (const Case& c : cases) {
        int width, height;
        uint8_t* bm;
        uint8_t palette[LBB_PALETTE_SIZE];
        EXPECT_EXIT(read_lbb(c.name, &width, &height, &bm, palette), testing::ExitedWithCode(EXIT_999),
                    std::string("Error in data in ") + c.name);
    }
    int width, height;
    uint8_t* bm;
    uint8_t palette[LBB_PALETTE_SIZE];
    EXPECT_EXIT(read_lbb("NONE.LBB", &width, &height, &bm, palette), testing::ExitedWithCode(EXIT_999),
                "Error opening/accessing NONE.LBB");
}

}  // namespace
