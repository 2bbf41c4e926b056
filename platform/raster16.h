// raster16: our software rasterizer of 16-bit triangles and lines, the
// drawing engine behind the execute-buffer device and the Glide stand-in.
// It knows neither: each drives it through a target, a texture and a state
// record of its own making.
//
// Rules (the same for every caller):
// - Pixel centres lie at integer coordinates. A pixel is drawn when its
//   centre is inside the triangle; a centre exactly on an edge counts for
//   left and top edges only, so (0,0)-(600,360) as two triangles covers
//   600x360 pixels and triangles sharing an edge draw each pixel once.
// - A line steps along its longer axis from the rounded first end to the
//   rounded last end, leaving the last pixel out.
// - Texel i covers [i, i+1) of u x width. Nearest takes floor(u x width);
//   bilinear blends the four texels around u x width - 0.5, v x height - 0.5.
//   Both wrap in u and v. With perspective u and v go through rhw, exactly
//   at the first pixel of a row and every sixteenth after it, linearly between;
//   colours and rhw are affine in screen space. Texel coordinates are held
//   to +-32767 texels.
// - Packing truncates each component: 5:6:5 keeps the top 5, 6 and 5 bits.
//   Modulation is (a x b + 255) >> 8 per component, exact for 255 and 0.
//   Blending reads the target expanded by bit replication and writes
//   (s a + d (255 - a)) / 255, rounded.
// - Keyed textures: a texel whose stored value (or, keyed by colour, whose
//   colour) equals the key is not drawn;
//   with bilinear the nearest texel decides and keyed taps take its colour.
// - Texture alpha: PAL8, 5:6:5 and 5:5:5 255; 1:5:5:5 0 or 255; 4:4:4:4 a x 17.
// - Stipple draws a pixel when its alpha is above the 4x4 ordered threshold
//   of its place (16 x Bayer + 8), so alpha 0 draws none and 255 all.
//
// Nothing here allocates while drawing; a texture's storage grows at load.
#pragma once
#include <cstdint>

enum R16PixelFormat : uint8_t { R16_PIXEL_565, R16_PIXEL_555 };

struct R16Target {
    uint8_t* pixels;
    int32_t pitch;      // bytes
    int32_t width, height;
    R16PixelFormat format;
};

enum R16TexFormat : uint8_t { R16_TEX_PAL8, R16_TEX_565, R16_TEX_555, R16_TEX_1555, R16_TEX_4444 };

// A texture converted to 0xAARRGGBB texels, the same packed for either
// target, and a byte a texel that marks the keyed ones when it has a key.
struct R16Texture {
    int32_t width, height;
    uint32_t u_mask, v_mask;   // width - 1 and height - 1 when both are powers of two
    bool pow2;
    bool has_key;
    bool opaque;               // every texel's alpha is 255
    uint32_t* wrapped;         // the start of the storage: (width + 1) x (height + 1)
                               // texels, the first row and column repeated
    uint32_t* texels;
    uint16_t* packed565;
    uint16_t* packed555;
    uint8_t* keyed;
    uint8_t* wrapped_keyed;    // the key marks laid out as `wrapped`
    uint8_t* cell_keys;        // laid out as `wrapped`: how many of the four taps
                               // from each texel to the lower right are keyed
    int32_t capacity;          // bytes the storage holds
    uint16_t* wide;            // laid out as `wrapped`, each component widened to
                               // 16 bits: blue, green, red, alpha, 8 bytes a texel
    uint16_t* wide_keyed;      // `wide` again with each keyed texel's top bit (of
                               // its alpha) set
};

// Converts w x h stored texels (rows `pitch` bytes apart; PAL8 through the
// 256 red, green, blue triples of `palette_rgb`, black when null) into the
// texture; with `use_key`, texels whose stored value equals `key` are keyed.
// False when the sizes are out of range (1..4096) or memory runs out.
bool r16_texture_load(R16Texture* t, R16TexFormat format, const void* src, int32_t pitch, int32_t w, int32_t h,
                      const uint8_t* palette_rgb, bool use_key, uint32_t key);
void r16_texture_free(R16Texture* t);
// Keys the loaded texels whose colour's red, green and blue equal those of
// rgb (0x00RRGGBB), in place of whatever the load keyed.
void r16_texture_key_colour(R16Texture* t, uint32_t rgb);

enum R16Colour : uint8_t {
    R16_COLOUR_VERTEX,     // the vertex colour alone
    R16_COLOUR_TEXTURE,    // the texel alone
    R16_COLOUR_MODULATE,   // texel x vertex colour
};
enum R16Alpha : uint8_t {
    R16_ALPHA_VERTEX,
    R16_ALPHA_TEXTURE,
    R16_ALPHA_MODULATE,
};

struct R16State {
    const R16Texture* texture;   // null: untextured (colour and alpha from the vertex)
    R16Colour colour;
    R16Alpha alpha;
    bool gouraud;                // else the first vertex's colour throughout
    bool perspective;
    bool bilinear;
    bool blend;                  // source alpha over the target
    bool stipple;
    bool key;                    // keyed texels are left out
    int32_t clip_x0, clip_y0, clip_x1, clip_y1;   // scissor: [x0, x1) x [y0, y1)
};

struct R16Vertex {
    float x, y;
    float rhw;
    uint32_t colour;             // 0xAARRGGBB
    float u, v;
};

// A default state: untextured, flat, modulate, nearest, no blending, and a
// scissor of the whole plane (the target still bounds every write).
R16State r16_default_state();

void r16_triangle(const R16Target& target, const R16State& state, const R16Vertex& a, const R16Vertex& b,
                  const R16Vertex& c);
void r16_line(const R16Target& target, const R16State& state, const R16Vertex& a, const R16Vertex& b);

// The span routines come in an SSE2 build and an AVX2 build that draw the
// same pixels; start-up takes AVX2 where the processor (as platform/cpuid
// identifies it) has it. Selecting AVX2 fails, and changes nothing, where it
// has not.
bool r16_select_avx2(bool on);
bool r16_avx2_selected();

// The packers and the expansion that blending uses, for callers and tests.
inline uint16_t r16_pack(R16PixelFormat f, uint32_t r, uint32_t g, uint32_t b) {
    if (f == R16_PIXEL_565) return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    return uint16_t(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
}
// 0x00RRGGBB of a stored pixel, each component widened by bit replication.
uint32_t r16_expand(R16PixelFormat f, uint16_t pixel);
