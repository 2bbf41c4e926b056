// game_soft's draw call-back of sprite aliens: one frame of the named
// material's strip, scaled by depth to the alien's width and height.
#include <cstdint>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/app/sprite.h"
#include "main/level/camera.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "share/loadmats.h"

void draw_sprite_alien(ViewObject* o) {
    Alien* a = static_cast<Alien*>(o->object);
    if (!camera) return;
    const Matrix view = camera->view_matrix;
    const Vector p = a->position;
    ScreenVertex v;
    transform_vertex(&view, &p, &v);
    if (v.z < NEAR_PLANE_Z || !screen_reachable(v.sx, v.sy)) return;
    const Material* m = sprite_alien_material(a);
    if (!m || m->width <= 0 || m->height <= 0) return;
    const int32_t count = material_frame_count(m->flags);
    wrap_sprite_frame(a, a->anim_frame, count);
    // The projection's focal length in pixels is the view width over the
    // camera's zoom, the same on both axes.
    const float k = float(camera->view_width) * 256.0f / (v.z * camera->zoom);
    const AlienSprite s = a->sprite;
    ScaledSprite sprite = {};
    sprite.x = trunc_i32(v.sx);
    sprite.y = trunc_i32(v.sy);
    sprite.x_scale = trunc_i32(k * s.width / float(m->width));
    sprite.y_scale = trunc_i32(k * s.height / float(m->height));
    sprite.width = m->width;
    sprite.height = m->height;
    sprite.pixels = m->texels.get() + size_t(m->width) * size_t(m->height) * size_t(a->anim_frame);
    sprite.span = span_copy_transparent;
    draw_scaled_sprite(&sprite);
}
