// The billboard quad shared by the hardware programs' sprite call-backs.
#include "d3d/hw/billboard.h"

#include "d3d/hw/testtable.h"
#include "main/app/viewbuf.h"
#include "main/render/clip.h"
#include "main/render/vertex.h"
#include "share/loadmats.h"

namespace {

// One axis: the edges held to 0..size, each texture end moved with its edge.
void clip_axis(float* low, float* high, float* t_low, float* t_high, float size, float texels_a_pixel) {
    if (*low < 0.0f) {
        *t_low -= *low * texels_a_pixel;
        *low = 0.0f;
    }
    if (*high > size) {
        *t_high -= (*high - size) * texels_a_pixel;
        *high = size;
    }
}

}  // namespace

void draw_billboard(const Billboard& b, Material* texture) {
    float left = b.sx - b.half_width, right = b.sx + b.half_width;
    float top = b.sy - b.half_height, bottom = b.sy + b.half_height;
    const float width = float(VIEW_WIDTH), height = float(VIEW_HEIGHT);
    if (left >= width || right <= 0.0f || top >= height || bottom <= 0.0f) return;
    float ul = b.u_left, ur = b.u_right, vt = b.v_top, vb = b.v_bottom;
    clip_axis(&left, &right, &ul, &ur, width, b.du);
    clip_axis(&top, &bottom, &vt, &vb, height, b.dv);
    const ScreenVertex tl{0, 0, b.z, left, top, 0}, tr{0, 0, b.z, right, top, 0};
    const ScreenVertex bl{0, 0, b.z, left, bottom, 0}, br{0, 0, b.z, right, bottom, 0};
    const TexCoord t_tl{ul, vt}, t_tr{ur, vt}, t_bl{ul, vb}, t_br{ur, vb};
    // The table is read through ref32, so the texture must live in the game space.
    const SwappedMaterials kept = swap_in_face_texture(texture);
    draw_triangle(&tl, &tr, &bl, &t_tl, &t_tr, &t_bl, 0);
    draw_triangle(&tr, &br, &bl, &t_tr, &t_br, &t_bl, 0);
    restore_materials(kept);
}
