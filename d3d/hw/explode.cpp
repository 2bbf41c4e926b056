// The hardware programs' explosion frame: the strip material's place in the
// face-material table is taken by the frame's texture for the draw.
#include "d3d/hw/backend.h"
#include "main/aliens/alien.h"
#include "main/render/sortlist.h"
#include "share/allocenm.h"
#include "share/loadmats.h"

void draw_explosion_frame(const EnemyType* type, const Matrix* view, uint32_t mask, int32_t frame) {
    ref32<Material>* materials = type->face_materials;
    Material* m = materials ? materials[0].get() : nullptr;
    ref32<Material>* saved = material_state.face_materials;
    material_state.face_materials = materials;
    if (m) {
        // Without frame textures the square is drawn untextured.
        Material* shown = explosion_frame_texture(frame);
        const uint32_t kept_texture = m->texture;
        if (shown)
            materials[0] = shown;
        else
            m->texture = 0;
        draw_object_unsorted(type->parts, type->part_count, view, mask);
        materials[0] = m;
        m->texture = kept_texture;
    } else {
        draw_object_unsorted(type->parts, type->part_count, view, mask);
    }
    material_state.face_materials = saved;
}
