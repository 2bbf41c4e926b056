// The sample end movie.
#include "tools/zefdata/endmovie.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/zefdata/mve.h"
#include "tools/zefdata/mvecode.h"

namespace {

constexpr int WB = SAMPLE_MOVIE_W / 8, HB = SAMPLE_MOVIE_H / 8;
constexpr int BACKGROUND = 16;   // entries 16..40, one per block row
constexpr int DISC_COLOUR = 200;
constexpr uint16_t AUDIO_BYTES = SAMPLE_MOVIE_FRAME_SAMPLES * 2;
constexpr int AUDIO_AHEAD = 2;   // audio frames queued before the first picture

struct Disc {
    int x0, dx, y0, dy, r;
};
constexpr Disc DISCS[3] = {{40, 4, 60, 0, 24}, {280, -3, 110, 0, 20}, {160, 0, 40, 2, 16}};

void base_palette(uint8_t* rgb) {
    memset(rgb, 0, 768);
    for (int i = 0; i < HB; i++) {
        uint8_t* e = rgb + 3 * (BACKGROUND + i);
        e[0] = uint8_t(i * 63 / (HB - 1));
        e[1] = uint8_t(i * 30 / (HB - 1));
        e[2] = uint8_t(40 - i * 40 / (HB - 1));
    }
    static const uint8_t discs[3][3] = {{63, 10, 10}, {10, 63, 10}, {63, 63, 0}};
    memcpy(rgb + 3 * DISC_COLOUR, discs, 9);
}

// The disc colours after frame 20.
const uint8_t LATE_DISCS[3][3] = {{63, 63, 63}, {0, 40, 63}, {63, 0, 63}};

void tone(int frame, std::vector<int16_t>* out) {
    out->resize(SAMPLE_MOVIE_FRAME_SAMPLES);
    for (int i = 0; i < SAMPLE_MOVIE_FRAME_SAMPLES; i++) {
        double t = double(frame * SAMPLE_MOVIE_FRAME_SAMPLES + i) / SAMPLE_MOVIE_RATE;
        (*out)[i] = int16_t(lround(SAMPLE_MOVIE_TONE_PEAK * sin(2 * M_PI * SAMPLE_MOVIE_TONE_HZ * t)));
    }
}

MveOp audio_frame(int frame) {
    if (frame >= SAMPLE_MOVIE_FRAMES) return mve_audio_silence(1, AUDIO_BYTES);
    std::vector<int16_t> s;
    tone(frame, &s);
    return mve_audio_frame(1, AUDIO_BYTES, mve_dpcm_mono(s.data(), s.size()));
}

const SampleMoviePaletteChange* palette_change(int n) {
    for (const SampleMoviePaletteChange& c : SAMPLE_MOVIE_PALETTE_CHANGES)
        if (c.frame == n) return &c;
    return nullptr;
}

}  // namespace

void sample_movie_frame(int n, uint8_t* pixels) {
    for (int y = 0; y < SAMPLE_MOVIE_H; y++) memset(pixels + y * SAMPLE_MOVIE_W, BACKGROUND + y / 8, SAMPLE_MOVIE_W);
    for (int k = 0; k < 3; k++) {
        const Disc& d = DISCS[k];
        int cx = d.x0 + d.dx * n, cy = d.y0 + d.dy * n;
        for (int y = cy - d.r; y <= cy + d.r; y++)
            for (int x = cx - d.r; x <= cx + d.r; x++)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= d.r * d.r && x >= 0 && y >= 0 &&
                    x < SAMPLE_MOVIE_W && y < SAMPLE_MOVIE_H)
                    pixels[y * SAMPLE_MOVIE_W + x] = uint8_t(DISC_COLOUR + k);
    }
}

void sample_movie_palette(int n, uint8_t* rgb) {
    base_palette(rgb);
    if (n >= 20) memcpy(rgb + 3 * DISC_COLOUR, LATE_DISCS, 9);
    if (n >= 40) {
        // The gradient opcode: red down the 5 rows, blue across the 5 columns.
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                uint8_t* e = rgb + 3 * (BACKGROUND + i * 5 + j);
                e[0] = uint8_t(63 * i / 4);
                e[1] = 0;
                e[2] = uint8_t((63 * j / 4) * 5 / 8);
            }
    }
}

Bytes make_sample_movie() {
    std::vector<MveChunk> chunks;
    uint8_t rgb[768];
    base_palette(rgb);
    MveChunk init{0, {}};
    init.ops.push_back(mve_create_timer(66667, 1));
    init.ops.push_back(mve_audio_buffers(1, MVE_AUDIO_16BIT | MVE_AUDIO_COMPRESSED, SAMPLE_MOVIE_RATE,
                                         uint32_t(AUDIO_BYTES) * (AUDIO_AHEAD + 1)));
    init.ops.push_back(mve_video_buffers(2, WB, HB, 1, 0));
    init.ops.push_back(mve_video_mode(0x13));
    init.ops.push_back(mve_set_palette(0, 256, rgb));
    for (int a = 0; a < AUDIO_AHEAD; a++) init.ops.push_back(audio_frame(a));
    init.ops.push_back(mve_op(MVE_END_OF_CHUNK));
    chunks.push_back(init);

    std::vector<uint8_t> frames[2];
    frames[0].assign(SAMPLE_MOVIE_W * SAMPLE_MOVIE_H, 0);
    frames[1] = frames[0];
    std::vector<uint8_t> next(SAMPLE_MOVIE_W * SAMPLE_MOVIE_H);
    for (int n = 0; n < SAMPLE_MOVIE_FRAMES; n++) {
        MveChunk c{1, {}};
        c.ops.push_back(mve_op(MVE_START_AUDIO));
        c.ops.push_back(audio_frame(n + AUDIO_AHEAD));
        if (n == 20) {
            bool changed[256] = {};
            memcpy(rgb + 3 * DISC_COLOUR, LATE_DISCS, 9);
            for (int k = 0; k < 3; k++) changed[DISC_COLOUR + k] = true;
            c.ops.push_back(mve_packed_palette(rgb, changed));
        }
        if (n == 40) c.ops.push_back(mve_gradient_palette(BACKGROUND, 5, 5, 0, 0, 0));
        // Each frame swaps the buffers first: the current one then holds the
        // frame before last, the previous one the last frame.
        sample_movie_frame(n, next.data());
        const uint8_t* cur = n >= 2 ? frames[n % 2].data() : nullptr;
        const uint8_t* prev = n >= 1 ? frames[(n + 1) % 2].data() : nullptr;
        Bytes map, stream;
        mve_code_frame8(next.data(), cur, prev, WB, HB, false, &map, &stream);
        frames[n % 2] = next;
        c.ops.push_back(mve_op(MVE_DECODING_MAP, 0, map));
        c.ops.push_back(mve_video(MVE_VIDEO_DATA, 3, 0, 0, WB, HB, 1, stream));
        const SampleMoviePaletteChange* pc = palette_change(n);
        c.ops.push_back(mve_show_frame(1, uint16_t(pc ? pc->first : 0), uint16_t(pc ? pc->count : 0), 0));
        c.ops.push_back(mve_op(MVE_END_OF_CHUNK));
        chunks.push_back(c);
    }
    chunks.push_back(MveChunk{2, {mve_op(MVE_END_OF_MOVIE)}});
    return mve_file(chunks);
}

bool write_sample_movie(const std::string& dir) {
    return write_file(data_file_path(dir, "MISC\\FLIC\\ZEFBZK.MVE"), make_sample_movie());
}
