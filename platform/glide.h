// Stand-in for the accelerator interface the Glide program draws through: one
// board, a 640x480 window of two 5:6:5 colour buffers (no depth buffer), the
// clip window, buffer clears, direct access to either buffer, the colour and
// alpha combine settings the game uses, alpha blending, chroma keying, one
// texture unit with its own texture memory of 8-bit palettised textures, and
// triangles, convex polygons and lines of pre-projected vertices. Primitives
// are drawn at once by raster16 into the render buffer; the host shows the
// front buffer, through the gamma, after every swap and every unlock of it.
//
// Settings the game never makes are accepted, reported once on stderr and
// drawn as the nearest setting it does make (combines as the constant colour,
// blending as opaque).
#pragma once
#include <cstdint>

struct WinWindow;

// ---- the board ----
constexpr int GR_SSTTYPE_VOODOO = 0;
constexpr int GR_SSTTYPE_AT3D = 2;

struct GrHwConfiguration {
    int32_t num_sst;                // boards found
    struct {
        int32_t type;               // GR_SSTTYPE_*
        uint32_t texture_memory;    // bytes of the first texture unit (reported, not relied on)
    } sst[4];
};

void grGlideInit();
void grGlideShutdown();
// False when no board is found.
bool grSstQueryHardware(GrHwConfiguration* config);
void grSstSelect(int32_t which);

// ---- the window and its buffers ----
constexpr int32_t GR_RESOLUTION_640x480 = 7;
constexpr int32_t GR_REFRESH_60Hz = 0;
constexpr int32_t GR_COLORFORMAT_ARGB = 0;
constexpr int32_t GR_ORIGIN_UPPER_LEFT = 0;

constexpr int32_t GR_BUFFER_FRONTBUFFER = 0, GR_BUFFER_BACKBUFFER = 1;

// Only 640x480 at 60 Hz, ARGB colours, the upper-left origin, 2 colour
// buffers and no auxiliary buffer open; false for anything else.
bool grSstWinOpen(WinWindow* window, int32_t resolution, int32_t refresh, int32_t colour_format, int32_t origin,
                  int32_t colour_buffers, int32_t aux_buffers);
void grSstWinClose();
void grRenderBuffer(int32_t buffer);
void grColorMask(bool rgb, bool alpha);
void grDepthMask(bool on);
// Exchanges the buffers at once (the interval is not waited for).
void grBufferSwap(int32_t swap_interval);
void grGammaCorrectionValue(float gamma);

// Primitives and clears touch [min_x, max_x) x [min_y, max_y) only.
void grClipWindow(uint32_t min_x, uint32_t min_y, uint32_t max_x, uint32_t max_y);
// Colour 0x00RRGGBB, packed to 5:6:5 by truncation; alpha and depth have no
// buffer here.
void grBufferClear(uint32_t colour, uint8_t alpha, uint16_t depth);

// ---- direct access to a buffer ----
constexpr int32_t GR_LFB_READ_ONLY = 0, GR_LFB_WRITE_ONLY = 1;
constexpr int32_t GR_LFBWRITEMODE_565 = 0;
constexpr int32_t GR_LFB_STRIDE = 2048;   // bytes from one row to the next

struct GrLfbInfo {
    int32_t size;                   // sizeof(GrLfbInfo)
    void* lfb_ptr;                  // the buffer's first pixel
    uint32_t stride_in_bytes;
    int32_t write_mode;
    int32_t origin;
};

// The buffer's memory itself: writes land as they are, whatever the pixel
// pipeline flag. False only for a call that cannot be made (window closed,
// unknown type, buffer or mode, no record).
bool grLfbLock(int32_t type, int32_t buffer, int32_t write_mode, int32_t origin, bool pixel_pipeline,
               GrLfbInfo* info);
bool grLfbUnlock(int32_t type, int32_t buffer);

// ---- colour, alpha, blending, chroma key ----
enum GrCombineFunction : int32_t {
    GR_COMBINE_FUNCTION_ZERO,
    GR_COMBINE_FUNCTION_LOCAL,
    GR_COMBINE_FUNCTION_SCALE_OTHER,
};
enum GrCombineFactor : int32_t {
    GR_COMBINE_FACTOR_NONE,
    GR_COMBINE_FACTOR_LOCAL,
    GR_COMBINE_FACTOR_ONE,
};
enum GrCombineLocal : int32_t {
    GR_COMBINE_LOCAL_ITERATED,
    GR_COMBINE_LOCAL_CONSTANT,
};
enum GrCombineOther : int32_t {
    GR_COMBINE_OTHER_ITERATED,
    GR_COMBINE_OTHER_TEXTURE,
    GR_COMBINE_OTHER_CONSTANT,
    GR_COMBINE_OTHER_NONE,
};
// The colour combines drawn: the constant colour (scale other, one, local
// constant, other constant), the iterated colour (local, none, local
// iterated, other none) and the texture times the constant colour (scale
// other, local, local constant, other texture); alpha likewise constant or
// iterated. No inversion.
void grColorCombine(GrCombineFunction function, GrCombineFactor factor, GrCombineLocal local, GrCombineOther other,
                    bool invert);
