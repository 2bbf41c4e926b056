/*
 * Tests the GIF reader against hand-written bytes, files from the project's own encoder, damaged
 * files and files made by giflib's tools. Most cases go through decode, which puts the bytes in a
 * temporary file, calls read_gif, copies and frees the two returned blocks and checks that memory
 * use is back where it started. The generators full_palette, noise and scene are deterministic, so
 * expected pixels can be rebuilt or compared directly. The giflib test is skipped when its tools
 * are not installed.
 */
#include "share/gifread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/memheap.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tools/zefdata/gif.h"

namespace {

// The starting values are ones a successful read of these files does not give, so a field the
// reader failed to fill shows up in the comparison.
struct Decoded {
    int result = 99;
    int left = -1, top = -1, width = -1, height = -1;
    Bytes palette, pixels;
};

// Runs read_gif on the bytes; the blocks it hands out are copied and freed,
// and a failure must leave nothing allocated.
Decoded decode(const Bytes& file) {
    Decoded d;
    FILE* f = tmpfile();
    if (!file.empty()) fwrite(file.data(), 1, file.size(), f);
    rewind(f);
    size_t before = space_bytes_in_use();
    // Both pointers start non-null on purpose: after a failure they must be null, which proves
    // that the reader cleared them rather than left them untouched.
    uint8_t* pal = reinterpret_cast<uint8_t*>(1);
    uint8_t* pix = reinterpret_cast<uint8_t*>(1);
    d.result = read_gif(f, &d.left, &d.top, &d.width, &d.height, &pal, &pix);
    fclose(f);
    if (d.result == GIF_OK) {
        // The palette block holds 256 entries of 3 bytes whatever the table size in the file, so
        // 768 bytes can be copied even for a 4-colour picture.
        d.palette.assign(pal, pal + 768);
        d.pixels.assign(pix, pix + size_t(d.width) * size_t(d.height));
        MemFree(pal, __FILE__, __LINE__);
        MemFree(pix, __FILE__, __LINE__);
    } else {
        EXPECT_EQ(pal, nullptr);
        EXPECT_EQ(pix, nullptr);
    }
    EXPECT_EQ(space_bytes_in_use(), before) << "blocks left behind";
    return d;
}

// The seed shifts green alone, modulo 256, so palettes with different seeds differ in every entry:
// entry 0 has green 1 for seed 1 and 9 for seed 9. That tells a local table from the global one.
Bytes full_palette(int seed) {
    Bytes p(768);
    for (int i = 0; i < 256; i++) {
        p[size_t(3 * i)] = uint8_t(i);
        p[size_t(3 * i + 1)] = uint8_t(i * 3 + seed);
        p[size_t(3 * i + 2)] = uint8_t(255 - i);
    }
    return p;
}

Bytes noise(size_t n, uint32_t seed, int mask = 255) {
    Bytes b(n);
    // A xorshift generator stuck at zero would give only zeros; the added 1 keeps seed 0 from
    // starting there. The mask limits the values to the code size in use, for example 3 for
    // two-bit pixels.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = uint8_t(x & uint32_t(mask));
    }
    return b;
}

Bytes scene(int w, int h) {
    Bytes b(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The background steps through 64 to 103 in blocks 7 wide and 5 high, and the disc of
            // radius 90 around (300, 180) uses 200 to 202. The short runs and repeats give the LZW
            // table strings to reuse, unlike noise.
            int v = 64 + ((x / 7 + y / 5) % 40);
            if ((x - 300) * (x - 300) + (y - 180) * (y - 180) < 90 * 90) v = 200 + (x + y) % 3;
            b[size_t(y) * w + x] = uint8_t(v);
        }
    return b;
}

