// An enemy type with real model parts for tests: an object description
// written by the data tools, placed in the game space and set up as the game
// sets up a type's model.
#pragma once
#include <cstring>
#include <string>

#include "platform/space.h"
#include "share/allocenm.h"
#include "share/setupob.h"
#include "tools/zefdata/object.h"

struct ModelType {
    uint8_t* desc = nullptr;
    EnemyType* type = static_cast<EnemyType*>(space_calloc(sizeof(EnemyType)));
    explicit ModelType(const ObjectDesc& d, const char* name = "XT") {
        Bytes b = object_description(d, true);
        desc = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(desc, b.data(), b.size());
        setup_object(desc, uint32_t(b.size()), 1, type, "test");
        strncpy(type->name, name, sizeof type->name - 1);
    }
    ModelType(const ModelType&) = delete;
    ModelType& operator=(const ModelType&) = delete;
    ~ModelType() {
        free_object(type);
        space_free(type);
        space_free(desc);
    }
};

// n box parts "P0", "P1", ... each from min to max about the model origin.
inline ObjectDesc box_parts(int n, MeshVec min, MeshVec max, int16_t code = -4) {
    ObjectDesc d;
    for (int i = 0; i < n; i++) {
        const std::string name = "P" + std::to_string(i);
        d.parts.push_back(box_part(name.c_str(), min, max, code));
    }
    return d;
}
