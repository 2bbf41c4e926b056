/*
 * Checks that palettes and pixels written as GIF come back unchanged, and that saved pictures are
 * numbered after the highest existing one. Helpers build repeatable images, encode them through
 * write_gif and decode them with the program's own reader, plus giflib's gif2rgb where it is
 * installed. The later tests point the saving functions at a temporary directory and read back the
 * file name they expect. There the view buffer, the display palette and the files already present
 * are shared state, so the order of the saves decides the numbers.
 */
#include "main/app/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/viewbuf.h"
#include "share/gifread.h"
#include "tests/main/app/applog.h"
#include "tests/support/viewbuffer.h"
#include "tools/zefdata/bytes.h"

namespace {

void ensure_view() { ensure_view_buffer(); }

// The triple of an index starts with the byte 15 * index + seed. As 15 is odd, these 256 bytes all
// differ even after wrapping, so a pixel decoded to a wrong index shows up as a wrong colour.
Bytes palette_of(int seed) {
    Bytes p(768);
    for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t(i * 5 + seed);
    return p;
}

// A linear congruential generator in wrapping 32-bit arithmetic. It takes the top byte because the
// low bits of such a sequence repeat after short periods.
Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 747796405u + 7;
    for (size_t i = 0; i < n; i++) {
        x = x * 1664525u + 1013904223u;
        b[i] = uint8_t(x >> 24);
    }
    return b;
}

// Values stay within 0 to 52: the bands reach 49 and a checkerboard adds 3. With k = 0, pixel (9,
// 4) gives 1 + 1, plus 3 because 9 ^ 4 = 13 is odd, so 5.
Bytes scene(int w, int h, int k) {
    Bytes b(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) b[size_t(y) * w + x] = uint8_t(((x + k) / 9 + y / 4) % 50 + 3 * ((x ^ y) & 1));
    return b;
}

Bytes write_to_bytes(int w, int h, const Bytes& pal, const Bytes& pixels) {
    FILE* f = tmpfile();
    EXPECT_TRUE(write_gif(f, w, h, pal.data(), pixels.data()));
    // write_gif leaves the stream open and positioned at the end of its output, so ftell gives the
    // size. The rewind has to come before the read.
    Bytes out(size_t(ftell(f)));
    rewind(f);
    EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
    fclose(f);
    return out;
}

struct Gif {
    int result, width, height;
    Bytes palette, pixels;
};

Gif read_back(const std::string& path) {
    Gif g{};
    int l, t;
    uint8_t *pal, *pix;
    g.result = read_gif_file(path.c_str(), &l, &t, &g.width, &g.height, &pal, &pix);
    // The two pointers are used only after GIF_OK. The blocks then belong to the caller, so they
    // are copied and given back with MemFree.
    if (g.result == GIF_OK) {
        g.palette.assign(pal, pal + 768);
        g.pixels.assign(pix, pix + size_t(g.width) * g.height);
        MemFree(pal, __FILE__, __LINE__);
        MemFree(pix, __FILE__, __LINE__);
    }
    return g;
}

bool have_gif2rgb() { return system("command -v gif2rgb >/dev/null 2>&1") == 0; }

// The RGB triples giflib decodes from a file.
Bytes giflib_rgb(const std::string& path) {
    std::string out = path + ".rgb";
    Bytes rgb;
    if (system(("gif2rgb -1 " + path + " > " + out).c_str()) != 0) return rgb;
    read_file(out, &rgb);
    return rgb;
}

Bytes rgb_of(const Bytes& pal, const Bytes& pixels) {
    Bytes rgb;
    for (uint8_t p : pixels) rgb.insert(rgb.end(), pal.begin() + 3 * p, pal.begin() + 3 * p + 3);
    return rgb;
}

TEST(GifWrite, ThreeEqualPixelsByHand) {
    // Codes of 9 bits: clear 256, 5, 258 ("5 5"), end 257.
    Bytes pal = palette_of(1);
    Bytes want = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 1, 0, 0xE7, 0, 0};
    want.insert(want.end(), pal.begin(), pal.end());
    // The codes are packed from the low bit up, 36 bits in five bytes: 256 fills 00 and sets bit 0
    // of the next byte, 5 adds 0A to make 0B, 258 gives 08 and 04, and 257 adds 08 to make 0C and
    // leaves 08.
    Bytes tail = {0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0, 8, 5, 0x00, 0x0B, 0x08, 0x0C, 0x08, 0, 0x3B};
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(write_to_bytes(3, 1, pal, {5, 5, 5}), want);
}

TEST(GifWrite, RoundTripsThroughOurReaderAndGiflib) {
    std::string dir = testing_temp_dir("gifwrite");
    // Seven alternating pixels make the encoder send 17, 200, 258 and then 260, the code for "17
    // 200 17" that it has only just defined. A decoder meets 260 before its own table holds it and
    // has to build the entry from the previous string.
    Bytes alternating(7);
    for (int i = 0; i < 7; i++) alternating[size_t(i)] = uint8_t(i % 2 ? 200 : 17);
    struct Case {
        const char* name;
        int w, h;
        Bytes pixels;
    } cases[] = {
        {"view_600x360", 600, 360, scene(600, 360, 0)},
        // Noise fills the table many times: a clear at 4096 codes, then on
        // at width 9 and code 258.
        {"noise_600x360", 600, 360, noise(216000, 3)},
        {"alternating", 7, 1, alternating},
        {"one_pixel", 1, 1, {42}},
        {"one_colour", 640, 480, Bytes(640 * 480, 9)},
        {"screen_640x480", 640, 480, scene(640, 480, 5)},
    };
    Bytes pal = palette_of(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name + ".gif";
        ASSERT_TRUE(write_file(path, write_to_bytes(c.w, c.h, pal, c.pixels)));
        Gif g = read_back(path);
        ASSERT_EQ(g.result, GIF_OK);
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        EXPECT_TRUE(g.pixels == c.pixels);
        EXPECT_EQ(g.palette, pal);
        if (have_gif2rgb()) {
            EXPECT_TRUE(giflib_rgb(path) == rgb_of(pal, c.pixels));
        }
    }
}