// Seven pixels alternating 1 and 2, with a 4-entry table: codes (3 bits,
// then 4) clear 4, 1, 2, 6, 8 (the entry the previous code makes), end 5.
// Bit-packed least significant first: 0x8C 0x8C 0x05.
const Bytes HAND_MADE = {
    'G', 'I', 'F', '8', '9', 'a', 7, 0, 1, 0, 0x81, 0, 0,
    0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,           // four colours
    0x21, 0xF9, 4, 0, 0, 0, 0, 0,                       // graphic control
    0x21, 0xFE, 3, 'h', 'i', '!', 0,                    // comment
    0x2C, 0, 0, 0, 0, 7, 0, 1, 0, 0,                    // image 7 x 1
    2, 3, 0x8C, 0x8C, 0x05, 0,                          // LZW data
    0x3B};

// After the clear, code 6 becomes "1 2" and code 7 "2 1"; code 8 arrives before it is stored and
// must be built as "1 2" plus its own first pixel, "1 2 1". The output is 1, 2, then 1 2, then 1 2
// 1: seven pixels.
TEST(GifRead, HandMadeFile) {
    Decoded d = decode(HAND_MADE);
    ASSERT_EQ(d.result, GIF_OK);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.top, 0);
    EXPECT_EQ(d.width, 7);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 1, 2, 1, 2, 1}));
    // The file has four colours; the other 252 entries must be zero.
    Bytes pal(768, 0);
    const uint8_t four[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    memcpy(pal.data(), four, 12);
    EXPECT_EQ(d.palette, pal);
}

TEST(GifRead, CodesAcrossSubBlocks) {
    // 9-bit codes 0x1FF, 0x001, 0x155 over sub-blocks of 1, 2 and 1 bytes.
    // Bits: 1x9, then 1 then 0x8, then 101010101.
    Bytes data = {1, 0xFF, 2, 0x03, 0x54, 1, 0x05, 0};
    FILE* f = tmpfile();
    fwrite(data.data(), 1, data.size(), f);
    rewind(f);
    GifCodeReader r;
    start_gif_codes(&r);
    // The first code takes all of 0xFF and the low bit of 0x03. The second takes the other seven
    // bits of 0x03 and two of 0x54, and the third takes the remaining six and three bits of 0x05.
    EXPECT_EQ(read_gif_code(9, f, &r), 0x1FF);
    EXPECT_EQ(read_gif_code(9, f, &r), 0x001);
    EXPECT_EQ(read_gif_code(9, f, &r), 0x155);
    // Five bits are left and the next sub-block length is 0, so a nine-bit code cannot be
    // completed: the reader returns -1 and records a normal end.
    EXPECT_EQ(read_gif_code(9, f, &r), -1);
    EXPECT_EQ(r.status, GIF_CODES_END);
    fclose(f);
}

