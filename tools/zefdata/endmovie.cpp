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
constexpr Disc DISCS[3] = {{40, 4, 40, 0, 24}, {280, -3, 85, 0, 20}, {160, 0, 25, 1, 16}};

// Below the discs: four bands of two-colour texture that move by different
// steps (so blocks are found again in either buffer), then a test card of
// blocks drawn for each pattern and fill coding.
struct Band {
    int y0, rows;
    int step;          // pixels the texture moves left each frame
    int period;        // 0: no repeat
    uint8_t a, b;      // its colours
};
constexpr Band BANDS[4] = {{120, 16, 5, 0, 41, 42}, {136, 16, -3, 0, 43, 44}, {152, 8, 12, 0, 45, 46},
                           {160, 8, 3, 8, 47, 203}};
constexpr int CARD_Y = 168;
constexpr int CARD_COLOURS = 48;   // entries 48..199: a rainbow
constexpr int CARD_KINDS = 17;

void base_palette(uint8_t* rgb) {
    memset(rgb, 0, 768);
    for (int i = CARD_COLOURS; i < 200; i++) {
        double h = double(i - CARD_COLOURS) / 152.0 * 6.0;
        int k = int(h);
        double f = h - k;
        double c[3];
        double r[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
        for (int j = 0; j < 3; j++) c[j] = r[k % 6][j];
        for (int j = 0; j < 3; j++) rgb[3 * i + j] = uint8_t(8 + 55 * c[j]);
    }
    static const uint8_t bands[8][3] = {{10, 10, 30}, {50, 50, 63}, {30, 10, 10}, {63, 40, 20},
                                        {10, 30, 10}, {40, 63, 40}, {20, 20, 20}, {60, 60, 10}};
    for (int i = 0; i < 7; i++) memcpy(rgb + 3 * (41 + i), bands[i], 3);
    memcpy(rgb + 3 * 203, bands[7], 3);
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

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

void draw_band(const Band& b, int n, uint8_t* pixels) {
    for (int y = b.y0; y < b.y0 + b.rows; y++)
        for (int x = 0; x < SAMPLE_MOVIE_W; x++) {
            int u = x + b.step * n + 1000;
            if (b.period) u %= b.period;
            bool bit = mix(uint32_t(u) * 131u + uint32_t(y) * 7919u) & 1;
            pixels[y * SAMPLE_MOVIE_W + x] = bit ? b.b : b.a;
        }
}

// One block of the test card: kind k picks the coding it is drawn for; the
// colours and bits change with the frame and the block.
void draw_card_block(int kind, uint32_t seed, uint8_t* px) {
    uint32_t r = seed;
    auto next = [&]() { return r = mix(r + 0x9E3779B9u); };
    auto colour = [&](int i) { return uint8_t(CARD_COLOURS + (seed % 97 + uint32_t(i) * 37) % 152); };
    // Colours per part: whole block, left and right, top and bottom, quadrants.
    auto part_of = [&](int split, int x, int y) {
        return split == 0 ? 0 : split == 1 ? x / 4 : split == 2 ? y / 4 : (y / 4) * 2 + x / 4;
    };
    struct Kind {
        int cw, ch, split, colours;   // colours per part; 0: every pixel its own
    };
    static const Kind KINDS[CARD_KINDS] = {
        {4, 4, 0, 4},   // quadrants of one colour (13)
        {2, 2, 0, 2},   // two colours in 2x2 cells (7)
        {2, 2, 0, 4},   // four colours in 2x2 cells (9)
        {1, 1, 0, 2},   // two colours (7)
        {1, 1, 1, 2},   // two colours a half, left and right (8)
        {1, 1, 2, 2},   // top and bottom (8)
        {2, 1, 0, 4},   // four colours in 2x1 cells (9)
        {1, 2, 0, 4},   // in 1x2 cells (9)
        {2, 2, 0, 16},  // sixteen 2x2 cells (12)
        {1, 1, 3, 2},   // two colours a quadrant (8)
        {1, 1, 0, 4},   // four colours (9)
        {1, 1, 1, 4},   // four colours a half (10)
        {1, 1, 2, 4},
        {1, 1, 3, 4},   // four a quadrant (10)
        {1, 1, 0, 0},   // every pixel its own (11)
        {1, 1, 0, -1},  // a checkerboard (15)
        {8, 8, 0, 1},   // one colour (14)
    };
    const Kind& k = KINDS[kind];
    for (int y = 0; y < 8; y += k.ch)
        for (int x = 0; x < 8; x += k.cw) {
            int cell = (y / k.ch) * (8 / k.cw) + x / k.cw;
            uint8_t v;
            if (k.colours == 0)
                v = colour(y * 8 + x);
            else if (k.colours == -1)
                v = colour((x + y) & 1);
            else if (k.colours == 16)
                v = colour(cell);
            else if (k.colours == 1 || (kind == 0))
                v = colour(kind == 0 ? part_of(3, x, y) : 0);
            else {
                int part = part_of(k.split, x, y);
                // The first cells show every colour of their part, the rest at random.
                int pick = cell < k.colours ? cell : int(next() % uint32_t(k.colours));
                v = colour(part * k.colours + pick);
            }
            for (int j = 0; j < k.ch; j++)
                for (int i = 0; i < k.cw; i++) px[(y + j) * 8 + x + i] = v;
        }
}

void draw_card(int n, uint8_t* pixels) {
    for (int by = 0; by < (SAMPLE_MOVIE_H - CARD_Y) / 8; by++)
        for (int bx = 0; bx < WB; bx++) {
            int i = by * WB + bx;
            uint8_t px[64];
            draw_card_block(i % CARD_KINDS, mix(uint32_t(i) * 1000003u + uint32_t(n) * 7u), px);
            for (int k = 0; k < 8; k++) memcpy(pixels + (CARD_Y + by * 8 + k) * SAMPLE_MOVIE_W + bx * 8, px + 8 * k, 8);
        }
}

}  // namespace

void sample_movie_frame(int n, uint8_t* pixels) {
    for (int y = 0; y < BANDS[0].y0; y++) memset(pixels + y * SAMPLE_MOVIE_W, BACKGROUND + y / 8, SAMPLE_MOVIE_W);
    for (const Band& b : BANDS) draw_band(b, n, pixels);
    draw_card(n, pixels);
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
