// The test scenes' one-entry face-material table.
#include "d3d/hw/testtable.h"

#include "main/render/clip.h"
#include "platform/space.h"

namespace {

struct TestMaterialTable {
    ref32<Material> entry;
    Material material;
};

TestMaterialTable* test_table() {
    static TestMaterialTable* table;
    if (!table) table = static_cast<TestMaterialTable*>(space_calloc(sizeof(TestMaterialTable)));
    return table;
}

}  // namespace

SwappedMaterials swap_in_test_material(const Material* m) {
    SwappedMaterials kept = {material_state.face_materials, latched_face_materials};
    TestMaterialTable* table = test_table();
    table->material = *m;
    table->entry = &table->material;
    material_state.face_materials = latched_face_materials = &table->entry;
    return kept;
}

void restore_materials(const SwappedMaterials& kept) {
    material_state.face_materials = kept.current;
    latched_face_materials = kept.latched;
}
