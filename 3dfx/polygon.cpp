// Glide polygon state: the settings of each mode word, sent through the cache.
#include "3dfx/polygon.h"

#include <cmath>

#include "3dfx/display.h"
#include "3dfx/texture.h"
#include "d3d/hw/codes.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "d3d/hw/backdrop.h"
#include "main/render/clip.h"
#include "main/render/sky.h"
#include "platform/glide.h"

// Turns colour codes and screen vertices into Glide state and primitives. A draw call has
// select_poly_state read the code, make its texture resident and pick a mode word and constant
// colour; glide_set_mode then sends just the settings that differ from glide_state. The vertices
// are built afterwards, because the returned mode decides whether they carry texture coordinates.
// glide_state must mirror the board: a combine, blend or texture source changed without updating
// it would make a later call skip a setting it needs.
GlideStateCache glide_state = {0, -1, -1, 0, 0, 0, 0, 1};

// These kinds index COMBINES, whose empty entry 0 belongs to none of them.
enum { COMBINE_CONSTANT = 1, COMBINE_ITERATED = 2, COMBINE_TEXTURED = 3 };
enum { BLEND_OPAQUE = 1, BLEND_ALPHA = 2 };

// The combine arguments of each kind, for colour and alpha alike.
struct CombineArgs {
    GrCombineFunction function;
    GrCombineFactor factor;
    GrCombineLocal local;
    GrCombineOther other;
};
// In order: the constant colour alone, the interpolated vertex colour alone, and the texture
// multiplied by the constant colour.
static const CombineArgs COMBINES[] = {
    {},
    {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_CONSTANT},
    {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_NONE},
    {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE},
};
using CombineCall = void (*)(GrCombineFunction, GrCombineFactor, GrCombineLocal, GrCombineOther, bool);

// kind is used as an index unchecked, so it must be one of the COMBINE_ values.
static void combine(int32_t* cache, CombineCall call, int32_t kind) {
    if (*cache == kind) return;
    *cache = kind;
    const CombineArgs& a = COMBINES[kind];
    call(a.function, a.factor, a.local, a.other, false);
}

static void colour_combine(int32_t kind) { combine(&glide_state.colour_combine, grColorCombine, kind); }
static void alpha_combine(int32_t kind) { combine(&glide_state.alpha_combine, grAlphaCombine, kind); }

static void blend(int32_t kind) {
    if (glide_state.blend == kind) return;
    glide_state.blend = kind;
    // Alpha blending gives source x a + screen x (1 - a). The alpha combine supplies a: from the
    // constant colour in GLIDE_MODE_TRANSLUCENT, from the vertices in
    // GLIDE_MODE_TRANSLUCENT_ITERATED.
    if (kind == BLEND_ALPHA)
        grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
    else
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
}

void glide_default_state() {
    alpha_combine(COMBINE_CONSTANT);
    colour_combine(COMBINE_CONSTANT);
    blend(BLEND_OPAQUE);
    // The filter, clamp, mipmap and texture combine settings have no cache here and glide_set_mode
    // does not send them, so the textured modes rely on this call having been made.
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
    grTexMipMapMode(GR_TMU0, GR_MIPMAP_DISABLE, false);
    grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_FUNCTION_LOCAL,
                 GR_COMBINE_FACTOR_NONE, false, false);
    // While keying is on, texels of colour 0 are not drawn. tint_palette keeps palette entry 0 at
    // zero, which makes it the see-through entry of masked textures.
    grChromakeyValue(0);
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    // The mode recorded must match the combines and blend just sent, since glide_set_mode returns
    // early on an equal mode. Address -1 matches no block, so the next texture sends its source
    // and palette again.
    glide_state.mode = GLIDE_MODE_FLAT;
    glide_state.texture_address = -1;
}

// The start address alone decides whether anything is sent. Source and palette go together, so a
// palette altered for the block already current is not downloaded until texture_address changes.
void glide_source_texture(const TextureSlot* slot) {
    if (!slot || !slot->block || glide_state.texture_address == int64_t(slot->block->start)) return;
    grTexSource(GR_TMU0, slot->block->start, GR_MIPMAPLEVELMASK_BOTH, &slot->info);
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, slot->palette);
    glide_state.texture_address = slot->block->start;
}

