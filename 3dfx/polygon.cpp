// Glide polygon state: the settings of each mode word, sent through the cache.
#include "3dfx/polygon.h"
#include "3dfx/texture.h"
#include "platform/glide.h"

GlideStateCache glide_state = {0, -1, -1, 0, 0, 0, 0, 1};

enum { COMBINE_CONSTANT = 1, COMBINE_ITERATED = 2, COMBINE_TEXTURED = 3 };
enum { BLEND_OPAQUE = 1, BLEND_ALPHA = 2 };

// The combine arguments of each kind, for colour and alpha alike.
struct CombineArgs {
    GrCombineFunction function;
    GrCombineFactor factor;
    GrCombineLocal local;
    GrCombineOther other;
};
static const CombineArgs COMBINES[] = {
    {},
    {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_CONSTANT},
    {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_NONE},
    {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE},
};
using CombineCall = void (*)(GrCombineFunction, GrCombineFactor, GrCombineLocal, GrCombineOther, bool);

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
    if (kind == BLEND_ALPHA)
        grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
    else
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
}

void glide_default_state() {
    alpha_combine(COMBINE_CONSTANT);
    colour_combine(COMBINE_CONSTANT);
    blend(BLEND_OPAQUE);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
    grTexMipMapMode(GR_TMU0, GR_MIPMAP_DISABLE, false);
    grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_FUNCTION_LOCAL,
                 GR_COMBINE_FACTOR_NONE, false, false);
    grChromakeyValue(0);
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    glide_state.mode = GLIDE_MODE_FLAT;
    glide_state.texture_address = -1;
}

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
    if (glide_state.constant_colour != int64_t(colour)) {
        grConstantColorValue(colour);
        glide_state.constant_colour = colour;
    }
    if (mode == glide_state.mode) return;
    if ((mode ^ glide_state.mode) & GLIDE_MODE_MASKED)
        grChromakeyMode(mode & GLIDE_MODE_MASKED ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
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
