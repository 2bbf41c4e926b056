// Accelerator stand-in: two colour buffers in memory, the render state the
// game sets mapped onto raster16 state, and texture memory whose textures
// are converted for raster16 when first drawn and kept until their memory is
// written again or the palette changes.
#include "platform/glide.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/host.h"
#include "platform/raster16.h"
#include "platform/test_script.h"
#include "platform/testing.h"

namespace {

// Clip edges are clamped to these sizes, and frames packed without padding, such as shown_pixels,
// are SCREEN_W by SCREEN_H.
constexpr int32_t SCREEN_W = 640, SCREEN_H = 480;
// Rows of a colour buffer lie GR_LFB_STRIDE bytes apart at two bytes a pixel, so a pixel is at y *
// ROW_PIXELS + x. Using SCREEN_W here would break the stride that grLfbLock reports.
constexpr int32_t ROW_PIXELS = GR_LFB_STRIDE / 2;
constexpr uint32_t DEFAULT_TEXTURE_MEMORY = 2u << 20;
constexpr uint32_t MAX_TEXTURE_MEMORY = 16u << 20;
// Tested before a line is added, so the log can pass this size by one line and then stops growing.
// Counting goes on regardless.
constexpr size_t LOG_MAX = 1u << 22;

// ---- calls, counted and logged ----

enum Call {
    // The order must match CALL_NAMES entry for entry, because note() and testing_glide_calls()
    // use one index for both names and counts. CALL_COUNT stays last to size the arrays.
    C_GLIDE_INIT, C_GLIDE_SHUTDOWN, C_QUERY_HARDWARE, C_SST_SELECT, C_WIN_OPEN, C_WIN_CLOSE, C_RENDER_BUFFER,
    C_COLOR_MASK, C_DEPTH_MASK, C_BUFFER_SWAP, C_GAMMA, C_CLIP_WINDOW, C_BUFFER_CLEAR, C_LFB_LOCK, C_LFB_UNLOCK,
    C_COLOR_COMBINE, C_ALPHA_COMBINE, C_BLEND, C_CONSTANT_COLOR, C_CHROMAKEY_VALUE, C_CHROMAKEY_MODE,
    C_TEX_MIN, C_TEX_MAX, C_TEX_MEM_REQUIRED, C_TEX_DOWNLOAD, C_TEX_SOURCE, C_TEX_TABLE, C_TEX_FILTER,
    C_TEX_CLAMP, C_TEX_MIPMAP, C_TEX_COMBINE, C_DRAW_TRIANGLE, C_DRAW_POLYGON, C_DRAW_LINE, CALL_COUNT
};
const char* const CALL_NAMES[CALL_COUNT] = {
    "grGlideInit", "grGlideShutdown", "grSstQueryHardware", "grSstSelect", "grSstWinOpen", "grSstWinClose",
    "grRenderBuffer", "grColorMask", "grDepthMask", "grBufferSwap", "grGammaCorrectionValue", "grClipWindow",
    "grBufferClear", "grLfbLock", "grLfbUnlock", "grColorCombine", "grAlphaCombine", "grAlphaBlendFunction",
    "grConstantColorValue", "grChromakeyValue", "grChromakeyMode", "grTexMinAddress", "grTexMaxAddress",
    "grTexTextureMemRequired", "grTexDownloadMipMap", "grTexSource", "grTexDownloadTable", "grTexFilterMode",
    "grTexClampMode", "grTexMipMapMode", "grTexCombine", "grDrawTriangle", "grDrawPolygonVertexList",
    "grDrawLine"};

int counts[CALL_COUNT];
bool log_on;
std::string call_log;

// Counts every call, but writes a line only while logging is on. The arguments follow the name
// directly, so each format starts with its own space; a null format logs the bare name.
[[gnu::format(printf, 2, 3)]] void note(Call c, const char* fmt, ...) {
    counts[c]++;
    if (!log_on || call_log.size() > LOG_MAX) return;
    char line[160];
    int n = snprintf(line, sizeof line, "%s", CALL_NAMES[c]);
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        // Continues at the end of the name and cuts off whatever does not fit in the 160 bytes.
        vsnprintf(line + n, sizeof line - size_t(n), fmt, ap);
        va_end(ap);
    }
    call_log += line;
    call_log += '\n';
}

// Settings outside what is drawn: told once each.
enum Unsupported { U_COLOUR_COMBINE, U_ALPHA_COMBINE, U_BLEND, U_FILTER, U_CLAMP, U_MIPMAP, U_TEX_COMBINE,
                   U_FORMAT, UNSUPPORTED_COUNT };
bool told[UNSUPPORTED_COUNT];
// Counts every request, including repeats; only the message on stderr is limited to one for each
// kind.
int unsupported_count;
int refused_downloads;

void unsupported(Unsupported u, const char* what) {
    unsupported_count++;
    if (told[u]) return;
    told[u] = true;
    fprintf(stderr, "glide: %s is not drawn as asked\n", what);
}

// ---- the board and its buffers ----

