// game_soft's explosion frame: the strip material's texels moved to the
// frame for the draw.
#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/render/sortlist.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

void draw_explosion_frame(const EnemyType* type, const Matrix* view, uint32_t mask, int32_t frame) {
    ref32<Material>* materials = type->face_materials;
    Material* m = materials ? materials[0].get() : nullptr;
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = materials;
    if (m && m->texels) {
        // The texels of a frame beyond the strip lie outside the material.
        const int32_t count = material_frame_count(m->flags);
        if (frame >= count) frame = count - 1;
        const ref32<uint8_t> texels = m->texels;
        m->texels = texels.get() + size_t(m->width) * size_t(m->height) * size_t(frame);
        draw_object_unsorted(type->parts, type->part_count, view, mask);
        m->texels = texels;
    } else {
        draw_object_unsorted(type->parts, type->part_count, view, mask);
    }
    material_state.face_materials = saved;
}