TEST(GifRead, FilesOfTheEncoderDecodeToTheirPixels) {
    const int W = 600, H = 360;
    Bytes pal = full_palette(1);
    struct Case {
        const char* name;
        GifPicture picture;
    };
    std::vector<Case> cases;
    cases.push_back({"scene_600x360", gif_picture(W, H, pal, scene(W, H))});
    // Noise fills the code table over and over: clears at 4096 codes.
    cases.push_back({"noise_with_clears", gif_picture(W, H, pal, noise(size_t(W) * H, 7))});
    {
        GifPicture p = gif_picture(W, 120, pal, noise(size_t(W) * 120, 8));
        p.images[0].lzw.clear_when_full = false;  // the table stays full
        cases.push_back({"noise_full_table_kept", p});
    }
    {
        // Two alternating values keep producing codes that refer to the entry still being made, as
        // in the hand-made file but with ever longer strings.
        Bytes alt(501);
        for (size_t i = 0; i < alt.size(); i++) alt[i] = uint8_t(i % 2 ? 9 : 4);
        cases.push_back({"alternating", gif_picture(501, 1, pal, alt)});
    }
    {
        // Pixels 0 to 3 fit the two-bit code size. One-byte sub-blocks split codes across blocks,
        // and without a clear or end code the reader must start with a ready table and finish
        // without being told to.
        GifPicture p = gif_picture(40, 30, pal, noise(1200, 3, 3));
        p.images[0].min_code_size = 2;
        p.images[0].lzw.sub_block = 1;
        p.images[0].lzw.clear_first = false;
        p.images[0].lzw.end_code = false;
        cases.push_back({"two_bits_tiny_blocks_no_clear_no_end", p});
    }
    {
        GifPicture p = gif_picture(50, 20, pal, noise(1000, 4, 15));
        p.gif89a = false;
        p.images[0].min_code_size = 4;
        Bytes local = full_palette(9);
        // Cutting to 48 bytes leaves 16 colours, matching the four-bit pixels. The comparison
        // below pads them with zeros to 768.
        local.resize(48);
        p.images[0].local_palette = local;
        p.images[0].left = 17;
        p.images[0].top = 3;
        p.screen_width = 100;
        p.screen_height = 40;
        cases.push_back({"local_table_and_place", p});
    }
    {
        GifPicture p = gif_picture(64, 64, pal, noise(4096, 5));
        // An unknown extension whose data holds image and trailer bytes.
        p.blocks = {gif_application("NETSCAPE2.0", {1, 0, 0}), gif_comment("made, by; hand"),
                    gif_graphic_control(10, 3), gif_extension(0x77, {0x2C, 0x3B, 0x2C, 0x21}),
                    gif_extension(0x01, Bytes(13, 0x2C))};
        // The second image has other pixels, while the checks compare with images[0], so the
        // reader has to return the first one.
        GifImage second = p.images[0];
        second.pixels = noise(4096, 6);
        p.images.push_back(second);
        cases.push_back({"extensions_and_a_second_image", p});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(gif_file(c.picture));
        const GifImage& im = c.picture.images[0];
        ASSERT_EQ(d.result, GIF_OK);
        EXPECT_EQ(d.left, im.left);
        EXPECT_EQ(d.top, im.top);
        EXPECT_EQ(d.width, im.width);
        EXPECT_EQ(d.height, im.height);
        // EXPECT_TRUE on the comparison keeps a mismatch from printing whole pictures, which reach
        // 216000 bytes here.
        EXPECT_TRUE(d.pixels == im.pixels);
        // A local table takes precedence over the global one.
        Bytes want = im.local_palette.empty() ? c.picture.global_palette : im.local_palette;
        want.resize(768, 0);
        EXPECT_EQ(d.palette, want);
    }
}

TEST(GifRead, DamagedFilesAreRefused) {
    Bytes pal = full_palette(0);
    Bytes good = gif_file(gif_picture(32, 32, pal, noise(1024, 1)));
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + ptrdiff_t(n)); };
    // The header and screen descriptor take 13 bytes and the 256-colour table 768, so the image
    // descriptor starts at 781. Within it width is at +5, height at +7, both low byte first, and
    // the LZW code size follows at +10.
    const size_t image_at = 13 + 768;
    auto with_code_size = [&](uint8_t s) {
        Bytes b = good;
        b[image_at + 10] = s;
        return b;
    };
    Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13};
    Bytes no_image = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, 0x21, 0xFE, 1, 'x', 0, 0x3B};
    // 28 bytes that claim a picture of 20000 x 20000.
    Bytes huge = {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4E, 0x20, 0x4E, 0, 0, 0, 0x2C, 0, 0, 0, 0,
                  0x20, 0x4E, 0x20, 0x4E, 0, 2, 1, 0x44, 0, 0x3B};
    // Only the declared size changes; the coded data still covers 32 x 32. Data that ends early is
    // not an error by itself, as DataEndingEarlyLeavesTheRestZero shows, so 641 and 481 are
    // refused for exceeding 640 x 480.
    auto sized = [&](uint16_t w, uint16_t h) {
        Bytes b = good;
        b[image_at + 5] = uint8_t(w), b[image_at + 6] = uint8_t(w >> 8);
        b[image_at + 7] = uint8_t(h), b[image_at + 8] = uint8_t(h >> 8);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"empty", {}, GIF_READ_ERROR},
        {"short_header", cut(4), GIF_READ_ERROR},
        {"png", png, GIF_NOT_GIF},
        {"short_screen", cut(9), GIF_READ_ERROR},
        {"short_global_table", cut(13 + 500), GIF_READ_ERROR},
        {"short_descriptor", cut(image_at + 5), GIF_READ_ERROR},
        {"no_code_size", cut(image_at + 10), GIF_READ_ERROR},
        {"code_size_1", with_code_size(1), GIF_READ_ERROR},
        {"code_size_12", with_code_size(12), GIF_READ_ERROR},
        {"data_cut_short", cut(good.size() - 200), GIF_READ_ERROR},
        {"trailer_first", no_image, GIF_NO_IMAGE},
        {"extension_cut_short", Bytes(no_image.begin(), no_image.begin() + 16), GIF_READ_ERROR},
        {"larger_than_the_screen", huge, GIF_READ_ERROR},
        {"one_column_too_wide", sized(641, 32), GIF_READ_ERROR},
        {"one_row_too_high", sized(32, 481), GIF_READ_ERROR},
    };
    // Each case also passes through decode's failure branch, so null pointers and unchanged memory
    // use are checked for every kind of damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.file).result, c.result);
    }
}