// The settings of each mode word, in the order they are sent.
struct ModeSettings {
    int32_t mode;
    int32_t colour, blend, alpha;
    // Whether the alpha combine is sent before the colour combine and blend, or after them.
    bool alpha_first;
};
static const ModeSettings MODE_SETTINGS[] = {
    {GLIDE_MODE_FLAT, COMBINE_CONSTANT, BLEND_OPAQUE, COMBINE_CONSTANT, false},
    {GLIDE_MODE_ITERATED, COMBINE_ITERATED, BLEND_OPAQUE, COMBINE_CONSTANT, false},
    {GLIDE_MODE_TEXTURED, COMBINE_TEXTURED, BLEND_OPAQUE, COMBINE_CONSTANT, true},
    {GLIDE_MODE_SKY, COMBINE_TEXTURED, BLEND_OPAQUE, COMBINE_CONSTANT, true},
    {GLIDE_MODE_TEXTURED | GLIDE_MODE_MASKED, COMBINE_TEXTURED, BLEND_OPAQUE, COMBINE_CONSTANT, true},
    {GLIDE_MODE_SKY | GLIDE_MODE_MASKED, COMBINE_TEXTURED, BLEND_OPAQUE, COMBINE_CONSTANT, true},
    {GLIDE_MODE_TRANSLUCENT, COMBINE_CONSTANT, BLEND_ALPHA, COMBINE_CONSTANT, false},
    {GLIDE_MODE_TRANSLUCENT_ITERATED, COMBINE_ITERATED, BLEND_ALPHA, COMBINE_ITERATED, false},
};

void glide_set_mode(int32_t mode, uint32_t colour) {
    // Tested before the early return below, because two primitives of the same mode can still
    // differ in colour.
    if (glide_state.constant_colour != int64_t(colour)) {
        grConstantColorValue(colour);
        glide_state.constant_colour = colour;
    }
    if (mode == glide_state.mode) return;
    // The exclusive or is non-zero only when the masked bit changes. unlock_screen also reads that
    // bit from glide_state.mode to turn keying back on after a lock.
    if ((mode ^ glide_state.mode) & GLIDE_MODE_MASKED)
        grChromakeyMode(mode & GLIDE_MODE_MASKED ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
    // The whole word is compared, masked bit included, so a masked mode needs its own row. A mode
    // without a row leaves the combines and blend as they were but is still recorded as current.
    for (const ModeSettings& m : MODE_SETTINGS) {
        if (m.mode != mode) continue;
        if (m.alpha_first) alpha_combine(m.alpha);
        colour_combine(m.colour);
        blend(m.blend);
        if (!m.alpha_first) alpha_combine(m.alpha);
        break;
    }
    glide_state.mode = mode;
}

// ---- the state of a colour code ----

TextureSlot* sky_texture() { return material_texture(&bg_texture_picture); }

// A null result sends the caller to the untextured colours; this includes a material code met
// while no face materials are latched.
static TextureSlot* code_texture(const HwCode& c) {
    if (c.kind == HW_CODE_SKY) return sky_texture();
    if (c.kind != HW_CODE_MATERIAL || !latched_face_materials) return nullptr;
    return material_texture(latched_face_materials[c.index].get());
}

// A slot drawn in this frame: loaded when not resident (null when that
// fails), else made the most recently used once a frame.
static TextureSlot* use_slot(TextureSlot* s) {
    if (!s) return nullptr;
    if (s->stamp == 0) return load_texture(s) ? s : nullptr;
    touch_texture(s);
    return s;
}

static uint32_t untextured(const HwCode& c, int32_t* mode) {
    if (c.kind == HW_CODE_TRANSLUCENT) {
        uint32_t e = translucent_colours[c.index];
        *mode = GLIDE_MODE_TRANSLUCENT;
        // make_glide_colour leaves the top byte 0, so the entry's alpha is put back for the blend
        // to read from the constant colour.
        return make_glide_colour(uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e)) | (e & 0xFF000000u);
    }
    *mode = GLIDE_MODE_FLAT;
    // A material drawn without its texture takes palette entry 1.
    return glide_palette_colour(c.kind == HW_CODE_MATERIAL ? 1 : c.flat);
}