int board_override = -2;        // -2: the environment's; -1: none; else the type
// initialised has to be set before grSstWinOpen succeeds, and open_ has to be set before anything
// is drawn, locked or shown.
bool initialised, open_;
// Neither array is front or back for good: front_index names the front one, and a swap flips that
// index without copying pixels.
uint16_t buffers[2][ROW_PIXELS * SCREEN_H];
int front_index;
// Holds the role, front or back, and not an array index, so after a swap the same setting leads to
// the other array.
int render_buffer = GR_BUFFER_BACKBUFFER;
bool rgb_mask = true;
// Indexed by the GR_BUFFER_ constant, so a lock belongs to the role and does not move with the
// pixels on a swap.
bool locked[2];
// The rectangle is half open: x0 and y0 are inside, x1 and y1 are not.
int32_t clip_x0, clip_y0, clip_x1 = SCREEN_W, clip_y1 = SCREEN_H;
float gamma_value = 1.0f;
WinWindow* window;

// With front_index 1 the front is buffers[1] and the back is buffers[0]. Any value other than the
// front constant gives the back buffer, so callers check unknown values first.
uint16_t* buffer_of(int32_t which) {
    return buffers[which == GR_BUFFER_FRONTBUFFER ? front_index : 1 - front_index];
}

R16Target render_target() {
    return R16Target{reinterpret_cast<uint8_t*>(buffer_of(render_buffer)), GR_LFB_STRIDE, SCREEN_W, SCREEN_H,
                     R16_PIXEL_565};
}

// A test's override wins over the environment. Unset or empty text means a Voodoo, and text that
// is neither a known word nor a number becomes type 0 through atoi. Callers take any negative
// result as no board.
int board_type() {
    if (board_override != -2) return board_override;
    const char* v = getenv("ZEF_GLIDE_BOARD");
    if (!v || !*v) return GR_SSTTYPE_VOODOO;
    if (strcmp(v, "none") == 0) return -1;
    if (strcmp(v, "at3d") == 0) return GR_SSTTYPE_AT3D;
    return atoi(v);
}

// What a pixel becomes through the gamma, by its three components.
uint16_t gamma_red[32], gamma_green[64], gamma_blue[32];
// Differs from the initial gamma_value, so the first use builds the tables.
float table_gamma = -1.0f;

// Rounds to the nearest byte. With g = 2, c = 132 gives 255 * sqrt(132 / 255) = 183.47, which
// becomes 183. g must be above zero; make_gamma_tables sees to that.
uint32_t gamma_byte(uint32_t c, float g) {
    double v = 255.0 * std::pow(double(c) / 255.0, 1.0 / double(g)) + 0.5;
    return v > 255.0 ? 255u : uint32_t(v);
}

// Rebuilds only when the gamma has changed since the last build. A gamma of zero or less is kept
// in gamma_value but gives the tables of 1.0.
void make_gamma_tables() {
    if (table_gamma == gamma_value) return;
    table_gamma = gamma_value;
    float g = gamma_value > 0.0f ? gamma_value : 1.0f;
    for (uint32_t i = 0; i < 32; i++) {
        // Repeats the top bits in the low ones so that the five-bit range fills a byte: 0 stays 0,
        // 16 becomes 132 and 31 becomes 255.
        uint32_t c = gamma_byte((i << 3) | (i >> 2), g);
        // Table entries are already shifted to their place in a 565 pixel, so make_shown only has
        // to OR three of them together.
        gamma_red[i] = uint16_t((c & 0xF8) << 8);
        gamma_blue[i] = uint16_t(c >> 3);
    }
    // Green has six bits, so 63 widens to 255, and its top six bits land in bits 5 to 10 of the
    // pixel.
    for (uint32_t i = 0; i < 64; i++) gamma_green[i] = uint16_t((gamma_byte((i << 2) | (i >> 4), g) & 0xFC) << 3);
}

uint16_t shown_pixels[SCREEN_W * SCREEN_H];

// Gamma goes into this separate copy only. The colour buffers keep the values that were drawn, so
// locks and later blending do not see gamma, and changing it twice does not add up.
void make_shown() {
    make_gamma_tables();
    const uint16_t* src = buffer_of(GR_BUFFER_FRONTBUFFER);
    for (int32_t y = 0; y < SCREEN_H; y++)
        for (int32_t x = 0; x < SCREEN_W; x++) {
            uint16_t p = src[y * ROW_PIXELS + x];
            shown_pixels[y * SCREEN_W + x] = gamma_red[p >> 11] | gamma_green[(p >> 5) & 63] | gamma_blue[p & 31];
        }
}

// Called wherever the visible picture may have changed: a swap, a new gamma, or the end of a write
// lock on the front buffer. The test script is told before the headless check, so it hears of
// screens that no host displays.
void show_front() {
    if (!open_) return;
    test_script_screen_shown();
    if (host_headless()) return;
    make_shown();
    host_show(reinterpret_cast<const uint8_t*>(shown_pixels), SCREEN_W, SCREEN_H, SCREEN_W * 2, 16, nullptr);
}

// ---- render state ----

enum ColourSource { SRC_CONSTANT, SRC_ITERATED, SRC_TEXTURE };
// alpha_source never stays SRC_TEXTURE, because grAlphaCombine turns that into SRC_CONSTANT.
ColourSource colour_source = SRC_CONSTANT, alpha_source = SRC_CONSTANT;
bool blend;
// Alpha is in the top byte and red, green and blue are in the lower three, as vertex_of takes them
// apart.
uint32_t constant_colour;
uint32_t key_value;
bool key_on;
bool bilinear = true;

