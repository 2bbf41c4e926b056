// Polygon state by colour code, through the shared code ranges.
#include "d3d/device/polystate.h"

#include "d3d/device/background.h"
#include "d3d/hw/backdrop.h"
#include "d3d/device/device.h"
#include "d3d/device/execbuf.h"
#include "d3d/device/screen.h"
#include "d3d/device/texture.h"
#include "d3d/hw/codes.h"
#include "d3d/hw/screen16.h"
#include "main/app/config.h"
#include "main/app/palette.h"
#include "main/render/clip.h"
#include "main/render/sky.h"

PolyStateCache poly_state_cache;

TextureRecord* sky_texture() { return material_texture(&bg_texture_picture); }

static TextureRecord* code_texture(const HwCode& c) {
    if (c.kind == HW_CODE_SKY) return sky_texture();
    if (c.kind != HW_CODE_MATERIAL || !latched_face_materials) return nullptr;
    return material_texture(latched_face_materials[c.index].get());
}

static uint32_t palette_colour(int index) {
    const uint8_t* e = palette_shadow[index & 0xFF];
    return make_d3d_colour(e[2], e[1], e[0]);
}

static uint32_t translucent_colour(int entry) {
    uint32_t c = translucent_colours[entry];
    uint8_t red = uint8_t(c >> 16), green = uint8_t(c >> 8), blue = uint8_t(c);
    if (D3DOptions & D3DOPT_STIPPLE) {
        red >>= 1;
        green >>= 1;
        blue >>= 1;
    }
    return make_d3d_colour(red, green, blue) | (c & 0xFF000000u);
}

// Steps 1 and 2: the record used (loaded, or made the most recent once a
// frame) and its handle set; a record whose load failed draws as untextured
// white with handle 0 and is tried again at its next use.
static uint32_t textured_state(TextureRecord* t, uint32_t* colour) {
    use_texture(t);
    *colour = 0xFFFFFFFFu;
    if (t->handle != poly_state_cache.texture_handle) {
        write_render_state(D3D_STATE_TEXTURE_HANDLE, t->handle);
        poly_state_cache.texture_handle = t->handle;
    }
    uint32_t state = POLY_TEXTURED;
    if (t->flags & TEXTURE_MASKED)
        state |= (D3DOptions & D3DOPT_ALPHA_MASKS) ? blend_shade | POLY_BLENDED | POLY_MODULATE_ALPHA : POLY_BLENDED;
    return state;
}

static uint32_t untextured_state(const HwCode& c, uint32_t* colour) {
    switch (c.kind) {
    case HW_CODE_TRANSLUCENT:
        *colour = translucent_colour(c.index);
        return blend_shade | POLY_BLENDED;
    case HW_CODE_MATERIAL:
        *colour = palette_colour(1);
        return 0;
    default:
        *colour = palette_colour(c.flat);
        return 0;
    }
}

// Step 5: the render states of the bits that differ, in this order.
static void write_changes(uint32_t old, uint32_t now) {
    uint32_t diff = old ^ now;
    if (diff & POLY_MODULATE_ALPHA)
        write_render_state(D3D_STATE_TEXTURE_MAP_BLEND, (now & POLY_MODULATE_ALPHA) ? D3D_MAP_MODULATE_ALPHA : D3D_MAP_MODULATE);
    if ((diff & POLY_TEXTURED) && (old & POLY_TEXTURED)) {
        write_render_state(D3D_STATE_TEXTURE_HANDLE, 0);
        poly_state_cache.texture_handle = 0;
    }
    if (diff & POLY_GOURAUD)
        write_render_state(D3D_STATE_SHADE_MODE, (old & POLY_GOURAUD) ? D3D_SHADE_FLAT : D3D_SHADE_GOURAUD);
    if (diff & POLY_BLENDED) {
        uint32_t on = (now & POLY_BLENDED) ? 1 : 0;
        if (D3DOptions & D3DOPT_STIPPLE) {
            write_render_state(D3D_STATE_STIPPLED_ALPHA, on);
            write_render_state(D3D_STATE_STIPPLE_ENABLE, on);
        } else {
            write_render_state(D3D_STATE_BLEND_ENABLE, on);
        }
    }
}

uint32_t select_poly_state(int code, TextureRecord** texture, uint32_t* colour, bool gouraud) {
    begin_state_run();
    HwCode c = read_colour_code(code);
    TextureRecord* t = texture ? code_texture(c) : nullptr;
    if (texture) *texture = t;
    uint32_t state;
    if (t) {
        state = textured_state(t, colour);
    } else {
        state = untextured_state(c, colour);
        if (!texture && (D3DOptions & D3DOPT_SMOOTH_STREAM) && (d3d_caps & D3DCAP_GOURAUD_BLEND)) state |= POLY_GOURAUD;
    }
    if (gouraud) state |= POLY_GOURAUD;
    if (state != poly_state_cache.state) {
        write_changes(poly_state_cache.state, state);
        poly_state_cache.state = state;
    }
    return state;
}

void sky_tex_coords(const TextureRecord* t, int code, const ScreenVertex* v, float* u, float* w) {
    *u = (float(sky_picture.scroll_x) + v->sx) * t->u_scale;
    // Rows from the horizon's row offset, not the picture's top row: the
    // sky codes pick rows relative to the horizon.
    *w = float(8 * code + 8360 - sky_picture.pitch_rows + int32_t(v->sy)) * t->v_scale;
}
