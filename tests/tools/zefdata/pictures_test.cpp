// The picture writers against hand-computed bytes, and the sample
// animations and pictures played back through the game's readers.
#include "tools/zefdata/pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/app/flic.h"
#include "main/app/memheap.h"
#include "platform/testing.h"
#include "share/gifread.h"
#include "tools/zefdata/flic.h"
#include "tools/zefdata/gif.h"

namespace {

TEST(FlicWriter, ChunksByHand) {
    // A row 5 5 5 5 1 2: two packets, a run of four and a literal of two.
    Bytes row = {5, 5, 5, 5, 1, 2};
    EXPECT_EQ(flic_brun_chunk(row.data(), 6, 1), (Bytes{12, 0, 0, 0, 15, 0, 2, 4, 5, 0xFE, 1, 2}));
    // Only the third of three rows changes: one coded line after a skip of
    // two lines, one packet of two literal words.
    Bytes before(12, 0), after(12, 0);
    for (int i = 0; i < 4; i++) after[size_t(8 + i)] = uint8_t(i + 1);
    EXPECT_EQ(flic_delta_chunk(before.data(), after.data(), 4, 3),
              (Bytes{18, 0, 0, 0, 7, 0, 1, 0, 0xFE, 0xFF, 1, 0, 0, 2, 1, 2, 3, 4}));
    // Four equal words become one repeat packet.
    Bytes same(8, 0), rep = {7, 8, 7, 8, 7, 8, 7, 8};
    EXPECT_EQ(flic_delta_chunk(same.data(), rep.data(), 8, 1),
              (Bytes{14, 0, 0, 0, 7, 0, 1, 0, 1, 0, 0, 0xFC, 7, 8}));
    EXPECT_TRUE(flic_delta_chunk(rep.data(), rep.data(), 8, 1).empty());
    EXPECT_EQ(flic_black_chunk(), (Bytes{6, 0, 0, 0, 13, 0}));
}

TEST(GifWriterOfTheTools, CodesByHand) {
    // Seven pixels alternating 1 and 2 at code size 2: clear 4, 1, 2, 6, 8,
    // end 5 (3 bits, then 4 after code 8 was given out).
    Bytes px = {1, 2, 1, 2, 1, 2, 1};
    EXPECT_EQ(gif_lzw_data(px.data(), px.size(), 2), (Bytes{2, 3, 0x8C, 0x8C, 0x05, 0}));
}

TEST(SamplePictures, PlayAndDecode) {
    std::string dir = testing_temp_dir("samplepics");
    ASSERT_TRUE(write_sample_pictures(dir));
    struct Flc {
        const char* name;
        int variant, frames;
    } flcs[] = {{"MISC/FLIC/ZEF12.FLC", 3, 48},
                {"MISC/FLIC/VANTO.FLC", 5, 30},
                {"MISC/FLIC/NOL.FLC", 6, 30},
                {"MISC/FLIC/ZEFEND.FLC", 1, SAMPLE_FINALE_FRAMES}};
    for (const Flc& f : flcs) {
        SCOPED_TRACE(f.name);
        Bytes file;
        ASSERT_TRUE(read_file(dir + "/" + f.name, &file));
        FlicPlayer p{};
        ASSERT_EQ(open_flic_image(file.data(), uint32_t(file.size()), &p, 0), FLIC_OK);
        EXPECT_EQ(p.frames, f.frames);
        EXPECT_EQ(p.width, 600);
        EXPECT_EQ(p.height, 360);
        Bytes view(600 * 360);
        p.pixels = view.data();
        p.pitch = 600;
        std::vector<Bytes> want = sample_animation(f.variant, f.frames);
        for (int k = 0; k < f.frames; k++) {
            ASSERT_EQ(step_flic(&p), FLIC_OK);
            ASSERT_TRUE(view == want[size_t(k)]) << "frame " << k + 1;
        }
        EXPECT_TRUE(is_flic_done(&p));
        EXPECT_EQ(Bytes(p.palette, p.palette + 768), sample_picture_palette(f.variant));
        forget_flic_preload();
    }
    for (int i = 1; i <= SAMPLE_SPLASH_PICTURES; i++) {
        char file[32];
        snprintf(file, sizeof file, "/MISC/ZEFS_%3.3d.GIF", i);
        const std::string path = dir + file;  // the temporary folder's name may be long
        const char* name = path.c_str();
        int l, t, w, h;
        uint8_t *pal, *pix;
        ASSERT_EQ(read_gif_file(name, &l, &t, &w, &h, &pal, &pix), GIF_OK) << name;
        EXPECT_EQ(w, 600);
        EXPECT_EQ(h, 360);
        EXPECT_TRUE(Bytes(pix, pix + 600 * 360) == sample_animation_frame(i + 1, 40 * i));
        EXPECT_EQ(Bytes(pal, pal + 768), sample_picture_palette(i + 1));
        MemFree(pal, __FILE__, __LINE__);
        MemFree(pix, __FILE__, __LINE__);
    }
}

}  // namespace