// ---- texture memory and the textures made of it ----

uint8_t* texture_memory;
// May change only while texture_memory is null, since the later allocation and every range check
// rely on it.
uint32_t texture_memory_size = DEFAULT_TEXTURE_MEMORY;
uint32_t palette[256];
// The same palette as red, green, blue byte triples, the form handed to r16_texture_load.
uint8_t palette_rgb[768];
// Goes up with each palette change. Textures remember the serial they were converted under, so a
// change outdates them all without visiting them.
uint32_t palette_serial = 1;

// One converted texture. live means the slot is taken and loaded means r16 holds a conversion;
// keyed and key record the colour key last applied to it. start and bytes cover just the one level
// that is drawn, and used orders the slots for eviction.
struct Texture {
    bool live;
    bool loaded;
    uint32_t start, bytes;
    int32_t width, height;
    uint32_t palette_serial;
    bool keyed;
    uint32_t key;
    uint64_t used;
    R16Texture r16;
};
constexpr int MAX_TEXTURES = 1024;
Texture textures[MAX_TEXTURES];
uint64_t use_tick;

// What grTexSource chose last. entry caches the slot in textures and has to go back to -1 when
// that slot is dropped, or drawing would use an emptied or reused slot.
struct Source {
    bool set;
    uint32_t start;
    int32_t width, height;
    int entry;                  // -1: not found yet
};
Source source;

// Freeing comes first because the reset wipes the r16 record that the free needs.
void drop_texture(Texture& t) {
    r16_texture_free(&t.r16);
    t = Texture{};
}

void drop_all_textures() {
    for (Texture& t : textures)
        if (t.live) drop_texture(t);
    source.entry = -1;
}

// Allocates on first need, zero-filled, at the size set by then. Returns false when the allocation
// fails, so a later call tries again.
bool ensure_texture_memory() {
    if (texture_memory) return true;
    texture_memory = static_cast<uint8_t*>(calloc(texture_memory_size, 1));
    return texture_memory != nullptr;
}

// Width and height of a level; false for a description out of range.
bool level_size(int32_t lod, int32_t aspect, int32_t* w, int32_t* h) {
    if (lod < GR_LOD_256 || lod > GR_LOD_1 || aspect < GR_ASPECT_8x1 || aspect > GR_ASPECT_1x8) return false;
    // For example, lod 2 gives a longer side of 64; an aspect two steps from 1x1 then gives 64 by
    // 16 on one side of it and 16 by 64 on the other.
    int32_t longer = 256 >> lod;
    int32_t shift = aspect < GR_ASPECT_1x1 ? GR_ASPECT_1x1 - aspect : aspect - GR_ASPECT_1x1;
    // Small levels of narrow textures would shift down to nothing: a longer side of 4 shifted by 3
    // is 0, so the side is held at 1.
    int32_t shorter = longer >> shift > 0 ? longer >> shift : 1;
    *w = aspect <= GR_ASPECT_1x1 ? longer : shorter;
    *h = aspect <= GR_ASPECT_1x1 ? shorter : longer;
    return true;
}

// Adds up all levels from large_lod to small_lod at one byte a texel; square levels of 256, 128
// and 64 need 65536 + 16384 + 4096 = 86016. Zero stands for any description that cannot be used,
// and fits() turns zero down.
uint32_t levels_bytes(const GrTexInfo* info) {
    if (!info || info->format != GR_TEXFMT_P_8 || info->small_lod < info->large_lod) return 0;
    uint32_t bytes = 0;
    for (int32_t lod = info->large_lod; lod <= info->small_lod; lod++) {
        int32_t w, h;
        if (!level_size(lod, info->aspect, &w, &h)) return 0;
        bytes += uint32_t(w * h);
    }
    return bytes;
}

bool fits(uint32_t start, uint32_t bytes) {
    // Subtracting from the size avoids start + bytes, which could wrap past 32 bits and seem to
    // fit. A block may end exactly at the end of memory.
    return bytes && start <= texture_memory_size && bytes <= texture_memory_size - start;
}

// Returns the slot that already matches, or claims one: a free slot if there is any, else the one
// least recently drawn. It therefore never fails. A claimed slot is not loaded yet, which makes
// source_texture convert it.
int find_texture(uint32_t start, int32_t w, int32_t h) {
    int oldest = 0;
    for (int i = 0; i < MAX_TEXTURES; i++) {
        Texture& t = textures[i];
        if (t.live && t.start == start && t.width == w && t.height == h) return i;
        // Once a free slot has been picked, no live one can replace it, since the second test
        // needs the current pick to be live.
        if (!t.live || (textures[oldest].live && t.used < textures[oldest].used)) oldest = i;
    }
    Texture& t = textures[oldest];
    if (t.live) drop_texture(t);
    t.live = true;
    t.start = start;
    t.width = w;
    t.height = h;
    t.bytes = uint32_t(w * h);
    return oldest;
}

