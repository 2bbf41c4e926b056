/*
 * Pins the sound writers' output byte for byte, so a change in field order, padding or size
 * counting fails here; the archive written to disk is checked by its length alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/testing.h"
#include "tools/zefdata/soundset.h"
#include "tools/zefdata/wav.h"

using Bytes = std::vector<uint8_t>;

TEST(WavWriter, HeaderLayouts) {
    Bytes pcm = {1, 2, 3};
    Bytes plain = write_wav(WavSpec{}, pcm);
    // The RIFF size of 40 counts the pad byte after the odd data (4 + 24 + 8 + 3 + 1), while the
    // data chunk's own size stays 3.
    Bytes want = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                  1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0,
                  'd', 'a', 't', 'a', 3, 0, 0, 0, 1, 2, 3, 0};
    EXPECT_EQ(plain, want);

    WavSpec fact{2, 8, 11025, 18, true, 1};
    Bytes f = write_wav(fact, {9, 9, 9, 9});
    ASSERT_EQ(f.size(), 62u);
    EXPECT_EQ(Bytes(f.begin() + 16, f.begin() + 20), (Bytes{18, 0, 0, 0}));
    // The fact chunk counts sample frames: 4 bytes in 2 channels of 8 bits make 2.
    EXPECT_EQ(Bytes(f.begin() + 36, f.begin() + 50), (Bytes{0, 0, 'f', 'a', 'c', 't', 4, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(Bytes(f.begin() + 50, f.begin() + 58), (Bytes{'d', 'a', 't', 'a', 4, 0, 0, 0}));

    Bytes tone = make_tone_pcm(WavSpec{1, 8, 22050}, 0, 1.0, 2);
    EXPECT_EQ(tone, (Bytes{255, 255}));
    Bytes sine = make_tone_pcm(WavSpec{}, 5512.5, 1.0, 2);  // a quarter period a sample
    EXPECT_EQ(sine, (Bytes{0, 0, 0xff, 0x7f}));
}

TEST(SoundSetWriter, DirectoryAndItems) {
    std::vector<SoundSetItem> items = {
        {"A", 1, 0x1234, {7, 7}, 0},
        {"DATA", SOUNDSET_DATA_ITEM, 0, sound_set_data_item({5}), 0},
    };
    Bytes sni = write_sni("T.SNI", items);
    // Item offsets count from just after the length word: 16 + 4 + 2 * 24 = 68, then 70 past A's 2
    // bytes; 7 item bytes in all bring the length to 75.
    Bytes want = {
        75, 0, 0, 0,                                                          // length of the set
        'T', '.', 'S', 'N', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // name
        2, 0, 0, 0,                                                           // count
        'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x34, 0x12, 68, 0, 0, 0, 2, 0, 0, 0,
        'D', 'A', 'T', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 70, 0, 0, 0, 5, 0, 0, 0,
        7, 7,
        1, 0, 0, 0, 5,
    };
    EXPECT_EQ(sni, want);

    // An archive file keeps its large zero items as holes of the right size.
    std::string path = testing_temp_dir("sndwriter") + "/a.sno";
    // These items carry a size but no bytes; TAIL comes last, so a hole at the very end must still
    // lengthen the file.
    std::vector<SoundSetItem> big = {{"BIG", 0, 1, {}, 1000000}, {"TAIL", 0, 1, {}, 3}};
    ASSERT_TRUE(write_sound_archive_file(path, "A.SNO", big));
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    fseek(fp, 0, SEEK_END);
    EXPECT_EQ(ftell(fp), long(4 + 20 + 48 + 1000003));
    fclose(fp);
}
