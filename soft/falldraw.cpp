// game_soft's drawing of the free fall: the opening's picture, the planet
// tunnel through the span list and the scene's items far to near.
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/spanlist.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/level/fall_3d.h"
#include "main/level/fallobj.h"
#include "main/render/clip.h"
#include "main/render/sortlist.h"
#include "main/render/stereo.h"
#include "main/render/trails.h"
#include "main/render/vertex.h"
#include "share/loadmats.h"

void draw_fall_picture() {
    const FallImage& s = fall_state.space;
    if (!s.pixels) return;
    int shift = game_state.stereo_view ? eye_pixel_shift % VIEW_WIDTH : 0;
    if (shift < 0) shift += VIEW_WIDTH;
    for (int y = 0; y < VIEW_HEIGHT; y++) {
        const uint8_t* from = s.pixels + y * VIEW_WIDTH;
        uint8_t* to = ViewBuffer + y * VIEW_PITCH;
        memcpy(to + shift, from, size_t(VIEW_WIDTH - shift));
        memcpy(to, from + VIEW_WIDTH - shift, size_t(shift));
    }
}

void draw_fall_tunnel() {
    FallTunnel t;
    prepare_fall_tunnel(&t);
    const uint32_t fraction = uint32_t(t.step & 0xFFFF) << 16;
    SpanListBlit b;
    b.x_start_fraction = uint32_t(t.x0 & 0xFFFF) << 16;
    b.y_fraction = uint32_t(t.y0 & 0xFFFF) << 16;
    b.x_fraction_step = fraction;
    b.y_fraction_step = fraction;
    b.x_step = t.step >> 16;
    b.row_bytes = (t.step >> 16) * SPAN_SOURCE_PITCH;
    b.source_row = t.source + (t.x0 >> 16);
    b.dest = ViewBuffer;
    b.span_list = t.span_list;
    b.table = t.table;
    draw_span_list(&b);
    ScaledSprite s{};
    s.x = t.sprite_x;
    s.y = t.sprite_y;
    s.x_scale = s.y_scale = t.sprite_scale;
    s.width = fall_state.landing_width;
    s.height = fall_state.landing_height;
    s.pixels = t.sprite;
    s.span = span_copy_transparent;
    draw_scaled_sprite(&s);
}

namespace {

FallDrawItem items[MAX_ALIENS * FALL_ITEMS_PER_OBJECT];

void draw_model(const Alien* a, EnemyType* type, bool unsorted) {
    Matrix m;
    const Matrix view = camera->view_matrix, world = a->world_matrix;
    compose_matrix(&view, &world, &m);
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = type->face_materials;
    if (unsorted)
        draw_object_unsorted(type->parts, type->part_count, &m, a->hidden_parts);
    else
        draw_object_sorted(type->parts, type->part_count, &m, a->hidden_parts);
    material_state.face_materials = saved;
}

// The explosion's model shows its frame of the first material's strip.
void draw_explosion(const Alien* a) {
    EnemyType* type = a->type;
    Material* m = type->material_count > 0 ? type->face_materials[0].get() : nullptr;
    if (!m) return;
    const ref32<uint8_t> texels = m->texels;
    const int frame = a->anim_frame < 0 ? 0 : a->anim_frame;
    m->texels = texels.get() + frame * m->width * m->height;
    draw_model(a, type, true);
    m->texels = texels;
}

// FLARE4 blended into the view: a picture pixel p takes the view's colour
// through table 10 + brightness + p of the block.
void draw_flare(const Alien* a, const ScreenVertex& at) {
    const FallImage& f = fall_state.flare[3];
    if ((at.outcode & OUT_NEAR) || !f.pixels || !level_colour_tables) return;
    ScaledSprite s{};
    s.x = int(at.sx);
    s.y = int(at.sy);
    s.x_scale = s.y_scale = 128;
    s.width = f.width;
    s.height = f.height;
    s.pixels = f.pixels;
    s.span = span_copy_blended;
    s.extra = level_colour_tables + 256 * (FALL_FLARE_SLOT + a->fall.flare);
    draw_scaled_sprite(&s);
}

}  // namespace

void draw_fall_scene() {
    const int n = collect_fall_items(items);
    const Matrix view = camera->view_matrix;
    for (int i = 0; i < n; i++) {
        Alien* a = items[i].object;
        ScreenVertex at;
        const Vector p = a->position;
        transform_vertex(&view, &p, &at);
        switch (items[i].kind) {
        case FALL_ITEM_MODEL: draw_model(a, a->type, false); break;
        case FALL_ITEM_CHUTE: draw_model(a, a->fall.parachute, false); break;
        case FALL_ITEM_EXPLOSION: draw_explosion(a); break;
        case FALL_ITEM_TRAIL: draw_trail(a->fall.trail, &view); break;
        case FALL_ITEM_FLARE: draw_flare(a, at); break;
        }
    }
}