// The source's texture as raster16 draws it now, or null.
const R16Texture* source_texture() {
    // The set test must come before entry is used, as a cleared Source has entry 0 and not -1.
    if (!source.set || !texture_memory) return nullptr;
    if (source.entry < 0) source.entry = find_texture(source.start, source.width, source.height);
    Texture& t = textures[source.entry];
    t.used = ++use_tick;
    if (!t.loaded || t.palette_serial != palette_serial) {
        // On failure the slot is not marked up to date, so the next draw tries again and this one
        // goes on without a texture.
        if (!r16_texture_load(&t.r16, R16_TEX_PAL8, texture_memory + t.start, t.width, t.width, t.height,
                              palette_rgb, false, 0))
            return nullptr;
        t.loaded = true;
        t.palette_serial = palette_serial;
        // A fresh conversion has had no key applied, so the key step below must run again.
        t.keyed = false;
    }
    // Only the lower 24 bits of the key count, so a change in the top byte alone causes no new
    // work. Switching the key off leaves the keyed texture as it is; prepare() then tells raster16
    // not to use it.
    if (key_on && (!t.keyed || t.key != (key_value & 0xFFFFFF))) {
        r16_texture_key_colour(&t.r16, key_value);
        t.keyed = true;
        t.key = key_value & 0xFFFFFF;
    }
    return &t.r16;
}

// ---- drawing ----

uint32_t byte_of(float f) {
    // Written as a negated test so that NaN gives 0 as well. Fractions are dropped, so 127.9 gives
    // 127, and the bounds keep the cast in range.
    if (!(f > 0.0f)) return 0;
    return f < 255.0f ? uint32_t(f) : 255u;
}

struct Drawing {
    R16State st;
    const R16Texture* tex;
    float s_span, t_span;       // s and t across the texture
};

// Turns the current settings into raster16 state for one primitive. False means nothing is to be
// drawn. If a texture is asked for but cannot be had, the primitive is still drawn, in the
// constant colour.
bool prepare(Drawing* d) {
    if (!open_ || !rgb_mask) return false;
    d->st = r16_default_state();
    d->tex = colour_source == SRC_TEXTURE ? source_texture() : nullptr;
    d->st.texture = d->tex;
    // With a texture, vertex_of supplies the constant colour, so the texels are scaled by that
    // colour.
    d->st.colour = d->tex ? R16_COLOUR_MODULATE : R16_COLOUR_VERTEX;
    d->st.alpha = R16_ALPHA_VERTEX;
    d->st.gouraud = colour_source == SRC_ITERATED || alpha_source == SRC_ITERATED;
    d->st.perspective = d->tex != nullptr;
    d->st.bilinear = bilinear;
    d->st.blend = blend;
    d->st.key = key_on && d->tex;
    d->st.clip_x0 = clip_x0;
    d->st.clip_y0 = clip_y0;
    d->st.clip_x1 = clip_x1;
    d->st.clip_y1 = clip_y1;
    // The longer side always spans 256 in s or t, whatever the texel count: a 128 by 32 texture
    // has spans of 256 and 64. Without a texture the spans stay unset, and vertex_of does not read
    // them.
    if (d->tex) {
        int32_t longer = source.width > source.height ? source.width : source.height;
        d->s_span = 256.0f * float(source.width) / float(longer);
        d->t_span = 256.0f * float(source.height) / float(longer);
    }
    return true;
}

R16Vertex vertex_of(const Drawing& d, const GrVertex& g) {
    R16Vertex v{g.x, g.y, 1.0f, 0, 0.0f, 0.0f};
    uint32_t rgb = colour_source == SRC_ITERATED ? byte_of(g.r) << 16 | byte_of(g.g) << 8 | byte_of(g.b)
                                                 : constant_colour & 0xFFFFFF;
    uint32_t a = alpha_source == SRC_ITERATED ? byte_of(g.a) : constant_colour >> 24;
    v.colour = a << 24 | rgb;
    if (d.tex) {
        // The vertex carries s and t already multiplied by oow, so dividing by oow recovers them
        // and the span scales them to fractions of the texture. With oow 0.5, sow 64 and a span of
        // 256, s is 128 and u is 0.5.
        float oow = g.tmu[0].oow;
        v.rhw = oow;
        v.u = g.tmu[0].sow / oow / d.s_span;
        v.v = g.tmu[0].tow / oow / d.t_span;
    }
    return v;
}

}  // namespace

// ---- the board ----

void grGlideInit() {
    note(C_GLIDE_INIT, nullptr);
    initialised = true;
}

void grGlideShutdown() {
    note(C_GLIDE_SHUTDOWN, nullptr);
    // This goes through the public call, so it is counted and logged as a grSstWinClose too.
    if (open_) grSstWinClose();
    initialised = false;
}

bool grSstQueryHardware(GrHwConfiguration* config) {
    note(C_QUERY_HARDWARE, nullptr);
    if (!config) return false;
    *config = GrHwConfiguration{};
    // The result is cleared before this point, so a caller that is told there is no board still
    // gets an empty configuration.
    int type = board_type();
    if (!initialised || type < 0) return false;
    config->num_sst = 1;
    config->sst[0].type = type;
    config->sst[0].texture_memory = texture_memory_size;
    return true;
}

