// Enemy-type records for the level tests: a name and one part (so that
// clones work), and the whole table cleared again.
#pragma once
#include <cstring>

#include "main/aliens/alien.h"
#include "share/allocenm.h"
#include "share/setupob.h"

inline EnemyType* name_enemy_type(int index, const char* name, ModelPart* part) {
    EnemyType& t = EnemyTypeTable[index];
    memset(t.name, 0, sizeof t.name);
    memcpy(t.name, name, strlen(name));
    t.parts = part;
    t.part_count = 1;
    return &t;
}

inline void clear_enemy_types() {
    for (int i = 0; i < MAX_ENEMY_TYPES; i++) EnemyTypeTable[i] = EnemyType{};
}
