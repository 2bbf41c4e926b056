// The hero's sprites in the Direct3D programs: blitted into the locked
// screen between a suspended and a resumed scene, or (option "Texture")
// composed into the view picture and shown as one textured quad at the
// hero's depth.
#include <algorithm>
#include <cstring>

#include "d3d/device/device.h"
#include "d3d/device/leveltex.h"
#include "d3d/device/texture.h"
#include "d3d/hw/sprite16.h"
#include "d3d/hw/testtable.h"
#include "main/app/config.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/level/player.h"
#include "main/render/clip.h"
#include "main/render/vertex.h"
#include "share/loadmats.h"

namespace {

constexpr int32_t VIEW_TEXTURE_LEAST = 128;   // texels a side re-sent at least

struct PairSprite {
    RleSize size;
    const uint8_t* stream;
    int32_t left, top;   // the top-left corner on the view
};

PairSprite placed(int x, int y, const RleSprite* s) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(s);
    rle_need(rle_limit(at), at, sizeof(RleSprite));
    return PairSprite{{s->width, s->height}, at + sizeof(RleSprite), x - s->hot_x, y - s->hot_y};
}

// Re-sends the rectangle's texels: the record's source becomes w x h
// texels (at least 128 a side) of the view picture.
void resend_view_texture(int32_t w, int32_t h) {
    TextureRecord* t = material_texture(view_texture);
    if (!t) return;
    t->source_width = std::max(w, VIEW_TEXTURE_LEAST);
    t->source_height = std::max(h, VIEW_TEXTURE_LEAST);
    t->source_pitch = VIEW_WIDTH;
    t->u_scale = 1.0f / float(t->source_width);
    t->v_scale = 1.0f / float(t->source_height);
    if (t->stamp) unload_texture(t);
    load_texture(t);
}

void draw_view_quad(const RleRect& r) {
    const float w = float(r.right - r.left), h = float(r.bottom - r.top);
    const float z = hero_sprite_depth > NEAR_PLANE_Z ? hero_sprite_depth : NEAR_PLANE_Z;
    const ScreenVertex tl{0, 0, z, float(r.left), float(r.top), 0}, tr{0, 0, z, float(r.right), float(r.top), 0};
    const ScreenVertex br{0, 0, z, float(r.right), float(r.bottom), 0}, bl{0, 0, z, float(r.left), float(r.bottom), 0};
    const TexCoord ttl{0.5f, 0.5f}, ttr{w - 0.5f, 0.5f}, tbr{w - 0.5f, h - 0.5f}, tbl{0.5f, h - 0.5f};
    const SwappedMaterials kept = swap_in_face_texture(view_texture);
    draw_triangle(&tl, &tr, &br, &ttl, &ttr, &tbr, 0);
    draw_triangle(&tl, &br, &bl, &ttl, &tbr, &tbl, 0);
    restore_materials(kept);
}

void texture_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx, int dy) {
    const PairSprite first = placed(x, y, sprite);
    RleRect r;
    if (!get_rle_sprite_bounds(first.left, first.top, &r, first.size, first.stream)) return;
    PairSprite other{};
    if (second) {
        other = placed(x + dx, y + dy, second);
        RleRect b;
        if (get_rle_sprite_bounds(other.left, other.top, &b, other.size, other.stream)) {
            r.left = std::min(r.left, b.left);
            r.top = std::min(r.top, b.top);
            r.right = std::max(r.right, b.right);
            r.bottom = std::max(r.bottom, b.bottom);
        }
    }
    if (!view_picture || !view_texture) return;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    for (int32_t row = 0; row < h; row++) memset(view_picture + size_t(row) * VIEW_WIDTH, 0, size_t(w));
    if (second) draw_rle_sprite(other.left - r.left, other.top - r.top, other.size, other.stream, view_picture, VIEW_WIDTH);
    draw_rle_sprite(first.left - r.left, first.top - r.top, first.size, first.stream, view_picture, VIEW_WIDTH);
    resend_view_texture(w, h);
    draw_view_quad(r);
}

}  // namespace

void draw_rle_sprite_pair(int x, int y, const RleSprite* sprite, const RleSprite* second, int dx, int dy) {
    if (!sprite) return;
    if (D3DOptions & D3DOPT_SPRITE_POLYGONS)
        texture_pair(x, y, sprite, second, dx, dy);
    else
        blit_rle_sprite_pair(x, y, sprite, second, dx, dy);
}
