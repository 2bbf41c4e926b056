// One-entry face-material tables, in the game address space as every face
// table is, made the current and the latched table for a while and put back
// after it: the test scenes' (material 0 a copy of the test picture, with
// the texture the back-end made for it) and the screen quads' (material 0 the
// quad's texture).
#pragma once
#include "share/loadmats.h"

struct SwappedMaterials {
    ref32<Material>* current;
    ref32<Material>* latched;
};
SwappedMaterials swap_in_test_material(const Material* m);
SwappedMaterials swap_in_face_texture(Material* texture);
void restore_materials(const SwappedMaterials& kept);