void grSstSelect(int32_t which) { note(C_SST_SELECT, " %d", which); }

bool grSstWinOpen(WinWindow* win, int32_t resolution, int32_t refresh, int32_t colour_format, int32_t origin,
                  int32_t colour_buffers, int32_t aux_buffers) {
    note(C_WIN_OPEN, " %d %d %d %d %d %d", resolution, refresh, colour_format, origin, colour_buffers, aux_buffers);
    // One exact mode is accepted, and a second open is refused until the first is closed. The
    // allocation is tested last, so a refused request allocates nothing.
    if (!initialised || open_ || board_type() < 0 || resolution != GR_RESOLUTION_640x480 ||
        refresh != GR_REFRESH_60Hz || colour_format != GR_COLORFORMAT_ARGB || origin != GR_ORIGIN_UPPER_LEFT ||
        colour_buffers != 2 || aux_buffers != 0 || !ensure_texture_memory())
        return false;
    window = win;
    open_ = true;
    // Opening starts with black buffers and a full clip window. Combine modes, colours, gamma,
    // colour mask and palette carry over from before.
    memset(buffers, 0, sizeof buffers);
    front_index = 0;
    render_buffer = GR_BUFFER_BACKBUFFER;
    clip_x0 = clip_y0 = 0;
    clip_x1 = SCREEN_W;
    clip_y1 = SCREEN_H;
    locked[0] = locked[1] = false;
    return true;
}

void grSstWinClose() {
    note(C_WIN_CLOSE, nullptr);
    open_ = false;
    window = nullptr;
    locked[0] = locked[1] = false;
    // Only the conversions go; the bytes in texture memory and the palette stay. The source is
    // forgotten, so grTexSource is needed again before textured drawing.
    drop_all_textures();
    source = Source{};
}

void grRenderBuffer(int32_t buffer) {
    note(C_RENDER_BUFFER, " %d", buffer);
    // An unknown buffer is ignored and the earlier choice stays in force.
    if (buffer == GR_BUFFER_FRONTBUFFER || buffer == GR_BUFFER_BACKBUFFER) render_buffer = buffer;
}

void grColorMask(bool rgb, bool alpha) {
    note(C_COLOR_MASK, " %d %d", rgb, alpha);
    // With the mask off, draws and clears do nothing at all. The alpha mask has no effect beyond
    // the log.
    rgb_mask = rgb;
}

void grDepthMask(bool on) { note(C_DEPTH_MASK, " %d", on); }

void grBufferSwap(int32_t swap_interval) {
    note(C_BUFFER_SWAP, " %d", swap_interval);
    if (!open_) return;
    // What was drawn to the back becomes visible, and the new back buffer still holds the previous
    // front picture until it is cleared or drawn over.
    front_index = 1 - front_index;
    show_front();
}

void grGammaCorrectionValue(float gamma) {
    note(C_GAMMA, " %.3f", double(gamma));
    gamma_value = gamma;
    show_front();
}

void grClipWindow(uint32_t min_x, uint32_t min_y, uint32_t max_x, uint32_t max_y) {
    note(C_CLIP_WINDOW, " %u %u %u %u", min_x, min_y, max_x, max_y);
    // Compared as unsigned, so a negative number cast by the caller counts as huge and is held at
    // the limit, just as 700 becomes 640 across.
    auto hold = [](uint32_t v, int32_t limit) { return v < uint32_t(limit) ? int32_t(v) : limit; };
    clip_x0 = hold(min_x, SCREEN_W);
    clip_y0 = hold(min_y, SCREEN_H);
    clip_x1 = hold(max_x, SCREEN_W);
    clip_y1 = hold(max_y, SCREEN_H);
}

