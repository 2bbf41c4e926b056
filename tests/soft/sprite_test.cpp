/*
 * Checks the sprite drawing routines by pixel comparison, both in the global view buffer and in
 * buffers the tests own. Scaled sprites are built over generated source pixels, drawn, and
 * compared with a picture worked out separately by a slow per-pixel model or a direct formula.
 * Tests that draw into the view must call fill_view first, since it sets up the buffer, the
 * background and the global camera that the drawing depends on. The last test covers a pair of
 * run-length sprites and their drawing order.
 */
#include "main/app/sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/app/memblock.h"
#include "main/level/camera.h"
#include "tests/support/viewbuffer.h"
#include "tools/zefdata/rle.h"

namespace {

constexpr uint8_t BG = 9;
typedef std::vector<uint8_t> Bytes;

// Has static lifetime because fill_view leaves the global camera pointing at it after returning.
Camera test_camera;

void fill_view(int left = 0, int top = 0, int width = 600, int height = 360) {
    ensure_view_buffer();
    memset(ViewBuffer, BG, VIEW_BYTES);
    test_camera = Camera{};
    test_camera.window_left = left;
    test_camera.window_top = top;
    test_camera.view_width = width;
    test_camera.view_height = height;
    camera = &test_camera;
}

// Source pixels 1..255, never 0 unless asked, all different nearby.
Bytes source(int w, int h, bool holes = false) {
    Bytes b(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int v = 1 + (x * 7 + y * 31) % 250;
            // Punches zeros along every fifth diagonal, so each row and each column gets gaps at a
            // different place from its neighbour.
            if (holes && (x + y) % 5 == 0) v = 0;
            b[size_t(y) * w + x] = uint8_t(v);
        }
    return b;
}

ScaledSprite sprite(int x, int y, int xs, int ys, int w, int h, const Bytes& px, SpanRoutine span) {
    ScaledSprite s{};
    s.x = x;
    s.y = y;
    s.x_scale = xs;
    s.y_scale = ys;
    s.width = w;
    s.height = h;
    // Only the pointer is kept, so px must outlive the returned sprite; passing a temporary would
    // leave it dangling.
    s.pixels = px.data();
    s.span = span;
    return s;
}

// The picture the scaled blit must give, by multiplication rather than by
// stepping: pixel (X, Y) of the sprite's box shows source column
// ((X - left) * x step) >> 16 and row ((Y - top) * y step) >> 16; the box is
// clipped to the rectangle; transparent 0 leaves the background.
Bytes expected(const ScaledSprite& s, int pitch, int rows, int cl, int ct, int cw, int ch,
               const Bytes& background) {
    Bytes out = background;
    // Scales are in 256ths and the size rounds down: width 45 at scale 300 gives 13500 >> 8 = 52
    // columns.
    int64_t W = (int64_t(s.width) * s.x_scale) >> 8, H = (int64_t(s.height) * s.y_scale) >> 8;
    // An empty box must leave here, as the next line divides by W and H.
    if (W <= 0 || H <= 0) return out;
    // 16.16 source steps, rounded down so the last pixel stays inside the source: 45 over 52
    // columns steps 56713, and column 51 reads 51 * 56713 >> 16 = 44.
    int64_t xs = (int64_t(s.width) << 16) / W, ys = (int64_t(s.height) << 16) / H;
    // An even size puts its spare pixel on the left and top: 16 wide at x 300 covers 292 to 307.
    int64_t left = s.x - (W >> 1), top = s.y - (H >> 1);
    for (int64_t Y = top; Y < top + H; Y++)
        for (int64_t X = left; X < left + W; X++) {
            // Tested before any indexing, so a box starting at negative coordinates never forms an
            // index outside the output.
            if (X < cl || X >= cl + cw || Y < ct || Y >= ct + ch || Y >= rows || X >= pitch) continue;
            uint8_t v = s.pixels[((Y - top) * ys >> 16) * s.width + ((X - left) * xs >> 16)];
            if (v) out[size_t(Y * pitch + X)] = v;
        }
    return out;
}

Bytes view_bytes() { return Bytes(ViewBuffer, ViewBuffer + VIEW_BYTES); }

TEST(ScaledSprite, SizeAndPlace) {
    Bytes px = source(32, 32);
    fill_view();
    ScaledSprite s = sprite(300, 180, 128, 128, 32, 32, px, span_copy_transparent);
    draw_scaled_sprite(&s);
    // 16 x 16 centred on (300, 180): every other source pixel.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(ViewBuffer[(172 + y) * 600 + 292 + x], px[size_t(2 * y) * 32 + 2 * x]) << x << "," << y;
    int outside = 0;
    for (int y = 0; y < 360; y++)
        for (int x = 0; x < 600; x++)
            if ((x < 292 || x >= 308 || y < 172 || y >= 188) && ViewBuffer[y * 600 + x] != BG) outside++;
    EXPECT_EQ(outside, 0);
    // At scale 7 the size is 0: nothing.
    fill_view();
    // 32 * 7 = 224, which >> 8 is 0; scale 8 would be the first to give one pixel.
    s.x_scale = s.y_scale = 7;
    draw_scaled_sprite(&s);
    EXPECT_EQ(view_bytes(), Bytes(VIEW_BYTES, BG));
}

TEST(ScaledSprite, ClippedToTheCameraViewport) {
    Bytes px = source(45, 37, true);
    struct Case {
        const char* name;
        int x, y, xs, ys;
        int cl, ct, cw, ch;  // viewport
    } cases[] = {
        {"whole", 300, 180, 300, 410, 0, 0, 600, 360},
        {"half_out_left", 10, 180, 300, 410, 0, 0, 600, 360},
        {"out_top_left", -5, 3, 777, 333, 0, 0, 600, 360},
        {"out_right_bottom", 590, 350, 512, 700, 0, 0, 600, 360},
        {"scope_window", 120, 90, 600, 600, 107, 79, 384, 280},
        {"scope_window_far_edge", 480, 350, 300, 300, 107, 79, 384, 280},
        {"shrunk", 100, 100, 50, 20, 0, 0, 600, 360},
        {"all_left", -100, 100, 256, 256, 0, 0, 600, 360},
        {"all_below", 100, 500, 256, 256, 0, 0, 600, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_view(c.cl, c.ct, c.cw, c.ch);
        ScaledSprite s = sprite(c.x, c.y, c.xs, c.ys, 45, 37, px, span_copy_transparent);
        // Must be computed before the draw, because view_bytes() supplies the untouched background
        // here.
        Bytes want = expected(s, 600, 360, c.cl, c.ct, c.cw, c.ch, view_bytes());
        draw_scaled_sprite(&s);
        EXPECT_TRUE(view_bytes() == want);
    }
}

TEST(ScaledSprite, IntoABufferOfItsOwn) {
    Bytes px = source(20, 12);
    const int W = 50, H = 30, PITCH = 64;
    // The 64 extra bytes form a guard row after the last one, where an overrun would show.
    Bytes buf(size_t(PITCH) * H + 64, BG);
    // The box is 46 x 24 with its corner at (22, 13), so it crosses both the right limit of 50 and
    // the bottom limit of 30. The source has no zeros, so the model's transparency rule agrees
    // with the opaque routine.
    ScaledSprite s = sprite(45, 25, 600, 520, 20, 12, px, span_copy_opaque);
    Bytes want = expected(s, PITCH, H, 0, 0, W, H, buf);
    draw_scaled_sprite_to(&s, W, H, PITCH, buf.data());
    EXPECT_TRUE(buf == want);
    // Nothing beyond the clip width in each row nor past the last row.
    for (int y = 0; y < H; y++)
        for (int x = W; x < PITCH; x++) ASSERT_EQ(buf[size_t(y) * PITCH + x], BG);
    for (size_t i = size_t(PITCH) * H; i < buf.size(); i++) ASSERT_EQ(buf[i], BG);
}

TEST(SpanRoutines, TransparentOpaqueAndBlended) {
    Bytes px = source(8, 8, true);
    // Row s of the table: the identity for s = 5, else 200 + s % 50.
    Bytes table(65536);
    for (int s = 0; s < 256; s++)
        for (int d = 0; d < 256; d++) table[size_t(s * 256 + d)] = uint8_t(s == 5 ? d : 200 + s % 50);
    for (int i = 0; i < 64; i++)
        if (px[size_t(i)] % 3 == 0) px[size_t(i)] = 5;
    const int PITCH = 8;
    Bytes dest(64);
    // Every destination byte differs, so a blend that reads the wrong background pixel can be
    // noticed.
    for (int i = 0; i < 64; i++) dest[size_t(i)] = uint8_t(i + 100);
    struct Case {
        const char* name;
        SpanRoutine span;
    } cases[] = {{"transparent", span_copy_transparent}, {"opaque", span_copy_opaque}, {"blended", span_copy_blended}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buf = dest;
        // Scale 256 centred on (4, 4) maps the 8 x 8 source one to one onto the buffer, so index i
        // means the same pixel in px, dest and buf.
        ScaledSprite s = sprite(4, 4, 256, 256, 8, 8, px, c.span);
        s.extra = table.data();
        draw_scaled_sprite_to(&s, 8, 8, PITCH, buf.data());
        for (int i = 0; i < 64; i++) {
            uint8_t p = px[size_t(i)], d = dest[size_t(i)], want;
            if (c.span == span_copy_opaque) want = p;
            else if (c.span == span_copy_transparent) want = p ? p : d;
            else want = p ? table[size_t(p * 256 + d)] : d;
            ASSERT_EQ(buf[size_t(i)], want) << i;
        }
    }
}

TEST(RleSpritePair, SecondFirstThenTheFirstOverIt) {
    fill_view();
    Bytes a_px = {1, 1, 1, 1}, b_px = {2, 2, 2, 2};
    // Both sprites in one blob, as in a bundle.
    Bytes blob = write_rle_sprite(a_px.data(), 2, 2, 0, 0), b = write_rle_sprite(b_px.data(), 2, 2, 0, 0);
    // Taken before the append, this is the offset at which the second sprite will start.
    size_t b_at = blob.size();
    blob.insert(blob.end(), b.begin(), b.end());
    // Fetched only after the insert, which may reallocate the blob's storage.
    const uint8_t* a_sprite = rle_readable(blob);
    // The first sprite covers 10 to 11 on both axes and the second, shifted by (1, 1), covers 11
    // to 12. They share only pixel (11, 11), which must show the first sprite's 1.
    draw_rle_sprite_pair(10, 10, reinterpret_cast<const RleSprite*>(a_sprite),
                         reinterpret_cast<const RleSprite*>(a_sprite + b_at), 1, 1);
    EXPECT_EQ(ViewBuffer[10 * 600 + 10], 1);
    EXPECT_EQ(ViewBuffer[11 * 600 + 11], 1);
    EXPECT_EQ(ViewBuffer[12 * 600 + 12], 2);
    EXPECT_EQ(ViewBuffer[11 * 600 + 12], 2);
    // A null second sprite is allowed: the first is still drawn, and (52, 52), where the second's
    // far corner would fall, stays background.
    draw_rle_sprite_pair(50, 50, reinterpret_cast<const RleSprite*>(a_sprite), nullptr, 1, 1);
    EXPECT_EQ(ViewBuffer[51 * 600 + 51], 1);
    EXPECT_EQ(ViewBuffer[52 * 600 + 52], BG);
}

}  // namespace