// A null slot means the caller wants no texture, as the gouraud calls do. Otherwise *slot receives
// the texture, or null when the code has none or loading fails, and the primitive falls back to a
// plain colour.
int32_t select_poly_state(int code, TextureSlot** slot, uint32_t* colour, bool gouraud) {
    HwCode c = read_colour_code(code);
    TextureSlot* t = slot ? use_slot(code_texture(c)) : nullptr;
    if (slot) *slot = t;
    int32_t mode;
    if (t) {
        *colour = 0xFFFFFFFFu;
        // The constant colour is white here because the textured combine multiplies by it, which
        // leaves the texels unchanged.
        mode = c.kind == HW_CODE_SKY ? GLIDE_MODE_SKY : GLIDE_MODE_TEXTURED;
        if (t->flags & TEXTURE_MASKED) mode |= GLIDE_MODE_MASKED;
        glide_source_texture(t);
    } else {
        *colour = untextured(c, &mode);
        // This tests the caller's pointer, not the texture: a material whose load failed stays
        // flat and is drawn in the constant colour.
        if (!slot) mode |= GLIDE_MODE_ITERATED;
    }
    if (gouraud) mode |= GLIDE_MODE_ITERATED;
    glide_set_mode(mode, *colour);
    // The masked bit only affects keying, so it is dropped to let textured_vertex compare against
    // the plain modes.
    return mode & ~GLIDE_MODE_MASKED;
}

// Gives picture columns and rows, which textured_vertex then scales. One step of code moves 8
// rows: at code -1045 the first two terms cancel, so sy 100 with pitch_rows 20 reads row 80.
void sky_tex_coords(const TextureSlot*, int code, const ScreenVertex* v, float* u, float* w) {
    *u = float(sky_picture.scroll_x) + v->sx;
    // Rows from the horizon's row offset, as the Direct3D programs read them.
    *w = float(8 * code + 8360 + int32_t(v->sy) - sky_picture.pitch_rows);
}

// ---- vertices ----

// (view + screen) on the 1/16-pixel grid.
static float on_grid(int32_t view, float screen) { return std::trunc((float(view) + screen) * 16.0f) * 0.0625f; }

// Positions are cut to sixteenths: origin 20 plus 100.30 becomes 120.25. oow is the reciprocal of
// g.z, so z = 1 gives 20 and 0.05. v->z must not be 0, which is why flat rectangles set it to 1.
GrVertex glide_vertex(const ScreenVertex* v) {
    GrVertex g{};
    g.x = on_grid(view_origin.x, v->sx);
    g.y = on_grid(view_origin.y, v->sy);
    g.z = 20.0f * v->z;
    g.oow = 0.05f / v->z;
    return g;
}

static void set_colour(GrVertex* g, uint32_t colour, float alpha) {
    g->r = float(uint8_t(colour >> 16));
    g->g = float(uint8_t(colour >> 8));
    g->b = float(uint8_t(colour));
    g->a = alpha;
}

// A vertex of draw_triangle or draw_polygon in the mode select_poly_state
// gave.
static GrVertex textured_vertex(const ScreenVertex* v, const TexCoord* t, const TextureSlot* s, int code, int32_t mode,
                                uint32_t colour) {
    GrVertex g = glide_vertex(v);
    if (mode == GLIDE_MODE_TEXTURED) {
        // Coordinates are multiplied by oow because the board interpolates them linearly and
        // divides by oow at each pixel, which keeps the texture in perspective.
        g.tmu[0].oow = g.oow;
        g.tmu[0].sow = t->u * s->s_scale * g.oow;
        g.tmu[0].tow = t->v * s->t_scale * g.oow;
    } else if (mode == GLIDE_MODE_SKY) {
        float u, w;
        sky_tex_coords(s, code, v, &u, &w);
        // With oow 1 at every corner the division has no effect, so the sky is mapped straight
        // onto the screen.
        g.z = g.oow = g.tmu[0].oow = 1.0f;
        g.tmu[0].sow = u * s->s_scale;
        g.tmu[0].tow = w * s->t_scale;
    } else if (mode == GLIDE_MODE_ITERATED || mode == GLIDE_MODE_TRANSLUCENT_ITERATED) {
        set_colour(&g, colour, 255.0f);
    }
    // Flat and translucent vertices leave with zero colour, as those modes take it from the
    // constant colour.
    return g;
}

