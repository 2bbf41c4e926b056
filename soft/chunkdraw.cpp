// game_soft's forms of the chunk module's program variants: sprite chunks
// drawn straight from their strip's 8-bit frames as scaled sprites, and no
// strip textures to make or free.
#include "main/render/chunks.h"

#include "main/app/sprite.h"
#include "main/level/camera.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"

void exit_chunks() {}

ChunkTexture* get_chunk_texture(const char*) { return nullptr; }

void draw_sprite_chunk(ViewObject* o) {
    Chunk* c = static_cast<Chunk*>(o->object);
    const Matrix view = camera->view_matrix;
    const Vector p{c->matrix.m[3], c->matrix.m[7], c->matrix.m[11]};
    ScreenVertex v;
    transform_vertex(&view, &p, &v);
    if (v.z < NEAR_PLANE_Z || !screen_reachable(v.sx, v.sy)) return;
    const int32_t s = trunc_i32(float(camera->view_width) * c->sprite.size / (v.z * camera->zoom));
    // A still texture counts as one frame.
    const int32_t frames = c->sprite.frame_count > 0 ? c->sprite.frame_count : 1;
    int32_t k = trunc_i32(float(c->life) * c->sprite.frame_rate) % frames;
    if (k < 0) k += frames;
    const int32_t frame = frames - 1 - k;
    const uint8_t* texels = c->sprite.texels;
    if (!texels) return;
    ScaledSprite sprite = {};
    sprite.x = int32_t(v.sx);
    sprite.y = int32_t(v.sy);
    sprite.x_scale = s;
    sprite.y_scale = s;
    sprite.width = c->sprite.width;
    sprite.height = c->sprite.height;
    sprite.pixels = texels + size_t(frame) * size_t(c->sprite.frame_size);
    sprite.span = span_copy_transparent;
    sprite.extra = nullptr;
    draw_scaled_sprite(&sprite);
}
