// The test scenes' face-material table: one entry, material 0 a copy of the
// test picture (with the texture the back-end made for it), in the game
// address space as every face table is. The table is made the current and
// the latched one for the scene and put back after it.
#pragma once
#include "share/loadmats.h"

struct SwappedMaterials {
    ref32<Material>* current;
    ref32<Material>* latched;
};
SwappedMaterials swap_in_test_material(const Material* m);
void restore_materials(const SwappedMaterials& kept);
