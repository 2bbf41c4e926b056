// The material side of the hardware programs' texture stores: when a
// material gets a texture and gives it back. The records themselves are
// each back-end's.
#include "d3d/hw/textures.h"

static bool textures_enabled;

void set_texture_mode(uint32_t flags) {
    textures_enabled = flags & 1;
    if (!(flags & 2)) return;
    for (int32_t i = 0; i < material_state.level_count; i++) make_texture(&material_state.level_list[i]);
    for (int32_t i = 0; i < material_state.overlay_count; i++) make_texture(&material_state.overlay_list[i]);
}

void make_texture_pitched(Material* m, int32_t pitch) {
    if (!m) return;
    m->u_mask = 0;
    m->v_mask = 0;
    if (!textures_enabled || !m->texels || m->texture) return;
    m->texture = register_material_texture(m, pitch);
}

void make_texture(Material* m) {
    if (m) make_texture_pitched(m, material_texel_pitch(m));
}

void free_texture(Material* m) {
    if (!m || !m->texture) return;
    release_material_texture(m->texture);
    m->texture = 0;
}