// The top byte of the colour becomes the vertex alpha, which counts only where the mode blends by
// iterated alpha.
static GrVertex shaded_vertex(const ScreenVertex* v, uint32_t colour) {
    GrVertex g = glide_vertex(v);
    set_colour(&g, colour, float(colour >> 24));
    return g;
}

// ---- primitives ----

// Clippers give at most 8 vertices.
constexpr int MAX_POLYGON_VERTICES = 8;

void draw_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code) {
    if (code == CODE_WOBBLE) return;
    TextureSlot* s;
    uint32_t colour;
    // s may come back null, but then the mode is neither textured nor sky, so textured_vertex does
    // not read it.
    int32_t mode = select_poly_state(code, &s, &colour, false);
    GrVertex g[3] = {textured_vertex(a, ta, s, code, mode, colour), textured_vertex(b, tb, s, code, mode, colour),
                     textured_vertex(c, tc, s, code, mode, colour)};
    grDrawTriangle(&g[0], &g[1], &g[2]);
}

void draw_gouraud_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, int code,
                           const uint32_t* colour_a, const uint32_t* colour_b, const uint32_t* colour_c) {
    if (code == CODE_WOBBLE) return;
    uint32_t colour;
    // Needed for the state it sets; the colour it returns goes unused because each vertex brings
    // its own.
    select_poly_state(code, nullptr, &colour, true);
    GrVertex g[3] = {shaded_vertex(a, *colour_a), shaded_vertex(b, *colour_b), shaded_vertex(c, *colour_c)};
    grDrawTriangle(&g[0], &g[1], &g[2]);
}

void draw_polygon(const ScreenVertex* v, const TexCoord* t, int code, int count) {
    // g holds 8 vertices, so a larger count is dropped whole instead of cut short.
    if (code == CODE_WOBBLE || count < 3 || count > MAX_POLYGON_VERTICES) return;
    TextureSlot* s;
    uint32_t colour;
    int32_t mode = select_poly_state(code, &s, &colour, false);
    GrVertex g[MAX_POLYGON_VERTICES];
    for (int i = 0; i < count; i++) g[i] = textured_vertex(&v[i], &t[i], s, code, mode, colour);
    grDrawPolygonVertexList(count, g);
}

void draw_gouraud_polygon(const ScreenVertex* v, const uint32_t* colours, int code, int count) {
    if (code == CODE_WOBBLE || count < 3 || count > MAX_POLYGON_VERTICES) return;
    uint32_t colour;
    select_poly_state(code, nullptr, &colour, true);
    GrVertex g[MAX_POLYGON_VERTICES];
    for (int i = 0; i < count; i++) g[i] = shaded_vertex(&v[i], colours[i]);
    grDrawPolygonVertexList(count, g);
}

void draw_line(const ScreenVertex* a, const ScreenVertex* b, int code_a, int code_b) {
    uint32_t colour_a, colour_b;
    select_line_state(select_poly_state, code_a, code_b, &colour_a, &colour_b);
    GrVertex g[2] = {shaded_vertex(a, colour_a), shaded_vertex(b, colour_b)};
    grDrawLine(&g[0], &g[1]);
}

void tint_rect(int tint, int left, int top, int right, int bottom) {
    ScreenVertex v[4] = {};
    // The corners run round the edge, as a polygon needs, unlike the row by row order flash_rows
    // uses for its two triangles.
    const float corners[4][2] = {{float(left), float(top)}, {float(right), float(top)}, {float(right), float(bottom)},
                                 {float(left), float(bottom)}};
    for (int i = 0; i < 4; i++) {
        v[i].sx = corners[i][0];
        v[i].sy = corners[i][1];
        v[i].z = 1.0f;
    }
    TexCoord t[4] = {};
    // Tint 3 becomes code -1032. The zero texture coordinates only fill the parameter.
    draw_polygon(v, t, -1029 - tint, 4);
}