TEST(GifRead, DataEndingEarlyLeavesTheRestZero) {
    // Only the first 20 pixels coded, the end code, then the terminator.
    Bytes pal = full_palette(0);
    Bytes pixels = noise(20, 2);
    GifPicture p = gif_picture(10, 10, pal, pixels);
    // The 20 coded pixels fill the first two rows; the other 80 bytes must be zero. A proper end
    // code makes this a success, unlike the data_cut_short case, where the file itself stops.
    Bytes want(100, 0);
    memcpy(want.data(), pixels.data(), 20);
    Decoded d = decode(gif_file(p));
    ASSERT_EQ(d.result, GIF_OK);
    EXPECT_EQ(d.pixels, want);
}

TEST(GifRead, FileByPath) {
    std::string dir = testing_temp_dir("gifpath");
    // The file is written in upper case and opened below in lower case, so the lookup must ignore
    // case even on a file system that does not.
    ASSERT_TRUE(write_file(dir + "/PICS/ONE.GIF", HAND_MADE));
    int l, t, w, h;
    uint8_t *pal, *pix;
    std::string game = dir + "/pics/one.gif";
    ASSERT_EQ(read_gif_file(game.c_str(), &l, &t, &w, &h, &pal, &pix), GIF_OK);
    EXPECT_EQ(w, 7);
    // On success both blocks belong to the caller, which frees them with MemFree.
    MemFree(pal, __FILE__, __LINE__);
    MemFree(pix, __FILE__, __LINE__);
    std::string missing = dir + "/none.gif";
    EXPECT_EQ(read_gif_file(missing.c_str(), &l, &t, &w, &h, &pal, &pix), GIF_NO_FILE);
}

// ---- files made by giflib's tools ----

bool have_tool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    // The shell's command -v exits with 0 when it finds the tool; its output is discarded because
    // only the status matters.
    return system(cmd.c_str()) == 0;
}

// gifbuild's text form: the screen, a 256-entry map and the pixels in hex.
std::string gifbuild_text(int w, int h, const Bytes& pal, const Bytes& pixels) {
    std::string t = "screen width " + std::to_string(w) + "\nscreen height " + std::to_string(h) +
                    "\nscreen colors 256\nscreen background 0\npixel aspect byte 0\n\nscreen map\n";
    char line[64];
    for (int i = 0; i < 256; i++) {
        snprintf(line, sizeof line, "\trgb %03d %03d %03d is %d\n", pal[size_t(3 * i)],
                 pal[size_t(3 * i + 1)], pal[size_t(3 * i + 2)], i);
        t += line;
    }
    t += "end\n\nimage # 1\nimage left 0\nimage top 0\nimage bits " + std::to_string(w) + " by " +
         std::to_string(h) + " hex\n";
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Each pixel is exactly two hex digits with no separator, so a row of w pixels is a
            // line of 2 * w characters.
            snprintf(line, sizeof line, "%02x", pixels[size_t(y) * w + x]);
            t += line;
        }
        t += "\n";
    }
    return t;
}

