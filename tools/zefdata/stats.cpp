/*
 * Builds the sample intermission bundle and writes it to disk. sample_stats_items gathers tones,
 * pictures, a palette and the head model into one list, which write_sample_stats packs with
 * make_bni and saves under the given directory. The pictures are computed from a variant number,
 * so the same number gives the same bytes again.
 */
#include "tools/zefdata/stats.h"

#include <cmath>

#include "tools/zefdata/object.h"
#include "tools/zefdata/wav.h"

Bytes stats_picture(uint16_t width, uint16_t height, int variant) {
    Bytes b;
    for (int i = 0; i < 256; i++) {
        // Entries 0 to 63 all take the ramp's first colour; from entry 64 on, t climbs from 0 to
        // reach 1 at entry 255.
        double t = i < 64 ? 0.0 : (i - 64) / 191.0;
        put_u8(b, uint8_t(lround(30 + 200 * t * (variant % 2 ? 1.0 : 0.6))));
        put_u8(b, uint8_t(lround(40 + 150 * t)));
        put_u8(b, uint8_t(lround(60 + 120 * (1.0 - t) * (variant % 3 ? 1.0 : 0.5))));
    }
    put_u16(b, width);
    put_u16(b, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // A grid of map squares over a ramp, shifted per variant.
            bool line = ((x + variant * 17) % 60) < 2 || ((y + variant * 11) % 45) < 2;
            // The ramp stays within 64..243, so the grid lines at 250 stand apart from it.
            put_u8(b, uint8_t(line ? 250 : 64 + (x + y + variant * 23) % 180));
        }
    return b;
}

Bytes sample_head_model() {
    ObjectDesc d;
    d.parts.push_back(box_part("XG1_HEAD", {-0.4f, -0.4f, -0.5f}, {0.4f, 0.4f, 0.5f}, -(64 + 150)));
    d.parts.push_back(box_part("NOSE", {0.4f, -0.1f, -0.1f}, {0.65f, 0.1f, 0.1f}, -(64 + 40)));
    return object_model_block(d, true);
}

std::vector<BniItem> sample_stats_items() {
    WavSpec spec;
    std::vector<BniItem> items;
    const struct {
        const char* name;
        double hz;
        uint32_t ms;
    } sounds[] = {{"CGUN", 180, 120},  {"SNIPER", 900, 80},  {"RICO1", 1200, 60},  {"RICO2", 1400, 60},
                  {"RICO3", 1600, 60}, {"ALDIE", 120, 200},  {"XGHEAD1", 500, 90}, {"XGHEAD2", 650, 90},
                  {"TELETYPE", 2000, 15}};
    for (const auto& s : sounds) items.push_back({s.name, write_tone_wav(spec, s.hz, 0.4, s.ms)});
    items.push_back({"L1_INTRM", stats_picture(600, 360, 0)});
    for (int level = 1; level <= 6; level++)
        items.push_back({"L" + std::to_string(level) + "_MAP", stats_picture(600, 360, level)});
    // A 1 x 1 picture is 768 + 4 + 1 bytes with the palette in front, so cutting it to 768 leaves
    // just the palette.
    Bytes pal = stats_picture(1, 1, 7);
    pal.resize(768);
    items.push_back({"PAL", pal});
    items.push_back({"XGHEAD", sample_head_model()});
    return items;
}

bool write_sample_stats(const std::string& dir) {
    return write_file(data_file_path(dir, "MISC\\STATS.BNI"), make_bni(sample_stats_items()));
}
