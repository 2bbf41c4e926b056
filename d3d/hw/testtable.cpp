// The one-entry face-material tables.
#include "d3d/hw/testtable.h"

#include "main/render/clip.h"
#include "platform/space.h"

namespace {

// The entry and the material it refers to share one block, so the reference stays valid as long as
// the table does.
struct TestMaterialTable {
    ref32<Material> entry;
    Material material;
};

// Allocated on the first call, then reused for each later one.
TestMaterialTable* test_table() {
    static TestMaterialTable* table;
    if (!table) table = static_cast<TestMaterialTable*>(space_calloc(sizeof(TestMaterialTable)));
    return table;
}

SwappedMaterials swap_in_table(ref32<Material>* table) {
    // The old pointers must be copied before the next line overwrites both.
    SwappedMaterials kept = {material_state.face_materials, latched_face_materials};
    material_state.face_materials = latched_face_materials = table;
    return kept;
}

}  // namespace

SwappedMaterials swap_in_test_material(const Material* m) {
    TestMaterialTable* table = test_table();
    // There is one copy, so a second call replaces the material that an earlier swap installed.
    table->material = *m;
    table->entry = &table->material;
    return swap_in_table(&table->entry);
}

SwappedMaterials swap_in_face_texture(Material* texture) {
    static ref32<Material>* table;
    // This entry is separate from the test table, so neither swap overwrites the other's material.
    if (!table) table = static_cast<ref32<Material>*>(space_calloc(sizeof *table));
    *table = texture;
    return swap_in_table(table);
}

void restore_materials(const SwappedMaterials& kept) {
    material_state.face_materials = kept.current;
    latched_face_materials = kept.latched;
}