TEST(GifRead, FilesOfGiflibDecodeToTheSamePixels) {
    if (!have_tool("gifbuild") || !have_tool("gif2rgb")) GTEST_SKIP() << "giflib-tools not installed";
    std::string dir = testing_temp_dir("giflib");
    struct Case {
        const char* name;
        int w, h;
        Bytes pixels;
    } cases[] = {
        {"scene", 600, 360, scene(600, 360)},
        {"noise", 300, 200, noise(60000, 11)},
        {"few_colours", 97, 31, noise(97 * 31, 12, 3)},
    };
    // All 256 colours are written even for few_colours, so the decoded palette can be compared
    // whole, without padding.
    Bytes pal = full_palette(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string txt = dir + "/" + c.name + ".txt", gif = dir + "/" + c.name + ".gif";
        std::string t = gifbuild_text(c.w, c.h, pal, c.pixels);
        ASSERT_TRUE(write_file(txt, Bytes(t.begin(), t.end())));
        ASSERT_EQ(system(("gifbuild " + txt + " > " + gif).c_str()), 0);
        Bytes file;
        ASSERT_TRUE(read_file(gif, &file));
        Decoded d = decode(file);
        ASSERT_EQ(d.result, GIF_OK);
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        EXPECT_TRUE(d.pixels == c.pixels);
        EXPECT_EQ(d.palette, pal);
    }
    // gif2rgb quantises an RGB picture into a GIF of its own making; our
    // colours must be the ones giflib decodes from it.
    Bytes rgb(3 * 200 * 150);
    // Red runs from 0 to 255 across the 200 columns, green does the same down the 150 rows, and
    // blue switches between 40 and 200 in 20 x 15 tiles. That is more than 256 colours, so
    // quantising loses detail and in.rgb cannot serve as the expected result.
    for (size_t i = 0; i < rgb.size() / 3; i++) {
        int x = int(i % 200), y = int(i / 200);
        rgb[3 * i] = uint8_t(x * 255 / 199);
        rgb[3 * i + 1] = uint8_t(y * 255 / 149);
        rgb[3 * i + 2] = uint8_t((x / 20 + y / 15) % 2 ? 200 : 40);
    }
    ASSERT_TRUE(write_file(dir + "/in.rgb", rgb));
    ASSERT_EQ(system(("gif2rgb -1 -s 200 150 " + dir + "/in.rgb > " + dir + "/q.gif").c_str()), 0);
    // The second call turns the GIF back into RGB with giflib's decoder, which supplies the
    // reference.
    ASSERT_EQ(system(("gif2rgb -1 " + dir + "/q.gif > " + dir + "/q.rgb").c_str()), 0);
    Bytes file, theirs;
    ASSERT_TRUE(read_file(dir + "/q.gif", &file));
    ASSERT_TRUE(read_file(dir + "/q.rgb", &theirs));
    Decoded d = decode(file);
    ASSERT_EQ(d.result, GIF_OK);
    ASSERT_EQ(d.width * d.height * 3, int(theirs.size()));
    Bytes ours;
    // Each pixel index is replaced by its three palette bytes, which gives the same packed RGB
    // layout as gif2rgb's output; index 2, for example, copies bytes 6 to 8.
    for (uint8_t p : d.pixels) ours.insert(ours.end(), d.palette.begin() + 3 * p, d.palette.begin() + 3 * p + 3);
    EXPECT_TRUE(ours == theirs);
}

}  // namespace
