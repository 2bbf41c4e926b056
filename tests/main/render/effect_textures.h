// The effect textures as the level's material list, in level memory: the
// effect objects bind their sprite strips from it.
#pragma once
#include <cstring>
#include <vector>

#include "main/app/memblock.h"
#include "main/render/chunks.h"
#include "share/loadmats.h"
#include "tools/zefdata/mti.h"

inline void* effects_level_alloc(uint32_t n) { return alloc_level_mem(n); }

// Loads the effect textures (and any extra materials) as the level list.
inline void load_effect_materials(std::vector<MtiMaterial> extra = {}) {
    std::vector<MtiMaterial> list = mti_effect_textures();
    for (auto& m : extra) list.push_back(m);
    Bytes image = mti_image("LEVEL.MTI", list);
    uint8_t* p = static_cast<uint8_t*>(alloc_level_mem(uint32_t(image.size())));
    memcpy(p, image.data(), image.size());
    clear_materials();
    parse_materials(p, uint32_t(image.size()), "LEVEL.MTI", &material_state.level_count, &material_state.level_list,
                    effects_level_alloc);
    material_state.level_image = p;
}

// Level memory emptied, the effect textures loaded as the level list and the
// effect-object pool made in it, as a level has them.
inline void load_effect_pool() {
    clear_level_mem();
    load_effect_materials();
    init_chunks();
}