void grAlphaCombine(GrCombineFunction function, GrCombineFactor factor, GrCombineLocal local, GrCombineOther other,
                    bool invert);

enum GrBlend : int32_t {
    GR_BLEND_ZERO,
    GR_BLEND_ONE,
    GR_BLEND_SRC_ALPHA,
    GR_BLEND_ONE_MINUS_SRC_ALPHA,
};
// (one, zero): opaque; (source alpha, one minus source alpha): blended.
void grAlphaBlendFunction(GrBlend rgb_source, GrBlend rgb_dest, GrBlend alpha_source, GrBlend alpha_dest);
// 0xAARRGGBB.
void grConstantColorValue(uint32_t colour);

constexpr int32_t GR_CHROMAKEY_DISABLE = 0, GR_CHROMAKEY_ENABLE = 1;
// Keyed: the palette colour of the nearest texel equals the key's red,
// green and blue.
void grChromakeyValue(uint32_t colour);
void grChromakeyMode(int32_t mode);

// ---- the texture unit ----
constexpr int32_t GR_TMU0 = 0;
// Levels of detail: the longer side is 256 >> lod.
constexpr int32_t GR_LOD_256 = 0, GR_LOD_1 = 8;
// Aspect ratios, width : height.
constexpr int32_t GR_ASPECT_8x1 = 0, GR_ASPECT_4x1 = 1, GR_ASPECT_2x1 = 2, GR_ASPECT_1x1 = 3, GR_ASPECT_1x2 = 4,
                  GR_ASPECT_1x4 = 5, GR_ASPECT_1x8 = 6;
constexpr int32_t GR_TEXFMT_P_8 = 5;
constexpr int32_t GR_MIPMAPLEVELMASK_BOTH = 3;
constexpr int32_t GR_TEXTABLE_PALETTE = 2;

struct GrTexInfo {
    int32_t small_lod;
    int32_t large_lod;
    int32_t aspect;
    int32_t format;
    void* data;                     // texels of the levels, largest first
};

uint32_t grTexMinAddress(int32_t tmu);
uint32_t grTexMaxAddress(int32_t tmu);      // one past the last byte
// Bytes the levels large..small take: width x height each at 8 bits; 0 for
// a description out of range.
uint32_t grTexTextureMemRequired(int32_t even_odd, const GrTexInfo* info);
// Copies the levels into texture memory at start; refused (nothing copied)
// when they do not fit.
void grTexDownloadMipMap(int32_t tmu, uint32_t start, int32_t even_odd, const GrTexInfo* info);
// The texture that textured primitives read: the largest level at start.
void grTexSource(int32_t tmu, uint32_t start, int32_t even_odd, const GrTexInfo* info);
// 256 entries 0x00RRGGBB.
void grTexDownloadTable(int32_t tmu, int32_t type, const void* data);

constexpr int32_t GR_TEXTUREFILTER_BILINEAR = 1;
constexpr int32_t GR_TEXTURECLAMP_WRAP = 0;
constexpr int32_t GR_MIPMAP_DISABLE = 0;
void grTexFilterMode(int32_t tmu, int32_t min_filter, int32_t mag_filter);
void grTexClampMode(int32_t tmu, int32_t s_clamp, int32_t t_clamp);
void grTexMipMapMode(int32_t tmu, int32_t mode, bool lod_blend);
// The unit passes its texel on: (local, none) for colour and alpha.
void grTexCombine(int32_t tmu, GrCombineFunction rgb_function, GrCombineFactor rgb_factor,
                  GrCombineFunction alpha_function, GrCombineFactor alpha_factor, bool rgb_invert, bool alpha_invert);

// ---- primitives ----
#pragma pack(push, 1)
struct GrTmuVertex {
    float sow, tow, oow;            // s / w, t / w, 1 / w
};
struct GrVertex {
    float x, y, z;
    float r, g, b;                  // 0..255
    float ooz;
    float a;
    float oow;
    GrTmuVertex tmu[2];
};
#pragma pack(pop)
static_assert(sizeof(GrVertex) == 60);

// Screen positions; s and t of the first unit span 0..256 on the texture's
// longer side and are divided by its 1/w; colours come from the vertices
// when iterated. No culling.
void grDrawTriangle(const GrVertex* a, const GrVertex* b, const GrVertex* c);
// A convex polygon, drawn as the fan of its first vertex.
void grDrawPolygonVertexList(int32_t count, const GrVertex* vertices);
void grDrawLine(const GrVertex* a, const GrVertex* b);