TEST(GifWrite, FailedWritesAreReported) {
    FILE* f = fopen("/dev/full", "wb");
    if (!f) GTEST_SKIP() << "no /dev/full";
    // Without a buffer the device's refusal reaches write_gif itself. With one, the error could
    // first appear in fclose, after the result was returned.
    setvbuf(f, nullptr, _IONBF, 0);
    Bytes pal = palette_of(0);
    Bytes pixels = noise(10000, 1);
    EXPECT_FALSE(write_gif(f, 100, 100, pal.data(), pixels.data()));
    fclose(f);
}

// The highest number counts, not the number of files: 001 and 007 lead to 008. Letter case is
// ignored, while another prefix, another extension or a part that is no number does not count. The
// padding is a minimum width, so 999 goes on to 1000.
TEST(NumberedGif, NextNumberAfterTheHighest) {
    struct Case {
        const char* name;
        const char* prefix;
        std::vector<const char*> existing;
        const char* created;
    } cases[] = {
        {"none", "zefs_", {}, "zefs_001.gif"},
        {"after_seven", "zefs_", {"zefs_001.gif", "zefs_007.gif"}, "zefs_008.gif"},
        {"any_case_and_strays", "zefs_", {"ZEFS_012.GIF", "zefs_x.gif", "other_099.gif", "zefs_050.txt"},
         "zefs_013.gif"},
        {"short_prefix", "ab", {"ab000009.gif"}, "ab000010.gif"},
        {"past_three_digits", "zefs_", {"zefs_999.gif"}, "zefs_1000.gif"},
    };
    Bytes pal = palette_of(2);
    Bytes pixels = scene(20, 10, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = testing_temp_dir("numbered");
        testing_use_dirs(dir, "");
        // One byte is no valid GIF, so the numbering can depend on the names alone.
        for (const char* e : c.existing) ASSERT_TRUE(write_file(dir + "/" + e, {1}));
        EXPECT_EQ(save_numbered_gif(c.prefix, 20, 10, pal.data(), pixels.data()), 1);
        Gif g = read_back(dir + "/" + c.created);
        ASSERT_EQ(g.result, GIF_OK);
        EXPECT_EQ(g.pixels, pixels);
    }
}

TEST(NumberedGif, FileThatCannotBeCreatedIsLoggedAndSkipped) {
    AppLogDir log("numbered_fail");
    // With a plain file where the prefix needs a directory, the create has to fail. The prefix has
    // 11 characters, so the number gets a single digit.
    ASSERT_TRUE(write_file(log.dir + "/afile", {1}));
    Bytes pal = palette_of(2);
    Bytes pixels(4, 1);
    // The digits are 8 minus the prefix's length, at least one.
    EXPECT_EQ(save_numbered_gif("afile\\zefs_", 2, 2, pal.data(), pixels.data()), 0);
    EXPECT_NE(log.log().find("Cannot create afile\\zefs_1.gif"), std::string::npos) << log.log();
}

TEST(Screenshot, ViewOrScopeScreenNumberedPastExistingFiles) {
    ensure_view();
    AppLogDir log("screenshot");
    // This file makes the first save 004; the two saves after it depend on that and become 005 and
    // 006.
    ASSERT_TRUE(write_file(log.dir + "/zefs_003.gif", {0}));
    Bytes view = scene(600, 360, 7);
    memcpy(ViewBuffer, view.data(), view.size());
    Bytes pal = palette_of(6);

    EXPECT_EQ(save_screen_gif(pal.data(), nullptr), 1);
    Gif g = read_back(log.dir + "/zefs_004.gif");
    ASSERT_EQ(g.result, GIF_OK);
    EXPECT_EQ(g.width, 600);
    EXPECT_EQ(g.height, 360);
    EXPECT_TRUE(g.pixels == view);
    EXPECT_EQ(g.palette, pal);
    if (have_gif2rgb()) {
        EXPECT_TRUE(giflib_rgb(log.dir + "/zefs_004.gif") == rgb_of(pal, view));
    }

    // The scope screen: the view goes into the picture at (20, 60).
    Bytes scope = noise(640 * 480, 9);
    Bytes want = scope;
    // The view covers columns 20 to 619 and rows 60 to 419, starting at byte 60 * 640 + 20 =
    // 38420. The noise around it has to survive.
    for (int y = 0; y < 360; y++) memcpy(&want[size_t(60 + y) * 640 + 20], &view[size_t(y) * 600], 600);
    EXPECT_EQ(save_screen_gif(pal.data(), scope.data()), 1);
    Gif s = read_back(log.dir + "/zefs_005.gif");
    ASSERT_EQ(s.result, GIF_OK);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_TRUE(s.pixels == want);

    // The key's form takes the display palette.
    save_screenshot();
    Gif k = read_back(log.dir + "/zefs_006.gif");
    ASSERT_EQ(k.result, GIF_OK);
    EXPECT_TRUE(k.pixels == view);
    uint8_t shown[768];
    get_palette(shown);
    EXPECT_EQ(k.palette, Bytes(shown, shown + 768));
}

}  // namespace