void grBufferClear(uint32_t colour, uint8_t alpha, uint16_t depth) {
    note(C_BUFFER_CLEAR, " 0x%08X %u %u", colour, alpha, depth);
    // Clearing obeys the colour mask and the clip window like drawing does; an empty window clears
    // nothing.
    if (!open_ || !rgb_mask) return;
    uint16_t p = r16_pack(R16_PIXEL_565, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    uint16_t* buf = buffer_of(render_buffer);
    for (int32_t y = clip_y0; y < clip_y1; y++)
        for (int32_t x = clip_x0; x < clip_x1; x++) buf[y * ROW_PIXELS + x] = p;
}

// ---- direct access ----

static bool known_buffer(int32_t b) { return b == GR_BUFFER_FRONTBUFFER || b == GR_BUFFER_BACKBUFFER; }
static bool known_type(int32_t t) { return t == GR_LFB_READ_ONLY || t == GR_LFB_WRITE_ONLY; }

bool grLfbLock(int32_t type, int32_t buffer, int32_t write_mode, int32_t origin, bool pixel_pipeline,
               GrLfbInfo* info) {
    note(C_LFB_LOCK, " %d %d %d %d %d", type, buffer, write_mode, origin, pixel_pipeline);
    if (!open_ || !info || !known_type(type) || !known_buffer(buffer) || write_mode != GR_LFBWRITEMODE_565 ||
        origin != GR_ORIGIN_UPPER_LEFT)
        return false;
    // Hands out the buffer itself, not a copy, so writes take effect at once. After a swap the
    // pointer still leads to the same pixels, which then have the other role.
    info->lfb_ptr = buffer_of(buffer);
    info->stride_in_bytes = GR_LFB_STRIDE;
    info->write_mode = write_mode;
    info->origin = origin;
    locked[buffer] = true;
    return true;
}

bool grLfbUnlock(int32_t type, int32_t buffer) {
    note(C_LFB_UNLOCK, " %d %d", type, buffer);
    // An unlock without a matching lock fails. The type needs only to be a valid one; it is not
    // compared with the type given at the lock.
    if (!open_ || !known_type(type) || !known_buffer(buffer) || !locked[buffer]) return false;
    locked[buffer] = false;
    // Writes to the back buffer become visible at the next swap, and reads change nothing, so
    // neither shows the screen here.
    if (buffer == GR_BUFFER_FRONTBUFFER && type == GR_LFB_WRITE_ONLY) show_front();
    return true;
}

// ---- colour, alpha, blending, chroma key ----

static ColourSource combine_source(GrCombineFunction f, GrCombineFactor k, GrCombineLocal l, GrCombineOther o,
                                   bool invert, bool* known) {
    *known = !invert;
    // Three exact combinations are recognised: constant colour, iterated vertex colour, and
    // texture scaled by the constant. Anything else, and any inverted form, falls back to the
    // constant with known set to false.
    if (f == GR_COMBINE_FUNCTION_SCALE_OTHER && k == GR_COMBINE_FACTOR_ONE && l == GR_COMBINE_LOCAL_CONSTANT &&
        o == GR_COMBINE_OTHER_CONSTANT)
        return SRC_CONSTANT;
    if (f == GR_COMBINE_FUNCTION_LOCAL && k == GR_COMBINE_FACTOR_NONE && l == GR_COMBINE_LOCAL_ITERATED &&
        o == GR_COMBINE_OTHER_NONE)
        return invert ? SRC_CONSTANT : SRC_ITERATED;
    if (f == GR_COMBINE_FUNCTION_SCALE_OTHER && k == GR_COMBINE_FACTOR_LOCAL && l == GR_COMBINE_LOCAL_CONSTANT &&
        o == GR_COMBINE_OTHER_TEXTURE)
        return invert ? SRC_CONSTANT : SRC_TEXTURE;
    *known = false;
    return SRC_CONSTANT;
}

void grColorCombine(GrCombineFunction function, GrCombineFactor factor, GrCombineLocal local, GrCombineOther other,
                    bool invert) {
    note(C_COLOR_COMBINE, " %d %d %d %d %d", function, factor, local, other, invert);
    bool known;
    colour_source = combine_source(function, factor, local, other, invert, &known);
    if (!known) unsupported(U_COLOUR_COMBINE, "a colour combine");
}

void grAlphaCombine(GrCombineFunction function, GrCombineFactor factor, GrCombineLocal local, GrCombineOther other,
                    bool invert) {
    note(C_ALPHA_COMBINE, " %d %d %d %d %d", function, factor, local, other, invert);
    bool known;
    alpha_source = combine_source(function, factor, local, other, invert, &known);
    if (alpha_source == SRC_TEXTURE) {
        known = false;   // the textures here carry no alpha
        alpha_source = SRC_CONSTANT;
    }
    if (!known) unsupported(U_ALPHA_COMBINE, "an alpha combine");
}

void grAlphaBlendFunction(GrBlend rgb_source, GrBlend rgb_dest, GrBlend alpha_source_f, GrBlend alpha_dest) {
    note(C_BLEND, " %d %d %d %d", rgb_source, rgb_dest, alpha_source_f, alpha_dest);
    bool opaque = rgb_source == GR_BLEND_ONE && rgb_dest == GR_BLEND_ZERO;
    // Only the usual alpha blend switches blending on. Any other pair draws opaque, and is
    // reported unless it is one and zero. The two alpha factors are only logged.
    blend = rgb_source == GR_BLEND_SRC_ALPHA && rgb_dest == GR_BLEND_ONE_MINUS_SRC_ALPHA;
    if (!opaque && !blend) unsupported(U_BLEND, "a blend function");
}

void grConstantColorValue(uint32_t colour) {
    note(C_CONSTANT_COLOR, " 0x%08X", colour);
    constant_colour = colour;
}

void grChromakeyValue(uint32_t colour) {
    note(C_CHROMAKEY_VALUE, " 0x%08X", colour);
    // Only stored here; source_texture applies it at the next textured draw with the key on, so
    // several changes between draws cost nothing.
    key_value = colour;
}

void grChromakeyMode(int32_t mode) {
    note(C_CHROMAKEY_MODE, " %d", mode);
    key_on = mode == GR_CHROMAKEY_ENABLE;
}

// ---- the texture unit ----

uint32_t grTexMinAddress(int32_t tmu) {
    note(C_TEX_MIN, " %d", tmu);
    return 0;
}

uint32_t grTexMaxAddress(int32_t tmu) {
    note(C_TEX_MAX, " %d", tmu);
    // The size itself, which is the same limit fits() checks against.
    return texture_memory_size;
}

uint32_t grTexTextureMemRequired(int32_t even_odd, const GrTexInfo* info) {
    note(C_TEX_MEM_REQUIRED, " %d", even_odd);
    uint32_t bytes = levels_bytes(info);
    if (info && info->format != GR_TEXFMT_P_8) unsupported(U_FORMAT, "a texture format");
    return bytes;
}

static bool describe(const GrTexInfo* info, int32_t* w, int32_t* h) {
    // Describes the largest level alone, the only one that drawing uses; the smaller levels are
    // downloaded but not sampled.
    return info && info->format == GR_TEXFMT_P_8 && level_size(info->large_lod, info->aspect, w, h);
}

void grTexDownloadMipMap(int32_t tmu, uint32_t start, int32_t even_odd, const GrTexInfo* info) {
    note(C_TEX_DOWNLOAD, " %d %u %d %d %d", tmu, start, even_odd, info ? info->large_lod : -1,
         info ? info->aspect : -1);
    uint32_t bytes = levels_bytes(info);
    // A refused download leaves memory and converted textures untouched and shows up only in the
    // counter. A bad description arrives here as zero bytes, which fits() rejects.
    if (!open_ || tmu != GR_TMU0 || !info || !info->data || !fits(start, bytes) || !ensure_texture_memory()) {
        refused_downloads++;
        return;
    }
    memcpy(texture_memory + start, info->data, bytes);
    // Textures made of the bytes written are made again when next drawn.
    for (int i = 0; i < MAX_TEXTURES; i++) {
        Texture& t = textures[i];
        // Both ranges are half open, so touching is no overlap: a texture of 1024 bytes at 4096
        // survives a write that starts at 5120.
        if (t.live && t.start < start + bytes && start < t.start + t.bytes) {
            drop_texture(t);
            // The source stays set and merely loses its slot, so the next draw finds one and
            // converts the new bytes.
            if (source.entry == i) source.entry = -1;
        }
    }
}

void grTexSource(int32_t tmu, uint32_t start, int32_t even_odd, const GrTexInfo* info) {
    note(C_TEX_SOURCE, " %d %u %d %d %d", tmu, start, even_odd, info ? info->large_lod : -1,
         info ? info->aspect : -1);
    int32_t w, h;
    // Cleared before the checks, so a refused source leaves none selected, not the previous one.
    // Nothing is converted until a draw needs it.
    source = Source{};
    source.entry = -1;
    if (tmu != GR_TMU0 || !describe(info, &w, &h) || !fits(start, uint32_t(w * h))) return;
    source.set = true;
    source.start = start;
    source.width = w;
    source.height = h;
}

void grTexDownloadTable(int32_t tmu, int32_t type, const void* data) {
    note(C_TEX_TABLE, " %d %d", tmu, type);
    if (tmu != GR_TMU0 || type != GR_TEXTABLE_PALETTE || !data) return;
    // Loading the same palette again must not raise the serial, or every texture would be
    // converted again for nothing.
    if (memcmp(palette, data, sizeof palette) == 0) return;
    memcpy(palette, data, sizeof palette);
    for (int i = 0; i < 256; i++) {
        // An entry of 0x00102030 becomes the bytes 0x10, 0x20, 0x30; the top byte is not used.
        palette_rgb[3 * i] = uint8_t(palette[i] >> 16);
        palette_rgb[3 * i + 1] = uint8_t(palette[i] >> 8);
        palette_rgb[3 * i + 2] = uint8_t(palette[i]);
    }
    palette_serial++;
}

void grTexFilterMode(int32_t tmu, int32_t min_filter, int32_t mag_filter) {
    note(C_TEX_FILTER, " %d %d %d", tmu, min_filter, mag_filter);
    // Like the clamp, mipmap and texture combine calls below, this changes no drawing state; it
    // only reports settings that differ from the one expected.
    if (min_filter != GR_TEXTUREFILTER_BILINEAR || mag_filter != GR_TEXTUREFILTER_BILINEAR)
        unsupported(U_FILTER, "a texture filter");
}

void grTexClampMode(int32_t tmu, int32_t s_clamp, int32_t t_clamp) {
    note(C_TEX_CLAMP, " %d %d %d", tmu, s_clamp, t_clamp);
    if (s_clamp != GR_TEXTURECLAMP_WRAP || t_clamp != GR_TEXTURECLAMP_WRAP) unsupported(U_CLAMP, "a clamp mode");
}

void grTexMipMapMode(int32_t tmu, int32_t mode, bool lod_blend) {
    note(C_TEX_MIPMAP, " %d %d %d", tmu, mode, lod_blend);
    if (mode != GR_MIPMAP_DISABLE || lod_blend) unsupported(U_MIPMAP, "a mipmap mode");
}

void grTexCombine(int32_t tmu, GrCombineFunction rgb_function, GrCombineFactor rgb_factor,
                  GrCombineFunction alpha_function, GrCombineFactor alpha_factor, bool rgb_invert, bool alpha_invert) {
    note(C_TEX_COMBINE, " %d %d %d %d %d %d %d", tmu, rgb_function, rgb_factor, alpha_function, alpha_factor,
         rgb_invert, alpha_invert);
    if (rgb_function != GR_COMBINE_FUNCTION_LOCAL || rgb_factor != GR_COMBINE_FACTOR_NONE ||
        alpha_function != GR_COMBINE_FUNCTION_LOCAL || alpha_factor != GR_COMBINE_FACTOR_NONE || rgb_invert ||
        alpha_invert)
        unsupported(U_TEX_COMBINE, "a texture combine");
}

// ---- primitives ----

void grDrawTriangle(const GrVertex* a, const GrVertex* b, const GrVertex* c) {
    note(C_DRAW_TRIANGLE, nullptr);
    Drawing d;
    // The pointers are tested before prepare(), which may convert a texture, so a call with a null
    // vertex does no such work.
    if (!a || !b || !c || !prepare(&d)) return;
    r16_triangle(render_target(), d.st, vertex_of(d, *a), vertex_of(d, *b), vertex_of(d, *c));
}

void grDrawPolygonVertexList(int32_t count, const GrVertex* vertices) {
    note(C_DRAW_POLYGON, " %d", count);
    Drawing d;
    if (!vertices || count < 3 || !prepare(&d)) return;
    R16Target t = render_target();
    R16Vertex first = vertex_of(d, vertices[0]), prev = vertex_of(d, vertices[1]);
    // Draws a fan around the first vertex: five vertices give (0,1,2), (0,2,3) and (0,3,4). State
    // and target are set up once for the whole polygon.
    for (int32_t i = 2; i < count; i++) {
        R16Vertex next = vertex_of(d, vertices[i]);
        r16_triangle(t, d.st, first, prev, next);
        prev = next;
    }
}

void grDrawLine(const GrVertex* a, const GrVertex* b) {
    note(C_DRAW_LINE, nullptr);
    Drawing d;
    if (!a || !b || !prepare(&d)) return;
    r16_line(render_target(), d.st, vertex_of(d, *a), vertex_of(d, *b));
}

// ---- test interface ----

void testing_glide_reset() {
    // Closing comes before the counters and log are cleared, so the close it makes leaves no trace
    // in them.
    if (open_) grSstWinClose();
    initialised = false;
    board_override = -2;
    memset(counts, 0, sizeof counts);
    log_on = false;
    call_log.clear();
    memset(told, 0, sizeof told);
    unsupported_count = 0;
    refused_downloads = 0;
    colour_source = alpha_source = SRC_CONSTANT;
    blend = key_on = false;
    constant_colour = key_value = 0;
    bilinear = true;
    rgb_mask = true;
    gamma_value = 1.0f;
    memset(palette, 0, sizeof palette);
    memset(palette_rgb, 0, sizeof palette_rgb);
    // Raised, not set back to 1, so that a serial already used for another palette cannot come
    // round again.
    palette_serial++;
    testing_glide_set_texture_memory(DEFAULT_TEXTURE_MEMORY);
}

// All negative types become -1, because -2 is reserved for asking the environment.
void testing_glide_set_board(int type) { board_override = type < 0 ? -1 : type; }

void testing_glide_set_texture_memory(uint32_t bytes) {
    // Drops the conversions and the source along with the memory they describe. The contents are
    // lost, and the next download or window open allocates at the new size, which is capped at
    // MAX_TEXTURE_MEMORY.
    drop_all_textures();
    source = Source{};
    free(texture_memory);
    texture_memory = nullptr;
    texture_memory_size = bytes < MAX_TEXTURE_MEMORY ? bytes : MAX_TEXTURE_MEMORY;
}

bool testing_glide_read_buffer(int32_t buffer, uint16_t* out) {
    if (!open_ || !known_buffer(buffer)) return false;
    const uint16_t* src = buffer_of(buffer);
    // Copies row by row to leave out the padding of the stride. out must hold SCREEN_W * SCREEN_H
    // pixels, and they come without gamma, unlike those of testing_glide_read_shown.
    for (int32_t y = 0; y < SCREEN_H; y++) memcpy(out + y * SCREEN_W, src + y * ROW_PIXELS, SCREEN_W * 2);
    return true;
}

bool testing_glide_read_shown(uint16_t* out) {
    if (!open_) return false;
    make_shown();
    memcpy(out, shown_pixels, sizeof shown_pixels);
    return true;
}

const uint8_t* testing_glide_texture_memory(uint32_t* size) {
    if (size) *size = texture_memory_size;
    // Null until the first allocation; the pointer is no longer valid after testing_glide_reset or
    // testing_glide_set_texture_memory.
    return texture_memory;
}

const uint32_t* testing_glide_palette() { return palette; }
float testing_glide_gamma() { return gamma_value; }
bool testing_glide_open() { return open_; }

void testing_glide_log_calls(bool on) {
    log_on = on;
    // Clears when switching off as well as on, so the log has to be read before logging is
    // stopped.
    call_log.clear();
}

const std::string& testing_glide_call_log() { return call_log; }

int testing_glide_calls(const char* name) {
    for (int i = 0; i < CALL_COUNT; i++)
        if (name && strcmp(name, CALL_NAMES[i]) == 0) return counts[i];
    // Tells a null or unknown name apart from a known call that was never made, which gives 0.
    return -1;
}

int testing_glide_unsupported() { return unsupported_count; }

int testing_glide_refused_downloads() { return refused_downloads; }
